/*
 * Implements undoable edits of the kernel data: a constructor captures what redo() and undo()
 * need, and these write one of the two states and then emit a signal so that listeners follow.
 * Constructors that find nothing to do clear `valid`, which turns both directions into no-ops.
 * Insert and remove commands for the same filter share one holding, found by the filter's address
 * in a table of weak pointers, so only the commands keep it alive. Redo and undo must alternate,
 * because positions and keyframe lists are meant for the state the other direction left behind.
 */
#include "NvFilterCommands.h"

#include <QHash>
#include <QMutexLocker>

#include <memory>

#include "NvImageFilter.h"
#include "NvImageFilterPipe.h"
#include "NvKernelObjectData.h"
#include "NvTZSignalCenter.h"

namespace {
// The switch "Enabled" is parameter 0 of every filter type.
const unsigned int PARAM_ENABLED = 0;

// The holding shared by the commands of each filter out of the pipe. Never destroyed: an undo
// stack may go at exit, after every static object of this library.
QHash<const NvImageFilter*, std::weak_ptr<NvFilterHolding>>& filterHoldings()
{
    static auto* holdings = new QHash<const NvImageFilter*, std::weak_ptr<NvFilterHolding>>;
    return *holdings;
}
} // namespace

// --- CmdEnableFilter

CmdEnableFilter::CmdEnableFilter(int type, int index, bool on)
    : NvTZKernelCommand(commandText("Enable/Disable filter"), false), on(on), type(type), index(index)
{
    NvKernelObjectData* object = kernelData->getObject(type, index);
    // An object with no parameters has no switch to read, so formerValue stays unset and apply()
    // does nothing.
    valid = object && object->paramCount > int(PARAM_ENABLED);
    if (valid)
        formerValue = currentValue(type, index, PARAM_ENABLED);
}

void CmdEnableFilter::apply(const QVariant& value)
{
    if (!valid)
        return;
    if (NvKernelObjectData* object = setObjectKeyframe(type, index, PARAM_ENABLED, value))
        Q_EMIT signalCenter->signalObjectChanged(type, index, object);
}

void CmdEnableFilter::redo()
{
    apply(QVariant(on));
}

void CmdEnableFilter::undo()
{
    // Restores the recorded value, not the negation of `on`: enabling a filter that was already
    // enabled leaves it enabled after undo.
    apply(formerValue);
}

// --- NvFilterHoldingCommand

// A filter may leave the pipe through a remove command and outlive the insert command that
// brought it in (the history is cleared while the filter is in the pipe), so the last holder, not
// the insert command alone, disposes of it.
struct NvFilterHolding
{
    // Null once the pipe deleted it.
    NvImageFilter* filter;
    // The pipe went while the filter was out of it: nothing but the holders knows the filter.
    bool pipeGone = false;
};

NvFilterHoldingCommand::NvFilterHoldingCommand(const QString& text, NvImageFilter* filter)
    : NvTZKernelCommand(text, false), filter(filter)
{
    if (!filter)
        return;
    // operator[] adds an empty weak pointer for an unknown filter, whose lock() yields null, so
    // the first command creates the holding. A second command for the same filter locks that one
    // and raises the use count to 2.
    std::weak_ptr<NvFilterHolding>& entry = filterHoldings()[filter];
    holding = entry.lock();
    if (!holding) {
        holding = std::make_shared<NvFilterHolding>(NvFilterHolding{filter});
        entry = holding;
    }
}

NvFilterHoldingCommand::~NvFilterHoldingCommand()
{
    // Only the last holder goes on. With an insert and a remove command for one filter, the first
    // to be destroyed sees a count of 2 and leaves. A null filter was already deleted by the pipe.
    if (!holding || holding.use_count() > 1 || !holding->filter)
        return;
    filterHoldings().remove(holding->filter);
    // This branch must not touch kernelData, which may already be destroyed.
    if (holding->pipeGone) {
        delete holding->filter;
        return;
    }
    NvImageFilterPipe* pipe = kernelData->filterPipe;
    // A negative position means the filter is out of the pipe; one still in the chain belongs to
    // the pipe and is left alone.
    if (pipe->getFilterPosition(holding->filter) < 0)
        pipe->deleteFilter(holding->filter);
}

