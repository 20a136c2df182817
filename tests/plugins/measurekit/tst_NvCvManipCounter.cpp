#include <QDir>
#include <QDomDocument>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include "CanvasToolPluginKit.h"
#include "NvAppSettings.h"
#include "NvCvArrow.h"
#include "NvImage.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace {
const int TYPE = 1107;

NvParamKeyframeVector storedValues(int counter)
{
    const NvKernelObjectData* data = NvTZKernelData::getInstance()->getObject(TYPE, counter);
    return data ? data->getDefaultKeyframes() : NvParamKeyframeVector();
}

QPolygon storedPoints(int counter)
{
    const NvParamKeyframeVector values = storedValues(counter);
    return values.size() > 3 ? values.at(3).getValue().value<QPolygon>() : QPolygon();
}
} // namespace

class TestNvCvManipCounter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void registration();
    void clicksAddAndRemoveMarks();
    void clickOnAnotherCounterAddsToTheCurrentOne();
    void newCountersTakeTheLargestNumberPlusOne();
    void undoRedoRebuildsWithTheStoredFont();
    void values();
    void wholeCounterActions();
    void storedValuesOfTheWrongShape();
    void loadingTakesTheLargestNumberPlusOne();
    void loadingSkipsElementsWithoutAWholeMark_data();
    void loadingSkipsElementsWithoutAWholeMark();
    void cameraRescale();
    void drawsNumberedMarks();

private:
    void click(const QPoint& point) { QTest::mouseClick(kit->view->viewport(), Qt::LeftButton, Qt::NoModifier, point); }
    QList<NvCvArrow*> marks(int counter);
    QStringList texts(int counter);
    NvCvArrow* current() { return static_cast<NvCvArrow*>(kit->view->getCurrentObject()); }
    void storeCounter(int counter, const QVariant& points, const QVariant& color, const QVariant& font,
                      const QString& name);

    CanvasToolPluginKit* kit = nullptr;
    NvCvManipulator* tool = nullptr;
    NvTZKernelData* kernel = nullptr;
};

void TestNvCvManipCounter::initTestCase()
{
    kernel = NvTZKernelData::getInstance();
    kit = new CanvasToolPluginKit("libMeasureKit.so");
    QVERIFY2(kit->root(), qPrintable(kit->errorString()));
    kit->createCanvas(QSize(400, 300));
    tool = kit->createTool("Counter");
    QVERIFY(tool && tool->isValid());
    tool->getButton()->click();
    QCOMPARE(kit->view->getCurrentTool(), tool);
}

void TestNvCvManipCounter::cleanupTestCase()
{
    delete tool;
    kit->destroyCanvas();
    delete kit;
}

void TestNvCvManipCounter::init()
{
    kernel->setImage(new NvImage(400, 300, 3, nullptr));
    kernel->currentFrame = 0;
    NvAppSettings::theGridColor = QColor(Qt::red);
    kit->view->setWorldMatrix(QTransform());
}

void TestNvCvManipCounter::cleanup()
{
    kit->view->setCurrentTrack(nullptr, false);
    kit->stack->clear();
    for (int counter = 0; counter <= 20; ++counter)
        tool->slotObjectRemovedInKernel(TYPE, counter);
    kernel->clearObjects(false);
}

QList<NvCvArrow*> TestNvCvManipCounter::marks(int counter)
{
    QList<NvCvArrow*> result;
    for (QGraphicsItem* item : kit->scene->items(Qt::AscendingOrder)) {
        if (item->type() != QGraphicsItem::UserType + 1105)
            continue;
        auto* mark = static_cast<NvCvArrow*>(static_cast<NvCvObject*>(item));
        if (tool->getObjectIdx(mark) == counter)
            result.append(mark);
    }
    std::sort(result.begin(), result.end(), [](NvCvArrow* a, NvCvArrow* b) { return a->getText() < b->getText(); });
    return result;
}

QStringList TestNvCvManipCounter::texts(int counter)
{
    QStringList result;
    for (NvCvArrow* mark : marks(counter))
        result << mark->getText();
    return result;
}

void TestNvCvManipCounter::storeCounter(int counter, const QVariant& points, const QVariant& color,
                                        const QVariant& font, const QString& name)
{
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    NvParamKeyframeVector values = descr->createKeyframeVector();
    values[0] = NvParamKeyframe(-1, true);
    values[1] = NvParamKeyframe(-1, color);
    values[2] = NvParamKeyframe(-1, QString());
    values[3] = NvParamKeyframe(-1, points);
    values[4] = NvParamKeyframe(-1, name);
    values[5] = NvParamKeyframe(-1, font);
    kit->stack->push(new CmdCreateObject(TYPE, counter, new NvKernelObjectData(values, descr->getKeyframeTypes(), 0)));
}

