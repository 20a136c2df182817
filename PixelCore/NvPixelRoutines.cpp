/*
 * Runs each pixel routine on one of two builds of the same kernels. path() settles the choice on
 * first use and keeps it, so the forwarding functions and pathName agree for the life of the
 * process. The lookup-table helpers bandMapOf and linearTable are computed here and do not depend
 * on the chosen build.
 */
#include "NvPixelRoutines.h"

#include <QtGlobal>

#include <algorithm>

#include "NvPixelCore.h"
#include "NvPixelKernels.h"

namespace NvPixelRoutines {

namespace {

struct Path
{
    const char* name;
    const Kernels& kernels;
};

Path choosePath()
{
    int processorType = 0;
    unsigned int featureMask = 0;
    NvPixelCore::readProcessor(processorType, featureMask);
    // Bit 0x200: AVX with the operating system's support for its registers.
    const bool avxState = featureMask & 0x200;
    // An empty variable counts as unset, so it needs some text to force the baseline.
    if (avxState && __builtin_cpu_supports("avx2") && qEnvironmentVariableIsEmpty("CORVANTA_PIXEL_BASELINE"))
        return {"AVX2", avx2::kernels()};
    return {"baseline", baseline::kernels()};
}

const Path& path()
{
    // Initialising a local static is thread-safe: threads that race on the first call wait for one
    // choice, and later changes to the environment have no effect.
    static const Path chosen = choosePath();
    return chosen;
}

} // namespace

const char* pathName()
{
    return path().name;
}

void rgbToModel(const cv::Mat& src, cv::Mat& dst, ColourModel model)
{
    path().kernels.rgbToModel(src, dst, model);
}

void modelToRgb(const cv::Mat& src, cv::Mat& dst, ColourModel model)
{
    path().kernels.modelToRgb(src, dst, model);
}

bool isAlphaCompType(int type)
{
    return type >= 0 && type <= 11;
}

void alphaComposite(const cv::Mat& first, const cv::Mat& second, cv::Mat& out, int type, bool writeAlpha)
{
    path().kernels.alphaComposite(first, second, out, type, writeAlpha);
}

void yuv420ToRgb(const unsigned char* y, const unsigned char* u, const unsigned char* v, int width, cv::Mat& dst)
{
    path().kernels.yuv420ToRgb(y, u, v, width, dst);
}

void yuv422ToRgb(const cv::Mat& src, cv::Mat& dst)
{
    path().kernels.yuv422ToRgb(src, dst);
}

void swapRedBlue(cv::Mat& block)
{
    path().kernels.swapRedBlue(block);
}

// Scans for the run edges. A table that is 0 below 100, 255 from 100 to 200 and 0 above gives from
// 100, to 200, at and inside 255, above 0. A constant table ends with from and to both 255.
BandMap bandMapOf(const Table& table)
{
    BandMap map;
    map.below = table[0];
    int from = 0;
    while (from < 255 && table[size_t(from)] == map.below)
        ++from;
    map.from = static_cast<unsigned char>(from);
    map.at = table[size_t(from)];
    int to = std::min(from + 1, 255);
    map.inside = table[size_t(to)];
    while (to < 255 && table[size_t(to) + 1] == map.inside)
        ++to;
    map.to = static_cast<unsigned char>(to);
    map.above = table[size_t(std::min(to + 1, 255))];
    return map;
}

void applyBandMaps(const cv::Mat& src, cv::Mat& dst, const BandMap maps[3])
{
    path().kernels.applyBandMaps(src, dst, maps);
}

Table linearTable(const int* levels, const int* values, int n)
{
    Table table;
    for (int value = 0; value < 256; ++value) {
        int mapped = value;
        for (int k = 0; k + 1 < n; ++k) {
            // The half-open test means that two equal levels match no value, so the division below
            // never has a zero divisor. Levels 10 and 20 with values 0 and 255 map 13 to 3 * 255 /
            // 10 = 76.
            if (levels[k] <= value && value < levels[k + 1]) {
                mapped = values[k] + (value - levels[k]) * (values[k + 1] - values[k]) / (levels[k + 1] - levels[k]);
                break;
            }
        }
        table[size_t(value)] = static_cast<unsigned char>(std::clamp(mapped, 0, 255));
    }
    return table;
}

void imageRamp(cv::Mat& block, unsigned char a, unsigned char b, int direction, bool mirror, int mirrorDirection)
{
    path().kernels.imageRamp(block, a, b, direction, mirror, mirrorDirection);
}

} // namespace NvPixelRoutines
