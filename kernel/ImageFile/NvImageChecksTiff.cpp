#include "NvImageChecksFamilies.h"

#include <QList>

#include <climits>
#include <cmath>
#include <utility>

#include "NvImageFileIO.h"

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
const quint64 TIFF_PHOTOSHOP = 34377;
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
        subsampling, jpegStream, jpegStreamLength, photoshop;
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

// FreeImage reads a thumbnail out of the image's Photoshop resources when no directory gives it
// one: raw ones by sizes it never checks against the bytes (found overrunning its buffers), JPEG
// ones with its JPEG decoder, in full and without a size check. Every thumbnail resource its walk
// over the resources may come to starts with the resource signature and one of the two thumbnail
// ids: wherever they stand, the resource's header must lie inside the resources, and its data be a
// JPEG within the size cap that holds its blocks, as Photoshop writes them.
bool photoshopThumbnailsSound(const Bytes& bytes, qint64 at, qint64 length)
{
    const qint64 end = at + length;
    for (qint64 signature = at; signature + 6 <= end; ++signature) {
        if (!bytes.startsWith("8BIM\x04", 5, signature) ||
            (bytes.data[signature + 5] != 0x09 && bytes.data[signature + 5] != 0x0c))
            continue;
        const qint64 name = signature + 6;
        if (name >= end)
            return false;
        // A name of even length is padded.
        const qint64 size = name + 1 + bytes.data[name] + (bytes.data[name] % 2 == 0 ? 1 : 0);
        if (size + 4 > end)
            return false;
        if (bytes.be32(size) == 0)
            continue;
        const qint64 header = size + 4;
        const quint32 JPEG_FORMAT = 1;
        if (header + 28 > end || bytes.be32(header) != JPEG_FORMAT)
            return false;
        const Bytes jpeg{bytes.data + header + 28, end - header - 28};
        const qint64 frame = jpegFrame(jpeg, 0, jpeg.size);
        if (frame < 0 || !jpeg.has(frame, 7) ||
            exceedsCap(jpeg.be16(frame + 5), jpeg.be16(frame + 3), NvImageFileIO::MAX_IMAGE_BYTES) ||
            !jpegSegmentsFit(jpeg))
            return false;
    }
    return true;
}

// FreeImage reads the IPTC record, the ICC profile, the EXIF blocks and the XMP packet among the
// Photoshop resources into buffers of their stated size, allocated before it reads them (found by
// fuzzing). Wherever its walk may come to one of them, the size must lie inside the resources.
bool photoshopResourcesFit(const Bytes& bytes, qint64 at, qint64 length)
{
    const qint64 end = at + length;
    for (qint64 signature = at; signature + 6 <= end; ++signature) {
        if (!bytes.startsWith("8BIM\x04", 5, signature))
            continue;
        const uchar id = bytes.data[signature + 5];
        if (id != 0x04 && id != 0x0f && id != 0x22 && id != 0x23 && id != 0x24)
            continue;
        const qint64 name = signature + 6;
        if (name >= end)
            return false;
        // A name of even length is padded.
        const qint64 size = name + 1 + bytes.data[name] + (bytes.data[name] % 2 == 0 ? 1 : 0);
        if (size + 4 > end || bytes.be32(size) > quint64(end - size - 4))
            return false;
    }
    return true;
}

// Whether a directory FreeImage reads as a thumbnail is within the size cap: nothing refuses it
// for its size later, and it is decoded in full even when only the image's header is asked for.
bool tiffThumbnailWithinCap(const TiffLayout& tiff, const TiffDirectory& directory)
{
    const quint64 width = tiffValue(tiff, directory.width, 0, 0);
    const quint64 height = tiffValue(tiff, directory.height, 0, 0);
    // Its decoded buffer as well: FreeImage reads no more than 128 bits a pixel.
    const quint64 bitsPerPixel =
        qBound<quint64>(24, tiffValue(tiff, directory.bits, 0, 1) * tiffValue(tiff, directory.samples, 0, 1), 128);
    return width <= UINT_MAX && height <= UINT_MAX &&
           !exceedsCap(unsigned(width), unsigned(height), NvImageFileIO::MAX_IMAGE_BYTES, unsigned(bitsPerPixel));
}

