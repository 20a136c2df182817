/*
 * Loads libMeasureKit.so through CanvasToolPluginKit and tests its "Distance" tool with mouse
 * events, undo commands and kernel signals. A distance is stored as its middle, "pos", and the
 * vector from there to its end, "ep": the end is pos + ep and the start pos - ep. Edits reach the
 * kernel as commands and come back to the items as signals, so tests compare undo stack, stored
 * points and item. Calibration, current frame, zoom and the static values of NvCvManipulator are
 * shared between tests, so init() resets them before each one and cleanup() empties items and
 * store.
 */
#include <QApplication>
#include <QDomDocument>
#include <QFontMetrics>
#include <QGraphicsScene>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <cmath>

#include "CanvasToolPluginKit.h"
#include "NvAppSettings.h"
#include "NvCvDistance.h"
#include "NvFilterCommands.h"
#include "NvImage.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace {
// The type the plugin has to register; items on the scene report it as QGraphicsItem::UserType +
// TYPE.
const int TYPE = 1102;
// Positions in the keyframe vector, matching the table in registration(). They index stored
// vectors directly, so both places change together.
const int POS = 3;
const int EP = 4;

// A missing object gives (-999, -999), a point that no test expects, so the comparison fails
// instead of crashing. A frame of -1 reads the default value even when the object is animated; a
// frame number reads the animation there.
QPoint storedPoint(int index, int param, qint64 frame = -1)
{
    const NvKernelObjectData* data = NvTZKernelData::getInstance()->getObject(TYPE, index);
    return data ? data->getKeyframe(unsigned(param), frame).getValue().toPoint() : QPoint(-999, -999);
}
} // namespace

class TestNvCvManipDist : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these in declared order, with init() and cleanup() around each function and
    // each row of its _data partner.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void registration();
    void clickStoresAPointWithFiniteArea();
    void indicesAndUndoFollowTheTable();
    void shiftDragCreation_data();
    void shiftDragCreation();
    void mirroringSignals();
    void editsThroughThePointerTool();
    void headsAndZoom_data();
    void headsAndZoom();
    void values_data();
    void values();
    void valuesOfNothing();
    void labelShowsNameAndValue();
    void labelBoxFollowsZoomAndText();
    void itemDrags();
    void frameDisplay();
    void cameraRescale_data();
    void cameraRescale();
    void loading();
    void clipboardMovesOneEnd();
    void drawsHeadsAndTurnedLabels();

private:
    NvCvDistance* createDistance(int index, const QPoint& start, const QPoint& end);
    // Null when the index has no item. Tests look an item up again after undo and redo, because a
    // removed item is not kept and a new one takes its place.
    NvCvDistance* item(int index) { return static_cast<NvCvDistance*>(tool->getCvObject(index)); }
    void setCalibration(double frameWidth, const QString& unit);
    // A press, moves and a release on the view port, at zoom 1 in canvas coordinates.
    void drag(const QPoint& from, const QList<QPoint>& path, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // kit and tool last for the whole run and are deleted in cleanupTestCase(); kernel is the
    // shared instance and is not owned here.
    CanvasToolPluginKit* kit = nullptr;
    NvCvManipulator* tool = nullptr;
    NvTZKernelData* kernel = nullptr;
};

void TestNvCvManipDist::initTestCase()
{
    kernel = NvTZKernelData::getInstance();
    kit = new CanvasToolPluginKit("libMeasureKit.so");
    // Without the plugin's root there is neither canvas nor tool; the macro leaves here with the
    // loader's message.
    QVERIFY2(kit->root(), qPrintable(kit->errorString()));
    kit->createCanvas(QSize(400, 300));
    tool = kit->createTool("Distance");
    QVERIFY(tool && tool->isValid());
    // Clicking the button makes the tool current, and the view passes mouse events on to the
    // current tool.
    tool->getButton()->click();
    QCOMPARE(kit->view->getCurrentTool(), tool);
}

void TestNvCvManipDist::cleanupTestCase()
{
    // The tool is deleted while its canvas still exists, and the kit that made both goes last.
    delete tool;
    kit->destroyCanvas();
    delete kit;
}

void TestNvCvManipDist::init()
{
    // A new image also drops the region of interest that clickStoresAPointWithFiniteArea() sets,
    // which would shift the stored points of later tests. Its width of 400 is what calibrated
    // values are scaled by.
    kernel->setImage(new NvImage(400, 300, 3, nullptr));
    kernel->currentFrame = 0;
    kernel->calibrations.clear();
    kernel->currentCalibration.clear();
    // A name left here would become the display value of the next distance drawn with the mouse.
    NvCvManipulator::theLastUsedValueName.clear();
    // frameDisplay() leaves this set, and with it a stopped frame rebuilds still objects too.
    NvCvManipulator::theCurrentViewAnimated = false;
    kit->view->setWorldMatrix(QTransform());
}

void TestNvCvManipDist::cleanup()
{
    // Clearing the stack undoes nothing: items and stored objects stay behind and are removed in
    // the two steps below.
    kit->stack->clear();
    // The limit has to stay above the highest index that a test makes, or an item would remain on
    // the canvas.
    for (int index = 0; index <= 20; ++index)
        tool->slotObjectRemovedInKernel(TYPE, index);
    kernel->clearObjects(false);
}

NvCvDistance* TestNvCvManipDist::createDistance(int index, const QPoint& start, const QPoint& end)
{
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    NvParamKeyframeVector values = descr->createKeyframeVector();
    // Dividing a QPoint rounds, so both ends come back exactly only when start + end is even in x
    // and y. For example (0, 0)-(3, 0) becomes middle (2, 0) and vector (1, 0), which starts at
    // (1, 0); choose test lines accordingly.
    const QPoint middle((start + end) / 2);
    descr->setValue(values, "vis", true);
    descr->setValue(values, "col", QColor(Qt::blue));
    descr->setValue(values, "dispv", QString());
    descr->setValue(values, "pos", middle);
    descr->setValue(values, "ep", end - middle);
    // push() runs the command immediately, so the tool has made the item before it is looked up.
    kit->stack->push(new CmdCreateObject(TYPE, index, new NvKernelObjectData(values, descr->getKeyframeTypes(), 0)));
    return item(index);
}

