#ifndef NVTZKERNELCOMMAND_H
#define NVTZKERNELCOMMAND_H

#include <QColor>
#include <QString>
#include <QUndoCommand>

#include "NvParamKeyframe.h"

class NvKernelObjectData;
class NvTZKernelData;
class NvTZSignalCenter;

// Base of every undo command that changes the kernel data. A command decides at construction
// whether it can apply; one that cannot stays on the stack with its text and does nothing. Redo
// and undo change the kernel data first and emit the signal centre's signal afterwards, with the
// store's mutex released. The stack never merges commands: none overrides id() or mergeWith().
//
// Threads: made, pushed, undone, redone and destroyed on the GUI thread. Store changes and
// object-data edits hold NvTZKernelData::objectsMutex, since the pipe's workers read the store.
class NvTZKernelCommand : public QUndoCommand
{
public:
    NvTZKernelCommand(const QString& text, bool mergeable);
    ~NvTZKernelCommand() override;

    bool isValid() const { return valid; }
    bool isMergeable() const { return mergeable; }

protected:
    // Command texts live in the QObject translation context.
    static QString commandText(const char* text);
    // The kernel data's current frame, widened without sign.
    qint64 currentFrame() const;
    // Stores the data under a type that has an entry in the store and announces it; false when the
    // type has none.
    bool storeObject(int type, int index, NvKernelObjectData* data);
    // Takes the command's own data out of the store, announcing it before and after; false when
    // something else is stored under the index. Signals go out with the store's mutex released.
    bool takeObject(int type, int index, const NvKernelObjectData* data);
    // setKeyframe on parameter `param` of the stored object at the current frame; null when the
    // object is gone.
    NvKernelObjectData* setObjectKeyframe(int type, int index, unsigned int param, const QVariant& value);
    // The object's value of one parameter at the current frame; invalid when object or parameter is missing.
    QVariant currentValue(int type, int index, int param) const;

    NvTZSignalCenter* signalCenter;
    NvTZKernelData* kernelData;
    bool valid;
    bool mergeable;
};

// Puts object data into the store. Owns the data while it is not stored: from construction until
// a redo stores it, and again after each undo.
class CmdCreateObject : public NvTZKernelCommand
{
public:
    CmdCreateObject(int type, int index, NvKernelObjectData* data);
    ~CmdCreateObject() override;
    void undo() override;
    void redo() override;

private:
    NvKernelObjectData* data;
    int type;
    int index;
    bool ownsData;
};

// Takes object data out of the store and holds it until the undo puts it back.
class CmdRemoveObject : public NvTZKernelCommand
{
public:
    CmdRemoveObject(int type, int index);
    ~CmdRemoveObject() override;
    void undo() override;
    void redo() override;

private:
    NvKernelObjectData* data;
    int type;
    int index;
    bool ownsData;
};

// Applies a keyframe vector through NvKernelObjectData::update, which leaves in the vector what
// undoes the change; so redo and undo are the same step.
class CmdChangeObject : public NvTZKernelCommand
{
public:
    CmdChangeObject(int type, int index, const NvParamKeyframeVector& values, bool mergeable);
    void undo() override;
    void redo() override;
    virtual bool mergeMeWith(QUndoCommand* other);

private:
    void exchange();

    NvParamKeyframeVector values;
    int type;
    int index;
};

// Shows or hides a canvas object through its "vis" parameter (index 0).
class CmdShowObject : public NvTZKernelCommand
{
public:
    CmdShowObject(int type, int index, bool show);
    void undo() override;
    void redo() override;

private:
    void apply(const QVariant& value);

    bool show;
    // What the object showed when the command was made; undo restores it.
    QVariant formerValue;
    int type;
    int index;
};

// Chooses the value a canvas object displays, through its "dispv" parameter (index 2).
class CmdShowObjectValue : public NvTZKernelCommand
{
public:
    CmdShowObjectValue(int type, int index, const QString& valueName);
    void undo() override;
    void redo() override;

private:
    void apply(const QString& name);

    int type;
    int index;
    QString newName;
    QString oldName;
};

// Changes a canvas object's colour, its "col" parameter (index 1).
class CmdChangeObjectColor : public NvTZKernelCommand
{
public:
    CmdChangeObjectColor(int type, int index, const QColor& colour);
    void undo() override;
    void redo() override;

private:
    void apply(const QColor& colour);

    QColor newColour;
    QColor oldColour;
    int type;
    int index;
};

#endif
