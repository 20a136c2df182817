#ifndef NVCVREGION_H
#define NVCVREGION_H

#include "NvCvBezierOutline.h"

// A region: an open or closed outline of cubic Bezier segments with a label box above its first
// node. Nodes are hit within kDefNodeRadius canvas units at every zoom; their markers keep their
// pixel size. A drag beside every node moves the whole outline.
// Canvas coordinates; GUI thread only.
class NvCvRegion : public NvCvBezierOutline
{
public:
    NvCvRegion(NvCvManipulator* tool, QGraphicsScene* canvas, const QString& name, NvCvEditor* view);

    int rtti() const override { return 1103; }
    // True when the rectangle holds every second outline point (1, 3, 5, ...).
    bool isRectContainsObject(const QRect& rect) override;
    void mouseMoveEvent(QMouseEvent* event, QPoint& pos) override;
    void moveObjectBy(const QPoint& delta) override;
    void selectNodes(const QPoint& corner, const QSize& size) override;
    void updateLabel() override;

    // The Shift constraint of a handle drag against its node point: horizontal, vertical or at
    // 45 degrees, whichever the pointer's angle is nearest.
    static QPoint snapToNode(const QPoint& node, const QPoint& pointer);

protected:
    double hitRadius() const override { return kDefNodeRadius; }
    void drawOutline(QPainter& painter) override;
    void moveWithoutCurrentNode(QMouseEvent* event, const QPoint& delta) override;

private:
    QString labelText() const;
};

#endif
