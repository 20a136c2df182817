#ifndef MORPHOLOGYADVSTATE_H
#define MORPHOLOGYADVSTATE_H

#include <QSize>

class NvImage;

// The structuring element that open and close keep between calls, so that a stream of frames of
// one size and radius builds it once. The processing service holds one instance and guards it
// with its mutex; the type itself takes no lock.
class MorphologyAdvState
{
public:
    MorphologyAdvState();
    ~MorphologyAdvState();
    MorphologyAdvState(const MorphologyAdvState&) = delete;
    MorphologyAdvState& operator=(const MorphologyAdvState&) = delete;

    // Builds the element of radius r (a disc, or a square) for the image's ROI size and
    // channels; false for a null image or a channel count the morphology does not handle.
    bool createState(NvImage* image, int r, bool disc);
    // The element for this image, rebuilt only when ROI size, radius, shape or channels changed;
    // null when none could be made.
    NvImage* getState(NvImage* image, int r, bool disc);

    int channels;
    bool disc;
    // (2r + 1) x (2r + 1), one channel, 1 inside the element and 0 outside.
    NvImage* kernel;
    QSize roiSize;
    QSize kernelSize;
};

#endif
