#include "NvImageChecksFamilies.h"

#include <QList>

#include <tiffio.h>

#include <climits>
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
const quint64 TIFF_JPEG_STREAM = 513;
const quint64 TIFF_JPEG_STREAM_LENGTH = 514;
const quint64 TIFF_YCBCR_SUBSAMPLING = 530;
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
// 64 times (a run of 128 bytes in 2), LZW 1628 times. libtiff's LZW decoders, new and old-style,
// read codes of 9 bits and more; after a clear code the k-th code emits at most k bytes (each adds
// one table entry, one byte longer than an existing one at most), and the table holds at most 4862
// entries before the next clear code, so that a run of codes decodes to at most 1627.4 bytes for
// each byte it takes. Other compressions are left to the decoder: 0.
double tiffExpansion(quint64 compression)
{
    switch (compression) {
    case 1:
        return 1.0;
    case 5:
        return 1628.0;
    case 8:
    case 32946:
        return 1032.0;
    case 32773:
        return 64.0;
    default:
        return 0.0;
    }
}

// Where the values of a tag stand in the data; the first of repeated tags counts, as in the decoder.
struct TiffValues
{
    quint64 count = 0;
    qint64 at = -1;
    qint64 size = 0;
};

// The tags of a directory that the checks read.
struct TiffDirectory
{
    TiffValues pieceOffsets, pieceSizes, width, height, bits, compression, photometric, samples, planar, sampleFormat,
        subsampling, jpegStream, jpegStreamLength;
};

quint64 tiffValue(const TiffLayout& tiff, const TiffValues& values, quint64 index)
{
    const qint64 at = values.at + qint64(index) * values.size;
    return values.size == 8   ? tiff.u64(at)
           : values.size == 4 ? tiff.u32(at)
           : values.size == 2 ? tiff.u16(at)
                              : tiff.bytes.data[at];
}

quint64 tiffValue(const TiffLayout& tiff, const TiffValues& values, quint64 index, quint64 absent)
{
    return values.count > index ? tiffValue(tiff, values, index) : absent;
}

const quint64 TIFF_OLD_JPEG = 6;
const quint64 TIFF_JPEG = 7;
const quint64 TIFF_YCBCR = 6;

// The bytes of samples the image states (strips and tiles cover at least the image). Subsampled
// YCbCr stores each h x v pixels as h x v luma samples and two chroma samples.
double tiffSampleBytes(const TiffLayout& tiff, const TiffDirectory& directory, double columns, double rows)
{
    const double bits = double(tiffValue(tiff, directory.bits, 0, 1));
    const quint64 samples = tiffValue(tiff, directory.samples, 0, 1);
    const bool planes = tiffValue(tiff, directory.planar, 0, 1) == 2;
    if (tiffValue(tiff, directory.photometric, 0, 0) == TIFF_YCBCR && !planes && samples == 3) {
        // The decoder takes subsampling by 1, 2 or 4 alone: 4, the fewest samples, stands for the others.
        auto factor = [&](quint64 index) {
            const quint64 value = tiffValue(tiff, directory.subsampling, index, 2);
            return value == 1 || value == 2 ? double(value) : 4.0;
        };
        const double across = factor(0);
        const double down = factor(1);
        return std::ceil(rows / down) * std::ceil(std::ceil(columns / across) * (across * down + 2.0) * bits / 8.0);
    }
    return planes ? double(samples) * rows * std::ceil(columns * bits / 8.0)
                  : rows * std::ceil(columns * bits * double(samples) / 8.0);
}

// The fewest 8 x 8 blocks a JPEG coding of the image has: each sample plane in full, except that
// YCbCr may subsample its two chroma planes up to 4 times each way.
double tiffJpegBlocks(const TiffLayout& tiff, const TiffDirectory& directory, double columns, double rows)
{
    const double samples = double(tiffValue(tiff, directory.samples, 0, 1));
    const double full = std::ceil(columns / 8.0) * std::ceil(rows / 8.0);
    if (tiffValue(tiff, directory.photometric, 0, 0) != TIFF_YCBCR || samples < 3.0)
        return samples * full;
    const double chroma = std::ceil(std::ceil(columns / 4.0) / 8.0) * std::ceil(std::ceil(rows / 4.0) / 8.0);
    return (samples - 2.0) * full + 2.0 * chroma;
}

