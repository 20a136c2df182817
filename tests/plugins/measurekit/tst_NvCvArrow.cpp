/*
 * Exercises NvCvArrow, a text label with an arrow running from the label's anchor to a tip,
 * directly on a scene and view without loading a plugin. The scene and view are shared by the
 * tests, while each test makes its own arrows and deletes them or lets them go out of scope.
 * Expected geometry is worked out from the measured label box, because its size depends on the
 * fonts of the machine. Mouse handling is tested by calling the item's handlers with a canvas
 * point, in the order press and then move.
 */
#include <QFontMetrics>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QTest>

#include "NvCanvasImage.h"
#include "NvCvArrow.h"
#include "NvCvEditor.h"

class TestNvCvArrow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void defaults();
    void labelIsCentredOnItsAnchor();
    void shaftStartAndOutline_data();
    void shaftStartAndOutline();
    void zoom_data();
    void zoom();
    void fontKeepsTheZoomRatio();
    void hitsFollowTheShowMode();
    void crossingPoint_data();
    void crossingPoint();
    void drags();

private:
    // A labelled arrow with the label anchor at (100, 100).
    NvCvArrow* createArrow(const QPoint& tip);
    QMouseEvent press()
    {
        // The event's own positions stay at the origin, since the tests hand the canvas point to
        // the handlers as a separate argument.
        return QMouseEvent(QEvent::MouseButtonPress, QPointF(), QPointF(), Qt::LeftButton, Qt::LeftButton,
                           Qt::NoModifier);
    }
    QMouseEvent move()
    {
        return QMouseEvent(QEvent::MouseMove, QPointF(), QPointF(), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    }

    MyQCanvas* scene = nullptr;
    NvCvEditor* view = nullptr;
};

void TestNvCvArrow::initTestCase()
{
    scene = new MyQCanvas();
    scene->setSceneRect(0, 0, 400, 300);
    view = new NvCvEditor(scene);
}

void TestNvCvArrow::cleanupTestCase()
{
    delete view;
    delete scene;
}

// Returns a visible arrow that the caller must delete. The text is set before the start point on
// purpose: setStartPoint centres the box on the anchor, whereas a later setText keeps the left and
// bottom edges and would leave the box off centre.
NvCvArrow* TestNvCvArrow::createArrow(const QPoint& tip)
{
    auto* arrow = new NvCvArrow(nullptr, scene, "Arrow", view);
    arrow->setText("label");
    arrow->setStartPoint(QPoint(100, 100));
    arrow->setEndPoint(tip);
    arrow->show();
    return arrow;
}

void TestNvCvArrow::defaults()
{
    NvCvArrow arrow(nullptr, scene, "Arrow", view);
    QCOMPARE(arrow.rtti(), 1105);
    QCOMPARE(arrow.type(), QGraphicsItem::UserType + 1105);
    QCOMPARE(arrow.getShowMode(), 3);
    QCOMPARE(arrow.getLabelFont().family(), QString("Lucida Grande"));
    QCOMPARE(arrow.getLabelFont().pointSize(), 12);
    QCOMPARE(arrow.getNominalFontSize(), 12);
    QCOMPARE(arrow.getHeadLength(), 10.0);
    QCOMPARE(arrow.getHitSize(), 8);
    QVERIFY(!arrow.isVisible());

    // An empty text still gives a box that can be hit.
    arrow.setText(QString());
    // The empty string is replaced by four blanks, which is what gives the box its width.
    QCOMPARE(arrow.getText(), QString("    "));
    QVERIFY(arrow.labelRect().width() > 0);

    // Without a view the text is kept but nothing is sized.
    NvCvArrow unviewed(nullptr, nullptr, "Arrow", nullptr);
    unviewed.setText("text");
    QCOMPARE(unviewed.getText(), QString("text"));
    QVERIFY(unviewed.labelRect().isNull());
}

void TestNvCvArrow::labelIsCentredOnItsAnchor()
{
    NvCvArrow arrow(nullptr, scene, "Arrow", view);
    arrow.setText("two\nlines");
    // Measured against a null rectangle, so only the size is meaningful here; the position is
    // checked separately below.
    const QRect measured =
        QFontMetrics(arrow.getLabelFont()).boundingRect(QRect(), Qt::AlignLeft | Qt::AlignBottom, "two\nlines");
    arrow.setStartPoint(QPoint(50, 80));
    const QRect box = arrow.labelRect();
    QCOMPARE(box.size(), measured.size());
    QCOMPARE(box.bottom(), 80);
    QCOMPARE(box.left(), 50 - box.width() / 2);
    QCOMPARE(arrow.anchorPoint(), QPoint(50, 80));

    // A new text keeps the box's left and bottom edges.
    arrow.setText("a much longer label text");
    QCOMPARE(arrow.labelRect().left(), box.left());
    QCOMPARE(arrow.labelRect().bottom(), 80);
}

