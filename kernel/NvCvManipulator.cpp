/*
 * Gives canvas tools their shared behaviour: a checkable tool-bar button that makes the tool
 * current, the table from object index to canvas item, and the edits that turn item operations
 * into undo commands. An edit first goes through lookUp, which finds the index and stored data,
 * then pushes a command and adjusts the item. Changes that arrive from the kernel data, such as an
 * undo, come back through the slots, which update the items. The busy flag separates the two
 * paths: while the tool pushes its own command, the slots do nothing, so an item is not changed or
 * deleted twice.
 */
#include "NvCvManipulator.h"

#include <QContextMenuEvent>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>

#include "NvCvEditor.h"
#include "NvCvObject.h"
#include "NvFilterCommands.h"
#include "NvImage.h"
#include "NvKernelObjectDataDescr.h"
#include "NvPixelCoreCv.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

// These three are static, so the tools share them: a path copied with one tool can be pasted with
// another, and the last chosen value name carries over between object types.
QString NvCvManipulator::theLastUsedValueName;
bool NvCvManipulator::theCurrentViewAnimated = false;
QList<NvParamKeyframe> NvCvManipulator::theClipboardKeyframes;

namespace {
// The first three parameters of every canvas-object type.
const int PARAM_VISIBLE = 0;
const int PARAM_COLOR = 1;
const int PARAM_DISPLAYED_VALUE = 2;

// Doubles get two decimals, so 3.14159 becomes "3.14", and integers are printed as they are. Other
// types give an empty string.
QString formatValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
        return QString::number(value.toInt());
    case QMetaType::UInt:
        return QString::number(value.toUInt());
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'f', 2);
    default:
        return QString();
    }
}
} // namespace

// typeId stays -1 here. Until it is set to the tool's object type, lookUp rejects objects of real
// types and the edits built on it return without doing anything.
NvCvManipulator::NvCvManipulator(QObject* parent)
    : QObject(parent), valid(true), button(nullptr), toolBar(nullptr), editor(nullptr), undoStack(nullptr),
      signalCenter(NvTZSignalCenter::getInstance()), kernelData(NvTZKernelData::getInstance()), typeId(-1),
      cursor(Qt::ArrowCursor), busy(false)
{
}

NvCvManipulator::NvCvManipulator(QToolBar* bar, QObject* parent) : NvCvManipulator(parent)
{
    toolBar = bar;
    // The qualified name states what C++ does anyway: during construction of the base, an override
    // in a derived tool is not reached. A tool that needs its own button setup must run it from
    // its own constructor or later.
    NvCvManipulator::initManipulator(bar);
}

NvCvManipulator::~NvCvManipulator()
{
    // A button that never reached a tool bar has nobody else to delete it.
    if (button && !button->parentWidget())
        delete button;
}

void NvCvManipulator::initManipulator(QToolBar* bar)
{
    toolBar = bar;
    // Created without a parent. Adding it to a tool bar gives it one, which then owns it; without
    // a tool bar it stays parentless and the destructor deletes it.
    button = new QToolButton();
    // slotToolToggled finds the sibling buttons by this object name, so a button with another name
    // would stay checked when a different tool is chosen.
    button->setObjectName("manipulator button");
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setMinimumSize(36, 36);
    button->setMaximumSize(36, 36);
    // Without focus, a click on the button leaves the keyboard with the widget that had it, so key
    // events keep going there.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCheckable(true);
    button->setChecked(false);
    button->setIconSize(QSize(32, 32));
    button->setAutoRaise(false);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    if (toolBar)
        toolBar->addWidget(button);
}

void NvCvManipulator::setCvEditor(NvCvEditor* view)
{
    editor = view;
    if (button && editor) {
        // The unique connection keeps a second call with the same button from making
        // slotToolToggled run twice per click.
        connect(button.data(), &QToolButton::toggled, this, &NvCvManipulator::slotToolToggled, Qt::UniqueConnection);
        editor->addTool(this);
    }
}

void NvCvManipulator::makeCurrent()
{
    // The click toggles the checkable button, and the switch itself happens in slotToolToggled. If
    // the button is already checked, the click unchecks it, and the slot checks it again without
    // switching.
    if (button)
        button->animateClick();
}

