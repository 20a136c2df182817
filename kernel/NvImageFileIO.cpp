#include "NvImageFileIO.h"

#include <FreeImage.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "NvImage.h"
#include "NvMetadataPacket.h"

namespace {

const char* const PACKET_KEY = "XMLPacket";

QString tr(const char* text)
{
    return QCoreApplication::translate("NvPhotoEditor", text);
}

void fillError(NvAppError& error, const QString& location, const QString& message)
{
    error.setError(NvAppError::CAT_ERROR, 0, 0, nullptr, location, QStringLiteral("NvPhotoEditor"), message);
}

// Whether a buffer of rows of `bitsPerPixel` pixels padded to 4 bytes reaches the cap: by default
// the decoded image's, of 24-bit pixels. A header may claim up to 2^32 - 1 in each direction, whose
// product no 64-bit integer holds: the row is compared with the cap divided by the height instead.
bool exceedsCap(unsigned width, unsigned height, qint64 cap = NvImageFileIO::MAX_IMAGE_BYTES,
                unsigned bitsPerPixel = 24)
{
    const qint64 row = (qint64(width) * bitsPerPixel + 31) / 32 * 4;
    return height != 0 && row > (cap - 1) / qint64(height);
}

// FreeImage 3.18's Photoshop reader writes and reads outside its buffers on crafted files (found
// by fuzzing): such files are refused before they reach it.
bool decoderIsSafe(FREE_IMAGE_FORMAT format)
{
    return format != FIF_PSD;
}

// Whether the document decodes the format: those of its extension table, where the plain-text
// forms of PBM and PPM count with their binary forms (the same extension and decoder).
bool isDocumentFormat(FREE_IMAGE_FORMAT format)
{
    switch (format) {
    case FIF_BMP:
    case FIF_EXR:
    case FIF_HDR:
    case FIF_JP2:
    case FIF_JPEG:
    case FIF_MNG:
    case FIF_PBM:
    case FIF_PBMRAW:
    case FIF_PCD:
    case FIF_PCX:
    case FIF_PICT:
    case FIF_PNG:
    case FIF_PPM:
    case FIF_PPMRAW:
    case FIF_PSD:
    case FIF_RAS:
    case FIF_RAW:
    case FIF_SGI:
    case FIF_TARGA:
    case FIF_TIFF:
        return true;
    default:
        return false;
    }
}

QString formatName(FREE_IMAGE_FORMAT format)
{
    const char* name = FreeImage_GetFormatFromFIF(format);
    return name ? QString::fromLatin1(name) : QString::number(int(format));
}

// Whether `present` bytes can hold the `needed` bytes of pixels of an image of the given size.
// Images over the size cap pass: they are refused for their size, which says more.
bool holdsPixels(quint64 width, quint64 height, double needed, double present)
{
    if (width <= UINT_MAX && height <= UINT_MAX && exceedsCap(unsigned(width), unsigned(height)))
        return true;
    return present >= needed;
}

// Bounds-checked reads of the file's bytes; every checker below asks `has` before it reads.
struct Bytes
{
    const uchar* data;
    qint64 size;

    bool has(qint64 offset, qint64 count) const
    {
        return offset >= 0 && count >= 0 && offset <= size && count <= size - offset;
    }
    quint32 be16(qint64 at) const { return quint32(data[at]) << 8 | data[at + 1]; }
    quint32 be32(qint64 at) const { return be16(at) << 16 | be16(at + 2); }
    quint32 le16(qint64 at) const { return quint32(data[at + 1]) << 8 | data[at]; }
    quint32 le32(qint64 at) const { return le16(at + 2) << 16 | le16(at); }
    bool startsWith(const char* text, qint64 count, qint64 at = 0) const
    {
        return has(at, count) && std::memcmp(data + at, text, size_t(count)) == 0;
    }
};

// Camera formats of the raw decoder that announce themselves in their first bytes; the others are
// TIFF inside (see detectContent) or known by their name only.
bool hasRawSignature(const Bytes& bytes)
{
    static const struct
    {
        const char* signature;
        qint64 length;
    } signatures[] = {
        {"II\x1a\0\0\0HEAPCCDR", 14},                    // Canon CRW
        {"\0MRM", 4},                                    // Minolta MRW
        {"IIRS\x08\0\0\0", 8},                           // Olympus ORF
        {"IIRO\x08\0\0\0", 8},                           //
        {"MMOR\0\0\0\x08", 8},                           //
        {"FUJIFILMCCD-RAW ", 16},                        // Fujifilm RAF
        {"IIU\0\x18\0\0\0\x88\xe7\x74\xd8", 12},         // Panasonic and Leica RW2/RWL
        {"IIU\0\x08\0\0\0\x22\0\x01\0\x07\0\x04\0", 16}, // Panasonic and Leica RAW
        {"FOVb", 4},                                     // Sigma X3F
    };
    for (const auto& entry : signatures) {
        if (bytes.startsWith(entry.signature, entry.length))
            return true;
    }
    return false;
}

// Reads of a TIFF's fields in its byte order, for its classic or big form.
struct TiffLayout
{
    const Bytes& bytes;
    bool little;
    bool big;

