// The colour filters on 5 MP three-channel frames, loaded from the built plug-in as the program
// loads them, each against the same steps done with plain OpenCV calls:
// - correctionAll: white balance, both automatic contrasts and both gamma curves, against
//   cvtColor to and from Luv and HLS, transform, minMaxLoc and LUT;
// - correctionDefaults: the defaults, which must not touch a pixel (ours only);
// - selectorGeneral: HSV ranges, opening 3, smoothing 2, background, against cvtColor, inRange,
//   morphologyEx with a disc, blur and a masked blend;
// - selectorBlackWhite: the default selection, against grey conversion and Otsu threshold;
// - pipeCorrection4 / pipeSelector4: frames per second through the filter pipe with 4 workers
//   (the process limited to 6 processors when the pipe is made), every step on (ours only).

#include <QApplication>
#include <QThread>
#include <QUndoStack>

#include <sched.h>

#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "BenchRatio.h"
#include "FilterPluginKit.h"
#include "NvImage.h"
#include "NvImageFilterPipe.h"

namespace {
const int FRAME_WIDTH = 2592;
const int FRAME_HEIGHT = 1944;
// Serves both as the number of frames timed per iteration in throughPipe and as the number of
// images that circulate there.
const int PIPE_FRAMES = 24;

// Built once by setup() and shared by the benchmarks. The constructor passes the address of
// `stack` to the tools, so the stack must be constructed first and outlive their use of it.
struct Setup
{
    QUndoStack stack;
    QMap<int, NvFilterManipulator*> tools;
    NvImage frame{FRAME_WIDTH, FRAME_HEIGHT, 3, nullptr};
    int nextIndex = 1;

