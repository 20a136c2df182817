/*
 * Drives a mask through the pen, mouse, hit-test and storage calls of its outline and reads the
 * outcome from its public members. Most cases build nodes with drawNodes() and then either call
 * the outline directly or hand it mouse events through send(), bypassing the scene's own event
 * delivery. Nodes lie in one flat point array, three entries per node in the order left control,
 * node, right control, with a parallel list of states. Many checks therefore index points by 3 *
 * node. The scene and mask are rebuilt for each test function and data row.
 */
#include <QApplication>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QTest>

#include "NvCanvasImage.h"
#include "NvCvMask.h"

Q_DECLARE_METATYPE(NvBezierPoint::Synchro)

namespace {
// Passes one event straight to the handler that fits its type. The position goes in twice, inside
// the event and as the separate argument, so both must agree.
void send(NvCvBezierOutline* outline, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool* accepted = nullptr)
{
    // Qt reports the buttons still down after the event: none after a release, while a move names
    // no button of its own but keeps the held one.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(pos), QPointF(pos), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      modifiers);
    // A new event starts out accepted, so the flag is cleared to make acceptance the outline's own
    // decision.
    event.setAccepted(false);
    if (type == QEvent::MouseButtonPress)
        outline->mousePressEvent(&event, pos);
    else if (type == QEvent::MouseMove)
        outline->mouseMoveEvent(&event, pos);
    else
        outline->mouseReleaseEvent(&event, pos);
    if (accepted)
        *accepted = event.isAccepted();
}

// An open outline of straight segments through the given node points.
void drawNodes(NvCvBezierOutline* outline, const QList<QPoint>& nodes)
{
    // With true the pen works at the end of the outline, so nodes keep the list's order. A later
    // point placed on node 0 would close the outline instead of adding a node.
    for (const QPoint& node : nodes)
        outline->enterDrawMode(node, true);
}
} // namespace

// Tests use the shared mask on a 400 x 300 canvas. Further masks made inside a test are locals and
// leave the scene before cleanup() deletes it.
class TestNvCvBezierOutline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void coupledControlPoint_data();
    void coupledControlPoint();
    void penAddsAndCloses_data();
    void penAddsAndCloses();
    void pressOnNodesControlsAndOutline();
    void dragsAndRelease();
    void hitTestOfClosedAndOpenOutline();
    void linesIntersect_data();
    void linesIntersect();
    void areaStaysOnTheCanvas();
    void areaOnASceneWithoutItsOwnRectangle();
    void storedPointsAreMadeConsistent_data();
    void storedPointsAreMadeConsistent();
    void nodeAccessOutOfRange();
    void zoomScalesMarksAndPen();
    void rubberBandAndRectangle();

private:
    MyQCanvas* scene = nullptr;
    NvCvMask* mask = nullptr;
};

void TestNvCvBezierOutline::init()
{
    scene = new MyQCanvas();
    // The area tests rely on this size: the last canvas pixel is (399, 299).
    scene->setSceneRect(0, 0, 400, 300);
    mask = new NvCvMask(nullptr, scene, "1", nullptr);
    mask->show();
}

void TestNvCvBezierOutline::cleanup()
{
    // The scene owns its items and destroys the mask with it, so the pointer is only cleared;
    // deleting the mask afterwards would free it twice.
    delete scene;
    mask = nullptr;
}

