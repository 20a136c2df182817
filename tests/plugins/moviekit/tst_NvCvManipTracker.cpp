#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsPolygonItem>
#include <QGroupBox>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <cmath>

#include "MoviePluginKit.h"
#include "MovieTestKit.h"
#include "NvAppSettings.h"
#include "NvCvManipPointer.h"
#include "NvCvTracker.h"
#include "NvFilterCommands.h"
#include "NvFilterManipulator.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace
{
const int kWidth = 120;
const int kHeight = 90;
const int kFrames = 30;
const int kStep = 3;

// A textured 20 x 20 square on a flat ground, its top-left corner at (10 + 3 * frame, 30).
QPoint squareCentre(int frame)
{
    return QPoint(10 + kStep * frame + 10, 40);
}

void squarePixel(int frame, int x, int y, quint8 rgb[3])
{
    const int left = 10 + kStep * frame;
    const bool inside = x >= left && x < left + 20 && y >= 30 && y < 50;
    const quint8 value = inside ? quint8(((x - left) * 37 + (y - 30) * 91 + ((x - left) * (y - 30)) % 7 * 29) % 200 + 40)
                                : quint8(20);
    rgb[0] = rgb[1] = rgb[2] = value;
}

// A white disc of radius 10 on black, its centre at (20 + 3 * frame, 45).
QPoint discCentre(int frame)
{
    return QPoint(20 + kStep * frame, 45);
}

void discPixel(int frame, int x, int y, quint8 rgb[3])
{
    const QPoint centre = discCentre(frame);
    const int dx = x - centre.x(), dy = y - centre.y();
    rgb[0] = rgb[1] = rgb[2] = dx * dx + dy * dy <= 100 ? 255 : 0;
}
} // namespace

