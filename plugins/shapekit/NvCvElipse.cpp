/*
 * Draws and edits an ellipse or rectangle described by two perpendicular axes, P1-P2 and P3-P4,
 * that cross at a centre point. Moves, end drags and zoom changes go through setAxis(), which
 * derives the other axis, orders the ends, picks the label's place and calls computeHeads().
 * Drawing and hit testing then read the stored ends, lengths and head offsets. During a drag of P3
 * or P4 a flag tells setAxis() that it is being given the second axis; it must be clear at other
 * times.
 */
#include "NvCvElipse.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#include <cmath>

#include "NvCvItemGeometry.h"

using NvCvItemGeometry::roundHalfUp;

namespace {
const double kDefaultHeadLength = 10.0;
const double kDegreesPerRadian = 57.295779513260925;
// Below this length an axis's heads point inward.
const double kShortAxis = 30.0;
const double kMinimumAxis = 10.0;
// Coordinates from stored values are kept well inside the int range, so sums of them stay there.
const double kCoordinateLimit = 1.0e9;

// NaN and infinity become 0, and 3e9 becomes 1e9. Two limited coordinates add up to at most 2e9,
// which still fits in a 32-bit int.
int roundedCoordinate(double value)
{
    return roundHalfUp(qBound(-kCoordinateLimit, std::isfinite(value) ? value : 0.0, kCoordinateLimit));
}

// Cuts toward zero: 7.9 gives 7 and -7.9 gives -7.
int truncated(double value)
{
    return int(qBound(-kCoordinateLimit, std::isfinite(value) ? value : 0.0, kCoordinateLimit));
}

QPoint truncatedPoint(const QPointF& point)
{
    return QPoint(truncated(point.x()), truncated(point.y()));
}

double lengthOf(const QPoint& a, const QPoint& b)
{
    // The first operand is widened before subtracting, so far-apart points cannot overflow int.
    return std::hypot(double(b.x()) - a.x(), double(b.y()) - a.y());
}

// Turns the painter by `degrees` about `centre`, which keeps its place.
void rotateAbout(QPainter& painter, const QPointF& centre, double degrees)
{
    // The painter applies these to a point in reverse order: the centre moves to the origin, the
    // turn happens there, and the centre moves back.
    painter.translate(centre);
    painter.rotate(degrees);
    painter.translate(-centre);
}
} // namespace

NvCvElipse::NvCvElipse(NvCvManipulator* tool, QGraphicsScene* canvas, const QString& name, NvCvEditor* view)
    : NvCvObject(tool, canvas, name, view), shape(SHAPE_ELLIPSE), secondLength(0.0), moving(false), endDragging(false),
      changed(false), headLength(kDefaultHeadLength),
      labelFont(QStringLiteral("Lucida Grande"), NvCvObject::kDefaultFntSize), labelEnd(0), firstLength(0.0),
      secondAxisGiven(false), hitSize(NvCvObject::kDefaultSelSize)
{
    updateLabel();
}

// Values 1 and 2 mean P1 and P2, and 0 means P3. P4 has no value because setAxis() never leaves it
// above P3 for a non-negative length.
const QPoint& NvCvElipse::labelAnchor() const
{
    return labelEnd == 1 ? p1 : labelEnd == 2 ? p2 : p3;
}

