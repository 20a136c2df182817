// Focus stacking of a camera-like series: 20 JPEG files of 12 MP (a textured scene, each frame
// sharp in its own depth band and shifted a few pixels), files to result, with each step's share,
// against enfuse on the same files. The contrast measure is compared with cv::boxFilter of L and
// of L squared on one frame.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <map>
#include <memory>

#include "BenchRatio.h"
#include "EdfRoutines.h"
#include "NvImage.h"
#include "NvPixelCore.h"
#include "SyntheticFocusSeries.h"
#include "TzEdfMaker.h"

namespace {

const int WIDTH = 4000;
const int HEIGHT = 3000;
const int FRAMES = 20;
// The enfuse arguments in timeEnfuse spell this size out as a literal 7, so change both together
// or the two stacks no longer use the same window.
const int WINDOW = 7;
const int SMOOTHNESS = 1;

// The static initialiser runs once, on the first call; later calls return the same plane, so both
// contrast benchmarks read identical pixels. Callers get a reference and must not write to it.
cv::Mat& luminance()
{
    static cv::Mat plane = [] {
        NvImage rgb = SyntheticFocusSeries::toImage(SyntheticFocusSeries::texturedScene(WIDTH, HEIGHT, 1));
        NvPixelCore::getInstance()->RGBtoLUV(&rgb, nullptr);
        cv::Mat l;
        cv::extractChannel(rgb.cvMat(), l, 0);
        return l;
    }();
    return plane;
}

void contrastOurs(benchmark::State& state)
{
    cv::Mat deviation;
    for (auto _ : state)
        EdfRoutines::windowDeviation(luminance(), WINDOW, deviation);
}
BENCHMARK(contrastOurs)->Name("contrast/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

void contrastRaw(benchmark::State& state)
{
    // Declared outside the loop so that OpenCV reuses the output buffers, as size and type stay
    // the same between iterations.
    cv::Mat mean, squares;
    for (auto _ : state) {
        cv::boxFilter(luminance(), mean, CV_32F, cv::Size(WINDOW, WINDOW));
        cv::sqrBoxFilter(luminance(), squares, CV_32F, cv::Size(WINDOW, WINDOW));
    }
}
BENCHMARK(contrastRaw)->Name("contrast/raw")->Unit(benchmark::kMillisecond)->UseRealTime();

// The job's steps one by one, on this thread, each timed.
class TimedEdfMaker : public TzEdfMaker
{
public:
    TimedEdfMaker() : TzEdfMaker(nullptr, nullptr) {}

    // Returns seconds per step, summed over all frames. A new map entry starts at 0, so += needs
    // no setup. The first and last flags are both true when the list holds one file.
    std::map<std::string, double> run(const QStringList& files)
    {
        std::map<std::string, double> seconds;
        putFilesForEdf(files, QSize(0, 0), WINDOW, SMOOTHNESS);
        QElapsedTimer clock;
        for (int index = 0; index < files.size(); ++index) {
            NvImage* image = nullptr;
            clock.start();
            openImage(files.at(index), &image, QSize(0, 0));
            seconds["decode"] += clock.nsecsElapsed() / 1e9;
            clock.start();
            imageRestoration(image, index == 0, index == files.size() - 1);
            seconds["align"] += clock.nsecsElapsed() / 1e9;
            clock.start();
            updateEdf(image, index == 0, index == files.size() - 1);
            seconds["stack"] += clock.nsecsElapsed() / 1e9;
        }
        return seconds;
    }
};

QStringList makeSeries(const QString& folder)
{
    QDir().mkpath(folder);
    QStringList files;
    cv::Mat scene;
    for (int i = 0; i < FRAMES; ++i) {
        const QString path = QDir(folder).filePath(QString("frame%1.jpg").arg(i, 2, 10, QChar('0')));
        files << path;
        // Existing frames are kept, which saves rendering on later runs. After a change to the
        // size, the frame count or the scene, the folder must be emptied, or the old pictures are
        // timed.
        if (QFileInfo::exists(path))
            continue;
        if (scene.empty())
            scene = SyntheticFocusSeries::texturedScene(WIDTH, HEIGHT, 7);
        // Gives shifts from -3 to 3 that repeat every seven frames: i = 0, 1, 2, 3 yields -3, 0,
        // 3, -1.
        const int shift = (i * 3) % 7 - 3;
        SyntheticFocusSeries::writePicture(path, SyntheticFocusSeries::focusFrame(scene, i, FRAMES, i, shift));
    }
    return files;
}

double timeWholeJob(const QStringList& files)
{
    // The receiver and the mutex are declared before the maker, so they are destroyed after it and
    // its pointers to them stay valid for its whole life.
    QObject receiver;
    QMutex loadMutex;
    TzEdfMaker maker(&receiver, &loadMutex);
    maker.start();
    QElapsedTimer clock;
    clock.start();
    maker.putFilesForEdf(files, QSize(0, 0), WINDOW, SMOOTHNESS);
    // Polling once per millisecond keeps the waiting thread nearly idle and adds only about that
    // much to a time measured in seconds.
    while (maker.finishedJobs() < maker.handedJobs())
        QThread::msleep(1);
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::unique_ptr<NvImage> made(maker.getEdfImage());
    if (!made)
        std::printf("no result\n");
    return seconds;
}

// Returns wall-clock seconds including the start of the process, or -1 if enfuse cannot be started
// or exits with an error; the caller then leaves the comparison out.
double timeEnfuse(const QStringList& files, const QString& folder)
{
    QStringList arguments{"--exposure-weight=0",
                          "--saturation-weight=0",
                          "--contrast-weight=1",
                          "--hard-mask",
                          "--contrast-window-size=7",
                          "-o",
                          QDir(folder).filePath("enfuse.tif")};
    arguments << files;
    QProcess enfuse;
    QElapsedTimer clock;
    clock.start();
    enfuse.start("enfuse", arguments);
    if (!enfuse.waitForFinished(-1) || enfuse.exitCode() != 0) {
        std::printf("enfuse failed: %s\n", enfuse.readAllStandardError().constData());
        return -1;
    }
    return clock.nsecsElapsed() / 1e9;
}

void stackSeries()
{
    const QString folder = QCoreApplication::applicationDirPath() + "/../focus-series";
    std::printf("\nMaking the series in %s ...\n", qPrintable(QDir(folder).absolutePath()));
    const QStringList files = makeSeries(folder);

    const double whole = timeWholeJob(files);
    std::printf("focus stack, %d files of %d x %d, files to result: %.2f s\n", FRAMES, WIDTH, HEIGHT, whole);
    benchFigure("focusStackFiles/ours", whole);

    TimedEdfMaker timed;
    const std::map<std::string, double> steps = timed.run(files);
    double total = 0;
    // The shares relate to the sum of the timed steps, not to the whole job measured above, so
    // they add up to 100 %.
    for (const auto& step : steps)
        total += step.second;
    // The map is sorted by key, so the lines appear as align, decode, stack rather than in the
    // order of execution.
    for (const auto& step : steps)
        std::printf("  %-8s %6.2f s  %5.1f %%\n", step.first.c_str(), step.second, 100.0 * step.second / total);

    const double enfuse = timeEnfuse(files, folder);
    if (enfuse > 0) {
        // A ratio below 1 means the own stack is faster: 5 s against 10 s prints 0.500.
        std::printf("enfuse on the same files: %.2f s; ours / enfuse = %.3f\n", enfuse, whole / enfuse);
        benchFigure("focusStackFiles/raw", enfuse);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Must exist before stackSeries, which asks it for the program's folder.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    stackSeries();
    return 0;
}
