#include <FreeImage.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "CraftedTiff.h"
#include "NvImage.h"
#include "NvImageFileIO.h"
#include "NvMetadataPacket.h"

namespace {
// Blue-green-red image whose byte at (x, y, k) is (y * 40 + x * 4 + k * 7) & 0xff.
NvImage patterned(int width, int height)
{
    NvImage image(width, height, 3, nullptr);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < 3; ++k)
                image.data[y * image.step + x * 3 + k] = static_cast<unsigned char>((y * 40 + x * 4 + k * 7) & 0xff);
    return image;
}

bool samePixels(const NvImage& a, const NvImage& b)
{
    if (a.width != b.width || a.height != b.height || a.channels != b.channels)
        return false;
    for (int y = 0; y < a.height; ++y) {
        if (std::memcmp(a.data + y * a.step, b.data + y * b.step, size_t(a.width) * a.channels) != 0)
            return false;
    }
    return true;
}

struct BitmapDeleter
{
    void operator()(FIBITMAP* bitmap) const { NvImageFileIO::freeBitmap(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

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
    return bigEndian(quint32(data.size())) + body + bigEndian(crc32(body));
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

// A grey baseline JPEG of the given size whose tables give every block the shortest code there is:
// one bit for a DC difference of 0 and one for the end of block, so `coded` zero bytes hold
// 4 * coded blocks of mid-grey. Its end-of-image marker follows them.
QByteArray greyJpeg(quint16 width, quint16 height, int coded)
{
    const QByteArray size = bigEndian(height).mid(2) + bigEndian(width).mid(2);
    QByteArray oneCode(16, '\0');
    oneCode[0] = 1; // one code of one bit, for the symbol 0
    return QByteArray("\xff\xd8", 2) + jpegSegment(0xdb, QByteArray(1, '\0') + QByteArray(64, '\x01')) +
           jpegSegment(0xc0, QByteArray(1, '\x08') + size + QByteArray("\x01\x01\x11\x00", 4)) +
           jpegSegment(0xc4, QByteArray(1, '\x00') + oneCode + QByteArray(1, '\0')) +
           jpegSegment(0xc4, QByteArray(1, '\x10') + oneCode + QByteArray(1, '\0')) +
           jpegSegment(0xda, QByteArray("\x01\x01\x00\x00\x3f\x00", 6)) + QByteArray(coded, '\0') +
           QByteArray("\xff\xd9", 2);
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

qint64 peakMemoryKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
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

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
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

} // namespace

class TestNvImageFileIO : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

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
        // Sample layouts FreeImage's TIFF reader has no way to copy: it aborts or writes through a
        // palette it never made.
        QTest::newRow("tiff of eight 1-bit samples a pixel") << tiffOfSamples(1, 8, 1, 1) << "File read error"
                                                             << "File read error";
        QTest::newRow("tiff of 1-bit pixels in planes") << tiffOfSamples(1, 1, 2, 1) << "File read error"
                                                        << "File read error";
        QTest::newRow("tiff of 4-bit grey and alpha in planes") << tiffOfSamples(4, 2, 2, 1) << "File read error"
                                                                << "File read error";
        QTest::newRow("tiff of floating-point CMYK") << tiffOfSamples(32, 4, 1, 5, 3) << "File read error"
                                                     << "File read error";
        QTest::newRow("tiff of two 8-bit inks in planes") << tiffOfSamples(8, 2, 2, 5) << "File read error"
                                                          << "File read error";
        QTest::newRow("tiff of signed palette indices with alpha") << tiffOfSamples(8, 2, 1, 3, 2) << "File read error"
                                                                   << "File read error";
        // The decoder reads a sub-directory's image as the thumbnail.
        const QByteArray thumbnail = littleEndian(9, 2) + tiffEntry(256, 4, 1, 8) + tiffEntry(257, 4, 1, 2) +
                                     tiffEntry(258, 3, 1, 1) + tiffEntry(259, 3, 1, 1) + tiffEntry(262, 3, 1, 1) +
                                     tiffEntry(273, 4, 1, 150 + 114) + tiffEntry(277, 3, 1, 8) +
                                     tiffEntry(278, 4, 1, 2) + tiffEntry(279, 4, 1, 16) + littleEndian(0, 4) +
                                     QByteArray(16, '\x5a');
        QTest::newRow("tiff of a thumbnail of eight 1-bit samples a pixel")
            << tiffFile(16, {tiffEntry(330, 4, 1, 150)}) + thumbnail << "File read error"
            << "File read error";
        // The decoder takes the first of repeated tags.
        QTest::newRow("tiff of eight 1-bit samples, then of one")
            << tiffOfSamples(1, 8, 1, 1, 0, {tiffEntry(277, 3, 1, 1)}) << "File read error"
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
        const QString path = dir.filePath("crafted." + suffix);
        QVERIFY(writeFile(path, bytes));
        const qint64 memoryBefore = peakMemoryKb();
        qint64 best = std::numeric_limits<qint64>::max();
        for (int attempt = 0; attempt < 3; ++attempt) { // the fastest of three: the machine may be busy
            QElapsedTimer timer;
            timer.start();
            NvAppError fileError;
            QByteArray packet;
            QVERIFY(!NvImageFileIO::readFile(path, packet, fileError));
            NvAppError memoryError;
            QVERIFY(!NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), memoryError));
            best = qMin(best, timer.nsecsElapsed());
            QCOMPARE(fileError.message, QStringLiteral("File read error"));
            QCOMPARE(memoryError.message, QStringLiteral("File read error"));
        }
        QVERIFY2(best < 10000000, qPrintable(QString::number(best / 1000) + " us"));
        QVERIFY(peakMemoryKb() - memoryBefore < 64 * 1024);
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
        const QString path = dir.filePath("deep-cap.png");
        QVERIFY(writeFile(path, bytes));
        const qint64 memoryBefore = peakMemoryKb();
        QElapsedTimer timer;
        timer.start();
        NvAppError fileError;
        QByteArray packet;
        std::unique_ptr<NvImage> fromFile(NvImageFileIO::readFile(path, packet, fileError, cap));
        NvAppError memoryError;
        std::unique_ptr<NvImage> fromMemory(
            NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), memoryError, cap));
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed()) + " ms"));
        QVERIFY(peakMemoryKb() - memoryBefore < 64 * 1024);
        if (loads) {
            QVERIFY(fromFile && fromMemory);
            QCOMPARE(fromFile->width, 100);
            QVERIFY(samePixels(*fromFile, *fromMemory));
            return;
        }
        QVERIFY(!fromFile && !fromMemory);
        QCOMPARE(fileError.message, QStringLiteral("Image too large"));
        QCOMPARE(memoryError.message, QStringLiteral("Image too large"));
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
    // TIFFs whose strips, tiles or thumbnails state far more pixels than their bytes can hold:
    // refused at once, with memory flat, from a file and from memory, before the decoder allocates
    // by what they state (tens of seconds and gigabytes each otherwise).
    void craftedTiffsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("thumbnail after the EXIF page, 26000 x 26000 in 300 bytes") << CraftedTiff::exifThumbnail();
        QTest::newRow("thumbnail in a sub-directory, 26000 x 26000 in 300 bytes")
            << CraftedTiff::subDirectoryThumbnail();
        QTest::newRow("thumbnail over the size cap") << CraftedTiff::thumbnailOverTheCap();
        QTest::newRow("26000 strips sharing one row") << CraftedTiff::stripsSharingOneRow();
        QTest::newRow("10404 deflate tiles sharing one blob") << CraftedTiff::tilesSharingOneBlob();
        QTest::newRow("subsampled YCbCr strips sharing one row") << CraftedTiff::subsampledStripsSharingOneRow();
        QTest::newRow("LZW strip far short of its pixels") << CraftedTiff::lzwFarShort();
        QTest::newRow("JPEG strip far short of its blocks") << CraftedTiff::jpegFarShort();
        // FreeImage reads a thumbnail out of the Photoshop resources when no directory gives one.
        QTest::newRow("Photoshop raw thumbnail rows longer than their bytes")
            << CraftedTiff::photoshopThumbnailRowsOverrun();
        QTest::newRow("Photoshop JPEG thumbnail far short of its blocks") << CraftedTiff::photoshopThumbnailFarShort();
    }

    void craftedTiffsAreRefused()
    {
        QFETCH(QByteArray, bytes);
        const QString path = dir.filePath("crafted.tif");
        QVERIFY(writeFile(path, bytes));
        QVERIFY(NvImageFileIO::isCutShort(bytes.constData(), bytes.size()));
        const qint64 memoryBefore = peakMemoryKb();
        QElapsedTimer timer;
        timer.start();
        NvAppError fileError;
        std::unique_ptr<NvImage> fromFile(readFileLogged(path, fileError));
        const QStringList fileLog = logLines;
        logLines.clear();
        NvAppError::theLogCB = collectLog;
        NvAppError memoryError;
        std::unique_ptr<NvImage> fromMemory(NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), memoryError));
        NvAppError::theLogCB = nullptr;
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed()) + " ms"));
        QVERIFY(peakMemoryKb() - memoryBefore < 64 * 1024);
        QVERIFY(!fromFile && !fromMemory);
        QCOMPARE(fileError.message, QStringLiteral("File read error"));
        QCOMPARE(memoryError.message, QStringLiteral("File read error"));
        const QString refused =
            QStringLiteral("TIFF image refused: a stated length or size runs past the end of the data.");
        QVERIFY2(fileLog.contains(refused), qPrintable(fileLog.join('\n')));
        QVERIFY2(logLines.contains(refused), qPrintable(logLines.join('\n')));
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
};

QTEST_GUILESS_MAIN(TestNvImageFileIO)
#include "tst_NvImageFileIO.moc"
