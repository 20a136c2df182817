#include "NvImageChecksFamilies.h"

#include <QtGlobal>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "NvImageFileIO.h"

namespace NvImageChecks {

namespace {

// The next header number as FreeImage's reader takes it: whatever precedes it that is not a digit
// is skipped, a '#' there starts a comment that only a line feed ends, and the byte after the
// digits, whatever it is, goes with them. False where the reader fails: at the end of the data,
// and past the largest number its int holds.
bool pnmNumber(const Bytes& bytes, qint64& at, quint64& value)
{
    for (;; ++at) {
        if (at >= bytes.size)
            return false;
        if (bytes.data[at] == '#') {
            const void* end = std::memchr(bytes.data + at, '\n', size_t(bytes.size - at));
            if (!end)
                return false;
            at = static_cast<const uchar*>(end) - bytes.data;
        } else if (std::isdigit(bytes.data[at])) {
            break;
        }
    }
    value = 0;
    for (; at < bytes.size && std::isdigit(bytes.data[at]); ++at) {
        value = value * 10 + quint64(bytes.data[at] - '0');
        if (value > quint64(INT_MAX))
            return false;
    }
    return ++at <= bytes.size;
}

// A PBM or PPM header as FreeImage's reader takes it; `pixels` is where its pixel data starts.
struct PnmHeader
{
    bool read = false;
    bool colour = false;
    quint64 width = 0;
    quint64 height = 0;
    quint64 maximum = 1;
    qint64 pixels = 0;
};

PnmHeader pnmHeader(const Bytes& bytes)
{
    PnmHeader header;
    const uchar kind = bytes.has(0, 2) ? bytes.data[1] : 0;
    header.colour = kind == '3' || kind == '6';
    qint64 at = 2;
    header.read = pnmNumber(bytes, at, header.width) && pnmNumber(bytes, at, header.height) &&
                  (!header.colour || pnmNumber(bytes, at, header.maximum));
    header.pixels = at;
    return header;
}

} // namespace

// PBM and PPM, plain and binary: the header as the decoder reads it, then at least one byte per
// sample (a plain PBM may run its digits together).
bool pnmFits(const Bytes& bytes)
{
    const PnmHeader header = pnmHeader(bytes);
    if (!header.read)
        return false;
    const uchar kind = bytes.data[1];
    const double samples = double(header.width) * double(header.height) * (header.colour ? 3.0 : 1.0);
    const double needed = kind == '4'   ? double(header.height) * double((header.width + 7) / 8)
                          : kind == '6' ? samples * (header.maximum > 255 ? 2 : 1)
                                        : samples;
    return holdsPixels(header.width, header.height, needed, double(bytes.size - header.pixels));
}

// A plain PBM may run its pixels' digits together, which FreeImage's reader takes for one number
// (and Qt 6.4's reader refuses); its first pixel tells.
const char* pnmUndecodable(const Bytes& bytes)
{
    const PnmHeader header = pnmHeader(bytes);
    if (!header.read || bytes.data[1] != '1')
        return nullptr;
    qint64 at = header.pixels;
    while (at < bytes.size && !std::isdigit(bytes.data[at])) {
        const void* end = bytes.data[at] == '#' ? std::memchr(bytes.data + at, '\n', size_t(bytes.size - at)) : nullptr;
        at = end ? static_cast<const uchar*>(end) - bytes.data + 1 : at + 1;
    }
    const bool runTogether = bytes.has(at, 2) && std::isdigit(bytes.data[at + 1]);
    return runTogether ? "pixels whose digits are not separated" : nullptr;
}

// FreeImage decodes PBM to 1 bit a pixel, PPM to 24 or, beyond 255 levels, 48.
StatedSize pnmStatedSize(const Bytes& bytes)
{
    const PnmHeader header = pnmHeader(bytes);
    if (!header.read)
        return StatedSize();
    return {unsigned(header.width), unsigned(header.height), header.colour ? (header.maximum > 255 ? 48u : 24u) : 1u};
}

namespace {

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

// FreeImage reads run-length pixels through a cache of the bytes after the header a row, as it
// counts them: the colour map is counted at 8 and 16 bits a pixel only. It takes a pixel whole
// from the cache, so a cache smaller than a pixel is read past its end.
bool targaRunCacheHoldsAPixel(const Bytes& bytes)
{
    const quint32 depth = bytes.data[16];
    const quint32 height = bytes.le16(14);
    const qint64 mapEntries = bytes.le16(5);
    const qint64 mapBits = bytes.data[7];
    qint64 map = 0;
    if (depth == 8 && bytes.data[1] != 0)
        map = mapEntries * mapBits / 8;
    else if ((depth == 15 || depth == 16) && bytes.data[1] != 0)
        map = (mapBits + 7) / 8 * mapEntries;
    const qint64 pixels = 18 + bytes.data[0] + map;
    return height != 0 && (bytes.size - pixels) / height >= (depth + 7) / 8;
}

} // namespace

// Targa: identification, palette and pixels; run-length packets hold at most 128 pixels, and each
// row's share of the data at least a pixel.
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
           targaFooterFits(bytes, pixelBytes) && (type < 9 || targaRunCacheHoldsAPixel(bytes));
}

