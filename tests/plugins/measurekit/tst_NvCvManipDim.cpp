/*
 * Loads libMeasureKit.so through CanvasToolPluginKit and drives its "Dimension" tool on a 400 by
 * 300 canvas, comparing kernel data, canvas items and undo stack. A dimension is one polygon read
 * in pairs: points 0 and 1 are the height, later pairs are widths. Tests make one with mouse
 * events on the view port or with a create command, then read it back from the item and the store.
 * Kit, tool and kernel live for the whole run, so init() and cleanup() reset image, zoom, undo
 * stack, items and store around each test.
 */
#include <QApplication>
#include <QDomDocument>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <cmath>

#include "CanvasToolPluginKit.h"
#include "NvCvDimension.h"
#include "NvFilterCommands.h"
#include "NvImage.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace {
// The key under which the kernel holds this tool's descriptor and objects. It has to equal the
// type the plugin registers, or registration() finds no descriptor.
const int TYPE = 1112;
// Positions of "pos" and "points" in the keyframe vector. createDimension() writes them by name
// but the checks read them by position, so a new parameter order in the plugin has to be followed
// here.
const int POS = 3;
const int POINTS = 4;

// The height (0, 0)-(0, 100) and the widths (-10, 20)-(10, 20) and (-30, 50)-(30, 50), moved by `at`.
QPolygon sample(const QPoint& at)
{
    // Three pairs of lengths 100, 20 and 60, so the mean width is 40. The expected values, labels
    // and hit positions below are worked out from these numbers.
    return QPolygon({QPoint(0, 0), QPoint(0, 100), QPoint(-10, 20), QPoint(10, 20), QPoint(-30, 50), QPoint(30, 50)})
        .translated(at);
}
} // namespace

class TestNvCvManipDim : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the slots in declared order: initTestCase() once, then init() and cleanup()
    // around each test function and each row of its _data partner, and cleanupTestCase() last.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void registration();
    void values_data();
    void values();
    void shownTexts();
    void creationAndWidthPairs();
    void handlesCapsAndZoom();
    void areaOfShortAndEmptyPairs();
    void badPointLists_data();
    void badPointLists();
    void itemDrags();
    void cameraRescaleAndLoading();
    void drawsHeightWidthsAndHandles();

private:
    NvCvDimension* createDimension(int index, const QPolygon& points);
    // Null when the index has no item. The cast is unchecked and relies on the tool making
    // NvCvDimension items for its own type.
    NvCvDimension* item(int index) { return static_cast<NvCvDimension*>(tool->getCvObject(index)); }
    // A frame of -1 asks for the default value, not for a point on an animation.
    QPolygon storedPoints(int index, qint64 frame = -1);
    void drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // kit and tool are created in initTestCase() and deleted in cleanupTestCase(); kernel is the
    // shared instance, which is not deleted here.
    CanvasToolPluginKit* kit = nullptr;
    NvCvManipulator* tool = nullptr;
    NvTZKernelData* kernel = nullptr;
};

void TestNvCvManipDim::initTestCase()
{
    kernel = NvTZKernelData::getInstance();
    kit = new CanvasToolPluginKit("libMeasureKit.so");
    // A null root means that the plugin did not load; the macro returns at once, before the canvas
    // and the tool are asked for, and prints the loader's message.
    QVERIFY2(kit->root(), qPrintable(kit->errorString()));
    kit->createCanvas(QSize(400, 300));
    tool = kit->createTool("Dimension");
    QVERIFY(tool && tool->isValid());
    // Makes the tool the current one, so that mouse events sent to the view port reach it in
    // drag().
    tool->getButton()->click();
}

void TestNvCvManipDim::cleanupTestCase()
{
    // The tool goes before the canvas it works on, and the kit that made both goes last.
    delete tool;
    kit->destroyCanvas();
    delete kit;
}

void TestNvCvManipDim::init()
{
    // The image has the size of the canvas, so at zoom 1 a view port position, a canvas position
    // and a stored point are the same numbers.
    kernel->setImage(new NvImage(400, 300, 3, nullptr));
    kernel->currentFrame = 0;
    // With a last used name set, creationAndWidthPairs() can tell that a new dimension still
    // stores an empty display name instead of taking this one over.
    NvCvManipulator::theLastUsedValueName = "Height";
    kit->view->setWorldMatrix(QTransform());
}

