#ifndef NVCVANGLE_H
#define NVCVANGLE_H

#include <QFont>
#include <QPoint>
#include <QRect>

#include "NvCvObject.h"

// An angle on the canvas: two arms from a vertex, each with an arrow head at its end, an arc of
// fixed radius between them and, hanging below the vertex, a label box that is the vertex's handle.
// Canvas coordinates; GUI thread only.
class NvCvAngle : public NvCvObject
{
public:
    static const int kArcRadius = 30;

    NvCvAngle(NvCvManipulator* tool, QGraphicsScene* canvas, const QString& name, NvCvEditor* view);

    int rtti() const override { return 1106; }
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

    void setPoints(const QPoint& vertex, const QPoint& ep1, const QPoint& ep2);
    // Whether the hit square of `point` touches an arm's head; `hit` receives that arm's end.
    bool isPointOnArrow(const QPoint& point, QPoint& hit, int size) const;
    // Whether `point` lies in the label box, the vertex's handle.
    bool isPointOnStart(const QPoint& point) const;
    // The direction from the vertex to `point` in degrees, counter-clockwise on the screen from
    // the x axis, 0 <= direction < 360; 0 for the vertex itself.
    double directionOf(const QPoint& point) const;

    const QPoint& getVertex() const { return vertex; }
    const QPoint& getEp1() const { return ep1; }
    const QPoint& getEp2() const { return ep2; }
    double getDirection1() const { return direction1; }
    double getDirection2() const { return direction2; }
    double getHeadSize() const { return headSize; }
    int getHitSize() const { return hitSize; }
    const QRect& getArcRect() const { return arcRect; }
    const QRect& getLabelBox() const { return labelBox; }

private:
    struct Arm
    {
        QPoint headA;
        QPoint headB;
        QPoint side;
        double length = 0.0;
    };

    static Arm makeArm(const QPoint& from, const QPoint& to, double headSize);
    void placeLabelBox();
    // The three points of an arm's spike in the area.
    static void appendSpike(QPolygon& area, const QPoint& end, const Arm& arm);

    QPoint vertex;
    QPoint ep1;
    QPoint ep2;
    QPoint anchor;
    int draggedNode;
    bool movingAll;
    bool movingNode;
    bool nodesChanged;
    double headSize;
    QFont labelFont;
    QString label;
    QRect labelBox;
    Arm arm1;
    Arm arm2;
    QRect arcRect;
    double direction1;
    double direction2;
    int hitSize;
};

#endif
