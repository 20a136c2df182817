/*
 * Tests the zoom tool on a 1000 x 800 canvas shown in a 400 x 300 editor. In this tool zoomOut()
 * doubles the scale and zoomIn() halves it, within an upper limit of 32 and a lower one set by the
 * view's minimum size. Clicks, a rubber band and keys also change the scale, and the tests read
 * the result from the editor's matrix and scroll position. One editor and one tool are shared, and
 * init brings size, scale and position back before each test.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QToolBar>
#include <QUndoStack>

#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvCvManipZoom.h"
#include "NvImage.h"
#include "NvTZKernelData.h"

class TestNvCvManipZoom : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void toolButton();
    void enlargingStopsAt32();
    void shrinkingStopsAtTheMinimumSize();
    void clickZoomsAboutThePoint();
    void clickAtTheOriginZoomsAboutTheCentre();
    void bandFillsTheView_data();
    void bandFillsTheView();
    void bandWithoutAreaZoomsNothing();
    void altClickShrinksAndRightClickFits();
    void keys();
    void altSwitchesTheCursor();
    void zoom11KeepsTheOrigin();
    void withoutCanvasNothingHappens();

private:
    // setScale() uses equal factors for x and y, so m11 stands for both.
    double scale() const { return view->worldMatrix().m11(); }
    QPoint contentsPos() const { return QPoint(view->contentsX(), view->contentsY()); }
    void setScale(double value);
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void release(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    QToolBar* toolBar = nullptr;
    MyQCanvas* scene = nullptr;
    NvCvEditor* view = nullptr;
    NvCvManipZoom* zoom = nullptr;
};

void TestNvCvManipZoom::initTestCase()
{
    toolBar = new QToolBar();
    scene = new MyQCanvas();
    scene->setSceneRect(0, 0, 1000, 800);
    view = new NvCvEditor(scene, nullptr, "Photo editor");
    // Without a frame and scroll bars the viewport is the whole 400 x 300 view, so scroll
    // positions can be worked out exactly.
    view->setFrameStyle(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // This minimum sets the lower zoom limit that shrinkingStopsAtTheMinimumSize() expects.
    view->setMinimumSize(320, 240);
    view->resize(400, 300);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    zoom = new NvCvManipZoom(toolBar, nullptr);
    zoom->setCvEditor(view);
    zoom->makeCurrent();
    QTRY_COMPARE_WITH_TIMEOUT(view->getCurrentTool(), zoom, 30000);
}

void TestNvCvManipZoom::cleanupTestCase()
{
    // The tool goes before the editor and tool bar it was given, and the editor before its scene.
    delete zoom;
    delete view;
    delete scene;
    delete toolBar;
}

void TestNvCvManipZoom::init()
{
    // Zooming limits the view's size to its contents; every test starts from a 400 x 300 view.
    view->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    view->resize(400, 300);
    setScale(1.0);
    QTRY_COMPARE_WITH_TIMEOUT(view->size(), QSize(400, 300), 30000);
}

// Writes the matrix past the tool's limits and steps, so a test can start from 20, which doubling
// from 1 does not reach. The position is set after the matrix because the scroll range depends on
// the scale.
void TestNvCvManipZoom::setScale(double value)
{
    view->setWorldMatrix(QTransform::fromScale(value, value));
    view->setContentsPos(0, 0);
}

void TestNvCvManipZoom::press(int key, Qt::KeyboardModifiers modifiers)
{
    // The view takes keys as shortcut overrides, before any shortcut sees them.
    QKeyEvent event(QEvent::ShortcutOverride, key, modifiers);
    QApplication::sendEvent(view, &event);
}

void TestNvCvManipZoom::release(int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyRelease(view, Qt::Key(key), modifiers);
}

void TestNvCvManipZoom::toolButton()
{
    QToolButton* button = zoom->getButton();
    QCOMPARE(button->toolTip(), QString("Zoom tool"));
    QCOMPARE(button->whatsThis(), QString("Tool for zoom in/zoom out the image view"));
    QVERIFY(!button->icon().isNull());
    QCOMPARE(zoom->getSwitchModifier(), 0x20);
    QCOMPARE(zoom->getCursor().hotSpot(), QPoint(12, 13));
}

void TestNvCvManipZoom::enlargingStopsAt32()
{
    for (double expected : {2.0, 4.0, 8.0, 16.0, 32.0}) {
        zoom->zoomOut();
        QCOMPARE(scale(), expected);
    }
    zoom->zoomOut();
    QCOMPARE(scale(), 32.0);
    // A step past the cap is refused whole, not cut to 32.
    setScale(20.0);
    // Doubling 20 would give 40.
    zoom->zoomOut();
    QCOMPARE(scale(), 20.0);
}

void TestNvCvManipZoom::shrinkingStopsAtTheMinimumSize()
{
    // 1000 x 800 into 320 x 240: 0.32 is the smallest scale.
    zoom->zoomIn();
    QCOMPARE(scale(), 0.5);
    zoom->zoomIn();
    // Half of 0.5 is 0.25, below the limit, so this step is cut to the limit instead of being
    // refused. The limit is the larger of 320 / 1000 = 0.32 and 240 / 800 = 0.30.
    QCOMPARE(scale(), 0.32);
    zoom->zoomIn();
    QCOMPARE(scale(), 0.32);
}

void TestNvCvManipZoom::clickZoomsAboutThePoint()
{
    view->setContentsPos(100, 50);
    // Canvas point (150, 110) sits at viewport point (50, 60) and stays there.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 60));
    QCOMPARE(scale(), 2.0);
    // At scale 2 the canvas point lies at (300, 220); less its place in the viewport, (50, 60),
    // that is (250, 160).
    QCOMPARE(contentsPos(), QPoint(250, 160));
}

void TestNvCvManipZoom::clickAtTheOriginZoomsAboutTheCentre()
{
    // The viewport's centre shows the same canvas point before and after.
    const QPoint centre((view->viewport()->width() - 1) / 2, (view->viewport()->height() - 1) / 2);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(0, 0));
    QCOMPARE(scale(), 2.0);
    // With the centre at c, the new position is 2c - c = c, which is (199, 149) for a 400 x 300
    // viewport.
    QCOMPARE(contentsPos(), centre);
}

void TestNvCvManipZoom::bandFillsTheView_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    // Both rows span the same 100 x 75 rectangle, so the direction of the drag must make no
    // difference.
    QTest::newRow("down right") << QPoint(50, 40) << QPoint(150, 115);
    QTest::newRow("up left") << QPoint(150, 115) << QPoint(50, 40);
}

void TestNvCvManipZoom::bandFillsTheView()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QWidget* port = view->viewport();
    QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, from);
    // The moves are built by hand so that they report the left button as held.
    for (const QPoint& point : {from, (from + to) / 2, to}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(point), port->mapToGlobal(QPointF(point)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &move);
    }
    // While dragged, the band consists of two canvas items; they must be gone after the release.
    QCOMPARE(scene->items().size(), 2);
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, to);
    // 100 x 75 fills the viewport; the band's top-left corner goes to the viewport's.
    const double expected = qMin(port->width() / 100.0, port->height() / 75.0);
    QCOMPARE(scale(), expected);
    QCOMPARE(contentsPos(), QPoint(qRound(50 * expected), qRound(40 * expected)));
    QVERIFY(scene->items().isEmpty());
}

void TestNvCvManipZoom::bandWithoutAreaZoomsNothing()
{
    QWidget* port = view->viewport();
    QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    // One move at the press point is enough to make this a band and not a click, which would have
    // doubled the scale.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 60), port->mapToGlobal(QPointF(60, 60)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &move);
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    QCOMPARE(scale(), 1.0);
    QVERIFY(scene->items().isEmpty());
}

void TestNvCvManipZoom::altClickShrinksAndRightClickFits()
{
    setScale(2.0);
    press(Qt::Key_Alt);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::AltModifier, QPoint(40, 40));
    QCOMPARE(scale(), 1.0);
    release(Qt::Key_Alt);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    QCOMPARE(scale(), 2.0);

    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(40, 40));
    // A 1000 x 800 canvas fits into 400 x 300 at no more than 300 / 800 = 0.375.
    QVERIFY(scale() < 1.0);
    QVERIFY(view->contentsWidth() <= view->viewport()->width());
    QVERIFY(view->contentsHeight() <= view->viewport()->height());
}

void TestNvCvManipZoom::keys()
{
    press(Qt::Key_Plus);
    QCOMPARE(scale(), 2.0);
    press(Qt::Key_Plus);
    QCOMPARE(scale(), 4.0);
    press(Qt::Key_Minus);
    QCOMPARE(scale(), 2.0);
    press(Qt::Key_Slash);
    QCOMPARE(scale(), 1.0);
    // The canvas is larger than the view, so fitting it takes a scale below 1.
    press(Qt::Key_0);
    QVERIFY(scale() < 1.0);
    // Other keys are left to the other tools.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    // A new QKeyEvent starts out accepted, so the flag is cleared first to notice a handler that
    // sets it.
    other.setAccepted(false);
    zoom->keyPressEvent(&other);
    QVERIFY(!other.isAccepted());
}

void TestNvCvManipZoom::altSwitchesTheCursor()
{
    // Brings the pictures to one pixel format, so that the comparison is about their content.
    auto image = [](const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32); };
    const QImage altCursor = image(QPixmap(":/UnzoomCursor.png"));
    const QImage cursor = image(QPixmap(":/ZoomCursor.png"));
    // Guards the checks below: with equal images, such as two that failed to load, they would
    // prove nothing.
    QVERIFY(altCursor != cursor);
    press(Qt::Key_Alt);
    QCOMPARE(image(view->viewport()->cursor().pixmap()), altCursor);
    release(Qt::Key_Alt);
    QCOMPARE(image(view->viewport()->cursor().pixmap()), cursor);
}

void TestNvCvManipZoom::zoom11KeepsTheOrigin()
{
    setScale(4.0);
    view->setContentsPos(100, 80);
    // The canvas origin shows at (-100, -80) and stays there; contents positions stay >= 0.
    zoom->zoom11();
    QCOMPARE(scale(), 1.0);
    // The origin's place of -100 and -80 is kept, so the position stays the same although the
    // scale fell from 4 to 1.
    QCOMPARE(contentsPos(), QPoint(100, 80));
    setScale(4.0);
    view->setContentsPos(0, 0);
    zoom->zoom11(QPoint(100, 100));
    // Keeping the given point still would take a negative position, which is held at 0.
    QCOMPARE(contentsPos(), QPoint(0, 0));
}

void TestNvCvManipZoom::withoutCanvasNothingHappens()
{
    // An editor without a canvas: the zoom calls must return and leave its matrix alone. It is
    // declared before the tool, so it is destroyed after it.
    NvCvEditor bare;
    QToolBar bar;
    NvCvManipZoom tool(&bar, nullptr);
    tool.setCvEditor(&bare);
    tool.zoomOut();
    tool.zoomIn();
    tool.zoom11();
    QCOMPARE(bare.worldMatrix().m11(), 1.0);
}

QTEST_MAIN(TestNvCvManipZoom)
#include "tst_NvCvManipZoom.moc"