// Keeps the buttons exclusive by hand. Each setChecked call here runs with the button's signals
// blocked, since otherwise it would emit toggled and enter this slot, or that of another tool,
// again.
void NvCvManipulator::slotToolToggled(bool aToggled)
{
    if (!button)
        return;
    if (!aToggled) {
        // A current tool is left only by making another one current.
        QSignalBlocker blocker(button);
        button->setChecked(true);
        return;
    }
    if (!editor)
        return;
    // No switching while a tool holds the mouse, because its drag would be cut off halfway. The
    // button that was just checked goes back to unchecked.
    if (editor->getMouseGrabber()) {
        QSignalBlocker blocker(button);
        button->setChecked(false);
        return;
    }
    if (toolBar) {
        const QList<QToolButton*> buttons = toolBar->findChildren<QToolButton*>("manipulator button");
        for (QToolButton* other : buttons) {
            if (other == button)
                continue;
            QSignalBlocker blocker(other);
            other->setChecked(false);
        }
    }
    // Reached only when the button was checked, a view is set and nobody has grabbed the mouse.
    // The cursor goes on the viewport, the widget of a QGraphicsView that lies under the mouse.
    editor->setCurrentTool(this);
    editor->viewport()->setCursor(getCursor());
}

// The base mouse and context-menu handlers ignore their event, which tells the view that the tool
// did not use it. An override that handles an event must leave it accepted.
void NvCvManipulator::mousePressEvent(QMouseEvent* event)
{
    event->ignore();
}

void NvCvManipulator::mouseReleaseEvent(QMouseEvent* event)
{
    event->ignore();
}

void NvCvManipulator::mouseMoveEvent(QMouseEvent* event)
{
    event->ignore();
}

void NvCvManipulator::contextMenuEvent(QContextMenuEvent* event)
{
    event->ignore();
}

void NvCvManipulator::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->ignore();
}

void NvCvManipulator::keyPressEvent(QKeyEvent* event)
{
    // Equality means exactly one modifier: Ctrl+Z matches, Ctrl+Shift+Z does not. The release
    // handler below tests with a mask instead, so there both match.
    if (event->modifiers() == Qt::AltModifier || event->modifiers() == Qt::ControlModifier)
        event->accept();
}

void NvCvManipulator::keyReleaseEvent(QKeyEvent* event)
{
    if (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) {
        event->accept();
        return;
    }
    if (event->key() != Qt::Key_Delete || !editor)
        return;

    // A copy, because the destructor of a removed object takes it out of the view's own selection.
    const QList<NvCvObject*> selection = editor->getSelection();
    if (selection.size() == 1) {
        NvCvObject* object = selection.first();
        NvCvManipulator* owner = object->manipulator;
        // A single object is removed by the tool that owns it, even if another one is current. The
        // owner runs this same method, finds itself as owner and removes the object, so the
        // hand-over happens once.
        if (owner && owner != this) {
            owner->keyReleaseEvent(event);
            return;
        }
        if (owner)
            removeCvObject(object);
        event->accept();
        return;
    }
    QList<NvCvObject*> owned;
    for (NvCvObject* object : selection) {
        if (object->manipulator)
            owned.append(object);
    }
    // A key that deletes nothing leaves the history alone: an empty macro would be an undo step
    // that undoes nothing.
    if (owned.isEmpty())
        return;
    // The macro joins the removals, so a single undo brings the whole group back.
    if (undoStack)
        undoStack->beginMacro(tr("Delete objects"));
    for (NvCvObject* object : std::as_const(owned)) {
        if (object->manipulator)
            object->manipulator->removeCvObject(object);
    }
    if (undoStack)
        undoStack->endMacro();
    event->accept();
}

// Returns -1 for an item that is not in the table. A remembered index counts only if the table
// still holds this very item there; otherwise the table is searched and the entry replaced. With
// 10 objects, the memory is emptied once it has more than 20 entries.
int NvCvManipulator::getObjectIdx(const NvCvObject* object) const
{
    const auto known = theKnownIndices.constFind(object);
    if (known != theKnownIndices.constEnd() && objects.value(known.value()) == object)
        return known.value();
    for (auto it = objects.constBegin(); it != objects.constEnd(); ++it) {
        if (it.value() == object) {
            // Entries of deleted objects are dropped now and then, all at once.
            if (theKnownIndices.size() > 2 * objects.size())
                theKnownIndices.clear();
            theKnownIndices.insert(object, it.key());
            return it.key();
        }
    }
    return -1;
}

