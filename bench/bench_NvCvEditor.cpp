// Repainting the canvas view with 10,000 simple overlay objects over a 5 MP image, at zoom 1 and
// 0.25, and finding the objects under one point. "raw" paints the same viewport-sized image part
// and rectangles with a bare QPainter, and tests the same rectangles in a plain loop. The
// plainScene families compare the same repaint with Qt's own scene and view: the image as a
// pixmap item under 10,000 QGraphicsRectItems.

#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <QPainter>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScrollBar>
#include <memory>
#include <opencv2/core.hpp>

#include "BenchRatio.h"
#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvCvObject.h"
#include "NvImage.h"
#include "NvTZKernelData.h"

namespace {
const int IMAGE_WIDTH = 2592;
const int IMAGE_HEIGHT = 1944;
const int OBJECT_COUNT = 10000;
const QSize VIEWPORT(1280, 960);

// A minimal overlay object: its shape is one fixed rectangle and its mouse handlers do nothing, so
// little of the measured time is spent in the object itself.
class RectObject : public NvCvObject
{
public:
    RectObject(QGraphicsScene* scene, NvCvEditor* view, const QRect& rect)
        : NvCvObject(nullptr, scene, "rect", view), rect(rect)
    {
        show();
    }
    int rtti() const override { return 1102; }
    QPolygon areaPoints() const override
    {
        // QRect's right and bottom are inclusive: a 5 x 5 rectangle at (10, 10) gives corners at
        // 10 and 14. The first corner is not repeated at the end.
        return QPolygon({rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()});
    }
    void drawShape(QPainter& painter) override
    {
        painter.setPen(normalPen);
        painter.drawRect(rect);
    }
    // The part is set to 0 on a miss as well, so only the return value tells whether the point was
    // hit. The last argument is ignored; the test is exact, with the edges included.
    bool isPointOnObject(const QPoint& point, int& part, int) override
    {
        part = 0;
        return rect.contains(point);
    }
    void mousePressEvent(QMouseEvent*, QPoint&) override {}
    void mouseReleaseEvent(QMouseEvent*, QPoint&) override {}
    void mouseMoveEvent(QMouseEvent*, QPoint&) override {}
    bool isNodesChanged() override { return false; }

    QRect rect;
};

struct Canvas
{
    Canvas()
    {
        auto* image = new NvImage(IMAGE_WIDTH, IMAGE_HEIGHT, 3, nullptr);
        // The upper bound is exclusive, so channel values run from 0 to 254.
        cv::randu(image->cvMat(), 0, 255);
        // Set before the view and the image item are made; PlainScene and paintRaw later read the
        // same image back from here.
        NvTZKernelData::getInstance()->setImage(image);
        scene.setSceneRect(0, 0, IMAGE_WIDTH, IMAGE_HEIGHT);
        view = std::make_unique<NvCvEditor>(&scene);
        view->setFrameStyle(QFrame::NoFrame);
        view->resize(VIEWPORT);
        view->show();
        auto* item = new NvCanvasImage(NvCanvasImage::CURRENT_IMAGE, &scene, view.get(), nullptr);
        item->setZValue(-110);
        item->show();
        // The fixed seed gives the same random sequence in every run, which keeps timings
        // comparable.
        QRandomGenerator random(8);
        for (int i = 0; i < OBJECT_COUNT; ++i) {
            // Sides are 5 to 34 and the left edge is at most 2551, so the right edge reaches 2584
            // at most, inside the 2592 wide image; the height works out the same way.
            const QRect rect(random.bounded(IMAGE_WIDTH - 40), random.bounded(IMAGE_HEIGHT - 40),
                             5 + random.bounded(30), 5 + random.bounded(30));
            // The copy lets the raw paint, the raw hit test and the plain scene work on exactly
            // the rectangles the objects have.
            rects.append(rect);
            new RectObject(&scene, view.get(), rect);
        }
        // Lets the events queued by showing the view and adding the objects run now rather than
        // inside the first measurement.
        QApplication::processEvents();
    }

    // Declared before the view, so the view is destroyed first and never outlives the scene it
    // shows.
    MyQCanvas scene;
    std::unique_ptr<NvCvEditor> view;
    QList<QRect> rects;
};

// The same image and rectangles in a plain scene and view, built on first use.
struct PlainScene
{
    explicit PlainScene(const Canvas& c)
    {
        scene.setSceneRect(0, 0, IMAGE_WIDTH, IMAGE_HEIGHT);
        scene.addPixmap(QPixmap::fromImage(NvTZKernelData::getInstance()->image->getQImage()))->setZValue(-110);
        // Width 0 makes a cosmetic pen, one pixel wide at any scale, so zooming out does not thin
        // the outlines.
        const QPen pen(Qt::black, 0);
        for (const QRect& rect : c.rects)
            scene.addRect(rect, pen);
        view.setScene(&scene);
        view.setFrameStyle(QFrame::NoFrame);
        // With top-left alignment and no anchor, a change of transform does not recentre the
        // content, and the scroll bars alone decide which part is seen.
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.setTransformationAnchor(QGraphicsView::NoAnchor);
        view.resize(VIEWPORT);
        view.show();
        QApplication::processEvents();
    }

