/*
 * Exercises the ruler, grid and sight that are laid over a 400 x 300 canvas for calibration. A
 * step, the number of canvas pixels per unit, determines the ruler's marks and the spacing of the
 * grid's lines, and without a usable one neither of them takes a press or the ruler paints
 * nothing. Mouse handlers are called directly with canvas positions, and drawing is judged by
 * counting painted pixels on a white image. The items are locals of the tests, so they are gone
 * before cleanup() removes the view and scene.
 */
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include "NvCanvasImage.h"
#include "NvCvCalibObjects.h"
#include "NvCvEditor.h"

namespace {
// Collects the ruler's numbers from left to right. The mark at zero carries no number of its own,
// so "0" is put in front by hand.
QStringList numbers(const NvCvCalibRuler& ruler)
{
    QStringList written{"0"};
    for (const NvCvCalibRuler::Mark& mark : ruler.marks()) {
        if (!mark.number.isEmpty())
            written << mark.number;
    }
    return written;
}

// Returns whether the object took the press; the flag starts cleared, so only the handler can set
// it.
bool press(NvCvObject& object, const QPoint& at)
{
    QPoint point(at);
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(at), QPointF(at), QPointF(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    event.setAccepted(false);
    object.mousePressEvent(&event, point);
    return event.isAccepted();
}

void move(NvCvObject& object, const QPoint& at)
{
    QPoint point(at);
    QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(at), QPointF(at), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    object.mouseMoveEvent(&event, point);
}

// How many pixels the item paints on white at the scale.
int paintedPixels(NvCvObject& object, double scale, const QSize& canvas)
{
    QImage image((QSizeF(canvas) * scale).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Scaling the painter stands in for the view's zoom, so items that decide by on-screen
    // distance behave as they would there.
    painter.scale(scale, scale);
    object.drawShape(painter);
    // Painting has to be finished before the pixels are read.
    painter.end();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            count += row[x] != qRgb(255, 255, 255);
    }
    return count;
}
} // namespace

class TestNvCvCalibObjects : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void rulerMarks_data();
    void rulerMarks();
    void rulerWithoutMarksShowsTheTotal();
    void rulerAtZoom2();
    void rulerPlaceAndDrag();
    void rulerWithoutStep();
    void gridDrawsOnlyWideLines();
    void gridOffsets_data();
    void gridOffsets();
    void gridPressesNearUnitLines_data();
    void gridPressesNearUnitLines();
    void gridDrag();
    void gridAndSightColours();
    void sightTakesPressesButNeverMoves();

private:
    MyQCanvas* scene = nullptr;
    NvCvEditor* view = nullptr;
};

void TestNvCvCalibObjects::init()
{
    scene = new MyQCanvas();
    scene->setSceneRect(0, 0, 400, 300);
    view = new NvCvEditor(scene);
}

// The view was built on the scene, so it goes first.
void TestNvCvCalibObjects::cleanup()
{
    delete view;
    delete scene;
}

void TestNvCvCalibObjects::rulerMarks_data()
{
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<QStringList>("numbers");
    QTest::newRow("step 10: marks at the ends") << 10.0 << 100.0 << 100.0 << QStringList{"0", "10"};
    // 140 / 7 makes 20 units in total. Marks stand 70 pixels apart, which is 10 units, and the one
    // in the middle has no number.
    QTest::newRow("step 7: a short mark at 70") << 7.0 << 140.0 << 70.0 << QStringList{"0", "20"};
    QTest::newRow("step 3: marks every 30") << 3.0 << 150.0 << 30.0 << QStringList{"0", "50"};
    QTest::newRow("step 1.5: marks every 15") << 1.5 << 150.0 << 15.0 << QStringList{"0", "50", "100"};
    // One unit spans the whole bar, so the marks fall on tenths, 150 / 10 = 15 pixels apart, and
    // the end reads "1" rather than "1.0".
    QTest::newRow("tenths, shortest form") << 150.0 << 150.0 << 15.0 << QStringList{"0", "0.5", "1"};
}

void TestNvCvCalibObjects::rulerMarks()
{
    QFETCH(double, step);
    QFETCH(double, length);
    QFETCH(double, spacing);
    QFETCH(QStringList, numbers);
    NvCvCalibRuler ruler(nullptr, scene, "CalibRuler", view);
    ruler.setStep(step, "mm");
    QCOMPARE(ruler.length(), length);
    QCOMPARE(ruler.markSpacing(), spacing);
    // The fetched variable hides the helper of the same name, hence the leading colons.
    QCOMPARE(::numbers(ruler), numbers);
    const QList<NvCvCalibRuler::Mark> marks = ruler.marks();
    // Both ends have a mark, so there is one more than there are gaps: 140 / 70 + 1 = 3.
    QCOMPARE(marks.size(), qRound(length / spacing) + 1);
    // The last numbered mark falls on the end of the bar, the first mark is short.
    QCOMPARE(marks.last().x, qRound(ruler.position().x() + length));
    QVERIFY(!marks.last().number.isEmpty());
    QCOMPARE(marks.first().length, ruler.smallMarkLen());
}

