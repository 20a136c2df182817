// Live frames of 2592 x 1944 pixels from the simulated camera, through the device director's
// facade, to a receiver that handles them as the camera panel does (camera flagged busy, frame
// copied into the receiver's image in place). The camera sends as fast as the receiver takes
// them, with two frames in flight.
// - liveRaw / liveNvImage "ours": one frame from the driver's post to the image in the receiver.
//   Counters: frames per second; the CPU time per frame of the receiving (GUI) thread, in units of
//   one plain copy of the frame measured in the same run ("gui_in_copies"); the same for the whole
//   process, the simulated camera's making of the frame included ("process_in_copies").
// - "raw": one plain copy of the frame.

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPluginLoader>
#include <QWidget>

#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "BenchRatio.h"
#include "NvDeviceDirector.h"
#include "NvDeviceEvents.h"
#include "NvImage.h"
#include "NvPhotoDevice.h"
#include "SimCameraControl.h"

namespace {
const int FRAME_WIDTH = 2592;
const int FRAME_HEIGHT = 1944;

double cpuSeconds(clockid_t clock)
{
    timespec now;
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

qint64 frameBytes()
{
    return qint64(FRAME_HEIGHT) * NvImage::correctStep(FRAME_WIDTH, 3);
}

// Seconds for one plain copy of a frame, as the average of a few.
double plainCopySeconds()
{
    const size_t bytes = size_t(frameBytes());
    std::vector<unsigned char> source(bytes, 7), target(bytes, 0);
    const int copies = 20;
    std::memcpy(target.data(), source.data(), source.size());
    const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < copies; ++i) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
    }
    return (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start) / copies;
}

class FrameReceiver : public QWidget
{
public:
    NvPhotoDevice* device = nullptr;
    NvImage image;
    long long frames = 0;

protected:
    void customEvent(QEvent* event) override
    {
        if (int(event->type()) != PREVIEW_READY_EVENT)
            return;
        auto* preview = static_cast<PreviewReadyEvent*>(event);
        device->setPreviewIsProcessing(true);
        // The frame is copied, not taken: the event frees it (here: returns it to the camera).
        if (preview->transferData->size == TransferData::NV_IMAGE) {
            if (preview->transferData->data)
                image = *static_cast<const NvImage*>(preview->transferData->data);
        } else {
            preview->transferData->copyRawFrame(preview->width, preview->height, image);
        }
        ++frames;
        device->setPreviewIsProcessing(false);
    }
};

void liveFrames(benchmark::State& state, SimFrameKind kind)
{
    QPluginLoader loader(QFileInfo(QStringLiteral(CORVANTA_BENCH_DRIVERS_DIR "/libSimCamera.so")).canonicalFilePath());
    auto* plugin = qobject_cast<SimCameraControl*>(loader.instance());
    if (!plugin) {
        state.SkipWithError("simulated camera not found");
        return;
    }
    SimCameraSetup camera;
    camera.name = QStringLiteral("Bench camera");
    camera.id = 1;
    camera.video = true;
    plugin->setDriverSetups({SimDriverSetup{QStringLiteral("Bench"), {camera}, false}});
    NvDeviceDirector director(nullptr, nullptr, QStringLiteral(CORVANTA_BENCH_DRIVERS_DIR));
    FrameReceiver receiver;
    receiver.device = director.getPhotoDevice(QStringLiteral("Bench camera (Bench)"));
    plugin->drivers().first()->setLiveFrames(kind, QSize(FRAME_WIDTH, FRAME_HEIGHT), 0.0);

    const double copySeconds = plainCopySeconds();
    receiver.device->setLiveVideo(true, &receiver, nullptr);
    // The first frames pay for the buffers; the clock starts once they circulate.
    while (receiver.frames < 4)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const long long firstFrame = receiver.frames;
    QElapsedTimer clock;
    clock.start();
    const double guiStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double processStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    for (auto _ : state) {
        const long long before = receiver.frames;
        while (receiver.frames == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const double frames = double(receiver.frames - firstFrame);
    const double wallSeconds = double(clock.nsecsElapsed()) * 1e-9;
    const double guiPerFrame = (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - guiStart) / frames;
    const double processPerFrame = (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart) / frames;
    receiver.device->setLiveVideo(false, &receiver, nullptr);
    QCoreApplication::sendPostedEvents();

    state.counters["fps"] = frames / wallSeconds;
    state.counters["copy_ms"] = copySeconds * 1e3;
    state.counters["gui_in_copies"] = guiPerFrame / copySeconds;
    state.counters["process_in_copies"] = processPerFrame / copySeconds;
}

void plainCopy(benchmark::State& state)
{
    const size_t bytes = size_t(frameBytes());
    std::vector<unsigned char> source(bytes, 7), target(bytes, 0);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
    }
}

} // namespace

BENCHMARK_CAPTURE(liveFrames, raw, SimFrameKind::Raw)
    ->Name("liveRaw/ours")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(plainCopy)->Name("liveRaw/raw")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(liveFrames, nvImage, SimFrameKind::NvImageFrame)
    ->Name("liveNvImage/ours")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(plainCopy)->Name("liveNvImage/raw")->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The program's buffer pool, so that NvImage frames reuse their buffers.
    NvImage::setUseMemPool(true, qint64(256) << 20);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
