// Filters, morphology, template matching and the contour search on a 5 MP frame: the service's
// operation against the plain OpenCV call on the same pixels. The warm-up lets the allocator
// settle on reusing frame-sized blocks, as it does in a running stream.

#include <QList>
#include <opencv2/imgproc.hpp>

#include "BenchRatio.h"
#include "NvPixelCore.h"

namespace {
// Times free functions in pairs, each fetching its input before its loop so that the filling is
// not measured. The inputs are static images created once and shared; raw blur and dilation write
// back into them, so later benchmarks see the changed pixels. The BENCHMARK lines at the end
// register the functions, and their order is by default the order in which they run.
const int FRAME_WIDTH = 2592;
const int FRAME_HEIGHT = 1944;

// Returns the gray image for 1 and the colour image for any other value. Both are filled together
// on the first call, with uniform noise from a fixed seed, so the starting pixels are the same in
// every run. The upper bound of 256 is exclusive.
NvImage& frame(int channels)
{
    static NvImage gray(FRAME_WIDTH, FRAME_HEIGHT, 1, nullptr), colour(FRAME_WIDTH, FRAME_HEIGHT, 3, nullptr);
    static bool filled = false;
    if (!filled) {
        cv::RNG rng(11);
        cv::Mat g = gray.cvMat(), c = colour.cvMat();
        rng.fill(g, cv::RNG::UNIFORM, 0, 256);
        rng.fill(c, cv::RNG::UNIFORM, 0, 256);
        filled = true;
    }
    return channels == 1 ? gray : colour;
}

// Scattered blobs for the contour search.
NvImage& blobs()
{
    static NvImage image(FRAME_WIDTH, FRAME_HEIGHT, 1, nullptr);
    static bool filled = false;
    if (!filled) {
        cv::Mat pixels = image.cvMat();
        pixels.setTo(0);
        cv::RNG rng(5);
        // Radii run from 3 to 14, as the upper bound is exclusive, and centres stay at least 20
        // pixels from the edges, so no disc touches the border. Discs may overlap, so the search
        // finds at most 400 outer contours.
        for (int i = 0; i < 400; ++i)
            cv::circle(pixels, cv::Point(rng.uniform(20, FRAME_WIDTH - 20), rng.uniform(20, FRAME_HEIGHT - 20)),
                       rng.uniform(3, 15), cv::Scalar(255), cv::FILLED);
        filled = true;
    }
    return image;
}

// A square of 2r + 1 pixels with the disc set to 1; for a radius of 3 it is 7 x 7 with its centre
// at (3, 3), which is the anchor that openCloseRaw passes.
cv::Mat disc(int r)
{
    cv::Mat element = cv::Mat::zeros(2 * r + 1, 2 * r + 1, CV_8U);
    cv::circle(element, cv::Point(r, r), r, cv::Scalar(1), cv::FILLED, cv::LINE_8);
    return element;
}

void blurOurs(benchmark::State& state)
{
    NvImage& image = frame(3);
    for (auto _ : state)
        NvPixelCore::getInstance()->blur(&image, 5, nullptr);
}

void blurRaw(benchmark::State& state)
{
    cv::Mat pixels = frame(3).cvMat();
    for (auto _ : state) {
        // A view into the frame, so the filter writes straight into it. It covers columns 2 to
        // 2588 and rows 2 to 1940, leaving two pixels free at the left and top and three at the
        // right and bottom. OpenCV takes the neighbours from the real pixels around the view, so
        // the replicated border is not needed here.
        cv::Mat inner = pixels(cv::Rect(2, 2, FRAME_WIDTH - 5, FRAME_HEIGHT - 5));
        cv::blur(inner, inner, cv::Size(5, 5), cv::Point(2, 2), cv::BORDER_REPLICATE);
    }
}

void dilateOurs(benchmark::State& state)
{
    NvImage& image = frame(1);
    // The negative size selects dilation, which the raw side performs with a 5 x 5 square.
    for (auto _ : state)
        NvPixelCore::getInstance()->dilate_erode(&image, -5, nullptr);
}

void dilateRaw(benchmark::State& state)
{
    cv::Mat pixels = frame(1).cvMat();
    const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5));
    for (auto _ : state) {
        cv::Mat inner = pixels(cv::Rect(2, 2, FRAME_WIDTH - 5, FRAME_HEIGHT - 5));
        cv::dilate(inner, inner, element, cv::Point(2, 2), 1, cv::BORDER_REPLICATE);
    }
}

void openCloseOurs(benchmark::State& state)
{
    NvImage& image = frame(1);
    for (auto _ : state) {
        NvPixelCore::getInstance()->open(&image, 3, nullptr);
        NvPixelCore::getInstance()->close(&image, 3, nullptr);
    }
}

