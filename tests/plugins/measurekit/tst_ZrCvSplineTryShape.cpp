/*
 * Tests the recognition of simple shapes in a region that holds a freehand stroke. Helpers turn
 * corner lists into dense closed strokes and can rotate them; the tests load these into a fresh
 * region and check the returned code together with the nodes that replaced the stroke. The codes
 * seen here are 0 for no shape, 1 for an ellipse, 2 for a four-node rectangle and 3 for a shape of
 * eight nodes.
 */
#include <QTest>

#include <cmath>
#include <vector>

#include "NvCanvasImage.h"
#include "NvCvRegion.h"
#include "ZrCvSplineTryShape.h"

namespace {
QPolygon corners(const QList<QPoint>& nodes)
{
    QPolygon points;
    for (const QPoint& node : nodes)
        points << node << node << node;
    return points;
}

// A stroke along the given corners, a point every `step` units, ending near its start.
QList<QPoint> strokeAlong(const QList<QPoint>& vertices, int step)
{
    QList<QPoint> stroke;
    for (qsizetype i = 0; i < vertices.size(); ++i) {
        const QPointF a = vertices.at(i), b = vertices.at((i + 1) % vertices.size());
        const int pieces = std::max(1, int(std::hypot(b.x() - a.x(), b.y() - a.y()) / step));
        // k stops short of b, because the next side begins with it. On the last side this leaves a
        // gap of one step: the square drawn with step 5 ends at (100, 105).
        for (int k = 0; k < pieces; ++k)
            stroke << (a + (b - a) * k / pieces).toPoint();
    }
    return stroke;
}

// Rotates about `centre`; with y pointing down, positive degrees turn clockwise on screen.
// Rounding shifts each coordinate by up to half a unit, so results can only be compared with a
// tolerance.
QList<QPoint> turned(const QList<QPoint>& points, const QPointF& centre, double degrees)
{
    const double a = degrees * M_PI / 180.0;
    QList<QPoint> result;
    for (const QPoint& point : points) {
        const QPointF d = QPointF(point) - centre;
        result << (centre + QPointF(d.x() * std::cos(a) - d.y() * std::sin(a), d.x() * std::sin(a) + d.y() * std::cos(a)))
                      .toPoint();
    }
    return result;
}
} // namespace

class TestZrCvSplineTryShape : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void strokeCountsClosed_data();
    void strokeCountsClosed();
    void squareStrokes_data();
    void squareStrokes();
    void circleBecomesAnEllipse();
    void turnedRectangleKeepsItsAngle();
    void flatOrOpenStrokesFindNothing();

private:
    MyQCanvas* scene = nullptr;
    NvCvRegion* region = nullptr;
};

void TestZrCvSplineTryShape::init()
{
    scene = new MyQCanvas();
    scene->setSceneRect(0, 0, 400, 300);
    region = new NvCvRegion(nullptr, scene, "R1", nullptr);
}

void TestZrCvSplineTryShape::cleanup()
{
    delete scene;
    region = nullptr;
}

void TestZrCvSplineTryShape::strokeCountsClosed_data()
{
    QTest::addColumn<QPoint>("last");
    QTest::addColumn<bool>("closed");
    QTest::newRow("15 from the first") << QPoint(15, 0) << true;
    QTest::newRow("16 from the first") << QPoint(16, 0) << false;
    // (-3, 15) is about 15.3 from the first node, but the side leading to it from (60, 0) passes
    // that node at about 13.9.
    QTest::newRow("passing by the start") << QPoint(-3, 15) << true;
}

void TestZrCvSplineTryShape::strokeCountsClosed()
{
    QFETCH(QPoint, last);
    region->setPoints(QPoint(), corners({{0, 0}, {0, 30}, {60, 30}, {60, 0}, last}), {});
    QTEST(ZrCvSplineTryShape::checkIfClose(region, region->nodeCount()), "closed");
}

void TestZrCvSplineTryShape::squareStrokes_data()
{
    QTest::addColumn<QList<QPoint>>("vertices");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("nodes");
    QTest::newRow("sharp corners") << QList<QPoint>{{100, 100}, {200, 100}, {200, 200}, {100, 200}} << 2 << 4;
    QTest::newRow("corners cut by 10 %")
        << QList<QPoint>{{110, 100}, {190, 100}, {200, 110}, {200, 190}, {190, 200}, {110, 200}, {100, 190}, {100, 110}}
        << 3 << 8;
}

void TestZrCvSplineTryShape::squareStrokes()
{
    QFETCH(QList<QPoint>, vertices);
    region->setPoints(QPoint(), corners(strokeAlong(vertices, 5)), {});
    region->drawMode = false;
    QTEST(ZrCvSplineTryShape::tryAssignShape(region), "code");
    QTEST(region->nodeCount(), "nodes");
    QCOMPARE(region->nodeStates.size(), region->nodeCount());
    QVERIFY(region->drawMode);
    // The shape fills the stroke's box.
    const QRect box = region->points.boundingRect();
    QVERIFY2(std::abs(box.left() - 100) <= 2 && std::abs(box.right() - 200) <= 2 && std::abs(box.top() - 100) <= 2 &&
                 std::abs(box.bottom() - 200) <= 2,
             qPrintable(QString("%1 %2 %3 %4").arg(box.left()).arg(box.top()).arg(box.right()).arg(box.bottom())));
}

