// File names as they reach the media description: from a load request, a save or a movie. The
// extension gives a code from the table, and a file of that name gives its own base name, suffix
// code and absolute path.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <set>

#include "FuzzSupport.h"
#include "NvMediaInfo.h"

namespace {

QTemporaryDir* folder = nullptr;

// Every code that the extension table can give.
const std::set<int> CODES = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 20, 51, 52, 53, 54, 100};

// A name that the file system takes as one entry of the scratch folder, or empty.
QString entryName(const QString& text)
{
    QString name = text;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QChar(0), QLatin1Char('_'));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        QFile::encodeName(name).size() > 255)
        return QString();
    return name;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzInitQt(argc, argv, false);
    folder = new QTemporaryDir;
    return folder->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(fuzzBytes(data, size));

    NvMediaInfo byExtension;
    const int code = byExtension.setFileFormat(text);
    FUZZ_CHECK(CODES.count(code) == 1 && byExtension.formatCode == code);

    const QString name = entryName(text);
    if (name.isEmpty())
        return 0;

    // A path that names no file leaves the description as it was.
    NvMediaInfo missing(QSize(2, 2), 1, 25.0, 24, folder->filePath(QStringLiteral("absent/") + name),
                        NvMediaInfo::PF_RGB2);
    FUZZ_CHECK(missing.filePath.isEmpty() && missing.name.isEmpty() && missing.formatCode == 100);
    FUZZ_CHECK(!missing.isMediaFileExists());

    const QString path = folder->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.close();
    NvMediaInfo described(QSize(2, 2), 1, 25.0, 24, path, NvMediaInfo::PF_RGB2);
    QFile::remove(path);

    FUZZ_CHECK(described.filePath == QFileInfo(path).absoluteFilePath());
    FUZZ_CHECK(described.name == name.section(QLatin1Char('.'), 0, 0));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    NvMediaInfo bySuffix;
    FUZZ_CHECK(described.formatCode == bySuffix.setFileFormat(dot < 0 ? QString() : name.mid(dot + 1)));
    return 0;
}