    quint64 u16(qint64 at) const { return little ? bytes.le16(at) : bytes.be16(at); }
    quint64 u32(qint64 at) const { return little ? bytes.le32(at) : bytes.be32(at); }
    quint64 u64(qint64 at) const { return little ? u32(at) | u32(at + 4) << 32 : u32(at) << 32 | u32(at + 4); }
    quint64 offsetAt(qint64 at) const { return big ? u64(at) : u32(at); }
    qint64 countSize() const { return big ? 8 : 2; }
    qint64 entrySize() const { return big ? 20 : 12; }
    qint64 inlineSize() const { return big ? 8 : 4; }
    quint64 firstDirectory() const { return big ? u64(8) : u32(4); }
};

// Bytes per value of a TIFF field type; 0 for types that readers skip.
qint64 tiffTypeSize(quint64 type)
{
    static const qint64 sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
    return type < sizeof(sizes) / sizeof(sizes[0]) ? sizes[type] : 0;
}

// Entry `index` of the directory whose entries start at `first`: its tag, the size of its type, its
// count and where its value or the offset of its value stands.
struct TiffEntry
{
    quint64 tag;
    qint64 typeSize;
    quint64 count;
    qint64 valueField;
};

TiffEntry tiffEntry(const TiffLayout& tiff, qint64 first, quint64 index)
{
    const qint64 entry = first + qint64(index) * tiff.entrySize();
    return {tiff.u16(entry), tiffTypeSize(tiff.u16(entry + 2)), tiff.big ? tiff.u64(entry + 4) : tiff.u32(entry + 4),
            entry + (tiff.big ? 12 : 8)};
}

const quint64 TIFF_WIDTH = 256;
const quint64 TIFF_HEIGHT = 257;
const quint64 TIFF_BITS_PER_SAMPLE = 258;
const quint64 TIFF_COMPRESSION = 259;
const quint64 TIFF_PHOTOMETRIC = 262;
const quint64 TIFF_MAKE = 271;
const quint64 TIFF_STRIP_OFFSETS = 273;
const quint64 TIFF_SAMPLES_PER_PIXEL = 277;
const quint64 TIFF_STRIP_BYTE_COUNTS = 279;
const quint64 TIFF_PLANAR_CONFIGURATION = 284;
const quint64 TIFF_TILE_OFFSETS = 324;
const quint64 TIFF_TILE_BYTE_COUNTS = 325;
const quint64 TIFF_SUB_DIRECTORIES = 330;
const quint64 TIFF_SAMPLE_FORMAT = 339;
const quint64 TIFF_EXIF_DIRECTORY = 34665;
const quint64 TIFF_GPS_DIRECTORY = 34853;
const quint64 TIFF_DNG_VERSION = 50706;

bool tiffLayout(const Bytes& bytes, bool& little, bool& big)
{
    if (!bytes.has(0, 8))
        return false;
    little = bytes.data[0] == 'I';
    const quint32 magic = little ? bytes.le16(2) : bytes.be16(2);
    big = magic == 43;
    return (bytes.startsWith("II", 2) || bytes.startsWith("MM", 2)) && (magic == 42 || (big && bytes.has(0, 16)));
}

// How many times its size a TIFF's compressed piece can expand to: deflate 1032 times, PackBits
// 64 times (a run of 128 bytes in 2). Other compressions are left to the decoder: 0.
double tiffExpansion(quint64 compression)
{
    switch (compression) {
    case 1:
        return 1.0;
    case 8:
    case 32946:
        return 1032.0;
    case 32773:
        return 64.0;
    default:
        return 0.0;
    }
}

// FreeImage 3.18's TIFF reader copies samples in whole bytes by the pixel layout it picks, and Debian
// builds it with assertions: it aborts the program on samples of fewer than 8 bits that come more
// than one a pixel or in planes (a copy of 0 bytes), on CMYK of floating-point samples, and on two
// 8-bit inks in planes; it writes through a palette it never made for palette indices that are not
// unsigned integers (found by fuzzing). None of these is read correctly by it, so none reaches it.
bool sampleLayoutDecodable(quint64 bits, quint64 samples, quint64 planar, quint64 photometric, quint64 sampleFormat)
{
    const quint64 PALETTE = 3;
    const quint64 CMYK = 5;
    const quint64 UNSIGNED = 1;
    const quint64 FLOATING_POINT = 3;
    if (bits < 8 && (samples > 1 || planar == 2))
        return false;
    if (photometric == CMYK && (sampleFormat == FLOATING_POINT || (bits == 8 && samples == 2 && planar == 2)))
        return false;
    return photometric != PALETTE || sampleFormat == UNSIGNED;
}

// Walks the directory at `offset`: every entry inside the data, every value that does not fit in
// its entry inside the data, and, for the image's strips or tiles, every piece inside the data.
// With `wholePixels`, the pieces together must also hold the pixels the directory states (strips
// and tiles cover at least the image): uncompressed in full, compressed within the largest
// expansion of their compression; the decoder would fill the missing rows. Reports whether the
// directory holds a camera maker or a DNG version, the EXIF and GPS directories it points to and,
// in `decodable`, whether FreeImage has a way to read its samples (see sampleLayoutDecodable). As
// the decoder does, the first of repeated tags counts.
bool tiffDirectoryFits(const TiffLayout& tiff, quint64 offset, bool wholePixels, bool& namesCamera,
                       QList<quint64>* subDirectories, bool* decodable = nullptr)
{
    const Bytes& bytes = tiff.bytes;
    if (offset > quint64(bytes.size) || !bytes.has(qint64(offset), tiff.countSize()))
        return false;
    const quint64 entries = tiff.big ? tiff.u64(qint64(offset)) : tiff.u16(qint64(offset));
    const qint64 first = qint64(offset) + tiff.countSize();
    if (entries > quint64(bytes.size) / quint64(tiff.entrySize()) ||
        !bytes.has(first, qint64(entries) * tiff.entrySize() + tiff.inlineSize()))
        return false;

    struct Values
    {
        quint64 count = 0;
        qint64 at = -1;
        qint64 size = 0;
    } pieceOffsets, pieceSizes, width, height, bits, compression, photometric, samples, planar, sampleFormat;
    const std::pair<quint64, Values*> keptTags[] = {{TIFF_STRIP_OFFSETS, &pieceOffsets},
                                                    {TIFF_TILE_OFFSETS, &pieceOffsets},
                                                    {TIFF_STRIP_BYTE_COUNTS, &pieceSizes},
                                                    {TIFF_TILE_BYTE_COUNTS, &pieceSizes},
                                                    {TIFF_WIDTH, &width},
                                                    {TIFF_HEIGHT, &height},
                                                    {TIFF_BITS_PER_SAMPLE, &bits},
                                                    {TIFF_COMPRESSION, &compression},
                                                    {TIFF_PHOTOMETRIC, &photometric},
                                                    {TIFF_SAMPLES_PER_PIXEL, &samples},
                                                    {TIFF_PLANAR_CONFIGURATION, &planar},
                                                    {TIFF_SAMPLE_FORMAT, &sampleFormat}};
    auto kept = [&keptTags](quint64 tag) -> Values* {
        for (const auto& [keptTag, values] : keptTags)
            if (keptTag == tag)
                return values;
        return nullptr;
    };
    for (quint64 i = 0; i < entries; ++i) {
        const auto [tag, typeSize, count, valueField] = tiffEntry(tiff, first, i);
        if (typeSize == 0)
            continue;
        if (count > quint64(bytes.size) / quint64(typeSize) + 1)
            return false;
        const qint64 length = qint64(count) * typeSize;
        qint64 at = valueField;
        if (length > tiff.inlineSize()) {
            const quint64 valueOffset = tiff.offsetAt(valueField);
            if (valueOffset > quint64(bytes.size) || !bytes.has(qint64(valueOffset), length))
                return false;
            at = qint64(valueOffset);
        }
        if (tag == TIFF_MAKE || tag == TIFF_DNG_VERSION)
            namesCamera = true;
        else if (Values* values = kept(tag); values && values->at < 0)
            *values = {count, at, typeSize};
        else if (subDirectories && (tag == TIFF_EXIF_DIRECTORY || tag == TIFF_GPS_DIRECTORY) && count == 1)
            subDirectories->append(typeSize == 8 ? tiff.u64(at) : typeSize == 4 ? tiff.u32(at) : tiff.u16(at));
    }

    auto value = [&](const Values& values, quint64 index) {
        const qint64 at = values.at + qint64(index) * values.size;
        return values.size == 8   ? tiff.u64(at)
               : values.size == 4 ? tiff.u32(at)
               : values.size == 2 ? tiff.u16(at)
                                  : bytes.data[at];
    };
    auto firstValue = [&](const Values& values, quint64 absent) {
        return values.count > 0 ? value(values, 0) : absent;
    };
    if (decodable)
        *decodable = sampleLayoutDecodable(firstValue(bits, 1), firstValue(samples, 1), firstValue(planar, 1),
                                           firstValue(photometric, 0), firstValue(sampleFormat, 1));
    const quint64 pieces = qMin(pieceOffsets.count, pieceSizes.count);
    double present = 0.0;
    for (quint64 i = 0; i < pieces; ++i) {
        const quint64 start = value(pieceOffsets, i);
        const quint64 length = value(pieceSizes, i);
        if (start > quint64(bytes.size) || length > quint64(bytes.size) - start)
            return false;
        present += double(length);
    }
    // Without byte counts the decoder takes the pieces to run to the end of the data.
    if (pieceSizes.count == 0)
        present = double(bytes.size);
    // Subsampled YCbCr stores fewer samples than pixels: left to the decoder.
    const double expansion = firstValue(photometric, 0) == 6 ? 0.0 : tiffExpansion(firstValue(compression, 1));
    if (!wholePixels || width.count == 0 || height.count == 0 || expansion == 0.0)
        return true;
    // The sizes stay integers for the cap: a BigTIFF's may not survive the way through a double.
    const quint64 columnCount = firstValue(width, 0);
    const quint64 rowCount = firstValue(height, 0);
    const double columns = double(columnCount);
    const double rows = double(rowCount);
    const double sampleBits = double(firstValue(bits, 1));
    const double perPixel = double(firstValue(samples, 1));
    const double needed = firstValue(planar, 1) == 2 ? perPixel * rows * std::ceil(columns * sampleBits / 8.0)
                                                     : rows * std::ceil(columns * sampleBits * perPixel / 8.0);
    return holdsPixels(columnCount, rowCount, needed, present * expansion + (expansion > 1.0 ? 65536.0 : 0.0));
}

// The first directory (the image FreeImage reads) and its EXIF and GPS directories. A pointer to
// a directory outside the data is left alone: the decoder skips such metadata and reads the image.
// `wholePixels` as for tiffDirectoryFits: a camera's raw file is judged by its own decoder.
bool tiffFits(const Bytes& bytes, bool wholePixels, bool& namesCamera)
{
    namesCamera = false;
    bool little = false;
    bool big = false;
    if (!tiffLayout(bytes, little, big))
        return false;
    const TiffLayout tiff{bytes, little, big};
    QList<quint64> subDirectories;
    if (!tiffDirectoryFits(tiff, tiff.firstDirectory(), wholePixels, namesCamera, &subDirectories))
        return false;
    bool ignored = false;
    for (quint64 offset : subDirectories) {
        if (offset < quint64(bytes.size) && !tiffDirectoryFits(tiff, offset, false, ignored, nullptr))
            return false;
    }
    return true;
}

// The directories FreeImage reads besides the first, as its thumbnail: the next one when the first
// points to EXIF data, and the first of its sub-directories. The first directory has been walked
// (tiffFits): its entries and values lie inside the data.
QList<quint64> tiffThumbnailDirectories(const TiffLayout& tiff)
{
    const quint64 offset = tiff.firstDirectory();
    const quint64 entries = tiff.big ? tiff.u64(qint64(offset)) : tiff.u16(qint64(offset));
    const qint64 first = qint64(offset) + tiff.countSize();
    QList<quint64> thumbnails;
    for (quint64 i = 0; i < entries; ++i) {
        const auto [tag, typeSize, count, valueField] = tiffEntry(tiff, first, i);
        if (tag == TIFF_EXIF_DIRECTORY) {
            thumbnails.append(tiff.offsetAt(first + qint64(entries) * tiff.entrySize()));
        } else if (tag == TIFF_SUB_DIRECTORIES && count > 0 && (typeSize == 4 || typeSize == 8)) {
            const qint64 at =
                qint64(count) * typeSize > tiff.inlineSize() ? qint64(tiff.offsetAt(valueField)) : valueField;
            thumbnails.append(typeSize == 8 ? tiff.u64(at) : tiff.u32(at));
        }
    }
    return thumbnails;
}

// Whether FreeImage can read the samples of the TIFF's first directory (the image it reads) and of
// those it reads as its thumbnail.
bool tiffSamplesDecodable(const Bytes& bytes)
{
    bool little = false;
    bool big = false;
    if (!tiffLayout(bytes, little, big))
        return true;
    const TiffLayout tiff{bytes, little, big};
    const QList<quint64> directories = QList<quint64>{tiff.firstDirectory()} + tiffThumbnailDirectories(tiff);
    for (quint64 offset : directories) {
        bool namesCamera = false;
        bool decodable = true;
        if (offset != 0 && offset < quint64(bytes.size))
            tiffDirectoryFits(tiff, offset, false, namesCamera, nullptr, &decodable);
        if (!decodable)
            return false;
    }
    return true;
}

// PNG and MNG: every chunk inside the data. For PNG, the compressed pixels must also be able to
// hold the image the header states: deflate expands at most 1032 times.
bool pngChunksFit(const Bytes& bytes, bool png)
{
    qint64 at = 8;
    qint64 compressed = 0;
    quint64 width = 0;
    quint64 height = 0;
    double imageBytes = 0.0;
    while (bytes.has(at, 8)) {
        const quint32 length = bytes.be32(at);
        if (length > 0x7fffffffu || !bytes.has(at + 8, qint64(length) + 4))
            return false;
        const uchar* type = bytes.data + at + 4;
        if (png && std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
            static const int samples[] = {1, 0, 3, 1, 2, 0, 4};
            const quint32 colourType = bytes.data[at + 17];
            const int perPixel = colourType < 7 ? samples[colourType] : 0;
            width = bytes.be32(at + 8);
            height = bytes.be32(at + 12);
            imageBytes = double(width) * double(height) * perPixel * bytes.data[at + 16] / 8.0;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            compressed += length;
        }
        at += qint64(length) + 12;
        if (std::memcmp(type, "IEND", 4) == 0 || std::memcmp(type, "MEND", 4) == 0)
            break;
    }
    return !png || holdsPixels(width, height, imageBytes, double(compressed) * 1032.0 + 65536.0);
}

// The fewest bits a JPEG's Huffman-coded scans can spend on each 8 x 8 block of a component: a
// sequential scan codes at least a DC difference and an end of block, a progressive image at least
// the DC difference of its first scan. 0 where no such floor holds (arithmetic coding, lossless and
// differential frames, which the decoder refuses or judges itself).
int jpegBitsPerBlock(uchar frameMarker)
{
    return frameMarker == 0xc0 || frameMarker == 0xc1 ? 2 : frameMarker == 0xc2 ? 1 : 0;
}

// The 8 x 8 blocks of the frame header's components (no padding to whole coding units: a floor).
double jpegBlocks(const Bytes& bytes, qint64 header, qint64 length)
{
    const double height = bytes.be16(header + 3);
    const double width = bytes.be16(header + 5);
    const int components = bytes.data[header + 7];
    if (length < 8 + 3 * components)
        return 0.0;
    int maxH = 1, maxV = 1;
    for (int i = 0; i < components; ++i) {
        const uchar sampling = bytes.data[header + 9 + 3 * i];
        maxH = qMax(maxH, sampling >> 4);
        maxV = qMax(maxV, sampling & 0x0f);
    }
    double blocks = 0.0;
    for (int i = 0; i < components; ++i) {
        const uchar sampling = bytes.data[header + 9 + 3 * i];
        blocks += std::ceil(std::ceil(width * (sampling >> 4) / maxH) / 8.0) *
                  std::ceil(std::ceil(height * (sampling & 0x0f) / maxV) / 8.0);
    }
    return blocks;
}

// JPEG: every marker segment inside the data, those of later scans included (the entropy-coded
// data between them is skipped as a decoder does: stuffed zero bytes and restart markers), and the
// end-of-image marker after them: without it the data was cut short, and the decoder would fill
// the missing rows with grey. It does the same when the scans end early, so their coded bytes must
// also reach the fewest bits the frame's blocks can take.
bool jpegSegmentsFit(const Bytes& bytes)
{
    qint64 at = 2;
    uchar frameMarker = 0;
    quint64 frameWidth = 0;
    quint64 frameHeight = 0;
    double blocks = 0.0;
    double coded = 0.0;
    while (at < bytes.size) {
        if (bytes.data[at] != 0xff) {
            ++at; // stray bytes: a decoder skips them to the next marker
            continue;
        }
        while (at < bytes.size && bytes.data[at] == 0xff)
            ++at;
        if (at >= bytes.size)
            break;
        const uchar marker = bytes.data[at++];
        if (marker == 0x00 || marker == 0x01 || marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7))
            continue;
        if (marker == 0xd9)
            return holdsPixels(frameWidth, frameHeight, blocks * jpegBitsPerBlock(frameMarker), coded * 8.0);
        const qint64 length = bytes.has(at, 2) ? bytes.be16(at) : 0;
        if (length < 2 || !bytes.has(at, length))
            return false;
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame && frameMarker == 0 && length >= 8) {
            frameMarker = marker;
            frameHeight = bytes.be16(at + 3);
            frameWidth = bytes.be16(at + 5);
            blocks = jpegBlocks(bytes, at, length);
        }
        at += length;
        const qint64 scanStart = at;
        while (marker == 0xda && at + 1 < bytes.size) {
            const void* next = std::memchr(bytes.data + at, 0xff, size_t(bytes.size - at - 1));
            if (!next) {
                at = bytes.size;
                break;
            }
            at = static_cast<const uchar*>(next) - bytes.data;
            const uchar following = bytes.data[at + 1];
            if (following != 0x00 && (following < 0xd0 || following > 0xd7))
                break;
            at += 2;
        }
        if (marker == 0xda)
            coded += double(at - scanStart);
    }
    return false;
}

