/*
 * Drives the region tool from libMeasureKit.so through a canvas view and checks what it leaves in
 * the kernel, the undo stack and the view. Input arrives as synthetic mouse and key events, as
 * commands pushed on the stack, as signals emitted by hand or as direct calls of the tool. One
 * kit, tool and kernel serve all tests; `init` supplies a blank image and selects the Pencil, and
 * `cleanup` empties stack, items and kernel, so that the first region of a test gets index 1. Most
 * checks compare kernel values, read with `stored`, with the canvas item returned by `item`.
 */
#include <QApplication>
#include <QDir>
#include <QGraphicsLineItem>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <QToolButton>

#include "CanvasToolPluginKit.h"
#include "NvAppSettings.h"
#include "NvCVSequence.h"
#include "NvCvManipRegion.h"
#include "NvCvRegion.h"
#include "NvFilterCommands.h"
#include "NvImage.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace {
// TYPE is the kernel's object type for regions. The other four are positions in a region's
// keyframe vector, so they must follow the parameter order that `registrationButtonsAndMenu` pins:
// "cl" is 3, "pts" 4, "nst" 5 and "pos" 6.
const int TYPE = 1103;
const int CL = 3;
const int PTS = 4;
const int NST = 5;
const int POS = 6;

// Reads one parameter of a stored region: from the default keyframes when `frame` is negative,
// else as it stands at that frame. A missing object, a short vector and a null keyframe all give
// an invalid QVariant, which later converts to an empty polygon or to point (0, 0).
QVariant stored(int index, int param, qint64 frame = -1)
{
    const NvKernelObjectData* data = NvTZKernelData::getInstance()->getObject(TYPE, index);
    if (!data)
        return QVariant();
    const NvParamKeyframeVector values = frame < 0 ? data->getDefaultKeyframes() : data->getKeyframesAt(frame);
    return values.size() > param && !values.at(param).isNull() ? values.at(param).getValue() : QVariant();
}

// An outline holds three points a node: handle, node point, handle. Repeating the point puts both
// handles on the node, which makes straight edges. Node n has its own point at index 3n + 1, so
// the second node of {10,10}, {60,10} is found at index 4.
QPolygon corners(const QList<QPoint>& nodes)
{
    QPolygon points;
    for (const QPoint& node : nodes)
        points << node << node << node;
    return points;
}
} // namespace

class TestNvCvManipRegion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void registrationButtonsAndMenu();
    void pencilClicksStoreOneCommandEach();
    void pencilDragAndShiftRubberLine_data();
    void pencilDragAndShiftRubberLine();
    void nodeCountChangePinsNeighbours();
    void deleteRemovesNodesOrRegion();
    void values_data();
    void values();
    void valuesDoNotDependOnPosition_data();
    void valuesDoNotDependOnPosition();
    void autoCreatedRegionMeasuresItsContour();
    void animation();
    void contoursAndCameraRescale();
    void storedOutlinesOfTheWrongShape();
    void screenshot();

private:
    // Test coordinates are scene coordinates, while mouse events need viewport coordinates.
    QPoint at(const QPoint& canvas) const { return kit->view->mapFromScene(QPointF(canvas)); }
    // `held` is the button state after the event, as Qt reports it: a release passes NoButton
    // here, a drag passes NoButton as `button` with the left button held, and a hover passes
    // NoButton for both. `sendEvent` delivers synchronously, so results can be checked on the next
    // line.
    void mouse(QEvent::Type type, const QPoint& canvas, Qt::MouseButton button = Qt::LeftButton,
               Qt::MouseButtons held = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF pos = at(canvas);
        QMouseEvent event(type, pos, kit->view->viewport()->mapToGlobal(pos), button, held, modifiers);
        QApplication::sendEvent(kit->view->viewport(), &event);
    }
    void click(const QPoint& canvas, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, canvas, Qt::LeftButton, Qt::LeftButton, modifiers);
        mouse(QEvent::MouseButtonRelease, canvas, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    // A closed region of corner nodes stored under `index`.
    void storeRegion(int index, const QPolygon& points, bool closed, const QPoint& pos);
    // The cast is unchecked, so `index` must belong to a region; an absent object stays a null
    // pointer.
    NvCvRegion* item(int index) { return static_cast<NvCvRegion*>(tool->getCvObject(index)); }

    CanvasToolPluginKit* kit = nullptr;
    NvCvManipRegion* tool = nullptr;
    NvTZKernelData* kernel = nullptr;
};

