/*
 * Tests QtwColorLine, a gradient on which a marker picks one colour component and, if enabled, two
 * grips set a range around the marker. The mapping between points and colours is checked first,
 * and the mouse tests then use it to place and find the marker. Points in that mapping count from
 * inside the frame, whereas mouse positions and the marker and grip rectangles are widget
 * coordinates and so one pixel larger. Helpers provide a shown line of known length, tell repaints
 * from gradient builds and add up the interaction signals.
 */
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "QtwColorLine.h"

namespace {
// Counts gradient builds and paints, so that tests can tell a repaint from a rebuild.
class CountingLine : public QtwColorLine
{
public:
    CountingLine() : QtwColorLine(nullptr, "line") {}
    int builds = 0;
    int paints = 0;

protected:
    void slotPreparePixmap() override
    {
        // The call has to be passed on, or the line would have no gradient to paint. Virtual calls
        // do not reach this override while the base constructor runs, so a build made there is not
        // counted.
        ++builds;
        QtwColorLine::slotPreparePixmap();
    }
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        QtwColorLine::paintEvent(event);
    }
};

// A shown line whose contents are 100 pixels long (the sunken panel takes one pixel each side).
struct ShownLine
{
    CountingLine line;
    explicit ShownLine(int contentsLength = 100, Qt::Orientation orientation = Qt::Horizontal)
    {
        // Orientation comes first: changing to vertical also resizes the line to 22 x 258 and
        // would undo an earlier resize.
        line.slotOrientation(orientation);
        if (orientation == Qt::Horizontal)
            line.resize(contentsLength + 2, 22);
        else
            line.resize(22, contentsLength + 2);
        line.show();
        QVERIFY(QTest::qWaitForWindowExposed(&line));
    }
};

struct Signals
{
    QSignalSpy changed;
    QSignalSpy started;
    QSignalSpy stopped;
    explicit Signals(QtwColorPicker* picker)
        : changed(picker, &QtwColorPicker::signalColorChanged),
          started(picker, &QtwColorPicker::signalStartInteraction),
          stopped(picker, &QtwColorPicker::signalStopInteraction)
    {
    }
    // Running totals in the order changed, started, stopped. They are not reset between the phases
    // of a test.
    QList<int> counts() const { return {int(changed.count()), int(started.count()), int(stopped.count())}; }
};

int componentOf(const QtwColor& c, QtwColorPicker::Component component)
{
    switch (component) {
    case QtwColorPicker::Red:
        return c.getRed();
    case QtwColorPicker::Hue:
        return c.getHue();
    case QtwColorPicker::Value:
        return c.getValue();
    // Serves Saturation and also MidSaturation, where the position along the line stands for a
    // saturation.
    default:
        return c.getSaturation();
    }
}
} // namespace

class tst_QtwColorLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultsAndProperties();
    void orientationSwapsSizes();
    void pointToColor_data();
    void pointToColor();
    void colorToPointRoundTrip_data();
    void colorToPointRoundTrip();
    void shortLinesNeverDivideByZero_data();
    void shortLinesNeverDivideByZero();
    void midSaturation_data();
    void midSaturation();
    void rightBoundColorKeepsMarker();
    void slotColorRebuildsOnlyWhenNeeded_data();
    void slotColorRebuildsOnlyWhenNeeded();
    void newLinePaintsValueGradient();
    void pressOnMarkerWithoutMoveEmitsNothing();
    void pressElsewhereJumps();
    void dragMovesMarker();
    void lowGripPushesMarker();
    void highGripClampsAtEnd();
    void rangeSlotsSetOffsets();
    void rightButtonDoesNothing();
};