// Where the frame header of the JPEG stream in bytes [at, end) starts (the length after its
// marker), -1 when none comes before its scan.
qint64 jpegFrame(const Bytes& bytes, qint64 at, qint64 end)
{
    if (!bytes.startsWith("\xff\xd8", 2, at))
        return -1;
    for (at += 2; at + 4 <= end && bytes.data[at] == 0xff;) {
        const uchar marker = bytes.data[at + 1];
        if (marker == 0xff) { // fill byte
            ++at;
            continue;
        }
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
            return at + 2;
        if (marker == 0xda || marker == 0xd9)
            return -1;
        at += 2 + bytes.be16(at + 2);
    }
    return -1;
}

// The fewest bits a JPEG-in-TIFF image's scans spend on each 8 x 8 block. libtiff's old-style JPEG
// decoder always hands libjpeg a Huffman-coded sequential stream. The new-style one hands it each
// piece's own stream: the first piece's frame tells how they are coded, and one without a frame
// fails to decode, so that none of the image is read unless the others hold their blocks.
int tiffJpegBitsPerBlock(const TiffLayout& tiff, const TiffDirectory& directory, quint64 compression)
{
    if (compression == TIFF_OLD_JPEG || directory.pieceOffsets.count == 0 || directory.pieceSizes.count == 0)
        return 2;
    const quint64 start = tiffValue(tiff, directory.pieceOffsets, 0);
    const quint64 end = start + tiffValue(tiff, directory.pieceSizes, 0);
    const qint64 frame = jpegFrame(tiff.bytes, qint64(start), qint64(end));
    return frame < 0 ? 2 : jpegBitsPerBlock(tiff.bytes.data[frame - 1]);
}

// The bytes of the image's pieces, -1 when one lies outside the data. Pieces that share bytes count
// them again, but all of them together never more than the data holds: a decoder expands no more
// out of them than out of a file of the same size whose pieces are apart, as real files' are.
// Without byte counts the decoder takes the pieces to run to the end of the data.
qint64 tiffPieceBytes(const TiffLayout& tiff, const TiffDirectory& directory)
{
    const qint64 size = tiff.bytes.size;
    if (directory.pieceSizes.count == 0)
        return size;
    const quint64 pieces = qMin(directory.pieceOffsets.count, directory.pieceSizes.count);
    qint64 total = 0;
    for (quint64 i = 0; i < pieces; ++i) {
        const quint64 start = tiffValue(tiff, directory.pieceOffsets, i);
        const quint64 length = tiffValue(tiff, directory.pieceSizes, i);
        if (start > quint64(size) || length > quint64(size) - start)
            return -1;
        total = qMin(size, total + qint64(length));
    }
    return total;
}

// Old-style JPEG data may also run in a stream of its own, which the decoder reads before the
// pieces, up to the end of the data where its length says more or nothing.
qint64 tiffOldJpegStreamBytes(const TiffLayout& tiff, const TiffDirectory& directory)
{
    const quint64 size = quint64(tiff.bytes.size);
    const quint64 start = tiffValue(tiff, directory.jpegStream, 0, 0);
    const quint64 length = tiffValue(tiff, directory.jpegStreamLength, 0, 0);
    if (start == 0 || start >= size)
        return 0;
    return qint64(length == 0 || length > size - start ? size - start : length);
}

// Whether the `present` bytes of the image's pieces hold the pixels it states: uncompressed in
// full, compressed within the most their compression can expand; JPEG scans by the fewest bits a
// block takes. The decoder would fill what they lack. Compressions with no such bound (CCITT fax,
// arithmetic-coded JPEG and others whose runs cost next to nothing) are left to the decoder.
bool tiffPiecesHoldPixels(const TiffLayout& tiff, const TiffDirectory& directory, qint64 present)
{
    if (directory.width.count == 0 || directory.height.count == 0)
        return true;
    // The sizes stay integers for the cap: a BigTIFF's may not survive the way through a double.
    const quint64 columnCount = tiffValue(tiff, directory.width, 0);
    const quint64 rowCount = tiffValue(tiff, directory.height, 0);
    const double columns = double(columnCount);
    const double rows = double(rowCount);
    const quint64 compression = tiffValue(tiff, directory.compression, 0, 1);
    if (compression == TIFF_JPEG || compression == TIFF_OLD_JPEG) {
        const int bitsPerBlock = tiffJpegBitsPerBlock(tiff, directory, compression);
        const qint64 coded = compression == TIFF_OLD_JPEG
                                 ? qMin(tiff.bytes.size, present + tiffOldJpegStreamBytes(tiff, directory))
                                 : present;
        return bitsPerBlock == 0 ||
               holdsPixels(columnCount, rowCount, tiffJpegBlocks(tiff, directory, columns, rows) * bitsPerBlock,
                           double(coded) * 8.0);
    }
    const double expansion = tiffExpansion(compression);
    if (expansion == 0.0)
        return true;
    return holdsPixels(columnCount, rowCount, tiffSampleBytes(tiff, directory, columns, rows),
                       double(present) * expansion + (expansion > 1.0 ? 65536.0 : 0.0));
}

