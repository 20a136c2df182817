#ifndef TZIMAGEFILTERMASK_H
#define TZIMAGEFILTERMASK_H

#include "NvImage.h"
#include "NvImageFilter.h"

class NvTZKernelData;
class QPoint;

// The kernel's own filter: covers the masked area of a frame (the mask objects, type 1201) with
// the mask colour, or everything outside it when the masks are inverted. The pipe runs it ahead
// of the chain on every frame. The mask is built into the kernel data's cached mask image and
// reused until the mask tool invalidates it, or built for every frame while a mask or the current
// view is animated.
//
// Threads: runs on every worker at once; holds the kernel data's maskMutex from the validity test
// to the end of compositing, and objectsMutex inside that while it reads the objects.
class TzImageFilterMask : public NvImageFilter
{
public:
    static const int FILTER_TYPE = 2008;
    static const int MASK_TYPE = 1201;

    explicit TzImageFilterMask(int index);

    int rtti() const override;
    NvImage* processImage(NvImage* image, qint64 frame) override;

private:
    // Paints the masks at `frame` into the cached mask's alpha; false when there are no masks.
    // Sets `animated` when the view moves with the frames. maskMutex held.
    bool buildMask(NvTZKernelData* kernelData, NvImage* frameImage, qint64 frame, bool& animated);
    QPoint viewOrigin(NvTZKernelData* kernelData, qint64 frame, bool& animated);
    // Lays the cached mask "over" the frame. maskMutex held; the scratch images are guarded by it.
    void composite(NvImage* mask, NvImage* frameImage);

    NvImage maskAlpha;
    NvImage maskColour;
};

#endif
