#ifndef NVCVVIEW_H
#define NVCVVIEW_H

#include <QFont>
#include <QPoint>
#include <QRect>

#include "NvCvObject.h"

// The canvas item of a virtual view: a rectangle with its name in a label above it, moved by its
// body and resized by an edge or a corner. A dragged edge keeps the width a multiple of 32 of at
// least 128, measured from the fixed edge, and the height at least 64.
//
// The item holds canvas coordinates only; its tool converts to and from the stored view data.
// GUI thread only.
class NvCvView : public NvCvObject
{
public:
    static const int RTTI = 1202;

    // Drag modes: the bits of the grabbed edges; 0 moves the whole view.
    enum DragBit { DRAG_RIGHT = 1, DRAG_LEFT = 2, DRAG_BOTTOM = 4, DRAG_TOP = 8 };

    NvCvView(NvCvManipulator* tool, QGraphicsScene* canvas, const QString& name, NvCvEditor* view);

    // Every change of the rectangle goes through here; the corners are kept as given.
    void setRect(const QPoint& topLeft, const QPoint& bottomRight);
    const QRect& rect() const { return theRect; }

    int rtti() const override { return RTTI; }
    QPolygon areaPoints() const override;
    void drawShape(QPainter& painter) override;
    void adjustScale(const QTransform& matrix) override;
    void updateLabel() override;
    bool isPointOnObject(const QPoint& point, int& part, int tolerance) override;
    bool isRectContainsObject(const QRect& rect) override;
    void mousePressEvent(QMouseEvent* event, QPoint& point) override;
    void mouseMoveEvent(QMouseEvent* event, QPoint& point) override;
    void mouseReleaseEvent(QMouseEvent* event, QPoint& point) override;
    void moveObjectBy(const QPoint& delta) override;
    bool isNodesChanged() override { return theNodesChanged; }

    bool isPointOnCorner(const QPoint& point, QPoint& corner, int size) const;
    // `edge` receives the drag bit of the edge hit.
    bool isPointOnEdge(const QPoint& point, int& edge, int size) const;
    // The integer segment test; collinear segments count as crossing (and leave `at` alone).
    static bool linesIntersect(QPoint p1, QPoint p2, QPoint p3, QPoint p4, QPoint& at);

    int dragMode() const { return theDragMode; }
    QPoint grabPos() const { return theGrabPos; }
    int cornerSize() const { return theCornerSize; }
    int selSize() const { return theSelSize; }
    const QFont& labelFont() const { return theLabelFont; }
    const QRect& labelRect() const { return theLabelRect; }
    QString labelText() const;

private:
    // Snaps the pointer to the horizontal, the vertical or the diagonal through the anchor.
    void constrainToAxes(QPoint& point) const;
    void resizeTo(const QPoint& point);

    QRect theRect;
    QPoint theGrabPos;
    bool theNodesChanged;
    int theDragMode;
    QFont theLabelFont;
    int theCornerSize;
    int theSelSize;
    QRect theLabelRect;
};

#endif
