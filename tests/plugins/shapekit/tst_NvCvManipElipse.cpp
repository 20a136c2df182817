/*
 * Checks the tool that draws ellipses and rectangles, mainly its geometry: how stored values
 * become two axes with four ends, how drags and contours become stored values, and how lengths,
 * areas and angles are derived from them. Drags pass through the view to the tool and end in an
 * undo command; createStored() pushes the same kind of command directly when a test needs exact
 * numbers. In both cases the kernel data is changed first and the canvas item is built from it.
 * Tool, view and kernel are shared by the tests, so init() resets the mode, the zoom and the
 * calibration, and cleanup() removes the objects.
 */
#include <QDir>
#include <QDomDocument>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include "CanvasToolPluginKit.h"
#include "NvAppSettings.h"
#include "NvCvElipse.h"
#include "NvCvManipElipse.h"
#include "NvImage.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace {
// Ellipses and rectangles share this kernel type; the "sh" parameter tells them apart.
const int TYPE = 1104;
// Positions in the keyframe vector. POS is the centre, EP the offset from there to one end of the
// first axis, so half its length, while H is the full length of the second axis. SH is 0 for an
// ellipse and 1 for a rectangle.
enum Param { VIS, COL, DISPV, POS, EP, H, SH };

// Looks at the kernel instead of the item, so a test can tell a change that was stored from one
// that only moved the item. An unknown index gives an invalid QVariant.
QVariant stored(int index, int param)
{
    const NvKernelObjectData* data = NvTZKernelData::getInstance()->getObject(TYPE, index);
    return data ? data->getDefaultKeyframes().at(param).getValue() : QVariant();
}
} // namespace

class TestNvCvManipElipse : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void registration();
    void buttonsSetTheShape();
    void axesFromStoredValues_data();
    void axesFromStoredValues();
    void headsAndZoom_data();
    void headsAndZoom();
    void creationDrags_data();
    void creationDrags();
    void shortDragStoresNothing();
    void values_data();
    void values();
    void valuesOfStoredData();
    void animation();
    void contours();
    void endDrags();
    void hitsAndArea();
    void storedValuesOfTheWrongShape();
    void cameraRescale();
    void drawsActiveShapes();

private:
    // The cast is unchecked: initTestCase() asks the plug-in for "Ellipse", and the same tool also
    // makes the rectangles.
    NvCvManipElipse* elipseTool() { return static_cast<NvCvManipElipse*>(tool); }
    NvCvElipse* item(int index) { return static_cast<NvCvElipse*>(tool->getCvObject(index)); }
    QWidget* port() { return kit->view->viewport(); }
    // Takes `h` as a QVariant so that a test can store something that is no usable number.
    NvCvElipse* createStored(int index, const QPoint& pos, const QPoint& ep, const QVariant& h, int shape);
    void drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Makes `frameWidth` millimetres correspond to the width of the image, for this test only.
    void setCalibration(double frameWidth);

    CanvasToolPluginKit* kit = nullptr;
    NvCvManipulator* tool = nullptr;
    NvTZKernelData* kernel = nullptr;
};

// The canvas exists before the tool is created, and the tool is checked here once because the
// tests use it without asking again.
void TestNvCvManipElipse::initTestCase()
{
    kernel = NvTZKernelData::getInstance();
    kit = new CanvasToolPluginKit("libShapeKit.so");
    QVERIFY2(kit->root(), qPrintable(kit->errorString()));
    kit->createCanvas(QSize(400, 300));
    tool = kit->createTool("Ellipse");
    QVERIFY(tool && tool->isValid());
}

// The tool's code lives in the library held by the kit, so the kit is deleted last.
void TestNvCvManipElipse::cleanupTestCase()
{
    delete tool;
    kit->destroyCanvas();
    delete kit;
}

// The calibration and the last used value name outlive a test, as they belong to the kernel
// singleton and to a static member. Left in place, a calibration would scale the widths and areas
// that later tests expect in pixels. The click on the tool's own button returns to ellipses.
void TestNvCvManipElipse::init()
{
    kernel->setImage(new NvImage(400, 300, 3, nullptr));
    kernel->currentFrame = 0;
    kernel->calibrations.clear();
    kernel->currentCalibration.clear();
    NvCvManipulator::theLastUsedValueName.clear();
    NvAppSettings::theGridColor = QColor(Qt::blue);
    kit->view->setWorldMatrix(QTransform());
    tool->getButton()->click();
}