void TestNvCvManipCounter::registration()
{
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    QVERIFY(descr);
    QCOMPARE(kernel->getCvManipulator(TYPE), tool);
    QCOMPARE(descr->paramCount, 6);
    const QList<std::tuple<QString, QMetaType::Type, ParamDescr::KeyframeType>> expected{
        {"vis", QMetaType::Bool, ParamDescr::KF_CONSTANT},      {"col", QMetaType::QColor, ParamDescr::KF_CONSTANT},
        {"dispv", QMetaType::QString, ParamDescr::KF_CONSTANT}, {"pos", QMetaType::QPolygon, ParamDescr::KF_STEP},
        {"nm", QMetaType::QString, ParamDescr::KF_CONSTANT},    {"fnt", QMetaType::QFont, ParamDescr::KF_CONSTANT}};
    for (qsizetype i = 0; i < expected.size(); ++i) {
        ParamDescr param;
        QVERIFY(descr->getParamDescr(std::get<0>(expected[i]), param));
        QCOMPARE(param.index, unsigned(i));
        QCOMPARE(param.type, std::get<1>(expected[i]));
        QCOMPARE(param.keyframeType, std::get<2>(expected[i]));
    }
    QCOMPARE(tool->getCvObjectFlags(nullptr), 804);
    const QList<QPair<QString, int>> actions{
        {"Hide whole counter", 1}, {"Show whole counter", 2}, {"Remove whole counter", 0}};
    QCOMPARE(tool->getCustomActions(), actions);
    QVERIFY(tool->getAnimatedValueNames().isEmpty());
    QCOMPARE(tool->getObjectTypeNames(), QStringList{"Counter"});
    QCOMPARE(tool->getObjectName(3), QString("Counter"));
    QVERIFY(tool->allObjectsNeedRecalc());
    QCOMPARE(tool->getButton()->toolTip(), QString("Counter tool"));
    QCOMPARE(tool->getButton()->whatsThis(), QString("Tool for counting objects on the image view"));
    QVERIFY(!tool->getIconSet("x").pixmap(32, 32).isNull());
    QVERIFY(!tool->getAutoCreationIconSet("x").pixmap(32, 32).isNull());
    QVERIFY(tool->getAutoCreationIconSet("x").cacheKey() != tool->getIconSet("x").cacheKey());
    QCOMPARE(tool->getCursor().hotSpot(), QPoint(16, 16));
    QVERIFY(!tool->getCursor().pixmap().isNull());
}

void TestNvCvManipCounter::clicksAddAndRemoveMarks()
{
    kernel->image->setQRoi(QRect(30, 20, 300, 200));
    click(QPoint(100, 150));
    QCOMPARE(kit->stack->count(), 1);
    QCOMPARE(kit->stack->text(0), QString("Create object"));
    QCOMPARE(texts(1), QStringList{"1 #1"});
    NvCvArrow* first = marks(1).first();
    QCOMPARE(first->name, QString("Counter"));
    QCOMPARE(first->anchorPoint(), QPoint(120, 130));
    QCOMPARE(first->endPoint(), QPoint(100, 150));
    QCOMPARE(first->getColor(), QColor(Qt::red));
    QCOMPARE(current(), first);
    QVERIFY(first->isActive());
    QCOMPARE(tool->getCvObject(1), first);
    QCOMPARE(storedPoints(1), QPolygon({QPoint(150, 150), QPoint(130, 170)}));
    const NvParamKeyframeVector stored = storedValues(1);
    QCOMPARE(stored.at(0).getValue().toBool(), true);
    QCOMPARE(stored.at(1).getValue().value<QColor>(), QColor(Qt::red));
    QCOMPARE(stored.at(2).getValue().toString(), QString());
    QCOMPARE(stored.at(4).getValue().toString(), QString("1"));
    QCOMPARE(stored.at(5).getValue().value<QFont>(), QFont("MS Shell Dlg", 10));

    click(QPoint(200, 200));
    QCOMPARE(texts(1), QStringList({"1 #1", "1 #2"}));
    QCOMPARE(kit->stack->count(), 2);
    QCOMPARE(storedPoints(1).size(), 4);

    // Clicking the first mark removes it; the other one moves up and stays current.
    click(QPoint(100, 150));
    QCOMPARE(texts(1), QStringList{"1 #1"});
    QCOMPARE(marks(1).first()->endPoint(), QPoint(200, 200));
    QCOMPARE(storedPoints(1), QPolygon({QPoint(250, 200), QPoint(230, 220)}));
    QCOMPARE(current(), marks(1).first());

    // The last mark goes with its counter, in one undo step.
    const int steps = kit->stack->count();
    click(QPoint(200, 200));
    QCOMPARE(kit->stack->count(), steps + 1);
    QCOMPARE(kit->stack->text(steps), QString("Remove object"));
    QVERIFY(!kernel->getObject(TYPE, 1));
    QVERIFY(marks(1).isEmpty());
    QVERIFY(!kit->view->getCurrentObject());
    kit->stack->undo();
    QCOMPARE(texts(1), QStringList{"1 #1"});
}

