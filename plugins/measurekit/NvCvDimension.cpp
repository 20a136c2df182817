/*
 * Keeps a polygon of point pairs and derives from it what is drawn and grabbed: handles, caps and
 * a label turned along one pair. New geometry goes through setPoints, so drags and moves build a
 * changed copy of the polygon and pass it in. Handle and point indexes match, which lets a press
 * find the partner point that stays fixed. setPoints only moves the label box; a changed value or
 * font needs updateLabel.
 */
#include "NvCvDimension.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "NvCvItemGeometry.h"

namespace {
// Pairs shorter than this have no direction for caps and handles.
const double kShortestPair = 1e-5;

double pairLength(const QPoint& p, const QPoint& q)
{
    return std::hypot(double(q.x() - p.x()), double(q.y() - p.y()));
}
} // namespace

NvCvDimension::NvCvDimension(NvCvManipulator* tool, QGraphicsScene* canvas, const QString& name, NvCvEditor* view)
    : NvCvObject(tool, canvas, name, view), hitPair(-1), grabbedHandle(-1), handleDrag(false), nodesChanged(false),
      handleRadius(kCtrlRad), capSize(kCapSize),
      labelFont(QStringLiteral("Lucida Grande"), NvCvObject::kDefaultFntSize), hitSize(NvCvObject::kDefaultSelSize)
{
}

QPoint NvCvDimension::pairMiddle(int pair) const
{
    return NvCvItemGeometry::roundedMidpoint(points.at(2 * pair), points.at(2 * pair + 1));
}

// The box is stored unturned; drawShape and areaPoints turn it about the pair's middle.
void NvCvDimension::placeLabelBox(int bottomGap)
{
    // Without a complete pair there is no middle to read, and at() would go out of range.
    if (pairCount() == 0)
        return;
    const QPoint middle = pairMiddle(labelledPair());
    labelBox.moveCenter(middle);
    labelBox.moveBottom(middle.y() - bottomGap);
}

void NvCvDimension::setPoints(const QPolygon& newPoints)
{
    prepareGeometryChange();
    points = newPoints;
    placeLabelBox(0);
    // Each handle lies 4 units beyond its end, on the pair's line, whatever the zoom.
    handles.resize(2 * pairCount());
    for (int pair = 0; pair < pairCount(); ++pair) {
        const QPoint& p = points.at(2 * pair);
        const QPoint& q = points.at(2 * pair + 1);
        const double length = pairLength(p, q);
        // For (0, 0)-(30, 40) the length is 50 and fractions are dropped, so t is (2, 3) and the
        // handles lie at (-2, -3) and (32, 43). A pair without length has both handles on its
        // point.
        QPoint t(0, 0);
        if (length > 0.0)
            t = QPoint(int(4.0 * (q.x() - p.x()) / length), int(4.0 * (q.y() - p.y()) / length));
        handles[2 * pair] = p - t;
        handles[2 * pair + 1] = q + t;
    }
}

void NvCvDimension::adjustScale(const QTransform& matrix)
{
    const double zoom = matrix.m11();
    if (!(zoom > 0.0) || !std::isfinite(zoom))
        return;
    prepareGeometryChange();
    highlightPen.setWidthF(2.0 / zoom);
    if (zoom >= 1.0) {
        handleRadius = kCtrlRad;
        capSize = kCapSize;
        labelFont.setPointSizeF(NvCvObject::kDefaultFntSize);
        hitSize = NvCvObject::kDefaultSelSize;
    } else {
        // Zoomed out, handles, caps, label and grab tolerance keep their size on the screen.
        handleRadius = kCtrlRad / zoom;
        capSize = kCapSize / zoom;
        labelFont.setPointSizeF(NvCvObject::kDefaultFntSize / zoom);
        hitSize = int(NvCvObject::kDefaultSelSize / zoom);
    }
    updateLabel();
}

