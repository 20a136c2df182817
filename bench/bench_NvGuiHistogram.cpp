// The histogram dock's counting of a 5 MP three-channel frame, whole and a region of interest,
// against cv::calcHist of the same three channels.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QRect>

#include "BenchRatio.h"
#include "NvGuiHistogram.h"
#include "NvImage.h"

namespace {
const int FRAME_WIDTH = 2592;
const int FRAME_HEIGHT = 1944;
const QRect REGION(400, 300, 1600, 1200);

NvImage& frame()
{
    static NvImage image = [] {
        NvImage noisy(FRAME_WIDTH, FRAME_HEIGHT, 3, nullptr);
        cv::Mat pixels = noisy.cvMat();
        // A fixed seed, set before the fill, gives the same noise in each run. The upper bound of
        // randu is exclusive, so 256 lets the value 255 occur.
        cv::theRNG().state = 7;
        cv::randu(pixels, cv::Scalar::all(0), cv::Scalar::all(256));
        return noisy;
    }();
    return image;
}

void ours(benchmark::State& state, bool region)
{
    NvImage& image = frame();
    // The image is shared by all four benchmarks and keeps its last region, so the whole frame has
    // to be set explicitly too.
    image.setQRoi(region ? REGION : QRect(0, 0, FRAME_WIDTH, FRAME_HEIGHT));
    unsigned int counts[NvGuiHistogram::CURVE_COUNT * NvGuiHistogram::BIN_COUNT];
    for (auto _ : state) {
        NvGuiHistogram::countChannels(&image, counts);
        benchmark::DoNotOptimize(counts);
    }
}

void raw(benchmark::State& state, bool region)
{
    NvImage& image = frame();
    image.setQRoi(region ? REGION : QRect(0, 0, FRAME_WIDTH, FRAME_HEIGHT));
    // Taken after setQRoi(), since the header covers the region set at that moment.
    const cv::Mat pixels = image.cvRoiMat();
    // The upper end is exclusive: 256 bins over 0 to 256 are one value wide, and 255 falls into
    // the last.
    const float range[] = {0.0f, 256.0f};
    const float* ranges[] = {range};
    const int bins = 256;
    cv::Mat hist;
    for (auto _ : state) {
        for (int channel = 2; channel >= 0; --channel) {
            // One pass over the pixels per channel. The final false clears hist at each call, so
            // the channels don't add up.
            cv::calcHist(&pixels, 1, &channel, cv::Mat(), hist, 1, &bins, ranges, true, false);
            benchmark::DoNotOptimize(hist.data);
        }
    }
}

// BENCHMARK takes a function of the state alone, so these four wrappers fix the region flag.
void wholeOurs(benchmark::State& state)
{
    ours(state, false);
}
void wholeRaw(benchmark::State& state)
{
    raw(state, false);
}
void regionOurs(benchmark::State& state)
{
    ours(state, true);
}
void regionRaw(benchmark::State& state)
{
    raw(state, true);
}

} // namespace

BENCHMARK(wholeOurs)->Name("histogram_whole/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(wholeRaw)->Name("histogram_whole/raw")->Unit(benchmark::kMillisecond);
BENCHMARK(regionOurs)->Name("histogram_region/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(regionRaw)->Name("histogram_region/raw")->Unit(benchmark::kMillisecond);

CORVANTA_BENCH_MAIN()