void TestNvCvManipCounter::clickOnAnotherCounterAddsToTheCurrentOne()
{
    click(QPoint(100, 150));
    kit->view->setCurrentTrack(nullptr, false);
    click(QPoint(250, 150));
    QCOMPARE(texts(2), QStringList{"2 #1"});
    // Back to counter 1, then a click right on counter 2's mark.
    kit->view->setCurrentTrack(marks(1).first(), false);
    click(QPoint(250, 150));
    QCOMPARE(texts(1), QStringList({"1 #1", "1 #2"}));
    QCOMPARE(texts(2), QStringList{"2 #1"});
    QCOMPARE(marks(1).last()->endPoint(), QPoint(250, 150));
}

void TestNvCvManipCounter::newCountersTakeTheLargestNumberPlusOne()
{
    for (int counter = 1; counter <= 3; ++counter) {
        kit->view->setCurrentTrack(nullptr, false);
        click(QPoint(40 * counter, 200));
    }
    // Counter 2 goes; the next counter is still 4.
    auto* counter = qobject_cast<QObject*>(tool);
    QVERIFY(QMetaObject::invokeMethod(counter, "slotObjectRemovedInKernel", Q_ARG(int, TYPE), Q_ARG(int, 2)));
    kit->view->setCurrentTrack(nullptr, false);
    click(QPoint(300, 100));
    QCOMPARE(texts(4), QStringList{"4 #1"});
    for (int number = 5; number <= 10; ++number) {
        kit->view->setCurrentTrack(nullptr, false);
        click(QPoint(30 * number, 60));
    }
    click(QPoint(370, 270));
    QCOMPARE(texts(10), QStringList({"10 #1", "10 #2"}));
    QCOMPARE(storedValues(10).at(4).getValue().toString(), QString("10"));
}

void TestNvCvManipCounter::undoRedoRebuildsWithTheStoredFont()
{
    click(QPoint(100, 150));
    click(QPoint(200, 150));
    QCOMPARE(marks(1).first()->getLabelFont().family(), QString("Lucida Grande"));
    kit->stack->undo();
    QCOMPARE(texts(1), QStringList{"1 #1"});
    kit->stack->redo();
    QCOMPARE(texts(1), QStringList({"1 #1", "1 #2"}));
    const NvCvArrow* rebuilt = marks(1).last();
    QCOMPARE(rebuilt->getLabelFont().family(), QString("MS Shell Dlg"));
    QCOMPARE(rebuilt->getNominalFontSize(), 10);
    QCOMPARE(rebuilt->endPoint(), QPoint(200, 150));
    QCOMPARE(rebuilt->anchorPoint(), QPoint(220, 130));
    kit->stack->undo();
    kit->stack->undo();
    QVERIFY(marks(1).isEmpty());
    kit->stack->redo();
    QCOMPARE(texts(1), QStringList{"1 #1"});
}

