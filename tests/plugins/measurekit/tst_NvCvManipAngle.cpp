/*
 * Tests the plugin's "Angle" tool end to end: its registration with the kernel, the value it
 * computes, creation by mouse, item drags, keyframe copy and paste, and drawing. Angles come into
 * being in two ways, by commands pushed on the undo stack in createAngle() or by mouse events sent
 * to the view port, and results are read back both from the canvas item and from the kernel's
 * stored parameters. Kit, tool and kernel are shared by the tests, so init() and cleanup() reset
 * image, frame, zoom, undo stack and objects around each one. The tool must have been made current
 * by its button before mouse events are sent.
 */
#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <cmath>

#include "CanvasToolPluginKit.h"
#include "NvCvAngle.h"
#include "NvFilterCommands.h"
#include "NvImage.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace {
const int TYPE = 1106;
// Parameter indices of the vertex and the two arm ends; registration() checks them against the
// descriptor. The arm ends are stored as offsets from the vertex, whereas the item's getters give
// canvas points, so the tests add POS to EP1 or EP2 wherever a canvas position is wanted.
const int POS = 3;
const int EP1 = 4;
const int EP2 = 5;

// Gives (-999, -999) for an object the kernel does not have, so a comparison fails with a
// recognisable value instead of a null access.
QPoint storedPoint(int index, int param, qint64 frame = -1)
{
    const NvKernelObjectData* data = NvTZKernelData::getInstance()->getObject(TYPE, index);
    return data ? data->getKeyframe(unsigned(param), frame).getValue().toPoint() : QPoint(-999, -999);
}
} // namespace

class TestNvCvManipAngle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void registration();
    void angleValue_data();
    void angleValue();
    void twoStageCreation();
    void unfinishedAngleIsDropped();
    void geometryAndZoom();
    void hitsInTheSectorAndOnTheArms_data();
    void hitsInTheSectorAndOnTheArms();
    void itemDrags();
    void clipboardForms();
    void drawsArcAndHeads();

private:
    NvCvAngle* createAngle(int index, const QPoint& vertex, const QPoint& ep1, const QPoint& ep2);
    NvCvAngle* item(int index) { return static_cast<NvCvAngle*>(tool->getCvObject(index)); }
    // Mouse events on the view port, at zoom 1 in canvas coordinates; moves with the button held
    // or, when `held` is false, without a button.
    void send(QEvent::Type type, const QPoint& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool held = false);

    CanvasToolPluginKit* kit = nullptr;
    NvCvManipulator* tool = nullptr;
    NvTZKernelData* kernel = nullptr;
};

void TestNvCvManipAngle::initTestCase()
{
    kernel = NvTZKernelData::getInstance();
    kit = new CanvasToolPluginKit("libMeasureKit.so");
    QVERIFY2(kit->root(), qPrintable(kit->errorString()));
    kit->createCanvas(QSize(400, 300));
    tool = kit->createTool("Angle");
    QVERIFY(tool && tool->isValid());
    tool->getButton()->click();
    QCOMPARE(kit->view->getCurrentTool(), tool);
}

void TestNvCvManipAngle::cleanupTestCase()
{
    // The tool goes first, while the canvas it was created for still exists.
    delete tool;
    kit->destroyCanvas();
    delete kit;
}

void TestNvCvManipAngle::init()
{
    kernel->setImage(new NvImage(400, 300, 3, nullptr));
    kernel->currentFrame = 0;
    NvCvManipulator::theLastUsedValueName.clear();
    // geometryAndZoom() leaves the view at zoom 0.5. Without this reset, view port positions in
    // later tests would no longer equal canvas coordinates.
    kit->view->setWorldMatrix(QTransform());
}

void TestNvCvManipAngle::cleanup()
{
    // Clearing a QUndoStack deletes its commands without undoing them, so created objects survive
    // it. The items are therefore removed through the tool's slot, and the kernel's objects after
    // them. The index range covers the few low indices the tests use.
    kit->stack->clear();
    for (int index = 0; index <= 10; ++index)
        tool->slotObjectRemovedInKernel(TYPE, index);
    kernel->clearObjects(false);
}

