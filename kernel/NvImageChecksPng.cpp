#include "NvImageChecksFamilies.h"

#include <cstring>

namespace NvImageChecks {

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

} // namespace NvImageChecks
