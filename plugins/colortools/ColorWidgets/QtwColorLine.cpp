/*
 * Maps between colours and positions along a one-dimensional gradient, and draws that gradient
 * into a pixmap. Points count from the top left of the contents, and the full end is at the right
 * of a horizontal line or the top of a vertical one. valueAt and getPointFromColor are inverse to
 * each other, as are getColorFromPointMS and midSaturationPosition, so a change to one needs the
 * matching change in the other. While showAlpha is on, alpha takes the place of the chosen
 * component in both directions. Changes of orientation, alpha mode or right-bound colour alter the
 * gradient itself and call markDirty.
 */
#include "QtwColorLine.h"

#include <QImage>
#include <cmath>

namespace {
const int kFull = 65535;
const int kHueRange = 92159;
const int kHueCycle = 92160;
const int kHalfCycle = 46080;
// Hues this close to the right-bound hue count as the right half of a MidSaturation line.
const int kHueTolerance = 10;
const int kMarkerHalf = 4;
const int kMarkerWidth = 9;

// n / d rounded, an exact half rounding down; n >= 0, d > 0.
qint64 roundedDivide(qint64 n, qint64 d)
{
    return n / d + (n % d > d / 2 ? 1 : 0);
}

int complementaryHue(int hue)
{
    // The opposite side of the hue circle, kept within 0..92159: 60000 + 46080 = 106080 becomes
    // 13920.
    const int h = hue + kHalfCycle;
    return h > kHueRange ? h - kHueCycle : h;
}

int componentOf(const QtwColor& c, QtwColorPicker::Component component)
{
    switch (component) {
    case QtwColorPicker::Red:
        return c.getRed();
    case QtwColorPicker::Green:
        return c.getGreen();
    case QtwColorPicker::Blue:
        return c.getBlue();
    case QtwColorPicker::Hue:
        return c.getHue();
    case QtwColorPicker::Saturation:
    case QtwColorPicker::MidSaturation:
        return c.getSaturation();
    case QtwColorPicker::Value:
        return c.getValue();
    }
    return 0;
}

void setComponent(QtwColor& c, QtwColorPicker::Component component, int v)
{
    switch (component) {
    case QtwColorPicker::Red:
        c.setRed(v);
        break;
    case QtwColorPicker::Green:
        c.setGreen(v);
        break;
    case QtwColorPicker::Blue:
        c.setBlue(v);
        break;
    case QtwColorPicker::Hue:
        c.setHue(v);
        break;
    case QtwColorPicker::Saturation:
    case QtwColorPicker::MidSaturation:
        c.setSaturation(v);
        break;
    case QtwColorPicker::Value:
        c.setValue(v);
        break;
    }
}
} // namespace

QtwColorLine::QtwColorLine(QWidget* parent, const char* name) : QtwColorPicker(parent, name)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setPixHeight(2);
}

QSize QtwColorLine::sizeHint() const
{
    return orientation == Qt::Horizontal ? QSize(258, 22) : QSize(22, 258);
}

QSize QtwColorLine::minimumSizeHint() const
{
    // The strip is painted into whatever the line gets, so it asks for no more than its maximum.
    const QSize hint = orientation == Qt::Horizontal ? QSize(66, 22) : QSize(22, 66);
    return hint.boundedTo(maximumSize());
}

int QtwColorLine::length() const
{
    return orientation == Qt::Horizontal ? contentsRect().width() : contentsRect().height();
}

int QtwColorLine::valueAt(const QPoint& point, int range) const
{
    const int last = length() - 1;
    // A line of one pixel or less has no room for a gradient: all of it is the full range.
    if (last <= 0)
        return range;
    // Distance from the full end, clamped below so that a point past either end gives the end
    // value. With 256 pixels and range 65535, x 128 is 127 away and gives 65535 - 127 * 65535 /
    // 255 = 32896.
    const int fromFull = orientation == Qt::Horizontal ? last - point.x() : point.y();
    return range - static_cast<int>(roundedDivide(qint64(qBound(0, fromFull, last)) * range, last));
}

QtwColor QtwColorLine::getColorFromPoint(const QPoint& point) const
{
    return showAlpha ? getColorFromPointA(point) : QtwColorPicker::getColorFromPoint(point);
}

