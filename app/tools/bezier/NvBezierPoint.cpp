/*
 * Holds a Bezier node as a polygon of three points and converts lists of node states to and from
 * bytes. The control points are either positions or offsets from the middle point, and the
 * relative flag records which. The byte form has a fixed three bytes a node, so the reader finds
 * node i at byte 3i.
 */
#include "NvBezierPoint.h"

NvBezierPoint::NvBezierPoint(bool valid, bool relative, Synchro synchro)
    : QPolygon(3), synchro(synchro), valid(valid), relative(relative)
{
}

NvBezierPoint::NvBezierPoint(const QPolygon& points)
    : QPolygon(points.mid(0, 3)), synchro(SmoothSynchro), valid(true), relative(false)
{
    // Callers index all three points, so a short array is padded rather than read past its end.
    resize(3);
}

void NvBezierPoint::setRelativeHandles(bool toRelative)
{
    // Repeating the conversion would subtract the node twice. With the node at (10, 10), a control
    // at (7, 10) becomes (-3, 0) and back; the node itself stays a position.
    if (toRelative == relative)
        return;
    const QPoint node = at(1);
    if (toRelative) {
        (*this)[0] -= node;
        (*this)[2] -= node;
    } else {
        (*this)[0] += node;
        (*this)[2] += node;
    }
    relative = toRelative;
}

namespace NvNodeStateCodec {

QByteArray toBytes(const QList<NvNodeState>& states)
{
    QByteArray bytes;
    bytes.reserve(3 * states.size());
    for (const NvNodeState& state : states) {
        // 0xFF is -1 as a signed byte, which reads back as NothingDragged. A smooth node is stored
        // as FF 00 01.
        bytes.append(char(0xFF));
        bytes.append(char(0));
        bytes.append(char(state.synchro & 0xFF));
    }
    return bytes;
}

QList<NvNodeState> fromBytes(const QByteArray& bytes)
{
    QList<NvNodeState> states;
    const qsizetype count = bytes.size() / 3;
    states.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        NvNodeState state;
        // Plain char is unsigned on some platforms; the cast makes 0xFF read as -1 on each of
        // them.
        const int dragged = static_cast<signed char>(bytes.at(3 * i));
        const int synchro = static_cast<signed char>(bytes.at(3 * i + 2));
        if (dragged >= NvNodeState::NothingDragged && dragged <= NvNodeState::RightCtrlDragged)
            state.dragged = NvNodeState::Dragged(dragged);
        state.selected = bytes.at(3 * i + 1) != 0;
        if (synchro >= NvBezierPoint::NoSynchro && synchro <= NvBezierPoint::SymmetricSynchro)
            state.synchro = NvBezierPoint::Synchro(synchro);
        states.append(state);
    }
    return states;
}

} // namespace NvNodeStateCodec