// The tracking tool of the movie plug-in, loaded with its root from "Plugins", following an
// ellipse of the drawing plug-in through small movies played by the movie panel.
class TestNvCvManipTracker : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    MoviePluginKit kit;
    QPluginLoader shapeKit;
    QPluginLoader measureKit;
    QPluginLoader stdFilters;
    NvCvManipulator* ellipses = nullptr;
    NvCvManipulator* regions = nullptr;
    NvFilterManipulator* blur = nullptr;
    NvCvManipPointer* pointer = nullptr;
    NvTZKernelData* kernel = nullptr;
    QWidget* widget = nullptr;
    QMenu* tools = nullptr;

    template <typename T> T* control(const char* name) { return widget->findChild<T*>(QLatin1String(name)); }

    // What the program's status bar tells the user.
    QString status() const { return kit.window->statusBar()->currentMessage(); }

    bool openMovie(const QString& name)
    {
        bool handled = false;
        NvAppError error;
        Q_EMIT NvTZSignalCenter::getInstance()->signalMediaLoadRequest(folder.filePath(name), true, handled, error);
        return handled && error.isOk() &&
               QTest::qWaitFor([this]() { return kernel->imageSegmented && kernel->imageSegmented->data; }, 30000);
    }

    // Moves to a frame as the panel's controls do and waits for it to come back processed.
    bool goToFrame(qint64 frame)
    {
        if (qint64(kernel->currentFrame) == frame)
            return true;
        bool processed = false;
        QMetaObject::Connection connection = connect(NvTZSignalCenter::getInstance(),
                                                     &NvTZSignalCenter::signalProcessedFrameReady, this,
                                                     [&](qint64 done) { processed = processed || done == frame; });
        kit.undoStack->push(new CmdChangeFrame(frame));
        const bool arrived = QTest::qWaitFor([&]() { return processed; }, 30000);
        disconnect(connection);
        return arrived && qint64(kernel->currentFrame) == frame;
    }

    // An ellipse of radius 8 around `centre`, made current on the canvas view.
    NvCvObject* ellipseAt(const QPoint& centre)
    {
        NvCVSequence circle(32, 8);
        for (int i = 0; i < 32; ++i) {
            const double angle = i * 2 * M_PI / 32;
            circle.putPoint(i, centre.x() + int(std::lround(8 * std::cos(angle))),
                            centre.y() + int(std::lround(8 * std::sin(angle))));
        }
        circle.empty = false;
        circle.calculateBoundingRect();
        circle.calculateBoundingEllipse();
        const int index = ellipses->createObjectFromContour(circle, QStringLiteral("Ellipse"));
        NvCvObject* object = ellipses->getCvObject(index);
        if (object)
            kit.view->setCurrentTrack(object, false);
        return object;
    }

    NvCvTracker* trackerItem() const
    {
        const QList<QGraphicsItem*> items = kit.view->getCanvas()->items();
        for (QGraphicsItem* item : items) {
            NvCvObject* object = dynamic_cast<NvCvObject*>(item);
            if (object && object->rtti() == 1109)
                return static_cast<NvCvTracker*>(object);
        }
        return nullptr;
    }

    QGraphicsPolygonItem* outline() const
    {
        const QList<QGraphicsItem*> items = kit.view->getCanvas()->items();
        for (QGraphicsItem* item : items) {
            if (auto* polygon = qgraphicsitem_cast<QGraphicsPolygonItem*>(item))
                return polygon;
        }
        return nullptr;
    }

    // The keyframes of "pos", without the default one that every object holds at frame -1.
    QList<NvParamKeyframe> positions(NvCvObject* object) const
    {
        NvCvManipulator* tool = object->manipulator;
        const NvKernelObjectData* data =
            tool ? kernel->getObject(tool->getTypeId(), tool->getObjectIdx(object)) : nullptr;
        ParamDescr pos;
        QList<NvParamKeyframe> keyframes;
        if (data && kernel->getDataDescriptor(tool->getTypeId())->getParamDescr(QStringLiteral("pos"), pos)) {
            for (const NvParamKeyframe& keyframe : data->getAnimationKeyframes(int(pos.index))) {
                if (keyframe.getFrame() >= 0)
                    keyframes << keyframe;
            }
        }
        return keyframes;
    }

    // A press or release of a mouse button on the canvas view at a point of the canvas.
    void mouse(QEvent::Type type, const QPoint& canvas, Qt::MouseButton button)
    {
        const QPointF pos = kit.view->mapFromScene(QPointF(canvas));
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
        QMouseEvent event(type, pos, kit.view->viewport()->mapToGlobal(pos), button, held, Qt::NoModifier);
        QApplication::sendEvent(kit.view->viewport(), &event);
    }

    // A left-button drag on the canvas view from one canvas point to another, by way of the middle.
    void drag(const QPoint& from, const QPoint& to)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (const QPoint& canvas : {(from + to) / 2, to}) {
            const QPointF pos = kit.view->mapFromScene(QPointF(canvas));
            QMouseEvent move(QEvent::MouseMove, pos, kit.view->viewport()->mapToGlobal(pos), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(kit.view->viewport(), &move);
        }
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton);
    }

    // A closed region drawn with the region tool's pencil: a click on each corner, then a right
    // click that closes it.
    NvCvObject* drawRegion(const QPolygon& corners)
    {
        QToolButton* pencil = nullptr;
        for (QToolButton* button : kit.toolBar->findChildren<QToolButton*>()) {
            if (button->toolTip() == QLatin1String("Pencil tool"))
                pencil = button;
        }
        if (!pencil)
            return nullptr;
        pencil->click();
        for (const QPoint& corner : corners) {
            mouse(QEvent::MouseButtonPress, corner, Qt::LeftButton);
            mouse(QEvent::MouseButtonRelease, corner, Qt::LeftButton);
        }
        mouse(QEvent::MouseButtonPress, corners.first(), Qt::RightButton);
        mouse(QEvent::MouseButtonRelease, corners.first(), Qt::RightButton);
        NvCvObject* drawn = kit.view->getCurrentObject();
        return drawn && drawn->manipulator == regions ? drawn : nullptr;
    }

    QList<qint64> framesOf(const QList<NvParamKeyframe>& keyframes) const
    {
        QList<qint64> frames;
        for (const NvParamKeyframe& keyframe : keyframes)
            frames << keyframe.getFrame();
        return frames;
    }

    void setRun(bool positionOnly, int keyframeEvery, int limit, int tolerance = 50)
    {
        control<QRadioButton>(positionOnly ? "theRBPos" : "theRBPosAndCont")->setChecked(true);
        control<QSpinBox>("theSBCreateNode")->setValue(keyframeEvery);
        control<QCheckBox>("theChBTrackOnly")->setChecked(limit >= 0);
        control<QSpinBox>("theSBTrackFrames")->setValue(qMax(limit, 0));
        control<QSpinBox>("theSBSensitivity")->setValue(tolerance);
        control<QSpinBox>("theSBUpdatePattern")->setValue(2);
    }

    void clearObjects()
    {
        kit.view->setCurrentTrack(nullptr, false);
        for (NvCvManipulator* tool : {ellipses, regions}) {
            for (int index = 0; index < 64; ++index) {
                if (NvCvObject* object = tool->getCvObject(index))
                    tool->removeCvObject(object);
            }
        }
        kit.undoStack->clear();
    }

    // The canvas tool `name` of the plug-in file in the program's folder, made and set up on the
    // window as the program does; null when the plug-in does not load or has no such tool.
    NvCvManipulator* loadTool(QPluginLoader& loader, const char* file, const QString& name)
    {
        loader.setFileName(QStringLiteral(CORVANTA_BIN_DIR) + QLatin1String(file));
        auto* plugin = qobject_cast<NvCvManipulatorPluginInterface*>(loader.instance());
        NvCvManipulator* tool = nullptr;
        if (!plugin || !plugin->createManipulator(name, &tool, kit.window) || !tool)
            return nullptr;
        tool->initManipulator(kit.toolBar);
        tool->setUndoStack(kit.undoStack);
        tool->setCvEditor(kit.view);
        return tool;
    }

