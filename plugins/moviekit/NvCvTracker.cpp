/*
 * Draws a search rectangle with a smaller inner area, a rectangle or a circle, and lets the mouse
 * move and resize both on the canvas. A press finds out what was hit, each move changes the
 * geometry by the pointer's step since the last event, and the release ends the drag. Handle
 * numbers link the hit test to the resize code, so the two must keep the same corner order. Both
 * inner shapes are stored all the time, and the current one limits how the outer rectangle can be
 * dragged. Points are compared with the scene rectangle, whose origin is taken to be 0, 0.
 */
#include "NvCvTracker.h"

#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace
{
// A handle is the square from the corner - 3 to the corner + 2; edges are outside.
bool onHandle(const QPoint& point, const QPoint& corner)
{
    // Strict comparisons leave four pixels each way: for a corner at 10, the values 8 to 11 hit.
    return point.x() > corner.x() - 3 && point.x() < corner.x() + 2 && point.y() > corner.y() - 3 &&
           point.y() < corner.y() + 2;
}

int clampTo(int value, int low, int high)
{
    if (value < low)
        return low;
    return value > high ? high : value;
}
} // namespace

NvCvTracker::NvCvTracker(NvCvManipulator* manipulator, QGraphicsScene* canvas, const QString& name,
                         NvCvEditor* view)
    : NvCvObject(manipulator, canvas, name, view),
      activePen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin)
{
    initialize();
}

NvCvTracker::~NvCvTracker()
{
    // The object is still a full NvCvTracker here, so virtual calls made while hiding reach this
    // class's overrides.
    hide();
}

void NvCvTracker::initialize()
{
    // Qt must hear of a geometry change before it happens, or the scene keeps looking for the item
    // at its old bounds. The setters and the mouse move follow the same order.
    prepareGeometryChange();
    // QRect built from two points includes both, so this is 64 pixels wide, which gives the circle
    // below a radius of 64 / 4 = 16.
    outerRect = QRect(QPoint(0, 0), QPoint(63, 63));
    innerRect = QRect(QPoint(16, 16), QPoint(47, 47));
    circleCentre = QPoint(31, 31);
    circleRadius = outerRect.width() / 4;
    update();
}

// The box around the inner shape in use, which the drag code takes as its limit. The radius loses
// its fraction: centre 31 and radius 16.7 give 15 to 47.
QRect NvCvTracker::innerArea() const
{
    if (innerIsRect)
        return innerRect;
    const int radius = int(circleRadius);
    return QRect(QPoint(circleCentre.x() - radius, circleCentre.y() - radius),
                 QPoint(circleCentre.x() + radius, circleCentre.y() + radius));
}

// The rectangle is stored as given; unlike a drag, this does not hold it within the outer one.
void NvCvTracker::setInnerRect(const QRect& rect)
{
    prepareGeometryChange();
    innerRect = rect;
    update();
}

// The outer rectangle wins here and the circle gives way; innerRect is left alone. The radius
// shrinks first because the shifts after it need the final value. A width of 20 turns a radius of
// 16 into 10.
void NvCvTracker::setOuterRect(const QRect& rect)
{
    prepareGeometryChange();
    outerRect = rect;
    if (outerRect.width() <= 2 * circleRadius)
        circleRadius = outerRect.width() / 2;
    if (outerRect.height() <= 2 * circleRadius)
        circleRadius = outerRect.height() / 2;
    if (circleCentre.x() - circleRadius < outerRect.left())
        circleCentre.setX(int(outerRect.left() + circleRadius));
    if (circleCentre.x() + circleRadius > outerRect.right())
        circleCentre.setX(int(outerRect.right() - circleRadius));
    if (circleCentre.y() - circleRadius < outerRect.top())
        circleCentre.setY(int(outerRect.top() + circleRadius));
    if (circleCentre.y() + circleRadius > outerRect.bottom())
        circleCentre.setY(int(outerRect.bottom() - circleRadius));
    update();
}

