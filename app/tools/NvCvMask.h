#ifndef NVCVMASK_H
#define NVCVMASK_H

#include "NvCvBezierOutline.h"

// The outline of a mask: drawn as the polygon of all its points, dragged as a whole when the
// pointer holds no node, and hit at its nodes within kDefNodeRadius at every zoom.
// GUI thread only.
class NvCvMask : public NvCvBezierOutline
{
public:
    NvCvMask(NvCvManipulator* manipulator, QGraphicsScene* canvas, const QString& name, NvCvEditor* view);
    ~NvCvMask() override;

    int rtti() const override { return 1201; }
    // True when every point, control points included, lies in the rectangle: the polygon that
    // is drawn is then inside it.
    bool isRectContainsObject(const QRect& rect) override;
    void moveObjectBy(const QPoint& delta) override;
    void selectNodes(const QPoint& origin, const QSize& size) override;

protected:
    double hitRadius() const override { return kDefNodeRadius; }
    void drawOutline(QPainter& painter) override;
    void moveWithoutCurrentNode(QMouseEvent* event, const QPoint& delta) override;
};

#endif
