#include "NvImageChecksFamilies.h"

#include <QtGlobal>

#include <cmath>

namespace NvImageChecks {

namespace {

// Run-length BMPs may leave pixels to their end-of-line, delta and end-of-bitmap codes, which
// code none: icons and sprites skip their transparent parts so. They are far smaller than this,
// and any image up to it may skip as much as it likes.
const double RLE_PIXELS_SKIPPED_FREELY = double(1 << 24);
// Of the pixels beyond that, a file must code at least one in this many: one that skips nearly
// all of a larger image is no real file, and decoding it would cost the whole image for a few
// bytes.
const double RLE_PIXELS_PER_CODED = 256.0;

// The pixels inside the image that the run-length codes from `at` on set, as the decoders read
// them: a run codes at most 255 pixels in two bytes. The walk ends at the end-of-bitmap code, the
// last row or the end of the data.
double rleCodedPixels(const Bytes& bytes, qint64 at, qint64 width, qint64 height, bool fourBits)
{
    qint64 x = 0;
    qint64 y = 0;
    double coded = 0.0;
    auto code = [&](qint64 count) {
        coded += double(qBound(qint64(0), width - x, count));
        x += count;
    };
    while (y < height && bytes.has(at, 2)) {
        const uchar count = bytes.data[at];
        const uchar escape = bytes.data[at + 1];
        at += 2;
        if (count > 0) {
            code(count);
        } else if (escape == 0) { // end of line
            x = 0;
            ++y;
        } else if (escape == 1) { // end of bitmap
            break;
        } else if (escape == 2) { // delta: a move right and down
            if (!bytes.has(at, 2))
                break;
            x += bytes.data[at];
            y += bytes.data[at + 1];
            at += 2;
        } else { // absolute: that many pixels follow, padded to 16 bits
            const qint64 length = ((fourBits ? (escape + 1) / 2 : escape) + 1) / 2 * 2;
            if (!bytes.has(at, length))
                break;
            code(escape);
            at += length;
        }
    }
    return coded;
}

} // namespace

// BMP: headers and palette inside the data, the pixels of an uncompressed image, and run-length
// data that codes enough of its image.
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
    if (headerSize == 40 || headerSize == 64 || headerSize == 108 || headerSize == 124) {
        width = qint32(bytes.le32(18));
        height = qAbs(qint64(qint32(bytes.le32(22))));
        bitsPerPixel = bytes.le16(28);
        compression = bytes.le32(30);
        colours = bytes.le32(46);
    } else {
        // OS/2 1.x: 16-bit sizes. FreeImage refuses the other sizes; Qt's reader takes them for
        // this layout, with palette entries of 4 bytes.
        width = bytes.le16(18);
        height = bytes.le16(20);
        bitsPerPixel = bytes.le16(24);
        entrySize = headerSize == 12 ? 3 : 4;
    }
    if (colours == 0 && bitsPerPixel <= 8)
        colours = qint64(1) << bitsPerPixel;
    if (!bytes.has(14 + headerSize, bitsPerPixel <= 8 ? colours * entrySize : 0))
        return false;
    const qint64 pixels = qMax(qint64(bytes.le32(10)), 14 + headerSize);
    if (width < 0)
        return false;
    if (compression == 1 || compression == 2) {
        const double coded = rleCodedPixels(bytes, pixels, width, height, compression == 2);
        return holdsPixels(quint64(width), quint64(height), double(width) * double(height),
                           RLE_PIXELS_SKIPPED_FREELY + RLE_PIXELS_PER_CODED * coded);
    }
    if (compression != 0 && compression != 3)
        return true; // no decoder reads them
    const double rowBytes = std::floor((double(width) * bitsPerPixel + 31.0) / 32.0) * 4.0;
    return bytes.has(pixels, 0) &&
           holdsPixels(quint64(width), quint64(height), rowBytes * double(height), double(bytes.size - pixels));
}

} // namespace NvImageChecks
