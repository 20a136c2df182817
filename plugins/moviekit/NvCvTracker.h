#ifndef NVCVTRACKER_H
#define NVCVTRACKER_H

#include <QPoint>
#include <QRect>

#include "NvCvObject.h"

// The item the tracking tool lays over the object it tracks: an outer rectangle, the search area,
// and an inner area, the pattern (the inner rectangle or a circle), both moved and resized with
// the mouse within the canvas. It keeps no data in the object store. GUI thread only.
class NvCvTracker : public NvCvObject
{
public:
    static const int kRtti = 1109;

    NvCvTracker(NvCvManipulator* manipulator, QGraphicsScene* canvas, const QString& name, NvCvEditor* view);
    ~NvCvTracker() override;

    int rtti() const override { return kRtti; }
    QPolygon areaPoints() const override;
    void drawShape(QPainter& painter) override;
    void setColor(const QColor& color) override;
    bool isPointOnObject(const QPoint&, int&, int) override { return false; }
    void mousePressEvent(QMouseEvent* event, QPoint& point) override;
    void mouseReleaseEvent(QMouseEvent* event, QPoint& point) override;
    void mouseMoveEvent(QMouseEvent* event, QPoint& point) override;
    bool isNodesChanged() override { return nodesChanged; }
    virtual QPen getActivePen() { return activePen; }

    void initialize();
    void setInnerRect(const QRect& rect);
    void setOuterRect(const QRect& rect);
    void setCircle(const QPoint& centre, double radius);
    void setInnerToRect(bool on);
    // 1 inside the inner area, 0 inside the outer rectangle only, -1 outside; edges are outside.
    int inRect(const QPoint& point) const;
    // The handle under `point` while the item is active: 0-3 the outer corners, 4-7 the inner
    // corners, 8 the circle's rim; -1 for none.
    int pointOnNode(const QPoint& point);

    QRect innerRect;
    QRect outerRect;
    QPoint circleCentre;
    double circleRadius = 0.0;
    bool innerIsRect = true;
    // Contour mode: only the outer rectangle is shown and offered.
    bool contourMode = false;

private:
    // The inner area's edges: the inner rectangle's, or the circle's bounding square.
    QRect innerArea() const;
    void dragArea(int dx, int dy);
    void dragHandle(const QPoint& target);

    int handle = -1;
    int dragged = -1;
    QPoint lastPoint;
    bool nodesChanged = false;
    QPen activePen;
    QPen palePen;
};

#endif
