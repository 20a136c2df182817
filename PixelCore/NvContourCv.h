#ifndef NVCONTOURCV_H
#define NVCONTOURCV_H

// Port layer between the contour type and OpenCV's C++ contour functions.

#include <cmath>
#include <limits>
#include <opencv2/core.hpp>

#include "NvCVSequence.h"

// A header over the sequence's points (count x 1, two signed 32-bit values each), no copy; empty
// when the sequence holds no points.
inline cv::Mat sequencePoints(const NvCVSequence& sequence)
{
    if (!sequence.holdsPoints() || sequence.count <= 0)
        return cv::Mat();
    return cv::Mat(sequence.count, 1, CV_32SC2, sequence.buffer->data.data());
}

// Truncation toward zero that stays defined for the non-finite or huge values a degenerate
// ellipse fit may give.
inline int truncatedInt(double value)
{
    if (!std::isfinite(value))
        return 0;
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

#endif
