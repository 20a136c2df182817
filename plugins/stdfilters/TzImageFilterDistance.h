#ifndef TZIMAGEFILTERDISTANCE_H
#define TZIMAGEFILTERDISTANCE_H

#include <opencv2/core.hpp>

#include "ObjectSeparation.h"
#include "TzImageFilterBase.h"
#include <mutex>

// Splits touching objects of a binary frame (non-zero objects on zero background) by a
// marker-controlled watershed: the peaks of the objects' distance map, cut to domes of a height
// that "Det" sets (h = 3 x largest distance / "Det"), become one seed each; the seeds then flood
// the objects until they meet. The result is a new one-channel frame: the separated regions white
// ("Type" 0) or only the borders white (any other "Type"). The input is consumed.
//
// Threads: several workers may run one instance at once. `mutex` guards every member below it and
// is taken twice per frame, for the seeds and for the flooding; the frames belong to the call.
class TzImageFilterDistance : public TzImageFilterBase
{
public:
    static const int TYPE = 2011;

    explicit TzImageFilterDistance(int index);
    int rtti() const override { return TYPE; }

protected:
    NvImage* filterImage(NvImage* image, const NvParamKeyframeVector& values) override;

private:
    // The labelled seeds of the grey frame `objects` into the one-channel `markers`. mutex held.
    void findSeeds(const cv::Mat& objects, float domeRatio, NvImage* markers);
    void ensureBuffers(int width, int height);

    std::mutex mutex;
    int bufferWidth;
    int bufferHeight;
    // One float per pixel, rows padded to 32 bytes as NvImage's float images lay them out.
    cv::Mat distance;
    cv::Mat labels;
    ObjectSeparation::DomeWork domes;
    ObjectSeparation::FloodLists floodLists;
};

#endif
