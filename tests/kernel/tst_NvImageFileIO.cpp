#include <FreeImage.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "CraftedThumbnails.h"
#include "CraftedTiff.h"
#include "DjpegPixels.h"
#include "FileContents.h"
#include "NvImage.h"
#include "NvImageFileIO.h"
#include "NvMetadataPacket.h"
#include "PatternedImage.h"
#include "WrittenTiffs.h"

namespace {
struct BitmapDeleter
{
    void operator()(FIBITMAP* bitmap) const { NvImageFileIO::freeBitmap(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (24 - 8 * i));
    return bytes;
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    const QByteArray body = type + data;
    return bigEndian(quint32(data.size())) + body + bigEndian(CraftedThumbnails::crc32(body));
}

// A well-formed PNG start claiming the given size: signature, header and an empty data chunk, so
// that a reader gets as far as the pixels before it finds none.
QByteArray pngHeader(quint32 width, quint32 height)
{
    const QByteArray header = bigEndian(width) + bigEndian(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", QByteArray()) +
           pngChunk("IEND", QByteArray());
}

QByteArray encodedPng(int width, int height)
{
    NvImage image = patterned(width, height);
    QByteArray bytes;
    QImage view = image.getQImage();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    view.save(&buffer, "PNG");
    return bytes;
}

// A plain Photoshop file: 8-bit RGB, no resources, no layers, uncompressed grey pixels.
QByteArray photoshopFile(quint32 width, quint32 height)
{
    QByteArray bytes("8BPS\x00\x01", 6);
    bytes += QByteArray(6, '\0');
    bytes += QByteArray("\x00\x03", 2) + bigEndian(height) + bigEndian(width) + QByteArray("\x00\x08\x00\x03", 4);
    bytes += bigEndian(0) + bigEndian(0) + bigEndian(0) + QByteArray("\x00\x00", 2);
    return bytes + QByteArray(int(3 * width * height), char(0x80));
}

QByteArray littleEndian(quint32 value, int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(value >> (8 * i));
    return bytes;
}

// A PNG whose chunk of the given type, placed after the header, claims `length` bytes; the file
// is padded to `fileSize` bytes.
QByteArray pngClaiming(const QByteArray& type, quint32 length, int fileSize)
{
    const QByteArray png = encodedPng(8, 8);
    const QByteArray claim = bigEndian(length) + type + QByteArray("XML:com.adobe.xmp\0\0\0\0\0", 22);
    return png.left(33) + claim + QByteArray(fileSize - png.size() - claim.size(), 'x') + png.mid(33);
}

// An uncompressed grey TIFF of side x side pixels in one strip, in little-endian order, holding
// `pixelBytes` bytes of pixels (4 x 4 and all 16 by default); `extra` entries (12 bytes each, in
// tag order after those here) may be added and the strip's byte count replaced.
QByteArray tiffFile(quint32 stripBytes = 16, const QList<QByteArray>& extra = {}, quint32 side = 4, int pixelBytes = 16)
{
    auto entry = [](quint16 tag, quint16 type, quint32 count, quint32 value) {
        return littleEndian(tag, 2) + littleEndian(type, 2) + littleEndian(count, 4) + littleEndian(value, 4);
    };
    const int entries = 9 + int(extra.size());
    const quint32 pixels = quint32(8 + 2 + entries * 12 + 4);
    QByteArray ifd = entry(256, 4, 1, side) + entry(257, 4, 1, side) + entry(258, 3, 1, 8) + entry(259, 3, 1, 1) +
                     entry(262, 3, 1, 1) + entry(273, 4, 1, pixels) + entry(277, 3, 1, 1) + entry(278, 4, 1, side) +
                     entry(279, 4, 1, stripBytes);
    for (const QByteArray& more : extra)
        ifd += more;
    QByteArray grey(pixelBytes, '\0');
    for (int i = 0; i < pixelBytes; ++i)
        grey[i] = char(i * 16);
    return QByteArray("II*\0", 4) + littleEndian(8, 4) + littleEndian(quint32(entries), 2) + ifd + littleEndian(0, 4) +
           grey;
}

QByteArray tiffEntry(quint16 tag, quint16 type, quint32 count, quint32 value)
{
    return littleEndian(tag, 2) + littleEndian(type, 2) + littleEndian(count, 4) + littleEndian(value, 4);
}

// An uncompressed 8 x 2 TIFF of the given sample layout, in little-endian order, whose strips hold
// its pixels exactly: `planar` 2 stores each sample in its own strip. A `photometric` of 3 comes
// with a grey colour map; a `sampleFormat` of 0 leaves the tag out. `extra` entries (12 bytes each)
// follow the others, out of tag order.
QByteArray tiffOfSamples(quint32 bits, quint32 samples, quint32 planar, quint32 photometric, quint32 sampleFormat = 0,
                         const QList<QByteArray>& extra = {})
{
    const quint32 width = 8;
    const quint32 height = 2;
    const quint32 strips = planar == 2 ? samples : 1;
    const quint32 stripBytes = height * ((width * bits * (planar == 2 ? 1 : samples) + 7) / 8);
    const bool palette = photometric == 3;
    const int entries = 10 + (palette ? 1 : 0) + (sampleFormat ? 1 : 0) + int(extra.size());
    // After the directory: the strips' offsets and byte counts, the colour map, the pixels.
    const quint32 arrays = quint32(8 + 2 + entries * 12 + 4);
    const quint32 colourMap = arrays + 8 * strips;
    const quint32 pixels = colourMap + (palette ? 6u << bits : 0u);
    QByteArray offsets;
    QByteArray counts;
    for (quint32 i = 0; i < strips; ++i) {
        offsets += littleEndian(pixels + i * stripBytes, 4);
        counts += littleEndian(stripBytes, 4);
    }
    QByteArray levels;
    for (quint32 i = 0; palette && i < 3u << bits; ++i)
        levels += littleEndian((i % (1u << bits)) * 0xffffu / ((1u << bits) - 1), 2);
    const bool oneStrip = strips == 1;
    QByteArray ifd = tiffEntry(256, 4, 1, width) + tiffEntry(257, 4, 1, height) + tiffEntry(258, 3, 1, bits) +
                     tiffEntry(259, 3, 1, 1) + tiffEntry(262, 3, 1, photometric) +
                     tiffEntry(273, 4, strips, oneStrip ? pixels : arrays) + tiffEntry(277, 3, 1, samples) +
                     tiffEntry(278, 4, 1, height) +
                     tiffEntry(279, 4, strips, oneStrip ? stripBytes : arrays + 4 * strips) +
                     tiffEntry(284, 3, 1, planar);
    if (palette)
        ifd += tiffEntry(320, 3, 3u << bits, colourMap);
    if (sampleFormat)
        ifd += tiffEntry(339, 3, 1, sampleFormat);
    for (const QByteArray& more : extra)
        ifd += more;
    QByteArray data(int(strips * stripBytes), '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 37);
    return QByteArray("II*\0", 4) + littleEndian(8, 4) + littleEndian(quint32(entries), 2) + ifd + littleEndian(0, 4) +
           offsets + counts + levels + data;
}

// A JPEG written by Qt with `segment` placed right after its start marker.
QByteArray jpegWith(const QByteArray& segment)
{
    QImage picture(24, 16, QImage::Format_RGB32);
    picture.fill(QColor(30, 140, 220));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 90);
    return bytes.left(2) + segment + bytes.mid(2);
}

QByteArray jpegSegment(quint8 marker, const QByteArray& body)
{
    return QByteArray("\xff", 1) + char(marker) + bigEndian(quint32(body.size() + 2)).mid(2) + body;
}

// The frame header of a grey JPEG of the given size and frame marker (0xc0 baseline, 0xc2
// progressive, 0xc3 lossless, 0xc9 arithmetic-coded).
QByteArray greyFrame(quint8 marker, quint16 width, quint16 height)
{
    return jpegSegment(marker, QByteArray(1, '\x08') + bigEndian(height).mid(2) + bigEndian(width).mid(2) +
                                   QByteArray("\x01\x01\x11\x00", 4));
}

// A grey JPEG of the frame headers given, whose tables give every block the shortest code there
// is: one bit for a DC difference of 0 and one for the end of block, so `coded` zero bytes hold
// 4 * coded blocks of mid-grey. `afterScan` and the end-of-image marker follow them.
QByteArray greyJpegOfFrames(const QByteArray& frames, int coded, const QByteArray& afterScan = QByteArray())
{
    QByteArray oneCode(16, '\0');
    oneCode[0] = 1; // one code of one bit, for the symbol 0
    return QByteArray("\xff\xd8", 2) + jpegSegment(0xdb, QByteArray(1, '\0') + QByteArray(64, '\x01')) + frames +
           jpegSegment(0xc4, QByteArray(1, '\x00') + oneCode + QByteArray(1, '\0')) +
           jpegSegment(0xc4, QByteArray(1, '\x10') + oneCode + QByteArray(1, '\0')) +
           jpegSegment(0xda, QByteArray("\x01\x01\x00\x00\x3f\x00", 6)) + QByteArray(coded, '\0') + afterScan +
           QByteArray("\xff\xd9", 2);
}

// A grey baseline JPEG of the given size, of greyJpegOfFrames' tables.
QByteArray greyJpeg(quint16 width, quint16 height, int coded)
{
    return greyJpegOfFrames(greyFrame(0xc0, width, height), coded);
}

// A 16-bit RGBA PNG claiming the given size, whose data chunk is as long as the shortest real one
// could be (deflate expands at most 1032 times): the readers must refuse it from its header, as it
// is never decoded.
QByteArray deepPngHeader(quint32 width, quint32 height)
{
    const double pixels = double(width) * height * 8.0;
    const QByteArray header = bigEndian(width) + bigEndian(height) + QByteArray("\x10\x06\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", QByteArray(int(pixels / 1032.0) + 1, '\0')) + pngChunk("IEND", QByteArray());
}

// The bytes FreeImage's writer stores for the bitmap in the format; empty when it fails.
QByteArray savedToMemory(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, int flags = 0)
{
    FIMEMORY* stream = FreeImage_OpenMemory();
    QByteArray bytes;
    BYTE* data = nullptr;
    DWORD size = 0;
    if (FreeImage_SaveToMemory(format, bitmap, stream, flags) && FreeImage_AcquireMemory(stream, &data, &size))
        bytes = QByteArray(reinterpret_cast<const char*>(data), int(size));
    FreeImage_CloseMemory(stream);
    return bytes;
}

// A 16-bit RGBA PNG of the given size with a gradient in its colours, written by FreeImage.
QByteArray encodedDeepPng(int width, int height)
{
    Bitmap bitmap(FreeImage_AllocateT(FIT_RGBA16, width, height));
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<FIRGBA16*>(FreeImage_GetScanLine(bitmap.get(), y));
        for (int x = 0; x < width; ++x)
            row[x] = {quint16(x * 300), quint16(y * 300), quint16(20000), quint16(65535)};
    }
    return savedToMemory(bitmap.get(), FIF_PNG);
}

// A 16 x 16 picture as FreeImage's own writer for the format stores it.
QByteArray writtenByFreeImage(FREE_IMAGE_FORMAT format)
{
    NvImage pixels = patterned(16, 16);
    Bitmap colour(NvImageFileIO::bitmapFromImage(&pixels));
    Bitmap bitmap(format == FIF_GIF ? FreeImage_ColorQuantize(colour.get(), FIQ_WUQUANT)
                                    : FreeImage_Clone(colour.get()));
    return savedToMemory(bitmap.get(), format);
}

// The status files of this process's children: the decoder processes, where FreeImage decodes.
QStringList decoderStatusFiles()
{
    QStringList files;
    const QByteArray self = "PPid:\t" + QByteArray::number(getpid()) + '\n';
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile status(QStringLiteral("/proc/%1/status").arg(entry));
        if (entry.front().isDigit() && status.open(QIODevice::ReadOnly) && status.readAll().contains(self))
            files.append(status.fileName());
    }
    return files;
}

// The decoders' peaks start again from what they hold now.
void resetDecoderPeaks()
{
    for (const QString& status : decoderStatusFiles()) {
        QFile clear(QFileInfo(status).path() + QStringLiteral("/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
    }
}

// The peak resident memory of this process and of its decoder processes.
qint64 peakMemoryKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    qint64 peak = usage.ru_maxrss;
    for (const QString& path : decoderStatusFiles()) {
        QFile status(path);
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                peak += line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return peak;
}

QStringList logLines;
void collectLog(const QString& line)
{
    logLines.append(line);
}

// The image read from `path` with the lines it logs in logLines.
NvImage* readFileLogged(const QString& path, NvAppError& error)
{
    logLines.clear();
    NvAppError::theLogCB = collectLog;
    QByteArray packet;
    NvImage* image = NvImageFileIO::readFile(path, packet, error);
    NvAppError::theLogCB = nullptr;
    return image;
}

// What the readers make of `bytes`, written to `path`, as that file and from memory under `cap`:
// the fastest of `attempts` runs of both (the machine may be busy), with the lines both logged and
// the peak memory they added, in this process and in its decoder processes.
struct Reads
{
    std::unique_ptr<NvImage> fromFile;
    std::unique_ptr<NvImage> fromMemory;
    NvAppError fileError;
    NvAppError memoryError;
    qint64 fastestNs = std::numeric_limits<qint64>::max();
    qint64 addedMemoryKb = 0;
    QStringList log;

    // Why the two reads are not both `expected`; empty when they are.
    QString mismatchWith(const NvImage& expected) const
    {
        if (!fromFile)
            return QStringLiteral("from the file: ") + fileError.message;
        if (!fromMemory)
            return QStringLiteral("from memory: ") + memoryError.message;
        if (!samePixels(*fromFile, expected) || !samePixels(*fromMemory, expected))
            return QStringLiteral("other pixels");
        return QString();
    }
};

Reads readBothWays(const QString& path, const QByteArray& bytes, qint64 cap = NvImageFileIO::MAX_IMAGE_BYTES,
                   int attempts = 1)
{
    Reads reads;
    if (!writeFile(path, bytes))
        return reads;
    // A first read, not measured, starts the decoder process for the cap and lets its allocator
    // make the pools these bytes take; only what the reads add after it counts.
    {
        NvAppError error;
        QByteArray packet;
        delete NvImageFileIO::readFile(path, packet, error, cap);
        delete NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), error, cap);
    }
    resetDecoderPeaks();
    const qint64 memoryBefore = peakMemoryKb();
    for (int attempt = 0; attempt < attempts; ++attempt) {
        logLines.clear();
        NvAppError::theLogCB = collectLog;
        QElapsedTimer timer;
        timer.start();
        reads.fileError = NvAppError();
        reads.memoryError = NvAppError();
        QByteArray packet;
        reads.fromFile.reset(NvImageFileIO::readFile(path, packet, reads.fileError, cap));
        reads.fromMemory.reset(NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), reads.memoryError, cap));
        reads.fastestNs = qMin(reads.fastestNs, timer.nsecsElapsed());
        NvAppError::theLogCB = nullptr;
    }
    reads.addedMemoryKb = peakMemoryKb() - memoryBefore;
    reads.log = logLines;
    return reads;
}

// TIFF files as real writers store them: pictures of each sample layout, uncompressed by
// FreeImage, and the same again as tiffcp (libtiff's own copier) writes them with other
// compressions and layouts.
struct TiffPicture
{
    const char* name;
    Bitmap bitmap;
    int bitsPerSample;
    bool jpeg; // grey or RGB, which JPEG codes
};

std::vector<TiffPicture> tiffPictures()
{
    std::vector<TiffPicture> pictures;
    NvImage rgb = patterned(37, 23);
    pictures.push_back({"rgb 37 x 23", Bitmap(NvImageFileIO::bitmapFromImage(&rgb)), 8, true});

    Bitmap rgba(FreeImage_ConvertTo32Bits(pictures[0].bitmap.get()));
    for (unsigned y = 0; y < FreeImage_GetHeight(rgba.get()); ++y) {
        BYTE* row = FreeImage_GetScanLine(rgba.get(), int(y));
        for (unsigned x = 0; x < FreeImage_GetWidth(rgba.get()); ++x)
            row[4 * x + FI_RGBA_ALPHA] = BYTE(255 - x * 6);
    }
    pictures.push_back({"rgba 37 x 23", std::move(rgba), 8, false});

    auto indexed = [](int width, int height, int bits, bool grey) {
        Bitmap bitmap(FreeImage_Allocate(width, height, bits));
        RGBQUAD* palette = FreeImage_GetPalette(bitmap.get());
        const int colours = 1 << bits;
        for (int i = 0; i < colours; ++i) {
            const BYTE level = BYTE(i * 255 / (colours - 1));
            palette[i] = grey ? RGBQUAD{level, level, level, 0} : RGBQUAD{level, BYTE(255 - level), BYTE(i * 3), 0};
        }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                FreeImage_SetPixelIndex(bitmap.get(), unsigned(x), unsigned(y),
                                        std::array<BYTE, 1>{BYTE((x * 5 + y * 11) % colours)}.data());
        return bitmap;
    };
    pictures.push_back({"grey 45 x 1", indexed(45, 1, 8, true), 8, true});
    pictures.push_back({"palette 33 x 9", indexed(33, 9, 8, false), 8, false});
    pictures.push_back({"bilevel 35 x 13", indexed(35, 13, 1, true), 1, false});

    Bitmap grey16(FreeImage_AllocateT(FIT_UINT16, 31, 11));
    for (unsigned y = 0; y < 11; ++y) {
        auto* row = reinterpret_cast<quint16*>(FreeImage_GetScanLine(grey16.get(), int(y)));
        for (unsigned x = 0; x < 31; ++x)
            row[x] = quint16(x * 1900 + y * 230);
    }
    pictures.push_back({"16-bit grey 31 x 11", std::move(grey16), 16, false});

    Bitmap rgb16(FreeImage_AllocateT(FIT_RGB16, 19, 7));
    for (unsigned y = 0; y < 7; ++y) {
        auto* row = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(rgb16.get(), int(y)));
        for (unsigned x = 0; x < 19; ++x)
            row[x] = {quint16(x * 3000), quint16(y * 9000), quint16(40000 - x * 700)};
    }
    pictures.push_back({"16-bit rgb 19 x 7", std::move(rgb16), 16, false});
    return pictures;
}

// The TIFF tiffcp writes from `tiff` with `arguments` before the two file names; empty when it fails.
QByteArray rewrittenByTiffcp(const QTemporaryDir& dir, const QByteArray& tiff, const QStringList& arguments)
{
    const QString source = dir.filePath("tiffcp-source.tif");
    const QString target = dir.filePath("tiffcp-target.tif");
    QFile::remove(target);
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) || file.write(tiff) != tiff.size())
        return QByteArray();
    file.close();
    QProcess tiffcp;
    tiffcp.start(QStringLiteral("tiffcp"), arguments + QStringList{source, target});
    if (!tiffcp.waitForFinished(30000) || tiffcp.exitStatus() != QProcess::NormalExit || tiffcp.exitCode() != 0)
        return QByteArray();
    QFile written(target);
    return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
}

// The mean difference of two images' bytes; -1 when their sizes differ.
double meanDifference(const NvImage& a, const NvImage& b)
{
    if (a.width != b.width || a.height != b.height || a.channels != b.channels)
        return -1.0;
    double total = 0.0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width * a.channels; ++x)
            total += std::abs(int(a.data[y * a.step + x]) - int(b.data[y * b.step + x]));
    return total / (double(a.width) * a.height * a.channels);
}

// An uncompressed YCbCr TIFF of the given size, its chroma subsampled 2 x 2, whose strip holds
// `stripBytes` bytes of flat colour (luma 100, blue difference 160, red difference 90): 6 bytes
// for each 2 x 2 pixels.
QByteArray subsampledTiff(quint32 width, quint32 height, int stripBytes)
{
    QByteArray samples;
    while (samples.size() < stripBytes)
        samples += QByteArray("\x64\x64\x64\x64\xa0\x5a", 6);
    samples.truncate(stripBytes);
    using namespace CraftedTiff;
    Builder tiff;
    QList<Field> fields = imageFields(width, height, 3, 6, NONE, tiff.blob(samples), quint32(stripBytes));
    fields.append(field(530, 3, 2, 0x00020002));
    tiff.directory(fields);
    return tiff.bytes();
}

// A row of `picture` as an uncompressed BMP stores it: palette indices of 1, 4 or 8 bits, 5-6-5
// bit fields (`fields`) or 5-5-5 pixels of 16 bits, blue-green-red of 24 bits, or with alpha of
// 32, padded to 4 bytes.
QByteArray bmpRow(const QImage& picture, int y, int bits, bool fields)
{
    QByteArray row;
    quint32 packed = 0;
    int filled = 0;
    for (int x = 0; x < picture.width(); ++x) {
        const QRgb colour = picture.pixel(x, y);
        const quint32 red = quint32(qRed(colour)), green = quint32(qGreen(colour)), blue = quint32(qBlue(colour));
        if (bits <= 8) {
            packed = packed << bits | quint32(picture.pixelIndex(x, y));
            filled += bits;
            if (filled == 8) {
                row += char(packed);
                packed = 0;
                filled = 0;
            }
        } else if (bits == 16) {
            row += littleEndian(fields ? (red >> 3) << 11 | (green >> 2) << 5 | blue >> 3
                                       : (red >> 3) << 10 | (green >> 3) << 5 | blue >> 3,
                                2);
        } else {
            row += char(blue) + QByteArray(1, char(green)) + char(red);
            if (bits == 32)
                row += char(qAlpha(colour));
        }
    }
    if (filled > 0)
        row += char(packed << (8 - filled));
    return row + QByteArray((4 - row.size() % 4) % 4, '\0');
}

// A row of an indexed `picture` in BMP's run-length codes of 8 or 4 bits, as ImageMagick writes
// them: runs of equal pixels, a run past the row's end to a multiple of 4 pixels, and an end of
// line, the last row's included.
QByteArray bmpRunLengthRow(const QImage& picture, int y, int bits)
{
    QByteArray row;
    for (int x = 0; x < picture.width();) {
        const int index = picture.pixelIndex(x, y);
        int run = 1;
        while (x + run < picture.width() && run < 255 && picture.pixelIndex(x + run, y) == index)
            ++run;
        row += char(run) + QByteArray(1, char(bits == 4 ? index << 4 | index : index));
        x += run;
    }
    if (picture.width() % 4 != 0)
        row += char(4 - picture.width() % 4) + QByteArray(1, '\0');
    return row + QByteArray(2, '\0');
}

// A BMP with an information header of `headerSize` bytes (40; 64, OS/2 2.x; 108, V4; 124, V5),
// built by hand where the writers here make 40-byte headers only: `colours` as palette, and the
// stored `pixels` of the compression given. 32-bit pixels state their alpha by bit fields
// (compression 3) or, in V4 and V5 headers, by the alpha mask alone; 16-bit bit fields are 5-6-5.
// A negative height states a top-down image.
QByteArray bmpFile(int headerSize, qint32 width, qint32 height, int bits, quint32 compression,
                   const QList<QRgb>& colours, const QByteArray& pixels)
{
    QByteArray masks;
    if (bits == 16 && compression == 3)
        masks = littleEndian(0xf800, 4) + littleEndian(0x07e0, 4) + littleEndian(0x001f, 4) + littleEndian(0, 4);
    else if (bits == 32)
        masks =
            littleEndian(0xff0000, 4) + littleEndian(0xff00, 4) + littleEndian(0xff, 4) + littleEndian(0xff000000u, 4);
    QByteArray palette;
    for (const QRgb colour : colours)
        palette += char(qBlue(colour)) + QByteArray(1, char(qGreen(colour))) + char(qRed(colour)) + '\0';
    QByteArray header = littleEndian(quint32(headerSize), 4) + littleEndian(quint32(width), 4) +
                        littleEndian(quint32(height), 4) + littleEndian(1, 2) + littleEndian(quint32(bits), 2) +
                        littleEndian(compression, 4) + littleEndian(quint32(pixels.size()), 4) + littleEndian(2835, 4) +
                        littleEndian(2835, 4) + littleEndian(quint32(colours.size()), 4) + littleEndian(0, 4);
    if (headerSize >= 108)
        header += (masks.isEmpty() ? QByteArray(16, '\0') : masks) + "BGRs";
    else if (compression == 3)
        palette.prepend(masks.left(12)); // the three masks follow a 40-byte header
    header += QByteArray(headerSize - header.size(), '\0');
    const quint32 offset = quint32(14 + header.size() + palette.size());
    return "BM" + littleEndian(offset + quint32(pixels.size()), 4) + littleEndian(0, 4) + littleEndian(offset, 4) +
           header + palette + pixels;
}

// `picture` as a BMP (see bmpFile) of `bits` per pixel, its rows bottom-up or `topDown`.
// Compression 1 and 2 are the run-length codes of 8 and 4 bits, ended by the end-of-bitmap code.
QByteArray bmpOf(const QImage& picture, int headerSize, int bits, quint32 compression, bool topDown = false)
{
    const bool runLength = compression == 1 || compression == 2;
    QByteArray pixels;
    for (int row = 0; row < picture.height(); ++row) {
        const int y = topDown ? row : picture.height() - 1 - row;
        pixels += runLength ? bmpRunLengthRow(picture, y, bits) : bmpRow(picture, y, bits, compression == 3);
    }
    if (runLength)
        pixels += QByteArray("\0\1", 2);
    return bmpFile(headerSize, picture.width(), topDown ? -picture.height() : picture.height(), bits, compression,
                   picture.colorTable(), pixels);
}

// A picture of distinct colours: channel levels 0 and 255 only where `extremes` (16-bit pixels
// keep them apart), else levels that no row or column shares; indexed with a colour table of
// `colours` entries when given, pixel (x, y) taking entry (x / run + 3 y) modulo their number.
QImage bmpPicture(int width, int height, int colours = 0, bool extremes = false, int run = 1)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int i = x + 3 * y;
            picture.setPixel(x, y,
                             extremes ? qRgba(i & 1 ? 255 : 0, i & 2 ? 255 : 0, i & 4 ? 255 : 0, 255)
                                      : qRgba(40 * x % 256, 90 * y % 256, (200 + 7 * i) % 256, 60 + 20 * (i % 8)));
        }
    }
    if (colours == 0)
        return picture;
    QList<QRgb> table;
    for (int i = 0; i < colours; ++i)
        table.append(qRgb(255 - 15 * i, 10 + 60 * i % 256, 90 + 11 * i));
    QImage indexed(width, height, QImage::Format_Indexed8);
    indexed.setColorTable(table);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            indexed.setPixel(x, y, uint((x / run + 3 * y) % colours));
    return indexed;
}

