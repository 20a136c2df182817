/*
 * Undoable edits of the kernel's object store, each announced through the signal centre. A command
 * checks its target once in the constructor and keeps the answer in `valid`; redo and undo of an
 * invalid command do nothing. Creating and removing pass ownership of the object data between
 * store and command, while the other commands change the stored object in place. The store is
 * touched under objectsMutex and signals go out after it is released, so receivers can lock it
 * themselves.
 */
#include "NvTZKernelCommand.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include "NvKernelObjectData.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace {
// Fixed parameter slots that every canvas-object type declares.
const unsigned int PARAM_VISIBLE = 0;
const unsigned int PARAM_COLOUR = 1;
// The constructors compare a slot with paramCount: a type with 2 parameters has slots 0 and 1, so
// its colour can be changed but its displayed value cannot.
const unsigned int PARAM_DISPLAYED_VALUE = 2;
} // namespace

// The saved flag is cleared when a command is constructed, not when it is run, and undo does not
// set it again. The text test goes through commandText, so it also holds in a translated interface
// as long as the subclass builds its text the same way.
NvTZKernelCommand::NvTZKernelCommand(const QString& text, bool mergeable)
    : QUndoCommand(text), signalCenter(NvTZSignalCenter::getInstance()), kernelData(NvTZKernelData::getInstance()),
      valid(true), mergeable(mergeable)
{
    // Moving through a movie is not an edit of the document.
    if (text != commandText("Change frame"))
        kernelData->saved = false;
}

NvTZKernelCommand::~NvTZKernelCommand() = default;

