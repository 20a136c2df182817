#ifndef NVCVDIMENSION_H
#define NVCVDIMENSION_H

#include <QFont>
#include <QPolygon>
#include <QRect>
#include <QVector>

#include "NvCvObject.h"

// A dimension on the canvas: a height pair of points and width pairs, each drawn as a line with
// a cap across each end. While active it shows a round handle just beyond each end. Its label
// lies along the pair whose value it shows. A trailing point without a partner is ignored.
// Canvas coordinates; GUI thread only.
class NvCvDimension : public NvCvObject
{
public:
    static const int kCtrlRad = 4;
    static const int kCapSize = 20;

    NvCvDimension(NvCvManipulator* tool, QGraphicsScene* canvas, const QString& name, NvCvEditor* view);

    int rtti() const override { return 1112; }
    QPolygon areaPoints() const override;
    void drawShape(QPainter& painter) override;
    void adjustScale(const QTransform& matrix) override;
    bool isPointOnObject(const QPoint& point, int& pair, int size) override;
    bool isRectContainsObject(const QRect& rect) override;
    void mousePressEvent(QMouseEvent* event, QPoint& point) override;
    void mouseReleaseEvent(QMouseEvent* event, QPoint& point) override;
    void mouseMoveEvent(QMouseEvent* event, QPoint& point) override;
    void moveObjectBy(const QPoint& delta) override;
    bool isNodesChanged() override { return nodesChanged; }
    void updateLabel() override;

    void setPoints(const QPolygon& newPoints);
    // Moves both points of one pair; a pair that does not exist changes nothing.
    void moveDimBy(int pair, const QPoint& delta);
    // Whether `point` lies within the squared distance `size` of a handle; `handle` receives its index.
    bool isPointOnCtrl(const QPoint& point, int& handle, int size) const;

    const QPolygon& getPoints() const { return points; }
    const QVector<QPoint>& getHandles() const { return handles; }
    // The complete pairs; a trailing point has no partner.
    int pairCount() const { return int(points.size() / 2); }
    double getHandleRadius() const { return handleRadius; }
    double getCapSize() const { return capSize; }
    int getHitSize() const { return hitSize; }
    const QRect& getLabelBox() const { return labelBox; }
    // The pair the label lies on: the one named by the display text's digit, else the height.
    int labelledPair() const
    {
        bool isNumber = false;
        const int pair = displayValue.mid(1, 1).toInt(&isNumber);
        return isNumber && 2 * pair + 2 <= points.size() ? pair : 0;
    }

private:
    void placeLabelBox(int bottomGap);
    QPoint pairMiddle(int pair) const;

    QPolygon points;
    QVector<QPoint> handles;
    int hitPair;
    int grabbedHandle;
    bool handleDrag;
    bool nodesChanged;
    QPoint anchor;
    double handleRadius;
    double capSize;
    QFont labelFont;
    QString label;
    QRect labelBox;
    int hitSize;
};

#endif
