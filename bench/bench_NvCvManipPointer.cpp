// The pointer tool over 10,000 objects: the release that ends a band selection of 1,000 of them,
// a click (the press that finds and steps through the objects under the mouse), and one move of a
// drag of 1,000 selected objects. Each event goes through the canvas view as the mouse would send
// it. "raw" is a plain QGraphicsScene::items(rect) query over the same scene, with the rectangle
// that the event looks at.

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QToolBar>
#include <QUndoStack>
#include <memory>

#include "BenchRatio.h"
#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvCvManipPointer.h"
#include "NvImage.h"
#include "NvTZKernelData.h"
#include "TestCanvasTool.h"

namespace {
const int COLUMNS = 100;
const int ROWS = 100;
const int SPACING = 20;
const int SIDE = 10;
// The band from the canvas corner over the first ten rows encloses 1,000 objects.
const QRect BAND(1, 1, COLUMNS* SPACING, 10 * SPACING - 2);
const QPoint CLICK(5 * SPACING + 5, 50 * SPACING + 5);

struct Canvas
{
    Canvas()
    {
        NvTZKernelData::getInstance()->setImage(new NvImage(COLUMNS * SPACING, ROWS * SPACING, 3, nullptr));
        scene.setSceneRect(0, 0, COLUMNS * SPACING, ROWS * SPACING);
        view = std::make_unique<NvCvEditor>(&scene);
        view->setFrameStyle(QFrame::NoFrame);
        view->setUndoStack(&stack);
        view->resize(1280, 960);
        view->show();
        pointer = std::make_unique<NvCvManipPointer>(&toolBar, nullptr);
        pointer->setUndoStack(&stack);
        pointer->setCvEditor(view.get());
        view->setCurrentTool(pointer.get());
        tool = std::make_unique<TestCanvasTool>(1180, TestCanvasTool::kAllMenuFlags);
        tool->setUndoStack(&stack);
        tool->setCvEditor(view.get());
        int index = 0;
        for (int row = 0; row < ROWS; ++row)
            for (int column = 0; column < COLUMNS; ++column)
                tool->createObject(index++, QRect(column * SPACING + 2, row * SPACING + 2, SIDE, SIDE));
        stack.clear();
        QApplication::processEvents();
    }

    // The event is made before it is timed: making it is the window system's share, not the view's.
    std::unique_ptr<QMouseEvent> event(QEvent::Type type, const QPoint& point, Qt::MouseButton button,
                                       Qt::MouseButtons buttons)
    {
        return std::make_unique<QMouseEvent>(type, QPointF(point), view->viewport()->mapToGlobal(QPointF(point)),
                                             button, buttons, Qt::NoModifier);
    }

    void send(QMouseEvent& event) { QApplication::sendEvent(view->viewport(), &event); }

    void send(QEvent::Type type, const QPoint& point, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        send(*event(type, point, button, buttons));
    }

    QToolBar toolBar;
    QUndoStack stack;
    MyQCanvas scene;
    std::unique_ptr<NvCvEditor> view;
    std::unique_ptr<NvCvManipPointer> pointer;
    std::unique_ptr<TestCanvasTool> tool;
};

Canvas& canvas()
{
    static int argc = 1;
    static char name[] = "bench_NvCvManipPointer";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    Q_UNUSED(application);
    static Canvas instance;
    return instance;
}

void bandRelease(benchmark::State& state)
{
    Canvas& c = canvas();
    QElapsedTimer timer;
    for (auto _ : state) {
        c.view->clearSelection();
        c.send(QEvent::MouseButtonPress, BAND.topLeft(), Qt::LeftButton, Qt::LeftButton);
        c.send(QEvent::MouseMove, BAND.bottomRight(), Qt::NoButton, Qt::LeftButton);
        const auto release = c.event(QEvent::MouseButtonRelease, BAND.bottomRight(), Qt::LeftButton, Qt::NoButton);
        timer.start();
        c.send(*release);
        state.SetIterationTime(timer.nsecsElapsed() * 1e-9);
    }
    if (c.view->getSelection().size() != 1000)
        state.SkipWithError("the band did not select 1,000 objects");
}

void clickPress(benchmark::State& state)
{
    Canvas& c = canvas();
    QElapsedTimer timer;
    for (auto _ : state) {
        const auto press = c.event(QEvent::MouseButtonPress, CLICK, Qt::LeftButton, Qt::LeftButton);
        timer.start();
        c.send(*press);
        state.SetIterationTime(timer.nsecsElapsed() * 1e-9);
        c.send(QEvent::MouseButtonRelease, CLICK, Qt::LeftButton, Qt::NoButton);
    }
    if (!c.view->getCurrentObject())
        state.SkipWithError("the click selected nothing");
}

void dragMove(benchmark::State& state)
{
    Canvas& c = canvas();
    c.view->clearSelection();
    c.send(QEvent::MouseButtonPress, BAND.topLeft(), Qt::LeftButton, Qt::LeftButton);
    c.send(QEvent::MouseMove, BAND.bottomRight(), Qt::NoButton, Qt::LeftButton);
    c.send(QEvent::MouseButtonRelease, BAND.bottomRight(), Qt::LeftButton, Qt::NoButton);
    // The drag starts on a selected object, which becomes current; the selection moves with it.
    QPoint point(2 * SPACING + 5, 2 * SPACING + 5);
    c.send(QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
    QElapsedTimer timer;
    int step = 1;
    for (auto _ : state) {
        point += QPoint(step, 0);
        step = -step;
        const auto move = c.event(QEvent::MouseMove, point, Qt::NoButton, Qt::LeftButton);
        timer.start();
        c.send(*move);
        state.SetIterationTime(timer.nsecsElapsed() * 1e-9);
    }
    c.send(QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
    c.stack.clear();
}

void itemsQuery(benchmark::State& state, QRect rect)
{
    Canvas& c = canvas();
    for (auto _ : state) {
        const QList<QGraphicsItem*> items = c.scene.items(QRectF(rect), Qt::IntersectsItemShape, Qt::DescendingOrder);
        benchmark::DoNotOptimize(items.size());
    }
}
} // namespace

BENCHMARK(bandRelease)->Name("bandSelect10k/ours")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(itemsQuery, band, BAND)->Name("bandSelect10k/raw")->Unit(benchmark::kMicrosecond);
BENCHMARK(clickPress)->Name("click10k/ours")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(itemsQuery, click, QRect(CLICK - QPoint(4, 4), QSize(9, 9)))
    ->Name("click10k/raw")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(dragMove)->Name("drag1000/ours")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(itemsQuery, drag, BAND)->Name("drag1000/raw")->Unit(benchmark::kMicrosecond);

CORVANTA_BENCH_MAIN()