void TestNvCvManipElipse::cleanup()
{
    // Selection first, then the stack, then the items and the kernel data, so nothing still
    // selected is removed. The loop covers indices 0 to 20 and no more.
    kit->view->setCurrentTrack(nullptr, false);
    kit->stack->clear();
    for (int index = 0; index <= 20; ++index)
        tool->slotObjectRemovedInKernel(TYPE, index);
    kernel->clearObjects(false);
}

NvCvElipse* TestNvCvManipElipse::createStored(int index, const QPoint& pos, const QPoint& ep, const QVariant& h,
                                              int shape)
{
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    NvParamKeyframeVector values = descr->createKeyframeVector();
    // One value per entry of Param, in that order; a shape outside 0 and 1 is passed on as it is.
    const QList<QVariant> content{true, QColor(Qt::darkGreen), QString(), pos, ep, h, shape};
    for (int param = 0; param < content.size(); ++param)
        values[param] = NvParamKeyframe(-1, content.at(param));
    // The command runs as soon as it is pushed, so the item returned below already exists and
    // mirrors these values.
    kit->stack->push(new CmdCreateObject(TYPE, index, new NvKernelObjectData(values, descr->getKeyframeTypes(), 0)));
    return item(index);
}

// Sends a press, two moves and a release, with the modifiers on each event. The moves use
// mouseEvent() because QTest::mouseMove() has no argument for modifiers. From (100, 100) to (130,
// 160) the first move stops at (115, 130).
void TestNvCvManipElipse::drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers modifiers)
{
    QTest::mousePress(port(), Qt::LeftButton, modifiers, from);
    QTest::mouseEvent(QTest::MouseMove, port(), Qt::NoButton, modifiers, (from + to) / 2);
    QTest::mouseEvent(QTest::MouseMove, port(), Qt::NoButton, modifiers, to);
    QTest::mouseRelease(port(), Qt::LeftButton, modifiers, to);
}

void TestNvCvManipElipse::setCalibration(double frameWidth)
{
    NvCalibData calibration;
    // The scale follows from the image width: 400 pixels for 200 mm are 2 pixels per mm.
    calibration.frameWidth = frameWidth;
    calibration.unit = "mm";
    kernel->calibrations.insert("cal", calibration);
    kernel->currentCalibration = "cal";
}

void TestNvCvManipElipse::registration()
{
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    QVERIFY(descr);
    QCOMPARE(descr->paramCount, 7);
    // The order gives the expected indices, and the keyframe type decides what can change over
    // time: place and size are interpolated, while colour and shape stay constant.
    const QList<std::tuple<QString, QMetaType::Type, ParamDescr::KeyframeType>> expected{
        {"vis", QMetaType::Bool, ParamDescr::KF_CONSTANT},      {"col", QMetaType::QColor, ParamDescr::KF_CONSTANT},
        {"dispv", QMetaType::QString, ParamDescr::KF_CONSTANT}, {"pos", QMetaType::QPoint, ParamDescr::KF_INTERPOLATED},
        {"ep", QMetaType::QPoint, ParamDescr::KF_INTERPOLATED}, {"h", QMetaType::Double, ParamDescr::KF_INTERPOLATED},
        {"sh", QMetaType::Int, ParamDescr::KF_CONSTANT}};
    for (qsizetype i = 0; i < expected.size(); ++i) {
        ParamDescr param;
        QVERIFY(descr->getParamDescr(std::get<0>(expected[i]), param));
        QCOMPARE(param.index, unsigned(i));
        QCOMPARE(param.type, std::get<1>(expected[i]));
        QCOMPARE(param.keyframeType, std::get<2>(expected[i]));
    }
    QCOMPARE(tool->getCvObjectFlags(nullptr), 988);
    // These names are also the keys for the icons, for getObjectName() and for choosing the shape
    // when an object is made from a contour.
    QCOMPARE(tool->getObjectTypeNames(), QStringList({"Rectangle", "Ellipse"}));
    QCOMPARE(tool->getAnimatedValueNames(),
             QStringList({"Way dist.", "Position", "Width", "Height", "Length/Perim.", "Area", "Angle"}));
    QCOMPARE(tool->getButton()->toolTip(), QString("Ellipse tool"));
    QToolButton* rectangle = elipseTool()->getRectangleButton();
    QCOMPARE(rectangle->objectName(), QString("manipulator button"));
    QCOMPARE(rectangle->size(), QSize(35, 35));
    QCOMPARE(rectangle->toolTip(), QString("Rectangle tool"));
    QCOMPARE(rectangle->whatsThis(), QString("Tool for create rectangles on the image view"));
    // Both shapes have their icons, for the tool bar and for the automatic creation.
    const QIcon& ellipseIcon = tool->getIconSet("Ellipse");
    const QIcon& rectangleIcon = tool->getIconSet("Rectangle");
    // Copies of one QIcon share a cache key, so different keys show that the two shapes do not get
    // the same icon.
    QVERIFY(!ellipseIcon.isNull() && !rectangleIcon.isNull() && ellipseIcon.cacheKey() != rectangleIcon.cacheKey());
    const QIcon& ellipseAuto = tool->getAutoCreationIconSet("Ellipse");
    const QIcon& rectangleAuto = tool->getAutoCreationIconSet("Rectangle");
    QVERIFY(!ellipseAuto.isNull() && !rectangleAuto.isNull() && ellipseAuto.cacheKey() != rectangleAuto.cacheKey());
    QVERIFY(!tool->getCursor().pixmap().isNull());
}

