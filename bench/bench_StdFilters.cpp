// The basic filters' processImage on a 5 MP three-channel frame, each against the raw OpenCV calls
// that compute the same; channel separation by hue also against the processing service's own
// calls, which it makes. The filters come from the plug-in in bin/Filters, made by its tools as in
// the program. Every iteration starts from a fresh copy of the frame, made with the clock stopped.

#include <QApplication>
#include <QToolBox>
#include <QUndoStack>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <memory>

#include "BenchRatio.h"
#include "NvImageFilter.h"
#include "NvImageFilterPipe.h"
#include "NvPixelCore.h"
#include "StdFilterPluginKit.h"

namespace {
const int FRAME_WIDTH = 2592;
const int FRAME_HEIGHT = 1944;

// Camera-like content: ramps in every channel with some noise.
const cv::Mat& frame()
{
    static const cv::Mat pixels = [] {
        cv::Mat rampX(FRAME_HEIGHT, FRAME_WIDTH, CV_32F), rampY(FRAME_HEIGHT, FRAME_WIDTH, CV_32F);
        for (int row = 0; row < FRAME_HEIGHT; ++row)
            for (int col = 0; col < FRAME_WIDTH; ++col) {
                rampX.at<float>(row, col) = 255.0f * col / FRAME_WIDTH;
                rampY.at<float>(row, col) = 255.0f * row / FRAME_HEIGHT;
            }
        cv::Mat merged, noise(rampX.size(), CV_32FC3), out;
        cv::merge(std::vector<cv::Mat>{rampX, rampY, (rampX + rampY) * 0.5f}, merged);
        cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(8));
        cv::Mat(merged + noise).convertTo(out, CV_8U);
        return out;
    }();
    return pixels;
}

NvImage* freshImage()
{
    auto* image = new NvImage(FRAME_WIDTH, FRAME_HEIGHT, 3, nullptr);
    cv::Mat target = image->cvMat();
    frame().copyTo(target);
    return image;
}

struct Pipe
{
    QToolBox box;
    QUndoStack stack;
    QMap<int, NvFilterManipulator*> tools = StdFilterPluginKit::makeTools(&box, &stack, nullptr);
};

// A pipe instance of the type, set to `values`.
NvImageFilter* filterOf(int type, const QVariantMap& values)
{
    static Pipe pipe;
    NvFilterManipulator* tool = pipe.tools.value(type);
    if (!tool || !tool->createFilter(0))
        return nullptr;
    NvImageFilter* filter = NvTZKernelData::getInstance()->filterPipe->getFilter(0);
    StdFilterPluginKit::setParams(type, filter->dataIndex, values, &pipe.stack);
    return filter;
}

// Runs `body` on a fresh frame per iteration; body returns what is left to delete.
void run(benchmark::State& state, const std::function<NvImage*(NvImage*)>& body)
{
    for (auto _ : state) {
        state.PauseTiming();
        NvImage* image = freshImage();
        state.ResumeTiming();
        image = body(image);
        state.PauseTiming();
        delete image;
        state.ResumeTiming();
    }
}

void registerSide(const std::string& name, std::function<NvImage*(NvImage*)> body)
{
    benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State& state) { run(state, body); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// "family/ours" is the filter's processImage, "family/raw" the given calls.
void registerPair(const std::string& family, int type, const QVariantMap& values,
                  std::function<NvImage*(NvImage*)> raw)
{
    NvImageFilter* filter = filterOf(type, values);
    if (!filter)
        return;
    registerSide(family + "/ours", [filter](NvImage* image) { return filter->processImage(image, 0); });
    registerSide(family + "/raw", std::move(raw));
}

// The inner rectangle that an n x n filter of the service covers.
cv::Mat inner(NvImage* image, int n)
{
    const int c = n / 2;
    return image->cvMat()(cv::Rect(c, c, image->width - n, image->height - n));
}

NvImage* extracted(NvImage* image, const cv::Mat& source, int channel)
{
    auto* out = new NvImage(image->width, image->height, 1, nullptr);
    cv::Mat target = out->cvMat();
    cv::extractChannel(source, target, channel);
    delete image;
    return out;
}

void registerAll()
{
    NvPixelCore* core = NvPixelCore::getInstance();
    registerPair("sep red", 2002, {{"Channel", 1}}, [](NvImage* image) { return extracted(image, image->cvMat(), 0); });
    registerPair("sep luma", 2002, {{"Channel", 5}}, [](NvImage* image) {
        cv::Mat yuv;
        cv::cvtColor(image->cvMat(), yuv, cv::COLOR_RGB2YUV);
        return extracted(image, yuv, 0);
    });
    registerPair("sep red inverted", 2002, {{"Channel", 1}, {"Invert", true}}, [](NvImage* image) {
        NvImage* out = extracted(image, image->cvMat(), 0);
        cv::Mat target = out->cvMat();
        cv::bitwise_not(target, target);
        return out;
    });
    // The hue is the service's own; its baseline is the service's calls made directly.
    registerPair("sep hue vs service", 2002, {{"Channel", 4}}, [core](NvImage* image) {
        NvImage converted(image->width, image->height, 3, nullptr);
        core->RGBtoHLS(image, &converted);
        auto* out = new NvImage(image->width, image->height, 1, nullptr);
        core->copyChannel(&converted, 0, out, 0);
        delete image;
        return out;
    });
    registerPair("blur 5", 2003, {{"Blur", 5}}, [](NvImage* image) {
        cv::Mat target = inner(image, 5);
        cv::blur(target, target, cv::Size(5, 5), cv::Point(2, 2), cv::BORDER_REPLICATE);
        return image;
    });
    registerPair("enhance + blur 5", 2003, {{"Blur", 5}, {"Enhance", true}}, [](NvImage* image) {
        cv::Mat maxTarget = inner(image, 3);
        cv::dilate(maxTarget, maxTarget, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)), cv::Point(1, 1), 1,
                   cv::BORDER_REPLICATE);
        cv::Mat target = inner(image, 5);
        cv::blur(target, target, cv::Size(5, 5), cv::Point(2, 2), cv::BORDER_REPLICATE);
        return image;
    });
    registerPair("adaptive threshold", 2005, {{"Size", 5}, {"Min", 12.8}}, [](NvImage* image) {
        auto* grey = new NvImage(image->width, image->height, 1, nullptr);
        cv::Mat target = grey->cvMat();
        cv::cvtColor(image->cvMat(), target, cv::COLOR_RGB2GRAY);
        cv::adaptiveThreshold(target, target, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, 5, 13);
        delete image;
        return grey;
    });
    for (int radius : {3, -3}) {
        registerPair(radius > 0 ? "open 3" : "close 3", 2006, {{"Dilate", radius}}, [radius](NvImage* image) {
            const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(7, 7));
            cv::Mat target = image->cvMat();
            cv::morphologyEx(target, target, radius > 0 ? cv::MORPH_OPEN : cv::MORPH_CLOSE, disc, cv::Point(3, 3), 1,
                             cv::BORDER_REPLICATE);
            return image;
        });
    }
    for (int side : {-5, 5}) {
        registerPair(side < 0 ? "dilate 5" : "erode 5", 2007, {{"Dilate", side}}, [side](NvImage* image) {
            const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5));
            cv::Mat target = inner(image, 5);
            if (side < 0)
                cv::dilate(target, target, square, cv::Point(2, 2), 1, cv::BORDER_REPLICATE);
            else
                cv::erode(target, target, square, cv::Point(2, 2), 1, cv::BORDER_REPLICATE);
            return image;
        });
    }
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    registerAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