void TestNvCvBezierOutline::coupledControlPoint_data()
{
    QTest::addColumn<NvBezierPoint::Synchro>("mode");
    QTest::addColumn<QPoint>("right");
    QTest::addColumn<QPoint>("left");
    QTest::addColumn<QPoint>("expected");

    // Offsets from the node: the right control's start, the left control's new place, the
    // right control's expected place.
    QTest::newRow("symmetric mirrors") << NvBezierPoint::SymmetricSynchro << QPoint(0, 0) << QPoint(10, 0)
                                       << QPoint(-10, 0);
    // Smooth coupling turns the other control opposite to the moved one but keeps its own
    // distance: 7 stays 7 although the moved control is only 5 away.
    QTest::newRow("smooth straight up keeps the distance below")
        << NvBezierPoint::SmoothSynchro << QPoint(7, 0) << QPoint(0, -5) << QPoint(0, 7);
    QTest::newRow("smooth straight down")
        << NvBezierPoint::SmoothSynchro << QPoint(7, 0) << QPoint(0, 5) << QPoint(0, -7);
    // The distance 7 along the diagonal gives 7 / sqrt(2) = 4.95 on both axes, which rounds to 5.
    QTest::newRow("smooth up-left turns down-right")
        << NvBezierPoint::SmoothSynchro << QPoint(0, 7) << QPoint(-3, -3) << QPoint(5, 5);
    QTest::newRow("smooth right turns left")
        << NvBezierPoint::SmoothSynchro << QPoint(0, 4) << QPoint(9, 0) << QPoint(-4, 0);
    // A control lying on the node has no direction to oppose, so the other one must stay where it
    // is.
    QTest::newRow("smooth onto the node leaves it")
        << NvBezierPoint::SmoothSynchro << QPoint(7, 0) << QPoint(0, 0) << QPoint(7, 0);
    QTest::newRow("free leaves it") << NvBezierPoint::NoSynchro << QPoint(7, 0) << QPoint(0, -5) << QPoint(7, 0);
}

void TestNvCvBezierOutline::coupledControlPoint()
{
    QFETCH(NvBezierPoint::Synchro, mode);
    QFETCH(QPoint, right);
    QFETCH(QPoint, left);
    const QPoint node(50, 50);
    NvBezierPoint point(true, false, mode);
    // Both controls start on the node; only the right one is then moved, which sets the distance
    // that smooth coupling has to keep.
    point.fill(node);
    point[2] = node + right;
    NvNodeState state;
    state.synchro = mode;
    mask->addNode(point, -1, state);

    // The last argument says that the position is an offset from the node; with false it is a
    // canvas position.
    mask->setNodeLeftCtrl(0, left, true);
    QCOMPARE(mask->points.at(0), node + left);
    QTEST(mask->points.at(2) - node, "expected");
    QVERIFY(mask->isNodesChanged());
}

void TestNvCvBezierOutline::penAddsAndCloses_data()
{
    QTest::addColumn<QList<QPoint>>("nodes");
    QTest::addColumn<bool>("atEnd");
    QTest::addColumn<QPoint>("click");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("dragged");

    const QList<QPoint> three{{10, 10}, {100, 10}, {100, 100}};
    // One pixel beside node 0 is close enough to close. The node that was clicked becomes current,
    // and its control facing the closing segment is dragged: the left one for node 0.
    QTest::newRow("at the end, on node 0 closes")
        << three << true << QPoint(11, 9) << true << 0 << int(NvNodeState::LeftCtrlDragged);
    QTest::newRow("at the end, elsewhere adds a last node")
        << three << true << QPoint(10, 100) << false << 3 << int(NvNodeState::RightCtrlDragged);
    QTest::newRow("at the start, on the last node closes")
        << three << false << QPoint(100, 100) << true << 2 << int(NvNodeState::RightCtrlDragged);
    // Inserting at the front shifts the older nodes up by one, so the new node is current with
    // index 0.
    QTest::newRow("at the start, elsewhere adds node 0")
        << three << false << QPoint(10, 100) << false << 0 << int(NvNodeState::LeftCtrlDragged);
    QTest::newRow("an empty outline gets its first node")
        << QList<QPoint>() << false << QPoint(5, 5) << false << 0 << int(NvNodeState::LeftCtrlDragged);
}

