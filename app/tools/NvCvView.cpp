/*
 * Draws a view as a labelled rectangle and lets the pointer move or resize it. mousePressEvent()
 * sorts the hit into corner, edge or interior and records it in theDragMode and theGrabPos;
 * mouseMoveEvent() reads both and either shifts the rectangle or hands the point to resizeTo().
 * Geometry changes end in setRect(), which carries the label along. The hit tests rest on
 * linesIntersect(), done in integers, and adjustScale() adapts the label, corner marks and hit
 * tolerance to the zoom.
 */
#include "NvCvView.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "NvCvEditor.h"

namespace {
const int kLabelPointSize = 8;
const int kCornerSize = 10;
const int kMinWidth = 128;
// Applies to right() - left(); QRect::width() is one more, since both borders belong to the
// rectangle. The minimum width is itself a multiple of the step, so rounding down cannot fall
// below it.
const int kWidthStep = 32;
const int kMinHeight = 64;
const double kDegreesPerRadian = 57.295779513260925;

// Wide enough for the products of any two int coordinates' terms (the crossing point's numerators
// reach about 2^95).
__extension__ typedef __int128 Wide;

bool sameSigns(Wide a, Wide b)
{
    // Zero counts as positive here, so callers must test for zero first.
    return (a < 0) == (b < 0);
}

// The quotient rounded half away from zero.
Wide roundedQuotient(Wide numerator, Wide denominator)
{
    // Integer division drops the fraction, so half the divisor is first added away from zero: 7 /
    // 2 becomes 8 / 2 = 4, and -7 / 2 becomes -8 / 2 = -4.
    const Wide offset = (denominator < 0 ? -denominator : denominator) / 2;
    return (numerator < 0 ? numerator - offset : numerator + offset) / denominator;
}
} // namespace

NvCvView::NvCvView(NvCvManipulator* tool, QGraphicsScene* canvas, const QString& name, NvCvEditor* view)
    : NvCvObject(tool, canvas, name, view), theRect(QPoint(0, 0), QPoint(0, 0)), theNodesChanged(false), theDragMode(0),
      theLabelFont(QStringLiteral("MS Shell Dlg"), kLabelPointSize), theCornerSize(kCornerSize),
      theSelSize(kDefaultSelSize)
{
    updateLabel();
}

void NvCvView::setRect(const QPoint& topLeft, const QPoint& bottomRight)
{
    // The scene has to hear of the change while the old bounds still hold, so this comes before
    // theRect is assigned. The corners are stored as given, without being put in order.
    prepareGeometryChange();
    theRect = QRect(topLeft, bottomRight);
    theLabelRect.moveCenter(QPoint(theRect.left() + (theRect.right() - theRect.left() + 1) / 2, theRect.top()));
    // Must follow moveCenter(), which also moves the label vertically.
    theLabelRect.moveBottom(theRect.top());
    update();
}

// The name "A" with the value "5" gives " A <5> ". The outer blanks pad the text inside its filled
// box.
QString NvCvView::labelText() const
{
    QString text = QLatin1Char(' ') + name + QLatin1Char(' ');
    if (!displayValue.isEmpty())
        text += QLatin1Char('<') + displayValue + QLatin1String("> ");
    return text;
}

void NvCvView::updateLabel()
{
    prepareGeometryChange();
    // Measured for the viewport, so that the box suits the resolution the text is painted at.
    const QFontMetrics metrics(theLabelFont, editor ? editor->viewport() : nullptr);
    theLabelRect = metrics.boundingRect(theLabelRect, Qt::AlignHCenter | Qt::AlignBottom, labelText());
    theLabelRect.moveCenter(QPoint(theRect.left() + (theRect.right() - theRect.left() + 1) / 2, theRect.top()));
    theLabelRect.moveBottom(theRect.top() - 2);
    update();
}

QPolygon NvCvView::areaPoints() const
{
    // Room for the label and a small margin. With the view's top at 100 and a label spanning 14,
    // this is 83, while updateLabel() puts the label from 84 to 98.
    const int top = theRect.top() - (theLabelRect.bottom() - theLabelRect.top()) - 3;
    // A label wider than the view (a long name, or a font grown for a small zoom) stays inside the
    // repainted area.
    const int left = qMin(theRect.left() - 2, theLabelRect.left());
    const int right = qMax(theRect.right() + 2, theLabelRect.right());
    return QPolygon({QPoint(left, top), QPoint(left, theRect.bottom() + 2), QPoint(right, theRect.bottom() + 2),
                     QPoint(right, top)});
}