// Changes the kernel's data without a signal. Call it before an item is made, or emit
// signalCalibrationChanged afterwards as mirroringSignals() does, or existing items keep their old
// scale.
void TestNvCvManipDist::setCalibration(double frameWidth, const QString& unit)
{
    NvCalibData calibration;
    calibration.frameWidth = frameWidth;
    calibration.unit = unit;
    kernel->calibrations.insert("cal", calibration);
    kernel->currentCalibration = "cal";
}

void TestNvCvManipDist::drag(const QPoint& from, const QList<QPoint>& path, Qt::KeyboardModifiers modifiers)
{
    QWidget* port = kit->view->viewport();
    QTest::mousePress(port, Qt::LeftButton, modifiers, from);
    // An empty path gives a click. mouseEvent() is used because QTest::mouseMove() has no argument
    // for the modifiers, which Shift-drags need.
    for (const QPoint& point : path)
        QTest::mouseEvent(QTest::MouseMove, port, Qt::NoButton, modifiers, point);
    QTest::mouseRelease(port, Qt::LeftButton, modifiers, path.isEmpty() ? from : path.last());
}

void TestNvCvManipDist::registration()
{
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    QVERIFY(descr);
    QCOMPARE(kernel->getCvManipulator(TYPE), tool);
    QCOMPARE(descr->paramCount, 5);
    // The row number is also the expected index of the parameter. The last two are interpolated,
    // so middle and end vector both run smoothly between keyframes.
    const QList<std::tuple<QString, QMetaType::Type, ParamDescr::KeyframeType>> expected{
        {"vis", QMetaType::Bool, ParamDescr::KF_CONSTANT},
        {"col", QMetaType::QColor, ParamDescr::KF_CONSTANT},
        {"dispv", QMetaType::QString, ParamDescr::KF_CONSTANT},
        {"pos", QMetaType::QPoint, ParamDescr::KF_INTERPOLATED},
        {"ep", QMetaType::QPoint, ParamDescr::KF_INTERPOLATED}};
    for (qsizetype i = 0; i < expected.size(); ++i) {
        ParamDescr param;
        QVERIFY(descr->getParamDescr(std::get<0>(expected[i]), param));
        QCOMPARE(param.index, unsigned(i));
        QCOMPARE(param.type, std::get<1>(expected[i]));
        QCOMPARE(param.keyframeType, std::get<2>(expected[i]));
    }

    QCOMPARE(tool->getCvObjectFlags(nullptr), 732);
    QCOMPARE(tool->getAnimatedValueNames(), QStringList({"Distance", "DX", "DY", "Angle"}));
    QCOMPARE(tool->getObjectTypeNames(), QStringList{"Distance"});
    // The name depends on the type alone; there is no object 7 here.
    QCOMPARE(tool->getObjectName(7), QString("Distance"));
    QToolButton* button = tool->getButton();
    QCOMPARE(button->toolTip(), QString("Distance tool"));
    QCOMPARE(button->whatsThis(), QString("Tool for measuring distances on the image view"));
    QVERIFY(button->autoRaise());
    QVERIFY(!button->icon().isNull());
    QVERIFY(!tool->getIconSet("anything").pixmap(32, 32).isNull());
    QCOMPARE(tool->getCursor().hotSpot(), QPoint(7, 24));
    QVERIFY(!tool->getCursor().pixmap().isNull());
    // The view port shows the cursor of the current tool, which initTestCase() chose.
    QCOMPARE(kit->view->viewport()->cursor().hotSpot(), QPoint(7, 24));

    // A second distance tool cannot own the type: it stays with its bare button.
    NvCvManipulator* second = nullptr;
    QVERIFY(kit->root()->createManipulator("Distance", &second, nullptr));
    second->initManipulator(kit->toolBar);
    QVERIFY(!second->isValid());
    QVERIFY(second->getButton()->toolTip().isEmpty());
    // Later tests go on with the first tool, so deleting this one must not take the type away from
    // it.
    delete second;
}

void TestNvCvManipDist::clickStoresAPointWithFiniteArea()
{
    // The stored point is an image position: the region starts at (30, 20), so a click at (100,
    // 80) is stored as (130, 100), while the item keeps canvas coordinates.
    kernel->image->setQRoi(QRect(30, 20, 300, 200));
    NvCvManipulator::theLastUsedValueName = "Angle";
    drag(QPoint(100, 80), {});
    QCOMPARE(kit->stack->count(), 1);
    QCOMPARE(kit->stack->text(0), QString("Create object"));
    QCOMPARE(storedPoint(1, POS), QPoint(130, 100));
    QCOMPARE(storedPoint(1, EP), QPoint(0, 0));
    const NvParamKeyframeVector stored = kernel->getObject(TYPE, 1)->getDefaultKeyframes();
    QCOMPARE(stored.at(0).getValue().toBool(), true);
    QCOMPARE(stored.at(1).getValue().value<QColor>(), NvAppSettings::theGridColor);
    // Creation stores the last used value name, and the item then shows that value.
    QCOMPARE(stored.at(2).getValue().toString(), QString("Angle"));

    NvCvDistance* point = item(1);
    QVERIFY(point);
    QCOMPARE(point->name, QString("1"));
    QCOMPARE(kit->view->getCurrentObject(), point);
    QVERIFY(point->isActive() && point->isVisible());
    QCOMPARE(point->startPoint(), QPoint(100, 80));
    QCOMPARE(point->endPoint(), QPoint(100, 80));
    // A point's angle is 0, and its area is its label and its grab square, finite and indexed.
    QCOMPARE(point->displayValue, QString("0.00") + QChar(0xB0));
    const QRect area = point->areaPoints().boundingRect();
    QVERIFY(area.contains(point->getLabelBox()));
    // The grab square reaches 4 to each side of the point. Without it a line of no length would
    // have no area of its own to press.
    QVERIFY(area.contains(QRect(96, 76, 8, 8)));
    const QRectF bounds = point->boundingRect();
    QVERIFY(std::isfinite(bounds.width()) && bounds.width() > 0 && bounds.height() > 0);
    // The scene finds items through their bounding rectangle, so one that is not finite would make
    // the point impossible to find.
    QVERIFY(kit->scene->items(QPointF(100, 80)).contains(point));

    // The point can be pulled out into a line again.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(101, 81), QPointF(101, 81), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QPoint at(101, 81);
    press.ignore();
    // Both ends lie under the pointer; the press takes the end, so the start stays where it is.
    point->mousePressEvent(&press, at);
    QVERIFY(press.isAccepted());
    QPoint to(160, 80);
    // The press event is reused for the move. The item goes by the point passed beside it, since
    // the event still says (101, 81).
    point->mouseMoveEvent(&press, to);
    QCOMPARE(point->endPoint(), QPoint(160, 80));
    QCOMPARE(point->startPoint(), QPoint(100, 80));
}

