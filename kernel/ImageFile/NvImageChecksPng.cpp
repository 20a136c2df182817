#include "NvImageChecksFamilies.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace NvImageChecks {

namespace {

// What the chunks of a PNG datastream state, from where a walk starts to its end chunk.
struct PngStream
{
    bool fits = true; // every chunk inside the data
    quint32 width = 0;
    quint32 height = 0;
    uchar bitDepth = 0;
    uchar colourType = 0;
    bool transparent = false; // a transparency chunk before the pixels
    double compressed = 0.0;  // bytes of the data chunks
};

bool isChunk(const Bytes& bytes, qint64 at, const char* type)
{
    return std::memcmp(bytes.data + at + 4, type, 4) == 0;
}

// The length of the chunk at `at` when it lies inside the data (lengths over 2^31 never do), else -1.
qint64 chunkLength(const Bytes& bytes, qint64 at)
{
    const quint32 length = bytes.be32(at);
    return length <= 0x7fffffffu && bytes.has(at + 8, qint64(length) + 4) ? qint64(length) : -1;
}

// Chunks from `at` up to the end chunk; a PNG file's end at MNG's end chunk too, while MNG's reader
// reads an embedded PNG on to its own end chunk.
PngStream walkPng(const Bytes& bytes, qint64 at, bool endsAtMend)
{
    PngStream png;
    bool pixelsSeen = false;
    while (bytes.has(at, 8)) {
        const qint64 length = chunkLength(bytes, at);
        if (length < 0) {
            png.fits = false;
            break;
        }
        if (isChunk(bytes, at, "IHDR") && length >= 13) {
            png.width = bytes.be32(at + 8);
            png.height = bytes.be32(at + 12);
            png.bitDepth = bytes.data[at + 16];
            png.colourType = bytes.data[at + 17];
        } else if (isChunk(bytes, at, "IDAT")) {
            png.compressed += double(length);
            pixelsSeen = true;
        } else if (isChunk(bytes, at, "tRNS") && !pixelsSeen) {
            png.transparent = true;
        }
        const bool end = isChunk(bytes, at, "IEND") || (endsAtMend && isChunk(bytes, at, "MEND"));
        at += length + 12;
        if (end)
            break;
    }
    return png;
}

// The compressed pixels must be able to hold the image the header states: deflate expands at most
// 1032 times.
bool holdsDeflated(quint64 width, quint64 height, double imageBytes, double compressed)
{
    return holdsPixels(width, height, imageBytes, compressed * 1032.0 + 65536.0);
}

bool pngHoldsPixels(const PngStream& png)
{
    static const int samples[] = {1, 0, 3, 1, 2, 0, 4};
    const int perPixel = png.colourType < 7 ? samples[png.colourType] : 0;
    const double imageBytes = double(png.width) * double(png.height) * perPixel * png.bitDepth / 8.0;
    return png.fits && holdsDeflated(png.width, png.height, imageBytes, png.compressed);
}

// The bits per pixel of FreeImage's PNG decoder: grey and palette images of up to 8 bits take 8,
// deeper ones their samples, and grey with alpha or a transparency chunk grows to RGB with alpha.
unsigned pngDecodedBits(const PngStream& png)
{
    const bool deep = png.bitDepth == 16;
    switch (png.colourType) {
    case 0:
        return deep ? (png.transparent ? 64 : 16) : 8;
    case 2:
        return deep ? (png.transparent ? 64 : 48) : (png.transparent ? 32 : 24);
    case 3:
        return 8;
    case 4:
    case 6:
        return deep ? 64 : 32;
    default:
        return 0;
    }
}

// The one image that FreeImage's MNG reader decodes: the PNG datastream of the first PNG header
// chunk, or the JPEG (its JDAT chunks) with the alpha plane (its IDAT chunks) of a JNG at the first
// end chunk after JPEG data. The reader allocates by these inner headers, never by the MNG's own.
struct MngImage
{
    bool fits = true; // every chunk up to the image inside the data
    bool isPng = false;
    PngStream png;
    std::vector<uchar> jpeg;
    quint32 jngWidth = 0;
    quint32 jngHeight = 0;
    uchar alphaDepth = 0;
    bool alphaCoded = false; // IDAT chunks hold the alpha plane
    double alphaCompressed = 0.0;
};

MngImage walkMng(const Bytes& bytes)
{
    MngImage image;
    uchar alphaCompression = 0;
    qint64 at = 8;
    // To the end of the data: the reader takes the length of a chunk begun in its last 7 bytes
    // from what is there, and allocates it before it compares it with the data (found by fuzzing).
    while (at < bytes.size) {
        const qint64 length = bytes.has(at, 8) ? chunkLength(bytes, at) : -1;
        if (length < 0) {
            image.fits = false;
            break;
        }
        if (isChunk(bytes, at, "IHDR")) {
            image.isPng = true;
            image.png = walkPng(bytes, at, false);
            break;
        }
        if (isChunk(bytes, at, "JHDR") && length == 16) {
            image.jngWidth = bytes.be32(at + 8);
            image.jngHeight = bytes.be32(at + 12);
            image.alphaDepth = bytes.data[at + 20];
            alphaCompression = bytes.data[at + 21];
        } else if (isChunk(bytes, at, "JDAT")) {
            image.jpeg.insert(image.jpeg.end(), bytes.data + at + 8, bytes.data + at + 8 + length);
        } else if (isChunk(bytes, at, "IDAT") && alphaCompression == 0) {
            image.alphaCoded = true;
            image.alphaCompressed += double(length);
        }
        if (isChunk(bytes, at, "IEND") || isChunk(bytes, at, "MEND"))
            return image;
        at += length + 12;
    }
    // Past the last chunk the reader takes that chunk again, forever when it was empty (found by
    // fuzzing): the data must reach an end chunk or an embedded PNG.
    image.fits = image.fits && image.isPng;
    return image;
}

Bytes bytesOf(const std::vector<uchar>& data)
{
    return {data.data(), qint64(data.size())};
}

} // namespace