void TestNvCvArrow::shaftStartAndOutline_data()
{
    QTest::addColumn<QPoint>("tip");
    QTest::addColumn<int>("shaftCase");
    QTest::addColumn<int>("outlineSize");
    // Index in the outline where the tip must stand, or -1 when the tip lies within the box. The
    // outline then has just four points instead of seven.
    QTest::addColumn<int>("tipPlace");
    // Shaft cases: 0 top middle, 1 right of the box, 2 left of it, 3 the anchor.
    QTest::newRow("above") << QPoint(110, 20) << 0 << 7 << 2;
    QTest::newRow("level right") << QPoint(300, 95) << 1 << 7 << 3;
    QTest::newRow("level left") << QPoint(-100, 95) << 2 << 7 << 5;
    QTest::newRow("below") << QPoint(90, 200) << 3 << 7 << 4;
    QTest::newRow("inside") << QPoint(100, 98) << 3 << 4 << -1;
    // The box's bottom row is y = 100, so this tip coincides with the anchor and the shaft has no
    // length. The barb check is left out for this row.
    QTest::newRow("on the bottom edge") << QPoint(100, 100) << 3 << 4 << -1;
}

void TestNvCvArrow::shaftStartAndOutline()
{
    QFETCH(QPoint, tip);
    QFETCH(int, shaftCase);
    QFETCH(int, outlineSize);
    QFETCH(int, tipPlace);
    NvCvArrow* arrow = createArrow(tip);
    const QRect box = arrow->labelRect();
    const int h = box.height();
    // Listed in the order of the shaft cases. The side starts leave a gap of 2 beyond the box and
    // sit at half its height; with a height of 16 that would be y = 100 - 8 = 92.
    const QList<QPoint> starts{QPoint(100, box.top()), QPoint(box.right() + 2, 100 - h / 2),
                               QPoint(box.left() - 2, 100 - h / 2), QPoint(100, 100)};
    QCOMPARE(arrow->shaftStart(), starts.at(shaftCase));

    const QPolygon outline = arrow->areaPoints();
    QCOMPARE(outline.size(), outlineSize);
    QVERIFY(outline.contains(box.topLeft()) && outline.contains(box.bottomRight()));
    if (tipPlace >= 0)
        QCOMPARE(outline.at(tipPlace), tip);

    // The head's sides are a head length long, 20 degrees off the shaft.
    if (arrow->shaftStart() != tip) {
        const QPointF b1 = arrow->barbVector1();
        // The barb vectors have whole-pixel coordinates. Cutting the fraction from both can shift
        // the end by up to about 1.41, hence the tolerance of 1.5.
        QVERIFY(qAbs(std::hypot(b1.x(), b1.y()) - 10.0) < 1.5);
    }
    delete arrow;
}

void TestNvCvArrow::zoom_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("head");
    QTest::addColumn<int>("grab");
    QTest::addColumn<double>("pen");
    QTest::addColumn<double>("font");
    // Below zoom 1 the sizes are divided by the zoom, so they look the same on screen: head 10 /
    // 0.5 = 20, grab range 8 / 0.5 = 16, font 12 / 0.5 = 24. At zoom 2 these stay at their base
    // size, while the pen is still divided: 2 / 2 = 1.
    QTest::newRow("0.5") << 0.5 << 20.0 << 16 << 4.0 << 24.0;
    QTest::newRow("1") << 1.0 << 10.0 << 8 << 2.0 << 12.0;
    QTest::newRow("2") << 2.0 << 10.0 << 8 << 1.0 << 12.0;
}