void NvFilterHoldingCommand::pipeClosing(NvImageFilterPipe* pipe)
{
    QHash<const NvImageFilter*, std::weak_ptr<NvFilterHolding>>& holdings = filterHoldings();
    for (auto entry = holdings.begin(); entry != holdings.end();) {
        const std::shared_ptr<NvFilterHolding> holding = entry->lock();
        // A filter outside the chain keeps its entry, so its last command can still delete it.
        // Otherwise the entry goes, and erase() already returns the next one, hence no increment
        // on that path.
        if (holding && pipe->getFilterPosition(holding->filter) < 0) {
            holding->pipeGone = true;
            ++entry;
            continue;
        }
        // The pipe deletes the filters in it; a later filter may be made at the same address.
        if (holding)
            holding->filter = nullptr;
        entry = holdings.erase(entry);
    }
}

void NvFilterHoldingCommand::disposeOfFilter()
{
    if (!holding)
        return;
    // Giving up the holding makes the base destructor return at its first test, so the filter is
    // not deleted twice.
    filterHoldings().remove(filter);
    holding.reset();
    delete filter;
    filter = nullptr;
}

void NvFilterHoldingCommand::insertAt(int position)
{
    NvImageFilterPipe* pipe = kernelData->filterPipe;
    // The second argument is the filter that will precede this one: for position 3 it is the one
    // at 2. Position 0 looks up index -1, so inserting at the front relies on how the pipe treats
    // that index.
    pipe->insertFilter(filter, pipe->getFilter(position - 1));
}

// --- CmdInsertFilter

CmdInsertFilter::CmdInsertFilter(NvImageFilter* filter, int position)
    : NvFilterHoldingCommand(commandText("Insert filter"), filter), position(position)
{
    if (position < 0) {
        // The caller handed the filter over; nothing else will dispose of it.
        disposeOfFilter();
        valid = false;
    }
}

void CmdInsertFilter::redo()
{
    if (!valid)
        return;
    insertAt(position);
    Q_EMIT signalCenter->signalFilterInserted(filter, position);
}

void CmdInsertFilter::undo()
{
    if (!valid)
        return;
    // The filter only leaves the chain; the shared holding keeps track of it, so redo() can insert
    // the same instance again.
    kernelData->filterPipe->removeFilter(filter);
    Q_EMIT signalCenter->signalFilterRemoved(filter, position);
}

// --- CmdRemoveFilter

CmdRemoveFilter::CmdRemoveFilter(int position)
    : NvFilterHoldingCommand(commandText("Remove filter"),
                             NvTZKernelData::getInstance()->filterPipe->getFilter(position)),
      position(position)
{
    // Without a filter the base class made no holding either, so the destructor has nothing to
    // dispose of.
    valid = position >= 0 && filter;
}

void CmdRemoveFilter::redo()
{
    if (!valid)
        return;
    kernelData->filterPipe->removeFilter(filter);
    Q_EMIT signalCenter->signalFilterRemoved(filter, position);
}

void CmdRemoveFilter::undo()
{
    if (!valid)
        return;
    insertAt(position);
    Q_EMIT signalCenter->signalFilterInserted(filter, position);
}

// --- CmdMoveFilter

CmdMoveFilter::CmdMoveFilter(int from, int to)
    : NvTZKernelCommand(commandText("Move filter"), false), from(from), to(to),
      filter(kernelData->filterPipe->getFilter(from))
{
    valid = from >= 0 && to >= 0 && filter;
}