void TestNvCvCalibObjects::rulerWithoutMarksShowsTheTotal()
{
    NvCvCalibRuler ruler(nullptr, scene, "CalibRuler", view);
    ruler.setStep(1.5, "mm");
    ruler.setDrawMarks(false);
    // The bar is 150 pixels long at 1.5 pixels per unit, so its total is 150 / 1.5 = 100, given
    // without the unit.
    QCOMPARE(ruler.totalText(), QString("100"));
}

void TestNvCvCalibObjects::rulerAtZoom2()
{
    NvCvCalibRuler ruler(nullptr, scene, "CalibRuler", view);
    ruler.setStep(10.0, "mm");
    ruler.adjustScale(QTransform::fromScale(2, 2));
    QCOMPARE(ruler.bigMarkLen(), 5);
    QCOMPARE(ruler.mediumMarkLen(), 2);
    QCOMPARE(ruler.smallMarkLen(), 1);
    QCOMPARE(ruler.font().pointSize(), 4);
    QCOMPARE(ruler.highlightPen.widthF(), 1.0);
    // 50 canvas units at zoom 2 cover 100 screen pixels, the length the bar has at zoom 1.
    QCOMPARE(ruler.length(), 50.0);
    // A strong zoom-out keeps the font readable.
    ruler.adjustScale(QTransform::fromScale(0.1, 0.1));
    QCOMPARE(ruler.font().pointSize(), 80);
    ruler.adjustScale(QTransform::fromScale(4, 4));
    // The font size is 8 divided by the zoom, but 8 / 4 = 2 would be too small and is held at 3.
    QCOMPARE(ruler.font().pointSize(), 3);
}

void TestNvCvCalibObjects::rulerPlaceAndDrag()
{
    NvCvCalibRuler ruler(nullptr, scene, "CalibRuler", view);
    ruler.setStep(10.0, "mm");
    ruler.show();
    // Near the bottom-right corner, with room for its texts.
    const QRect box = ruler.areaPoints().boundingRect();
    // 20 units above the lower edge of the canvas.
    QCOMPARE(ruler.position().y(), 280.0);
    QVERIFY(box.right() <= 400 && box.left() > 200);
    QVERIFY(!press(ruler, QPoint(10, 10)));
    const QPoint inside = box.center();
    QVERIFY(press(ruler, inside));
    const QPointF before = ruler.position();
    // The ruler moves by the pointer's distance from the press, so it does not jump to the
    // pointer.
    move(ruler, inside + QPoint(-30, -40));
    QCOMPARE(ruler.position(), before + QPointF(-30, -40));
    // Drops the dragged place and returns to the computed one at the corner.
    ruler.resetPosition();
    QCOMPARE(ruler.position(), before);
}

void TestNvCvCalibObjects::rulerWithoutStep()
{
    NvCvCalibRuler ruler(nullptr, scene, "CalibRuler", view);
    ruler.show();
    ruler.setStep(10.0, "mm");
    // A valid step was set first, so nothing of that ruler may remain drawn or clickable.
    ruler.setStep(0.0, "pix");
    QVERIFY(!press(ruler, ruler.areaPoints().boundingRect().center()));
    QCOMPARE(paintedPixels(ruler, 1.0, QSize(400, 300)), 0);
    // Not a finite step above zero: nothing to draw, and no endless mark loop.
    for (double bad : {-5.0, qInf(), qQNaN()}) {
        ruler.setStep(bad, "mm");
        QCOMPARE(paintedPixels(ruler, 1.0, QSize(400, 300)), 0);
    }
}

void TestNvCvCalibObjects::gridDrawsOnlyWideLines()
{
    NvCvCalibGrid grid(nullptr, scene, "Grid", view);
    grid.show();
    grid.setStep(2.0);
    // Whether lines are drawn depends on their distance on the screen: the same step shows nothing
    // at scale 1 and lines at scale 5.
    QCOMPARE(paintedPixels(grid, 1.0, QSize(400, 300)), 0);
    QVERIFY(paintedPixels(grid, 5.0, QSize(400, 300)) > 0);
    grid.setStep(20.0);
    // Four vertical lines of 300 pixels and three horizontal ones of 400 make 2400. Their 12
    // crossings are shared, which leaves 2388 painted pixels.
    grid.setGridSize(5);
    // Lines every 100 pixels: x = 0, 100, 200, 300 and y = 0, 100, 200.
    QCOMPARE(paintedPixels(grid, 1.0, QSize(400, 300)), 4 * 300 + 3 * 400 - 4 * 3);
}

