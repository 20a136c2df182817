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
#include "Deconvolution.h"
#include "FilterPluginKit.h"
#include "NvImageFilter.h"
#include "NvImageFilterPipe.h"
#include "NvPixelCore.h"
#include "ObjectSeparation.h"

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

// The grey plane of the frame, which the deconvolution works on.
const cv::Mat& greyFrame()
{
    static const cv::Mat pixels = [] {
        cv::Mat grey;
        cv::cvtColor(frame(), grey, cv::COLOR_RGB2GRAY);
        return grey;
    }();
    return pixels;
}

// Touching discs on black, for the object separator.
const cv::Mat& discsFrame()
{
    static const cv::Mat pixels = [] {
        cv::Mat discs = cv::Mat::zeros(FRAME_HEIGHT, FRAME_WIDTH, CV_8UC1);
        for (int y = 50; y < FRAME_HEIGHT - 40; y += 90)
            for (int x = 50; x < FRAME_WIDTH - 40; x += 72)
                cv::circle(discs, cv::Point(x + (y / 90 % 2) * 20, y), 40, cv::Scalar(255), cv::FILLED);
        return discs;
    }();
    return pixels;
}

NvImage* imageOf(const cv::Mat& pixels)
{
    auto* image = new NvImage(pixels.cols, pixels.rows, pixels.channels(), nullptr);
    cv::Mat target = image->cvMat();
    pixels.copyTo(target);
    return image;
}

// The tool box and undo stack the tools work with; main makes them after the application object
// and removes them before it.
struct Pipe
{
    QToolBox box;
    QUndoStack stack;
    QMap<int, NvFilterManipulator*> tools = FilterPluginKit::makeTools(STDFILTERS_PLUGIN, &box, &stack, nullptr);
};
Pipe* thePipe = nullptr;

// A pipe instance of the type, set to `values`.
NvImageFilter* filterOf(int type, const QVariantMap& values)
{
    NvFilterManipulator* tool = thePipe->tools.value(type);
    if (!tool || !tool->createFilter(0))
        return nullptr;
    NvImageFilter* filter = NvTZKernelData::getInstance()->filterPipe->getFilter(0);
    FilterPluginKit::setParams(type, filter->dataIndex, values, &thePipe->stack);
    return filter;
}

// Runs `body` on a fresh copy of `source` per iteration; body returns what is left to delete.
void run(benchmark::State& state, const cv::Mat& source, const std::function<NvImage*(NvImage*)>& body)
{
    for (auto _ : state) {
        state.PauseTiming();
        NvImage* image = imageOf(source);
        state.ResumeTiming();
        image = body(image);
        state.PauseTiming();
        delete image;
        state.ResumeTiming();
    }
}

