// Rebuilding the canvas mask of a 2592 x 1944 image under 50 masks of 200 nodes each, against
// filling the same polygons with cv::fillPoly into a plain one-channel buffer: with every mask
// moved before each rebuild (the whole mask painted again, as after a move of the view region),
// with one mask moved (a drag) and with no mask changed.

#include <QApplication>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

#include "BenchRatio.h"
#include "NvCVSequence.h"
#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvCvManipMask.h"
#include "NvCvMask.h"
#include "NvImage.h"
#include "NvTZKernelData.h"

namespace {
const int kWidth = 2592;
const int kHeight = 1944;
const int kMasks = 50;
const int kNodes = 200;

struct Masks
{
    Masks() : view(&scene), tool(nullptr, nullptr)
    {
        NvTZKernelData::getInstance()->setImage(new NvImage(kWidth, kHeight, 3, nullptr));
        scene.setSceneRect(0, 0, kWidth, kHeight);
        tool.setCvEditor(&view);
        // Wavy rings spread over the image, 10 by 5.
        for (int m = 0; m < kMasks; ++m) {
            NvCVSequence contour(kNodes, 8);
            contour.originX = 130 + (m % 10) * 250;
            contour.originY = 190 + (m / 10) * 380;
            for (int i = 0; i < kNodes; ++i) {
                const double angle = 2.0 * M_PI * i / kNodes;
                const double radius = 100.0 + 15.0 * std::sin(9.0 * angle);
                contour.putPoint(i, int(radius * std::cos(angle)), int(radius * std::sin(angle)));
            }
            contour.cog = QPoint(0, 0);
            tool.createObjectFromContour(contour, QString());
        }
        for (int index = 1; index <= kMasks; ++index) {
            std::vector<cv::Point> polygon;
            for (const QPoint& point : static_cast<NvCvMask*>(tool.getCvObject(index))->points)
                polygon.emplace_back(point.x(), point.y());
            polygons.push_back(std::move(polygon));
        }
    }

    MyQCanvas scene;
    NvCvEditor view;
    NvCvManipMask tool;
    std::vector<std::vector<cv::Point>> polygons;
};

Masks& masks()
{
    static int argc = 1;
    static char name[] = "bench_NvCvManipMask";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    Q_UNUSED(application);
    static Masks instance;
    return instance;
}

void canvasMask(benchmark::State& state)
{
    Masks& m = masks();
    for (auto _ : state)
        m.tool.createCanvasMask();
    benchmark::DoNotOptimize(m.tool.maskImage());
}

// Moves `count` masks, taking turns, by one pixel to and fro before each rebuild.
void movedMasks(benchmark::State& state, int count)
{
    Masks& m = masks();
    int turn = 0;
    for (auto _ : state) {
        const int step = (turn / kMasks) % 2 ? -1 : 1;
        for (int i = 0; i < count; ++i, ++turn)
            static_cast<NvCvMask*>(m.tool.getCvObject(1 + turn % kMasks))->points.translate(step, step);
        m.tool.createCanvasMask();
    }
    benchmark::DoNotOptimize(m.tool.maskImage());
}

void fillPoly(benchmark::State& state)
{
    Masks& m = masks();
    cv::Mat buffer(kHeight, kWidth, CV_8UC1);
    for (auto _ : state) {
        buffer.setTo(0);
        for (const std::vector<cv::Point>& polygon : m.polygons)
            cv::fillPoly(buffer, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar(128));
        benchmark::DoNotOptimize(buffer.data);
    }
}
} // namespace

BENCHMARK_CAPTURE(movedMasks, all, kMasks)->Name("CanvasMask50x200/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(fillPoly)->Name("CanvasMask50x200/raw")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(movedMasks, one, 1)->Name("CanvasMaskOneMoved50x200/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(fillPoly)->Name("CanvasMaskOneMoved50x200/raw")->Unit(benchmark::kMillisecond);
BENCHMARK(canvasMask)->Name("CanvasMaskUnchanged50x200/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(fillPoly)->Name("CanvasMaskUnchanged50x200/raw")->Unit(benchmark::kMillisecond);

CORVANTA_BENCH_MAIN()