QtwColor QtwColorLine::getColorFromPointR(const QPoint& point) const
{
    QtwColor c = getColor();
    c.setRed(valueAt(point, kFull));
    return c;
}

QtwColor QtwColorLine::getColorFromPointG(const QPoint& point) const
{
    QtwColor c = getColor();
    c.setGreen(valueAt(point, kFull));
    return c;
}

QtwColor QtwColorLine::getColorFromPointB(const QPoint& point) const
{
    QtwColor c = getColor();
    c.setBlue(valueAt(point, kFull));
    return c;
}

QtwColor QtwColorLine::getColorFromPointH(const QPoint& point) const
{
    QtwColor c = getColor();
    // The range stops at 92159 because 92160 is red again, as 0 is.
    c.setHue(valueAt(point, kHueRange));
    return c;
}

QtwColor QtwColorLine::getColorFromPointS(const QPoint& point) const
{
    QtwColor c = getColor();
    c.setSaturation(valueAt(point, kFull));
    return c;
}

QtwColor QtwColorLine::getColorFromPointV(const QPoint& point) const
{
    QtwColor c = getColor();
    c.setValue(valueAt(point, kFull));
    return c;
}

QtwColor QtwColorLine::getColorFromPointA(const QPoint& point) const
{
    QtwColor c = getColor();
    c.setAlpha(valueAt(point, kFull));
    return c;
}

// The middle of the line is grey; saturation grows to the right in the right-bound hue and to the
// left in its complement. Value and alpha come from the current colour.
QtwColor QtwColorLine::getColorFromPointMS(const QPoint& point) const
{
    const int len = length();
    QtwColor c = getColor();
    c.setHue(rightBoundColor.getHue());
    // Two pixels or less leave no half to divide: grey in the right-bound hue.
    if (len <= 2) {
        c.setSaturation(0);
        return c;
    }
    const int along = orientation == Qt::Horizontal ? point.x() : len - 1 - point.y();
    const int half = len / 2;
    const int odd = len % 2;
    const int d = qBound(0, along, len - 1) - half;
    if (d >= 0) {
        // An even length has one pixel fewer beyond the middle on this side, and the divisor makes
        // up for it so that both ends reach 65535: with 100 pixels the right end has d 49 and
        // divisor 49, with 101 it has 50 and 50. A length of one or two would make the divisor
        // zero, hence the early return.
        c.setSaturation(d * kFull / (odd + half - 1));
    } else {
        c.setSaturation(-d * kFull / half);
        c.setHue(complementaryHue(rightBoundColor.getHue()));
    }
    return c;
}

int QtwColorLine::midSaturationPosition(const QtwColor& aColor) const
{
    const int len = length();
    const int half = len / 2;
    const int odd = len % 2;
    const int s = aColor.getSaturation();
    // The hue decides the half, and hues not near the right-bound one fall on the left. With 101
    // pixels, saturation 32768 lands on 75 in the right-bound hue and on 25 otherwise.
    if (qAbs(aColor.getHue() - rightBoundColor.getHue()) <= kHueTolerance)
        return half + static_cast<int>(std::floor((odd + half - 1) * double(s) / kFull + 0.5));
    return half - static_cast<int>(std::floor(double(s) * half / kFull + 0.5));
}

QPoint QtwColorLine::getPointFromColor() const
{
    return getPointFromColor(getColor());
}

QPoint QtwColorLine::getPointFromColor(QtwColor aColor) const
{
    const bool horizontal = orientation == Qt::Horizontal;
    const int last = qMax(0, length() - 1);
    if (!showAlpha && getComponent() == MidSaturation) {
        const int position = midSaturationPosition(aColor);
        return horizontal ? QPoint(position, 0) : QPoint(0, last - position);
    }
    int range = kFull;
    int v = aColor.getAlpha();
    if (!showAlpha) {
        range = getComponent() == Hue ? kHueRange : kFull;
        v = componentOf(aColor, getComponent());
    }
    // The hue 92160 stands at the end, with 92159.
    const qint64 offset = qint64(last) * qMax(0, range - v);
    // Undoes valueAt with the same rounding from the full end: alpha 32896 on 256 pixels gives 255
    // * 32639 / 65535 = 127, so x is 128.
    const int fromFull = static_cast<int>(roundedDivide(offset, range));
    return horizontal ? QPoint(last - fromFull, 0) : QPoint(0, fromFull);
}

