// One small valid file of each structure the image decoders read, for the ImageBuffer target and,
// behind the encoded-picture road's byte, for DriverTransfer: thumbnails, sub-directories,
// metadata blocks, compressions and layouts of every format of the reader's extension table.
// Written by FreeImage's writers, by tiffcp from FreeImage's TIFFs, by ImageMagick's convert, by the
// TIFF reader tests' script (tifffile, PIL, GDAL, netpbm, exiftool), or byte by byte where nothing
// at hand writes the structure.
#include <FreeImage.h>

#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "CraftedTiff.h"

namespace {

using CraftedTiff::Builder;
using CraftedTiff::field;
using CraftedTiff::littleEndian;
using CraftedTiff::toBlob;
using CraftedTiff::toDirectory;

struct Unload
{
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, Unload>;

QByteArray bigEndian(quint32 value, int size = 4)
{
    return CraftedTiff::bigEndian(value, size);
}

// A standard bitmap of 8, 24 or 32 bits a pixel with every byte of a row different.
Bitmap patterned(int width, int height, int bits)
{
    Bitmap bitmap(FreeImage_Allocate(width, height, bits));
    for (int y = 0; bitmap && y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap.get(), y);
        for (int x = 0; x < width * bits / 8; ++x)
            row[x] = BYTE(13 * x + 41 * y);
    }
    return bitmap;
}

// A bitmap of a deep type (16-bit or floating-point samples) with a ramp in every sample.
Bitmap deep(FREE_IMAGE_TYPE type, int width, int height)
{
    Bitmap bitmap(FreeImage_AllocateT(type, width, height));
    const bool shorts = type == FIT_RGB16 || type == FIT_RGBA16;
    const unsigned count = bitmap ? FreeImage_GetLine(bitmap.get()) / (shorts ? 2 : 4) : 0;
    for (int y = 0; bitmap && y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap.get(), y);
        for (unsigned i = 0; i < count; ++i) {
            if (shorts)
                reinterpret_cast<quint16*>(row)[i] = quint16(997 * i + 3001 * y);
            else
                reinterpret_cast<float*>(row)[i] = float(i + y) / float(count + height);
        }
    }
    return bitmap;
}

QByteArray saved(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, int flags = 0)
{
    QByteArray bytes;
    FIMEMORY* stream = FreeImage_OpenMemory();
    BYTE* data = nullptr;
    DWORD length = 0;
    if (bitmap && FreeImage_SaveToMemory(format, bitmap, stream, flags) &&
        FreeImage_AcquireMemory(stream, &data, &length))
        bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(length));
    FreeImage_CloseMemory(stream);
    return bytes;
}

QByteArray jpegSegment(quint8 marker, const QByteArray& body)
{
    return QByteArray(1, '\xff') + char(marker) + bigEndian(quint32(body.size() + 2), 2) + body;
}

// The JPEG with `segment` put after its first segment (the JFIF header FreeImage writes).
QByteArray jpegWithSegment(const QByteArray& jpeg, const QByteArray& segment)
{
    const int afterFirst = 4 + int(quint8(jpeg[4]) << 8 | quint8(jpeg[5]));
    return jpeg.left(afterFirst) + segment + jpeg.mid(afterFirst);
}

// An EXIF block whose second directory holds `thumbnail` as its JPEG thumbnail.
QByteArray exifWithThumbnail(const QByteArray& thumbnail)
{
    Builder tiff;
    const int blob = tiff.blob(thumbnail);
    tiff.directory({field(274, 3, 1, 1)}, 1);
    tiff.directory({field(259, 3, 1, 6), toBlob(513, 4, 1, blob), field(514, 4, 1, quint32(thumbnail.size()))});
    return QByteArray("Exif\0\0", 6) + tiff.bytes();
}

