// Frames through the filter pipe, 5 MP three-channel:
// - pipeWorkersN: throughput with a CPU-bound test filter and N workers (the process is limited
//   to N + 2 processors before the pipe is made, as the pipe sizes itself from them), against the
//   same filter run on one thread: ours/raw near 1/N means the workers scale.
// - pipeEmptyChain: one frame at a time through a pipe with no filters (the mask filter only),
//   against one copy of the frame.

#include <QCoreApplication>
#include <QThread>

#include <sched.h>

#include <cstring>
#include <memory>

#include "BenchRatio.h"
#include "NvImage.h"
#include "NvImageFilter.h"
#include "NvImageFilterPipe.h"
#include "NvTZKernelData.h"

namespace {
const int FRAME_WIDTH = 2592;
const int FRAME_HEIGHT = 1944;
const int FRAMES_PER_BATCH = 24;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_NvImageFilterPipe";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    NvTZKernelData::getInstance();
}

// A fixed amount of arithmetic per byte; a stand-in for a real filter's work.
class BusyFilter : public NvImageFilter
{
public:
    BusyFilter() : NvImageFilter(0) {}
    int rtti() const override { return 2003; }
    NvImage* processImage(NvImage* image, qint64) override
    {
        work(image);
        return image;
    }
    static void work(NvImage* image)
    {
        for (int row = 0; row < image->height; ++row) {
            unsigned char* pixel = image->data + qint64(row) * image->step;
            for (int i = 0; i < image->width * image->channels; ++i) {
                unsigned int value = pixel[i];
                for (int round = 0; round < 12; ++round)
                    value = value * 1103515245u + 12345u;
                pixel[i] = static_cast<unsigned char>(value >> 24);
            }
        }
    }
};

// Counts the delivered frames and hands their images back for the next push.
class Sink : public QObject
{
public:
    explicit Sink(NvImageFilterPipe* pipe)
    {
        connect(pipe, &NvImageFilterPipe::signalImageProcessed, this, [this](NvImage* image, Int64) {
            ++delivered;
            spare.push_back(image);
        });
    }
    ~Sink() override
    {
        for (NvImage* image : spare)
            delete image;
    }
    int delivered = 0;
    std::vector<NvImage*> spare;
};

NvImage* newFrame()
{
    NvImage* image = new NvImage(FRAME_WIDTH, FRAME_HEIGHT, 3, nullptr);
    std::memset(image->data, 0x5a, size_t(image->height) * image->step);
    return image;
}

// Runs `frames` frames through the pipe, keeping its input queue fed.
void runBatch(NvImageFilterPipe& pipe, Sink& sink, int frames)
{
    const int target = sink.delivered + frames;
    int pushed = 0;
    while (sink.delivered < target) {
        while (pushed < frames && pipe.canProcess()) {
            NvImage* image = sink.spare.empty() ? newFrame() : sink.spare.back();
            if (!sink.spare.empty())
                sink.spare.pop_back();
            if (!pipe.pushImageToInput(image, pushed, true)) {
                sink.spare.push_back(image);
                break;
            }
            ++pushed;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

int availableProcessors()
{
    return NvImageFilterPipe::numberOfCPU(false);
}

void pipeWorkers(benchmark::State& state)
{
    ensureApplication();
    const int workers = int(state.range(0));
    cpu_set_t original, limited;
    sched_getaffinity(0, sizeof(original), &original);
    CPU_ZERO(&limited);
    for (int cpu = 0, taken = 0; taken < workers + 2 && cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &original) && ++taken)
            CPU_SET(cpu, &limited);
    sched_setaffinity(0, sizeof(limited), &limited);
    {
        NvImageFilterPipe pipe;
        pipe.appendFilter(new BusyFilter());
        Sink sink(&pipe);
        // Every frame of a batch exists before the clock runs: allocating and clearing a frame on
        // the pushing thread would be timed instead of the pipe, and would take a processor from
        // the workers.
        for (int i = 0; i < FRAMES_PER_BATCH; ++i)
            sink.spare.push_back(newFrame());
        runBatch(pipe, sink, workers);
        for (auto _ : state)
            runBatch(pipe, sink, FRAMES_PER_BATCH);
        state.SetItemsProcessed(state.iterations() * FRAMES_PER_BATCH);
        state.counters["workers"] = double(pipe.findChildren<QThread*>().size() - 1);
    }
    sched_setaffinity(0, sizeof(original), &original);
}

void filterOnOneThread(benchmark::State& state)
{
    std::unique_ptr<NvImage> image(newFrame());
    for (auto _ : state)
        for (int i = 0; i < FRAMES_PER_BATCH; ++i)
            BusyFilter::work(image.get());
    state.SetItemsProcessed(state.iterations() * FRAMES_PER_BATCH);
}

void pipeEmptyChain(benchmark::State& state)
{
    ensureApplication();
    NvImageFilterPipe pipe;
    Sink sink(&pipe);
    sink.spare.push_back(newFrame());
    for (auto _ : state)
        runBatch(pipe, sink, 1);
}

void frameCopy(benchmark::State& state)
{
    std::unique_ptr<NvImage> source(newFrame()), target(newFrame());
    const size_t bytes = size_t(source->height) * source->step;
    for (auto _ : state) {
        std::memcpy(target->data, source->data, bytes);
        benchmark::DoNotOptimize(target->data);
        benchmark::ClobberMemory();
    }
}

const bool registered = [] {
    for (int workers = 1; workers <= std::max(1, availableProcessors() - 2); ++workers) {
        const std::string family = "pipeWorkers" + std::to_string(workers);
        benchmark::RegisterBenchmark((family + "/ours").c_str(), pipeWorkers)
            ->Arg(workers)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((family + "/raw").c_str(), filterOnOneThread)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("pipeEmptyChain/ours", pipeEmptyChain)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("pipeEmptyChain/raw", frameCopy)->Unit(benchmark::kMicrosecond)->UseRealTime();
    return true;
}();
} // namespace

CORVANTA_BENCH_MAIN()