// The reverse of setOuterRect: the circle is kept as given and the outer rectangle adapts. It is
// enlarged first and then shifted with the move functions, which keep the new size. With left at 0
// and radius 40, a width of 64 becomes 80, so right is 79.
void NvCvTracker::setCircle(const QPoint& centre, double radius)
{
    prepareGeometryChange();
    circleCentre = centre;
    circleRadius = radius;
    if (outerRect.width() <= 2 * radius)
        outerRect.setRight(outerRect.left() + int(2 * radius) - 1);
    if (outerRect.height() <= 2 * radius)
        outerRect.setBottom(outerRect.top() + int(2 * radius) - 1);
    if (centre.x() - radius < outerRect.left())
        outerRect.moveLeft(int(centre.x() - radius));
    if (outerRect.right() < centre.x() + radius)
        outerRect.moveRight(int(centre.x() + radius));
    if (centre.y() - radius < outerRect.top())
        outerRect.moveTop(int(centre.y() - radius));
    if (outerRect.bottom() < centre.y() + radius)
        outerRect.moveBottom(int(centre.y() + radius));
    update();
}

// Only the choice changes. Neither shape is converted into the other, and areaPoints() depends on
// the outer rectangle alone, so a repaint is enough.
void NvCvTracker::setInnerToRect(bool on)
{
    innerIsRect = on;
    update();
}

void NvCvTracker::setColor(const QColor& color)
{
    activePen.setColor(color);
    const QColor hsv = color.toHsv();
    // The pale pen keeps hue and brightness with 30% of the saturation, so 255 becomes 76. Black
    // would stay black that way and gets a dark grey instead; other greys have no saturation to
    // lose and come out the same.
    QColor pale = hsv.value() == 0 ? QColor::fromHsv(0, 0, 85)
                                   : QColor::fromHsv(hsv.hsvHue(), int(hsv.hsvSaturation() * 0.3), hsv.value());
    pale.setAlpha(255);
    palePen.setColor(pale);
    update();
}

// Returns 1 for the inner area, 0 for the rest of the outer rectangle and -1 outside. The inner
// area is tested first since a point in it normally lies in the outer one too. Points on an edge
// do not count as inside.
int NvCvTracker::inRect(const QPoint& point) const
{
    bool inner = false;
    if (innerIsRect) {
        inner = point.x() > innerRect.left() && point.x() < innerRect.right() && point.y() > innerRect.top() &&
                point.y() < innerRect.bottom();
    } else {
        inner = std::hypot(point.x() - circleCentre.x(), point.y() - circleCentre.y()) < circleRadius;
    }
    if (inner)
        return 1;
    const bool outer = point.x() > outerRect.left() && point.x() < outerRect.right() && point.y() > outerRect.top() &&
                       point.y() < outerRect.bottom();
    return outer ? 0 : -1;
}

// Returns 0 to 3 for the outer corners and 4 to 7 for the inner ones, both clockwise from the top
// left, 8 for the circle's line and -1 for none. dragHandle() switches on these numbers. Outer
// corners are tested first and win where handles overlap.
int NvCvTracker::pointOnNode(const QPoint& point)
{
    if (!isActive())
        return -1;
    const QPoint outerCorners[] = {outerRect.topLeft(), outerRect.topRight(), outerRect.bottomRight(),
                                   outerRect.bottomLeft()};
    for (int corner = 0; corner < 4; ++corner) {
        if (onHandle(point, outerCorners[corner]))
            return corner;
    }
    if (contourMode)
        return -1;
    if (innerIsRect) {
        const QPoint innerCorners[] = {innerRect.topLeft(), innerRect.topRight(), innerRect.bottomRight(),
                                       innerRect.bottomLeft()};
        for (int corner = 0; corner < 4; ++corner) {
            if (onHandle(point, innerCorners[corner]))
                return 4 + corner;
        }
        return -1;
    }
    const double distance = std::hypot(point.x() - circleCentre.x(), point.y() - circleCentre.y());
    // The line can be gripped less than 6 pixels to either side: at radius 16, from just over 10
    // to just under 22 from the centre. A circle with a radius under 6 can therefore be resized
    // but not dragged from its inside.
    return std::abs(distance - circleRadius) < 6 ? 8 : -1;
}

