/*
 * Tests a ruler widget mostly by capturing what it paints. record() runs the ruler's drawing on a
 * fake paint device whose engine stores lines and texts instead of rendering them, and the
 * resulting Drawing is then searched by mark length, pen style or label text. The remaining tests
 * set values and read them back, collect the regions of real paint events from a window on screen,
 * or grab the widget into an image and look at single pixels. The data-driven tests take their
 * rows from the slot of the same name ending in _data, with columns fetched by name.
 */
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <QtMath>
#include <cmath>

#include "QtwRuler.h"

namespace {
// The pen style is kept with the line because the pointer and the end marks cover the same span
// and differ only in being dotted or solid.
struct RecordedLine
{
    QLineF line;
    Qt::PenStyle style;
};

struct RecordedText
{
    QPointF pos;
    QString text;
    int angle;
};

// Keeps what the ruler draws, in device coordinates, so that positions can be compared exactly.
class RecordingEngine : public QPaintEngine
{
public:
    // Claiming all features keeps QPainter from emulating anything, so lines and texts arrive in
    // logical coordinates and the engine has to apply the transform itself.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    // The painter reports only what has changed since the last call, so the latest transform and
    // pen are kept here for the draw calls that follow.
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & DirtyTransform)
            transform = state.transform();
        if (state.state() & DirtyPen)
            pen = state.pen();
    }
    void drawLines(const QLineF* lineList, int count) override
    {
        for (int i = 0; i < count; ++i)
            lines.append({transform.map(lineList[i]), pen.style()});
    }
    void drawLines(const QLine* lineList, int count) override
    {
        for (int i = 0; i < count; ++i)
            lines.append({transform.map(QLineF(lineList[i])), pen.style()});
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        // The first row of the matrix gives the direction of the text's baseline: (1, 0) yields 0
        // degrees, (0, 1) yields 90 and (0, -1) yields -90.
        const int angle = qRound(qRadiansToDegrees(std::atan2(transform.m12(), transform.m11())));
        texts.append({transform.map(p), item.text(), angle});
    }
    // Pure virtual in the base class, so it has to be defined; pixmaps leave no trace in the
    // recording.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}

    QTransform transform;
    QPen pen;
    QList<RecordedLine> lines;
    QList<RecordedText> texts;
};

class RecordingDevice : public QPaintDevice
{
public:
    QPaintEngine* paintEngine() const override { return &engine; }
    // Fixed answers make the recording independent of the screen: 96 dpi and a pixel ratio of 1,
    // so one logical unit is one recorded unit. The scaled ratio is the same 1 in Qt's fixed-point
    // form.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 1000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }
    // Mutable because paintEngine() is const yet has to hand out a pointer through which the
    // painter changes the engine.
    mutable RecordingEngine engine;
};

// Opens drawContents() to record() and notes the region of each paint event before the base class
// paints as usual, so tests can check both how often and where the ruler repaints.
class ProbeRuler : public QtwRuler
{
public:
    using QtwRuler::drawContents;
    using QtwRuler::QtwRuler;

    QList<QRegion> paintedRegions;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        paintedRegions.append(event->region());
        QtwRuler::paintEvent(event);
    }
};

struct Drawing
{
    QList<RecordedLine> lines;
    QList<RecordedText> texts;

    // Along positions of the solid marks that start at the across coordinate from and end at 17.
    QList<int> marksFrom(int from, Qt::Orientation dir, Qt::PenStyle style = Qt::SolidLine) const
    {
        QList<int> along;
        for (const RecordedLine& l : lines) {
            const QLineF& line = l.line;
            // A mark runs across the ruler, so both of its ends share the along coordinate: x on a
            // horizontal ruler, y on a vertical one. Lines that run along the ruler are skipped.
            const bool across = dir == Qt::Horizontal ? line.x1() == line.x2() : line.y1() == line.y2();
            const qreal a1 = dir == Qt::Horizontal ? line.y1() : line.x1();
            const qreal a2 = dir == Qt::Horizontal ? line.y2() : line.x2();
            // The ends are compared in drawing order, so a mark has to be drawn from its start
            // towards 17 to be found. The result holds whole pixels; int() cuts a fraction towards
            // zero, so 32.5 would give 32 and -22.5 would give -22.
            if (across && l.style == style && a1 == from && a2 == 17)
                along.append(int(dir == Qt::Horizontal ? line.x1() : line.y1()));
        }
        return along;
    }
    QStringList labelTexts() const
    {
        QStringList result;
        for (const RecordedText& t : texts)
            result.append(t.text);
        return result;
    }
};

