/*
 * Keeps a canvas path for kernel objects whose type has a "pos" parameter and whose tool reports
 * the animation flag, filed in a map by type and index. Kernel signals drive one direction: the
 * slots create, rebuild, colour, hide or delete paths, and buildPoints turns keyframes into nodes.
 * Canvas edits drive the other: selected nodes are turned back into keyframes and pushed as undo
 * commands. Both directions rest on node k standing for keyframe k + 1, and on an offset that is
 * subtracted for drawing and added back for editing.
 */
#include "NvCvManipAnimpaths.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QUndoStack>

#include "NvCvAnimPath.h"
#include "NvCvEditor.h"
#include "NvFilterCommands.h"
#include "NvImage.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace {
const int TYPE_ANIM_PATH = 1200;
const int FLAG_ANIMATIONS = 0x80;
const QString POS = QStringLiteral("pos");
// positionKeyframes returns by reference, so its empty result has to be an object that outlives
// the call.
const QList<NvParamKeyframe> NO_KEYFRAMES;
} // namespace

NvCvManipAnimpaths::NvCvManipAnimpaths(QToolBar* toolBar, QObject* parent)
    : NvCvManipulator(toolBar, parent), currentViewPath(nullptr)
{
    delete button;
    typeId = TYPE_ANIM_PATH;
    initManipulator(toolBar);
}

// Without a tool bar nothing is connected yet; the paths follow the kernel only after
// initManipulator has run.
NvCvManipAnimpaths::NvCvManipAnimpaths(QObject* parent) : NvCvManipulator(parent), currentViewPath(nullptr)
{
    typeId = TYPE_ANIM_PATH;
}

void NvCvManipAnimpaths::initManipulator(QToolBar* toolBar)
{
    NvCvManipulator::initManipulator(toolBar);
    // The tool has no button of its own.
    delete button;
    connect(signalCenter, &NvTZSignalCenter::signalObjectShow, this, &NvCvManipAnimpaths::slotObjectShowInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectCreated, this, &NvCvManipAnimpaths::slotObjectCreatedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectRemoved, this, &NvCvManipAnimpaths::slotObjectRemovedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectChanged, this, &NvCvManipAnimpaths::slotObjectChangedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectColorChanged, this,
            &NvCvManipAnimpaths::slotObjectColorChangedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalCurrentView, this, &NvCvManipAnimpaths::slotCurrentViewInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalFrameReadyPlayout, this,
            &NvCvManipAnimpaths::slotFrameReadyStopInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalFrameReadyStop, this,
            &NvCvManipAnimpaths::slotFrameReadyStopInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalNewMediaReady, this, &NvCvManipAnimpaths::slotNewMediaReadyInKernel);
    valid = kernelData->registerObjectType(this, TYPE_ANIM_PATH);
}

void NvCvManipAnimpaths::setCvEditor(NvCvEditor* view)
{
    NvCvManipulator::setCvEditor(view);
    if (!editor)
        return;
    // The unique connection lets this run again for the same editor without the slot firing twice
    // per change.
    connect(editor.data(), &NvCvEditor::signalCanvasObjectChanged, this, &NvCvManipAnimpaths::slotCanvasObjectChanged,
            Qt::UniqueConnection);
    if (!editor->getTools().contains(this))
        editor->addTool(this);
}

NvCvAnimPath* NvCvManipAnimpaths::findAnimPath(int type, int index) const
{
    if (type < 0 || index < 0)
        return nullptr;
    return animPaths.value(type).value(index, nullptr);
}

// Reverse lookup by pointer over the whole map. The path is compared and not followed, and type
// and index are written only when the result is true.
bool NvCvManipAnimpaths::findTypeAndIdx(const NvCvAnimPath* path, int& type, int& index) const
{
    for (auto outer = animPaths.constBegin(); outer != animPaths.constEnd(); ++outer) {
        for (auto inner = outer->constBegin(); inner != outer->constEnd(); ++inner) {
            if (inner.value() == path) {
                type = outer.key();
                index = inner.key();
                return true;
            }
        }
    }
    return false;
}

// Takes the path out of both places that hold it, which is why the slots here can simply delete a
// path.
void NvCvManipAnimpaths::pathDestroyed(NvCvAnimPath* path)
{
    int type = -1, index = -1;
    if (findTypeAndIdx(path, type, index))
        animPaths[type].remove(index);
    if (currentViewPath == path)
        currentViewPath = nullptr;
}

