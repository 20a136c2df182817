// Frames through the document's road (cut to the region, filter pipe, delivery, the processed
// frame shown on the canvas) with one cheap filter, two frames in flight and no pacing:
// - currentView/ours: a 2592 x 1944 image with a 640 x 480 current view;
// - currentView/raw: a 640 x 480 image without a view.
// ours/raw near 1 means that a view costs what its size costs, not what the image's does.

#include <QApplication>
#include <QToolBar>
#include <QUndoStack>

#include <opencv2/core.hpp>

#include "BenchRatio.h"
#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvCvManipView.h"
#include "NvImage.h"
#include "NvImageFilter.h"
#include "NvImageFilterPipe.h"
#include "NvKernelObjectDataDescr.h"
#include "NvPhotoEditor.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace {
const int FRAMES_PER_BATCH = 24;
// One frame in the workers while the last result is being shown: more would only wait in the
// pipe's queues, or be dropped there when they finish too far ahead of older ones.
const int IN_FLIGHT = 2;

class InvertFilter : public NvImageFilter
{
public:
    InvertFilter() : NvImageFilter(-1) {}
    int rtti() const override { return 2003; }
    NvImage* processImage(NvImage* image, qint64) override
    {
        cv::Mat pixels = image->cvMat();
        cv::bitwise_not(pixels, pixels);
        return image;
    }
};

// The document, its canvas view and the view tool, made once.
struct Road
{
    Road()
    {
        NvPhotoEditor::theInstance = new NvPhotoEditor(nullptr, nullptr);
        document = NvPhotoEditor::theInstance;
        document->setUndoStack(&stack);
        view = new NvCvEditor(document->canvas);
        view->resize(800, 600);
        view->show();
        document->cvEditor = view;
        tool = new NvCvManipView(&bar, nullptr);
        tool->setUndoStack(&stack);
        tool->setCvEditor(view);
        NvTZKernelData* kernel = NvTZKernelData::getInstance();
        kernel->filterPipe->appendFilter(new InvertFilter());
        // The processed frames are what the canvas shows, as while a filter is being previewed.
        kernel->previewStyle = PREVIEW_ON;
    }

    // A new grey image of that size, with a current view of `viewSize` at its centre when given.
    void open(const QSize& imageSize, const QSize& viewSize)
    {
        tool->slotResetView();
        auto* image = new NvImage(imageSize.width(), imageSize.height(), 3, nullptr);
        image->fillColor(90, 120, 150, false);
        document->setCapturedPhoto(image, 1.0, "bench");
        if (viewSize.isEmpty())
            return;
        NvTZKernelData* kernel = NvTZKernelData::getInstance();
        const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(NvCvManipView::TYPE);
        NvParamKeyframeVector values = descr->createKeyframeVector();
        descr->setValue(values, "vis", true);
        descr->setValue(values, "col", QColor(Qt::green));
        descr->setValue(values, "pos", QPoint(imageSize.width() / 2, imageSize.height() / 2));
        descr->setValue(values, "width", viewSize.width());
        descr->setValue(values, "height", viewSize.height());
        stack.push(
            new CmdCreateObject(NvCvManipView::TYPE, 1, new NvKernelObjectData(values, descr->getKeyframeTypes(), 0)));
        tool->actionOnCvObject(tool->getCvObject(1), QPoint(), 0);
    }

    // Keeps IN_FLIGHT frames in the pipe until `frames` results came back; what is still in flight
    // counts for the next call.
    void run(int frames)
    {
        int delivered = 0;
        const auto connection =
            QObject::connect(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalProcessedFrameReady, [&] {
                ++delivered;
                --inFlight;
            });
        while (delivered < frames) {
            while (inFlight < IN_FLIGHT && document->processMainImage(nextFrame, true)) {
                ++nextFrame;
                ++inFlight;
            }
            // Showing a frame runs the event loop, which may have taken the last results already.
            if (delivered < frames)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        QObject::disconnect(connection);
    }

    QToolBar bar;
    QUndoStack stack;
    NvPhotoEditor* document = nullptr;
    NvCvEditor* view = nullptr;
    NvCvManipView* tool = nullptr;
    qint64 nextFrame = 0;
    int inFlight = 0;
};

Road& road()
{
    static int argc = 1;
    static char name[] = "bench_NvCvManipView";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: at exit it would go after Qt's own globals and crash.
    static QApplication* application = new QApplication(argc, argv);
    Q_UNUSED(application);
    static Road instance;
    return instance;
}

void framesThrough(benchmark::State& state, const QSize& imageSize, const QSize& viewSize)
{
    Road& bench = road();
    bench.open(imageSize, viewSize);
    bench.run(FRAMES_PER_BATCH);
    for (auto _ : state)
        bench.run(FRAMES_PER_BATCH);
    state.SetItemsProcessed(state.iterations() * FRAMES_PER_BATCH);
}

const bool registered = [] {
    benchmark::RegisterBenchmark("currentView/ours", framesThrough, QSize(2592, 1944), QSize(640, 480))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("currentView/raw", framesThrough, QSize(640, 480), QSize())
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}();
} // namespace

CORVANTA_BENCH_MAIN()
