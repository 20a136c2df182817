/*
 * Checks a labelled rectangle on a canvas by pressing, dragging and zooming it, then reading back
 * its drag mode, geometry, sizes and pixels. One canvas, one editor and one driver serve the whole
 * run, while init makes a new rectangle for each test and data row and points the driver at it.
 * Drags are simulated on the editor's viewport and reach the rectangle through ObjectDriver, the
 * editor's current tool. Other tests call the rectangle directly. The editor's zoom outlives a
 * test, so init has to reset it before the next row.
 */
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QToolBar>

#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvCvManipulator.h"
#include "NvCvView.h"

namespace {
// Hands the view's mouse events to one object, as the pointer tool does for the object it grabbed.
class ObjectDriver : public NvCvManipulator
{
public:
    ObjectDriver() : NvCvManipulator(nullptr) {}

    void mousePressEvent(QMouseEvent* event) override
    {
        // The position goes on in viewport pixels, without mapping to the canvas, so the
        // coordinates are right only while the editor shows the canvas unscaled and unscrolled.
        QPoint point = event->position().toPoint();
        target->mousePressEvent(event, point);
        // The object answers through the event's accept flag. After a refused press the moves and
        // the release are held back from it.
        grabbed = event->isAccepted();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        QPoint point = event->position().toPoint();
        if (grabbed)
            target->mouseMoveEvent(event, point);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QPoint point = event->position().toPoint();
        if (grabbed)
            target->mouseReleaseEvent(event, point);
        grabbed = false;
    }

    // Not owned. init sets it for each row, and it must point to a live object whenever a mouse
    // event arrives.
    NvCvObject* target = nullptr;
    bool grabbed = false;
};

// QRect counts both corners in, so this is 257 by 129 units, while the drag rules work with the
// distances 356 - 100 = 256 and 228 - 100 = 128.
const QRect kStart(QPoint(100, 100), QPoint(356, 228));
} // namespace

class TestNvCvView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void pressPicksThePart_data();
    void pressPicksThePart();
    void dragsKeepWidthStepsAndMinimumSize_data();
    void dragsKeepWidthStepsAndMinimumSize();
    void pressWithoutMoveReportsNoChange();
    void sizesFollowTheZoom_data();
    void sizesFollowTheZoom();
    void labelRestsAboveTheTopEdge();
    void linesIntersect_data();
    void linesIntersect();
    void drawsRectangleMarksAndLabel();

private:
    void drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers modifiers);

    QToolBar* bar = nullptr;
    MyQCanvas* scene = nullptr;
    NvCvEditor* view = nullptr;
    ObjectDriver* driver = nullptr;
    NvCvView* item = nullptr;
};

void TestNvCvView::initTestCase()
{
    scene = new MyQCanvas();
    scene->setSceneRect(0, 0, 500, 400);
    view = new NvCvEditor(scene);
    view->resize(520, 420);
    driver = new ObjectDriver();
    // Without this the mouse events that drag() sends to the viewport would not get to the driver,
    // and so not to the rectangle.
    view->setCurrentTool(driver);
}

void TestNvCvView::cleanupTestCase()
{
    delete driver;
    delete view;
    delete scene;
}

void TestNvCvView::init()
{
    // sizesFollowTheZoom leaves the editor scaled. The pixel positions in the other tests match
    // canvas units only at scale 1.
    view->setWorldMatrix(QTransform());
    item = new NvCvView(driver, scene, "3", view);
    item->setRect(kStart.topLeft(), kStart.bottomRight());
    item->setColor(Qt::blue);
    item->show();
    driver->target = item;
}

void TestNvCvView::cleanup()
{
    delete item;
    item = nullptr;
}

void TestNvCvView::drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers modifiers)
{
    QWidget* port = view->viewport();
    QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, from);
    // Only the move carries the modifiers, so Shift has to be read from the move event, not from
    // the press. QTest::mouseMove takes no modifiers, hence mouseEvent.
    QTest::mouseEvent(QTest::MouseMove, port, Qt::NoButton, modifiers, to);
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, to);
}

