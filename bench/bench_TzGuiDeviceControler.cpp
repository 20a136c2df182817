// Live preview end to end: the simulated video camera posts 2592 x 1944 raw frames to the camera
// panel, which puts each into the document; the document runs it through the filter pipe (4
// workers) and shows the processed frame on the canvas view (preview style 1).
// - livePreview/ours, per pipe (empty, or one cheap filter) and camera rate (as fast as the panel
//   takes frames, or 30 fps): counters "shown_fps" (processed frames reaching the canvas per
//   second), "delay_ms" and "delay_max_ms" (from the driver's post, stamped in the frame, to the
//   processed frame reaching the canvas; "delay_p99_ms" the 99th percentile), "panel_fps" (frames
//   the panel put into the document per second), "gui_in_copies" (CPU time of the GUI thread per
//   shown frame, in plain copies of a frame) and "rss_growth_MB" (resident memory after the
//   timed frames less before them); "unstamped" counts shown frames without a camera stamp. One
//   iteration waits for one shown frame; its time is the GUI thread's CPU time for it, which the
//   ratio compares with one plain copy.
// - livePreview/raw: one plain copy of a frame.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPluginLoader>
#include <QStatusBar>

#include <opencv2/core.hpp>

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "BenchRatio.h"
#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvDeviceDirector.h"
#include "NvImage.h"
#include "NvImageFilter.h"
#include "NvImageFilterPipe.h"
#include "NvPhotoEditor.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"
#include "SimCameraControl.h"
#include "TzGuiDeviceControler.h"

namespace {
const int FRAME_WIDTH = 2592;
const int FRAME_HEIGHT = 1944;
const int WORKERS = 4;
const int TIMED_FRAMES = 1000;
const QString CAMERA = QStringLiteral("Bench camera (Bench)");

// Adds a constant to every pixel, saturating: about the least a real filter does. The first row
// is left alone, so that the frame's stamp reaches the canvas.
class CheapFilter : public NvImageFilter
{
public:
    CheapFilter() : NvImageFilter(0) {}
    int rtti() const override { return 2003; }
    NvImage* processImage(NvImage* image, qint64) override
    {
        cv::Mat pixels(image->height - 1, image->width, CV_8UC3, image->data + image->step, size_t(image->step));
        cv::add(pixels, cv::Scalar(16, 16, 16), pixels);
        return image;
    }
};

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0.0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1 << 20) : 0.0;
}

double guiSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

size_t frameBytes()
{
    return size_t(FRAME_HEIGHT) * size_t(NvImage::correctStep(FRAME_WIDTH, 3));
}

// Seconds of one plain copy of a frame, as the average of a few.
double plainCopySeconds()
{
    std::vector<unsigned char> source(frameBytes(), 7), target(frameBytes(), 0);
    std::memcpy(target.data(), source.data(), source.size());
    const int copies = 20;
    const double start = guiSeconds();
    for (int i = 0; i < copies; ++i) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
    }
    return (guiSeconds() - start) / copies;
}

qint64 postTimeOf(const NvImage* image)
{
    qint64 posted = 0;
    if (image && image->data)
        std::memcpy(&posted, image->data + sizeof(quint32), sizeof(posted));
    return posted;
}

// The program's pieces around one panel: document, canvas view, status bar, director with the
// simulated camera, the pipe sized for WORKERS workers.
struct LiveSetup
{
    SimCameraControl* plugin = nullptr;
    NvCvEditor* view = nullptr;
    QStatusBar statusBar;
    TzGuiDeviceControler* panel = nullptr;

    bool build()
    {
        QPluginLoader loader(
            QFileInfo(QStringLiteral(CORVANTA_BENCH_DRIVERS_DIR "/libSimCamera.so")).canonicalFilePath());
        plugin = qobject_cast<SimCameraControl*>(loader.instance());
        if (!plugin)
            return false;
        // The pipe takes as many workers as the process has processors less two.
        cpu_set_t limited;
        CPU_ZERO(&limited);
        cpu_set_t original;
        sched_getaffinity(0, sizeof(original), &original);
        for (int cpu = 0, taken = 0; taken < WORKERS + 2 && cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &original) && ++taken)
                CPU_SET(cpu, &limited);
        sched_setaffinity(0, sizeof(limited), &limited);
        NvTZKernelData* kernel = NvTZKernelData::getInstance();
        kernel->previewStyle = PREVIEW_ON;

        SimCameraSetup camera;
        camera.name = QStringLiteral("Bench camera");
        camera.id = 1;
        camera.video = true;
        camera.possibilities = 0x1;
        plugin->setDriverSetups({SimDriverSetup{QStringLiteral("Bench"), {camera}, false, false}});
        NvDeviceDirector::theInstance =
            new NvDeviceDirector(nullptr, nullptr, QStringLiteral(CORVANTA_BENCH_DRIVERS_DIR));

        NvPhotoEditor::theInstance = new NvPhotoEditor(nullptr, nullptr);
        view = new NvCvEditor(NvPhotoEditor::theInstance->canvas, nullptr, QStringLiteral("Photo editor"));
        view->resize(1024, 768);
        view->show();
        NvPhotoEditor::theInstance->cvEditor = view;
        auto* start = new NvImage(FRAME_WIDTH, FRAME_HEIGHT, 3, nullptr, 4);
        start->fillColor(0, 0, 0, false);
        NvPhotoEditor::theInstance->setCapturedPhoto(start, 1.0, QStringLiteral("Empty"));
        kernel->saved = true;

