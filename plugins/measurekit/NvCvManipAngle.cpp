/*
 * Builds angle items from mouse input and stored keyframes, and measures them in degrees. A new
 * item needs two mouse releases, tracked by `stage`: the first takes the mouse grab, the second
 * passes to the base class and gives the grab back. The kernel holds the vertex in image
 * coordinates and both arms as vectors from it, while the canvas item holds absolute end points;
 * setItemGeometry and fillGeometry convert between the two forms. Copied keyframes are absolute
 * positions, so copying and pasting an arm's track uses the vertex at each keyframe's own frame.
 */
#include "NvCvManipAngle.h"

#include <QMouseEvent>
#include <QPixmap>
#include <QToolButton>
#include <QUndoStack>

#include <cmath>

#include "NvCvAngle.h"
#include "NvCvEditor.h"
#include "NvCvItemGeometry.h"
#include "NvFilterCommands.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelData.h"

namespace {
const int TYPE_ANGLE = 1106;
// These indices address the values that initManipulator names pos, ep1 and ep2, so both places
// must keep the same order.
const int PARAM_POS = 3;
const int PARAM_EP1 = 4;
const int PARAM_EP2 = 5;
const double kDegreesPerRadian = 57.29577951;
const int kHeadHitSize = 8;
const int kBodyHitSize = 4;
// Where both arms of a new angle point before the pointer moves.
const QPoint kFirstArm(10, 10);

// Counter-clockwise on the screen from the x axis, 0 <= theta < 2 pi; an arm of length 0 has 0.
double armDirection(const QPoint& vertex, const QPoint& end)
{
    const double dx = end.x() - vertex.x();
    const double dy = end.y() - vertex.y();
    const double length = std::hypot(dx, dy);
    if (length == 0.0)
        return 0.0;
    // The minus sign turns canvas y, which grows downwards, into a counter-clockwise angle: an end
    // straight above the vertex has dy / length = -1 and gives pi / 2.
    double theta = -std::asin(dy / length);
    // asin covers only the right half plane, so ends on the left are mirrored: dx = -10, dy = -10
    // gives pi / 4 first and 3 pi / 4 after this step. Ends at the lower right come out negative
    // and are lifted by a full turn, so dx = 10, dy = 10 ends as 7 pi / 4.
    if (dx < 0)
        theta = M_PI - theta;
    else if (theta < 0)
        theta += 2.0 * M_PI;
    return theta;
}

QPoint pointAt(const NvKernelObjectData* data, int param, qint64 frame)
{
    const NvParamKeyframe keyframe = data->getKeyframe(unsigned(param), frame);
    // Without a keyframe the result is (0, 0), which for an arm means an end lying on the vertex.
    return keyframe.isNull() ? QPoint() : keyframe.getValue().toPoint();
}
} // namespace

NvCvManipAngle::NvCvManipAngle(QObject* parent) : NvCvPatternManipulator(parent), stage(0)
{
    cursor = QCursor(QPixmap(QStringLiteral(":/AngleCursor.png")), 7, 24);
}

void NvCvManipAngle::initManipulator(QToolBar* bar)
{
    if (!initPattern(bar, TYPE_ANGLE,
                     {{"pos", QMetaType::QPoint, ParamDescr::KF_INTERPOLATED},
                      {"ep1", QMetaType::QPoint, ParamDescr::KF_INTERPOLATED},
                      {"ep2", QMetaType::QPoint, ParamDescr::KF_INTERPOLATED}},
                     QStringLiteral(":/Angle.svg")))
        return;
    // An angle still being placed is dropped when another medium replaces the canvas.
    connect(signalCenter, &NvTZSignalCenter::signalNewMediaReady, this, &NvCvManipAngle::slotNewMediaReadyInKernel);
    button->setToolTip(tr("Angle tool"));
    button->setWhatsThis(tr("Tool for create angles on the image view"));
    animatedValueNames << tr("Angle");
}

double NvCvManipAngle::calcAngle(const QPoint& vertex, const QPoint& ep1, const QPoint& ep2)
{
    const double theta1 = armDirection(vertex, ep1);
    const double theta2 = armDirection(vertex, ep2);
    // A negative difference is wrapped by a full turn: directions of 10 and 350 degrees give 10 -
    // 350 + 360 = 20. Equal directions take the first branch and give 0, not 2 pi.
    return theta1 >= theta2 ? theta1 - theta2 : theta1 - theta2 + 2.0 * M_PI;
}

NvCvObject* NvCvManipAngle::createItem(int index)
{
    return new NvCvAngle(this, editor ? editor->getCanvas() : nullptr, QString::number(index), editor);
}