void TestNvCvManipElipse::buttonsSetTheShape()
{
    // A shape mode of 0 draws ellipses and 1 rectangles, the same numbers that are stored as "sh".
    QCOMPARE(elipseTool()->getShapeMode(), 0);
    elipseTool()->getRectangleButton()->click();
    QCOMPARE(elipseTool()->getShapeMode(), 1);
    QCOMPARE(kit->view->getCurrentTool(), tool);
    QVERIFY(!tool->getButton()->isChecked());
    // Both shapes use one cursor. Converting to QImage compares the pixels and not the pixmap
    // objects.
    QCOMPARE(port()->cursor().pixmap().toImage(), tool->getCursor().pixmap().toImage());
    // A second click on the checked button must leave it checked, or the tool would have no button
    // down.
    elipseTool()->getRectangleButton()->click();
    QVERIFY(elipseTool()->getRectangleButton()->isChecked());
    tool->getButton()->click();
    QCOMPARE(elipseTool()->getShapeMode(), 0);
    QVERIFY(!elipseTool()->getRectangleButton()->isChecked());
}

void TestNvCvManipElipse::axesFromStoredValues_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QPoint>("ep");
    // The ends P1 to P4 in that order: the first axis, then the second.
    QTest::addColumn<QList<QPoint>>("ends");
    // Which end carries the label: 0 for P3 and 1 for P1. In these rows it is the topmost end.
    QTest::addColumn<int>("labelEnd");
    QTest::newRow("left to right") << QPoint(60, 50) << QPoint(50, 0)
                                   << QList<QPoint>{{10, 50}, {110, 50}, {60, 30}, {60, 70}} << 0;
    // The sign of the offset does not matter: P1 is the left end again, so both directions give
    // the same four points.
    QTest::newRow("right to left") << QPoint(60, 50) << QPoint(-50, 0)
                                   << QList<QPoint>{{10, 50}, {110, 50}, {60, 30}, {60, 70}} << 0;
    // For a vertical axis P1 is the upper end, and the second axis then runs from right to left.
    QTest::newRow("vertical") << QPoint(0, 50) << QPoint(0, 50) << QList<QPoint>{{0, 0}, {0, 100}, {20, 50}, {-20, 50}}
                              << 1;
}

void TestNvCvManipElipse::axesFromStoredValues()
{
    QFETCH(QPoint, pos);
    QFETCH(QPoint, ep);
    QFETCH(QList<QPoint>, ends);
    QFETCH(int, labelEnd);
    // A second axis of 40 puts its ends 20 to either side of the centre, and an offset of 50 makes
    // a first axis of 100.
    NvCvElipse* shape = createStored(1, pos, ep, 40.0, 0);
    QCOMPARE(shape->rtti(), 1104);
    QCOMPARE(shape->centre(), pos);
    QCOMPARE(QList<QPoint>({shape->point1(), shape->point2(), shape->point3(), shape->point4()}), ends);
    QCOMPARE(shape->firstAxisLength(), 100.0);
    QCOMPARE(shape->secondAxisLength(), 40.0);
    QCOMPARE(shape->getLabelEnd(), labelEnd);
    // The label sits centred above its end with a gap of 2: in the first row P3 is (60, 30), so
    // the lower edge of the label is at 28.
    const QPoint anchor = labelEnd == 0 ? ends.at(2) : ends.at(0);
    QCOMPARE(shape->getLabelBox().bottom(), anchor.y() - 2);
    QCOMPARE(shape->getLabelBox().center().x(), anchor.x());
}