void NvCvView::drawShape(QPainter& painter)
{
    painter.save();
    const bool marked = isSelected() || active;
    const QPen pen = marked ? highlightPen : normalPen;
    painter.setPen(pen);
    painter.setFont(theLabelFont);
    const int x1 = theRect.left(), y1 = theRect.top(), x2 = theRect.right(), y2 = theRect.bottom();
    painter.drawRect(theRect);
    painter.drawRoundedRect(QRect(x1, y1, x2 - x1 + 1, y2 - y1 + 1), 25, 25, Qt::RelativeSize);

    // Two strokes per corner, just inside the frame. isPointOnCorner() uses the same
    // theCornerSize, so the part that can be grabbed matches the marks.
    if (marked) {
        const int c = theCornerSize;
        painter.drawLine(x1 + 1, y1 + 1, x1 + c, y1 + 1);
        painter.drawLine(x1 + 1, y1 + 1, x1 + 1, y1 + c);
        painter.drawLine(x2 - 1, y1 + 1, x2 - c, y1 + 1);
        painter.drawLine(x2 - 1, y1 + 1, x2 - 1, y1 + c);
        painter.drawLine(x1 + 1, y2 - 1, x1 + c, y2 - 1);
        painter.drawLine(x1 + 1, y2 - 1, x1 + 1, y2 - c);
        painter.drawLine(x2 - 1, y2 - 1, x2 - c, y2 - 1);
        painter.drawLine(x2 - 1, y2 - 1, x2 - 1, y2 - c);
    }

    // Set after the frame is drawn; a solid brush before that would fill the view and hide the
    // image.
    painter.setBrush(QBrush(pen.color(), Qt::SolidPattern));
    painter.drawRect(theLabelRect);
    painter.setPen(labelPen);
    painter.drawText(theLabelRect, Qt::AlignCenter, labelText());
    painter.restore();
}

void NvCvView::adjustScale(const QTransform& matrix)
{
    // A zero, negative or non-finite scale would spoil the divisions below, so the previous sizes
    // stay.
    const double scale = matrix.m11();
    if (!std::isfinite(scale) || scale <= 0.0)
        return;
    prepareGeometryChange();
    // Keeps the highlight two screen pixels wide at any zoom.
    highlightPen.setWidthF(2.0 / scale);
    if (scale >= 1.0) {
        theCornerSize = kCornerSize;
        theLabelFont.setPointSize(kLabelPointSize);
        theSelSize = kDefaultSelSize;
    } else {
        // At scale 0.5 the corner marks grow from 10 to 20 and the font from 8 to 16 points, so
        // they look unchanged on the screen. From scale 1 upwards they keep their base sizes and
        // grow with the image.
        theCornerSize = int(kCornerSize / scale);
        theLabelFont.setPointSize(int(kLabelPointSize / scale));
        theSelSize = int(kDefaultSelSize / scale);
    }
    update();
    // Comes last because it measures the text with the new font.
    updateLabel();
}

bool NvCvView::isPointOnObject(const QPoint& point, int&, int)
{
    return theRect.contains(point);
}

bool NvCvView::isRectContainsObject(const QRect& rect)
{
    return rect.contains(theRect);
}

// Each segment's line is written as a * x + b * y + c = 0, and the other segment's ends are put
// into it. Two non-zero values of the same sign mean both ends lie on one side, so there is no
// crossing; zero means an end touches the line and counts as a hit. The diagonals (0, 0)-(4, 4)
// and (0, 4)-(4, 0) give -16 and 16, then 16 and -16, and cross at -64 / -32 = 2 in both
// coordinates.
bool NvCvView::linesIntersect(QPoint p1, QPoint p2, QPoint p3, QPoint p4, QPoint& at)
{
    const Wide x1 = p1.x(), y1 = p1.y(), x2 = p2.x(), y2 = p2.y();
    const Wide x3 = p3.x(), y3 = p3.y(), x4 = p4.x(), y4 = p4.y();

    const Wide a1 = y2 - y1, b1 = x1 - x2, c1 = x2 * y1 - x1 * y2;
    const Wide r3 = a1 * x3 + b1 * y3 + c1, r4 = a1 * x4 + b1 * y4 + c1;
    if (r3 != 0 && r4 != 0 && sameSigns(r3, r4))
        return false;

    const Wide a2 = y4 - y3, b2 = x3 - x4, c2 = x4 * y3 - x3 * y4;
    const Wide r1 = a2 * x1 + b2 * y1 + c2, r2 = a2 * x2 + b2 * y2 + c2;
    if (r1 != 0 && r2 != 0 && sameSigns(r1, r2))
        return false;

    // Parallel lines apart from each other were refused above, so zero is left for points on one
    // line or a segment without length. There is no single crossing point then, and "at" keeps the
    // caller's value.
    const Wide denominator = a1 * b2 - a2 * b1;
    if (denominator == 0)
        return true;
    at = QPoint(int(roundedQuotient(b1 * c2 - b2 * c1, denominator)),
                int(roundedQuotient(a2 * c1 - a1 * c2, denominator)));
    return true;
}

