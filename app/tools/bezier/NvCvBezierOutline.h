#ifndef NVCVBEZIEROUTLINE_H
#define NVCVBEZIEROUTLINE_H

#include <QFont>
#include <QList>
#include <QPolygon>
#include <QRect>

#include "NvBezierPoint.h"
#include "NvCvObject.h"

// A canvas object made of Bezier nodes: `points` holds three points per node (left control,
// node, right control) and `nodeStates` one editing state per node. Segment i joins node i to
// node i + 1; segment -1 closes the outline from the last node back to the first.
//
// The outline edits its nodes with the mouse events its tool forwards (press, moves, release),
// and adds nodes with the pen through enterDrawMode. Concrete outlines decide how they are drawn,
// how near the pointer must come to a node and what a drag beside every node does.
//
// GUI thread only.
class NvCvBezierOutline : public NvCvObject
{
public:
    static constexpr float kDefNodeRadius = 3.0f;
    // Stored outlines are refused beyond this: far beyond any image, and it keeps the products
    // of the hit tests' pruning well within 64 bits.
    static const int kMaxCoordinate = 1 << 24;

    NvCvBezierOutline(NvCvManipulator* manipulator, QGraphicsScene* canvas, const QString& name, NvCvEditor* view);

    QPolygon areaPoints() const override;
    void drawShape(QPainter& painter) override;
    QList<int> getSelectedNodes() override;
    void adjustScale(const QTransform& matrix) override;
    bool isPointOnObject(const QPoint& point, int& segment, int size) override;
    void mousePressEvent(QMouseEvent* event, QPoint& pos) override;
    void mouseReleaseEvent(QMouseEvent* event, QPoint& pos) override;
    void mouseMoveEvent(QMouseEvent* event, QPoint& pos) override;
    bool isNodesChanged() override { return nodesChanged; }
    void updateLabel() override;
    virtual int getCreatedNode() { return createdNode; }

    int nodeCount() const { return int(nodeStates.size()); }
    void addNode(NvBezierPoint node, int index, NvNodeState state);
    void setNode(int index, const NvBezierPoint& node);
    NvBezierPoint getNode(int index) const;
    void removeNode(int index);
    void removeSelectedNodes();
    void deselectAllNodes(int except);
    void setNodeSelected(int index, bool selected);
    void setNodeSynchro(int index, NvBezierPoint::Synchro synchro);
    void setNodeLeftCtrl(int index, QPoint pos, bool relative);
    void setNodeRightCtrl(int index, QPoint pos, bool relative);
    static void calcOtherCtrlPoint(const QPoint& ctrl, const QPoint& node, QPoint& other, NvBezierPoint::Synchro mode,
                                   bool relative);
    void makePolygon();
    // Replaces all nodes by `points` moved by `offset`. Points beyond the last whole node are
    // dropped, and states are added (the default) or dropped to one per node. False, leaving no
    // nodes, when a point lies beyond kMaxCoordinate.
    bool setPoints(const QPoint& offset, const QPolygon& points, const QList<NvNodeState>& states);
    void enterDrawMode(const QPoint& pos, bool atEnd);
    int pointOnNode(const QPoint& point) const;
    int pointOnControl(const QPoint& point, NvNodeState::Dragged& out) const;
    bool isSegmentIntersects(int segment, const QPoint& a, const QPoint& b) const;
    bool isSegmentContainsRect(int segment, const QRect& rect) const;
    // The polyline the hit tests use for a segment (-1 the closing one), from its start to its
    // end; empty for a segment that does not exist.
    QPolygon segmentCurve(int segment) const;
    // Integer sign-test intersection of the segments p1-p2 and p3-p4. Collinear segments count as
    // intersecting, and `out` then holds no meaningful point.
    static bool linesIntersect(QPoint p1, QPoint p2, QPoint p3, QPoint p4, QPoint& out);

    QList<NvNodeState> nodeStates;
    QPolygon points;
    int currentNode;
    int createdNode;
    QPoint dragPos;
    bool nodesShown;
    QFont labelFont;
    int basePointSize;
    bool nodesChanged;
    bool drawMode;
    bool closed;
    QRect labelRect;
    double nodeSize;
    double nodeRadius;

protected:
    // How near a node point the pointer must come to hit the node, in canvas units.
    virtual double hitRadius() const = 0;
    virtual void drawOutline(QPainter& painter) = 0;
    // A drag while no node is current.
    virtual void moveWithoutCurrentNode(QMouseEvent* event, const QPoint& delta) = 0;
    // Node marks of a fixed size on screen, drawn with the thin pen.
    void drawNodeMarks(QPainter& painter);
    // Moves every point by delta; the whole outline is dragged.
    void movePoints(const QPoint& delta);
    // Start and end of a change of the outline's geometry.
    void beginRefresh() { prepareGeometryChange(); }
    void endRefresh() { update(); }

private:
    bool isExistingNode(int index) const { return index >= 0 && index < nodeCount(); }
    // The four control points of a segment; false for a segment that does not exist.
    bool segmentControls(int segment, QPoint controls[4]) const;
    void setNodeCtrl(int index, QPoint pos, bool relative, bool left);
};

#endif