        panel = new TzGuiDeviceControler(nullptr, "theControler");
        panel->setPhotoEditor(NvPhotoEditor::theInstance);
        panel->setCvEditor(view);
        panel->theMainStatusBar = &statusBar;
        panel->slotDeviceSelected(CAMERA);
        return true;
    }
};

// Built once: the document, the director and the pipe live as long as the process, as in the
// program.
LiveSetup* setup()
{
    static LiveSetup live;
    static const bool built = live.build();
    return built ? &live : nullptr;
}

void livePreview(benchmark::State& state)
{
    LiveSetup* setupDone = setup();
    if (!setupDone) {
        state.SkipWithError("simulated camera not found");
        return;
    }
    LiveSetup& live = *setupDone;
    const double cameraFps = double(state.range(1));
    NvImageFilterPipe* pipe = NvTZKernelData::getInstance()->filterPipe;
    // The runs with the filter come last and keep it.
    if (state.range(0) != 0 && !pipe->getFilter(0))
        pipe->appendFilter(new CheapFilter);
    SimCameraDriverControl* driver = live.plugin->drivers().first();
    driver->setLiveFrames(SimFrameKind::Raw, QSize(FRAME_WIDTH, FRAME_HEIGHT), cameraFps);

    long long shown = 0, played = 0, unstamped = 0;
    std::vector<double> delays;
    delays.reserve(TIMED_FRAMES * 4);
    NvTZSignalCenter* center = NvTZSignalCenter::getInstance();
    const auto onShown = QObject::connect(center, &NvTZSignalCenter::signalProcessedFrameReady, [&](Int64) {
        ++shown;
        // The simulated driver logs every call for the tests; its log is not the program's memory.
        driver->clearCallLog();
        const qint64 now = std::chrono::steady_clock::now().time_since_epoch().count();
        const qint64 posted = postTimeOf(NvTZKernelData::getInstance()->imageSegmented);
        if (posted > 0 && posted <= now)
            delays.push_back(double(now - posted) * 1e-6);
        else
            ++unstamped;
    });
    const auto onPlayed =
        QObject::connect(center, &NvTZSignalCenter::signalFrameReadyPlayout, [&](Int64) { ++played; });

    live.panel->theTbPlay->setChecked(true);
    // The first frames pay for the buffers of the camera, the pool and the pipe.
    while (shown < 20)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    delays.clear();
    unstamped = 0;
    const double rssBefore = residentMegabytes();
    const long long shownBefore = shown, playedBefore = played;
    QElapsedTimer clock;
    clock.start();
    const double guiStart = guiSeconds();
    for (auto _ : state) {
        const double iterationStart = guiSeconds();
        const long long target = shown + 1;
        while (shown < target)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(guiSeconds() - iterationStart);
    }
    const double seconds = double(clock.nsecsElapsed()) * 1e-9;
    const double guiPerFrame = (guiSeconds() - guiStart) / double(shown - shownBefore);
    const double rssAfter = residentMegabytes();
    live.panel->theTbPlay->setChecked(false);
    // The frames still in the pipe are delivered before the next run starts.
    for (long long last = -1; last != shown;) {
        last = shown;
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QObject::disconnect(onShown);
    QObject::disconnect(onPlayed);

    double sum = 0.0;
    for (double delay : delays)
        sum += delay;
    state.counters["shown_fps"] = double(shown - shownBefore) / seconds;
    state.counters["panel_fps"] = double(played - playedBefore) / seconds;
    state.counters["delay_ms"] = delays.empty() ? 0.0 : sum / double(delays.size());
    std::sort(delays.begin(), delays.end());
    state.counters["delay_max_ms"] = delays.empty() ? 0.0 : delays.back();
    state.counters["delay_p99_ms"] = delays.empty() ? 0.0 : delays.at(delays.size() * 99 / 100);
    state.counters["gui_in_copies"] = guiPerFrame / plainCopySeconds();
    state.counters["rss_growth_MB"] = rssAfter - rssBefore;
    // Shown frames that carry no camera stamp: not from the camera, or not the camera's pixels.
    state.counters["unstamped"] = double(unstamped);
}

void plainCopy(benchmark::State& state)
{
    std::vector<unsigned char> source(frameBytes(), 7), target(frameBytes(), 0);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
    }
}

} // namespace

// Arguments: cheap filter (0 or 1), camera rate (0: as fast as the panel takes frames).
BENCHMARK(livePreview)
    ->Name("livePreview/ours")
    ->ArgNames({"filter", "camera_fps"})
    ->Args({0, 0})
    ->Args({0, 30})
    ->Args({1, 0})
    ->Args({1, 30})
    ->Iterations(TIMED_FRAMES)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(plainCopy)->Name("livePreview/raw")->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // As the program runs with "-mempool": frames reuse their buffers.
    NvImage::setUseMemPool(true, qint64(512) << 20);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