void NvCvManipAngle::setItemGeometry(NvCvObject* item, const NvParamKeyframeVector& values, const QPoint& offset)
{
    // Only the vertex is shifted by the view offset; the arms are differences and stay the same in
    // both coordinate systems.
    const QPoint vertex = valueAt(values, PARAM_POS).toPoint() - offset;
    static_cast<NvCvAngle*>(item)->setPoints(vertex, vertex + valueAt(values, PARAM_EP1).toPoint(),
                                             vertex + valueAt(values, PARAM_EP2).toPoint());
}

bool NvCvManipAngle::fillGeometry(const NvCvObject* item, NvParamKeyframeVector& vector, const QPoint& offset)
{
    const auto* angle = static_cast<const NvCvAngle*>(item);
    const NvKernelObjectDataDescr* descr = descriptor();
    // The chain stops at the first value that cannot be set, and the caller gets false.
    return descr->setValue(vector, "pos", angle->getVertex() + offset) &&
           descr->setValue(vector, "ep1", angle->getEp1() - angle->getVertex()) &&
           descr->setValue(vector, "ep2", angle->getEp2() - angle->getVertex());
}

void NvCvManipAngle::dragItem(NvCvObject* item, const QPoint& fixed, const QPoint& pointer,
                              Qt::KeyboardModifiers modifiers)
{
    auto* angle = static_cast<NvCvAngle*>(item);
    const QPoint end = modifiers & Qt::ShiftModifier ? NvCvItemGeometry::constrainToAxes(fixed, pointer) : pointer;
    // During the first drag both arms share one end, so the angle is 0. In stage 1 ep2 keeps the
    // place it got there and only ep1 moves.
    if (stage == 0)
        angle->setPoints(fixed, end, end);
    else
        angle->setPoints(fixed, end, angle->getEp2());
}

void NvCvManipAngle::mousePressEvent(QMouseEvent* event)
{
    // This press belongs to the angle already being placed. It is swallowed so that no second item
    // is started, and the release after it completes the first one.
    if (stage == 1) {
        event->accept();
        return;
    }
    // The base call has to come first, since the next line works on newItem and pressPoint.
    NvCvPatternManipulator::mousePressEvent(event);
    static_cast<NvCvAngle*>(newItem)->setPoints(pressPoint, pressPoint + kFirstArm, pressPoint + kFirstArm);
}

void NvCvManipAngle::mouseReleaseEvent(QMouseEvent* event)
{
    if (!newItem)
        return;
    if (stage == 0) {
        // The first arm follows the pointer, button up, until the next release.
        if (editor)
            editor->setMouseGrabber(this, true);
        stage = 1;
        event->accept();
        return;
    }
    // Second release: the base class finishes the item, and the tool then returns to its idle
    // stage and lets go of the mouse.
    NvCvPatternManipulator::mouseReleaseEvent(event);
    stage = 0;
    if (editor)
        editor->setMouseGrabber(nullptr, false);
}

void NvCvManipAngle::abandonNewItem()
{
    NvCvPatternManipulator::abandonNewItem();
    // The grab is given up only if this tool still holds it, so a grab taken by another tool
    // survives.
    if (stage == 1 && editor && editor->getMouseGrabber() == this)
        editor->setMouseGrabber(nullptr, false);
    // With stage left at 1, the next press would be swallowed instead of starting an angle.
    stage = 0;
}

void NvCvManipAngle::slotNewMediaReadyInKernel(const NvMediaInfo&, bool&)
{
    if (newItem)
        abandonNewItem();
}

// The scale goes unused because an angle does not depend on it. Index 0 is the sole value; other
// indices give an invalid QVariant.
QVariant NvCvManipAngle::measureItem(int which, const NvCvObject* item, double, QString& unit)
{
    if (which != 0)
        return QVariant();
    const auto* angle = static_cast<const NvCvAngle*>(item);
    unit = angleUnit();
    return cutToTenths(calcAngle(angle->getVertex(), angle->getEp1(), angle->getEp2()) * kDegreesPerRadian);
}

QVariant NvCvManipAngle::measureData(int which, const NvParamKeyframeVector& values, double, QString& unit)
{
    if (which != 0)
        return QVariant();
    // No view offset is needed here: calcAngle uses only differences from the vertex, so a common
    // shift cancels out.
    const QPoint vertex = valueAt(values, PARAM_POS).toPoint();
    unit = angleUnit();
    return cutToTenths(calcAngle(vertex, vertex + valueAt(values, PARAM_EP1).toPoint(),
                                 vertex + valueAt(values, PARAM_EP2).toPoint()) *
                       kDegreesPerRadian);
}