void TestNvCvView::pressPicksThePart_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<bool>("hit");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QPoint>("grab");

    // The modes add up from one bit per side: right 1, left 2, bottom 4, top 8. This corner is 8 +
    // 2 = 10, the bottom-right one 4 + 1 = 5. The grab point is the one that stays put: the
    // opposite corner, or for an edge the middle of the opposite edge, as in (100 + 228) / 2 =
    // 164.
    QTest::newRow("top-left corner") << QPoint(103, 103) << true << 10 << QPoint(356, 228);
    QTest::newRow("top-right corner") << QPoint(353, 103) << true << 9 << QPoint(100, 228);
    QTest::newRow("bottom-left corner") << QPoint(103, 225) << true << 6 << QPoint(356, 100);
    QTest::newRow("bottom-right corner") << QPoint(353, 225) << true << 5 << QPoint(100, 100);
    // The tolerance square reaches 4 units left of the point and 3 right of it.
    QTest::newRow("left edge, x1 - 3") << QPoint(97, 160) << true << 2 << QPoint(356, 164);
    // The square around 104 starts at 104 - 4 = 100 and still touches the edge. Around 105 it
    // starts at 101 and misses, so the press takes the body, whose grab point is the press itself.
    QTest::newRow("left edge, x1 + 4") << QPoint(104, 160) << true << 2 << QPoint(356, 164);
    QTest::newRow("right of the left edge: body") << QPoint(105, 160) << true << 0 << QPoint(105, 160);
    // 96 + 3 = 99 stops one short of the edge at 100.
    QTest::newRow("left of the left edge: nothing") << QPoint(96, 160) << false << 0 << QPoint();
    QTest::newRow("right edge") << QPoint(357, 160) << true << 1 << QPoint(100, 164);
    QTest::newRow("top edge") << QPoint(200, 99) << true << 8 << QPoint(228, 228);
    QTest::newRow("bottom edge") << QPoint(200, 230) << true << 4 << QPoint(228, 100);
}

void TestNvCvView::pressPicksThePart()
{
    QFETCH(QPoint, press);
    QFETCH(bool, hit);
    QFETCH(int, mode);
    QFETCH(QPoint, grab);

    // Qt events start out accepted, so a miss passes only if the view ignores the event itself.
    QMouseEvent event(QEvent::MouseButtonPress, press, press, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QPoint point = press;
    item->mousePressEvent(&event, point);
    QCOMPARE(event.isAccepted(), hit);
    if (!hit)
        return;
    QCOMPARE(item->dragMode(), mode);
    QCOMPARE(item->grabPos(), grab);

    // A hidden view takes no press.
    item->hide();
    // A new event, because the first one still carries the flag from its own press.
    QMouseEvent again(QEvent::MouseButtonPress, press, press, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    item->mousePressEvent(&again, point);
    QVERIFY(!again.isAccepted());
}

void TestNvCvView::dragsKeepWidthStepsAndMinimumSize_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QRect>("expected");

    const int none = Qt::NoModifier;
    const int shift = Qt::ShiftModifier;
    // The width moves in steps of 32, measured from the fixed side and rounded down: 300 - 100 =
    // 200 gives 6 * 32 = 192, so the right edge lands on 292.
    QTest::newRow("right edge to 300: six steps")
        << QPoint(356, 160) << QPoint(300, 160) << none << QRect(QPoint(100, 100), QPoint(292, 228));
    // The least width is 128, four steps. 227 leaves only 127 and the rectangle keeps its old size
    // instead of stopping at the minimum.
    QTest::newRow("right edge to 227: below the minimum") << QPoint(356, 160) << QPoint(227, 160) << none << kStart;
    QTest::newRow("right edge to 228: the minimum")
        << QPoint(356, 160) << QPoint(228, 160) << none << QRect(QPoint(100, 100), QPoint(228, 228));
    // With the left edge dragged, the right one is the fixed side: 356 - 0 = 356 gives 11 * 32 =
    // 352, so x1 becomes 356 - 352 = 4.
    QTest::newRow("left edge outwards") << QPoint(100, 160) << QPoint(0, 160) << none
                                        << QRect(QPoint(4, 100), QPoint(356, 228));
    // The least height is 64: 228 - 165 = 63 is refused, 228 - 164 = 64 is taken.
    QTest::newRow("top edge to 165: below the minimum") << QPoint(200, 100) << QPoint(200, 165) << none << kStart;
    QTest::newRow("top edge to 164") << QPoint(200, 100) << QPoint(200, 164) << none
                                     << QRect(QPoint(100, 164), QPoint(356, 228));
    // The height has no steps: 301 is kept as it is, and the pointer's sideways move by 50 has no
    // effect on an edge drag.
    QTest::newRow("bottom edge follows the pointer")
        << QPoint(200, 228) << QPoint(250, 301) << none << QRect(QPoint(100, 100), QPoint(356, 301));
    // The angle is taken from the fixed corner: 300 across and 173 down is about 30 degrees. The
    // diagonal makes the height 300, equal to the width before it is stepped down to 288.
    QTest::newRow("corner, Shift at 30 degrees: the diagonal")
        << QPoint(356, 228) << QPoint(400, 273) << shift << QRect(QPoint(100, 100), QPoint(388, 400));
    // 300 across and 53 down is about 10 degrees, so the height stays as it was and only the
    // stepped width changes.
    QTest::newRow("corner, Shift at 10 degrees: horizontal")
        << QPoint(356, 228) << QPoint(400, 153) << shift << QRect(QPoint(100, 100), QPoint(388, 228));
    QTest::newRow("corner, Shift at 80 degrees: vertical")
        << QPoint(356, 228) << QPoint(153, 400) << shift << QRect(QPoint(100, 100), QPoint(356, 400));
    QTest::newRow("corner without Shift")
        << QPoint(356, 228) << QPoint(400, 273) << none << QRect(QPoint(100, 100), QPoint(388, 273));
    // A move is not stepped: the offset (13, -8) is applied in full.
    QTest::newRow("body moves the whole view")
        << QPoint(200, 150) << QPoint(213, 142) << none << kStart.translated(13, -8);
}

void TestNvCvView::dragsKeepWidthStepsAndMinimumSize()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(int, modifiers);
    QFETCH(QRect, expected);

    drag(from, to, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(item->rect(), expected);
    // This holds for the rows that end on kStart too: a drag that was refused for its size still
    // counts as a change.
    QVERIFY(item->isNodesChanged());
}

void TestNvCvView::pressWithoutMoveReportsNoChange()
{
    // Sets the changed flag first, so that the check after the click shows the flag being cleared
    // and not merely never set.
    item->moveObjectBy(QPoint(5, 5));
    QVERIFY(item->isNodesChanged());
    QCOMPARE(item->rect(), kStart.translated(5, 5));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    QVERIFY(!item->isNodesChanged());
    QCOMPARE(item->rect(), kStart.translated(5, 5));
}

void TestNvCvView::sizesFollowTheZoom_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("corner");
    QTest::addColumn<int>("font");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<double>("penWidth");

    // Below zoom 1 the sizes grow to look the same on screen: 10 / 0.5 = 20 and 8 / 0.5 = 16.
    // Above 1 the whole-number sizes stay at 10 and 8 and only the pen gets thinner, 2 / 2 = 1.
    QTest::newRow("0.5") << 0.5 << 20 << 16 << 16 << 4.0;
    QTest::newRow("1") << 1.0 << 10 << 8 << 8 << 2.0;
    QTest::newRow("2") << 2.0 << 10 << 8 << 8 << 1.0;
    // 10 / 0.3 = 33.3 becomes 33 and 8 / 0.3 = 26.7 becomes 26, while the pen keeps its fraction.
    QTest::newRow("0.3: truncated") << 0.3 << 33 << 26 << 26 << 2.0 / 0.3;
}

