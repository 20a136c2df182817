// Allocating and releasing a 5 MP three-channel frame, as the pipe and the cameras do per frame:
// with the pool, without it, and a plain aligned allocation of the same size. Then allocating and
// writing whole images as a decoder does, from a small photograph's to a large one's, against a
// plain aligned allocation written the same way.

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

// Width and height of the written images: 1200 x 900 (3.2 MB), 5 MP (15 MB), 5640 x 3172 (54 MB).
void writtenImage(benchmark::State& state)
{
    NvImage::setUseMemPool(false, 0);
    for (auto _ : state) {
        NvImage image(int(state.range(0)), int(state.range(1)), 3, nullptr);
        std::memset(image.data, 1, size_t(image.step) * image.height);
        benchmark::DoNotOptimize(image.data);
    }
}

void writtenAlignedAlloc(benchmark::State& state)
{
    const size_t bytes = size_t(NvImage::correctStep(int(state.range(0)), 3)) * size_t(state.range(1));
    for (auto _ : state) {
        auto* data = static_cast<unsigned char*>(std::aligned_alloc(64, (bytes + 63) / 64 * 64));
        std::memset(data, 1, bytes);
        benchmark::DoNotOptimize(data);
        std::free(data);
    }
}
} // namespace

BENCHMARK(imageWithoutPool)->Name("alloc5MP/ours");
BENCHMARK(alignedAlloc)->Name("alloc5MP/raw");
BENCHMARK(imageWithPool)->Name("alloc5MPpooled/ours");
BENCHMARK(alignedAlloc)->Name("alloc5MPpooled/raw");
BENCHMARK(writtenImage)->Name("written1200x900/ours")->Args({1200, 900});
BENCHMARK(writtenAlignedAlloc)->Name("written1200x900/raw")->Args({1200, 900});
BENCHMARK(writtenImage)->Name("written5MP/ours")->Args({2592, 1944});
BENCHMARK(writtenAlignedAlloc)->Name("written5MP/raw")->Args({2592, 1944});
BENCHMARK(writtenImage)->Name("written5640x3172/ours")->Args({5640, 3172});
BENCHMARK(writtenAlignedAlloc)->Name("written5640x3172/raw")->Args({5640, 3172});

CORVANTA_BENCH_MAIN()
