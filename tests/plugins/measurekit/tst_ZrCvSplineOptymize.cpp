/*
 * Tests the spline simplification on regions built from plain corner nodes. A helper runs it with
 * standard output redirected into a temporary file, so that the return value, the nodes left in
 * the region and the printed message can be checked together. The results seen here are the number
 * of fitted segments, 0 when nothing was fitted and a negative number on failure. Two further
 * tests call the vector and curve helpers directly.
 */
#include <QTemporaryFile>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "NvCanvasImage.h"
#include "NvCvRegion.h"
#include "ZrCvSplineOptymize.h"

namespace {
// Triples each node, because a region stores three points per node: incoming handle, node,
// outgoing handle. With all three equal the sides are straight.
QPolygon corners(const QList<QPoint>& nodes)
{
    QPolygon points;
    for (const QPoint& node : nodes)
        points << node << node << node;
    return points;
}

QList<QPoint> nodePoints(const NvCvRegion& region)
{
    QList<QPoint> nodes;
    for (int i = 0; i < region.nodeCount(); ++i)
        nodes << region.points.at(3 * i + 1);
    return nodes;
}

// Runs the simplification and collects what it writes to standard output.
int optymizeCapturing(NvCvRegion* region, QByteArray& output)
{
    QTemporaryFile file;
    if (!file.open())
        return -1000;
    // Text still buffered from earlier would otherwise end up in the file; the second flush below
    // moves the fit's own text there before standard output is put back.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(file.handle(), STDOUT_FILENO);
    const int result = ZrCvSplineOptymize::optymizeSpline(region, 0.5f, 5.0f);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // The redirected descriptor shares its offset with the file, so after the writes it stands at
    // the end and reading has to start over.
    file.seek(0);
    output = file.readAll();
    return result;
}

// Clamping t to 0..1 keeps the nearest point on the piece, and a piece of zero length uses its
// start. A line of fewer than two points gives HUGE_VAL, which fails every upper limit.
double distanceToPolyline(const QPointF& point, const QPolygon& line)
{
    double best = HUGE_VAL;
    for (qsizetype i = 0; i + 1 < line.size(); ++i) {
        const QPointF a = line.at(i), b = line.at(i + 1);
        const QPointF ab = b - a;
        const double lengthSq = QPointF::dotProduct(ab, ab);
        const double t = lengthSq > 0 ? std::clamp(QPointF::dotProduct(point - a, ab) / lengthSq, 0.0, 1.0) : 0.0;
        const QPointF nearest = a + t * ab;
        best = std::min(best, std::hypot(point.x() - nearest.x(), point.y() - nearest.y()));
    }
    return best;
}
} // namespace

class TestZrCvSplineOptymize : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void thinningAndItsOutcomes_data();
    void thinningAndItsOutcomes();
    void collinearNodesBecomeOneSegment();
    void fittedCurveFollowsAFreehandStroke();
    void fitBeyondTheCoordinateRangeFails();
    void normalizeHandlesZeroAndInfinity_data();
    void normalizeHandlesZeroAndInfinity();
    void newtonStepNeverWorsens();

private:
    MyQCanvas* scene = nullptr;
    NvCvRegion* region = nullptr;
};

void TestZrCvSplineOptymize::init()
{
    scene = new MyQCanvas();
    scene->setSceneRect(0, 0, 400, 300);
    region = new NvCvRegion(nullptr, scene, "R1", nullptr);
}

void TestZrCvSplineOptymize::cleanup()
{
    delete scene;
    region = nullptr;
}

void TestZrCvSplineOptymize::thinningAndItsOutcomes_data()
{
    QTest::addColumn<QList<QPoint>>("nodes");
    QTest::addColumn<int>("result");
    QTest::addColumn<QList<QPoint>>("kept");
    QTest::addColumn<QByteArray>("output");

    QTest::newRow("thins to three") << QList<QPoint>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}} << 0
                                    << QList<QPoint>{{0, 0}, {2, 0}, {4, 0}} << QByteArray();
    // Ten equal nodes come out as six, the count that every second node plus the last gives (0, 2,
    // 4, 6, 8, 9). They stay thinned although no segment is fitted.
    QList<QPoint> equal(10, QPoint(7, 7));
    QTest::newRow("one distinct point") << equal << 0 << QList<QPoint>(6, QPoint(7, 7))
                                        << QByteArray("[SplineOptymize::optymizeSpline] Segment not found!\n");
    QTest::newRow("diagonal k, k") << QList<QPoint>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4},
                                                    {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}}
                                   << 1 << QList<QPoint>{{0, 0}, {9, 9}} << QByteArray();
}

void TestZrCvSplineOptymize::thinningAndItsOutcomes()
{
    QFETCH(QList<QPoint>, nodes);
    region->setPoints(QPoint(), corners(nodes), {});
    QByteArray output;
    QTEST(optymizeCapturing(region, output), "result");
    QTEST(nodePoints(*region), "kept");
    QTEST(output, "output");
    QCOMPARE(region->nodeStates.size(), region->nodeCount());
    QVERIFY(optymizeCapturing(nullptr, output) == 0);
}