// A grey arithmetic-coded JPEG as cjpeg -arithmetic writes a flat picture: the coder spends next
// to no bits on the decisions it expects, and reads zeros after the end marker.
QByteArray arithmeticJpeg(quint16 width, quint16 height)
{
    return QByteArray("\xff\xd8", 2) + jpegSegment(0xdb, QByteArray(1, '\0') + QByteArray(64, '\x01')) +
           jpegSegment(0xc9, QByteArray(1, '\x08') + bigEndian(height, 2) + bigEndian(width, 2) +
                                 QByteArray("\x01\x01\x11\x00", 4)) +
           jpegSegment(0xcc, QByteArray("\x00\x10\x10\x05", 4)) +
           jpegSegment(0xda, QByteArray("\x01\x01\x00\x00\x3f\x00", 6)) +
           QByteArray("\xff\x00\xed\xdb\x2b\x02\x80\xff\xd9", 9);
}

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    const QByteArray typed = QByteArray(type) + data;
    quint32 crc = 0xffffffffu;
    for (char c : typed) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return bigEndian(quint32(data.size())) + typed + bigEndian(~crc);
}

QByteArray mngOf(const QByteArray& chunks)
{
    return QByteArray("\x8aMNG\r\n\x1a\n", 8) + pngChunk("MHDR", QByteArray(28, '\0')) + chunks +
           pngChunk("MEND", QByteArray());
}

// A JNG's chunks: its header, the JPEG and, when given, a deflated 8-bit alpha plane.
QByteArray jngChunks(quint32 width, quint32 height, const QByteArray& jpeg, bool alpha)
{
    QByteArray chunks =
        pngChunk("JHDR",
                 bigEndian(width) + bigEndian(height) +
                     QByteArray(alpha ? "\x0e\x08\x08\x00\x08\x00\x00\x00" : "\x0a\x08\x08\x00\x00\x00\x00\x00", 8)) +
        pngChunk("JDAT", jpeg);
    if (alpha) {
        QByteArray rows;
        for (quint32 y = 0; y < height; ++y)
            rows += QByteArray(1, '\0') + QByteArray(int(width), char(40 * y));
        chunks += pngChunk("IDAT", qCompress(rows).mid(4));
    }
    return chunks + pngChunk("IEND", QByteArray());
}

// Portable anymaps of 5 x 3 pixels with a comment before each number of the header and, in the
// plain kinds, between the samples.
QByteArray pnm(int kind)
{
    const bool bits = kind == 1 || kind == 4;
    const int samples = kind == 3 || kind == 6 ? 3 : 1;
    QByteArray file = "P" + QByteArray::number(kind) + "\n# made for the fuzzer\n5 # width\n3\n";
    if (!bits)
        file += "# the largest level\n255\n";
    for (int y = 0; y < 3; ++y) {
        if (kind == 4) {
            file += char(0xa8 >> y);
            continue;
        }
        for (int x = 0; x < 5 * samples; ++x) {
            const int level = bits ? (x + y) & 1 : (40 * x + 70 * y) & 0xff;
            if (kind <= 3)
                file += QByteArray::number(level) + (x + 1 < 5 * samples ? " " : "\n");
            else
                file += char(level);
        }
        if (kind <= 3)
            file += "# row\n";
    }
    return file;
}

// An OpenEXR file with its compression attribute set to `compression`. OpenEXR keeps a chunk
// its coding does not shrink as it is, so an uncompressed file of noise stays valid under run
// lengths.
QByteArray exrCompressedAs(QByteArray exr, char compression)
{
    const QByteArray attribute("compression\0compression\0", 24);
    const int at = exr.indexOf(attribute);
    if (at >= 0)
        exr[at + attribute.size() + 4] = compression;
    return exr;
}

// A version 2 PICT of 8-bit grey levels in a packed pixel map.
QByteArray pictGrey(quint16 width, quint16 height)
{
    const QByteArray rect = bigEndian(0) + bigEndian(height, 2) + bigEndian(width, 2);
    const quint16 rowBytes = (width + 1) & ~1;
    QByteArray table = bigEndian(0) + bigEndian(0x8000, 2) + bigEndian(255, 2);
    for (quint32 i = 0; i < 256; ++i)
        table += bigEndian(i, 2) + bigEndian(i * 257, 2) + bigEndian(i * 257, 2) + bigEndian(i * 257, 2);
    const QByteArray pixelMap = bigEndian(0, 2) + bigEndian(0, 2) + bigEndian(0) + bigEndian(0x480000) +
                                bigEndian(0x480000) + bigEndian(0, 2) + bigEndian(8, 2) + bigEndian(1, 2) +
                                bigEndian(8, 2) + bigEndian(0) + bigEndian(0) + bigEndian(0);
    QByteArray rows;
    for (int y = 0; y < height; ++y) {
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < width; ++x)
            row[x] = char((x * 7 + y * 30) & 0xff);
        rows += QByteArray(1, char(rowBytes + 1)) + char(rowBytes - 1) + row; // one literal run
    }
    const QByteArray opcodes = bigEndian(0x98, 2) + bigEndian(0x8000 | rowBytes, 2) + rect + pixelMap + table + rect +
                               rect + bigEndian(0, 2) + rows;
    return QByteArray(512, '\0') + QByteArray(10, '\0') + QByteArray("\x00\x11\x02\xff\x0c\x00", 6) +
           QByteArray(24, '\0') + opcodes + QByteArray("\x00\xff", 2);
}