void TestNvCvManipElipse::headsAndZoom_data()
{
    QTest::addColumn<int>("axis");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<bool>("inward");
    QTest::addColumn<double>("head");
    QTest::addColumn<int>("grab");
    // Between 26 and 30 units the arrow heads change sides, because a short axis has no room for
    // them inside.
    QTest::newRow("26 units") << 26 << 1.0 << true << 10.0 << 8;
    QTest::newRow("30 units") << 30 << 1.0 << false << 10.0 << 8;
    // Zoomed out, heads and grab areas grow to keep their size on screen: 10 / 0.5 is 20 and 8 /
    // 0.5 is 16. Zoomed in, they keep their normal values.
    QTest::newRow("zoom 0.5") << 100 << 0.5 << false << 20.0 << 16;
    QTest::newRow("zoom 2") << 100 << 2.0 << false << 10.0 << 8;
}

void TestNvCvManipElipse::headsAndZoom()
{
    QFETCH(int, axis);
    QFETCH(double, zoom);
    QFETCH(bool, inward);
    QFETCH(double, head);
    QFETCH(int, grab);
    // A horizontal first axis from x = 100 to x = 100 + axis.
    NvCvElipse* shape = createStored(1, QPoint(100 + axis / 2, 100), QPoint(axis / 2, 0), 60.0, 0);
    shape->adjustScale(QTransform::fromScale(zoom, zoom));
    QCOMPARE(shape->getHeadLength(), head);
    QCOMPARE(shape->getHitSize(), grab);
    // Unlike the heads, the pen follows the zoom both ways: 4 at zoom 0.5 and 1 at zoom 2, which
    // is 2 pixels on screen each time.
    QCOMPARE(shape->highlightPen.widthF(), 2.0 / zoom);
    QCOMPARE(shape->getLabelFont().pointSizeF(), zoom < 1.0 ? 20.0 : 10.0);
    // The barbs at P1 lie inside the shape (heads outward) unless the axis is short.
    QCOMPARE(shape->barb(0).x() < 0, inward);
    QCOMPARE(shape->point1(), QPoint(100, 100));
}

void TestNvCvManipElipse::creationDrags_data()
{
    QTest::addColumn<bool>("rectangle");
    QTest::addColumn<bool>("alt");
    QTest::addColumn<QPoint>("p1");
    QTest::addColumn<QPoint>("p2");
    QTest::addColumn<double>("h");
    // The drag is the same in each row, 30 across and 60 down. An ellipse takes the press as the
    // middle of its upper edge and is twice 30 wide; a rectangle takes it as a corner and is 30
    // wide.
    QTest::newRow("ellipse") << false << false << QPoint(70, 130) << QPoint(130, 130) << 60.0;
    QTest::newRow("rectangle") << true << false << QPoint(100, 130) << QPoint(130, 130) << 60.0;
    // With Alt the width follows the height of 60. For the ellipse that equals its width without
    // Alt, so only the square row shows the difference: 60 in place of 30.
    QTest::newRow("circle") << false << true << QPoint(70, 130) << QPoint(130, 130) << 60.0;
    QTest::newRow("square") << true << true << QPoint(100, 130) << QPoint(160, 130) << 60.0;
}

void TestNvCvManipElipse::creationDrags()
{
    QFETCH(bool, rectangle);
    QFETCH(bool, alt);
    QFETCH(QPoint, p1);
    QFETCH(QPoint, p2);
    QFETCH(double, h);
    if (rectangle)
        elipseTool()->getRectangleButton()->click();
    // The offset is set before the drag, so the press is still at canvas point (100, 100) and only
    // the stored centre is shifted.
    kernel->image->setQRoi(QRect(30, 20, 300, 200));
    drag(QPoint(100, 100), QPoint(130, 160), alt ? Qt::AltModifier : Qt::NoModifier);
    QCOMPARE(kit->stack->count(), 1);
    NvCvElipse* shape = item(1);
    QCOMPARE(shape->point1(), p1);
    QCOMPARE(shape->point2(), p2);
    QCOMPARE(shape->secondAxisLength(), h);
    QCOMPARE(shape->shape, rectangle ? 1 : 0);
    // For the plain rectangle the middle is (115, 130), stored as (145, 150) with the offset (15,
    // 0) to P2.
    const QPoint middle = (p1 + p2) / 2;
    QCOMPARE(stored(1, POS).toPoint(), middle + QPoint(30, 20));
    QCOMPARE(stored(1, EP).toPoint(), p2 - middle);
    QCOMPARE(stored(1, H).toDouble(), h);
    QCOMPARE(stored(1, SH).toInt(), rectangle ? 1 : 0);
    // The name can be asked for by index or by item; both have to follow the stored shape and not
    // the current mode of the tool.
    QCOMPARE(tool->getObjectName(1), QString(rectangle ? "Rectangle" : "Ellipse"));
    QCOMPARE(tool->getObjectName(shape), QString(rectangle ? "Rectangle" : "Ellipse"));
}