void tst_QtwColorLine::defaultsAndProperties()
{
    QtwColorLine line(nullptr, "balance");
    QCOMPARE(line.objectName(), QStringLiteral("balance"));
    QCOMPARE(line.getComponent(), QtwColorPicker::Value);
    QVERIFY(line.getColor() == QtwColor(65535, 65535, 65535, 0));
    // The start colour differs from the current one in saturation alone, so on a value line both
    // stand at the same place.
    QVERIFY(line.getStartColor() == QtwColor(65535, 0, 65535, 0));
    QCOMPARE(QList<int>({line.getLoRangeOffset(), line.getHiRangeOffset()}), QList<int>({20, 20}));
    QCOMPARE(QSize(line.getPixWidth(), line.getPixHeight()), QSize(256, 2));
    QCOMPARE(line.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);

    // The panels' forms set these by name.
    QVERIFY(line.setProperty("showComponent", QStringLiteral("Hue")));
    QCOMPARE(line.getComponent(), QtwColorPicker::Hue);
    // The enum value itself has to work as well as its name.
    QVERIFY(line.setProperty("showComponent", QVariant::fromValue(QtwColorPicker::MidSaturation)));
    QCOMPARE(line.property("showComponent").value<QtwColorPicker::Component>(), QtwColorPicker::MidSaturation);
    QVERIFY(line.setProperty("useRange", true));
    QVERIFY(line.rangeEnabled());
    QVERIFY(line.setProperty("showAlpha", true));
    QVERIFY(line.getShowAlpha());
    QVERIFY(line.setProperty("color", QColor(255, 0, 0)));
    QCOMPARE(line.property("color").value<QColor>(), QColor(255, 0, 0));
    QCOMPARE(line.getColor().getAlpha(), 0);
    QVERIFY(line.setProperty("orientation", QVariant::fromValue(Qt::Vertical)));
    QCOMPARE(line.getOrientation(), Qt::Vertical);
}

void tst_QtwColorLine::orientationSwapsSizes()
{
    QtwColorLine line(nullptr, "line");
    // 256 x 20 pixels of contents plus one pixel of frame on each side; the minimum is 64 + 2
    // along the line.
    QCOMPARE(line.sizeHint(), QSize(258, 22));
    QCOMPARE(line.minimumSizeHint(), QSize(66, 22));
    line.slotOrientation(Qt::Vertical);
    QCOMPARE(line.sizeHint(), QSize(22, 258));
    QCOMPARE(line.minimumSizeHint(), QSize(22, 66));
    QCOMPARE(QSize(line.getPixWidth(), line.getPixHeight()), QSize(2, 256));
    // slotOrientation resizes the line itself, so a caller that wants another size has to set it
    // afterwards.
    QCOMPARE(line.size(), QSize(22, 258));
    line.slotOrientation(Qt::Horizontal);
    QCOMPARE(QSize(line.getPixWidth(), line.getPixHeight()), QSize(256, 2));
}

// The component is counted down from its high end, which is the right end or the top. Pixel 49 of
// 100 is 50 pixels from the right end. Points beyond the line take the value of the nearer end.
void tst_QtwColorLine::pointToColor_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("component");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("expected");
    const int h = Qt::Horizontal;
    const int v = Qt::Vertical;
    QTest::newRow("left end") << h << int(QtwColorPicker::Value) << QPoint(0, 5) << 0;
    QTest::newRow("right end") << h << int(QtwColorPicker::Value) << QPoint(99, 5) << 65535;
    // 65535 - round(50 * 65535 / 99)
    QTest::newRow("inside") << h << int(QtwColorPicker::Value) << QPoint(49, 0) << 32437;
    QTest::newRow("beyond the right end") << h << int(QtwColorPicker::Value) << QPoint(130, 0) << 65535;
    QTest::newRow("beyond the left end") << h << int(QtwColorPicker::Value) << QPoint(-7, 0) << 0;
    // The hue line ends at 92159, because 92160 is the same red as the 0 at the other end. In the
    // next row 92159 - round(50 x 92159 / 99) = 92159 - 46545 = 45614.
    QTest::newRow("hue end") << h << int(QtwColorPicker::Hue) << QPoint(99, 0) << 92159;
    QTest::newRow("hue inside") << h << int(QtwColorPicker::Hue) << QPoint(49, 0) << 45614;
    QTest::newRow("red end") << h << int(QtwColorPicker::Red) << QPoint(99, 0) << 65535;
    QTest::newRow("vertical top") << v << int(QtwColorPicker::Value) << QPoint(5, 0) << 65535;
    QTest::newRow("vertical bottom") << v << int(QtwColorPicker::Value) << QPoint(5, 99) << 0;
    // Pixel 50 from the top is as far from the high end as pixel 49 in the horizontal row, so the
    // value is the same 32437.
    QTest::newRow("vertical inside") << v << int(QtwColorPicker::Value) << QPoint(0, 50) << 32437;
}

