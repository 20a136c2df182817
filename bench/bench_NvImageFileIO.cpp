// Opening a large photograph as the document does (NvImageFileIO::readFile: the checks on the
// file's bytes, the decoding, the conversion into the document's image) against FreeImage_Load
// alone on the same file with the same flags: a 5640 x 3172 progressive JPEG from a Debian
// package, and its baseline, PNG and TIFF copies, which the benchmark writes once.

#include <FreeImage.h>

#include <QFile>
#include <QTemporaryDir>

#include "BenchRatio.h"
#include "NvImage.h"
#include "NvImageFileIO.h"

namespace {

const char* const PHOTOGRAPH = "/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg";

enum Kind { PROGRESSIVE_JPEG, BASELINE_JPEG, PNG, TIFF, KINDS };

struct Sample
{
    QString path;
    FREE_IMAGE_FORMAT format;
    int flags; // as the document's reader decodes the format
};

// The files, written on first use; empty paths when the photograph is missing.
const Sample& sample(Kind kind)
{
    static QTemporaryDir folder;
    static Sample samples[KINDS];
    static const bool written = [] {
        FIBITMAP* photo = FreeImage_Load(FIF_JPEG, PHOTOGRAPH, JPEG_ACCURATE);
        if (!photo)
            return false;
        // The copies hold the pixels only: libtiff has no fields for some of the photograph's EXIF tags.
        for (int model = FIMD_COMMENTS; model <= FIMD_EXIF_RAW; ++model)
            FreeImage_SetMetadata(FREE_IMAGE_MDMODEL(model), photo, nullptr, nullptr);
        samples[PROGRESSIVE_JPEG] = {QString::fromLatin1(PHOTOGRAPH), FIF_JPEG, JPEG_ACCURATE};
        samples[BASELINE_JPEG] = {folder.filePath("baseline.jpg"), FIF_JPEG, JPEG_ACCURATE};
        samples[PNG] = {folder.filePath("photo.png"), FIF_PNG, PNG_IGNOREGAMMA};
        samples[TIFF] = {folder.filePath("photo.tif"), FIF_TIFF, 0};
        const int saveFlags[KINDS] = {0, 90, PNG_DEFAULT, TIFF_DEFAULT};
        bool saved = true;
        for (int k = BASELINE_JPEG; k < KINDS; ++k)
            saved = saved && FreeImage_Save(samples[k].format, photo, QFile::encodeName(samples[k].path).constData(),
                                            saveFlags[k]);
        FreeImage_Unload(photo);
        return saved;
    }();
    static const Sample missing{QString(), FIF_UNKNOWN, 0};
    return written ? samples[kind] : missing;
}

// False, with the run skipped, when the files could not be made.
bool present(benchmark::State& state, const Sample& file)
{
    if (file.path.isEmpty())
        state.SkipWithError("no photograph to open (package mate-backgrounds) or its copies not written");
    return !file.path.isEmpty();
}

void openOurs(benchmark::State& state, Kind kind)
{
    const Sample& file = sample(kind);
    if (!present(state, file))
        return;
    for (auto _ : state) {
        QByteArray metadata;
        NvAppError error;
        NvImage* image = NvImageFileIO::readFile(file.path, metadata, error);
        if (!image) {
            state.SkipWithError("the document's reader refused the file");
            break;
        }
        benchmark::DoNotOptimize(image->data);
        delete image;
    }
}

void openRaw(benchmark::State& state, Kind kind)
{
    const Sample& file = sample(kind);
    if (!present(state, file))
        return;
    const QByteArray path = QFile::encodeName(file.path);
    for (auto _ : state) {
        FIBITMAP* bitmap = FreeImage_Load(file.format, path.constData(), file.flags);
        if (!bitmap) {
            state.SkipWithError("FreeImage refused the file");
            break;
        }
        benchmark::DoNotOptimize(FreeImage_GetBits(bitmap));
        FreeImage_Unload(bitmap);
    }
}

} // namespace

// One family a file: the document's reader ("ours") and FreeImage's alone ("raw").
#define OPEN_FAMILY(family, kind)                                                                                      \
    BENCHMARK_CAPTURE(openOurs, family, kind)->Name(#family "/ours")->Unit(benchmark::kMillisecond)->UseRealTime();    \
    BENCHMARK_CAPTURE(openRaw, family, kind)->Name(#family "/raw")->Unit(benchmark::kMillisecond)->UseRealTime()

OPEN_FAMILY(openProgressiveJpeg, PROGRESSIVE_JPEG);
OPEN_FAMILY(openBaselineJpeg, BASELINE_JPEG);
OPEN_FAMILY(openPng, PNG);
OPEN_FAMILY(openTiff, TIFF);

CORVANTA_BENCH_MAIN()