// The plugin has to be loaded before the canvas exists, and the canvas before the tool is created.
// When a check fails here, Qt Test runs none of the test functions, so they can use `kit` and
// `tool` without testing them again.
void TestNvCvManipRegion::initTestCase()
{
    kernel = NvTZKernelData::getInstance();
    kit = new CanvasToolPluginKit("libMeasureKit.so");
    QVERIFY2(kit->root(), qPrintable(kit->errorString()));
    kit->createCanvas(QSize(400, 300));
    tool = static_cast<NvCvManipRegion*>(kit->createTool("Region"));
    QVERIFY(tool && tool->isValid());
}

void TestNvCvManipRegion::cleanupTestCase()
{
    // The tool goes first, while the canvas and the kit that created it still exist.
    delete tool;
    kit->destroyCanvas();
    delete kit;
}

void TestNvCvManipRegion::init()
{
    kernel->setImage(new NvImage(400, 300, 3, nullptr));
    kernel->currentFrame = 0;
    // `contoursAndCameraRescale` expects this red as the colour of a region made from a contour.
    NvAppSettings::theGridColor = QColor(Qt::red);
    // The first click selects the tool with its Pen, the second switches to the Pencil, so a test
    // starts with the Pencil whatever its predecessor left checked.
    tool->getButton()->click();
    tool->getPencilButton()->click();
    QCOMPARE(kit->view->getCurrentTool(), tool);
}

void TestNvCvManipRegion::cleanup()
{
    // A test may stop in the middle of a drawing, with a rubber line on the canvas, so the tool is
    // told that the mouse has left before its objects are removed.
    QEvent leave(QEvent::Leave);
    tool->mouseLeaveEvent(&leave);
    kit->view->setCurrentTrack(nullptr, false);
    // Clearing an undo stack drops the commands without undoing them. The objects they created
    // survive this and have to be removed by the steps below.
    kit->stack->clear();
    // The removal slot is called by hand for 21 indices, whether or not an object exists there.
    // The tests use only 1 and 2; one that goes beyond 20 must raise the limit.
    for (int index = 0; index <= 20; ++index)
        tool->slotObjectRemovedInKernel(TYPE, index);
    kernel->clearObjects(false);
    // `nodeCountChangePinsNeighbours` sets this to 100, and the kernel outlives the test.
    kernel->mediaInfo.frameCount = 0;
}

// The region is made by an undoable command, so one `undo` takes it away again;
// `valuesDoNotDependOnPosition` relies on that. `points` are relative to `pos`: a point (0, 0)
// with `pos` (20, 20) lies at (20, 20) on the canvas.
void TestNvCvManipRegion::storeRegion(int index, const QPolygon& points, bool closed, const QPoint& pos)
{
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    NvParamKeyframeVector values = descr->createKeyframeVector();
    // Frame number -1 marks these as default values, the ones `stored` reads when no frame is
    // given.
    values[0] = NvParamKeyframe(-1, true);
    values[1] = NvParamKeyframe(-1, QColor(Qt::blue));
    values[2] = NvParamKeyframe(-1, QString());
    values[CL] = NvParamKeyframe(-1, closed);
    values[PTS] = NvParamKeyframe(-1, points);
    // One state for each whole node; the integer division ignores leftover points, so 7 points get
    // 2 states.
    values[NST] = NvParamKeyframe(-1, NvNodeStateCodec::toBytes(QList<NvNodeState>(points.size() / 3)));
    values[POS] = NvParamKeyframe(-1, pos);
    kit->stack->push(new CmdCreateObject(TYPE, index, new NvKernelObjectData(values, descr->getKeyframeTypes(), 0)));
}