void TestNvCvArrow::zoom()
{
    QFETCH(double, zoom);
    QFETCH(double, head);
    QFETCH(int, grab);
    QFETCH(double, pen);
    QFETCH(double, font);
    NvCvArrow* arrow = createArrow(QPoint(100, 300));
    const int height = arrow->labelRect().height();
    arrow->adjustScale(QTransform::fromScale(zoom, zoom));
    QCOMPARE(arrow->getHeadLength(), head);
    QCOMPARE(arrow->getHitSize(), grab);
    QCOMPARE(arrow->highlightPen.widthF(), pen);
    QCOMPARE(arrow->getLabelFont().pointSizeF(), font);
    QCOMPARE(arrow->getNominalFontSize(), 12);
    // The label is sized again in its new font.
    QCOMPARE(arrow->labelRect().height() > height, zoom < 1.0);
    // A zoom that is no number leaves the item as it was.
    arrow->adjustScale(QTransform(qQNaN(), 0, 0, 1, 0, 0));
    QCOMPARE(arrow->getHeadLength(), head);
    QVERIFY(!arrow->boundingRect().isEmpty());
    delete arrow;
}

void TestNvCvArrow::fontKeepsTheZoomRatio()
{
    NvCvArrow* arrow = createArrow(QPoint(100, 300));
    arrow->adjustScale(QTransform::fromScale(0.5, 0.5));
    // The size passed in is the nominal one. With the ratio of 2 left by zoom 0.5, 10 points are
    // shown as 20, and nominalFont() still gives 10.
    arrow->setFont(QFont("MS Shell Dlg", 10));
    QCOMPARE(arrow->getNominalFontSize(), 10);
    QCOMPARE(arrow->getLabelFont().pointSizeF(), 20.0);
    QCOMPARE(arrow->nominalFont().family(), QString("MS Shell Dlg"));
    QCOMPARE(arrow->nominalFont().pointSize(), 10);

    // A font without a usable point size is shown at the default size.
    QFont pixels("MS Shell Dlg");
    // Setting a pixel size makes QFont report a point size of -1, which cannot be scaled.
    pixels.setPixelSize(30);
    arrow->adjustScale(QTransform());
    arrow->setFont(pixels);
    QCOMPARE(arrow->getNominalFontSize(), 12);
    QCOMPARE(arrow->getLabelFont().pointSizeF(), 12.0);
    delete arrow;
}

void TestNvCvArrow::hitsFollowTheShowMode()
{
    NvCvArrow* arrow = createArrow(QPoint(100, 250));
    const QPoint onShaft(100, 180);
    const QPoint inBox = arrow->labelRect().center();
    // Starts at a value that is no valid result, so the 0 expected below must have been written by
    // the hit test.
    int part = -1;
    QVERIFY(arrow->isPointOnObject(onShaft, part, 4));
    QCOMPARE(part, 0);
    QVERIFY(!arrow->isPointOnObject(QPoint(130, 180), part, 4));

    arrow->setShowMode(NvCvArrow::SHOW_LABEL);
    QVERIFY(!arrow->isPointOnObject(onShaft, part, 4));
    QVERIFY(arrow->isPointOnObject(inBox, part, 4));
    // The hidden arrow still belongs to the outline.
    QVERIFY(arrow->areaPoints().contains(QPoint(100, 250)));
    QVERIFY(arrow->isRectContainsObject(arrow->labelRect()));

    // Hiding the label does not stop it from being hit, but it no longer counts for the
    // containment test: a rectangle 1 pixel larger than the shaft is enough here. With both parts
    // shown the same rectangle fails, as the label is wider.
    arrow->setShowMode(NvCvArrow::SHOW_ARROW);
    QVERIFY(arrow->isPointOnObject(inBox, part, 4));
    QVERIFY(arrow->isRectContainsObject(QRect(QPoint(99, 99), QPoint(101, 251))));
    arrow->setShowMode(NvCvArrow::SHOW_BOTH);
    QVERIFY(!arrow->isRectContainsObject(QRect(QPoint(99, 99), QPoint(101, 251))));

    // Only the side from the tip back to barb 2 grabs the head.
    QPoint tip;
    // A barb vector points from the barb's end to the tip, so subtracting it from the tip gives
    // the end.
    const QPoint barb2End = QPoint(100, 250) - arrow->barbVector2();
    const QPoint barb1End = QPoint(100, 250) - arrow->barbVector1();
    QVERIFY(arrow->isPointOnArrow(barb2End, tip, 4));
    QCOMPARE(tip, QPoint(100, 250));
    // A barb end lies about 10 * sin(20°) = 3.4 from the shaft. One pixel further out is clear of
    // the shaft at a reach of 2, so a hit could only come from barb 1.
    QVERIFY(!arrow->isPointOnArrow(barb1End + QPoint(barb1End.x() < 100 ? -1 : 1, 0), tip, 2));
    delete arrow;
}