void TestNvCvBezierOutline::penAddsAndCloses()
{
    QFETCH(QList<QPoint>, nodes);
    QFETCH(bool, atEnd);
    QFETCH(QPoint, click);
    QFETCH(bool, closes);
    QFETCH(int, current);
    drawNodes(mask, nodes);

    mask->enterDrawMode(click, atEnd);
    QCOMPARE(mask->closed, closes);
    // Closing reuses the node that was hit, so the count grows only when the click adds a node.
    QCOMPARE(mask->nodeCount(), int(nodes.size()) + (closes ? 0 : 1));
    // The point array and the state list must stay in step, three points to one state, because
    // node indexes address both.
    QCOMPARE(mask->points.size(), 3 * mask->nodeStates.size());
    QCOMPARE(mask->currentNode, current);
    QCOMPARE(mask->getSelectedNodes(), QList<int>{current});
    QTEST(int(mask->nodeStates.at(current).dragged), "dragged");
    if (closes) {
        // The far end's control point follows the pointer, which shapes the closing segment.
        const int control = current == 0 ? 0 : 3 * current + 2;
        QCOMPARE(mask->points.at(control), click);
        // Smooth coupling lets this control be pulled without changing the length of the one on
        // the other side.
        QCOMPARE(mask->nodeStates.at(current).synchro, NvBezierPoint::SmoothSynchro);
    } else {
        QCOMPARE(mask->getNode(current).at(1), click);
    }
}

void TestNvCvBezierOutline::pressOnNodesControlsAndOutline()
{
    drawNodes(mask, {{10, 10}, {100, 10}, {100, 100}});
    mask->makePolygon();
    bool accepted = false;

    // Shift toggles: off again, the node is no longer current.
    send(mask, QEvent::MouseButtonPress, {100, 10}, Qt::LeftButton, Qt::ShiftModifier, &accepted);
    QVERIFY(accepted);
    QVERIFY(mask->nodeStates.at(1).selected);
    // The same press again takes the node out of the selection and also clears the current node.
    send(mask, QEvent::MouseButtonPress, {100, 10}, Qt::LeftButton, Qt::ShiftModifier);
    QVERIFY(!mask->nodeStates.at(1).selected);
    QCOMPARE(mask->currentNode, -1);

    // A press beside everything is ignored; one on the outline deselects every node.
    send(mask, QEvent::MouseButtonPress, {10, 100}, Qt::LeftButton, Qt::ShiftModifier);
    send(mask, QEvent::MouseButtonPress, {300, 250}, Qt::LeftButton, Qt::NoModifier, &accepted);
    QVERIFY(!accepted);
    // (55, 10) lies halfway along the segment between nodes 0 and 1, away from both nodes.
    send(mask, QEvent::MouseButtonPress, {55, 10}, Qt::LeftButton, Qt::NoModifier, &accepted);
    QVERIFY(accepted);
    QVERIFY(mask->getSelectedNodes().isEmpty());

    // Alt on a node in draw mode puts its control points back onto it and pulls the right one.
    mask->setNodeRightCtrl(2, {120, 100}, false);
    send(mask, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::AltModifier);
    QCOMPARE(mask->getNode(2), QPolygon({{100, 100}, {100, 100}, {100, 100}}));
    QCOMPARE(mask->nodeStates.at(2).dragged, NvNodeState::RightCtrlDragged);
    // The right control goes to the pointer, an offset of (10, -5). The node is symmetric, so the
    // left one lands at (-10, 5) from it, which is (90, 105).
    send(mask, QEvent::MouseMove, {110, 95});
    QCOMPARE(mask->getNode(2), QPolygon({{90, 105}, {100, 100}, {110, 95}}));

    // The control square of a selected node is grabbed, and a symmetric node turns smooth.
    send(mask, QEvent::MouseButtonRelease, {110, 95});
    // One pixel off the left control at (90, 105) still counts as a hit.
    send(mask, QEvent::MouseButtonPress, {91, 104}, Qt::LeftButton, Qt::NoModifier, &accepted);
    QVERIFY(accepted);
    QCOMPARE(mask->currentNode, 2);
    QCOMPARE(mask->nodeStates.at(2).dragged, NvNodeState::LeftCtrlDragged);
    QCOMPARE(mask->nodeStates.at(2).synchro, NvBezierPoint::SmoothSynchro);

    // Outside draw mode control points are not grabbed.
    mask->drawMode = false;
    // Preset to a value that a grabbed control would replace, which shows that a miss leaves the
    // output argument alone.
    NvNodeState::Dragged dragged = NvNodeState::NodeDragged;
    QCOMPARE(mask->pointOnControl({90, 105}, dragged), -1);
    QCOMPARE(dragged, NvNodeState::NodeDragged);
}

