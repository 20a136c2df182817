/*
 * Tests the region item by itself, without the tool or the kernel. Every test gets a new scene
 * holding one region labelled "R1", calls its methods or passes mouse events straight to its
 * handlers, and reads the outline, node states and label back from its members. Two tests also
 * paint: one into an image to measure a marker in pixels, the other through a view to check
 * colours and save a screenshot.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvCvRegion.h"

namespace {
// Calls the region's handlers directly, so no view maps coordinates and `pos` serves as both event
// and canvas position. Any type other than press and move is treated as a release.
void send(NvCvRegion* region, QEvent::Type type, QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, QPointF(pos), QPointF(pos), button, held, modifiers);
    if (type == QEvent::MouseButtonPress)
        region->mousePressEvent(&event, pos);
    else if (type == QEvent::MouseMove)
        region->mouseMoveEvent(&event, pos);
    else
        region->mouseReleaseEvent(&event, pos);
}

// Corner nodes at the given points.
QPolygon corners(const QList<QPoint>& nodes)
{
    // Three points a node: left handle, node point, right handle. With all three equal the edges
    // are straight; node n's own point is at index 3n + 1.
    QPolygon points;
    for (const QPoint& node : nodes)
        points << node << node << node;
    return points;
}

// The bounding box of the pixels that are not white.
QRect paintedBox(const QImage& image)
{
    // Starts as a null rectangle, which a union ignores, so the first coloured pixel defines the
    // box. An all-white image returns it unchanged, with width 0.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}
} // namespace

class TestNvCvRegion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void defaultsAndLabel();
    void markersKeepTheirPixelSize();
    void drawingNodeByNode_data();
    void drawingNodeByNode();
    void hitsClosedInsideOpenOnlyNearTheCurve();
    void nodeAccessPastTheEnd();
    void shiftSnapsTheDraggedHandle_data();
    void shiftSnapsTheDraggedHandle();
    void containmentMovingAndRubberBand();
    void activeRegionInTheView();

private:
    MyQCanvas* scene = nullptr;
    NvCvRegion* region = nullptr;
};

void TestNvCvRegion::init()
{
    scene = new MyQCanvas();
    scene->setSceneRect(0, 0, 400, 300);
    region = new NvCvRegion(nullptr, scene, "R1", nullptr);
    region->show();
}

void TestNvCvRegion::cleanup()
{
    // Only the scene is deleted, as the region was created on it; the pointer is reset because it
    // must not be used afterwards.
    delete scene;
    region = nullptr;
}

void TestNvCvRegion::defaultsAndLabel()
{
    QCOMPARE(region->rtti(), 1103);
    QCOMPARE(NvCvRegion::kDefNodeRadius, 3.0f);
    QCOMPARE(region->nodeSize, 6.0);
    QCOMPARE(region->labelFont.family(), QString("Lucida Grande"));
    QCOMPARE(region->labelFont.pointSize(), 10);

    region->setPoints(QPoint(5, 5), corners({{100, 100}, {200, 120}}), {});
    // No states were passed, yet each of the two nodes has one.
    QCOMPARE(region->nodeStates.size(), 2);
    // The first argument of `setPoints` is an offset: node 0 lands at (100, 100) + (5, 5) = (105,
    // 105), and the label is centred 15 above it.
    QCOMPARE(region->labelRect.center(), QPoint(105, 90));
    // The text is measured with a space on either side, and the box is 2 wider than that.
    QCOMPARE(region->labelRect.width(), QFontMetrics(region->labelFont).boundingRect(" R1 ").width() + 2);

    region->displayValue = "12 mm";
    // `displayValue` is a plain member, so the label has to be recomputed by hand after setting
    // it. It widens around the same centre.
    region->updateLabel();
    QCOMPARE(region->labelRect.width(), QFontMetrics(region->labelFont).boundingRect(" R1 <12 mm> ").width() + 2);
    QCOMPARE(region->labelRect.center(), QPoint(105, 90));

    // At zoom 0.5 the grab squares double in canvas units and the font follows.
    region->adjustScale(QTransform::fromScale(0.5, 0.5));
    QCOMPARE(region->nodeSize, 12.0);
    QCOMPARE(region->labelFont.pointSizeF(), 20.0);
    // Zooming in doesn't shrink anything: at zoom 2 the size is 6 again, not 3. Sizes are adapted
    // only below zoom 1.
    region->adjustScale(QTransform::fromScale(2, 2));
    QCOMPARE(region->nodeSize, 6.0);
    QCOMPARE(region->labelFont.pointSize(), 10);
}

void TestNvCvRegion::markersKeepTheirPixelSize()
{
    // One selected node at a zoom of 0.5: no curve, no label, only its 6-pixel marker.
    region->setActive(true);
    // On an empty outline this adds a single node, so there is no segment to draw.
    region->enterDrawMode(QPoint(200, 200), true);
    region->adjustScale(QTransform::fromScale(0.5, 0.5));
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Must be the same zoom as given to `adjustScale`: the marker of 12 canvas units then covers
    // 12 x 0.5 = 6 pixels. Without the adaptation it would cover only 3.
    painter.scale(0.5, 0.5);
    region->drawShape(painter);
    painter.end();
    const QRect box = paintedBox(image);
    // Up to 2 extra pixels are allowed for the marker's border.
    QVERIFY2(box.width() >= 6 && box.width() <= 8 && box.height() >= 6 && box.height() <= 8,
             qPrintable(QString("marker %1 x %2").arg(box.width()).arg(box.height())));
    // Canvas point (200, 200) is painted at (100, 100).
    QVERIFY(box.contains(100, 100));
}

void TestNvCvRegion::drawingNodeByNode_data()
{
    QTest::addColumn<QList<QPoint>>("nodes");
    QTest::addColumn<bool>("append");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("count");

    const QList<QPoint> three{{10, 10}, {100, 10}, {100, 100}};
    // A press closes the outline when it hits the end opposite to the one being extended: the
    // first node when appending, the last when prepending. It then adds no node, so the count
    // stays 3.
    QTest::newRow("append on the first node closes") << three << true << QPoint(11, 11) << true << 3;
    // Hitting the end that is being extended counts as an ordinary press and adds a node on top of
    // the last one.
    QTest::newRow("append on the last node adds") << three << true << QPoint(100, 100) << false << 4;
    QTest::newRow("prepend on the last node closes") << three << false << QPoint(100, 99) << true << 3;
    QTest::newRow("empty outline, prepend") << QList<QPoint>() << false << QPoint(5, 5) << false << 1;
    QTest::newRow("empty outline, append") << QList<QPoint>() << true << QPoint(5, 5) << false << 1;
}

void TestNvCvRegion::drawingNodeByNode()
{
    QFETCH(QList<QPoint>, nodes);
    QFETCH(bool, append);
    QFETCH(QPoint, press);
    // These nodes are 90 units or more apart, so none of them closes the outline early.
    for (const QPoint& node : nodes)
        region->enterDrawMode(node, true);
    region->enterDrawMode(press, append);
    QTEST(region->closed, "closes");
    QTEST(region->nodeCount(), "count");
    // Three points a node must hold after a closing press as well as after an added node.
    QCOMPARE(region->points.size(), 3 * region->nodeCount());
}

void TestNvCvRegion::hitsClosedInsideOpenOnlyNearTheCurve()
{
    region->setPoints(QPoint(), corners({{100, 100}, {200, 100}, {150, 200}}), {});
    // An impossible value, so that the 0 below can only come from the call.
    int segment = -5;
    QVERIFY(!region->isPointOnObject({150, 130}, segment, 4));
    // One unit below the top edge, which is segment 0, from node 0 to node 1.
    QVERIFY(region->isPointOnObject({150, 101}, segment, 4));
    QCOMPARE(segment, 0);

    region->closed = true;
    QVERIFY(region->isPointOnObject({150, 130}, segment, 4));
    // The middle of the edge from (150, 200) back to (100, 100), which exists only in a closed
    // outline.
    QVERIFY(region->isPointOnObject({125, 150}, segment, 4));
    // Inside the bounding box but outside the triangle, so testing the box alone would wrongly
    // report a hit.
    QVERIFY(!region->isPointOnObject({100, 190}, segment, 4));
    QVERIFY(!region->isPointOnObject({250, 130}, segment, 4));
}

void TestNvCvRegion::nodeAccessPastTheEnd()
{
    region->setPoints(QPoint(), corners({{10, 10}, {20, 20}}), {});
    const QPolygon before = region->points;
    // Two nodes have indices 0 and 1, so 2 is the first one past the end; the call must leave the
    // outline alone.
    region->removeNode(2);
    QCOMPARE(region->points, before);
    const NvBezierPoint node = region->getNode(2);
    // Reading past the end yields a node marked invalid with three zero points, so callers have to
    // check `valid`, not the coordinates.
    QVERIFY(!node.valid);
    QCOMPARE(QPolygon(node), QPolygon({{0, 0}, {0, 0}, {0, 0}}));
    QVERIFY(region->getNode(1).valid);
}

void TestNvCvRegion::shiftSnapsTheDraggedHandle_data()
{
    // Offsets from the node. The direction goes to the nearest multiple of 45 degrees and the
    // larger component is kept: (-6, -9) is about 56 degrees steep, closer to 45 than to 90, and
    // becomes (-9, -9).
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QPoint>("handle");
    QTest::newRow("near horizontal") << QPoint(10, 3) << QPoint(10, 0);
    QTest::newRow("near the diagonal") << QPoint(10, 9) << QPoint(10, 10);
    QTest::newRow("steep diagonal") << QPoint(-6, -9) << QPoint(-9, -9);
    QTest::newRow("near vertical") << QPoint(2, -20) << QPoint(0, -20);
}

void TestNvCvRegion::shiftSnapsTheDraggedHandle()
{
    QFETCH(QPoint, pointer);
    const QPoint node(100, 100);
    // The pen's press puts the new node's right handle under the pointer.
    region->enterDrawMode(node, true);
    // No press is sent first: `enterDrawMode` has already started the drag of the handle.
    send(region, QEvent::MouseMove, node + pointer, Qt::ShiftModifier);
    QFETCH(QPoint, handle);
    QCOMPARE(region->points.at(2), node + handle);
    // The changed flag is set while dragging and cleared by the release, which also lets go of the
    // current node.
    QVERIFY(region->isNodesChanged());
    send(region, QEvent::MouseButtonRelease, node + pointer);
    QVERIFY(!region->isNodesChanged());
    QCOMPARE(region->currentNode, -1);
}

void TestNvCvRegion::containmentMovingAndRubberBand()
{
    // Every second point counts: node 0's left handle lies outside, its node point inside.
    QPolygon points = corners({{50, 50}, {150, 50}});
    points[0] = QPoint(0, 0);
    region->setPoints(QPoint(), points, {});
    QVERIFY(region->isRectContainsObject(QRect(QPoint(40, 40), QPoint(160, 60))));
    // The right edge at 149 misses the node point at x = 150 by one pixel.
    QVERIFY(!region->isRectContainsObject(QRect(QPoint(40, 40), QPoint(149, 60))));

    region->moveObjectBy(QPoint(10, -5));
    QCOMPARE(region->getNode(1).at(1), QPoint(160, 45));
    // Node 0 moved to (60, 45), and the label follows, 15 above it.
    QCOMPARE(region->labelRect.center(), QPoint(60, 30));
    QVERIFY(region->isNodesChanged());

    // A rubber band drawn up and to the left selects the node it holds.
    region->selectNodes(QPoint(170, 55), QSize(-20, -20));
    QCOMPARE(region->getSelectedNodes(), QList<int>{1});
}

void TestNvCvRegion::activeRegionInTheView()
{
    // A local view, so it is gone before `cleanup` deletes the scene it shows.
    NvCvEditor view(scene);
    view.resize(420, 320);
    QPolygon points = corners({{80, 220}, {200, 60}, {320, 220}});
    region->setPoints(QPoint(), points, {});
    region->closed = true;
    region->displayValue = "Area";
    region->updateLabel();
    region->setNodeSynchro(1, NvBezierPoint::SymmetricSynchro);
    // Pulls the handle 50 units away from its node at (200, 60), which gives the pixel check below
    // a spot clear of the node's own marker.
    region->setNodeRightCtrl(1, QPoint(250, 60), false);
    region->setNodeSelected(1, true);
    region->setActive(true);

    // In this format pixels are opaque, so they compare directly with `qRgb` values.
    const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString path = QDir(QCoreApplication::applicationDirPath() + "/..").absoluteFilePath("region.png");
    QVERIFY(shot.save(path));
    qInfo("screenshot: %s", qPrintable(path));
    // The selected node's handles are filled squares, the label a filled box.
    const QPoint handle = view.mapFromScene(QPointF(250, 60));
    QCOMPARE(shot.pixel(handle), qRgb(0, 0, 0));
    const QPoint unselected = view.mapFromScene(QPointF(80, 220));
    // The marker of a node that isn't selected leaves its centre white.
    QCOMPARE(shot.pixel(unselected), qRgb(255, 255, 255));
}

QTEST_MAIN(TestNvCvRegion)
#include "tst_NvCvRegion.moc"