// An SGI of 1-byte samples, in runs (one run a row) or verbatim.
QByteArray sgi(quint16 width, quint16 height, quint16 channels, bool runLength)
{
    QByteArray file = QByteArray("\x01\xda", 2) + char(runLength) + QByteArray("\x01\x00\x03", 3) +
                      bigEndian(width, 2) + bigEndian(height, 2) + bigEndian(channels, 2) + bigEndian(0) +
                      bigEndian(255);
    file += QByteArray(512 - file.size(), '\0');
    const quint32 rows = quint32(height) * channels;
    QByteArray data;
    QByteArray starts, lengths;
    for (quint32 row = 0; row < rows; ++row) {
        const char level = char((row % height) * 20 + row / height * 60);
        if (!runLength) {
            data += QByteArray(width, level);
            continue;
        }
        const QByteArray coded = QByteArray(1, char(width)) + level + '\0';
        starts += bigEndian(512 + rows * 8 + quint32(data.size()));
        lengths += bigEndian(quint32(coded.size()));
        data += coded;
    }
    return file + starts + lengths + data;
}

// A PCX of three 8-bit planes, run-length coded (runs of up to 63 bytes).
QByteArray pcx(quint16 width, quint16 height)
{
    QByteArray header(128, '\0');
    header[0] = 0x0a;
    header[1] = 5;
    header[2] = 1;
    header[3] = 8;
    header.replace(8, 2, littleEndian(width - 1u, 2));
    header.replace(10, 2, littleEndian(height - 1u, 2));
    header[65] = 3;
    header.replace(66, 2, littleEndian(width, 2));
    header.replace(68, 2, littleEndian(1, 2));
    QByteArray coded;
    for (int y = 0; y < height; ++y) {
        for (int plane = 0; plane < 3; ++plane) {
            for (int x = 0; x < width; x += 2) {
                const char level = char((x * 20 + y * 50 + plane * 80) & 0x3f);
                coded += QByteArray(1, char(0xc2)) + level;
            }
        }
    }
    return header + coded;
}

// A 24-bit Sun raster, plain or byte-encoded (0x80 n v: n + 1 times v; 0x80 0: a 0x80).
QByteArray sunRaster(quint32 width, quint32 height, bool runLength)
{
    const quint32 rowBytes = (width * 3 + 1) & ~1u;
    QByteArray data;
    for (quint32 y = 0; y < height; ++y) {
        QByteArray row(int(rowBytes), '\0');
        for (quint32 x = 0; x < width * 3; ++x)
            row[int(x)] = char(x / 6 * 30 + y);
        if (!runLength) {
            data += row;
            continue;
        }
        for (int at = 0; at < row.size();) {
            int run = 1;
            while (at + run < row.size() && run < 256 && row[at + run] == row[at])
                ++run;
            if (run > 2) {
                data += QByteArray(1, '\x80') + char(run - 1) + row[at];
                at += run;
            } else {
                data += row[at] == '\x80' ? QByteArray("\x80\x00", 2) : QByteArray(1, row[at]);
                ++at;
            }
        }
    }
    return bigEndian(0x59a66a95) + bigEndian(width) + bigEndian(height) + bigEndian(24) +
           bigEndian(quint32(data.size())) + bigEndian(runLength ? 2 : 1) + bigEndian(0) + bigEndian(0) + data;
}

