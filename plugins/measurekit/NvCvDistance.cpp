/*
 * Draws and edits a line between two end points, with a head at each end and its value in a label
 * turned along it. setPoints turns the ends into the length, head vectors and area offsets that
 * painting and hit tests read, so a change of ends or head size has to pass through it. Coinciding
 * ends are allowed: the length is then exactly zero, and code that needs a direction checks for
 * that first. A press stores in the anchor what the following moves are measured from.
 */
#include "NvCvDistance.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "NvCvItemGeometry.h"

using NvCvItemGeometry::roundedMidpoint;
using NvCvItemGeometry::roundHalfUp;

namespace {
const double kDefaultHeadSize = 10.0;
// Below this length the heads point outwards, beyond the end points.
const double kShortLength = 30.0;

QPoint truncated(const QPointF& point)
{
    return QPoint(int(point.x()), int(point.y()));
}
} // namespace

NvCvDistance::NvCvDistance(NvCvManipulator* tool, QGraphicsScene* canvas, const QString& name, NvCvEditor* view)
    : NvCvObject(tool, canvas, name, view), anchorIsStart(true), movingAll(false), movingEnd(false),
      nodesChanged(false), headSize(kDefaultHeadSize),
      labelFont(QStringLiteral("Lucida Grande"), NvCvObject::kDefaultFntSize), length(0.0),
      hitSize(NvCvObject::kDefaultSelSize)
{
    // During construction this virtual call runs this class's own version; it measures the label
    // before any points arrive.
    updateLabel();
}

void NvCvDistance::setPoints(const QPoint& p1, const QPoint& p2)
{
    prepareGeometryChange();
    start = p1;
    end = p2;
    const double dx = end.x() - start.x();
    const double dy = end.y() - start.y();
    length = std::hypot(dx, dy);
    placeLabelBox(0);
    // The side and back vectors keep their old values here; areaPoints returns for a zero length
    // before reading them.
    if (length == 0.0) {
        headA = headB = QPoint(0, 0);
        return;
    }
    // This vector is as long as the head, not 1. For (0, 0)-(100, 0) at zoom 1 it is (10, 0),
    // giving headA (9, 3), headB (9, -3), side (0, -20) and back (-10, 0). The head vectors are
    // added at the start and subtracted at the end.
    const QPointF unit(dx * headSize / length, dy * headSize / length);
    headA = truncated(QTransform().rotate(20).map(unit));
    headB = truncated(QTransform().rotate(-20).map(unit));
    side = truncated(QPointF(2.0 * unit.y(), -2.0 * unit.x()));
    back = truncated(-unit);
    if (length < kShortLength) {
        headA = -headA;
        headB = -headB;
    }
}

void NvCvDistance::placeLabelBox(int bottomGap)
{
    const QPoint middle = roundedMidpoint(start, end);
    labelBox.moveCenter(QPoint(middle.x(), labelBox.center().y()));
    labelBox.moveBottom(middle.y() - bottomGap);
}

void NvCvDistance::adjustScale(const QTransform& matrix)
{
    const double zoom = matrix.m11();
    if (!(zoom > 0.0) || !std::isfinite(zoom))
        return;
    highlightPen.setWidthF(2.0 / zoom);
    if (zoom >= 1.0) {
        headSize = kDefaultHeadSize;
        labelFont.setPointSizeF(NvCvObject::kDefaultFntSize);
        hitSize = NvCvObject::kDefaultSelSize;
    } else {
        // Zoomed out, heads, label and grab tolerance keep their size on the screen.
        headSize = kDefaultHeadSize / zoom;
        labelFont.setPointSizeF(NvCvObject::kDefaultFntSize / zoom);
        hitSize = int(NvCvObject::kDefaultSelSize / zoom);
    }
    // The new head size takes effect through setPoints. updateLabel goes second, because its gap
    // of 2 under the label has to replace the gap of 0 set there.
    setPoints(start, end);
    updateLabel();
}

void NvCvDistance::updateLabel()
{
    prepareGeometryChange();
    const QString text = NvCvItemGeometry::labelText(name, displayValue);
    // Laying out the text is the costly part, and a zoom leaves it alone unless the font changes.
    if (text != label || labelFont != measuredFont || measuredBox.isNull()) {
        label = text;
        measuredFont = labelFont;
        measuredBox = QFontMetrics(labelFont).boundingRect(label);
    }
    // The measured box stays unplaced for reuse; the copy is what gets moved.
    labelBox = measuredBox;
    placeLabelBox(2);
    update();
}

void NvCvDistance::drawShape(QPainter& painter)
{
    painter.save();
    painter.setPen(isSelected() || active ? highlightPen : normalPen);
    painter.setFont(labelFont);
    painter.drawLine(start, end);

    painter.setPen(normalPen);
    painter.setBrush(active ? QBrush(getColor()) : QBrush(Qt::white));
    if (length > 0.0) {
        painter.drawPolygon(QPolygon({start + headA, start, start + headB}), Qt::OddEvenFill);
        painter.drawPolygon(QPolygon({end - headA, end, end - headB}), Qt::OddEvenFill);
    }

    painter.save();
    const QPointF middle = roundedMidpoint(start, end);
    painter.translate(middle);
    painter.rotate(NvCvItemGeometry::labelTurn(start, end));
    painter.translate(-middle);
    painter.setBrush(QBrush(getColor()));
    painter.setPen(normalPen);
    painter.drawRect(labelBox);
    painter.setPen(labelPen);
    painter.drawText(labelBox, Qt::AlignCenter, label);
    painter.restore();
    painter.restore();
}

