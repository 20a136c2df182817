// HDR merge of three camera-like 12 MP JPEG files (one scene at -2, 0 and +2 EV): files to result
// through the worker, and the merge with tone mapping of the decoded pictures against OpenCV's
// Debevec merge (times 0.25, 1, 4 s) plus its Drago operator (gamma 2.2) on the same pictures.
// Mertens exposure fusion and enfuse's exposure fusion are printed beside.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <opencv2/core.hpp>
#include <opencv2/photo.hpp>

#include <cstdio>
#include <memory>

#include "BenchRatio.h"
#include "NvAppError.h"
#include "NvImage.h"
#include "NvPhotoEditor.h"
#include "NvPixelCore.h"
#include "SyntheticHdrSeries.h"
#include "TzHDRIMaker.h"

namespace {

// 4000 x 3000 is 12 million pixels. The size is not part of the file names, so after a change here
// the shots already in the folder are still used until they are deleted.
const int WIDTH = 4000;
const int HEIGHT = 3000;

QString folder()
{
    return QCoreApplication::applicationDirPath() + "/../hdr-series";
}

// Returns the three paths in the order of EXPOSURES, rendering just the shots that are not on disk
// yet. Callers rely on this order: decoded() keeps it by index, and mergeRaw pairs it with
// exposure times.
QStringList makeSeries()
{
    QDir().mkpath(folder());
    QStringList files;
    cv::Mat radiance;
    for (int i = 0; i < 3; ++i) {
        const QString path = QDir(folder()).filePath(QString("shot%1.jpg").arg(i));
        files << path;
        if (QFileInfo::exists(path))
            continue;
        // The scene is rendered at the first missing shot and kept for the others; with all three
        // files present it is never made.
        if (radiance.empty())
            radiance = SyntheticHdrSeries::radianceScene(WIDTH, HEIGHT, 5);
        SyntheticFocusSeries::writePicture(path, SyntheticHdrSeries::shot(radiance, SyntheticHdrSeries::EXPOSURES[i]));
    }
    return files;
}

// The same shots in two forms, for applyToneMapping and for OpenCV; index i means the same
// exposure in both.
struct Decoded
{
    std::unique_ptr<NvImage> images[3];
    std::vector<cv::Mat> mats;
};

// The static local is filled on the first call and shared by the merge benchmarks. Each of them
// calls this before its timing loop, so rendering and decoding stay out of the figures.
Decoded& decoded()
{
    static Decoded pictures = [] {
        Decoded made;
        const QStringList files = makeSeries();
        for (int i = 0; i < 3; ++i) {
            NvAppError error;
            made.images[i].reset(NvPhotoEditor::loadPhoto(files[i], error));
            made.mats.push_back(made.images[i]->cvMat());
        }
        return made;
    }();
    return pictures;
}

void mergeOurs(benchmark::State& state)
{
    Decoded& pictures = decoded();
    for (auto _ : state) {
        // The result is freed at the end of each pass, so the time includes allocating and freeing
        // it.
        std::unique_ptr<NvImage> merged(NvPixelCore::applyToneMapping(
            pictures.images[0].get(), pictures.images[1].get(), pictures.images[2].get(), 4.0f, 2.2f, 0.0f));
        benchmark::DoNotOptimize(merged.get());
    }
}
BENCHMARK(mergeOurs)->Name("merge/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

void mergeRaw(benchmark::State& state)
{
    Decoded& pictures = decoded();
    // Relative times follow from the EV steps as powers of two: 2^-2 = 0.25, 2^0 = 1, 2^2 = 4.
    // They must stand in the order of the pictures.
    const std::vector<float> times{0.25f, 1.0f, 4.0f};
    cv::Ptr<cv::MergeDebevec> merge = cv::createMergeDebevec();
    cv::Ptr<cv::TonemapDrago> tonemap = cv::createTonemapDrago(2.2f);
    cv::Mat hdr, ldr;
    for (auto _ : state) {
        merge->process(pictures.mats, hdr, times);
        tonemap->process(hdr, ldr);
    }
}
BENCHMARK(mergeRaw)->Name("merge/raw")->Unit(benchmark::kMillisecond)->UseRealTime();

void mergeMertens(benchmark::State& state)
{
    Decoded& pictures = decoded();
    cv::Ptr<cv::MergeMertens> merge = cv::createMergeMertens();
    cv::Mat fused;
    for (auto _ : state)
        merge->process(pictures.mats, fused);
}
BENCHMARK(mergeMertens)->Name("mertens")->Unit(benchmark::kMillisecond)->UseRealTime();

void filesToResult()
{
    // The series is made before the clock starts, so rendering is not timed. The receiver and the
    // mutex are declared before the maker and therefore outlive it.
    const QStringList files = makeSeries();
    QObject receiver;
    QMutex loadMutex;
    TzHDRIMaker maker(&receiver, &loadMutex);
    maker.start();
    QElapsedTimer clock;
    clock.start();
    maker.putFilesForHDRI(files, QSize(0, 0), false, 2.2, 0.0, 0.0);
    // Polling adds a millisecond or so to the measured time, little against a job on 12 MP files.
    while (maker.finishedJobs() < maker.handedJobs())
        QThread::msleep(1);
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::unique_ptr<NvImage> made(maker.getHDRIImage());
    std::printf("\nHDR, 3 files of %d x %d, files to result: %.3f s%s\n", WIDTH, HEIGHT, seconds,
                made ? "" : " (no result)");
    // A job without a result leaves no figure, since its time would not be that of a merge.
    if (made)
        benchFigure("hdrFiles/ours", seconds);

    QProcess enfuse;
    clock.start();
    enfuse.start("enfuse", QStringList{"-o", QDir(folder()).filePath("enfuse.tif")} + files);
    // There is no time limit. The wait also returns false when enfuse could not be started, which
    // leads to the failure message. The time includes starting the process and writing its output
    // file.
    if (enfuse.waitForFinished(-1) && enfuse.exitCode() == 0) {
        const double enfuseSeconds = clock.nsecsElapsed() / 1e9;
        std::printf("enfuse exposure fusion on the same files: %.3f s\n", enfuseSeconds);
        benchFigure("hdrFiles/raw", enfuseSeconds);
    } else {
        std::printf("enfuse failed: %s\n", enfuse.readAllStandardError().constData());
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The worker's wait cursor needs a GUI application; no window is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    filesToResult();
    return 0;
}