void TestNvCvManipRegion::registrationButtonsAndMenu()
{
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    QVERIFY(descr);
    // The order matters as much as the names, because the keyframe vectors are filled and read by
    // position.
    const QList<QPair<QString, int>> expected{{"vis", QMetaType::Bool},     {"col", QMetaType::QColor},
                                              {"dispv", QMetaType::QString}, {"cl", QMetaType::Bool},
                                              {"pts", QMetaType::QPolygon},  {"nst", QMetaType::QByteArray},
                                              {"pos", QMetaType::QPoint}};
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(descr->getParamName(i), expected.at(i).first);
        QCOMPARE(int(descr->params.value(expected.at(i).first).type), expected.at(i).second);
    }
    // Listed in the order of `expected`: "pts" and "pos" share one keyframe type, "nst" has its
    // own, and the first four have a third.
    const QList<int> keyframeTypes{2, 2, 2, 2, 0, 1, 0};
    for (int i = 0; i < keyframeTypes.size(); ++i)
        QCOMPARE(int(descr->params.value(expected.at(i).first).keyframeType), keyframeTypes.at(i));
    QCOMPARE(tool->getCvObjectFlags(nullptr), 988);
    QCOMPARE(tool->getObjectTypeNames(), QStringList{"Region"});
    QStringList units;
    // Without any names the result is still one invalid value with one empty unit, not two empty
    // lists, and the null object is accepted.
    QCOMPARE(tool->getValues(QStringList(), nullptr, units), QList<QVariant>{QVariant()});
    QCOMPARE(units, QStringList{QString()});
    QCOMPARE(tool->getAnimatedValueNames(),
             QStringList({"Position", "Way dist.", "Width", "Height", "Length/Perim.", "Area"}));

    QToolButton* pencil = tool->getPencilButton();
    QCOMPARE(pencil->size(), QSize(35, 35));
    QCOMPARE(pencil->objectName(), QString("manipulator button"));
    QVERIFY(pencil->isChecked());
    QVERIFY(!tool->getButton()->isChecked());
    // The hot spot shows which cursor is active: (11, 8) for the Pencil here, (15, 6) for the Pen
    // further down.
    QCOMPARE(tool->getCursor().hotSpot(), QPoint(11, 8));

    const QList<QAction*> actions = tool->getOptionMenu()->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions.at(0)->text(), QString("Smooth"));
    QCOMPARE(actions.at(1)->text(), QString("Auto Shape"));
    QCOMPARE(actions.at(1)->data().toInt(), 1);
    QVERIFY(!actions.at(1)->isEnabled());
    // Choosing an option from the Pen tool selects the Pencil and enables Auto Shape.
    tool->getButton()->click();
    QCOMPARE(tool->getCursor().hotSpot(), QPoint(15, 6));
    actions.at(0)->trigger();
    QVERIFY(actions.at(0)->isChecked());
    QVERIFY(actions.at(1)->isEnabled());
    QVERIFY(pencil->isChecked());
    QVERIFY(!tool->getButton()->isChecked());
    // The second trigger unchecks Smooth, and Auto Shape is disabled with it.
    actions.at(0)->trigger();
    QVERIFY(!actions.at(1)->isEnabled());

    // The node states keep only their coupling: three bytes a node.
    QCOMPARE(NvNodeStateCodec::toBytes(QList<NvNodeState>(3)), QByteArray::fromHex("FF0001FF0001FF0001"));
}

