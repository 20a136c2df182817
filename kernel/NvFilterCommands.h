#ifndef NVFILTERCOMMANDS_H
#define NVFILTERCOMMANDS_H

#include <QColor>
#include <QList>

#include <memory>

#include "NvParamKeyframe.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"

class NvImageFilter;
class NvImageFilterPipe;
struct NvFilterHolding;

// Undo commands for the filter pipe, the preview settings, the current frame, the current view
// and the animation state of objects. Positions are indices into the pipe's chain, 0 first; a
// filter tool passes the page of the filter's panel, which runs in the same order.
//
// A filter out of the pipe belongs to the commands that know it: the last of the insert and
// remove commands holding it deletes it when it is destroyed while the filter is out of the pipe
// (through the pipe, which waits for a worker still running it). While it is in the pipe, the pipe
// owns it.
//
// Threads: GUI thread. The pipe's chain operations lock the pipe; object-data edits hold
// NvTZKernelData::objectsMutex; signals are emitted with no lock held.

// Switches a filter instance on or off through its first parameter, "Enabled".
class CmdEnableFilter : public NvTZKernelCommand
{
public:
    CmdEnableFilter(int type, int index, bool on);
    void undo() override;
    void redo() override;

private:
    void apply(const QVariant& value);

    bool on;
    // The switch's value when the command was made; undo restores it.
    QVariant formerValue;
    int type;
    int index;
};

// Base of the commands that hold a filter while it may be out of the pipe.
class NvFilterHoldingCommand : public NvTZKernelCommand
{
public:
    ~NvFilterHoldingCommand() override;

    // Called by the kernel data before its pipe goes: the filters in the pipe go with it, those
    // out of it with their last command, which may then be destroyed after the kernel data.
    static void pipeClosing(NvImageFilterPipe* pipe);

protected:
    NvFilterHoldingCommand(const QString& text, NvImageFilter* filter);
    // Puts the filter into the chain so that it ends at `position`.
    void insertAt(int position);
    // Deletes a filter that was never in the pipe, for a command that cannot apply.
    void disposeOfFilter();

    NvImageFilter* filter;

private:
    std::shared_ptr<NvFilterHolding> holding;
};

class CmdInsertFilter : public NvFilterHoldingCommand
{
public:
    // A negative position disposes of the filter at once and leaves the command invalid.
    CmdInsertFilter(NvImageFilter* filter, int position);
    void undo() override;
    void redo() override;

private:
    int position;
};

class CmdRemoveFilter : public NvFilterHoldingCommand
{
public:
    explicit CmdRemoveFilter(int position);
    void undo() override;
    void redo() override;

private:
    int position;
};

// Moves the filter at `from` in front of the filter now at `to` (counted before the filter is
// taken out, 0 to the number of filters).
class CmdMoveFilter : public NvTZKernelCommand
{
public:
    CmdMoveFilter(int from, int to);
    void undo() override;
    void redo() override;

private:
    // Moving to the own position or right behind itself leaves the chain as it is.
    bool changesOrder() const { return to != from && to != from + 1; }

    int from;
    int to;
    NvImageFilter* filter;
};

class CmdChangePreviewSettings : public NvTZKernelCommand
{
public:
    CmdChangePreviewSettings(PreviewStyle style, const QColor& colour);
    void undo() override;
    void redo() override;

private:
    void apply(PreviewStyle style, const QColor& colour);

    PreviewStyle newStyle;
    PreviewStyle oldStyle;
    QColor newColour;
    QColor oldColour;
};

// The one command that leaves the document's saved flag alone.
class CmdChangeFrame : public NvTZKernelCommand
{
public:
    explicit CmdChangeFrame(qint64 frame);
    void undo() override;
    void redo() override;
    virtual bool mergeMeWith(QUndoCommand* other);

private:
    void apply(qint64 frame);

    qint64 oldFrame;
    qint64 newFrame;
};

// Selects the current virtual view; (-1, -1) selects none.
class CmdSetCurrentView : public NvTZKernelCommand
{
public:
    CmdSetCurrentView(int type, int index);
    void undo() override;
    void redo() override;

private:
    void apply(int type, int index);

    int newType;
    int newIndex;
    int oldType;
    int oldIndex;
};

// Switches an object's `animated` flag.
class CmdSwitchAnimation : public NvTZKernelCommand
{
public:
    CmdSwitchAnimation(int type, int index, bool on);
    void undo() override;
    void redo() override;

private:
    void apply(bool value);

    int type;
    int index;
    bool on;
    NvKernelObjectData* data;
};

// Switches an object's `animationVisible` flag.
class CmdShowAnimation : public NvTZKernelCommand
{
public:
    CmdShowAnimation(int type, int index, bool show);
    void undo() override;
    void redo() override;

private:
    void apply(bool value);

    int type;
    int index;
    bool show;
    NvKernelObjectData* data;
};

// Base of the two commands that edit a parameter's animation keyframes with one list, applied
// the same way for redo and undo.
class NvAnimationKeyframesCommand : public NvTZKernelCommand
{
public:
    void undo() override;
    void redo() override;

protected:
    NvAnimationKeyframesCommand(const QString& text, int type, int index, int parameter,
                                const QList<NvParamKeyframe>& keyframes);
    void apply();
    // Runs with objectsMutex held.
    virtual void editAnimation() = 0;

    QList<NvParamKeyframe> keyframes;
    int type;
    int index;
    int parameter;
    NvKernelObjectData* data;
};

// Exchanges a parameter's animation keyframes with the command's list.
class CmdSetAnimation : public NvAnimationKeyframesCommand
{
public:
    CmdSetAnimation(int type, int index, int parameter, QList<NvParamKeyframe>& keyframes);

protected:
    void editAnimation() override;
};

// Merges the list into a parameter's animation; the same merge again undoes it.
class CmdUpdateAnimation : public NvAnimationKeyframesCommand
{
public:
    CmdUpdateAnimation(int type, int index, int parameter, QList<NvParamKeyframe>& keyframes);

protected:
    void editAnimation() override;
};

#endif
