/*
 * Builds, fills, reads and compares images whose channels lie side by side in each pixel. Rows are
 * found through step, so they may be padded; callers keep coordinates inside the image.
 */
#ifndef PIXELTESTIMAGES_H
#define PIXELTESTIMAGES_H

// Small images for the processing-service tests: every pixel set to one value per channel, and
// byte access by position.

#include <QList>

#include <memory>

#include "NvImage.h"

typedef std::unique_ptr<NvImage> ImagePtr;

inline ImagePtr newImage(int width, int height, int channels, const QList<int>& pixel)
{
    ImagePtr image(new NvImage(width, height, channels, nullptr));
    // A list shorter than the channel count leaves the remaining channels 0, as value() gives 0
    // past its end.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < channels; ++k)
                image->data[y * image->step + x * channels + k] = static_cast<unsigned char>(pixel.value(k));
    return image;
}

inline unsigned char& px(NvImage* image, int x, int y, int k = 0)
{
    // With step 8 and 3 channels, x 1, y 1, k 2 is byte 8 + 3 + 2 = 13.
    return image->data[y * image->step + x * image->channels + k];
}

inline QList<int> pixelAt(NvImage* image, int x, int y)
{
    QList<int> values;
    for (int k = 0; k < image->channels; ++k)
        values << px(image, x, y, k);
    return values;
}

inline void setPixel(NvImage* image, int x, int y, const QList<int>& pixel)
{
    for (int k = 0; k < image->channels; ++k)
        px(image, x, y, k) = static_cast<unsigned char>(pixel.value(k));
}

// Deterministic noise, so that round trips and in-place forms see many different values.
inline void fillNoise(NvImage* image, unsigned int seed)
{
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width * image->channels; ++x) {
            // Unsigned overflow wraps, so a seed repeats its bytes; the low bits, which have short
            // periods, are shifted out.
            seed = seed * 1103515245u + 12345u;
            image->data[y * image->step + x] = static_cast<unsigned char>(seed >> 16);
        }
}

inline bool sameBytes(NvImage* a, NvImage* b)
{
    if (a->width != b->width || a->height != b->height || a->channels != b->channels)
        return false;
    // Stops at width * channels, so row padding and unequal steps do not count.
    for (int y = 0; y < a->height; ++y)
        for (int x = 0; x < a->width * a->channels; ++x)
            if (a->data[y * a->step + x] != b->data[y * b->step + x])
                return false;
    return true;
}

#endif