// Takes canvas points and stores the arms relative to the vertex: vertex (100, 100) with ep1 (100,
// 0) is stored as (0, -100). The item is not built here; push() runs the command at once, and the
// item that results from it is then looked up by index. The command belongs to the stack
// afterwards.
NvCvAngle* TestNvCvManipAngle::createAngle(int index, const QPoint& vertex, const QPoint& ep1, const QPoint& ep2)
{
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    NvParamKeyframeVector values = descr->createKeyframeVector();
    descr->setValue(values, "vis", true);
    descr->setValue(values, "col", QColor(Qt::darkGreen));
    descr->setValue(values, "dispv", QString());
    descr->setValue(values, "pos", vertex);
    descr->setValue(values, "ep1", ep1 - vertex);
    descr->setValue(values, "ep2", ep2 - vertex);
    kit->stack->push(new CmdCreateObject(TYPE, index, new NvKernelObjectData(values, descr->getKeyframeTypes(), 0)));
    return item(index);
}

void TestNvCvManipAngle::send(QEvent::Type type, const QPoint& at, Qt::KeyboardModifiers modifiers, bool held)
{
    QWidget* port = kit->view->viewport();
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // Follows Qt's convention: a press already counts its own button as held, a release no longer
    // does, and a move names no button but may report one as held. sendEvent() delivers
    // synchronously, so callers can check results right after the call.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress || held ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, QPointF(at), QPointF(port->mapToGlobal(at)), button, buttons, modifiers);
    QApplication::sendEvent(port, &event);
}

void TestNvCvManipAngle::registration()
{
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    QVERIFY(descr);
    QCOMPARE(descr->paramCount, 6);
    // Runs through 3, 4 and 5 along with the names, which ties the constants POS, EP1 and EP2 to
    // the descriptor.
    int index = POS;
    for (const char* name : {"pos", "ep1", "ep2"}) {
        ParamDescr param;
        QVERIFY(descr->getParamDescr(name, param));
        QCOMPARE(param.index, unsigned(index++));
        QCOMPARE(param.type, QMetaType::QPoint);
        QCOMPARE(param.keyframeType, ParamDescr::KF_INTERPOLATED);
    }
    QCOMPARE(tool->getCvObjectFlags(nullptr), 732);
    QCOMPARE(tool->getAnimatedValueNames(), QStringList{"Angle"});
    QCOMPARE(tool->getObjectTypeNames(), QStringList{"Angle"});
    QCOMPARE(tool->getButton()->toolTip(), QString("Angle tool"));
    QCOMPARE(tool->getButton()->whatsThis(), QString("Tool for create angles on the image view"));
    QVERIFY(!tool->getButton()->icon().isNull());
    QCOMPARE(tool->getCursor().hotSpot(), QPoint(7, 24));
    QVERIFY(!tool->getCursor().pixmap().isNull());
}

void TestNvCvManipAngle::angleValue_data()
{
    QTest::addColumn<QPoint>("vertex");
    QTest::addColumn<QPoint>("ep1");
    QTest::addColumn<QPoint>("ep2");
    QTest::addColumn<double>("degrees");
    // Directions count anticlockwise from the x axis as seen on screen, and the value is the first
    // arm's direction minus the second's, brought into 0 to 360. Here 0 - 270 gives 90; exchanging
    // the arms gives 270 - 0 = 270.
    QTest::newRow("right angle") << QPoint(0, 0) << QPoint(10, 0) << QPoint(0, 10) << 90.0;
    QTest::newRow("exchanged") << QPoint(0, 0) << QPoint(0, 10) << QPoint(10, 0) << 270.0;
    QTest::newRow("one arm") << QPoint(0, 0) << QPoint(10, 7) << QPoint(10, 7) << 0.0;
    QTest::newRow("up and right") << QPoint(100, 100) << QPoint(100, 50) << QPoint(150, 100) << 90.0;
    QTest::newRow("down and left") << QPoint(50, 50) << QPoint(50, 90) << QPoint(10, 50) << 90.0;
    // The arm rises by atan(34 / 100) = 18.78 degrees, which is cut to 18.7 rather than rounded to
    // 18.8.
    QTest::newRow("tenths cut") << QPoint(0, 0) << QPoint(100, -34) << QPoint(100, 0) << 18.7;
    // An arm of length 0 points along the x axis.
    QTest::newRow("empty arm") << QPoint(20, 20) << QPoint(20, 20) << QPoint(20, 40) << 90.0;
}