// An indexed `picture` as FreeImage's BMP writer stores it in run-length codes of 8 bits.
QByteArray bmpRunLengthByFreeImage(const QImage& picture)
{
    Bitmap bitmap(FreeImage_Allocate(picture.width(), picture.height(), 8));
    RGBQUAD* palette = FreeImage_GetPalette(bitmap.get());
    for (int i = 0; i < picture.colorCount(); ++i) {
        const QRgb colour = picture.color(i);
        palette[i] = {BYTE(qBlue(colour)), BYTE(qGreen(colour)), BYTE(qRed(colour)), 0};
    }
    for (int y = 0; y < picture.height(); ++y) // FreeImage keeps the bottom row first
        std::memcpy(FreeImage_GetScanLine(bitmap.get(), picture.height() - 1 - y), picture.constScanLine(y),
                    size_t(picture.width()));
    FIMEMORY* stream = FreeImage_OpenMemory();
    BYTE* data = nullptr;
    DWORD size = 0;
    QByteArray bytes;
    if (FreeImage_SaveToMemory(FIF_BMP, bitmap.get(), stream, BMP_SAVE_RLE) &&
        FreeImage_AcquireMemory(stream, &data, &size))
        bytes = QByteArray(reinterpret_cast<const char*>(data), int(size));
    FreeImage_CloseMemory(stream);
    return bytes;
}

// An arithmetic-coded grey JPEG of 1000 x 600 pixels of level 90, as cjpeg -arithmetic writes it:
// its scan codes the whole image in 7 bytes, as the coder spends next to no bits on a run of the
// decisions it expects.
QByteArray arithmeticGreyJpeg()
{
    return QByteArray("\xff\xd8", 2) + jpegSegment(0xdb, QByteArray(1, '\0') + QByteArray(64, '\x01')) +
           greyFrame(0xc9, 1000, 600) + jpegSegment(0xcc, QByteArray("\x00\x10\x10\x05", 4)) +
           jpegSegment(0xda, QByteArray("\x01\x01\x00\x00\x3f\x00", 6)) +
           QByteArray("\xff\x00\xed\xdb\x2b\x02\x80\xff\xd9", 9);
}

// Whether the blue-green-red image shows `picture`'s colours, each channel within `tolerance`.
bool showsPicture(const NvImage& image, const QImage& picture, int tolerance)
{
    if (image.width != picture.width() || image.height != picture.height() || image.channels != 3)
        return false;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const QRgb colour = picture.pixel(x, y);
            const unsigned char* pixel = image.data + y * image.step + x * 3;
            if (qAbs(pixel[0] - qBlue(colour)) > tolerance || qAbs(pixel[1] - qGreen(colour)) > tolerance ||
                qAbs(pixel[2] - qRed(colour)) > tolerance)
                return false;
        }
    }
    return true;
}

// The picture as Qt's writer stores it in a PNG, with a gAMA chunk after the header stating the
// gamma `gamma` / 100000, as ImageMagick's "-colorspace RGB" and pnmtopng -gamma write it.
QByteArray pngWithGamma(const QImage& picture, quint32 gamma)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png.left(33) + pngChunk("gAMA", bigEndian(gamma)) + png.mid(33);
}

// A progressive grey JPEG of greyJpegOfFrames' tables: one scan of the blocks' DC differences,
// each coded in one bit, so `coded` zero bytes hold 8 * coded blocks of mid-grey.
QByteArray progressiveGreyJpeg(quint16 width, quint16 height, int coded)
{
    QByteArray bytes = greyJpegOfFrames(greyFrame(0xc2, width, height), coded);
    const QByteArray sequential = jpegSegment(0xda, QByteArray("\x01\x01\x00\x00\x3f\x00", 6));
    return bytes.replace(bytes.indexOf(sequential), sequential.size(),
                         jpegSegment(0xda, QByteArray("\x01\x01\x00\x00\x00\x00", 6)));
}

// The bytes of the blocks of a grey JPEG of side x side pixels at one bit each.
int bytesOfBlocks(int side)
{
    const qint64 blocks = qint64((side + 7) / 8) * ((side + 7) / 8);
    return int((blocks + 7) / 8);
}
} // namespace

// Files of the formats whose decoder reads no header alone, and of the run-length formats, made
// byte by byte where no library at hand writes them.
namespace {

// An MNG holding the given chunks between its header and its end.
QByteArray mngOf(const QByteArray& chunks)
{
    return QByteArray("\x8aMNG\r\n\x1a\n", 8) + pngChunk("MHDR", QByteArray(28, '\0')) + chunks +
           pngChunk("MEND", QByteArray());
}

// The chunks of a PNG or JNG file, after its signature.
QByteArray chunksOf(const QByteArray& file)
{
    return file.mid(8);
}

// A zlib stream of unfiltered 8-bit rows of the given level.
QByteArray deflatedRows(int width, int height, char level)
{
    QByteArray rows;
    for (int y = 0; y < height; ++y)
        rows += QByteArray(1, '\0') + QByteArray(width, level);
    return qCompress(rows).mid(4);
}

// A JNG's chunks: header, the JPEG in a JDAT chunk and, when given, a deflated 8-bit alpha plane.
QByteArray jngChunks(quint32 width, quint32 height, const QByteArray& jpeg, const QByteArray& alpha = QByteArray())
{
    const QByteArray header =
        bigEndian(width) + bigEndian(height) +
        QByteArray(alpha.isEmpty() ? "\x0a\x08\x08\x00\x00\x00\x00\x00" : "\x0e\x08\x08\x00\x08\x00\x00\x00", 8);
    QByteArray chunks = pngChunk("JHDR", header) + pngChunk("JDAT", jpeg);
    if (!alpha.isEmpty())
        chunks += pngChunk("IDAT", alpha);
    return chunks + pngChunk("IEND", QByteArray());
}

// A PCX of 8 bits a sample in `planes` planes of `rowBytes` bytes a row, then `data` as given.
QByteArray pcxFile(quint16 width, quint16 height, int planes, quint16 rowBytes, bool runLength, const QByteArray& data)
{
    QByteArray header(128, '\0');
    header[0] = 0x0a;
    header[1] = 5;
    header[2] = char(runLength);
    header[3] = 8;
    header.replace(8, 2, littleEndian(width - 1u, 2));
    header.replace(10, 2, littleEndian(height - 1u, 2));
    header[65] = char(planes);
    header.replace(66, 2, littleEndian(rowBytes, 2));
    header.replace(68, 2, littleEndian(1, 2));
    return header + data;
}

// PCX run-length coding: runs of up to 63 bytes, and bytes from 0xc0 up always as runs.
QByteArray pcxRuns(const QByteArray& raw)
{
    QByteArray coded;
    for (int at = 0; at < raw.size();) {
        int run = 1;
        while (at + run < raw.size() && run < 63 && raw[at + run] == raw[at])
            ++run;
        if (run > 1 || quint8(raw[at]) >= 0xc0)
            coded += char(0xc0 | run);
        coded += raw[at];
        at += run;
    }
    return coded;
}

// The header of a Radiance file stating the size, followed by `data`.
QByteArray hdrFile(const QByteArray& sizeLine, const QByteArray& data)
{
    return "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n" + sizeLine + "\n" + data;
}

// A run-length SGI of 1-byte samples whose rows (channel by channel) start at `starts` with
// `lengths`, followed by `runs`.
QByteArray sgiFile(quint16 width, quint16 height, quint16 channels, const QList<quint32>& starts,
                   const QList<quint32>& lengths, const QByteArray& runs)
{
    QByteArray header = QByteArray("\x01\xda\x01\x01\x00\x03", 6) + bigEndian(width).mid(2) + bigEndian(height).mid(2) +
                        bigEndian(channels).mid(2);
    header += QByteArray(512 - header.size(), '\0');
    for (quint32 start : starts)
        header += bigEndian(start);
    for (quint32 length : lengths)
        header += bigEndian(length);
    return header + runs;
}

// An SGI whose every row is coded on its own in runs of the row's level (y * 20 + channel * 60).
QByteArray sgiRuns(quint16 width, quint16 height, quint16 channels)
{
    const quint32 rows = quint32(height) * channels;
    QList<quint32> starts;
    QList<quint32> lengths;
    QByteArray runs;
    for (quint32 row = 0; row < rows; ++row) {
        QByteArray coded;
        for (int left = width; left > 0; left -= 127)
            coded += QByteArray(1, char(qMin(left, 127))) + char((row % height) * 20 + row / height * 60);
        coded += '\0';
        starts.append(512 + rows * 8 + quint32(runs.size()));
        lengths.append(quint32(coded.size()));
        runs += coded;
    }
    return sgiFile(width, height, channels, starts, lengths, runs);
}

QByteArray bigEndian16(quint32 value)
{
    return bigEndian(value).mid(2);
}

// A version 2 PICT: the empty 512-byte header, size, frame, version and extended header, then
// `opcodes`, then the end.
QByteArray pictFile(const QByteArray& opcodes)
{
    return QByteArray(512, '\0') + QByteArray(10, '\0') + QByteArray("\x00\x11\x02\xff\x0c\x00", 6) +
           QByteArray(24, '\0') + opcodes + QByteArray("\x00\xff", 2);
}

// The fields of a pixel map after its bounds.
QByteArray pixelMap(quint16 packType, quint16 pixelSize, quint16 components)
{
    return bigEndian16(0) + bigEndian16(packType) + bigEndian(0) + bigEndian(0x480000) + bigEndian(0x480000) +
           bigEndian16(pixelSize > 8 ? 16 : 0) + bigEndian16(pixelSize) + bigEndian16(components) +
           bigEndian16(pixelSize > 8 ? 8 : pixelSize) + bigEndian(0) + bigEndian(0) + bigEndian(0);
}

QByteArray pictRect(quint16 width, quint16 height)
{
    return bigEndian(0) + bigEndian16(height) + bigEndian16(width);
}

// PackBits: literal runs of up to 128 bytes.
QByteArray packBits(const QByteArray& row)
{
    QByteArray coded;
    for (int at = 0; at < row.size(); at += 128) {
        const QByteArray part = row.mid(at, 128);
        coded += char(part.size() - 1) + part;
    }
    return coded;
}

// Packed rows, each after its byte count (two bytes past 250 row bytes).
QByteArray packedRows(const QList<QByteArray>& rows, int rowBytes)
{
    QByteArray coded;
    for (const QByteArray& row : rows) {
        const QByteArray packed = packBits(row);
        coded += (rowBytes > 250 ? bigEndian16(quint32(packed.size())) : QByteArray(1, char(packed.size()))) + packed;
    }
    return coded;
}

// An 8-bit PICT pixel map of grey levels whose row y holds (x * 7 + y * 30) & 0xff, packed.
QByteArray pictGrey(quint16 width, quint16 height)
{
    const quint16 rowBytes = (width + 1) & ~1;
    QByteArray table = bigEndian(0) + bigEndian16(0x8000) + bigEndian16(255);
    for (int i = 0; i < 256; ++i)
        table += bigEndian16(quint32(i)) + bigEndian16(quint32(i * 257)) + bigEndian16(quint32(i * 257)) +
                 bigEndian16(quint32(i * 257));
    QList<QByteArray> rows;
    for (int y = 0; y < height; ++y) {
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < width; ++x)
            row[x] = char((x * 7 + y * 30) & 0xff);
        rows.append(row);
    }
    return pictFile(bigEndian16(0x98) + bigEndian16(0x8000 | rowBytes) + pictRect(width, height) + pixelMap(0, 8, 1) +
                    table + pictRect(width, height) + pictRect(width, height) + bigEndian16(0) +
                    (rowBytes < 8 ? rows.join() : packedRows(rows, rowBytes)));
}

// A 32-bit PICT of direct pixels followed by `rows`.
QByteArray pictDirectWith(quint16 width, quint16 height, const QByteArray& rows)
{
    return pictFile(bigEndian16(0x9a) + bigEndian(0xff) + bigEndian16(0x8000 | ((width * 4) & 0x7fff)) +
                    pictRect(width, height) + pixelMap(4, 32, 3) + pictRect(width, height) + pictRect(width, height) +
                    bigEndian16(0) + rows);
}

// A 32-bit PICT of direct pixels, red x * 9, green y * 40, blue 200, packed plane by plane.
QByteArray pictDirect(quint16 width, quint16 height)
{
    QList<QByteArray> rows;
    for (int y = 0; y < height; ++y) {
        QByteArray row;
        for (int x = 0; x < width; ++x)
            row += char(x * 9);
        row += QByteArray(width, char(y * 40)) + QByteArray(width, char(200));
        rows.append(row);
    }
    return pictDirectWith(width, height, packedRows(rows, width * 4));
}

// A floating-point RGB image of the given size as FreeImage's Radiance writer stores it.
QByteArray hdrWritten(int width, int height)
{
    Bitmap bitmap(FreeImage_AllocateT(FIT_RGBF, width, height));
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<FIRGBF*>(FreeImage_GetScanLine(bitmap.get(), y));
        for (int x = 0; x < width; ++x)
            row[x] = {float(x) / width, float(y + 1) / height, 0.5f};
    }
    return savedToMemory(bitmap.get(), FIF_HDR);
}

// The patterned picture as FreeImage's writer stores it, in the format with the flags.
QByteArray patternedWritten(int width, int height, FREE_IMAGE_FORMAT format, int flags = 0)
{
    NvImage pixels = patterned(width, height);
    Bitmap bitmap(NvImageFileIO::bitmapFromImage(&pixels));
    return savedToMemory(bitmap.get(), format, flags);
}

} // namespace

// OpenEXR files made byte by byte, and the other programs that write and read the formats whose
// headers the checks parse.
namespace {

// What `program` writes to its standard output, given `input`; empty when it fails.
QByteArray piped(const QString& program, const QStringList& arguments, const QByteArray& input = QByteArray())
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(30000))
        return QByteArray();
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

QByteArray littleEndian64(quint64 value)
{
    return littleEndian(quint32(value), 4) + littleEndian(quint32(value >> 32), 4);
}

QByteArray exrAttribute(const QByteArray& name, const QByteArray& type, const QByteArray& value)
{
    return name + '\0' + type + '\0' + littleEndian(quint32(value.size()), 4) + value;
}

// Channel types of OpenEXR.
enum ExrType { SAMPLE_UINT = 0, SAMPLE_HALF = 1, SAMPLE_FLOAT = 2 };

// The header of a one-part OpenEXR of the given size with channels of one type, up to the zero
// byte that ends it; `tiles`, when given, is its tile description (tiles' width and height, then
// the level and rounding mode byte).
QByteArray exrHeader(quint32 width, quint32 height, int compression, const QByteArrayList& channels, int type,
                     const QByteArray& tiles = QByteArray())
{
    QByteArray list;
    for (const QByteArray& name : channels)
        list += name + '\0' + littleEndian(quint32(type), 4) + QByteArray(4, '\0') + littleEndian(1, 4) +
                littleEndian(1, 4);
    const QByteArray window =
        littleEndian(0, 4) + littleEndian(0, 4) + littleEndian(width - 1, 4) + littleEndian(height - 1, 4);
    const QByteArray one = littleEndian(0x3f800000, 4);
    QByteArray header = QByteArray("\x76\x2f\x31\x01", 4) + littleEndian(tiles.isEmpty() ? 2 : 0x202, 4) +
                        exrAttribute("channels", "chlist", list + '\0') +
                        exrAttribute("compression", "compression", QByteArray(1, char(compression))) +
                        exrAttribute("dataWindow", "box2i", window) + exrAttribute("displayWindow", "box2i", window) +
                        exrAttribute("lineOrder", "lineOrder", QByteArray(1, '\0')) +
                        exrAttribute("pixelAspectRatio", "float", one) +
                        exrAttribute("screenWindowCenter", "v2f", QByteArray(8, '\0')) +
                        exrAttribute("screenWindowWidth", "float", one);
    if (!tiles.isEmpty())
        header += exrAttribute("tiles", "tiledesc", tiles);
    return header + '\0';
}

QByteArray floatSample(float value)
{
    QByteArray bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// The value of the grey test images at (x, y), as FreeImage's scaling from the range 0 to 1 shows
// it: the full range spread over a 37 x 21 image.
float exrLevel(int x, int y)
{
    return float((x * 7 + y * 11) % 256) / 255.0f;
}

// An uncompressed scan-line OpenEXR of one float channel "Y" (`type` for another) of the test
// levels, one chunk a row.
QByteArray exrScanlines(int width, int height, int type = SAMPLE_FLOAT)
{
    const QByteArray header = exrHeader(quint32(width), quint32(height), 0, {"Y"}, type);
    QByteArray table;
    QByteArray chunks;
    const qint64 start = header.size() + 8 * height;
    for (int y = 0; y < height; ++y) {
        QByteArray row;
        for (int x = 0; x < width; ++x)
            row += type == SAMPLE_FLOAT ? floatSample(exrLevel(x, y)) : littleEndian(quint32(x + y), 4);
        table += littleEndian64(quint64(start + chunks.size()));
        chunks += littleEndian(quint32(y), 4) + littleEndian(quint32(row.size()), 4) + row;
    }
    return header + table + chunks;
}

// An uncompressed tiled OpenEXR of the float channel "Y" in tiles of 16 x 16, with the test levels
// in its full-resolution level and zeros in the others. `mode` is the tile description's mode
// byte; `xSizes` and `ySizes` are the levels' widths and heights as OpenEXR computes them: paired
// for mipmaps, every combination for ripmaps.
QByteArray exrTiles(int mode, const QList<int>& xSizes, const QList<int>& ySizes)
{
    const int tile = 16;
    const QByteArray header = exrHeader(quint32(xSizes[0]), quint32(ySizes[0]), 0, {"Y"}, SAMPLE_FLOAT,
                                        littleEndian(tile, 4) + littleEndian(tile, 4) + QByteArray(1, char(mode)));
    QList<QPair<int, int>> levels;
    if ((mode & 0xf) == 2) {
        for (int ly = 0; ly < ySizes.size(); ++ly)
            for (int lx = 0; lx < xSizes.size(); ++lx)
                levels.append({lx, ly});
    } else {
        for (int l = 0; l < xSizes.size(); ++l)
            levels.append({l, l});
    }
    QList<QByteArray> tiles;
    for (const auto& level : levels) {
        const int width = xSizes[level.first];
        const int height = ySizes[level.second];
        for (int dy = 0; dy * tile < height; ++dy) {
            for (int dx = 0; dx * tile < width; ++dx) {
                QByteArray data;
                for (int y = dy * tile; y < qMin(height, (dy + 1) * tile); ++y)
                    for (int x = dx * tile; x < qMin(width, (dx + 1) * tile); ++x)
                        data += floatSample(level == qMakePair(0, 0) ? exrLevel(x, y) : 0.0f);
                tiles.append(littleEndian(quint32(dx), 4) + littleEndian(quint32(dy), 4) +
                             littleEndian(quint32(level.first), 4) + littleEndian(quint32(level.second), 4) +
                             littleEndian(quint32(data.size()), 4) + data);
            }
        }
    }
    QByteArray table;
    QByteArray chunks;
    const qint64 start = header.size() + 8 * tiles.size();
    for (const QByteArray& chunk : tiles) {
        table += littleEndian64(quint64(start + chunks.size()));
        chunks += chunk;
    }
    return header + table + chunks;
}

// A scan-line OpenEXR of half RGB of the given size in the coding, whose offset table names
// `chunkBytes` bytes of coded rows, the same ones for every chunk.
QByteArray exrSharingOneChunk(quint32 side, int compression, int linesPerChunk, int chunkBytes)
{
    const QByteArray header = exrHeader(side, side, compression, {"B", "G", "R"}, SAMPLE_HALF);
    const quint32 chunks = (side + quint32(linesPerChunk) - 1) / quint32(linesPerChunk);
    const quint64 chunk = quint64(header.size()) + 8 * chunks;
    QByteArray table;
    for (quint32 i = 0; i < chunks; ++i)
        table += littleEndian64(chunk);
    return header + table + littleEndian(0, 4) + littleEndian(quint32(chunkBytes), 4) + QByteArray(chunkBytes, '\x01');
}

// A floating-point RGB image of the test levels as FreeImage's OpenEXR writer stores it.
QByteArray exrWritten(int width, int height, int flags)
{
    Bitmap bitmap(FreeImage_AllocateT(FIT_RGBF, width, height));
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<FIRGBF*>(FreeImage_GetScanLine(bitmap.get(), height - 1 - y));
        for (int x = 0; x < width; ++x)
            row[x] = {exrLevel(x, y), exrLevel(x + 1, y), exrLevel(x, y + 1)};
    }
    return savedToMemory(bitmap.get(), FIF_EXR, flags);
}

// A grey image of the test levels scaled to 8 bits, as the reader shows the grey OpenEXRs.
QImage exrPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int level = (x * 7 + y * 11) % 256;
            picture.setPixel(x, y, qRgb(level, level, level));
        }
    }
    return picture;
}

// A Sun raster header of the given size, depth, coding, and colour map type and length, followed by
// `data` (the map, then the pixels).
QByteArray sunRaster(quint32 width, quint32 height, quint32 depth, quint32 coding, quint32 mapType,
                     const QByteArray& map, const QByteArray& pixels)
{
    return bigEndian(0x59a66a95) + bigEndian(width) + bigEndian(height) + bigEndian(depth) +
           bigEndian(quint32(pixels.size())) + bigEndian(coding) + bigEndian(mapType) + bigEndian(quint32(map.size())) +
           map + pixels;
}

// A Targa header of the given image type, size and depth (no identification, no colour map),
// its rows top-down, followed by `pixels`.
QByteArray targaFile(quint8 type, quint16 width, quint16 height, quint8 depth, quint8 alphaBits,
                     const QByteArray& pixels)
{
    return QByteArray(2, '\0') + QByteArray(1, char(type)) + QByteArray(9, '\0') + littleEndian(width, 2) +
           littleEndian(height, 2) + QByteArray(1, char(depth)) + QByteArray(1, char(0x20 | alphaBits)) + pixels;
}

// A multi-part OpenEXR of one part of side x side half RGB, its headers ended, without the offset
// table that must follow them.
QByteArray exrMultiPartWithoutOffsetTable(quint32 side)
{
    QByteArray header = exrHeader(side, side, 0, {"B", "G", "R"}, SAMPLE_HALF);
    header.replace(4, 4, littleEndian(0x1002, 4));
    header.chop(1);
    return header + exrAttribute("name", "string", "part") + exrAttribute("type", "string", "scanlineimage") +
           QByteArray(2, '\0');
}

} // namespace

class TestNvImageFileIO : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    // Checks that the bytes, as a file named with `suffix` and in memory, are refused as a read
    // error before any decoder allocates by them: at once, with memory flat.
    void refusedAtOnce(const QByteArray& bytes, const QString& suffix)
    {
        const Reads reads = readBothWays(dir.filePath("crafted." + suffix), bytes, NvImageFileIO::MAX_IMAGE_BYTES, 3);
        QVERIFY(!reads.fromFile && !reads.fromMemory);
        QCOMPARE(reads.fileError.message, QStringLiteral("File read error"));
        QCOMPARE(reads.memoryError.message, QStringLiteral("File read error"));
        QVERIFY2(reads.fastestNs < 10000000, qPrintable(QString::number(reads.fastestNs / 1000) + " us"));
        QVERIFY(reads.addedMemoryKb < 64 * 1024);
    }