// The gate for edits: the item must have this tool's type, be in the table and have stored data.
// On false, index may already be set while data is null, so callers must not use either.
bool NvCvManipulator::lookUp(const NvCvObject* object, int& index, NvKernelObjectData*& data) const
{
    if (!object || object->rtti() != typeId)
        return false;
    index = getObjectIdx(object);
    if (index < 0)
        return false;
    data = kernelData->getObject(typeId, index);
    return data != nullptr;
}

QVariant NvCvManipulator::storedValue(const NvKernelObjectData* data, int parameter) const
{
    const NvParamKeyframeVector values = data->getKeyframesAt(qint64(kernelData->currentFrame));
    // A vector too short for the parameter yields an invalid QVariant, which reads as false or as
    // an empty string in the callers.
    if (parameter >= values.size())
        return QVariant();
    return values.at(parameter).getValue();
}

void NvCvManipulator::repaintCanvas()
{
    if (editor && editor->scene())
        editor->scene()->update();
}

void NvCvManipulator::pushOwn(QUndoCommand* command)
{
    // QUndoStack::push takes ownership of the command and runs it at once, so busy covers the
    // signals it causes directly. A later undo or redo runs with busy false, and the slots then
    // update the items. Without a stack the command is deleted without being run.
    if (!undoStack) {
        delete command;
        return;
    }
    busy = true;
    undoStack->push(command);
    busy = false;
}

bool NvCvManipulator::isObjectAnimated(const NvCvObject* object) const
{
    int index = -1;
    NvKernelObjectData* data = nullptr;
    return lookUp(object, index, data) && data->animated;
}

bool NvCvManipulator::isObjectAnimationVisible(const NvCvObject* object) const
{
    int index = -1;
    NvKernelObjectData* data = nullptr;
    return lookUp(object, index, data) && data->animationVisible;
}

QVariant NvCvManipulator::getValue(const QString&, const NvCvObject*, QString&)
{
    return QVariant();
}

QList<QVariant> NvCvManipulator::getValues(const QStringList& names, int index, QStringList& units)
{
    const NvKernelObjectData* data = kernelData->getObject(typeId, index);
    if (!data)
        return {};
    return getValues(names, data, units);
}

// The base measures nothing, but returns one invalid value and one empty unit per name, so both
// lists still match the names by position.
QList<QVariant> NvCvManipulator::getValues(const QStringList& names, const NvKernelObjectData*, QStringList& units)
{
    units.clear();
    QList<QVariant> values;
    for (qsizetype i = 0; i < names.size(); ++i) {
        values.append(QVariant());
        units.append(QString());
    }
    return values;
}

void NvCvManipulator::updateDisplayValue(NvCvObject* object, const QString& name, bool fromStoredData, bool repaint)
{
    if (!object)
        return;
    // No name and no text shown means there is nothing to compute or clear, so only the requested
    // repaint is left.
    if (name.isEmpty() && object->displayValue.isEmpty()) {
        if (repaint)
            repaintCanvas();
        return;
    }
    QString unit;
    QVariant value;
    if (fromStoredData) {
        QStringList units;
        // An item without stored data gives an empty list here, so value stays null and the text
        // is cleared below.
        const QList<QVariant> values = getValues(QStringList{name}, getObjectIdx(object), units);
        if (!values.isEmpty()) {
            value = values.first();
            unit = units.value(0);
        }
    } else {
        value = getValue(name, object, unit);
    }
    // The unit is appended without a space: 2.5 with unit "mm" shows as "2.50mm". A null value
    // clears the text, unit included.
    object->setDisplayValue(value.isNull() ? QString() : formatValue(value) + unit);
    if (repaint)
        repaintCanvas();
}

void NvCvManipulator::removeCvObject(NvCvObject* object)
{
    int index = -1;
    NvKernelObjectData* data = nullptr;
    if (!lookUp(object, index, data))
        return;
    // The order matters: busy keeps slotObjectRemovedInKernel from deleting the item during the
    // push, and the table entry goes before the item, so that the table does not hold a deleted
    // pointer.
    pushOwn(new CmdRemoveObject(typeId, index));
    objects.remove(index);
    delete object;
    repaintCanvas();
}