void TestNvCvManipAngle::angleValue()
{
    QFETCH(QPoint, vertex);
    QFETCH(QPoint, ep1);
    QFETCH(QPoint, ep2);
    QFETCH(double, degrees);
    // The calibration plays no part.
    NvCalibData calibration;
    calibration.frameWidth = 10.0;
    calibration.unit = "mm";
    kernel->calibrations.insert("cal", calibration);
    kernel->currentCalibration = "cal";
    // Moves the rows' points well inside the 400 by 300 canvas; a shift does not change the angle.
    const QPoint shift(150, 150);
    NvCvAngle* angle = createAngle(1, vertex + shift, ep1 + shift, ep2 + shift);
    QString unit;
    const QVariant onItem = tool->getValue("Angle", angle, unit);
    QVERIFY2(qAbs(onItem.toDouble() - degrees) < 1e-9, qPrintable(onItem.toString()));
    QCOMPARE(unit, QString(QChar(0xB0)));
    QStringList units;
    // The same value is now derived from the kernel's data by index and must equal the item's.
    // "Distance" is not a value of this tool, so its place in the list holds an invalid variant
    // and an empty unit.
    const QList<QVariant> stored = tool->getValues({"Angle", "Distance"}, 1, units);
    QCOMPARE(stored.first().toDouble(), onItem.toDouble());
    QVERIFY(!stored.at(1).isValid());
    QCOMPARE(units, QStringList({QString(QChar(0xB0)), QString()}));
    QVERIFY(std::isfinite(angle->boundingRect().width()));
    // The kernel is a singleton, so the calibration would otherwise carry over into the tests that
    // follow.
    kernel->calibrations.clear();
    kernel->currentCalibration.clear();
}

void TestNvCvManipAngle::twoStageCreation()
{
    // A click leaves both arms at the vertex + (10, 10), with the tool holding the mouse.
    send(QEvent::MouseButtonPress, QPoint(100, 100));
    send(QEvent::MouseButtonRelease, QPoint(100, 100));
    QCOMPARE(kit->stack->count(), 0);
    QCOMPARE(kit->view->getMouseGrabber(), tool);
    const QList<QGraphicsItem*> onCanvas = kit->scene->items(QPointF(100, 100));
    QVERIFY(!onCanvas.isEmpty());
    auto* angle = static_cast<NvCvAngle*>(onCanvas.first());
    QCOMPARE(angle->rtti(), TYPE);
    QCOMPARE(angle->getEp1(), QPoint(110, 110));
    QCOMPARE(angle->getEp2(), QPoint(110, 110));

    // The first arm follows the pointer with the button up; a press only waits for its release.
    send(QEvent::MouseMove, QPoint(100, 60));
    QCOMPARE(angle->getEp1(), QPoint(100, 60));
    QCOMPARE(angle->getEp2(), QPoint(110, 110));
    send(QEvent::MouseButtonPress, QPoint(100, 50));
    QCOMPARE(kit->stack->count(), 0);
    send(QEvent::MouseButtonRelease, QPoint(100, 50));
    QCOMPARE(kit->stack->count(), 1);
    QCOMPARE(kit->stack->text(0), QString("Create object"));
    QCOMPARE(kit->view->getMouseGrabber(), nullptr);
    // The item shown during creation becomes the finished object; no second item replaces it.
    QCOMPARE(item(1), angle);
    QCOMPARE(storedPoint(1, POS), QPoint(100, 100));
    // The arm ends where the last move put it, (100, 60), which is (0, -40) from the vertex. The
    // press and release at (100, 50) do not shift it.
    QCOMPARE(storedPoint(1, EP1), QPoint(0, -40));
    QCOMPARE(storedPoint(1, EP2), QPoint(10, 10));

    // A drag places the second arm; Shift keeps the arms on the axes and diagonals.
    send(QEvent::MouseButtonPress, QPoint(200, 200));
    // The offset (50, 4) snaps to (50, 0). The release comes without Shift at the unsnapped point
    // and must not undo the snapping, as the stored value below shows.
    send(QEvent::MouseMove, QPoint(250, 204), Qt::ShiftModifier, true);
    send(QEvent::MouseButtonRelease, QPoint(250, 204));
    send(QEvent::MouseMove, QPoint(203, 150), Qt::ShiftModifier);
    send(QEvent::MouseButtonRelease, QPoint(203, 150));
    QCOMPARE(kit->stack->count(), 2);
    QCOMPARE(storedPoint(2, EP2), QPoint(50, 0));
    QCOMPARE(storedPoint(2, EP1), QPoint(0, -50));
    QString unit;
    QCOMPARE(tool->getValue("Angle", item(2), unit).toDouble(), 90.0);

    kit->stack->undo();
    QCOMPARE(tool->getCvObject(2), nullptr);
    kit->stack->redo();
    // Checked by position, looking the item up again by index, so the test does not rely on redo
    // bringing back the same pointer.
    QCOMPARE(item(2)->getEp1(), QPoint(200, 150));
}