void openCloseRaw(benchmark::State& state)
{
    // Works on a copy, so the shared gray frame stays as it is.
    cv::Mat pixels = frame(1).cvMat().clone(), result;
    const cv::Mat element = disc(3);
    for (auto _ : state) {
        cv::morphologyEx(pixels, result, cv::MORPH_OPEN, element, cv::Point(3, 3), 1, cv::BORDER_REPLICATE);
        // Exchanges the headers without copying pixels: the opened image becomes the input of the
        // closing, and the old input buffer takes the next result. After the first opening has
        // allocated its output, the loop alternates between these two buffers.
        cv::swap(pixels, result);
        cv::morphologyEx(pixels, result, cv::MORPH_CLOSE, element, cv::Point(3, 3), 1, cv::BORDER_REPLICATE);
        cv::swap(pixels, result);
    }
}

void matchOurs(benchmark::State& state)
{
    NvImage& image = frame(1);
    NvImage pattern(32, 32, 1, nullptr);
    cv::Mat target = pattern.cvMat();
    // The pattern is an exact cut-out of the frame, so a perfect match exists at (1000, 800). The
    // copy goes into the pattern's own pixels because size and type already agree.
    image.cvMat()(cv::Rect(1000, 800, 32, 32)).copyTo(target);
    QPoint pos;
    float score = 0;
    for (auto _ : state)
        NvPixelCore::getInstance()->findPattern(&image, &pattern, NvPixelCore::MATCH_CORR_NORM_LEVEL, pos, score);
}

void matchRaw(benchmark::State& state)
{
    const cv::Mat pixels = frame(1).cvMat();
    const cv::Mat pattern = pixels(cv::Rect(1000, 800, 32, 32)).clone();
    for (auto _ : state) {
        // Declared inside the loop, so allocating the score map of 2561 x 1913 floats, one for
        // each possible position, is part of the measured time.
        cv::Mat map;
        cv::matchTemplate(pixels, pattern, map, cv::TM_CCOEFF_NORMED);
        double best = 0;
        cv::Point where;
        // For this method the largest score is the best match, so the minimum is not asked for.
        cv::minMaxLoc(map, nullptr, &best, nullptr, &where);
        benchmark::DoNotOptimize(where);
    }
}

void contoursOurs(benchmark::State& state)
{
    NvImage& image = blobs();
    for (auto _ : state) {
        // A new list per iteration, so that contours do not pile up from one search to the next.
        QList<NvCVSequence> list;
        NvPixelCore::getInstance()->findContourSeq(list, &image, -1, -1, false, false);
        benchmark::DoNotOptimize(list.size());
    }
}

void bareContoursRaw(benchmark::State& state)
{
    const cv::Mat pixels = blobs().cvMat();
    for (auto _ : state) {
        std::vector<std::vector<cv::Point>> contours;
        // Returns outer contours only, with their points thinned out by the Teh-Chin
        // approximation.
        cv::findContours(pixels, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_TC89_KCOS);
        benchmark::DoNotOptimize(contours.size());
    }
}

void contoursRaw(benchmark::State& state)
{
    const cv::Mat pixels = blobs().cvMat();
    for (auto _ : state) {
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(pixels, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_TC89_KCOS);
        // The measures every returned contour carries.
        for (const auto& contour : contours) {
            // The oriented form returns a signed area, whose sign tells the direction in which the
            // contour runs.
            benchmark::DoNotOptimize(cv::contourArea(contour, true));
            benchmark::DoNotOptimize(cv::boundingRect(contour));
            // fitEllipse throws for fewer than five points; this test also leaves out contours of
            // exactly five.
            if (contour.size() > 5)
                benchmark::DoNotOptimize(cv::fitEllipse(contour));
            benchmark::DoNotOptimize(cv::moments(contour));
        }
    }
}
} // namespace

BENCHMARK(blurOurs)->Name("blur5x5/ours")->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK(blurRaw)->Name("blur5x5/raw")->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK(dilateOurs)->Name("dilate5x5/ours")->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK(dilateRaw)->Name("dilate5x5/raw")->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK(openCloseOurs)->Name("openClose3/ours")->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK(openCloseRaw)->Name("openClose3/raw")->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK(matchOurs)->Name("matchTemplate32/ours")->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK(matchRaw)->Name("matchTemplate32/raw")->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK(contoursOurs)->Name("findContours/ours")->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK(contoursRaw)->Name("findContours/raw")->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
// The search alone, without the measures: against findContours/raw it shows what the measures cost.
// It has no ours side: the service measures every contour it returns, as its size test needs the
// ellipse, so the search with the measures above is the service's counterpart.
BENCHMARK(bareContoursRaw)->Name("findContoursSearchOnly/raw")->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

CORVANTA_BENCH_MAIN()