void TestNvCvManipDim::cleanup()
{
    // Clearing the undo stack deletes the commands without undoing them, so the items and the
    // stored objects outlive it and are removed separately below.
    kit->stack->clear();
    // The slot is called directly, for indices without an item too. A test that makes an index
    // above 10 needs a higher limit, or its item stays on the canvas for the next test.
    for (int index = 0; index <= 10; ++index)
        tool->slotObjectRemovedInKernel(TYPE, index);
    kernel->clearObjects(false);
}

// Goes round the mouse: fills a default keyframe vector, stores it through the create command and
// returns the item that the tool made in response. The undo stack therefore already counts one
// command when a test begins with this call.
NvCvDimension* TestNvCvManipDim::createDimension(int index, const QPolygon& points)
{
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    NvParamKeyframeVector values = descr->createKeyframeVector();
    descr->setValue(values, "vis", true);
    descr->setValue(values, "col", QColor(Qt::magenta));
    descr->setValue(values, "dispv", QString());
    // value(0) gives (0, 0) for an empty polygon, where at(0) would assert; badPointLists() passes
    // such a list.
    descr->setValue(values, "pos", points.value(0));
    descr->setValue(values, "points", points);
    // push() runs the command immediately, so the item exists by the time item(index) looks it up.
    kit->stack->push(new CmdCreateObject(TYPE, index, new NvKernelObjectData(values, descr->getKeyframeTypes(), 0)));
    return item(index);
}

// A missing object gives an empty polygon, so a comparison fails with a message instead of the
// test crashing.
QPolygon TestNvCvManipDim::storedPoints(int index, qint64 frame)
{
    const NvKernelObjectData* data = kernel->getObject(TYPE, index);
    return data ? data->getKeyframe(POINTS, frame).getValue().value<QPolygon>() : QPolygon();
}

void TestNvCvManipDim::drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers modifiers)
{
    QWidget* port = kit->view->viewport();
    QTest::mousePress(port, Qt::LeftButton, modifiers, from);
    // Equal points make a plain click without a move. mouseEvent() is used because
    // QTest::mouseMove() takes no keyboard modifiers, and the tool has to see Alt and Shift during
    // the move.
    if (to != from)
        QTest::mouseEvent(QTest::MouseMove, port, Qt::NoButton, modifiers, to);
    QTest::mouseRelease(port, Qt::LeftButton, modifiers, to);
}

void TestNvCvManipDim::registration()
{
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    QVERIFY(descr);
    QCOMPARE(descr->paramCount, 5);
    ParamDescr param;
    QVERIFY(descr->getParamDescr("pos", param));
    QCOMPARE(param.type, QMetaType::QPoint);
    QCOMPARE(param.keyframeType, ParamDescr::KF_INTERPOLATED);
    QVERIFY(descr->getParamDescr("points", param));
    QCOMPARE(param.index, unsigned(POINTS));
    QCOMPARE(param.type, QMetaType::QPolygon);
    QCOMPARE(param.keyframeType, ParamDescr::KF_INTERPOLATED);
    // The flags are asked for without an item, so they have to hold for the type as a whole.
    QCOMPARE(tool->getCvObjectFlags(nullptr), 732);
    QCOMPARE(tool->getAnimatedValueNames(), QStringList({"Height", "Width1", "Width2", "Width3", "Avg. Width"}));
    QCOMPARE(tool->getObjectTypeNames(), QStringList{"Dimension"});
    QCOMPARE(tool->getButton()->toolTip(), QString("Dimension tool"));
    QCOMPARE(tool->getButton()->whatsThis(), QString("Tool for create dimensions on the image view"));
    QVERIFY(!tool->getButton()->icon().isNull());
    QCOMPARE(tool->getCursor().hotSpot(), QPoint(7, 24));
}