// What a directory walk checks of the image a directory states besides its pieces lying inside
// the data: nothing (metadata, or a camera's raw file, which its own decoder judges), that its
// pieces hold its pixels and its Photoshop thumbnails are sound (the image read), or that its
// pieces hold its pixels and its size is within the cap (a thumbnail).
enum class TiffPixels { Unchecked, Image, Thumbnail };

// Walks the directory at `offset`: every entry inside the data, every value that does not fit in
// its entry inside the data, every strip or tile of its image inside the data, and what `pixels`
// asks of its image. Reports whether the directory holds a camera maker or a DNG version, the EXIF
// and GPS directories it points to and, in `decodable`, whether FreeImage has a way to read its
// samples (see sampleLayoutDecodable).
bool tiffDirectoryFits(const TiffLayout& tiff, quint64 offset, TiffPixels pixels, bool& namesCamera,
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
                                                        {TIFF_JPEG_STREAM_LENGTH, &directory.jpegStreamLength},
                                                        {TIFF_PHOTOSHOP, &directory.photoshop}};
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

    if (decodable)
        *decodable =
            sampleLayoutDecodable(tiffValue(tiff, directory.bits, 0, 1), tiffValue(tiff, directory.samples, 0, 1),
                                  tiffValue(tiff, directory.planar, 0, 1), tiffValue(tiff, directory.photometric, 0, 0),
                                  tiffValue(tiff, directory.sampleFormat, 0, 1));
    const qint64 present = tiffPieceBytes(tiff, directory);
    if (present < 0)
        return false;
    if (pixels == TiffPixels::Thumbnail && directory.width.count > 0 && directory.height.count > 0 &&
        !tiffThumbnailWithinCap(tiff, directory))
        return false;
    if (pixels == TiffPixels::Image && directory.photoshop.count > 0 &&
        !photoshopThumbnailsSound(bytes, directory.photoshop.at,
                                  qint64(directory.photoshop.count) * directory.photoshop.size))
        return false;
    if (pixels == TiffPixels::Image && directory.photoshop.count > 0 &&
        !photoshopResourcesFit(bytes, directory.photoshop.at,
                               qint64(directory.photoshop.count) * directory.photoshop.size))
        return false;
    return pixels == TiffPixels::Unchecked || tiffPiecesHoldPixels(tiff, directory, present);
}

// The directories FreeImage reads besides the first, as its thumbnail, in full whenever it reads
// the first, even for its header alone: the next one when the first points to EXIF data, and the
// first of its sub-directories. The first directory has been walked (tiffDirectoryFits): its
// entries and values lie inside the data.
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

// The first directory (the image FreeImage reads), its EXIF and GPS directories and, with
// `wholePixels`, the directories read as its thumbnail, whose images must hold their pixels as
// the first one's must. A pointer to a directory outside the data is left alone: the decoder skips
// such metadata and such thumbnails and reads the image. Without `wholePixels` the image's pixels
// are not measured: a camera's raw file is judged by its own decoder.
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
    if (!wholePixels)
        return true;
    for (quint64 offset : tiffThumbnailDirectories(tiff)) {
        if (offset != 0 && offset < quint64(bytes.size) &&
            !tiffDirectoryFits(tiff, offset, TiffPixels::Thumbnail, ignored, nullptr))
            return false;
    }
    return true;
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
            tiffDirectoryFits(tiff, offset, TiffPixels::Unchecked, namesCamera, nullptr, &decodable);
        if (!decodable)
            return false;
    }
    return true;
}

} // namespace NvImageChecks