void tst_QtwColorLine::pointToColor()
{
    QFETCH(int, orientation);
    QFETCH(int, component);
    QFETCH(QPoint, point);
    ShownLine shown(100, Qt::Orientation(orientation));
    shown.line.slotShowComponent(QtwColorPicker::Component(component));
    QCOMPARE(shown.line.contentsRect().size(), orientation == Qt::Horizontal ? QSize(100, 20) : QSize(20, 100));
    QTEST(componentOf(shown.line.getColorFromPoint(point), QtwColorPicker::Component(component)), "expected");
}

void tst_QtwColorLine::colorToPointRoundTrip_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("component");
    QTest::addColumn<bool>("alpha");
    QTest::newRow("value") << int(Qt::Horizontal) << int(QtwColorPicker::Value) << false;
    QTest::newRow("hue") << int(Qt::Horizontal) << int(QtwColorPicker::Hue) << false;
    QTest::newRow("saturation") << int(Qt::Horizontal) << int(QtwColorPicker::Saturation) << false;
    QTest::newRow("alpha") << int(Qt::Horizontal) << int(QtwColorPicker::Value) << true;
    QTest::newRow("mid saturation") << int(Qt::Horizontal) << int(QtwColorPicker::MidSaturation) << false;
    QTest::newRow("vertical value") << int(Qt::Vertical) << int(QtwColorPicker::Value) << false;
    QTest::newRow("vertical mid saturation") << int(Qt::Vertical) << int(QtwColorPicker::MidSaturation) << false;
}

// Every pixel's colour stands at that pixel again, so the marker sits where it was dropped.
void tst_QtwColorLine::colorToPointRoundTrip()
{
    QFETCH(int, orientation);
    QFETCH(int, component);
    QFETCH(bool, alpha);
    // An even and an odd length, since the centre that divides a mid-saturation line falls
    // differently in the two.
    for (int length : {100, 101}) {
        ShownLine shown(length, Qt::Orientation(orientation));
        shown.line.slotShowComponent(QtwColorPicker::Component(component));
        shown.line.slotShowAlpha(alpha);
        for (int i = 0; i < length; ++i) {
            const QPoint p = orientation == Qt::Horizontal ? QPoint(i, 0) : QPoint(0, i);
            // Both conversions have to round in step, so no tolerance is allowed. An error of one
            // pixel would shift the marker whenever it is placed from its own colour.
            const QPoint back = shown.line.getPointFromColor(shown.line.getColorFromPoint(p));
            QVERIFY2(back == p, qPrintable(QStringLiteral("length %1, pixel %2 comes back at %3, %4")
                                               .arg(length)
                                               .arg(i)
                                               .arg(back.x())
                                               .arg(back.y())));
        }
    }
}

// With one pixel, length - 1 is 0 and cannot be a divisor; with none it is negative. A component
// line then gives its high end, 65535 or 92159. A mid-saturation line of one or two pixels has no
// room to grade its halves and gives saturation 0.
void tst_QtwColorLine::shortLinesNeverDivideByZero_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("component");
    QTest::addColumn<int>("expected");
    QTest::newRow("value, 1 pixel") << 1 << int(QtwColorPicker::Value) << 65535;
    QTest::newRow("value, 0 pixels") << 0 << int(QtwColorPicker::Value) << 65535;
    QTest::newRow("hue, 1 pixel") << 1 << int(QtwColorPicker::Hue) << 92159;
    QTest::newRow("mid saturation, 2 pixels") << 2 << int(QtwColorPicker::MidSaturation) << 0;
    QTest::newRow("mid saturation, 1 pixel") << 1 << int(QtwColorPicker::MidSaturation) << 0;
}