// Takes one axis by its ends and the other by its length. With a=(0,0), b=(100,0), otherLength=40
// and the flag clear, the centre is (50,0), the ratio is 0.2, P3 becomes (50,-20) and P4 (50,20).
// An axis shorter than 10 is ignored, and the object keeps its last geometry.
void NvCvElipse::setAxis(const QPoint& a, const QPoint& b, double otherLength)
{
    const double length = lengthOf(a, b);
    if (length < kMinimumAxis)
        return;
    // The scene must be told before the bounds change, or its index would keep the old ones.
    prepareGeometryChange();
    centrePoint =
        QPoint(roundedCoordinate((double(a.x()) + b.x()) * 0.5), roundedCoordinate((double(a.y()) + b.y()) * 0.5));
    const double other = std::isfinite(otherLength) ? otherLength : 0.0;
    const double ratio = other / length * 0.5;
    const QPoint ends[2] = {QPoint(roundedCoordinate(centrePoint.x() + (double(b.y()) - a.y()) * ratio),
                                   roundedCoordinate(centrePoint.y() + (double(a.x()) - b.x()) * ratio)),
                            QPoint(roundedCoordinate(centrePoint.x() - (double(b.y()) - a.y()) * ratio),
                                   roundedCoordinate(centrePoint.y() - (double(a.x()) - b.x()) * ratio))};
    if (!secondAxisGiven) {
        p1 = a;
        p2 = b;
        // The other length is stored as given, not measured from the rounded ends, so repeated
        // moves do not make it drift.
        secondLength = other;
        firstLength = length;
        p3 = ends[0];
        p4 = ends[1];
    } else {
        p3 = a;
        p4 = b;
        secondLength = length;
        firstLength = other;
        p1 = ends[1];
        p2 = ends[0];
    }
    // Keeps P1 left of P2. Swapping both pairs together also keeps P3 as the upper end: for
    // a=(100,0), b=(0,0) and length 40, P3 is first (50,20) and ends up as (50,-20). axisAngle()
    // and the head directions rely on this order.
    if (p2.x() < p1.x()) {
        std::swap(p1, p2);
        std::swap(p3, p4);
    }
    // The label sits on the topmost end; ties keep the earlier one.
    labelEnd = 0;
    int smallest = 100000;
    if (p1.y() <= 99999) {
        labelEnd = 1;
        smallest = p1.y();
    }
    if (p2.y() < smallest) {
        labelEnd = 2;
        smallest = p2.y();
    }
    if (p3.y() < smallest)
        labelEnd = 0;
    // moveCenter() sets both directions and moveBottom() then corrects the vertical one, so the
    // order matters: the box ends up centred over the end, with its bottom edge at that height.
    labelBox.moveCenter(labelAnchor());
    labelBox.moveBottom(labelAnchor().y());
    computeHeads();
    update();
}

// Stores the barbs as offsets from the tips, turned 20 degrees either way from the axis. For a
// level first axis and a head length of 10 the first pair is (9,3) and (9,-3). A quarter turn
// gives (-3,9) and (3,9) for the second axis. Users add them at P1 and P3 and subtract them at P2
// and P4.
void NvCvElipse::computeHeads()
{
    const double dx = double(p2.x()) - p1.x();
    const double dy = double(p2.y()) - p1.y();
    const double length = std::hypot(dx, dy);
    // P1 and P2 coincide when the first axis was given a length of 0; returning here avoids
    // dividing by it.
    if (length == 0.0) {
        barbs[0] = barbs[1] = QPoint(0, 0);
        return;
    }
    const QPointF along(dx * headLength / length, dy * headLength / length);
    const QPointF u = QTransform().rotate(20).map(along);
    const QPointF w = QTransform().rotate(-20).map(along);
    barbs[0] = truncatedPoint(u);
    barbs[1] = truncatedPoint(w);
    barbs[2] = truncatedPoint(QPointF(-u.y(), u.x()));
    barbs[3] = truncatedPoint(QPointF(-w.y(), w.x()));
    if (length < kShortAxis) {
        barbs[0] = -barbs[0];
        barbs[1] = -barbs[1];
    }
    if (secondLength < kShortAxis) {
        barbs[2] = -barbs[2];
        barbs[3] = -barbs[3];
    }
}

// Measures the text again, which setAxis() does not do, so this has to follow a change of the text
// or the font.
void NvCvElipse::updateLabel()
{
    prepareGeometryChange();
    label = NvCvItemGeometry::labelText(name, displayValue);
    labelBox = QFontMetrics(labelFont).boundingRect(label);
    labelBox.moveCenter(labelAnchor());
    labelBox.moveBottom(labelAnchor().y() - 2);
    update();
}

