#ifndef NVPIXELBLOCKS_H
#define NVPIXELBLOCKS_H

// Blocks of NvImage buffers as cv::Mat headers, and the checks that keep every operation inside
// its buffers. Internal to the processing service.

#include <opencv2/core.hpp>

#include "NvImage.h"
#include "NvPixelCore.h"

namespace NvPixelBlocks {

inline cv::Rect roiRect(const NvImage* image)
{
    return cv::Rect(image->roi.x, image->roi.y, image->roi.width, image->roi.height);
}

inline cv::Size roiSize(const NvImage* image)
{
    return cv::Size(image->roi.width, image->roi.height);
}

// A non-empty block that lies wholly inside the image.
inline bool isInside(const NvImage* image, const cv::Rect& block)
{
    return block.x >= 0 && block.y >= 0 && block.width > 0 && block.height > 0 &&
           qint64(block.x) + block.width <= image->width && qint64(block.y) + block.height <= image->height;
}

inline bool roiCoversImage(const NvImage* image)
{
    return image->roi.x == 0 && image->roi.y == 0 && image->roi.width == image->width &&
           image->roi.height == image->height;
}

// Header over a block that isInside the image.
inline cv::Mat block(NvImage* image, const cv::Rect& area)
{
    return image->cvMat()(area);
}

inline cv::Mat originBlock(NvImage* image, const cv::Size& size)
{
    return image->cvMat()(cv::Rect(cv::Point(0, 0), size));
}

// Records the size error unless the block lies inside the image; a null image passes.
inline bool checkInside(NvPixelCore* core, const QString& where, const NvImage* image, const cv::Rect& area)
{
    if (!image || isInside(image, area))
        return true;
    core->createError(0, where, NvPixelCore::ERR_WRONG_SIZE);
    return false;
}

inline bool checkChannels(NvPixelCore* core, const QString& where, bool accepted)
{
    if (!accepted)
        core->createError(0, where, NvPixelCore::ERR_WRONG_CHANNEL);
    return accepted;
}

inline bool isPlainChannelCount(int channels)
{
    return channels == 1 || channels == 3 || channels == 4;
}

// Keeps the fourth channel of a block through an OpenCV call that writes all channels.
class AlphaKeeper
{
public:
    explicit AlphaKeeper(const cv::Mat& block) : target(block)
    {
        if (block.channels() == 4)
            cv::extractChannel(block, alpha, 3);
    }
    void restore()
    {
        if (!alpha.empty())
            cv::insertChannel(alpha, target, 3);
    }

private:
    cv::Mat target;
    cv::Mat alpha;
};

} // namespace NvPixelBlocks

#endif