// A Sun raster of 32-bit pixels (alpha, red, green, blue), uncompressed: rows of an odd width,
// which need no padding.
QByteArray sunRasterWithAlpha(quint32 width, quint32 height)
{
    QByteArray data;
    for (quint32 y = 0; y < height; ++y)
        for (quint32 x = 0; x < width; ++x)
            data += QByteArray(1, char(100 + x)) + char(x * 16) + char(y * 40) + char(x + y);
    return bigEndian(0x59a66a95) + bigEndian(width) + bigEndian(height) + bigEndian(32) +
           bigEndian(quint32(data.size())) + bigEndian(3) + bigEndian(0) + bigEndian(0) + data;
}

// A version 2 PICT holding `jpeg` as QuickTime's compressed picture, padded so that the ImageBuffer
// target names it .pct (a PICT is known by its name only).
QByteArray pictHoldingJpeg(const QByteArray& jpeg)
{
    QByteArray pict = QByteArray(512, '\0') + QByteArray(10, '\0') + QByteArray("\x00\x11\x02\xff\x0c\x00", 6) +
                      QByteArray(24, '\0') + bigEndian(0x8200, 2) + bigEndian(quint32(jpeg.size())) + jpeg +
                      QByteArray("\x00\xff", 2);
    return pict + QByteArray((10 - pict.size() % 23 + 23) % 23, '\0');
}

// A BMP of the given header size, bits and compression over `pixels`, with a grey palette
// below 24 bits.
QByteArray bmp(quint32 headerSize, qint32 width, qint32 height, quint16 bits, quint32 compression,
               const QByteArray& pixels)
{
    QByteArray palette;
    if (bits <= 8) {
        for (int i = 0; i < (1 << bits); ++i)
            palette += QByteArray(3, char(i * 255 / ((1 << bits) - 1))) + '\0';
    }
    QByteArray info = littleEndian(headerSize, 4) + littleEndian(quint32(width), 4) + littleEndian(quint32(height), 4) +
                      littleEndian(1, 2) + littleEndian(bits, 2) + littleEndian(compression, 4) +
                      littleEndian(quint32(pixels.size()), 4) + littleEndian(2835, 4) + littleEndian(2835, 4) +
                      littleEndian(0, 4) + littleEndian(0, 4);
    if (headerSize == 124) // no masks for these codings; sRGB; the rest empty
        info += QByteArray(16, '\0') + littleEndian(0x73524742, 4) + QByteArray(124 - 60, '\0');
    const quint32 offset = 14 + headerSize + quint32(palette.size());
    return QByteArray("BM", 2) + littleEndian(offset + quint32(pixels.size()), 4) + littleEndian(0, 4) +
           littleEndian(offset, 4) + info + palette + pixels;
}

// Run-length rows of `width` pixels: a run of two alternating colours, an absolute run of four
// pixels, then the end of the row; the end of the bitmap after the last.
QByteArray bmpRuns(int width, int height, int bits)
{
    QByteArray data;
    for (int y = 0; y < height; ++y) {
        const int run = width - 4;
        data += QByteArray(1, char(run)) + char(bits == 4 ? 0x10 * (y % 16) + 3 : 20 * y);
        data +=
            QByteArray(1, '\0') + '\x04' + (bits == 4 ? QByteArray("\x12\x34", 2) : QByteArray("\x10\x40\x80\xc0", 4));
        data += QByteArray("\0\0", 2);
    }
    data.chop(2);
    return data + QByteArray("\0\x01", 2);
}

// A 16 x 16 grey TIFF page whose directory has `extra` fields.
QByteArray tiffPage(const QList<CraftedTiff::Field>& extra, const QByteArray& blob = QByteArray(), int extraBlob = -1)
{
    Builder tiff;
    QList<CraftedTiff::Field> page = CraftedTiff::smallPage(tiff);
    const int blobIndex = blob.isEmpty() ? -1 : tiff.blob(blob);
    for (CraftedTiff::Field entry : extra) {
        if (entry.refers == CraftedTiff::Field::Blob && int(entry.value) == extraBlob)
            entry.value = quint32(blobIndex);
        page.append(entry);
    }
    std::sort(page.begin(), page.end(), [](const auto& a, const auto& b) { return a.tag < b.tag; });
    tiff.directory(page);
    return tiff.bytes();
}