// What a directory walk checks of the image a directory states besides its pieces lying inside
// the data: nothing (metadata, thumbnails, which the decoder is never led to, or a camera's raw
// file, which its own decoder judges), or that its pieces hold its pixels (the image read).
enum class TiffPixels { Unchecked, Image };

// Whether the directory at `offset` and its entries, with the next directory's offset after them,
// lie inside the data; `entries` is their count and `first` where they start.
bool tiffEntriesFit(const TiffLayout& tiff, quint64 offset, quint64& entries, qint64& first)
{
    const Bytes& bytes = tiff.bytes;
    if (offset > quint64(bytes.size) || !bytes.has(qint64(offset), tiff.countSize()))
        return false;
    entries = tiff.big ? tiff.u64(qint64(offset)) : tiff.u16(qint64(offset));
    first = qint64(offset) + tiff.countSize();
    return entries <= quint64(bytes.size) / quint64(tiff.entrySize()) &&
           bytes.has(first, qint64(entries) * tiff.entrySize() + tiff.inlineSize());
}

// Walks the directory at `offset`: every entry inside the data, every value that does not fit in
// its entry inside the data, every strip or tile of its image inside the data, and what `pixels`
// asks of its image. Reports whether the directory holds a camera maker or a DNG version and the
// EXIF and GPS directories it points to.
bool tiffDirectoryFits(const TiffLayout& tiff, quint64 offset, TiffPixels pixels, bool& namesCamera,
                       QList<quint64>* subDirectories)
{
    const Bytes& bytes = tiff.bytes;
    quint64 entries = 0;
    qint64 first = 0;
    if (!tiffEntriesFit(tiff, offset, entries, first))
        return false;

    TiffDirectory directory;
    const std::pair<quint64, TiffValues*> keptTags[] = {{TIFF_STRIP_OFFSETS, &directory.pieceOffsets},
                                                        {TIFF_TILE_OFFSETS, &directory.pieceOffsets},
                                                        {TIFF_STRIP_BYTE_COUNTS, &directory.pieceSizes},
                                                        {TIFF_TILE_BYTE_COUNTS, &directory.pieceSizes},
                                                        {TIFF_WIDTH, &directory.width},
                                                        {TIFF_HEIGHT, &directory.height},
                                                        {TIFF_BITS_PER_SAMPLE, &directory.bits},
                                                        {TIFF_COMPRESSION, &directory.compression},
                                                        {TIFF_PHOTOMETRIC, &directory.photometric},
                                                        {TIFF_SAMPLES_PER_PIXEL, &directory.samples},
                                                        {TIFF_PLANAR_CONFIGURATION, &directory.planar},
                                                        {TIFF_SAMPLE_FORMAT, &directory.sampleFormat},
                                                        {TIFF_YCBCR_SUBSAMPLING, &directory.subsampling},
                                                        {TIFF_JPEG_STREAM, &directory.jpegStream},
                                                        {TIFF_JPEG_STREAM_LENGTH, &directory.jpegStreamLength}};
    auto kept = [&keptTags](quint64 tag) -> TiffValues* {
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
        else if (TiffValues* values = kept(tag); values && values->at < 0)
            *values = {count, at, typeSize};
        else if (subDirectories && (tag == TIFF_EXIF_DIRECTORY || tag == TIFF_GPS_DIRECTORY) && count == 1)
            subDirectories->append(typeSize == 8 ? tiff.u64(at) : typeSize == 4 ? tiff.u32(at) : tiff.u16(at));
    }

    const qint64 present = tiffPieceBytes(tiff, directory);
    if (present < 0)
        return false;
    return pixels == TiffPixels::Unchecked || tiffPiecesHoldPixels(tiff, directory, present);
}