void TestNvCvManipDim::values_data()
{
    QTest::addColumn<QPolygon>("points");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("height") << sample(QPoint()) << "Height" << QVariant(100.0);
    QTest::newRow("width 1") << sample(QPoint()) << "Width1" << QVariant(20.0);
    QTest::newRow("width 2") << sample(QPoint()) << "Width2" << QVariant(60.0);
    // A width that is not there measures a valid 0, while a missing height or an unknown name,
    // further down, gives an invalid value.
    QTest::newRow("missing width") << sample(QPoint()) << "Width3" << QVariant(0.0);
    QTest::newRow("average") << sample(QPoint()) << "Avg. Width" << QVariant(40.0);
    // Swapping the last two points turns the second width round: (20, 0) and (-60, 0) average to
    // (-20, 0), which is 20 long, where the mean of the lengths would be 40.
    QPolygon reversed = sample(QPoint());
    std::swap(reversed[4], reversed[5]);
    // The mean width vector, not the mean of the lengths: opposite widths partly cancel.
    QTest::newRow("average of opposite widths") << reversed << "Avg. Width" << QVariant(20.0);
    // With the height alone there is nothing to average; the result has to be 0 and not a division
    // by a count of zero.
    QTest::newRow("average without widths") << QPolygon(sample(QPoint()).mid(0, 2)) << "Avg. Width" << QVariant(0.0);
    QTest::newRow("one point") << QPolygon({QPoint(3, 3)}) << "Height" << QVariant();
    QTest::newRow("unknown") << sample(QPoint()) << "Depth" << QVariant();
    // The third point has no partner, so it forms no width and Width1 is 0.
    QTest::newRow("trailing point") << QPolygon({QPoint(0, 0), QPoint(0, 30), QPoint(5, 5)}) << "Width1"
                                    << QVariant(0.0);
}

void TestNvCvManipDim::values()
{
    QFETCH(QPolygon, points);
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    // The shift brings the sample onto the canvas and leaves its lengths unchanged.
    NvCvDimension* dimension = createDimension(1, points.translated(150, 100));
    QString unit;
    const QVariant onItem = tool->getValue(name, dimension, unit);
    QStringList units;
    const QList<QVariant> stored = tool->getValues(QStringList{name}, 1, units);
    QCOMPARE(onItem, value);
    QCOMPARE(stored.value(0), value);
    QCOMPARE(unit, QString("pix"));
    // The two ways of asking differ for an invalid value: getValue() on the item still reports
    // "pix", getValues() on the stored data reports an empty unit.
    QCOMPARE(units, QStringList{value.isValid() ? "pix" : ""});
}

void TestNvCvManipDim::shownTexts()
{
    NvCvDimension* dimension = createDimension(1, sample(QPoint(150, 100)));
    tool->updateDisplayValue(dimension, "Height", true, false);
    // Height and widths carry a prefix, H or W with its number, and two decimals; the average
    // further down has none.
    QCOMPARE(dimension->displayValue, QString("H: 100.00pix"));
    QCOMPARE(dimension->labelledPair(), 0);
    tool->updateDisplayValue(dimension, "Width2", false, false);
    QCOMPARE(dimension->displayValue, QString("W2: 60.00pix"));
    // The label moves onto the pair it shows, turned along it.
    QCOMPARE(dimension->labelledPair(), 2);
    // The second width lies at y = 150, so the box ends 2 above the line.
    QCOMPARE(dimension->getLabelBox().bottom(), 148);
    tool->updateDisplayValue(dimension, "Avg. Width", true, false);
    QCOMPARE(dimension->displayValue, QString("40.00pix"));
    tool->updateDisplayValue(dimension, "Depth", true, false);
    QCOMPARE(dimension->displayValue, QString());

    // A width that the dimension lacks puts the label on the height pair.
    NvCvDimension* narrow = createDimension(2, QPolygon(sample(QPoint(50, 50)).mid(0, 4)));
    // The text is set directly, so the label's pair has to be worked out from it. This dimension
    // has a height and one width, and W2 would be a third pair.
    narrow->setDisplayValue("W2: 0.00pix");
    QCOMPARE(narrow->labelledPair(), 0);
    tool->updateDisplayValue(narrow, "Width1", true, false);
    QCOMPARE(narrow->labelledPair(), 1);
}