void tst_QtwColorLine::shortLinesNeverDivideByZero()
{
    QFETCH(int, length);
    QFETCH(int, component);
    QtwColorLine line(nullptr, "short");
    // The minimum size hint of 66 pixels binds layouts but not resize(), so such short lines are
    // possible. The frame takes the 2 extra pixels.
    line.resize(length + 2, 22);
    line.slotShowComponent(QtwColorPicker::Component(component));
    // The points run from before the line to beyond its end. The colour has to be the same for
    // each of them, and the way back has to stay inside the line, at 0 if it has no pixels.
    for (int x : {-1, 0, 1, 2}) {
        const QtwColor c = line.getColorFromPoint(QPoint(x, 0));
        QTEST(componentOf(c, QtwColorPicker::Component(component)), "expected");
        const QPoint p = line.getPointFromColor(c);
        QVERIFY(p.x() >= 0 && p.x() <= qMax(0, length - 1));
    }
    // grab() makes the line paint, so the drawing code has to cope with these lengths too.
    QVERIFY(!line.grab().isNull());
}

void tst_QtwColorLine::midSaturation_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QtwColor>("color");
    QTest::addColumn<int>("position");
    const int h = Qt::Horizontal;
    const int v = Qt::Vertical;
    // The right-bound colour is cyan (46080); its complementary hue is red (0).
    QTest::newRow("grey in the centre") << h << QtwColor(46080, 0, 65535) << 50;
    // The right end is the bound's hue at full saturation, the left end its complement, and grey
    // lies between them at pixel 50. The right half spans 49 pixels, so saturation 32768 stands
    // 24.5 pixels from the centre, rounded to 75.
    QTest::newRow("right end") << h << QtwColor(46080, 65535, 65535) << 99;
    QTest::newRow("left end") << h << QtwColor(0, 65535, 65535) << 0;
    QTest::newRow("half right") << h << QtwColor(46080, 32768, 65535) << 75;
    // A hue 10 units away still counts as that of the right-bound colour, so the marker stays on
    // the right side.
    QTest::newRow("near hue") << h << QtwColor(46090, 65535, 65535) << 99;
    // Vertical positions are mirrored, 99 minus the horizontal one: the right end is at 0 and the
    // centre at 49.
    QTest::newRow("vertical right end at the top") << v << QtwColor(46080, 65535, 65535) << 0;
    QTest::newRow("vertical left end at the bottom") << v << QtwColor(0, 65535, 65535) << 99;
    QTest::newRow("vertical centre") << v << QtwColor(46080, 0, 65535) << 49;
}

void tst_QtwColorLine::midSaturation()
{
    QFETCH(int, orientation);
    QFETCH(QtwColor, color);
    QFETCH(int, position);
    ShownLine shown(100, Qt::Orientation(orientation));
    shown.line.slotShowComponent(QtwColorPicker::MidSaturation);
    const QPoint point = orientation == Qt::Horizontal ? QPoint(position, 0) : QPoint(0, position);
    QCOMPARE(shown.line.getPointFromColor(color), point);
    // The colour under that point has the same hue (up to the tolerance) and about the same saturation.
    const QtwColor under = shown.line.getColorFromPointMS(point);
    QVERIFY(qAbs(under.getHue() - color.getHue()) <= 10);
    // One pixel of the right half is 65535 / 49, about 1337 units of saturation, so 1400 allows
    // roughly one pixel. The value is taken from the line's own colour and not from the colour
    // that was looked up.
    QVERIFY(qAbs(under.getSaturation() - color.getSaturation()) <= 1400);
    QCOMPARE(under.getValue(), shown.line.getColor().getValue());
}

