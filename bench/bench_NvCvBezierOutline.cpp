// Hit test and repaint of a closed mask outline of 10,000 curved nodes, against a QPainterPath of
// the same curve hit-tested (intersects) and drawn by Qt.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "BenchRatio.h"
#include "NvCanvasImage.h"
#include "NvCvMask.h"

namespace {
const int kNodes = 10000;
const int kCanvas = 2048;

// Holds the same curve twice, as a mask and as a painter path, both made from one point list. That
// list has three entries per node: points[3i] is the incoming handle, points[3i+1] the node and
// points[3i+2] the outgoing handle.
struct Outline
{
    Outline() : mask(nullptr, &scene, QStringLiteral("1"), nullptr)
    {
        scene.setSceneRect(0, 0, kCanvas, kCanvas);
        QPolygon points;
        const double centre = kCanvas / 2.0;
        for (int i = 0; i < kNodes; ++i) {
            const double angle = 2.0 * M_PI * i / kNodes;
            // Seven waves take the radius from 870 to 930, so around the centre 1024 the outline
            // stays between 94 and 1954, inside the 2048 canvas.
            const double radius = 900.0 + 30.0 * std::sin(7.0 * angle);
            // For i = 0 the node is (1924, 1024) and the handle (0, 4), which appends (1924,
            // 1020), (1924, 1024) and (1924, 1028). Nodes are less than a pixel apart in places,
            // so neighbours can truncate to the same point.
            const QPoint node(int(centre + radius * std::cos(angle)), int(centre + radius * std::sin(angle)));
            // Handles along the tangent, a few units long, so that every segment is a curve.
            const QPoint handle(int(-4.0 * std::sin(angle)), int(4.0 * std::cos(angle)));
            points << node - handle << node << node + handle;
        }
        // The states are counted per node, 10,000 of them, while the polygon has 30,000 points.
        mask.setPoints(QPoint(0, 0), points, QList<NvNodeState>(kNodes));
        mask.closed = true;
        mask.show();

        path.moveTo(points.at(1));
        for (int i = 0; i < kNodes; ++i) {
            const int next = (i + 1) % kNodes;
            // Segment i leaves node i by its outgoing handle and enters the next node by its
            // incoming one. The last, i = 9999, wraps to node 0 and uses points 29999, 0 and 1, so
            // the curve already ends where it began.
            path.cubicTo(points.at(3 * i + 2), points.at(3 * next), points.at(3 * next + 1));
        }
        path.closeSubpath();
    }

    // Declared before the mask, which is given its address and so must be destroyed first.
    MyQCanvas scene;
    NvCvMask mask;
    QPainterPath path;
};

Outline& outline()
{
    static int argc = 1;
    static char name[] = "bench_NvCvBezierOutline";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        // Qt picks its platform plugin while the application is constructed, so the variable has
        // to be set before that.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    Q_UNUSED(application);
    static Outline instance;
    return instance;
}

// Points inside, on and beside the outline, and far outside it.
const QPoint kProbes[] = {{1024, 1024}, {1924, 1024}, {1024, 1950}, {500, 600}, {100, 100}, {2000, 2000}};

void hitTest(benchmark::State& state)
{
    Outline& o = outline();
    int hits = 0;
    for (auto _ : state) {
        for (const QPoint& probe : kProbes) {
            int segment = 0;
            // One iteration covers all six probes, so the reported time is for six tests, not one.
            hits += o.mask.isPointOnObject(probe, segment, 4);
        }
    }
    benchmark::DoNotOptimize(hits);
}

void hitTestRaw(benchmark::State& state)
{
    Outline& o = outline();
    int hits = 0;
    for (auto _ : state) {
        // The square is centred on the probe: (1024, 1024) tests 1022 to 1026 both ways. A square
        // wholly inside the closed path counts as a hit too, not only one that crosses the line.
        for (const QPoint& probe : kProbes)
            hits += o.path.intersects(QRectF(probe - QPoint(2, 2), QSizeF(4, 4)));
    }
    benchmark::DoNotOptimize(hits);
}

// The view shows the outline's left edge around (124, 1024), magnified by the zoom.
QTransform viewTransform(double zoom)
{
    // Points are scaled first and shifted afterwards, so (124, 1024) lands on the image centre
    // (512, 512) at any zoom. At zoom 8 the shift is (-480, -7680).
    return QTransform().translate(512 - 124 * zoom, 512 - 1024 * zoom).scale(zoom, zoom);
}

void repaint(benchmark::State& state, double zoom)
{
    Outline& o = outline();
    QImage target(1024, 1024, QImage::Format_ARGB32_Premultiplied);
    // The mask is shared by the runs at both zooms, so each run sets its own scale before timing
    // starts.
    o.mask.adjustScale(QTransform::fromScale(zoom, zoom));
    for (auto _ : state) {
        target.fill(Qt::black);
        // The painter lives for one iteration, so it has finished with the image before the next
        // fill.
        QPainter painter(&target);
        painter.setWorldTransform(viewTransform(zoom));
        o.mask.paint(&painter, nullptr, nullptr);
    }
}

void repaintRaw(benchmark::State& state, double zoom)
{
    Outline& o = outline();
    QImage target(1024, 1024, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::black);
        QPainter painter(&target);
        painter.setWorldTransform(viewTransform(zoom));
        // Borrowing the mask's pen and leaving the path unfilled keeps the two drawings
        // comparable.
        painter.setPen(o.mask.normalPen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(o.path);
    }
}
} // namespace

BENCHMARK(hitTest)->Name("hitTest10k/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(hitTestRaw)->Name("hitTest10k/raw")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(repaint, zoom1, 1.0)->Name("repaint10kZoom1/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(repaintRaw, zoom1, 1.0)->Name("repaint10kZoom1/raw")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(repaint, zoom8, 8.0)->Name("repaint10kZoom8/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(repaintRaw, zoom8, 8.0)->Name("repaint10kZoom8/raw")->Unit(benchmark::kMillisecond);

CORVANTA_BENCH_MAIN()