void TestNvCvBezierOutline::dragsAndRelease()
{
    drawNodes(mask, {{10, 10}, {100, 10}, {100, 100}});
    mask->makePolygon();
    mask->drawMode = false;
    // A pen click leaves a control point being dragged. The release ends that drag, so the moves
    // below start from a clean state.
    send(mask, QEvent::MouseButtonRelease, {0, 0});

    // Two selected nodes follow the drag of one of them; the third stays.
    mask->deselectAllNodes(-1);
    mask->setNodeSelected(0, true);
    send(mask, QEvent::MouseButtonPress, {100, 10}, Qt::LeftButton, Qt::ShiftModifier);
    // The pointer moves by (5, 5), and that difference is added to both selected nodes, not only
    // to the pressed one.
    send(mask, QEvent::MouseMove, {105, 15});
    QCOMPARE(mask->getNode(0).at(1), QPoint(15, 15));
    QCOMPARE(mask->getNode(1).at(1), QPoint(105, 15));
    QCOMPARE(mask->getNode(2).at(1), QPoint(100, 100));
    QVERIFY(mask->isNodesChanged());
    send(mask, QEvent::MouseButtonRelease, {105, 15});
    // The changed flag marks an edit in progress, and the release resets it along with the current
    // node.
    QVERIFY(!mask->isNodesChanged());
    QCOMPARE(mask->currentNode, -1);

    // With no node current the whole mask is dragged.
    bool accepted = false;
    send(mask, QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::NoModifier, &accepted);
    // The step from (50, 50) to (53, 46) is (3, -4), which takes the unselected node 2 from (100,
    // 100) to (103, 96).
    send(mask, QEvent::MouseMove, {53, 46}, Qt::LeftButton, Qt::NoModifier, &accepted);
    QVERIFY(accepted);
    QCOMPARE(mask->getNode(2).at(1), QPoint(103, 96));

    // A node removed while it is dragged leaves nothing to drag.
    send(mask, QEvent::MouseButtonPress, {103, 96});
    // The removed node was the current one; a stale index would make the next move write past the
    // arrays.
    mask->removeNode(2);
    send(mask, QEvent::MouseMove, {110, 110}, Qt::LeftButton, Qt::NoModifier, &accepted);
    QVERIFY(!accepted);
    QCOMPARE(mask->nodeCount(), 2);
}

void TestNvCvBezierOutline::hitTestOfClosedAndOpenOutline()
{
    drawNodes(mask, {{100, 100}, {200, 100}, {200, 200}, {100, 200}});
    mask->makePolygon();
    // No real segment has this number, so the checks can tell whether the call wrote to it.
    int segment = -5;
    // An open outline is hit only near its line, so a point surrounded by three of its sides does
    // not count.
    QVERIFY(!mask->isPointOnObject({150, 150}, segment, 4));
    QVERIFY(mask->isPointOnObject({150, 101}, segment, 4));
    QCOMPARE(segment, 0);
    QVERIFY(mask->isPointOnObject({200, 150}, segment, 4));
    QCOMPARE(segment, 1);

    mask->closed = true;
    segment = -5;
    // Once closed, the inside counts as well, and so does the segment from the last node back to
    // node 0. Neither hit reports a segment number.
    QVERIFY(mask->isPointOnObject({160, 140}, segment, 4));
    QVERIFY(mask->isPointOnObject({100, 150}, segment, 4));
    QCOMPARE(segment, -5);
    QVERIFY(!mask->isPointOnObject({250, 150}, segment, 4));
    QVERIFY(!mask->isPointOnObject({50, 50}, segment, 4));

    // A curved segment is hit along its curve, not along its chord.
    NvCvMask curved(nullptr, scene, "2", nullptr);
    drawNodes(&curved, {{100, 250}, {200, 250}});
    curved.makePolygon();
    curved.setNodeRightCtrl(0, {100, 200}, false);
    curved.setNodeLeftCtrl(1, {200, 200}, false);
    // The middle of the curve has y = (250 + 3 * 200 + 3 * 200 + 250) / 8 = 212.5, far above the
    // chord at y = 250.
    QVERIFY(!curved.isPointOnObject({150, 250}, segment, 4));
    QVERIFY(curved.isPointOnObject({150, 212}, segment, 4));
}