// A new right bound changes the hues of both halves. The marker keeps its pixel, and the current
// colour takes over the hue of its side: the bound's own right of the centre, the complementary
// one left of it. The slot emits nothing while doing so.
void tst_QtwColorLine::rightBoundColorKeepsMarker()
{
    ShownLine shown;
    QtwColorLine& line = shown.line;
    line.slotShowComponent(QtwColorPicker::MidSaturation);
    line.slotColor(line.getColorFromPointMS(QPoint(80, 0)));
    QCOMPARE(line.getPointFromColor(), QPoint(80, 0));
    Signals spies(&line);

    line.slotRightBoundColor(QtwColor(15360, 65535, 65535, 0));
    QCOMPARE(line.getPointFromColor(), QPoint(80, 0));
    QCOMPARE(line.getColor().getHue(), 15360);
    line.slotRightBoundColor(QColor(0, 0, 255));
    QCOMPARE(line.getPointFromColor(), QPoint(80, 0));
    QCOMPARE(line.getColor().getHue(), 61440);
    // The marker is now in the left half, so the right bound 0 gives the current colour the
    // opposite hue, 0 + 46080.
    line.slotColor(line.getColorFromPointMS(QPoint(10, 0)));
    line.slotRightBoundColor(QtwColor(0, 65535, 65535, 0));
    QCOMPARE(line.getPointFromColor(), QPoint(10, 0));
    QCOMPARE(line.getColor().getHue(), 46080);
    QCOMPARE(spies.counts(), QList<int>({0, 0, 0}));
}

// A gradient is made from the components that are not shown, so a change in the shown one merely
// moves the marker: a paint but no build. Hue on a value line and saturation on a hue line alter
// the gradient itself and need both. An equal colour needs neither.
void tst_QtwColorLine::slotColorRebuildsOnlyWhenNeeded_data()
{
    QTest::addColumn<int>("component");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<QtwColor>("color");
    QTest::addColumn<bool>("paints");
    QTest::addColumn<bool>("builds");
    const QtwColor start(65535, 65535, 65535, 0);
    QTest::newRow("equal colour") << int(QtwColorPicker::Value) << false << start << false << false;
    QTest::newRow("value on a value line")
        << int(QtwColorPicker::Value) << false << QtwColor(65535, 65535, 100, 0) << true << false;
    QTest::newRow("hue on a value line") << int(QtwColorPicker::Value) << false << QtwColor(100, 65535, 65535, 0)
                                         << true << true;
    QTest::newRow("hue on a hue line") << int(QtwColorPicker::Hue) << false << QtwColor(100, 65535, 65535, 0) << true
                                       << false;
    QTest::newRow("saturation on a hue line")
        << int(QtwColorPicker::Hue) << false << QtwColor(65535, 5, 65535, 0) << true << true;
    QTest::newRow("red on a red line") << int(QtwColorPicker::Red) << false << QtwColor(65535, 65535, 30000, 0) << true
                                       << true;
    // This gradient comes from the right-bound colour, so even a wholly different current colour
    // needs no build.
    QTest::newRow("mid saturation") << int(QtwColorPicker::MidSaturation) << false << QtwColor(0, 0, 0, 0) << true
                                    << false;
    // The alpha gradient shows the whole colour, so any colour change rebuilds it.
    QTest::newRow("value on an alpha line")
        << int(QtwColorPicker::Value) << true << QtwColor(65535, 65535, 100, 0) << true << true;
    QTest::newRow("alpha on an alpha line")
        << int(QtwColorPicker::Value) << true << QtwColor(65535, 65535, 65535, 9) << true << false;
}

void tst_QtwColorLine::slotColorRebuildsOnlyWhenNeeded()
{
    QFETCH(int, component);
    QFETCH(bool, alpha);
    QFETCH(QtwColor, color);
    ShownLine shown;
    CountingLine& line = shown.line;
    line.slotShowComponent(QtwColorPicker::Component(component));
    line.slotShowAlpha(alpha);
    // Handles the paints still pending from showing and configuring the line. Clearing the
    // counters before this would charge that work to slotColor.
    QCoreApplication::processEvents();
    line.builds = 0;
    line.paints = 0;

    line.slotColor(color);
    // Qt delivers requested paints through the event loop, so they have to be processed before the
    // counts are read.
    QCoreApplication::processEvents();
    QVERIFY(line.getColor() == color);
    QFETCH(bool, paints);
    QFETCH(bool, builds);
    // Compared as more than zero because Qt may merge paint requests or add some of its own.
    QCOMPARE(line.paints > 0, paints);
    QCOMPARE(line.builds > 0, builds);
}