namespace {
// The tolerance square around a point and its two diagonals.
struct HitSquare
{
    // Size 8 around (50, 50) spans (46, 46) to (53, 53).
    HitSquare(const QPoint& point, int size)
        : topLeft(point.x() - size / 2, point.y() - size / 2), bottomRight(topLeft + QPoint(size - 1, size - 1)),
          topRight(bottomRight.x(), topLeft.y()), bottomLeft(topLeft.x(), bottomRight.y())
    {
    }
    bool crossesMain(const QPoint& a, const QPoint& b) const
    {
        QPoint at;
        return NvCvView::linesIntersect(a, b, topLeft, bottomRight, at);
    }
    bool crossesAnti(const QPoint& a, const QPoint& b) const
    {
        QPoint at;
        return NvCvView::linesIntersect(a, b, topRight, bottomLeft, at);
    }

    // Keep this order: members are initialised as declared, and each later corner is computed from
    // the earlier ones.
    QPoint topLeft;
    QPoint bottomRight;
    QPoint topRight;
    QPoint bottomLeft;
};
} // namespace

bool NvCvView::isPointOnCorner(const QPoint& point, QPoint& corner, int size) const
{
    const HitSquare square(point, size);
    const int x1 = theRect.left(), y1 = theRect.top(), x2 = theRect.right(), y2 = theRect.bottom();
    const int c = theCornerSize;
    // Each corner: the segment down (or up) the vertical edge, then the one along the horizontal edge.
    const struct
    {
        QPoint corner;
        QPoint vertical;
        QPoint horizontal;
    } corners[] = {{QPoint(x1, y1), QPoint(x1, y1 + c), QPoint(x1 + c, y1)},
                   {QPoint(x2, y1), QPoint(x2, y1 + c), QPoint(x2 - c, y1)},
                   {QPoint(x1, y2), QPoint(x1, y2 - c), QPoint(x1 + c, y2)},
                   {QPoint(x2, y2), QPoint(x2, y2 - c), QPoint(x2 - c, y2)}};
    // The first match wins, which matters when a small view brings its corners close together.
    // With a corner at (100, 100), marks of 10 and size 8, the point (102, 105) gives a square
    // from (98, 101) to (105, 108), whose diagonal meets the vertical mark at (100, 103).
    for (const auto& candidate : corners) {
        if (square.crossesMain(candidate.corner, candidate.vertical) ||
            square.crossesAnti(candidate.corner, candidate.horizontal)) {
            corner = candidate.corner;
            return true;
        }
    }
    return false;
}

bool NvCvView::isPointOnEdge(const QPoint& point, int& edge, int size) const
{
    const HitSquare square(point, size);
    const int x1 = theRect.left(), y1 = theRect.top(), x2 = theRect.right(), y2 = theRect.bottom();
    const struct
    {
        QPoint from;
        QPoint to;
        int bit;
    } edges[] = {{QPoint(x1, y1), QPoint(x1, y2), DRAG_LEFT},
                 {QPoint(x2, y1), QPoint(x2, y2), DRAG_RIGHT},
                 {QPoint(x1, y1), QPoint(x2, y1), DRAG_TOP},
                 {QPoint(x1, y2), QPoint(x2, y2), DRAG_BOTTOM}};
    // Covers the whole side, corners included, so mousePressEvent() has to try isPointOnCorner()
    // first. "edge" is written just on a hit.
    for (const auto& candidate : edges) {
        if (square.crossesMain(candidate.from, candidate.to) || square.crossesAnti(candidate.from, candidate.to)) {
            edge = candidate.bit;
            return true;
        }
    }
    return false;
}

