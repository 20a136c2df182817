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

// TIFFs of 5640 x 3172 pixels as the document's TIFF reader (libtiff) opens them against
// FreeImage_Load: 8-bit RGB uncompressed and LZW-coded, 16-bit grey and 48-bit RGB. The picture
// is made here (gradients under a little noise, so that LZW codes it as it codes a photograph),
// the files are written once by FreeImage.
namespace {

enum TiffKind { TIFF_RGB, TIFF_RGB_LZW, TIFF_GREY16, TIFF_RGB48, TIFF_KINDS };

const QString& tiffSample(TiffKind kind)
{
    static QTemporaryDir folder;
    static QString paths[TIFF_KINDS];
    static const bool written = [] {
        const unsigned width = 5640, height = 3172;
        FIBITMAP* picture = FreeImage_Allocate(int(width), int(height), 24);
        if (!picture)
            return false;
        quint32 noise = 12345;
        for (unsigned y = 0; y < height; ++y) {
            BYTE* row = FreeImage_GetScanLine(picture, int(y));
            for (unsigned x = 0; x < width * 3; ++x) {
                noise = noise * 1103515245u + 12345u;
                row[x] = BYTE((x / 3 * 255 / width + y * 255 / height * (x % 3)) / 2 + (noise >> 28));
            }
        }
        FIBITMAP* grey16 = FreeImage_ConvertToType(picture, FIT_UINT16);
        FIBITMAP* rgb48 = FreeImage_ConvertToType(picture, FIT_RGB16);
        const struct
        {
            TiffKind kind;
            const char* name;
            FIBITMAP* bitmap;
            int flags;
        } files[] = {{TIFF_RGB, "rgb.tif", picture, TIFF_NONE},
                     {TIFF_RGB_LZW, "rgb-lzw.tif", picture, TIFF_LZW},
                     {TIFF_GREY16, "grey16.tif", grey16, TIFF_NONE},
                     {TIFF_RGB48, "rgb48.tif", rgb48, TIFF_NONE}};
        bool saved = grey16 && rgb48;
        for (const auto& file : files) {
            paths[file.kind] = folder.filePath(file.name);
            saved = saved &&
                    FreeImage_Save(FIF_TIFF, file.bitmap, QFile::encodeName(paths[file.kind]).constData(), file.flags);
        }
        FreeImage_Unload(picture);
        FreeImage_Unload(grey16);
        FreeImage_Unload(rgb48);
        return saved;
    }();
    static const QString missing;
    return written ? paths[kind] : missing;
}

void openTiffOurs(benchmark::State& state, TiffKind kind)
{
    const QString& path = tiffSample(kind);
    if (path.isEmpty()) {
        state.SkipWithError("the TIFFs could not be written");
        return;
    }
    for (auto _ : state) {
        QByteArray metadata;
        NvAppError error;
        NvImage* image = NvImageFileIO::readFile(path, metadata, error);
        if (!image) {
            state.SkipWithError("the document's reader refused the file");
            break;
        }
        benchmark::DoNotOptimize(image->data);
        delete image;
    }
}

void openTiffRaw(benchmark::State& state, TiffKind kind)
{
    const QString& path = tiffSample(kind);
    if (path.isEmpty()) {
        state.SkipWithError("the TIFFs could not be written");
        return;
    }
    const QByteArray name = QFile::encodeName(path);
    for (auto _ : state) {
        FIBITMAP* bitmap = FreeImage_Load(FIF_TIFF, name.constData(), 0);
        if (!bitmap) {
            state.SkipWithError("FreeImage refused the file");
            break;
        }
        benchmark::DoNotOptimize(FreeImage_GetBits(bitmap));
        FreeImage_Unload(bitmap);
    }
}

} // namespace

#define OPEN_TIFF_FAMILY(family, kind)                                                                                 \
    BENCHMARK_CAPTURE(openTiffOurs, family, kind)                                                                      \
        ->Name(#family "/ours")                                                                                        \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->UseRealTime();                                                                                               \
    BENCHMARK_CAPTURE(openTiffRaw, family, kind)->Name(#family "/raw")->Unit(benchmark::kMillisecond)->UseRealTime()

OPEN_TIFF_FAMILY(openTiffRgb, TIFF_RGB);
OPEN_TIFF_FAMILY(openTiffRgbLzw, TIFF_RGB_LZW);
OPEN_TIFF_FAMILY(openTiffGrey16, TIFF_GREY16);
OPEN_TIFF_FAMILY(openTiffRgb48, TIFF_RGB48);

CORVANTA_BENCH_MAIN()