void TestNvCvView::sizesFollowTheZoom()
{
    QFETCH(double, zoom);
    QFETCH(int, corner);
    QFETCH(int, font);
    QFETCH(int, tolerance);
    QFETCH(double, penWidth);

    view->setWorldMatrix(QTransform::fromScale(zoom, zoom));
    QCOMPARE(item->cornerSize(), corner);
    QCOMPARE(item->labelFont().pointSize(), font);
    QCOMPARE(item->selSize(), tolerance);
    QCOMPARE(item->highlightPen.widthF(), penWidth);
    QCOMPARE(item->labelFont().family(), QString("MS Shell Dlg"));
}

void TestNvCvView::labelRestsAboveTheTopEdge()
{
    QCOMPARE(item->labelText(), QString(" 3 "));
    // updateLabel leaves the label's bottom 2 units above the edge, at 98. setRect below puts it
    // on the edge itself, so the two calls give different positions.
    item->updateLabel();
    const QRect afterUpdate = item->labelRect();
    QCOMPARE(afterUpdate.bottom(), kStart.top() - 2);
    QVERIFY(qAbs(afterUpdate.center().x() - (100 + 257 / 2)) <= 1);
    item->setRect(QPoint(10, 50), QPoint(170, 140));
    QCOMPARE(item->labelRect().bottom(), 50);
    QCOMPARE(item->labelRect().size(), afterUpdate.size());

    // The display value goes in angle brackets inside the padded text, and the label has to be
    // measured again to fit it.
    item->setDisplayValue("12.5");
    QCOMPARE(item->labelText(), QString(" 3 <12.5> "));
    QVERIFY(item->labelRect().width() > afterUpdate.width());

    // The repainted area reaches over the label.
    const QRect area = item->areaPoints().boundingRect();
    QVERIFY(area.contains(item->labelRect()));
    QVERIFY(area.contains(item->rect()));
}