void TestZrCvSplineOptymize::collinearNodesBecomeOneSegment()
{
    region->drawMode = false;
    region->setPoints(QPoint(), corners({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}}), {});
    QByteArray output;
    QCOMPARE(optymizeCapturing(region, output), 1);
    QCOMPARE(region->nodeCount(), 2);
    const NvBezierPoint first = region->getNode(0), last = region->getNode(1);
    QCOMPARE(first.at(0), QPoint(0, 0));
    QCOMPARE(first.at(1), QPoint(0, 0));
    QCOMPARE(last.at(1), QPoint(50, 0));
    QCOMPARE(last.at(2), QPoint(50, 0));
    // The inner handles lie on the line about a third of the way along.
    QCOMPARE(first.at(2).y(), 0);
    // A third of 50 is 16.67 and two thirds are 33.33, so a whole-number handle passes whether it
    // was rounded or cut off.
    QVERIFY(std::abs(first.at(2).x() - 16) <= 1);
    QCOMPARE(last.at(0).y(), 0);
    QVERIFY(std::abs(last.at(0).x() - 33) <= 1);
    QVERIFY(region->drawMode);
    QCOMPARE(region->nodeStates.at(0).synchro, NvBezierPoint::SmoothSynchro);
}

void TestZrCvSplineOptymize::fittedCurveFollowsAFreehandStroke()
{
    // A wavy stroke with a sharp corner: few nodes, and every stroke point near the new curve.
    QList<QPoint> stroke;
    for (int x = 0; x <= 200; x += 6)
        stroke << QPoint(x, 100 + int(std::lround(30 * std::sin(x / 30.0))));
    for (int y = 115; y <= 250; y += 6)
        stroke << QPoint(200, y);
    region->setPoints(QPoint(), corners(stroke), {});
    QByteArray output;
    const int segments = optymizeCapturing(region, output);
    QVERIFY2(segments >= 2 && segments < 12, qPrintable(QString::number(segments)));
    QCOMPARE(region->nodeCount(), segments + 1);
    QVERIFY(output.isEmpty());
    QPolygon curve;
    for (int i = 0; i < segments; ++i)
        curve << region->segmentCurve(i);
    for (const QPoint& point : std::as_const(stroke))
        QVERIFY2(distanceToPolyline(point, curve) < 3.0, qPrintable(QString("%1,%2").arg(point.x()).arg(point.y())));
}

void TestZrCvSplineOptymize::fitBeyondTheCoordinateRangeFails()
{
    // A wave at the edge of the outline's range: the fitted handles swing past it.
    const int edge = NvCvBezierOutline::kMaxCoordinate;
    QList<QPoint> nodes;
    // Even k lies 200 inside the limit and odd k exactly on it, so the nodes themselves are all in
    // range.
    for (int k = 0; k < 12; ++k)
        nodes << QPoint(edge - (k % 2 == 0 ? 200 : 0), 100 * k);
    region->setPoints(QPoint(), corners(nodes), {});
    QByteArray output;
    QVERIFY(optymizeCapturing(region, output) < 0);
    QCOMPARE(output, QByteArray("[SplineOptymize::optymizeSpline] Error during optymize!\n"));
    // On failure all twelve nodes are still there, unlike the runs with result 0, which keep the
    // thinned ones.
    QCOMPARE(nodePoints(*region), nodes);
}

void TestZrCvSplineOptymize::normalizeHandlesZeroAndInfinity_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("nx");
    QTest::addColumn<double>("ny");
    QTest::newRow("ordinary") << 3.0 << -4.0 << 0.6 << -0.8;
    QTest::newRow("zero stays") << 0.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("one infinite axis") << -1e100 << 5.0 << -1.0 << 0.0;
    // 1e100 is finite as a double but far beyond the range of a float. In the last row even the
    // squares overflow a double, so a length taken as the root of their sum would be infinite.
    QTest::newRow("two infinite axes") << 1e100 << -1e100 << 0.7071067811865476 << -0.7071067811865476;
    QTest::newRow("overflowing length") << 1e308 << 1e308 << 0.7071067811865476 << 0.7071067811865476;
}

void TestZrCvSplineOptymize::normalizeHandlesZeroAndInfinity()
{
    QFETCH(double, x);
    QFETCH(double, y);
    Point2D point(x, y);
    point.normalize();
    QFETCH(double, nx);
    QFETCH(double, ny);
    // Comparisons with NaN are false, so zero divided by zero or infinity by infinity would fail
    // here too.
    QVERIFY2(std::fabs(point.x - nx) < 1e-12 && std::fabs(point.y - ny) < 1e-12,
             qPrintable(QString("%1, %2").arg(point.x).arg(point.y)));
}

void TestZrCvSplineOptymize::newtonStepNeverWorsens()
{
    // On a straight segment the exact parameter of a point is found from a poor guess.
    const Point2D line[4] = {{0, 0}, {10, 0}, {20, 0}, {30, 0}};
    // The control points are evenly spaced, so x = 30 t and the point at 12 belongs to t = 0.4.
    QVERIFY(std::fabs(SplineOptymizeInternal::newtonRaphsonRootFind(line, Point2D(12, 0), 0.9) - 0.4) < 1e-9);
    // A point beyond the end is not pulled past the segment.
    const double beyond = SplineOptymizeInternal::newtonRaphsonRootFind(line, Point2D(45, 5), 0.5);
    // Without a limit, x = 45 would ask for t = 1.5.
    QVERIFY(beyond >= 0.5 && beyond <= 1.0);

    double u[4];
    const Point2D data[4] = {{0, 0}, {3, 4}, {3, 4}, {6, 8}};
    // The steps are 5, 0 and 5 long, so the running sums 5, 5 and 10 divided by 10 give 0.5, 0.5
    // and 1; the repeated point shares its parameter.
    SplineOptymizeInternal::chordLengthParameterize(data, u, 4);
    QCOMPARE(u[1], 0.5);
    QCOMPARE(u[2], 0.5);
    QCOMPARE(u[3], 1.0);
}

QTEST_MAIN(TestZrCvSplineOptymize)
#include "tst_ZrCvSplineOptymize.moc"
