// Automatic creation of 2,000 regions from the contours of a 2592 x 1944 frame in one undo macro,
// as the automatic creation tool makes them, the tools loaded from the built plug-in:
// - createRegions2000/ours: with the measurement window listing every region;
// - createRegions2000/raw: the same regions without the window;
// - undoRegions2000/ours, /raw: undoing that macro, with and without the window.
// Counter "rows": the rows the window lists after the creation.

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTableWidget>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "BenchRatio.h"
#include "CanvasToolPluginKit.h"
#include "NvCVSequence.h"
#include "NvImage.h"
#include "NvPixelCore.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace {
const int FRAME_WIDTH = 2592;
const int FRAME_HEIGHT = 1944;
const int COLUMNS = 50;
const int ROWS = 40;

struct Setup
{
    Setup() : kit("libMeasureKit.so")
    {
        kit.createCanvas(QSize(FRAME_WIDTH, FRAME_HEIGHT));
        region = kit.createTool(QStringLiteral("Region"));
        // Dark discs of varied size on a light ground, one per grid cell.
        auto* frame = new NvImage(FRAME_WIDTH, FRAME_HEIGHT, 3, nullptr);
        cv::Mat pixels = frame->cvMat();
        pixels.setTo(cv::Scalar(200, 210, 220));
        NvImage grey(FRAME_WIDTH, FRAME_HEIGHT, 1, nullptr);
        cv::Mat mask = grey.cvMat();
        mask.setTo(cv::Scalar(0));
        const int cellWidth = FRAME_WIDTH / COLUMNS, cellHeight = FRAME_HEIGHT / ROWS;
        for (int row = 0; row < ROWS; ++row)
            for (int column = 0; column < COLUMNS; ++column) {
                const cv::Point centre(column * cellWidth + cellWidth / 2, row * cellHeight + cellHeight / 2);
                const int radius = 8 + (row * 7 + column * 3) % 12;
                cv::circle(pixels, centre, radius, cv::Scalar(40 + column, 60 + row, 90), cv::FILLED);
                cv::circle(mask, centre, radius, cv::Scalar(255), cv::FILLED);
            }
        NvTZKernelData::getInstance()->setImage(frame);
        NvPixelCore::getInstance()->findContourSeq(contours, &grey, 5, FRAME_WIDTH, false, false);
    }

    // The measurement window, made on first use: the runs without it come first.
    void listInWindow()
    {
        if (window)
            return;
        NvCvManipulator* tool = nullptr;
        if (!kit.root()->createManipulator(QStringLiteral("Measure_window"), &tool, &mainWindow) || !tool)
            return;
        window = tool;
        window->initManipulator(kit.toolBar);
        window->setUndoStack(kit.stack);
        window->setCvEditor(kit.view);
        Q_EMIT NvTZSignalCenter::getInstance()->signalManipulatorsLoaded();
    }

    // Seconds to create every region in one macro, and to undo it.
    void createAndUndo(double& creation, double& undo)
    {
        QElapsedTimer clock;
        clock.start();
        kit.stack->beginMacro(QStringLiteral("Create objects"));
        for (const NvCVSequence& contour : std::as_const(contours))
            region->createObjectFromContour(contour, QStringLiteral("Region"));
        kit.stack->endMacro();
        creation = double(clock.nsecsElapsed()) * 1e-9;
        listed = 0;
        for (const QTableWidget* table : mainWindow.findChildren<QTableWidget*>(QStringLiteral("theTable")))
            listed = table->rowCount();
        clock.restart();
        kit.stack->undo();
        undo = double(clock.nsecsElapsed()) * 1e-9;
        kit.stack->clear();
    }

    CanvasToolPluginKit kit;
    QMainWindow mainWindow;
    NvCvManipulator* region = nullptr;
    NvCvManipulator* window = nullptr;
    QList<NvCVSequence> contours;
    int listed = 0;
};

Setup& setup()
{
    static int argc = 1;
    static char name[] = "bench_NvCvManipMeasure";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    Q_UNUSED(application);
    static Setup instance;
    return instance;
}

// Creation and undo are timed in one run; each family reports its part.
void regions(benchmark::State& state, bool withWindow, bool timeUndo)
{
    Setup& s = setup();
    if (!s.region || s.contours.size() != COLUMNS * ROWS) {
        state.SkipWithError("region tool or contours missing");
        return;
    }
    if (withWindow) {
        s.listInWindow();
        if (!s.window) {
            state.SkipWithError("measurement window missing");
            return;
        }
    }
    for (auto _ : state) {
        double creation = 0.0, undo = 0.0;
        s.createAndUndo(creation, undo);
        state.SetIterationTime(timeUndo ? undo : creation);
    }
    state.counters["rows"] = s.listed;
}
} // namespace

BENCHMARK_CAPTURE(regions, createRaw, false, false)
    ->Name("createRegions2000/raw")
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(regions, undoRaw, false, true)
    ->Name("undoRegions2000/raw")
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(regions, create, true, false)
    ->Name("createRegions2000/ours")
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(regions, undo, true, true)
    ->Name("undoRegions2000/ours")
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

CORVANTA_BENCH_MAIN()