// A 16 x 16 page pointing to an EXIF directory (its version and the time taken).
QByteArray tiffWithExif()
{
    Builder tiff;
    QList<CraftedTiff::Field> page = CraftedTiff::smallPage(tiff);
    page.append(toDirectory(34665, 1));
    const int taken = tiff.blob(QByteArray("2026:01:02 03:04:05\0", 20));
    tiff.directory(page);
    tiff.directory({field(36864, 7, 4, 0x30333230), toBlob(36867, 2, 20, taken)});
    return tiff.bytes();
}

// The TIFF as tiffcp rewrites it with `arguments`; empty when tiffcp fails.
QByteArray byTiffcp(const QTemporaryDir& folder, const QByteArray& tiff, const QStringList& arguments)
{
    const QString in = folder.filePath(QStringLiteral("in.tif"));
    const QString out = folder.filePath(QStringLiteral("out.tif"));
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly) || file.write(tiff) != tiff.size())
        return QByteArray();
    file.close();
    QFile::remove(out);
    if (QProcess::execute(QStringLiteral("tiffcp"), arguments + QStringList{in, out}) != 0)
        return QByteArray();
    QFile result(out);
    return result.open(QIODevice::ReadOnly) ? result.readAll() : QByteArray();
}

// The picture as ImageMagick's convert writes it in `format`, from a 16 x 12 PPM: FreeImage 3.18
// writes no JPEG 2000 into memory. Empty when convert fails.
QByteArray byConvert(const QByteArray& format)
{
    QByteArray ppm = "P6\n16 12\n255\n";
    for (int i = 0; i < 16 * 12 * 3; ++i)
        ppm += char(i * 7);
    QProcess convert;
    convert.start(QStringLiteral("convert"), {QStringLiteral("ppm:-"), QString::fromLatin1(format + ":-")});
    convert.write(ppm);
    convert.closeWriteChannel();
    if (!convert.waitForFinished() || convert.exitStatus() != QProcess::NormalExit || convert.exitCode() != 0)
        return QByteArray();
    return convert.readAllStandardOutput();
}

// The picture as ImageMagick's convert writes it as a TIFF with `options`; empty when it fails.
QByteArray tiffByConvert(const QStringList& options)
{
    QByteArray ppm = "P6\n17 12\n255\n";
    for (int i = 0; i < 17 * 12 * 3; ++i)
        ppm += char(i * 5);
    QProcess convert;
    convert.start(QStringLiteral("convert"),
                  QStringList{QStringLiteral("ppm:-")} + options + QStringList{QStringLiteral("tif:-")});
    convert.write(ppm);
    convert.closeWriteChannel();
    if (!convert.waitForFinished() || convert.exitStatus() != QProcess::NormalExit || convert.exitCode() != 0)
        return QByteArray();
    return convert.readAllStandardOutput();
}

// The TIFFs of the TIFF reader's tests (deep, signed, half-float, min-is-white, palette, extra
// samples, big-endian with IPTC, by tifffile, PIL, ImageMagick, GDAL, netpbm and exiftool), by
// their names; empty when a program is missing.
QList<std::pair<QString, QByteArray>> tiffKinds(const QTemporaryDir& folder)
{
    const QString written = folder.filePath(QStringLiteral("tiff-kinds"));
    if (!QDir().mkpath(written) || QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                                     {QStringLiteral(CORVANTA_TIFF_KINDS_SCRIPT), written}) != 0)
        return {};
    QFile manifest(written + QStringLiteral("/manifest.txt"));
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QList<std::pair<QString, QByteArray>> tiffs;
    while (!manifest.atEnd()) {
        const QString name = QString::fromUtf8(manifest.readLine()).section(QLatin1Char(' '), 0, 0);
        QFile file(written + QLatin1Char('/') + name + QStringLiteral(".tif"));
        if (!name.isEmpty() && file.open(QIODevice::ReadOnly))
            tiffs.append({QStringLiteral("tiff-kind-") + name + QStringLiteral(".tif"), file.readAll()});
    }
    return tiffs;
}