QPoint NvCvManipAnimpaths::regionOrigin() const
{
    const NvImage* image = kernelData->image;
    return image ? QPoint(image->roi.x, image->roi.y) : QPoint(0, 0);
}

// Writes parameter only on success, so callers start it at -1. The result is a reference: finish
// reading it before pushing a command that edits the same keyframes.
const QList<NvParamKeyframe>& NvCvManipAnimpaths::positionKeyframes(int type, int index, int* parameter) const
{
    const NvKernelObjectDataDescr* descriptor = kernelData->getDataDescriptor(type);
    const NvKernelObjectData* data = kernelData->getObject(type, index);
    ParamDescr position;
    if (!descriptor || !data || !descriptor->getParamDescr(POS, position))
        return NO_KEYFRAMES;
    if (parameter)
        *parameter = int(position.index);
    return descriptor->getAnimation(data, POS);
}

// Each keyframe after the base becomes one node of three equal points, so four entries give three
// nodes and nine points. With an offset of (100, 50) a position of (340, 200) is drawn at (240,
// 150). slotCanvasObjectChanged reads back the middle point of the three, so this layout and that
// method have to change together.
void NvCvManipAnimpaths::buildPoints(NvCvAnimPath* path, int type, int index, const QPoint& offset)
{
    const QList<NvParamKeyframe>& keyframes = positionKeyframes(type, index, nullptr);
    QPolygon points;
    QList<NvNodeState> states;
    // The first entry is the base value, not a keyframe.
    for (qsizetype k = 1; k < keyframes.size(); ++k) {
        const QPoint point = keyframes.at(k).getValue().toPoint() - offset;
        points << point << point << point;
        states << NvNodeState();
    }
    path->setPoints(QPoint(0, 0), points, states);
    path->updateLabel();
}

// Kernel signals

void NvCvManipAnimpaths::slotObjectCreatedInKernel(int aType, int aIdx, const NvKernelObjectData* aData)
{
    if (busy || !aData || !editor)
        return;
    const NvKernelObjectDataDescr* descriptor = kernelData->getDataDescriptor(aType);
    NvCvManipulator* owner = kernelData->getCvManipulator(aType);
    ParamDescr position;
    // The owning tool is asked with a null object, that is, for its type as a whole. An existing
    // path also ends the call, since a second one would replace its map entry and leave the first
    // on the canvas untracked.
    if (!descriptor || !descriptor->getParamDescr(POS, position) || !owner ||
        !(owner->getCvObjectFlags(nullptr) & FLAG_ANIMATIONS) || findAnimPath(aType, aIdx))
        return;
    auto* path = new NvCvAnimPath(this, editor->getCanvas(), QStringLiteral("Anim Path"), editor);
    animPaths[aType].insert(aIdx, path);
    const QVariant colour = descriptor->getValue(aData->getDefaultKeyframes(), QStringLiteral("col"));
    path->setColor(colour.canConvert<QColor>() ? colour.value<QColor>() : QColor());
    path->setPenStyle(Qt::DotLine);
    path->drawMode = false;
    path->closed = false;
    path->nodesChanged = true;
    buildPoints(path, aType, aIdx, regionOrigin());
    path->show();
    repaintCanvas();
}

void NvCvManipAnimpaths::slotObjectChangedInKernel(int aType, int aIdx, const NvKernelObjectData* aData)
{
    NvCvAnimPath* path = findAnimPath(aType, aIdx);
    // The base entry counts here, so an animated object whose last real keyframe is gone still
    // gets through, and its path is rebuilt with no nodes.
    if (busy || !aData || !path || positionKeyframes(aType, aIdx, nullptr).isEmpty())
        return;
    if (aData->animated) {
        path->setVisible(aData->animationVisible);
        buildPoints(path, aType, aIdx, regionOrigin());
        repaintCanvas();
    } else if (path->isVisible()) {
        // The path is kept, hidden, for the next time the object is animated.
        path->hide();
    }
}

void NvCvManipAnimpaths::slotObjectRemovedInKernel(int aType, int aIdx)
{
    NvCvAnimPath* path = findAnimPath(aType, aIdx);
    if (busy || !path)
        return;
    // The editor must let go of the path before it is deleted, or its current object would dangle.
    if (editor && editor->getCurrentObject() == path)
        editor->setCurrentTrack(nullptr, false);
    delete path;
}

void NvCvManipAnimpaths::slotObjectShowInKernel(int aType, int aIdx, bool aShow)
{
    if (NvCvAnimPath* path = busy ? nullptr : findAnimPath(aType, aIdx))
        path->setVisible(aShow);
}

