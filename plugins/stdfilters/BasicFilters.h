#ifndef BASICFILTERS_H
#define BASICFILTERS_H

// The filters that keep no state between frames: each frame is computed from the image and the
// parameters at that frame alone, so any number of workers may run one instance at once.

#include "TzImageFilterBase.h"

// One colour, hue, saturation or lightness channel as a new one-channel image, optionally
// inverted. "Channel": 1 red, 2 green, 3 blue, 4 hue, 5 lightness (luma), 6 saturation.
class TzImageFilterSep : public TzImageFilterBase
{
public:
    static const int TYPE = 2002;
    using TzImageFilterBase::TzImageFilterBase;
    int rtti() const override { return TYPE; }

protected:
    NvImage* filterImage(NvImage* image, const NvParamKeyframeVector& values) override;
};

// An optional 3x3 maximum filter ("Enhance"), then a "Blur" x "Blur" box mean.
class TzImageFilterBlur : public TzImageFilterBase
{
public:
    static const int TYPE = 2003;
    using TzImageFilterBase::TzImageFilterBase;
    int rtti() const override { return TYPE; }

protected:
    NvImage* filterImage(NvImage* image, const NvParamKeyframeVector& values) override;
};

// Grey conversion, then 255 where a pixel is not above its "Size" x "Size" mean minus "Min".
class TzImageFilterAdaptTresh : public TzImageFilterBase
{
public:
    static const int TYPE = 2005;
    using TzImageFilterBase::TzImageFilterBase;
    int rtti() const override { return TYPE; }

protected:
    NvImage* filterImage(NvImage* image, const NvParamKeyframeVector& values) override;
};

// "Dilate" d > 0 opens, d < 0 closes, with a disc of radius |d|.
class TzImageFilterOpen : public TzImageFilterBase
{
public:
    static const int TYPE = 2006;
    using TzImageFilterBase::TzImageFilterBase;
    int rtti() const override { return TYPE; }

protected:
    NvImage* filterImage(NvImage* image, const NvParamKeyframeVector& values) override;
};

// "Dilate" d < 0 dilates, d > 0 erodes, with a |d| x |d| square.
class TzImageFilterDilate : public TzImageFilterBase
{
public:
    static const int TYPE = 2007;
    using TzImageFilterBase::TzImageFilterBase;
    int rtti() const override { return TYPE; }

protected:
    NvImage* filterImage(NvImage* image, const NvParamKeyframeVector& values) override;
};

#endif