QString NvTZKernelCommand::commandText(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

qint64 NvTZKernelCommand::currentFrame() const
{
    return qint64(kernelData->currentFrame);
}

// Fails when the store has no map for the type; the caller then still owns `data`. On success the
// store holds the pointer, and the signal follows once the object can be looked up.
bool NvTZKernelCommand::storeObject(int type, int index, NvKernelObjectData* data)
{
    {
        QMutexLocker lock(&kernelData->objectsMutex);
        auto typeIt = kernelData->objects.find(type);
        if (typeIt == kernelData->objects.end())
            return false;
        typeIt->insert(index, data);
    }
    Q_EMIT signalCenter->signalObjectCreated(type, index, data);
    return true;
}

// Works in three steps: check, announce, remove. The first signal is sent while the object is
// still in the store, so receivers can look it up. True means that the caller now owns `data`.
bool NvTZKernelCommand::takeObject(int type, int index, const NvKernelObjectData* data)
{
    // Only the command's own data is taken out: anything else under the index is not ours to hold.
    {
        QMutexLocker lock(&kernelData->objectsMutex);
        if (kernelData->getObjectUnlocked(type, index) != data)
            return false;
    }
    Q_EMIT signalCenter->signalObjectBeforeRemove(type, index);
    {
        // The lock was released for the signal and receivers may have changed the store, so the
        // entry is looked up and compared again before it is removed.
        QMutexLocker lock(&kernelData->objectsMutex);
        auto typeIt = kernelData->objects.find(type);
        if (typeIt == kernelData->objects.end() || typeIt->value(index, nullptr) != data)
            return false;
        typeIt->remove(index);
    }
    Q_EMIT signalCenter->signalObjectRemoved(type, index);
    return true;
}

// Writes the value as a keyframe at the frame that is current when the call runs. Null means no
// such object or parameter, and the callers then send no signal.
NvKernelObjectData* NvTZKernelCommand::setObjectKeyframe(int type, int index, unsigned int param, const QVariant& value)
{
    QMutexLocker lock(&kernelData->objectsMutex);
    NvKernelObjectData* object = kernelData->getObjectUnlocked(type, index);
    if (!object || int(param) >= object->paramCount)
        return nullptr;
    object->setKeyframe(param, NvParamKeyframe(currentFrame(), value));
    return object;
}

QVariant NvTZKernelCommand::currentValue(int type, int index, int param) const
{
    QMutexLocker lock(&kernelData->objectsMutex);
    const NvKernelObjectData* object = kernelData->getObjectUnlocked(type, index);
    if (!object || param >= object->paramCount)
        return QVariant();
    return object->getKeyframesAt(currentFrame()).at(param).getValue();
}

// --- CmdCreateObject

CmdCreateObject::CmdCreateObject(int type, int index, NvKernelObjectData* data)
    : NvTZKernelCommand(commandText("Create object"), false), data(data), type(type), index(index), ownsData(true)
{
    // An occupied index makes the command invalid. It then keeps `data` for good and the
    // destructor deletes it.
    valid = kernelData->getObject(type, index) == nullptr;
}

CmdCreateObject::~CmdCreateObject()
{
    // After redo the store owns the object and it outlives the command; after undo, or if redo
    // never succeeded, it is deleted here.
    if (ownsData)
        delete data;
}

void CmdCreateObject::redo()
{
    // Ownership changes only when the store accepted the object, so exactly one side is
    // responsible for deleting it.
    if (valid && ownsData && storeObject(type, index, data))
        ownsData = false;
}

void CmdCreateObject::undo()
{
    if (valid && !ownsData && takeObject(type, index, data))
        ownsData = true;
}

// --- CmdRemoveObject

CmdRemoveObject::CmdRemoveObject(int type, int index)
    : NvTZKernelCommand(commandText("Remove object"), false), data(nullptr), type(type), index(index), ownsData(false)
{
    data = kernelData->getObject(type, index);
    valid = data != nullptr;
}

CmdRemoveObject::~CmdRemoveObject()
{
    // The mirror of CmdCreateObject: the data is deleted here only if the command is dropped while
    // the removal is in effect.
    if (ownsData)
        delete data;
}

void CmdRemoveObject::redo()
{
    if (valid && !ownsData && takeObject(type, index, data))
        ownsData = true;
}

void CmdRemoveObject::undo()
{
    if (valid && ownsData && storeObject(type, index, data))
        ownsData = false;
}

// --- CmdChangeObject

CmdChangeObject::CmdChangeObject(int type, int index, const NvParamKeyframeVector& values, bool mergeable)
    : NvTZKernelCommand(commandText("Change object"), false), values(values), type(type), index(index)
{
    // The base class is given false and the flag is raised only for an existing object, so an
    // invalid change is not mergeable.
    valid = kernelData->getObject(type, index) != nullptr;
    if (valid)
        this->mergeable = mergeable;
}

// Redo and undo both run this, which depends on update() leaving the replaced values in `values`:
// each call then swaps the two states. When update() returns false no signal is sent.
void CmdChangeObject::exchange()
{
    if (!valid)
        return;
    NvKernelObjectData* object = nullptr;
    {
        QMutexLocker lock(&kernelData->objectsMutex);
        object = kernelData->getObjectUnlocked(type, index);
        if (!object || !object->update(values))
            return;
    }
    Q_EMIT signalCenter->signalObjectChanged(type, index, object);
}

void CmdChangeObject::redo()
{
    exchange();
}

void CmdChangeObject::undo()
{
    exchange();
}

bool CmdChangeObject::mergeMeWith(QUndoCommand* other)
{
    const auto* change = dynamic_cast<const CmdChangeObject*>(other);
    if (!change || !valid)
        return false;
    return !kernelData->isNullMap(kernelData->getObjectsOfType(type)) && index == change->index;
}

// --- CmdShowObject

CmdShowObject::CmdShowObject(int type, int index, bool show)
    : NvTZKernelCommand(commandText("Show/hide object"), false), show(show), type(type), index(index)
{
    NvKernelObjectData* object = kernelData->getObject(type, index);
    valid = object && object->paramCount > int(PARAM_VISIBLE);
    // The former value is read here, before the first redo overwrites it; undo writes it back
    // through the same apply().
    if (valid)
        formerValue = currentValue(type, index, PARAM_VISIBLE);
}

void CmdShowObject::apply(const QVariant& value)
{
    if (valid && setObjectKeyframe(type, index, PARAM_VISIBLE, value))
        Q_EMIT signalCenter->signalObjectShow(type, index, value.toBool());
}

void CmdShowObject::redo()
{
    apply(QVariant(show));
}

void CmdShowObject::undo()
{
    apply(formerValue);
}

// --- CmdShowObjectValue

CmdShowObjectValue::CmdShowObjectValue(int type, int index, const QString& valueName)
    : NvTZKernelCommand(commandText("Change displayed value"), false), type(type), index(index), newName(valueName)
{
    NvKernelObjectData* object = kernelData->getObject(type, index);
    valid = object && object->paramCount > int(PARAM_DISPLAYED_VALUE);
    // Read through toString(), so a former value that has no text form is remembered, and written
    // by undo, as an empty string.
    if (valid)
        oldName = currentValue(type, index, PARAM_DISPLAYED_VALUE).toString();
}

void CmdShowObjectValue::apply(const QString& name)
{
    if (valid && setObjectKeyframe(type, index, PARAM_DISPLAYED_VALUE, QVariant(name)))
        Q_EMIT signalCenter->signalObjectShowValue(type, index, name);
}

void CmdShowObjectValue::redo()
{
    apply(newName);
}

void CmdShowObjectValue::undo()
{
    apply(oldName);
}

// --- CmdChangeObjectColor

CmdChangeObjectColor::CmdChangeObjectColor(int type, int index, const QColor& colour)
    : NvTZKernelCommand(commandText("Change object color"), false), newColour(colour), oldColour(colour), type(type),
      index(index)
{
    NvKernelObjectData* object = kernelData->getObject(type, index);
    valid = object && object->paramCount > int(PARAM_COLOUR);
    if (valid) {
        // A value that is no colour gives the invalid colour, which undo then writes.
        const QVariant value = currentValue(type, index, PARAM_COLOUR);
        oldColour = value.canConvert<QColor>() ? value.value<QColor>() : QColor();
    }
}

// The signal is sent only after the keyframe was stored. On undo it carries the former colour,
// which may be the invalid one, so receivers must accept that.
void CmdChangeObjectColor::apply(const QColor& colour)
{
    if (valid && setObjectKeyframe(type, index, PARAM_COLOUR, QVariant(colour)))
        Q_EMIT signalCenter->signalObjectColorChanged(type, index, colour);
}

void CmdChangeObjectColor::redo()
{
    apply(newColour);
}

void CmdChangeObjectColor::undo()
{
    apply(oldColour);
}
