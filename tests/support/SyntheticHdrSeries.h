#ifndef SYNTHETICHDRSERIES_H
#define SYNTHETICHDRSERIES_H

// Synthetic exposure series for the HDR tests and benchmark: one textured scene of high dynamic
// range (a brightness ramp of about 6 stops under the texture) photographed at -2, 0 and +2 EV
// through a gamma-2.2 camera curve that clips at 255.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

#include "SyntheticFocusSeries.h"

namespace SyntheticHdrSeries {

// Exposure times of the three shots, relative to the middle one.
const float EXPOSURES[3] = {0.25f, 1.0f, 4.0f};

// Relative radiance of the scene, 32-bit float, 3 channels.
inline cv::Mat radianceScene(int width, int height, unsigned seed)
{
    cv::Mat texture;
    SyntheticFocusSeries::texturedScene(width, height, seed).convertTo(texture, CV_32FC3, 1.0 / 255.0);
    cv::Mat ramp(1, width, CV_32F);
    for (int x = 0; x < width; ++x)
        ramp.at<float>(0, x) = std::pow(2.0f, 6.0f * x / std::max(1, width - 1) - 4.0f);
    cv::Mat rampRows;
    cv::repeat(ramp, height, 1, rampRows);
    cv::Mat rampColour;
    cv::merge(std::vector<cv::Mat>{rampRows, rampRows, rampRows}, rampColour);
    return texture.mul(rampColour);
}

// The 8-bit shot of the scene with the given exposure time.
inline cv::Mat shot(const cv::Mat& radiance, float exposure)
{
    cv::Mat exposed = radiance * exposure;
    cv::min(exposed, 1.0, exposed);
    cv::pow(exposed, 1.0 / 2.2, exposed);
    cv::Mat bytes;
    exposed.convertTo(bytes, CV_8UC3, 255.0);
    return bytes;
}

} // namespace SyntheticHdrSeries

#endif
