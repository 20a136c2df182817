/*
 * Works out an arrow's shape from its label box, anchor and tip, then paints, hit-tests and drags
 * it. setEndPoint is the hub: it picks where the shaft leaves the box and computes the two head
 * vectors, so placing, measuring and moving all lead to it. Font and head sizes exist as nominal
 * values and as values enlarged for the zoom, which adjustScale derives. A press decides between
 * dragging the tip and dragging the whole item, and the moves after it follow that decision.
 */
#include "NvCvArrow.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTransform>

#include <cmath>

#include "NvCvEditor.h"
#include "NvCvItemGeometry.h"

namespace {
const double kDefaultHeadLength = 10.0;
const int kDefaultFontSize = NvCvObject::kDefaultFntSize + 2;
const int kLabelFlags = Qt::AlignLeft | Qt::AlignBottom;
const QString kEmptyText = QStringLiteral("    ");

QPoint truncated(const QPointF& point)
{
    return QPoint(int(point.x()), int(point.y()));
}

// A 64-bit quotient rounded to the nearest integer, halves away from zero.
qint64 roundedQuotient(qint64 numerator, qint64 denominator)
{
    // Half the denominator's magnitude is added in the numerator's own direction before the
    // truncating division: 7 / 2 becomes 8 / 2 = 4, and -7 / 2 becomes -8 / 2 = -4. The
    // denominator must not be zero.
    const qint64 half = (denominator < 0 ? -denominator : denominator) / 2;
    return (numerator >= 0 ? numerator + half : numerator - half) / denominator;
}
} // namespace

NvCvArrow::NvCvArrow(NvCvManipulator* tool, QGraphicsScene* canvas, const QString& name, NvCvEditor* view)
    : NvCvObject(tool, canvas, name, view), showMode(SHOW_BOTH), movingAll(false), movingEnd(false),
      labelFont(QStringLiteral("Lucida Grande"), kDefaultFontSize), nominalFontSize(kDefaultFontSize),
      nodesChanged(false), headLength(kDefaultHeadLength), shaftLength(0.0), hitSize(NvCvObject::kDefaultSelSize)
{
}

QFont NvCvArrow::nominalFont() const
{
    QFont font = labelFont;
    font.setPointSize(nominalFontSize);
    return font;
}

// Centres the box by its current size, so set the text first. The closing setEndPoint call moves
// the shaft to the new box while the tip stays.
void NvCvArrow::setStartPoint(const QPoint& point)
{
    prepareGeometryChange();
    labelBox.moveLeft(point.x() - labelBox.width() / 2);
    labelBox.moveBottom(point.y());
    update();
    anchor = point;
    setEndPoint(tip);
}

void NvCvArrow::setEndPoint(const QPoint& point)
{
    prepareGeometryChange();
    tip = point;
    const int halfHeight = labelBox.height() / 2;
    // Above the box the shaft leaves the top edge; beside it, it starts 2 units outside the left
    // or right edge at half height; below or inside the box it starts at the anchor. The top is
    // tested first because a tip above the box passes the later vertical tests too.
    if (tip.y() < labelBox.top())
        shaftBegin = QPoint(anchor.x(), labelBox.top());
    else if (tip.y() < labelBox.bottom() && tip.x() > labelBox.right())
        shaftBegin = QPoint(labelBox.right() + 2, anchor.y() - halfHeight);
    else if (tip.y() < labelBox.bottom() && tip.x() < labelBox.left())
        shaftBegin = QPoint(labelBox.left() - 2, anchor.y() - halfHeight);
    else
        shaftBegin = anchor;
    const double dx = tip.x() - shaftBegin.x();
    const double dy = tip.y() - shaftBegin.y();
    shaftLength = std::hypot(dx, dy);
    if (shaftLength == 0.0) {
        barb1 = barb2 = QPoint(0, 0);
        update();
        return;
    }
    // The shaft vector scaled to the head length. For a shaft pointing right and a head length of
    // 10 it is (10, 0), and the barbs become (9, 3) and (9, -3). With the tip at (100, 50) the
    // head's rear corners are then (91, 47) and (91, 53).
    const QPointF head(dx * headLength / shaftLength, dy * headLength / shaftLength);
    barb1 = truncated(QTransform().rotate(20).map(head));
    barb2 = truncated(QTransform().rotate(-20).map(head));
    update();
}

