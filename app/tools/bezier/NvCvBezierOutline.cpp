/*
 * Keeps a Bezier outline as a flat run of points, three a node (left control, node point, right
 * control), beside a list with one state a node, and edits, hit-tests and draws it. Node n owns
 * points 3n to 3n+2, so the two lists must grow and shrink together. A mouse press records what is
 * dragged in currentNode and the node's state, and moves apply the step since dragPos. Changes to
 * the points, the label rectangle or the mark size, from which areaPoints() is computed, run
 * between beginRefresh() and endRefresh().
 */
#include "NvCvBezierOutline.h"

#include <QFontMetrics>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

#include "NvPixelCore.h"

namespace {
const double kHalfPi = 1.5707963267948;
// Polyline pieces per segment at most; enough for a curve across a very large image.
const int kMaxFlatteningSteps = 64;

// linesIntersect() compares signs instead of multiplying its values, as the product of two of them
// may not fit even 128 bits.
int sign(__int128 value)
{
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

// Rounds num / denom to the nearest integer, as the integer intersection test does.
int roundedQuotient(__int128 num, __int128 denom)
{
    // Division truncates towards zero, so half the divisor is added away from zero first: 7 / 2
    // becomes 8 / 2 = 4 and -7 / 2 becomes -8 / 2 = -4.
    const __int128 half = (denom < 0 ? -denom : denom) / 2;
    return int((num < 0 ? num - half : num + half) / denom);
}

// The curve stays inside the hull of its control points, and so do its flattened points, which
// are rounded down; the bounds keep one unit to spare.
QRect controlBounds(const QPoint controls[4])
{
    int left = controls[0].x(), right = left, top = controls[0].y(), bottom = top;
    for (int i = 1; i < 4; ++i) {
        left = std::min(left, controls[i].x());
        right = std::max(right, controls[i].x());
        top = std::min(top, controls[i].y());
        bottom = std::max(bottom, controls[i].y());
    }
    return QRect(QPoint(left - 1, top - 1), QPoint(right + 1, bottom + 1));
}

bool boundsMeet(const QRect& bounds, const QPoint& a, const QPoint& b)
{
    // Compares the upright box around a and b with the bounds, edges included. It is a cheap first
    // test: a line may meet the bounds and still miss the curve.
    return std::max(a.x(), b.x()) >= bounds.left() && std::min(a.x(), b.x()) <= bounds.right() &&
           std::max(a.y(), b.y()) >= bounds.top() && std::min(a.y(), b.y()) <= bounds.bottom();
}

// Whether every control point lies more than two units to one side of the line through a and
// b: the curve, and its rounded polyline, cannot reach that line then.
bool controlsOnOneSide(const QPoint controls[4], const QPoint& a, const QPoint& b)
{
    const qint64 ux = qint64(b.x()) - a.x(), uy = qint64(b.y()) - a.y();
    // The cross product is the distance from the line times the length of a-b, so comparing
    // squares avoids a root. For a = (0, 0) and b = (10, 0) the limit is 400: a control at y = 2
    // gives 20 * 20 and is too near, one at y = 3 gives 900 and passes. If a equals b both sides
    // are 0 and nothing is ruled out.
    const double marginSquared = 4.0 * (double(ux) * ux + double(uy) * uy);
    int side = 0;
    for (int i = 0; i < 4; ++i) {
        const double cross = double(ux * (qint64(controls[i].y()) - a.y()) - uy * (qint64(controls[i].x()) - a.x()));
        if (cross * cross <= marginSquared)
            return false;
        const int thisSide = cross > 0 ? 1 : -1;
        if (side != 0 && thisSide != side)
            return false;
        side = thisSide;
    }
    return true;
}

// Enough steps to keep the polyline within about a third of a unit of the curve: the curve
// strays from its chord by at most three quarters of its control points' distance from it.
int flatteningSteps(const QPoint controls[4])
{
    const QPointF start = controls[0], end = controls[3];
    const QPointF chord = end - start;
    const double length = std::hypot(chord.x(), chord.y());
    double deviation = 0.0;
    for (int i = 1; i < 3; ++i) {
        const QPointF offset = QPointF(controls[i]) - start;
        // When the curve ends where it starts there is no chord to measure from, so the distance
        // to the start point is used and a division by zero avoided.
        const double distance = length > 0.0 ? std::fabs(chord.x() * offset.y() - chord.y() * offset.x()) / length
                                             : std::hypot(offset.x(), offset.y());
        deviation = std::max(deviation, distance);
    }
    // A straight segment has deviation 0 and gets one step, a deviation of 8 gets sqrt(16) = 4,
    // one of 50 gets 10, and from 2048 on the cap of 64 holds.
    return std::clamp(int(std::ceil(std::sqrt(2.0 * deviation))), 1, kMaxFlatteningSteps);
}

QPolygon flatten(const QPoint controls[4])
{
    // The image service flattens node triples: a node with its outgoing control, then the next
    // node with its incoming one.
    const QPolygon triples{QPoint(), controls[0], controls[1], controls[2], controls[3], QPoint()};
    return NvPixelCore::divideBezierCurve(triples, flatteningSteps(controls), false);
}

bool curveIntersects(const QPoint controls[4], const QRect& bounds, const QPoint& a, const QPoint& b)
{
    // The two cheap tests come first, because flattening costs far more and hit tests run this for
    // one segment after another.
    if (!boundsMeet(bounds, a, b) || controlsOnOneSide(controls, a, b))
        return false;
    const QPolygon polyline = flatten(controls);
    QPoint crossing;
    for (qsizetype i = 0; i + 1 < polyline.size(); ++i) {
        if (NvCvBezierOutline::linesIntersect(polyline.at(i), polyline.at(i + 1), a, b, crossing))
            return true;
    }
    return false;
}

bool curveCrossesSquare(const QPoint controls[4], const QRect& bounds, const QRect& square)
{
    // Two diagonals stand in for the four sides: a curve that enters the square by one side and
    // leaves by another has to cross a diagonal on its way.
    return boundsMeet(bounds, square.topLeft(), square.bottomRight()) &&
           (curveIntersects(controls, bounds, square.topLeft(), square.bottomRight()) ||
            curveIntersects(controls, bounds, square.topRight(), square.bottomLeft()));
}
} // namespace

// basePointSize is read from labelFont, so labelFont must be declared before it in the class. The
// label rectangle starts empty, its right edge left of its left one, and -1 in currentNode means
// that no node is being dragged.
NvCvBezierOutline::NvCvBezierOutline(NvCvManipulator* manipulator, QGraphicsScene* canvas, const QString& name,
                                     NvCvEditor* view)
    : NvCvObject(manipulator, canvas, name, view), currentNode(-1), createdNode(-1), nodesShown(true),
      labelFont(QStringLiteral("MS Shell Dlg"), 8), basePointSize(labelFont.pointSize()), nodesChanged(false),
      drawMode(true), closed(false), labelRect(QPoint(0, 0), QPoint(-1, -1)), nodeSize(2.0 * kDefNodeRadius),
      nodeRadius(kDefNodeRadius)
{
}

// Nodes

void NvCvBezierOutline::addNode(NvBezierPoint node, int index, NvNodeState state)
{
    // Outside draw mode control points cannot be dragged, which matches pointOnControl(), so just
    // a drag of the node itself is kept.
    if (!drawMode && state.dragged != NvNodeState::NodeDragged)
        state.dragged = NvNodeState::NothingDragged;
    node.resize(3);
    beginRefresh();
    int added = 0;
    // An index outside the present nodes, such as -1 or the node count, appends. Inserting at
    // index 1 puts the three points at positions 3, 4 and 5 and moves the later nodes up by three.
    if (index >= 0 && index < nodeCount()) {
        for (int i = 0; i < 3; ++i)
            points.insert(3 * index + i, node.at(i));
        nodeStates.insert(index, state);
        added = index;
    } else {
        points << node.at(0) << node.at(1) << node.at(2);
        nodeStates.append(state);
        added = nodeCount() - 1;
    }
    // A node added as selected becomes the sole selection. This has to wait until the node is in
    // the list, since "added" is its final index.
    if (state.selected)
        deselectAllNodes(added);
    if (state.dragged != NvNodeState::NothingDragged) {
        currentNode = added;
        dragPos = node.at(1);
    }
    nodesChanged = true;
    endRefresh();
}

void NvCvBezierOutline::setNode(int index, const NvBezierPoint& node)
{
    if (!isExistingNode(index) || node.size() < 3)
        return;
    beginRefresh();
    // Copies the three positions as they are. The selection and coupling in nodeStates stay,
    // whatever the given node says, and the control points must be positions, not offsets.
    for (int i = 0; i < 3; ++i)
        points[3 * index + i] = node.at(i);
    endRefresh();
}

NvBezierPoint NvCvBezierOutline::getNode(int index) const
{
    if (!isExistingNode(index))
        return NvBezierPoint(false, false, NvBezierPoint::SmoothSynchro);
    // The polygon constructor marks the node as valid, so a caller tells a missing index by the
    // valid flag.
    NvBezierPoint node(QPolygon(points.mid(3 * index, 3)));
    node.relative = false;
    node.synchro = nodeStates.at(index).synchro;
    return node;
}

void NvCvBezierOutline::removeNode(int index)
{
    if (!isExistingNode(index))
        return;
    beginRefresh();
    // Points and state go together; removing one without the other would give the later nodes
    // their neighbour's state.
    points.remove(3 * index, 3);
    nodeStates.removeAt(index);
    endRefresh();
}

void NvCvBezierOutline::removeSelectedNodes()
{
    // Runs from the last node down, because a removal shifts the indices of the nodes behind it
    // but not of those still to be visited.
    for (int i = nodeCount() - 1; i >= 0; --i) {
        if (nodeStates.at(i).selected)
            removeNode(i);
    }
}

void NvCvBezierOutline::deselectAllNodes(int except)
{
    for (int i = 0; i < nodeCount(); ++i) {
        // The excepted node keeps its state as it is and is not selected by this. With -1 no index
        // matches and the whole outline is deselected.
        if (i == except)
            continue;
        nodeStates[i].selected = false;
        nodeStates[i].dragged = NvNodeState::NothingDragged;
    }
    beginRefresh();
    endRefresh();
}

QList<int> NvCvBezierOutline::getSelectedNodes()
{
    QList<int> selected;
    for (int i = 0; i < nodeCount(); ++i) {
        if (nodeStates.at(i).selected)
            selected.append(i);
    }
    return selected;
}

void NvCvBezierOutline::setNodeSelected(int index, bool select)
{
    if (!nodesShown || !isExistingNode(index))
        return;
    nodeStates[index].selected = select;
    beginRefresh();
    endRefresh();
}

void NvCvBezierOutline::setNodeSynchro(int index, NvBezierPoint::Synchro synchro)
{
    // Stores the mode without moving a point; the coupling takes effect at the next move of one of
    // the node's control points.
    if (isExistingNode(index))
        nodeStates[index].synchro = synchro;
}

void NvCvBezierOutline::setNodeLeftCtrl(int index, QPoint pos, bool relative)
{
    setNodeCtrl(index, pos, relative, true);
}

void NvCvBezierOutline::setNodeRightCtrl(int index, QPoint pos, bool relative)
{
    setNodeCtrl(index, pos, relative, false);
}

void NvCvBezierOutline::setNodeCtrl(int index, QPoint pos, bool relative, bool left)
{
    if (!isExistingNode(index))
        return;
    beginRefresh();
    const QPoint node = points.at(3 * index + 1);
    if (relative)
        pos += node;
    // For node 2 the left control is point 6, the node point 7 and the right control point 8.
    const int moved = left ? 3 * index : 3 * index + 2;
    const int other = left ? 3 * index + 2 : 3 * index;
    points[moved] = pos;
    const NvBezierPoint::Synchro synchro = nodeStates.at(index).synchro;
    // The far control follows the moved one unless the node is uncoupled. calcOtherCtrlPoint()
    // writes straight into the point list, so this must stay inside the refresh pair.
    if (synchro != NvBezierPoint::NoSynchro)
        calcOtherCtrlPoint(pos, node, points[other], synchro, false);
    nodesChanged = true;
    endRefresh();
}

void NvCvBezierOutline::calcOtherCtrlPoint(const QPoint& ctrl, const QPoint& node, QPoint& other,
                                           NvBezierPoint::Synchro mode, bool relative)
{
    const QPoint d = relative ? ctrl : ctrl - node;
    const QPoint o = relative ? other : other - node;
    // Symmetric mode mirrors the control through the node: with the node at (10, 10) and the
    // control at (13, 14), d is (3, 4) and the other control lands on (7, 6).
    if (mode == NvBezierPoint::SymmetricSynchro) {
        other = node - d;
        return;
    }
    // A control lying on its node has no direction to oppose, so the other one keeps its place.
    if (d.isNull()) {
        other = node + o;
        return;
    }
    // Smooth mode keeps the other control's own distance e and turns it to face away from d. With
    // the node at (10, 10), d = (3, 4) and e = 10, the other control lands on (4, 2).
    const double e = std::hypot(double(o.x()), double(o.y()));
    double angle = 0.0;
    if (d.x() != 0)
        angle = std::atan(double(d.y()) / double(d.x()));
    else
        angle = d.y() < 0 ? -kHalfPi : kHalfPi;
    // atan() covers the right half plane alone. For a negative d.x the angle already points away
    // from d and is used as it is; otherwise both parts are negated. Both branches round to the
    // nearest unit.
    if (d.x() < 0)
        other = node + QPoint(int(std::floor(e * std::cos(angle) + 0.5)), int(std::floor(e * std::sin(angle) + 0.5)));
    else
        other = node + QPoint(int(std::ceil(-e * std::cos(angle) - 0.5)), int(std::ceil(-e * std::sin(angle) - 0.5)));
}

void NvCvBezierOutline::makePolygon()
{
    beginRefresh();
    for (int i = 0; i < nodeCount(); ++i) {
        // With both controls on the node point the segments become straight lines. The coupling
        // modes are left as they were.
        points[3 * i] = points.at(3 * i + 1);
        points[3 * i + 2] = points.at(3 * i + 1);
    }
    endRefresh();
}

bool NvCvBezierOutline::setPoints(const QPoint& offset, const QPolygon& newPoints, const QList<NvNodeState>& states)
{
    // Points beyond the last whole triple are dropped. The sums are made in 64 bits, so an offset
    // cannot wrap round and slip past the limit.
    const qsizetype count = newPoints.size() / 3;
    bool inRange = true;
    for (qsizetype i = 0; i < 3 * count && inRange; ++i) {
        const qint64 x = qint64(newPoints.at(i).x()) + offset.x(), y = qint64(newPoints.at(i).y()) + offset.y();
        inRange = std::llabs(x) <= kMaxCoordinate && std::llabs(y) <= kMaxCoordinate;
    }
    beginRefresh();
    points.clear();
    nodeStates.clear();
    // The old outline is gone by now: one point out of range leaves the outline empty and returns
    // false. Surplus states are cut and absent ones take the defaults, which keeps one state a
    // node.
    if (inRange) {
        points = QPolygon(newPoints.mid(0, 3 * count)).translated(offset);
        nodeStates = states.mid(0, count);
        while (nodeStates.size() < count)
            nodeStates.append(NvNodeState());
    }
    endRefresh();
    updateLabel();
    return inRange;
}

void NvCvBezierOutline::enterDrawMode(const QPoint& pos, bool atEnd)
{
    const int last = nodeCount() - 1;
    if (!closed && last >= 0) {
        const int hit = pointOnNode(pos);
        // The far end is the end opposite to the one being extended. A press on it closes the
        // outline instead of adding a node.
        const int farEnd = atEnd ? 0 : last;
        if (hit == farEnd) {
            deselectAllNodes(-1);
            closed = true;
            NvNodeState& state = nodeStates[farEnd];
            state.selected = true;
            state.synchro = NvBezierPoint::SmoothSynchro;
            state.dragged = atEnd ? NvNodeState::LeftCtrlDragged : NvNodeState::RightCtrlDragged;
            currentNode = farEnd;
            dragPos = pos;
            beginRefresh();
            endRefresh();
            // The closing segment runs from the last node to the first, so the handle to pull is
            // the first node's left control, or the last node's right one when drawing from the
            // start.
            if (atEnd)
                setNodeLeftCtrl(0, pos, false);
            else
                setNodeRightCtrl(last, pos, false);
            return;
        }
    }
    // The new node starts with its three points on the press position. The drag then pulls out the
    // control on the side where drawing goes on, and symmetric coupling moves the other one
    // opposite to it.
    NvBezierPoint node(true, false, NvBezierPoint::SymmetricSynchro);
    node.fill(pos);
    NvNodeState state;
    state.selected = true;
    state.synchro = NvBezierPoint::SymmetricSynchro;
    state.dragged = atEnd ? NvNodeState::RightCtrlDragged : NvNodeState::LeftCtrlDragged;
    addNode(node, atEnd ? -1 : 0, state);
    if (points.size() > 2)
        updateLabel();
}

// Hit tests

int NvCvBezierOutline::pointOnNode(const QPoint& point) const
{
    // Squares are compared, so no root is needed. Where nodes overlap, the one with the lowest
    // index wins.
    const double radius = hitRadius();
    for (int i = 0; i < nodeCount(); ++i) {
        const double dx = double(points.at(3 * i + 1).x()) - point.x();
        const double dy = double(points.at(3 * i + 1).y()) - point.y();
        if (dx * dx + dy * dy <= radius * radius)
            return i;
    }
    return -1;
}

int NvCvBezierOutline::pointOnControl(const QPoint& point, NvNodeState::Dragged& out) const
{
    // This exit leaves "out" untouched, so a caller sets it beforehand, as mousePressEvent() does.
    if (!nodesShown || !drawMode)
        return -1;
    const int side = int(nodeSize);
    auto inSquare = [&](const QPoint& control) {
        const int left = int(control.x() - nodeSize / 2), top = int(control.y() - nodeSize / 2);
        return point.x() >= left && point.x() <= left + side && point.y() >= top && point.y() <= top + side;
    };
    for (int i = 0; i < nodeCount(); ++i) {
        // Unselected nodes are passed over, since drawNodeMarks() shows the controls of selected
        // nodes alone and an invisible control must not be grabbed.
        if (!nodeStates.at(i).selected)
            continue;
        if (inSquare(points.at(3 * i))) {
            out = NvNodeState::LeftCtrlDragged;
            return i;
        }
        if (inSquare(points.at(3 * i + 2))) {
            out = NvNodeState::RightCtrlDragged;
            return i;
        }
    }
    out = NvNodeState::NothingDragged;
    return -1;
}

bool NvCvBezierOutline::linesIntersect(QPoint p1, QPoint p2, QPoint p3, QPoint p4, QPoint& out)
{
    // Differences of 32-bit coordinates fit 64 bits; their products need more at the extremes.
    using Wide = __int128;
    const qint64 x1 = p1.x(), y1 = p1.y(), x2 = p2.x(), y2 = p2.y();
    const qint64 x3 = p3.x(), y3 = p3.y(), x4 = p4.x(), y4 = p4.y();

    // The line through p1 and p2 is a1*x + b1*y + c1 = 0. r3 and r4 tell on which side p3 and p4
    // lie, and 0 means on the line. Two equal non-zero signs put the second segment wholly on one
    // side, so nothing can cross.
    const qint64 a1 = y2 - y1, b1 = x1 - x2;
    const Wide c1 = Wide(x2) * y1 - Wide(x1) * y2;
    const Wide r3 = Wide(a1) * x3 + Wide(b1) * y3 + c1, r4 = Wide(a1) * x4 + Wide(b1) * y4 + c1;
    if (r3 != 0 && r4 != 0 && sign(r3) == sign(r4))
        return false;

    const qint64 a2 = y4 - y3, b2 = x3 - x4;
    const Wide c2 = Wide(x4) * y3 - Wide(x3) * y4;
    const Wide r1 = Wide(a2) * x1 + Wide(b2) * y1 + c2, r2 = Wide(a2) * x2 + Wide(b2) * y2 + c2;
    if (r1 != 0 && r2 != 0 && sign(r1) == sign(r2))
        return false;

    const Wide denom = Wide(a1) * b2 - Wide(a2) * b1;
    // Parallel lines that pass both side tests are one and the same line. They count as crossing,
    // even if the segments lie apart on it, and "out" keeps its old value.
    if (denom == 0)
        return true;
    // Solves the two line equations. For (0,0)-(4,4) and (0,4)-(4,0), c1 is 0, c2 is 16 and the
    // divisor is -32; both numerators are -64, which gives (2, 2).
    out = QPoint(roundedQuotient(Wide(b1) * c2 - Wide(b2) * c1, denom),
                 roundedQuotient(Wide(a2) * c1 - Wide(a1) * c2, denom));
    return true;
}

bool NvCvBezierOutline::segmentControls(int segment, QPoint controls[4]) const
{
    const int count = int(points.size());
    // Segment -1 is the closing one, from the last node back to the first. With three nodes it
    // takes points 7, 8, 0 and 1. Whether the outline is closed is not checked here and is left to
    // the caller.
    if (segment == -1) {
        if (count < 3)
            return false;
        controls[0] = points.at(count - 2);
        controls[1] = points.at(count - 1);
        controls[2] = points.at(0);
        controls[3] = points.at(1);
        return true;
    }
    // Segment n uses points 3n+1 to 3n+4. With three nodes, segment 1 takes points 4 to 7, while
    // segment 2 would need point 10 of 9 and is refused.
    if (segment < 0 || 3 * segment + 4 >= count)
        return false;
    for (int i = 0; i < 4; ++i)
        controls[i] = points.at(3 * segment + 1 + i);
    return true;
}

bool NvCvBezierOutline::isSegmentIntersects(int segment, const QPoint& a, const QPoint& b) const
{
    QPoint controls[4];
    return segmentControls(segment, controls) && curveIntersects(controls, controlBounds(controls), a, b);
}

bool NvCvBezierOutline::isSegmentContainsRect(int segment, const QRect& rect) const
{
    QPoint controls[4];
    return segmentControls(segment, controls) && curveCrossesSquare(controls, controlBounds(controls), rect);
}

QPolygon NvCvBezierOutline::segmentCurve(int segment) const
{
    QPoint controls[4];
    return segmentControls(segment, controls) ? flatten(controls) : QPolygon();
}

bool NvCvBezierOutline::isPointOnObject(const QPoint& point, int& segment, int size)
{
    // For size 4 and point (10, 10) the square runs from (8, 8) to (11, 11).
    const QRect square(point - QPoint(size / 2, size / 2), QSize(size, size));
    const QPoint origin(0, 0);
    int crossings = 0;
    QPoint controls[4];
    for (int i = 0; i + 1 < nodeCount(); ++i) {
        // The loop stops one node before the last, so the segment exists and the answer needs no
        // check.
        segmentControls(i, controls);
        const QRect bounds = controlBounds(controls);
        if (curveCrossesSquare(controls, bounds, square)) {
            // The index is reported for the segments between neighbouring nodes. A hit on the
            // closing segment or in the interior returns true and leaves the caller's value.
            segment = i;
            return true;
        }
        if (closed && curveIntersects(controls, bounds, origin, point))
            ++crossings;
    }
    if (!closed || !segmentControls(-1, controls))
        return false;
    const QRect bounds = controlBounds(controls);
    if (curveIntersects(controls, bounds, origin, point))
        ++crossings;
    if (curveCrossesSquare(controls, bounds, square))
        return true;
    return crossings % 2 == 1;
}

// Mouse

void NvCvBezierOutline::mousePressEvent(QMouseEvent* event, QPoint& pos)
{
    nodesChanged = false;
    if (!isVisible()) {
        event->ignore();
        return;
    }
    dragPos = pos;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Nodes are tested before controls: a control may lie right on its node, and the node must win
    // there or it could not be grabbed.
    const int node = pointOnNode(pos);
    if (node >= 0) {
        if (event->button() == Qt::RightButton) {
            deselectAllNodes(-1);
            event->accept();
            return;
        }
        if (event->button() != Qt::LeftButton)
            return;
        NvNodeState& state = nodeStates[node];
        // Shift toggles this node and leaves the others selected. If the press deselects it,
        // currentNode goes back to -1, so the following moves do not drag it.
        if (modifiers & Qt::ShiftModifier) {
            state.selected = !state.selected;
            state.dragged = state.selected ? NvNodeState::NodeDragged : NvNodeState::NothingDragged;
            currentNode = state.selected ? node : -1;
            beginRefresh();
            endRefresh();
        } else if ((modifiers & Qt::AltModifier) && drawMode) {
            deselectAllNodes(state.selected ? node : -1);
            nodeStates[node].selected = true;
            currentNode = node;
            // The coupling is switched off so that each call moves its own control alone. Once
            // both lie on the node, symmetric mode is set and the drag pulls a fresh pair of
            // handles out of it.
            nodeStates[node].synchro = NvBezierPoint::NoSynchro;
            setNodeLeftCtrl(node, QPoint(0, 0), true);
            setNodeRightCtrl(node, QPoint(0, 0), true);
            nodeStates[node].synchro = NvBezierPoint::SymmetricSynchro;
            nodeStates[node].dragged = NvNodeState::RightCtrlDragged;
        } else {
            // A press on a node that is already selected keeps the selection, so the whole group
            // can be dragged; a press on another node starts a new selection.
            if (!state.selected)
                deselectAllNodes(-1);
            nodeStates[node].selected = true;
            nodeStates[node].dragged = NvNodeState::NodeDragged;
            currentNode = node;
            beginRefresh();
            endRefresh();
        }
        event->accept();
        return;
    }
    NvNodeState::Dragged dragged = NvNodeState::NothingDragged;
    const int owner = pointOnControl(pos, dragged);
    if (owner >= 0) {
        if (event->button() != Qt::LeftButton)
            return;
        deselectAllNodes(owner);
        currentNode = owner;
        NvNodeState& state = nodeStates[owner];
        state.dragged = dragged;
        // Dragging one handle of a symmetric node makes it smooth: the handles stay opposite, but
        // the other one keeps its length. With Alt the coupling is dropped and the other handle
        // stays where it is.
        if (state.synchro == NvBezierPoint::SymmetricSynchro)
            state.synchro = NvBezierPoint::SmoothSynchro;
        if (modifiers & Qt::AltModifier)
            state.synchro = NvBezierPoint::NoSynchro;
        event->accept();
        return;
    }
    int segment = 0;
    if (isPointOnObject(pos, segment, 4)) {
        deselectAllNodes(-1);
        event->accept();
        return;
    }
    event->ignore();
}

void NvCvBezierOutline::mouseMoveEvent(QMouseEvent* event, QPoint& pos)
{
    event->ignore();
    if (!isVisible())
        return;
    // The step is measured from the previous event, not from the press, so dragPos must be renewed
    // on each move or the steps would add up.
    const QPoint delta = pos - dragPos;
    dragPos = pos;
    if (currentNode < 0) {
        moveWithoutCurrentNode(event, delta);
        return;
    }
    // Nodes removed since the press leave no node to drag.
    if (currentNode >= nodeCount())
        return;
    switch (nodeStates.at(currentNode).dragged) {
    case NvNodeState::LeftCtrlDragged:
        // The step is added to the control's own position, so a handle grabbed off its centre does
        // not jump to the pointer.
        setNodeLeftCtrl(currentNode, points.at(3 * currentNode) + delta, false);
        event->accept();
        break;
    case NvNodeState::RightCtrlDragged:
        setNodeRightCtrl(currentNode, points.at(3 * currentNode + 2) + delta, false);
        event->accept();
        break;
    case NvNodeState::NodeDragged: {
        beginRefresh();
        for (int i = 0; i < nodeCount(); ++i) {
            if (!nodeStates.at(i).selected)
                continue;
            // The controls move along with their node, which keeps the shape of the curve around
            // it. The selected nodes move together, whichever of them was grabbed.
            for (int k = 0; k < 3; ++k)
                points[3 * i + k] += delta;
            // Once set, the flag stays set through later moves of zero, so a drag that returns to
            // its start still counts as a change.
            nodesChanged = nodesChanged || !delta.isNull();
        }
        endRefresh();
        updateLabel();
        event->accept();
        break;
    }
    case NvNodeState::NothingDragged:
        break;
    }
}

void NvCvBezierOutline::mouseReleaseEvent(QMouseEvent*, QPoint&)
{
    if (isVisible())
        currentNode = -1;
    createdNode = -1;
    // The flag is cleared here, so it has to be read before this handler runs.
    nodesChanged = false;
}

void NvCvBezierOutline::movePoints(const QPoint& delta)
{
    beginRefresh();
    // The controls are positions, so one shift of the point list moves them and the nodes alike.
    points.translate(delta);
    nodesChanged = true;
    endRefresh();
    updateLabel();
}

// Area, zoom, label and drawing

QPolygon NvCvBezierOutline::areaPoints() const
{
    // A scene without a rectangle of its own makes one from its items' bounds, which asks this
    // area again: that inner call keeps to no canvas. Such a rectangle need not start at the
    // origin, so its far edges bound the area.
    static thread_local bool askingScene = false;
    QRectF canvasRect(0, 0, INT_MAX, INT_MAX);
    if (!askingScene) {
        askingScene = true;
        canvasRect = scene() ? scene()->sceneRect() : QRectF();
        askingScene = false;
    }
    const int width = int(canvasRect.right()), height = int(canvasRect.bottom());
    // The curve stays within the hull of its points, so their bounds plus a margin of one mark
    // size also cover the marks drawn around them. The sums are 64-bit, so a point near the
    // integer limit cannot wrap.
    const int margin = int(nodeSize);
    qint64 left = width, top = height, right = 0, bottom = 0;
    for (const QPoint& point : points) {
        left = std::min<qint64>(left, qint64(point.x()) - margin);
        top = std::min<qint64>(top, qint64(point.y()) - margin);
        right = std::max<qint64>(right, qint64(point.x()) + margin);
        bottom = std::max<qint64>(bottom, qint64(point.y()) + margin);
    }
    left = std::min<qint64>(left, labelRect.left());
    top = std::min<qint64>(top, labelRect.top());
    right = std::max<qint64>(right, labelRect.right());
    bottom = std::max<qint64>(bottom, labelRect.bottom());
    left = std::max<qint64>(left, 0);
    top = std::max<qint64>(top, 0);
    // The area is cut to the canvas: on one 100 wide, a right edge of 106 becomes 99. Without a
    // scene the width is 0, the right edge becomes -1 and the area comes out empty.
    right = std::min<qint64>(right, width - 1);
    bottom = std::min<qint64>(bottom, height - 1);
    // An outline wholly off the canvas has no area on it.
    if (right < left || bottom < top)
        return QPolygon();
    return QPolygon({QPoint(int(left), int(top)), QPoint(int(right), int(top)), QPoint(int(right), int(bottom)),
                     QPoint(int(left), int(bottom))});
}

void NvCvBezierOutline::adjustScale(const QTransform& matrix)
{
    // The horizontal scale serves as the zoom. The code below divides by it, so a zero, negative
    // or non-finite value is replaced by 1.
    double zoom = matrix.m11();
    if (!std::isfinite(zoom) || zoom <= 0.0)
        zoom = 1.0;
    highlightPen.setWidthF(2.0 / zoom);
    beginRefresh();
    // Below 1 the marks and the font grow as the view shrinks, so they keep their size on screen:
    // at zoom 0.5 the 8 point label font becomes 16. From 1 upwards the base sizes hold.
    if (zoom < 1.0) {
        nodeSize = 2.0 * kDefNodeRadius / zoom;
        nodeRadius = kDefNodeRadius / zoom;
        labelFont.setPointSizeF(basePointSize / zoom);
    } else {
        nodeSize = 2.0 * kDefNodeRadius;
        nodeRadius = kDefNodeRadius;
        labelFont.setPointSize(basePointSize);
    }
    endRefresh();
    updateLabel();
}

void NvCvBezierOutline::updateLabel()
{
    // The label hangs on the first node's point, which an empty outline does not have.
    if (nodeStates.isEmpty())
        return;
    const QString text = name + QLatin1Char('<') + displayValue + QLatin1Char('>');
    const QPoint anchor = points.at(1);
    // For a first node at (100, 50) the box spans (90, 35) to (110, 45). Text wider than that
    // spreads evenly to both sides, and its bottom stays above the node.
    const QRect layout(QPoint(anchor.x() - 10, anchor.y() - 15), QPoint(anchor.x() + 10, anchor.y() - 5));
    const QRect bounds = QFontMetrics(labelFont).boundingRect(layout, Qt::AlignHCenter | Qt::AlignBottom, text);
    beginRefresh();
    labelRect = bounds.adjusted(-1, 0, 1, 0);
    endRefresh();
}

void NvCvBezierOutline::drawShape(QPainter& painter)
{
    drawOutline(painter);
    if (nodesShown && isActive())
        drawNodeMarks(painter);
}

void NvCvBezierOutline::drawNodeMarks(QPainter& painter)
{
    const QTransform kept = painter.worldTransform();
    // The marks are drawn without the view's transform, on points mapped through it by hand, so
    // they have the same pixel size at any zoom. The transform is put back at the end for whatever
    // is painted next.
    painter.setWorldTransform(QTransform());
    painter.setPen(normalPen);
    const QBrush white(Qt::white, Qt::SolidPattern);
    const QBrush coloured(normalPen.color(), Qt::SolidPattern);
    const int side = int(2 * kDefNodeRadius);
    auto mark = [&](const QPoint& point) {
        const QPointF mapped = kept.map(QPointF(point));
        return QRect(int(mapped.x() - kDefNodeRadius), int(mapped.y() - kDefNodeRadius), side, side);
    };
    for (int i = 0; i < nodeCount(); ++i) {
        const QPoint left = points.at(3 * i), node = points.at(3 * i + 1), right = points.at(3 * i + 2);
        if (nodeStates.at(i).selected) {
            // The handles are drawn before the marks, so the filled squares and the node's circle
            // cover the line ends.
            painter.drawLine(kept.map(QPointF(left)), kept.map(QPointF(node)));
            painter.drawLine(kept.map(QPointF(node)), kept.map(QPointF(right)));
            painter.setBrush(coloured);
            painter.drawRect(mark(left));
            painter.drawRect(mark(right));
            painter.drawEllipse(mark(node));
        } else {
            painter.setBrush(white);
            painter.drawEllipse(mark(node));
        }
    }
    painter.setWorldTransform(kept);
}