QPolygon NvCvDistance::areaPoints() const
{
    if (length == 0.0) {
        // A point has no direction: the area is its label and the square it is grabbed by.
        const QRect box = labelBox.united(NvCvItemGeometry::hitSquare(start, hitSize));
        return QPolygon(box, false);
    }
    const int dx = end.x() - start.x();
    const int dy = end.y() - start.y();
    // (lx, ly) is the label's width laid along the line. Take (0, 0)-(20, 0) at zoom 1 with a
    // label 60 wide: lx is 60 and the outward heads stretch the line to tx = 40. That is still
    // shorter than the label, so the offset becomes (20 - 60) / 2 = -20 and the area runs from x =
    // -20 to 40.
    const double along = labelBox.width() / length;
    const int lx = int(std::floor(along * dx + 0.5));
    const int ly = int(std::floor(along * dy + 0.5));
    QPoint offset(0, 0);
    qint64 tx = dx;
    qint64 ty = dy;
    if (length < kShortLength) {
        offset = back;
        tx -= 2 * back.x();
        ty -= 2 * back.y();
    }
    // A label longer than the line stretches the area beyond both ends.
    if (tx * tx + ty * ty < qint64(lx) * lx + qint64(ly) * ly)
        offset = QPoint(roundHalfUp((dx - lx) / 2.0), roundHalfUp((dy - ly) / 2.0));
    return QPolygon({start + offset + side, start + offset - side, end - offset - side, end - offset + side});
}

bool NvCvDistance::isPointOnArrow(const QPoint& point, QPoint& hit, int size) const
{
    const QRect square = NvCvItemGeometry::hitSquare(point, size);
    // A point has no heads; its end is grabbed within the square, so it can be pulled out again.
    if (length == 0.0) {
        hit = start;
        return square.contains(start);
    }
    const QPoint d1a = square.topLeft();
    const QPoint d1b = square.bottomRight();
    const QPoint d2a = square.topRight();
    const QPoint d2b = square.bottomLeft();
    // The square's diagonals stand in for the square. The start is tried before the end, so it
    // wins when both are within reach.
    if (NvCvItemGeometry::linesIntersect(start, start + headA, d1a, d1b) ||
        NvCvItemGeometry::linesIntersect(start, start + headB, d2a, d2b)) {
        hit = start;
        return true;
    }
    if (NvCvItemGeometry::linesIntersect(end, end - headB, d1a, d1b) ||
        NvCvItemGeometry::linesIntersect(end, end - headB, d2a, d2b)) {
        hit = end;
        return true;
    }
    return false;
}

bool NvCvDistance::isPointOnObject(const QPoint& point, int& node, int size)
{
    node = 0;
    if (length == 0.0)
        return NvCvItemGeometry::hitSquare(point, size).contains(start);
    return NvCvItemGeometry::segmentHitsSquare(start, end, point, size);
}

bool NvCvDistance::isRectContainsObject(const QRect& rect)
{
    // Heads and label may stick out; just the two end points are judged.
    return rect.contains(start) && rect.contains(end);
}

void NvCvDistance::mousePressEvent(QMouseEvent* event, QPoint& point)
{
    movingAll = false;
    movingEnd = false;
    if (!isVisible()) {
        event->ignore();
        return;
    }
    QPoint hit;
    int node = 0;
    // The heads are tried before the line, because they meet it at its ends and grabbing one would
    // otherwise move everything.
    if (isPointOnArrow(point, hit, hitSize)) {
        // The grabbed end moves; the other one stays where it is. A point pulls out its end.
        anchorIsStart = length == 0.0 || hit != start;
        // Holds the end that stays put: when the start was hit, that is the end point. A move of
        // the whole line keeps the last mouse position here instead.
        anchor = anchorIsStart ? start : end;
        movingEnd = true;
    } else if (isPointOnObject(point, node, hitSize)) {
        anchor = point;
        movingAll = true;
    } else {
        event->ignore();
        return;
    }
    nodesChanged = false;
    event->accept();
}

void NvCvDistance::mouseMoveEvent(QMouseEvent* event, QPoint& point)
{
    if (movingAll) {
        const QPoint delta = point - anchor;
        setPoints(start + delta, end + delta);
        anchor = point;
    } else if (movingEnd) {
        if (event->modifiers() & Qt::ShiftModifier)
            point = NvCvItemGeometry::constrainToAxes(anchor, point);
        // Each end keeps its role, even when dragged past the other. Dropping it on the anchor
        // leaves a length of zero, which a later press can pull apart again.
        if (anchorIsStart)
            setPoints(anchor, point);
        else
            setPoints(point, anchor);
    } else {
        return;
    }
    nodesChanged = true;
    event->accept();
}

void NvCvDistance::mouseReleaseEvent(QMouseEvent* event, QPoint&)
{
    // The flags are reset by the next press, so here they still tell whether this item took the
    // drag.
    event->setAccepted(movingAll || movingEnd);
}

void NvCvDistance::moveObjectBy(const QPoint& delta)
{
    setPoints(start + delta, end + delta);
    nodesChanged = true;
}
