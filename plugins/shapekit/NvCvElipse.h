#ifndef NVCVELIPSE_H
#define NVCVELIPSE_H

#include <QFont>
#include <QPoint>
#include <QRect>

#include "NvCvObject.h"

// An ellipse or a rectangle given by two perpendicular axes, P1-P2 and P3-P4, which cross at the
// centre. While active, an arrow head sits on each axis end, by which the shape is resized and
// turned; a label with the name and the value shown sits above the topmost end.
// Canvas coordinates; GUI thread only.
class NvCvElipse : public NvCvObject
{
public:
    enum Shape { SHAPE_ELLIPSE = 0, SHAPE_RECTANGLE = 1 };

    NvCvElipse(NvCvManipulator* tool, QGraphicsScene* canvas, const QString& name, NvCvEditor* view);

    int rtti() const override { return 1104; }
    QPolygon areaPoints() const override;
    void drawShape(QPainter& painter) override;
    void adjustScale(const QTransform& matrix) override;
    bool isPointOnObject(const QPoint& point, int& part, int size) override;
    bool isRectContainsObject(const QRect& rect) override;
    void mousePressEvent(QMouseEvent* event, QPoint& point) override;
    void mouseReleaseEvent(QMouseEvent* event, QPoint& point) override;
    void mouseMoveEvent(QMouseEvent* event, QPoint& point) override;
    void moveObjectBy(const QPoint& delta) override;
    bool isNodesChanged() override { return changed; }
    void updateLabel() override;

    // Sets the geometry from one axis, p1-p2, and the length of the other; the first axis unless
    // an end of the second one is being dragged. Axes shorter than 10 units change nothing.
    void setAxis(const QPoint& p1, const QPoint& p2, double otherLength);
    // Whether the hit square touches an arrow head; `end` receives that axis end.
    bool isPointOnArrow(const QPoint& point, QPoint& end, int size) const;

    // 0 ellipse, 1 rectangle; any other value draws no outline.
    int shape;
    const QPoint& point1() const { return p1; }
    const QPoint& point2() const { return p2; }
    const QPoint& point3() const { return p3; }
    const QPoint& point4() const { return p4; }
    const QPoint& centre() const { return centrePoint; }
    double firstAxisLength() const { return firstLength; }
    double secondAxisLength() const { return secondLength; }
    double getHeadLength() const { return headLength; }
    int getHitSize() const { return hitSize; }
    int getLabelEnd() const { return labelEnd; }
    const QRect& getLabelBox() const { return labelBox; }
    const QFont& getLabelFont() const { return labelFont; }
    const QPoint& barb(int which) const { return barbs[which]; }

private:
    // The direction of the first axis in degrees, in [-90, 90].
    double axisAngle() const;
    void computeHeads();
    const QPoint& labelAnchor() const;

    double secondLength;
    QPoint p1;
    QPoint p2;
    QPoint p3;
    QPoint p4;
    QPoint centrePoint;
    QPoint dragAnchor;
    bool moving;
    bool endDragging;
    bool changed;
    double headLength;
    QFont labelFont;
    QPoint barbs[4];
    int labelEnd;
    double firstLength;
    bool secondAxisGiven;
    int hitSize;
    QRect labelBox;
    QString label;
};

#endif