// BMP: headers and palette inside the data, and the pixels of an uncompressed image.
bool bmpFits(const Bytes& bytes)
{
    if (!bytes.has(0, 18))
        return false;
    const qint64 headerSize = bytes.le32(14);
    if (!bytes.has(14, headerSize) || headerSize < 12)
        return false;
    qint64 width = 0;
    qint64 height = 0;
    quint32 bitsPerPixel = 0;
    quint32 compression = 0;
    qint64 colours = 0;
    qint64 entrySize = 4;
    if (headerSize == 12) {
        width = bytes.le16(18);
        height = bytes.le16(20);
        bitsPerPixel = bytes.le16(24);
        entrySize = 3;
    } else if (headerSize >= 40) {
        width = qint32(bytes.le32(18));
        height = qAbs(qint64(qint32(bytes.le32(22))));
        bitsPerPixel = bytes.le16(28);
        compression = bytes.le32(30);
        colours = bytes.le32(46);
    } else {
        return true; // OS/2 variants: the decoder judges them
    }
    if (colours == 0 && bitsPerPixel <= 8)
        colours = qint64(1) << bitsPerPixel;
    if (!bytes.has(14 + headerSize, bitsPerPixel <= 8 ? colours * entrySize : 0))
        return false;
    const qint64 pixels = qMax(qint64(bytes.le32(10)), 14 + headerSize);
    if (compression != 0 && compression != 3)
        return true; // run-length data may end the image early by design
    const double rowBytes = std::floor((double(width) * bitsPerPixel + 31.0) / 32.0) * 4.0;
    return width >= 0 && bytes.has(pixels, 0) &&
           holdsPixels(quint64(width), quint64(height), rowBytes * double(height), double(bytes.size - pixels));
}