void NvCvManipAnimpaths::slotObjectColorChangedInKernel(int aType, int aIdx, const QColor& aColor)
{
    if (NvCvAnimPath* path = busy ? nullptr : findAnimPath(aType, aIdx))
        path->setColor(aColor);
}

void NvCvManipAnimpaths::slotCurrentViewInKernel(int aType, int aIdx)
{
    if (busy)
        return;
    theCurrentViewAnimated = false;
    // The path of the view being left is shown again while currentViewPath still points to it;
    // clearing the pointer first would leave that path hidden.
    hideCurrentViewAnimation(false);
    currentViewPath = nullptr;
    QPoint offset(0, 0);
    const NvKernelObjectData* view = aType >= 0 && aIdx >= 0 ? kernelData->getObject(aType, aIdx) : nullptr;
    const NvKernelObjectDataDescr* descriptor = kernelData->getDataDescriptor(aType);
    if (view && descriptor) {
        theCurrentViewAnimated = view->animated;
        const NvParamKeyframeVector values = view->getKeyframesAt(qint64(kernelData->currentFrame));
        const int halfWidth = descriptor->getValue(values, QStringLiteral("width")).toInt() / 2;
        const int halfHeight = descriptor->getValue(values, QStringLiteral("height")).toInt() / 2;
        // The position is the centre of the view, so half the size leads to its top left corner: a
        // 640 by 360 view at (500, 400) gives (180, 220). Without a view the offset stays (0, 0).
        offset = descriptor->getValue(values, POS).toPoint() - QPoint(halfWidth, halfHeight);
        currentViewPath = findAnimPath(aType, aIdx);
        hideCurrentViewAnimation(true);
    }
    recreateCanvasObjects(offset, 0, true);
}

// Only an animated view moves its origin from frame to frame; otherwise the offset set by
// slotCurrentViewInKernel still holds and no redraw is needed.
void NvCvManipAnimpaths::slotFrameReadyStopInKernel(qint64)
{
    if (!busy && theCurrentViewAnimated)
        recreateCanvasObjects(regionOrigin(), 0, true);
}

void NvCvManipAnimpaths::slotNewMediaReadyInKernel(const NvMediaInfo&, bool&)
{
    // Deleting null does nothing; otherwise pathDestroyed clears both the map entry and this
    // pointer.
    delete currentViewPath;
}

void NvCvManipAnimpaths::recreateCanvasObjects(QPoint offset, qint64, bool)
{
    for (auto outer = animPaths.constBegin(); outer != animPaths.constEnd(); ++outer) {
        for (auto inner = outer->constBegin(); inner != outer->constEnd(); ++inner)
            buildPoints(inner.value(), outer.key(), inner.key(), offset);
    }
    repaintCanvas();
}

// Acts only when the object shows its animation and its first default value is true, so that
// leaving a view does not bring up a path that its own object keeps hidden.
void NvCvManipAnimpaths::hideCurrentViewAnimation(bool hide)
{
    int type = -1, index = -1;
    if (!currentViewPath || !findTypeAndIdx(currentViewPath, type, index))
        return;
    const NvKernelObjectData* data = kernelData->getObject(type, index);
    if (!data || !data->animationVisible)
        return;
    const NvParamKeyframeVector defaults = data->getDefaultKeyframes();
    if (defaults.isEmpty() || !defaults.first().getValue().toBool())
        return;
    currentViewPath->setVisible(!hide);
}

// Edits on the canvas

void NvCvManipAnimpaths::slotCanvasObjectChanged(NvCvObject* object)
{
    if (!object)
        return;
    int type = -1, index = -1;
    if (object->rtti() == TYPE_ANIM_PATH) {
        auto* path = static_cast<NvCvAnimPath*>(object);
        int parameter = -1;
        if (!findTypeAndIdx(path, type, index))
            return;
        const QList<NvParamKeyframe>& keyframes = positionKeyframes(type, index, &parameter);
        const QList<int> selected = path->getSelectedNodes();
        const QPoint offset = regionOrigin();
        QList<NvParamKeyframe> moved;
        // The loop stops one short because keyframe k + 1 is read, which also leaves out the base
        // entry. nodeCount covers a path with fewer nodes than the kernel has keyframes.
        for (qsizetype k = 0; k + 1 < keyframes.size(); ++k) {
            if (!selected.contains(int(k)) || k >= path->nodeCount())
                continue;
            // Reverses buildPoints: with the origin at (100, 50), node 0 dragged to (240, 160)
            // gives keyframe 1 the position (340, 210). The frame is kept, so a drag changes place
            // and not time.
            moved << NvParamKeyframe(keyframes.at(k + 1).getFrame(), path->getNode(int(k)).at(1) + offset);
        }
        if (!moved.isEmpty())
            pushOwn(new CmdUpdateAnimation(type, index, parameter, moved));
        return;
    }
    NvCvManipulator* owner = object->manipulator;
    if (!owner)
        return;
    type = owner->getTypeId();
    index = owner->getObjectIdx(object);
    NvCvAnimPath* path = findAnimPath(type, index);
    const NvKernelObjectData* data = path ? kernelData->getObject(type, index) : nullptr;
    if (data && data->animated) {
        buildPoints(path, type, index, regionOrigin());
        repaintCanvas();
    }
}

