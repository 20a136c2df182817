// The canvas tool pattern as a plug-in carries it: the distance tool of the measurement plug-in,
// loaded from the build's "Manipulators" folder as the program loads it.

#include <QTest>

#include <functional>

#include "CanvasToolPluginKit.h"
#include "NvCvObject.h"
#include "NvImage.h"
#include "NvKernelObjectData.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace {
const int TYPE = 1102;
}

// What reaches the tool after its canvas is gone.
typedef std::function<void(NvCvManipulator*, NvCvEditor*)> LateEvent;
Q_DECLARE_METATYPE(LateEvent)

class TestNvCvPatternManipulator : public QObject
{
    Q_OBJECT

    NvTZKernelData* kernel = nullptr;
    CanvasToolPluginKit* kit = nullptr;
    NvCvManipulator* tool = nullptr;

    // A stored distance under `index`, made through the undo stack as a loaded document makes it.
    static void storeDistance(CanvasToolPluginKit& kit, int index, const QPoint& middle)
    {
        const NvKernelObjectDataDescr* descr = NvTZKernelData::getInstance()->getDataDescriptor(TYPE);
        NvParamKeyframeVector values = descr->createKeyframeVector();
        descr->setValue(values, "vis", true);
        descr->setValue(values, "col", QColor(Qt::blue));
        descr->setValue(values, "dispv", QString());
        descr->setValue(values, "pos", middle);
        descr->setValue(values, "ep", QPoint(20, 10));
        kit.stack->push(new CmdCreateObject(TYPE, index, new NvKernelObjectData(values, descr->getKeyframeTypes(), 0)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        kernel = NvTZKernelData::getInstance();
        kernel->setImage(new NvImage(400, 300, 3, nullptr));
        kit = new CanvasToolPluginKit("libMeasureKit.so");
        QVERIFY2(kit->root(), qPrintable(kit->errorString()));
        kit->createCanvas(QSize(400, 300));
        tool = kit->createTool("Distance");
        QVERIFY(tool && tool->isValid());
    }

    void cleanupTestCase()
    {
        delete tool;
        kit->destroyCanvas();
        delete kit;
    }

    // Every test gets a canvas of its own.
    void init()
    {
        if (kit->view)
            return;
        kit->createCanvas(QSize(400, 300));
        tool->setUndoStack(kit->stack);
        tool->setCvEditor(kit->view);
    }

    void cleanup()
    {
        kit->destroyCanvas();
        kernel->clearObjects(false);
    }

    void itemTableAfterTheCanvasIsGone_data()
    {
        QTest::addColumn<LateEvent>("event");
        NvTZSignalCenter* center = NvTZSignalCenter::getInstance();
        QTest::newRow("frame shown") << LateEvent(
            [center](NvCvManipulator*, NvCvEditor*) { Q_EMIT center->signalFrameReadyStop(0); });
        QTest::newRow("object changed") << LateEvent([center](NvCvManipulator*, NvCvEditor*) {
            Q_EMIT center->signalObjectChanged(TYPE, 1, NvTZKernelData::getInstance()->getObject(TYPE, 1));
        });
        QTest::newRow("object hidden") << LateEvent(
            [center](NvCvManipulator*, NvCvEditor*) { Q_EMIT center->signalObjectShow(TYPE, 1, false); });
        QTest::newRow("object colour") << LateEvent([center](NvCvManipulator*, NvCvEditor*) {
            Q_EMIT center->signalObjectColorChanged(TYPE, 2, QColor(Qt::red));
        });
        QTest::newRow("object removed") << LateEvent(
            [center](NvCvManipulator*, NvCvEditor*) { Q_EMIT center->signalObjectRemoved(TYPE, 2); });
        QTest::newRow("camera resolution") << LateEvent([center](NvCvManipulator*, NvCvEditor*) {
            Q_EMIT center->signalCurrentResChangedByCamera(QSize(400, 300), QSize(800, 600));
        });
        QTest::newRow("drawing ends") << LateEvent([](NvCvManipulator* tool, NvCvEditor*) {
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(90, 60), QPointF(90, 60), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            tool->mouseReleaseEvent(&release);
        });
        QTest::newRow("drawing starts again") << LateEvent([](NvCvManipulator* tool, NvCvEditor* view) {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            tool->mousePressEvent(&press);
            // Dropped again: with no canvas left, nothing else would delete it.
            tool->removeCvObject(view->getCurrentObject());
        });
    }

    // The document deletes its canvas, and with it every item, before the tools; the tool's
    // table must not keep them for a kernel signal or a mouse event that comes afterwards.
    void itemTableAfterTheCanvasIsGone()
    {
        QFETCH(LateEvent, event);
        storeDistance(*kit, 1, QPoint(100, 100));
        storeDistance(*kit, 2, QPoint(200, 150));
        QVERIFY(tool->getCvObject(1) && tool->getCvObject(2));
        // A distance being drawn: pressed, not yet released.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 40), QPointF(50, 40), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        tool->mousePressEvent(&press);

        delete kit->scene;
        kit->scene = nullptr;
        QVERIFY(!tool->getCvObject(1) && !tool->getCvObject(2));
        event(tool, kit->view);
    }
};

QTEST_MAIN(TestNvCvPatternManipulator)
#include "tst_NvCvPatternManipulator.moc"