// PBM and PPM, plain and binary: the header's numbers, then at least one byte per sample.
bool pnmFits(const Bytes& bytes)
{
    const uchar kind = bytes.has(0, 2) ? bytes.data[1] : 0;
    qint64 at = 2;
    auto number = [&](quint64& value) {
        while (at < bytes.size && (std::isspace(bytes.data[at]) || bytes.data[at] == '#')) {
            if (bytes.data[at] == '#') {
                while (at < bytes.size && bytes.data[at] != '\n' && bytes.data[at] != '\r')
                    ++at;
            } else {
                ++at;
            }
        }
        value = 0;
        const qint64 start = at;
        while (at < bytes.size && std::isdigit(bytes.data[at]) && value < (quint64(1) << 40))
            value = value * 10 + quint64(bytes.data[at++] - '0');
        return at > start;
    };
    quint64 width = 0;
    quint64 height = 0;
    quint64 maximum = 1;
    if (!number(width) || !number(height) || ((kind == '3' || kind == '6') && !number(maximum)))
        return false;
    const double samples = double(width) * double(height) * (kind == '3' || kind == '6' ? 3.0 : 1.0);
    const double needed = kind == '4'   ? double(height) * double((width + 7) / 8)
                          : kind == '6' ? samples * (maximum > 255 ? 2 : 1)
                                        : samples;
    // The binary kinds' pixels start after the one white-space byte that ends the header.
    const qint64 separator = kind == '4' || kind == '6' ? 1 : 0;
    return holdsPixels(width, height, needed, double(bytes.size - at - separator));
}

