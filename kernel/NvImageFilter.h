#ifndef NVIMAGEFILTER_H
#define NVIMAGEFILTER_H

#include <QtGlobal>

class NvImage;

// Base of every filter instance in the filter pipe.
//
// Threads: the pipe's workers call processImage, several of them at once on one instance, each
// with its own frame. A filter that keeps working buffers in the instance guards them itself.
class NvImageFilter
{
public:
    explicit NvImageFilter(int index);
    NvImageFilter(const NvImageFilter& other) = default;
    NvImageFilter& operator=(const NvImageFilter& other) = default;
    virtual ~NvImageFilter();

    // The filter type id.
    virtual int rtti() const = 0;
    // Runs the filter on `image` with the parameters keyframed at `frame`. Returns the image to pass
    // on: `image` changed in place, or a new image (the filter then deletes `image`); null drops
    // the frame (the filter has deleted `image`).
    virtual NvImage* processImage(NvImage* image, qint64 frame) = 0;

    // Index of the filter's parameter object in the object store, under the type id rtti(); -1
    // for a filter without one.
    int dataIndex;
};

#endif