void TestNvCvManipDim::creationAndWidthPairs()
{
    // A click stores a dimension with an empty height pair and no value shown.
    drag(QPoint(100, 100), QPoint(100, 100));
    QCOMPARE(kit->stack->count(), 1);
    QCOMPARE(storedPoints(1), QPolygon({QPoint(100, 100), QPoint(100, 100)}));
    const NvParamKeyframeVector stored = kernel->getObject(TYPE, 1)->getDefaultKeyframes();
    QCOMPARE(stored.at(2).getValue().toString(), QString(""));
    QCOMPARE(stored.at(POS).getValue().toPoint(), QPoint(100, 100));
    QString unit;
    QCOMPARE(tool->getValue("Height", item(1), unit).toDouble(), 0.0);

    // A drag makes a new one; Alt-drags add widths to the current one, as changes.
    drag(QPoint(200, 50), QPoint(200, 250));
    QCOMPARE(kit->view->getCurrentObject(), item(2));
    // Shift flattens the width: the pointer is 40 across and 3 down from the press, so the end is
    // stored at (220, 100) instead of (220, 103).
    drag(QPoint(180, 100), QPoint(220, 103), Qt::AltModifier | Qt::ShiftModifier);
    drag(QPoint(170, 150), QPoint(230, 150), Qt::AltModifier);
    QCOMPARE(kit->stack->count(), 4);
    QCOMPARE(kit->stack->text(3), QString("Change object"));
    QCOMPARE(storedPoints(2), QPolygon({QPoint(200, 50), QPoint(200, 250), QPoint(180, 100), QPoint(220, 100),
                                        QPoint(170, 150), QPoint(230, 150)}));
    // The position follows the middle of the height pair: (200, 50) and (200, 250) give (200,
    // 150).
    QCOMPARE(kernel->getObject(TYPE, 2)->getKeyframe(POS, -1).getValue().toPoint(), QPoint(200, 150));
    kit->stack->undo();
    QCOMPARE(item(2)->getPoints().size(), 4);
    kit->stack->redo();
    QCOMPARE(item(2)->getPoints().size(), 6);

    // An Alt-click adds no pair but stores the unchanged points; with three widths the next
    // Alt-drag starts a new dimension.
    drag(QPoint(160, 200), QPoint(160, 200), Qt::AltModifier);
    QCOMPARE(kit->stack->count(), 5);
    QCOMPARE(storedPoints(2).size(), 6);
    drag(QPoint(160, 200), QPoint(240, 200), Qt::AltModifier);
    QCOMPARE(storedPoints(2).size(), 8);
    // Eight points are the height and three widths, the most that Alt-drags add to one dimension.
    drag(QPoint(20, 20), QPoint(60, 20), Qt::AltModifier);
    QCOMPARE(storedPoints(2).size(), 8);
    QVERIFY(item(3));
    QCOMPARE(storedPoints(3), QPolygon({QPoint(20, 20), QPoint(60, 20)}));
}

void TestNvCvManipDim::handlesCapsAndZoom()
{
    // The last pair is a 3-4-5 slope of length 50, so 4 along it is (2.4, 3.2): the handles fall
    // on (47.6, 46.8) and (82.4, 93.2), rounded to (48, 47) and (82, 93). The middle pair has no
    // direction at all.
    NvCvDimension* dimension = createDimension(1, QPolygon({QPoint(100, 100), QPoint(100, 200), QPoint(90, 150),
                                                            QPoint(90, 150), QPoint(50, 50), QPoint(80, 90)}));
    // Handles lie 4 beyond each end on the pair's line; a pair without length has them on its points.
    QCOMPARE(dimension->getHandles(), QVector<QPoint>({QPoint(100, 96), QPoint(100, 204), QPoint(90, 150),
                                                       QPoint(90, 150), QPoint(48, 47), QPoint(82, 93)}));
    // At half zoom, sizes double in canvas units and so look the same on screen. The handle
    // positions do not follow: they stay 4 beyond the ends although the radius is now 8.
    kit->view->setWorldMatrix(QTransform::fromScale(0.5, 0.5));
    QCOMPARE(dimension->getHandleRadius(), 8.0);
    QCOMPARE(dimension->getCapSize(), 40.0);
    QCOMPARE(dimension->getHitSize(), 16);
    QCOMPARE(dimension->highlightPen.widthF(), 4.0);
    QCOMPARE(dimension->getHandles().at(0), QPoint(100, 96));
    // Zooming in does not shrink radius and caps below their size at zoom 1; the pen width does go
    // on shrinking, from 2 to 1.
    kit->view->setWorldMatrix(QTransform::fromScale(2, 2));
    QCOMPARE(dimension->getHandleRadius(), 4.0);
    QCOMPARE(dimension->getCapSize(), 20.0);
    QCOMPARE(dimension->highlightPen.widthF(), 1.0);
}

void TestNvCvManipDim::areaOfShortAndEmptyPairs()
{
    NvCvDimension* dimension = createDimension(1, QPolygon({QPoint(100, 100), QPoint(100, 200)}));
    // The height extended by twice the handle radius and widened by the caps.
    const QRect area = dimension->areaPoints().boundingRect();
    // Caps of 20 give x from 80 to 120, and twice the radius of 4 gives y from 92 to 208.
    QVERIFY(area.contains(QRect(QPoint(80, 92), QPoint(120, 208))));
    QVERIFY(area.width() < 100);

    // Both points are equal and left of the canvas. Scaling by a length of zero could give an
    // endless or undefined area, which the limits below rule out.
    NvCvDimension* point = createDimension(2, QPolygon({QPoint(-40, 60), QPoint(-40, 60)}));
    const QRect pointArea = point->areaPoints().boundingRect();
    QVERIFY(pointArea.contains(QPoint(-40, 60)));
    QVERIFY(pointArea.width() < 200 && pointArea.height() < 200);
    QVERIFY(std::isfinite(point->boundingRect().width()) && point->boundingRect().width() > 0);
}

