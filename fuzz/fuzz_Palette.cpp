// A palette file as "-pal" reads it. It reads only when the whole file is one palette, and only then
// changes the palette it was given; what it read is written so that it reads back the same.
#include <QDir>
#include <QFile>
#include <QPalette>

#include "FuzzSupport.h"
#include "NvProgramOptions.h"

namespace {

QString inputPath;
QString longerPath;
QString copyPath;
// What the reader is handed: a palette of its own, so that any change to it shows.
QPalette given;

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool untouched(const QPalette& palette)
{
    return palette.cacheKey() == given.cacheKey() && palette == given;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Texture brushes hold pixmaps, which need the GUI application.
    fuzzInitQt(argc, argv, true);
    const QDir folder(fuzzScratchFolder());
    if (folder.path().isEmpty())
        fuzzFail("a scratch folder", __FILE__, __LINE__);
    inputPath = folder.filePath(QStringLiteral("input.pal"));
    longerPath = folder.filePath(QStringLiteral("longer.pal"));
    copyPath = folder.filePath(QStringLiteral("copy.pal"));
    given = QPalette(QColor(12, 34, 56), QColor(200, 100, 50));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    FUZZ_CHECK(writeFile(inputPath, bytes));
    QPalette palette = given;
    const NvProgramOptions::PaletteRead result = NvProgramOptions::readPalette(inputPath, palette);
    FUZZ_CHECK(result != NvProgramOptions::PaletteFileMissing);
    if (result != NvProgramOptions::PaletteReadOk) {
        FUZZ_CHECK(untouched(palette));
        return 0;
    }

    // The palette took the whole file: one byte more is more than a palette.
    FUZZ_CHECK(writeFile(longerPath, bytes + '\0'));
    QPalette longer = given;
    FUZZ_CHECK(NvProgramOptions::readPalette(longerPath, longer) == NvProgramOptions::PaletteFileCorrupt);
    FUZZ_CHECK(untouched(longer));

    // Written and read again, it is the same palette: it writes the same file.
    FUZZ_CHECK(NvProgramOptions::writePalette(copyPath, palette));
    const QByteArray written = fileBytes(copyPath);
    QPalette again = given;
    FUZZ_CHECK(NvProgramOptions::readPalette(copyPath, again) == NvProgramOptions::PaletteReadOk);
    FUZZ_CHECK(NvProgramOptions::writePalette(copyPath, again));
    FUZZ_CHECK(fileBytes(copyPath) == written);
    return 0;
}
