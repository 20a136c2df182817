#ifndef NVCVDISTANCE_H
#define NVCVDISTANCE_H

#include <QFont>
#include <QPoint>
#include <QRect>

#include "NvCvObject.h"

// A straight distance on the canvas: a line with an arrow head at each end and, at its middle, a
// label box turned along the line with the object's number and the value shown.
// Canvas coordinates; GUI thread only.
class NvCvDistance : public NvCvObject
{
public:
    NvCvDistance(NvCvManipulator* tool, QGraphicsScene* canvas, const QString& name, NvCvEditor* view);

    int rtti() const override { return 1102; }
    QPolygon areaPoints() const override;
    void drawShape(QPainter& painter) override;
    void adjustScale(const QTransform& matrix) override;
    bool isPointOnObject(const QPoint& point, int& node, int size) override;
    bool isRectContainsObject(const QRect& rect) override;
    void mousePressEvent(QMouseEvent* event, QPoint& point) override;
    void mouseReleaseEvent(QMouseEvent* event, QPoint& point) override;
    void mouseMoveEvent(QMouseEvent* event, QPoint& point) override;
    void moveObjectBy(const QPoint& delta) override;
    bool isNodesChanged() override { return nodesChanged; }
    void updateLabel() override;

    void setPoints(const QPoint& start, const QPoint& end);
    // Whether the hit square of `point` touches an arrow head; `hit` receives that end point.
    bool isPointOnArrow(const QPoint& point, QPoint& hit, int size) const;

    const QPoint& startPoint() const { return start; }
    const QPoint& endPoint() const { return end; }
    // The head wings at the start (the end uses their negatives), the side and the back vector.
    const QPoint& headVectorA() const { return headA; }
    const QPoint& headVectorB() const { return headB; }
    const QPoint& sideVector() const { return side; }
    const QPoint& backVector() const { return back; }
    double getHeadSize() const { return headSize; }
    int getHitSize() const { return hitSize; }
    const QFont& getLabelFont() const { return labelFont; }
    const QRect& getLabelBox() const { return labelBox; }

private:
    void placeLabelBox(int bottomGap);

    QPoint start;
    QPoint end;
    QPoint anchor;
    bool anchorIsStart;
    bool movingAll;
    bool movingEnd;
    bool nodesChanged;
    double headSize;
    QFont labelFont;
    QString label;
    QRect labelBox;
    // The label's text box as last measured, before placing, with the font it was measured in.
    QFont measuredFont;
    QRect measuredBox;
    QPoint headA;
    QPoint headB;
    QPoint side;
    QPoint back;
    double length;
    int hitSize;
};

#endif