// Targa 2.0: the 26-byte footer after the image, the 495-byte extension area it may point to, and
// the thumbnail (a width and a height byte, then its pixels) that area may point to. FreeImage
// computes its reads from these offsets without checking them (found by fuzzing).
bool targaFooterFits(const Bytes& bytes, qint64 pixelBytes)
{
    const qint64 footer = bytes.size - 26;
    if (!bytes.startsWith("TRUEVISION-XFILE.", 18, bytes.size - 18))
        return true;
    if (footer < 18)
        return false;
    const qint64 extension = bytes.le32(footer);
    if (extension == 0)
        return true;
    if (extension < 18 || extension > footer - 495)
        return false;
    const qint64 thumbnail = bytes.le32(extension + 486);
    if (thumbnail == 0)
        return true;
    return thumbnail >= 18 && thumbnail <= footer - 2 &&
           qint64(bytes.data[thumbnail]) * bytes.data[thumbnail + 1] * pixelBytes <= footer - thumbnail - 2;
}

// Targa: identification, palette and pixels; run-length packets hold at most 128 pixels.
bool targaFits(const Bytes& bytes)
{
    if (!bytes.has(0, 18))
        return false;
    const qint64 paletteBytes = bytes.data[1] == 1 ? qint64(bytes.le16(5)) * ((bytes.data[7] + 7) / 8) : 0;
    const qint64 pixelBytes = (bytes.data[16] + 7) / 8;
    const quint64 width = bytes.le16(12);
    const quint64 height = bytes.le16(14);
    const qint64 pixels = qint64(width * height);
    const uchar type = bytes.data[2];
    const qint64 needed = type >= 1 && type <= 3    ? pixels * pixelBytes
                          : type >= 9 && type <= 11 ? (pixels + 127) / 128 * (1 + pixelBytes)
                                                    : 0;
    const qint64 start = 18 + bytes.data[0] + paletteBytes;
    return bytes.has(start, 0) && holdsPixels(width, height, double(needed), double(bytes.size - start)) &&
           targaFooterFits(bytes, pixelBytes);
}

// Sun raster: palette and, uncompressed, the rows (padded to 16 bits); a run holds 256 bytes in 3.
bool rasterFits(const Bytes& bytes)
{
    if (!bytes.has(0, 32))
        return false;
    const quint64 width = bytes.be32(4);
    const quint64 height = bytes.be32(8);
    const double rowBytes = std::floor((double(width) * bytes.be32(12) + 15.0) / 16.0) * 2.0;
    const qint64 palette = bytes.be32(28);
    if (!bytes.has(32, palette))
        return false;
    const double present = double(bytes.size - 32 - palette);
    return holdsPixels(width, height, rowBytes * double(height),
                       bytes.be32(20) == 2 ? present * 256.0 / 3.0 + 256.0 : present);
}

// SGI: run-length tables and the runs they point to, or the plain channel planes.
bool sgiFits(const Bytes& bytes)
{
    if (!bytes.has(0, 512))
        return false;
    const qint64 bytesPerSample = bytes.data[3];
    const qint64 width = bytes.be16(6);
    const qint64 rows = qint64(bytes.be16(8)) * qMax<quint32>(bytes.be16(10), 1);
    if (bytes.data[2] == 0)
        return holdsPixels(quint64(width), bytes.be16(8), double(width * rows * bytesPerSample),
                           double(bytes.size - 512));
    if (!bytes.has(512, rows * 8))
        return false;
    for (qint64 row = 0; row < rows; ++row) {
        const qint64 start = bytes.be32(512 + row * 4);
        const qint64 length = bytes.be32(512 + rows * 4 + row * 4);
        if (!bytes.has(start, length))
            return false;
    }
    return true;
}

// JPEG 2000: every top-level box inside the data.
bool jp2BoxesFit(const Bytes& bytes)
{
    qint64 at = 0;
    while (bytes.has(at, 8)) {
        quint64 length = bytes.be32(at);
        if (length == 0)
            return true; // the last box runs to the end
        if (length == 1) {
            if (!bytes.has(at, 16))
                return false;
            length = quint64(bytes.be32(at + 8)) << 32 | bytes.be32(at + 12);
        }
        if (length < 8 || length > quint64(bytes.size - at))
            return false;
        at += qint64(length);
    }
    return true;
}

// PICT: after its 522-byte header the decoder skips zero bytes up to the version opcode, and at
// the end of the data it would wait for one forever (found by fuzzing).
bool pictVersionPresent(const Bytes& bytes)
{
    for (qint64 at = 522; at < bytes.size; ++at) {
        if (bytes.data[at] != 0)
            return true;
    }
    return false;
}

// Whether the lengths and sizes that the data states fit in the data, checked before any decoder
// allocates by them. Formats not listed have no such lengths or their decoders check them.
bool statedSizesFit(FREE_IMAGE_FORMAT format, const Bytes& bytes)
{
    bool namesCamera = false;
    switch (format) {
    case FIF_PNG:
        return pngChunksFit(bytes, true);
    case FIF_MNG:
        return pngChunksFit(bytes, false);
    case FIF_JPEG:
        return jpegSegmentsFit(bytes);
    case FIF_TIFF:
        return tiffFits(bytes, true, namesCamera);
    case FIF_BMP:
        return bmpFits(bytes);
    case FIF_PBM:
    case FIF_PBMRAW:
    case FIF_PPM:
    case FIF_PPMRAW:
        return pnmFits(bytes);
    case FIF_TARGA:
        return targaFits(bytes);
    case FIF_RAS:
        return rasterFits(bytes);
    case FIF_SGI:
        return sgiFits(bytes);
    case FIF_JP2:
        return jp2BoxesFit(bytes);
    case FIF_PICT:
        return pictVersionPresent(bytes);
    default:
        return true;
    }
}

// FreeImage registers one check for all six portable-anymap kinds: the second byte tells them apart.
FREE_IMAGE_FORMAT pnmKind(const Bytes& bytes)
{
    static const FREE_IMAGE_FORMAT kinds[] = {FIF_PBM, FIF_PGM, FIF_PPM, FIF_PBMRAW, FIF_PGMRAW, FIF_PPMRAW};
    const int kind = bytes.has(0, 2) ? bytes.data[1] - '1' : -1;
    return kind >= 0 && kind < 6 ? kinds[kind] : FIF_UNKNOWN;
}

