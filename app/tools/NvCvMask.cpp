/*
 * Adds a mask's hit test, node selection, moving and painting to NvCvBezierOutline, whose point
 * list holds three entries per node, and reports its own destruction to the mask tool.
 */
#include "NvCvMask.h"

#include <QMouseEvent>
#include <QPainter>

#include "NvCvManipMask.h"

NvCvMask::NvCvMask(NvCvManipulator* manipulator, QGraphicsScene* canvas, const QString& name, NvCvEditor* view)
    : NvCvBezierOutline(manipulator, canvas, name, view)
{
}

NvCvMask::~NvCvMask()
{
    // The tool keeps the outline it draws; it must learn of every deletion, whoever deletes it.
    if (auto* tool = qobject_cast<NvCvManipMask*>(manipulator.data()))
        tool->outlineDestroyed(this);
}

bool NvCvMask::isRectContainsObject(const QRect& rect)
{
    // Without this test an empty outline would pass the loop and count as enclosed.
    if (points.isEmpty())
        return false;
    const QRect area = rect.normalized();
    for (const QPoint& point : std::as_const(points)) {
        if (!area.contains(point))
            return false;
    }
    return true;
}

void NvCvMask::moveObjectBy(const QPoint& delta)
{
    movePoints(delta);
}

void NvCvMask::selectNodes(const QPoint& origin, const QSize& size)
{
    if (!nodesShown)
        return;
    // The size may be negative: origin (50, 50) with size (-20, -10) selects x from 30 to 50 and y
    // from 40 to 50, borders included.
    const QPoint corner = origin + QPoint(size.width(), size.height());
    const int left = std::min(origin.x(), corner.x()), right = std::max(origin.x(), corner.x());
    const int top = std::min(origin.y(), corner.y()), bottom = std::max(origin.y(), corner.y());
    for (int i = 0; i < nodeCount(); ++i) {
        // Node i lies between its two control points, so node 2 is points[7]. Nodes outside the
        // rectangle lose their selection.
        const QPoint node = points.at(3 * i + 1);
        nodeStates[i].selected = node.x() >= left && node.x() <= right && node.y() >= top && node.y() <= bottom;
    }
    beginRefresh();
    endRefresh();
}

void NvCvMask::drawOutline(QPainter& painter)
{
    if (!isVisible())
        return;
    painter.setPen(isSelected() || isActive() ? highlightPen : normalPen);
    // NoBrush leaves the inside unpainted.
    painter.setBrush(QBrush(Qt::white, Qt::NoBrush));
    painter.drawPolygon(points, Qt::OddEvenFill);
}

void NvCvMask::moveWithoutCurrentNode(QMouseEvent* event, const QPoint& delta)
{
    movePoints(delta);
    event->accept();
}