void NvCvElipse::adjustScale(const QTransform& matrix)
{
    const double zoom = matrix.m11();
    // Written as a negated comparison so that NaN is refused along with zero and negative zooms.
    if (!(zoom > 0.0) || !std::isfinite(zoom))
        return;
    prepareGeometryChange();
    // Divided by the zoom, the highlight stays 2 pixels wide on the screen: at zoom 0.5 it is 4
    // units, at zoom 2 it is 1.
    highlightPen.setWidthF(2.0 / zoom);
    if (zoom >= 1.0) {
        headLength = kDefaultHeadLength;
        hitSize = NvCvObject::kDefaultSelSize;
        labelFont.setPointSizeF(NvCvObject::kDefaultFntSize);
    } else {
        // Zoomed out, heads, label and grab square keep their size on the screen.
        headLength = kDefaultHeadLength / zoom;
        hitSize = int(NvCvObject::kDefaultSelSize / zoom);
        labelFont.setPointSizeF(NvCvObject::kDefaultFntSize / zoom);
    }
    update();
    // The second-axis flag is clear outside an end drag, so P1-P2 is taken as the first axis.
    const bool given = secondAxisGiven;
    secondAxisGiven = false;
    // The ends stay put; the call is made to rebuild the heads for the new head length.
    setAxis(p1, p2, secondLength);
    secondAxisGiven = given;
    updateLabel();
}

// Gives degrees from -90 to 90. For an upright first axis the slope is undefined, so the side on
// which P3 lies decides the sign. This keeps the turned box's downward direction running from P3
// to P4.
double NvCvElipse::axisAngle() const
{
    if (p2.x() != p1.x())
        return std::atan((double(p2.y()) - p1.y()) / (double(p2.x()) - p1.x())) * kDegreesPerRadian;
    return p3.x() < p4.x() ? -90.0 : 90.0;
}

void NvCvElipse::drawShape(QPainter& painter)
{
    painter.save();
    const QPen& chosen = isSelected() || active ? highlightPen : normalPen;
    painter.setFont(labelFont);
    painter.setPen(chosen);
    const double theta = axisAngle();

    painter.save();
    // This is the corner shared by the sides through P1 and P3. With P1=(0,0), P3=(50,-20) and
    // centre (50,0) it is (0,-20), and a 100 by 40 box from there spans both axes.
    const QPoint corner = p1 + p3 - centrePoint;
    rotateAbout(painter, corner, theta);
    const QRect box(corner, QSize(truncated(firstLength), truncated(secondLength)));
    if (shape == SHAPE_ELLIPSE)
        painter.drawEllipse(box);
    else if (shape == SHAPE_RECTANGLE)
        painter.drawRect(box);
    // The heads use unturned coordinates, so the rotation has to be undone before they are drawn.
    painter.restore();

    painter.setPen(normalPen);
    const QBrush brush(chosen.color());
    if (active) {
        painter.setBrush(brush);
        painter.drawPolygon(QPolygon({p1 + barbs[0], p1, p1 + barbs[1]}), Qt::OddEvenFill);
        painter.drawPolygon(QPolygon({p2 - barbs[0], p2, p2 - barbs[1]}), Qt::OddEvenFill);
        painter.drawPolygon(QPolygon({p3 + barbs[2], p3, p3 + barbs[3]}), Qt::OddEvenFill);
        painter.drawPolygon(QPolygon({p4 - barbs[2], p4, p4 - barbs[3]}), Qt::OddEvenFill);
    }

    // The label runs along the other axis than the one whose end carries it.
    painter.save();
    const double labelAngle = labelEnd == 1 ? theta - 90.0 : labelEnd == 2 ? theta + 90.0 : theta;
    rotateAbout(painter, QPoint((labelBox.left() + labelBox.right()) / 2, (labelBox.top() + labelBox.bottom()) / 2),
                labelAngle);
    painter.setBrush(brush);
    painter.drawRect(labelBox);
    painter.setPen(labelPen);
    painter.drawText(labelBox, Qt::AlignCenter, label);
    painter.restore();
    painter.restore();
}