void TestNvCvManipDist::indicesAndUndoFollowTheTable()
{
    // Leaves a gap at 3 and 4. The next distance drawn still gets 6, one above the highest index,
    // and does not fill the gap.
    for (int index : {1, 2, 5})
        createDistance(index, QPoint(10, 10 * index), QPoint(50, 10 * index));
    const int before = kit->stack->count();
    // However many moves the drag has, it is one command. The middle of (100, 100) and (200, 140)
    // is (150, 120), and from there to the end is (50, 20).
    drag(QPoint(100, 100), {QPoint(150, 120), QPoint(200, 140)});
    QCOMPARE(kit->stack->count(), before + 1);
    NvCvDistance* six = item(6);
    QVERIFY(six);
    QCOMPARE(six->endPoint(), QPoint(200, 140));
    QCOMPARE(storedPoint(6, POS), QPoint(150, 120));
    QCOMPARE(storedPoint(6, EP), QPoint(50, 20));

    // Undo and redo keep the items in step with the store.
    kit->stack->undo();
    QCOMPARE(tool->getCvObject(6), nullptr);
    QCOMPARE(kernel->getObject(TYPE, 6), nullptr);
    kit->stack->redo();
    QVERIFY(item(6));
    QCOMPARE(item(6)->startPoint(), QPoint(100, 100));
    QCOMPARE(item(6)->endPoint(), QPoint(200, 140));

    // With 6 removed, 5 is the highest index again and 6 is given out anew.
    tool->removeCvObject(item(6));
    QCOMPARE(tool->getCvObject(6), nullptr);
    drag(QPoint(20, 200), {QPoint(40, 200)});
    QVERIFY(item(6));
    QCOMPARE(storedPoint(6, POS), QPoint(30, 200));

    // A second press before the release starts over: no unstored item stays behind.
    QTest::mousePress(kit->view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 30));
    // Restarts creation at (300, 60) while the first press at (300, 30) is still open. The item
    // begun there must go, or it would stay on the canvas without stored data.
    QTest::mousePress(kit->view->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(300, 60));
    QTest::mouseRelease(kit->view->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(300, 60));
    QTest::mouseRelease(kit->view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 60));
    int distances = 0;
    const QList<QGraphicsItem*> onCanvas = kit->scene->items();
    for (QGraphicsItem* each : onCanvas)
        distances += each->type() == QGraphicsItem::UserType + TYPE ? 1 : 0;
    // These are 1, 2, 5, 6 and the new 7; a sixth would be the abandoned item.
    QCOMPARE(distances, 5);
    QCOMPARE(storedPoint(7, POS), QPoint(300, 60));
}

void TestNvCvManipDist::shiftDragCreation_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QPoint>("end");
    // The offset from the press is snapped: the small part of (10, 2) is dropped, while in (10, 8)
    // the smaller part is raised to the larger and gives a true diagonal.
    QTest::newRow("flat") << QPoint(10, 2) << QPoint(10, 0);
    QTest::newRow("steep") << QPoint(2, 10) << QPoint(0, 10);
    QTest::newRow("below 45") << QPoint(10, 8) << QPoint(10, 10);
    QTest::newRow("above 45") << QPoint(8, 10) << QPoint(10, 10);
}

void TestNvCvManipDist::shiftDragCreation()
{
    QFETCH(QPoint, pointer);
    QFETCH(QPoint, end);
    const QPoint press(100, 100);
    // The first move is nearly flat in all rows. The end has to depend on the last pointer
    // position and the press alone, not on the direction taken before.
    drag(press, {press + QPoint(30, 1), press + pointer}, Qt::ShiftModifier);
    QCOMPARE(item(1)->startPoint(), press);
    QCOMPARE(item(1)->endPoint(), press + end);
    QCOMPARE(storedPoint(1, POS) + storedPoint(1, EP), press + end);
}

void TestNvCvManipDist::mirroringSignals()
{
    NvCvDistance* distance = createDistance(1, QPoint(10, 10), QPoint(50, 10));
    // A creation signal for an index that has an item changes nothing.
    NvParamKeyframeVector other = kernel->getObject(TYPE, 1)->getDefaultKeyframes();
    other[POS] = NvParamKeyframe(-1, QPoint(200, 200));
    NvKernelObjectData stranger(other, kernel->getDataDescriptor(TYPE)->getKeyframeTypes(), 0);
    Q_EMIT NvTZSignalCenter::getInstance()->signalObjectCreated(TYPE, 1, &stranger);
    QCOMPARE(item(1), distance);
    QCOMPARE(distance->startPoint(), QPoint(10, 10));

    // Undoing the removal of a hidden object brings it back hidden.
    tool->showCvObject(distance, false);
    // Hiding and removing are separate commands: the first undo below restores the hidden object,
    // the second shows it.
    tool->removeCvObject(distance);
    QCOMPARE(tool->getCvObject(1), nullptr);
    kit->stack->undo();
    // The item is fetched again, since distance pointed to the removed one.
    QVERIFY(item(1));
    QVERIFY(!item(1)->isVisible());
    QCOMPARE(item(1)->endPoint(), QPoint(50, 10));
    QCOMPARE(item(1)->getColor(), QColor(Qt::blue));
    kit->stack->undo();
    QVERIFY(item(1)->isVisible());

    // A calibration change gives the items their scale and refreshes the value shown.
    kit->stack->push(new CmdShowObjectValue(TYPE, 1, "Distance"));
    NvCalibData calibration;
    calibration.frameWidth = 100.0;
    calibration.unit = "mm";
    setCalibration(100.0, "mm");
    Q_EMIT NvTZSignalCenter::getInstance()->signalCalibrationChanged("cal", calibration);
    // An image width of 400 over 100 mm gives 4 pixels per mm, so the line of 40 pixels reads
    // 10.00mm.
    QCOMPARE(item(1)->step, 4.0);
    QCOMPARE(item(1)->displayValue, QString("10.00mm"));
}