void NvCvManipAngle::copyAnimKeyframes(const NvCvObject* object, const QPoint& point)
{
    int index = -1;
    NvKernelObjectData* data = nullptr;
    if (!lookUp(object, index, data))
        return;
    const auto* angle = static_cast<const NvCvAngle*>(object);
    QPoint hit;
    int node = 0;
    // The arrow heads are tested before the body, so a point near an arm's end copies that arm and
    // not the path. A point that hits nothing leaves the clipboard as it was.
    if (angle->isPointOnArrow(point, hit, kHeadHitSize)) {
        theClipboardKeyframes.clear();
        // When both ends lie on the same point, the hit counts as the first arm.
        const int arm = hit == angle->getEp1() ? PARAM_EP1 : PARAM_EP2;
        const QList<NvParamKeyframe>& ends = data->getAnimationKeyframes(arm);
        if (ends.size() <= 1)
            return;
        // The arm end's track in image coordinates; the default keyframe stays with its object.
        for (const NvParamKeyframe& keyframe : ends) {
            if (keyframe.getFrame() >= 0)
                theClipboardKeyframes.append(
                    NvParamKeyframe(keyframe.getFrame(),
                                    pointAt(data, PARAM_POS, keyframe.getFrame()) + keyframe.getValue().toPoint()));
        }
    } else if (const_cast<NvCvAngle*>(angle)->isPointOnObject(point, node, kBodyHitSize) ||
               angle->isPointOnStart(point)) {
        theClipboardKeyframes.clear();
        for (const NvParamKeyframe& keyframe : data->getAnimationKeyframes(PARAM_POS)) {
            if (keyframe.getFrame() >= 0)
                theClipboardKeyframes.append(keyframe);
        }
    }
}

void NvCvManipAngle::pasteAnimKeyframes(const NvCvObject* object, const QPoint& point)
{
    int index = -1;
    NvKernelObjectData* data = nullptr;
    // An empty clipboard would wipe the object's path.
    if (!lookUp(object, index, data) || !undoStack || theClipboardKeyframes.isEmpty())
        return;
    const auto* angle = static_cast<const NvCvAngle*>(object);
    enum Mode { VERTEX, ARM1, ARM2, PATH } mode = PATH;
    QPoint hit;
    // The point decides what the clipboard is applied to: an arrow head first, then the vertex,
    // and otherwise the whole path.
    if (angle->isPointOnArrow(point, hit, kHeadHitSize))
        mode = hit == angle->getEp1() ? ARM1 : ARM2;
    else if (angle->isPointOnStart(point))
        mode = VERTEX;

    // The new tracks are computed completely before a command is pushed. A push runs its command
    // at once, so pushing inside the loop would change the vertex that later frames are measured
    // from.
    QList<NvParamKeyframe> vertices;
    QList<NvParamKeyframe> ends1;
    QList<NvParamKeyframe> ends2;
    for (const NvParamKeyframe& keyframe : std::as_const(theClipboardKeyframes)) {
        const qint64 frame = keyframe.getFrame();
        const QPoint q = keyframe.getValue().toPoint();
        const QPoint vertex = pointAt(data, PARAM_POS, frame);
        switch (mode) {
        case VERTEX:
            // The vertex moves; both arm ends stay where they are.
            vertices.append(NvParamKeyframe(frame, q));
            // With the vertex at (100, 100), ep1 (50, 0) and q (120, 100), the end stays at (150,
            // 100) and the new vector is (30, 0).
            ends1.append(NvParamKeyframe(frame, vertex + pointAt(data, PARAM_EP1, frame) - q));
            ends2.append(NvParamKeyframe(frame, vertex + pointAt(data, PARAM_EP2, frame) - q));
            break;
        case ARM1:
            ends1.append(NvParamKeyframe(frame, q - vertex));
            break;
        case ARM2:
            ends2.append(NvParamKeyframe(frame, q - vertex));
            break;
        case PATH:
            // Only the vertex track is replaced; the arms are relative to it and travel along.
            vertices.append(keyframe);
            break;
        }
    }
    // The macro joins the tracks and the animation switch into a single undo step.
    undoStack->beginMacro(tr("Setting animation"));
    if (!vertices.isEmpty())
        undoStack->push(new CmdSetAnimation(typeId, index, PARAM_POS, vertices));
    if (!ends1.isEmpty())
        undoStack->push(new CmdSetAnimation(typeId, index, PARAM_EP1, ends1));
    if (!ends2.isEmpty())
        undoStack->push(new CmdSetAnimation(typeId, index, PARAM_EP2, ends2));
    if (!data->animated)
        undoStack->push(new CmdSwitchAnimation(typeId, index, true));
    undoStack->endMacro();
}