void TestNvCvManipRegion::pencilClicksStoreOneCommandEach()
{
    click(QPoint(50, 50));
    QCOMPARE(kit->stack->text(0), QString("Create object"));
    // Later counts are relative to this one, so the test doesn't depend on how many commands the
    // first click pushes.
    const int afterFirst = kit->stack->count();
    NvCvRegion* region = item(1);
    QVERIFY(region);
    QCOMPARE(kit->view->getCurrentObject(), region);
    QVERIFY(tool->getRubberLine());
    QCOMPARE(kit->view->getMouseGrabber(), tool);

    // Each further click must cost exactly one undo step, although it changes points, node states
    // and position together.
    for (const QPoint& point : {QPoint(150, 50), QPoint(150, 150)}) {
        const int before = kit->stack->count();
        click(point);
        QCOMPARE(kit->stack->count(), before + 1);
        QCOMPARE(kit->stack->text(before), QString("Change object"));
    }
    QVERIFY(kit->stack->count() <= afterFirst + 2);
    QCOMPARE(region->nodeCount(), 3);
    // Three nodes give 3 x 3 = 9 points, and the states also take 9 bytes, at three bytes a node.
    QCOMPARE(stored(1, PTS).value<QPolygon>().size(), 9);
    QCOMPARE(stored(1, NST).toByteArray().size(), 9);
    // "pos" is the centre of gravity; the points are stored relative to it.
    const QPoint pos = stored(1, POS).toPoint();
    // Index 1 is the node point of node 0. Adding `pos` must restore the clicked pixel exactly, so
    // rounding the centre may not shift the outline.
    QCOMPARE(stored(1, PTS).value<QPolygon>().at(1) + pos, QPoint(50, 50));

    // A kernel change removes the rubber line and the grab; a Shift press then takes the press point.
    tool->slotObjectChangedInKernel(TYPE, 1, kernel->getObject(TYPE, 1));
    QVERIFY(!tool->getRubberLine());
    QVERIFY(!kit->view->getMouseGrabber());
    click(QPoint(60, 140), Qt::ShiftModifier);
    QCOMPARE(region->nodeCount(), 4);
    QCOMPARE(region->getNode(3).at(1), QPoint(60, 140));

    // A right press closes the outline and ends the drawing.
    mouse(QEvent::MouseButtonPress, QPoint(100, 120), Qt::RightButton, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, QPoint(100, 120), Qt::RightButton, Qt::NoButton);
    QVERIFY(region->closed);
    QVERIFY(stored(1, CL).toBool());
    QVERIFY(!tool->getRubberLine());
    // The right press at (100, 120) adds no node of its own; the four clicked ones remain.
    QCOMPARE(region->nodeCount(), 4);
}

void TestNvCvManipRegion::pencilDragAndShiftRubberLine_data()
{
    // Both columns are offsets from the last node. The direction snaps to the nearest multiple of
    // 45 degrees and the larger component is kept: (10, 3) lies at about 17 degrees and becomes
    // (10, 0), while (10, 9) lies at about 42 degrees and becomes (10, 10).
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QPoint>("end");
    QTest::newRow("near horizontal") << QPoint(10, 3) << QPoint(10, 0);
    QTest::newRow("near the diagonal") << QPoint(10, 9) << QPoint(10, 10);
}

