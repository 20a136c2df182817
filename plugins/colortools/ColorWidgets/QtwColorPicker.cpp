/*
 * Implements the shared behaviour of the sliders: a changed colour, component or range ends in a
 * repaint, and the gradient is rebuilt only when marked dirty. Mouse handlers turn positions into
 * colours through the subclass's virtual point mappings, store them with the public slots and then
 * emit signals themselves, so setting a colour from code stays silent. A press decides what is
 * held (marker, low grip or high grip), moves act on that choice, and a release ends the marker
 * drag.
 */
#include "QtwColorPicker.h"

#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

QtwColorPicker::QtwColorPicker(QWidget* parent, const char* name) : QFrame(parent)
{
    setObjectName(QString::fromLatin1(name));
    // drawContents covers the whole contents rectangle, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setBackgroundRole(QPalette::Window);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QtwColor QtwColorPicker::getColorFromPoint(const QPoint& point) const
{
    switch (component) {
    case Red:
        return getColorFromPointR(point);
    case Green:
        return getColorFromPointG(point);
    case Blue:
        return getColorFromPointB(point);
    case Hue:
        return getColorFromPointH(point);
    case Saturation:
        return getColorFromPointS(point);
    case MidSaturation:
        return getColorFromPointMS(point);
    case Value:
        return getColorFromPointV(point);
    }
    return QtwColor();
}

void QtwColorPicker::slotColor(const QColor& aColor)
{
    color.setColor(aColor);
    markDirty();
}

// The subclass compares aColor with the stored colour, so it must be asked before the assignment.
// When the gradient can stay, only the marker moves and a queued update is enough.
void QtwColorPicker::slotColor(const QtwColor& aColor)
{
    if (aColor == color)
        return;
    const bool rebuild = shouldPreparePixmap(aColor);
    color = aColor;
    if (rebuild)
        markDirty();
    else
        update();
}

// The gradient does not depend on the start colour: only its frame moves.
void QtwColorPicker::slotStartColor(const QColor& aColor)
{
    startColor.setColor(aColor);
    update();
}

void QtwColorPicker::slotStartColor(const QtwColor& aColor)
{
    if (aColor == startColor)
        return;
    startColor = aColor;
    update();
}

void QtwColorPicker::slotShowComponent(QtwColorPicker::Component aComponent)
{
    component = aComponent;
    markDirty();
}

// Only the horizontal distance counts, and a bound on the wrong side of the marker collapses to 0:
// marker at x 100 and bound at 70 give 30, bound at 120 gives 0.
void QtwColorPicker::slotLoRange(const QtwColor& aColor)
{
    loOffset = qMax(0, getPointFromColor().x() - getPointFromColor(aColor).x());
    markDirty();
}

void QtwColorPicker::slotHiRange(const QtwColor& aColor)
{
    hiOffset = qMax(0, getPointFromColor(aColor).x() - getPointFromColor().x());
    markDirty();
}

void QtwColorPicker::slotPreparePixmap() {}

void QtwColorPicker::slotDirtyPixmap()
{
    markDirty();
}

// The flag must be set before repaint(), which paints synchronously and rebuilds the gradient
// there. On a hidden widget nothing is painted, so the flag waits for the first paint.
void QtwColorPicker::markDirty()
{
    dirty = true;
    repaint();
}

void QtwColorPicker::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const QRect marker = getPickerRect();
    loGrabbed = false;
    hiGrabbed = false;
    bool jump = false;
    // The grips are tested before the marker, so where they overlap it the grip wins.
    if (rangeOn && getLoRangeRect().contains(pos)) {
        grabOffset = QPoint();
        jump = true;
        loGrabbed = true;
    } else if (rangeOn && getHiRangeRect().contains(pos)) {
        grabOffset = QPoint();
        jump = true;
        hiGrabbed = true;
    }
    if (!marker.contains(pos)) {
        grabOffset = QPoint();
        jump = true;
    } else if (!loGrabbed && !hiGrabbed) {
        dragging = true;
        // Remembers how far the press was from the marker's point, so the marker does not jump to
        // the cursor. With contents starting at x 2, the marker at 50 and a press at 55, the
        // offset is -3; moving to 65 gives 63 - 3 = 60.
        grabOffset = getPointFromColor() + contentsRect().topLeft() - pos;
    }
    if (!rangeOn)
        dragging = true;
    // Stays set after a press on the marker itself, which defers the start signal to the first
    // move that changes the position.
    startPending = true;
    if (!jump) {
        update();
        return;
    }
    if (!rangeOn)
        slotColor(getColorFromPoint(pos + grabOffset - contentsRect().topLeft()));
    update();
    Q_EMIT signalColorChanged(color);
    Q_EMIT signalStartInteraction();
    startPending = false;
}

void QtwColorPicker::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const QPoint target = pos - contentsRect().topLeft();
    if (loGrabbed)
        moveLoGrip(target, pos.x());
    else if (hiGrabbed)
        moveHiGrip(target, pos.x());
    else if (dragging)
        dragMarker(target);
}

