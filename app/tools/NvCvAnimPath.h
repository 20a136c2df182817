#ifndef NVCVANIMPATH_H
#define NVCVANIMPATH_H

#include "NvCvBezierOutline.h"

// The path that an object's position follows through a movie: one node per position keyframe,
// joined by straight segments (all three points of a node coincide), drawn dotted. Only whole
// nodes are dragged. GUI thread only.
class NvCvAnimPath : public NvCvBezierOutline
{
public:
    NvCvAnimPath(NvCvManipulator* manipulator, QGraphicsScene* canvas, const QString& name, NvCvEditor* view);
    ~NvCvAnimPath() override;

    int rtti() const override { return 1200; }

protected:
    double hitRadius() const override { return nodeRadius; }
    void drawOutline(QPainter& painter) override;
    void moveWithoutCurrentNode(QMouseEvent*, const QPoint&) override {}
};

#endif