// The first directory (the image the reader reads) and its EXIF and GPS directories, and with
// `wholePixels` whether the image holds its pixels. A pointer to a directory outside the data is
// left alone: the decoder skips such metadata and reads the image. Without `wholePixels` the
// image's pixels are not measured: a camera's raw file is judged by its own decoder. Thumbnails
// are not measured: the reader reads the first directory alone (NvTiffReader).
bool tiffDirectoriesFit(const Bytes& bytes, bool wholePixels, bool& namesCamera)
{
    namesCamera = false;
    bool little = false;
    bool big = false;
    if (!tiffLayout(bytes, little, big))
        return false;
    const TiffLayout tiff{bytes, little, big};
    QList<quint64> subDirectories;
    if (!tiffDirectoryFits(tiff, tiff.firstDirectory(), wholePixels ? TiffPixels::Image : TiffPixels::Unchecked,
                           namesCamera, &subDirectories))
        return false;
    bool ignored = false;
    for (quint64 offset : subDirectories) {
        if (offset < quint64(bytes.size) && !tiffDirectoryFits(tiff, offset, TiffPixels::Unchecked, ignored, nullptr))
            return false;
    }
    return true;
}

const quint64 TIFF_CFA = 32803;
const quint64 TIFF_LINEAR_RAW = 34892;
// Enough for every camera's layout; a chain of directories may be endless.
const int MAX_RAW_DIRECTORIES = 32;

// Whether the directory at `offset` holds a camera's raw data: samples of a colour filter array or
// of linear raw, a compression that no TIFF codec reads (the makers' own), or a DNG version. Its
// sub-directories are appended to `subDirectories` and the next directory's offset set in `next`
// (0 where there is none or the directory lies outside the data).
bool tiffDirectoryHoldsRaw(const TiffLayout& tiff, quint64 offset, QList<quint64>& subDirectories, quint64& next)
{
    const Bytes& bytes = tiff.bytes;
    next = 0;
    quint64 entries = 0;
    qint64 first = 0;
    if (!tiffEntriesFit(tiff, offset, entries, first))
        return false;
    next = tiff.offsetAt(first + qint64(entries) * tiff.entrySize());
    bool raw = false;
    for (quint64 i = 0; i < entries; ++i) {
        const auto [tag, typeSize, count, valueField] = tiffEntry(tiff, first, i);
        raw = raw || tag == TIFF_DNG_VERSION;
        if (count == 0 || (typeSize != 2 && typeSize != 4 && typeSize != 8))
            continue;
        const qint64 length = qint64(qMin<quint64>(count, quint64(bytes.size))) * typeSize;
        const qint64 at = length > tiff.inlineSize() ? qint64(tiff.offsetAt(valueField)) : valueField;
        if (!bytes.has(at, length))
            continue;
        const quint64 value = typeSize == 8 ? tiff.u64(at) : typeSize == 4 ? tiff.u32(at) : tiff.u16(at);
        if (tag == TIFF_PHOTOMETRIC)
            raw = raw || value == TIFF_CFA || value == TIFF_LINEAR_RAW;
        else if (tag == TIFF_COMPRESSION)
            raw = raw || value > 0xffff || !TIFFIsCODECConfigured(quint16(value));
        else if (tag == TIFF_SUB_DIRECTORIES && typeSize >= 4)
            for (quint64 k = 0; k < count && subDirectories.size() < MAX_RAW_DIRECTORIES; ++k)
                subDirectories.append(typeSize == 8 ? tiff.u64(at + qint64(k) * 8) : tiff.u32(at + qint64(k) * 4));
    }
    return raw;
}

// Whether a camera's raw data lies in the first directory, its sub-directories or the
// directories that follow it; Canon's CR2 marks its header instead, its raw data coded as JPEG.
bool tiffHoldsRaw(const TiffLayout& tiff)
{
    if (tiff.bytes.startsWith("CR\x02", 3, 8))
        return true;
    QList<quint64> subDirectories;
    quint64 offset = tiff.firstDirectory();
    for (int chained = 0; offset != 0 && chained < MAX_RAW_DIRECTORIES; ++chained) {
        if (tiffDirectoryHoldsRaw(tiff, offset, subDirectories, offset))
            return true;
    }
    for (int i = 0; i < subDirectories.size(); ++i) {
        quint64 ignored = 0;
        if (tiffDirectoryHoldsRaw(tiff, subDirectories[i], subDirectories, ignored))
            return true;
    }
    return false;
}