void CmdMoveFilter::redo()
{
    if (!valid || !changesOrder())
        return;
    NvImageFilterPipe* pipe = kernelData->filterPipe;
    // The anchor is looked up before the removal shifts the indices. In A B C D, moving 0 to 2
    // anchors on B and gives B A C D. changesOrder() rules out to - 1 == from, so the anchor is
    // not the moved filter itself.
    const NvImageFilter* anchor = pipe->getFilter(to - 1);
    pipe->removeFilter(filter);
    pipe->insertFilter(filter, anchor);
    Q_EMIT signalCenter->signalFilterMoved(filter, from, to);
}

void CmdMoveFilter::undo()
{
    if (!valid || !changesOrder())
        return;
    NvImageFilterPipe* pipe = kernelData->filterPipe;
    // After a move towards the front, the former predecessor has shifted from index from - 1 to
    // from. In A B C D, moving 3 to 1 gives A D B C; C, once at 2, is now at 3 and becomes the
    // anchor. After a move towards the end it is still at from - 1.
    const NvImageFilter* anchor = from > to ? pipe->getFilter(from) : pipe->getFilter(from - 1);
    pipe->removeFilter(filter);
    pipe->insertFilter(filter, anchor);
    Q_EMIT signalCenter->signalFilterMoved(filter, to, from);
}

// --- CmdChangePreviewSettings

CmdChangePreviewSettings::CmdChangePreviewSettings(PreviewStyle style, const QColor& colour)
    : NvTZKernelCommand(commandText("Preview settings"), false), newStyle(style), oldStyle(PREVIEW_OFF),
      newColour(colour), oldColour(kernelData->overlayColor)
{
    // Any other current style is recorded as PREVIEW_OFF, so undo switches the preview off in that
    // case.
    if (kernelData->previewStyle == PREVIEW_ON || kernelData->previewStyle == PREVIEW_OVERLAY)
        oldStyle = kernelData->previewStyle;
}

void CmdChangePreviewSettings::apply(PreviewStyle style, const QColor& colour)
{
    kernelData->previewStyle = style;
    kernelData->overlayColor = colour;
    Q_EMIT signalCenter->signalPreviewSettingsChanged(style, colour);
}

void CmdChangePreviewSettings::redo()
{
    apply(newStyle, newColour);
}

void CmdChangePreviewSettings::undo()
{
    apply(oldStyle, oldColour);
}

// --- CmdChangeFrame

CmdChangeFrame::CmdChangeFrame(qint64 frame)
    : NvTZKernelCommand(commandText("Change frame"), false), oldFrame(qint64(kernelData->currentFrame)), newFrame(frame)
{
    mergeable = true;
}

void CmdChangeFrame::apply(qint64 frame)
{
    kernelData->currentFrame = quint32(frame);
    Q_EMIT signalCenter->signalFrameChanged(frame);
}

void CmdChangeFrame::redo()
{
    apply(newFrame);
}

void CmdChangeFrame::undo()
{
    apply(oldFrame);
}

bool CmdChangeFrame::mergeMeWith(QUndoCommand* other)
{
    const auto* change = dynamic_cast<const CmdChangeFrame*>(other);
    if (!change)
        return false;
    // oldFrame stays as it is: merging 10 to 11 with 11 to 12 leaves 10 to 12, and one undo
    // returns to 10.
    newFrame = change->newFrame;
    return true;
}

// --- CmdSetCurrentView

CmdSetCurrentView::CmdSetCurrentView(int type, int index)
    : NvTZKernelCommand(commandText("Set current view"), false), newType(type), newIndex(index),
      oldType(kernelData->currentViewType), oldIndex(kernelData->currentViewIndex)
{
    // A negative type or index skips the lookup, which lets (-1, -1) through to clear the view.
    if (type >= 0 && index >= 0 && !kernelData->getObject(type, index))
        valid = false;
}

