#include "TzImageFilterColorSelect.h"

#include <QColor>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "ColorFilterParameters.h"
#include "NvPixelCore.h"

namespace {
enum ColourModel { GreyModel = 0, RgbModel = 1, HsvModel = 2 };

// Stored values beyond what the panel writes are held to these when processed.
const int kMaxRadius = 10;
const int kMaxSmooth = 10;
const int kComponentMax = 65535;
const int kHueMax = 92160;
// 92160 / 361 is 255: a hue bound into the image library's 0..255 hue.
const int kHueDivisor = 361;

struct Rgb
{
    int r = 0;
    int g = 0;
    int b = 0;

    bool isAll(int v) const { return r == v && g == v && b == v; }
};

// An invalid stored colour counts as black.
Rgb rgbOf(const QVariant& value)
{
    const QColor colour = value.value<QColor>();
    Rgb rgb;
    if (colour.isValid())
        rgb = {colour.red(), colour.green(), colour.blue()};
    return rgb;
}

unsigned char byteBound(const QVariant& value)
{
    return static_cast<unsigned char>(qBound(0, value.toInt(), kComponentMax) >> 8);
}

unsigned char hueBound(const QVariant& value)
{
    return static_cast<unsigned char>(qBound(0, value.toInt(), kHueMax) / kHueDivisor);
}

// Every channel of the source becomes 255 inside its range (or above its Otsu threshold) and 0
// elsewhere, in the destination or, without one, in place.
void thresholdChannels(NvPixelCore* core, NvImage* source, NvImage* destination, const NvParamKeyframeVector& values,
                       int model, bool automatic)
{
    if (automatic) {
        core->tresholdAuto(source, nullptr, destination);
        return;
    }
    typedef TzImageFilterColorSelect F;
    const auto at = [&values](int slot) { return parameterAt(values, slot); };
    unsigned char low[3], high[3];
    switch (model) {
    case RgbModel:
        low[0] = byteBound(at(F::RLo)), high[0] = byteBound(at(F::RHi));
        low[1] = byteBound(at(F::GLo)), high[1] = byteBound(at(F::GHi));
        low[2] = byteBound(at(F::BLo)), high[2] = byteBound(at(F::BHi));
        break;
    case HsvModel:
        low[0] = hueBound(at(F::HLo)), high[0] = hueBound(at(F::HHi));
        low[1] = byteBound(at(F::SLo)), high[1] = byteBound(at(F::SHi));
        low[2] = byteBound(at(F::LLo)), high[2] = byteBound(at(F::LHi));
        break;
    default:
        low[0] = low[1] = low[2] = byteBound(at(F::GrLo));
        high[0] = high[1] = high[2] = byteBound(at(F::GrHi));
        break;
    }
    core->treshold(source, low, high, destination);
}

// Positive: opening radius; negative: closing radius. Then a box blur of side n (1 changes nothing).
void cleanSelection(NvPixelCore* core, NvImage* selection, int open, unsigned int n)
{
    if (open < 0)
        core->close(selection, -open, nullptr);
    else if (open > 0)
        core->open(selection, open, nullptr);
    if (n > 1)
        core->blur(selection, n, nullptr);
}

// The selection mask of a three- or four-channel image: the decisive channel of the thresholded
// working image, narrowed by the other channels that the model lets decide.
void buildMask(NvPixelCore* core, NvImage* image, const NvParamKeyframeVector& values, int model, bool automatic,
               bool narrow, NvImage* mask)
{
    // The working image is written straight from the frame, without a copy of it first.
    NvImage work(image->width, image->height, model == GreyModel ? 1 : image->channels, nullptr);
    if (model == RgbModel) {
        thresholdChannels(core, image, &work, values, model, automatic);
    } else {
        if (model == HsvModel)
            core->RGBtoHSV(image, &work);
        else
            core->RGBtoGrayscale(image, &work);
        thresholdChannels(core, &work, nullptr, values, model, automatic);
    }
    // Hue, saturation, value: the value decides.
    core->copyChannel(&work, model == HsvModel ? 2 : 0, mask, 0);
    // RGB: blue and green decide too; HSV with ranges: hue and saturation. Automatic HSV and grey
    // have no other channel.
    const bool narrowed = narrow && (model == RgbModel || (model == HsvModel && !automatic));
    if (!narrowed)
        return;
    NvImage channel(image->width, image->height, 1, nullptr);
    for (int k : {model == RgbModel ? 2 : 0, 1}) {
        core->copyChannel(&work, k, &channel, 0);
        core->andLgc(&channel, mask);
    }
}
} // namespace

TzImageFilterColorSelect::TzImageFilterColorSelect(int index) : NvImageFilter(index) {}

NvImage* TzImageFilterColorSelect::processImage(NvImage* image, qint64 frame)
{
    if (!image)
        return nullptr;
    NvParamKeyframeVector values;
    if (!readFilterParameters(TYPE, dataIndex, frame, values) || parameterAt(values, Enabled).toInt() == 0)
        return image;
    const int channels = image->channels;
    const int model = parameterAt(values, Model).toInt();
    // Packed two-channel video and unknown models pass as they came.
    if (channels == 2 || model < GreyModel || model > HsvModel)
        return image;
    const Rgb dest = rgbOf(parameterAt(values, DestColor));
    const Rgb bkgr = rgbOf(parameterAt(values, BkgrColor));
    const int open = qBound(-kMaxRadius, parameterAt(values, Open).toInt(), kMaxRadius);
    const unsigned int n = 2 * qBound(0, parameterAt(values, Smooth).toInt(), kMaxSmooth) + 1;
    const bool automatic = parameterAt(values, AThr).toBool();
    const bool useBackground = parameterAt(values, UseBkgr).toBool();
    NvPixelCore* core = NvPixelCore::getInstance();

    for (int uniform : {0, 255}) {
        if (useBackground && dest.isAll(uniform) && bkgr.isAll(uniform)) {
            image->fillColor(uniform, uniform, uniform, false);
            return image;
        }
    }

    const bool blackAndWhite = (dest.isAll(0) && bkgr.isAll(255)) || (dest.isAll(255) && bkgr.isAll(0));
    if (blackAndWhite && model == GreyModel && useBackground) {
        if (channels != 1)
            core->RGBtoGrayscale(image);
        thresholdChannels(core, image, nullptr, values, GreyModel, automatic);
        cleanSelection(core, image, open, n);
        if (dest.isAll(0))
            core->invert(image);
        return image;
    }

    if (channels == 1)
        image->convertToRGB();
    NvImage mask(image->width, image->height, 1, nullptr);
    buildMask(core, image, values, model, automatic, channels != 1, &mask);
    NvImage overlay(image->width, image->height, 4, nullptr);
    cv::Mat overlayPixels = overlay.cvMat();
    overlayPixels.setTo(cv::Scalar(dest.r, dest.g, dest.b, 0));
    if (useBackground)
        image->fillColor(bkgr.r, bkgr.g, bkgr.b, false);
    cleanSelection(core, &mask, open, n);
    core->copyChannel(&mask, 0, &overlay, 3);
    // The plain "over" weighs the frame's colours by the frame's alpha; over premultiplied colours
    // it does not, so the frame counts as opaque and keeps its alpha.
    cv::cvtColor(overlayPixels, overlayPixels, cv::COLOR_RGBA2mRGBA);
    core->alphaCombine(image, &overlay, NvPixelCore::ALPHA_OVER_PREMUL);
    return image;
}