void TestNvCvManipCounter::values()
{
    QStringList units;
    QVERIFY(tool->getValues(QStringList(), 1, units).isEmpty());
    // No marks anywhere: no share.
    storeCounter(2, QPolygon(), QColor(Qt::blue), QFont(), "2");
    QList<QVariant> values = tool->getValues({"% Of Total"}, 2, units);
    QVERIFY(!values.at(0).isValid());

    QPolygon three;
    for (int i = 0; i < 6; ++i)
        three << QPoint(10 * i, 10 * i);
    storeCounter(3, three, QColor(Qt::blue), QFont(), "3");
    storeCounter(4, QPolygon({QPoint(1, 1), QPoint(2, 2), QPoint(3, 3)}), QColor(Qt::blue), QFont(), "4");
    values = tool->getValues({"Count", "% Of Total", "Area"}, 3, units);
    QCOMPARE(values.at(0).typeId(), int(QMetaType::Int));
    QCOMPARE(values.at(0).toInt(), 3);
    QCOMPARE(values.at(1).toDouble(), 75.0);
    QVERIFY(!values.at(2).isValid());
    QCOMPARE(units, QStringList({"pcs", "%", ""}));
    QCOMPARE(tool->getValues({"% Of Total"}, 4, units).at(0).toDouble(), 25.0);
    QCOMPARE(tool->getValues({"Count"}, 4, units).at(0).toInt(), 1);
}

void TestNvCvManipCounter::wholeCounterActions()
{
    click(QPoint(100, 150));
    click(QPoint(200, 150));
    NvCvArrow* first = marks(1).first();
    tool->setColorCvObject(first, QColor(0, 255, 0, 100));
    for (NvCvArrow* mark : marks(1))
        QCOMPARE(mark->getColor(), QColor(0, 255, 0, 100));
    QCOMPARE(storedValues(1).at(1).getValue().value<QColor>(), QColor(0, 255, 0));

    tool->actionOnCvObject(first, QPoint(), 1);
    for (NvCvArrow* mark : marks(1))
        QVERIFY(!mark->isVisible());
    QVERIFY(!kit->view->getCurrentObject());
    QCOMPARE(storedValues(1).at(0).getValue().toBool(), false);
    tool->actionOnCvObject(first, QPoint(), 2);
    for (NvCvArrow* mark : marks(1))
        QVERIFY(mark->isVisible());

    // Delete with one mark selected removes that mark only.
    kit->view->setCurrentTrack(first, false);
    QTest::keyClick(kit->view, Qt::Key_Delete);
    QCOMPARE(texts(1), QStringList{"1 #1"});

    const int steps = kit->stack->count();
    tool->actionOnCvObject(marks(1).first(), QPoint(), 0);
    QVERIFY(marks(1).isEmpty());
    QVERIFY(!kernel->getObject(TYPE, 1));
    QCOMPARE(kit->stack->count(), steps + 1);
    kit->stack->undo();
    QCOMPARE(texts(1), QStringList{"1 #1"});
}

void TestNvCvManipCounter::storedValuesOfTheWrongShape()
{
    // An odd point count makes one mark per complete pair; a wrong colour or font type gives the
    // invalid colour and the default font.
    storeCounter(1, QPolygon({QPoint(50, 50), QPoint(40, 70), QPoint(90, 90)}), QString("blue"), 12, "1");
    QCOMPARE(texts(1), QStringList{"1 #1"});
    QVERIFY(!marks(1).first()->getColor().isValid());
    QCOMPARE(marks(1).first()->getLabelFont().family(), QFont().family());
    storeCounter(2, QString("no points"), QColor(Qt::blue), QFont(), "2");
    QVERIFY(marks(2).isEmpty());
    QStringList units;
    QCOMPARE(tool->getValues({"Count"}, 2, units).at(0).toInt(), 0);
}

void TestNvCvManipCounter::loadingTakesTheLargestNumberPlusOne()
{
    storeCounter(1, QPolygon({QPoint(50, 50), QPoint(40, 70)}), QColor(Qt::blue), QFont("MS Shell Dlg", 10), "1");
    storeCounter(3, QPolygon({QPoint(150, 50), QPoint(140, 70)}), QColor(Qt::blue), QFont("MS Shell Dlg", 10), "3");
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    QDomDocument doc;
    QDomElement element = doc.createElement("object");
    descr->createXMLFromObjectData(7, kernel->getObject(TYPE, 3), doc, element, nullptr);
    tool->constructDataObject(element, nullptr);
    QCOMPARE(texts(4), QStringList{"3 #1"});
    QCOMPARE(storedPoints(4), QPolygon({QPoint(150, 50), QPoint(140, 70)}));
    QCOMPARE(storedPoints(3), storedPoints(4));

    // An element without data is skipped.
    const int steps = kit->stack->count();
    tool->constructDataObject(doc.createElement("broken"), nullptr);
    QCOMPARE(kit->stack->count(), steps);
}

