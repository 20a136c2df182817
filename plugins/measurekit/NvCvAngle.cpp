/*
 * Keeps an angle's vertex and two arm ends and derives from them what is drawn and hit-tested.
 * Moves and zoom changes go through setPoints, which renews the heads, the arc square, the label
 * position and both directions together, so that they agree. A mouse press picks what is dragged
 * and sets the flags that the move and release handlers read. Drawing, outline and hit test all
 * take the angle as the clockwise sweep from the first arm to the second.
 */
#include "NvCvAngle.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "NvCvItemGeometry.h"

namespace {
const double kDefaultHeadSize = 10.0;
const double kDegreesPerRadian = 180.0 / M_PI;
// A full turn in the sixteenths of a degree that arcs are drawn in.
const int kFullTurn = 5760;

QPoint truncated(const QPointF& point)
{
    // The conversion cuts towards zero: -3.7 becomes -3.
    return QPoint(int(point.x()), int(point.y()));
}

// Counter-clockwise on the screen from the x axis, 0 <= direction < 360; a point has direction 0.
double direction(const QPoint& from, const QPoint& to)
{
    const double dx = to.x() - from.x();
    const double dy = to.y() - from.y();
    const double length = std::hypot(dx, dy);
    if (length == 0.0)
        return 0.0;
    // Canvas y grows downwards, hence the minus: an end 10 right and 10 up has dy = -10 and gives
    // 45.
    const double d = -std::asin(dy / length) * kDegreesPerRadian;
    // The arcsine covers only the right half, so the left half is mirrored: 10 left and 10 down
    // gives d = -45 and 225 degrees.
    if (dx < 0)
        return 180.0 - d;
    return d < 0 ? d + 360.0 : d;
}

// Directions in sixteenths of a degree, 0 counted as a full turn, so that the area's last corner
// takes the arms pointing right.
int sixteenths(double degrees)
{
    // 45 degrees give 720; anything under a sixteenth of a degree is cut to 0 and becomes 5760.
    const int value = int(16.0 * degrees);
    return value == 0 ? kFullTurn : value;
}
} // namespace

NvCvAngle::NvCvAngle(NvCvManipulator* tool, QGraphicsScene* canvas, const QString& name, NvCvEditor* view)
    : NvCvObject(tool, canvas, name, view), draggedNode(0), movingAll(false), movingNode(false), nodesChanged(false),
      headSize(kDefaultHeadSize), labelFont(QStringLiteral("Lucida Grande"), NvCvObject::kDefaultFntSize),
      direction1(0.0), direction2(0.0), hitSize(NvCvObject::kDefaultSelSize)
{
    // Gives the label box its size; setPoints only moves the box.
    updateLabel();
}

NvCvAngle::Arm NvCvAngle::makeArm(const QPoint& from, const QPoint& to, double headSize)
{
    Arm arm;
    const double dx = to.x() - from.x();
    const double dy = to.y() - from.y();
    arm.length = std::hypot(dx, dy);
    // An arm of length 0 has no head.
    if (arm.length == 0.0)
        return arm;
    // The vector is headSize long: for an arm from (0, 0) to (30, 40) and head size 10 it is (6,
    // 8). Turned by 20 degrees each way it gives the head's edges, and turned by a right angle the
    // sideways step (8, -6).
    const QPointF unit(dx * headSize / arm.length, dy * headSize / arm.length);
    arm.headA = truncated(QTransform().rotate(20).map(unit));
    arm.headB = truncated(QTransform().rotate(-20).map(unit));
    arm.side = truncated(QPointF(unit.y(), -unit.x()));
    return arm;
}

void NvCvAngle::setPoints(const QPoint& newVertex, const QPoint& newEp1, const QPoint& newEp2)
{
    // Has to come before the points change, while the scene can still take the old outline.
    prepareGeometryChange();
    vertex = newVertex;
    ep1 = newEp1;
    ep2 = newEp2;
    arm1 = makeArm(vertex, ep1, headSize);
    arm2 = makeArm(vertex, ep2, headSize);
    // A QRect includes both corners, so radius 30 gives 61 x 61, the size that drawShape uses for
    // the arc.
    arcRect = QRect(vertex - QPoint(kArcRadius, kArcRadius), vertex + QPoint(kArcRadius, kArcRadius));
    placeLabelBox();
    direction1 = direction(vertex, ep1);
    direction2 = direction(vertex, ep2);
}

double NvCvAngle::directionOf(const QPoint& point) const
{
    return direction(vertex, point);
}

void NvCvAngle::placeLabelBox()
{
    // A box 21 high under a vertex at y = 100 gets its centre at 114 and its top at 104.
    labelBox.moveCenter(QPoint(vertex.x(), vertex.y() + 4 + labelBox.height() / 2));
}