void NvCvManipAnimpaths::keyReleaseEvent(QKeyEvent* event)
{
    if (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) {
        event->accept();
        return;
    }
    NvCvObject* current = editor ? editor->getCurrentObject() : nullptr;
    int type = -1, index = -1, parameter = -1;
    if (event->key() != Qt::Key_Delete || !current || current->rtti() != TYPE_ANIM_PATH ||
        !findTypeAndIdx(static_cast<NvCvAnimPath*>(current), type, index))
        return;
    auto* path = static_cast<NvCvAnimPath*>(current);
    const QList<NvParamKeyframe>& keyframes = positionKeyframes(type, index, &parameter);
    const QList<int> selected = path->getSelectedNodes();
    QList<NvParamKeyframe> removed;
    // The keyframes are copied before the nodes go, because removal changes the numbers the
    // selection refers to. With nodes 0 and 2 selected, keyframes 1 and 3 are taken.
    for (qsizetype k = 0; k + 1 < keyframes.size(); ++k) {
        if (selected.contains(int(k)))
            removed << keyframes.at(k + 1);
    }
    if (removed.isEmpty())
        return;
    // The path drops its nodes here by hand, since the slot that would rebuild it ignores the echo
    // of pushOwn.
    path->removeSelectedNodes();
    pushOwn(new CmdUpdateAnimation(type, index, parameter, removed));
    repaintCanvas();
    event->accept();
}

// Menu actions on a path act on its object

void NvCvManipAnimpaths::setColorCvObject(NvCvObject* object, QColor color)
{
    int type = -1, index = -1;
    if (!object || object->rtti() != TYPE_ANIM_PATH || !findTypeAndIdx(static_cast<NvCvAnimPath*>(object), type, index))
        return;
    // The owning tool handles the change when the object has an item on the canvas; without one a
    // command goes straight to the kernel.
    NvCvManipulator* owner = kernelData->getCvManipulator(type);
    NvCvObject* item = owner ? owner->getCvObject(index) : nullptr;
    if (item)
        owner->setColorCvObject(item, color);
    else
        pushOwn(new CmdChangeObjectColor(type, index, color));
}

void NvCvManipAnimpaths::removeCvObject(NvCvObject* object)
{
    int type = -1, index = -1;
    if (!object || object->rtti() != TYPE_ANIM_PATH || !findTypeAndIdx(static_cast<NvCvAnimPath*>(object), type, index))
        return;
    NvCvManipulator* owner = kernelData->getCvManipulator(type);
    NvCvObject* item = owner ? owner->getCvObject(index) : nullptr;
    if (item) {
        owner->removeCvObject(item);
        return;
    }
    // Pushed without pushOwn, so the kernel's removal signal gets past the busy check and
    // slotObjectRemovedInKernel deletes the path. The object must not be used after this.
    if (undoStack)
        undoStack->push(new CmdRemoveObject(type, index));
    repaintCanvas();
}

void NvCvManipAnimpaths::showCvObject(NvCvObject* object, bool show)
{
    int type = -1, index = -1;
    if (!object || object->rtti() != TYPE_ANIM_PATH || !findTypeAndIdx(static_cast<NvCvAnimPath*>(object), type, index))
        return;
    NvCvManipulator* owner = kernelData->getCvManipulator(type);
    NvCvObject* item = owner ? owner->getCvObject(index) : nullptr;
    if (item)
        owner->changeAnimationCvObject(item, owner->isObjectAnimated(item), false,
                                       show && owner->isObjectAnimationVisible(item));
    else if (undoStack)
        undoStack->push(new CmdShowAnimation(type, index, show));
}
