// The end of a pencil stroke: the shape recognition failing on an open freehand stroke, then the
// outline simplification, against cv::approxPolyDP on the same points.

#include <QApplication>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>
#include <vector>

#include "BenchRatio.h"
#include "NvCanvasImage.h"
#include "NvCvRegion.h"
#include "ZrCvSplineOptymize.h"
#include "ZrCvSplineTryShape.h"

namespace {
// Makes the one application object on the first call; later calls do nothing. It is never deleted,
// and argc and argv are static because QApplication keeps referring to them for its whole life.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_ZrCvSplineOptymize";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    Q_UNUSED(application);
}

// A wandering open stroke of corner nodes 2 to 8 units apart, seeded for repeatable runs.
QPolygon freehandStroke(int nodes)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> step(2.0, 8.0), turn(-0.15, 0.15);
    QPolygon points;
    double x = 100.0, y = 100.0, heading = 0.3;
    for (int i = 0; i < nodes; ++i) {
        const QPoint node{int(x), int(y)};
        // A node is stored as three equal points, so n nodes give 3n points: 5000 nodes make
        // 15000.
        points << node << node << node;
        heading += turn(random);
        const double length = step(random);
        // The extra 0.4 * length pulls the stroke to the right. With heading 0.3 and length 5, x
        // grows by about 4.8 + 2 = 6.8 and y by about 1.5. x and y keep their fractions, so
        // truncation to int does not add up.
        x += length * std::cos(heading) + 0.4 * length;
        y += length * std::sin(heading);
    }
    return points;
}

void strokeEnd(benchmark::State& state)
{
    ensureApplication();
    MyQCanvas scene;
    scene.setSceneRect(0, 0, 1 << 16, 1 << 16);
    NvCvRegion region(nullptr, &scene, QStringLiteral("1"), nullptr);
    const QPolygon stroke = freehandStroke(int(state.range(0)));
    int segments = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Every pass starts from the full stroke, restored while the timer is paused, so no pass
        // works on an outline already simplified.
        region.setPoints(QPoint(0, 0), stroke, {});
        state.ResumeTiming();
        // Simplification runs only when the recognition returns 0; otherwise the pass would time
        // the recognition alone.
        if (ZrCvSplineTryShape::tryAssignShape(&region) == 0)
            segments += ZrCvSplineOptymize::optymizeSpline(&region, 0.5f, 5.0f);
    }
    benchmark::DoNotOptimize(segments);
}

void strokeEndRaw(benchmark::State& state)
{
    const QPolygon stroke = freehandStroke(int(state.range(0)));
    std::vector<cv::Point> points;
    // Takes the middle point of each triple, at 1, 4, 7 and so on, so both sides work on the same
    // nodes. This side has no shape recognition to pay for.
    for (int i = 1; i < stroke.size(); i += 3)
        points.emplace_back(stroke.at(i).x(), stroke.at(i).y());
    std::vector<cv::Point> simplified;
    for (auto _ : state) {
        cv::approxPolyDP(points, simplified, 0.5, false);
        benchmark::DoNotOptimize(simplified.data());
    }
}
} // namespace

BENCHMARK(strokeEnd)->Name("strokeEnd5k/ours")->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(strokeEndRaw)->Name("strokeEnd5k/raw")->Arg(5000)->Unit(benchmark::kMillisecond);
// Four times the nodes of the runs above: a cost linear in the node count would grow about
// fourfold.
BENCHMARK(strokeEnd)->Name("strokeEnd20k/ours")->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(strokeEndRaw)->Name("strokeEnd20k/raw")->Arg(20000)->Unit(benchmark::kMillisecond);

CORVANTA_BENCH_MAIN()