void TestNvCvManipDim::badPointLists_data()
{
    QTest::addColumn<QPolygon>("points");
    QTest::addColumn<int>("pairs");
    QTest::newRow("none") << QPolygon() << 0;
    QTest::newRow("one point") << QPolygon({QPoint(10, 10)}) << 0;
    QTest::newRow("odd count") << QPolygon({QPoint(10, 10), QPoint(10, 80), QPoint(0, 40)}) << 1;
    QPolygon many;
    // Horizontal pairs 20 apart, two more than mouse creation allows, since stored data may hold
    // any number. After the shift in badPointLists() they run from x = 110 to 190 at y = 110 to
    // 210.
    for (int pair = 0; pair < 6; ++pair)
        many << QPoint(10, 10 + 20 * pair) << QPoint(90, 10 + 20 * pair);
    QTest::newRow("six pairs") << many << 6;
}

void TestNvCvManipDim::badPointLists()
{
    QFETCH(QPolygon, points);
    QFETCH(int, pairs);
    NvCvDimension* dimension = createDimension(1, points.translated(100, 100));
    QCOMPARE(dimension->pairCount(), pairs);
    QCOMPARE(dimension->getHandles().size(), 2 * pairs);
    int pair = -1;
    // (110, 150) lies on the upright pair of the odd list and on the left end of the third of the
    // six pairs, so one point serves all rows.
    QCOMPARE(dimension->isPointOnObject(QPoint(110, 150), pair, 8), pairs > 0);
    QCOMPARE(dimension->areaPoints().isEmpty(), pairs == 0);
    QVERIFY(std::isfinite(dimension->boundingRect().width()));
    // Every complete pair is hit and measured, the last too.
    if (pairs == 6) {
        QVERIFY(dimension->isPointOnObject(QPoint(150, 210), pair, 8));
        QCOMPARE(pair, 5);
    }
    // An active item draws its handles too. No pixel is compared; drawing only has to get through
    // each list, the empty one included.
    dimension->setActive(true);
    QImage canvas(400, 300, QImage::Format_RGB32);
    QPainter painter(&canvas);
    dimension->drawShape(painter);
}