// The format by the contents: FreeImage's own signature checks, in its order, except the raw
// decoder's, which builds a decoder object. That one runs only for TIFF data naming a camera (as
// most camera formats are TIFF inside) and is replaced by the raw formats' signatures otherwise.
FREE_IMAGE_FORMAT detectContent(FIMEMORY* stream, const Bytes& bytes)
{
    const int count = FreeImage_GetFIFCount();
    for (int i = 0; i < count; ++i) {
        const FREE_IMAGE_FORMAT format = FREE_IMAGE_FORMAT(i);
        if (format == FIF_RAW)
            continue;
        FreeImage_SeekMemory(stream, 0, SEEK_SET);
        if (!FreeImage_ValidateFromMemory(format, stream))
            continue;
        if (format == FIF_PBM) // the first of the six takes them all
            return pnmKind(bytes);
        bool namesCamera = false;
        if (format == FIF_TIFF && tiffFits(bytes, false, namesCamera) && namesCamera) {
            FreeImage_SeekMemory(stream, 0, SEEK_SET);
            if (FreeImage_ValidateFromMemory(FIF_RAW, stream))
                return FIF_RAW;
        }
        return format;
    }
    return hasRawSignature(bytes) ? FIF_RAW : FIF_UNKNOWN;
}

void logCutShort(FREE_IMAGE_FORMAT format)
{
    NvAppError::logError(QStringLiteral("%1 image refused: a stated length or size runs past the end of the data.")
                             .arg(formatName(format)));
}

// The format the document decodes the bytes with: by content, else by `byName`; FIF_UNKNOWN with
// a log line when the document must not decode them.
FREE_IMAGE_FORMAT chooseFormat(FIMEMORY* stream, const Bytes& bytes, FREE_IMAGE_FORMAT byName, bool& unknown)
{
    FREE_IMAGE_FORMAT format = detectContent(stream, bytes);
    if (format == FIF_UNKNOWN)
        format = byName;
    unknown = format == FIF_UNKNOWN;
    if (unknown)
        return FIF_UNKNOWN;
    if (!isDocumentFormat(format) || !decoderIsSafe(format)) {
        NvAppError::logError(
            QStringLiteral("%1 image refused: not a format the document opens.").arg(formatName(format)));
        return FIF_UNKNOWN;
    }
    if (!statedSizesFit(format, bytes)) {
        logCutShort(format);
        return FIF_UNKNOWN;
    }
    if (format == FIF_TIFF && !tiffSamplesDecodable(bytes)) {
        NvAppError::logError(QStringLiteral("TIFF image refused: its decoder has no way to read its sample layout."));
        return FIF_UNKNOWN;
    }
    return format;
}

// Pixels of deep images converted at a time: the conversion's copies stay this small, whatever the
// image's size, beside the decoded samples and the new image.
const int BAND_PIXELS = 1 << 20;

// An image of more than 8 bits per sample, or of floating-point samples, scaled to 8 bits linearly
// from its own minimum and maximum, one range over its colour channels (an alpha takes no part),
// as a new blue-green-red image; null with `error` filled for sample types it does not know.
// Not-a-number and infinite samples take no part in the range: positive infinity comes out white,
// negative infinity and not-a-number black. A flat image, whose range is empty, comes out black.
// The scaling and its range are logged.
NvImage* scaledImage(FIBITMAP* bitmap, const QString& location, NvAppError& error)
{
    int depth = -1;
    int channels = 1;
    bool unsigned32 = false;
    const char* kind = "";
    switch (FreeImage_GetImageType(bitmap)) {
    case FIT_UINT32:
        depth = CV_32S, unsigned32 = true, kind = "32-bit grey";
        break;
    case FIT_UINT16:
        depth = CV_16U, kind = "16-bit grey";
        break;
    case FIT_INT16:
        depth = CV_16S, kind = "16-bit signed grey";
        break;
    case FIT_INT32:
        depth = CV_32S, kind = "32-bit signed grey";
        break;
    case FIT_FLOAT:
        depth = CV_32F, kind = "floating-point grey";
        break;
    case FIT_DOUBLE:
        depth = CV_64F, kind = "double-precision grey";
        break;
    case FIT_RGB16:
        depth = CV_16U, channels = 3, kind = "16-bit RGB";
        break;
    case FIT_RGBA16:
        depth = CV_16U, channels = 4, kind = "16-bit RGBA";
        break;
    case FIT_RGBF:
        depth = CV_32F, channels = 3, kind = "floating-point RGB";
        break;
    case FIT_RGBAF:
        depth = CV_32F, channels = 4, kind = "floating-point RGBA";
        break;
    default:
        break;
    }
    if (depth < 0) {
        fillError(error, location, tr("Error during conversion"));
        return nullptr;
    }
    const int width = int(FreeImage_GetWidth(bitmap));
    const int height = int(FreeImage_GetHeight(bitmap));
    auto* image = new NvImage(width, height, 3, nullptr);
    if (!image->data) {
        delete image;
        fillError(error, location, tr("Image too large"));
        return nullptr;
    }
    // FreeImage keeps the bottom row first, and red first in its RGB types.
    const cv::Mat samples(height, width, CV_MAKETYPE(depth, channels), FreeImage_GetBits(bitmap),
                          FreeImage_GetPitch(bitmap));
    const int colours = channels == 1 ? 1 : 3;
    const bool floating = depth == CV_32F || depth == CV_64F;
    const double largest =
        depth == CV_32F ? double(std::numeric_limits<float>::max()) : std::numeric_limits<double>::max();
    const int bandRows = qMax(1, BAND_PIXELS / qMax(width, 1));
    // The colour samples of the rows from `first` on, one per column: the alpha dropped, unsigned
    // 32-bit samples (which no matrix type holds) as doubles.
    auto colourBand = [&](int first) {
        const cv::Mat band = samples.rowRange(first, qMin(first + bandRows, height));
        cv::Mat colour = band;
        if (channels == 4)
            cv::cvtColor(band, colour, cv::COLOR_RGBA2RGB);
        if (unsigned32) {
            band.convertTo(colour, CV_64F);
            cv::add(colour, cv::Scalar(4294967296.0), colour, band < 0);
        }
        return colour.reshape(1);
    };

    double low = 0.0, high = 0.0;
    bool found = false;
    for (int first = 0; first < height; first += bandRows) {
        const cv::Mat flat = colourBand(first);
        cv::Mat finite;
        if (floating) {
            cv::inRange(flat, cv::Scalar(-largest), cv::Scalar(largest), finite);
            if (cv::countNonZero(finite) == 0)
                continue;
        }
        double bandLow = 0.0, bandHigh = 0.0;
        cv::minMaxLoc(flat, &bandLow, &bandHigh, nullptr, nullptr, finite);
        low = found ? qMin(low, bandLow) : bandLow;
        high = found ? qMax(high, bandHigh) : bandHigh;
        found = true;
    }
    const double factor = high > low ? 255.0 / (high - low) : 0.0;
    cv::Mat pixels = image->cvMat();
    for (int first = 0; first < height; first += bandRows) {
        const cv::Mat flat = colourBand(first);
        cv::Mat levels;
        flat.convertTo(levels, CV_8U, factor, -low * factor);
        if (floating) {
            levels.setTo(255, flat > largest);
            levels.setTo(0, flat < -largest);
            levels.setTo(0, flat != flat);
        }
        cv::Mat rows;
        cv::cvtColor(levels.reshape(colours), rows, colours == 1 ? cv::COLOR_GRAY2BGR : cv::COLOR_RGB2BGR);
        cv::flip(rows, pixels.rowRange(height - first - rows.rows, height - first), 0);
    }
    NvAppError::logError(QStringLiteral("%1 image scaled to 8 bits from its range %2 to %3.")
                             .arg(QLatin1String(kind), QString::number(low), QString::number(high)));
    return image;
}