void TestNvCvCalibObjects::gridOffsets_data()
{
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<QPointF>("expected");
    // Grid size 5 with step 20: a period of 100.
    QTest::newRow("one and a half periods") << QPointF(150, 150) << QPointF(50, 50);
    // A negative offset is brought into the period from below: -50 + 100 = 50.
    QTest::newRow("minus half a period") << QPointF(-50, -50) << QPointF(50, 50);
    QTest::newRow("exactly one period") << QPointF(100, 100) << QPointF(100, 0);
    // The offset wraps at the period of 100, not at the step of 20, so 60 stays.
    QTest::newRow("between step and period") << QPointF(60, 60) << QPointF(60, 60);
}

void TestNvCvCalibObjects::gridOffsets()
{
    QFETCH(QPointF, offset);
    QFETCH(QPointF, expected);
    NvCvCalibGrid grid(nullptr, scene, "Grid", view);
    grid.setStep(20.0);
    grid.setGridSize(5);
    grid.setOffset(offset.x(), offset.y());
    QCOMPARE(QPointF(grid.getOffsetX(), grid.getOffsetY()), expected);
}

void TestNvCvCalibObjects::gridPressesNearUnitLines_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("taken");
    // Only every fifth unit line is drawn, at 0 and 100 here, but a press also works near the
    // undrawn one at x = 40.
    QTest::newRow("3 px from an undrawn unit line") << QPoint(43, 50) << true;
    QTest::newRow("5 px before a unit line") << QPoint(55, 50) << true;
    // (50, 50) is 10 pixels from the nearest unit lines, 40 and 60, in both directions.
    QTest::newRow("between lines") << QPoint(50, 50) << false;
}

void TestNvCvCalibObjects::gridPressesNearUnitLines()
{
    QFETCH(QPoint, point);
    QFETCH(bool, taken);
    NvCvCalibGrid grid(nullptr, scene, "Grid", view);
    grid.setStep(20.0);
    grid.setGridSize(5);
    // A hidden grid must not take presses, even on a spot where the visible one would.
    QVERIFY(!press(grid, point));
    grid.show();
    QCOMPARE(press(grid, point), taken);
}

void TestNvCvCalibObjects::gridDrag()
{
    NvCvCalibGrid grid(nullptr, scene, "Grid", view);
    grid.show();
    grid.setStep(20.0);
    grid.setGridSize(5);
    QVERIFY(press(grid, QPoint(2, 2)));
    // The pointer moves from (2, 2) to (32, 12), so the offset becomes the difference (30, 10),
    // not the pointer's position.
    move(grid, QPoint(32, 12));
    QCOMPARE(QPointF(grid.getOffsetX(), grid.getOffsetY()), QPointF(30, 10));
    // Without a step the grid takes no press.
    grid.setStep(0.0);
    QVERIFY(!press(grid, QPoint(2, 2)));
}

void TestNvCvCalibObjects::gridAndSightColours()
{
    NvCvCalibGrid grid(nullptr, scene, "Grid", view);
    NvCvCalibSight sight(nullptr, scene, "Sight", view);
    for (NvCvObject* item : std::initializer_list<NvCvObject*>{&grid, &sight}) {
        item->setColor(QColor(255, 0, 0, 100));
        // The highlight pen drops the alpha of the given colour. The normal pen is a paler
        // variant: saturation falls from 255 to 76, and black is lifted to a brightness of 85.
        QCOMPARE(item->highlightPen.color(), QColor(255, 0, 0));
        QCOMPARE(item->normalPen.color(), QColor::fromHsv(0, 76, 255));
        item->setColor(Qt::black);
        QCOMPARE(item->normalPen.color(), QColor::fromHsv(0, 0, 85));
    }
    // A pen of width 0 is cosmetic in Qt: one pixel wide at any zoom.
    QCOMPARE(grid.highlightPen.widthF(), 0.0);
}

void TestNvCvCalibObjects::sightTakesPressesButNeverMoves()
{
    NvCvCalibSight sight(nullptr, scene, "Sight", view);
    sight.show();
    // The sight's lines cross at the canvas centre (200, 150), and a press up to 3 pixels from
    // either line is taken; 4 is too far.
    QVERIFY(press(sight, QPoint(203, 10)));
    QVERIFY(press(sight, QPoint(10, 147)));
    QVERIFY(!press(sight, QPoint(204, 10)));
    // The outline of a cross has 12 corners.
    QCOMPARE(sight.areaPoints().size(), 12);
    QCOMPARE(sight.areaPoints().boundingRect(), QRect(0, 0, 400, 300));
    QPoint point(250, 10);
    QMouseEvent event(QEvent::MouseMove, QPointF(point), QPointF(point), QPointF(point), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    sight.mouseMoveEvent(&event, point);
    // The event was created accepted and is not reset here, so the handler itself has to refuse
    // the move.
    QVERIFY(!event.isAccepted());
    // One line of 400 and one of 300 pixels share a single crossing pixel: 400 + 300 - 1 = 699. A
    // wider pen paints more, hence the lower bound.
    QVERIFY(paintedPixels(sight, 1.0, QSize(400, 300)) >= 699);
}

QTEST_MAIN(TestNvCvCalibObjects)
#include "tst_NvCvCalibObjects.moc"