void NvCvDimension::updateLabel()
{
    prepareGeometryChange();
    label = NvCvItemGeometry::labelText(name, displayValue);
    // The measured box sits at the text's own origin until placeLabelBox moves it to a pair.
    labelBox = QFontMetrics(labelFont).boundingRect(label);
    placeLabelBox(2);
    update();
}

void NvCvDimension::drawShape(QPainter& painter)
{
    painter.save();
    const QPen& pen = isSelected() || active ? highlightPen : normalPen;
    painter.setPen(pen);
    painter.setFont(labelFont);
    for (int pair = 0; pair < pairCount(); ++pair) {
        const QPoint& p = points.at(2 * pair);
        const QPoint& q = points.at(2 * pair + 1);
        painter.drawLine(p, q);
        const double length = pairLength(p, q);
        // Points are whole numbers, so only coinciding ends fall below the limit; the division
        // that follows relies on this check.
        if (length < kShortestPair)
            continue;
        // n is the pair's vector turned by a right angle and scaled to the cap size: (0, 0)-(30,
        // 40) at a cap size of 20 gives s = 0.4 and n = (-16, 12). It is drawn both ways, so a cap
        // is twice capSize long.
        const double s = capSize / length;
        const QPoint n(int(std::floor(0.5 - (q.y() - p.y()) * s)), int(std::floor((q.x() - p.x()) * s + 0.5)));
        painter.drawLine(p, p + n);
        painter.drawLine(p, p - n);
        painter.drawLine(q, q + n);
        painter.drawLine(q, q - n);
    }

    painter.setPen(normalPen);
    if (active) {
        painter.setBrush(QBrush(Qt::white));
        const int diameter = int(2.0 * handleRadius);
        for (const QPoint& handle : std::as_const(handles))
            painter.drawEllipse(
                QRect(int(handle.x() - handleRadius), int(handle.y() - handleRadius), diameter, diameter));
    }

    if (pairCount() > 0) {
        const int pair = labelledPair();
        const QPointF middle = pairMiddle(pair);
        painter.save();
        painter.translate(middle);
        // Between the two translations the rotation turns about the pair's middle instead of the
        // canvas origin. The inner save and restore confine it to the label.
        painter.rotate(NvCvItemGeometry::labelTurn(points.at(2 * pair), points.at(2 * pair + 1)));
        painter.translate(-middle);
        painter.setBrush(QBrush(pen.color()));
        painter.setPen(normalPen);
        painter.drawRect(labelBox);
        painter.setPen(labelPen);
        painter.drawText(labelBox, Qt::AlignCenter, label);
        painter.restore();
    }
    painter.restore();
}

QPolygon NvCvDimension::areaPoints() const
{
    if (pairCount() == 0)
        return QPolygon();
    QRect box;
    for (int pair = 0; pair < pairCount(); ++pair) {
        const QPoint& p = points.at(2 * pair);
        const QPoint& q = points.at(2 * pair + 1);
        const double length = pairLength(p, q);
        if (length < kShortestPair)
            continue;
        const double dx = q.x() - p.x();
        const double dy = q.y() - p.y();
        // A handle's centre lies at most 4 units out and its radius is at least 4, so two radii
        // beyond the end cover it. At zoom 1 the pair (0, 0)-(100, 0) gives e = (8, 0) and c = (0,
        // 20), hence a box from (-8, -20) to (108, 20).
        const double f = 2.0 * handleRadius / length;
        const QPoint e(int(std::floor(dx * f + 0.5)), int(std::floor(dy * f + 0.5)));
        const double g = capSize / length;
        const QPoint c(-int(std::floor(dy * g + 0.5)), int(std::floor(dx * g + 0.5)));
        box |= QPolygon({p - e, q + e, p + c, p - c, q + c, q - c}).boundingRect();
    }
    // Pairs without length still show their handles and label.
    if (box.isNull()) {
        const int margin = int(std::ceil(capSize + 2.0 * handleRadius));
        box = points.boundingRect().adjusted(-margin, -margin, margin, margin);
    }
    // The label turns with its pair and may reach beyond the caps of a short one.
    const int pair = labelledPair();
    const QPointF middle = pairMiddle(pair);
    // Has to stay the same turn as in drawShape, or the label would be painted outside the
    // reported area.
    QTransform turn;
    turn.translate(middle.x(), middle.y());
    turn.rotate(NvCvItemGeometry::labelTurn(points.at(2 * pair), points.at(2 * pair + 1)));
    turn.translate(-middle.x(), -middle.y());
    box |= turn.mapRect(labelBox);
    return QPolygon(box, false);
}

