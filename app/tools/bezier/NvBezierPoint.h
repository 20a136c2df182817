#ifndef NVBEZIERPOINT_H
#define NVBEZIERPOINT_H

#include <QByteArray>
#include <QList>
#include <QPolygon>

// One node of a Bezier outline: its left control point, the node point and its right control
// point, in that order, with the coupling of the two control points.
class NvBezierPoint : public QPolygon
{
public:
    enum Synchro { NoSynchro = 0, SmoothSynchro = 1, SymmetricSynchro = 2 };

    NvBezierPoint(bool valid = false, bool relative = false, Synchro synchro = SmoothSynchro);
    // The first three points of `points` (missing ones at (0, 0)); valid, smooth, absolute.
    explicit NvBezierPoint(const QPolygon& points);

    // Stores the control points as offsets from the node point, or back as positions.
    void setRelativeHandles(bool relative);

    Synchro synchro;
    bool valid;
    bool relative;
};

// The editing state of one node.
struct NvNodeState
{
    enum Dragged { NothingDragged = -1, LeftCtrlDragged = 0, NodeDragged = 1, RightCtrlDragged = 2 };

    bool selected = false;
    NvBezierPoint::Synchro synchro = NvBezierPoint::SmoothSynchro;
    Dragged dragged = NothingDragged;
};

// The stored form of node states ("nst"): three bytes a node, the dragged point, the selection
// and the coupling mode. Only the coupling mode survives a round trip.
namespace NvNodeStateCodec {
QByteArray toBytes(const QList<NvNodeState>& states);
// One state per whole triple; left-over bytes are ignored. Values that name no coupling mode
// read as smooth, and values that name no point of the node as nothing dragged.
QList<NvNodeState> fromBytes(const QByteArray& bytes);
} // namespace NvNodeStateCodec

#endif