void TestZrCvSplineTryShape::circleBecomesAnEllipse()
{
    QList<QPoint> stroke;
    // The points are 10 degrees apart; the last is about 8.7 from the first, near enough to count
    // as closed.
    for (int k = 0; k < 36; ++k)
        stroke << QPoint(150 + int(std::lround(50 * std::cos(k * M_PI / 18))),
                         120 + int(std::lround(50 * std::sin(k * M_PI / 18))));
    region->setPoints(QPoint(), corners(stroke), {});
    QCOMPARE(ZrCvSplineTryShape::tryAssignShape(region), 1);
    QCOMPARE(region->nodeCount(), 4);
    // Nodes at the ends of the axes, their handles 0.275 of the other axis away on either side.
    for (int i = 0; i < 4; ++i) {
        const NvBezierPoint node = region->getNode(i);
        const QPoint left = node.at(0) - node.at(1), right = node.at(2) - node.at(1);
        // A sum near zero means that the two handles are opposite and equally long. 27.5 is 0.275
        // of the full axis of 100, close to the usual 0.552 of the radius for a quarter circle.
        QVERIFY((left + right).manhattanLength() <= 2);
        QVERIFY2(std::abs(std::hypot(left.x(), left.y()) - 27.5) <= 1.5, qPrintable(QString::number(i)));
        const QPoint fromCentre = node.at(1) - QPoint(150, 120);
        QVERIFY2(std::abs(std::hypot(fromCentre.x(), fromCentre.y()) - 50) <= 2, qPrintable(QString::number(i)));
    }

    // A point at 0.6 of the half-size fails the ring; the rectangle tests then decide.
    stroke[9] = QPoint(150, 150);
    region->setPoints(QPoint(), corners(stroke), {});
    QVERIFY(ZrCvSplineTryShape::tryAssignShape(region) != 1);
}

void TestZrCvSplineTryShape::turnedRectangleKeepsItsAngle()
{
    const QList<QPoint> rectangle =
        turned(strokeAlong({{100, 100}, {300, 100}, {300, 200}, {100, 200}}, 4), QPointF(200, 150), 15.0);
    std::vector<double> coordinates;
    for (const QPoint& point : rectangle) {
        coordinates.push_back(point.x());
        coordinates.push_back(point.y());
    }
    // The flat list x, y, x, y is passed as rows of two doubles, so the vector must not grow while
    // `pts` is in use.
    auto* pts = reinterpret_cast<double(*)[2]>(coordinates.data());
    double cx = 0, cy = 0;
    QCOMPARE(ZrCvSplineTryShape::findBBoxAngle(pts, unsigned(rectangle.size()), cx, cy), 15.0);
    QVERIFY(std::fabs(cx - 200) < 2 && std::fabs(cy - 150) < 2);

    // The rectangle found is turned back onto the stroke.
    region->setPoints(QPoint(), corners(rectangle), {});
    QCOMPARE(ZrCvSplineTryShape::tryAssignShape(region), 2);
    const QList<QPoint> expected = turned({{100, 100}, {300, 100}, {300, 200}, {100, 200}}, QPointF(200, 150), 15.0);
    for (int i = 0; i < 4; ++i) {
        // Node i is compared with corner i, so the starting corner and the direction round the
        // rectangle matter as well as the position.
        const QPoint d = region->getNode(i).at(1) - expected.at(i);
        QVERIFY2(d.manhattanLength() <= 6, qPrintable(QString::number(i)));
    }
}

void TestZrCvSplineTryShape::flatOrOpenStrokesFindNothing()
{
    QVERIFY(ZrCvSplineTryShape::tryAssignShape(nullptr) == 0);
    region->setPoints(QPoint(), corners({{0, 0}, {50, 50}}), {});
    QCOMPARE(ZrCvSplineTryShape::tryAssignShape(region), 0);
    QCOMPARE(region->nodeCount(), 2);

    // A stroke back and forth along a line returns to its start but has no height.
    const QList<QPoint> flat{{10, 50}, {60, 50}, {110, 50}, {60, 50}, {20, 50}};
    region->setPoints(QPoint(), corners(flat), {});
    QCOMPARE(ZrCvSplineTryShape::tryAssignShape(region), 0);
    QCOMPARE(region->nodeCount(), 5);

    // An open curve is flattened into corner nodes and left so.
    QPolygon curve = corners({{0, 0}, {200, 0}, {200, 200}});
    // Index 2 is the outgoing handle of node 0; pulling it away bends only the first side.
    curve[2] = QPoint(100, -100);
    region->setPoints(QPoint(), curve, {});
    QCOMPARE(ZrCvSplineTryShape::tryAssignShape(region), 0);
    QVERIFY(region->nodeCount() > 3);
    for (int i = 0; i < region->nodeCount(); ++i)
        QCOMPARE(region->getNode(i).at(0), region->getNode(i).at(1));
    QCOMPARE(region->getNode(region->nodeCount() - 1).at(1), QPoint(200, 200));
}

QTEST_MAIN(TestZrCvSplineTryShape)
#include "tst_ZrCvSplineTryShape.moc"
