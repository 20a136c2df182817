/*
 * Paints a horizontal or vertical ruler with up to four kinds of graduated marks, end marks,
 * number labels, a unit label and a dotted pointer line. The setters store a setting and schedule
 * a repaint through update(), while the slots repaint at once so that the pointer and the offset
 * follow quickly. Painting works out the start and end pixel from the range, the offset and the
 * stored length, then draws the marks from the smallest kind to the largest. The setting of
 * distances, flags and pixels per mark can be done in one go by choosing a metric style.
 */
#include "QtwRuler.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

namespace {
// Also the thickness that setDir() restores and the depth of the strips that slotNewValue()
// repaints.
const int kDefaultThickness = 20;
const int kMaxExtent = 32767;
const int kFontPointSize = 8;
// Marks end at the bottom contents row of a 20-pixel ruler; each kind starts higher up.
const int kMarkEnd = 17;
const int kTinyMarkStart = 16;
const int kLittleMarkStart = 14;
const int kMediumMarkStart = 10;
const int kBigMarkStart = 7;
const int kEndMarkStart = 3;
// Marks closer than this leave no room for a label.
const double kMinLabelledStep = 30.0;
// Positions far outside any widget still convert to int without overflow.
const double kFarAway = 1 << 30;

int toPixel(double position)
{
    // Converting a double outside the int range is undefined behaviour, so the position is clamped
    // first.
    return static_cast<int>(qBound(-kFarAway, position, kFarAway));
}
} // namespace

void QtwRuler::IntRange::setRange(int min, int max)
{
    minValue = min;
    // A maximum below the minimum is raised to it: setRange(10, 5) gives 10 to 10. The value is
    // then clamped again, so it stays inside the new range.
    maxValue = qMax(min, max);
    setValue(value);
}

void QtwRuler::IntRange::setValue(int v)
{
    value = qBound(minValue, v, maxValue);
}

QtwRuler::QtwRuler(Qt::Orientation orientation, int thickness, QWidget* parent, Qt::WindowFlags f)
    : QFrame(parent, f), dir(orientation)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Raised);
    // Only the size across the ruler is fixed; the size along it is left to the layout.
    if (dir == Qt::Horizontal)
        setFixedHeight(thickness);
    else
        setFixedWidth(thickness);
}

QtwRuler::QtwRuler(Qt::Orientation orientation, QWidget* parent, Qt::WindowFlags f)
    : QtwRuler(orientation, kDefaultThickness, parent, f)
{
}

QtwRuler::QtwRuler(QWidget* parent) : QtwRuler(Qt::Horizontal, kDefaultThickness, parent) {}

void QtwRuler::setMinValue(int min)
{
    if (min == range.minValue)
        return;
    // A minimum above the maximum pulls the maximum up: with 0 to 100, setMinValue(150) gives 150
    // to 150.
    range.setRange(min, range.maxValue);
    update();
}

void QtwRuler::setMaxValue(int max)
{
    if (max == range.maxValue)
        return;
    // A maximum below the minimum ends up equal to the minimum, which itself does not move.
    range.setRange(range.minValue, max);
    update();
}

void QtwRuler::setRange(int min, int max)
{
    if (min == range.minValue && max == range.maxValue)
        return;
    range.setRange(min, max);
    update();
}

void QtwRuler::setValue(int v)
{
    range.setValue(v);
    update();
}

void QtwRuler::setDir(Qt::Orientation orientation)
{
    dir = orientation;
    if (dir == Qt::Horizontal) {
        // setFixedHeight() sets both minimum and maximum, so the direction that was fixed before
        // has to be released below or the ruler could not grow along its new axis. A thickness
        // given to the constructor is replaced by the default.
        setFixedHeight(kDefaultThickness);
        setMinimumWidth(0);
        setMaximumWidth(kMaxExtent);
    } else {
        setFixedWidth(kDefaultThickness);
        setMinimumHeight(0);
        setMaximumHeight(kMaxExtent);
    }
}

void QtwRuler::setScale(double s)
{
    // The scale divides the label numbers, so zero or a negative value falls back to 1.
    scale = s > 0.0 ? s : 1.0;
    update();
}

void QtwRuler::setPrecision(int digits)
{
    precision = digits;
    update();
}

namespace {
// Stores a positive distance; true when the stored value changed.
bool storeDistance(int& member, int distance)
{
    // A distance of zero would give drawMarks() a step of zero, and its loop would not end.
    if (distance <= 0 || distance == member)
        return false;
    member = distance;
    return true;
}

bool storeFlag(bool& member, bool value)
{
    if (value == member)
        return false;
    member = value;
    return true;
}
} // namespace

void QtwRuler::setTinyMarkDistance(int distance)
{
    if (storeDistance(tinyMarkDist, distance))
        update();
}

void QtwRuler::setLittleMarkDistance(int distance)
{
    if (storeDistance(littleMarkDist, distance))
        update();
}

void QtwRuler::setMediumMarkDistance(int distance)
{
    if (storeDistance(mediumMarkDist, distance))
        update();
}

