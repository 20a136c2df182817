#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "CanvasToolPluginKit.h"
#include "NvCvManipAutoCreate.h"
#include "NvImage.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace {
const int BLOB = 1960;

// Offers the type "Blob": every outline becomes one stored object through its own command, and
// the test reads the outlines back.
class BlobTool : public NvCvManipulator
{
public:
    BlobTool()
    {
        typeId = BLOB;
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::red);
        autoIcon = QIcon(pixmap);
    }
    int getCvObjectFlags(NvCvObject*) override { return FLAG_AUTO_CREATION; }
    QStringList getObjectTypeNames() override { return {"Blob"}; }
    const QIcon& getAutoCreationIconSet(const QString&) override { return autoIcon; }
    int createObjectFromContour(const NvCVSequence& outline, QString typeName) override
    {
        outlines << QPolygon(outline.getPointArray(true).toVector()).boundingRect();
        names << typeName;
        const int index = int(outlines.size());
        undoStack->push(new CmdCreateObject(BLOB, index, new NvKernelObjectData(NvParamKeyframeVector(), {}, 0)));
        return index;
    }
    QList<QRect> outlines;
    QStringList names;
    QIcon autoIcon;
};

// Paints a rectangle of one colour into an image.
void paint(NvImage* image, const QRect& rect, int c0, int c1, int c2)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        unsigned char* pixel = image->data + y * image->step + rect.left() * image->channels;
        for (int x = rect.left(); x <= rect.right(); ++x, pixel += image->channels) {
            const int colour[3] = {c0, c1, c2};
            for (int k = 0; k < std::min(3, image->channels); ++k)
                pixel[k] = (unsigned char)colour[k];
        }
    }
}
} // namespace

class TestNvCvManipAutoCreate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void menuAndModes();
    void singleModeSamplesColours_data();
    void singleModeSamplesColours();
    void altWithoutSuitableObjectDoesNothing();
    void groupMode_data();
    void groupMode();
    void rubberBandOnlyBeyondTenPixels();

private:
    void drag(const QPoint& from, const QList<QPoint>& path, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void choose(int id);
    int bands() const;

    CanvasToolPluginKit* kit = nullptr;
    NvCvManipulator* tool = nullptr;
    BlobTool* blob = nullptr;
    NvTZKernelData* kernel = nullptr;
};

void TestNvCvManipAutoCreate::initTestCase()
{
    kernel = NvTZKernelData::getInstance();
    kit = new CanvasToolPluginKit("libMeasureKit.so");
    QVERIFY2(kit->root(), qPrintable(kit->errorString()));
    kit->createCanvas(QSize(400, 300));
    blob = new BlobTool();
    blob->setUndoStack(kit->stack);
    QVERIFY(kernel->registerObjectType(blob, BLOB));
    tool = kit->createTool("Auto_create");
    QVERIFY(tool && tool->isValid() && tool->inherits("NvCvManipAutoCreate"));
    QVERIFY(!tool->getButton()->menu());
    emit NvTZSignalCenter::getInstance()->signalManipulatorsLoaded();
    tool->getButton()->click();
    QCOMPARE(kit->view->getCurrentTool(), tool);
}

void TestNvCvManipAutoCreate::cleanupTestCase()
{
    delete tool;
    delete blob;
    kit->destroyCanvas();
    delete kit;
}

void TestNvCvManipAutoCreate::init()
{
    auto* image = new NvImage(200, 150, 3, nullptr);
    image->fillColor(0, 0, 0, false);
    kernel->setImage(image);
    kernel->previewStyle = PREVIEW_OFF;
    blob->outlines.clear();
    blob->names.clear();
    choose(0);
}

void TestNvCvManipAutoCreate::cleanup()
{
    kit->stack->clear();
    kernel->clearObjects(false);
}

void TestNvCvManipAutoCreate::drag(const QPoint& from, const QList<QPoint>& path, Qt::KeyboardModifiers modifiers)
{
    QWidget* port = kit->view->viewport();
    QTest::mousePress(port, Qt::LeftButton, modifiers, from);
    for (const QPoint& point : path)
        QTest::mouseEvent(QTest::MouseMove, port, Qt::NoButton, modifiers, point);
    QTest::mouseRelease(port, Qt::LeftButton, modifiers, path.isEmpty() ? from : path.last());
}

void TestNvCvManipAutoCreate::choose(int id)
{
    QMenu* menu = static_cast<NvCvManipAutoCreate*>(tool)->getMenu();
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->data().toInt() == id)
            action->trigger();
    }
}

int TestNvCvManipAutoCreate::bands() const
{
    int count = 0;
    for (QGraphicsItem* item : kit->scene->items())
        count += item->type() == QGraphicsRectItem::Type;
    return count;
}