void TestNvCvManipDist::editsThroughThePointerTool()
{
    NvCvDistance* distance = createDistance(1, QPoint(10, 10), QPoint(50, 10));
    const int before = kit->stack->count();
    // Moves the item and marks it as changed, but stores nothing. The signal below is what turns
    // the change into a command.
    distance->moveObjectBy(QPoint(4, 6));
    QVERIFY(distance->isNodesChanged());
    Q_EMIT kit->view->signalCanvasObjectChanged(distance);
    QCOMPARE(kit->stack->count(), before + 1);
    QCOMPARE(kit->stack->text(before), QString("Change object"));
    // The middle of the line was (30, 10), moved by (4, 6).
    QCOMPARE(storedPoint(1, POS), QPoint(34, 16));
    kit->stack->undo();
    QCOMPARE(distance->startPoint(), QPoint(10, 10));
    kit->stack->redo();
    // The same item pointer serves after undo and redo: a change updates the item in place, unlike
    // a creation or a removal.
    QCOMPARE(distance->startPoint(), QPoint(14, 16));

    // An animated object keeps the edit as a keyframe at the current frame.
    kit->stack->push(new CmdSwitchAnimation(TYPE, 1, true));
    kernel->currentFrame = 7;
    distance->moveObjectBy(QPoint(10, 0));
    Q_EMIT kit->view->signalCanvasObjectChanged(distance);
    QCOMPARE(storedPoint(1, POS, 7), QPoint(44, 16));
    QCOMPARE(storedPoint(1, POS, -1), QPoint(34, 16));
    QCOMPARE(kernel->getObject(TYPE, 1)->getAnimationKeyframes(POS).last().getFrame(), qint64(7));
}

void TestNvCvManipDist::headsAndZoom_data()
{
    QTest::addColumn<QPoint>("end");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPoint>("a");
    QTest::addColumn<QPoint>("b");
    QTest::addColumn<QPoint>("s");
    QTest::addColumn<QPoint>("k");
    QTest::addColumn<double>("head");
    QTest::addColumn<int>("hit");
    QTest::addColumn<double>("font");
    QTest::addColumn<double>("pen");
    // Directions are in canvas coordinates with y downwards, so the side vector (0, -20) points
    // above the line. The two head vectors open from the tip along the line by 9 and to either
    // side by 3.
    QTest::newRow("long") << QPoint(100, 0) << 1.0 << QPoint(9, 3) << QPoint(9, -3) << QPoint(0, -20) << QPoint(-10, 0)
                          << 10.0 << 8 << 10.0 << 2.0;
    // A line of 20 has no room for two heads of 10 between its ends, so the head vectors turn
    // round and lie outside it.
    QTest::newRow("short") << QPoint(20, 0) << 1.0 << QPoint(-9, -3) << QPoint(-9, 3) << QPoint(0, -20)
                           << QPoint(-10, 0) << 10.0 << 8 << 10.0 << 2.0;
    // The same shape turned with the line: the side vector now points right, which is where the
    // label stands.
    QTest::newRow("vertical") << QPoint(0, 100) << 1.0 << QPoint(-3, 9) << QPoint(3, 9) << QPoint(20, 0)
                              << QPoint(0, -10) << 10.0 << 8 << 10.0 << 2.0;
    // At half zoom the sizes double in canvas units, so they look unchanged on screen.
    QTest::newRow("zoom 0.5") << QPoint(100, 0) << 0.5 << QPoint(18, 6) << QPoint(18, -6) << QPoint(0, -40)
                              << QPoint(-20, 0) << 20.0 << 16 << 20.0 << 4.0;
    // Zoomed in, they stay as at zoom 1; just the pen goes on getting thinner, to 1.
    QTest::newRow("zoom 2") << QPoint(100, 0) << 2.0 << QPoint(9, 3) << QPoint(9, -3) << QPoint(0, -20)
                            << QPoint(-10, 0) << 10.0 << 8 << 10.0 << 1.0;
}

void TestNvCvManipDist::headsAndZoom()
{
    QFETCH(QPoint, end);
    QFETCH(double, zoom);
    QFETCH(QPoint, a);
    QFETCH(QPoint, b);
    QFETCH(QPoint, s);
    QFETCH(QPoint, k);
    QFETCH(double, head);
    QFETCH(int, hit);
    QFETCH(double, font);
    QFETCH(double, pen);
    // Set before the item is made, so a new item has to take its sizes from the current zoom of
    // the view.
    kit->view->setWorldMatrix(QTransform::fromScale(zoom, zoom));
    NvCvDistance* distance = createDistance(1, QPoint(0, 0), end);
    QCOMPARE(distance->headVectorA(), a);
    QCOMPARE(distance->headVectorB(), b);
    QCOMPARE(distance->sideVector(), s);
    QCOMPARE(distance->backVector(), k);
    QCOMPARE(distance->getHeadSize(), head);
    QCOMPARE(distance->getHitSize(), hit);
    QCOMPARE(distance->getLabelFont().pointSizeF(), font);
    QCOMPARE(distance->highlightPen.widthF(), pen);
    QCOMPARE(distance->getLabelFont().family(), QString("Lucida Grande"));

    // The area is the band of the side vector along the line, stretched for a longer label.
    const QPolygon area = distance->areaPoints();
    QCOMPARE(area.size(), 4);
    // The first two corners lie one side vector to either side of the line.
    QCOMPARE(area.at(0) - area.at(1), 2 * s);
    // The upright line is left out because its label is turned, so its length runs along y.
    QVERIFY(area.boundingRect().width() >= distance->getLabelBox().width() || end.x() == 0);
}

