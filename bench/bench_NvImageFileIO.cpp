// Opening photographs as the document does (NvImageFileIO::readFile: the checks on the file's
// bytes, the decoding into the document's image) against FreeImage_Load alone on the same file
// with the flags it read them with (JPEG_ACCURATE, PNG_IGNOREGAMMA), and JPEGs also against
// libjpeg-turbo's own decoding of the bytes in memory into blue-green-red rows of a buffer it
// allocates (accurate DCT, smooth upsampling): the least a JPEG can take. The files: a 5640 x 3172
// progressive JPEG from a Debian package (mate-backgrounds; digikam-data's 4032 x 3024 photograph
// scaled to that size and saved progressive where it is missing), and copies the benchmark writes
// once: baseline JPEGs of quality 90 at 1200 x 900, 5640 x 3172 and 20000 x 15000 (a large scan),
// and PNG and TIFF copies of the 5640 x 3172 picture. The 1200 x 900 JPEG is also opened 500
// times in a row, as an image series does.

#include <FreeImage.h>

#include <cstdio> // jpeglib.h needs FILE

#include <jpeglib.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include "BenchRatio.h"
#include "NvImage.h"
#include "NvImageFileIO.h"

namespace {

const char* const PHOTOGRAPH = "/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg";
const char* const SMALLER_PHOTOGRAPH = "/usr/share/digikam/about/images/body-background.jpg";

enum Kind { PROGRESSIVE_JPEG, BASELINE_JPEG, SMALL_JPEG, SCAN_JPEG, PNG, TIFF, KINDS };

struct Sample
{
    QString path;
    FREE_IMAGE_FORMAT format;
    int flags; // as the document's reader decoded the format with FreeImage
};

// The photograph the copies are made from, loaded once, without metadata (libtiff has no fields
// for some of its EXIF tags); null when none is installed.
FIBITMAP* sourcePhotograph()
{
    static FIBITMAP* const source = [] {
        const bool installed = QFile::exists(QString::fromLatin1(PHOTOGRAPH));
        FIBITMAP* photo = FreeImage_Load(FIF_JPEG, installed ? PHOTOGRAPH : SMALLER_PHOTOGRAPH, JPEG_ACCURATE);
        for (int model = FIMD_COMMENTS; photo && model <= FIMD_EXIF_RAW; ++model)
            FreeImage_SetMetadata(FREE_IMAGE_MDMODEL(model), photo, nullptr, nullptr);
        return photo;
    }();
    return source;
}

// The source scaled to `width` x `height` and saved in `path` with `flags`.
bool writeCopy(const QString& path, FREE_IMAGE_FORMAT format, int width, int height, int flags)
{
    FIBITMAP* source = sourcePhotograph();
    FIBITMAP* copy = source ? FreeImage_Rescale(source, width, height, FILTER_BILINEAR) : nullptr;
    const bool saved = copy && FreeImage_Save(format, copy, QFile::encodeName(path).constData(), flags);
    FreeImage_Unload(copy);
    return saved;
}

// The file of a kind, written on first use (only the runs asked for pay for their files); an
// empty path when it could not be made.
const Sample& sample(Kind kind)
{
    static QTemporaryDir folder;
    static Sample samples[KINDS];
    static bool tried[KINDS] = {};
    static const Sample missing{QString(), FIF_UNKNOWN, 0};
    Sample& file = samples[kind];
    if (!tried[kind]) {
        tried[kind] = true;
        bool written = true;
        switch (kind) {
        case PROGRESSIVE_JPEG:
            file = {QString::fromLatin1(PHOTOGRAPH), FIF_JPEG, JPEG_ACCURATE};
            if (!QFile::exists(file.path)) {
                file.path = folder.filePath("progressive.jpg");
                written = writeCopy(file.path, FIF_JPEG, 5640, 3172, 90 | JPEG_PROGRESSIVE);
            }
            break;
        case BASELINE_JPEG:
            file = {folder.filePath("baseline.jpg"), FIF_JPEG, JPEG_ACCURATE};
            written = writeCopy(file.path, FIF_JPEG, 5640, 3172, 90);
            break;
        case SMALL_JPEG:
            file = {folder.filePath("small.jpg"), FIF_JPEG, JPEG_ACCURATE};
            written = writeCopy(file.path, FIF_JPEG, 1200, 900, 90);
            break;
        case SCAN_JPEG:
            file = {folder.filePath("scan.jpg"), FIF_JPEG, JPEG_ACCURATE};
            written = writeCopy(file.path, FIF_JPEG, 20000, 15000, 90);
            break;
        case PNG:
            file = {folder.filePath("photo.png"), FIF_PNG, PNG_IGNOREGAMMA};
            written = writeCopy(file.path, FIF_PNG, 5640, 3172, PNG_DEFAULT);
            break;
        case TIFF:
            file = {folder.filePath("photo.tif"), FIF_TIFF, 0};
            written = writeCopy(file.path, FIF_TIFF, 5640, 3172, TIFF_DEFAULT);
            break;
        case KINDS:
            break;
        }
        if (!written)
            file = missing;
    }
    return file.path.isEmpty() ? missing : file;
}

// False, with the run skipped, when the files could not be made.
bool present(benchmark::State& state, const Sample& file)
{
    if (file.path.isEmpty())
        state.SkipWithError("no photograph to open (mate-backgrounds or digikam-data) or its copies not written");
    return !file.path.isEmpty();
}

// The file at `path` opened by the document's reader, again and again.
void openOursRepeatedly(benchmark::State& state, const QString& path)
{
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

// The file at `path` loaded by FreeImage_Load, again and again.
void loadWithFreeImageRepeatedly(benchmark::State& state, const QString& path, FREE_IMAGE_FORMAT format, int flags)
{
    const QByteArray name = QFile::encodeName(path);
    for (auto _ : state) {
        FIBITMAP* bitmap = FreeImage_Load(format, name.constData(), flags);
        if (!bitmap) {
            state.SkipWithError("FreeImage refused the file");
            break;
        }
        benchmark::DoNotOptimize(FreeImage_GetBits(bitmap));
        FreeImage_Unload(bitmap);
    }
}

void openOurs(benchmark::State& state, Kind kind)
{
    const Sample& file = sample(kind);
    if (present(state, file))
        openOursRepeatedly(state, file.path);
}

void openWithFreeImage(benchmark::State& state, Kind kind)
{
    const Sample& file = sample(kind);
    if (present(state, file))
        loadWithFreeImageRepeatedly(state, file.path, file.format, file.flags);
}

// libjpeg-turbo alone: the file's bytes, already in memory, decoded into blue-green-red rows.
void decodeWithLibjpeg(benchmark::State& state, Kind kind)
{
    const Sample& file = sample(kind);
    if (!present(state, file))
        return;
    QFile input(file.path);
    input.open(QIODevice::ReadOnly);
    const QByteArray bytes = input.readAll();
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)bytes.size());
        jpeg_read_header(&info, TRUE);
        info.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&info);
        const size_t stride = size_t(info.output_width) * 3;
        auto* pixels = static_cast<unsigned char*>(std::malloc(stride * info.output_height));
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = pixels + stride * info.output_scanline;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
    }
}

} // namespace

