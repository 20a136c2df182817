#include "NvImageChecksFamilies.h"

#include <QtGlobal>

#include <cmath>

namespace NvImageChecks {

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

} // namespace NvImageChecks