// libjpeg only warns when a scan ends before its blocks do, and FreeImage then shows the missing
// rows grey. The warning comes through FreeImage's message handler, on the decoding thread.
thread_local bool jpegEndedEarly = false;

void noteDecoderMessage(FREE_IMAGE_FORMAT format, const char* message)
{
    if (format == FIF_JPEG && message && QByteArray(message).toLower().contains("premature end"))
        jpegEndedEarly = true;
}

// FreeImage's memory streams count in 32 bits; nothing that long decodes within the size cap.
const qint64 MAX_STREAM_BYTES = qint64(0xffffffffu);

// The decoding steps that files and memory images share, on a stream over their bytes. The header
// alone is read first when the format can give it, so that the size is checked before FreeImage
// allocates the pixels.
NvImage* decode(FIMEMORY* stream, FREE_IMAGE_FORMAT format, const QString& location, QByteArray* metadata,
                qint64 maxImageBytes, NvAppError& error)
{
    auto load = [&](int flags) {
        FreeImage_SeekMemory(stream, 0, SEEK_SET);
        return FreeImage_LoadFromMemory(format, stream, flags);
    };
    auto readFailed = [&]() {
        fillError(error, location, tr("File read error"));
        NvAppError::logError(QStringLiteral("FreeImage_Load() failed."));
        return nullptr;
    };
    if (!FreeImage_FIFSupportsReading(format))
        return readFailed();

    if (FreeImage_FIFSupportsNoPixels(format)) {
        FIBITMAP* header = load(FIF_LOAD_NOPIXELS);
        if (!header)
            return readFailed();
        // The decoder's own buffer too: deep samples take up to 16 bytes a pixel before scaling.
        const unsigned width = FreeImage_GetWidth(header);
        const unsigned height = FreeImage_GetHeight(header);
        const bool refused = exceedsCap(width, height, maxImageBytes) ||
                             exceedsCap(width, height, maxImageBytes, FreeImage_GetBPP(header));
        FreeImage_Unload(header);
        if (refused) {
            fillError(error, location, tr("Image too large"));
            return nullptr;
        }
    }

    static const bool handlerSet = (FreeImage_SetOutputMessage(noteDecoderMessage), true);
    Q_UNUSED(handlerSet);
    jpegEndedEarly = false;
    FIBITMAP* bitmap = load(0);
    if (jpegEndedEarly && bitmap) {
        FreeImage_Unload(bitmap);
        logCutShort(format);
        return readFailed();
    }
    if (!bitmap || !FreeImage_HasPixels(bitmap)) {
        FreeImage_Unload(bitmap);
        return readFailed();
    }
    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    if (width < 4) {
        FreeImage_Unload(bitmap);
        fillError(error, location, tr("Image too narrow (less than 4 pixels)"));
        return nullptr;
    }
    if (exceedsCap(width, height, maxImageBytes)) {
        FreeImage_Unload(bitmap);
        fillError(error, location, tr("Image too large"));
        return nullptr;
    }
    if (metadata)
        *metadata = NvImageFileIO::findPacket(bitmap);

    if (FreeImage_GetImageType(bitmap) != FIT_BITMAP) {
        NvImage* image = scaledImage(bitmap, location, error);
        FreeImage_Unload(bitmap);
        return image;
    }
    FIBITMAP* converted = FreeImage_ConvertTo24Bits(bitmap);
    FreeImage_Unload(bitmap);
    if (!converted) {
        fillError(error, location, tr("Error during conversion"));
        return nullptr;
    }
    // The image's rows are padded to 4 bytes like FreeImage's 24-bit pitch, so FreeImage writes
    // the pixels straight into the image's buffer.
    NvImage* image = new NvImage(int(width), int(height), 3, nullptr);
    if (!image->data) {
        delete image;
        FreeImage_Unload(converted);
        fillError(error, location, tr("Image too large"));
        return nullptr;
    }
    FreeImage_ConvertToRawBits(image->data, converted, image->step, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                               FI_RGBA_BLUE_MASK, TRUE);
    FreeImage_Unload(converted);
    return image;
}

// A read-only FreeImage stream over bytes, with the format the document decodes them with.
class Source
{
public:
    Source(const Bytes& bytes, FREE_IMAGE_FORMAT byName)
    {
        if (bytes.size > 0 && bytes.size <= MAX_STREAM_BYTES)
            stream = FreeImage_OpenMemory(const_cast<BYTE*>(bytes.data), DWORD(bytes.size));
        if (stream)
            format = chooseFormat(stream, bytes, byName, unknown);
    }
    ~Source()
    {
        if (stream)
            FreeImage_CloseMemory(stream);
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    FIMEMORY* stream = nullptr;
    FREE_IMAGE_FORMAT format = FIF_UNKNOWN;
    bool unknown = true; // no format at all, as opposed to one the document refuses
};

// A file's bytes, mapped while the object lives (read in full where the file cannot be mapped).
class FileBytes
{
public:
    explicit FileBytes(const QString& path) : file(path)
    {
        if (!file.open(QIODevice::ReadOnly))
            return;
        const qint64 size = file.size();
        if (size <= 0 || size > MAX_STREAM_BYTES)
            return;
        const uchar* data = file.map(0, size);
        if (!data) {
            copy = file.readAll();
            data = reinterpret_cast<const uchar*>(copy.constData());
        }
        bytes = {data, data ? size : 0};
    }

    Bytes bytes{nullptr, 0};

private:
    QFile file;
    QByteArray copy;
};

NvImage* read(const Source& source, const QString& location, const QString& unknownMessage, QByteArray* metadata,
              qint64 maxImageBytes, NvAppError& error)
{
    if (source.format == FIF_UNKNOWN) {
        fillError(error, location, source.unknown ? unknownMessage : tr("File read error"));
        NvAppError::logError(QStringLiteral("FreeImage_Load() failed."));
        return nullptr;
    }
    return decode(source.stream, source.format, location, metadata, maxImageBytes, error);
}

} // namespace