// The margin of 3 makes room for the corner handles, which stick out of the rectangle.
QPolygon NvCvTracker::areaPoints() const
{
    QPolygon points;
    points << QPoint(outerRect.left() - 3, outerRect.top() - 3) << QPoint(outerRect.right() + 3, outerRect.top() - 3)
           << QPoint(outerRect.right() + 3, outerRect.bottom() + 3)
           << QPoint(outerRect.left() - 3, outerRect.bottom() + 3);
    return points;
}

void NvCvTracker::drawShape(QPainter& painter)
{
    const QPen pen = isSelected() || isActive() ? activePen : palePen;
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(outerRect);
    if (!contourMode) {
        if (innerIsRect) {
            painter.drawRect(innerRect);
        } else {
            const int side = int(2 * circleRadius);
            painter.drawEllipse(int(circleCentre.x() - circleRadius), int(circleCentre.y() - circleRadius), side, side);
        }
    }
    // Handles appear under the same conditions under which pointOnNode() finds them; keep the two
    // in step.
    if (isActive()) {
        QList<QPoint> corners{outerRect.topLeft(), outerRect.topRight(), outerRect.bottomRight(),
                              outerRect.bottomLeft()};
        if (!contourMode && innerIsRect)
            corners << innerRect.topLeft() << innerRect.topRight() << innerRect.bottomRight()
                    << innerRect.bottomLeft();
        for (const QPoint& corner : std::as_const(corners))
            painter.fillRect(QRect(corner - QPoint(3, 3), corner + QPoint(2, 2)), pen.color());
    }
    if (!contourMode) {
        // Integer halves: an inner rectangle from 16 to 47 has its cross at 31.
        const QPoint centre = innerIsRect ? QPoint((innerRect.left() + innerRect.right()) / 2,
                                                   (innerRect.top() + innerRect.bottom()) / 2)
                                          : circleCentre;
        painter.drawLine(centre + QPoint(-3, -3), centre + QPoint(3, 3));
        painter.drawLine(centre + QPoint(-3, 3), centre + QPoint(3, -3));
    }
}