void QtwRuler::setBigMarkDistance(int distance)
{
    if (storeDistance(bigMarkDist, distance))
        update();
}

void QtwRuler::setShowTinyMarks(bool show)
{
    if (storeFlag(showTiny, show))
        update();
}

void QtwRuler::setShowLittleMarks(bool show)
{
    if (storeFlag(showLittle, show))
        update();
}

void QtwRuler::setShowMediumMarks(bool show)
{
    if (storeFlag(showMedium, show))
        update();
}

void QtwRuler::setShowBigMarks(bool show)
{
    if (storeFlag(showBig, show))
        update();
}

void QtwRuler::setShowEndMarks(bool show)
{
    if (storeFlag(showEnd, show))
        update();
}

void QtwRuler::setShowPointer(bool show)
{
    if (storeFlag(showPointerLine, show))
        update();
}

void QtwRuler::setShowEndLabel(bool show)
{
    if (storeFlag(showEndLabelText, show))
        update();
}

void QtwRuler::setValuePerLittleMark(int value)
{
    valuePerLittleMark = value;
}

void QtwRuler::setValuePerMediumMark(int value)
{
    valuePerMediumMark = value;
}

void QtwRuler::setValuePerBigMark(int value)
{
    valuePerBigMark = value;
}

void QtwRuler::setPixelPerMark(double pixels)
{
    // Written as a negation so that NaN is refused too. A step that is not positive would keep the
    // loop in drawMarks() from ending.
    if (!(pixels > 0.0))
        return;
    pixelsPerMark = pixels;
    update();
}

void QtwRuler::setEndLabel(const QString& label)
{
    endLabelText = label;
    // Measured for either orientation, so that a ruler turned vertical later places it right.
    QFont labelFont = font();
    labelFont.setPointSize(kFontPointSize);
    endLabelWidth = QFontMetrics(labelFont).horizontalAdvance(label);
    update();
}

void QtwRuler::setOffset(int newOffset)
{
    if (newOffset == offset)
        return;
    offset = newOffset;
    update();
}

void QtwRuler::slideUp(int n)
{
    if (n != 0)
        setOffset(offset + n);
}

void QtwRuler::slideDown(int n)
{
    if (n != 0)
        setOffset(offset - n);
}

void QtwRuler::setLengthFixed(bool fixed)
{
    // The stored number is not converted: it is a length when the flag is set and the gap at the
    // end when it is not. Set the flag before the length, or the old number takes on the other
    // meaning.
    isLengthFixed = fixed;
}

void QtwRuler::setLength(int l)
{
    // Without a fixed length the gap is kept, so the length follows the widget: at width 300,
    // setLength(280) stores 20, and at width 400 length() returns 380.
    const int stored = isLengthFixed ? l : width() - l;
    if (stored == storedLength)
        return;
    storedLength = stored;
    update();
}

int QtwRuler::length() const
{
    return isLengthFixed ? storedLength : width() - storedLength;
}

int QtwRuler::endOffset() const
{
    return isLengthFixed ? width() - storedLength : storedLength;
}

void QtwRuler::setRulerMetricStyle(MetricStyle style)
{
    // An unknown style leaves the ruler as it was.
    if (style < StylePixel || style > StyleMetre)
        return;
    if (style == StyleInch) {
        // Distances count in marks, so with 9 pixels per mark the medium marks are 36 pixels apart
        // and the big ones 72. Both reach the 30 pixels needed for labels.
        setTinyMarkDistance(1);
        setLittleMarkDistance(2);
        setMediumMarkDistance(4);
        setBigMarkDistance(8);
    } else {
        setLittleMarkDistance(1);
        setMediumMarkDistance(5);
        setBigMarkDistance(10);
    }
    setShowTinyMarks(style == StyleInch);
    setShowLittleMarks(true);
    setShowMediumMarks(true);
    setShowBigMarks(true);
    setShowEndMarks(true);
    switch (style) {
    case StylePixel:
        setValuePerMediumMark(50);
        setPixelPerMark(10.0);
        setEndLabel(QStringLiteral("pixel"));
        break;
    case StyleInch:
        setValuePerBigMark(1);
        setPixelPerMark(9.0);
        setEndLabel(QStringLiteral("inch"));
        break;
    default:
        setValuePerBigMark(10);
        // Big marks come every 10 * 3 = 30 pixels, just enough for a label; the medium ones, at
        // 15, stay without.
        setPixelPerMark(3.0);
        setEndLabel(style == StyleMillimetre   ? QStringLiteral("mm")
                    : style == StyleCentimetre ? QStringLiteral("cm")
                                               : QStringLiteral("m"));
        break;
    }
}

void QtwRuler::slotNewValue(int v)
{
    if (v == range.value)
        return;
    const int old = range.value;
    range.setValue(v);
    // A request beyond the range can clamp to the value already shown, and then nothing needs
    // painting.
    if (range.value == old)
        return;
    // The strip follows the requested position, also when the pointer was clamped.
    const int half = 5;
    const int strip = 2 * half + 1;
    QRegion region;
    if (dir == Qt::Horizontal)
        region = QRegion(old - half, 0, strip, kDefaultThickness) + QRegion(v - half, 0, strip, kDefaultThickness);
    else
        region = QRegion(0, old - half, kDefaultThickness, strip) + QRegion(0, v - half, kDefaultThickness, strip);
    repaint(region);
}