void TestNvCvManipDist::values_data()
{
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("end");
    QTest::addColumn<double>("frameWidth");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("unit");
    const QString degrees(QChar(0xB0));
    // y grows downwards, so a line that rises on screen has a positive angle.
    QTest::newRow("angle up") << QPoint(10, 10) << QPoint(20, 0) << 0.0 << "Angle" << 45.0 << degrees;
    QTest::newRow("angle down") << QPoint(20, 0) << QPoint(10, 10) << 0.0 << "Angle" << -45.0 << degrees;
    // The sign of dx is dropped: this line runs up and left and reads 45, not 135, so angles stay
    // between -90 and 90.
    QTest::newRow("angle leftwards") << QPoint(20, 10) << QPoint(10, 0) << 0.0 << "Angle" << 45.0 << degrees;
    QTest::newRow("angle straight down") << QPoint(0, 0) << QPoint(0, 10) << 0.0 << "Angle" << -90.0 << degrees;
    // The arc tangent of 0.34 is about 18.78 degrees; tenths are cut, not rounded, so it gives
    // 18.7 and not 18.8.
    QTest::newRow("angle tenths cut") << QPoint(0, 0) << QPoint(100, -34) << 0.0 << "Angle" << 18.7 << degrees;
    QTest::newRow("hypotenuse") << QPoint(0, 0) << QPoint(4, 4 + 4) << 0.0 << "Distance" << std::sqrt(80.0) << "pix";
    // The sides are 6 and 8, so the length is 10. The tiny frame width must not be used as a
    // scale.
    QTest::newRow("3-4-5") << QPoint(2, 2) << QPoint(-4, 10) << 0.001 << "Distance" << 10.0 << "pix";
    // DX and DY are lengths without a sign: -4 - 2 gives 6.
    QTest::newRow("dx") << QPoint(2, 2) << QPoint(-4, 10) << 0.0 << "DX" << 6.0 << "pix";
    QTest::newRow("dy") << QPoint(2, 2) << QPoint(-4, 10) << 0.0 << "DY" << 8.0 << "pix";
    // Image width 400 at zoom 1 over 100 mm: 4 pixels per mm.
    QTest::newRow("calibrated") << QPoint(0, 0) << QPoint(40, 30) << 100.0 << "Distance" << 12.5 << "mm";
    QTest::newRow("calibrated dx") << QPoint(0, 0) << QPoint(40, 30) << 100.0 << "DX" << 10.0 << "mm";
    QTest::newRow("angle unscaled") << QPoint(0, 0) << QPoint(40, -40) << 100.0 << "Angle" << 45.0 << degrees;
    // A width of 0.001 is treated as no scale, so the value stays 50 pixels, yet the unit of the
    // calibration is still reported.
    QTest::newRow("too small to scale") << QPoint(0, 0) << QPoint(40, 30) << 0.001 << "Distance" << 50.0 << "mm";
}

void TestNvCvManipDist::values()
{
    QFETCH(QPoint, start);
    QFETCH(QPoint, end);
    QFETCH(double, frameWidth);
    QFETCH(QString, name);
    QFETCH(double, value);
    QFETCH(QString, unit);
    // Rows in plain pixels run without any calibration. Angle rows get one in mm, even with a
    // width of 0, to show that an angle keeps its degree sign and its value.
    if (frameWidth > 0.0 || unit != "pix")
        setCalibration(frameWidth, unit == QString(QChar(0xB0)) ? "mm" : unit);
    // The calibration is already in place, so the item picks up its scale when it is made.
    NvCvDistance* distance = createDistance(1, QPoint(100, 100) + start, QPoint(100, 100) + end);

    // Measured on the item as drawn and on the stored data, alike.
    QString itemUnit;
    const QVariant onItem = tool->getValue(name, distance, itemUnit);
    QStringList units;
    const QList<QVariant> stored = tool->getValues(QStringList{name}, 1, units);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(onItem.typeId(), int(QMetaType::Double));
    QVERIFY2(qAbs(onItem.toDouble() - value) < 1e-9, qPrintable(onItem.toString()));
    // Both paths have to agree: the item measures its canvas points, the store its keyframes.
    QCOMPARE(stored.first().toDouble(), onItem.toDouble());
    QCOMPARE(itemUnit, unit);
    QCOMPARE(units, QStringList{unit});
}

void TestNvCvManipDist::valuesOfNothing()
{
    NvCvDistance* distance = createDistance(1, QPoint(0, 0), QPoint(30, 40));
    // Starts with an old entry, so the call has to replace the list and not add to it.
    QStringList units{"stale"};
    // No names and one empty name are answered alike, with a single invalid value and a single
    // empty unit.
    for (const QStringList& names : {QStringList(), QStringList{QString()}}) {
        const QList<QVariant> values = tool->getValues(names, 1, units);
        QCOMPARE(values.size(), 1);
        QVERIFY(!values.first().isValid());
        QCOMPARE(units, QStringList{QString()});
    }
    // The answer keeps one place for each name, so an unknown one in the middle does not shift
    // those after it.
    const QList<QVariant> mixed = tool->getValues({"Distance", "Nope", "Angle"}, 1, units);
    QCOMPARE(mixed.size(), 3);
    QCOMPARE(mixed.at(0).toDouble(), 50.0);
    QVERIFY(!mixed.at(1).isValid());
    QCOMPARE(units, QStringList({"pix", QString(), QString(QChar(0xB0))}));
    // An object that does not exist gives no entries at all, unlike an unknown name.
    QVERIFY(tool->getValues({"Distance"}, 99, units).isEmpty());

    QString unit = "stale";
    QVERIFY(!tool->getValue("Distance", nullptr, unit).isValid());
    QCOMPARE(unit, QString());
    // With an item, an unknown name still sets "pix"; getValues() above leaves that unit empty.
    QVERIFY(!tool->getValue("Nope", distance, unit).isValid());
    QCOMPARE(unit, QString("pix"));
}