// An angle waiting for its first arm can be dropped by a new medium or by removing its item.
// Either way the item, the mouse grab and the current object must all be gone, with nothing on the
// undo stack, or the next click would continue the dead angle.
void TestNvCvManipAngle::unfinishedAngleIsDropped()
{
    for (bool byNewMedium : {false, true}) {
        send(QEvent::MouseButtonPress, QPoint(100, 100));
        send(QEvent::MouseButtonRelease, QPoint(100, 100));
        QCOMPARE(kit->view->getMouseGrabber(), tool);
        QList<QGraphicsItem*> onCanvas = kit->scene->items(QPointF(100, 100));
        QCOMPARE(onCanvas.size(), 1);
        if (byNewMedium) {
            bool cleanedUp = false;
            Q_EMIT NvTZSignalCenter::getInstance()->signalNewMediaReady(NvMediaInfo(), cleanedUp);
        } else {
            tool->removeCvObject(static_cast<NvCvObject*>(onCanvas.first()));
        }
        QVERIFY(kit->scene->items(QPointF(100, 100)).isEmpty());
        QCOMPARE(kit->view->getMouseGrabber(), nullptr);
        QCOMPARE(kit->view->getCurrentObject(), nullptr);
        QCOMPARE(kit->stack->count(), 0);

        // The next click starts a new angle.
        send(QEvent::MouseMove, QPoint(150, 150));
        send(QEvent::MouseButtonPress, QPoint(100, 100));
        // Exactly one item means the press began a new angle and nothing of the dropped one is
        // left at this point.
        QCOMPARE(kit->scene->items(QPointF(100, 100)).size(), 1);
        send(QEvent::MouseButtonRelease, QPoint(100, 100));
        // This release has no press of its own; in the second stage the release alone completes
        // the angle.
        send(QEvent::MouseButtonRelease, QPoint(100, 60));
        QCOMPARE(kit->stack->count(), 1);
        // Called by hand because QTest runs it only after the whole function, while the second
        // pass again expects an empty undo stack.
        cleanup();
    }
}

