#include "BasicFilters.h"

#include <QtGlobal>

#include <cmath>
#include <limits>
#include <memory>

#include "NvPixelCore.h"

namespace {
NvPixelCore* core()
{
    return NvPixelCore::getInstance(nullptr);
}

// A stored value may come from a file: a value outside the panel's range is clamped to it, so
// that no kernel size can grow without bound.
int clampedInt(const QVariant& value, int low, int high)
{
    return qBound(low, value.toInt(), high);
}

int roundedToInt(double value)
{
    if (std::isnan(value))
        return 0;
    const double limit = double(std::numeric_limits<int>::max());
    return int(std::lround(qBound(-limit, value, limit)));
}

// The colour channel `channel` (1..6) of a three- or four-channel image into the one-channel
// `out`. Hue, saturation and lightness are converted into a scratch image, so that the frame
// keeps its own colours when anything fails.
bool separateChannel(NvImage* image, int channel, NvImage* out)
{
    if (!out->data)
        return false;
    if (channel <= 3)
        return core()->copyChannel(image, channel - 1, out, 0) == NvPixelCore::ERR_OK;
    NvImage converted(image->width, image->height, image->channels, nullptr);
    const int code = channel == 5 ? core()->RGBtoYUV(image, &converted) : core()->RGBtoHLS(image, &converted);
    if (code != NvPixelCore::ERR_OK)
        return false;
    // Luma is channel 0 of YUV, hue and saturation channels 0 and 2 of HLS.
    return core()->copyChannel(&converted, channel == 6 ? 2 : 0, out, 0) == NvPixelCore::ERR_OK;
}
// The odd block of at least 3 that the threshold accepts, from the low 8 bits of "Size". Sizes
// between two keyframes may be even.
int thresholdBlock(const QVariant& size)
{
    int block = size.toInt() & 0xff;
    if (block % 2 == 0)
        ++block;
    return qMax(block, 3);
}

// "Min" rounded to an integer, its low 8 bits.
double thresholdOffset(const QVariant& min)
{
    return double(roundedToInt(min.toDouble()) & 0xff);
}
} // namespace

NvImage* TzImageFilterSep::filterImage(NvImage* image, const NvParamKeyframeVector& values)
{
    const bool invert = parameter(values, 2).toBool();
    if (image->channels == 1) {
        if (invert)
            core()->invert(image, nullptr);
        return image;
    }
    // A packed 4:2:2 frame has no colour channels to pick from.
    if (image->channels != 3 && image->channels != 4)
        return image;
    const int channel = parameter(values, 1).toInt();
    if (channel < 1 || channel > 6)
        return image;
    auto separated = std::make_unique<NvImage>(image->width, image->height, 1, nullptr);
    if (!separateChannel(image, channel, separated.get()))
        return image;
    if (invert)
        core()->invert(separated.get(), nullptr);
    delete image;
    return separated.release();
}

NvImage* TzImageFilterBlur::filterImage(NvImage* image, const NvParamKeyframeVector& values)
{
    if (parameter(values, 1).toBool())
        core()->maxFilter(image, 3, nullptr);
    const int side = clampedInt(parameter(values, 2), 1, 13);
    if (side > 1)
        core()->blur(image, unsigned(side), nullptr);
    return image;
}

NvImage* TzImageFilterAdaptTresh::filterImage(NvImage* image, const NvParamKeyframeVector& values)
{
    if (image->channels != 1)
        core()->RGBtoGrayscale(image, nullptr);
    core()->adaptTreshold(image, nullptr, thresholdBlock(parameter(values, 1)), thresholdOffset(parameter(values, 2)));
    return image;
}

NvImage* TzImageFilterOpen::filterImage(NvImage* image, const NvParamKeyframeVector& values)
{
    const int radius = clampedInt(parameter(values, 1), -13, 13);
    if (radius > 0)
        core()->open(image, unsigned(radius), nullptr);
    else if (radius < 0)
        core()->close(image, unsigned(-radius), nullptr);
    return image;
}

NvImage* TzImageFilterDilate::filterImage(NvImage* image, const NvParamKeyframeVector& values)
{
    const int side = clampedInt(parameter(values, 1), -13, 13);
    if (side != 0)
        core()->dilate_erode(image, side, nullptr);
    return image;
}