    Setup()
    {
        tools = FilterPluginKit::makeTools(COLORTOOLS_PLUGIN, nullptr, &stack, nullptr);
        // Camera-like content: smooth colour ramps with sensor noise.
        cv::Mat pixels = frame.cvMat();
        // Integer ramps: the first channel runs from 40 to 199 and the second from 30 to 209,
        // while the third repeats 120 to 209 along the diagonals. The noise adds 0 to 11 (randu
        // excludes its upper bound), so the brightest value is 220 and nothing saturates.
        for (int row = 0; row < FRAME_HEIGHT; ++row)
            for (int col = 0; col < FRAME_WIDTH; ++col)
                pixels.at<cv::Vec3b>(row, col) =
                    cv::Vec3b(40 + 160 * col / FRAME_WIDTH, 30 + 180 * row / FRAME_HEIGHT, 120 + (col + row) % 90);
        cv::Mat noise(pixels.size(), CV_8UC3);
        cv::randu(noise, 0, 12);
        pixels += noise;
    }
    // The caller owns the result. Each call uses up one index, so no two filters made here share
    // one.
    std::unique_ptr<NvImageFilter> filter(int type, const QVariantMap& values)
    {
        return std::unique_ptr<NvImageFilter>(
            FilterPluginKit::storedFilter(tools.value(type), nextIndex++, values, &stack));
    }
};

// The statics are initialised in order on the first call, so the application exists before the
// tools are made. QApplication keeps references to argc and argv, which is why they are static
// too.
Setup& setup()
{
    static int argc = 1;
    static char name[] = "bench_ColorTools";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit it would go after Qt's own globals and crash.
    static QApplication* application = new QApplication(argc, argv);
    Q_UNUSED(application);
    static Setup instance;
    return instance;
}

const QVariantMap CORRECTION_ALL = {{"VGamma", 1.6}, {"SGamma", 0.7},  {"AutoC", 1},
                                    {"AutoS", 1},    {"TargG", 58000}, {"TargB", 47000}};
// selectorGeneralRaw repeats these steps with literal numbers; change both together or the ratio
// compares different work.
const QVariantMap SELECTOR_GENERAL = {{"Model", 2},
                                      {"AThr", false},
                                      {"Open", 3},
                                      {"Smooth", 2},
                                      {"HLo", 20000},
                                      {"HHi", 70000},
                                      {"SLo", 10000},
                                      {"SHi", 60000},
                                      {"LLo", 20000},
                                      {"LHi", 60000},
                                      {"DestColor", QColor(255, 0, 0)},
                                      {"BkgrColor", QColor(0, 0, 80)}};

// Runs `filter` on a fresh copy of the frame per iteration; the copy is not timed.
void runFilter(benchmark::State& state, NvImageFilter* filter)
{
    // Without a fresh copy, each iteration after the first would measure the filter on its own
    // output.
    NvImage work(setup().frame);
    for (auto _ : state) {
        state.PauseTiming();
        work = setup().frame;
        state.ResumeTiming();
        benchmark::DoNotOptimize(filter->processImage(&work, 0));
    }
}

void correctionAll(benchmark::State& state)
{
    auto filter = setup().filter(2001, CORRECTION_ALL);
    runFilter(state, filter.get());
}

void correctionDefaults(benchmark::State& state)
{
    auto filter = setup().filter(2001, {});
    // One copy serves all iterations because the defaults leave the pixels alone. This also keeps
    // the overhead of PauseTiming and ResumeTiming out of a figure reported in microseconds.
    NvImage work(setup().frame);
    for (auto _ : state)
        benchmark::DoNotOptimize(filter->processImage(&work, 0));
}

void correctionRaw(benchmark::State& state)
{
    cv::Mat work;
    cv::Mat luv, hls, lut(1, 256, CV_8UC3);
    // An affine 3x4 matrix, with the offsets in the last column: L stays, u drops by 3 and v rises
    // by 8.
    const cv::Matx34f shift(1, 0, 0, 0, 0, 1, 0, -3, 0, 0, 1, 8);
    for (auto _ : state) {
        state.PauseTiming();
        setup().frame.cvMat().copyTo(work);
        state.ResumeTiming();
        cv::cvtColor(work, luv, cv::COLOR_RGB2Luv);
        cv::transform(luv, luv, shift);
        cv::cvtColor(luv, work, cv::COLOR_Luv2RGB);
        cv::cvtColor(work, hls, cv::COLOR_RGB2HLS_FULL);
        double low[3], high[3];
        // Starts at 1 because channel 0 is hue, which is neither stretched nor given a gamma; its
        // table entry below is the identity.
        for (int k = 1; k < 3; ++k) {
            cv::Mat plane;
            cv::extractChannel(hls, plane, k);
            cv::minMaxLoc(plane, &low[k], &high[k]);
        }
        for (int v = 0; v < 256; ++v) {
            cv::Vec3b& entry = lut.at<cv::Vec3b>(0, v);
            entry[0] = cv::saturate_cast<uchar>(v);
            for (int k = 1; k < 3; ++k) {
                // With low 50 and high 200, v = 125 stretches to 0.5; lightness (k = 1) then
                // becomes 165 and saturation (k = 2) 95. The divisor of at least 1 covers a flat
                // plane, where high equals low.
                const double stretched = (v - low[k]) / std::max(1.0, high[k] - low[k]);
                entry[k] = cv::saturate_cast<uchar>(
                    255.0 * std::pow(std::clamp(stretched, 0.0, 1.0), k == 1 ? 1 / 1.6 : 1 / 0.7));
            }
        }
        cv::LUT(hls, lut, hls);
        cv::cvtColor(hls, work, cv::COLOR_HLS2RGB_FULL);
        benchmark::DoNotOptimize(work.data);
    }
}

void selectorGeneral(benchmark::State& state)
{
    auto filter = setup().filter(2009, SELECTOR_GENERAL);
    runFilter(state, filter.get());
}

void selectorGeneralRaw(benchmark::State& state)
{
    cv::Mat work, hsv, mask, weights, inverse;
    // A radius of 3 gives a disc 2 * 3 + 1 = 7 pixels wide; in the same way the smoothing of 2
    // becomes the 5x5 blur below.
    const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(7, 7));
    const cv::Mat dest(FRAME_HEIGHT, FRAME_WIDTH, CV_8UC3, cv::Scalar(255, 0, 0));
    for (auto _ : state) {
        state.PauseTiming();
        setup().frame.cvMat().copyTo(work);
        state.ResumeTiming();
        cv::cvtColor(work, hsv, cv::COLOR_RGB2HSV_FULL);
        // Saturation and value bounds are those of SELECTOR_GENERAL divided by 256: 10000 gives
        // 39, 20000 gives 78 and 60000 gives 234. Hue has its own scale, 20000 becoming 55 and
        // 70000 becoming 193.
        cv::inRange(hsv, cv::Scalar(55, 39, 78), cv::Scalar(193, 234, 234), mask);
        // Must follow the HSV conversion, since it overwrites the source pixels; from here on
        // `work` is the background layer of the blend.
        work.setTo(cv::Scalar(0, 0, 80));
        cv::morphologyEx(mask, mask, cv::MORPH_OPEN, disc, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        cv::blur(mask, mask, cv::Size(5, 5));
        // The blur leaves grey levels along the mask's edges, which become blend weights: a mask
        // value of 102 gives 0.4, so the pixel is 0.4 of `dest` and 0.6 of the background.
        mask.convertTo(weights, CV_32F, 1.0 / 255);
        inverse = 1.0f - weights;
        cv::blendLinear(dest, work, weights, inverse, work);
        benchmark::DoNotOptimize(work.data);
    }
}

void selectorBlackWhite(benchmark::State& state)
{
    auto filter = setup().filter(2009, {});
    runFilter(state, filter.get());
}

void selectorBlackWhiteRaw(benchmark::State& state)
{
    cv::Mat work, grey;
    for (auto _ : state) {
        state.PauseTiming();
        setup().frame.cvMat().copyTo(work);
        state.ResumeTiming();
        cv::cvtColor(work, grey, cv::COLOR_RGB2GRAY);
        // Otsu's method computes the threshold from the histogram, so the 0 passed here is
        // ignored.
        cv::threshold(grey, grey, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        benchmark::DoNotOptimize(grey.data);
    }
}

// Frames per second through a pipe of 4 workers with the filter alone in it.
void throughPipe(benchmark::State& state, int type, const QVariantMap& values)
{
    // Creates the application and the tools before the affinity is narrowed, so that threads they
    // may start do not inherit the limit.
    setup();
    cpu_set_t original, limited;
    sched_getaffinity(0, sizeof(original), &original);
    CPU_ZERO(&limited);
    // `++taken` is reached just for processors the thread may use, so it counts those: if only
    // even ones are allowed, 0, 2, 4, 6, 8 and 10 are picked. With fewer than 6 allowed, all of
    // them are kept.
    for (int cpu = 0, taken = 0; taken < 6 && cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &original) && ++taken)
            CPU_SET(cpu, &limited);
    sched_setaffinity(0, sizeof(limited), &limited);
    {
        // Made after the limit is set, as new threads inherit the affinity of the thread that
        // creates them; the block ends the pipe before the original set is restored.
        NvImageFilterPipe pipe;
        pipe.appendFilter(setup().filter(type, values).release());
        std::vector<NvImage*> spare;
        for (int i = 0; i < PIPE_FRAMES; ++i)
            spare.push_back(new NvImage(setup().frame));
        int delivered = 0;
        // With the pipe as context object the lambda runs in this thread, so `delivered` and
        // `spare` need no lock.
        QObject::connect(&pipe, &NvImageFilterPipe::signalImageProcessed, &pipe, [&](NvImage* image, Int64) {
            ++delivered;
            *image = setup().frame;
            spare.push_back(image);
        });
        for (auto _ : state) {
            // An iteration ends once its 24 frames have come back, so the next starts with all
            // images in `spare` and none in flight.
            const int target = delivered + PIPE_FRAMES;
            for (int pushed = 0; delivered < target;) {
                while (pushed < PIPE_FRAMES && !spare.empty() && pipe.canProcess()) {
                    // A refused image stays in `spare` and is tried again after the next events.
                    if (!pipe.pushImageToInput(spare.back(), pushed, true))
                        break;
                    spare.pop_back();
                    ++pushed;
                }
                // Sleeps until an event arrives instead of spinning; deliveries from other threads
                // come in here.
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        }
        state.counters["fps"] =
            benchmark::Counter(double(state.iterations()) * PIPE_FRAMES, benchmark::Counter::kIsRate);
        state.counters["workers"] = double(pipe.findChildren<QThread*>().size() - 1);
        for (NvImage* image : spare)
            delete image;
    }
    sched_setaffinity(0, sizeof(original), &original);
}

// The initialiser registers the benchmarks before main runs; setup() is first called later, from a
// benchmark body. The pipe runs need UseRealTime because their work is done in other threads,
// which this thread's CPU time would miss.
const bool registered = [] {
    const auto ms = benchmark::kMillisecond;
    benchmark::RegisterBenchmark("correctionAll/ours", correctionAll)->Unit(ms)->UseRealTime();
    benchmark::RegisterBenchmark("correctionAll/raw", correctionRaw)->Unit(ms)->UseRealTime();
    benchmark::RegisterBenchmark("correctionDefaults/ours", correctionDefaults)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("selectorGeneral/ours", selectorGeneral)->Unit(ms)->UseRealTime();
    benchmark::RegisterBenchmark("selectorGeneral/raw", selectorGeneralRaw)->Unit(ms)->UseRealTime();
    benchmark::RegisterBenchmark("selectorBlackWhite/ours", selectorBlackWhite)->Unit(ms)->UseRealTime();
    benchmark::RegisterBenchmark("selectorBlackWhite/raw", selectorBlackWhiteRaw)->Unit(ms)->UseRealTime();
    benchmark::RegisterBenchmark("pipeCorrection4/ours",
                                 [](benchmark::State& s) { throughPipe(s, 2001, CORRECTION_ALL); })
        ->Unit(ms)
        ->UseRealTime();
    benchmark::RegisterBenchmark("pipeSelector4/ours",
                                 [](benchmark::State& s) { throughPipe(s, 2009, SELECTOR_GENERAL); })
        ->Unit(ms)
        ->UseRealTime();
    return true;
}();
} // namespace

CORVANTA_BENCH_MAIN()
