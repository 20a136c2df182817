#ifndef PATTERNEDIMAGE_H
#define PATTERNEDIMAGE_H

// A picture whose every byte differs from its neighbours', for the reader tests that compare what
// a decoder gives back with what was written.

#include <cstring>

#include "NvImage.h"

// Blue-green-red image whose byte at (x, y, k) is (y * 40 + x * 4 + k * 7) & 0xff.
inline NvImage patterned(int width, int height)
{
    NvImage image(width, height, 3, nullptr);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < 3; ++k)
                image.data[y * image.step + x * 3 + k] = static_cast<unsigned char>((y * 40 + x * 4 + k * 7) & 0xff);
    return image;
}

inline bool samePixels(const NvImage& a, const NvImage& b)
{
    if (a.width != b.width || a.height != b.height || a.channels != b.channels)
        return false;
    for (int y = 0; y < a.height; ++y) {
        if (std::memcmp(a.data + y * a.step, b.data + y * b.step, size_t(a.width) * a.channels) != 0)
            return false;
    }
    return true;
}

#endif