void NvCvAngle::adjustScale(const QTransform& matrix)
{
    const double zoom = matrix.m11();
    // Written as a negation so that a NaN, which fails every comparison, returns here too.
    if (!(zoom > 0.0) || !std::isfinite(zoom))
        return;
    highlightPen.setWidthF(2.0 / zoom);
    if (zoom >= 1.0) {
        headSize = kDefaultHeadSize;
        labelFont.setPointSizeF(NvCvObject::kDefaultFntSize);
        hitSize = NvCvObject::kDefaultSelSize;
    } else {
        // Dividing by the zoom keeps the size on the screen: at zoom 0.5 the head is 20 canvas
        // units long, which shows as 10.
        headSize = kDefaultHeadSize / zoom;
        labelFont.setPointSizeF(NvCvObject::kDefaultFntSize / zoom);
        hitSize = int(NvCvObject::kDefaultSelSize / zoom);
    }
    // setPoints rebuilds the heads at the new size, then updateLabel measures the text in the new
    // font.
    setPoints(vertex, ep1, ep2);
    updateLabel();
}

void NvCvAngle::updateLabel()
{
    prepareGeometryChange();
    label = NvCvItemGeometry::labelText(name, displayValue);
    // The measured rectangle lies around the text's own origin, so it has to be moved back under
    // the vertex.
    labelBox = QFontMetrics(labelFont).boundingRect(label);
    placeLabelBox();
    update();
}

void NvCvAngle::drawShape(QPainter& painter)
{
    painter.save();
    painter.setPen(isSelected() || active ? highlightPen : normalPen);
    painter.setFont(labelFont);
    painter.drawLine(vertex, ep1);
    painter.drawLine(vertex, ep2);

    painter.setPen(normalPen);
    // The arc runs clockwise on the screen from the first arm to the second.
    const int start = int(16.0 * direction1);
    // Qt draws negative spans clockwise. Directions 90 and 0 give -1440, a quarter turn; 0 and 90
    // give 1440 - 5760 = -4320, three quarters.
    int span = int(16.0 * direction2 - 16.0 * direction1);
    if (direction2 > direction1)
        span -= kFullTurn;
    painter.drawArc(QRectF(vertex - QPoint(kArcRadius, kArcRadius), QSizeF(61, 61)), start, span);

    painter.setBrush(active ? QBrush(getColor()) : QBrush(Qt::white));
    if (arm1.length > 0.0)
        painter.drawPolygon(QPolygon({ep1 - arm1.headA, ep1, ep1 - arm1.headB}), Qt::OddEvenFill);
    if (arm2.length > 0.0)
        painter.drawPolygon(QPolygon({ep2 - arm2.headA, ep2, ep2 - arm2.headB}), Qt::OddEvenFill);

    painter.save();
    painter.setBrush(QBrush(getColor()));
    painter.setPen(normalPen);
    painter.drawRect(labelBox);
    painter.setPen(labelPen);
    painter.drawText(labelBox, Qt::AlignCenter, label);
    painter.restore();
    painter.restore();
}

void NvCvAngle::appendSpike(QPolygon& area, const QPoint& end, const Arm& arm)
{
    // An arm of length 0 adds the same point three times.
    area << end + arm.side << end << end - arm.side;
}

QPolygon NvCvAngle::areaPoints() const
{
    const int x1 = arcRect.left();
    const int y1 = arcRect.top();
    const int x2 = arcRect.right();
    const int y2 = arcRect.bottom();
    // Clockwise on the screen from the bottom right, one pixel outside the arc's square; the fifth
    // point is the middle of the right side, where directions jump from 0 to 360.
    QPoint corners[5] = {QPoint(x2 + 1, y2 + 1), QPoint(x1 - 1, y2 + 1), QPoint(x1 - 1, y1 - 1), QPoint(x2 + 1, y1 - 1),
                         QPoint(x2 + 1, (y1 + y2) / 2)};
    if (labelBox.left() < corners[1].x()) {
        corners[1].setX(labelBox.left());
        corners[2].setX(labelBox.left());
    }
    if (labelBox.right() > corners[0].x()) {
        corners[0].setX(labelBox.right());
        corners[3].setX(labelBox.right());
        corners[4].setX(labelBox.right());
    }
    // Zoomed out, the label grows beyond the arc's square: the area keeps it.
    if (labelBox.bottom() > corners[0].y()) {
        corners[0].setY(labelBox.bottom());
        corners[1].setY(labelBox.bottom());
    }

    // Each corner is followed by the arms whose direction lies in its range, larger first.
    static const int rangeStart[5] = {3600, 2160, 720, 0, 5040};
    static const int rangeEnd[5] = {5040, 3600, 2160, 720, kFullTurn};
    // Values run from 1 to 5760 and each range excludes its low end, so an arm falls into exactly
    // one. An arm pointing straight up has 1440 and its spike goes between the top left and top
    // right corners.
    const int s = sixteenths(direction1);
    const int e = sixteenths(direction2);
    QPolygon area;
    for (int corner = 0; corner < 5; ++corner) {
        area << corners[corner];
        const int low = rangeStart[corner];
        const int high = rangeEnd[corner];
        const bool first = s > low && s <= high;
        const bool second = e > low && e <= high;
        // The outline runs through falling directions, so within one range the larger must come
        // first or the outline would cross itself. Otherwise the two checks below already add the
        // first arm first.
        if (first && second && e > s) {
            appendSpike(area, ep2, arm2);
            appendSpike(area, ep1, arm1);
            continue;
        }
        if (first)
            appendSpike(area, ep1, arm1);
        if (second)
            appendSpike(area, ep2, arm2);
    }
    return area;
}