void NvCvArrow::setText(const QString& newText)
{
    text = newText.isEmpty() ? kEmptyText : newText;
    if (!editor)
        return;
    prepareGeometryChange();
    const QRect measured = QFontMetrics(labelFont).boundingRect(QRect(), kLabelFlags, text);
    // setSize holds the top left corner, so the bottom left one is saved and restored; the label
    // grows up and to the right.
    const QPoint bottomLeft = labelBox.bottomLeft();
    labelBox.setSize(measured.size());
    labelBox.moveBottomLeft(bottomLeft);
    update();
    setEndPoint(tip);
}

void NvCvArrow::setFont(const QFont& font)
{
    // Must be read before either size is overwritten. A nominal 12 shown at 24 for a zoom of 0.5
    // gives a ratio of 2, so a new 10 point font is stored as 10 and drawn at 20.
    const double ratio = labelFont.pointSizeF() / nominalFontSize;
    // A font given in pixels or with a broken size is shown at the default size.
    const double size = font.pointSizeF();
    nominalFontSize = size > 0.0 && std::isfinite(size) ? font.pointSize() : kDefaultFontSize;
    labelFont = font;
    labelFont.setPointSizeF(nominalFontSize * ratio);
    setText(text);
}

void NvCvArrow::setShowMode(int mode)
{
    showMode = mode;
    update();
}

void NvCvArrow::adjustScale(const QTransform& matrix)
{
    const double zoom = matrix.m11();
    // Written as a negation so that NaN is rejected along with zero and negative zooms.
    if (!(zoom > 0.0) || !std::isfinite(zoom))
        return;
    prepareGeometryChange();
    highlightPen.setWidthF(2.0 / zoom);
    if (zoom >= 1.0) {
        headLength = kDefaultHeadLength;
        labelFont.setPointSizeF(nominalFontSize);
        hitSize = NvCvObject::kDefaultSelSize;
    } else {
        // Zoomed out, head, label and grab square keep their size on the screen.
        headLength = kDefaultHeadLength / zoom;
        labelFont.setPointSizeF(nominalFontSize / zoom);
        hitSize = int(NvCvObject::kDefaultSelSize / zoom);
    }
    update();
    // The label has to be measured in the new font, and setText goes on to setEndPoint, which
    // rebuilds the barbs from the new head length.
    setText(text);
}

void NvCvArrow::drawShape(QPainter& painter)
{
    painter.save();
    const QPen& chosen = isSelected() || active ? highlightPen : normalPen;
    painter.setPen(chosen);
    painter.setFont(labelFont);
    if (showMode & SHOW_ARROW) {
        painter.drawLine(shaftBegin, tip);
        painter.setBrush(active ? QBrush(chosen.color()) : QBrush(Qt::white));
        painter.setPen(normalPen);
        painter.drawPolygon(QPolygon({tip - barb1, tip, tip - barb2}), Qt::OddEvenFill);
    }
    if (showMode & SHOW_LABEL)
        painter.drawText(labelBox, kLabelFlags, text);
    painter.restore();
}

// Goes clockwise round the label box and inserts the three points at the tip on the side the shaft
// leaves. The tests mirror those in setEndPoint, so change both together.
QPolygon NvCvArrow::areaPoints() const
{
    const QPoint topLeft = labelBox.topLeft();
    const QPoint topRight = labelBox.topRight();
    const QPoint bottomRight = labelBox.bottomRight();
    const QPoint bottomLeft = labelBox.bottomLeft();
    // Points a head length from the tip, off the shaft on either side, a little ahead of the tip.
    const QPoint side1(tip.x() + barb1.y(), tip.y() - barb1.x());
    const QPoint side2(tip.x() - barb2.y(), tip.y() + barb2.x());
    if (labelBox.contains(tip))
        return QPolygon({topLeft, topRight, bottomRight, bottomLeft});
    if (tip.y() < labelBox.top())
        return QPolygon({topLeft, side1, tip, side2, topRight, bottomRight, bottomLeft});
    if (tip.y() < labelBox.bottom() && tip.x() > labelBox.right())
        return QPolygon({topLeft, topRight, side1, tip, side2, bottomRight, bottomLeft});
    if (tip.y() < labelBox.bottom() && tip.x() < labelBox.left())
        return QPolygon({topLeft, topRight, bottomRight, bottomLeft, side1, tip, side2});
    return QPolygon({topLeft, topRight, bottomRight, side1, tip, side2, bottomLeft});
}

