#ifndef NVPIXELKERNELS_H
#define NVPIXELKERNELS_H

// The entry points of one compiled path of the pixel routines. NvPixelRoutines picks one path
// for the process and forwards every call to it.

#include "NvPixelRoutines.h"

namespace NvPixelRoutines {

struct Kernels
{
    void (*rgbToModel)(const cv::Mat& src, cv::Mat& dst, ColourModel model);
    void (*modelToRgb)(const cv::Mat& src, cv::Mat& dst, ColourModel model);
    void (*alphaComposite)(const cv::Mat& first, const cv::Mat& second, cv::Mat& out, int type, bool writeAlpha);
    void (*yuv420ToRgb)(const unsigned char* y, const unsigned char* u, const unsigned char* v, int width,
                        cv::Mat& dst);
    void (*yuv422ToRgb)(const cv::Mat& src, cv::Mat& dst);
    void (*swapRedBlue)(cv::Mat& block);
    void (*imageRamp)(cv::Mat& block, unsigned char a, unsigned char b, int direction, bool mirror,
                      int mirrorDirection);
    void (*applyBandMaps)(const cv::Mat& src, cv::Mat& dst, const BandMap maps[3]);
};

// Baseline x86-64 (SSE2): every processor.
namespace baseline {
const Kernels& kernels();
}

// AVX2: processors with AVX2 and the operating system's support for the AVX state.
namespace avx2 {
const Kernels& kernels();
}

} // namespace NvPixelRoutines

#endif