QRect QtwColorLine::rectAround(const QPoint& point) const
{
    const QRect contents = contentsRect();
    // Moves from contents to widget coordinates. A point at 100 behind a frame of 2 gives a marker
    // from 98 to 106, four pixels on each side of 102.
    const QPoint p = point + contents.topLeft();
    if (orientation == Qt::Horizontal)
        return QRect(p.x() - kMarkerHalf, contents.top(), kMarkerWidth, contents.height());
    return QRect(contents.left(), p.y() - kMarkerHalf, contents.width(), kMarkerWidth);
}

QRect QtwColorLine::getPickerRect() const
{
    return rectAround(getPointFromColor());
}

QRect QtwColorLine::getRectFromColor(QtwColor aColor) const
{
    return rectAround(getPointFromColor(aColor));
}

// The ends of the range are measured outwards from the edges of the marker, not from its centre:
// lo from the left or top, hi from the right or bottom.
void QtwColorLine::getLoRangePoints(QPoint& top, QPoint& bottom) const
{
    const QRect r = getPickerRect();
    const int lo = getLoRangeOffset();
    if (orientation == Qt::Horizontal) {
        top = QPoint(r.left() - lo, r.top());
        bottom = QPoint(r.left() - lo, r.bottom());
    } else {
        top = QPoint(r.left(), r.top() - lo);
        bottom = QPoint(r.right(), r.top() - lo);
    }
}

void QtwColorLine::getHiRangePoints(QPoint& top, QPoint& bottom) const
{
    const QRect r = getPickerRect();
    const int hi = getHiRangeOffset();
    if (orientation == Qt::Horizontal) {
        top = QPoint(r.right() + hi, r.top());
        bottom = QPoint(r.right() + hi, r.bottom());
    } else {
        top = QPoint(r.left(), r.bottom() + hi);
        bottom = QPoint(r.right(), r.bottom() + hi);
    }
}

QRect QtwColorLine::getLoRangeRect() const
{
    const QRect r = getPickerRect();
    const int lo = getLoRangeOffset();
    if (orientation == Qt::Horizontal)
        return QRect(QPoint(r.left() - lo - 5, r.bottom() - 10), QPoint(r.left() - lo + 5, r.bottom()));
    return QRect(QPoint(r.left(), r.top() - lo - 5), QPoint(r.right() + 10, r.top() - lo + 5));
}

QRect QtwColorLine::getHiRangeRect() const
{
    const QRect r = getPickerRect();
    const int hi = getHiRangeOffset();
    if (orientation == Qt::Horizontal)
        return QRect(QPoint(r.right() + hi - 3, r.top()), QPoint(r.right() + hi + 3, r.bottom()));
    return QRect(QPoint(r.left(), r.bottom() + hi - 3), QPoint(r.right(), r.bottom() + hi + 3));
}

QtwColor QtwColorLine::getLoRangeColor() const
{
    const QRect r = getPickerRect();
    const int lo = getLoRangeOffset();
    // The 1 fills the coordinate across the line, which the point functions of this class do not
    // read.
    return getColorFromPoint(orientation == Qt::Horizontal ? QPoint(r.left() - lo, 1) : QPoint(1, r.top() - lo));
}

QtwColor QtwColorLine::getHiRangeColor() const
{
    const QRect r = getPickerRect();
    const int hi = getHiRangeOffset();
    return getColorFromPoint(orientation == Qt::Horizontal ? QPoint(r.right() + hi, 1) : QPoint(1, r.bottom() + hi));
}

bool QtwColorLine::shouldPreparePixmap(const QtwColor& aColor) const
{
    // Must be asked while getColor still returns the former colour, since it compares the two. A
    // gradient depends on the components it does not vary, so a change of its own component moves
    // the marker and leaves the strip as it is.
    const QtwColor& c = getColor();
    const bool hueDiffers = aColor.getHue() != c.getHue();
    const bool saturationDiffers = aColor.getSaturation() != c.getSaturation();
    const bool valueDiffers = aColor.getValue() != c.getValue();
    // The alpha gradient shows the whole colour.
    if (showAlpha)
        return hueDiffers || saturationDiffers || valueDiffers;
    switch (getComponent()) {
    case Red:
        return aColor.getGreen() != c.getGreen() || aColor.getBlue() != c.getBlue();
    case Green:
        return aColor.getRed() != c.getRed() || aColor.getBlue() != c.getBlue();
    case Blue:
        return aColor.getRed() != c.getRed() || aColor.getGreen() != c.getGreen();
    case Hue:
        return saturationDiffers || valueDiffers;
    case Saturation:
        return hueDiffers || valueDiffers;
    case Value:
        return hueDiffers || saturationDiffers;
    // gradientPixel builds this strip from rightBoundColor alone, so the current colour has no
    // effect on it.
    case MidSaturation:
        return false;
    }
    return true;
}