void TestNvCvManipElipse::shortDragStoresNothing()
{
    // 4 sideways make an ellipse only 8 wide, which is too short to keep. The height of 80 does
    // not help, since the first axis decides.
    drag(QPoint(100, 100), QPoint(104, 180));
    QCOMPARE(kit->stack->count(), 0);
    QVERIFY(kit->scene->items().isEmpty());
    QVERIFY(!kit->view->getCurrentObject());
    // 8 sideways make an ellipse 16 wide, which is kept.
    drag(QPoint(100, 100), QPoint(108, 120));
    QCOMPARE(kit->stack->count(), 1);
    QCOMPARE(item(1)->firstAxisLength(), 16.0);
    // A move while idle is still taken.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Cleared first, because a new event counts as accepted and the check would pass even if the
    // tool did nothing.
    move.ignore();
    tool->mouseMoveEvent(&move);
    QVERIFY(move.isAccepted());
}

void TestNvCvManipElipse::values_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("value");
    QTest::newRow("width") << 0 << "Width" << 100.0;
    QTest::newRow("height") << 0 << "Height" << 50.0;
    QTest::newRow("angle") << 0 << "Angle" << 0.0;
    // Half axes of 50 and 25 give pi * 50 * 25.
    QTest::newRow("ellipse area") << 0 << "Area" << 3926.9908;
    // The perimeter is an approximation by the root mean square of the half axes: 2 * pi *
    // sqrt((50 * 50 + 25 * 25) / 2). The exact value would be about 242.2, so another formula
    // fails this row.
    QTest::newRow("ellipse perimeter") << 0 << "Length/Perim." << 248.3647;
    QTest::newRow("rectangle area") << 1 << "Area" << 5000.0;
    QTest::newRow("rectangle perimeter") << 1 << "Length/Perim." << 300.0;
}

void TestNvCvManipElipse::values()
{
    QFETCH(int, shape);
    QFETCH(QString, name);
    QFETCH(double, value);
    NvCvElipse* item = createStored(1, QPoint(100, 100), QPoint(50, 0), 50.0, shape);
    QString unit;
    // The same value is asked for twice, once from the canvas item and once by index, and both
    // must agree to the four decimals given in the rows.
    QVERIFY(qAbs(tool->getValue(name, item, unit).toDouble() - value) < 0.0001);
    QStringList units;
    QVERIFY(qAbs(tool->getValues({name}, 1, units).at(0).toDouble() - value) < 0.0001);
}

void TestNvCvManipElipse::valuesOfStoredData()
{
    // Equal parts across and down make 45 degrees.
    createStored(1, QPoint(100, 100), QPoint(50, 50), 50.0, 0);
    createStored(2, QPoint(100, 100), QPoint(50, 0), 50.0, 1);
    createStored(3, QPoint(100, 100), QPoint(0, 0), 50.0, 0);
    QStringList units;
    QCOMPARE(tool->getValues({"Angle"}, 1, units).at(0).toDouble(), 45.0);
    QCOMPARE(units.at(0), QString(QChar(0xB0)));
    // An axis of no length has an angle of 0, never NaN.
    QCOMPARE(tool->getValues({"Angle"}, 3, units).at(0).toDouble(), 0.0);
    // In a list an unknown name gives the integer 0 and an empty unit, so values and units stay in
    // step with the names. Asked for alone, it gives an invalid value.
    const QList<QVariant> unknown = tool->getValues({"Volume"}, 2, units);
    QCOMPARE(unknown.at(0).typeId(), int(QMetaType::Int));
    QCOMPARE(unknown.at(0).toInt(), 0);
    QCOMPARE(units.at(0), QString());
    QString unit;
    QVERIFY(!tool->getValue("Volume", item(2), unit).isValid());

    // 400 pixels are 200 mm: a scale of 2.
    setCalibration(200.0);
    const QList<QVariant> scaled = tool->getValues({"Width", "Area"}, 2, units);
    // Lengths are divided by the scale and areas by its square: 100 / 2 is 50 and 5000 / 4 is
    // 1250.
    QCOMPARE(scaled.at(0).toDouble(), 50.0);
    QCOMPARE(scaled.at(1).toDouble(), 1250.0);
    // The list holds just the two new units although it was used before, so each call has to
    // refill it.
    QCOMPARE(units, QStringList({"mm", QString("mm") + QChar(0xB2)}));
}