void TestNvCvManipAngle::geometryAndZoom()
{
    NvCvAngle* angle = createAngle(1, QPoint(100, 100), QPoint(100, 0), QPoint(200, 100));
    QCOMPARE(angle->getDirection1(), 90.0);
    QCOMPARE(angle->getDirection2(), 0.0);
    // The arc has a radius of 30 around the vertex (100, 100). It is a canvas size: the same
    // rectangle is expected again at zoom 0.5, where head, grab range and pen are enlarged.
    QCOMPARE(angle->getArcRect(), QRect(QPoint(70, 70), QPoint(130, 130)));
    // The label hangs 4 below the vertex, centred on it.
    QCOMPARE(angle->getLabelBox().top(), 104);
    QVERIFY(qAbs(angle->getLabelBox().center().x() - 100) <= 1);

    // The area runs clockwise round the arc's square, with a spike out along each arm.
    const QPolygon area = angle->areaPoints();
    QCOMPARE(area.size(), 11);
    QCOMPARE(area.at(0), QPoint(131, 131));
    QCOMPARE(area.at(1), QPoint(69, 131));
    QCOMPARE(area.at(2), QPoint(69, 69));
    // The square's corners lie 1 pixel outside the arc's rectangle. A spike reaches 10 to either
    // side of its arm's end, so the up arm ending at (100, 0) gives x = 90, 100 and 110.
    QCOMPARE(area.at(3), QPoint(90, 0));
    QCOMPARE(area.at(4), QPoint(100, 0));
    QCOMPARE(area.at(5), QPoint(110, 0));
    QCOMPARE(area.at(6), QPoint(131, 69));
    QCOMPARE(area.at(7), QPoint(131, 100));
    QCOMPARE(area.at(8), QPoint(200, 90));
    QCOMPARE(area.at(9), QPoint(200, 100));
    QCOMPARE(area.at(10), QPoint(200, 110));

    kit->view->setWorldMatrix(QTransform::fromScale(0.5, 0.5));
    QCOMPARE(angle->getHeadSize(), 20.0);
    QCOMPARE(angle->getHitSize(), 16);
    QCOMPARE(angle->getArcRect(), QRect(QPoint(70, 70), QPoint(130, 130)));
    QCOMPARE(angle->highlightPen.widthF(), 4.0);
    // The doubled label stays inside the area.
    QVERIFY(angle->areaPoints().boundingRect().contains(angle->getLabelBox()));
}

void TestNvCvManipAngle::hitsInTheSectorAndOnTheArms_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("hit");
    // Inside the radius of 30 the point must lie between the arms: (15, -15) from the vertex is
    // 21.2 away at 45 degrees and hits, while (-15, 15) is just as near at 225 degrees and misses.
    // Elsewhere only the arms count, within the reach of 8 the test passes; (115, 112) is 12 below
    // the right arm.
    QTest::newRow("inside the arc") << QPoint(115, 85) << true;
    QTest::newRow("near the vertex, outside") << QPoint(85, 115) << false;
    QTest::newRow("below the right arm") << QPoint(115, 112) << false;
    QTest::newRow("on the up arm") << QPoint(101, 40) << true;
    QTest::newRow("on the right arm, far") << QPoint(180, 102) << true;
    QTest::newRow("beyond the arc, between") << QPoint(140, 60) << false;
    // The arm is tested as a segment, not as an endless line: this point lies on its extension, 40
    // behind the vertex.
    QTest::newRow("behind the vertex on the arm's line") << QPoint(60, 100) << false;
}

void TestNvCvManipAngle::hitsInTheSectorAndOnTheArms()
{
    QFETCH(QPoint, point);
    QFETCH(bool, hit);
    NvCvAngle* angle = createAngle(1, QPoint(100, 100), QPoint(100, 0), QPoint(200, 100));
    int node = -1;
    QCOMPARE(angle->isPointOnObject(point, node, 8), hit);
    // The node is set to 0 on a miss too, so callers have to go by the return value.
    QCOMPARE(node, 0);
}

