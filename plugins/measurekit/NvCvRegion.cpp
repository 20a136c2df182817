/*
 * Draws a Bezier outline with its label box and handles the pointer actions on it. The points come
 * in threes per node: incoming handle at 3i, node at 3i + 1, outgoing handle at 3i + 2, with
 * nodeStates indexed by node. Mouse moves pass through the Shift constraint before the base class
 * applies them, and updateLabel must have set labelRect before drawOutline paints it.
 */
#include "NvCvRegion.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdlib>

namespace {
const double kDegreesPerRadian = 57.295779513260925;
// The label box's centre lies this far above the first node.
const int kLabelRise = 15;
} // namespace

NvCvRegion::NvCvRegion(NvCvManipulator* tool, QGraphicsScene* canvas, const QString& name, NvCvEditor* view)
    : NvCvBezierOutline(tool, canvas, name, view)
{
    labelFont = QFont(QStringLiteral("Lucida Grande"), kDefaultFntSize);
    basePointSize = labelFont.pointSize();
}

bool NvCvRegion::isRectContainsObject(const QRect& rect)
{
    const QRect area = rect.normalized();
    for (qsizetype i = 1; i < points.size(); i += 2) {
        if (!area.contains(points.at(i)))
            return false;
    }
    return true;
}

QPoint NvCvRegion::snapToNode(const QPoint& node, const QPoint& pointer)
{
    const int dx = pointer.x() - node.x(), dy = pointer.y() - node.y();
    // With both differences zero, the division below would be 0 / 0.
    if (dx == 0 && dy == 0)
        return pointer;
    const double angle = std::fabs(std::asin(dy / std::hypot(double(dx), double(dy))) * kDegreesPerRadian);
    QPoint snapped = pointer;
    // The diagonal band runs from 18 to 72 degrees and follows the larger difference. From node
    // (0, 0), pointer (10, 2) lies at about 11 degrees and gives (10, 0); (10, 8) lies at about 39
    // and gives (10, 10).
    if (angle < 18.0)
        snapped.setY(node.y());
    else if (angle > 72.0)
        snapped.setX(node.x());
    else if (angle >= 45.0)
        snapped.setX(dx > 0 ? node.x() + std::abs(dy) : node.x() - std::abs(dy));
    else
        snapped.setY(dy > 0 ? node.y() + std::abs(dx) : node.y() - std::abs(dx));
    return snapped;
}

void NvCvRegion::mouseMoveEvent(QMouseEvent* event, QPoint& pos)
{
    // The constraint needs a valid current node. As pos is a reference, the caller sees the
    // snapped position too.
    if (isVisible() && (event->modifiers() & Qt::ShiftModifier) && currentNode >= 0 && currentNode < nodeCount()) {
        const NvNodeState::Dragged dragged = nodeStates.at(currentNode).dragged;
        if (dragged == NvNodeState::LeftCtrlDragged || dragged == NvNodeState::RightCtrlDragged)
            pos = snapToNode(points.at(3 * currentNode + 1), pos);
    }
    NvCvBezierOutline::mouseMoveEvent(event, pos);
}

void NvCvRegion::moveObjectBy(const QPoint& delta)
{
    movePoints(delta);
}

void NvCvRegion::moveWithoutCurrentNode(QMouseEvent* event, const QPoint& delta)
{
    movePoints(delta);
    event->accept();
}

void NvCvRegion::selectNodes(const QPoint& corner, const QSize& size)
{
    if (!nodesShown)
        return;
    // Normalizing lets the rubber band be dragged in either direction, with a negative width or
    // height.
    const QRect area = QRect(corner, corner + QPoint(size.width(), size.height())).normalized();
    for (int i = 0; i < nodeCount(); ++i)
        nodeStates[i].selected = area.contains(points.at(3 * i + 1));
    beginRefresh();
    endRefresh();
}

QString NvCvRegion::labelText() const
{
    QString text = QLatin1Char(' ') + name + QLatin1Char(' ');
    if (!displayValue.isEmpty())
        text += QLatin1Char('<') + displayValue + QLatin1String("> ");
    return text;
}

void NvCvRegion::updateLabel()
{
    if (points.size() < 2)
        return;
    QRect box = QFontMetrics(labelFont).boundingRect(labelText()).adjusted(-1, 0, 1, 0);
    // The box hangs on point 1, the first node, hence the size check above.
    box.moveCenter(points.at(1) - QPoint(0, kLabelRise));
    beginRefresh();
    labelRect = box;
    endRefresh();
}

void NvCvRegion::drawOutline(QPainter& painter)
{
    const QPen& chosen = isSelected() || isActive() ? highlightPen : normalPen;
    painter.setPen(chosen);
    painter.setFont(labelFont);
    painter.setBrush(QBrush(Qt::white, Qt::NoBrush));
    const int count = nodeCount();
    if (count >= 2) {
        QPainterPath path(points.at(1));
        for (int i = 0; i + 1 < count; ++i)
            path.cubicTo(points.at(3 * i + 2), points.at(3 * i + 3), points.at(3 * i + 4));
        // The closing segment runs from the last node's outgoing handle to the first node's
        // incoming one: with three nodes, points 8, 0 and 1.
        if (closed)
            path.cubicTo(points.at(3 * count - 1), points.at(0), points.at(1));
        painter.drawPath(path);

        // Save and restore keep the label's pen and filled brush away from later painting.
        painter.save();
        painter.setPen(normalPen);
        painter.setBrush(QBrush(highlightPen.color(), Qt::SolidPattern));
        painter.drawRect(labelRect);
        painter.setPen(labelPen);
        painter.drawText(labelRect, Qt::AlignHCenter | Qt::AlignBottom, labelText());
        painter.restore();
    }
    painter.setPen(normalPen);
}