void NvCvView::mousePressEvent(QMouseEvent* event, QPoint& point)
{
    // The event stays ignored unless the press hits something, so a press on a hidden view or
    // outside the rectangle starts no drag here.
    event->ignore();
    if (!isVisible())
        return;
    const int x1 = theRect.left(), y1 = theRect.top(), x2 = theRect.right(), y2 = theRect.bottom();
    const int middleX = (x1 + x2) / 2, middleY = (y1 + y2) / 2;
    QPoint corner;
    int edge = 0;
    int unused = 0;
    if (isPointOnCorner(point, corner, theSelSize)) {
        // If both sides coincide, the corner counts as left or top. For a view from (100, 100) to
        // (260, 200), the corner (260, 100) gives DRAG_RIGHT with DRAG_TOP and the grab point
        // (100, 200).
        const bool right = corner.x() == x2 && corner.x() != x1;
        const bool bottom = corner.y() == y2 && corner.y() != y1;
        theDragMode = (right ? DRAG_RIGHT : DRAG_LEFT) | (bottom ? DRAG_BOTTOM : DRAG_TOP);
        // When resizing, theGrabPos is the opposite corner or the middle of the opposite side, and
        // stays fixed during the drag. When moving, it is the pointer's last position.
        theGrabPos = QPoint(right ? x1 : x2, bottom ? y1 : y2);
    } else if (isPointOnEdge(point, edge, theSelSize)) {
        theDragMode = edge;
        switch (edge) {
        case DRAG_RIGHT:
            theGrabPos = QPoint(x1, middleY);
            break;
        case DRAG_LEFT:
            theGrabPos = QPoint(x2, middleY);
            break;
        case DRAG_BOTTOM:
            theGrabPos = QPoint(middleX, y1);
            break;
        default:
            theGrabPos = QPoint(middleX, y2);
            break;
        }
    } else if (isPointOnObject(point, unused, 0)) {
        theDragMode = 0;
        theGrabPos = point;
    } else {
        return;
    }
    theNodesChanged = false;
    event->accept();
}

void NvCvView::constrainToAxes(QPoint& point) const
{
    const int dx = point.x() - theGrabPos.x();
    const int dy = point.y() - theGrabPos.y();
    // Without a distance the division below would be 0 / 0.
    if (dx == 0 && dy == 0)
        return;
    // asin() gives -90 to 90 degrees and loses the sign of dx, so the branches below look at dx
    // where they need it. Steep angles snap to the vertical, flat ones to the horizontal, the rest
    // to a diagonal that takes the longer distance for both axes. From the grab point (0, 0), the
    // point (200, 120) lies at about 31 degrees and becomes (200, 200).
    const double angle = std::asin(dy / std::hypot(double(dx), double(dy))) * kDegreesPerRadian;
    if (angle > 72.0 || angle < -72.0) {
        point.setX(theGrabPos.x());
    } else if (angle > -18.0 && angle < 18.0) {
        point.setY(theGrabPos.y());
    } else if (angle >= 45.0 || angle <= -45.0) {
        point.setX(dx > 0 ? theGrabPos.x() + std::abs(dy) : theGrabPos.x() - std::abs(dy));
    } else {
        point.setY(angle > 0.0 ? theGrabPos.y() + std::abs(dx) : theGrabPos.y() - std::abs(dx));
    }
}

// Moves the dragged sides and leaves the opposite ones in place. With the left side at 100, a
// pointer at 275 gives 175 / 32 = 5 steps and a right side at 260; at 220 the distance is 120,
// under the minimum, and the side stays where it was. A pointer beyond the opposite side gives a
// negative distance, so the rectangle cannot turn over. The height has a minimum but no step.
void NvCvView::resizeTo(const QPoint& point)
{
    int x1 = theRect.left(), y1 = theRect.top(), x2 = theRect.right(), y2 = theRect.bottom();
    if ((theDragMode & DRAG_RIGHT) && point.x() - x1 >= kMinWidth)
        x2 = x1 + kWidthStep * ((point.x() - x1) / kWidthStep);
    else if ((theDragMode & DRAG_LEFT) && x2 - point.x() >= kMinWidth)
        x1 = x2 - kWidthStep * ((x2 - point.x()) / kWidthStep);
    if ((theDragMode & DRAG_BOTTOM) && point.y() - y1 >= kMinHeight)
        y2 = point.y();
    else if ((theDragMode & DRAG_TOP) && y2 - point.y() >= kMinHeight)
        y1 = point.y();
    setRect(QPoint(x1, y1), QPoint(x2, y2));
}

void NvCvView::mouseMoveEvent(QMouseEvent* event, QPoint& point)
{
    if (theDragMode == 0) {
        const QPoint delta = point - theGrabPos;
        setRect(theRect.topLeft() + delta, theRect.bottomRight() + delta);
        // The next move is measured from here; otherwise the distance already covered would be
        // added again.
        theGrabPos = point;
    } else {
        if (event->modifiers() & Qt::ShiftModifier)
            constrainToAxes(point);
        resizeTo(point);
    }
    // Set on each move, even if resizeTo() kept the old size; a press clears it, so a plain click
    // leaves it false.
    theNodesChanged = true;
    event->accept();
}

void NvCvView::mouseReleaseEvent(QMouseEvent* event, QPoint&)
{
    // The last move has already set the final rectangle.
    event->accept();
}

void NvCvView::moveObjectBy(const QPoint& delta)
{
    // Both corners get the same shift, so the size is kept, and the move is flagged just as a drag
    // is.
    setRect(theRect.topLeft() + delta, theRect.bottomRight() + delta);
    theNodesChanged = true;
}