bool NvCvAngle::isPointOnArrow(const QPoint& point, QPoint& hit, int size) const
{
    // Tests the head's edge from the tip to one back corner; where both heads are hit, the first
    // arm wins.
    if (NvCvItemGeometry::segmentHitsSquare(ep1, ep1 - arm1.headB, point, size)) {
        hit = ep1;
        return true;
    }
    if (NvCvItemGeometry::segmentHitsSquare(ep2, ep2 - arm2.headB, point, size)) {
        hit = ep2;
        return true;
    }
    return false;
}

bool NvCvAngle::isPointOnStart(const QPoint& point) const
{
    return labelBox.contains(point);
}

bool NvCvAngle::isPointOnObject(const QPoint& point, int& node, int size)
{
    node = 0;
    const QPoint d = point - vertex;
    if (std::hypot(double(d.x()), double(d.y())) < kArcRadius) {
        const double f = directionOf(point);
        // The same clockwise sweep as the drawn arc: with directions 90 and 0 a point at 45 is
        // inside, with 0 and 90 it is outside.
        const bool inSector =
            direction1 > direction2 ? (direction2 < f && f < direction1) : (f < direction1 || f > direction2);
        if (inSector)
            return true;
    }
    return NvCvItemGeometry::segmentHitsSquare(vertex, ep1, point, size) ||
           NvCvItemGeometry::segmentHitsSquare(vertex, ep2, point, size);
}

bool NvCvAngle::isRectContainsObject(const QRect& rect)
{
    // The label box and the arc do not count, only the three points.
    return rect.contains(vertex) && rect.contains(ep1) && rect.contains(ep2);
}

void NvCvAngle::mousePressEvent(QMouseEvent* event, QPoint& point)
{
    movingAll = false;
    movingNode = false;
    if (!isVisible()) {
        event->ignore();
        return;
    }
    QPoint hit;
    int node = 0;
    // Handles are tested before the body, because the body test covers the arms up to their ends
    // and would otherwise turn a drag of a head into a move of the whole angle.
    if (isPointOnArrow(point, hit, hitSize)) {
        draggedNode = hit == ep1 ? 1 : 2;
        movingNode = true;
    } else if (isPointOnStart(point)) {
        draggedNode = 0;
        movingNode = true;
    } else if (isPointOnObject(point, node, hitSize)) {
        anchor = point;
        draggedNode = 0;
        movingAll = true;
    } else {
        event->ignore();
        return;
    }
    nodesChanged = false;
    event->accept();
}

void NvCvAngle::mouseMoveEvent(QMouseEvent* event, QPoint& point)
{
    if (movingAll) {
        // Steps are relative to the last event: a press at x = 10 and moves to 13 and 17 shift by
        // 3 and then 4.
        const QPoint delta = point - anchor;
        setPoints(vertex + delta, ep1 + delta, ep2 + delta);
        anchor = point;
    } else if (movingNode) {
        // `point` is a reference, so the caller also sees the constrained position.
        if (event->modifiers() & Qt::ShiftModifier)
            point = NvCvItemGeometry::constrainToAxes(vertex, point);
        if (draggedNode == 1)
            setPoints(vertex, point, ep2);
        else if (draggedNode == 2)
            setPoints(vertex, ep1, point);
        else
            setPoints(point, ep1, ep2);
    } else {
        event->ignore();
        return;
    }
    nodesChanged = true;
    event->accept();
}

void NvCvAngle::mouseReleaseEvent(QMouseEvent* event, QPoint&)
{
    // Accepts the release only when the last press took hold of something.
    event->setAccepted(movingAll || movingNode);
}

void NvCvAngle::moveObjectBy(const QPoint& delta)
{
    setPoints(vertex + delta, ep1 + delta, ep2 + delta);
    // The flag stays set until the next accepted press clears it.
    nodesChanged = true;
}