private Q_SLOTS:
    void initTestCase()
    {
        NvAppSettings::theAppSettingsPath = folder.path();
        QVERIFY(MovieTestKit::makeMovie(folder.filePath("square.mkv"), "matroskamux", kFrames, kWidth, kHeight, 25, 1,
                                        false, squarePixel));
        QVERIFY(MovieTestKit::makeMovie(folder.filePath("disc.mkv"), "matroskamux", kFrames, kWidth, kHeight, 25, 1,
                                        false, discPixel));
        kernel = NvTZKernelData::getInstance();
        kit.createWindow();
        QVERIFY2(kit.root(), qPrintable(kit.loader.errorString()));
        QVERIFY(kit.addAll(&tools));
        widget = kit.window->findChild<QWidget*>("Tracking widget", Qt::FindDirectChildrenOnly);
        QVERIFY(widget);

        // The program's own pointer tool, made as the main window makes it.
        pointer = new NvCvManipPointer(kit.toolBar, kit.window);
        pointer->setUndoStack(kit.undoStack);
        pointer->setCvEditor(kit.view);
        ellipses = loadTool(shapeKit, "/Manipulators/libShapeKit.so", QStringLiteral("Ellipse"));
        QVERIFY2(ellipses, qPrintable(shapeKit.errorString()));
        regions = loadTool(measureKit, "/Manipulators/libMeasureKit.so", QStringLiteral("Region"));
        QVERIFY2(regions, qPrintable(measureKit.errorString()));

        stdFilters.setFileName(CORVANTA_BIN_DIR "/Filters/libStdFilters.so");
        auto* filters = qobject_cast<NvFilterManipulatorPluginInterface*>(stdFilters.instance());
        QVERIFY2(filters, qPrintable(stdFilters.errorString()));
        QVERIFY(filters->createManipulator(QStringLiteral("Blur and enhance"), &blur, kit.window));
        static QToolBox toolBox;
        QVERIFY(blur->initManipulator(&toolBox));
        blur->setUndoStack(kit.undoStack);
        blur->setCvEditor(kit.view);

        kit.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(kit.window));
    }

    void cleanupTestCase()
    {
        widget->hide();
        clearObjects();
        kit.destroyWindow();
    }

    void init()
    {
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget));
    }

    void cleanup()
    {
        clearObjects();
        widget->hide();
    }

    // Attaching, recolouring, and a position run with a filter in the pipe: keyframes every third
    // frame on the square's path, one undo step that undo takes back whole.
    void positionRun()
    {
        QVERIFY(openMovie("square.mkv"));
        QVERIFY(blur->createFilter(0));
        QVERIFY(goToFrame(10));
        QVERIFY(!widget->isEnabled());
        NvCvObject* square = ellipseAt(squareCentre(10));
        QVERIFY(square);
        QVERIFY(widget->isEnabled());
        NvCvTracker* item = trackerItem();
        QVERIFY(item);
        const QPoint p = squareCentre(10);
        QCOMPARE(item->outerRect, QRect(p - QPoint(40, 40), p + QPoint(40, 40)));
        QCOMPARE(item->innerRect, QRect(p - QPoint(20, 20), p + QPoint(20, 20)));
        QCOMPARE(item->zValue(), 10.0);
        QCOMPARE(item->getActivePen().color(), square->getColor());
        ellipses->setColorCvObject(square, QColor(Qt::green));
        QCOMPARE(item->getActivePen().color(), QColor(Qt::green));

        setRun(true, 3, 7);
        const int commands = kit.undoStack->count();
        // The movie panel's counter and slider follow the run frame by frame.
        auto* counter = kit.window->findChild<QSpinBox*>(QStringLiteral("theSbFrame"));
        auto* slider = kit.window->findChild<QSlider*>(QStringLiteral("theSlFramePos"));
        QVERIFY(counter && slider);
        QList<qint64> shown;
        QMetaObject::Connection follow = connect(NvTZSignalCenter::getInstance(),
                                                 &NvTZSignalCenter::signalProcessedFrameReady, this, [&](qint64 frame) {
                                                     if (counter->value() != frame || slider->value() != frame)
                                                         shown << -frame;
                                                     else
                                                         shown << frame;
                                                 });
        kit.window->statusBar()->clearMessage();
        QTest::mouseClick(control<QPushButton>("thePBStartTracking"), Qt::LeftButton);
        disconnect(follow);

        QCOMPARE(qint64(kernel->currentFrame), qint64(17));
        QCOMPARE(shown, (QList<qint64>{11, 12, 13, 14, 15, 16, 17}));
        QCOMPARE(counter->value(), 17);
        // A run that reaches its last frame has nothing to explain.
        QCOMPARE(status(), QString());
        const QList<NvParamKeyframe> path = positions(square);
        QCOMPARE(framesOf(path), (QList<qint64>{10, 13, 16}));
        for (const NvParamKeyframe& keyframe : path) {
            const QPoint expected = squareCentre(int(keyframe.getFrame()));
            QVERIFY2((keyframe.getValue().toPoint() - expected).manhattanLength() <= 1,
                     qPrintable(QStringLiteral("frame %1").arg(keyframe.getFrame())));
        }
        QCOMPARE(kit.undoStack->count(), commands + 1);
        const QUndoCommand* macro = kit.undoStack->command(commands);
        QCOMPARE(macro->text(), QStringLiteral("Path tracking"));
        QCOMPARE(macro->childCount(), 9);
        QCOMPARE(macro->child(7)->text(), QStringLiteral("Update animation"));
        QCOMPARE(macro->child(8)->text(), QStringLiteral("Animation On/Off"));
        // The tracker sits on the object again where the run stopped.
        QVERIFY(trackerItem());
        QCOMPARE(centreOf(trackerItem()->innerRect), path.last().getValue().toPoint());

        kit.undoStack->undo();
        QVERIFY(QTest::qWaitFor([this]() { return kernel->currentFrame == 10; }, 30000));
        QVERIFY(positions(square).isEmpty());
    }

    // A region drawn with the measurement plug-in's pencil while the tracking window is open, away
    // from the frame's corner and past the first frame: its tool stores where it lies only after
    // it has made it, and the tracker sits where it ends up. A run then moves it with the square.
    void regionDrawnWithItsTool()
    {
        QVERIFY(openMovie("square.mkv"));
        QVERIFY(goToFrame(10));
        const QPoint centre = squareCentre(10);
        NvCvObject* region = drawRegion(QPolygon(
            {centre + QPoint(-12, -12), centre + QPoint(12, -12), centre + QPoint(12, 12), centre + QPoint(-12, 12)}));
        QVERIFY(region);
        QVERIFY(widget->isEnabled());
        NvCvTracker* item = trackerItem();
        QVERIFY(item);
        QVERIFY((centreOf(item->innerRect) - centre).manhattanLength() <= 1);
        QCOMPARE(centreOf(item->outerRect), centreOf(item->innerRect));
        const QRect drawn = region->areaPoints().boundingRect();

        setRun(true, 1, 6);
        kit.window->statusBar()->clearMessage();
        QTest::mouseClick(control<QPushButton>("thePBStartTracking"), Qt::LeftButton);
        QCOMPARE(status(), QString());
        QCOMPARE(qint64(kernel->currentFrame), qint64(16));
        const QList<NvParamKeyframe> path = positions(region);
        QCOMPARE(framesOf(path), (QList<qint64>{10, 11, 12, 13, 14, 15, 16}));
        for (const NvParamKeyframe& keyframe : path) {
            const QPoint expected = squareCentre(int(keyframe.getFrame()));
            QVERIFY2((keyframe.getValue().toPoint() - expected).manhattanLength() <= 1,
                     qPrintable(QStringLiteral("frame %1").arg(keyframe.getFrame())));
        }
        // The region and the tracker stand on the square where the run ended.
        const QPoint moved = squareCentre(16) - squareCentre(10);
        QTRY_VERIFY_WITH_TIMEOUT(
            (region->areaPoints().boundingRect().topLeft() - drawn.topLeft() - moved).manhattanLength() <= 1, 30000);
        QVERIFY(trackerItem());
        QVERIFY((centreOf(trackerItem()->innerRect) - squareCentre(16)).manhattanLength() <= 1);
        // Back on an earlier frame the tracker sits where that frame puts the region, ready for
        // another run from there.
        QVERIFY(goToFrame(12));
        QVERIFY(trackerItem());
        QVERIFY((centreOf(trackerItem()->innerRect) - squareCentre(12)).manhattanLength() <= 1);
    }

    // The tracker's frames dragged with the program's pointer tool: they move, and since the tracker
    // keeps nothing in the document, the history gains no step that would undo nothing. The item
    // takes a click to become active before its corners can be taken.
    void trackerDraggedWithThePointer_data()
    {
        QTest::addColumn<bool>("activateFirst");
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("by");
        // How far each edge moves: left, top, right, bottom.
        QTest::addColumn<QMargins>("outerMoved");
        QTest::addColumn<QMargins>("innerMoved");
        QTest::newRow("inner area") << false << QPoint(3, 5) << QPoint(9, 4) << QMargins(9, 4, 9, 4)
                                    << QMargins(9, 4, 9, 4);
        QTest::newRow("outer area") << false << QPoint(-30, 7) << QPoint(6, 3) << QMargins(6, 3, 6, 3) << QMargins();
        QTest::newRow("outer area pushing the inner")
            << false << QPoint(-30, 7) << QPoint(26, 0) << QMargins(26, 0, 26, 0) << QMargins(6, 0, 6, 0);
        QTest::newRow("outer corner") << true << QPoint(40, 40) << QPoint(7, 5) << QMargins(0, 0, 7, 5) << QMargins();
        QTest::newRow("inner corner") << true << QPoint(-20, -20) << QPoint(-5, -6) << QMargins()
                                      << QMargins(-5, -6, 0, 0);
    }

    void trackerDraggedWithThePointer()
    {
        QFETCH(bool, activateFirst);
        QFETCH(QPoint, from);
        QFETCH(QPoint, by);
        QFETCH(QMargins, outerMoved);
        QFETCH(QMargins, innerMoved);
        QVERIFY(openMovie("square.mkv"));
        QVERIFY(goToFrame(8));
        const QPoint centre = squareCentre(8);
        QVERIFY(drawRegion(QPolygon(
            {centre + QPoint(-9, -9), centre + QPoint(9, -9), centre + QPoint(9, 9), centre + QPoint(-9, 9)})));
        NvCvTracker* item = trackerItem();
        QVERIFY(item);
        const QPoint middle = centreOf(item->innerRect);
        const QRect outer = item->outerRect;
        const QRect inner = item->innerRect;
        for (QToolButton* button : kit.toolBar->findChildren<QToolButton*>()) {
            if (button->toolTip() == QLatin1String("Object manipulation tool"))
                button->click();
        }
        QCOMPARE(kit.view->getCurrentTool(), pointer);
        const int commands = kit.undoStack->count();
        const QString lastStep = kit.undoStack->undoText();

        if (activateFirst) {
            mouse(QEvent::MouseButtonPress, middle + QPoint(-30, 7), Qt::LeftButton);
            mouse(QEvent::MouseButtonRelease, middle + QPoint(-30, 7), Qt::LeftButton);
        }
        drag(middle + from, middle + from + by);
        QCOMPARE(trackerItem(), item);
        QCOMPARE(item->outerRect, movedEdges(outer, outerMoved));
        QCOMPARE(item->innerRect, movedEdges(inner, innerMoved));
        QCOMPARE(kit.undoStack->count(), commands);
        QCOMPARE(kit.undoStack->index(), commands);
        QCOMPARE(kit.undoStack->undoText(), lastStep);
    }

    // On the last frame nothing is stepped; with tolerance 0 the first imperfect match ends the
    // run; "Break" ends it and keeps what it found.
    void shortRuns()
    {
        QVERIFY(openMovie("square.mkv"));
        QVERIFY(goToFrame(kFrames - 1));
        NvCvObject* square = ellipseAt(squareCentre(kFrames - 1));
        QVERIFY(square);
        setRun(true, 1, -1);
        const int commands = kit.undoStack->count();
        QTest::mouseClick(control<QPushButton>("thePBStartTracking"), Qt::LeftButton);
        QCOMPARE(kit.undoStack->count(), commands + 1);
        QCOMPARE(kit.undoStack->command(commands)->childCount(), 2);
        QCOMPARE(framesOf(positions(square)), QList<qint64>{kFrames - 1});

        // A pattern reaching past the square's far edge meets ground the square leaves behind.
        QVERIFY(goToFrame(2));
        NvCvObject* imperfect = ellipseAt(squareCentre(2) + QPoint(12, 0));
        setRun(true, 1, -1, 0);
        QTest::mouseClick(control<QPushButton>("thePBStartTracking"), Qt::LeftButton);
        QCOMPARE(framesOf(positions(imperfect)), QList<qint64>{2});
        QCOMPARE(qint64(kernel->currentFrame), qint64(3));
        // A run that stops early says where and why.
        QVERIFY2(status().startsWith(QLatin1String("Tracking stopped at frame 3: the best match differs by ")) &&
                     status().endsWith(QLatin1String("more than the tolerance of 0 %")),
                 qPrintable(status()));

        // Attached at the frame's edge the pattern reaches outside: it is never wholly filled,
        // so nothing is matched against pixels that are not there.
        NvCvObject* edge = ellipseAt(QPoint(6, 6));
        QVERIFY(trackerItem()->innerRect.left() < 0);
        QTest::mouseClick(control<QPushButton>("thePBStartTracking"), Qt::LeftButton);
        QCOMPARE(framesOf(positions(edge)), QList<qint64>{3});
        QCOMPARE(qint64(kernel->currentFrame), qint64(4));
        QCOMPARE(status(), QStringLiteral("Tracking stopped at frame 4: the pattern reaches outside the frame"));

        QVERIFY(goToFrame(0));
        NvCvObject* broken = ellipseAt(squareCentre(0));
        setRun(true, 1, -1);
        int frames = 0;
        QMetaObject::Connection connection =
            connect(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalProcessedFrameReady, this, [&]() {
                if (++frames == 4)
                    QTimer::singleShot(0, control<QPushButton>("thePBBreak"), &QPushButton::click);
            });
        QTest::mouseClick(control<QPushButton>("thePBStartTracking"), Qt::LeftButton);
        disconnect(connection);
        const QList<qint64> kept = framesOf(positions(broken));
        QVERIFY2(kept.size() >= 3 && kept.size() < 8, qPrintable(QString::number(kept.size())));
        QCOMPARE(kept.first(), qint64(0));
        QVERIFY(control<QPushButton>("thePBStartTracking")->isEnabled());
        QCOMPARE(status(), QStringLiteral("Tracking stopped at frame %1: broken off").arg(kernel->currentFrame));
    }

    // Contour mode: the start contour and its outline appear on attaching, keyframes carry the
    // disc's outline, and an edit of the item finds the largest contour inside it.
    void contourRun()
    {
        QVERIFY(openMovie("disc.mkv"));
        QVERIFY(goToFrame(5));
        control<QRadioButton>("theRBPosAndCont")->setChecked(true);
        NvCvObject* disc = ellipseAt(discCentre(5));
        QVERIFY(disc);
        NvCvTracker* item = trackerItem();
        QVERIFY(item);
        QVERIFY(item->contourMode);
        QGraphicsPolygonItem* start = outline();
        QVERIFY(start);
        QCOMPARE(start->zValue(), 5.0);
        QCOMPARE(start->brush().style(), Qt::DiagCrossPattern);
        QVERIFY(start->polygon().boundingRect().contains(discCentre(5)));
        QVERIFY(control<QPushButton>("thePBStartTracking")->isEnabled());
        // The search square is 1.2 times the disc's fitted width around its centre.
        QVERIFY(qAbs(item->outerRect.width() - 25) <= 3);
        QVERIFY((centreOf(item->outerRect) - discCentre(5)).manhattanLength() <= 1);

        // Edits of the item: over bare ground there is no start contour; over the disc, it is
        // the disc's.
        item->setOuterRect(QRect(QPoint(80, 0), QPoint(119, 30)));
        Q_EMIT kit.view->signalCanvasObjectChanged(item);
        QVERIFY(!outline());
        QVERIFY(!control<QPushButton>("thePBStartTracking")->isEnabled());
        item->setOuterRect(QRect(discCentre(5) - QPoint(25, 25), discCentre(5) + QPoint(25, 25)));
        Q_EMIT kit.view->signalCanvasObjectChanged(item);
        QVERIFY(outline());
        QVERIFY(qAbs(outline()->polygon().boundingRect().width() - 21) <= 2);
        QVERIFY(control<QPushButton>("thePBStartTracking")->isEnabled());

        setRun(false, 1, 5);
        QTest::mouseClick(control<QPushButton>("thePBStartTracking"), Qt::LeftButton);
        QCOMPARE(qint64(kernel->currentFrame), qint64(10));
        const QList<NvParamKeyframe> path = positions(disc);
        QCOMPARE(framesOf(path), (QList<qint64>{5, 6, 7, 8, 9, 10}));
        for (const NvParamKeyframe& keyframe : path) {
            const QPoint expected = discCentre(int(keyframe.getFrame()));
            QVERIFY2((keyframe.getValue().toPoint() - expected).manhattanLength() <= 1,
                     qPrintable(QStringLiteral("frame %1").arg(keyframe.getFrame())));
        }
        control<QRadioButton>("theRBPos")->setChecked(true);
    }

    // What deletes the run's item or object ends the run first; nothing is touched after.
    void interruptedRun_data()
    {
        QTest::addColumn<int>("interruption");
        QTest::newRow("widget hidden") << 0;
        QTest::newRow("object deleted") << 1;
        QTest::newRow("still image opened") << 2;
    }

    void interruptedRun()
    {
        QFETCH(int, interruption);
        QVERIFY(openMovie("square.mkv"));
        QVERIFY(goToFrame(0));
        NvCvObject* square = ellipseAt(squareCentre(0));
        QVERIFY(square);
        setRun(true, 1, -1);
        int frames = 0;
        QMetaObject::Connection connection =
            connect(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalProcessedFrameReady, this, [&]() {
                if (++frames != 3)
                    return;
                QTimer::singleShot(0, this, [&]() {
                    if (interruption == 0) {
                        widget->hide();
                    } else if (interruption == 1) {
                        ellipses->removeCvObject(square);
                    } else {
                        NvImage* still = new NvImage(40, 30, 3, nullptr);
                        still->fillColor(90, 90, 90, false);
                        NvPhotoEditor::theInstance->setCapturedPhoto(still, 1.0, QStringLiteral("still"));
                    }
                });
            });
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(control<QPushButton>("thePBStartTracking"), Qt::LeftButton);
        disconnect(connection);
        QVERIFY(clock.elapsed() < 30000);
        QVERIFY(kernel->currentFrame < kFrames - 1 || interruption == 2);
        QVERIFY(!trackerItem());
        QVERIFY(!widget->isEnabled());
        if (interruption == 0)
            QVERIFY(framesOf(positions(square)).size() >= 2);
    }

    // The program with a movie, its panel, the tracker in contour mode over an ellipse with the
    // start contour's outline, and the tracking window beside it.
    void screenshot()
    {
        const QString target = qEnvironmentVariable("CORVANTA_SCREENSHOT");
        if (target.isEmpty())
            QSKIP("set CORVANTA_SCREENSHOT to a PNG path to keep a picture of the window");
        QVERIFY(MovieTestKit::makeMovie(folder.filePath("shot.mkv"), "matroskamux", 10, 320, 200, 25, 1, false,
                                        [](int frame, int x, int y, quint8 rgb[3]) {
                                            const int dx = x - 120 - 3 * frame, dy = y - 100;
                                            const bool disc = dx * dx + dy * dy <= 900;
                                            rgb[0] = disc ? 150 : quint8(30 + x / 8);
                                            rgb[1] = disc ? 150 : quint8(40 + y / 8);
                                            rgb[2] = disc ? 150 : 60;
                                        }));
        QVERIFY(openMovie("shot.mkv"));
        QVERIFY(goToFrame(4));
        control<QRadioButton>("theRBPosAndCont")->setChecked(true);
        control<QGroupBox>("theGBCheck")->setChecked(true);
        QVERIFY(ellipseAt(QPoint(132, 100)));
        QVERIFY(outline());
        QTest::qWait(200);
        const QImage main = kit.window->grab().toImage();
        const QImage options = widget->grab().toImage();
        QImage shot(main.width() + options.width() + 10, qMax(main.height(), options.height()), QImage::Format_RGB32);
        shot.fill(Qt::darkGray);
        QPainter painter(&shot);
        painter.drawImage(0, 0, main);
        painter.drawImage(main.width() + 10, 0, options);
        painter.end();
        QVERIFY(shot.save(target));
        control<QGroupBox>("theGBCheck")->setChecked(false);
        control<QRadioButton>("theRBPos")->setChecked(true);
    }

    // A 100-frame run: every step gets its processed frame before the time-out.
    void longRun()
    {
        QVERIFY(MovieTestKit::makeMovie(folder.filePath("long.mkv"), "matroskamux", 100, 64, 48, 25, 1, false,
                                        [](int frame, int x, int y, quint8 rgb[3]) {
                                            const bool inside = x >= 20 && x < 40 && y >= 14 && y < 34;
                                            rgb[0] = rgb[1] = rgb[2] =
                                                inside ? quint8((x * 53 + y * 31 + frame % 2) % 180 + 60) : 10;
                                        }));
        QVERIFY(openMovie("long.mkv"));
        QVERIFY(goToFrame(0));
        NvCvObject* still = ellipseAt(QPoint(30, 24));
        QVERIFY(still);
        setRun(true, 1, -1);
        QTest::mouseClick(control<QPushButton>("thePBStartTracking"), Qt::LeftButton);
        QCOMPARE(qint64(kernel->currentFrame), qint64(99));
        QCOMPARE(positions(still).size(), 100);
    }

    // The tool deleted while its run waits for a frame (as when its window goes): the run ends
    // without touching it, and its macro is closed. Runs last: the tool is gone afterwards.
    void toolDeletedDuringRun()
    {
        QVERIFY(openMovie("square.mkv"));
        QVERIFY(goToFrame(0));
        QVERIFY(ellipseAt(squareCentre(0)));
        setRun(true, 1, -1);
        QPointer<NvCvManipulator> tool = kit.tool;
        QVERIFY(tool);
        int frames = 0;
        QMetaObject::Connection connection =
            connect(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalProcessedFrameReady, this, [&]() {
                if (++frames == 3)
                    QTimer::singleShot(0, this, [&]() { delete tool.data(); });
            });
        const int commands = kit.undoStack->count();
        QTest::mouseClick(control<QPushButton>("thePBStartTracking"), Qt::LeftButton);
        disconnect(connection);
        QVERIFY(!tool);
        kit.tool = nullptr;
        QVERIFY(kernel->currentFrame < kFrames - 1);
        QCOMPARE(kit.undoStack->count(), commands + 1);
        QCOMPARE(kit.undoStack->command(commands)->text(), QStringLiteral("Path tracking"));
        // The stack is out of the macro: a new command is a step of its own.
        QVERIFY(goToFrame(1));
        QCOMPARE(kit.undoStack->count(), commands + 2);
    }

private:
    static QRect movedEdges(const QRect& rect, const QMargins& by)
    {
        return rect.adjusted(by.left(), by.top(), by.right(), by.bottom());
    }

    static QPoint centreOf(const QRect& rect)
    {
        return QPoint((rect.left() + rect.right()) / 2, (rect.top() + rect.bottom()) / 2);
    }
};

QTEST_MAIN(TestNvCvManipTracker)
#include "tst_NvCvManipTracker.moc"