void NvCvManipulator::setColorCvObject(NvCvObject* object, QColor color)
{
    int index = -1;
    NvKernelObjectData* data = nullptr;
    if (!lookUp(object, index, data))
        return;
    // An unchanged colour returns here, so it adds no undo step.
    if (storedValue(data, PARAM_COLOR).value<QColor>() == color)
        return;
    object->setColor(color);
    // A QColor built from an rgb value is opaque, so the stored colour has no transparency, while
    // the item keeps the colour as passed in.
    pushOwn(new CmdChangeObjectColor(typeId, index, QColor(color.rgb())));
    repaintCanvas();
}

void NvCvManipulator::showCvObject(NvCvObject* object, bool show)
{
    int index = -1;
    NvKernelObjectData* data = nullptr;
    if (!lookUp(object, index, data))
        return;
    if (storedValue(data, PARAM_VISIBLE).toBool() == show)
        return;
    pushOwn(new CmdShowObject(typeId, index, show));
    // A hidden object must not stay the view's current one, so it is deactivated and dropped
    // before it disappears.
    if (!show && editor && editor->getCurrentObject() == object) {
        object->setActive(false);
        editor->setCurrentTrack(nullptr, true);
    }
    object->setVisible(show);
    repaintCanvas();
}

QString NvCvManipulator::getValueNameToDisplay(const NvCvObject* object)
{
    int index = -1;
    NvKernelObjectData* data = nullptr;
    if (!lookUp(object, index, data))
        return QString();
    return storedValue(data, PARAM_DISPLAYED_VALUE).toString();
}

void NvCvManipulator::setValueNameToDisplay(NvCvObject* object, const QString& name)
{
    int index = -1;
    NvKernelObjectData* data = nullptr;
    if (!lookUp(object, index, data))
        return;
    if (storedValue(data, PARAM_DISPLAYED_VALUE).toString() == name)
        return;
    updateDisplayValue(object, name, true, true);
    busy = true;
    if (undoStack)
        undoStack->push(new CmdShowObjectValue(typeId, index, name));
    theLastUsedValueName = name;
    busy = false;
}

// Gives parameters without an animation a keyframe at the current frame, holding their default
// value, in one command. Parameters that already have keyframes are not set. Returns false if
// there was nothing to fill or no descriptor.
bool NvCvManipulator::createInitialKeyframes(int index, const NvKernelObjectData* data)
{
    if (!data)
        return false;
    bool anyEmpty = false;
    for (int parameter = 0; parameter < data->paramCount; ++parameter)
        anyEmpty = anyEmpty || data->isAnimationEmpty(parameter);
    const NvKernelObjectDataDescr* descriptor = kernelData->getDataDescriptor(typeId);
    if (!anyEmpty || !descriptor)
        return false;

    const NvParamKeyframeVector defaults = data->getDefaultKeyframes();
    NvParamKeyframeVector vector = descriptor->createKeyframeVector();
    const qint64 frame = qint64(kernelData->currentFrame);
    for (int parameter = 0; parameter < data->paramCount; ++parameter) {
        if (data->isAnimationEmpty(parameter))
            descriptor->setKeyframe(vector, descriptor->getParamName(parameter), frame,
                                    defaults.value(parameter).getValue());
    }
    pushOwn(new CmdChangeObject(typeId, index, vector, false));
    return true;
}

void NvCvManipulator::changeAnimationCvObject(NvCvObject* object, bool animate, bool reset, bool showPath)
{
    int index = -1;
    NvKernelObjectData* data = nullptr;
    if (!lookUp(object, index, data) || !undoStack)
        return;
    // Switching on and filling the missing keyframes form one undo step. The nested push from
    // createInitialKeyframes falls inside the macro as well.
    if (data->animated != animate) {
        undoStack->beginMacro(tr("Initialize animation"));
        undoStack->push(new CmdSwitchAnimation(typeId, index, animate));
        if (animate)
            createInitialKeyframes(index, data);
        undoStack->endMacro();
    }
    if (data->animationVisible != showPath)
        undoStack->push(new CmdShowAnimation(typeId, index, showPath));
    if (reset) {
        undoStack->beginMacro(tr("Reset animation"));
        // Each parameter gets an empty animation first. The commands have run by the time
        // createInitialKeyframes checks for empty parameters, so it sees the cleared state, and
        // undo restores everything in one step.
        for (int parameter = 0; parameter < data->paramCount; ++parameter) {
            QList<NvParamKeyframe> none;
            undoStack->push(new CmdSetAnimation(typeId, index, parameter, none));
        }
        createInitialKeyframes(index, data);
        undoStack->endMacro();
    }
}

