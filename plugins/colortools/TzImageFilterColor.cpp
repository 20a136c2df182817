/*
 * Corrects the colours of an image in place, using the parameters stored for the frame. Grey
 * images get only an optional contrast stretch and a gamma curve. Images of three or four channels
 * are first shifted towards the target colour in LUV and then stretched and curved in HLS. Steps
 * that would change nothing are skipped, which also spares the image a round trip through another
 * colour space.
 */
#include "TzImageFilterColor.h"

#include <cmath>

#include "ColorFilterParameters.h"
#include "NvPixelCore.h"
#include "QtwColor.h"

namespace {
const double kMinGamma = 0.001;

// Stored gammas come from presets and projects too: one that is not finite or too small would
// make the curve meaningless.
double usableGamma(const QVariant& value)
{
    // A variant that cannot be converted gives 0 and therefore ends up at kMinGamma as well.
    const double gamma = value.toDouble();
    return std::isfinite(gamma) && gamma >= kMinGamma ? gamma : kMinGamma;
}

bool isNeutral(double gamma)
{
    return gamma >= 0.999 && gamma <= 1.001;
}

// A channel whose extremes meet has no range to stretch: it keeps its values.
void keepFlatChannels(int* mins, int* maxs, int count)
{
    // With a minimum and maximum of 120 a channel would have a range of zero; it gets 0 and 255
    // instead, the full range.
    for (int k = 0; k < count; ++k) {
        if (mins[k] >= maxs[k]) {
            mins[k] = 0;
            maxs[k] = 255;
        }
    }
}

void correctGrey(NvPixelCore* core, NvImage* image, bool autoContrast, double gamma)
{
    if (gamma > 0.999 && gamma < 1.001 && !autoContrast)
        return;
    if (autoContrast) {
        int mins[3] = {0, 0, 0}, maxs[3] = {255, 255, 255};
        core->minMax(image, mins, maxs);
        // A grey image has one channel, so only the first entry is checked.
        keepFlatChannels(mins, maxs, 1);
        core->contrast(image, mins, maxs);
    }
    core->lut(image, gamma);
}

// Moves the colours by the distance between the target and white in u and v. A target of 65535 per
// channel becomes 255 after the shift by 8, equals white and leaves the image untouched.
void whiteBalance(NvPixelCore* core, NvImage* image, const NvParamKeyframeVector& values)
{
    QtwColor target;
    target.setRGB(parameterAt(values, TzImageFilterColor::TargR).toInt(),
                  parameterAt(values, TzImageFilterColor::TargG).toInt(),
                  parameterAt(values, TzImageFilterColor::TargB).toInt());
    unsigned char l, u, v, whiteL, whiteU, whiteV;
    core->calcLUV(target.getRed() >> 8, target.getGreen() >> 8, target.getBlue() >> 8, l, u, v);
    core->calcLUV(255, 255, 255, whiteL, whiteU, whiteV);
    const int du = int(u) - int(whiteU);
    const int dv = int(v) - int(whiteV);
    if (du == 0 && dv == 0)
        return;
    // Each row yields one output channel, and its fourth number is an offset. Lightness keeps its
    // identity row; only u and v are moved.
    const float shift[3][4] = {{1, 0, 0, 0}, {0, 1, 0, float(du)}, {0, 0, 1, float(dv)}};
    core->RGBtoLUV(image);
    core->colorTwist(image, shift);
    core->LUVtoRGB(image);
}

void stretchAndCurve(NvPixelCore* core, NvImage* image, const NvParamKeyframeVector& values)
{
    const double lightnessGamma = usableGamma(parameterAt(values, TzImageFilterColor::VGamma));
    const double saturationGamma = usableGamma(parameterAt(values, TzImageFilterColor::SGamma));
    const bool autoContrast = parameterAt(values, TzImageFilterColor::AutoC).toBool();
    const bool autoSaturation = parameterAt(values, TzImageFilterColor::AutoS).toBool();
    const bool curves = !isNeutral(lightnessGamma) || !isNeutral(saturationGamma);
    if (!curves && !autoContrast && !autoSaturation)
        return;
    // Channel order from here on is hue, lightness, saturation, so index 1 belongs to AutoC and
    // VGamma, and index 2 to AutoS and SGamma.
    core->RGBtoHLS(image);
    if (autoContrast || autoSaturation) {
        int mins[3] = {0, 0, 0}, maxs[3] = {255, 255, 255};
        core->minMax(image, mins, maxs);
        // Hue is never stretched; lightness and saturation only when asked.
        mins[0] = 0, maxs[0] = 255;
        if (!autoContrast)
            mins[1] = 0, maxs[1] = 255;
        if (!autoSaturation)
            mins[2] = 0, maxs[2] = 255;
        keepFlatChannels(mins, maxs, 3);
        core->contrast(image, mins, maxs);
    }
    if (curves) {
        // The 1.0 keeps hue out of the curve, which would otherwise turn one colour into another.
        const double gammas[3] = {1.0, lightnessGamma, saturationGamma};
        core->lut3(image, gammas);
    }
    core->HLStoRGB(image);
}
} // namespace

TzImageFilterColor::TzImageFilterColor(int index) : NvImageFilter(index) {}

NvImage* TzImageFilterColor::processImage(NvImage* image, qint64 frame)
{
    if (!image)
        return nullptr;
    NvParamKeyframeVector values;
    // If the parameters cannot be read, or the filter is disabled, the image goes back unchanged.
    if (!readFilterParameters(TYPE, dataIndex, frame, values) || !parameterAt(values, Enabled).toBool())
        return image;
    NvPixelCore* core = NvPixelCore::getInstance();
    if (image->channels == 1) {
        correctGrey(core, image, parameterAt(values, AutoC).toBool(), usableGamma(parameterAt(values, VGamma)));
        return image;
    }
    // Packed two-channel video is no colour image: it passes as it came.
    if (image->channels != 3 && image->channels != 4)
        return image;
    // White balance comes first, so the automatic stretch measures the extremes of the shifted
    // colours.
    whiteBalance(core, image, values);
    stretchAndCurve(core, image, values);
    return image;
}