// A 40 x 30 TIFF of `bits`-bit samples stating a strip in a compression of no floor, whose 200
// bytes of data decode to nothing.
QByteArray tiffOfCompression(quint32 compression, quint32 bits, quint32 samples)
{
    Builder tiff;
    QList<CraftedTiff::Field> fields = CraftedTiff::imageFields(40, 30, samples, samples == 3 ? 2 : 1, compression,
                                                                tiff.blob(QByteArray(200, '\x20')), 200);
    fields[2] = field(258, 3, 1, bits);
    tiff.directory(fields);
    return tiff.bytes();
}

} // namespace

bool imageStructureSeeds(const QDir& root)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return false;
    const Bitmap colour = patterned(16, 12, 24);
    const Bitmap grey = patterned(16, 12, 8);
    const Bitmap alpha = patterned(16, 12, 32);
    const Bitmap rgbf = deep(FIT_RGBF, 16, 12);
    const QByteArray jpeg = saved(colour.get(), FIF_JPEG);
    const QByteArray thumbnail = saved(patterned(8, 8, 24).get(), FIF_JPEG, JPEG_BASELINE);
    const QByteArray tiff = saved(colour.get(), FIF_TIFF, TIFF_NONE);

    Bitmap withProfile(FreeImage_Clone(colour.get()));
    QByteArray profile(132, '\0');
    profile.replace(0, 4, bigEndian(132));
    profile.replace(36, 4, "acsp");
    FreeImage_CreateICCProfile(withProfile.get(), profile.data(), long(profile.size()));

    QByteArray photoshopResources;
    {
        const QByteArray header = bigEndian(1) + bigEndian(8) + bigEndian(8) + bigEndian(24) + bigEndian(24 * 8) +
                                  bigEndian(quint32(thumbnail.size())) + bigEndian(24, 2) + bigEndian(1, 2);
        const QByteArray resource = header + thumbnail + QByteArray(thumbnail.size() & 1, '\0');
        photoshopResources =
            QByteArray("8BIM\x04\x0c\0\0", 8) + bigEndian(quint32(header.size() + thumbnail.size())) + resource;
    }

    QByteArray pcd(0x30000, '\0');
    pcd += QByteArray(768 * 512 * 3 / 2, '\x80');
    // The ImageBuffer target names an input by its length; 8 more than a multiple of 23 is .pcd,
    // the only way to a format that has no signature.
    pcd += QByteArray((8 - pcd.size() % 23 + 23) % 23, '\x80');

    struct Seed
    {
        QString name;
        QByteArray bytes;
        bool transfer; // found by its contents, so a camera transfer reaches its decoder too
    };
    const Seed seeds[] = {
        {"jpeg-exif-thumbnail.jpg", jpegWithSegment(jpeg, jpegSegment(0xe1, exifWithThumbnail(thumbnail))), true},
        {"jpeg-jfxx-thumbnail.jpg", jpegWithSegment(jpeg, jpegSegment(0xe0, QByteArray("JFXX\0\x10", 6) + thumbnail)),
         true},
        {"jpeg-progressive.jpg", saved(colour.get(), FIF_JPEG, JPEG_PROGRESSIVE), true},
        {"jpeg-grey.jpg", saved(grey.get(), FIF_JPEG, JPEG_QUALITYGOOD), true},
        {"jpeg-arithmetic.jpg", arithmeticJpeg(64, 48), true},
        {"tiff-exif-page.tif", tiffWithExif(), true},
        {"tiff-sub-directory.tif", CraftedTiff::subDirectoryThumbnailOf(8), true},
        {"tiff-photoshop-jpeg-thumbnail.tif",
         tiffPage({toBlob(34377, 7, quint32(photoshopResources.size()), 0)}, photoshopResources, 0), true},
        {"tiff-icc-profile.tif", saved(withProfile.get(), FIF_TIFF, TIFF_LZW), true},
        {"tiff-lzw.tif", saved(colour.get(), FIF_TIFF, TIFF_LZW), true},
        {"tiff-deflate.tif", saved(alpha.get(), FIF_TIFF, TIFF_DEFLATE), true},
        {"tiff-adobe-deflate.tif", saved(grey.get(), FIF_TIFF, TIFF_ADOBE_DEFLATE), true},
        {"tiff-packbits.tif", saved(colour.get(), FIF_TIFF, TIFF_PACKBITS), true},
        {"tiff-jpeg.tif", saved(colour.get(), FIF_TIFF, TIFF_JPEG), true},
        {"tiff-16bit-rgb.tif", saved(deep(FIT_RGB16, 16, 12).get(), FIF_TIFF, TIFF_NONE), true},
        {"tiff-float.tif", saved(deep(FIT_FLOAT, 16, 12).get(), FIF_TIFF, TIFF_NONE), true},
        {"tiff-tiles.tif",
         byTiffcp(folder, tiff,
                  {QStringLiteral("-t"), QStringLiteral("-w"), QStringLiteral("16"), QStringLiteral("-l"),
                   QStringLiteral("16")}),
         true},
        {"tiff-planar.tif", byTiffcp(folder, tiff, {QStringLiteral("-p"), QStringLiteral("separate")}), true},
        {"tiff-planar-tiles-lzw.tif",
         byTiffcp(folder, tiff,
                  {QStringLiteral("-p"), QStringLiteral("separate"), QStringLiteral("-t"), QStringLiteral("-w"),
                   QStringLiteral("16"), QStringLiteral("-l"), QStringLiteral("16"), QStringLiteral("-c"),
                   QStringLiteral("lzw")}),
         true},
        {"raw-tiff-naming-a-camera.cr2",
         tiffPage({toBlob(271, 2, 6, 0), field(272, 2, 4, 0x00333344)}, QByteArray("Canon\0", 6), 0), true},
        {"raw-tiff-dng.tif", tiffPage({field(50706, 1, 4, 0x00000401)}), true},
        {"raw-fujifilm.raw", QByteArray("FUJIFILMCCD-RAW 0201FF383501", 28) + QByteArray(100, '\0'), true},
        {"raw-dng-preview-exif-thumbnail.dng",
         CraftedTiff::dngWithPreview(jpegWithSegment(jpeg, jpegSegment(0xe1, exifWithThumbnail(thumbnail))), 16), true},
        {"mng-holding-a-png.mng", mngOf(saved(colour.get(), FIF_PNG).mid(8)), true},
        {"mng-holding-a-jng.mng", mngOf(jngChunks(16, 12, jpeg, false)), true},
        {"mng-holding-a-jng-with-alpha.mng", mngOf(jngChunks(16, 12, jpeg, true)), true},
        {"png-16bit-rgba.png", saved(deep(FIT_RGBA16, 16, 12).get(), FIF_PNG), true},
        {"pbm-plain.pbm", pnm(1), true},
        {"pgm-plain.pgm", pnm(2), true},
        {"ppm-plain.ppm", pnm(3), true},
        {"pbm-raw.pbm", pnm(4), true},
        {"pgm-raw.pgm", pnm(5), true},
        {"ppm-raw.ppm", pnm(6), true},
        {"exr-none.exr", saved(rgbf.get(), FIF_EXR, EXR_NONE), true},
        {"exr-rle.exr", exrCompressedAs(saved(rgbf.get(), FIF_EXR, EXR_NONE), 1), true},
        {"exr-zip.exr", saved(rgbf.get(), FIF_EXR, EXR_ZIP), true},
        {"exr-piz-half.exr", saved(rgbf.get(), FIF_EXR, EXR_PIZ), true},
        {"exr-b44-half.exr", saved(rgbf.get(), FIF_EXR, EXR_B44), true},
        {"pict-8bit-packed.pct", pictGrey(16, 12), true},
        {"pict-jpeg-exif-thumbnail.pct",
         pictHoldingJpeg(jpegWithSegment(jpeg, jpegSegment(0xe1, exifWithThumbnail(thumbnail)))), false},
        {"pcd-base-image.pcd", pcd, false},
        {"sgi-runs.sgi", sgi(16, 12, 3, true), true},
        {"sgi-verbatim.sgi", sgi(16, 12, 3, false), true},
        {"pcx-24bit-runs.pcx", pcx(16, 12), true},
        {"hdr-runs.hdr", saved(rgbf.get(), FIF_HDR), true},
        {"hdr-flat.hdr", saved(deep(FIT_RGBF, 5, 4).get(), FIF_HDR), true},
        {"ras-plain.ras", sunRaster(15, 6, false), true},
        {"ras-runs.ras", sunRaster(15, 6, true), true},
        {"ras-32bit-alpha.ras", sunRasterWithAlpha(15, 6), true},
        {"tga-runs.tga", saved(colour.get(), FIF_TARGA, TARGA_SAVE_RLE), true},
        {"tga-8bit.tga", saved(grey.get(), FIF_TARGA), true},
        {"bmp-rle8-by-freeimage.bmp", saved(grey.get(), FIF_BMP, BMP_SAVE_RLE), true},
        {"bmp-rle8.bmp", bmp(40, 16, 12, 8, 1, bmpRuns(16, 12, 8)), true},
        {"bmp-rle4.bmp", bmp(40, 16, 12, 4, 2, bmpRuns(16, 12, 4)), true},
        {"bmp-v5-24bit.bmp", bmp(124, 5, 3, 24, 0, QByteArray(3 * 16, '\x5a')), true},
        {"bmp-v5-rle8.bmp", bmp(124, 16, 12, 8, 1, bmpRuns(16, 12, 8)), true},
        {"jpeg2000.j2k", byConvert("j2k"), true},
        {"jpeg2000.jp2", byConvert("jp2"), true},
        {"psd.psd", saved(colour.get(), FIF_PSD), true},
    };
    std::vector<Seed> all(std::begin(seeds), std::end(seeds));
    const QList<std::pair<QString, QByteArray>> kinds = tiffKinds(folder);
    bool written = !kinds.isEmpty();
    if (kinds.isEmpty())
        std::fprintf(stderr, "make_seeds: tiff_kinds.py wrote no TIFFs\n");
    for (const auto& [name, bytes] : kinds)
        all.push_back({name, bytes, true});
    const QList<Seed> more = {
        {QStringLiteral("tiff-cmyk.tif"), tiffByConvert({QStringLiteral("-colorspace"), QStringLiteral("CMYK")}), true},
        {QStringLiteral("tiff-lab.tif"), tiffByConvert({QStringLiteral("-colorspace"), QStringLiteral("Lab")}), true},
        {QStringLiteral("tiff-ycbcr-jpeg-tiles.tif"),
         byTiffcp(folder, tiff,
                  {QStringLiteral("-c"), QStringLiteral("jpeg"), QStringLiteral("-t"), QStringLiteral("-w"),
                   QStringLiteral("16"), QStringLiteral("-l"), QStringLiteral("16")}),
         true},
        {QStringLiteral("tiff-zstd-no-floor.tif"), tiffOfCompression(50000, 8, 1), true},
        {QStringLiteral("tiff-lzma-no-floor.tif"), tiffOfCompression(34925, 8, 1), true},
        {QStringLiteral("tiff-webp-no-floor.tif"), tiffOfCompression(50001, 8, 3), true},
        {QStringLiteral("tiff-pixarlog-no-floor.tif"), tiffOfCompression(32909, 8, 1), true},
        {QStringLiteral("tiff-lerc-no-floor.tif"), tiffOfCompression(34887, 8, 1), true},
        {QStringLiteral("tiff-unknown-compression.tif"), tiffOfCompression(40000, 8, 1), true},
        {QStringLiteral("tiff-zstd-2bit-rgb.tif"), tiffOfCompression(50000, 2, 3), true},
    };
    for (const Seed& seed : more)
        all.push_back(seed);
    written &= root.mkpath(QStringLiteral("ImageBuffer")) && root.mkpath(QStringLiteral("DriverTransfer"));
    for (const auto& seed : all) {
        if (seed.bytes.isEmpty()) {
            std::fprintf(stderr, "make_seeds: no bytes for %s\n", qPrintable(seed.name));
            written = false;
            continue;
        }
        const QString& name = seed.name;
        QFile file(root.filePath(QStringLiteral("ImageBuffer/") + name));
        written &= file.open(QIODevice::WriteOnly) && file.write(seed.bytes) == seed.bytes.size();
        if (!seed.transfer)
            continue;
        QFile transfer(root.filePath(QStringLiteral("DriverTransfer/structure-") + name));
        const QByteArray picture = QByteArray(1, '\x02') + seed.bytes; // the encoded-picture road
        written &= transfer.open(QIODevice::WriteOnly) && transfer.write(picture) == picture.size();
    }
    return written;
}