void TestNvCvManipDist::labelShowsNameAndValue()
{
    NvCvDistance* distance = createDistance(3, QPoint(0, 100), QPoint(200, 100));
    distance->setDisplayValue("12.50mm");
    // The label is the item's name and then its value in angle brackets, with a space at both
    // ends. The size is taken from the item's own font, so it holds whatever font the platform
    // substitutes.
    const QRect expected = QFontMetrics(distance->getLabelFont()).boundingRect(" 3 <12.50mm> ");
    QCOMPARE(distance->getLabelBox().size(), expected.size());
    // The line lies at y = 100 and the box ends 2 above it, centred on x = 100 within one unit of
    // rounding.
    QCOMPARE(distance->getLabelBox().bottom(), 98);
    QVERIFY(qAbs(distance->getLabelBox().center().x() - 100) <= 1);

    // The value chosen for display comes from the stored data.
    kit->stack->push(new CmdShowObjectValue(TYPE, 3, "DX"));
    tool->updateDisplayValue(distance, "DX", true, false);
    QCOMPARE(distance->displayValue, QString("200.00pix"));
    // An unknown value empties the text, and the brackets then disappear from the label with it.
    tool->updateDisplayValue(distance, "Nope", true, false);
    QCOMPARE(distance->displayValue, QString());
    const QRect bare = QFontMetrics(distance->getLabelFont()).boundingRect(" 3 ");
    QCOMPARE(distance->getLabelBox().width(), bare.width());
}

void TestNvCvManipDist::labelBoxFollowsZoomAndText()
{
    NvCvDistance* distance = createDistance(3, QPoint(0, 100), QPoint(200, 100));
    distance->setDisplayValue("12.50mm");
    const QRect atOne = distance->getLabelBox();

    // Zoomed out, the label grows with its font; zoomed in again, it is what it was.
    distance->adjustScale(QTransform::fromScale(0.5, 0.5));
    const QRect expected = QFontMetrics(distance->getLabelFont()).boundingRect(" 3 <12.50mm> ");
    QCOMPARE(distance->getLabelBox().size(), expected.size());
    QVERIFY(expected.width() > atOne.width());
    distance->adjustScale(QTransform::fromScale(2, 2));
    // Zoom 2 gives the box of zoom 1 exactly, because the font does not shrink when zooming in.
    QCOMPARE(distance->getLabelBox(), atOne);

    // A new text at an unchanged zoom is measured anew.
    distance->setDisplayValue("1.5mm");
    QCOMPARE(distance->getLabelBox().size(), QFontMetrics(distance->getLabelFont()).boundingRect(" 3 <1.5mm> ").size());
    QCOMPARE(distance->getLabelBox().bottom(), 98);
}

