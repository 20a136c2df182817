// The six values of a closed region over a 5 MP frame, the tool loaded from the built plug-in as
// the program loads it, against cvtColor to HLS of the region's box and the mean of two channels
// under the filled outline.

#include <QApplication>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

#include "BenchRatio.h"
#include "CanvasToolPluginKit.h"
#include "NvImage.h"
#include "NvKernelObjectDataDescr.h"
#include "NvPixelCore.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"

namespace {
const int FRAME_WIDTH = 2592;
const int FRAME_HEIGHT = 1944;
const int TYPE = 1103;
const int NODES = 64;

// A closed outline of corner nodes around the frame's middle, relative to its centre.
QPolygon outline()
{
    // Each node goes in three times, as a point with both of its control points on top of it, so
    // that the segments between nodes run straight. The 64 nodes make 192 points. int() cuts
    // towards zero: i = 8 gives (636, 494) from 636.40 and 494.97.
    QPolygon points;
    for (int i = 0; i < NODES; ++i) {
        const double angle = 2.0 * M_PI * i / NODES;
        const QPoint node(int(900 * std::cos(angle)), int(700 * std::sin(angle)));
        points << node << node << node;
    }
    return points;
}

struct Setup
{
    Setup() : kit("libMeasureKit.so")
    {
        kit.createCanvas(QSize(FRAME_WIDTH, FRAME_HEIGHT));
        tool = kit.createTool(QStringLiteral("Region"));
        NvTZKernelData* kernel = NvTZKernelData::getInstance();
        auto* frame = new NvImage(FRAME_WIDTH, FRAME_HEIGHT, 3, nullptr);
        cv::Mat pixels = frame->cvMat();
        cv::randu(pixels, cv::Scalar::all(0), cv::Scalar::all(255));
        kernel->setImage(frame);
        const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
        NvParamKeyframeVector values = descr->createKeyframeVector();
        descr->setValue(values, "vis", true);
        descr->setValue(values, "cl", true);
        descr->setValue(values, "pts", outline());
        // The nodes are offsets from this point, so (900, 0) lies at (2196, 972) in the frame;
        // valuesRaw() adds the same shift by hand.
        descr->setValue(values, "pos", QPoint(FRAME_WIDTH / 2, FRAME_HEIGHT / 2));
        // Pushing runs the command at once, so object 1 exists when the constructor ends; values()
        // fetches it by the same type and number.
        kit.stack->push(new CmdCreateObject(TYPE, 1, new NvKernelObjectData(values, descr->getKeyframeTypes(), 0)));
    }

    CanvasToolPluginKit kit;
    NvCvManipulator* tool = nullptr;
};

Setup& setup()
{
    // QApplication keeps references to argc and argv, so they are static to outlive this call.
    static int argc = 1;
    static char name[] = "bench_NvCvManipRegion";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    Q_UNUSED(application);
    // Made after the application, which Qt widgets need first, and only once, by whichever
    // benchmark runs first.
    static Setup instance;
    return instance;
}

void values(benchmark::State& state)
{
    Setup& s = setup();
    const QStringList names{"Width", "Height", "Length/Perim.", "Area", "Avg. lightness", "Avg. saturation"};
    // Looked up after setup(), which creates the object, and outside the loop, so that the timing
    // covers getValues() alone.
    const NvKernelObjectData* data = NvTZKernelData::getInstance()->getObject(TYPE, 1);
    QStringList units;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.tool->getValues(names, data, units));
}

void valuesRaw(benchmark::State& state)
{
    // Called for its effect only: it loads the image read below, also when this benchmark runs
    // alone.
    setup();
    NvImage* frame = NvTZKernelData::getInstance()->image;
    std::vector<cv::Point> points;
    const QPolygon polygon = NvPixelCore::divideBezierCurve(outline(), 10, true);
    const QRect box = polygon.boundingRect();
    // The mask starts at the box's corner, so that corner is subtracted: with a left edge of -900,
    // x = -900 becomes 0.
    for (const QPoint& point : polygon)
        points.emplace_back(point.x() - box.x(), point.y() - box.y());
    // The same box in frame coordinates, where a left edge of -900 becomes 396. It must stay
    // inside the frame, or cutting the Mat throws.
    const cv::Rect rect(box.x() + FRAME_WIDTH / 2, box.y() + FRAME_HEIGHT / 2, box.width(), box.height());
    for (auto _ : state) {
        cv::Mat hls;
        cv::cvtColor(frame->cvMat()(rect), hls, cv::COLOR_RGB2HLS);
        cv::Mat mask = cv::Mat::zeros(rect.height, rect.width, CV_8UC1);
        cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{points}, cv::Scalar(255));
        // One masked pass for each of the two averages, although each call covers all three
        // channels.
        benchmark::DoNotOptimize(cv::mean(hls, mask));
        benchmark::DoNotOptimize(cv::mean(hls, mask));
    }
}
} // namespace

BENCHMARK(values)->Name("regionValues5MP/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(valuesRaw)->Name("regionValues5MP/raw")->Unit(benchmark::kMillisecond);

CORVANTA_BENCH_MAIN()
