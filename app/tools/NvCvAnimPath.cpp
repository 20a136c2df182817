/*
 * Draws a keyframe path as a chain of cubic curves and reports its own destruction to the
 * animation tool.
 */
#include "NvCvAnimPath.h"

#include <QPainter>
#include <QPainterPath>

#include "NvCvManipAnimpaths.h"

NvCvAnimPath::NvCvAnimPath(NvCvManipulator* manipulator, QGraphicsScene* canvas, const QString& name, NvCvEditor* view)
    : NvCvBezierOutline(manipulator, canvas, name, view)
{
}

NvCvAnimPath::~NvCvAnimPath()
{
    // The canvas deletes its items with it: the tool must not keep a deleted path.
    if (auto* tool = qobject_cast<NvCvManipAnimpaths*>(manipulator.data()))
        tool->pathDestroyed(this);
}

void NvCvAnimPath::drawOutline(QPainter& painter)
{
    painter.setPen(normalPen);
    painter.setBrush(QBrush(Qt::white, Qt::NoBrush));
    if (nodeCount() < 2)
        return;
    QPainterPath path(points.at(1));
    // Each node takes three points with the node itself in the middle, at 3 * i + 1. The curve
    // from node 0 to node 1 therefore uses points 2, 3 and 4.
    for (int i = 0; i + 1 < nodeCount(); ++i)
        path.cubicTo(points.at(3 * i + 2), points.at(3 * i + 3), points.at(3 * i + 4));
    if (closed)
        path.cubicTo(points.last(), points.at(0), points.at(1));
    painter.drawPath(path);
}