void TestNvCvManipAutoCreate::menuAndModes()
{
    QToolButton* button = tool->getButton();
    QMenu* menu = button->menu();
    QVERIFY(menu);
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? "-" : action->text() + ":" + action->data().toString());
    QCOMPARE(texts, QStringList({"Blob:2", "-", "Single:0", "Group:1"}));
    QCOMPARE(static_cast<NvCvManipAutoCreate*>(tool)->getChosenTypeName(), QString("Blob"));
    QVERIFY(!button->icon().isNull());
    QCOMPARE(button->toolTip(), QString("Auto create tool"));
    QCOMPARE(tool->getCursor().hotSpot(), QPoint(15, 15));
    QVERIFY(!tool->getCursor().pixmap().isNull());

    // Choosing a type keeps the mode.
    choose(1);
    choose(2);
    QVERIFY(static_cast<NvCvManipAutoCreate*>(tool)->isGroupMode());
    QVERIFY(menu->actions().at(3)->isChecked());
    QVERIFY(!menu->actions().at(2)->isChecked());
    QVERIFY(button->isChecked());
}

void TestNvCvManipAutoCreate::singleModeSamplesColours_data()
{
    QTest::addColumn<QList<QPoint>>("moves");
    QTest::addColumn<int>("right");
    // The square (100) is flanked by a strip of 101 and then one of 102; a pixel of 110 sits near
    // the press point.
    QTest::newRow("click: tolerance 1") << QList<QPoint>{} << 69;
    QTest::newRow("move within sqrt 10 changes nothing") << QList<QPoint>{{33, 31}} << 69;
    QTest::newRow("move farther widens the range") << QList<QPoint>{{34, 31}} << 79;
}

void TestNvCvManipAutoCreate::singleModeSamplesColours()
{
    QFETCH(QList<QPoint>, moves);
    QFETCH(int, right);
    paint(kernel->image, QRect(20, 20, 40, 40), 100, 100, 100);
    paint(kernel->image, QRect(60, 20, 10, 40), 101, 100, 100);
    paint(kernel->image, QRect(70, 20, 10, 40), 102, 100, 100);
    paint(kernel->image, QRect(33, 31, 2, 1), 110, 100, 100);
    drag(QPoint(30, 30), moves);
    QCOMPARE(blob->outlines.size(), 1);
    QCOMPARE(blob->names, QStringList{"Blob"});
    QCOMPARE(blob->outlines.first().left(), 20);
    QCOMPARE(blob->outlines.first().right(), right);
}

void TestNvCvManipAutoCreate::altWithoutSuitableObjectDoesNothing()
{
    paint(kernel->image, QRect(20, 20, 40, 40), 100, 100, 100);
    drag(QPoint(30, 30), {}, Qt::AltModifier);
    QVERIFY(blob->outlines.isEmpty());
    QCOMPARE(kit->stack->count(), 0);
}

void TestNvCvManipAutoCreate::groupMode_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<QPoint>("end");
    QTest::addColumn<int>("objects");
    QTest::newRow("three areas") << 3 << QPoint(190, 140) << 3;
    QTest::newRow("band beyond the image is clipped") << 3 << QPoint(390, 290) << 3;
    QTest::newRow("one channel as it is") << 1 << QPoint(190, 140) << 3;
    QTest::newRow("two channels make nothing") << 2 << QPoint(190, 140) << 0;
    QTest::newRow("empty band") << 3 << QPoint(15, 140) << 0;
}

void TestNvCvManipAutoCreate::groupMode()
{
    QFETCH(int, channels);
    QFETCH(QPoint, end);
    QFETCH(int, objects);
    auto* image = new NvImage(200, 150, channels, nullptr);
    image->fillColor(0, 0, 0, false);
    for (int k = 0; k < 3; ++k)
        paint(image, QRect(30 + 50 * k, 40, 20, 20 + 10 * k), 200, 200, 200);
    kernel->setImage(image);
    choose(1);
    drag(QPoint(2, 2), {QPoint(20, 20), end});
    QCOMPARE(bands(), 0);
    QCOMPARE(blob->outlines.size(), objects);
    QCOMPARE(kernel->getObjectsOfType(BLOB).size(), objects);
    if (objects == 0) {
        QCOMPARE(kit->stack->count(), 0);
        return;
    }
    QCOMPARE(kit->stack->count(), 1);
    QCOMPARE(kit->stack->text(0), QString("Create objects"));
    kit->stack->undo();
    QCOMPARE(kernel->getObjectsOfType(BLOB).size(), 0);
}

void TestNvCvManipAutoCreate::rubberBandOnlyBeyondTenPixels()
{
    paint(kernel->image, QRect(20, 20, 40, 40), 100, 100, 100);
    choose(1);
    QWidget* port = kit->view->viewport();
    QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    QTest::mouseEvent(QTest::MouseMove, port, Qt::NoButton, Qt::NoModifier, QPoint(36, 38));
    QCOMPARE(bands(), 0);
    QTest::mouseEvent(QTest::MouseMove, port, Qt::NoButton, Qt::NoModifier, QPoint(40, 31));
    QCOMPARE(bands(), 2);
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, QPoint(40, 31));
    QCOMPARE(bands(), 0);

    // A short drag in group mode acts as a click at the press point.
    drag(QPoint(30, 30), {QPoint(36, 38)});
    QCOMPARE(blob->outlines.size(), 1);
    QCOMPARE(blob->outlines.first().topLeft(), QPoint(20, 20));
}

QTEST_MAIN(TestNvCvManipAutoCreate)
#include "tst_NvCvManipAutoCreate.moc"