// LibRaw's reading of a classic TIFF's directories, with their offsets from `base` (the start of
// the TIFF it parses). It walks the directories that follow the first, the sub-directories as it
// meets them and the TIFF inside the JPEG stream that a directory's image starts with (where the
// directory has stated no bits a sample before it), and stops when it holds a few directories
// (ten in LibRaw 0.20); the walk here stops at this many.
struct LibRawTiffWalk
{
    const TiffLayout& tiff;
    QList<qint64>& hidden;
    int directories = 0;
};
const int MAX_LIBRAW_DIRECTORIES = 64;
const quint64 TIFF_PANASONIC_RAW_OFFSET = 280;
// Fujifilm's own directory, whose tags LibRaw reads as the standard ones.
const quint64 TIFF_FUJI_BITS_PER_SAMPLE = 61443;
const quint64 TIFF_FUJI_STRIP_OFFSETS = 61447;
const quint64 TIFF_FUJI_STRIP_BYTE_COUNTS = 61448;
const quint64 TIFF_FUJI_DIRECTORY = 61440;
// Where LibRaw finds one more directory of a raw that is not a DNG.
const quint64 TIFF_DNG_PRIVATE_DATA = 50740;
// LibRaw keeps the lengths of a directory's strips from two strips up to fewer than this many.
const quint64 LIBRAW_MAX_STRIPS = 16384;

void walkLibRawTiff(LibRawTiffWalk& walk, qint64 base);

// Bytes per value of a TIFF field type as LibRaw reads it: one for a type it does not know.
qint64 libRawTypeSize(quint64 type)
{
    static const qint64 sizes[] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < sizeof(sizes) / sizeof(sizes[0]) ? sizes[type] : 1;
}