void TestNvCvManipCounter::loadingSkipsElementsWithoutAWholeMark_data()
{
    QTest::addColumn<QVariant>("points");
    QTest::addColumn<QVariant>("animatedPoints");
    QTest::newRow("no points") << QVariant::fromValue(QPolygon()) << QVariant();
    QTest::newRow("one point") << QVariant::fromValue(QPolygon({QPoint(50, 50)})) << QVariant();
    QTest::newRow("points as text") << QVariant("50,50 40,70") << QVariant();
    // What the canvas shows at frame 0 counts, not the default.
    QTest::newRow("animated to one point") << QVariant::fromValue(QPolygon({QPoint(50, 50), QPoint(40, 70)}))
                                           << QVariant::fromValue(QPolygon({QPoint(50, 50)}));
}

void TestNvCvManipCounter::loadingSkipsElementsWithoutAWholeMark()
{
    QFETCH(QVariant, points);
    QFETCH(QVariant, animatedPoints);
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    NvParamKeyframeVector values = descr->createKeyframeVector();
    values[0] = NvParamKeyframe(-1, true);
    values[3] = NvParamKeyframe(-1, points);
    NvKernelObjectData data(values, descr->getKeyframeTypes(), 0);
    if (animatedPoints.isValid()) {
        data.animated = true;
        data.getAnimationKeyframes(3).append(NvParamKeyframe(0, animatedPoints));
    }
    QDomDocument doc;
    QDomElement element = doc.createElement("object");
    descr->createXMLFromObjectData(1, &data, doc, element, nullptr);
    const int steps = kit->stack->count();
    tool->constructDataObject(element, nullptr);
    QCOMPARE(kit->stack->count(), steps);
    QVERIFY(kernel->getObjectsOfType(TYPE).isEmpty());

    // A whole mark loads.
    values[3] = NvParamKeyframe(-1, QVariant::fromValue(QPolygon({QPoint(50, 50), QPoint(40, 70)})));
    NvKernelObjectData whole(values, descr->getKeyframeTypes(), 0);
    element = doc.createElement("object");
    descr->createXMLFromObjectData(1, &whole, doc, element, nullptr);
    tool->constructDataObject(element, nullptr);
    QCOMPARE(marks(1).size(), 1);
}

void TestNvCvManipCounter::cameraRescale()
{
    storeCounter(1, QPolygon({QPoint(50, 51), QPoint(-41, 70)}), QColor(Qt::blue), QFont(), "1");
    emit NvTZSignalCenter::getInstance()->signalCurrentResChangedByCamera(QSize(0, 0), QSize(800, 600));
    QCOMPARE(storedPoints(1), QPolygon({QPoint(50, 51), QPoint(-41, 70)}));
    emit NvTZSignalCenter::getInstance()->signalCurrentResChangedByCamera(QSize(400, 300), QSize(200, 150));
    // Halves round up, negative ones included.
    QCOMPARE(storedPoints(1), QPolygon({QPoint(25, 26), QPoint(-20, 35)}));
    QCOMPARE(marks(1).first()->endPoint(), QPoint(-20, 35));
}

void TestNvCvManipCounter::drawsNumberedMarks()
{
    NvAppSettings::theGridColor = QColor(Qt::blue);
    for (const QPoint& point : {QPoint(60, 200), QPoint(140, 120), QPoint(90, 60)})
        click(point);
    kit->view->setCurrentTrack(nullptr, false);
    NvAppSettings::theGridColor = QColor(Qt::red);
    for (const QPoint& point : {QPoint(260, 220), QPoint(330, 150)})
        click(point);
    kit->view->setFixedSize(404, 304);
    const QImage shot = kit->view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString path = QDir(QStringLiteral(CORVANTA_MANIPULATORS_DIR "/../..")).absoluteFilePath("counters.png");
    QVERIFY(shot.save(path));
    qInfo("screenshot: %s", qPrintable(path));
    // The shafts run from the labels down to the counted points, in their counter's colour.
    const auto hasColorNear = [&shot](const QPoint& point, const QColor& color) {
        for (int y = point.y() - 3; y <= point.y() + 3; ++y) {
            for (int x = point.x() - 3; x <= point.x() + 3; ++x) {
                if (shot.pixel(x, y) == color.rgb())
                    return true;
            }
        }
        return false;
    };
    QVERIFY(hasColorNear(QPoint(74, 186), Qt::blue));
    QVERIFY(hasColorNear(QPoint(274, 206), Qt::red));
    QVERIFY(!hasColorNear(QPoint(200, 250), Qt::blue));
}

QTEST_MAIN(TestNvCvManipCounter)
#include "tst_NvCvManipCounter.moc"
