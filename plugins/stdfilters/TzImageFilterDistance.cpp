#include "TzImageFilterDistance.h"

#include <opencv2/imgproc.hpp>

#include <memory>
#include <new>

#include "NvPixelCore.h"

namespace {
int paddedRowFloats(int width)
{
    return (width * int(sizeof(float)) + 31) / 32 * 32 / int(sizeof(float));
}

// A 256-entry table for cv::LUT.
template <typename Map> cv::Mat table(Map map)
{
    cv::Mat lut(1, 256, CV_8UC1);
    for (int v = 0; v < 256; ++v)
        lut.at<unsigned char>(v) = (unsigned char)map(v);
    return lut;
}

// Background (255 after the inversion) becomes the background seed 1.
const cv::Mat& backgroundSeed()
{
    static const cv::Mat lut = table([](int v) { return v > 254 ? 1 : v; });
    return lut;
}

// Borders only: what is not a border becomes 0.
const cv::Mat& bordersOnly()
{
    static const cv::Mat lut = table([](int v) { return v < 255 ? 0 : 255; });
    return lut;
}

// Filled: the background segment and the borders become 0, every object segment 255.
const cv::Mat& filledRegions()
{
    static const cv::Mat lut = table([](int v) { return v < 2 || v > 254 ? 0 : 255; });
    return lut;
}

NvImage* uniformImage(int width, int height, int value)
{
    auto* out = new NvImage(width, height, 1, nullptr);
    out->fillColor(value, value, value, false);
    return out;
}
} // namespace

TzImageFilterDistance::TzImageFilterDistance(int index) : TzImageFilterBase(index), bufferWidth(0), bufferHeight(0) {}

NvImage* TzImageFilterDistance::filterImage(NvImage* image, const NvParamKeyframeVector& values)
{
    NvPixelCore* core = NvPixelCore::getInstance(nullptr);
    std::unique_ptr<NvImage> input(image);
    if (input->channels > 2) {
        core->RGBtoGrayscale(input.get(), nullptr);
    } else if (input->channels == 2 && input->data) {
        // A packed 4:2:2 frame, which the service's channel copy refuses: its first channel is the
        // grey input.
        auto grey = std::make_unique<NvImage>(input->width, input->height, 1, nullptr);
        cv::Mat target = grey->cvMat();
        if (grey->data)
            cv::extractChannel(input->cvMat(), target, 0);
        input = std::move(grey);
    }
    const int width = input->width, height = input->height;
    if (input->channels != 1 || !input->data)
        return uniformImage(width, height, 0);
    const bool filled = parameter(values, 1).toInt() == 0;
    double detail = parameter(values, 2).toDouble();
    if (!(detail > 0.0))
        detail = 1.0;
    cv::Mat objects = input->cvMat();
    auto markers = std::make_unique<NvImage>();
    try {
        // Every non-zero pixel is object; binary, so that the inverted frame marks only the
        // background.
        cv::threshold(objects, objects, 0, 255, cv::THRESH_BINARY);
        const int objectPixels = cv::countNonZero(objects);
        if (objectPixels == 0)
            return uniformImage(width, height, 0);
        // Without background the whole frame is one object, and it has no border.
        if (objectPixels == width * height)
            return uniformImage(width, height, filled ? 255 : 0);
        {
            std::lock_guard<std::mutex> lock(mutex);
            findSeeds(objects, float(detail / 3.0), markers.get());
        }
        cv::Mat seeds = markers->cvMat();
        // Objects become the relief's basins (0), the background its ridge and the background seed.
        cv::bitwise_not(objects, objects);
        cv::bitwise_or(seeds, objects, seeds);
        cv::LUT(seeds, backgroundSeed(), seeds);
        {
            std::lock_guard<std::mutex> lock(mutex);
            ObjectSeparation::floodWatershed(objects, seeds, floodLists);
        }
        cv::LUT(seeds, filled ? filledRegions() : bordersOnly(), seeds);
    } catch (const cv::Exception&) {
        return uniformImage(width, height, 0);
    } catch (const std::bad_alloc&) {
        return uniformImage(width, height, 0);
    }
    return markers.release();
}

void TzImageFilterDistance::findSeeds(const cv::Mat& objects, float domeRatio, NvImage* markers)
{
    const int width = objects.cols, height = objects.rows;
    ensureBuffers(width, height);
    cv::Mat dist = distance.colRange(0, width);
    cv::distanceTransform(objects, dist, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
    double largest = 0.0;
    cv::minMaxLoc(dist, nullptr, &largest);
    const float h = float(largest / domeRatio);
    // Distances below h are cut to 0. What stays are the domes: the peaks that rise above the
    // reconstruction, at most h high.
    ObjectSeparation::extractDomes(dist, h, domes);
    double highestDome = 0.0;
    cv::minMaxLoc(dist, nullptr, &highestDome);
    markers->setImage32f(width, height, 1, distance.ptr<float>(), 0.0f, float(highestDome));
    NvPixelCore::getInstance(nullptr)->maxFilter(markers, 3, nullptr);
    cv::Mat seeds = markers->cvMat();
    ObjectSeparation::labelSeeds(seeds, labels);
}

void TzImageFilterDistance::ensureBuffers(int width, int height)
{
    if (width != bufferWidth || height != bufferHeight) {
        bufferWidth = width;
        bufferHeight = height;
        distance.release();
    }
    if (distance.empty())
        distance.create(height, paddedRowFloats(width), CV_32FC1);
}