// A directory as LibRaw reads it: a value at the entry or at the offset the entry holds, by the
// size LibRaw gives its type, and each tag whatever its type. The entries that lead to its image
// are kept in the walk's `hidden` where it states no compression (or a compression of 0) and its
// samples are neither a colour filter array nor linear raw, which LibRaw never takes for a preview,
// and where the lengths of its strips add up past 2 GiB: LibRaw adds them in 32 bits for an
// uncompressed preview's buffer, and reads a strip of a negative length to the end of the file.
void walkLibRawDirectory(LibRawTiffWalk& walk, qint64 base, quint64 offset, quint64& next)
{
    const TiffLayout& tiff = walk.tiff;
    const Bytes& bytes = tiff.bytes;
    next = 0;
    const qint64 at = base + qint64(offset);
    if (++walk.directories > MAX_LIBRAW_DIRECTORIES || offset > quint64(bytes.size) || !bytes.has(at, 2))
        return;
    const quint64 entries = tiff.u16(at);
    const qint64 first = at + 2;
    bool compressed = false;
    bool rawSamples = false;
    bool stripsPast2Gib = false;
    quint64 bits = 0;
    QList<qint64> imageEntries;
    for (quint64 i = 0; i < entries && bytes.has(first + qint64(i) * 12, 12); ++i) {
        const qint64 entry = first + qint64(i) * 12;
        const quint64 tag = tiff.u16(entry);
        const quint64 type = tiff.u16(entry + 2);
        const quint64 count = tiff.u32(entry + 4);
        const qint64 typeSize = libRawTypeSize(type);
        const qint64 value = count * quint64(typeSize) > 4 ? base + qint64(tiff.u32(entry + 8)) : entry + 8;
        const bool readable = bytes.has(value, 4);
        // LibRaw reads four bytes of 0xff past the data.
        const quint64 number = readable ? (typeSize == 2 ? tiff.u16(value) : tiff.u32(value)) : 0xffffffffu;
        if (tag == TIFF_COMPRESSION)
            compressed = readable && number != 0;
        else if (tag == TIFF_BITS_PER_SAMPLE || tag == TIFF_FUJI_BITS_PER_SAMPLE)
            bits = number;
        else if (tag == TIFF_PHOTOMETRIC)
            rawSamples = readable && (tiff.u16(value) == TIFF_CFA || tiff.u16(value) == TIFF_LINEAR_RAW);
        else if (tag == TIFF_STRIP_OFFSETS || tag == TIFF_STRIP_BYTE_COUNTS || tag == TIFF_PANASONIC_RAW_OFFSET ||
                 tag == TIFF_TILE_OFFSETS || tag == TIFF_TILE_BYTE_COUNTS || tag == TIFF_JPEG_STREAM ||
                 tag == TIFF_JPEG_STREAM_LENGTH || tag == TIFF_FUJI_STRIP_OFFSETS || tag == TIFF_FUJI_STRIP_BYTE_COUNTS)
            imageEntries.append(entry);
        if (tag == TIFF_STRIP_BYTE_COUNTS && count > 1 && count < LIBRAW_MAX_STRIPS) {
            // LibRaw reads four bytes for each length, and four bytes of 0xff past the data.
            quint64 sum = 0;
            for (quint64 k = 0; k < count; ++k) {
                const qint64 length = value + qint64(k) * 4;
                sum += bytes.has(length, 4) ? tiff.u32(length) : 0xffffffffu;
            }
            stripsPast2Gib = stripsPast2Gib || sum > quint64(INT_MAX);
        }
        // An image that starts as a JPEG stream before its directory states its bits a sample.
        if ((tag == TIFF_STRIP_OFFSETS || tag == TIFF_JPEG_STREAM || tag == TIFF_FUJI_STRIP_OFFSETS) && readable &&
            bits == 0) {
            const qint64 image = base + qint64(tiff.u32(value));
            if (bytes.startsWith("\xff\xd8", 2, image))
                walkLibRawTiff(walk, image + 12);
        } else if ((tag == TIFF_DNG_PRIVATE_DATA || tag == TIFF_FUJI_DIRECTORY) && readable) {
            quint64 ignored = 0;
            walkLibRawDirectory(walk, base, tiff.u32(value), ignored);
        } else if (tag == TIFF_SUB_DIRECTORIES) {
            for (quint64 k = 0; k < count && bytes.has(value + qint64(k) * 4, 4); ++k) {
                quint64 ignored = 0;
                walkLibRawDirectory(walk, base, tiff.u32(value + qint64(k) * 4), ignored);
                if (walk.directories > MAX_LIBRAW_DIRECTORIES)
                    break;
            }
        }
    }
    if ((!compressed && !rawSamples) || stripsPast2Gib)
        walk.hidden.append(imageEntries);
    if (bytes.has(first + qint64(entries) * 12, 4))
        next = tiff.u32(first + qint64(entries) * 12);
}

// The directories of the TIFF at `base`, in its own byte order, from the first along their chain.
void walkLibRawTiff(LibRawTiffWalk& walk, qint64 base)
{
    const Bytes& bytes = walk.tiff.bytes;
    if (!bytes.has(base, 8) || (!bytes.startsWith("II", 2, base) && !bytes.startsWith("MM", 2, base)))
        return;
    const TiffLayout tiff{bytes, bytes.data[base] == 'I', false};
    LibRawTiffWalk inner{tiff, walk.hidden, walk.directories};
    for (quint64 offset = tiff.u32(base + 4); offset != 0 && inner.directories <= MAX_LIBRAW_DIRECTORIES;)
        walkLibRawDirectory(inner, base, offset, offset);
    walk.directories = inner.directories;
}

} // namespace

QList<qint64> tiffUncompressedPreviewEntries(const Bytes& bytes)
{
    QList<qint64> hidden;
    bool little = false;
    bool big = false;
    if (!tiffLayout(bytes, little, big) || big)
        return hidden;
    const TiffLayout tiff{bytes, little, big};
    LibRawTiffWalk walk{tiff, hidden};
    walkLibRawTiff(walk, 0);
    return hidden;
}

bool tiffFits(const Bytes& bytes)
{
    bool namesCamera = false;
    return tiffDirectoriesFit(bytes, true, namesCamera);
}

bool tiffNamesCamera(const Bytes& bytes)
{
    bool namesCamera = false;
    if (!tiffDirectoriesFit(bytes, false, namesCamera) || !namesCamera)
        return false;
    bool little = false;
    bool big = false;
    return tiffLayout(bytes, little, big) && tiffHoldsRaw(TiffLayout{bytes, little, big});
}

} // namespace NvImageChecks
