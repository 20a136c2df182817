#include "NvImageChecksFamilies.h"

#include <QList>

#include <cmath>
#include <utility>

namespace NvImageChecks {

namespace {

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
bool tiffDirectoriesFit(const Bytes& bytes, bool wholePixels, bool& namesCamera)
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
// (tiffDirectoriesFit): its entries and values lie inside the data.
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

} // namespace

bool tiffFits(const Bytes& bytes)
{
    bool namesCamera = false;
    return tiffDirectoriesFit(bytes, true, namesCamera);
}

bool tiffNamesCamera(const Bytes& bytes)
{
    bool namesCamera = false;
    return tiffDirectoriesFit(bytes, false, namesCamera) && namesCamera;
}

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

} // namespace NvImageChecks