int findImageFormat(const QString& path)
{
    static const struct
    {
        const char* extension;
        FREE_IMAGE_FORMAT format;
    } table[] = {{"bmp", FIF_BMP},   {"exr", FIF_EXR},   {"hdr", FIF_HDR},     {"jp2", FIF_JP2},  {"jpg", FIF_JPEG},
                 {"jpeg", FIF_JPEG}, {"mng", FIF_MNG},   {"pbm", FIF_PBMRAW},  {"pcd", FIF_PCD},  {"pcx", FIF_PCX},
                 {"pct", FIF_PICT},  {"pict", FIF_PICT}, {"pic", FIF_PICT},    {"png", FIF_PNG},  {"ppm", FIF_PPMRAW},
                 {"psd", FIF_PSD},   {"ras", FIF_RAS},   {"raw", FIF_RAW},     {"cr2", FIF_RAW},  {"sgi", FIF_SGI},
                 {"rgb", FIF_SGI},   {"tga", FIF_TARGA}, {"targa", FIF_TARGA}, {"tif", FIF_TIFF}, {"tiff", FIF_TIFF}};
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const auto& entry : table) {
        if (suffix == QLatin1String(entry.extension))
            return entry.format;
    }
    return FIF_UNKNOWN;
}

namespace NvImageFileIO {

FIBITMAP* genericLoader(const QString& path, int flags)
{
    const FileBytes file(path);
    const Source source(file.bytes, FREE_IMAGE_FORMAT(findImageFormat(path)));
    if (source.format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(source.format))
        return nullptr;
    return FreeImage_LoadFromMemory(source.format, source.stream, flags);
}

void freeBitmap(FIBITMAP* bitmap)
{
    FreeImage_Unload(bitmap);
}

int contentFormat(const void* data, qint64 length)
{
    const Bytes bytes{static_cast<const uchar*>(data), data ? length : 0};
    if (bytes.size <= 0 || bytes.size > MAX_STREAM_BYTES)
        return FIF_UNKNOWN;
    FIMEMORY* stream = FreeImage_OpenMemory(const_cast<BYTE*>(bytes.data), DWORD(bytes.size));
    const FREE_IMAGE_FORMAT format = stream ? detectContent(stream, bytes) : FIF_UNKNOWN;
    if (stream)
        FreeImage_CloseMemory(stream);
    return format;
}

bool isCutShort(const void* data, qint64 length)
{
    const FREE_IMAGE_FORMAT format = FREE_IMAGE_FORMAT(contentFormat(data, length));
    return format != FIF_UNKNOWN && isDocumentFormat(format) &&
           !statedSizesFit(format, Bytes{static_cast<const uchar*>(data), length});
}

NvImage* readFile(const QString& path, QByteArray& metadata, NvAppError& error, qint64 maxImageBytes)
{
    metadata.clear();
    const FileBytes file(path);
    const Source source(file.bytes, FREE_IMAGE_FORMAT(findImageFormat(path)));
    return read(source, QStringLiteral("loadImageFile()"), tr("File read error"), &metadata, maxImageBytes, error);
}

NvImage* readBuffer(const void* data, qint64 length, NvAppError& error, qint64 maxImageBytes)
{
    const Bytes bytes{static_cast<const uchar*>(data), data ? qMax<qint64>(length, 0) : 0};
    const Source source(bytes, FIF_UNKNOWN);
    return read(source, QStringLiteral("loadImageBuffer()"), tr("Unknow image format"), nullptr, maxImageBytes, error);
}

FIBITMAP* bitmapFromImage(NvImage* image)
{
    if (!image || !image->data || image->channels < 1)
        return nullptr;
    return FreeImage_ConvertFromRawBits(image->data, image->width, image->height, image->step,
                                        unsigned(8 * image->channels), FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                        FI_RGBA_BLUE_MASK, TRUE);
}

bool attachPacket(FIBITMAP* bitmap, const QByteArray& packet)
{
    FITAG* tag = FreeImage_CreateTag();
    if (!tag)
        return false;
    const DWORD length = DWORD(packet.size() + 1);
    bool attached = FreeImage_SetTagKey(tag, PACKET_KEY) && FreeImage_SetTagLength(tag, length) &&
                    FreeImage_SetTagCount(tag, length) && FreeImage_SetTagType(tag, FIDT_ASCII) &&
                    FreeImage_SetTagValue(tag, packet.constData()); // constData ends in a zero byte
    attached = attached && FreeImage_SetMetadata(FIMD_XMP, bitmap, PACKET_KEY, tag);
    FreeImage_DeleteTag(tag);
    return attached;
}

QByteArray findPacket(FIBITMAP* bitmap)
{
    if (FreeImage_GetMetadataCount(FIMD_XMP, bitmap) == 0)
        return QByteArray();
    QByteArray packet;
    FITAG* tag = nullptr;
    FIMETADATA* search = FreeImage_FindFirstMetadata(FIMD_XMP, bitmap, &tag);
    for (bool more = search != nullptr; more; more = FreeImage_FindNextMetadata(search, &tag)) {
        const char* key = FreeImage_GetTagKey(tag);
        if (!key || std::strcmp(key, PACKET_KEY) != 0 || FreeImage_GetTagType(tag) != FIDT_ASCII ||
            FreeImage_GetTagCount(tag) == 0)
            continue;
        const char* value = static_cast<const char*>(FreeImage_GetTagValue(tag));
        const qint64 length = FreeImage_GetTagLength(tag);
        // The cap is on the text; TIFF counts the closing zero byte in the tag's length.
        if (value && length <= NvMetadataPacket::MAX_PACKET_BYTES + 1) {
            const void* end = std::memchr(value, 0, size_t(length));
            const qint64 textLength = end ? static_cast<const char*>(end) - value : length;
            if (textLength <= NvMetadataPacket::MAX_PACKET_BYTES)
                packet = QByteArray(value, int(textLength));
        }
        break;
    }
    if (search)
        FreeImage_FindCloseMetadata(search);
    return packet;
}

bool genericSaver(const QString& path, FIBITMAP* bitmap)
{
    const int format = findImageFormat(path);
    if (format == FIF_UNKNOWN || !bitmap)
        return false;
    FIMEMORY* stream = FreeImage_OpenMemory();
    if (!stream)
        return false;
    bool saved = false;
    BYTE* bytes = nullptr;
    DWORD length = 0;
    if (FreeImage_SaveToMemory(FREE_IMAGE_FORMAT(format), bitmap, stream, 0) &&
        FreeImage_AcquireMemory(stream, &bytes, &length)) {
        QSaveFile file(path);
        saved = file.open(QIODevice::WriteOnly) &&
                file.write(reinterpret_cast<const char*>(bytes), qint64(length)) == qint64(length) && file.commit();
    }
    FreeImage_CloseMemory(stream);
    return saved;
}

} // namespace NvImageFileIO