void NvCvManipulator::copyAnimKeyframes(const NvCvObject* object, const QPoint&)
{
    int index = -1;
    NvKernelObjectData* data = nullptr;
    if (!lookUp(object, index, data))
        return;
    const NvKernelObjectDataDescr* descriptor = kernelData->getDataDescriptor(typeId);
    ParamDescr position;
    if (!descriptor || !descriptor->getParamDescr("pos", position))
        return;
    // Cleared before the count is checked, so copying from an object with no more than one
    // position keyframe leaves the clipboard empty, and a paste then does nothing.
    theClipboardKeyframes.clear();
    const QList<NvParamKeyframe>& keyframes = data->getAnimationKeyframes(int(position.index));
    if (keyframes.size() <= 1)
        return;
    // The default keyframe stays with its object: only keyframes at frames travel.
    for (const NvParamKeyframe& keyframe : keyframes) {
        // With keyframes at frames -1, 0 and 25, those at 0 and 25 are copied.
        if (!keyframe.isNull() && keyframe.getFrame() >= 0)
            theClipboardKeyframes.append(keyframe);
    }
}

void NvCvManipulator::pasteAnimKeyframes(const NvCvObject* object, const QPoint&)
{
    int index = -1;
    NvKernelObjectData* data = nullptr;
    // An empty clipboard would replace the object's path with nothing.
    if (theClipboardKeyframes.isEmpty() || !lookUp(object, index, data) || !undoStack)
        return;
    const NvKernelObjectDataDescr* descriptor = kernelData->getDataDescriptor(typeId);
    ParamDescr position;
    if (!descriptor || !descriptor->getParamDescr("pos", position))
        return;
    undoStack->beginMacro(tr("Setting animation"));
    // The command gets a copy, so the clipboard keeps its keyframes for another paste.
    QList<NvParamKeyframe> keyframes = theClipboardKeyframes;
    undoStack->push(new CmdSetAnimation(typeId, index, int(position.index), keyframes));
    // A path pasted onto an object that is not animated also switches its animation on, within the
    // same undo step.
    if (!data->animated)
        undoStack->push(new CmdSwitchAnimation(typeId, index, true));
    undoStack->endMacro();
}

NvCVSequence NvCvManipulator::createContourSequence(QPoint seed, int* lowerDiff, int* upperDiff)
{
    NvCVSequence sequence;
    // With the preview on or overlaid, the contour is sought in the segmented image, otherwise in
    // the plain one.
    const bool processed = kernelData->previewStyle == PREVIEW_ON || kernelData->previewStyle == PREVIEW_OVERLAY;
    NvImage* source = processed ? kernelData->imageSegmented : kernelData->image;
    if (!source || !source->data)
        return sequence;
    // The flood fill works on its own copy of the region of interest.
    NvImage copy(source->roi.width, source->roi.height, source->channels, nullptr);
    NvPixelCore* core = NvPixelCore::getInstance();
    const bool copied = copy.data && runCv(core, "createContourSequence", [&] {
                            cv::Mat target = copy.cvMat();
                            // copyTo writes into the existing buffer only if size and type match
                            // the target. The copy is therefore made with the region's size and
                            // the source's channels; its pixel (0, 0) is the region's top-left
                            // corner.
                            source->cvRoiMat().copyTo(target);
                        });
    if (copied)
        core->findFloodFillSeq(sequence, &copy, seed, 5, copy.width, lowerDiff, upperDiff, false);
    return sequence;
}

// index matters only when modifying, name only when creating. A failed or empty search changes
// nothing.
void NvCvManipulator::findAndCreate(QPoint seed, bool modify, int index, int* lowerDiff, int* upperDiff, QString name)
{
    const NvCVSequence sequence = createContourSequence(seed, lowerDiff, upperDiff);
    if (sequence.empty)
        return;
    if (modify)
        modifyObjectFromContour(sequence, index);
    else
        createObjectFromContour(sequence, name);
}