// The first two points of a row are the ends of one segment, the last two those of the other. A
// null crossing means that the row does not compare the point.
void TestNvCvBezierOutline::linesIntersect_data()
{
    QTest::addColumn<QPolygon>("ends");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QPoint>("crossing");

    QTest::newRow("crossing") << QPolygon({{0, 0}, {10, 10}, {0, 10}, {10, 0}}) << true << QPoint(5, 5);
    // The second segment passes y = 0 at x = 1 1/3, which rounds to 1.
    QTest::newRow("rounds to nearest") << QPolygon({{0, 0}, {3, 0}, {1, -1}, {2, 2}}) << true << QPoint(1, 0);
    QTest::newRow("touching at an end") << QPolygon({{0, 0}, {10, 0}, {10, 0}, {10, 10}}) << true << QPoint(10, 0);
    QTest::newRow("apart") << QPolygon({{0, 0}, {10, 0}, {0, 5}, {10, 6}}) << false << QPoint();
    // The lines meet at (20, 0), outside the first segment, which ends at x = 10.
    QTest::newRow("lines cross beyond the segments")
        << QPolygon({{0, 0}, {10, 0}, {20, -5}, {20, 5}}) << false << QPoint();
    QTest::newRow("parallel") << QPolygon({{0, 0}, {10, 0}, {0, 3}, {10, 3}}) << false << QPoint();
    // Collinear segments count as intersecting even when they do not overlap.
    QTest::newRow("collinear apart") << QPolygon({{0, 0}, {10, 0}, {20, 0}, {30, 0}}) << true << QPoint();
    // Products of such coordinates overflow 32 bits.
    const int far = 16000000;
    QTest::newRow("large coordinates") << QPolygon({{-far, -far}, {far, far}, {-far, far}, {far, -far}}) << true
                                       << QPoint(0, 0);
    // Here even the difference of two coordinates, 4000000000, exceeds 32 bits, and the product of
    // two such differences, 1.6e19, exceeds a signed 64-bit integer.
    const int extreme = 2000000000;
    QTest::newRow("extreme coordinates")
        << QPolygon({{-extreme, -extreme}, {extreme, extreme}, {-extreme, extreme}, {extreme, -extreme}}) << true
        << QPoint(0, 0);
    // The second segment drops by one unit over its whole width, so the two are not parallel, yet
    // their lines meet far outside both.
    QTest::newRow("extreme, apart")
        << QPolygon({{-extreme, -extreme}, {extreme, -extreme}, {-extreme, extreme}, {extreme, extreme - 1}}) << false
        << QPoint();
}

void TestNvCvBezierOutline::linesIntersect()
{
    QFETCH(QPolygon, ends);
    QFETCH(bool, expected);
    QFETCH(QPoint, crossing);
    // Differs from the expected crossings, so a crossing at the origin passes only if the function
    // really wrote it.
    QPoint out(-7, -7);
    QCOMPARE(NvCvBezierOutline::linesIntersect(ends[0], ends[1], ends[2], ends[3], out), expected);
    if (expected && !crossing.isNull())
        QCOMPARE(out, crossing);
    // A crossing at (0, 0) is a null point and is skipped above. The rows whose tag ends in
    // "coordinates" do expect the origin and are compared here, so renaming them would drop the
    // check.
    if (expected && QByteArray(QTest::currentDataTag()).endsWith("coordinates"))
        QCOMPARE(out, crossing);
}