void QtwColorLine::slotRightBoundColor(const QtwColor& aColor)
{
    // Taken before the bound changes, because the position depends on the right-bound hue; the
    // colour is then read back at the same point, so the marker stays in place while the hue
    // follows.
    const QPoint marker = getPointFromColor();
    rightBoundColor = aColor;
    slotColor(getColorFromPointMS(marker));
    // shouldPreparePixmap answers false for MidSaturation, so the changed gradient has to be
    // marked here.
    markDirty();
}

void QtwColorLine::slotRightBoundColor(const QColor& aColor)
{
    // Starting from the present bound keeps its alpha, and its hue when aColor is grey.
    QtwColor bound = rightBoundColor;
    bound.setColor(aColor);
    slotRightBoundColor(bound);
}

void QtwColorLine::slotOrientation(Qt::Orientation anOrientation)
{
    if (anOrientation == orientation)
        return;
    orientation = anOrientation;
    if (orientation == Qt::Vertical) {
        // The length must be copied before the old side is set to 2: 256 x 2 becomes 2 x 256.
        setPixHeight(getPixWidth());
        setPixWidth(2);
    } else {
        setPixWidth(getPixHeight());
        setPixHeight(2);
    }
    markDirty();
    updateGeometry();
    adjustSize();
}

void QtwColorLine::slotShowAlpha(bool on)
{
    if (on == showAlpha)
        return;
    showAlpha = on;
    markDirty();
}

QRgb QtwColorLine::gradientPixel(int x, int y, const QtwColor& background) const
{
    const int w = getPixWidth();
    const int h = getPixHeight();
    const bool horizontal = orientation == Qt::Horizontal;
    QtwColor c = getColor();
    if (showAlpha) {
        // The divisor is the full size, so of 256 pixels the last one, x 255, gives 65279; a
        // vertical line goes from 65535 at the top to 256 at the bottom.
        c.setAlpha(horizontal ? x * kFull / w : kFull - y * kFull / h);
        return QtwColor::getBlendedWith(c, background).rgb();
    }
    switch (getComponent()) {
    case Hue:
        c.setHue(horizontal ? x * kHueRange / w : kHueRange - y * kHueRange / h);
        break;
    case MidSaturation: {
        // A vertical line mirrors the horizontal one: the right-bound end is at the top.
        const int along = horizontal ? x : h - y;
        // With 256 pixels half is 128: x 128 is grey, x 0 the full complement, and x 255 has
        // saturation 65023. On a vertical line of odd length the top pixel works out above 65535
        // and setSaturation clamps it.
        const int half = (horizontal ? w : h) / 2;
        c = rightBoundColor;
        if (half == 0)
            c.setSaturation(0);
        else if (along > half)
            c.setSaturation((along - half) * kFull / half);
        else {
            c.setSaturation((half - along) * kFull / half);
            c.setHue(complementaryHue(rightBoundColor.getHue()));
        }
        break;
    }
    default:
        setComponent(c, getComponent(), horizontal ? x * kFull / w : kFull - y * kFull / h);
        break;
    }
    return c.rgb();
}

void QtwColorLine::slotPreparePixmap()
{
    const int w = getPixWidth();
    const int h = getPixHeight();
    // An image without pixels has no rows to write to, so an empty pixmap is set instead.
    if (w <= 0 || h <= 0) {
        setPix(QPixmap());
        return;
    }
    QtwColor background;
    // Blending with the widget's own background colour lets the transparent end of an alpha strip
    // fade into it.
    background.setColor(palette().color(backgroundRole()));
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = gradientPixel(x, y, background);
    }
    setPix(QPixmap::fromImage(image));
}