void tst_QtwColorLine::newLinePaintsValueGradient()
{
    QtwColorLine line(nullptr, "line");
    // The line is not shown; grab() renders it. At its size hint it has 256 contents pixels, so an
    // offset from the left reads almost directly as an 8-bit level: blue is about 192 at offset
    // 192.
    line.resize(line.sizeHint());
    const QImage image = line.grab().toImage();
    const QRect contents = line.contentsRect();
    QCOMPARE(contents, QRect(1, 1, 256, 20));
    const int middle = contents.center().y();
    // Black at the left end, rising to the colour (hue 65535: blue with some red) at the right.
    QCOMPARE(QColor(image.pixel(contents.left(), middle)), QColor(0, 0, 0));
    const QColor inside(image.pixel(contents.left() + 192, middle));
    QVERIFY(qAbs(inside.blue() - 192) <= 4);
    // Hue 65535 is 4095 of 15360 past blue, so red is about 0.27 of blue, less than half of it.
    QVERIFY(inside.red() > 0 && inside.red() < inside.blue() / 2);
    QCOMPARE(inside.green(), 0);
    // Marker and start frame stand at the right end.
    const QRect marker = line.getPickerRect();
    // The marker is 9 pixels wide and centred on its point, so at the right end it reaches 4
    // pixels past the contents.
    QCOMPARE(marker, QRect(contents.right() - 4, contents.top(), 9, contents.height()));
    QCOMPARE(line.getRectFromColor(line.getStartColor()), marker);
    QCOMPARE(QColor(image.pixel(contents.right() - 8, middle)).blue() > 200, true);

    // Disabled: no gradient and no marker, only the start frame on the background.
    line.setEnabled(false);
    const QImage disabled = line.grab().toImage();
    const QColor background = line.palette().color(QPalette::Disabled, line.backgroundRole());
    QCOMPARE(QColor(disabled.pixel(contents.left() + 100, middle)), background);
    // This column lies inside the start frame, where the background must show through; the next
    // one checked is the frame's left edge.
    QCOMPARE(QColor(disabled.pixel(contents.right() - 2, middle)), background);
    QCOMPARE(QColor(disabled.pixel(contents.right() - 4, middle)), QColor(Qt::black));
}

void tst_QtwColorLine::pressOnMarkerWithoutMoveEmitsNothing()
{
    ShownLine shown;
    QtwColorLine& line = shown.line;
    // Point 49 is widget x 50, so the marker covers 46 to 54 and the press at 52 hits it off its
    // centre.
    line.slotColor(line.getColorFromPoint(QPoint(49, 0)));
    const QtwColor before = line.getColor();
    Signals spies(&line);
    QTest::mousePress(&line, Qt::LeftButton, {}, QPoint(52, 10));
    QTest::mouseRelease(&line, Qt::LeftButton, {}, QPoint(52, 10));
    QCOMPARE(spies.counts(), QList<int>({0, 0, 0}));
    QVERIFY(line.getColor() == before);

    line.setRangeEnabled(true);
    QTest::mousePress(&line, Qt::LeftButton, {}, QPoint(50, 5));
    QTest::mouseRelease(&line, Qt::LeftButton, {}, QPoint(50, 5));
    QCOMPARE(spies.counts(), QList<int>({0, 0, 0}));
}