void TestNvCvManipDist::itemDrags()
{
    NvCvDistance* distance = createDistance(1, QPoint(100, 100), QPoint(200, 100));
    auto press = [&](const QPoint& at) {
        QMouseEvent event(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // Mouse events start out accepted; ignoring it first lets isAccepted() show whether the
        // item took the press.
        event.ignore();
        QPoint point = at;
        distance->mousePressEvent(&event, point);
        return event.isAccepted();
    };
    auto move = [&](const QPoint& to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(QEvent::MouseMove, to, to, Qt::NoButton, Qt::LeftButton, modifiers);
        QPoint point = to;
        distance->mouseMoveEvent(&event, point);
    };

    // A head moves its own end; the other stays.
    QVERIFY(press(QPoint(104, 101)));
    QVERIFY(!distance->isNodesChanged());
    move(QPoint(90, 80));
    QCOMPARE(distance->startPoint(), QPoint(90, 80));
    QCOMPARE(distance->endPoint(), QPoint(200, 100));
    QVERIFY(distance->isNodesChanged());

    // The end head with Shift keeps the line horizontal, vertical or diagonal.
    distance->moveObjectBy(QPoint(10, 20));
    QCOMPARE(distance->startPoint(), QPoint(100, 100));
    QVERIFY(press(QPoint(206, 121)));
    // Seen from the start, the pointer is 150 across and 8 down, so Shift keeps the line level and
    // the end takes the start's y of 100.
    move(QPoint(250, 108), Qt::ShiftModifier);
    QCOMPARE(distance->endPoint(), QPoint(250, 100));
    QCOMPARE(distance->startPoint(), QPoint(100, 100));

    // The line moves the whole distance.
    QVERIFY(press(QPoint(170, 101)));
    // Two moves add up from the press at (170, 101) to (10, 20), which is what both ends have
    // moved by; counting the first one twice would show here.
    move(QPoint(175, 111));
    move(QPoint(180, 121));
    QCOMPARE(distance->startPoint(), QPoint(110, 120));
    QCOMPARE(distance->endPoint(), QPoint(260, 120));

    // Elsewhere, or on a hidden item, the press is left to other items.
    QVERIFY(!press(QPoint(180, 160)));
    // After a refused press nothing is grabbed, so the move must not go on with the previous drag.
    move(QPoint(10, 10));
    QCOMPARE(distance->startPoint(), QPoint(110, 120));
    distance->hide();
    QVERIFY(!press(QPoint(170, 120)));
    distance->show();

    // The rectangle has no height to spare and just touches both ends, and touching counts as
    // inside. Starting one unit further right, below, leaves the start outside.
    QVERIFY(distance->isRectContainsObject(QRect(QPoint(110, 120), QPoint(260, 120))));
    QVERIFY(!distance->isRectContainsObject(QRect(QPoint(111, 110), QPoint(260, 130))));
}

void TestNvCvManipDist::frameDisplay()
{
    NvCvDistance* still = createDistance(1, QPoint(10, 10), QPoint(50, 10));
    NvCvDistance* moving = createDistance(2, QPoint(10, 50), QPoint(50, 50));
    // A path for the middle; the vector to the end stays (20, 0). The middle is at x = 80 in frame
    // 5 and 130 in frame 10, so the start is at 60 and 110.
    QList<NvParamKeyframe> path{NvParamKeyframe(0, QPoint(30, 50)), NvParamKeyframe(10, QPoint(130, 50))};
    kit->stack->push(new CmdSetAnimation(TYPE, 2, POS, path));
    kit->stack->push(new CmdSwitchAnimation(TYPE, 2, true));
    // The store's default for the still object changes without a signal: only a full rebuild shows it.
    NvKernelObjectData* stillData = kernel->getObject(TYPE, 1);
    NvParamKeyframeVector shifted = kernel->getDataDescriptor(TYPE)->createKeyframeVector();
    shifted[POS] = NvParamKeyframe(-1, QPoint(30, 20));
    // Just the position is given; the vector to the end keeps its value, so a rebuilt item starts
    // at (30, 20) - (20, 0) = (10, 20).
    stillData->update(shifted);

    Q_EMIT NvTZSignalCenter::getInstance()->signalFrameReadyStop(5);
    QCOMPARE(moving->startPoint(), QPoint(60, 50));
    // A stopped frame normally refreshes animated objects and leaves the still one with its old
    // points.
    QCOMPARE(still->startPoint(), QPoint(10, 10));
    Q_EMIT NvTZSignalCenter::getInstance()->signalFrameReadyPlayout(10);
    QCOMPARE(moving->startPoint(), QPoint(110, 50));

    // With this set, a stopped frame rebuilds the still objects as well.
    NvCvManipulator::theCurrentViewAnimated = true;
    Q_EMIT NvTZSignalCenter::getInstance()->signalFrameReadyStop(10);
    QCOMPARE(still->startPoint(), QPoint(10, 20));
}

void TestNvCvManipDist::cameraRescale_data()
{
    QTest::addColumn<int>("oldWidth");
    QTest::addColumn<int>("newWidth");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QPoint>("ep");
    QTest::addColumn<QPoint>("newPos");
    QTest::addColumn<QPoint>("newEp");
    QTest::newRow("doubled") << 640 << 1280 << QPoint(101, 51) << QPoint(3, -5) << QPoint(202, 102) << QPoint(6, -10);
    // Halves round upwards, for negative numbers too: 3 and 5 become 2 and 3, while -3 and -5
    // become -1 and -2.
    QTest::newRow("halved") << 1280 << 640 << QPoint(3, 5) << QPoint(-3, -5) << QPoint(2, 3) << QPoint(-1, -2);
    // Without a positive width on both sides there is no ratio to scale by, and the points stay as
    // they are.
    QTest::newRow("from nothing") << 0 << 640 << QPoint(3, 5) << QPoint(1, 1) << QPoint(3, 5) << QPoint(1, 1);
    QTest::newRow("to nothing") << 640 << -1 << QPoint(3, 5) << QPoint(1, 1) << QPoint(3, 5) << QPoint(1, 1);
}

void TestNvCvManipDist::cameraRescale()
{
    QFETCH(int, oldWidth);
    QFETCH(int, newWidth);
    QFETCH(QPoint, pos);
    QFETCH(QPoint, ep);
    QFETCH(QPoint, newPos);
    QFETCH(QPoint, newEp);
    // The ends lie evenly about pos, so createDistance() stores exactly this pos and ep.
    NvCvDistance* distance = createDistance(1, pos - ep, pos + ep);
    const int before = kit->stack->count();
    QSignalSpy changes(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalObjectChanged);
    // The heights are the same in all rows, and they double even where the width halves, so the
    // factor can come from the widths alone.
    Q_EMIT NvTZSignalCenter::getInstance()->signalCurrentResChangedByCamera(QSize(oldWidth, 480), QSize(newWidth, 960));
    QCOMPARE(storedPoint(1, POS), newPos);
    QCOMPARE(storedPoint(1, EP), newEp);
    QCOMPARE(kit->stack->count(), before);
    // The store changes without a command and without a change signal, so the item, checked below,
    // has to be updated by the tool itself.
    QCOMPARE(changes.count(), 0);
    QCOMPARE(distance->startPoint(), newPos - newEp);
    QCOMPARE(distance->endPoint(), newPos + newEp);
}

void TestNvCvManipDist::loading()
{
    createDistance(4, QPoint(10, 10), QPoint(50, 10));
    QDomDocument doc;
    QDomElement good = doc.createElement("Object");
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    descr->createXMLFromObjectData(4, kernel->getObject(TYPE, 4), doc, good, nullptr);
    // A deep clone is needed because QDom copies share their node; removing "ep" would otherwise
    // spoil good too.
    QDomElement noEnd = good.cloneNode(true).toElement();
    noEnd.removeChild(noEnd.firstChildElement("ep"));
    QDomElement negative = good.cloneNode(true).toElement();
    // The element is complete but for its index, so the index alone has to get it refused.
    negative.setAttribute("index", -3);

    const int before = kit->stack->count();
    tool->constructDataObject(noEnd, nullptr);
    tool->constructDataObject(negative, nullptr);
    QCOMPARE(kit->stack->count(), before);
    QCOMPARE(tool->getCvObject(5), nullptr);

    // A good element after the bad ones still loads, under the next free index.
    tool->constructDataObject(good, nullptr);
    QCOMPARE(kit->stack->count(), before + 1);
    QVERIFY(item(4));
    QVERIFY(item(5));
    QCOMPARE(item(5)->startPoint(), QPoint(10, 10));
    QCOMPARE(item(5)->endPoint(), QPoint(50, 10));
    QCOMPARE(item(5)->getColor(), QColor(Qt::blue));
    QVERIFY(item(5)->isVisible());
    QCOMPARE(storedPoint(5, POS), QPoint(30, 10));
}

void TestNvCvManipDist::clipboardMovesOneEnd()
{
    NvCvDistance* source = createDistance(1, QPoint(10, 10), QPoint(50, 10));
    NvCvDistance* target = createDistance(2, QPoint(100, 100), QPoint(200, 100));
    // The source's end runs from (50, 10) at frame 0 to (50, 90) at frame 10; its start stays.
    QList<NvParamKeyframe> middles{NvParamKeyframe(0, QPoint(30, 10)), NvParamKeyframe(10, QPoint(30, 50))};
    QList<NvParamKeyframe> ends{NvParamKeyframe(0, QPoint(20, 0)), NvParamKeyframe(10, QPoint(20, 40))};
    kit->stack->push(new CmdSetAnimation(TYPE, 1, POS, middles));
    kit->stack->push(new CmdSetAnimation(TYPE, 1, EP, ends));
    kit->stack->push(new CmdSwitchAnimation(TYPE, 1, true));

    // The end of the target has a single keyframe: copying it leaves the clipboard empty.
    NvCvManipulator::theClipboardKeyframes = {NvParamKeyframe(3, QPoint())};
    tool->copyAnimKeyframes(target, target->endPoint());
    QVERIFY(NvCvManipulator::theClipboardKeyframes.isEmpty());
    const int before = kit->stack->count();
    // Pasting an empty clipboard pushes no command.
    tool->pasteAnimKeyframes(target, target->endPoint());
    QCOMPARE(kit->stack->count(), before);

    // The point passed in chooses what is copied. At the end the clipboard receives its path in
    // canvas coordinates, combined from "pos" and "ep", so it can be given to another line.
    tool->copyAnimKeyframes(source, source->endPoint());
    QCOMPARE(NvCvManipulator::theClipboardKeyframes.size(), 2);
    QCOMPARE(NvCvManipulator::theClipboardKeyframes.at(1).getValue().toPoint(), QPoint(50, 90));

    tool->pasteAnimKeyframes(target, target->endPoint());
    QCOMPARE(kit->stack->count(), before + 1);
    QCOMPARE(kit->stack->text(before), QString("Setting animation"));
    // Moving one end changes both middle and vector, and the object becomes animated. All of it
    // sits under one command, so a single undo takes it back.
    QCOMPARE(kit->stack->command(before)->childCount(), 3);
    const NvKernelObjectData* data = kernel->getObject(TYPE, 2);
    QVERIFY(data->animated);
    // At frame 0 the middle is (75, 55) and the vector (-25, -45); at frame 10 they are (75, 95)
    // and (-25, -5). Halfway they are (75, 75) and (-25, -25), so the start stays at (100, 100)
    // between keyframes too and the end is at (50, 50).
    for (qint64 frame : {0, 5, 10}) {
        const QPoint start = storedPoint(2, POS, frame) - storedPoint(2, EP, frame);
        const QPoint end = storedPoint(2, POS, frame) + storedPoint(2, EP, frame);
        QCOMPARE(start, QPoint(100, 100));
        QCOMPARE(end, QPoint(50, 10 + 8 * int(frame)));
    }
    // The item follows the pasted path at the current frame.
    QCOMPARE(target->endPoint(), QPoint(50, 10));
    kit->stack->undo();
    QVERIFY(!data->animated);
    QCOMPARE(target->endPoint(), QPoint(200, 100));

    // Copying the line takes the path of the middle; away from the item nothing changes.
    tool->copyAnimKeyframes(source, QPoint(20, 10));
    QCOMPARE(NvCvManipulator::theClipboardKeyframes.size(), 2);
    QCOMPARE(NvCvManipulator::theClipboardKeyframes.at(1).getValue().toPoint(), QPoint(30, 50));
    tool->copyAnimKeyframes(source, QPoint(300, 300));
    QCOMPARE(NvCvManipulator::theClipboardKeyframes.size(), 2);
    // Pasted on the line, the path moves the middle and leaves the vector at (50, 0), so the
    // target keeps its length and direction.
    tool->pasteAnimKeyframes(target, QPoint(150, 100));
    QCOMPARE(storedPoint(2, POS, 10), QPoint(30, 50));
    QCOMPARE(storedPoint(2, EP, 10), QPoint(50, 0));
}

void TestNvCvManipDist::drawsHeadsAndTurnedLabels()
{
    // A level, a diagonal and an upright line, and one of 20, too short for heads between its
    // ends.
    const QList<QPair<QPoint, QPoint>> lines{{QPoint(30, 40), QPoint(230, 40)},
                                             {QPoint(40, 90), QPoint(200, 250)},
                                             {QPoint(300, 40), QPoint(300, 260)},
                                             {QPoint(330, 200), QPoint(350, 200)}};
    for (int index = 1; index <= lines.size(); ++index) {
        NvCvDistance* distance = createDistance(index, lines[index - 1].first, lines[index - 1].second);
        distance->setDisplayValue(QString::number(index * 11.5, 'f', 2) + "pix");
    }
    // Makes the diagonal line the active one, so the heads and labels probed below belong to
    // inactive items.
    kit->view->setCurrentTrack(item(2), false);
    kit->view->setFixedSize(404, 304);

    // Room for two shots of 404 by 304 with a gap of 10, so the second one starts at x = 414.
    QImage sheet(2 * 404 + 10, 304, QImage::Format_RGB32);
    sheet.fill(Qt::darkGray);
    QPainter painter(&sheet);
    QImage atOne;
    for (double zoom : {1.0, 0.5}) {
        kit->view->setWorldMatrix(QTransform::fromScale(zoom, zoom));
        const QImage shot = kit->view->grab().toImage();
        painter.drawImage(zoom == 1.0 ? 0 : 414, 0, shot);
        // The probes below use canvas positions, which match the pixels at zoom 1 and not at 0.5.
        if (zoom == 1.0)
            atOne = shot.convertToFormat(QImage::Format_RGB32);
    }
    // The painter has to let go of the image before it is saved.
    painter.end();
    const QString path = QDir(QStringLiteral(CORVANTA_MANIPULATORS_DIR "/../..")).absoluteFilePath("distances.png");
    QVERIFY(sheet.save(path));
    qInfo("screenshot: %s", qPrintable(path));

    // The horizontal label stands above its line; the vertical one beside it, turned.
    const QRgb blue = QColor(Qt::blue).rgb();
    // 8 above the line at y = 40, inside the label. For the upright line at x = 300, 8 to the
    // right is label and 10 to the left is not.
    QCOMPARE(atOne.pixel(130, 32), blue);
    QCOMPARE(atOne.pixel(308, 150), blue);
    QVERIFY(atOne.pixel(290, 150) != blue);
    // The start head of the horizontal line is filled white, inside its outline.
    QCOMPARE(atOne.pixel(36, 40), QColor(Qt::white).rgb());
}

// Creates the QApplication that view and fonts need. The generated meta-object code is included
// below because the class is declared in this .cpp file.
QTEST_MAIN(TestNvCvManipDist)
#include "tst_NvCvManipDist.moc"
