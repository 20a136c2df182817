#ifndef TZIMAGEFILTERCOLOR_H
#define TZIMAGEFILTERCOLOR_H

#include "NvImageFilter.h"

// Colour correction in the pipe: a white balance that moves every pixel's chromaticity in LUV by
// the distance of a target colour from white, an automatic contrast stretch of lightness and
// saturation, and gamma curves for both in HLS. Each step runs only when its parameters ask for
// it, so the defaults touch no pixel. One-channel frames get the lightness steps only.
//
// Threads: processImage runs on the pipe's workers, several at once on one instance; it keeps
// nothing in the instance.
class TzImageFilterColor : public NvImageFilter
{
public:
    static const int TYPE = 2001;

    // Parameter slots, in registration order.
    enum Param {
        Enabled = 0,
        VGamma = 1,
        SGamma = 2,
        TargR = 3,
        TargG = 4,
        AutoC = 5,
        AutoS = 6,
        TargB = 7,
        Count = 8
    };

    explicit TzImageFilterColor(int index);

    int rtti() const override { return TYPE; }
    NvImage* processImage(NvImage* image, qint64 frame) override;
};

#endif