// Returns the corners of a turned rectangle around the shape, with room for the heads plus 6
// units. With P1=(0,0), P2=(100,0), P3=(50,-20), head length 10 and a short label, the first
// corner is (-16,-36) and the opposite one (116,36).
QPolygon NvCvElipse::areaPoints() const
{
    // In doubles: with ends far out, the sums below leave the int range.
    const QPointF ctr = centrePoint;
    const QPointF a1 = p1;
    const QPointF a2 = p2;
    const QPointF a3 = p3;
    const QPointF a4 = p4;
    const QPointF d1 = a2 - a1;
    const double length1 = std::hypot(d1.x(), d1.y());
    const double k = length1 == 0.0 ? 0.0 : (headLength + 6.0) / length1;
    const QPointF m0(roundedCoordinate(k * d1.x()), roundedCoordinate(k * d1.y()));
    const QPointF n0(-m0.y(), m0.x());
    // The axis chosen here must match the label angle in drawShape(): along the first axis for a
    // label at P3, otherwise along the second.
    const QPointF d = labelEnd == 0 ? d1 : a4 - a3;
    const double labelAxis = std::hypot(d.x(), d.y());
    const double labelWidth = labelBox.width();
    const QPointF laid = labelAxis == 0.0 ? QPointF(0, 0)
                                          : QPointF(roundedCoordinate(d.x() * labelWidth / labelAxis),
                                                    roundedCoordinate(d.y() * labelWidth / labelAxis));
    const QPointF half(roundHalfUp(laid.x() * 0.5), roundHalfUp(laid.y() * 0.5));
    const QPointF e1 = d1 + 2 * m0;
    const QPointF e2 = (a4 - a3) + 2 * n0;
    const double labelSquare = QPointF::dotProduct(laid, laid);
    QPointF m = m0;
    QPointF n = n0;
    // A label wider than an extended axis stretches the area beyond that axis's ends.
    if (QPointF::dotProduct(e1, e1) < labelSquare)
        m = half - (a1 - m0 - ctr);
    if (QPointF::dotProduct(e2, e2) < labelSquare)
        n = half - (a3 - n0 - ctr);
    const auto corner = [](const QPointF& point) {
        return QPoint(roundedCoordinate(point.x()), roundedCoordinate(point.y()));
    };
    return QPolygon({corner((a1 - m) + (a3 - n) - ctr), corner((a1 - m) + (a4 + n) - ctr),
                     corner((a2 + m) + (a4 + n) - ctr), corner((a2 + m) + (a3 - n) - ctr)});
}

// Turns the point back about P1 so that the first axis lies along x from 0, then tests an upright
// region. For axes of 100 and 40 that region starts at (0,-20), so a local point (50,10) is
// inside. The last two parameters are not used.
bool NvCvElipse::isPointOnObject(const QPoint& point, int&, int)
{
    double theta = axisAngle();
    if (p2.x() == p1.x())
        theta = p1.y() < p2.y() ? 90.0 : -90.0;
    const QPointF turned = QTransform().rotate(-theta).map(QPointF(point - p1));
    const QPoint local(roundHalfUp(turned.x()), roundHalfUp(turned.y()));
    const QRegion region(0, -roundHalfUp(secondLength * 0.5), truncated(firstLength), truncated(secondLength),
                         shape == SHAPE_ELLIPSE ? QRegion::Ellipse : QRegion::Rectangle);
    return region.contains(local);
}