void TestNvCvManipElipse::animation()
{
    createStored(1, QPoint(0, 0), QPoint(50, 0), 20.0, 0);
    // The kernel's own object is changed directly, without a command, so these keyframes are not
    // on the undo stack.
    NvKernelObjectData* data = kernel->getObject(TYPE, 1);
    data->animated = true;
    const QList<QPoint> centres{{0, 0}, {30, 40}, {30, 0}};
    // The centres go to frames 0, 10 and 20.
    for (int i = 0; i < centres.size(); ++i)
        data->setKeyframe(POS, NvParamKeyframe(10 * i, centres.at(i)));
    QString unit;
    // Drops the frame numbers and keeps the values for the comparison.
    const auto valuesOf = [](const QList<NvParamKeyframe>& course) {
        QList<double> values;
        for (const NvParamKeyframe& keyframe : course)
            values << keyframe.getValue().toDouble();
        return values;
    };
    // The way adds up the steps: 50 for (30, 40), then 40 more to (30, 0). "Position" below is the
    // straight distance from the starting point, so it falls back to 30.
    QCOMPARE(valuesOf(tool->getAnimation("Way dist.", 1, unit)), QList<double>({0, 50, 90}));
    QCOMPARE(valuesOf(tool->getAnimation("Position", 1, unit)), QList<double>({0, 50, 30}));
    // The width has no keyframes of its own here, yet it gets a value for each keyframe of the
    // centre.
    QCOMPARE(valuesOf(tool->getAnimation("Width", 1, unit)), QList<double>({100, 100, 100}));
    QVERIFY(tool->getAnimation("Volume", 1, unit).isEmpty());
    QVERIFY(tool->getAnimation("Width", 7, unit).isEmpty());
}

void TestNvCvManipElipse::contours()
{
    kernel->image->setQRoi(QRect(30, 20, 300, 200));
    NvCVSequence box;
    box.originX = 0;
    box.originY = 0;
    // QRect counts both corners in, so this one is 40 wide and 20 high. The axis runs from x = 10
    // to 10 + 40, at half the height.
    box.boundingRect = QRect(QPoint(10, 20), QPoint(49, 39));
    QCOMPARE(tool->createObjectFromContour(box, "Rectangle"), 1);
    QCOMPARE(item(1)->point1(), QPoint(10, 30));
    QCOMPARE(item(1)->point2(), QPoint(50, 30));
    // The canvas centre (30, 30) plus the offset of the region.
    QCOMPARE(stored(1, POS).toPoint(), QPoint(60, 50));
    QCOMPARE(stored(1, EP).toPoint(), QPoint(20, 0));
    QCOMPARE(stored(1, H).toDouble(), 20.0);
    QCOMPARE(stored(1, SH).toInt(), 1);

    // The fitted ellipse is enlarged by 1.2 and turned by its angle.
    NvCVSequence ellipse;
    // The origin is added to the contour's own coordinates, so the centre lands at x = 105 on the
    // canvas.
    ellipse.originX = 5;
    ellipse.originY = 0;
    ellipse.ellipseCenter = QPoint(100, 100);
    ellipse.ellipseSize = QSize(50, 20);
    ellipse.ellipseAngle = 90.0;
    QCOMPARE(tool->createObjectFromContour(ellipse, "Ellipse"), 2);
    QCOMPARE(item(2)->shape, 0);
    // 50 * 1.2 and 20 * 1.2 make the axes 60 and 24.
    QCOMPARE(item(2)->firstAxisLength(), 60.0);
    QCOMPARE(item(2)->secondAxisLength(), 24.0);
    QCOMPARE(stored(2, POS).toPoint(), QPoint(105 + 30, 100 + 20));

    NvCVSequence tiny;
    tiny.boundingRect = QRect(0, 0, 8, 8);
    // A box of 8 by 8 is too small; -1 reports that nothing was created or stored.
    QCOMPARE(tool->createObjectFromContour(tiny, "Rectangle"), -1);
    QVERIFY(!item(3));

    // No ellipse has been fitted in `box`, and ellipse 2 keeps its axis of 60 instead of taking
    // the bounding box.
    tool->modifyObjectFromContour(box, 2);
    QCOMPARE(item(2)->firstAxisLength(), 60.0);
    box.boundingRect = QRect(QPoint(0, 0), QPoint(99, 9));
    tool->modifyObjectFromContour(box, 1);
    QCOMPARE(stored(1, EP).toPoint(), QPoint(50, 0));
    QCOMPARE(stored(1, H).toDouble(), 10.0);

    // Returns the keyframes for frame 12 without storing them, so the caller decides what to do
    // with them. Without an item the vector comes back with empty values.
    const NvParamKeyframeVector keyframes = tool->createKeyframesFromContour(item(1), box, 12);
    QCOMPARE(keyframes.at(EP).getFrame(), qint64(12));
    QCOMPARE(keyframes.at(EP).getValue().toPoint(), QPoint(50, 0));
    const NvParamKeyframeVector none = tool->createKeyframesFromContour(nullptr, box, 12);
    QVERIFY(none.at(POS).getValue().isNull());
}