void TestNvCvBezierOutline::areaStaysOnTheCanvas()
{
    QVERIFY(mask->boundingRect().isEmpty());
    drawNodes(mask, {{2, 290}, {398, 299}, {398, 2}});
    const QRect area = mask->areaPoints().boundingRect();
    // The nodes lie within two pixels of the canvas edges, so their surrounding margin would reach
    // outside and has to be cut off. QRect built from two points includes both corners, hence 399
    // and 299.
    QCOMPARE(area, QRect(QPoint(0, 0), QPoint(399, 299)));
    // The bounding rectangle may stick out of the canvas by at most 1.5 units on each side.
    QVERIFY(QRectF(0, 0, 400, 300).contains(mask->boundingRect().adjusted(1.5, 1.5, -1.5, -1.5)));

    // The label widens the area around node 0.
    NvCvMask labelled(nullptr, scene, "12", nullptr);
    drawNodes(&labelled, {{200, 150}, {220, 160}});
    QVERIFY(labelled.labelRect.isValid());
    QVERIFY(labelled.areaPoints().boundingRect().contains(labelled.labelRect));
    // The label sits above node 0 at y = 150, with a gap of at least 5.
    QVERIFY(labelled.labelRect.bottom() <= 150 - 5);
}

// Such a scene takes its rectangle from its items' bounds, which ask the outline for its area.
void TestNvCvBezierOutline::areaOnASceneWithoutItsOwnRectangle()
{
    QGraphicsScene bare;
    NvCvMask* outline = new NvCvMask(nullptr, &bare, "1", nullptr);
    outline->show();
    drawNodes(outline, {{120, 80}, {180, 140}});
    const QRect area = outline->areaPoints().boundingRect();
    QVERIFY(area.contains(QRect(QPoint(120, 80), QPoint(180, 140))));
    QVERIFY(bare.sceneRect().contains(QRectF(area)));
    // The first call may have widened the scene's rectangle; asking again must not let that widen
    // the area in turn.
    QCOMPARE(outline->areaPoints().boundingRect(), area);
}

void TestNvCvBezierOutline::storedPointsAreMadeConsistent_data()
{
    QTest::addColumn<int>("pointCount");
    QTest::addColumn<QByteArray>("nst");
    QTest::addColumn<int>("nodes");

    QTest::newRow("no points") << 0 << QByteArray() << 0;
    QTest::newRow("one point") << 1 << QByteArray::fromHex("ff0002") << 0;
    QTest::newRow("two points") << 2 << QByteArray() << 0;
    // Seven points make two whole nodes and the seventh is dropped. The second node has no stored
    // state and gets the default, smooth.
    QTest::newRow("seven points, one state") << 7 << QByteArray::fromHex("ff0000") << 2;
    QTest::newRow("three points, odd states") << 3 << QByteArray::fromHex("ff0000ff00") << 1;
    QTest::newRow("more states than nodes") << 3 << QByteArray::fromHex("ff0000ff0002ff0002") << 1;
}

void TestNvCvBezierOutline::storedPointsAreMadeConsistent()
{
    QFETCH(int, pointCount);
    QFETCH(QByteArray, nst);
    QPolygon points;
    for (int i = 0; i < pointCount; ++i)
        points << QPoint(10 * i, 5);
    // The first argument is an offset added to the stored points: (0, 5) becomes (100, 55).
    // Incomplete data is trimmed or filled up, not refused.
    QVERIFY(mask->setPoints({100, 50}, points, NvNodeStateCodec::fromBytes(nst)));
    QTEST(mask->nodeCount(), "nodes");
    QCOMPARE(mask->points.size(), 3 * mask->nodeStates.size());
    if (mask->nodeCount() > 0) {
        QCOMPARE(mask->points.first(), QPoint(100, 55));
        QCOMPARE(mask->nodeStates.first().synchro, NvBezierPoint::NoSynchro);
    }
    if (mask->nodeCount() > 1)
        QCOMPARE(mask->nodeStates.at(1).synchro, NvBezierPoint::SmoothSynchro);
    int segment = 0;
    mask->closed = true;
    // The result does not matter here: the hit test must also cope with a closed outline that has
    // no nodes.
    mask->isPointOnObject({120, 55}, segment, 4);
}