void TestNvCvView::linesIntersect_data()
{
    QTest::addColumn<QPoint>("p1");
    QTest::addColumn<QPoint>("p2");
    QTest::addColumn<QPoint>("p3");
    QTest::addColumn<QPoint>("p4");
    QTest::addColumn<bool>("crossing");
    QTest::addColumn<QPoint>("at");

    const QPoint none(-1, -1);
    QTest::newRow("crossing") << QPoint(0, 0) << QPoint(10, 10) << QPoint(0, 10) << QPoint(10, 0) << true
                              << QPoint(5, 5);
    // The lines meet at (1.5, 1.5), which becomes (2, 2). The next row mirrors it: -1.5 becomes
    // -2, not -1.
    QTest::newRow("half rounded away from zero")
        << QPoint(0, 0) << QPoint(3, 3) << QPoint(0, 3) << QPoint(3, 0) << true << QPoint(2, 2);
    QTest::newRow("negative half away from zero")
        << QPoint(0, 0) << QPoint(-3, -3) << QPoint(0, -3) << QPoint(-3, 0) << true << QPoint(-2, -2);
    QTest::newRow("touching at an end") << QPoint(0, 0) << QPoint(10, 0) << QPoint(10, 0) << QPoint(10, 10) << true
                                        << QPoint(10, 0);
    // Lines on one common line report true even where the segments do not meet, and leave the
    // point untouched. A caller cannot take true to mean that a point was set.
    QTest::newRow("collinear, apart") << QPoint(0, 0) << QPoint(10, 0) << QPoint(20, 0) << QPoint(30, 0) << true
                                      << none;
    QTest::newRow("parallel") << QPoint(0, 0) << QPoint(10, 0) << QPoint(0, 5) << QPoint(10, 5) << false << none;
    // The lines would meet at (5, 5), but the first segment ends at (4, 4).
    QTest::newRow("short of each other") << QPoint(0, 0) << QPoint(4, 4) << QPoint(0, 10) << QPoint(10, 0) << false
                                         << none;
    // The differences reach 4000000000, beyond a 32-bit int, and a product of two of them, 1.6e19,
    // is beyond a signed 64-bit integer as well.
    QTest::newRow("far off, no overflow") << QPoint(-2000000000, 0) << QPoint(2000000000, 0) << QPoint(0, -2000000000)
                                          << QPoint(0, 2000000000) << true << QPoint(0, 0);
}

void TestNvCvView::linesIntersect()
{
    QFETCH(QPoint, p1);
    QFETCH(QPoint, p2);
    QFETCH(QPoint, p3);
    QFETCH(QPoint, p4);
    QFETCH(bool, crossing);
    QFETCH(QPoint, at);

    // Starts at the value of none, so the rows without a point also prove that the call did not
    // write one.
    QPoint found(-1, -1);
    QCOMPARE(NvCvView::linesIntersect(p1, p2, p3, p4, found), crossing);
    QCOMPARE(found, at);
}

void TestNvCvView::drawsRectangleMarksAndLabel()
{
    item->setColor(QColor(Qt::yellow));
    // A second view that is not the current track, to compare the marks with. cleanup deletes only
    // item, so this one is deleted at the end of the test.
    auto* passive = new NvCvView(driver, scene, "12", view);
    passive->setColor(QColor(Qt::blue));
    passive->setRect(QPoint(100, 280), QPoint(356, 380));
    passive->show();
    view->setCurrentTrack(item, false);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));

    // In RGB32 each pixel reads back as an opaque QRgb that can be compared with QColor::rgb().
    // Pixel positions equal canvas units only at a device pixel ratio of 1.
    const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString path = QCoreApplication::applicationDirPath() + "/NvCvView.png";
    // Saved before the pixel checks, so a failed check still leaves the picture to look at.
    QVERIFY(shot.save(path));
    qInfo("screenshot: %s", qPrintable(path));

    const QRgb yellow = QColor(Qt::yellow).rgb();
    const QRgb blue = QColor(Qt::blue).rgb();
    // Edges of both rectangles; the corner marks only on the active view.
    QCOMPARE(shot.pixel(200, 100), yellow);
    QCOMPARE(shot.pixel(200, 280), blue);
    // One row below the edge and within the corner size of 10. The same spot on the passive view,
    // (106, 281), is not blue, so this pixel belongs to the mark and not to the edge line.
    QCOMPARE(shot.pixel(106, 101), yellow);
    QVERIFY(shot.pixel(106, 281) != blue);
    // The label is filled in the view's colour and rests on the top edge.
    const QRect label = item->labelRect();
    QCOMPARE(label.bottom(), 100);
    // One pixel in from the label's corner, away from the text, which starts with a space.
    QCOMPARE(shot.pixel(label.left() + 1, label.top() + 1), yellow);
    delete passive;
    view->hide();
}

QTEST_MAIN(TestNvCvView)
#include "tst_NvCvView.moc"