// PNG: every chunk inside the data, and the compressed pixels able to hold the image.
bool pngChunksFit(const Bytes& bytes)
{
    return pngHoldsPixels(walkPng(bytes, 8, true));
}

// MNG: every chunk inside the data, and the image its reader decodes checked as a PNG or a JPEG
// would be. The reader hands JNG data to whichever decoder its signature names, so it must be a
// JPEG's.
bool mngChunksFit(const Bytes& bytes)
{
    const MngImage image = walkMng(bytes);
    if (!image.fits || image.isPng)
        return image.fits && (!image.isPng || pngHoldsPixels(image.png));
    if (image.jpeg.empty())
        return true;
    const Bytes jpeg = bytesOf(image.jpeg);
    const double alphaBytes = double(image.jngWidth) * double(image.jngHeight) * image.alphaDepth / 8.0;
    return jpeg.startsWith("\xff\xd8", 2) && jpegSegmentsFit(jpeg) &&
           (!image.alphaCoded || holdsDeflated(image.jngWidth, image.jngHeight, alphaBytes, image.alphaCompressed));
}

// An embedded PNG at its decoder's depth; a JNG's JPEG decoded at 24 bits, or 32 with the alpha
// plane, whose own size may differ from the JNG header's.
StatedSize mngStatedSize(const Bytes& bytes)
{
    const MngImage image = walkMng(bytes);
    if (image.isPng)
        return {image.png.width, image.png.height, pngDecodedBits(image.png)};
    if (image.jpeg.empty())
        return StatedSize();
    unsigned width = 0;
    unsigned height = 0;
    jpegFrameSize(bytesOf(image.jpeg), width, height);
    return {std::max(width, image.jngWidth), std::max(height, image.jngHeight), image.alphaCoded ? 32u : 24u};
}

} // namespace NvImageChecks