void tst_QtwColorLine::pressElsewhereJumps()
{
    ShownLine shown;
    QtwColorLine& line = shown.line;
    Signals spies(&line);
    // The marker of a new line is at the right end, so this press misses it. Widget x 21 less the
    // frame is point 20.
    QTest::mousePress(&line, Qt::LeftButton, {}, QPoint(21, 10));
    QCOMPARE(line.getPointFromColor(), QPoint(20, 0));
    QCOMPARE(spies.counts(), QList<int>({1, 1, 0}));
    QVERIFY(spies.changed.at(0).at(0).value<QtwColor>() == line.getColor());
    QTest::mouseRelease(&line, Qt::LeftButton, {}, QPoint(21, 10));
    QCOMPARE(spies.counts(), QList<int>({1, 1, 1}));

    // With ranges on, a press beside the marker moves nothing but still starts an interaction.
    line.setRangeEnabled(true);
    const QtwColor before = line.getColor();
    QTest::mousePress(&line, Qt::LeftButton, {}, QPoint(80, 2));
    QVERIFY(line.getColor() == before);
    QCOMPARE(spies.counts(), QList<int>({2, 2, 1}));
    // This release adds no stop; the 1 is still the one from the first half of the test.
    QTest::mouseRelease(&line, Qt::LeftButton, {}, QPoint(80, 2));
    QCOMPARE(spies.counts(), QList<int>({2, 2, 1}));
}

void tst_QtwColorLine::dragMovesMarker()
{
    ShownLine shown;
    QtwColorLine& line = shown.line;
    line.slotColor(line.getColorFromPoint(QPoint(49, 0)));
    Signals spies(&line);
    // Pressed two pixels right of the marker's centre: the marker keeps that distance.
    QTest::mousePress(&line, Qt::LeftButton, {}, QPoint(52, 10));
    // The press at 52 was 2 pixels right of the centre at 50, so a move to 32 puts the centre at
    // 30, which is point 29.
    QTest::mouseMove(&line, QPoint(32, 12));
    QCOMPARE(line.getPointFromColor(), QPoint(29, 0));
    QCOMPARE(spies.counts(), QList<int>({1, 1, 0}));
    // Positions before the line are bounded to point 0, so the value reaches exactly 0 however far
    // the mouse goes.
    QTest::mouseMove(&line, QPoint(-40, 12));
    QCOMPARE(line.getPointFromColor(), QPoint(0, 0));
    QCOMPARE(line.getColor().getValue(), 0);
    QCOMPARE(spies.counts(), QList<int>({2, 1, 0}));
    QTest::mouseRelease(&line, Qt::LeftButton, {}, QPoint(-40, 12));
    QCOMPARE(spies.counts(), QList<int>({2, 1, 1}));
    QVERIFY(spies.changed.last().at(0).value<QtwColor>() == line.getColor());
}

void tst_QtwColorLine::lowGripPushesMarker()
{
    ShownLine shown;
    QtwColorLine& line = shown.line;
    line.setRangeEnabled(true);
    line.slotColor(line.getColorFromPoint(QPoint(49, 0)));
    QCOMPARE(line.getPickerRect().left(), 46);
    // The low bound lies 20 pixels left of the marker's left edge, 46 - 20 = 26. Its grip reaches
    // 5 pixels to either side and fills the lower half of the line.
    QCOMPARE(line.getLoRangeRect(), QRect(QPoint(21, 10), QPoint(31, 20)));
    Signals spies(&line);

    // Taking hold of a grip announces start and change at once, before the mouse has moved.
    QTest::mousePress(&line, Qt::LeftButton, {}, QPoint(26, 16));
    QCOMPARE(spies.counts(), QList<int>({1, 1, 0}));
    // The grip moves alone while it stays left of the marker: the gap shrinks to 46 - 36 = 10.
    QTest::mouseMove(&line, QPoint(36, 16));
    QCOMPARE(line.getLoRangeOffset(), 10);
    QCOMPARE(line.getPointFromColor(), QPoint(49, 0));
    // Past the marker the grip pushes it; the high bound is kept inside the line.
    QTest::mouseMove(&line, QPoint(90, 16));
    QCOMPARE(line.getLoRangeOffset(), 0);
    // The marker's left edge follows the grip to 90, so its centre is at 94, which is point 93.
    // Its right edge is then 98, and the contents end at 100, so the high offset is cut from 20 to
    // 2.
    QCOMPARE(line.getPointFromColor(), QPoint(93, 0));
    QCOMPARE(line.getHiRangeOffset(), line.contentsRect().right() - line.getPickerRect().right());
    QCOMPARE(line.getHiRangeOffset(), 2);
    QCOMPARE(spies.counts(), QList<int>({3, 1, 0}));
    // Moving back does not pull the marker along. The low bound stops at widget x 0, so the offset
    // equals the marker's left edge, 90.
    QTest::mouseMove(&line, QPoint(-5, 16));
    QCOMPARE(line.getLoRangeOffset(), line.getPickerRect().left());
    QTest::mouseRelease(&line, Qt::LeftButton, {}, QPoint(-5, 16));
    QCOMPARE(spies.counts(), QList<int>({4, 1, 1}));
}

