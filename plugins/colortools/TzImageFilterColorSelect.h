#ifndef TZIMAGEFILTERCOLORSELECT_H
#define TZIMAGEFILTERCOLORSELECT_H

#include "NvImageFilter.h"

// Colour selection in the pipe: selects the pixels whose colour lies within ranges of the grey,
// RGB or HSV model (or above automatic Otsu thresholds), cleans the selection by opening or
// closing, softens it by a box blur and paints a destination colour over it, on the image or on a
// uniform background. Black and white on the grey model give a one-channel image.
//
// Threads: processImage runs on the pipe's workers, several at once on one instance; every
// working image is local to the call.
class TzImageFilterColorSelect : public NvImageFilter
{
public:
    static const int TYPE = 2009;

    // Parameter slots, in registration order.
    enum Param {
        Enabled = 0,
        LSource = 1,
        SSource = 2,
        HSource = 3,
        DestColor = 4,
        LLo = 5,
        LHi = 6,
        SLo = 7,
        SHi = 8,
        HLo = 9,
        HHi = 10,
        Smooth = 11,
        Open = 12,
        UseBkgr = 13,
        BkgrColor = 14,
        AThr = 15,
        Model = 16,
        GrSource = 17,
        RSource = 18,
        GSource = 19,
        BSource = 20,
        GrLo = 21,
        GrHi = 22,
        RLo = 23,
        RHi = 24,
        GLo = 25,
        GHi = 26,
        BLo = 27,
        BHi = 28,
        Count = 29
    };

    explicit TzImageFilterColorSelect(int index);

    int rtti() const override { return TYPE; }
    NvImage* processImage(NvImage* image, qint64 frame) override;
};

#endif