void TestNvCvManipAngle::itemDrags()
{
    NvCvAngle* angle = createAngle(1, QPoint(100, 100), QPoint(100, 0), QPoint(200, 100));
    auto press = [&](const QPoint& at) {
        QMouseEvent event(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // A new QMouseEvent starts out accepted, so without this a press the item leaves alone
        // would look like a hit.
        event.ignore();
        QPoint point = at;
        angle->mousePressEvent(&event, point);
        return event.isAccepted();
    };
    auto move = [&](const QPoint& to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(QEvent::MouseMove, to, to, Qt::NoButton, Qt::LeftButton, modifiers);
        QPoint point = to;
        angle->mouseMoveEvent(&event, point);
    };

    QVERIFY(press(QPoint(101, 3)));
    move(QPoint(60, 40));
    QCOMPARE(angle->getEp1(), QPoint(60, 40));
    QCOMPARE(angle->getVertex(), QPoint(100, 100));
    QVERIFY(angle->isNodesChanged());

    QVERIFY(press(QPoint(197, 101)));
    // Shift works from the vertex: the offset (90, 20) snaps to (90, 0), so the end lands on (190,
    // 100).
    move(QPoint(190, 120), Qt::ShiftModifier);
    QCOMPARE(angle->getEp2(), QPoint(190, 100));

    // The label is the vertex's handle.
    QVERIFY(press(angle->getLabelBox().center()));
    // Only the vertex moves and the arm ends keep their canvas positions, which means their stored
    // offsets have to change with it.
    move(QPoint(90, 95));
    QCOMPARE(angle->getVertex(), QPoint(90, 95));
    QCOMPARE(angle->getEp1(), QPoint(60, 40));

    // This point is (15, -15) from the vertex at (90, 95), inside the sector and away from the
    // handles, so the whole angle moves by the pointer's travel of (10, 10).
    QVERIFY(press(QPoint(105, 80)));
    move(QPoint(115, 90));
    QCOMPARE(angle->getVertex(), QPoint(100, 105));
    QCOMPARE(angle->getEp2(), QPoint(200, 110));

    QVERIFY(!press(QPoint(300, 250)));
    // The rectangle spans just the vertex and the arm ends, now (100, 105), (70, 50) and (200,
    // 110); the label below the vertex is not counted. One pixel less on the right loses the
    // second end.
    QVERIFY(angle->isRectContainsObject(QRect(QPoint(70, 50), QPoint(200, 110))));
    QVERIFY(!angle->isRectContainsObject(QRect(QPoint(70, 50), QPoint(199, 110))));
}

void TestNvCvManipAngle::clipboardForms()
{
    NvCvAngle* source = createAngle(1, QPoint(100, 100), QPoint(100, 50), QPoint(150, 100));
    NvCvAngle* target = createAngle(2, QPoint(200, 200), QPoint(200, 150), QPoint(250, 200));
    // The source's first arm end runs from (100, 50) at frame 0 to (60, 60) at frame 10.
    QList<NvParamKeyframe> ends{NvParamKeyframe(0, QPoint(0, -50)), NvParamKeyframe(10, QPoint(-40, -40))};
    kit->stack->push(new CmdSetAnimation(TYPE, 1, EP1, ends));
    kit->stack->push(new CmdSwitchAnimation(TYPE, 1, true));

    tool->copyAnimKeyframes(source, source->getEp1());
    QCOMPARE(NvCvManipulator::theClipboardKeyframes.size(), 2);
    // The clipboard holds canvas points, not the stored offsets: vertex (100, 100) plus (-40, -40)
    // gives (60, 60). This lets a track be pasted on an angle with a different vertex.
    QCOMPARE(NvCvManipulator::theClipboardKeyframes.at(1).getValue().toPoint(), QPoint(60, 60));

    // Pasted on the target's first arm end, it moves only that end over the frames.
    const int before = kit->stack->count();
    tool->pasteAnimKeyframes(target, target->getEp1());
    QCOMPARE(kit->stack->text(before), QString("Setting animation"));
    QCOMPARE(kit->stack->command(before)->childCount(), 2);
    // The target's vertex is at (200, 200), so the pasted end has to be stored as (-140, -140) at
    // frame 10.
    QCOMPARE(storedPoint(2, POS, 10) + storedPoint(2, EP1, 10), QPoint(60, 60));
    QCOMPARE(storedPoint(2, POS, 10), QPoint(200, 200));
    QCOMPARE(storedPoint(2, EP2, 10), QPoint(50, 0));
    kit->stack->undo();

    // Pasted on the label, the track moves the vertex and both arm ends stay.
    tool->pasteAnimKeyframes(target, target->getLabelBox().center());
    QCOMPARE(kit->stack->command(before)->childCount(), 4);
    QCOMPARE(storedPoint(2, POS, 10), QPoint(60, 60));
    // With the vertex at (60, 60), the first arm's offset becomes (140, 90) at frame 10 to hold
    // its end at (200, 150). Moving the vertex therefore rewrites both arm tracks as well.
    QCOMPARE(storedPoint(2, POS, 10) + storedPoint(2, EP1, 10), QPoint(200, 150));
    QCOMPARE(storedPoint(2, POS, 10) + storedPoint(2, EP2, 10), QPoint(250, 200));
    kit->stack->undo();

    // An arm without a track empties the clipboard; copying the body takes the vertex's path.
    tool->copyAnimKeyframes(source, source->getEp2());
    QVERIFY(NvCvManipulator::theClipboardKeyframes.isEmpty());
    const int count = kit->stack->count();
    tool->pasteAnimKeyframes(target, target->getEp1());
    QCOMPARE(kit->stack->count(), count);
    QList<NvParamKeyframe> path{NvParamKeyframe(0, QPoint(100, 100)), NvParamKeyframe(10, QPoint(120, 100))};
    kit->stack->push(new CmdSetAnimation(TYPE, 1, POS, path));
    // The point is (10, -10) from the vertex, inside the sector but on no handle, and counts as
    // the body.
    tool->copyAnimKeyframes(source, QPoint(110, 90));
    QCOMPARE(NvCvManipulator::theClipboardKeyframes.size(), 2);
    QCOMPARE(NvCvManipulator::theClipboardKeyframes.at(1).getValue().toPoint(), QPoint(120, 100));
}

void TestNvCvManipAngle::drawsArcAndHeads()
{
    createAngle(1, QPoint(80, 150), QPoint(80, 40), QPoint(200, 150))->setDisplayValue("90.0" + QString(QChar(0xB0)));
    NvCvAngle* wide = createAngle(2, QPoint(300, 120), QPoint(380, 60), QPoint(240, 250));
    wide->setDisplayValue("229.8" + QString(QChar(0xB0)));
    kit->view->setCurrentTrack(wide, false);
    // In RGB32 the pixels read back as opaque, so they can be compared directly with
    // QColor::rgb().
    const QImage shot = kit->view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString path = QDir(QStringLiteral(CORVANTA_MANIPULATORS_DIR "/../..")).absoluteFilePath("angles.png");
    QVERIFY(shot.save(path));
    qInfo("screenshot: %s", qPrintable(path));

    // The arc of the right angle runs through the quarter between its arms, not the rest.
    const QRgb green = QColor(Qt::darkGreen).rgb();
    // Looks for the pen colour near a point 30.5 from the vertex (80, 150), subtracting the sine
    // because y grows downwards. For 45 degrees both parts round to 22, giving (102, 128). The 3
    // by 3 search allows for rounding and line placement.
    auto nearArc = [&](double degrees) {
        const double radians = degrees * M_PI / 180.0;
        const QPoint centre(80 + int(std::lround(30.5 * std::cos(radians))),
                            150 - int(std::lround(30.5 * std::sin(radians))));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (shot.pixel(centre + QPoint(dx, dy)) == green)
                    return true;
        return false;
    };
    // The arms point to 90 and 0 degrees, so 45 lies between them, while 135 and 225 would be
    // green only if the arc ran the long way round.
    QVERIFY(nearArc(45.0));
    QVERIFY(!nearArc(135.0));
    QVERIFY(!nearArc(225.0));
}

QTEST_MAIN(TestNvCvManipAngle)
#include "tst_NvCvManipAngle.moc"
