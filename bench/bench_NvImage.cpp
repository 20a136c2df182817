// Allocating and releasing a 5 MP three-channel frame, as the pipe and the cameras do per frame:
// with the pool, without it, and a plain aligned allocation of the same size.

#include <cstdlib>
#include <cstring>

#include "BenchRatio.h"
#include "NvImage.h"

namespace {
const int FRAME_WIDTH = 2592;
const int FRAME_HEIGHT = 1944;

void touch(unsigned char* data)
{
    data[0] = 1;
    benchmark::DoNotOptimize(data);
}

void imageWithoutPool(benchmark::State& state)
{
    NvImage::setUseMemPool(false, 0);
    for (auto _ : state) {
        NvImage image(FRAME_WIDTH, FRAME_HEIGHT, 3, nullptr);
        touch(image.data);
    }
}

void imageWithPool(benchmark::State& state)
{
    NvImage::setUseMemPool(true, qint64(100) * 1000 * 1000);
    for (auto _ : state) {
        NvImage image(FRAME_WIDTH, FRAME_HEIGHT, 3, nullptr);
        touch(image.data);
    }
    NvImage::setUseMemPool(false, 0);
}

void alignedAlloc(benchmark::State& state)
{
    const size_t bytes = size_t(NvImage::correctStep(FRAME_WIDTH, 3)) * FRAME_HEIGHT;
    for (auto _ : state) {
        auto* data = static_cast<unsigned char*>(std::aligned_alloc(64, (bytes + 63) / 64 * 64));
        touch(data);
        std::free(data);
    }
}
} // namespace

BENCHMARK(imageWithoutPool)->Name("alloc5MP/ours");
BENCHMARK(alignedAlloc)->Name("alloc5MP/raw");
BENCHMARK(imageWithPool)->Name("alloc5MPpooled/ours");
BENCHMARK(alignedAlloc)->Name("alloc5MPpooled/raw");

CORVANTA_BENCH_MAIN()