// Tests the barbs of the four heads against the diagonals of a square around the point. The first
// head hit wins in the order P1 to P4, and `end` is written on a hit alone. It receives the exact
// tip, which lets mousePressEvent() identify it by comparison.
bool NvCvElipse::isPointOnArrow(const QPoint& point, QPoint& end, int size) const
{
    const QRect square = NvCvItemGeometry::hitSquare(point, size);
    const QPoint diagonal1[2] = {square.topLeft(), square.bottomRight()};
    const QPoint diagonal2[2] = {square.bottomLeft(), square.topRight()};
    const struct
    {
        QPoint end;
        QPoint barb1;
        QPoint barb2;
    } heads[4] = {{p1, p1 + barbs[0], p1 + barbs[1]},
                  {p2, p2 - barbs[0], p2 - barbs[1]},
                  {p3, p3 + barbs[2], p3 + barbs[3]},
                  {p4, p4 - barbs[2], p4 - barbs[3]}};
    for (const auto& head : heads) {
        if (NvCvItemGeometry::linesIntersect(head.end, head.barb1, diagonal1[0], diagonal1[1]) ||
            NvCvItemGeometry::linesIntersect(head.end, head.barb2, diagonal2[0], diagonal2[1])) {
            end = head.end;
            return true;
        }
    }
    return false;
}

bool NvCvElipse::isRectContainsObject(const QRect& rect)
{
    return rect.contains(p1) && rect.contains(p2) && rect.contains(p3) && rect.contains(p4);
}

void NvCvElipse::mousePressEvent(QMouseEvent* event, QPoint& point)
{
    moving = false;
    endDragging = false;
    secondAxisGiven = false;
    if (!isVisible()) {
        event->ignore();
        return;
    }
    QPoint end;
    int part = 0;
    // Heads are tested before the body because they lie partly inside it, and a press there should
    // resize rather than move.
    if (isPointOnArrow(point, end, hitSize)) {
        if (end == p1 || end == p2) {
            // The anchor is the opposite end, kept as a position. setAxis() may swap P1 and P2
            // when the pointer crosses over, and the drag still turns about the same place.
            dragAnchor = end == p1 ? p2 : p1;
        } else {
            dragAnchor = end == p3 ? p4 : p3;
            // With the flag set the length given to setAxis is that of the first axis, which stays.
            secondLength = firstLength;
            secondAxisGiven = true;
        }
        endDragging = true;
        changed = false;
        setAxis(dragAnchor, end, secondLength);
    } else if (isPointOnObject(point, part, hitSize)) {
        moving = true;
        changed = false;
        dragAnchor = point;
    } else {
        event->ignore();
        return;
    }
    event->accept();
}

void NvCvElipse::mouseMoveEvent(QMouseEvent* event, QPoint& point)
{
    if (moving) {
        const QPoint delta = point - dragAnchor;
        // Shifting both ends by the step since the last event keeps the length, and the anchor
        // then advances to the pointer.
        setAxis(p1 + delta, p2 + delta, secondLength);
        changed = true;
        dragAnchor = point;
        event->accept();
        return;
    }
    if (!endDragging)
        return;
    // `point` is a reference, so the caller sees the constrained position too.
    if (event->modifiers() & Qt::ShiftModifier)
        point = NvCvItemGeometry::constrainToAxes(dragAnchor, point);
    // With Alt both axes are equal: a circle or a square.
    const double other = event->modifiers() & Qt::AltModifier ? lengthOf(dragAnchor, point)
                         : secondAxisGiven                    ? firstLength
                                                              : secondLength;
    setAxis(dragAnchor, point, other);
    changed = true;
    event->accept();
}

void NvCvElipse::mouseReleaseEvent(QMouseEvent* event, QPoint&)
{
    // Later moves and zoom changes pass P1-P2 to setAxis(), which would store it as the second
    // axis if the flag stayed set.
    secondAxisGiven = false;
    event->accept();
}

// Relies on the flag being clear. P3 and P4 are derived again from the shifted first axis and the
// stored second length.
void NvCvElipse::moveObjectBy(const QPoint& delta)
{
    setAxis(p1 + delta, p2 + delta, secondLength);
    changed = true;
}