bool NvCvArrow::isPointOnObject(const QPoint& point, int& part, int size)
{
    part = 0;
    if ((showMode & SHOW_ARROW) && NvCvItemGeometry::segmentHitsSquare(shaftBegin, tip, point, size))
        return true;
    // The label's box is hit even while the label is hidden.
    return labelBox.contains(point);
}

bool NvCvArrow::isPointOnArrow(const QPoint& point, QPoint& tipOut, int size) const
{
    if (!NvCvItemGeometry::segmentHitsSquare(tip, tip - barb2, point, size))
        return false;
    tipOut = tip;
    return true;
}

bool NvCvArrow::isRectContainsObject(const QRect& rect)
{
    const bool arrowInside = rect.contains(shaftBegin) && rect.contains(tip);
    if (showMode == SHOW_ARROW)
        return arrowInside;
    const bool labelInside = rect.contains(labelBox);
    if (showMode == SHOW_LABEL)
        return labelInside;
    return arrowInside && labelInside;
}

bool NvCvArrow::linesIntersect(QPoint p1, QPoint p2, QPoint p3, QPoint p4, QPoint& at)
{
    if (!NvCvItemGeometry::linesIntersect(p1, p2, p3, p4))
        return false;
    // Each line is written as a * x + b * y + c = 0 and the two are solved by determinants. For
    // (0, 0)-(3, 3) and (0, 3)-(3, 0) the denominator is -18 and both numerators are -27, so 1.5
    // rounds to (2, 2).
    const qint64 a1 = qint64(p2.y()) - p1.y();
    const qint64 b1 = qint64(p1.x()) - p2.x();
    const qint64 c1 = qint64(p2.x()) * p1.y() - qint64(p1.x()) * p2.y();
    const qint64 a2 = qint64(p4.y()) - p3.y();
    const qint64 b2 = qint64(p3.x()) - p4.x();
    const qint64 c2 = qint64(p4.x()) * p3.y() - qint64(p3.x()) * p4.y();
    const qint64 denominator = a1 * b2 - a2 * b1;
    // Parallel segments that meet still return true, but leave the caller's point as it was.
    if (denominator != 0)
        at = QPoint(int(roundedQuotient(b1 * c2 - b2 * c1, denominator)),
                    int(roundedQuotient(a2 * c1 - a1 * c2, denominator)));
    return true;
}

void NvCvArrow::mousePressEvent(QMouseEvent* event, QPoint& point)
{
    movingAll = false;
    movingEnd = false;
    if (!isVisible()) {
        event->ignore();
        return;
    }
    int part = 0;
    // The head is tried first, because the tip also lies on the shaft and would otherwise start a
    // move of the whole item.
    if ((showMode & SHOW_ARROW) && isPointOnArrow(point, dragOrigin, hitSize)) {
        movingEnd = true;
        dragOrigin = tip;
    } else if (isPointOnObject(point, part, hitSize)) {
        movingAll = true;
        dragOrigin = point;
    } else {
        event->ignore();
        return;
    }
    nodesChanged = false;
    event->accept();
}

void NvCvArrow::mouseMoveEvent(QMouseEvent* event, QPoint& point)
{
    if (movingAll) {
        moveAllBy(point - dragOrigin);
        // Each delta counts from the previous position; without this step earlier movement would
        // be added again.
        dragOrigin = point;
    } else if (movingEnd) {
        setEndPoint(point);
        nodesChanged = true;
    } else {
        return;
    }
    event->accept();
}

void NvCvArrow::mouseReleaseEvent(QMouseEvent* event, QPoint&)
{
    event->setAccepted(movingAll || movingEnd);
}

void NvCvArrow::moveObjectBy(const QPoint& delta)
{
    moveAllBy(delta);
}

void NvCvArrow::moveAllBy(const QPoint& delta)
{
    prepareGeometryChange();
    labelBox.translate(delta);
    shaftBegin += delta;
    update();
    anchor += delta;
    // Box and anchor must have moved by now, since setEndPoint derives the shaft start from them.
    setEndPoint(tip + delta);
    nodesChanged = true;
}