void registerSide(const std::string& name, const cv::Mat& source, std::function<NvImage*(NvImage*)> body)
{
    benchmark::RegisterBenchmark(name.c_str(), [&source, body](benchmark::State& state) { run(state, source, body); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// "family/ours" is the filter's processImage, "family/raw" the given calls, both on copies of
// `source`. The filter runs once before, so that a kept working state is built outside the clock.
void registerPair(const std::string& family, int type, const QVariantMap& values, std::function<NvImage*(NvImage*)> raw,
                  const cv::Mat& source = frame())
{
    NvImageFilter* filter = filterOf(type, values);
    if (!filter)
        return;
    delete filter->processImage(imageOf(source), 0);
    registerSide(family + "/ours", source, [filter](NvImage* image) { return filter->processImage(image, 0); });
    registerSide(family + "/raw", source, std::move(raw));
}

// A step of ours against the OpenCV calls it stands beside, without frame copies.
void registerStep(const std::string& family, std::function<void()> ours, std::function<void()> raw)
{
    for (const auto& [side, body] :
         {std::make_pair(std::string("/ours"), ours), std::make_pair(std::string("/raw"), raw)})
        benchmark::RegisterBenchmark((family + side).c_str(),
                                     [body](benchmark::State& state) {
                                         for (auto _ : state)
                                             body();
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
}

void registerDeconvolution()
{
    // Amount 2 on the grey frame: the FFT against the forward and inverse transforms of the same
    // size, Lucy-Richardson against its 4 x 2 filter2D calls.
    const int n = 1 << Deconvolution::fftOrder(FRAME_WIDTH, FRAME_HEIGHT);
    registerPair(
        "degauss FFT", 2010, {{"Threshold", 2}, {"Method", 0}},
        [n](NvImage* image) {
            static cv::Mat padded(n, n, CV_32F, cv::Scalar(1)), spectrum;
            cv::dft(padded, spectrum);
            cv::dft(spectrum, padded, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT);
            return image;
        },
        greyFrame());
    registerPair(
        "degauss LR", 2010, {{"Threshold", 2}, {"Method", 1}},
        [](NvImage* image) {
            static cv::Mat in, out;
            image->cvMat().convertTo(in, CV_32F);
            const cv::Mat kernel = Deconvolution::lrKernel();
            for (int i = 0; i < 8; ++i)
                cv::filter2D(in, out, CV_32F, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
            return image;
        },
        greyFrame());
}

// The separator on touching discs against distance transform, labelling of the peaks and
// OpenCV's watershed; then its own steps against the OpenCV calls beside them.
void registerSeparator()
{
    registerPair(
        "separator", 2011, {{"Type", 0}, {"Det", 10}},
        [](NvImage* image) {
            cv::Mat dist, peaks, markers, colour;
            cv::distanceTransform(image->cvMat(), dist, cv::DIST_L2, cv::DIST_MASK_PRECISE);
            double largest = 0;
            cv::minMaxLoc(dist, nullptr, &largest);
            cv::threshold(dist, peaks, 0.7 * largest, 255, cv::THRESH_BINARY);
            peaks.convertTo(peaks, CV_8U);
            cv::connectedComponents(peaks, markers, 4, CV_32S);
            cv::cvtColor(image->cvMat(), colour, cv::COLOR_GRAY2BGR);
            cv::watershed(colour, markers);
            return image;
        },
        discsFrame());

    static cv::Mat relief, seeds, dist, colour, cvMarkers;
    static ObjectSeparation::FloodLists lists;
    static ObjectSeparation::DomeWork domeWork;
    cv::distanceTransform(discsFrame(), dist, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    double largest = 0;
    cv::minMaxLoc(dist, nullptr, &largest);
    const float h = float(0.3 * largest);
    const auto distanceAndDomes = [h] {
        cv::distanceTransform(discsFrame(), dist, cv::DIST_L2, cv::DIST_MASK_PRECISE);
        ObjectSeparation::extractDomes(dist, h, domeWork);
    };
    registerStep("separator distance + domes", distanceAndDomes,
                 [] { cv::distanceTransform(discsFrame(), dist, cv::DIST_L2, cv::DIST_MASK_PRECISE); });
    // The seeds of the filter's own road, built once from the domes, so that the watershed floods
    // the discs from their peaks as in the filter.
    distanceAndDomes();
    cv::Mat domes, labels;
    cv::threshold(dist, domes, 0.5, 255, cv::THRESH_BINARY);
    domes.convertTo(seeds, CV_8U);
    ObjectSeparation::labelSeeds(seeds, labels);
    cv::bitwise_not(discsFrame(), relief);
    cv::bitwise_or(seeds, relief, seeds);
    seeds.setTo(1, seeds == 255);
    cv::cvtColor(relief, colour, cv::COLOR_GRAY2BGR);
    seeds.convertTo(cvMarkers, CV_32S);
    registerStep(
        "separator watershed",
        [] {
            static cv::Mat markers;
            seeds.copyTo(markers);
            ObjectSeparation::floodWatershed(relief, markers, lists);
        },
        [] {
            static cv::Mat markers;
            cvMarkers.copyTo(markers);
            cv::watershed(colour, markers);
        });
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
    registerDeconvolution();
    registerSeparator();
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
    Pipe pipe;
    thePipe = &pipe;
    benchmark::Initialize(&argc, argv);
    registerAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