// The vector is empty if the type has no "pos" parameter of type QPoint. If the object is not in
// the table, the vector comes back without position or frame set.
NvParamKeyframeVector NvCvManipulator::createKeyframesFromContour(NvCvObject* object, const NvCVSequence& sequence,
                                                                  qint64 frame)
{
    NvParamKeyframeVector vector;
    const NvKernelObjectDataDescr* descriptor = kernelData->getDataDescriptor(typeId);
    ParamDescr position;
    if (!descriptor || !descriptor->getParamDescr("pos", position) || position.type != QMetaType::QPoint)
        return vector;
    vector = descriptor->createKeyframeVector();
    if (getObjectIdx(object) >= 0) {
        // The centre of gravity is relative to the sequence's origin: origin (40, 30) and centre
        // (5, 8) give position (45, 38).
        descriptor->setValue(vector, "pos",
                             QPoint(sequence.originX + sequence.cog.x(), sequence.originY + sequence.cog.y()));
        vector.setFrameNumber(frame);
    }
    return vector;
}

void NvCvManipulator::slotObjectShowInKernel(int aType, int aIdx, bool aShow)
{
    // The item is null while the tool pushes its own command, for another object type or for an
    // unknown index, and the change is then ignored. The next three slots use the same test.
    NvCvObject* item = busy || aType != typeId ? nullptr : objects.value(aIdx, nullptr);
    if (!item)
        return;
    item->setVisible(aShow);
    repaintCanvas();
}

void NvCvManipulator::slotObjectColorChangedInKernel(int aType, int aIdx, const QColor& aColor)
{
    NvCvObject* item = busy || aType != typeId ? nullptr : objects.value(aIdx, nullptr);
    if (!item)
        return;
    item->setColor(aColor);
    repaintCanvas();
}

void NvCvManipulator::slotObjectShowValueInKernel(int aType, int aIdx, const QString& aName)
{
    NvCvObject* item = busy || aType != typeId ? nullptr : objects.value(aIdx, nullptr);
    if (item)
        updateDisplayValue(item, aName, true, true);
}

void NvCvManipulator::slotObjectRemovedInKernel(int aType, int aIdx)
{
    NvCvObject* item = busy || aType != typeId ? nullptr : objects.value(aIdx, nullptr);
    if (!item)
        return;
    // The item leaves the table and the view's current object before it is deleted, so neither can
    // lead to it afterwards.
    objects.remove(aIdx);
    if (editor && editor->getCurrentObject() == item)
        editor->setCurrentTrack(nullptr, false);
    delete item;
    repaintCanvas();
}

// The type is not compared with typeId, because it names the kind of the view, not of this tool's
// objects. A negative type or index means no view, so the origin stays (0, 0).
void NvCvManipulator::slotCurrentViewInKernel(int aType, int aIdx)
{
    if (busy)
        return;
    theCurrentViewAnimated = false;
    QPoint origin(0, 0);
    const qint64 frame = qint64(kernelData->currentFrame);
    if (aType >= 0 && aIdx >= 0) {
        const NvKernelObjectData* view = kernelData->getObject(aType, aIdx);
        const NvKernelObjectDataDescr* descriptor = kernelData->getDataDescriptor(aType);
        if (view && descriptor) {
            theCurrentViewAnimated = view->animated;
            const NvParamKeyframeVector values = view->getKeyframesAt(frame);
            const int height = descriptor->getValue(values, "height").toInt();
            const int width = descriptor->getValue(values, "width").toInt();
            const QPoint centre = descriptor->getValue(values, "pos").toPoint();
            // The region is clipped to the image, so a view reaching past its top or left edge
            // starts at the edge.
            origin = QPoint(qMax(0, centre.x() - width / 2), qMax(0, centre.y() - height / 2));
        }
    }
    recreateCanvasObjects(origin, frame, true);
}

void NvCvManipulator::slotCalibrationChangedInKernel(const QString&, const NvCalibData& aData)
{
    const double scale = kernelData->zoom * kernelData->getCurrentImageSize().width();
    // Canvas pixels per unit: zoom 0.5 and an image 2000 wide make 1000 pixels, so a frame width
    // of 100 units gives a step of 10. A width near zero or negative gives 0 instead of a
    // division.
    const double step = aData.frameWidth > 0.001 ? scale / aData.frameWidth : 0.0;
    for (auto it = objects.constBegin(); it != objects.constEnd(); ++it) {
        NvCvObject* item = it.value();
        // The step and unit are set before the shown value is worked out again.
        item->setStep(step, aData.unit);
        const NvKernelObjectData* data = kernelData->getObject(typeId, it.key());
        if (data)
            updateDisplayValue(item, storedValue(data, PARAM_DISPLAYED_VALUE).toString(), true, true);
    }
}
