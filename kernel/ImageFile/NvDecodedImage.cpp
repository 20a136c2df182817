#include "NvDecodedImage.h"

#include <cstdlib>

namespace {

// Deep samples are held as the document's images are (in huge pages when photograph-sized): they
// are written once, as they are decoded, and a fresh buffer is mapped far faster that way.
class SampleAllocator : public cv::MatAllocator
{
public:
    // Only fresh buffers: Mat::create hands no data of its own.
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step, cv::AccessFlag,
                           cv::UMatUsageFlags) const override
    {
        CV_Assert(!data);
        size_t total = CV_ELEM_SIZE(type);
        for (int i = dims - 1; i >= 0; --i) {
            if (step)
                step[i] = total;
            total *= size_t(sizes[i]);
        }
        uchar* buffer = NvImage::allocateBuffer(qint64(qMax<size_t>(total, 1)));
        if (!buffer)
            CV_Error(cv::Error::StsNoMem, "no memory for the samples");
        auto* held = new cv::UMatData(this);
        held->data = held->origdata = buffer;
        held->size = total;
        return held;
    }

    bool allocate(cv::UMatData* held, cv::AccessFlag, cv::UMatUsageFlags) const override { return held != nullptr; }

    void deallocate(cv::UMatData* held) const override
    {
        if (!held)
            return;
        std::free(held->origdata);
        delete held;
    }
};

} // namespace

cv::MatAllocator* NvDecodedImage::sampleAllocator()
{
    static SampleAllocator allocator;
    return &allocator;
}
