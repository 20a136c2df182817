#include "NvImageChecksFamilies.h"

#include <QtGlobal>

#include <cmath>
#include <cstring>

namespace NvImageChecks {

// The fewest bits a JPEG's Huffman-coded scans can spend on each 8 x 8 block of a component: a
// sequential scan codes at least a DC difference and an end of block, a progressive image at least
// the DC difference of its first scan. 0 where no such floor holds (arithmetic coding, lossless and
// differential frames, which the decoder refuses or judges itself).
int jpegBitsPerBlock(uchar frameMarker)
{
    return frameMarker == 0xc0 || frameMarker == 0xc1 ? 2 : frameMarker == 0xc2 ? 1 : 0;
}

bool jpegMarkerHasLength(uchar marker)
{
    return (marker >= 0xc0 && marker <= 0xcf) || (marker >= 0xda && marker <= 0xdd) ||
           (marker >= 0xe0 && marker <= 0xef) || marker == 0xfe;
}

uchar nextJpegMarker(const Bytes& bytes, qint64& at)
{
    while (at < bytes.size) {
        if (bytes.data[at] != 0xff) {
            ++at;
            continue;
        }
        while (at < bytes.size && bytes.data[at] == 0xff)
            ++at;
        if (at >= bytes.size)
            break;
        const uchar marker = bytes.data[at++];
        if (marker == 0xd9 || jpegMarkerHasLength(marker))
            return marker;
    }
    return 0;
}

namespace {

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
// also reach the fewest bits the frame's blocks can take. The floor is the first frame header's,
// the one the decoder decodes by: it refuses a second wherever it comes, and the frame's marker
// alone, not the tables, decides the coding.
} // namespace

bool jpegSegmentsFit(const Bytes& bytes)
{
    qint64 at = 2;
    uchar frameMarker = 0;
    quint64 frameWidth = 0;
    quint64 frameHeight = 0;
    double blocks = 0.0;
    double coded = 0.0;
    for (uchar marker = nextJpegMarker(bytes, at); marker != 0; marker = nextJpegMarker(bytes, at)) {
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

// The frame header that the decoder takes: the first, before any scan (see jpegStatedSize).
bool jpegFrameSize(const Bytes& bytes, unsigned& width, unsigned& height)
{
    const StatedSize size = jpegStatedSize(bytes);
    if (size.bitsPerPixel == 0)
        return false;
    width = size.width;
    height = size.height;
    return true;
}

// The first frame's size, among the segments before the first scan that a decoder skips as the walk
// above does, and the bits a pixel of the largest buffer allocated for it: the 24-bit image, or
// libjpeg's coefficients of the whole image, 2 bytes a sample of every block, where it keeps them
// all before it outputs a row: for a progressive frame, and for one whose first scan holds only
// some of its components.
StatedSize jpegStatedSize(const Bytes& bytes)
{
    StatedSize size;
    qint64 at = 2;
    qint64 frame = -1;
    qint64 frameLength = 0;
    for (uchar marker = nextJpegMarker(bytes, at); marker != 0; marker = nextJpegMarker(bytes, at)) {
        const qint64 length = bytes.has(at, 2) ? bytes.be16(at) : 0;
        if (marker == 0xd9 || length < 2 || !bytes.has(at, length))
            break;
        const bool isFrame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (isFrame && frame < 0 && length >= 8) {
            frame = at;
            frameLength = length;
            size.height = bytes.be16(at + 3);
            size.width = bytes.be16(at + 5);
            size.bitsPerPixel = 24;
        }
        if (marker == 0xda) {
            if (frame < 0 || length < 3)
                break;
            const uchar frameMarker = bytes.data[frame - 1];
            const bool progressive =
                frameMarker == 0xc2 || frameMarker == 0xc6 || frameMarker == 0xca || frameMarker == 0xce;
            const double pixels = double(size.width) * size.height;
            if ((progressive || bytes.data[at + 2] < bytes.data[frame + 7]) && pixels > 0) {
                const double coefficientBits = jpegBlocks(bytes, frame, frameLength) * 64 * 16;
                size.bitsPerPixel = qMax(24u, unsigned(std::ceil(qMin(coefficientBits / pixels, 4096.0))));
            }
            break;
        }
        at += length;
    }
    return size;
}

} // namespace NvImageChecks