void tst_QtwColorLine::highGripClampsAtEnd()
{
    ShownLine shown;
    QtwColorLine& line = shown.line;
    line.setRangeEnabled(true);
    line.slotColor(line.getColorFromPoint(QPoint(49, 0)));
    // The high bound lies 20 pixels right of the marker's right edge, 54 + 20 = 74. Its grip
    // reaches 3 pixels to either side over the full height of the contents.
    const QRect grip = line.getHiRangeRect();
    QCOMPARE(grip, QRect(QPoint(71, 1), QPoint(77, 20)));
    QTest::mousePress(&line, Qt::LeftButton, {}, QPoint(74, 3));
    // Beyond the end the bound stays on the last contents pixel, so the offset becomes 100 - 54 =
    // 46.
    QTest::mouseMove(&line, QPoint(200, 3));
    QCOMPARE(line.getHiRangeOffset(), line.contentsRect().right() - line.getPickerRect().right());
    // Dragged left across the marker, the high grip pushes it: right edge 20, centre 16, point 15.
    // The left edge is then 12, so the low offset shrinks from 20 to 12.
    QTest::mouseMove(&line, QPoint(20, 3));
    QCOMPARE(line.getHiRangeOffset(), 0);
    QCOMPARE(line.getPointFromColor(), QPoint(15, 0));
    QCOMPARE(line.getLoRangeOffset(), line.getPickerRect().left());
    QTest::mouseRelease(&line, Qt::LeftButton, {}, QPoint(20, 3));
}

void tst_QtwColorLine::rangeSlotsSetOffsets()
{
    ShownLine shown;
    QtwColorLine& line = shown.line;
    line.slotColor(line.getColorFromPoint(QPoint(49, 0)));
    // The slots measure from point to point and not from the marker's edges: 49 - 19 = 30 and 60 -
    // 49 = 11. The marker is placed first because both offsets relate to its position.
    line.slotLoRange(line.getColorFromPoint(QPoint(19, 0)));
    line.slotHiRange(line.getColorFromPoint(QPoint(60, 0)));
    QCOMPARE(QList<int>({line.getLoRangeOffset(), line.getHiRangeOffset()}), QList<int>({30, 11}));
    // Bounds on the wrong side of the marker give offset 0.
    line.slotLoRange(line.getColorFromPoint(QPoint(70, 0)));
    line.slotHiRange(line.getColorFromPoint(QPoint(10, 0)));
    QCOMPARE(QList<int>({line.getLoRangeOffset(), line.getHiRangeOffset()}), QList<int>({0, 0}));
}

void tst_QtwColorLine::rightButtonDoesNothing()
{
    ShownLine shown;
    QtwColorLine& line = shown.line;
    const QtwColor before = line.getColor();
    Signals spies(&line);
    // A left press here would make the marker jump. The unchanged colour shows that the right
    // button is ignored and that the following move starts no drag.
    QTest::mousePress(&line, Qt::RightButton, {}, QPoint(10, 10));
    QTest::mouseMove(&line, QPoint(30, 10));
    QTest::mouseRelease(&line, Qt::RightButton, {}, QPoint(30, 10));
    QVERIFY(line.getColor() == before);
    QCOMPARE(spies.counts(), QList<int>({0, 0, 0}));
}

QTEST_MAIN(tst_QtwColorLine)
#include "tst_QtwColorLine.moc"