void NvCvTracker::mousePressEvent(QMouseEvent* event, QPoint& point)
{
    nodesChanged = false;
    if (!isVisible() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    handle = -1;
    dragged = -1;
    lastPoint = point;
    // Handles go before areas, since a corner handle also overlaps the area behind it.
    handle = pointOnNode(point);
    if (handle >= 0) {
        dragged = handle >= 4 ? 1 : 0;
        event->accept();
        return;
    }
    dragged = inRect(point);
    if (dragged >= 0)
        event->accept();
    else
        event->ignore();
}

void NvCvTracker::mouseReleaseEvent(QMouseEvent*, QPoint&)
{
    if (isVisible())
        handle = -1;
    dragged = -1;
    // The flag is cleared here, so code that wants to know whether the drag changed anything must
    // read it before this call.
    nodesChanged = false;
}

void NvCvTracker::mouseMoveEvent(QMouseEvent* event, QPoint& point)
{
    // The event stays ignored unless something is really dragged; only the end of this method
    // accepts it.
    event->ignore();
    if (!isVisible() || (handle < 0 && dragged < 0))
        return;
    prepareGeometryChange();
    if (handle < 0) {
        const int width = scene() ? int(scene()->sceneRect().width()) : 0;
        const int height = scene() ? int(scene()->sceneRect().height()) : 0;
        int cx = point.x() - lastPoint.x();
        int cy = point.y() - lastPoint.y();
        // The step is cut so that the outer rectangle stops at the canvas edge: with left at 5, a
        // step of -8 becomes -5. lastPoint still takes the real pointer position, so the area
        // turns back as soon as the pointer does.
        if (outerRect.left() + cx < 0)
            cx = -outerRect.left();
        else if (outerRect.right() + cx > width)
            cx = width - outerRect.right();
        if (outerRect.top() + cy < 0)
            cy = -outerRect.top();
        else if (outerRect.bottom() + cy > height)
            cy = height - outerRect.bottom();
        if (cx == 0 && cy == 0) {
            update();
            lastPoint = point;
            return;
        }
        dragArea(cx, cy);
        nodesChanged = true;
    } else {
        dragHandle(point);
    }
    update();
    event->accept();
    lastPoint = point;
}

void NvCvTracker::dragArea(int cx, int cy)
{
    int mx = cx;
    int my = cy;
    // Each axis is split into a part for the outer rectangle alone and a rest for everything. With
    // outer 0 to 63, inner 16 to 47 and a step of 20, the outer one first moves 16, then both move
    // 4, ending at 20 to 83 and 20 to 51.
    if (dragged == 0) {
        // The outer rectangle moves alone until it meets the inner area, then pushes it along.
        const QRect inner = innerArea();
        if (outerRect.left() + cx > inner.left())
            mx = inner.left() - outerRect.left();
        else if (outerRect.right() + cx < inner.right())
            mx = inner.right() - outerRect.right();
        if (outerRect.top() + cy > inner.top())
            my = inner.top() - outerRect.top();
        else if (outerRect.bottom() + cy < inner.bottom())
            my = inner.bottom() - outerRect.bottom();
        outerRect.translate(mx, my);
        mx = cx - mx;
        my = cy - my;
    }
    outerRect.translate(mx, my);
    innerRect.translate(mx, my);
    // The shape not in use moves along too, so switching shapes later finds it in step with this
    // drag.
    circleCentre += QPoint(mx, my);
}

void NvCvTracker::dragHandle(const QPoint& target)
{
    const int width = scene() ? int(scene()->sceneRect().width()) : 0;
    const int height = scene() ? int(scene()->sceneRect().height()) : 0;
    const QRect inner = innerArea();
    QPoint moved;
    // An outer corner stays between the canvas edge and the inner area; an inner corner stays
    // between the outer rectangle and its own opposite side. With the inner rectangle at 16 to 47,
    // dragging handle 0 to (30, -5) puts the corner at (16, 0).
    switch (handle) {
    case 0:
        outerRect.setTopLeft(moved = QPoint(clampTo(target.x(), 0, inner.left()), clampTo(target.y(), 0, inner.top())));
        break;
    case 1:
        outerRect.setTopRight(
            moved = QPoint(clampTo(target.x(), inner.right(), width), clampTo(target.y(), 0, inner.top())));
        break;
    case 2:
        outerRect.setBottomRight(
            moved = QPoint(clampTo(target.x(), inner.right(), width), clampTo(target.y(), inner.bottom(), height)));
        break;
    case 3:
        outerRect.setBottomLeft(
            moved = QPoint(clampTo(target.x(), 0, inner.left()), clampTo(target.y(), inner.bottom(), height)));
        break;
    case 4:
        innerRect.setTopLeft(moved = QPoint(clampTo(target.x(), outerRect.left(), innerRect.right()),
                                            clampTo(target.y(), outerRect.top(), innerRect.bottom())));
        break;
    case 5:
        innerRect.setTopRight(moved = QPoint(clampTo(target.x(), innerRect.left(), outerRect.right()),
                                             clampTo(target.y(), outerRect.top(), innerRect.bottom())));
        break;
    case 6:
        innerRect.setBottomRight(moved = QPoint(clampTo(target.x(), innerRect.left(), outerRect.right()),
                                                clampTo(target.y(), innerRect.top(), outerRect.bottom())));
        break;
    case 7:
        innerRect.setBottomLeft(moved = QPoint(clampTo(target.x(), outerRect.left(), innerRect.right()),
                                               clampTo(target.y(), innerRect.top(), outerRect.bottom())));
        break;
    case 8: {
        moved = target;
        // The centre stays put and the line follows the pointer. The new radius has to be set
        // before the outer rectangle is fitted to it.
        circleRadius = std::hypot(target.x() - circleCentre.x(), target.y() - circleCentre.y());
        // The outer rectangle grows, never shrinks, to hold the circle.
        outerRect.setRight(qMax(outerRect.right(), int(circleCentre.x() + circleRadius)));
        outerRect.setLeft(qMin(outerRect.left(), int(circleCentre.x() - circleRadius)));
        outerRect.setBottom(qMax(outerRect.bottom(), int(circleCentre.y() + circleRadius)));
        outerRect.setTop(qMin(outerRect.top(), int(circleCentre.y() - circleRadius)));
        break;
    }
    default:
        return;
    }
    // Nothing here clears the flag, so a drag that returns to its start still counts as a change.
    if (moved != lastPoint)
        nodesChanged = true;
}