void TestNvCvBezierOutline::nodeAccessOutOfRange()
{
    drawNodes(mask, {{10, 10}, {50, 10}});
    QVERIFY(mask->getNode(1).valid);
    // The index one past the end yields an invalid node that still has three points, all zero, so
    // callers can read it without a size check.
    const NvBezierPoint past = mask->getNode(2);
    QVERIFY(!past.valid);
    QCOMPARE(past, QPolygon(3));
    QCOMPARE(past.synchro, NvBezierPoint::SmoothSynchro);
    QVERIFY(!mask->getNode(-1).valid);

    // Calls with an index outside the outline must leave the node count as it is.
    mask->removeNode(5);
    mask->removeNode(-1);
    mask->setNodeSelected(9, true);
    mask->setNodeSynchro(9, NvBezierPoint::NoSynchro);
    mask->setNodeLeftCtrl(9, {1, 1}, false);
    mask->setNode(9, NvBezierPoint(true));
    QCOMPARE(mask->nodeCount(), 2);

    // Refused: points beyond the coordinate range leave no nodes at all.
    QVERIFY(!mask->setPoints({0, 0}, QPolygon({{0, 0}, {NvCvBezierOutline::kMaxCoordinate + 1, 0}, {0, 0}}), {}));
    QCOMPARE(mask->nodeCount(), 0);
    QVERIFY(mask->points.isEmpty());
}

void TestNvCvBezierOutline::zoomScalesMarksAndPen()
{
    drawNodes(mask, {{10, 10}, {50, 10}});
    const int basePointSize = mask->labelFont.pointSize();
    mask->adjustScale(QTransform::fromScale(0.5, 0.5));
    // At half zoom the marks double in canvas units, from 6 to 12, and so keep their size on the
    // screen.
    QCOMPARE(mask->nodeSize, 12.0);
    QCOMPARE(mask->nodeRadius, 6.0);
    QCOMPARE(mask->highlightPen.widthF(), 4.0);
    QCOMPARE(mask->labelFont.pointSizeF(), 2.0 * basePointSize);
    // The mask's node hit radius stays 3 units at every zoom.
    QCOMPARE(mask->pointOnNode({54, 10}), -1);
    QCOMPARE(mask->pointOnNode({53, 10}), 1);

    mask->adjustScale(QTransform::fromScale(8, 8));
    // Zooming in does not shrink node marks or the label font below their base size, while the pen
    // keeps following the zoom: 2 / 8 = 0.25.
    QCOMPARE(mask->nodeSize, 6.0);
    QCOMPARE(mask->highlightPen.widthF(), 0.25);
    QCOMPARE(mask->labelFont.pointSize(), basePointSize);
}

void TestNvCvBezierOutline::rubberBandAndRectangle()
{
    drawNodes(mask, {{10, 10}, {50, 10}, {50, 60}});
    // The second argument is a size and may be negative: 60 - 20 gives x from 40 to 60, which
    // takes in only the node at (50, 10).
    mask->selectNodes({60, 5}, {-20, 10});
    QCOMPARE(mask->getSelectedNodes(), QList<int>{1});
    // From (10, 10) with size (40, 50) the band ends exactly at (50, 60); nodes on its border are
    // included.
    mask->selectNodes({10, 10}, {40, 50});
    QCOMPARE(mask->getSelectedNodes(), QList<int>({0, 1, 2}));
    mask->nodesShown = false;
    // While the nodes are hidden, the band must leave the selection untouched.
    mask->selectNodes({0, 0}, {0, 0});
    QCOMPARE(mask->getSelectedNodes().size(), 3);

    QVERIFY(mask->isRectContainsObject(QRect(QPoint(10, 10), QPoint(50, 60))));
    QVERIFY(!mask->isRectContainsObject(QRect(QPoint(11, 10), QPoint(50, 60))));
    mask->moveObjectBy({5, 5});
    QCOMPARE(mask->getNode(0).at(1), QPoint(15, 15));
    QVERIFY(mask->isNodesChanged());
}

// The scene, its items and their fonts need a running QApplication.
QTEST_MAIN(TestNvCvBezierOutline)
#include "tst_NvCvBezierOutline.moc"
