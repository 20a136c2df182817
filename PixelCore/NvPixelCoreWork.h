#ifndef NVPIXELCOREWORK_H
#define NVPIXELCOREWORK_H

// Blocks of NvImage buffers as OpenCV headers, for the operations that place a block at an
// image's first pixel or at its ROI rather than on the whole image. Every header lies inside its
// image: an empty Mat means the block does not fit.

#include <opencv2/core.hpp>

#include "NvImage.h"

// The w x h block at the image's first pixel.
inline cv::Mat firstPixelBlock(NvImage* image, int w, int h)
{
    if (!image->data || w <= 0 || h <= 0 || w > image->width || h > image->height)
        return cv::Mat();
    return image->cvMat()(cv::Rect(0, 0, w, h));
}

// The ROI, only when it lies wholly inside the image.
inline cv::Mat insideRoiBlock(NvImage* image)
{
    if (!image->data || !image->isRoiInside() || image->roi.width <= 0 || image->roi.height <= 0)
        return cv::Mat();
    return image->cvMat()(cv::Rect(image->roi.x, image->roi.y, image->roi.width, image->roi.height));
}

// A copy of the ROI: parts outside the image are 0, each pixel keeps its place relative to the
// ROI corner. Empty when the ROI does not meet the image.
inline cv::Mat roiWorkingCopy(NvImage* image)
{
    const cv::Rect roi(image->roi.x, image->roi.y, image->roi.width, image->roi.height);
    const cv::Rect inside = roi & cv::Rect(0, 0, image->width, image->height);
    if (!image->data || inside.empty())
        return cv::Mat();
    cv::Mat copy = cv::Mat::zeros(roi.height, roi.width, CV_8UC(image->channels));
    image->cvMat()(inside).copyTo(copy(inside - roi.tl()));
    return copy;
}

inline void resetRoi(NvImage* image)
{
    image->roi = NvImage::Roi{0, 0, image->width, image->height};
}

#endif