void TestNvCvManipDim::itemDrags()
{
    NvCvDimension* dimension = createDimension(1, sample(QPoint(150, 100)));
    auto press = [&](const QPoint& at) {
        QMouseEvent event(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // A new mouse event starts out accepted, so it is ignored first; afterwards isAccepted()
        // tells whether the item took the press.
        event.ignore();
        QPoint point = at;
        dimension->mousePressEvent(&event, point);
        return event.isAccepted();
    };
    auto move = [&](const QPoint& to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(QEvent::MouseMove, to, to, Qt::NoButton, Qt::LeftButton, modifiers);
        QPoint point = to;
        dimension->mouseMoveEvent(&event, point);
    };

    // A pair moves alone.
    QVERIFY(press(QPoint(143, 121)));
    move(QPoint(143, 131));
    QCOMPARE(dimension->getPoints().at(2), QPoint(140, 130));
    QCOMPARE(dimension->getPoints().at(0), QPoint(150, 100));
    QVERIFY(dimension->isNodesChanged());

    // A handle moves its end; dropped onto the other end it leaves the pair one unit long.
    QVERIFY(press(QPoint(185, 150)));
    move(QPoint(150, 150));
    QCOMPARE(dimension->getPoints().at(5), QPoint(150, 150));
    // The pointer is on the fixed end (120, 150); the dragged end stops at 121, which keeps the
    // pair's direction defined.
    move(QPoint(120, 150));
    QCOMPARE(dimension->getPoints().at(5), QPoint(121, 150));
    QCOMPARE(dimension->getPoints().at(4), QPoint(120, 150));
    QVERIFY(press(QPoint(150, 96)));
    // Measured from the fixed end (150, 200), the pointer is 20 across and 170 up, so Shift keeps
    // the height upright at x = 150.
    move(QPoint(170, 30), Qt::ShiftModifier);
    QCOMPARE(dimension->getPoints().at(0), QPoint(150, 30));

    QVERIFY(!press(QPoint(300, 280)));
    // This is the exact extent of the points after the drags, so points on the edge count as
    // inside.
    QVERIFY(dimension->isRectContainsObject(QRect(QPoint(120, 30), QPoint(160, 200))));

    // Through the pointer tool the drag becomes one change of the stored points.
    Q_EMIT kit->view->signalCanvasObjectChanged(dimension);
    QCOMPARE(storedPoints(1).at(0), QPoint(150, 30));
    // The middle of the height from (150, 30) to (150, 200), not of all points, which would lie
    // further left.
    QCOMPARE(kernel->getObject(TYPE, 1)->getKeyframe(POS, -1).getValue().toPoint(), QPoint(150, 115));
}

void TestNvCvManipDim::cameraRescaleAndLoading()
{
    createDimension(1, QPolygon({QPoint(101, 51), QPoint(3, 5), QPoint(-3, -5), QPoint(40, 40)}));
    const int before = kit->stack->count();
    // The width halves and halves round upwards: 101 becomes 51, 5 becomes 3, -3 becomes -1 and -5
    // becomes -2. The undo count checked below shows that the rescale is no command.
    Q_EMIT NvTZSignalCenter::getInstance()->signalCurrentResChangedByCamera(QSize(640, 480), QSize(320, 240));
    QCOMPARE(storedPoints(1), QPolygon({QPoint(51, 26), QPoint(2, 3), QPoint(-1, -2), QPoint(20, 20)}));
    QCOMPARE(kernel->getObject(TYPE, 1)->getKeyframe(POS, -1).getValue().toPoint(), QPoint(51, 26));
    QCOMPARE(item(1)->getPoints().at(0), QPoint(51, 26));
    QCOMPARE(kit->stack->count(), before);

    // Loading takes the points; an element without them is skipped.
    QDomDocument doc;
    QDomElement good = doc.createElement("Object");
    kernel->getDataDescriptor(TYPE)->createXMLFromObjectData(1, kernel->getObject(TYPE, 1), doc, good, nullptr);
    // QDom copies share their node, so without a deep clone removing "points" would take it out of
    // good as well.
    QDomElement noPoints = good.cloneNode(true).toElement();
    noPoints.removeChild(noPoints.firstChildElement("points"));
    tool->constructDataObject(noPoints, nullptr);
    QCOMPARE(kit->stack->count(), before);
    // Index 1 is taken, so the loaded dimension gets index 2.
    tool->constructDataObject(good, nullptr);
    QCOMPARE(kit->stack->count(), before + 1);
    QCOMPARE(item(2)->getPoints(), item(1)->getPoints());
}

void TestNvCvManipDim::drawsHeightWidthsAndHandles()
{
    NvCvDimension* dimension = createDimension(1, sample(QPoint(120, 100)));
    // Showing Width2 moves the label to y = 150, clear of the pixels probed on the height line.
    tool->updateDisplayValue(dimension, "Width2", true, false);
    kit->view->setCurrentTrack(dimension, false);
    NvCvDimension* other = createDimension(2, QPolygon({QPoint(260, 60), QPoint(360, 240)}));
    tool->updateDisplayValue(other, "Height", true, false);
    // RGB32 makes the pixels opaque, so they can be compared directly with QColor::rgb().
    const QImage shot = kit->view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString path = QDir(QStringLiteral(CORVANTA_MANIPULATORS_DIR "/../..")).absoluteFilePath("dimensions.png");
    QVERIFY(shot.save(path));
    qInfo("screenshot: %s", qPrintable(path));

    // The active dimension shows white handles over its line's ends.
    const QRgb white = QColor(Qt::white).rgb();
    const QRgb magenta = QColor(Qt::magenta).rgb();
    QCOMPARE(shot.pixel(120, 96), white);
    QCOMPARE(shot.pixel(120, 110), magenta);
    bool onOtherLine = false;
    // The line from (260, 60) to (360, 240) drops 1.8 for each step right, so it passes (270, 78);
    // one pixel either side allows for how a slanted line is rastered.
    for (int dx = -1; dx <= 1; ++dx)
        onOtherLine = onOtherLine || shot.pixel(270 + dx, 78) == magenta;
    QVERIFY(onOtherLine);
}

// Creates the QApplication that the widgets need and runs the slots. The class is declared in a
// .cpp file, so its generated meta-object code has to be included below.
QTEST_MAIN(TestNvCvManipDim)
#include "tst_NvCvManipDim.moc"
