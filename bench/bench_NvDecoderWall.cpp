// FreeImage's decoding behind the decoder process's wall: opening a 5640 x 3172 Targa and BMP as
// the document does (NvImageFileIO::readFile: the checks, the decoder process, the shared pixels,
// the document's image) against FreeImage_Load alone in this process; the first decode after a
// decoder starts against one on a warm decoder; and 1,000 opens, after which the program's memory,
// descriptors and child processes must be as before.

#include <FreeImage.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <fstream>
#include <memory>

#include <sys/resource.h>
#include <unistd.h>

#include "BenchRatio.h"
#include "NvDecoderProcess.h"
#include "NvImage.h"
#include "NvImageFileIO.h"
#include "ProcessCounts.h"

namespace {

const int WIDTH = 5640;
const int HEIGHT = 3172;

struct Sample
{
    QString path;
    FREE_IMAGE_FORMAT format;
};

// A picture of the photograph's size with smooth gradients and fine detail, written once.
const Sample& sample(FREE_IMAGE_FORMAT format)
{
    static QTemporaryDir folder;
    static FIBITMAP* picture = [] {
        FIBITMAP* bitmap = FreeImage_Allocate(WIDTH, HEIGHT, 24);
        for (int y = 0; y < HEIGHT; ++y) {
            BYTE* row = FreeImage_GetScanLine(bitmap, y);
            for (int x = 0; x < WIDTH; ++x) {
                row[3 * x] = BYTE(x / 23 + (x * y % 7));
                row[3 * x + 1] = BYTE(y / 13);
                row[3 * x + 2] = BYTE((x + y) / 37);
            }
        }
        return bitmap;
    }();
    static Sample targa{folder.filePath("photo.tga"), FIF_TARGA};
    static Sample bmp{folder.filePath("photo.bmp"), FIF_BMP};
    Sample& file = format == FIF_TARGA ? targa : bmp;
    if (!QFile::exists(file.path))
        FreeImage_Save(file.format, picture, QFile::encodeName(file.path).constData(), 0);
    return file;
}

void openOurs(benchmark::State& state, FREE_IMAGE_FORMAT format)
{
    const Sample& file = sample(format);
    for (auto _ : state) {
        QByteArray metadata;
        NvAppError error;
        std::unique_ptr<NvImage> image(NvImageFileIO::readFile(file.path, metadata, error));
        if (!image) {
            state.SkipWithError("the document's reader refused the file");
            break;
        }
        benchmark::DoNotOptimize(image->data);
    }
}

void openRaw(benchmark::State& state, FREE_IMAGE_FORMAT format)
{
    const Sample& file = sample(format);
    const QByteArray path = QFile::encodeName(file.path);
    for (auto _ : state) {
        FIBITMAP* bitmap = FreeImage_Load(file.format, path.constData(), 0);
        if (!bitmap) {
            state.SkipWithError("FreeImage refused the file");
            break;
        }
        benchmark::DoNotOptimize(FreeImage_GetBits(bitmap));
        FreeImage_Unload(bitmap);
    }
}

QByteArray smallBmp()
{
    FIBITMAP* bitmap = FreeImage_Allocate(64, 48, 24);
    FIMEMORY* stream = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(FIF_BMP, bitmap, stream, 0);
    BYTE* data = nullptr;
    DWORD length = 0;
    FreeImage_AcquireMemory(stream, &data, &length);
    QByteArray bytes(reinterpret_cast<const char*>(data), int(length));
    FreeImage_CloseMemory(stream);
    FreeImage_Unload(bitmap);
    return bytes;
}

double decodeSeconds(const QByteArray& bytes)
{
    const auto start = std::chrono::steady_clock::now();
    NvAppError error;
    std::unique_ptr<NvImage> image(NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), error));
    benchmark::DoNotOptimize(image.get());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A small image's decode on a decoder started for it ("ours") and on a warm one ("raw").
void firstDecode(benchmark::State& state, bool cold)
{
    const QByteArray bytes = smallBmp();
    decodeSeconds(bytes);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            NvDecoderProcess::setProgramName(QStringLiteral("CorvantaDecoder")); // idle decoders end
            state.ResumeTiming();
        }
        state.SetIterationTime(decodeSeconds(bytes));
    }
}

long residentKb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// 1,000 opens, one in 50 of bytes that crash FreeImage: the growth of this process's resident
// memory, of its descriptors and of its child processes, and the decoders' peak memory.
void thousandOpens(benchmark::State& state)
{
    const QByteArray bytes = smallBmp();
    QByteArray crash;
    for (quint32 word : {0x59a66a95u, 2u, 2u, 24u, 12u, 1u, 1u, 3u})
        for (int shift = 24; shift >= 0; shift -= 8)
            crash.append(char(word >> shift));
    crash += QByteArray(15, '\x40');
    decodeSeconds(bytes);
    for (int open = 0; open < 100; ++open)
        decodeSeconds(bytes);
    const long memoryBefore = residentKb();
    const int descriptorsBefore = openDescriptors();
    const int childrenBefore = childProcesses();
    for (auto _ : state) {
        for (int open = 0; open < 1000; ++open) {
            if (open % 50 == 0) {
                NvDecoderProtocol::Request request;
                request.format = FIF_RAS;
                request.inputBytes = crash.size();
                request.maxImageBytes = NvImageFileIO::MAX_IMAGE_BYTES;
                NvDecoderProcess::decode(request, reinterpret_cast<const uchar*>(crash.constData()));
            } else {
                decodeSeconds(bytes);
            }
        }
    }
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    state.counters["rss_growth_kb"] = double(residentKb() - memoryBefore);
    state.counters["descriptors_added"] = openDescriptors() - descriptorsBefore;
    state.counters["processes_added"] = childProcesses() - childrenBefore;
    state.counters["decoder_peak_kb"] = double(children.ru_maxrss);
}

} // namespace

#define OPEN_FAMILY(family, format)                                                                                    \
    BENCHMARK_CAPTURE(openOurs, family, format)->Name(#family "/ours")->Unit(benchmark::kMillisecond)->UseRealTime();  \
    BENCHMARK_CAPTURE(openRaw, family, format)->Name(#family "/raw")->Unit(benchmark::kMillisecond)->UseRealTime()

OPEN_FAMILY(wallOpenTarga, FIF_TARGA);
OPEN_FAMILY(wallOpenBmp, FIF_BMP);
BENCHMARK_CAPTURE(firstDecode, cold, true)
    ->Name("wallFirstDecode/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(firstDecode, warm, false)
    ->Name("wallFirstDecode/raw")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);
BENCHMARK(thousandOpens)->Name("wallThousandOpens")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

CORVANTA_BENCH_MAIN()