    QGraphicsScene scene;
    QGraphicsView view;
};

Canvas& canvas()
{
    static int argc = 1;
    static char name[] = "bench_NvCvEditor";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    Q_UNUSED(application);
    // Destroyed at exit, while the application, which is never deleted, still exists for the
    // view's teardown.
    static Canvas instance;
    return instance;
}

void repaintView(benchmark::State& state, double scale)
{
    Canvas& c = canvas();
    // Several families share this one view, so scale and position are set afresh in each run.
    c.view->setWorldMatrix(QTransform::fromScale(scale, scale));
    c.view->setContentsPos(0, 0);
    // One repaint outside the timing absorbs the work that only the first paint at a new scale
    // needs. repaint() paints at once, whereas update() would only queue an event that nothing
    // here processes.
    c.view->viewport()->repaint();
    for (auto _ : state)
        c.view->viewport()->repaint();
}

void repaintPlainScene(benchmark::State& state, double scale)
{
    // Never destroyed, like the application: a second window torn down among the static
    // destructors makes the canvas view's teardown crash at exit.
    static PlainScene& plain = *new PlainScene(canvas());
    plain.view.setTransform(QTransform::fromScale(scale, scale));
    plain.view.horizontalScrollBar()->setValue(0);
    plain.view.verticalScrollBar()->setValue(0);
    plain.view.viewport()->repaint();
    for (auto _ : state)
        plain.view.viewport()->repaint();
}

void paintRaw(benchmark::State& state, double scale)
{
    Canvas& c = canvas();
    QImage target(c.view->viewport()->size(), QImage::Format_RGB32);
    // The image part that the viewport covers, in image pixels. At scale 1 this is 1280 x 960; at
    // 0.25 it would be 5120 x 3840 and is cut to the whole 2592 x 1944 image.
    const QImage part = NvTZKernelData::getInstance()->image->getQImage(
        QRect(QPoint(0, 0), (QSizeF(VIEWPORT) / scale).toSize()).intersected(QRect(0, 0, IMAGE_WIDTH, IMAGE_HEIGHT)));
    // Scaled once before the loop, to 648 x 486 at 0.25, so the raw time includes only drawing the
    // finished picture.
    const QImage scaled = part.scaled(part.size() * scale);
    const QRectF visible(0, 0, VIEWPORT.width() / scale, VIEWPORT.height() / scale);
    for (auto _ : state) {
        QPainter painter(&target);
        // Drawn before the painter is scaled, because the picture already has its final size; the
        // rectangles are still in image coordinates and need the scale.
        painter.drawImage(0, 0, scaled);
        painter.scale(scale, scale);
        painter.setPen(QPen(Qt::black, 0));
        for (const QRect& rect : std::as_const(c.rects)) {
            // Skips rectangles outside the view, as a scene would, but by testing all 10,000. At
            // 0.25 the visible area covers the whole image, so every one is drawn.
            if (visible.intersects(rect))
                painter.drawRect(rect);
        }
    }
}

void hitTest(benchmark::State& state)
{
    Canvas& c = canvas();
    // The centre of an existing rectangle, so both hit tests have at least one object to find.
    const QPoint point = c.rects.at(OBJECT_COUNT / 2).center();
    for (auto _ : state) {
        int found = 0;
        const QList<QGraphicsItem*> items =
            c.scene.items(QRectF(point - QPointF(2, 2), QSizeF(4, 4)), Qt::IntersectsItemShape, Qt::DescendingOrder);
        // The query returns any kind of scene item, so the type threshold keeps lower-numbered
        // types out of the count.
        for (QGraphicsItem* item : items)
            found += item->type() >= QGraphicsItem::UserType + 1026;
        benchmark::DoNotOptimize(found);
    }
}

void hitTestRaw(benchmark::State& state)
{
    Canvas& c = canvas();
    const QPoint point = c.rects.at(OBJECT_COUNT / 2).center();
    for (auto _ : state) {
        int found = 0;
        // Growing each rectangle by 2 stands in for the 4 x 4 search area of the scene query: one
        // spanning 10 to 14 accepts points from 8 to 16. The loop does not stop at the first
        // match, so all are tested.
        for (const QRect& rect : std::as_const(c.rects))
            found += rect.adjusted(-2, -2, 2, 2).contains(point);
        benchmark::DoNotOptimize(found);
    }
}
} // namespace

BENCHMARK_CAPTURE(repaintView, zoom1, 1.0)->Name("repaint10kZoom1/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paintRaw, zoom1, 1.0)->Name("repaint10kZoom1/raw")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(repaintView, zoom025, 0.25)->Name("repaint10kZoom025/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paintRaw, zoom025, 0.25)->Name("repaint10kZoom025/raw")->Unit(benchmark::kMillisecond);
// The same function and scale as the zoom1 family, registered again under another name so that the
// plain scene has its own "ours" figure to stand against.
BENCHMARK_CAPTURE(repaintView, plain1, 1.0)->Name("plainScene10kZoom1/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(repaintPlainScene, zoom1, 1.0)->Name("plainScene10kZoom1/raw")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(repaintView, plain025, 0.25)->Name("plainScene10kZoom025/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(repaintPlainScene, zoom025, 0.25)->Name("plainScene10kZoom025/raw")->Unit(benchmark::kMillisecond);
BENCHMARK(hitTest)->Name("hitTest10k/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(hitTestRaw)->Name("hitTest10k/raw")->Unit(benchmark::kMicrosecond);

CORVANTA_BENCH_MAIN()
