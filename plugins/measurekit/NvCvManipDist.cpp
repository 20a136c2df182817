/*
 * Draws a line between two points, measures its length, extents and angle, and copies animation
 * tracks between such lines. The canvas item holds the two ends, whereas the stored object holds
 * the middle "pos" and the vector "ep" from the middle to the end, so the ends are pos - ep and
 * pos + ep. setItemGeometry and fillGeometry convert between the two forms, and both measuring
 * paths go back to plain ends before they share measure(). For the keyframe clipboard, hitPart
 * decides whether the whole line or one end is meant, and an end's track travels as absolute
 * positions.
 */
#include "NvCvManipDist.h"

#include <QCursor>
#include <QPixmap>
#include <QToolButton>
#include <QUndoStack>

#include <cmath>

#include "NvCvDistance.h"
#include "NvCvEditor.h"
#include "NvCvItemGeometry.h"
#include "NvFilterCommands.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelData.h"

namespace {
const int TYPE_DISTANCE = 1102;
// The indices of "pos" and "ep", which initManipulator declares in this order.
const int PARAM_POS = 3;
const int PARAM_EP = 4;
// Same order as the value names appended in initManipulator.
enum Value { VALUE_DISTANCE, VALUE_DX, VALUE_DY, VALUE_ANGLE };
const double kDegreesPerRadian = 57.29577951;
// Hit squares of the keyframe clipboard: the heads are grabbed more loosely than the line.
const int kHeadHitSize = 8;
const int kLineHitSize = 4;

// A missing keyframe reads as (0, 0).
QPoint pointAt(const NvKernelObjectData* data, int param, qint64 frame)
{
    const NvParamKeyframe keyframe = data->getKeyframe(unsigned(param), frame);
    return keyframe.isNull() ? QPoint() : keyframe.getValue().toPoint();
}
} // namespace

NvCvManipDist::NvCvManipDist(QObject* parent) : NvCvPatternManipulator(parent)
{
    cursor = QCursor(QPixmap(QStringLiteral(":/DimCursor.png")), 7, 24);
}

void NvCvManipDist::initManipulator(QToolBar* bar)
{
    if (!initPattern(bar, TYPE_DISTANCE,
                     {{"pos", QMetaType::QPoint, ParamDescr::KF_INTERPOLATED},
                      {"ep", QMetaType::QPoint, ParamDescr::KF_INTERPOLATED}},
                     QStringLiteral(":/Dist.svg")))
        return;
    button->setToolTip(tr("Distance tool"));
    button->setWhatsThis(tr("Tool for measuring distances on the image view"));
    animatedValueNames << tr("Distance") << tr("DX") << tr("DY") << tr("Angle");
}

NvCvObject* NvCvManipDist::createItem(int index)
{
    return new NvCvDistance(this, editor ? editor->getCanvas() : nullptr, QString::number(index), editor);
}

void NvCvManipDist::setItemGeometry(NvCvObject* item, const NvParamKeyframeVector& values, const QPoint& offset)
{
    // Only the middle is shifted by the offset; ep is a difference of two points and does not
    // depend on it. A middle of (50,40) with ep (10,5) and no offset gives the ends (40,35) and
    // (60,45).
    const QPoint pos = valueAt(values, PARAM_POS).toPoint() - offset;
    const QPoint ep = valueAt(values, PARAM_EP).toPoint();
    static_cast<NvCvDistance*>(item)->setPoints(pos - ep, pos + ep);
}

bool NvCvManipDist::fillGeometry(const NvCvObject* item, NvParamKeyframeVector& vector, const QPoint& offset)
{
    const auto* distance = static_cast<const NvCvDistance*>(item);
    const QPoint middle = NvCvItemGeometry::roundedMidpoint(distance->startPoint(), distance->endPoint());
    const NvKernelObjectDataDescr* descr = descriptor();
    // ep is taken from the rounded middle, so pos + ep restores the end exactly and any rounding
    // shows at the start instead.
    return descr->setValue(vector, "pos", middle + offset) &&
           descr->setValue(vector, "ep", distance->endPoint() - middle);
}

void NvCvManipDist::dragItem(NvCvObject* item, const QPoint& fixed, const QPoint& pointer,
                             Qt::KeyboardModifiers modifiers)
{
    const QPoint end = modifiers & Qt::ShiftModifier ? NvCvItemGeometry::constrainToAxes(fixed, pointer) : pointer;
    static_cast<NvCvDistance*>(item)->setPoints(fixed, end);
}

QVariant NvCvManipDist::measure(int which, const QPoint& start, const QPoint& end, double scale, QString& unit)
{
    const double dx = end.x() - start.x();
    const double dy = end.y() - start.y();
    const double length = std::hypot(dx, dy);
    // A scale of 0 means no scaling and avoids a division by zero. The angle never uses the
    // divisor.
    const double divisor = scale != 0.0 ? scale : 1.0;
    switch (which) {
    case VALUE_DISTANCE:
        return length / divisor;
    case VALUE_DX:
        return std::fabs(dx) / divisor;
    case VALUE_DY:
        return std::fabs(dy) / divisor;
    case VALUE_ANGLE:
        // The unit is set before the zero-length return, so that a 0 angle carries it too.
        unit = angleUnit();
        // The elevation of the end over the start; a point has none.
        if (length == 0.0)
            return 0.0;
        // Image y grows downwards, hence start minus end: from (0,0) to (10,-10) gives about 45
        // degrees before the cut. The arcsine keeps the result between -90 and 90, whether the
        // line runs left or right.
        return cutToTenths(std::asin((start.y() - end.y()) / length) * kDegreesPerRadian);
    default:
        return QVariant();
    }
}