void CmdSetCurrentView::apply(int type, int index)
{
    if (!valid)
        return;
    kernelData->currentViewType = type;
    kernelData->currentViewIndex = index;
    Q_EMIT signalCenter->signalCurrentView(type, index);
}

void CmdSetCurrentView::redo()
{
    apply(newType, newIndex);
}

void CmdSetCurrentView::undo()
{
    apply(oldType, oldIndex);
}

// --- CmdSwitchAnimation

CmdSwitchAnimation::CmdSwitchAnimation(int type, int index, bool on)
    : NvTZKernelCommand(commandText("Animation On/Off"), false), type(type), index(index), on(on),
      data(kernelData->getObject(type, index))
{
    // If the flag already has the wanted value the command is invalid; otherwise undo would flip a
    // flag that redo never changed.
    valid = data && data->animated != on;
}

void CmdSwitchAnimation::apply(bool value)
{
    if (!valid)
        return;
    {
        // The inner block releases the mutex before the signal, so directly connected slots run
        // without it.
        QMutexLocker lock(&kernelData->objectsMutex);
        data->animated = value;
    }
    Q_EMIT signalCenter->signalObjectChanged(type, index, data);
}

void CmdSwitchAnimation::redo()
{
    apply(on);
}

void CmdSwitchAnimation::undo()
{
    // Valid only when the flag differed from `on`, so the former value is its negation.
    apply(!on);
}

// --- CmdShowAnimation

CmdShowAnimation::CmdShowAnimation(int type, int index, bool show)
    : NvTZKernelCommand(commandText("Animation Show/Hide"), false), type(type), index(index), show(show),
      data(kernelData->getObject(type, index))
{
    valid = data && data->animationVisible != show;
}

void CmdShowAnimation::apply(bool value)
{
    if (!valid)
        return;
    {
        QMutexLocker lock(&kernelData->objectsMutex);
        data->animationVisible = value;
    }
    Q_EMIT signalCenter->signalObjectChanged(type, index, data);
}

void CmdShowAnimation::redo()
{
    apply(show);
}

void CmdShowAnimation::undo()
{
    // The constructor accepts only a real change, so a command that shows the animation found it
    // hidden and the negation restores that.
    apply(!show);
}

// --- NvAnimationKeyframesCommand

NvAnimationKeyframesCommand::NvAnimationKeyframesCommand(const QString& text, int type, int index, int parameter,
                                                         const QList<NvParamKeyframe>& keyframes)
    : NvTZKernelCommand(text, false), keyframes(keyframes), type(type), index(index), parameter(parameter),
      data(kernelData->getObject(type, index))
{
    valid = data != nullptr;
}

void NvAnimationKeyframesCommand::apply()
{
    if (!valid)
        return;
    {
        QMutexLocker lock(&kernelData->objectsMutex);
        editAnimation();
    }
    Q_EMIT signalCenter->signalObjectChanged(type, index, data);
}

void NvAnimationKeyframesCommand::redo()
{
    apply();
}

void NvAnimationKeyframesCommand::undo()
{
    // The edit is its own inverse. For CmdSetAnimation, redo leaves the former keyframes in the
    // command's list, and the second exchange puts them back; two redos in a row would cancel out.
    apply();
}

// The base class copies the list, so later exchanges do not change the caller's.
CmdSetAnimation::CmdSetAnimation(int type, int index, int parameter, QList<NvParamKeyframe>& keyframes)
    : NvAnimationKeyframesCommand(commandText("Setting animation"), type, index, parameter, keyframes)
{
}

void CmdSetAnimation::editAnimation()
{
    data->setAnimation(parameter, keyframes);
}

CmdUpdateAnimation::CmdUpdateAnimation(int type, int index, int parameter, QList<NvParamKeyframe>& keyframes)
    : NvAnimationKeyframesCommand(commandText("Update animation"), type, index, parameter, keyframes)
{
}

void CmdUpdateAnimation::editAnimation()
{
    data->updateAnimation(parameter, keyframes);
}