void QtwColorPicker::moveLoGrip(const QPoint& target, int x)
{
    const QRect marker = getPickerRect();
    if (x < 0) {
        loOffset = marker.left();
    } else if (x > marker.left()) {
        // The grip pushes the marker ahead of it.
        loOffset = 0;
        // Aims half a marker width right of the cursor, so the marker's left edge rather than its
        // centre follows the grip. The rectangle is then read again, because the new colour has
        // moved it, and the high offset shrinks if its end would leave the contents.
        slotColor(getColorFromPoint(target + QPoint(marker.width() / 2, 0)));
        const QRect pushed = getPickerRect();
        if (pushed.right() + hiOffset > contentsRect().right())
            hiOffset = contentsRect().right() - pushed.right();
    } else {
        loOffset = marker.left() - x;
    }
    repaint();
    Q_EMIT signalColorChanged(color);
}

void QtwColorPicker::moveHiGrip(const QPoint& target, int x)
{
    const QRect marker = getPickerRect();
    const QRect contents = contentsRect();
    if (x > contents.right()) {
        hiOffset = contents.right() - marker.right();
    } else if (x < marker.right()) {
        // Mirror image of the low grip: the marker is pushed left by its right edge, and the low
        // offset gives way at the left end.
        hiOffset = 0;
        slotColor(getColorFromPoint(target - QPoint(marker.width() / 2, 0)));
        const QRect pushed = getPickerRect();
        if (pushed.left() - loOffset < 0)
            loOffset = pushed.left();
    } else {
        hiOffset = x - marker.right();
    }
    repaint();
    Q_EMIT signalColorChanged(color);
}

void QtwColorPicker::dragMarker(QPoint target)
{
    const QRect contents = contentsRect();
    target += grabOffset;
    // Clamping lets the drag continue outside the widget while the marker rests at the end;
    // further moves there map to the same point and emit nothing.
    target.setX(qBound(0, target.x(), contents.width() - 1));
    target.setY(qBound(0, target.y(), contents.height() - 1));
    if (target == getPointFromColor())
        return;
    slotColor(getColorFromPoint(target));
    if (rangeOn)
        keepRangesInside();
    repaint();
    Q_EMIT signalColorChanged(color);
    if (startPending) {
        startPending = false;
        Q_EMIT signalStartInteraction();
    }
}

void QtwColorPicker::keepRangesInside()
{
    const QRect marker = getPickerRect();
    if (marker.left() - loOffset < 0)
        loOffset = marker.left();
    if (marker.right() + hiOffset > contentsRect().right())
        hiOffset = contentsRect().right() - marker.right();
}

void QtwColorPicker::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging && !loGrabbed && !hiGrabbed)
        return;
    // A press on the marker without a move started nothing, so it stops nothing.
    if (!startPending)
        Q_EMIT signalStopInteraction();
    dragging = false;
    update();
}

void QtwColorPicker::paintEvent(QPaintEvent* event)
{
    if (dirty) {
        slotPreparePixmap();
        dirty = false;
    }
    QPainter painter(this);
    // The frame lies outside the contents rectangle, so it must be drawn before the clip is set.
    drawFrame(&painter);
    painter.setClipRect(contentsRect());
    drawContents(&painter);
}

void QtwColorPicker::drawContents(QPainter* painter)
{
    const QRect contents = contentsRect();
    const bool enabled = isEnabled();
    if (enabled) {
        painter->save();
        painter->translate(contents.topLeft());
        // Dividing by the size less one stretches the pixmap slightly past the contents, and the
        // clip trims the excess. A 256-wide pixmap on 510 pixels scales by 2 to 512. qMax keeps a
        // one-pixel pixmap from dividing by zero.
        painter->scale(double(contents.width()) / qMax(1, pixWidth - 1),
                       double(contents.height()) / qMax(1, pixHeight - 1));
        painter->drawPixmap(0, 0, gradient);
        painter->restore();
    } else {
        // Qt does not erase the background here, so the disabled state has to fill it itself.
        painter->fillRect(contents, palette().brush(backgroundRole()));
    }
    if (!rangeOn) {
        painter->setPen(Qt::black);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(getRectFromColor(startColor).adjusted(0, 0, -1, -1));
    }
    if (!enabled)
        return;
    const QBrush fill = palette().brush(QPalette::Window);
    qDrawShadePanel(painter, getPickerRect(), palette(), dragging, 2, &fill);
    if (rangeOn) {
        QPoint top, bottom;
        getLoRangePoints(top, bottom);
        drawRangeTriangle(painter, bottom);
        getHiRangePoints(top, bottom);
        drawRangeTriangle(painter, bottom);
    }
}

void QtwColorPicker::drawRangeTriangle(QPainter* painter, const QPoint& tip) const
{
    // The triangle points down: its base is 10 pixels above the tip and reaches 5 to either side.
    const QPoint corners[3] = {tip, tip + QPoint(-5, -10), tip + QPoint(5, -10)};
    painter->setPen(Qt::black);
    painter->setBrush(QColor("White"));
    painter->drawPolygon(corners, 3);
}