// Sun raster: palette and, uncompressed, the rows (padded to 16 bits); a run holds 256 bytes in 3;
// no colour map for pixels of more than 8 bits.
// FreeImage makes the image of a width or height from 2^31 up at the size's value as a signed
// number, much smaller, then reads and writes rows of the full size (found by fuzzing).
bool rasterFits(const Bytes& bytes)
{
    if (!bytes.has(0, 32))
        return false;
    const quint64 width = bytes.be32(4);
    const quint64 height = bytes.be32(8);
    if (width > quint64(std::numeric_limits<qint32>::max()) || height > quint64(std::numeric_limits<qint32>::max()))
        return false;
    const quint32 depth = bytes.be32(12);
    const double rowBytes = std::floor((double(width) * depth + 15.0) / 16.0) * 2.0;
    const qint64 palette = bytes.be32(28);
    if (!bytes.has(32, palette))
        return false;
    // FreeImage writes a colour map of three bytes or more into the bitmap's palette, which an
    // image of more than 8 bits a pixel has none of.
    if (depth > 8 && bytes.be32(24) == 1 && palette >= 3)
        return false;
    const double present = double(bytes.size - 32 - palette);
    return holdsPixels(width, height, rowBytes * double(height),
                       bytes.be32(20) == 2 ? present * 256.0 / 3.0 + 256.0 : present);
}

namespace {

// An SGI header as FreeImage's reader takes it: fewer dimensions mean one row or one channel.
struct SgiHeader
{
    quint32 width;
    quint32 height;
    quint32 channels;
    quint32 bytesPerSample;
    bool runLength;
};

SgiHeader sgiHeader(const Bytes& bytes)
{
    const quint32 dimensions = bytes.be16(4);
    return {bytes.be16(6), dimensions < 2 ? 1 : bytes.be16(8), dimensions < 3 ? 1 : bytes.be16(10), bytes.data[3],
            bytes.data[2] == 1};
}

} // namespace

// SGI: the plain channel planes, or the run-length tables and the runs they point to. A run codes
// at most 127 samples, in 2 bytes (4 for 2-byte samples), and every row needs its own: bytes that
// several rows point to count once.
bool sgiFits(const Bytes& bytes)
{
    if (!bytes.has(0, 512))
        return false;
    const SgiHeader header = sgiHeader(bytes);
    const qint64 rows = qint64(header.height) * header.channels;
    if (!header.runLength)
        return holdsPixels(header.width, header.height, double(header.width) * rows * header.bytesPerSample,
                           double(bytes.size - 512));
    if (!bytes.has(512, rows * 8))
        return false;
    std::vector<std::pair<qint64, qint64>> runs(static_cast<size_t>(rows));
    for (qint64 row = 0; row < rows; ++row) {
        const qint64 start = bytes.be32(512 + row * 4);
        const qint64 length = bytes.be32(512 + rows * 4 + row * 4);
        if (!bytes.has(start, length))
            return false;
        runs[size_t(row)] = {start, start + length};
    }
    std::sort(runs.begin(), runs.end());
    qint64 covered = 0;
    qint64 end = 0;
    for (const auto& run : runs) {
        covered += qMax<qint64>(0, run.second - qMax(run.first, end));
        end = qMax(end, run.second);
    }
    const double rowBytes = std::ceil(header.width / 127.0) * 2.0 * header.bytesPerSample;
    return holdsPixels(header.width, header.height, double(rows) * rowBytes, double(covered));
}