// One family a file against FreeImage ("ours" and "raw"), and for JPEGs one against libjpeg-turbo.
#define OPEN_FAMILY(family, kind)                                                                                      \
    BENCHMARK_CAPTURE(openOurs, family, kind)->Name(#family "/ours")->Unit(benchmark::kMillisecond)->UseRealTime();    \
    BENCHMARK_CAPTURE(openWithFreeImage, family, kind)                                                                 \
        ->Name(#family "/raw")                                                                                         \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->UseRealTime()
#define DECODE_FAMILY(family, kind)                                                                                    \
    BENCHMARK_CAPTURE(openOurs, family, kind)->Name(#family "/ours")->Unit(benchmark::kMillisecond)->UseRealTime();    \
    BENCHMARK_CAPTURE(decodeWithLibjpeg, family, kind)                                                                 \
        ->Name(#family "/raw")                                                                                         \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->UseRealTime()

OPEN_FAMILY(openProgressiveJpeg, PROGRESSIVE_JPEG);
DECODE_FAMILY(openProgressiveJpegVsLibjpeg, PROGRESSIVE_JPEG);
OPEN_FAMILY(openBaselineJpeg, BASELINE_JPEG);
DECODE_FAMILY(openBaselineJpegVsLibjpeg, BASELINE_JPEG);
OPEN_FAMILY(open1200x900Jpeg, SMALL_JPEG);
DECODE_FAMILY(open1200x900JpegVsLibjpeg, SMALL_JPEG);
OPEN_FAMILY(openScanJpeg, SCAN_JPEG);
DECODE_FAMILY(openScanJpegVsLibjpeg, SCAN_JPEG);
// 500 opens of the same small JPEG in a row, each a fresh image.
BENCHMARK_CAPTURE(openOurs, open1200x900Jpeg500, SMALL_JPEG)
    ->Name("open1200x900Jpeg500Times/ours")
    ->Iterations(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(openWithFreeImage, open1200x900Jpeg500, SMALL_JPEG)
    ->Name("open1200x900Jpeg500Times/raw")
    ->Iterations(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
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
    if (path.isEmpty())
        state.SkipWithError("the TIFFs could not be written");
    else
        openOursRepeatedly(state, path);
}

void openTiffRaw(benchmark::State& state, TiffKind kind)
{
    const QString& path = tiffSample(kind);
    if (path.isEmpty())
        state.SkipWithError("the TIFFs could not be written");
    else
        loadWithFreeImageRepeatedly(state, path, FIF_TIFF, 0);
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