void TestNvCvManipElipse::endDrags()
{
    NvCvElipse* shape = createStored(1, QPoint(100, 100), QPoint(50, 0), 40.0, 0);
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(), QPointF(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Grab P2's head and drag it 30 degrees below the horizontal with Shift: it snaps to 45.
    QPoint point = QPoint(150, 100) - shape->barb(0);
    shape->mousePressEvent(&event, point);
    QVERIFY(event.isAccepted());
    QMouseEvent shifted(QEvent::MouseMove, QPointF(), QPointF(), Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    // Seen from P1 at (50, 100) this is (87, 50), close to 30 degrees. The snap keeps the 87
    // across and makes the way down equal, which gives (137, 187).
    QPoint to(50 + 87, 100 + 50);
    shape->mouseMoveEvent(&shifted, to);
    // The point is passed by reference and corrected by the item, so the caller goes on with the
    // snapped position.
    QCOMPARE(to, QPoint(137, 187));
    QCOMPARE(shape->point2(), QPoint(137, 187));
    QCOMPARE(shape->secondAxisLength(), 40.0);
    QVERIFY(shape->isNodesChanged());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), QPointF(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    release.ignore();
    shape->mouseReleaseEvent(&release, to);
    QVERIFY(release.isAccepted());

    // Dragging an end of the second axis keeps the first axis; with Alt it makes a circle.
    NvCvElipse* other = createStored(2, QPoint(200, 150), QPoint(50, 0), 40.0, 0);
    point = other->point3() + other->barb(2);
    other->mousePressEvent(&event, point);
    QVERIFY(event.isAccepted());
    QMouseEvent alt(QEvent::MouseMove, QPointF(), QPointF(), Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
    // P3 moves from (200, 130) up to (200, 100) while P4 stays at (200, 170), so the second axis
    // is 70 long, and Alt gives the first axis the same length.
    to = QPoint(200, 100);
    other->mouseMoveEvent(&alt, to);
    QCOMPARE(other->secondAxisLength(), 70.0);
    QCOMPARE(other->firstAxisLength(), 70.0);
    other->mouseReleaseEvent(&release, to);
    // Up to here only the item has changed; this signal makes the tool store the new axes.
    emit kit->view->signalCanvasObjectChanged(other);
    QCOMPARE(stored(2, H).toDouble(), 70.0);

    // A hidden item ignores presses.
    other->hide();
    point = other->centre();
    other->mousePressEvent(&event, point);
    QVERIFY(!event.isAccepted());
}

void TestNvCvManipElipse::hitsAndArea()
{
    NvCvElipse* ellipse = createStored(1, QPoint(100, 100), QPoint(50, 0), 40.0, 0);
    // An arbitrary start value: a hit on the body must leave it alone.
    int part = 7;
    QVERIFY(ellipse->isPointOnObject(QPoint(100, 100), part, 4));
    QCOMPARE(part, 7);
    QVERIFY(ellipse->isPointOnObject(QPoint(145, 100), part, 4));
    // The corner of the box lies outside the ellipse but inside the rectangle.
    QVERIFY(!ellipse->isPointOnObject(QPoint(145, 115), part, 4));
    // Shape 2 is neither of the two known ones and is hit like a rectangle.
    NvCvElipse* other = createStored(2, QPoint(100, 100), QPoint(50, 0), 40.0, 2);
    QVERIFY(other->isPointOnObject(QPoint(145, 115), part, 4));
    // A selection that just touches the ends counts as containing the shape; one unit less on the
    // left does not.
    QVERIFY(ellipse->isRectContainsObject(QRect(QPoint(50, 80), QPoint(150, 120))));
    QVERIFY(!ellipse->isRectContainsObject(QRect(QPoint(51, 80), QPoint(150, 120))));
    // The area is the box of the axes, each extended by the head length plus 6.
    const QRect area = ellipse->areaPoints().boundingRect();
    // With a head of 10 the margin is 16, so x runs from 50 - 16 to 150 + 16 and y from 80 - 16 to
    // 120 + 16.
    QCOMPARE(area, QRect(QPoint(34, 64), QPoint(166, 136)));
    // A label wider than the extended axes stretches the area.
    NvCvElipse* narrow = createStored(3, QPoint(300, 100), QPoint(10, 0), 10.0, 0);
    narrow->setName("a rather long name for a small shape");
    QVERIFY(narrow->areaPoints().boundingRect().width() > narrow->getLabelBox().width());
}

void TestNvCvManipElipse::storedValuesOfTheWrongShape()
{
    // "h" that is no number reads as 0; the object stays stored and listed.
    NvCvElipse* shape = createStored(1, QPoint(100, 100), QPoint(50, 0), qQNaN(), 5);
    QCOMPARE(shape->secondAxisLength(), 0.0);
    // An unknown shape number is kept as stored and not replaced by a default.
    QCOMPARE(shape->shape, 5);
    QStringList units;
    QCOMPARE(tool->getValues({"Height"}, 1, units).at(0).toDouble(), 0.0);
    // An axis under 10 units leaves the item without axes.
    NvCvElipse* tiny = createStored(2, QPoint(100, 100), QPoint(3, 3), 40.0, 0);
    QCOMPARE(tiny->firstAxisLength(), 0.0);
    QVERIFY(kernel->getObject(TYPE, 2));
    // Stored points far outside the int range stay inside it.
    NvCvElipse* far = createStored(3, QPoint(2000000000, 2000000000), QPoint(2000000000, 10), 40.0, 0);
    QVERIFY(qAbs(far->point1().x()) <= 1000000000 && qAbs(far->point2().x()) <= 1000000000);
    const QRect farArea = far->areaPoints().boundingRect();
    QVERIFY(farArea.width() > 0 && farArea.right() <= 2000000000);
}

void TestNvCvManipElipse::cameraRescale()
{
    createStored(1, QPoint(101, 51), QPoint(-41, 0), 45.0, 0);
    // An old size of 0 by 0 gives no usable factor, so nothing may change.
    emit NvTZSignalCenter::getInstance()->signalCurrentResChangedByCamera(QSize(0, 0), QSize(800, 600));
    QCOMPARE(stored(1, H).toDouble(), 45.0);
    emit NvTZSignalCenter::getInstance()->signalCurrentResChangedByCamera(QSize(400, 300), QSize(200, 150));
    // Halves are rounded up: 50.5 to 51, 25.5 to 26 and -20.5 to -20. The second axis is a double
    // and keeps its 22.5.
    QCOMPARE(stored(1, POS).toPoint(), QPoint(51, 26));
    QCOMPARE(stored(1, EP).toPoint(), QPoint(-20, 0));
    QCOMPARE(stored(1, H).toDouble(), 22.5);
    QCOMPARE(item(1)->secondAxisLength(), 22.5);
}

void TestNvCvManipElipse::drawsActiveShapes()
{
    drag(QPoint(100, 60), QPoint(150, 140));
    elipseTool()->getRectangleButton()->click();
    drag(QPoint(220, 60), QPoint(320, 200));
    // Gives the picture a label with a value on an active ellipse, beside the rectangle that was
    // just drawn.
    item(1)->setDisplayValue("100.00pix");
    item(1)->setActive(true);
    kit->view->setFixedSize(404, 304);
    // Converted to a format with full alpha, so pixels compare directly with QColor::rgb().
    const QImage shot = kit->view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString path = QDir(QStringLiteral(CORVANTA_MANIPULATORS_DIR "/../..")).absoluteFilePath("shapes.png");
    // The directory has to be writable, as a picture that cannot be saved fails the test.
    QVERIFY(shot.save(path));
    qInfo("screenshot: %s", qPrintable(path));
    // The rectangle's left edge runs down from the press point.
    bool onEdge = false;
    // Row 130 is halfway down the edge at x = 220. Four pixels to either side are searched, and
    // one exact match is enough.
    for (int x = 216; x <= 224; ++x)
        onEdge = onEdge || shot.pixel(x, 130) == QColor(Qt::blue).rgb();
    QVERIFY(onEdge);
}

// Builds this test as a program of its own, so its kernel singleton is not shared with the arrow
// tests.
QTEST_MAIN(TestNvCvManipElipse)
#include "tst_NvCvManipElipse.moc"