void TestNvCvManipRegion::pencilDragAndShiftRubberLine()
{
    const QPoint start(100, 100);
    mouse(QEvent::MouseButtonPress, start);
    // Moves of 5 pixels add nothing; 6 pixels add a node.
    mouse(QEvent::MouseMove, start + QPoint(5, 0), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(item(1)->nodeCount(), 1);
    mouse(QEvent::MouseMove, start + QPoint(6, 0), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(item(1)->nodeCount(), 2);
    const QPoint lastNode = start + QPoint(6, 0);
    mouse(QEvent::MouseButtonRelease, lastNode, Qt::LeftButton, Qt::NoButton);
    QVERIFY(tool->getRubberLine());

    QFETCH(QPoint, pointer);
    // No button is held here, so this is a hover: it moves the rubber line and adds no node.
    mouse(QEvent::MouseMove, lastNode + pointer, Qt::NoButton, Qt::NoButton, Qt::ShiftModifier);
    QTEST(tool->getRubberLine()->line().p2().toPoint() - lastNode, "end");
    QCOMPARE(tool->getRubberLine()->line().p1().toPoint(), lastNode);
    // A Shift press puts the vertex on the snapped line.
    mouse(QEvent::MouseButtonPress, lastNode + pointer, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    QFETCH(QPoint, end);
    // The press and the drag made nodes 0 and 1, so the Shift press makes node 2. For the first
    // row it lies at (106, 100) + (10, 0) = (116, 100), not under the pointer at (116, 103).
    QCOMPARE(item(1)->getNode(2).at(1), QPoint(106, 100) + end);
}

// Adding a node at frame 10 of an animated region must alter that frame only. The outline with
// three nodes (9 points) is stored at 10, and the old one with two nodes (6 points) is stored at 9
// and 11, so the neighbouring frames keep their node count.
void TestNvCvManipRegion::nodeCountChangePinsNeighbours()
{
    // The media must be long enough to contain frames 9 to 11.
    kernel->mediaInfo.frameCount = 100;
    click(QPoint(50, 50));
    click(QPoint(150, 50));
    kit->stack->push(new CmdSwitchAnimation(TYPE, 1, true));
    QVERIFY(kernel->getObject(TYPE, 1)->animated);
    // Taken before the third node is added, for comparison with what frame 9 holds afterwards.
    const QPolygon old = stored(1, PTS, 0).value<QPolygon>();

    kernel->currentFrame = 10;
    click(QPoint(150, 150));
    const NvKernelObjectData* data = kernel->getObject(TYPE, 1);
    QCOMPARE(data->getKeyframedFrames(), QList<qint64>({9, 10, 11}));
    QCOMPARE(stored(1, PTS, 9).value<QPolygon>(), old);
    QCOMPARE(stored(1, PTS, 11).value<QPolygon>().size(), 6);
    QCOMPARE(stored(1, PTS, 10).value<QPolygon>().size(), 9);
    // Nodes clicked with the Pencil are stored as FF0002, whereas a default NvNodeState encodes as
    // FF0001.
    QCOMPARE(stored(1, NST, 9).toByteArray(), QByteArray::fromHex("FF0002FF0002"));

    // At frame 0 nothing is pinned.
    kernel->currentFrame = 0;
    click(QPoint(60, 150));
    // Only the edited frame 0 joins the list; frame 1 gets no keyframe with the old outline.
    QCOMPARE(kernel->getObject(TYPE, 1)->getKeyframedFrames(), QList<qint64>({0, 9, 10, 11}));
}

// Delete works on two levels: with a node selected it removes that node and keeps the region, with
// none selected it removes the region from canvas and kernel.
void TestNvCvManipRegion::deleteRemovesNodesOrRegion()
{
    storeRegion(1, corners({{10, 10}, {60, 10}, {60, 60}}), true, QPoint(0, 0));
    NvCvRegion* region = item(1);
    QVERIFY(region);
    // The region has to be the current object for the key press in the view to reach it.
    kit->view->setCurrentTrack(region, false);
    region->setNodeSelected(1, true);
    QTest::keyClick(kit->view->viewport(), Qt::Key_Delete);
    // The same pointer shows that the item was updated in place, not replaced.
    QCOMPARE(item(1), region);
    QCOMPARE(region->nodeCount(), 2);
    QCOMPARE(stored(1, PTS).value<QPolygon>().size(), 6);

    kit->view->setCurrentTrack(region, false);
    // A node still selected would make the next Delete take that node instead of the region.
    region->deselectAllNodes(-1);
    QTest::keyClick(kit->view->viewport(), Qt::Key_Delete);
    QVERIFY(!item(1));
    QVERIFY(!kernel->getObject(TYPE, 1));
}

void TestNvCvManipRegion::values_data()
{
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QList<double>>("expected");
    // Corners at 0 and 9 span 10 pixels when both ends count, hence width and height 10. Perimeter
    // and area use the distance between corners: 4 x 9 = 36 and 9 x 9 = 81.
    QTest::newRow("closed square") << true << QList<double>{10, 10, 36, 81, 0, 0};
    // Without the closing edge three sides remain, 3 x 9 = 27, and the values that need an
    // enclosed area are 0.
    QTest::newRow("open") << false << QList<double>{0, 0, 27, 0, 0, 0};
}

void TestNvCvManipRegion::values()
{
    QFETCH(bool, closed);
    storeRegion(1, corners({{0, 0}, {9, 0}, {9, 9}, {0, 9}}), closed, QPoint(20, 20));
    // The order must match the `expected` lists, which are compared by index.
    const QStringList names{"Width", "Height", "Length/Perim.", "Area", "Avg. lightness", "Avg. saturation"};
    QStringList units;
    const QList<QVariant> result = tool->getValues(names, kernel->getObject(TYPE, 1), units);
    QFETCH(QList<double>, expected);
    QCOMPARE(result.size(), 6);
    for (int i = 0; i < 6; ++i)
        QVERIFY2(std::fabs(result.at(i).toDouble() - expected.at(i)) < 0.01,
                 qPrintable(names.at(i) + ": " + result.at(i).toString()));
    QCOMPARE(units.at(4), QString("%"));
    // 0xB2 is the superscript two, so the area has to come with a square unit.
    QVERIFY(units.at(3).endsWith(QChar(0xB2)));

    // On a grey image the two averages agree and follow the grey level.
    NvImage* grey = new NvImage(400, 300, 3, nullptr);
    grey->fillColor(128, 128, 128, false);
    // The region stays as it is; only the image beneath it changes, so new averages show that they
    // are computed from the current image.
    kernel->setImage(grey);
    const QList<QVariant> averages =
        tool->getValues({"Avg. lightness", "Avg. saturation"}, kernel->getObject(TYPE, 1), units);
    if (closed) {
        // Lightness is a percentage of 255: 128 / 2.55 is about 50.2. A pure grey has no
        // saturation, which is why the second value is exactly 0.
        QVERIFY(std::fabs(averages.at(0).toDouble() - 128 / 2.55) < 0.5);
        QCOMPARE(averages.at(1).toDouble(), 0.0);
    } else {
        // An open outline encloses no pixels, so its average stays 0 on the grey image too.
        QCOMPARE(averages.at(0).toDouble(), 0.0);
    }
}

void TestNvCvManipRegion::valuesDoNotDependOnPosition_data()
{
    QTest::addColumn<QRect>("box");
    QTest::addColumn<QList<double>>("expected");
    QTest::newRow("corner square") << QRect(QPoint(0, 0), QPoint(9, 9)) << QList<double>{10, 10, 36, 81};
    // QRect built from two points includes both, so (3, 7) to (62, 46) is 60 x 40. The perimeter
    // is 2 x (59 + 39) = 196 and the area 59 x 39 = 2301.
    QTest::newRow("60 x 40") << QRect(QPoint(3, 7), QPoint(62, 46)) << QList<double>{60, 40, 196, 2301};
}

// The tools store an outline relative to its position, so that the outline's coordinates change
// sign with it: the values must not.
void TestNvCvManipRegion::valuesDoNotDependOnPosition()
{
    QFETCH(QRect, box);
    QFETCH(QList<double>, expected);
    const QStringList names{"Width", "Height", "Length/Perim.", "Area"};
    for (int p = -60; p <= 60; ++p) {
        // The second position runs along the other diagonal, which gives x and y opposite signs
        // for most p, such as (-60, 64).
        for (const QPoint pos : {QPoint(p, p), QPoint(p, 4 - p)}) {
            // Shifting the box by -pos keeps it at the same canvas place for every `pos`. With the
            // corner square and `pos` (5, 5) the stored corners run from (-5, -5) to (4, 4), on
            // both sides of zero.
            const QRect relative = box.translated(-pos);
            storeRegion(
                1, corners({relative.topLeft(), relative.topRight(), relative.bottomRight(), relative.bottomLeft()}),
                true, pos);
            QStringList units;
            const QList<QVariant> result = tool->getValues(names, kernel->getObject(TYPE, 1), units);
            for (int i = 0; i < names.size(); ++i)
                QVERIFY2(std::fabs(result.at(i).toDouble() - expected.at(i)) < 1e-9,
                         qPrintable(QString("pos (%1, %2) %3: %4")
                                        .arg(pos.x())
                                        .arg(pos.y())
                                        .arg(names.at(i), result.at(i).toString())));
            // Removes the region so that the next round can create index 1 again.
            kit->stack->undo();
        }
    }
}

void TestNvCvManipRegion::autoCreatedRegionMeasuresItsContour()
{
    NvCVSequence contour(4, 8);
    // The contour's points are relative to this origin, so its first point lies at (100, 50) on
    // the canvas.
    contour.originX = 100;
    contour.originY = 50;
    const QList<QPoint> points{{0, 0}, {59, 0}, {59, 39}, {0, 39}};
    for (int i = 0; i < 4; ++i)
        contour.putPoint(i, points.at(i).x(), points.at(i).y());
    // The centre is set by hand, in the same relative coordinates as the points.
    contour.cog = QPoint(30, 20);
    QCOMPARE(tool->createObjectFromContour(contour, QString()), 1);
    QStringList units;
    const QList<QVariant> area = tool->getValues({"Area"}, kernel->getObject(TYPE, 1), units);
    // Compared without tolerance: turning the contour into a region may not change its area at
    // all.
    QCOMPARE(area.at(0).toDouble(), contour.calculateArea());
}

void TestNvCvManipRegion::animation()
{
    storeRegion(1, corners({{0, 0}, {9, 0}, {9, 9}}), true, QPoint(0, 0));
    kit->stack->push(new CmdSwitchAnimation(TYPE, 1, true));
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    // From (0, 0) to (30, 40) is 50, and on to (30, 0) another 40. "Way dist." adds the steps up
    // to 0, 50, 90, while "Position" is the straight distance, 0, 50, 30. Since the first key is
    // (0, 0), distance from the start and from the canvas origin are the same here.
    const QList<QPair<qint64, QPoint>> keys{{0, {0, 0}}, {10, {30, 40}}, {20, {30, 0}}};
    for (const auto& key : keys) {
        NvParamKeyframeVector vector = descr->createKeyframeVector();
        // Only "pos" is set in the vector; the outline stored with the region is not given again.
        descr->setValue(vector, "pos", key.second);
        vector.setFrameNumber(key.first);
        kit->stack->push(new CmdChangeObject(TYPE, 1, vector, false));
    }
    QString unit;
    QList<double> position, way;
    for (const NvParamKeyframe& keyframe : tool->getAnimation("Position", 1, unit))
        position << keyframe.getValue().toDouble();
    for (const NvParamKeyframe& keyframe : tool->getAnimation("Way dist.", 1, unit))
        way << keyframe.getValue().toDouble();
    QCOMPARE(position, QList<double>({0, 50, 30}));
    QCOMPARE(way, QList<double>({0, 50, 90}));
    // An unknown name is no error: it yields no keyframes and leaves the unit empty.
    QVERIFY(tool->getAnimation("Nope", 1, unit).isEmpty());
    QVERIFY(unit.isEmpty());
}

void TestNvCvManipRegion::contoursAndCameraRescale()
{
    NvCVSequence contour(4, 8);
    contour.originX = 100;
    contour.originY = 50;
    const QList<QPoint> points{{0, 0}, {20, 0}, {20, 10}, {0, 10}};
    for (int i = 0; i < 4; ++i)
        contour.putPoint(i, points.at(i).x(), points.at(i).y());
    contour.cog = QPoint(10, 5);
    NvCvManipulator::theLastUsedValueName = "Area";
    const int index = tool->createObjectFromContour(contour, QString());
    QCOMPARE(index, 1);
    const QPolygon pts = stored(1, PTS).value<QPolygon>();
    QCOMPARE(pts.size(), 12);
    // Points are stored relative to the centre: (0, 0) - (10, 5) = (-10, -5). Index 2, the other
    // handle of the same node, is equal, so contour points become corner nodes.
    QCOMPARE(pts.at(0), QPoint(-10, -5));
    QCOMPARE(pts.at(2), QPoint(-10, -5));
    QCOMPARE(stored(1, NST).toByteArray(), QByteArray::fromHex("FF0001FF0001FF0001FF0001"));
    QVERIFY(stored(1, CL).toBool());
    QCOMPARE(stored(1, 1).value<QColor>(), QColor(Qt::red));
    QCOMPARE(kit->view->getCurrentObject(), item(1));
    QVERIFY(item(1)->closed);
    // Here centre and origin are added back: (-10, -5) + (10, 5) + (100, 50) = (100, 50).
    QCOMPARE(item(1)->getNode(0).at(1), QPoint(100, 50));
    // The name is static and would otherwise carry over into the following tests.
    NvCvManipulator::theLastUsedValueName.clear();

    storeRegion(2, corners({{3, 5}}), true, QPoint(3, 5));
    Q_EMIT NvTZSignalCenter::getInstance()->signalCurrentResChangedByCamera(QSize(640, 480), QSize(320, 240));
    // Halving the resolution turns (3, 5) into (1.5, 2.5), which rounds up to (2, 3). Points and
    // position are scaled and rounded separately.
    QCOMPARE(stored(2, PTS).value<QPolygon>().at(1), QPoint(2, 3));
    QCOMPARE(stored(2, POS).toPoint(), QPoint(2, 3));
}

void TestNvCvManipRegion::storedOutlinesOfTheWrongShape()
{
    // Points beyond the last whole node are dropped, and every node gets a state.
    QPolygon ragged = corners({{10, 10}, {60, 10}});
    // This seventh point starts a third node that has no node point: 7 / 3 leaves 2 whole nodes.
    ragged << QPoint(99, 99);
    storeRegion(1, ragged, true, QPoint(0, 0));
    QCOMPARE(item(1)->nodeCount(), 2);
    QCOMPARE(item(1)->nodeStates.size(), 2);

    // A region without nodes is kept as stored, is never hit and writes nothing.
    storeRegion(2, QPolygon(), true, QPoint(0, 0));
    NvCvRegion* empty = item(2);
    QVERIFY(empty);
    QCOMPARE(empty->nodeCount(), 0);
    int segment = 0;
    QVERIFY(!empty->isPointOnObject(QPoint(0, 0), segment, 4));
    const int before = kit->stack->count();
    // The change signal is emitted by hand; an unchanged command count shows that the tool stored
    // nothing in response.
    Q_EMIT kit->view->signalCanvasObjectChanged(empty);
    QCOMPARE(kit->stack->count(), before);
    QCOMPARE(stored(2, PTS).value<QPolygon>(), QPolygon());
}

// Produces a picture of a drawing in progress beside the option menu, for viewing by eye. The only
// checks are that the rubber line exists and that the file could be saved.
void TestNvCvManipRegion::screenshot()
{
    click(QPoint(80, 200));
    click(QPoint(160, 60));
    click(QPoint(280, 120));
    mouse(QEvent::MouseMove, QPoint(300, 230), Qt::NoButton, Qt::NoButton);
    QVERIFY(tool->getRubberLine());
    QImage view = kit->view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QMenu* menu = tool->getOptionMenu();
    menu->adjustSize();
    const QImage menuShot = menu->grab().toImage();
    // View and menu stand side by side with a gap of 10 pixels; the taller one sets the height.
    QImage sheet(view.width() + menuShot.width() + 10, std::max(view.height(), menuShot.height()),
                 QImage::Format_RGB32);
    sheet.fill(Qt::lightGray);
    QPainter painter(&sheet);
    painter.drawImage(0, 0, view);
    painter.drawImage(view.width() + 10, 0, menuShot);
    painter.end();
    // The directory macro has to be a string literal supplied by the build, since it is joined to
    // "/../.." at compile time.
    const QString path = QDir(QStringLiteral(CORVANTA_MANIPULATORS_DIR "/../..")).absoluteFilePath("region-tool.png");
    QVERIFY(sheet.save(path));
    qInfo("screenshot: %s", qPrintable(path));
}

// The class with Q_OBJECT is defined in this source file, so its moc output must be included below
// it.
QTEST_MAIN(TestNvCvManipRegion)
#include "tst_NvCvManipRegion.moc"