QVariant NvCvManipDist::measureItem(int which, const NvCvObject* item, double scale, QString& unit)
{
    const auto* distance = static_cast<const NvCvDistance*>(item);
    return measure(which, distance->startPoint(), distance->endPoint(), scale, unit);
}

QVariant NvCvManipDist::measureData(int which, const NvParamKeyframeVector& values, double scale, QString& unit)
{
    const QPoint pos = valueAt(values, PARAM_POS).toPoint();
    const QPoint ep = valueAt(values, PARAM_EP).toPoint();
    return measure(which, pos - ep, pos + ep, scale, unit);
}

NvCvManipDist::EndHit NvCvManipDist::hitPart(const NvCvDistance* item, const QPoint& point) const
{
    QPoint hit;
    // The heads are tested before the line because a point near an end can lie on both. A head hit
    // that is not the start point counts as the end.
    if (item->isPointOnArrow(point, hit, kHeadHitSize))
        return hit == item->startPoint() ? HIT_START : HIT_END;
    int node = 0;
    if (const_cast<NvCvDistance*>(item)->isPointOnObject(point, node, kLineHitSize))
        return HIT_LINE;
    return HIT_NONE;
}

void NvCvManipDist::copyAnimKeyframes(const NvCvObject* object, const QPoint& point)
{
    int index = -1;
    NvKernelObjectData* data = nullptr;
    if (!lookUp(object, index, data))
        return;
    // The part is found before the clipboard is cleared, so a click that misses keeps the earlier
    // contents.
    const EndHit part = hitPart(static_cast<const NvCvDistance*>(object), point);
    if (part == HIT_NONE)
        return;
    theClipboardKeyframes.clear();
    // The default keyframe stays with its object: only keyframes at frames travel.
    if (part == HIT_LINE) {
        for (const NvParamKeyframe& keyframe : data->getAnimationKeyframes(PARAM_POS)) {
            if (keyframe.getFrame() >= 0)
                theClipboardKeyframes.append(keyframe);
        }
        return;
    }
    // A single keyframe means the end has no track of its own. The clipboard is already empty by
    // then, and a later paste does nothing.
    const QList<NvParamKeyframe>& ends = data->getAnimationKeyframes(PARAM_EP);
    if (ends.size() <= 1)
        return;
    for (const NvParamKeyframe& keyframe : ends) {
        const qint64 frame = keyframe.getFrame();
        if (frame < 0)
            continue;
        // The end is stored as a position, not as ep, so it can be pasted onto a line with another
        // middle. Middle (50,40) and ep (10,5) give (40,35) for the start.
        const QPoint middle = pointAt(data, PARAM_POS, frame);
        const QPoint ep = keyframe.getValue().toPoint();
        theClipboardKeyframes.append(NvParamKeyframe(frame, part == HIT_START ? middle - ep : middle + ep));
    }
}

void NvCvManipDist::pasteAnimKeyframes(const NvCvObject* object, const QPoint& point)
{
    int index = -1;
    NvKernelObjectData* data = nullptr;
    // An empty clipboard would wipe the object's path.
    if (!lookUp(object, index, data) || !undoStack || theClipboardKeyframes.isEmpty())
        return;
    // Must precede beginMacro, since a return after it would leave the macro open.
    const EndHit part = hitPart(static_cast<const NvCvDistance*>(object), point);
    if (part == HIT_NONE)
        return;
    // The macro makes the tracks and the animation switch one undo step.
    undoStack->beginMacro(tr("Setting animation"));
    if (part == HIT_LINE) {
        // The command gets a copy, so the clipboard can be pasted again.
        QList<NvParamKeyframe> path = theClipboardKeyframes;
        undoStack->push(new CmdSetAnimation(typeId, index, PARAM_POS, path));
    } else {
        // The pasted track moves one end; the other stays where it is at every frame.
        QList<NvParamKeyframe> middles;
        QList<NvParamKeyframe> ends;
        for (const NvParamKeyframe& keyframe : std::as_const(theClipboardKeyframes)) {
            const qint64 frame = keyframe.getFrame();
            // Both points are read before any command is pushed, because a push runs the command
            // at once and would change the track being read. Moving the start to (20,35) with
            // middle (50,40) and ep (10,5) keeps the end at (60,45) and gives middle (40,40) and
            // ep (20,5).
            const QPoint middle = pointAt(data, PARAM_POS, frame);
            const QPoint ep = pointAt(data, PARAM_EP, frame);
            const QPoint moved = keyframe.getValue().toPoint();
            const QPoint start = part == HIT_START ? moved : middle - ep;
            const QPoint end = part == HIT_START ? middle + ep : moved;
            const QPoint newMiddle = NvCvItemGeometry::roundedMidpoint(start, end);
            middles.append(NvParamKeyframe(frame, newMiddle));
            ends.append(NvParamKeyframe(frame, end - newMiddle));
        }
        undoStack->push(new CmdSetAnimation(typeId, index, PARAM_POS, middles));
        undoStack->push(new CmdSetAnimation(typeId, index, PARAM_EP, ends));
    }
    // Switches animation on for an object that had it off, within the same undo step.
    if (!data->animated)
        undoStack->push(new CmdSwitchAnimation(typeId, index, true));
    undoStack->endMacro();
}