private Q_SLOTS:
    void formatFromName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");
        QTest::newRow("upper-case jpg") << "photo.JPG" << 2;
        QTest::newRow("jpeg") << "a.jpeg" << 2;
        QTest::newRow("last suffix counts") << "archive.tar.png" << 13;
        QTest::newRow("tiff") << "/x/y.tiff" << 18;
        QTest::newRow("cr2 is raw") << "shot.cr2" << 34;
        QTest::newRow("rgb is sgi") << "a.rgb" << 28;
        QTest::newRow("jpf is not in the table") << "a.jpf" << -1;
        QTest::newRow("no dot") << "photo" << -1;
        QTest::newRow("movie") << "clip.avi" << -1;
    }

    void formatFromName()
    {
        QFETCH(QString, name);
        QFETCH(int, format);
        QCOMPARE(findImageFormat(name), format);
    }

    // Widths that are not a multiple of 4 check the row padding on both sides.
    void savedPixelsComeBack_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("width");
        QTest::newRow("png 5") << "png" << 5;
        QTest::newRow("tif 7") << "tif" << 7;
        QTest::newRow("bmp 6") << "bmp" << 6;
        QTest::newRow("png 4") << "png" << 4;
    }

    void savedPixelsComeBack()
    {
        QFETCH(QString, suffix);
        QFETCH(int, width);
        NvImage image = patterned(width, 3);
        Bitmap bitmap(NvImageFileIO::bitmapFromImage(&image));
        QVERIFY(bitmap);
        const QString path = dir.filePath("round." + suffix);
        QVERIFY(NvImageFileIO::genericSaver(path, bitmap.get()));

        NvAppError error;
        QByteArray packet("junk");
        std::unique_ptr<NvImage> loaded(NvImageFileIO::readFile(path, packet, error));
        QVERIFY(loaded);
        QVERIFY(samePixels(*loaded, image));
        QCOMPARE(loaded->roi.width, width);
        QVERIFY(packet.isEmpty());
        QVERIFY(error.isOk());
    }

    void grayFileLoadsAsThreeChannels()
    {
        QImage gray(6, 2, QImage::Format_Grayscale8);
        gray.fill(77);
        gray.setPixel(1, 1, qRgb(200, 200, 200));
        const QString path = dir.filePath("gray.png");
        QVERIFY(gray.save(path));
        NvAppError error;
        QByteArray packet;
        std::unique_ptr<NvImage> loaded(NvImageFileIO::readFile(path, packet, error));
        QVERIFY(loaded);
        QCOMPARE(loaded->channels, 3);
        const unsigned char* pixel = loaded->data + loaded->step + 3;
        QCOMPARE(int(pixel[0]), 200);
        QCOMPARE(int(pixel[1]), 200);
        QCOMPARE(int(pixel[2]), 200);
        QCOMPARE(int(loaded->data[0]), 77);
    }

    void nonAsciiPathOpens()
    {
        NvImage image = patterned(4, 4);
        Bitmap bitmap(NvImageFileIO::bitmapFromImage(&image));
        const QString path = dir.filePath(QString::fromUtf8("Größe \xe2\x82\xac.png"));
        QVERIFY(NvImageFileIO::genericSaver(path, bitmap.get()));
        QVERIFY(QFile::exists(path));
        NvAppError error;
        QByteArray packet;
        std::unique_ptr<NvImage> loaded(NvImageFileIO::readFile(path, packet, error));
        QVERIFY(loaded);
        QVERIFY(samePixels(*loaded, image));
    }

    // Each fixture is written as a file and also handed over as a memory image.
    void refusedImages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fileMessage");
        QTest::addColumn<QString>("memoryMessage");

        const QByteArray valid = encodedPng(8, 8);
        QTest::newRow("3 pixels wide") << encodedPng(3, 5) << "Image too narrow (less than 4 pixels)"
                                       << "Image too narrow (less than 4 pixels)";
        // One pixel, through each format's own reader, 16-bit samples too.
        const char* const narrow = "Image too narrow (less than 4 pixels)";
        QTest::newRow("PNG 1 x 1") << encodedPng(1, 1) << narrow << narrow;
        QTest::newRow("16-bit PNG 1 x 1") << encodedDeepPng(1, 1) << narrow << narrow;
        QTest::newRow("JPEG 1 x 1") << patternedWritten(1, 1, FIF_JPEG) << narrow << narrow;
        QTest::newRow("TIFF 1 x 1") << patternedWritten(1, 1, FIF_TIFF) << narrow << narrow;
        QTest::newRow("Targa 1 x 1") << patternedWritten(1, 1, FIF_TARGA) << narrow << narrow;
        QTest::newRow("truncated") << valid.left(valid.size() / 2) << "File read error"
                                   << "File read error";
        QTest::newRow("header only") << valid.left(33) << "File read error"
                                     << "File read error";
        // A JPEG's scan states no length: the data must reach the end-of-image marker.
        const QByteArray jpeg = jpegWith(QByteArray());
        QTest::newRow("jpeg cut short") << jpeg.left(jpeg.size() * 6 / 10) << "File read error"
                                        << "File read error";
        QTest::newRow("jpeg without its end marker") << jpeg.left(jpeg.size() - 2) << "File read error"
                                                     << "File read error";
        // Cut short and closed again: the scan ends before its blocks, which the decoder only warns of.
        NvImage detailed = patterned(64, 48);
        QByteArray photo;
        QBuffer photoBuffer(&photo);
        photoBuffer.open(QIODevice::WriteOnly);
        detailed.getQImage().save(&photoBuffer, "JPG", 95);
        QTest::newRow("jpeg cut short and closed")
            << photo.left(photo.size() * 6 / 10) + QByteArray("\xff\xd9", 2) << "File read error"
            << "File read error";
        // The one white-space byte after the header is no pixel.
        QTest::newRow("ppm one byte short")
            << QByteArray("P6\n4 2\n255\n") + QByteArray(23, '\x40') << "File read error"
            << "File read error";
        QTest::newRow("claims 100000 x 100000") << pngHeader(100000, 100000) << "Image too large"
                                                << "Image too large";
        QTest::newRow("claims 1000000 x 1000") << pngHeader(1000000, 1000) << "Image too large"
                                               << "Image too large";
        // No 64-bit product holds this size; the check must not overflow on it.
        QTest::newRow("claims 2147483647 x 2147483647")
            << QByteArray("P6\n2147483647 2147483647\n255\n") << "Image too large"
            << "Image too large";
        // Sample layouts FreeImage's TIFF reader has no way to copy (it aborts or writes through a
        // palette it never made) and libtiff's reader does not read either.
        QTest::newRow("tiff of floating-point CMYK") << tiffOfSamples(32, 4, 1, 5, 3) << "File read error"
                                                     << "File read error";
        QTest::newRow("tiff of two 8-bit inks in planes") << tiffOfSamples(8, 2, 2, 5) << "File read error"
                                                          << "File read error";
        QTest::newRow("tiff of signed palette indices with alpha") << tiffOfSamples(8, 2, 1, 3, 2) << "File read error"
                                                                   << "File read error";
        // FreeImage's Photoshop reader overruns its buffers on crafted files: none reach it.
        QTest::newRow("photoshop") << photoshopFile(8, 6) << "File read error"
                                   << "File read error";
        QTest::newRow("not an image") << QByteArray("this is plain text, no picture at all") << "File read error"
                                      << "Unknow image format";
        QTest::newRow("empty") << QByteArray() << "File read error"
                               << "Unknow image format";
    }

    void refusedImages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fileMessage);
        QFETCH(QString, memoryMessage);

        const QString path = dir.filePath(QStringLiteral("refused.png"));
        QVERIFY(writeFile(path, bytes));
        NvAppError fileError;
        QByteArray packet;
        QVERIFY(!NvImageFileIO::readFile(path, packet, fileError));
        QCOMPARE(fileError.message, fileMessage);
        QCOMPARE(fileError.location, QStringLiteral("loadImageFile()"));
        QCOMPARE(fileError.origin, QStringLiteral("NvPhotoEditor"));
        QCOMPARE(int(fileError.category), int(NvAppError::CAT_ERROR));

        NvAppError memoryError;
        QVERIFY(!NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), memoryError));
        QCOMPARE(memoryError.message, memoryMessage);
        QCOMPARE(memoryError.location, QStringLiteral("loadImageBuffer()"));
    }

    void missingFileIsAReadError()
    {
        NvAppError error;
        QByteArray packet;
        QVERIFY(!NvImageFileIO::readFile(dir.filePath("missing.png"), packet, error));
        QCOMPARE(error.message, QStringLiteral("File read error"));
    }

    void memoryImageNeedsItsLength()
    {
        const QByteArray bytes = encodedPng(9, 4);
        NvAppError error;
        std::unique_ptr<NvImage> loaded(NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), error));
        QVERIFY(loaded);
        QVERIFY(samePixels(*loaded, patterned(9, 4)));

        NvAppError noLength;
        QVERIFY(!NvImageFileIO::readBuffer(bytes.constData(), 0, noLength));
        QCOMPARE(noLength.message, QStringLiteral("Unknow image format"));
        QVERIFY(!NvImageFileIO::readBuffer(nullptr, 100, noLength));
    }

    // The tag survives the writers that store XMP, byte for byte, also past JPEG's segment size in
    // the formats that have no such limit.
    void packetComesBack_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("size");
        QTest::newRow("png small") << "png" << 300;
        QTest::newRow("tif small") << "tif" << 300;
        QTest::newRow("jpg small") << "jpg" << 300;
        QTest::newRow("jpg one segment") << "jpg" << int(NvImageFileIO::MAX_JPEG_PACKET_BYTES - 1);
        QTest::newRow("png 200 KB") << "png" << 200000;
        QTest::newRow("tif 200 KB") << "tif" << 200000;
        QTest::newRow("png 16 MiB") << "png" << int(NvMetadataPacket::MAX_PACKET_BYTES);
        QTest::newRow("tif 16 MiB") << "tif" << int(NvMetadataPacket::MAX_PACKET_BYTES);
    }

    void packetComesBack()
    {
        QFETCH(QString, suffix);
        QFETCH(int, size);
        QByteArray packet = QString::fromUtf8("<Vantorel_data Unit=\"\xc2\xb5m\"/>").toUtf8();
        while (packet.size() < size)
            packet.append(char('a' + packet.size() % 26));
        packet.truncate(size);

        NvImage image = patterned(16, 8);
        Bitmap bitmap(NvImageFileIO::bitmapFromImage(&image));
        QVERIFY(NvImageFileIO::attachPacket(bitmap.get(), packet));
        QCOMPARE(NvImageFileIO::findPacket(bitmap.get()), packet);
        const QString path = dir.filePath("packet." + suffix);
        QVERIFY(NvImageFileIO::genericSaver(path, bitmap.get()));

        NvAppError error;
        QByteArray read;
        std::unique_ptr<NvImage> loaded(NvImageFileIO::readFile(path, read, error));
        QVERIFY(loaded);
        QCOMPARE(read, packet);
    }

    // Stated lengths and sizes that run past the data are refused before any decoder allocates by
    // them: at once, with memory flat, from a file and from memory.
    void statedSizesPastTheEndAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("suffix");

        const QByteArray crafted = pngClaiming("iTXt", 1291847379u, 1879);
        QTest::newRow("png iTXt of 1.3 GB in 1879 bytes") << crafted << "png";
        QTest::newRow("png zTXt") << pngClaiming("zTXt", 0x7ffffff0u, 900) << "png";
        QTest::newRow("png iCCP") << pngClaiming("iCCP", 50000000u, 900) << "png";
        QTest::newRow("png length over 2^31") << pngClaiming("tEXt", 0x80000010u, 900) << "png";
        QTest::newRow("png 5000 x 3000 pixels in 16 bytes")
            << QByteArray("\x89PNG\r\n\x1a\n", 8) +
                   pngChunk("IHDR", bigEndian(5000) + bigEndian(3000) + QByteArray("\x08\x02\x00\x00\x00", 5)) +
                   pngChunk("IDAT", QByteArray(16, '\x01')) + pngChunk("IEND", QByteArray())
            << "png";
        QTest::newRow("mng chunk") << QByteArray("\x8aMNG\r\n\x1a\n", 8) + pngChunk("MHDR", QByteArray(28, '\0')) +
                                          bigEndian(900000000) + "tEXt" + QByteArray(200, 'x')
                                   << "mng";
        QTest::newRow("jpeg segment")
            << jpegWith(jpegSegment(0xe1, "Exif").left(2) + bigEndian(60000).mid(2) + "Exif").left(300) << "jpg";
        QTest::newRow("tiff tag of 1e9 bytes") << tiffFile(16, {tiffEntry(305, 2, 1000000000u, 60)}) << "tif";
        QTest::newRow("tiff tag count 2^32 - 1") << tiffFile(16, {tiffEntry(320, 3, 0xffffffffu, 60)}) << "tif";
        QTest::newRow("tiff strip of 1e9 bytes") << tiffFile(1000000000u) << "tif";
        // Strips and scans that end before the pixels the header states: the decoder would fill
        // the missing rows.
        const QByteArray hugeTiff = tiffFile(300, {}, 26000, 300);
        QTest::newRow("tiff 26000 x 26000 in one 300-byte strip") << hugeTiff << "tif";
        QTest::newRow("tiff strip a byte short of its pixels") << tiffFile(15) << "tif";
        QTest::newRow("tiff strip of 16 bytes for 5 x 5 pixels") << tiffFile(16, {}, 5, 16) << "tif";
        QTest::newRow("jpeg of 26000 x 26000 in 161 bytes") << greyJpeg(26000, 26000, 21) << "jpg";
        QTest::newRow("jpeg scan a byte short of its blocks") << greyJpeg(64, 64, 15) << "jpg";
        QByteArray bmp = QByteArray("BM") + littleEndian(0, 4) + littleEndian(0, 4) + littleEndian(54, 4) +
                         littleEndian(40, 4) + littleEndian(4000, 4) + littleEndian(4000, 4) + littleEndian(1, 2) +
                         littleEndian(24, 2) + QByteArray(24, '\0');
        QTest::newRow("bmp 4000 x 4000 in 100 bytes") << bmp + QByteArray(100, '\x7f') << "bmp";
        QTest::newRow("ppm 4000 x 4000 in 100 bytes")
            << QByteArray("P6\n4000 4000\n255\n") + QByteArray(100, 'x') << "ppm";
        QByteArray tga = QByteArray("\0\0\x02", 3) + QByteArray(9, '\0') + littleEndian(4000, 2) +
                         littleEndian(4000, 2) + QByteArray("\x18\x20", 2);
        QTest::newRow("tga 4000 x 4000 in 100 bytes") << tga + QByteArray(100, 'x') << "tga";
        const QByteArray footer = "TRUEVISION-XFILE." + QByteArray(1, '\0');
        QTest::newRow("tga footer before its header") << QByteArray("\x01\0\0\x1b\0", 5) + footer << "tga";
        QByteArray extension(495, '\0');
        extension.replace(486, 4, littleEndian(18 + 24 + 495 - 10, 4)); // thumbnail near the footer
        extension[495 - 10] = char(255);
        extension[495 - 9] = char(255);
        QTest::newRow("tga thumbnail past the end")
            << QByteArray("\0\0\x02", 3) + QByteArray(9, '\0') + littleEndian(4, 2) + littleEndian(2, 2) +
                   QByteArray("\x18\x20", 2) + QByteArray(24, '\x40') + extension + littleEndian(18 + 24, 4) +
                   littleEndian(0, 4) + footer
            << "tga";
        QByteArray ras = bigEndian(0x59a66a95) + bigEndian(4000) + bigEndian(4000) + bigEndian(24) + bigEndian(0) +
                         bigEndian(1) + bigEndian(0) + bigEndian(0);
        QTest::newRow("ras 4000 x 4000 in 100 bytes") << ras + QByteArray(100, 'x') << "ras";
        QByteArray sgi = QByteArray("\x01\xda\x01\x01\x00\x03", 6) + littleEndian(0x1000, 2) + littleEndian(0x1000, 2) +
                         QByteArray("\x00\x03", 2);
        sgi += QByteArray(512 - sgi.size(), '\0');
        for (int i = 0; i < 3 * 16; ++i) // run tables of 16 rows x 3 channels pointing past the end
            sgi += bigEndian(100000000);
        QTest::newRow("sgi run table") << sgi + QByteArray(64, '\0') << "sgi";
        QTest::newRow("jp2 box of 1e9 bytes")
            << QByteArray("\0\0\0\x0cjP  \r\n\x87\n", 12) + bigEndian(20) + "ftypjp2 " + bigEndian(0) + "jp2 " +
                   bigEndian(1000000000) + "jp2h" + QByteArray(100, '\0')
            << "jp2";
    }

    void statedSizesPastTheEndAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, suffix);
        refusedAtOnce(bytes, suffix);
    }

    void craftedFilesAreTheSizeStated()
    {
        QCOMPARE(pngClaiming("iTXt", 1291847379u, 1879).size(), 1879);
        QCOMPARE(greyJpeg(26000, 26000, 21).size(), 161);
    }

    // The cap holds for the decoder's buffer as well as for the image made from it: a 16-bit RGBA
    // image is decoded at 8 bytes a pixel. Refused from the header, before the pixels are read.
    void decoderBufferCountsTowardsTheCap_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<bool>("loads");

        // 100 x 100: rows of 800 bytes decoded, of 300 bytes in the image.
        const QByteArray small = encodedDeepPng(100, 100);
        QTest::newRow("16-bit RGBA, decoded buffer just under the cap") << small << qint64(800 * 100 + 1) << true;
        QTest::newRow("16-bit RGBA, decoded buffer at the cap") << small << qint64(800 * 100) << false;
        QTest::newRow("16-bit RGBA, image far under the cap") << small << qint64(50000) << false;
        // At the document's cap of 2 GiB the largest square 16-bit RGBA image is 16383 x 16383.
        QTest::newRow("16-bit RGBA 16384 x 16384")
            << deepPngHeader(16384, 16384) << NvImageFileIO::MAX_IMAGE_BYTES << false;
        QTest::newRow("16-bit RGBA 26000 x 26000")
            << deepPngHeader(26000, 26000) << NvImageFileIO::MAX_IMAGE_BYTES << false;
    }

    void decoderBufferCountsTowardsTheCap()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, cap);
        QFETCH(bool, loads);
        const Reads reads = readBothWays(dir.filePath("deep-cap.png"), bytes, cap);
        QVERIFY2(reads.fastestNs < 1000000000, qPrintable(QString::number(reads.fastestNs / 1000000) + " ms"));
        QVERIFY(reads.addedMemoryKb < 64 * 1024);
        if (loads) {
            QVERIFY(reads.fromFile && reads.fromMemory);
            QCOMPARE(reads.fromFile->width, 100);
            QVERIFY(samePixels(*reads.fromFile, *reads.fromMemory));
            return;
        }
        QVERIFY(!reads.fromFile && !reads.fromMemory);
        QCOMPARE(reads.fileError.message, QStringLiteral("Image too large"));
        QCOMPARE(reads.memoryError.message, QStringLiteral("Image too large"));
    }

    // The contents decide the format; only the document's formats are decoded.
    void formatsByContent_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusedFormat"); // empty: the image opens

        // Files that FreeImage itself would decode, written by its own writers.
        const QByteArray gif = writtenByFreeImage(FIF_GIF);
        const QByteArray ico = writtenByFreeImage(FIF_ICO);
        const QByteArray webp = writtenByFreeImage(FIF_WEBP);
        QVERIFY(gif.startsWith("GIF8") && ico.startsWith(QByteArray("\0\0\x01\0", 4)) && webp.startsWith("RIFF"));
        QTest::newRow("png named tif") << encodedPng(8, 8) << "photo.tif" << QString();
        QTest::newRow("tiff named jpg") << tiffFile() << "photo.jpg" << QString();
        QTest::newRow("gif") << gif << "anim.gif"
                             << "GIF";
        QTest::newRow("gif named png") << gif << "anim.png"
                                       << "GIF";
        QTest::newRow("ico named png") << ico << "icon.png"
                                       << "ICO";
        QTest::newRow("webp named png") << webp << "web.png"
                                        << "WebP";
        QTest::newRow("webp-like header named png")
            << QByteArray("RIFF") + littleEndian(40, 4) + "WEBPVP8 " + QByteArray(32, '\0') << "head.png"
            << "WebP";
        QTest::newRow("pgm named ppm") << QByteArray("P5\n4 4\n255\n") + QByteArray(16, 'x') << "grey.ppm"
                                       << "PGMRAW";
        QTest::newRow("photoshop named tif") << photoshopFile(8, 6) << "layers.tif"
                                             << "PSD";
        QTest::newRow("plain ppm") << QByteArray("P3\n4 1\n255\n") + QByteArray("1 2 3 4 5 6 7 8 9 10 11 12\n")
                                   << "plain.ppm" << QString();
    }

    void formatsByContent()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QString, refusedFormat);
        const QString path = dir.filePath(name);
        QVERIFY(writeFile(path, bytes));
        logLines.clear();
        NvAppError::theLogCB = collectLog;
        NvAppError fileError;
        NvAppError memoryError;
        QByteArray packet;
        std::unique_ptr<NvImage> fromFile(NvImageFileIO::readFile(path, packet, fileError));
        std::unique_ptr<NvImage> fromMemory(NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), memoryError));
        NvAppError::theLogCB = nullptr;
        if (refusedFormat.isEmpty()) {
            QVERIFY(fromFile && fromMemory);
            QVERIFY(samePixels(*fromFile, *fromMemory));
            return;
        }
        QVERIFY(!fromFile && !fromMemory);
        QCOMPARE(fileError.message, QStringLiteral("File read error"));
        QCOMPARE(memoryError.message, QStringLiteral("File read error"));
        QCOMPARE(logLines.count(QStringLiteral("FreeImage_Load() failed.")), 2);
        QCOMPARE(logLines.filter(refusedFormat + " image refused").size(), 2);
        QCOMPARE(NvImageFileIO::contentFormat(bytes.constData(), bytes.size()),
                 int(FreeImage_GetFIFFromFormat(refusedFormat.toLatin1().constData())));
    }

    // A name only decides among the document's formats, and only when no signature matches.
    void nameDecidesOnlyWithinTheTable()
    {
        const QByteArray tga = QByteArray("\0\0\x02", 3) + QByteArray(9, '\0') + littleEndian(4, 2) +
                               littleEndian(2, 2) + QByteArray("\x18\x20", 2) + QByteArray(24, '\x40');
        QVERIFY(writeFile(dir.filePath("targa.dat"), tga));
        NvAppError error;
        QByteArray packet;
        std::unique_ptr<NvImage> image(NvImageFileIO::readFile(dir.filePath("targa.dat"), packet, error));
        QVERIFY(image);
        QCOMPARE(image->width, 4);

        const QByteArray text("no signature here at all");
        QCOMPARE(NvImageFileIO::contentFormat(text.constData(), text.size()), -1);
        for (const char* name : {"text.gif", "text.png", "text"}) {
            QVERIFY(writeFile(dir.filePath(name), text));
            QVERIFY(!NvImageFileIO::readFile(dir.filePath(name), packet, error));
            QCOMPARE(error.message, QStringLiteral("File read error"));
        }
    }

    // The PICT decoder skips zero bytes to its version opcode without looking for the end of the
    // data: files without one are refused instead of freezing the reader.
    void pictWithoutVersionIsRefused()
    {
        for (int size : {240, 522, 900}) {
            const QString path = dir.filePath(QStringLiteral("blank%1.pct").arg(size));
            QVERIFY(writeFile(path, QByteArray(size, '\0')));
            NvAppError error;
            QByteArray packet;
            QVERIFY(!NvImageFileIO::readFile(path, packet, error));
            QCOMPARE(error.message, QStringLiteral("File read error"));
        }
    }

    // What users open every day still opens.
    void everydayImagesOpen()
    {
        // A camera JPEG whose EXIF block is odd: a tag pointing outside it, an unknown type, a
        // zero count, and a comment.
        const QByteArray exif = QByteArray("Exif\0\0II*\0", 10) + littleEndian(8, 4) + littleEndian(3, 2) +
                                tiffEntry(271, 2, 40, 5000) + tiffEntry(272, 99, 7, 0) + tiffEntry(305, 2, 0, 0) +
                                littleEndian(0, 4);
        const QByteArray jpeg = jpegWith(jpegSegment(0xe1, exif) + jpegSegment(0xfe, "scanned at the bench"));
        NvAppError error;
        std::unique_ptr<NvImage> photo(NvImageFileIO::readBuffer(jpeg.constData(), jpeg.size(), error));
        QVERIFY(photo);
        QCOMPARE(photo->width, 24);
        QVERIFY(qAbs(int(photo->data[0]) - 220) < 8); // blue first

        // 16-bit RGB TIFF: scaled from its own range, 0x1200 to 0x5602.
        FIBITMAP* deep = FreeImage_AllocateT(FIT_RGB16, 5, 3);
        for (unsigned y = 0; y < 3; ++y) {
            FIRGB16* row = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(deep, int(y)));
            for (unsigned x = 0; x < 5; ++x)
                row[x] = {quint16(0x1200 + x), quint16(0x3400), quint16(0x5600 + y)};
        }
        const QString deepPath = dir.filePath("deep.tif");
        QVERIFY(FreeImage_Save(FIF_TIFF, deep, QFile::encodeName(deepPath).constData(), 0));
        FreeImage_Unload(deep);
        QByteArray packet;
        std::unique_ptr<NvImage> sixteen(NvImageFileIO::readFile(deepPath, packet, error));
        QVERIFY(sixteen);
        QCOMPARE(sixteen->width, 5);
        QCOMPARE(int(sixteen->data[0]), 255);
        QCOMPARE(int(sixteen->data[1]), 127); // 255 * 0x2200 / 0x4402, 127.49
        QCOMPARE(int(sixteen->data[2]), 0);

        // Indexed PNG: colours looked up.
        QImage indexed(6, 2, QImage::Format_Indexed8);
        indexed.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 50)});
        indexed.fill(0);
        indexed.setPixel(5, 1, 1);
        const QString indexedPath = dir.filePath("indexed.png");
        QVERIFY(indexed.save(indexedPath));
        std::unique_ptr<NvImage> looked(NvImageFileIO::readFile(indexedPath, packet, error));
        QVERIFY(looked);
        const unsigned char* last = looked->data + looked->step + 5 * 3;
        QCOMPARE(QList<int>({last[0], last[1], last[2]}), QList<int>({50, 100, 200}));

        // Multipage TIFF: the first page.
        const QString pagesPath = dir.filePath("pages.tif");
        FIMULTIBITMAP* pages =
            FreeImage_OpenMultiBitmap(FIF_TIFF, QFile::encodeName(pagesPath).constData(), TRUE, FALSE, FALSE, 0);
        QVERIFY(pages);
        for (int page = 0; page < 3; ++page) {
            NvImage pixels = patterned(7 + page, 4);
            Bitmap bitmap(NvImageFileIO::bitmapFromImage(&pixels));
            FreeImage_AppendPage(pages, bitmap.get());
        }
        QVERIFY(FreeImage_CloseMultiBitmap(pages, 0));
        std::unique_ptr<NvImage> first(NvImageFileIO::readFile(pagesPath, packet, error));
        QVERIFY(first);
        QVERIFY(samePixels(*first, patterned(7, 4)));

        // The hand-made TIFF of the refusal cases is sound when its lengths are, also with an EXIF
        // pointer that leads nowhere, which the decoder skips.
        for (const QByteArray& grey : {tiffFile(), tiffFile(16, {tiffEntry(34665, 4, 1, 99999)})}) {
            std::unique_ptr<NvImage> plain(NvImageFileIO::readBuffer(grey.constData(), grey.size(), error));
            QVERIFY(plain);
            QCOMPARE(int(plain->data[plain->step + 3]), 5 * 16);
        }
    }

    // Files whose pieces hold just the pixels they state, or compress them as far as their coding
    // goes, still open: flat images, whose scans spend the fewest bits a block can take.
    void soundFilesAtTheLimitsOpen_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("grey"); // the first pixel's level, -1 when not checked

        QTest::newRow("jpeg scan just holding its blocks") << greyJpeg(64, 64, 16) << 64 << 128;
        QTest::newRow("tiff strip just holding its pixels") << tiffFile() << 4 << 0;
        QTest::newRow("tiff strip holding more") << tiffFile(20, {}, 4, 20) << 4 << 0;
        // Sample layouts beside the refused ones that FreeImage reads.
        QTest::newRow("tiff of 1-bit pixels") << tiffOfSamples(1, 1, 1, 1) << 8 << -1;
        QTest::newRow("tiff of 8-bit grey and alpha") << tiffOfSamples(8, 2, 1, 1) << 8 << -1;
        QTest::newRow("tiff of palette indices with alpha") << tiffOfSamples(8, 2, 1, 3, 1) << 8 << -1;
        QTest::newRow("tiff of 8-bit CMYK in planes") << tiffOfSamples(8, 4, 2, 5) << 8 << -1;
        QTest::newRow("tiff of floating-point grey") << tiffOfSamples(32, 1, 1, 1, 3) << 8 << -1;
        const struct
        {
            const char* name;
            FREE_IMAGE_FORMAT format;
            int flags;
            int bitsPerPixel;
        } written[] = {
            {"flat jpeg, optimised tables", FIF_JPEG, JPEG_OPTIMIZE | JPEG_SUBSAMPLING_444, 24},
            {"flat jpeg, optimised tables, 4:2:0", FIF_JPEG, JPEG_OPTIMIZE, 24},
            {"flat grey jpeg, optimised tables", FIF_JPEG, JPEG_OPTIMIZE, 8},
            {"flat progressive jpeg", FIF_JPEG, JPEG_OPTIMIZE | JPEG_PROGRESSIVE, 24},
            {"flat grey progressive jpeg", FIF_JPEG, JPEG_OPTIMIZE | JPEG_PROGRESSIVE, 8},
            {"flat tiff, deflate", FIF_TIFF, TIFF_DEFLATE, 8},
            {"flat tiff, Adobe deflate", FIF_TIFF, TIFF_ADOBE_DEFLATE, 24},
            {"flat tiff, PackBits", FIF_TIFF, TIFF_PACKBITS, 8},
            {"flat tiff, LZW", FIF_TIFF, TIFF_LZW, 24},
            {"flat tiff, uncompressed", FIF_TIFF, TIFF_NONE, 24},
        };
        for (const auto& file : written) {
            Bitmap flat(FreeImage_Allocate(1000, 600, file.bitsPerPixel));
            if (file.bitsPerPixel == 8) {
                RGBQUAD* palette = FreeImage_GetPalette(flat.get());
                for (int i = 0; i < 256; ++i)
                    palette[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
            }
            RGBQUAD grey{90, 90, 90, 0};
            FreeImage_FillBackground(flat.get(), &grey);
            FIMEMORY* stream = FreeImage_OpenMemory();
            BYTE* data = nullptr;
            DWORD size = 0;
            QVERIFY(FreeImage_SaveToMemory(file.format, flat.get(), stream, file.flags) &&
                    FreeImage_AcquireMemory(stream, &data, &size));
            QTest::newRow(file.name) << QByteArray(reinterpret_cast<const char*>(data), int(size)) << 1000 << 90;
            FreeImage_CloseMemory(stream);
        }
        // Files as Debian ships them, where installed.
        for (const char* path :
             {"/usr/share/digikam/themes/html5responsive/resources/images/BrownCard/brownCardAlbum.jpg",
              "/usr/share/digikam/data/lut3d/summer.png"}) {
            QFile file(QString::fromLatin1(path));
            if (file.open(QIODevice::ReadOnly))
                QTest::newRow(path) << file.readAll() << -1 << -1;
        }
    }

    void soundFilesAtTheLimitsOpen()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, width);
        QFETCH(int, grey);
        QVERIFY(!NvImageFileIO::isCutShort(bytes.constData(), bytes.size()));
        NvAppError error;
        std::unique_ptr<NvImage> image(NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), error));
        QVERIFY2(image, qPrintable(error.message));
        if (width >= 0)
            QCOMPARE(image->width, width);
        if (grey >= 0)
            QVERIFY2(qAbs(int(image->data[0]) - grey) <= 2, qPrintable(QString::number(image->data[0])));
    }

    // Samples of more than 8 bits come down to 8 linearly from the image's own range, one range
    // over its colour channels: a 12-bit camera's picture fills the grey scale. The fixture's
    // sample at (x, y) in channel c (red 0, green 1, blue 2; grey takes 0) is
    // scale * (1000 + 37 x + 211 y + 1500 c) + shift.
    void deepImagesScaleFromTheirRange_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("shift");
        QTest::newRow("16-bit grey TIFF") << int(FIT_UINT16) << "tif" << 1.0 << 0.0;
        QTest::newRow("16-bit grey PNG") << int(FIT_UINT16) << "png" << 1.0 << 0.0;
        QTest::newRow("16-bit RGB TIFF") << int(FIT_RGB16) << "tif" << 1.0 << 0.0;
        QTest::newRow("16-bit RGB PNG") << int(FIT_RGB16) << "png" << 1.0 << 0.0;
        QTest::newRow("16-bit RGBA PNG") << int(FIT_RGBA16) << "png" << 1.0 << 0.0;
        QTest::newRow("12-bit samples in a 16-bit PNG") << int(FIT_UINT16) << "png" << 0.5 << 0.0;
        // Samples above 2^31.
        QTest::newRow("32-bit grey TIFF") << int(FIT_UINT32) << "tif" << 500000.0 << 0.0;
        QTest::newRow("float TIFF") << int(FIT_FLOAT) << "tif" << 0.001 << -1.5;
        QTest::newRow("float RGB TIFF") << int(FIT_RGBF) << "tif" << 0.001 << -1.5;
    }

    void deepImagesScaleFromTheirRange()
    {
        QFETCH(int, type);
        QFETCH(QString, suffix);
        QFETCH(double, scale);
        QFETCH(double, shift);
        const int width = 7, height = 3;
        const bool grey = type == FIT_UINT16 || type == FIT_UINT32 || type == FIT_FLOAT;
        const bool floating = type == FIT_FLOAT || type == FIT_RGBF;
        // As the file holds it.
        auto sample = [&](int x, int row, int c) {
            const double value = scale * (1000 + 37 * x + 211 * row + 1500 * c) + shift;
            return floating             ? double(float(value))
                   : type == FIT_UINT32 ? double(quint32(value))
                                        : double(quint16(value));
        };
        Bitmap bitmap(FreeImage_AllocateT(FREE_IMAGE_TYPE(type), width, height));
        QVERIFY(bitmap);
        for (int line = 0; line < height; ++line) {
            const int row = height - 1 - line; // FreeImage keeps the bottom row first
            BYTE* bits = FreeImage_GetScanLine(bitmap.get(), line);
            for (int x = 0; x < width; ++x) {
                if (type == FIT_UINT16)
                    reinterpret_cast<quint16*>(bits)[x] = quint16(sample(x, row, 0));
                else if (type == FIT_UINT32)
                    reinterpret_cast<quint32*>(bits)[x] = quint32(sample(x, row, 0));
                else if (type == FIT_FLOAT)
                    reinterpret_cast<float*>(bits)[x] = float(sample(x, row, 0));
                else if (type == FIT_RGB16)
                    reinterpret_cast<FIRGB16*>(bits)[x] = {quint16(sample(x, row, 0)), quint16(sample(x, row, 1)),
                                                           quint16(sample(x, row, 2))};
                else if (type == FIT_RGBA16) // the alpha is no colour: it takes no part in the range
                    reinterpret_cast<FIRGBA16*>(bits)[x] = {quint16(sample(x, row, 0)), quint16(sample(x, row, 1)),
                                                            quint16(sample(x, row, 2)), quint16(x % 2 ? 65535 : 0)};
                else
                    reinterpret_cast<FIRGBF*>(bits)[x] = {float(sample(x, row, 0)), float(sample(x, row, 1)),
                                                          float(sample(x, row, 2))};
            }
        }
        const QString path = dir.filePath("deep." + suffix);
        QVERIFY(NvImageFileIO::genericSaver(path, bitmap.get()));

        NvAppError error;
        std::unique_ptr<NvImage> image(readFileLogged(path, error));
        QVERIFY2(image, qPrintable(error.message));
        QCOMPARE(image->width, width);
        QCOMPARE(image->height, height);
        const double low = sample(0, 0, 0), high = sample(width - 1, height - 1, grey ? 0 : 2);
        for (int row = 0; row < height; ++row) {
            for (int x = 0; x < width; ++x) {
                const unsigned char* pixel = image->data + row * image->step + 3 * x;
                for (int c = 0; c < 3; ++c) {
                    const double value = grey ? sample(x, row, 0) : sample(x, row, c);
                    const double exact = (value - low) * 255.0 / (high - low);
                    // Blue first; the nearest level.
                    QVERIFY2(std::fabs(pixel[2 - c] - exact) <= 0.501,
                             qPrintable(QString("(%1, %2) channel %3: %4, not %5")
                                            .arg(x)
                                            .arg(row)
                                            .arg(c)
                                            .arg(pixel[2 - c])
                                            .arg(exact)));
                }
            }
        }
        const QStringList scaled = logLines.filter("scaled to 8 bits");
        QCOMPARE(scaled.size(), 1);
        QVERIFY2(scaled.first().contains(QString::number(low)) && scaled.first().contains(QString::number(high)),
                 qPrintable(scaled.first()));
    }

    // Infinite and not-a-number samples take no part in the range: the finite ones are scaled as
    // usual, positive infinity shows white, negative infinity and not-a-number black. The second
    // row holds the first one's samples in reverse.
    void infiniteSamplesKeepTheFiniteRange_data()
    {
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::addColumn<int>("type");
        QTest::addColumn<QList<double>>("samples");
        QTest::addColumn<QList<int>>("levels");
        QTest::addColumn<QString>("range");
        const QList<double> mixed{inf, 10, 20, 61, nan, -inf, 30, 40};
        const QList<int> scaled{255, 0, 50, 255, 0, 0, 100, 150};
        QTest::newRow("float grey") << int(FIT_FLOAT) << mixed << scaled << "range 10 to 61";
        QTest::newRow("float RGB") << int(FIT_RGBF) << mixed << scaled << "range 10 to 61";
        QTest::newRow("double grey") << int(FIT_DOUBLE) << mixed << scaled << "range 10 to 61";
        QTest::newRow("the issue's four")
            << int(FIT_FLOAT) << QList<double>{inf, 10, 20, 30} << QList<int>{255, 0, 128, 255} << "range 10 to 30";
        QTest::newRow("flat beside infinities")
            << int(FIT_FLOAT) << QList<double>{inf, 7, -inf, 7} << QList<int>{255, 0, 0, 0} << "range 7 to 7";
    }

    void infiniteSamplesKeepTheFiniteRange()
    {
        QFETCH(int, type);
        QFETCH(QList<double>, samples);
        QFETCH(QList<int>, levels);
        QFETCH(QString, range);
        const int width = int(samples.size());
        Bitmap bitmap(FreeImage_AllocateT(FREE_IMAGE_TYPE(type), width, 2));
        QVERIFY(bitmap);
        for (int line = 0; line < 2; ++line) {
            BYTE* bits = FreeImage_GetScanLine(bitmap.get(), 1 - line); // FreeImage keeps the bottom row first
            for (int x = 0; x < width; ++x) {
                const double value = samples[line == 0 ? x : width - 1 - x];
                if (type == FIT_FLOAT)
                    reinterpret_cast<float*>(bits)[x] = float(value);
                else if (type == FIT_DOUBLE)
                    reinterpret_cast<double*>(bits)[x] = value;
                else
                    reinterpret_cast<FIRGBF*>(bits)[x] = {float(value), float(value), float(value)};
            }
        }
        const QString path = dir.filePath("infinite.tif");
        QVERIFY(NvImageFileIO::genericSaver(path, bitmap.get()));

        NvAppError error;
        std::unique_ptr<NvImage> image(readFileLogged(path, error));
        QVERIFY2(image, qPrintable(error.message));
        for (int line = 0; line < 2; ++line) {
            QList<int> found;
            for (int x = 0; x < width; ++x) {
                const unsigned char* pixel = image->data + line * image->step + 3 * x;
                QCOMPARE(int(pixel[1]), int(pixel[0]));
                QCOMPARE(int(pixel[2]), int(pixel[0]));
                found.append(pixel[0]);
            }
            if (line == 1)
                std::reverse(found.begin(), found.end());
            QCOMPARE(found, levels);
        }
        const QStringList scaled = logLines.filter("scaled to 8 bits");
        QCOMPARE(scaled.size(), 1);
        QVERIFY2(scaled.first().contains(range), qPrintable(scaled.first()));
    }

    // Files of the formats without a header-only load, and of the run-length formats, that cannot
    // hold the image they state, or that would make their decoder loop forever or write outside
    // its buffers, are refused at once with memory flat; images over the cap for their size,
    // before FreeImage allocates them.
    void otherFormatsStatingTooMuchAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("memoryMessage"); // a Photo CD has no signature to be found by

        const QString cutShort = "File read error";
        const QString tooLarge = "Image too large";
        // MNG: its reader decodes the PNG or JNG inside by their own headers.
        const QByteArray deepHeader =
            pngChunk("IHDR", bigEndian(26000) + bigEndian(26000) + QByteArray("\x10\x06\0\0\0", 5));
        QTest::newRow("mng of a 16-bit RGBA PNG of 26000 x 26000 in 535 bytes")
            << mngOf(deepHeader + pngChunk("IDAT", QByteArray(426, '\0')) + pngChunk("IEND", QByteArray())) << "mng"
            << cutShort << cutShort;
        QTest::newRow("mng of the 16-bit RGBA PNG of 26000 x 26000 that holds its pixels")
            << mngOf(chunksOf(deepPngHeader(26000, 26000))) << "mng" << tooLarge << tooLarge;
        QTest::newRow("jng of a JPEG of 26000 x 26000 in 161 bytes")
            << mngOf(jngChunks(26000, 26000, greyJpeg(26000, 26000, 21))) << "mng" << cutShort << cutShort;
        QTest::newRow("jng of a Photoshop file")
            << mngOf(jngChunks(8, 6, photoshopFile(8, 6))) << "mng" << cutShort << cutShort;
        QTest::newRow("jng of an alpha plane of 26000 x 26000 in 40 bytes")
            << mngOf(jngChunks(26000, 26000, jpegWith(QByteArray()), QByteArray(40, '\0'))) << "mng" << cutShort
            << cutShort;
        // PCX: runs of at most 63 bytes in 2.
        QByteArray blackRuns;
        for (int i = 0; i < 50; ++i)
            blackRuns += QByteArray("\xff\x00", 2);
        QTest::newRow("pcx of 25999 x 25999 in 228 bytes")
            << pcxFile(25999, 25999, 1, 26000, true, blackRuns) << "pcx" << cutShort << cutShort;
        QTest::newRow("pcx rows a byte short")
            << pcxFile(8, 4, 1, 8, false, QByteArray(31, '\x40')) << "pcx" << cutShort << cutShort;
        QTest::newRow("pcx of 24-bit rows shorter than the image")
            << pcxFile(64, 2, 3, 8, false, QByteArray(48, '\x40')) << "pcx" << cutShort << cutShort;
        // Radiance: runs of at most 127 in 2 bytes for each component of a scanline.
        QTest::newRow("hdr of 13000 x 13000 in 153 bytes")
            << hdrFile("-Y 13000 +X 13000", QByteArray(100, '\x02')) << "hdr" << cutShort << cutShort;
        QTest::newRow("hdr of plain 40000-pixel scanlines in 100 bytes")
            << hdrFile("-Y 4000 +X 40000", QByteArray(100, '\x02')) << "hdr" << cutShort << cutShort;
        // The reader keeps the sizes unsigned while its bitmap takes their magnitude.
        QTest::newRow("hdr of a negative width")
            << hdrFile("-Y 2 +X -6", QByteArray(32, '\x02')) << "hdr" << cutShort << cutShort;
        QTest::newRow("hdr of a negative height, sizes swapped")
            << hdrFile("+X -3 +Y 9", QByteArray(96, '\x02')) << "hdr" << cutShort << cutShort;
        // Sun raster: a colour map for pixels of 24 or 32 bits, which have no palette.
        QTest::newRow("ras of 24 bits with a colour map")
            << sunRaster(4, 1, 24, 1, 1, QByteArray(3, '\x40'), QByteArray(12, '\x60')) << "ras" << cutShort
            << cutShort;
        QTest::newRow("ras of 32 bits with a colour map")
            << sunRaster(4, 1, 32, 1, 1, QByteArray(6, '\x40'), QByteArray(16, '\x60')) << "ras" << cutShort
            << cutShort;
        // Targa: the reader caches each row's share of the run-length data, and takes a whole
        // pixel from it.
        QTest::newRow("tga run-length of 2 bytes a row for 3-byte pixels")
            << targaFile(10, 4, 12, 24, 0, QByteArray("\xaf\x10\x20\x30", 4) + QByteArray(20, '\0')) << "tga"
            << cutShort << cutShort;
        QTest::newRow("tga run-length of 1 byte a row for 2-byte pixels")
            << targaFile(10, 4, 12, 16, 0, QByteArray("\xaf\x10\x20", 3) + QByteArray(9, '\0')) << "tga" << cutShort
            << cutShort;
        // SGI: no header-only load; rows sharing their runs count them once.
        QTest::newRow("sgi of 65535 x 65535")
            << sgiFile(65535, 65535, 1, {}, {}, QByteArray(64, '\0')).replace(2, 1, QByteArray(1, '\0')) << "sgi"
            << tooLarge << tooLarge;
        QByteArray sharedRuns;
        for (int i = 0; i < 63; ++i)
            sharedRuns += QByteArray("\x7f\x80", 2);
        const QList<quint32> sharedStarts(8000, 512 + 8000 * 8);
        const QList<quint32> sharedLengths(8000, quint32(sharedRuns.size()));
        QTest::newRow("sgi of 8000 x 8000 whose rows share one row of runs")
            << sgiFile(8000, 8000, 1, sharedStarts, sharedLengths, sharedRuns) << "sgi" << cutShort << cutShort;
        // PICT: the reader's walk to its image, its rows and its colour tables.
        QTest::newRow("pict looking for a JPEG to the end")
            << pictFile(bigEndian16(0x8200) + bigEndian(1000) + "xyz") << "pct" << cutShort << cutShort;
        QTest::newRow("pict opcodes going round")
            << pictFile(bigEndian16(0xd0) + bigEndian(0) + bigEndian16(0xd0) + bigEndian(quint32(-12))) << "pct"
            << cutShort << cutShort;
        QByteArray longTable = bigEndian(0) + bigEndian16(0x8000) + bigEndian16(299);
        for (int i = 0; i < 300; ++i)
            longTable += QByteArray(8, '\x11');
        QTest::newRow("pict colour table of 300 entries")
            << pictFile(bigEndian16(0x98) + bigEndian16(0x8008) + pictRect(8, 1) + pixelMap(0, 8, 1) + longTable +
                        pictRect(8, 1) + pictRect(8, 1) + bigEndian16(0) +
                        QByteArray("\x07\x01\x02\x03\x04\x05\x06\x07\x08", 9))
            << "pct" << cutShort << cutShort;
        const QByteArray twoColours = bigEndian(0) + bigEndian16(0x8000) + bigEndian16(1) + QByteArray(16, '\x22');
        QTest::newRow("pict 8-bit row packed past its row")
            << pictFile(bigEndian16(0x98) + bigEndian16(0x8008) + pictRect(4, 1) + pixelMap(0, 8, 1) + twoColours +
                        pictRect(4, 1) + pictRect(4, 1) + bigEndian16(0) + QByteArray("\x02\x81\x55", 3))
            << "pct" << cutShort << cutShort;
        QTest::newRow("pict of 20000 x 20000 direct pixels without their rows")
            << pictDirectWith(20000, 20000, QByteArray(100, '\0')) << "pct" << cutShort << cutShort;
        QTest::newRow("pict of a 1-bit bit map")
            << pictFile(bigEndian16(0x90) + bigEndian16(2) + pictRect(16, 2) + pictRect(16, 2) + pictRect(16, 2) +
                        bigEndian16(0) + QByteArray(4, '\x5a'))
            << "pct" << cutShort << cutShort;
        QTest::newRow("pict of a JPEG of 26000 x 26000 in 161 bytes")
            << pictFile(bigEndian16(0x8200) + bigEndian(200) + greyJpeg(26000, 26000, 21)) << "pct" << cutShort
            << cutShort;
        // Photo CD: the base image at its fixed place.
        QTest::newRow("pcd cut short") << QByteArray(0x30000 + 1000, '\x40') << "pcd" << cutShort
                                       << "Unknow image format";
    }

    void otherFormatsStatingTooMuchAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, suffix);
        QFETCH(QString, message);
        QFETCH(QString, memoryMessage);
        const Reads reads = readBothWays(dir.filePath("stating." + suffix), bytes, NvImageFileIO::MAX_IMAGE_BYTES, 3);
        QVERIFY(!reads.fromFile && !reads.fromMemory);
        QCOMPARE(reads.fileError.message, message);
        QCOMPARE(reads.memoryError.message, memoryMessage);
        // Refused by the checks, not by a decoder that went past its buffers first.
        if (message == QStringLiteral("File read error"))
            QVERIFY2(reads.log.filter(" image refused: ").size() >= 1, qPrintable(reads.log.join(QLatin1Char(10))));
        QVERIFY2(reads.fastestNs < 200000000, qPrintable(QString::number(reads.fastestNs / 1000) + " us"));
        QVERIFY(reads.addedMemoryKb < 64 * 1024);
    }

    // For the formats without a header-only load, the cap holds for the decoder's own buffer as
    // well, checked from the header before it allocates: 16 bits a sample for MNG's PNG, 32 bits a
    // pixel for a JNG with alpha, for SGI's grey with alpha and for PICT's direct pixels, 32 bits
    // a sample for the JPEG 2000 decoder.
    void headerlessFormatsMeetTheCap_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("decodedBytes"); // of the decoder's buffer for the 100 x 100 image

        QTest::newRow("mng of a 16-bit RGBA PNG") << mngOf(chunksOf(encodedDeepPng(100, 100))) << qint64(800 * 100);
        QTest::newRow("jng with alpha") << mngOf(jngChunks(100, 100, patternedWritten(100, 100, FIF_JPEG),
                                                           deflatedRows(100, 100, char(200))))
                                        << qint64(400 * 100);
        QTest::newRow("sgi of grey with alpha") << sgiRuns(100, 100, 2) << qint64(400 * 100);
        QTest::newRow("jp2 of RGB") << patternedWritten(100, 100, FIF_JP2) << qint64(1200 * 100);
        QTest::newRow("pict of direct pixels") << pictDirect(100, 100) << qint64(400 * 100);
    }

    void headerlessFormatsMeetTheCap()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, decodedBytes);
        NvAppError atCap;
        QVERIFY(!NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), atCap, decodedBytes));
        QCOMPARE(atCap.message, QStringLiteral("Image too large"));
        NvAppError underCap;
        std::unique_ptr<NvImage> image(
            NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), underCap, decodedBytes + 1));
        QVERIFY2(image, qPrintable(underCap.message));
        QCOMPARE(image->width, 100);
        QCOMPARE(image->height, 100);
    }

    // Sound files of these formats still open, at sizes fixtures rarely take, with their pixels
    // where the test knows them (blue, green, red of the first pixel of the given row).
    void otherFormatsOpen_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("row");
        QTest::addColumn<QList<int>>("pixel"); // empty: not checked

        // PCX, 24 bits in three planes and 8 bits with a palette, coded and plain.
        QByteArray planes;
        for (int y = 0; y < 3; ++y) {
            QByteArray rgb[3] = {QByteArray(14, '\0'), QByteArray(14, '\0'), QByteArray(14, '\0')};
            for (int x = 0; x < 13; ++x)
                for (int k = 0; k < 3; ++k)
                    rgb[2 - k][x] = char((y * 40 + x * 4 + k * 7) & 0xff);
            planes += pcxRuns(rgb[0] + rgb[1] + rgb[2]);
        }
        QTest::newRow("pcx 24-bit, coded, 13 x 3")
            << pcxFile(13, 3, 3, 14, true, planes) << "pcx" << 13 << 3 << 2 << QList<int>{80, 87, 94};
        QByteArray greyPalette(1, '\x0c');
        for (int i = 0; i < 256; ++i)
            greyPalette += QByteArray(3, char(i));
        // FreeImage's reader takes no PCX of a single row.
        QTest::newRow("pcx 8-bit, coded, 301 x 2")
            << pcxFile(301, 2, 1, 302, true, pcxRuns(QByteArray(302 * 2, '\xd0'))) + greyPalette << "pcx" << 301 << 2
            << 1 << QList<int>{0xd0, 0xd0, 0xd0};
        QTest::newRow("pcx 8-bit, plain, 5 x 2") << pcxFile(5, 2, 1, 6, false, QByteArray(12, '\x21')) + greyPalette
                                                 << "pcx" << 5 << 2 << 1 << QList<int>{0x21, 0x21, 0x21};
        // Radiance, plain scanlines below 8 pixels, coded ones from 8.
        QTest::newRow("hdr 7 x 3") << hdrWritten(7, 3) << "hdr" << 7 << 3 << 0 << QList<int>();
        QTest::newRow("hdr 9 x 1") << hdrWritten(9, 1) << "hdr" << 9 << 1 << 0 << QList<int>();
        QTest::newRow("hdr 300 x 2") << hdrWritten(300, 2) << "hdr" << 300 << 2 << 0 << QList<int>();
        // SGI: the bottom row first, a channel after the other.
        QTest::newRow("sgi RGB 13 x 3") << sgiRuns(13, 3, 3) << "sgi" << 13 << 3 << 2 << QList<int>{120, 60, 0};
        QTest::newRow("sgi grey 1 row of 200") << sgiRuns(200, 1, 1) << "sgi" << 200 << 1 << 0 << QList<int>{0, 0, 0};
        // MNG of a PNG or a JNG, as FreeImage writes them.
        QTest::newRow("mng of a PNG 5 x 3")
            << mngOf(chunksOf(encodedPng(5, 3))) << "mng" << 5 << 3 << 1 << QList<int>{40, 47, 54};
        QTest::newRow("mng of a 16-bit PNG 7 x 2")
            << mngOf(chunksOf(encodedDeepPng(7, 2))) << "mng" << 7 << 2 << 0 << QList<int>();
        QTest::newRow("mng of a JNG 13 x 5")
            << mngOf(chunksOf(patternedWritten(13, 5, FIF_JNG))) << "mng" << 13 << 5 << 0 << QList<int>();
        QTest::newRow("mng of a JNG with alpha 9 x 1")
            << mngOf(jngChunks(9, 1, patternedWritten(9, 1, FIF_JPEG), deflatedRows(9, 1, char(255)))) << "mng" << 9
            << 1 << 0 << QList<int>();
        QTest::newRow("jp2 37 x 33") << patternedWritten(37, 33, FIF_JP2) << "jp2" << 37 << 33 << 0 << QList<int>();
        // PICT: packed rows from 8 row bytes, plain ones below.
        QTest::newRow("pict grey 13 x 3, packed") << pictGrey(13, 3) << "pct" << 13 << 3 << 2 << QList<int>{60, 60, 60};
        // The reader takes a byte count before plain rows as well, so their pixels come out shifted.
        QTest::newRow("pict grey 5 x 2, plain") << pictGrey(5, 2) << "pct" << 5 << 2 << 1 << QList<int>();
        QTest::newRow("pict direct 13 x 3") << pictDirect(13, 3) << "pct" << 13 << 3 << 2 << QList<int>{200, 80, 0};
        QTest::newRow("pict direct 70 x 1, two-byte row counts")
            << pictDirect(70, 1) << "pct" << 70 << 1 << 0 << QList<int>{200, 0, 0};
        // Photo CD: its base image, whole.
        QTest::newRow("pcd") << QByteArray(0x30000 + 768 * 512 * 3 / 2, '\x80') << "pcd" << 768 << 512 << 0
                             << QList<int>();
    }

    void otherFormatsOpen()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, suffix);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, row);
        QFETCH(QList<int>, pixel);
        const QString path = dir.filePath("sound." + suffix);
        QVERIFY(writeFile(path, bytes));
        NvAppError error;
        QByteArray packet;
        std::unique_ptr<NvImage> image(NvImageFileIO::readFile(path, packet, error));
        QVERIFY2(image, qPrintable(error.message));
        QCOMPARE(image->width, width);
        QCOMPARE(image->height, height);
        if (!pixel.isEmpty()) {
            const unsigned char* first = image->data + row * image->step;
            QCOMPARE(QList<int>({first[0], first[1], first[2]}), pixel);
        }
    }

    void failedSaveKeepsTheOldFile()
    {
        const QString path = dir.filePath("keep.jpg");
        QVERIFY(writeFile(path, "old contents"));
        // FreeImage's JPEG writer refuses four-channel bitmaps.
        NvImage rgba(8, 8, 4, nullptr);
        rgba.fillColor(1, 2, 3, false);
        Bitmap bitmap(NvImageFileIO::bitmapFromImage(&rgba));
        QVERIFY(bitmap);
        QVERIFY(!NvImageFileIO::genericSaver(path, bitmap.get()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("old contents"));
        QCOMPARE(QDir(dir.path()).entryList({"keep*"}, QDir::Files), QStringList{"keep.jpg"});

        QVERIFY(!NvImageFileIO::genericSaver(dir.filePath("no/such/folder/x.png"), bitmap.get()));
        QVERIFY(!NvImageFileIO::genericSaver(dir.filePath("x.avi"), bitmap.get()));
    }

    // Valid files that FreeImage's readers refuse open through Qt's, with their pixels, from a file
    // and from memory: BMPs with V4, V5 and OS/2 2.x headers, run-length BMPs that end their last
    // row before the end of bitmap, and plain PBM and PPM files that end in their last number.
    // Such files hold no metadata packet.
    void validFilesFreeImageRefusesOpen_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<int>("tolerance"); // per channel

        const QImage colour = bmpPicture(5, 3);
        QTest::newRow("bmp V5, 24-bit") << bmpOf(colour, 124, 24, 0) << "bmp" << colour << 0;
        QTest::newRow("bmp V4, 24-bit") << bmpOf(colour, 108, 24, 0) << "bmp" << colour << 0;
        QTest::newRow("bmp OS/2 2.x, 24-bit") << bmpOf(colour, 64, 24, 0) << "bmp" << colour << 0;
        QTest::newRow("bmp V5, 24-bit, top-down") << bmpOf(colour, 124, 24, 0, true) << "bmp" << colour << 0;
        const QImage row = bmpPicture(37, 1);
        QTest::newRow("bmp V5, 24-bit, one row") << bmpOf(row, 124, 24, 0) << "bmp" << row << 0;
        QTest::newRow("bmp V5, 32-bit, alpha in bit fields") << bmpOf(colour, 124, 32, 3) << "bmp" << colour << 0;
        QTest::newRow("bmp V5, 32-bit, alpha mask only") << bmpOf(colour, 124, 32, 0) << "bmp" << colour << 0;
        // 5- and 6-bit levels: FreeImage and Qt widen them to 8 bits differently.
        const QImage extremes = bmpPicture(7, 3, 0, true);
        QTest::newRow("bmp V5, 16-bit 5-6-5 bit fields") << bmpOf(extremes, 124, 16, 3) << "bmp" << extremes << 8;
        QTest::newRow("bmp V5, 16-bit 5-5-5") << bmpOf(extremes, 124, 16, 0) << "bmp" << extremes << 8;
        const QImage palette8 = bmpPicture(5, 3, 200);
        QTest::newRow("bmp V5, 8-bit palette") << bmpOf(palette8, 124, 8, 0) << "bmp" << palette8 << 0;
        const QImage palette4 = bmpPicture(13, 3, 16);
        QTest::newRow("bmp V5, 4-bit palette") << bmpOf(palette4, 124, 4, 0) << "bmp" << palette4 << 0;
        const QImage twoColours = bmpPicture(13, 3, 2);
        QTest::newRow("bmp V5, 1-bit") << bmpOf(twoColours, 124, 1, 0) << "bmp" << twoColours << 0;
        const QImage runs = bmpPicture(37, 4, 12, false, 3);
        QTest::newRow("bmp run-length 8-bit, end of line before the end of bitmap")
            << bmpOf(runs, 40, 8, 1) << "bmp" << runs << 0;
        QTest::newRow("bmp V5, run-length 8-bit") << bmpOf(runs, 124, 8, 1) << "bmp" << runs << 0;
        QTest::newRow("bmp run-length 8-bit written by FreeImage")
            << bmpRunLengthByFreeImage(runs) << "bmp" << runs << 0;
        QTest::newRow("bmp V5, run-length 4-bit") << bmpOf(runs, 124, 4, 2) << "bmp" << runs << 0;
        // A delta skips the rest of the first row and the start of the second, and the end of
        // bitmap the last row: those pixels take colour 0, as FreeImage gives them.
        QImage skipped(8, 3, QImage::Format_Indexed8);
        skipped.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 0), qRgb(0, 90, 250)});
        skipped.fill(0);
        for (int x = 0; x < 4; ++x)
            skipped.setPixel(x, 2, 1);
        skipped.setPixel(6, 1, 2);
        skipped.setPixel(7, 1, 2);
        const QByteArray skipping("\x04\x01\x00\x02\x02\x01\x02\x02\x00\x00\x00\x01", 12);
        for (int headerSize : {40, 124}) {
            QTest::addRow("bmp %d-byte header, run-length 8-bit skipping pixels", headerSize)
                << bmpFile(headerSize, 8, 3, 8, 1, skipped.colorTable(), skipping) << "bmp" << skipped << 0;
        }
        QImage plainColour(4, 2, QImage::Format_RGB32);
        QByteArray plainText("P3\n4 2\n255\n");
        for (int i = 0; i < 8; ++i) {
            const QRgb level = qRgb(30 * i, 255 - 30 * i, i % 2 * 255);
            plainColour.setPixel(i % 4, i / 4, level);
            plainText += QByteArray::number(qRed(level)) + ' ' + QByteArray::number(qGreen(level)) + ' ' +
                         QByteArray::number(qBlue(level)) + (i < 7 ? "\n" : "");
        }
        QTest::newRow("plain ppm ending in its last number") << plainText << "ppm" << plainColour << 0;
        QImage plainBits(5, 2, QImage::Format_RGB32);
        const QList<int> bits{0, 1, 1, 0, 1, 1, 0, 0, 1, 0};
        for (int i = 0; i < 10; ++i)
            plainBits.setPixel(i % 5, i / 5, bits[i] ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        QTest::newRow("plain pbm ending in its last number")
            << QByteArray("P1\n5 2\n0 1 1 0 1\n1 0 0 1 0") << "pbm" << plainBits << 0;
    }

    void validFilesFreeImageRefusesOpen()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, suffix);
        QFETCH(QImage, picture);
        QFETCH(int, tolerance);
        const QString path = dir.filePath("valid." + suffix);
        QVERIFY(writeFile(path, bytes));
        NvAppError error;
        QByteArray packet("left from an earlier file");
        std::unique_ptr<NvImage> fromFile(NvImageFileIO::readFile(path, packet, error));
        QVERIFY2(fromFile, qPrintable(error.message));
        QVERIFY(showsPicture(*fromFile, picture, tolerance));
        QVERIFY(packet.isEmpty());
        std::unique_ptr<NvImage> fromMemory(NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), error));
        QVERIFY2(fromMemory, qPrintable(error.message));
        QVERIFY(samePixels(*fromFile, *fromMemory));
    }

    // The readers leave Qt's process-wide allocation limit alone, and it does not refuse the
    // files they read through Qt under their own size cap.
    void qtAllocationLimitNeitherSetNorApplied()
    {
        const int limit = QImageReader::allocationLimit();
        const auto restore = qScopeGuard([limit] { QImageReader::setAllocationLimit(limit); });
        QImageReader::setAllocationLimit(1);
        const QImage picture = bmpPicture(700, 400); // 1.1 MB in Qt's 32-bit pixels
        const QByteArray bytes = bmpOf(picture, 124, 24, 0);
        NvAppError error;
        std::unique_ptr<NvImage> image(NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), error));
        QVERIFY2(image, qPrintable(error.message));
        QVERIFY(showsPicture(*image, picture, 0));
        QCOMPARE(QImageReader::allocationLimit(), 1);
    }

    // Files read through Qt keep the size cap, checked against the header before decoding, for
    // the new image and Qt's own 32-bit one, and the narrowest width.
    void qtReadFilesKeepTheCap_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<QString>("refusal"); // empty: the image opens

        // 100 x 100: rows of 400 bytes in Qt's image, of 300 bytes in the new one.
        const QByteArray square = bmpOf(bmpPicture(100, 100), 124, 24, 0);
        QTest::newRow("Qt's image just under the cap") << square << qint64(400 * 100 + 1) << QString();
        QTest::newRow("Qt's image at the cap") << square << qint64(400 * 100) << "Image too large";
        QTest::newRow("new image under the cap, Qt's over it") << square << qint64(300 * 100 + 1) << "Image too large";
        // Its first rows coded in full, enough for the image to pass for a real one, the rest left to
        // the end of bitmap: 64 MB of Qt's 8-bit pixels and 192 MB of the new image's.
        const QByteArray fullRow = QByteArray("\xff\x01", 2).repeated(31) + "\x5f\x01" + QByteArray(2, '\0');
        QList<QRgb> greys;
        for (int i = 0; i < 256; ++i)
            greys.append(qRgb(i, i, i));
        QTest::newRow("V5 run-length 8000 x 8000, refused by its header")
            << bmpFile(124, 8000, 8000, 8, 1, greys, fullRow.repeated(24) + QByteArray("\0\1", 2))
            << qint64(8000) * 8000 << "Image too large";
        QTest::newRow("4 pixels wide") << bmpOf(bmpPicture(4, 2), 124, 24, 0) << NvImageFileIO::MAX_IMAGE_BYTES
                                       << QString();
        QTest::newRow("3 pixels wide") << bmpOf(bmpPicture(3, 2), 124, 24, 0) << NvImageFileIO::MAX_IMAGE_BYTES
                                       << "Image too narrow (less than 4 pixels)";
    }

    void qtReadFilesKeepTheCap()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, cap);
        QFETCH(QString, refusal);
        const Reads reads = readBothWays(dir.filePath("capped.bmp"), bytes, cap);
        QVERIFY2(reads.fastestNs < 1000000000, qPrintable(QString::number(reads.fastestNs / 1000000) + " ms"));
        QVERIFY(reads.addedMemoryKb < 64 * 1024);
        QCOMPARE(!reads.fromFile, !refusal.isEmpty());
        QCOMPARE(!reads.fromMemory, !refusal.isEmpty());
        if (!refusal.isEmpty()) {
            QCOMPARE(reads.fileError.message, refusal);
            QCOMPARE(reads.memoryError.message, refusal);
        }
    }

    // Run-length BMPs whose codes set far fewer pixels than their image has are refused at once,
    // also where Qt's reader would take them. Files that skip pixels by their codes still open:
    // icons and sprites skip their transparent parts so.
    void runLengthBmpsSkippingTheirImageAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("suffix");

        QList<QRgb> greys;
        for (int i = 0; i < 256; ++i)
            greys.append(qRgb(i, i, i));
        const QByteArray endOfBitmap("\0\1", 2);
        QTest::newRow("run-length 8-bit 26000 x 26000 ending at once (1080 bytes)")
            << bmpFile(40, 26000, 26000, 8, 1, greys, endOfBitmap) << "bmp";
        QTest::newRow("run-length 4-bit 16000 x 16000 ending at once")
            << bmpFile(40, 16000, 16000, 4, 2, greys.mid(0, 16), endOfBitmap) << "bmp";
        QByteArray deltas;
        for (int i = 0; i < 26000 / 255 + 1; ++i)
            deltas += QByteArray("\0\x02\0\xff", 4);
        QTest::newRow("run-length 8-bit 26000 x 26000 skipping its rows by deltas")
            << bmpFile(40, 26000, 26000, 8, 1, greys, deltas + endOfBitmap) << "bmp";
        QTest::newRow("run-length 8-bit 16000 x 16000 of one pixel a row")
            << bmpFile(40, 16000, 16000, 8, 1, greys, QByteArray("\x01\x07\0\0", 4).repeated(16000)) << "bmp";
        QTest::newRow("V5 run-length 8-bit 26000 x 26000 ending at once")
            << bmpFile(124, 26000, 26000, 8, 1, greys, endOfBitmap) << "bmp";
        QTest::newRow("V5 24-bit 4000 x 4000 in 100 bytes")
            << bmpFile(124, 4000, 4000, 24, 0, {}, QByteArray(100, '\x7f')) << "bmp";
        // FreeImage refuses header sizes it does not know; Qt's reader takes them for OS/2 1.x's
        // 16-bit sizes: here 16000 x 16000 pixels of 24 bits.
        const QByteArray unknownHeader = QByteArray("BM") + littleEndian(0, 4) + littleEndian(0, 4) +
                                         littleEndian(30, 4) + littleEndian(16, 4) + littleEndian(16000, 2) +
                                         littleEndian(16000, 2) + littleEndian(1, 2) + littleEndian(24, 2) +
                                         QByteArray(4, '\0');
        QTest::newRow("16-byte header, 16000 x 16000 in 100 bytes") << unknownHeader + QByteArray(100, '\x7f') << "bmp";
    }

    void runLengthBmpsSkippingTheirImageAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, suffix);
        refusedAtOnce(bytes, suffix);
    }

    // Files beside the run-length floor and the arithmetic-coded JPEGs, which have none, open:
    // files written by FreeImage, an icon left empty, a sprite that skips around its figure.
    void filesBesideTheFloorsOpen_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("grey"); // the first pixel's level

        QImage flat(1000, 600, QImage::Format_Indexed8);
        flat.setColorTable({qRgb(0, 0, 0), qRgb(90, 90, 90)});
        flat.fill(1);
        QTest::newRow("flat run-length 8-bit written by FreeImage") << bmpRunLengthByFreeImage(flat) << 1000 << 90;
        const QList<QRgb> icon{qRgb(90, 90, 90), qRgb(255, 0, 0)};
        QTest::newRow("empty run-length 256 x 256 icon")
            << bmpFile(40, 256, 256, 8, 1, icon, QByteArray("\0\1", 2)) << 256 << 90;
        // A 40 x 30 figure at (500, 300) of a 1024 x 768 sprite: deltas to its first row; each row
        // coded, then an end of line and deltas to the figure's column; the end of bitmap.
        const QByteArray toColumn("\0\x02\xff\0\0\x02\xf5\0", 8);
        QByteArray sprite = QByteArray("\0\x02\xff\xff\0\x02\xf5\x2d", 8) + "\x28\x01";
        for (int row = 1; row < 30; ++row)
            sprite += QByteArray(2, '\0') + toColumn + "\x28\x01";
        sprite += QByteArray("\0\x01", 2);
        QTest::newRow("run-length sprite skipping around its figure")
            << bmpFile(40, 1024, 768, 8, 1, icon, sprite) << 1024 << 90;
        QTest::newRow("arithmetic-coded grey jpeg") << arithmeticGreyJpeg() << 1000 << 90;
    }

    void filesBesideTheFloorsOpen()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, width);
        QFETCH(int, grey);
        QVERIFY(!NvImageFileIO::isCutShort(bytes.constData(), bytes.size()));
        NvAppError error;
        std::unique_ptr<NvImage> image(NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), error));
        QVERIFY2(image, qPrintable(error.message));
        QCOMPARE(image->width, width);
        QVERIFY2(qAbs(int(image->data[0]) - grey) <= 1, qPrintable(QString::number(image->data[0])));
    }

    // The Huffman floor is taken from the first frame header: the decoder refuses a second one,
    // wherever it comes, so that no Huffman-coded image passes for an arithmetic-coded one; and it
    // decodes no lossless frame.
    void jpegFramesTheDecoderRefuses_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("suffix");

        const QByteArray huffman = greyFrame(0xc0, 64, 64);
        const QByteArray arithmetic = greyFrame(0xc9, 26000, 26000);
        QTest::newRow("arithmetic frame of 26000 x 26000, then a Huffman one")
            << greyJpegOfFrames(arithmetic + huffman, 16) << "jpg";
        QTest::newRow("Huffman frame, then an arithmetic one of 26000 x 26000")
            << greyJpegOfFrames(huffman + arithmetic, 16) << "jpg";
        QTest::newRow("Huffman frame and its scan, then an arithmetic one of 26000 x 26000")
            << greyJpegOfFrames(huffman, 16, arithmetic) << "jpg";
        QTest::newRow("Huffman frame of 26000 x 26000 with the scan of 64 x 64, then an arithmetic one")
            << greyJpegOfFrames(greyFrame(0xc0, 26000, 26000), 16, greyFrame(0xc9, 64, 64)) << "jpg";
        QTest::newRow("lossless frame of 26000 x 26000")
            << greyJpegOfFrames(greyFrame(0xc3, 26000, 26000), 16) << "jpg";
    }

    void jpegFramesTheDecoderRefuses()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, suffix);
        refusedAtOnce(bytes, suffix);
    }

    // TIFFs whose strips or tiles state far more pixels than their bytes can hold: refused at
    // once, with memory flat, from a file and from memory, before the decoder allocates by what
    // they state (tens of seconds and gigabytes each otherwise).
    void craftedTiffsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("26000 strips sharing one row") << CraftedTiff::stripsSharingOneRow();
        QTest::newRow("10404 deflate tiles sharing one blob") << CraftedTiff::tilesSharingOneBlob();
        QTest::newRow("subsampled YCbCr strips sharing one row") << CraftedTiff::subsampledStripsSharingOneRow();
        QTest::newRow("LZW strip far short of its pixels") << CraftedTiff::lzwFarShort();
        QTest::newRow("JPEG strip far short of its blocks") << CraftedTiff::jpegFarShort();
    }

    void craftedTiffsAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(NvImageFileIO::isCutShort(bytes.constData(), bytes.size()));
        const Reads reads = readBothWays(dir.filePath("crafted.tif"), bytes);
        QVERIFY2(reads.fastestNs < 1000000000, qPrintable(QString::number(reads.fastestNs / 1000000) + " ms"));
        QVERIFY(reads.addedMemoryKb < 64 * 1024);
        QVERIFY(!reads.fromFile && !reads.fromMemory);
        QCOMPARE(reads.fileError.message, QStringLiteral("File read error"));
        QCOMPARE(reads.memoryError.message, QStringLiteral("File read error"));
        const QString refused =
            QStringLiteral("TIFF image refused: a stated length or size runs past the end of the data.");
        QVERIFY2(reads.log.count(refused) == 2, qPrintable(reads.log.join('\n')));
    }

    // TIFFs as libtiff writes them open with their size and pixels: every compression the floors
    // measure, with and without a predictor, in strips of one row and of all, in tiles, in planes,
    // of each sample layout; lossy ones close to the original.
    void realTiffsOpen_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("original");
        QTest::addColumn<double>("tolerance"); // the mean difference of the bytes allowed

        const QList<QStringList> lossless = {{"-c", "none"},
                                             {"-c", "lzw"},
                                             {"-c", "lzw:2"},
                                             {"-c", "zip"},
                                             {"-c", "zip:2"},
                                             {"-c", "packbits"},
                                             {"-c", "lzw", "-r", "1"},
                                             {"-c", "zip", "-t", "-w", "16", "-l", "16"},
                                             {"-c", "lzw:2", "-t", "-w", "32", "-l", "16"},
                                             {"-c", "packbits", "-p", "separate"},
                                             {"-c", "lzw:2", "-p", "separate", "-r", "3"}};
        const QList<QStringList> lossy = {
            {"-c", "jpeg"}, {"-c", "jpeg:r"}, {"-c", "jpeg", "-r", "16"}, {"-c", "jpeg", "-t", "-w", "16", "-l", "16"}};
        for (const TiffPicture& picture : tiffPictures()) {
            const QByteArray original = savedToMemory(picture.bitmap.get(), FIF_TIFF, TIFF_NONE);
            QVERIFY(!original.isEmpty());
            for (const QStringList& arguments : lossless) {
                // libtiff predicts no samples of fewer than 8 bits; tiffcp puts only 8-bit samples in planes.
                const QString options = arguments.join(' ');
                if ((picture.bitsPerSample < 8 && options.contains(':')) ||
                    (picture.bitsPerSample != 8 && options.contains("separate")))
                    continue;
                const QByteArray rewritten = rewrittenByTiffcp(dir, original, arguments);
                QVERIFY2(!rewritten.isEmpty(), qPrintable(options));
                QTest::addRow("%s, %s", picture.name, qPrintable(options)) << rewritten << original << 0.0;
            }
            for (const QStringList& arguments : lossy) {
                if (!picture.jpeg)
                    continue;
                const QByteArray rewritten = rewrittenByTiffcp(dir, original, arguments);
                QVERIFY2(!rewritten.isEmpty(), qPrintable(arguments.join(' ')));
                // The fixture changes sharply from pixel to pixel: JPEG keeps it only roughly.
                QTest::addRow("%s, %s", picture.name, qPrintable(arguments.join(' '))) << rewritten << original << 16.0;
            }
        }
        // Files as Debian ships them, where installed.
        for (const QFileInfo& shipped :
             QDir("/usr/share/checkit_tiff/tiffs_should_pass").entryInfoList({"*.tif", "*.tiff"}, QDir::Files)) {
            QFile file(shipped.filePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            // FreeImage reads no 12-bit samples; the checks pass them as the others.
            if (shipped.fileName().contains("12bit"))
                QVERIFY(!NvImageFileIO::isCutShort(bytes.constData(), bytes.size()));
            else
                QTest::newRow(qPrintable(shipped.fileName())) << bytes << bytes << 0.0;
        }
    }

    void realTiffsOpen()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, original);
        QFETCH(double, tolerance);
        QVERIFY(!NvImageFileIO::isCutShort(bytes.constData(), bytes.size()));
        NvAppError error;
        std::unique_ptr<NvImage> image(NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), error));
        QVERIFY2(image, qPrintable(error.message));
        std::unique_ptr<NvImage> expected(NvImageFileIO::readBuffer(original.constData(), original.size(), error));
        QVERIFY2(expected, qPrintable(error.message));
        const double difference = meanDifference(*image, *expected);
        QVERIFY2(difference >= 0.0 && difference <= tolerance, qPrintable(QString::number(difference)));
    }

    // Flat pictures, which compress as far as their coding goes, as FreeImage writes them, open.
    void flatTiffsOpen_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("bitsPerPixel");
        QTest::addColumn<int>("height");
        QTest::newRow("grey 5000 x 5000, LZW") << int(TIFF_LZW) << 8 << 5000;
        QTest::newRow("rgb 5000 x 1000, LZW") << int(TIFF_LZW) << 24 << 1000;
        QTest::newRow("grey 5000 x 1000, deflate") << int(TIFF_DEFLATE) << 8 << 1000;
        QTest::newRow("rgb 5000 x 1000, Adobe deflate") << int(TIFF_ADOBE_DEFLATE) << 24 << 1000;
        QTest::newRow("grey 5000 x 1000, PackBits") << int(TIFF_PACKBITS) << 8 << 1000;
        QTest::newRow("grey 5000 x 1000, JPEG") << int(TIFF_JPEG) << 8 << 1000;
        QTest::newRow("rgb 5000 x 1000, JPEG") << int(TIFF_JPEG) << 24 << 1000;
    }

    void flatTiffsOpen()
    {
        QFETCH(int, flags);
        QFETCH(int, bitsPerPixel);
        QFETCH(int, height);
        Bitmap picture(FreeImage_Allocate(5000, height, bitsPerPixel));
        if (bitsPerPixel == 8) {
            RGBQUAD* palette = FreeImage_GetPalette(picture.get());
            for (int i = 0; i < 256; ++i)
                palette[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
        }
        RGBQUAD grey{90, 90, 90, 0};
        FreeImage_FillBackground(picture.get(), &grey);
        const QByteArray bytes = savedToMemory(picture.get(), FIF_TIFF, flags);
        picture.reset();
        QVERIFY(!NvImageFileIO::isCutShort(bytes.constData(), bytes.size()));
        NvAppError error;
        std::unique_ptr<NvImage> image(NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), error));
        QVERIFY2(image, qPrintable(error.message));
        QCOMPARE(image->width, 5000);
        QCOMPARE(image->height, height);
        const uchar* last = image->data + qint64(image->height - 1) * image->step + (image->width - 1) * 3;
        QVERIFY2(qAbs(last[0] - 90) <= 2 && qAbs(last[2] - 90) <= 2, qPrintable(QString::number(last[0])));
    }

    // Photoshop keeps a JPEG thumbnail among its resources, which FreeImage reads: such files open.
    void tiffWithPhotoshopThumbnailOpens()
    {
        const QByteArray thumbnail = jpegWith(QByteArray());
        const QByteArray bytes = CraftedTiff::photoshopThumbnail(1, 24, 16, 72, thumbnail);
        QVERIFY(!NvImageFileIO::isCutShort(bytes.constData(), bytes.size()));
        NvAppError error;
        std::unique_ptr<NvImage> image(NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), error));
        QVERIFY2(image, qPrintable(error.message));
        QCOMPARE(image->width, 16);
        QCOMPARE(int(image->data[0]), 0x40);
    }

    // Subsampled YCbCr holds 6 bytes for each 2 x 2 pixels, also at widths and heights that are
    // not a multiple of 2: a strip holding them all opens, one a byte short is refused.
    void subsampledTiffHoldsItsSamples_data()
    {
        QTest::addColumn<quint32>("width");
        QTest::addColumn<quint32>("height");
        QTest::addColumn<int>("stripBytes");
        QTest::addColumn<bool>("opens");
        QTest::newRow("38 x 24, all") << 38u << 24u << 19 * 12 * 6 << true;
        QTest::newRow("37 x 23, all") << 37u << 23u << 19 * 12 * 6 << true;
        QTest::newRow("37 x 23, a byte short") << 37u << 23u << 19 * 12 * 6 - 1 << false;
        QTest::newRow("5 x 1, all") << 5u << 1u << 3 * 6 << true;
        QTest::newRow("5 x 1, a byte short") << 5u << 1u << 3 * 6 - 1 << false;
    }

    void subsampledTiffHoldsItsSamples()
    {
        QFETCH(quint32, width);
        QFETCH(quint32, height);
        QFETCH(int, stripBytes);
        QFETCH(bool, opens);
        const QByteArray bytes = subsampledTiff(width, height, stripBytes);
        QCOMPARE(NvImageFileIO::isCutShort(bytes.constData(), bytes.size()), !opens);
        NvAppError error;
        std::unique_ptr<NvImage> image(NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), error));
        QCOMPARE(image != nullptr, opens);
        if (!opens)
            return;
        QCOMPARE(image->width, int(width));
        QCOMPARE(image->height, int(height));
        // Luma 100, blue difference 160, red difference 90: blue 157, green 116, red 47.
        const uchar* last = image->data + (image->height - 1) * image->step + (image->width - 1) * 3;
        QVERIFY2(qAbs(last[0] - 157) <= 2 && qAbs(last[1] - 116) <= 2 && qAbs(last[2] - 47) <= 2,
                 qPrintable(QString("%1 %2 %3").arg(last[0]).arg(last[1]).arg(last[2])));
    }

    // Thumbnails are never decoded, whatever they state, and a damaged one does not refuse its
    // picture: a JPEG's EXIF and JFXX thumbnails, a thumbnail's own, and the same JPEG as a TIFF's
    // Photoshop thumbnail and as an MNG's JNG (its data split inside the EXIF segment too). Each
    // opens at once, memory flat, from a file and from memory, with the pixels of the same picture
    // without them. (Each thumbnail states a size that FreeImage would allocate in full.)
    void thumbnailsAreNotDecoded_data()
    {
        using namespace CraftedThumbnails;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QString>("suffix");
        const QByteArray picture = smallJpeg(16, false);
        const QByteArray rgb = hugeThumbnail(26000, false);
        const QByteArray grey = hugeThumbnail(26000, true);
        const QByteArray whole = smallJpeg(64, false);
        const QByteArray endingEarly = whole.left(whole.size() * 6 / 10);
        QTest::newRow("EXIF thumbnail stating 26000 x 26000 RGB") << with(picture, exif(rgb)) << picture << "jpg";
        QTest::newRow("EXIF thumbnail stating 26000 x 26000 grey") << with(picture, exif(grey)) << picture << "jpg";
        QTest::newRow("EXIF thumbnail stating 65500 x 65500 grey")
            << with(picture, exif(hugeThumbnail(65500, true))) << picture << "jpg";
        QTest::newRow("JFXX thumbnail stating 26000 x 26000 grey") << with(picture, jfxx(grey)) << picture << "jpg";
        QTest::newRow("EXIF thumbnail whose EXIF thumbnail states 26000 x 26000 grey")
            << with(picture, exif(with(smallJpeg(16, true), exif(grey)))) << picture << "jpg";
        QTest::newRow("EXIF thumbnail ending early") << with(picture, exif(endingEarly)) << picture << "jpg";
        const QByteArray progressive = progressiveJpeg();
        QTest::newRow("EXIF thumbnail between the scans of a progressive picture")
            << betweenScans(progressive, exif(grey)) << progressive << "jpg";
        QTest::newRow("JFXX thumbnail ending early") << with(picture, jfxx(endingEarly)) << picture << "jpg";
        QTest::newRow("TIFF, Photoshop thumbnail whose EXIF thumbnail states 26000 x 26000 grey")
            << tiffWithPhotoshopJpeg(with(picture, exif(grey))) << tiffWithPhotoshopJpeg(picture) << "tif";
        const QByteArray jng = with(picture, exif(grey));
        QTest::newRow("MNG, JNG whose EXIF thumbnail states 26000 x 26000 grey")
            << mngWithJng(jng) << mngWithJng(picture) << "mng";
        QTest::newRow("MNG, JNG split inside its EXIF segment")
            << mngWithJng(jng, int(jng.indexOf("Exif")) + 2) << mngWithJng(picture) << "mng";
        QTest::newRow("MNG, JNG split inside its EXIF thumbnail's frame header")
            << mngWithJng(jng, int(jng.indexOf("\xff\xc0", jng.indexOf("Exif"))) + 1) << mngWithJng(picture) << "mng";
        // A TIFF's thumbnails: the page after an EXIF page, the first sub-directory, and one in the
        // Photoshop resources (raw ones FreeImage copies past their bytes).
        CraftedTiff::Builder plainTiff;
        plainTiff.directory(CraftedTiff::smallPage(plainTiff));
        const QByteArray page = plainTiff.bytes();
        QTest::newRow("TIFF, thumbnail after the EXIF page, 26000 x 26000 in 300 bytes")
            << CraftedTiff::exifThumbnail() << page << "tif";
        QTest::newRow("TIFF, thumbnail in a sub-directory, 26000 x 26000 in 300 bytes")
            << CraftedTiff::subDirectoryThumbnail() << page << "tif";
        QTest::newRow("TIFF, thumbnail over the size cap") << CraftedTiff::thumbnailOverTheCap() << page << "tif";
        QTest::newRow("TIFF, thumbnail in a sub-directory marked as a directory offset")
            << withFieldType(CraftedTiff::subDirectoryThumbnail(), 330, 13) << page << "tif";
        for (const bool little : {true, false})
            for (const bool big : {false, true})
                QTest::addRow("TIFF, %s %s, thumbnail in a sub-directory, 26000 x 26000 in 300 bytes",
                              little ? "little-endian" : "big-endian", big ? "BigTIFF" : "classic")
                    << pageIn(little, big, false) << page << "tif";
        QTest::newRow("TIFF, Photoshop raw thumbnail rows longer than their bytes")
            << CraftedTiff::photoshopThumbnailRowsOverrun() << page << "tif";
        QTest::newRow("TIFF, Photoshop JPEG thumbnail far short of its blocks")
            << CraftedTiff::photoshopThumbnailFarShort() << page << "tif";
        // A sub-directory thumbnail of a sample layout FreeImage's reader aborts on.
        const QByteArray layoutThumbnail = littleEndian(9, 2) + tiffEntry(256, 4, 1, 8) + tiffEntry(257, 4, 1, 2) +
                                           tiffEntry(258, 3, 1, 1) + tiffEntry(259, 3, 1, 1) + tiffEntry(262, 3, 1, 1) +
                                           tiffEntry(273, 4, 1, 150 + 114) + tiffEntry(277, 3, 1, 8) +
                                           tiffEntry(278, 4, 1, 2) + tiffEntry(279, 4, 1, 16) + littleEndian(0, 4) +
                                           QByteArray(16, '\x5a');
        QTest::newRow("TIFF, thumbnail of eight 1-bit samples a pixel in a sub-directory")
            << tiffFile(16, {tiffEntry(330, 4, 1, 150)}) + layoutThumbnail << tiffFile() << "tif";
    }

    void thumbnailsAreNotDecoded()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, plain);
        QFETCH(QString, suffix);
        NvAppError error;
        std::unique_ptr<NvImage> expected(NvImageFileIO::readBuffer(plain.constData(), plain.size(), error));
        QVERIFY2(expected, qPrintable(error.message));
        QVERIFY(!NvImageFileIO::isCutShort(bytes.constData(), bytes.size()));
        const Reads reads = readBothWays(dir.filePath("thumbnail." + suffix), bytes);
        QVERIFY2(reads.fastestNs < 1000000000, qPrintable(QString::number(reads.fastestNs / 1000000) + " ms"));
        QVERIFY2(reads.addedMemoryKb < 64 * 1024, qPrintable(QString::number(reads.addedMemoryKb) + " kB"));
        const QString mismatch = reads.mismatchWith(*expected);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // Hiding a thumbnail repairs nothing: a JNG data chunk whose checksum is wrong is refused, as
    // it is without the thumbnail.
    void jngChunkOfAWrongChecksumIsRefused_data()
    {
        using namespace CraftedThumbnails;
        QTest::addColumn<QByteArray>("jpeg");
        QTest::newRow("without a thumbnail") << smallJpeg(16, false);
        QTest::newRow("with an EXIF thumbnail") << with(smallJpeg(16, false), exif(hugeThumbnail(26000, true)));
    }

    void jngChunkOfAWrongChecksumIsRefused()
    {
        QFETCH(QByteArray, jpeg);
        QByteArray bytes = CraftedThumbnails::mngWithJng(jpeg);
        const int checksum = int(bytes.indexOf("JDAT")) + 4 + int(jpeg.size());
        bytes[checksum] = char(bytes[checksum] ^ 0x01);
        const Reads reads = readBothWays(dir.filePath("wrong-checksum.mng"), bytes);
        QVERIFY(!reads.fromFile && !reads.fromMemory);
        QCOMPARE(reads.fileError.message, QStringLiteral("File read error"));
        QCOMPARE(reads.memoryError.message, QStringLiteral("File read error"));
    }

    // What the document reads beside a thumbnail still reaches it: the XMP packet of a camera's
    // JPEG, whose EXIF segment comes first.
    void packetBesideAThumbnailComesBack()
    {
        using namespace CraftedThumbnails;
        const QByteArray packet("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
        const QByteArray bytes =
            with(smallJpeg(16, false), exif(hugeThumbnail(26000, true)) + xmp(packet + QByteArray(1, '\0')));
        const QString path = dir.filePath("packet-and-thumbnail.jpg");
        QVERIFY(writeFile(path, bytes));
        NvAppError error;
        QByteArray read;
        std::unique_ptr<NvImage> image(NvImageFileIO::readFile(path, read, error));
        QVERIFY2(image, qPrintable(error.message));
        QCOMPARE(read, packet);
    }

    // A caller's cap below the document's binds whatever the decoder would allocate, thumbnails
    // included: sound thumbnails far over a cap of 1 MB, which the pictures themselves keep, are
    // not decoded.
    void callersCapBindsThumbnails_data()
    {
        using namespace CraftedThumbnails;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("suffix");
        // 4000 x 4000 grey: 250000 blocks of two bits each.
        const QByteArray thumbnail = greyJpeg(4000, 4000, 62500);
        QTest::newRow("JPEG, EXIF thumbnail of 4000 x 4000 grey")
            << with(smallJpeg(16, false), exif(thumbnail)) << "jpg";
        QTest::newRow("TIFF, Photoshop thumbnail whose EXIF thumbnail is 4000 x 4000 grey")
            << tiffWithPhotoshopJpeg(with(smallJpeg(16, false), exif(thumbnail))) << "tif";
        // 16000 x 16000 grey deflated in 16 strips of 1000 rows.
        CraftedTiff::Builder tiff;
        QList<CraftedTiff::Field> page = CraftedTiff::smallPage(tiff);
        page.append(CraftedTiff::toDirectory(330, 1));
        const QByteArray strip = qCompress(QByteArray(16000 * 1000, '\x20')).mid(4);
        QByteArray offsets;
        QByteArray counts;
        for (int i = 0; i < 16; ++i) {
            offsets += CraftedTiff::littleEndian(0, 4);
            counts += CraftedTiff::littleEndian(quint32(strip.size()), 4);
        }
        const int stripsAt = tiff.blob(QByteArray(16 * strip.size(), '\0'));
        QList<CraftedTiff::Field> large =
            CraftedTiff::imageFields(16000, 16000, 1, 1, CraftedTiff::DEFLATE, stripsAt, 0);
        large[5] = CraftedTiff::toBlob(273, 4, 16, tiff.blob(offsets));
        large[7] = CraftedTiff::field(278, 4, 1, 1000);
        large[8] = CraftedTiff::toBlob(279, 4, 16, tiff.blob(counts));
        tiff.directory(page);
        tiff.directory(large);
        QByteArray bytes = tiff.bytes();
        // The strips go where their placeholder stands, before the offsets and byte counts, which
        // are put together last.
        const int stripsStart = int(bytes.size()) - 16 * 8 - 16 * int(strip.size());
        for (int i = 0; i < 16; ++i) {
            bytes.replace(stripsStart + i * int(strip.size()), int(strip.size()), strip);
            bytes.replace(int(bytes.size()) - 16 * 8 + i * 4, 4,
                          CraftedTiff::littleEndian(quint32(stripsStart + i * int(strip.size())), 4));
        }
        QTest::newRow("TIFF, sub-directory thumbnail of 16000 x 16000 grey, deflated") << bytes << "tif";
    }

    void callersCapBindsThumbnails()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, suffix);
        const qint64 cap = 1 << 20;
        QVERIFY(!NvImageFileIO::isCutShort(bytes.constData(), bytes.size()));
        const Reads reads = readBothWays(dir.filePath("capped-thumbnail." + suffix), bytes, cap);
        QVERIFY2(reads.fastestNs < 1000000000, qPrintable(QString::number(reads.fastestNs / 1000000) + " ms"));
        QVERIFY2(reads.addedMemoryKb < cap / 1024, qPrintable(QString::number(reads.addedMemoryKb) + " kB"));
        QVERIFY2(reads.fromFile, qPrintable(reads.fileError.message));
        QVERIFY2(reads.fromMemory, qPrintable(reads.memoryError.message));
        QCOMPARE(reads.fromFile->width, 16);
        QVERIFY(samePixels(*reads.fromFile, *reads.fromMemory));
    }

    // Photo editors export TIFFs with both an EXIF directory and an ICC profile: FreeImage, led to
    // the EXIF directory, copies the profile out of memory libtiff has freed (which AddressSanitizer
    // reports). Neither is read; the pixels are those of the same page without them.
    void tiffWithExifAndIccProfileOpens_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("plain");
        const QByteArray plain = CraftedThumbnails::tiffWithExifAndIcc(false, false);
        QVERIFY(!CraftedThumbnails::iccProfile().isEmpty());
        QTest::newRow("EXIF directory and ICC profile") << CraftedThumbnails::tiffWithExifAndIcc(true, true) << plain;
        QTest::newRow("EXIF directory marked as a directory offset, and ICC profile")
            << CraftedThumbnails::withFieldType(CraftedThumbnails::tiffWithExifAndIcc(true, true), 34665, 13) << plain;
        QTest::newRow("EXIF directory alone") << CraftedThumbnails::tiffWithExifAndIcc(true, false) << plain;
        QTest::newRow("ICC profile alone") << CraftedThumbnails::tiffWithExifAndIcc(false, true) << plain;
        CraftedTiff::Builder pageOnly;
        pageOnly.directory(CraftedTiff::smallPage(pageOnly));
        const QByteArray greyPage = pageOnly.bytes();
        for (const bool little : {true, false})
            for (const bool big : {false, true})
                QTest::addRow("EXIF directory and ICC profile, %s %s", little ? "little-endian" : "big-endian",
                              big ? "BigTIFF" : "classic")
                    << CraftedThumbnails::pageIn(little, big, true) << greyPage;
        const QByteArray exported = CraftedThumbnails::exiftoolTiff(dir);
        QVERIFY(!exported.isEmpty());
        QTest::newRow("written by tiffcp and exiftool") << exported << plain;
    }

    void tiffWithExifAndIccProfileOpens()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, plain);
        NvAppError error;
        std::unique_ptr<NvImage> expected(NvImageFileIO::readBuffer(plain.constData(), plain.size(), error));
        QVERIFY2(expected, qPrintable(error.message));
        const Reads reads = readBothWays(dir.filePath("exif-and-icc.tif"), bytes);
        const QString mismatch = reads.mismatchWith(*expected);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // Single-channel and RGB TIFFs that name a camera maker, as scientific cameras write them, are
    // TIFFs, not camera raws: from a file and from memory they open with the levels they store.
    void cameraTaggedTiffsOpenAsStored_data()
    {
        QTest::addColumn<WrittenTiffs::Written>("written");
        const QList<WrittenTiffs::Written> tiffs = WrittenTiffs::cameraTagged(dir);
        QVERIFY2(!tiffs.isEmpty(), "ImageMagick, python3-PIL, exiftool or tiffcp failed");
        for (const WrittenTiffs::Written& written : tiffs)
            QTest::newRow(qPrintable(written.name)) << written;
    }

    void cameraTaggedTiffsOpenAsStored()
    {
        QFETCH(WrittenTiffs::Written, written);
        QCOMPARE(NvImageFileIO::contentFormat(written.bytes.constData(), written.bytes.size()), int(FIF_TIFF));
        const Reads reads = readBothWays(dir.filePath("tagged.tif"), written.bytes);
        QVERIFY2(reads.fromFile && reads.fromMemory, qPrintable(reads.fileError.message));
        for (const NvImage* image : {reads.fromFile.get(), reads.fromMemory.get()}) {
            const double difference = WrittenTiffs::largestDifference(*image, written);
            QVERIFY2(difference >= 0.0 && difference <= 0.501, qPrintable(QString::number(difference)));
        }
    }

    // Camera raws that are TIFF inside keep going to the raw decoder by where their raw data lies,
    // not by the maker's name alone. 64 x 48 pixels of 16-bit samples, the least the raw decoder
    // takes for a picture.
    void cameraRawsByTheirLayout_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("format");
        using namespace CraftedTiff;
        auto image = [](Builder& tiff, quint32 photometric, quint32 compression, const QList<Field>& more) {
            QList<Field> fields = {
                field(256, 4, 1, 64),          field(257, 4, 1, 48),
                field(258, 3, 1, 16),          field(259, 3, 1, compression),
                field(262, 3, 1, photometric), toBlob(273, 4, 1, tiff.blob(QByteArray(6144, '\x20'))),
                field(277, 3, 1, 1),           field(278, 4, 1, 48),
                field(279, 4, 1, 6144)};
            return fields + more;
        };
        auto maker = [](Builder& tiff) { return toBlob(271, 2, 18, tiff.blob(QByteArray("NIKON CORPORATION\0", 18))); };
        const quint32 CFA = 32803;
        auto cfaTags = [](Builder& tiff) {
            return QList<Field>{field(33421, 3, 2, 2 | 2 << 16),
                                toBlob(33422, 1, 4, tiff.blob(QByteArray("\0\1\1\2", 4)))};
        };
        auto file = [&](quint32 photometric, quint32 compression, bool named, const QList<Field>& more) {
            Builder tiff;
            QList<Field> fields = image(tiff, photometric, compression, more + cfaTags(tiff));
            if (named)
                fields.append(maker(tiff));
            tiff.directory(fields);
            return tiff.bytes();
        };
        // An 8-bit RGB thumbnail first, the picture in its sub-directory.
        auto behindThumbnail = [&](quint32 photometric) {
            Builder tiff;
            QList<Field> thumbnail = imageFields(16, 12, 3, 2, NONE, tiff.blob(QByteArray(576, '\x40')), 576);
            thumbnail += {field(254, 4, 1, 1), toDirectory(330, 1), maker(tiff)};
            tiff.directory(thumbnail);
            tiff.directory(image(tiff, photometric, NONE, cfaTags(tiff)));
            return tiff.bytes();
        };
        QTest::newRow("colour filter array") << file(CFA, NONE, true, {}) << int(FIF_RAW);
        QTest::newRow("colour filter array in a sub-directory behind a thumbnail")
            << behindThumbnail(CFA) << int(FIF_RAW);
        QTest::newRow("maker's own compression") << file(CFA, 65535, true, {}) << int(FIF_RAW);
        QTest::newRow("DNG version") << file(CFA, NONE, true, {field(50706, 1, 4, 1 | 4 << 8)}) << int(FIF_RAW);
        // Canon's CR2 marks its header after the TIFF one, before the first directory.
        const QByteArray canon = QByteArray("Canon\0EOS 5D\0", 14);
        const quint32 strings = 16 + 2 + 10 * 12 + 4;
        const QByteArray cr2 = QByteArray("II*\0", 4) + ::littleEndian(16, 4) + QByteArray("CR\x02\0\0\0\0\0", 8) +
                               ::littleEndian(10, 2) + tiffEntry(256, 4, 1, 64) + tiffEntry(257, 4, 1, 48) +
                               tiffEntry(258, 3, 1, 16) + tiffEntry(259, 3, 1, 1) + tiffEntry(262, 3, 1, 1) +
                               tiffEntry(271, 2, 6, strings) + tiffEntry(272, 2, 8, strings + 6) +
                               tiffEntry(273, 4, 1, strings + 14) + tiffEntry(277, 3, 1, 1) +
                               tiffEntry(279, 4, 1, 6144) + ::littleEndian(0, 4) + canon + QByteArray(6144, '\x20');
        QTest::newRow("CR2 header") << cr2 << int(FIF_RAW);
        QTest::newRow("16-bit grey") << file(1, NONE, true, {}) << int(FIF_TIFF);
        QTest::newRow("16-bit grey in a sub-directory behind a thumbnail") << behindThumbnail(1) << int(FIF_TIFF);
        QTest::newRow("colour filter array naming no maker") << file(CFA, NONE, false, {}) << int(FIF_TIFF);
    }

    void cameraRawsByTheirLayout()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, format);
        QCOMPARE(NvImageFileIO::contentFormat(bytes.constData(), bytes.size()), format);
    }

    // TIFF kinds that FreeImage refuses open through libtiff, from a file and from memory, with
    // the levels they store (deep ones scaled from their own range), also as tiffcp rewrites them.
    void tiffKindsFreeImageRefusesOpen_data()
    {
        QTest::addColumn<WrittenTiffs::Written>("written");
        const QList<WrittenTiffs::Written> tiffs = WrittenTiffs::libtiffKinds(dir);
        QVERIFY2(!tiffs.isEmpty(), "tiffcp failed");
        for (const WrittenTiffs::Written& written : tiffs)
            QTest::newRow(qPrintable(written.name)) << written;
        // checkit-tiff ships one picture in 12-bit and 16-bit samples, of black and white only.
        const QString shipped = "/usr/share/checkit_tiff/tiffs_should_pass/minimal_valid_%1bit.tiff";
        const QByteArray twelve = WrittenTiffs::contents(shipped.arg(12));
        const QByteArray sixteen = WrittenTiffs::contents(shipped.arg(16));
        QVERIFY(twelve.size() > 308 && sixteen.size() > 408);
        const WrittenTiffs::Sample white = [&](int x, int y, int) {
            return double(quint8(sixteen[8 + 2 * (y * 20 + x)]) | quint8(sixteen[9 + 2 * (y * 20 + x)]) << 8);
        };
        QTest::newRow("checkit-tiff's 12-bit grey")
            << WrittenTiffs::Written{"", twelve, 20, 10, WrittenTiffs::levelsOf(20, 10, 1, white, 0.0)};
    }

    void tiffKindsFreeImageRefusesOpen()
    {
        QFETCH(WrittenTiffs::Written, written);
        QVERIFY(!NvImageFileIO::isCutShort(written.bytes.constData(), written.bytes.size()));
        const Reads reads = readBothWays(dir.filePath("kind.tif"), written.bytes);
        QVERIFY2(reads.fromFile && reads.fromMemory, qPrintable(reads.log.join('\n')));
        for (const NvImage* image : {reads.fromFile.get(), reads.fromMemory.get()}) {
            const double difference = WrittenTiffs::largestDifference(*image, written);
            QVERIFY2(difference >= 0.0 && difference <= 0.501, qPrintable(QString::number(difference)));
        }
    }

    // Layouts on which FreeImage's reader aborts never reach it: libtiff's reader reads them, as
    // FreeImage reads the same samples in a layout it takes (`alike`, where there is one).
    void tiffLayoutsFreeImageAbortsOnOpen_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("alike");
        QTest::newRow("eight 1-bit samples a pixel") << tiffOfSamples(1, 8, 1, 1) << QByteArray();
        QTest::newRow("1-bit pixels in planes") << tiffOfSamples(1, 1, 2, 1) << tiffOfSamples(1, 1, 1, 1);
        QTest::newRow("4-bit grey and alpha in planes") << tiffOfSamples(4, 2, 2, 1) << tiffOfSamples(4, 1, 1, 1);
        // FreeImage reads past each strip of 8-bit samples whose count a pixel is left to its default.
        QByteArray unstatedSamples = tiffOfSamples(8, 1, 1, 1);
        unstatedSamples.replace(tiffEntry(277, 3, 1, 1), tiffEntry(276, 3, 1, 1));
        QTest::newRow("8-bit grey, samples a pixel not stated") << unstatedSamples << tiffOfSamples(8, 1, 1, 1);
        // The decoder takes the first of repeated tags.
        QTest::newRow("eight 1-bit samples, then of one")
            << tiffOfSamples(1, 8, 1, 1, 0, {tiffEntry(277, 3, 1, 1)}) << QByteArray();
    }

    void tiffLayoutsFreeImageAbortsOnOpen()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, alike);
        QVERIFY(writeFile(dir.filePath("abort.tif"), bytes));
        const Bitmap bitmap(NvImageFileIO::genericLoader(dir.filePath("abort.tif"), 0));
        QVERIFY(!bitmap); // FreeImage's own bitmaps come from FreeImage's reader alone
        const Reads reads = readBothWays(dir.filePath("abort.tif"), bytes);
        QVERIFY2(reads.fromFile && reads.fromMemory, qPrintable(reads.log.join('\n')));
        QVERIFY(samePixels(*reads.fromFile, *reads.fromMemory));
        if (alike.isEmpty()) {
            QCOMPARE(reads.fromFile->width, 8);
            return;
        }
        NvAppError error;
        std::unique_ptr<NvImage> expected(NvImageFileIO::readBuffer(alike.constData(), alike.size(), error));
        QVERIFY(expected);
        QVERIFY(samePixels(*reads.fromFile, *expected));
    }

    // Those kinds stating far more pixels than their bytes hold are refused before libtiff's
    // reader allocates: at once, with memory flat.
    void tiffKindsStatingTooMuchAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("12-bit grey 26000 x 26000 in 300 bytes") << CraftedTiff::twelveBitFarShort();
        QTest::newRow("64-bit RGB planes of 6000 x 6000 in 300 bytes each") << CraftedTiff::planarDoublesFarShort();
        QTest::newRow("uncompressed tiles in planes sharing one blob") << CraftedTiff::tiledPlanesSharingOneBlob();
    }

    void tiffKindsStatingTooMuchAreRefused() { craftedTiffsAreRefused(); }

    // TIFFs that neither FreeImage nor libtiff's reader takes are refused at once, with memory
    // flat, and a log line that names their kind and why: among them layouts for which libtiff's
    // reader would allocate out of all proportion to their bytes.
    void tiffKindsNeitherReaderTakesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("logged");
        QTest::newRow("16 x 16 in a tile of 65520 x 65520")
            << CraftedTiff::twelveBitInAHugeTile()
            << "12-bit grey in tiles: its strips or tiles are far larger than the image.";
        QTest::newRow("floating-point CMYK")
            << tiffOfSamples(32, 4, 1, 5, 3)
            << "32-bit floating-point CMYK: libtiff does not convert it to RGB (Sorry, can not handle images with "
               "32-bit samples).";
        QTest::newRow("complex integers")
            << tiffOfSamples(32, 1, 1, 1, 5) << "32-bit grey: no image type holds such samples.";
    }

    void tiffKindsNeitherReaderTakesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, logged);
        const Reads reads = readBothWays(dir.filePath("neither.tif"), bytes);
        QVERIFY2(reads.fastestNs < 1000000000, qPrintable(QString::number(reads.fastestNs / 1000000) + " ms"));
        QVERIFY(reads.addedMemoryKb < 64 * 1024);
        QVERIFY(!reads.fromFile && !reads.fromMemory);
        QCOMPARE(reads.fileError.message, QStringLiteral("File read error"));
        QCOMPARE(reads.memoryError.message, QStringLiteral("File read error"));
        QVERIFY2(reads.log.count("TIFF image refused: " + logged) == 2, qPrintable(reads.log.join('\n')));
    }

    // The file ImageMagick's convert writes from `picture` in the format ("PCD") with the options;
    // empty when it fails.
    QByteArray byImageMagick(const QImage& picture, const QString& format, const QStringList& options = {})
    {
        const QString source = dir.filePath("magick-source.png");
        const QString written = dir.filePath("magick-written");
        QFile::remove(written);
        const QStringList arguments = QStringList{source} + options + QStringList{format + ':' + written};
        if (!picture.save(source) || QProcess::execute("convert", arguments) != 0)
            return QByteArray();
        QFile file(written);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Headers that the checks once read apart from the decoder that takes the file: a comment
    // that only a line feed ends, a '#' straight after digits, which FreeImage takes with the
    // number and Qt's reader as a comment, and OpenEXR files without the chunks their offset
    // table must name. Each is refused within a second and without the memory its decoder would
    // have allocated, from a file and from memory.
    void headersReadApartAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("logLine");

        const QString cutShort = "%1 image refused: a stated length or size runs past the end of the data.";
        QTest::newRow("ppm whose comment hides 4 x 4 from its 26000 x 26000")
            << QByteArray("P6\n#\r4 4 255\n26000 26000 255\n") + QByteArray(64, '\0') << "ppm"
            << cutShort.arg("PPMRAW");
        QTest::newRow("pbm whose comment hides 4 x 4 from its 26000 x 26000")
            << QByteArray("P4\n#\r4 4\n26000 26000\n") + QByteArray(64, '\0') << "pbm" << cutShort.arg("PBMRAW");
        QTest::newRow("plain ppm whose comment hides 4 x 4 from its 23000 x 23000")
            << QByteArray("P3\n#\r4 4 255\n23000 23000 255\n") + QByteArray("0 ").repeated(48) << "ppm"
            << cutShort.arg("PPM");
        QTest::newRow("ppm of 26000 x 26000 that reads as 26000 x 1 when '#' ends a number")
            << QByteArray("P6\n26000#26000\n1 255\n") + QByteArray(78000, '\x01') << "ppm" << cutShort.arg("PPMRAW");
        // FreeImage reads 23000 x 1, whose first samples are the numbers after the comment, and
        // fails at its last number, which ends the data; Qt's reader would take the comment and
        // allocate 23000 x 23000.
        QByteArray apart = QByteArray("P3\n23000#1 1 255\n23000 255\n") + QByteArray("1 ").repeated(23000 * 3 - 3);
        apart.chop(1);
        QTest::newRow("plain ppm that Qt's reader reads as 23000 x 23000")
            << apart << "ppm"
            << "PPM image refused: its decoder reads a size of 23000 x 23000 from its header, the checks one of "
               "23000 x 1.";
        // OpenEXR: the offset table, the chunks it names, and the pixels they hold by their coding.
        QTest::newRow("exr of 13000 x 13000 half RGB without its offset table")
            << exrHeader(13000, 13000, 0, {"B", "G", "R"}, SAMPLE_HALF) << "exr" << cutShort.arg("EXR");
        // Its last table entry names a chunk whose length runs 148 bytes past the end.
        QByteArray pastTheEnd = exrScanlines(37, 21);
        const int lastEntry = exrHeader(37, 21, 0, {"Y"}, SAMPLE_FLOAT).size() + 8 * 20;
        pastTheEnd.replace(lastEntry, 8, littleEndian64(quint64(pastTheEnd.size()) - 8));
        QTest::newRow("exr whose last chunk runs past the end") << pastTheEnd << "exr" << cutShort.arg("EXR");
        QTest::newRow("exr of 4000 x 4000 uncompressed in one shared row")
            << exrSharingOneChunk(4000, 0, 1, 24000) << "exr" << cutShort.arg("EXR");
        QTest::newRow("exr of 4000 x 4000 run-length coded in one shared chunk")
            << exrSharingOneChunk(4000, 1, 1, 300) << "exr" << cutShort.arg("EXR");
        QTest::newRow("exr of 4000 x 4000 zip coded in one shared chunk")
            << exrSharingOneChunk(4000, 3, 16, 90) << "exr" << cutShort.arg("EXR");
        QTest::newRow("exr of 4000 x 4000 B44 coded in one shared chunk of 4 bytes")
            << exrSharingOneChunk(4000, 6, 32, 4) << "exr" << cutShort.arg("EXR");
        QTest::newRow("exr of 4000 x 4000 B44A coded in one shared chunk of 4 bytes")
            << exrSharingOneChunk(4000, 7, 32, 4) << "exr" << cutShort.arg("EXR");
        QTest::newRow("multi-part exr of 13000 x 13000 half RGB without its offset table")
            << exrMultiPartWithoutOffsetTable(13000) << "exr"
            << "EXR image refused: the checks do not measure multi-part files.";
        QTest::newRow("tiled exr of 13000 x 13000 without its offset table")
            << exrHeader(13000, 13000, 0, {"Y"}, SAMPLE_FLOAT,
                         littleEndian(64, 4) + littleEndian(64, 4) + QByteArray(1, '\0'))
            << "exr" << cutShort.arg("EXR");
    }

    void headersReadApartAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, suffix);
        QFETCH(QString, logLine);
        const Reads reads = readBothWays(dir.filePath("apart." + suffix), bytes, NvImageFileIO::MAX_IMAGE_BYTES, 2);
        QVERIFY(!reads.fromFile && !reads.fromMemory);
        QCOMPARE(reads.fileError.message, QStringLiteral("File read error"));
        QCOMPARE(reads.memoryError.message, QStringLiteral("File read error"));
        QVERIFY2(reads.fastestNs < 1000000000, qPrintable(QString::number(reads.fastestNs / 1000000) + " ms"));
        QVERIFY2(reads.addedMemoryKb < 64 * 1024, qPrintable(QString::number(reads.addedMemoryKb) + " kB"));
        QVERIFY2(reads.log.contains(logLine), qPrintable(reads.log.join('\n')));
        QCOMPARE(NvImageFileIO::isCutShort(bytes.constData(), bytes.size()), logLine.contains("runs past"));
    }

    // Sound headers with comments, odd sizes and deep samples still open, and OpenEXR files with
    // their offset tables in each layout and in the codings of OpenEXR's own writer.
    void soundHeadersOpen_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QImage>("picture"); // null: compared with the uncompressed OpenEXR instead

        QImage colour(13, 3, QImage::Format_RGB32);
        QByteArray rgb;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 13; ++x) {
                colour.setPixel(x, y, qRgb(x * 19, y * 80, 255 - x * 9));
                rgb += QByteArray(1, char(x * 19)) + char(y * 80) + char(255 - x * 9);
            }
        }
        QTest::newRow("ppm with a comment ending in CR LF")
            << QByteArray("P6\n# written\r\n13 3\n255\n") + rgb << "ppm" << colour;
        QTest::newRow("ppm with a comment after its magic and one between its numbers")
            << QByteArray("P6# first\n13 # width\n3\n255\n") + rgb << "ppm" << colour;
        QTest::newRow("ppm with a tab after its maximum") << QByteArray("P6 13 3 255\t") + rgb << "ppm" << colour;
        QImage bits(13, 2, QImage::Format_RGB32);
        for (int i = 0; i < 26; ++i)
            bits.setPixel(i % 13, i / 13, i % 3 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        QTest::newRow("pbm 13 wide with a comment")
            << QByteArray("P4\n#c\n13 2\n\x92\x48\x24\x90", 15) << "pbm" << bits;
        QTest::newRow("exr scan lines") << exrScanlines(37, 21) << "exr" << exrPicture(37, 21);
        QTest::newRow("exr tiles of one level") << exrTiles(0x00, {37}, {21}) << "exr" << exrPicture(37, 21);
        QTest::newRow("exr tiles with mipmaps rounded down")
            << exrTiles(0x01, {37, 18, 9, 4, 2, 1}, {21, 10, 5, 2, 1, 1}) << "exr" << exrPicture(37, 21);
        QTest::newRow("exr tiles with ripmaps rounded up")
            << exrTiles(0x12, {37, 19, 10, 5, 3, 2, 1}, {21, 11, 6, 3, 2, 1}) << "exr" << exrPicture(37, 21);
        const struct
        {
            const char* name;
            int flags;
        } codings[] = {{"uncompressed", EXR_NONE},       {"zip", EXR_ZIP}, {"piz", EXR_PIZ},
                       {"pxr24", EXR_PXR24 | EXR_FLOAT}, {"b44", EXR_B44}, {"float zip", EXR_FLOAT | EXR_ZIP}};
        for (const auto& coding : codings)
            QTest::addRow("exr 37 x 35 written %s", coding.name)
                << exrWritten(37, 35, coding.flags) << "exr" << QImage();
    }

    void soundHeadersOpen()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, suffix);
        QFETCH(QImage, picture);
        const Reads reads = readBothWays(dir.filePath("sound." + suffix), bytes);
        QVERIFY2(reads.fromFile, qPrintable(reads.fileError.message + '\n' + reads.log.join('\n')));
        QVERIFY2(reads.fromMemory, qPrintable(reads.memoryError.message));
        QVERIFY(samePixels(*reads.fromFile, *reads.fromMemory));
        QVERIFY(!NvImageFileIO::isCutShort(bytes.constData(), bytes.size()));
        if (!picture.isNull()) {
            QVERIFY(showsPicture(*reads.fromFile, picture, 1));
            return;
        }
        const QByteArray plain = exrWritten(37, 35, EXR_NONE);
        NvAppError error;
        std::unique_ptr<NvImage> reference(NvImageFileIO::readBuffer(plain.constData(), plain.size(), error));
        QVERIFY(reference);
        const double difference = meanDifference(*reads.fromFile, *reference);
        QVERIFY2(difference >= 0 && difference < 1.5, qPrintable(QString::number(difference)));
    }

    // Files netpbm writes show their pixels as netpbm reads them: 1-bit Sun rasters without a
    // colour map with 1 as black, Sun rasters whose colour map holds all its entries, and planar
    // PCX files of 16 colours in rows a multiple of 8 wide.
    void netpbmFilesShowAsNetpbmReadsThem_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("reference"); // as netpbm reads it

        QImage bits(21, 7, QImage::Format_Mono);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 21; ++x)
                bits.setPixel(x, y, (x * y + x) % 3 == 0 ? 1 : 0);
        QBuffer pbm;
        pbm.open(QIODevice::WriteOnly);
        QVERIFY(bits.save(&pbm, "PBM"));
        for (const char* kind : {"-standard", "-rle"}) {
            const QByteArray raster = piped("pnmtorast", {kind}, pbm.data());
            QVERIFY(!raster.isEmpty());
            QTest::addRow("1-bit sun raster %s", kind) << raster << "ras" << piped("rasttopnm", {}, raster);
        }
        // The same with a map of two colours, which netpbm does not write.
        QByteArray twoColourMap = piped("pnmtorast", {"-standard"}, pbm.data());
        QVERIFY(twoColourMap.size() > 32);
        twoColourMap.replace(24, 8, QByteArray("\0\0\0\x01\0\0\0\x06", 8));
        twoColourMap.insert(32, QByteArray("\xc8\x0a\x1e\x5a\x00\xff", 6));
        QTest::newRow("1-bit sun raster with a map of two colours")
            << twoColourMap << "ras" << piped("rasttopnm", {}, twoColourMap);
        QImage colours(16, 5, QImage::Format_RGB32);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 16; ++x)
                colours.setPixel(x, y, qRgb(x % 3 * 120, y % 2 * 200, x % 2 * 250));
        QBuffer ppm;
        ppm.open(QIODevice::WriteOnly);
        QVERIFY(colours.save(&ppm, "PPM"));
        const QByteArray planar = piped("ppmtopcx", {}, ppm.data());
        QVERIFY(planar.size() > 66 && planar[65] == 4 && planar[3] == 1);
        QTest::newRow("4-bit planar pcx 16 wide") << planar << "pcx" << piped("pcxtoppm", {}, planar);
        // Colour maps of all their entries, which FreeImage refuses, in rows of an odd width, which
        // pad to 16 bits: many colours, and two in long runs.
        QImage mapped(23, 6, QImage::Format_RGB32);
        QImage twoColours(21, 5, QImage::Format_RGB32);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 23; ++x) {
                mapped.setPixel(x, y, qRgb(x % 3 * 120, y % 2 * 200, x % 2 * 250));
                twoColours.setPixel(x % 21, y % 5, (x * y) % 3 ? qRgb(200, 30, 0) : qRgb(10, 90, 255));
            }
        }
        for (const QImage& picture : {mapped, twoColours}) {
            const int width = picture.width();
            QBuffer colourPpm;
            colourPpm.open(QIODevice::WriteOnly);
            QVERIFY(picture.save(&colourPpm, "PPM"));
            for (const char* kind : {"-standard", "-rle"}) {
                const QByteArray raster = piped("pnmtorast", {kind}, colourPpm.data());
                QVERIFY(raster.size() > 32 && raster[27] == 1);
                QTest::addRow("%d-bit colour-mapped sun raster %d wide %s", int(raster[15]), width, kind)
                    << raster << "ras" << piped("rasttopnm", {}, raster);
            }
        }
    }

    void netpbmFilesShowAsNetpbmReadsThem()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, suffix);
        QFETCH(QByteArray, reference);
        const Reads reads = readBothWays(dir.filePath("stored." + suffix), bytes);
        QVERIFY2(reads.fromFile && reads.fromMemory, qPrintable(reads.fileError.message));
        NvAppError error;
        std::unique_ptr<NvImage> expected(NvImageFileIO::readBuffer(reference.constData(), reference.size(), error));
        QVERIFY2(expected, qPrintable(error.message));
        QVERIFY(samePixels(*reads.fromFile, *expected));
        QVERIFY(samePixels(*reads.fromMemory, *expected));
    }

    // Sun rasters read by the reader's own decoding keep the size cap, checked before decoding:
    // 23 x 6 pixels take rows of 72 bytes at 24 bits.
    void colourMappedRasterKeepsTheCap()
    {
        QImage picture(23, 6, QImage::Format_RGB32);
        picture.fill(qRgb(10, 20, 30));
        picture.setPixel(5, 5, qRgb(200, 0, 0));
        QBuffer ppm;
        ppm.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&ppm, "PPM"));
        const QByteArray raster = piped("pnmtorast", {"-rle"}, ppm.data());
        QVERIFY(raster.size() > 32);
        NvAppError atCap;
        QVERIFY(!NvImageFileIO::readBuffer(raster.constData(), raster.size(), atCap, 72 * 6));
        QCOMPARE(atCap.message, QStringLiteral("Image too large"));
        NvAppError underCap;
        std::unique_ptr<NvImage> image(
            NvImageFileIO::readBuffer(raster.constData(), raster.size(), underCap, 72 * 6 + 1));
        QVERIFY2(image, qPrintable(underCap.message));
        QVERIFY(showsPicture(*image, picture, 0));
    }

    // A Photo CD as ImageMagick writes it opens the right way up. FreeImage's colours differ from
    // ImageMagick's (each converts from Photo YCC its own way), so the image is compared with
    // ImageMagick's reading and with that reading upside down: it must be far nearer the first.
    void photoCdOpensTheRightWayUp()
    {
        // The base image's full 768 x 512 (ImageMagick centres a smaller picture on a border):
        // light on top, dark below, and a mark in the top left corner.
        QImage picture(768, 512, QImage::Format_RGB32);
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 768; ++x)
                picture.setPixel(x, y, y < 256 ? qRgb(230, 200 - x / 8, 40 + x / 8) : qRgb(20 + x / 8, 30, 90));
        for (int y = 20; y < 100; ++y)
            for (int x = 20; x < 120; ++x)
                picture.setPixel(x, y, qRgb(0, 0, 255));
        const QByteArray photoCd = byImageMagick(picture, "PCD");
        QVERIFY(!photoCd.isEmpty());
        const QString path = dir.filePath("written.pcd");
        QVERIFY(writeFile(path, photoCd));
        const QByteArray reference = piped("convert", {path, "-depth", "8", "ppm:-"});
        NvAppError error;
        QByteArray packet;
        std::unique_ptr<NvImage> image(NvImageFileIO::readFile(path, packet, error));
        QVERIFY2(image, qPrintable(error.message));
        std::unique_ptr<NvImage> upright(NvImageFileIO::readBuffer(reference.constData(), reference.size(), error));
        QVERIFY2(upright, qPrintable(error.message));
        NvImage upsideDown(upright->width, upright->height, 3, nullptr);
        for (int y = 0; y < upright->height; ++y)
            std::memcpy(upsideDown.data + y * upsideDown.step,
                        upright->data + (upright->height - 1 - y) * upright->step, size_t(upright->width) * 3);
        const double difference = meanDifference(*image, *upright);
        const double flippedDifference = meanDifference(*image, upsideDown);
        QVERIFY2(difference >= 0 && difference * 2 < flippedDifference,
                 qPrintable(QString("%1 against %2").arg(difference).arg(flippedDifference)));
    }

    // Valid files that FreeImage 3.18 fails to decode, and no reader here takes, are refused
    // before decoding with a log line that names what is not read.
    void validFilesOfKindsNotReadAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("logLine");

        const QByteArray grey16 = piped("pamdepth", {"65535"}, piped("pgmramp", {"-lr", "21", "6"}));
        QVERIFY(!grey16.isEmpty());
        QTest::newRow("16-bit sgi by netpbm") << piped("pnmtosgi", {}, grey16) << "sgi"
                                              << "SGI image refused: its decoder does not read 16-bit samples.";
        QImage colours(23, 6, QImage::Format_RGB32);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 23; ++x)
                colours.setPixel(x, y, qRgb(x % 3 * 120, y % 2 * 200, x % 2 * 250));
        QTest::newRow("16-bit sgi by ImageMagick") << byImageMagick(colours, "SGI", {"-depth", "16"}) << "sgi"
                                                   << "SGI image refused: its decoder does not read 16-bit samples.";
        QBuffer ppm;
        ppm.open(QIODevice::WriteOnly);
        QVERIFY(colours.save(&ppm, "PPM"));
        QTest::newRow("4-bit planar pcx by netpbm")
            << piped("ppmtopcx", {}, ppm.data()) << "pcx"
            << "PCX image refused: its decoder does not read 4-bit planar pixels (four planes of 1 bit) in rows not "
               "a multiple of 8 pixels wide.";
        QImage fourColours(23, 6, QImage::Format_RGB32);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 23; ++x)
                fourColours.setPixel(x, y, qRgb(x % 2 * 200, y % 2 * 200, 40));
        QBuffer fourColourPpm;
        fourColourPpm.open(QIODevice::WriteOnly);
        QVERIFY(fourColours.save(&fourColourPpm, "PPM"));
        QTest::newRow("2-bit planar pcx by netpbm")
            << piped("ppmtopcx", {}, fourColourPpm.data()) << "pcx"
            << "PCX image refused: its decoder does not read 2-bit planar pixels (two planes of 1 bit).";
        QImage translucent = colours.convertToFormat(QImage::Format_ARGB32);
        translucent.setPixel(3, 2, qRgba(10, 20, 30, 100));
        QTest::newRow("32-bit pcx by ImageMagick")
            << byImageMagick(translucent, "PCX") << "pcx"
            << "PCX image refused: its decoder does not read 32-bit pixels (four planes of 8 bits).";
        QImage bits(21, 3, QImage::Format_Mono);
        bits.fill(0);
        bits.setPixel(4, 1, 1);
        QBuffer pbm;
        pbm.open(QIODevice::WriteOnly);
        QVERIFY(bits.save(&pbm, "PBM"));
        QTest::newRow("plain pbm by netpbm, its digits run together")
            << piped("pnmtoplainpnm", {}, pbm.data()) << "pbm"
            << "PBM image refused: its decoder does not read pixels whose digits are not separated.";
        QTest::newRow("exr of 32-bit unsigned integers")
            << exrScanlines(37, 21, SAMPLE_UINT) << "exr"
            << "EXR image refused: its decoder does not read 32-bit unsigned integer channels.";
        QImage sixteenColours(23, 6, QImage::Format_RGB32);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 23; ++x)
                sixteenColours.setPixel(x, y, qRgb(x % 4 * 80, y % 2 * 200, x % 2 * 250));
        QBuffer sixteenColourPpm;
        sixteenColourPpm.open(QIODevice::WriteOnly);
        QVERIFY(sixteenColours.save(&sixteenColourPpm, "PPM"));
        QTest::newRow("packed 2-bit pcx by netpbm")
            << piped("ppmtopcx", {"-packed"}, fourColourPpm.data()) << "pcx"
            << "PCX image refused: its decoder does not read packed 2-bit pixels (one plane of 2 bits).";
        QTest::newRow("packed 4-bit pcx by netpbm")
            << piped("ppmtopcx", {"-packed"}, sixteenColourPpm.data()) << "pcx"
            << "PCX image refused: its decoder does not read packed 4-bit pixels (one plane of 4 bits).";
        // Grey with alpha, each pixel a grey byte and an alpha byte, raw and run-length coded.
        QByteArray greyAlpha;
        for (int i = 0; i < 13 * 3; ++i)
            greyAlpha += QByteArray(1, char(i * 5)) + QByteArray(1, char(255 - i));
        QTest::newRow("16-bit grey with alpha tga") << targaFile(3, 13, 3, 16, 8, greyAlpha) << "tga"
                                                    << "TARGA image refused: its decoder does not read 16-bit grey "
                                                       "with alpha.";
        QByteArray greyAlphaRuns;
        for (int y = 0; y < 3; ++y)
            greyAlphaRuns += QByteArray(1, char(0x80 | 12)) + QByteArray(1, char(y * 60)) + QByteArray(1, '\x80');
        QTest::newRow("16-bit grey with alpha tga, run-length coded")
            << targaFile(11, 13, 3, 16, 8, greyAlphaRuns) << "tga"
            << "TARGA image refused: its decoder does not read 16-bit grey with alpha.";
        QByteArray colourRuns;
        for (int y = 0; y < 3; ++y)
            colourRuns += QByteArray(1, char(0x80)) + QByteArray(1, char(12)) + QByteArray(1, char(y * 60));
        QTest::newRow("8-bit ras of 4 x 65537")
            << sunRaster(4, 65537, 8, 1, 0, QByteArray(), QByteArray(4 * 65537, '\x07')) << "ras"
            << "RAS image refused: its decoder does not read images of more than 65535 pixels a side.";
        QTest::newRow("32-bit ras, run-length coded in rows of 13 pixels")
            << sunRaster(13, 3, 32, 2, 0, QByteArray(), colourRuns.repeated(4) + QByteArray(4, '\x10')) << "ras"
            << "RAS image refused: its decoder does not read run-length coded 32-bit pixels in rows of an odd width.";
    }

    void validFilesOfKindsNotReadAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, suffix);
        QFETCH(QString, logLine);
        QVERIFY(!bytes.isEmpty());
        const Reads reads = readBothWays(dir.filePath("kind." + suffix), bytes);
        QVERIFY(!reads.fromFile && !reads.fromMemory);
        QCOMPARE(reads.fileError.message, QStringLiteral("File read error"));
        QVERIFY2(reads.log.count(logLine) == 2, qPrintable(reads.log.join(QLatin1Char(10))));
        QVERIFY(!NvImageFileIO::isCutShort(bytes.constData(), bytes.size()));
    }

    // Sun rasters of 32 bits a pixel, colour with alpha as ImageMagick and GraphicsMagick write
    // them, open with their colours as netpbm's reader shows them, at odd widths too, whose rows
    // of 32-bit pixels need no padding.
    void sunRastersWithAlphaOpenAsNetpbmReadsThem_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        for (const char* writer : {"convert", "gm"}) {
            for (const QSize& size : {QSize(13, 7), QSize(5, 2), QSize(1, 3), QSize(16, 4)})
                QTest::addRow("%s, %d x %d", writer, size.width(), size.height())
                    << writer << size.width() << size.height();
        }
    }

    void sunRastersWithAlphaOpenAsNetpbmReadsThem()
    {
        QFETCH(QString, writer);
        QFETCH(int, width);
        QFETCH(int, height);
        QImage picture(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture.setPixel(x, y, qRgba(x * 19 % 256, y * 37 % 256, (x + y) * 11 % 256, 100 + x % 3 * 50));
        const QString source = dir.filePath("alpha-source.png");
        const QString written = dir.filePath("alpha.ras");
        QFile::remove(written);
        QVERIFY(picture.save(source));
        const QStringList arguments = writer == "gm" ? QStringList{"convert", source, "-matte", written}
                                                     : QStringList{source, "-alpha", "on", written};
        QCOMPARE(QProcess::execute(writer, arguments), 0);
        QFile file(written);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray raster = file.readAll();
        QCOMPARE(QByteArray(raster.constData() + 12, 4), bigEndian(32));
        const QByteArray ppm = piped("rasttopnm", {}, raster);
        QVERIFY(!ppm.isEmpty());
        NvAppError error;
        std::unique_ptr<NvImage> expected(NvImageFileIO::readBuffer(ppm.constData(), ppm.size(), error));
        if (width < 4) {
            QVERIFY(!expected);
            const Reads reads = readBothWays(dir.filePath("alpha-read.ras"), raster);
            QCOMPARE(reads.fileError.message, QStringLiteral("Image too narrow (less than 4 pixels)"));
            return;
        }
        QVERIFY2(expected, qPrintable(error.message));
        const Reads reads = readBothWays(dir.filePath("alpha-read.ras"), raster);
        const QString mismatch = reads.mismatchWith(*expected);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // The thumbnails of a camera raw's preview are never decoded: FreeImage's raw reader decodes
    // the preview's header at every load, and with it a thumbnail in full. A DNG whose preview
    // states a huge size, or carries a thumbnail stating one, is read or refused within a second,
    // without the memory the preview would take, from a file and from memory. (LibRaw reads the
    // small DNGs here with values it leaves unset, so whether they open varies from run to run.)
    void cameraRawPreviewsAreNotDecoded_data()
    {
        using namespace CraftedThumbnails;
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray picture = smallJpeg(16, false);
        QTest::newRow("DNG, preview stating 26000 x 26000")
            << CraftedTiff::dngWithPreview(hugeThumbnail(26000, false), 16);
        QTest::newRow("DNG, progressive preview stating 26000 x 26000")
            << CraftedTiff::dngWithPreview(stating(progressiveJpeg(), 26000), 16);
        QTest::newRow("DNG, progressive preview stating 65500 x 65500")
            << CraftedTiff::dngWithPreview(stating(progressiveJpeg(), 65500), 16);
        QTest::newRow("DNG, preview whose EXIF thumbnail states 26000 x 26000")
            << CraftedTiff::dngWithPreview(with(picture, exif(hugeThumbnail(26000, true))), 16);
        QTest::newRow("DNG, preview whose JFXX thumbnail states 26000 x 26000")
            << CraftedTiff::dngWithPreview(with(picture, jfxx(hugeThumbnail(26000, true))), 16);
        QTest::newRow("DNG, sound preview") << CraftedTiff::dngWithPreview(picture, 16);
        // LibRaw takes a preview stating no compression for planes of a byte a pixel and reads its
        // length once for each of its three planes: 2304 bytes into 768.
        QTest::newRow("DNG, 16 x 16 RGB preview stating no compression")
            << CraftedTiff::dngWithPreview(QByteArray(16 * 16 * 3, '\x40'), 16, false);
        // LibRaw adds the lengths of an uncompressed preview's strips in 32 bits and reads each
        // strip no longer than the sum: 80 + (2^32 - 16) makes a buffer of 64 bytes, into which
        // the second strip, a negative length to it, reads the rest of the file.
        QTest::newRow("DNG, uncompressed preview whose strips' lengths add up past 4 GiB")
            << CraftedTiff::dngWithLaterStripPreview({80, 0xfffffff0u});
    }

    void cameraRawPreviewsAreNotDecoded()
    {
        QFETCH(QByteArray, bytes);
        QCOMPARE(NvImageFileIO::contentFormat(bytes.constData(), bytes.size()), int(FIF_RAW));
        const Reads reads = readBothWays(dir.filePath("preview.dng"), bytes, NvImageFileIO::MAX_IMAGE_BYTES, 2);
        // Both reads: a second each, where LibRaw's own processing of the sound picture takes a
        // fifth of one.
        QVERIFY2(reads.fastestNs < 2000000000, qPrintable(QString::number(reads.fastestNs / 1000000) + " ms"));
        QVERIFY2(reads.addedMemoryKb < 64 * 1024, qPrintable(QString::number(reads.addedMemoryKb) + " kB"));
    }

    // A JPEG inside a PICT (QuickTime's compressed picture) is decoded without its thumbnails,
    // as a JPEG file is: a thumbnail stating a huge size costs neither time nor memory.
    void pictJpegThumbnailsAreNotDecoded_data()
    {
        using namespace CraftedThumbnails;
        QTest::addColumn<QByteArray>("jpeg");
        const QByteArray picture = smallJpeg(16, false);
        const QByteArray grey = hugeThumbnail(26000, true);
        QTest::newRow("EXIF thumbnail stating 26000 x 26000 grey") << with(picture, exif(grey));
        QTest::newRow("EXIF thumbnail stating 26000 x 26000 RGB") << with(picture, exif(hugeThumbnail(26000, false)));
        QTest::newRow("JFXX thumbnail stating 26000 x 26000 grey") << with(picture, jfxx(grey));
        QTest::newRow("EXIF thumbnail between the scans of a progressive picture")
            << betweenScans(progressiveJpeg(), exif(grey));
    }

    void pictJpegThumbnailsAreNotDecoded()
    {
        QFETCH(QByteArray, jpeg);
        auto holding = [](const QByteArray& wrapped) {
            return pictFile(bigEndian16(0x8200) + bigEndian(quint32(wrapped.size())) + wrapped);
        };
        // The same picture without its thumbnails.
        QByteArray plain = jpeg;
        const QString path = dir.filePath("thumbnail.pct");
        for (const QByteArray& marker : {QByteArray("\xff\xe1"), QByteArray("\xff\xe0")}) {
            for (qsizetype at = plain.indexOf(marker); at >= 0; at = plain.indexOf(marker, at + 2)) {
                if (plain.mid(at + 4, 4) == "Exif" || plain.mid(at + 4, 4) == "JFXX")
                    plain[at + 1] = '\xef';
            }
        }
        QVERIFY(writeFile(dir.filePath("plain.pct"), holding(plain)));
        NvAppError error;
        QByteArray packet;
        std::unique_ptr<NvImage> expected(NvImageFileIO::readFile(dir.filePath("plain.pct"), packet, error));
        QVERIFY2(expected, qPrintable(error.message));
        QVERIFY(writeFile(path, holding(jpeg)));
        const qint64 memoryBefore = peakMemoryKb();
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<NvImage> image(NvImageFileIO::readFile(path, packet, error));
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed()) + " ms"));
        QVERIFY2(peakMemoryKb() - memoryBefore < 64 * 1024,
                 qPrintable(QString::number(peakMemoryKb() - memoryBefore) + " kB"));
        QVERIFY2(image, qPrintable(error.message));
        QVERIFY(samePixels(*image, *expected));
    }

    // The document keeps the values stored in a JPEG as libjpeg's own decoder reads them (the
    // accurate DCT, smooth chroma upsampling), as other analysis programs do: from a file and from
    // memory, byte for byte. Odd sizes leave chroma blocks half-filled at the edges.
    void jpegPixelsAsDjpegReadsThem_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("jpeg"); // what djpeg reads

        auto addJpeg = [](const char* name, const QByteArray& jpeg) { QTest::newRow(name) << jpeg << "jpg" << jpeg; };
        const QByteArray odd = patternedWritten(37, 23, FIF_JPEG, JPEG_SUBSAMPLING_420);
        addJpeg("4:2:0 37 x 23", odd);
        addJpeg("4:2:0 progressive 37 x 23",
                patternedWritten(37, 23, FIF_JPEG, JPEG_SUBSAMPLING_420 | JPEG_PROGRESSIVE));
        addJpeg("4:2:2 38 x 5", patternedWritten(38, 5, FIF_JPEG, JPEG_SUBSAMPLING_422));
        addJpeg("4:4:4 4 x 1", patternedWritten(4, 1, FIF_JPEG, JPEG_SUBSAMPLING_444));
        NvImage pixels = patterned(37, 23);
        Bitmap colour(NvImageFileIO::bitmapFromImage(&pixels));
        Bitmap grey(FreeImage_ConvertToGreyscale(colour.get()));
        addJpeg("grey 37 x 23", savedToMemory(grey.get(), FIF_JPEG));
        // A camera's photograph as Debian ships it.
        QFile photograph(QStringLiteral("/usr/share/digikam/about/images/body-background.jpg"));
        if (photograph.open(QIODevice::ReadOnly))
            addJpeg("4:2:0 photograph 4032 x 3024", photograph.readAll());
        QTest::newRow("JNG of the 4:2:0 37 x 23") << mngOf(jngChunks(37, 23, odd)) << "mng" << odd;
    }

    void jpegPixelsAsDjpegReadsThem()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, suffix);
        QFETCH(QByteArray, jpeg);
        const QImage expected = DjpegPixels::decoded(jpeg);
        QVERIFY2(!expected.isNull(), "djpeg (libjpeg-turbo-progs) did not decode the file");
        const Reads reads = readBothWays(dir.filePath("as-djpeg." + suffix), bytes);
        QVERIFY2(reads.fromFile && reads.fromMemory, qPrintable(reads.fileError.message));
        QCOMPARE(DjpegPixels::largestDifference(*reads.fromFile, expected), 0);
        QCOMPARE(DjpegPixels::largestDifference(*reads.fromMemory, expected), 0);
    }

    // A PNG's gAMA chunk says how its values were encoded; the document keeps the values as stored,
    // as other analysis programs read them. Palette images were never corrected: they stay so.
    void pngGammaIsIgnored_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QRgb>("colour"); // of every pixel, as stored

        const QRgb colour = qRgb(90, 30, 200);
        QImage grey(7, 3, QImage::Format_Grayscale8);
        grey.fill(90);
        QTest::newRow("grey, gamma 1.0") << pngWithGamma(grey, 100000) << qRgb(90, 90, 90);
        QTest::newRow("MNG of the grey, gamma 1.0") << mngOf(chunksOf(pngWithGamma(grey, 100000))) << qRgb(90, 90, 90);
        QImage rgb(5, 3, QImage::Format_RGB888);
        rgb.fill(colour);
        QTest::newRow("rgb, gamma 1.0") << pngWithGamma(rgb, 100000) << colour;
        QTest::newRow("rgb, gamma 0.8") << pngWithGamma(rgb, 80000) << colour;
        QImage rgba(6, 2, QImage::Format_ARGB32);
        rgba.fill(qRgba(90, 30, 200, 100));
        QTest::newRow("rgba, alpha 100, gamma 1.0") << pngWithGamma(rgba, 100000) << colour;
        QImage palette(9, 2, QImage::Format_Indexed8);
        palette.setColorTable({qRgb(0, 0, 0), colour});
        palette.fill(1);
        QTest::newRow("palette, gamma 1.0") << pngWithGamma(palette, 100000) << colour;
    }

    void pngGammaIsIgnored()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QRgb, colour);
        const Reads reads = readBothWays(dir.filePath("gamma.png"), bytes);
        QVERIFY2(reads.fromFile && reads.fromMemory, qPrintable(reads.fileError.message));
        QVERIFY(samePixels(*reads.fromFile, *reads.fromMemory));
        const uchar* first = reads.fromFile->data;
        QCOMPARE(QString("%1 %2 %3").arg(first[2]).arg(first[1]).arg(first[0]),
                 QString("%1 %2 %3").arg(qRed(colour)).arg(qGreen(colour)).arg(qBlue(colour)));
        QImage expected(reads.fromFile->width, reads.fromFile->height, QImage::Format_RGB32);
        expected.fill(colour);
        QVERIFY(showsPicture(*reads.fromFile, expected, 0));
    }

    // A JPEG's size is checked against the cap from its first frame header, the size libjpeg
    // decodes, before anything is decoded: at once, with memory flat, also for a progressive JPEG
    // whose scans all hold their blocks (the decoder would read every scan to tell its size).
    void jpegSizeIsCheckedFromItsFrame_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<bool>("opens");

        const qint64 gibibyte = qint64(1) << 30;
        QTest::newRow("progressive 26000 x 26000 holding its blocks, cap 1 GiB")
            << progressiveGreyJpeg(26000, 26000, bytesOfBlocks(26000)) << gibibyte << false;
        QTest::newRow("baseline 26000 x 26000 holding its blocks, cap 1 GiB")
            << greyJpeg(26000, 26000, 2 * bytesOfBlocks(26000)) << gibibyte << false;
        // The decoder passes over a marker it does not know to the next 0xff byte: the two bytes after
        // it are no length that could carry a walk past the frame header.
        QByteArray unknownMarker = greyJpeg(26000, 26000, 2 * bytesOfBlocks(26000));
        const int frame = int(unknownMarker.indexOf("\xff\xc0"));
        const int frameLength = quint8(unknownMarker[frame + 2]) << 8 | quint8(unknownMarker[frame + 3]);
        unknownMarker.insert(frame, QByteArray("\xff\x2b", 2) + char(0) + char(2 + 2 + frameLength));
        QTest::newRow("baseline 26000 x 26000 whose frame follows a marker of no length, cap 1 GiB")
            << unknownMarker << gibibyte << false;
        QTest::newRow("progressive 30000 x 30000 holding its blocks")
            << progressiveGreyJpeg(30000, 30000, bytesOfBlocks(30000)) << NvImageFileIO::MAX_IMAGE_BYTES << false;
        // The image's rows are 64 x 3 bytes.
        const QByteArray small = progressiveGreyJpeg(64, 64, bytesOfBlocks(64));
        QTest::newRow("progressive 64 x 64, just under the cap") << small << qint64(192 * 64 + 1) << true;
        QTest::newRow("progressive 64 x 64, at the cap") << small << qint64(192 * 64) << false;
    }

    void jpegSizeIsCheckedFromItsFrame()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, cap);
        QFETCH(bool, opens);
        const Reads reads = readBothWays(dir.filePath("frame-cap.jpg"), bytes, cap, 2);
        QVERIFY2(reads.fastestNs < 1000000000, qPrintable(QString::number(reads.fastestNs / 1000000) + " ms"));
        QVERIFY2(reads.addedMemoryKb < 64 * 1024, qPrintable(QString::number(reads.addedMemoryKb) + " kB"));
        if (opens) {
            QVERIFY2(reads.fromFile && reads.fromMemory, qPrintable(reads.fileError.message));
            QImage midGrey(64, 64, QImage::Format_RGB32);
            midGrey.fill(qRgb(128, 128, 128));
            QVERIFY(showsPicture(*reads.fromFile, midGrey, 0));
            return;
        }
        QVERIFY(!reads.fromFile && !reads.fromMemory);
        QCOMPARE(reads.fileError.message, QStringLiteral("Image too large"));
        QCOMPARE(reads.memoryError.message, QStringLiteral("Image too large"));
    }

    // libjpeg keeps the coefficients of a progressive frame whole, 2 bytes a sample, before it
    // outputs a row: where the chroma is not subsampled that is twice FreeImage's 24-bit image, and
    // the cap holds it as well, before the decoder runs.
    void jpegCoefficientBufferMeetsTheCap_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<bool>("opens");
        // Rows of 64 x 3 bytes for the image, 64 x 6 for the coefficients of 4:4:4.
        const qint64 image = 192 * 64;
        const qint64 coefficients = 384 * 64;
        QTest::newRow("baseline 4:4:4 within the image's cap") << int(JPEG_SUBSAMPLING_444) << image + 1 << true;
        QTest::newRow("progressive 4:4:4 within the image's cap")
            << int(JPEG_PROGRESSIVE | JPEG_SUBSAMPLING_444) << image + 1 << false;
        QTest::newRow("progressive 4:4:4 within its coefficients' cap")
            << int(JPEG_PROGRESSIVE | JPEG_SUBSAMPLING_444) << coefficients + 1 << true;
        QTest::newRow("progressive 4:2:0 within the image's cap")
            << int(JPEG_PROGRESSIVE | JPEG_SUBSAMPLING_420) << image + 1 << true;
    }

    void jpegCoefficientBufferMeetsTheCap()
    {
        QFETCH(int, flags);
        QFETCH(qint64, cap);
        QFETCH(bool, opens);
        const QByteArray bytes = patternedWritten(64, 64, FIF_JPEG, flags);
        QVERIFY(!bytes.isEmpty());
        const Reads reads = readBothWays(dir.filePath("coefficients.jpg"), bytes, cap, 2);
        QCOMPARE(bool(reads.fromFile), opens);
        QCOMPARE(bool(reads.fromMemory), opens);
        if (!opens) {
            QCOMPARE(reads.fileError.message, QStringLiteral("Image too large"));
            QCOMPARE(reads.memoryError.message, QStringLiteral("Image too large"));
        }
    }

    // OpenEXR allocates each header attribute at the size it states before it reads the value: an
    // attribute stating more than the data holds is refused, in any part's header, at once; one
    // within the data opens.
    void exrAttributesHoldTheirSize_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("opens");
        Bitmap bitmap(FreeImage_AllocateT(FIT_RGBF, 8, 6));
        const QByteArray exr = savedToMemory(bitmap.get(), FIF_EXR, EXR_NONE);
        // The table of its six line offsets follows the header's attributes (name, type name,
        // size, value) and the empty name that ends them. The offsets are small: their upper
        // half is zero.
        auto offsetAt = [](const QByteArray& bytes, qsizetype at) {
            return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 |
                   quint32(quint8(bytes[at + 2])) << 16 | quint32(quint8(bytes[at + 3])) << 24;
        };
        qsizetype table = 8;
        while (exr[table] != '\0') {
            table = exr.indexOf('\0', exr.indexOf('\0', table) + 1) + 1;
            table += 4 + offsetAt(exr, table);
        }
        ++table;
        // The file with a first attribute of the type, stating `size` bytes, followed by `value`,
        // and its line offsets moved past it.
        auto withAttribute = [&](const QByteArray& type, qint32 size, const QByteArray& value) {
            const QByteArray attribute = QByteArray("note\0", 5) + type + '\0' + littleEndian(quint32(size), 4) + value;
            QByteArray bytes = exr;
            for (qsizetype entry = table; entry < table + 48; entry += 8)
                bytes.replace(entry, 4, littleEndian(offsetAt(exr, entry) + quint32(attribute.size()), 4));
            return bytes.insert(8, attribute);
        };
        const int rest = int(exr.size()) - 8;
        const QByteArray huge = QByteArray("big\0opaque\0", 11) + littleEndian(0x6e6e6168, 4);
        QTest::newRow("as written") << exr << true;
        QTest::newRow("unknown type, 16 bytes") << withAttribute("opaque", 16, QByteArray(16, 'x')) << true;
        QTest::newRow("unknown type, 1.8 GB") << withAttribute("opaque", 0x6e6e6168, QByteArray(16, 'x')) << false;
        QTest::newRow("string, 1 GB") << withAttribute("string", 1000000000, QByteArray(16, 'x')) << false;
        QTest::newRow("a byte past the end") << withAttribute("opaque", rest + 1, QByteArray()) << false;
        QTest::newRow("negative size") << withAttribute("opaque", -16, QByteArray(16, 'x')) << false;
        // OpenEXR reads a box by its own size: one stating none hides the next attribute.
        QTest::newRow("box stating no bytes before one of 1.8 GB")
            << withAttribute("box2i", 0, QByteArray(16, '\0') + huge) << false;
        QTest::newRow("preview of 2 x 2")
            << withAttribute("preview", 24, littleEndian(2, 4) + littleEndian(2, 4) + QByteArray(16, '\x7f')) << true;
        QTest::newRow("preview of 20000 x 20000 in 8 bytes")
            << withAttribute("preview", 8, littleEndian(20000, 4) + littleEndian(20000, 4)) << false;
        // Two parts: the first header holds one empty attribute, the second one of 1.8 GB.
        const QByteArray multiPart = exr.left(4) + littleEndian(0x1002, 4) + QByteArray("a\0b\0", 4) +
                                     littleEndian(0, 4) + '\0' + huge + QByteArray(64, 'x') + QByteArray(2, '\0');
        QTest::newRow("second part, 1.8 GB") << multiPart << false;
    }

    void exrAttributesHoldTheirSize()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, opens);
        QCOMPARE(NvImageFileIO::isCutShort(bytes.constData(), bytes.size()), !opens);
        if (!opens) {
            refusedAtOnce(bytes, "exr");
            return;
        }
        NvAppError error;
        std::unique_ptr<NvImage> image(NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), error));
        QVERIFY2(image, qPrintable(error.message));
        QCOMPARE(image->width, 8);
        QCOMPARE(image->height, 6);
    }

    // The MNG reader takes the length of a chunk begun in the data's last 7 bytes from what is
    // there and allocates it, and past the last chunk it takes that chunk again, forever when it
    // was empty: such MNGs are refused; one holding a PNG without its end chunk, or with bytes
    // after its end chunk, opens.
    void mngEndingInPartOfAChunkIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("opens");
        const QByteArray signature("\x8aMNG\r\n\x1a\n", 8);
        const QByteArray mng = mngOf(chunksOf(encodedPng(16, 12)));
        QTest::newRow("holding a PNG") << mng << true;
        QTest::newRow("bytes after its end") << mng + QByteArray(5, '\x02') << true;
        QTest::newRow("without its end chunk") << mng.chopped(12) << true;
        QTest::newRow("one byte of a chunk after the signature") << signature + '\x02' << false;
        QTest::newRow("an empty chunk last, before any end chunk")
            << signature + pngChunk("MHDR", QByteArray(28, '\0')) + pngChunk("TERM", QByteArray()) << false;
        QTest::newRow("seven bytes of a chunk after a header")
            << signature + pngChunk("MHDR", QByteArray(28, '\0')) + QByteArray("\x00\xb1\x00\x00\xf7\xd5\x01", 7)
            << false;
    }

    void mngEndingInPartOfAChunkIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, opens);
        QCOMPARE(NvImageFileIO::isCutShort(bytes.constData(), bytes.size()), !opens);
        if (!opens) {
            refusedAtOnce(bytes, "mng");
            return;
        }
        NvAppError error;
        std::unique_ptr<NvImage> image(NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), error));
        QVERIFY2(image, qPrintable(error.message));
        QCOMPARE(image->width, 16);
    }

    // FreeImage makes the image of a Sun raster whose width or height is 2^31 or more at the
    // size's value as a signed number, then reads rows of the full size into it: such files are
    // refused at once, whatever the size cap; a sound one opens.
    void sunRasterSizesFromTwoToTheThirtyOneAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("opens");
        auto raster = [](quint32 width, quint32 height, quint32 type, const QByteArray& data) {
            return bigEndian(0x59a66a95) + bigEndian(width) + bigEndian(height) + bigEndian(24) +
                   bigEndian(quint32(data.size())) + bigEndian(type) + bigEndian(0) + bigEndian(0) + data;
        };
        QTest::newRow("5 x 3") << raster(5, 3, 1, QByteArray(3 * 16, '\x40')) << true;
        // As a signed number the width is -223: FreeImage makes an image 223 wide.
        QTest::newRow("2^32 - 223 wide, run-length")
            << raster(0xffffff21u, 1536, 2, QByteArray("\x80\x05\x03", 3) + QByteArray(147, '\xf9')) << false;
        QTest::newRow("2^31 + 4 wide") << raster(0x80000004u, 3, 1, QByteArray(48, '\x40')) << false;
        QTest::newRow("2^31 + 3 high") << raster(4, 0x80000003u, 1, QByteArray(48, '\x40')) << false;
    }

    void sunRasterSizesFromTwoToTheThirtyOneAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, opens);
        QCOMPARE(NvImageFileIO::isCutShort(bytes.constData(), bytes.size()), !opens);
        if (!opens) {
            refusedAtOnce(bytes, "ras");
            return;
        }
        NvAppError error;
        std::unique_ptr<NvImage> image(NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), error));
        QVERIFY2(image, qPrintable(error.message));
        QCOMPARE(image->width, 5);
    }

    // FreeImage would read the IPTC record, ICC profile, EXIF blocks and XMP packet among a TIFF's
    // Photoshop resources into buffers of their stated size: it is never led to them, so a
    // resource stating more than the resources hold costs nothing, and the page opens.
    void tiffPhotoshopResourcesAreNotRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // A 16 x 16 page whose resources hold one of the id, an empty name padded to two bytes, the
        // stated size and `data`.
        auto withResource = [](quint16 id, quint32 size, const QByteArray& data) {
            const QByteArray resources = QByteArray("8BIM", 4) + CraftedTiff::bigEndian(id, 2) + QByteArray(2, '\0') +
                                         CraftedTiff::bigEndian(size, 4) + data;
            CraftedTiff::Builder tiff;
            QList<CraftedTiff::Field> page = CraftedTiff::smallPage(tiff);
            page.append(CraftedTiff::toBlob(34377, 7, quint32(resources.size()), tiff.blob(resources)));
            tiff.directory(page);
            return tiff.bytes();
        };
        QTest::newRow("IPTC record of 16 bytes") << withResource(0x0404, 16, QByteArray(16, '\x1c'));
        QTest::newRow("IPTC record of 128 MB") << withResource(0x0404, 0x08000000, QByteArray(16, '\x1c'));
        QTest::newRow("ICC profile of 1 GB") << withResource(0x040f, 1000000000, QByteArray(16, 'x'));
        QTest::newRow("XMP packet a byte past the end") << withResource(0x0424, 17, QByteArray(16, '<'));
    }

    void tiffPhotoshopResourcesAreNotRead()
    {
        QFETCH(QByteArray, bytes);
        const Reads reads = readBothWays(dir.filePath("resources.tif"), bytes);
        QVERIFY2(reads.fastestNs < 1000000000, qPrintable(QString::number(reads.fastestNs / 1000000) + " ms"));
        QVERIFY2(reads.addedMemoryKb < 64 * 1024, qPrintable(QString::number(reads.addedMemoryKb) + " kB"));
        QVERIFY2(reads.fromFile && reads.fromMemory, qPrintable(reads.fileError.message));
        QCOMPARE(reads.fromFile->width, 16);
        QVERIFY(samePixels(*reads.fromFile, *reads.fromMemory));
    }
};

QTEST_GUILESS_MAIN(TestNvImageFileIO)
#include "tst_NvImageFileIO.moc"