void TestNvCvArrow::crossingPoint_data()
{
    QTest::addColumn<QPoint>("p1");
    QTest::addColumn<QPoint>("p2");
    QTest::addColumn<QPoint>("p3");
    QTest::addColumn<QPoint>("p4");
    QTest::addColumn<bool>("meet");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("cross") << QPoint(0, 0) << QPoint(10, 10) << QPoint(0, 10) << QPoint(10, 0) << true << QPoint(5, 5);
    // The exact crossing is (1.5, 0); the coordinate is rounded to 2, not cut to 1.
    QTest::newRow("rounded") << QPoint(0, 0) << QPoint(3, 0) << QPoint(1, -1) << QPoint(2, 1) << true << QPoint(2, 0);
    QTest::newRow("apart") << QPoint(0, 0) << QPoint(10, 0) << QPoint(0, 5) << QPoint(10, 5) << false << QPoint(-1, -1);
    // A shared end point counts as a crossing.
    QTest::newRow("touching") << QPoint(0, 0) << QPoint(10, 0) << QPoint(10, 0) << QPoint(10, 10) << true
                              << QPoint(10, 0);
    // Products beyond 32 bits.
    QTest::newRow("large") << QPoint(-100000, -100000) << QPoint(100000, 100001) << QPoint(-100000, 100000)
                           << QPoint(100000, -100000) << true << QPoint(0, 0);
}

void TestNvCvArrow::crossingPoint()
{
    QFETCH(QPoint, p1);
    QFETCH(QPoint, p2);
    QFETCH(QPoint, p3);
    QFETCH(QPoint, p4);
    QFETCH(bool, meet);
    QFETCH(QPoint, at);
    // The "apart" row expects this same value back: without a crossing the output argument must
    // stay untouched.
    QPoint crossing(-1, -1);
    QCOMPARE(NvCvArrow::linesIntersect(p1, p2, p3, p4, crossing), meet);
    QCOMPARE(crossing, at);
}

void TestNvCvArrow::drags()
{
    NvCvArrow* arrow = createArrow(QPoint(100, 250));
    QMouseEvent event = move();
    QPoint point(100, 180);
    // A move without a hit press is left alone.
    event.ignore();
    arrow->mouseMoveEvent(&event, point);
    QVERIFY(!event.isAccepted());

    // The body moves everything.
    QMouseEvent down = press();
    arrow->mousePressEvent(&down, point);
    QVERIFY(down.isAccepted());
    QVERIFY(!arrow->isNodesChanged());
    QPoint to(110, 170);
    // The body follows the pointer's travel since the press: (100, 180) to (110, 170) is (+10,
    // -10), which takes the anchor to (110, 90) and the tip to (110, 240).
    arrow->mouseMoveEvent(&event, to);
    QVERIFY(event.isAccepted());
    QVERIFY(arrow->isNodesChanged());
    QCOMPARE(arrow->anchorPoint(), QPoint(110, 90));
    QCOMPARE(arrow->endPoint(), QPoint(110, 240));
    QCOMPARE(arrow->labelRect().bottom(), 90);

    // The head moves the tip alone.
    QPoint head = QPoint(110, 240) - arrow->barbVector2();
    arrow->mousePressEvent(&down, head);
    QVERIFY(down.isAccepted());
    QPoint newTip(200, 260);
    // The press was at the barb's end, not on the tip, yet the tip lands exactly on the pointer:
    // the grab offset is not kept.
    arrow->mouseMoveEvent(&event, newTip);
    QCOMPARE(arrow->endPoint(), newTip);
    QCOMPARE(arrow->anchorPoint(), QPoint(110, 90));

    arrow->moveObjectBy(QPoint(-10, 10));
    QCOMPARE(arrow->anchorPoint(), QPoint(100, 100));
    QCOMPARE(arrow->endPoint(), QPoint(190, 270));

    // A hidden item ignores presses.
    arrow->hide();
    QPoint onLabel = arrow->labelRect().center();
    // The event is still accepted from the head press, so the hidden item has to ignore it
    // explicitly; returning early would not pass.
    arrow->mousePressEvent(&down, onLabel);
    QVERIFY(!down.isAccepted());
    delete arrow;
}

QTEST_MAIN(TestNvCvArrow)
#include "tst_NvCvArrow.moc"