// Calls the drawing directly, so neither a visible window nor a paint event is needed. The painter
// is ended before the lists are copied out of the local device.
Drawing record(ProbeRuler& ruler)
{
    RecordingDevice device;
    QPainter painter(&device);
    ruler.drawContents(&painter);
    painter.end();
    return {device.engine.lines, device.engine.texts};
}

// A braced list cannot stand to the right of <<, so the data rows need this call to build their
// lists.
QList<int> ints(std::initializer_list<int> values)
{
    return QList<int>(values);
}
} // namespace

class TestQtwRuler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Range, offset and thickness give the scale's ends; each kind of mark restarts at the start.
    void marks_data()
    {
        // The orientation travels as an int and is cast back in marks(). The five list columns
        // hold the expected along positions for each kind of mark, in drawing order.
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("length");
        QTest::addColumn<double>("pixelPerMark");
        QTest::addColumn<QList<int>>("tiny");
        QTest::addColumn<QList<int>>("little");
        QTest::addColumn<QList<int>>("medium");
        QTest::addColumn<QList<int>>("big");
        QTest::addColumn<QList<int>>("ends");

        // The scale runs from 0 + 20 to 100 - 20. Tiny marks come every 10 pixels and stop before
        // 80, where only the end mark stands. Little marks come every 5 steps, so at 20 and 70;
        // medium marks every 10 and big marks every 50 steps, so their second ones, at 120 and
        // 520, lie beyond the end.
        QTest::newRow("default runs from 20 to 80")
            << int(Qt::Horizontal) << 0 << 100 << 0 << 10.0 << ints({20, 30, 40, 50, 60, 70}) << ints({20, 70})
            << ints({20}) << ints({20}) << ints({20, 80});
        QTest::newRow("default vertical")
            << int(Qt::Vertical) << 0 << 100 << 0 << 10.0 << ints({20, 30, 40, 50, 60, 70}) << ints({20, 70})
            << ints({20}) << ints({20}) << ints({20, 80});
        QTest::newRow("wide range") << int(Qt::Horizontal) << 0 << 400 << 0 << 10.0
                                    << ints({20,  30,  40,  50,  60,  70,  80,  90,  100, 110, 120, 130,
                                             140, 150, 160, 170, 180, 190, 200, 210, 220, 230, 240, 250,
                                             260, 270, 280, 290, 300, 310, 320, 330, 340, 350, 360, 370})
                                    << ints({20, 70, 120, 170, 220, 270, 320, 370}) << ints({20, 120, 220, 320})
                                    << ints({20}) << ints({20, 380});
        // The unrounded positions are 20, 32.5, 45, 57.5 and 70, so the fraction does not add up
        // as an error from mark to mark. The second little mark would be at 20 + 5 * 12.5 = 82.5,
        // past the end at 80.
        QTest::newRow("fractional step is cut")
            << int(Qt::Horizontal) << 0 << 100 << 0 << 12.5 << ints({20, 32, 45, 57, 70}) << ints({20}) << ints({20})
            << ints({20}) << ints({20, 80});
        // As the canvas view sets it: minimum -20 - contentsX with the view scrolled by 35.
        QTest::newRow("scrolled cuts towards zero")
            << int(Qt::Horizontal) << -55 << 220 << 0 << 12.5
            << ints({-35, -22, -10, 2, 15, 27, 40, 52, 65, 77, 90, 102, 115, 127, 140, 152, 165, 177, 190})
            << ints({-35, 27, 90, 152}) << ints({-35, 90}) << ints({-35}) << ints({-35, 200});
        // The gap after the scale shrinks from 20 to 10, so the end moves from 80 to 90 and a tiny
        // mark at 80 now fits in.
        QTest::newRow("stored length shortens the gap at the end")
            << int(Qt::Horizontal) << 0 << 100 << 10 << 10.0 << ints({20, 30, 40, 50, 60, 70, 80}) << ints({20, 70})
            << ints({20}) << ints({20}) << ints({20, 90});
    }

    void marks()
    {
        QFETCH(int, orientation);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, length);
        QFETCH(double, pixelPerMark);
        const auto dir = Qt::Orientation(orientation);

        ProbeRuler ruler(dir);
        ruler.resize(dir == Qt::Horizontal ? QSize(600, 20) : QSize(20, 600));
        ruler.setRange(min, max);
        ruler.setLength(length);
        ruler.setPixelPerMark(pixelPerMark);
        const Drawing drawing = record(ruler);

        // Each kind is recognised by where it starts across the ruler: tiny 16, little 14, medium
        // 10, big 7 and ends 3. At the start of the scale all kinds lie on top of each other, yet
        // each is a line of its own and is counted in its own list.
        QTEST(drawing.marksFrom(16, dir), "tiny");
        QTEST(drawing.marksFrom(14, dir), "little");
        QTEST(drawing.marksFrom(10, dir), "medium");
        QTEST(drawing.marksFrom(7, dir), "big");
        QTEST(drawing.marksFrom(3, dir), "ends");
        // The pointer sits at the raw value, clamped into the range, not shifted by the offset.
        QCOMPARE(drawing.marksFrom(3, dir, Qt::DotLine), ints({qBound(min, 0, max)}));
    }

    void hiddenKindsAreNotDrawn()
    {
        ProbeRuler ruler;
        ruler.setShowTinyMarks(false);
        ruler.setShowLittleMarks(false);
        ruler.setShowMediumMarks(false);
        ruler.setShowBigMarks(false);
        ruler.setShowEndMarks(false);
        ruler.setShowPointer(false);
        // The label is given a text so that its absence from the recording comes from the switch
        // below and not from having nothing to write.
        ruler.setEndLabel(QStringLiteral("mm"));
        ruler.setShowEndLabel(false);
        const Drawing drawing = record(ruler);
        QVERIFY(drawing.lines.isEmpty());
        QVERIFY(drawing.texts.isEmpty());
    }

    // Labels count from 0 at the start of the scale, divided by the scale; only steps of 30 pixels
    // or more are labelled.
    void labels_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("pixelPerMark");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("precision");
        QTest::addColumn<QStringList>("expected");

        // The two tiny rows at 29.9 and 30 pin the limit from both sides. With the scale from 20
        // to 200, steps of 30 give marks at 20, 50, 80, 110, 140 and 170, hence six labels and
        // none at the end.
        QTest::newRow("tiny 29.9 unlabelled") << "tiny" << 29.9 << 1.0 << 0 << QStringList();
        QTest::newRow("tiny 30 labelled") << "tiny" << 30.0 << 1.0 << 0 << QStringList{"0", "1", "2", "3", "4", "5"};
        QTest::newRow("tiny divided by scale")
            << "tiny" << 30.0 << 2.0 << 1 << QStringList{"0.0", "0.5", "1.0", "1.5", "2.0", "2.5"};
        // Medium marks are 10 steps apart: 10 * 3.0 = 30 pixels, just enough for labels. They
        // count 0, 10, 20 and so on, and the scale of 2 halves that to 0.0, 5.0, 10.0. In the next
        // row 10 * 2.9 = 29 pixels is too narrow.
        QTest::newRow("medium counts by its distance")
            << "medium" << 3.0 << 2.0 << 1 << QStringList{"0.0", "5.0", "10.0", "15.0", "20.0", "25.0"};
        QTest::newRow("medium below 30 unlabelled") << "medium" << 2.9 << 1.0 << 0 << QStringList();
        // Big marks are 50 steps apart, here 50 * 0.8 = 40 pixels, so they stand at 20, 60, 100,
        // 140 and 180 and make five labels.
        QTest::newRow("big counts by its distance")
            << "big" << 0.8 << 1.0 << 0 << QStringList{"0", "50", "100", "150", "200"};
        // Little marks would be 5 * 30 = 150 pixels apart here, so lack of room is not what keeps
        // them without labels.
        QTest::newRow("little never labelled") << "little" << 30.0 << 1.0 << 0 << QStringList();
    }

    void labels()
    {
        QFETCH(QString, kind);
        QFETCH(double, pixelPerMark);
        QFETCH(double, scale);
        QFETCH(int, precision);

        ProbeRuler ruler;
        ruler.resize(600, 20);
        ruler.setMaxValue(220); // the scale runs from 20 to 200
        // Just one kind is shown per row, so every recorded number belongs to the kind under test.
        ruler.setShowTinyMarks(kind == "tiny");
        ruler.setShowLittleMarks(kind == "little");
        ruler.setShowMediumMarks(kind == "medium");
        ruler.setShowBigMarks(kind == "big");
        ruler.setPixelPerMark(pixelPerMark);
        ruler.setScale(scale);
        ruler.setPrecision(precision);
        const Drawing drawing = record(ruler);

        QTEST(drawing.labelTexts(), "expected");
        for (const RecordedText& text : drawing.texts) {
            QCOMPARE(text.angle, 0);
            QCOMPARE(text.pos.y(), 12.0);
        }
        // The first label starts 2 pixels after the first mark, which stands at 20. Rows without
        // labels have no first entry to look at.
        if (!drawing.texts.isEmpty())
            QCOMPARE(drawing.texts.first().pos.x(), 22.0);
    }

    // Vertical labels turn by 90 degrees, the end label by -90, placed by its measured width.
    void labelPlacement_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QPointF>("firstLabel");
        QTest::addColumn<int>("labelAngle");
        QTest::addColumn<int>("endLabelAngle");

        QTest::newRow("horizontal") << int(Qt::Horizontal) << QPointF(22, 12) << 0 << 0;
        // Along and across swap places: the label still starts 2 pixels after the mark at 20, now
        // along y.
        QTest::newRow("vertical") << int(Qt::Vertical) << QPointF(2, 22) << 90 << -90;
    }

    void labelPlacement()
    {
        QFETCH(int, orientation);
        QFETCH(QPointF, firstLabel);
        QFETCH(int, labelAngle);
        QFETCH(int, endLabelAngle);
        const auto dir = Qt::Orientation(orientation);

        ProbeRuler ruler(dir);
        ruler.setShowLittleMarks(false);
        ruler.setShowMediumMarks(false);
        ruler.setShowBigMarks(false);
        // With the default range the scale runs from 20 to 80, so steps of 30 give marks at 20 and
        // 50 and thus just the labels 0 and 1.
        ruler.setPixelPerMark(30.0);
        ruler.setEndLabel(QStringLiteral("mm"));
        const Drawing drawing = record(ruler);

        // The expected position rests on the ruler's own font at 8 points; a change of the font
        // used for the end label has to be repeated here. Text turned by -90 degrees runs upwards,
        // so it starts its full width further down and finishes at 24, the same gap of 4 as on the
        // horizontal ruler.
        QFont font = ruler.font();
        font.setPointSize(8);
        const int labelWidth = QFontMetrics(font).horizontalAdvance(QStringLiteral("mm"));
        QVERIFY(labelWidth > 0);
        // labelPos is the larger of the scale's start (20) and the minimum (0).
        const QPointF endLabelAt = dir == Qt::Horizontal ? QPointF(24, 10) : QPointF(10, 20 + labelWidth + 4);

        // The end label is drawn before the numbers, and the indices below depend on that order.
        // The parentheses keep the macro from splitting the list at its commas.
        QCOMPARE(drawing.labelTexts(), (QStringList{"mm", "0", "1"}));
        QCOMPARE(drawing.texts[0].pos, endLabelAt);
        QCOMPARE(drawing.texts[0].angle, endLabelAngle);
        QCOMPARE(drawing.texts[1].pos, firstLabel);
        QCOMPARE(drawing.texts[1].angle, labelAngle);
    }

    // Steps that are not positive would keep the mark loops from ever reaching the scale's end.
    void nonPositiveStepsAreIgnored_data()
    {
        QTest::addColumn<QString>("setter");
        QTest::addColumn<double>("value");

        for (const char* setter : {"pixelPerMark", "tiny", "little", "medium", "big"}) {
            QTest::addRow("%s 0", setter) << setter << 0.0;
            QTest::addRow("%s -5", setter) << setter << -5.0;
        }
        // NaN compares false with everything, so a check for value <= 0 alone would let it
        // through. The distances are ints and have no such case. The cast is needed because the
        // column holds doubles and NAN is a float.
        QTest::newRow("pixelPerMark NaN") << "pixelPerMark" << double(NAN);
    }

    void nonPositiveStepsAreIgnored()
    {
        QFETCH(QString, setter);
        QFETCH(double, value);

        ProbeRuler ruler;
        ruler.resize(300, 20);
        // A value other than the default of 1 shows that a refused distance leaves the last one in
        // place instead of resetting it.
        ruler.setTinyMarkDistance(3);
        if (setter == "pixelPerMark")
            ruler.setPixelPerMark(value);
        else if (setter == "tiny")
            ruler.setTinyMarkDistance(int(value));
        else if (setter == "little")
            ruler.setLittleMarkDistance(int(value));
        else if (setter == "medium")
            ruler.setMediumMarkDistance(int(value));
        else
            ruler.setBigMarkDistance(int(value));

        // All five steps are checked in each row, so a setter that touches a neighbour's step is
        // noticed too.
        QCOMPARE(ruler.pixelPerMark(), 10.0);
        QCOMPARE(ruler.tinyMarkDistance(), 3);
        QCOMPARE(ruler.littleMarkDistance(), 5);
        QCOMPARE(ruler.mediumMarkDistance(), 10);
        QCOMPARE(ruler.bigMarkDistance(), 50);
        // Grabbing runs the real paint code, so this line is reached only if the mark loops come
        // to an end.
        QVERIFY(!ruler.grab().isNull());
    }

    void scale_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("positive kept") << 2.5 << 2.5;
        QTest::newRow("zero") << 0.0 << 1.0;
        QTest::newRow("negative") << -3.0 << 1.0;
    }

    void scale()
    {
        QFETCH(double, value);
        QtwRuler ruler;
        // Starting from 4.0 tells a reset from a refusal: unlike the mark steps, a scale of zero
        // or below does not keep the old value but falls back to 1.0. Labels are divided by the
        // scale, so zero must not get through.
        ruler.setScale(4.0);
        ruler.setScale(value);
        QTEST(ruler.getScale(), "expected");
    }

    void metricStyles_data()
    {
        // The style is an int so that rows can also hold numbers outside the known styles, 1 to 5.
        // The distances are listed as tiny, little, medium, big.
        QTest::addColumn<int>("style");
        QTest::addColumn<QList<int>>("distances");
        QTest::addColumn<bool>("showTiny");
        QTest::addColumn<double>("pixelPerMark");
        QTest::addColumn<QString>("endLabel");

        // Before each row: tiny distance 7, tiny marks shown, end label "old".
        QTest::newRow("none") << 0 << ints({7, 5, 10, 50}) << true << 10.0 << "old";
        QTest::newRow("unknown 6") << 6 << ints({7, 5, 10, 50}) << true << 10.0 << "old";
        QTest::newRow("negative") << -1 << ints({7, 5, 10, 50}) << true << 10.0 << "old";
        QTest::newRow("pixel") << 1 << ints({7, 1, 5, 10}) << false << 10.0 << "pixel";
        // Inch is the one style that sets the tiny distance and leaves tiny marks shown; each kind
        // is then twice as far apart as the one before. The other known styles hide tiny marks and
        // leave their distance at 7.
        QTest::newRow("inch") << 2 << ints({1, 2, 4, 8}) << true << 9.0 << "inch";
        // The three metric rows differ only in the label. Big marks come every 10 * 3.0 = 30
        // pixels, the smallest step that still gets numbers.
        QTest::newRow("millimetre") << 3 << ints({7, 1, 5, 10}) << false << 3.0 << "mm";
        QTest::newRow("centimetre") << 4 << ints({7, 1, 5, 10}) << false << 3.0 << "cm";
        QTest::newRow("metre") << 5 << ints({7, 1, 5, 10}) << false << 3.0 << "m";
    }

    void metricStyles()
    {
        QFETCH(int, style);
        QtwRuler ruler;
        ruler.setTinyMarkDistance(7);
        ruler.setShowTinyMarks(true);
        // Big marks start hidden so that a known style has to switch them on, while an unknown one
        // leaves them off.
        ruler.setShowBigMarks(false);
        ruler.setEndLabel(QStringLiteral("old"));

        ruler.setRulerMetricStyle(QtwRuler::MetricStyle(style));

        const QList<int> distances{ruler.tinyMarkDistance(), ruler.littleMarkDistance(), ruler.mediumMarkDistance(),
                                   ruler.bigMarkDistance()};
        QTEST(distances, "distances");
        QTEST(ruler.showTinyMarks(), "showTiny");
        QTEST(ruler.pixelPerMark(), "pixelPerMark");
        QTEST(ruler.endLabel(), "endLabel");
        const bool known = style >= 1 && style <= 5;
        QCOMPARE(ruler.showBigMarks(), known);
    }

    void slotNewValue()
    {
        ProbeRuler ruler;
        ruler.resize(600, 20);
        ruler.show();
        // Paint events reach the ruler only once its window is on screen, so without this wait the
        // regions below would stay empty.
        QVERIFY(QTest::qWaitForWindowExposed(&ruler));
        ruler.slotNewValue(40);
        QCOMPARE(ruler.value(), 40);

        ruler.paintedRegions.clear();
        ruler.slotNewValue(40);
        QVERIFY(ruler.paintedRegions.isEmpty());

        ruler.slotNewValue(60);
        QCOMPARE(ruler.value(), 60);
        // No events are processed between the call and this check, so the slot has to paint at
        // once and not merely schedule it, with both strips in a single event.
        QCOMPARE(ruler.paintedRegions.size(), 1);
        // A strip covers the pointer and 5 pixels on either side, 11 in all: 35 to 45 clears the
        // old position 40 and 55 to 65 draws the new one at 60.
        QCOMPARE(ruler.paintedRegions.first(), QRegion(35, 0, 11, 20) + QRegion(55, 0, 11, 20));

        // Clamped to the maximum 100, while the strip follows the requested position.
        ruler.paintedRegions.clear();
        // The old strip lies around 60. The new one starts at 500 - 5 = 495, which is still inside
        // the 600 pixels of the widget.
        ruler.slotNewValue(500);
        QCOMPARE(ruler.value(), 100);
        QCOMPARE(ruler.paintedRegions.first(), QRegion(55, 0, 11, 20) + QRegion(495, 0, 11, 20));

        // A request that clamps to the present value repaints nothing.
        ruler.paintedRegions.clear();
        ruler.slotNewValue(300);
        QVERIFY(ruler.paintedRegions.isEmpty());
    }

    void verticalStrips()
    {
        ProbeRuler ruler(Qt::Vertical);
        ruler.resize(20, 300);
        ruler.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ruler));
        ruler.paintedRegions.clear();
        // -1 clamps to the present value 0, so nothing is repainted.
        ruler.slotNewValue(-1);
        QCOMPARE(ruler.value(), 0);
        QVERIFY(ruler.paintedRegions.isEmpty());
        // Around 0 the strip would span -5 to 5, of which the 6 rows from 0 to 5 remain; around 30
        // it spans the 11 rows from 25 to 35.
        ruler.slotNewValue(30);
        // The strip at the old value 0 is cut by the widget's edge.
        QCOMPARE(ruler.paintedRegions.first(), QRegion(0, 0, 20, 6) + QRegion(0, 25, 20, 11));
    }

    void range()
    {
        QtwRuler ruler;
        ruler.setValue(50);
        // Narrowing the range takes the value along: 50 no longer fits and becomes 30.
        ruler.setMaxValue(30);
        QCOMPARE(ruler.value(), 30);
        // A minimum above the maximum pulls the maximum up with it.
        ruler.setMinValue(80);
        QCOMPARE(ruler.maxValue(), 80);
        QCOMPARE(ruler.value(), 80);
        ruler.setRange(-20, 400);
        QCOMPARE(ruler.minValue(), -20);
        QCOMPARE(ruler.maxValue(), 400);
        ruler.setValue(-100);
        QCOMPARE(ruler.value(), -20);
    }

    // Both modes answer the same length and end offset; they differ only in what they store.
    void lengthAndEndOffset_data()
    {
        QTest::addColumn<bool>("fixed");
        QTest::newRow("fixed") << true;
        QTest::newRow("free") << false;
    }

    void lengthAndEndOffset()
    {
        QFETCH(bool, fixed);
        QtwRuler ruler;
        // The width comes first because length and end offset add up to it: 30 + 170 and then 140
        // + 60 both make 200.
        ruler.resize(200, 20);
        ruler.setLengthFixed(fixed);
        ruler.setLength(30);
        QCOMPARE(ruler.length(), 30);
        QCOMPARE(ruler.endOffset(), 170);
        ruler.slotEndOffset(60);
        QCOMPARE(ruler.endOffset(), 60);
        QCOMPARE(ruler.length(), 140);
    }

    void orientation()
    {
        QtwRuler ruler;
        QCOMPARE(ruler.getDir(), Qt::Horizontal);
        QCOMPARE(ruler.minimumHeight(), 20);
        QCOMPARE(ruler.maximumHeight(), 20);

        // Setting it by name succeeds only if dir is declared as a writable property, so this
        // covers the declaration as well as the setter.
        QVERIFY(ruler.setProperty("dir", QVariant::fromValue(Qt::Vertical)));
        QCOMPARE(ruler.getDir(), Qt::Vertical);
        QCOMPARE(ruler.minimumWidth(), 20);
        QCOMPARE(ruler.maximumWidth(), 20);
        // Turning the ruler has to release the height that was fixed at 20 before, or a vertical
        // ruler could not grow along its scale.
        QCOMPARE(ruler.minimumHeight(), 0);
        QCOMPARE(ruler.maximumHeight(), 32767);

        QtwRuler thick(Qt::Vertical, 30);
        QCOMPARE(thick.maximumWidth(), 30);
        QCOMPARE(thick.frameStyle(), int(QFrame::WinPanel | QFrame::Raised));
    }

    // The real paint: marks land inside the frame, at the positions the drawing computes.
    void paintedPixels_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::newRow("horizontal") << int(Qt::Horizontal);
        QTest::newRow("vertical") << int(Qt::Vertical);
    }

    void paintedPixels()
    {
        QFETCH(int, orientation);
        const auto dir = Qt::Orientation(orientation);
        QtwRuler ruler(dir);
        QPalette palette = ruler.palette();
        // Black on white leaves a wide margin around the grey limit of 100 used by dark() below.
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
        ruler.setPalette(palette);
        ruler.resize(dir == Qt::Horizontal ? QSize(200, 20) : QSize(20, 200));
        ruler.setShowPointer(false);
        const QImage image = ruler.grab().toImage();

        // (along, across) -> pixel in the widget.
        auto dark = [&](int along, int across) {
            const QPoint p = dir == Qt::Horizontal ? QPoint(along, across) : QPoint(across, along);
            return qGray(image.pixel(p)) < 100;
        };
        // The default scale is used, with steps of 10 from 20 to 80. The probes avoid 20, where
        // all kinds overlap, and take 30 for a tiny mark, 70 for a little one (20 + 5 * 10) and 80
        // for the end. Each probe pairs the first dark pixel with the blank one before it, which
        // fixes the mark's length.
        QVERIFY(dark(30, 16) && dark(30, 17));   // tiny mark
        QVERIFY(!dark(30, 15));                  // above it
        QVERIFY(dark(70, 14) && !dark(70, 13));  // little mark
        QVERIFY(dark(80, 3) && !dark(80, 2));    // end mark
        QVERIFY(!dark(25, 16) && !dark(85, 16)); // between and beyond the marks
    }
};

// Widgets need a QApplication, which this macro creates before it runs the test slots. The moc
// output is included below because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(TestQtwRuler)
#include "tst_QtwRuler.moc"