void QtwRuler::slotNewOffset(int newOffset)
{
    if (newOffset == offset)
        return;
    offset = newOffset;
    repaint(contentsRect());
}

void QtwRuler::slotEndOffset(int e)
{
    // The argument is the gap at the end, so with a fixed length it is turned into the length that
    // endOffset() converts back.
    const int stored = isLengthFixed ? width() - e : e;
    if (stored == storedLength)
        return;
    storedLength = stored;
    repaint(contentsRect());
}

void QtwRuler::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    // The frame is already painted; clipping to the contents keeps the marks from running over it.
    painter.setClipRegion(event->region().intersected(contentsRect()));
    drawContents(&painter);
}

void QtwRuler::drawContents(QPainter* painter)
{
    const double thickness = dir == Qt::Horizontal ? height() : width();
    const double endGap = isLengthFixed ? thickness - storedLength : storedLength;
    // Computed in double, since the sum of range and offset may pass the int range. The offset
    // shifts the start but cancels out of the end: with range 0 to 500, offset 20 and a gap of 30,
    // last is 490, start -20 and end 470.
    const double last = double(range.maxValue) + offset - endGap;
    const double start = double(range.minValue) - offset;
    const double end = last - offset;

    QFont labelFont = painter->font();
    labelFont.setPointSize(kFontPointSize);
    painter->setFont(labelFont);

    if (showEndLabelText) {
        // The label moves with the start but stops at the minimum, so a positive offset does not
        // push it out of view.
        const double labelPos = qMax(start, double(range.minValue));
        painter->save();
        if (dir == Qt::Horizontal) {
            painter->translate(labelPos, 0);
        } else {
            painter->rotate(-90);
            // After the rotation x runs up the widget, so the text's own width is subtracted to
            // make it end four pixels below the label position, reading upwards.
            painter->translate(-8 - labelPos - endLabelWidth, 0);
        }
        painter->drawText(4, 10, endLabelText);
        painter->restore();
    }
    // All kinds begin at the same start, so their marks coincide at common multiples. The longer
    // ones are drawn later and cover the shorter.
    if (showTiny)
        drawMarks(painter, start, end, pixelsPerMark, 1, kTinyMarkStart, pixelsPerMark >= kMinLabelledStep);
    if (showLittle)
        drawMarks(painter, start, end, littleMarkDist * pixelsPerMark, 0, kLittleMarkStart, false);
    if (showMedium) {
        const double step = mediumMarkDist * pixelsPerMark;
        drawMarks(painter, start, end, step, mediumMarkDist, kMediumMarkStart, step >= kMinLabelledStep);
    }
    if (showBig) {
        const double step = bigMarkDist * pixelsPerMark;
        drawMarks(painter, start, end, step, bigMarkDist, kBigMarkStart, step >= kMinLabelledStep);
    }
    if (showEnd) {
        drawMark(painter, toPixel(start), kEndMarkStart, kMarkEnd);
        drawMark(painter, toPixel(end), kEndMarkStart, kMarkEnd);
    }
    if (showPointerLine) {
        painter->save();
        // The dotted pen is set between save() and restore(), so it does not reach later drawing.
        QPen pen = painter->pen();
        pen.setStyle(Qt::DotLine);
        painter->setPen(pen);
        drawMark(painter, range.value, kEndMarkStart, kMarkEnd);
        painter->restore();
    }
}

void QtwRuler::drawMarks(QPainter* painter, double start, double end, double step, int counterStep, int from,
                         bool labelled)
{
    // The counter is a double: distance times mark count may pass the int range.
    double counter = 0.0;
    // The end itself is excluded and left to the end mark. Numbering begins with 0 at the start: a
    // step of 50 with a counter step of 5 puts 0, 5 and 10 at the start, 50 and 100 pixels on.
    for (double p = start; p < end; p += step, counter += counterStep) {
        const int along = toPixel(p);
        drawMark(painter, along, from, kMarkEnd);
        if (labelled)
            drawLabel(painter, along, counter);
    }
}

void QtwRuler::drawMark(QPainter* painter, int along, int from, int to)
{
    // `along` runs in the ruler's direction, `from` and `to` across it, which lets the callers
    // ignore the orientation.
    if (dir == Qt::Horizontal)
        painter->drawLine(along, from, along, to);
    else
        painter->drawLine(from, along, to, along);
}

void QtwRuler::drawLabel(QPainter* painter, int along, double counter)
{
    QString text;
    // Counter 10 with scale 4 and precision 1 gives "2.5".
    text.setNum(static_cast<float>(counter / scale), 'f', precision);
    if (dir == Qt::Horizontal) {
        painter->drawText(along + 2, 12, text);
        return;
    }
    painter->save();
    // With this rotation x runs down the widget and the text reads downwards, starting two pixels
    // past its mark.
    painter->rotate(90);
    painter->drawText(along + 2, -2, text);
    painter->restore();
}