bool NvCvDimension::isPointOnObject(const QPoint& point, int& pair, int size)
{
    // The caller's variable is the loop counter: it ends on the first pair hit, and after a miss
    // on pairCount(), which is no valid index.
    for (pair = 0; pair < pairCount(); ++pair) {
        if (NvCvItemGeometry::segmentHitsSquare(points.at(2 * pair), points.at(2 * pair + 1), point, size))
            return true;
    }
    return false;
}

bool NvCvDimension::isPointOnCtrl(const QPoint& point, int& handle, int size) const
{
    for (handle = 0; handle < handles.size(); ++handle) {
        const QPoint d = point - handles.at(handle);
        // The squared distance is held against the size itself: handles are grabbed close in.
        if (qint64(d.x()) * d.x() + qint64(d.y()) * d.y() <= size)
            return true;
    }
    return false;
}

bool NvCvDimension::isRectContainsObject(const QRect& rect)
{
    // Caps, handles and label do not count here, but a trailing point does.
    return pairCount() > 0 && rect.contains(points.boundingRect());
}

void NvCvDimension::mousePressEvent(QMouseEvent* event, QPoint& point)
{
    hitPair = -1;
    handleDrag = false;
    if (!isVisible()) {
        event->ignore();
        return;
    }
    int pair = -1;
    // Handles are tried before lines, since a click on a handle can also be within reach of the
    // line beside it.
    if (isPointOnCtrl(point, grabbedHandle, hitSize)) {
        // Even and odd neighbours are partners: grabbing handle 3 fixes point 2, grabbing handle 0
        // fixes point 1. In a pair drag the same field holds the last mouse position instead.
        anchor = points.at(grabbedHandle % 2 == 0 ? grabbedHandle + 1 : grabbedHandle - 1);
        handleDrag = true;
    } else if (isPointOnObject(point, pair, hitSize)) {
        hitPair = pair;
        anchor = point;
    } else {
        event->ignore();
        return;
    }
    nodesChanged = false;
    event->accept();
}

void NvCvDimension::mouseMoveEvent(QMouseEvent* event, QPoint& point)
{
    if (hitPair >= 0) {
        moveDimBy(hitPair, point - anchor);
        anchor = point;
    } else if (handleDrag) {
        // The constraint is applied first so that the comparison with the anchor sees the final
        // point. Both corrections reach the caller, as the point is passed by reference.
        if (event->modifiers() & Qt::ShiftModifier)
            point = NvCvItemGeometry::constrainToAxes(anchor, point);
        // A pair never shrinks to a point.
        if (point == anchor)
            point.rx() += 1;
        QPolygon moved = points;
        moved[grabbedHandle] = point;
        setPoints(moved);
    } else {
        return;
    }
    nodesChanged = true;
    event->accept();
}

void NvCvDimension::mouseReleaseEvent(QMouseEvent* event, QPoint&)
{
    event->setAccepted(hitPair >= 0 || handleDrag);
}

void NvCvDimension::moveDimBy(int pair, const QPoint& delta)
{
    // With five points, pair 1 needs four and moves, while pair 2 would need six and is refused.
    if (pair < 0 || 2 * pair + 2 > points.size())
        return;
    QPolygon moved = points;
    moved[2 * pair] += delta;
    moved[2 * pair + 1] += delta;
    setPoints(moved);
    nodesChanged = true;
}

void NvCvDimension::moveObjectBy(const QPoint& delta)
{
    setPoints(points.translated(delta));
    nodesChanged = true;
}