// FreeImage decodes SGI to 8, 24 or 32 bits (grey with alpha as RGBA) per byte of a sample.
StatedSize sgiStatedSize(const Bytes& bytes)
{
    if (!bytes.has(0, 512))
        return StatedSize();
    const SgiHeader header = sgiHeader(bytes);
    const quint32 channels = header.channels == 2 ? 4 : header.channels;
    return {header.width, header.height, 8 * header.bytesPerSample * channels};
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

// JPEG 2000: the size in the codestream's first marker segment, which follows the start of the
// first codestream box. The decoder keeps every sample of every component in 32 bits.
StatedSize jp2StatedSize(const Bytes& bytes)
{
    qint64 at = 0;
    while (bytes.has(at, 8)) {
        quint64 length = bytes.be32(at);
        qint64 header = 8;
        if (length == 1 && bytes.has(at, 16)) {
            length = quint64(bytes.be32(at + 8)) << 32 | bytes.be32(at + 12);
            header = 16;
        } else if (length == 0) {
            length = quint64(bytes.size - at);
        }
        if (bytes.startsWith("jp2c", 4, at + 4)) {
            const qint64 code = at + header;
            if (!bytes.startsWith("\xff\x4f\xff\x51", 4, code) || !bytes.has(code, 42))
                return StatedSize();
            const quint32 width = bytes.be32(code + 8);
            const quint32 height = bytes.be32(code + 12);
            const quint32 left = bytes.be32(code + 16);
            const quint32 top = bytes.be32(code + 20);
            if (width <= left || height <= top)
                return StatedSize();
            return {width - left, height - top, 32 * bytes.be16(code + 40)};
        }
        if (length < quint64(header) || length > quint64(bytes.size - at))
            return StatedSize();
        at += qint64(length);
    }
    return StatedSize();
}

// PCX: rows at least as long as the image's, and their pixels: uncompressed in full, run-length
// coded at most 63 bytes in 2. FreeImage reads rows shorter than the image past their end.
bool pcxFits(const Bytes& bytes)
{
    if (!bytes.has(0, 128))
        return false;
    const quint32 left = bytes.le16(4);
    const quint32 top = bytes.le16(6);
    const quint32 right = bytes.le16(8);
    const quint32 bottom = bytes.le16(10);
    if (left >= right || top >= bottom)
        return true; // the decoder refuses the window itself
    const quint64 width = right - left + 1;
    const quint64 height = bottom - top + 1;
    const quint64 bitsPerPlane = bytes.data[3];
    const quint64 rowBytes = bytes.le16(66);
    if (rowBytes * 8 < width * bitsPerPlane)
        return false;
    const double coded = double(height) * double(rowBytes) * bytes.data[65];
    return holdsPixels(width, height, bytes.data[2] == 1 ? coded * 2.0 / 63.0 : coded, double(bytes.size - 128));
}

namespace {

// The start of the line after the one at `at`, as FreeImage's Radiance reader reads lines of at
// most 256 bytes; -1 when there is none.
qint64 hdrNextLine(const Bytes& bytes, qint64 at)
{
    const qint64 limit = qMin<qint64>(bytes.size - at, 256);
    const void* end = limit > 0 ? std::memchr(bytes.data + at, '\n', size_t(limit)) : nullptr;
    return end ? static_cast<const uchar*>(end) - bytes.data + 1 : -1;
}

// The fewest bytes FreeImage's reader takes for a scanline: 8 to 32767 pixels may be run-length
// coded, each component in runs of at most 127 in 2 bytes after a 4-byte mark, any other scanline
// takes 4 bytes a pixel. Older run-length coding it reads as plain pixels.
double hdrScanlineBytes(quint32 width)
{
    return width >= 8 && width <= 0x7fff ? 4.0 + 8.0 * std::ceil(width / 127.0) : 4.0 * width;
}

// The size line of a Radiance header as FreeImage's reader takes it, with `pixels` where the
// scanlines start: in its second form the reader swaps the two numbers, as here. False where the
// header has no size line the reader reads.
bool hdrSize(const Bytes& bytes, qint64& width, qint64& height, qint64& pixels)
{
    qint64 at = hdrNextLine(bytes, 0);
    while (at >= 0 && bytes.has(at, 1) && bytes.data[at] != '\n' && bytes.data[at] != 0)
        at = hdrNextLine(bytes, at);
    const qint64 sizeLine = at >= 0 ? hdrNextLine(bytes, at) : -1;
    pixels = sizeLine >= 0 ? hdrNextLine(bytes, sizeLine) : -1;
    if (pixels < 0)
        return false;
    char line[257] = {};
    std::memcpy(line, bytes.data + sizeLine, size_t(pixels - sizeLine));
    int rows = 0;
    int columns = 0;
    if (std::sscanf(line, "-Y %d +X %d", &rows, &columns) < 2 && std::sscanf(line, "+X %d +Y %d", &rows, &columns) < 2)
        return false;
    width = columns;
    height = rows;
    return true;
}

} // namespace

// Radiance HDR: the header's lines up to an empty one, the size line, then the scanlines. The
// reader keeps the sizes unsigned, while its bitmap takes their magnitude as signed numbers: a
// negative size gives a small bitmap that the scanlines run past (found by fuzzing).
bool hdrFits(const Bytes& bytes)
{
    qint64 width = 0;
    qint64 height = 0;
    qint64 pixels = 0;
    if (!hdrSize(bytes, width, height, pixels))
        return true; // no header the decoder reads
    if (width <= 0 || height <= 0)
        return false;
    return holdsPixels(quint64(width), quint64(height), double(height) * hdrScanlineBytes(quint32(width)),
                       double(bytes.size - pixels));
}

// FreeImage decodes Radiance files to floating-point RGB.
StatedSize hdrStatedSize(const Bytes& bytes)
{
    qint64 width = 0;
    qint64 height = 0;
    qint64 pixels = 0;
    if (!hdrSize(bytes, width, height, pixels) || width <= 0 || height <= 0)
        return StatedSize();
    return {unsigned(width), unsigned(height), 96};
}

// Kodak Photo CD: FreeImage reads the 768 x 512 base image, a luma row pair and their chroma in
// 3 x 768 bytes, at a fixed offset.
bool pcdFits(const Bytes& bytes)
{
    return bytes.has(0x30000, 256 * 3 * 768);
}

namespace {

// An OpenEXR header: the data window, the coding, the channels' bytes a pixel at full resolution
// and the tiling; `table` is where the chunk offset table starts. Multi-part and deep files are
// not read.
struct ExrHeader
{
    bool read = false;
    bool tiled = false;
    qint64 width = 0;
    qint64 height = 0;
    // OpenEXR takes a header without the attribute as ZIP-coded (chunks of 16 lines).
    int compression = 3;
    double bytesPerPixel = 0;     // channels sampled at fewer pixels count their share
    double halfBytesPerPixel = 0; // of which half channels
    quint32 tileWidth = 0;
    quint32 tileHeight = 0;
    int levelMode = 0;    // one level, mipmap or ripmap
    int roundingMode = 0; // down or up
    int firstChannelType = -1;
    qint64 table = 0;
};

// The end of the zero-ended text at `at`, or -1 when it runs past the data.
qint64 exrTextEnd(const Bytes& bytes, qint64 at, qint64 end)
{
    const void* zero = at < end ? std::memchr(bytes.data + at, 0, size_t(end - at)) : nullptr;
    return zero ? static_cast<const uchar*>(zero) - bytes.data : -1;
}

// Bytes a pixel of the channels in a channel list (unsigned int, half, float), and of its half
// channels in `half`.
double exrChannelBytes(const Bytes& bytes, qint64 at, qint64 end, double& half)
{
    static const int sampleBytes[] = {4, 2, 4};
    double total = 0;
    half = 0;
    for (qint64 name = exrTextEnd(bytes, at, end); name > at; name = exrTextEnd(bytes, at, end)) {
        at = name + 1;
        if (at + 16 > end) {
            half = 0;
            return 0;
        }
        const quint32 type = bytes.le32(at);
        const quint32 xSampling = bytes.le32(at + 8);
        const quint32 ySampling = bytes.le32(at + 12);
        if (type < 3 && xSampling > 0 && ySampling > 0) {
            const double share = double(sampleBytes[type]) / xSampling / ySampling;
            total += share;
            if (type == 1)
                half += share;
        }
        at += 16;
    }
    return total;
}

ExrHeader exrHeader(const Bytes& bytes)
{
    ExrHeader header;
    if (!bytes.startsWith("\x76\x2f\x31\x01", 4) || !bytes.has(0, 8))
        return header;
    const quint32 flags = bytes.le32(4);
    if (flags & (0x800 | 0x1000))
        return header;
    header.tiled = flags & 0x200;
    bool windowRead = false;
    qint64 at = 8;
    for (;;) {
        const qint64 nameEnd = exrTextEnd(bytes, at, bytes.size);
        if (nameEnd < 0)
            return header;
        if (nameEnd == at)
            break;
        const qint64 typeEnd = exrTextEnd(bytes, nameEnd + 1, bytes.size);
        if (typeEnd < 0 || !bytes.has(typeEnd + 1, 4))
            return header;
        const qint64 value = typeEnd + 5;
        const qint64 size = qint32(bytes.le32(typeEnd + 1));
        if (!bytes.has(value, size))
            return header;
        auto named = [&](const char* name) {
            return nameEnd - at == qint64(std::strlen(name)) && bytes.startsWith(name, nameEnd - at, at);
        };
        if (named("channels")) {
            header.bytesPerPixel = exrChannelBytes(bytes, value, value + size, header.halfBytesPerPixel);
            const qint64 firstName = exrTextEnd(bytes, value, value + size);
            if (firstName > value && firstName + 5 <= value + size)
                header.firstChannelType = int(bytes.le32(firstName + 1));
        } else if (named("compression") && size >= 1) {
            header.compression = bytes.data[value];
        } else if (named("dataWindow") && size >= 16) {
            header.width = qint64(qint32(bytes.le32(value + 8))) - qint32(bytes.le32(value)) + 1;
            header.height = qint64(qint32(bytes.le32(value + 12))) - qint32(bytes.le32(value + 4)) + 1;
            windowRead = true;
        } else if (named("tiles") && size >= 9) {
            header.tileWidth = bytes.le32(value);
            header.tileHeight = bytes.le32(value + 4);
            header.levelMode = bytes.data[value + 8] & 0xf;
            header.roundingMode = bytes.data[value + 8] >> 4;
        }
        at = value + size;
    }
    header.table = at + 1;
    header.read = windowRead && header.width > 0 && header.height > 0;
    return header;
}

// A level's size along one side as OpenEXR computes it.
qint64 exrLevelSize(qint64 size, int level, bool roundUp)
{
    return qMax<qint64>(1, roundUp ? (size + (qint64(1) << level) - 1) >> level : size >> level);
}

int exrLevels(qint64 size, bool roundUp)
{
    int log = 0;
    while ((qint64(1) << (log + 1)) <= size)
        ++log;
    return 1 + log + (roundUp && (qint64(1) << log) < size ? 1 : 0);
}

// The chunks that the offset table lists: one per block of scanlines, or one per tile of every
// level; 0 where the decoder refuses the layout itself.
// The scanlines a chunk of each coding holds; 0 for codings the decoder does not know.
int exrLinesPerChunk(int compression)
{
    static const int linesPerChunk[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
    return compression >= 0 && compression <= 9 ? linesPerChunk[compression] : 0;
}

qint64 exrChunks(const ExrHeader& header)
{
    if (!header.tiled) {
        const int lines = exrLinesPerChunk(header.compression);
        return lines > 0 ? (header.height + lines - 1) / lines : 0;
    }
    if (header.tileWidth == 0 || header.tileHeight == 0 || header.levelMode > 2 || header.roundingMode > 1)
        return 0;
    const bool roundUp = header.roundingMode == 1;
    auto tiles = [&](int xLevel, int yLevel) {
        return (exrLevelSize(header.width, xLevel, roundUp) + header.tileWidth - 1) / header.tileWidth *
               ((exrLevelSize(header.height, yLevel, roundUp) + header.tileHeight - 1) / header.tileHeight);
    };
    qint64 chunks = 0;
    if (header.levelMode == 0) {
        chunks = tiles(0, 0);
    } else if (header.levelMode == 1) {
        for (int level = 0; level < exrLevels(qMax(header.width, header.height), roundUp); ++level)
            chunks += tiles(level, level);
    } else {
        for (int xLevel = 0; xLevel < exrLevels(header.width, roundUp); ++xLevel) {
            for (int yLevel = 0; yLevel < exrLevels(header.height, roundUp); ++yLevel)
                chunks += tiles(xLevel, yLevel);
        }
    }
    return chunks;
}

// The fewest bytes the chunks of an image's pixels can take in their coding: uncompressed, runs of
// at most 128 bytes in 2, deflate at most 1032 to 1; B44 codes the half channels' blocks of 4 x 4
// samples (32 bytes) in 14 bytes, B44A a flat block in 3, and keeps the other channels as they
// are. PIZ, PXR24 and DWA have no such floor here.
double exrCodedBytes(const ExrHeader& header)
{
    const double pixels = double(header.width) * double(header.height);
    const double otherBytes = pixels * (header.bytesPerPixel - header.halfBytesPerPixel);
    const double halfBytes = pixels * header.halfBytesPerPixel;
    switch (header.compression) {
    case 0:
        return pixels * header.bytesPerPixel;
    case 1:
        return pixels * header.bytesPerPixel * 2.0 / 128.0;
    case 2:
    case 3:
        return pixels * header.bytesPerPixel / 1032.0;
    case 6:
        return otherBytes + halfBytes * 14.0 / 32.0;
    case 7:
        return otherBytes + halfBytes * 3.0 / 32.0;
    default:
        return 0.0;
    }
}

} // namespace

// OpenEXR: the chunk offset table, every chunk it names inside the data, and chunks that together
// hold the pixels by the most their coding can expand; chunks several entries name count once.
bool exrFits(const Bytes& bytes)
{
    const ExrHeader header = exrHeader(bytes);
    if (!header.read || exceedsCap(quint32(qMin<qint64>(header.width, UINT_MAX)),
                                   quint32(qMin<qint64>(header.height, UINT_MAX)), NvImageFileIO::MAX_IMAGE_BYTES))
        return true; // the decoder refuses it, or the size cap does
    const qint64 chunks = exrChunks(header);
    if (chunks == 0)
        return true;
    if (!bytes.has(header.table, chunks * 8))
        return false;
    const qint64 chunkHeader = header.tiled ? 20 : 8;
    std::vector<std::pair<qint64, qint64>> spans(static_cast<size_t>(chunks));
    for (qint64 chunk = 0; chunk < chunks; ++chunk) {
        const qint64 entry = header.table + chunk * 8;
        const quint64 offset = quint64(bytes.le32(entry + 4)) << 32 | bytes.le32(entry);
        if (offset > quint64(bytes.size) || !bytes.has(qint64(offset), chunkHeader))
            return false;
        const qint64 data = qint64(offset) + chunkHeader;
        const qint64 length = qint32(bytes.le32(data - 4));
        if (!bytes.has(data, length))
            return false;
        spans[size_t(chunk)] = {data, data + length};
    }
    std::sort(spans.begin(), spans.end());
    qint64 covered = 0;
    qint64 end = 0;
    for (const auto& span : spans) {
        covered += qMax<qint64>(0, span.second - qMax(span.first, end));
        end = qMax(end, span.second);
    }
    return holdsPixels(quint64(header.width), quint64(header.height), exrCodedBytes(header), double(covered));
}

// The data window, which FreeImage decodes whole; its depth is the decoder's choice.
StatedSize exrStatedSize(const Bytes& bytes)
{
    const ExrHeader header = exrHeader(bytes);
    if (!header.read || header.width > UINT_MAX || header.height > UINT_MAX)
        return StatedSize();
    // OpenEXR allocates its buffers for a chunk, and its decompressor's, as it opens the file: a
    // chunk of lines of the whole width, or a tile, whatever the image's height or width.
    const double chunkPixels = header.tiled ? double(header.tileWidth) * header.tileHeight
                                            : double(header.width) * qMax(1, exrLinesPerChunk(header.compression));
    const double workBytes = qMin(chunkPixels * header.bytesPerPixel, 1e18);
    return {unsigned(header.width), unsigned(header.height), 0, quint64(workBytes)};
}

// What FreeImage 3.18 refuses in valid files of these formats, for the log line.
const char* sgiUndecodable(const Bytes& bytes)
{
    return bytes.has(0, 4) && bytes.data[3] == 2 ? "16-bit samples" : nullptr;
}

// Its reader takes 16-bit grey Targas (grey with alpha) for nothing it knows.
const char* targaUndecodable(const Bytes& bytes)
{
    const bool grey = bytes.has(0, 18) && (bytes.data[2] == 3 || bytes.data[2] == 11);
    return grey && bytes.data[16] == 16 ? "16-bit grey with alpha" : nullptr;
}

// Its reader counts rows and columns in 16 bits: past 65535 it goes round forever, writing rows
// outside its bitmap. It skips a padding byte after every run-length coded row of an odd width,
// which rows of 32-bit pixels do not have (uncompressed rows are laid out as it reads them, see
// NvDecoderInput).
const char* rasterUndecodable(const Bytes& bytes)
{
    if (!bytes.has(0, 32))
        return nullptr;
    if (bytes.be32(4) > 0xffff || bytes.be32(8) > 0xffff)
        return "images of more than 65535 pixels a side";
    const bool oddRuns = bytes.be32(12) == 32 && bytes.be32(20) == 2 && bytes.be32(4) % 2 != 0;
    return oddRuns ? "run-length coded 32-bit pixels in rows of an odd width" : nullptr;
}

bool hasPackedPcxSignature(const Bytes& bytes)
{
    return bytes.has(0, 128) && bytes.data[0] == 0x0a && bytes.data[1] <= 5 && bytes.data[2] <= 1 &&
           (bytes.data[3] == 2 || bytes.data[3] == 4) && bytes.data[65] == 1;
}

// Its reader fails on two planes of 1 bit, and sets the last pixels of rows of four planes of 1 bit
// wrongly unless the rows are a multiple of 8 pixels wide.
const char* pcxUndecodable(const Bytes& bytes)
{
    if (!bytes.has(0, 66))
        return nullptr;
    const uchar planes = bytes.data[65];
    const uchar bits = bytes.data[3];
    const quint32 width = bytes.le16(8) - bytes.le16(4) + 1;
    if (planes == 4 && bits == 8)
        return "32-bit pixels (four planes of 8 bits)";
    if (planes == 4 && bits == 1 && width % 8 != 0)
        return "4-bit planar pixels (four planes of 1 bit) in rows not a multiple of 8 pixels wide";
    if (planes == 2 && bits == 1)
        return "2-bit planar pixels (two planes of 1 bit)";
    if (planes == 1 && bits == 2)
        return "packed 2-bit pixels (one plane of 2 bits)";
    if (planes == 1 && bits == 4)
        return "packed 4-bit pixels (one plane of 4 bits)";
    return nullptr;
}

// A multi-part file's headers and offset tables, which the checks do not read: its decoder reads
// the first part without a measure.
const char* exrUnmeasured(const Bytes& bytes)
{
    return bytes.has(0, 8) && bytes.startsWith("\x76\x2f\x31\x01", 4) && (bytes.le32(4) & 0x1000) ? "multi-part files"
                                                                                                  : nullptr;
}

// Its reader takes the first channel's type for all and has no way to read unsigned integers.
const char* exrUndecodable(const Bytes& bytes)
{
    const ExrHeader header = exrHeader(bytes);
    return header.read && header.firstChannelType == 0 ? "32-bit unsigned integer channels" : nullptr;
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

namespace {

// The bytes OpenEXR reads for the value of an attribute of the type at `type`, whatever size the
// attribute states; -1 for the types whose stated size it reads by.
qint64 exrValueBytes(const Bytes& bytes, qint64 type, qint64 value, qint64 size)
{
    static const struct
    {
        const char* name;
        qint64 bytes;
    } fixed[] = {{"box2i", 16}, {"box2f", 16},    {"v2i", 8},         {"v2f", 8},           {"v2d", 16},
                 {"v3i", 12},   {"v3f", 12},      {"v3d", 24},        {"int", 4},           {"float", 4},
                 {"double", 8}, {"rational", 8},  {"m33f", 36},       {"m33d", 72},         {"m44f", 64},
                 {"m44d", 128}, {"timecode", 8},  {"keycode", 28},    {"tiledesc", 9},      {"chromaticities", 32},
                 {"envmap", 1}, {"lineOrder", 1}, {"compression", 1}, {"deepImageState", 1}};
    const char* name = reinterpret_cast<const char*>(bytes.data + type);
    for (const auto& entry : fixed) {
        if (std::strcmp(name, entry.name) == 0)
            return entry.bytes;
    }
    // A preview: its width and height, then 4 bytes a pixel, allocated at that size.
    if (std::strcmp(name, "preview") == 0) {
        const double pixels = bytes.has(value, 8) ? double(bytes.le32(value)) * double(bytes.le32(value + 4)) : 0.0;
        return qint64(std::min(8.0 + 4.0 * pixels, 1e15));
    }
    // Channels, each a name and 16 bytes, up to an empty name.
    if (std::strcmp(name, "chlist") == 0) {
        qint64 at = value;
        while (at < value + size && bytes.data[at] != 0) {
            const void* end = std::memchr(bytes.data + at, 0, size_t(value + size - at));
            at = end ? static_cast<const uchar*>(end) - bytes.data + 1 + 16 : value + size + 1;
        }
        return at + 1 - value;
    }
    return -1;
}

} // namespace

// OpenEXR: each part's header is a run of attributes (a name, a type name, a 32-bit size, a value)
// ended by an empty name; a multi-part file ends its headers with one more. OpenEXR allocates the
// value of a type it does not know, and of a string, at the stated size before it reads it, and
// reads the values of the other types by their own sizes, which must agree (found by fuzzing).
bool exrAttributesFit(const Bytes& bytes)
{
    if (!bytes.has(0, 8))
        return false;
    const bool multiPart = bytes.le32(4) & 0x1000;
    qint64 at = 8;
    auto skipName = [&]() {
        const void* end = std::memchr(bytes.data + at, 0, size_t(bytes.size - at));
        at = end ? static_cast<const uchar*>(end) - bytes.data + 1 : bytes.size;
        return end != nullptr;
    };
    while (bytes.has(at, 1)) {
        if (bytes.data[at] == 0) {
            ++at;
            if (!multiPart || (bytes.has(at, 1) && bytes.data[at] == 0))
                return true;
            continue;
        }
        if (!skipName() || !bytes.has(at, 1))
            return false;
        const qint64 type = at;
        if (!skipName() || !bytes.has(at, 4))
            return false;
        const qint64 size = qint32(bytes.le32(at));
        at += 4;
        if (!bytes.has(at, size))
            return false;
        const qint64 read = exrValueBytes(bytes, type, at, size);
        if (read >= 0 && read != size)
            return false;
        at += size;
    }
    return false;
}

} // namespace NvImageChecks
