/*
 * Keeps the instances of one filter type in step across three places: parameter objects in the
 * kernel store, filters in the pipe and panels in the tool box. Actions taken through the tool go
 * out as undo commands, and the tool box is updated directly while `busy` is set. Changes from
 * elsewhere, such as an undo, come back as kernel signals, and the slots bring the panels in line.
 * Pages follow the order of the pipe, so a page position also serves as a filter position.
 * Creating or editing instances needs initManipulator and setUndoStack to have run first.
 */
#include "NvFilterManipulator.h"

#include <QDomElement>
#include <QMutexLocker>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolBox>
#include <QUndoStack>

#include "NvFilterCommands.h"
#include "NvImageFilter.h"
#include "NvImageFilterPipe.h"
#include "NvKernelObjectData.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelData.h"
#include "TzGuiImageFilter.h"

namespace {
// Sets a flag for a scope and puts back what it was, so that nested pushes keep it set.
class BusyScope
{
public:
    // In the initializers and the body `flag` is the parameter, which refers to the caller's bool,
    // so `former` takes the old value before it is overwritten.
    explicit BusyScope(bool& flag) : flag(flag), former(flag) { flag = true; }
    // When changeFilterAnimationState calls createInitialKeyframes, the inner scope puts back
    // true, so the outer method stays busy until its own scope ends.
    ~BusyScope() { flag = former; }

private:
    bool& flag;
    bool former;
};
} // namespace

// The base leaves typeId at -1. A subclass has to set it, because store lookups, commands and the
// filtering of signals all depend on it.
NvFilterManipulator::NvFilterManipulator(QObject* parent)
    : QObject(parent), valid(true), toolBox(nullptr), undoStack(nullptr), signalCenter(NvTZSignalCenter::getInstance()),
      kernelData(NvTZKernelData::getInstance()), editor(nullptr), typeId(-1), busy(false)
{
}

// The panels belong to the tool box.
NvFilterManipulator::~NvFilterManipulator() = default;

bool NvFilterManipulator::initManipulator(QToolBox* toolBox)
{
    this->toolBox = toolBox;
    // Qt adds a new connection on each call, so running initManipulator twice would make each slot
    // run twice per signal.
    connect(signalCenter, &NvTZSignalCenter::signalObjectRemoved, this,
            &NvFilterManipulator::slotObjectRemovedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalFilterInserted, this,
            &NvFilterManipulator::slotFilterInsertedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectChanged, this,
            &NvFilterManipulator::slotObjectChangedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectCreated, this,
            &NvFilterManipulator::slotObjectCreatedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalFilterRemoved, this,
            &NvFilterManipulator::slotFilterRemovedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalFilterMoved, this, &NvFilterManipulator::slotFilterMovedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalFrameReadyStop, this,
            &NvFilterManipulator::slotFrameReadyStopInKernel);
    return true;
}

void NvFilterManipulator::setUndoStack(QUndoStack* stack)
{
    undoStack = stack;
}

void NvFilterManipulator::setCvEditor(NvCvEditor* editor)
{
    this->editor = editor;
}

QIcon NvFilterManipulator::getFilterIconSet() const
{
    return icon;
}

QString NvFilterManipulator::getFilterName(int)
{
    return QString();
}

QString NvFilterManipulator::getFilterName(const NvImageFilter*)
{
    return QString();
}

TzGuiImageFilter* NvFilterManipulator::getFilterGui(int index)
{
    // Null means either an unknown index or a panel that has been deleted since.
    return panels.value(index, nullptr);
}

int NvFilterManipulator::getFilterIdx(const TzGuiImageFilter* panel) const
{
    // A deleted panel's entry reads as null; it must not match a null argument.
    if (!panel)
        return -1;
    // The map is keyed by index, so finding a panel means walking it. The -1 for a foreign panel
    // makes removeFilter and moveFilter do nothing.
    for (auto it = panels.constBegin(); it != panels.constEnd(); ++it) {
        if (it.value() == panel)
            return it.key();
    }
    return -1;
}

// --- Building instances

int NvFilterManipulator::nextFreeIndex() const
{
    // QMap keeps its keys sorted, so lastKey is the largest. With panels 1, 2 and 5 and stored
    // objects up to 7 the result is 8; gaps are not reused, and with neither panels nor objects it
    // is 1.
    int largest = panels.isEmpty() ? 0 : panels.lastKey();
    // Held to the end of the method because `stored` is read through a reference.
    QMutexLocker lock(&kernelData->objectsMutex);
    const QMap<int, NvKernelObjectData*>& stored = kernelData->getObjectsOfTypeUnlocked(typeId);
    if (!kernelData->isNullMap(stored) && !stored.isEmpty())
        largest = qMax(largest, stored.lastKey());
    return largest + 1;
}

TzGuiImageFilter* NvFilterManipulator::createPanel(int index)
{
    // With the tool box as parent, a panel that is not yet a page is still deleted along with it.
    auto* panel = new TzGuiImageFilter(toolBox);
    QWidget* child = createFilterGuiInstance(panel);
    if (!child) {
        delete panel;
        return nullptr;
    }
    panel->setChildGui(child);
    // insertPage later reads the index back from the panel to build the page title.
    panel->setFilterManipulator(this, index);
    return panel;
}

bool NvFilterManipulator::createFilter(int position)
{
    const NvKernelObjectDataDescr* descriptor = kernelData->getDataDescriptor(typeId);
    // Without a descriptor or a place in the store the instance's parameters could not be kept.
    if (!descriptor || kernelData->isNullMap(kernelData->getObjectsOfType(typeId)))
        return false;
    // The filter, the panel and the parameter object must all carry this one index; it is what
    // links them.
    const int index = nextFreeIndex();
    NvImageFilter* filter = createFilterInstance(index);
    if (!filter)
        return false;
    TzGuiImageFilter* panel = createPanel(index);
    if (!panel) {
        delete filter;
        return false;
    }
    NvParamKeyframeVector vector = descriptor->createKeyframeVector();
    // The main window may already have deleted the tool box or the undo stack.
    if (!fillDataVector(descriptor, vector, position) || !undoStack || !toolBox) {
        // Nothing has been pushed yet, so both objects still belong to this method and no undo
        // step is left behind.
        delete filter;
        delete panel;
        return false;
    }
    // Must come before applyDataToWidget, which is given only the index to find the panel by.
    panels.insert(index, panel);
    auto* data = new NvKernelObjectData(vector, descriptor->getKeyframeTypes(), 0);

    // Pushing a command runs its redo at once. Without the flag, a created signal raised there
    // would give this index a second panel.
    BusyScope scope(busy);
    undoStack->beginMacro(tr("Insert filter"));
    // The object goes in before the filter, so that the parameters exist once the filter is in the
    // pipe. Undo runs the macro backwards and takes the filter out first.
    undoStack->push(new CmdCreateObject(typeId, index, data));
    applyDataToWidget(index, data);
    insertPage(panel, position);
    undoStack->push(new CmdInsertFilter(filter, position));
    undoStack->endMacro();
    return true;
}

void NvFilterManipulator::constructDataObject(const QDomElement& element)
{
    const NvKernelObjectDataDescr* descriptor = kernelData->getDataDescriptor(typeId);
    // Checked before the object is built, so that this return has nothing to free.
    if (!descriptor || kernelData->isNullMap(kernelData->getObjectsOfType(typeId)) || !undoStack || !toolBox)
        return;
    int index = -1;
    NvKernelObjectData* data = descriptor->createObjectDataFromXML(element, index, nullptr);
    if (!data)
        return;
    // A file may name an index that an instance already has; the instance then takes the next
    // free one, so that its parameters are stored and it never runs without them.
    if (panels.contains(index) || kernelData->getObject(typeId, index))
        index = nextFreeIndex();
    NvImageFilter* filter = createFilterInstance(index);
    if (!filter) {
        delete data;
        return;
    }
    TzGuiImageFilter* panel = createPanel(index);
    if (!panel) {
        delete filter;
        delete data;
        return;
    }
    panels.insert(index, panel);

    BusyScope scope(busy);
    undoStack->push(new CmdCreateObject(typeId, index, data));
    // Filled in by hand, since slotObjectCreatedInKernel ignores signals while busy.
    applyDataToWidget(index, data);
    setAnimationSwitch(panel, data);
    setFilterSwitch(panel, data, -1);
    insertPage(panel, toolBox->count());
    // The new filter is not in the pipe yet, so the count is the place behind the last one: with
    // filters at 0 to 2 it goes to 3.
    undoStack->push(new CmdInsertFilter(filter, filterCount()));
}

// --- Editing instances

void NvFilterManipulator::removeFilter(TzGuiImageFilter* panel)
{
    const int index = getFilterIdx(panel);
    if (index < 0 || !undoStack || !toolBox)
        return;
    // Read before takePage, after which the panel has no page to look up.
    const int position = toolBox->indexOf(panel);
    BusyScope scope(busy);
    undoStack->beginMacro(tr("Remove filter"));
    undoStack->push(new CmdRemoveFilter(position));
    takePage(panel);
    // The call may come from a signal of one of the panel's own widgets.
    panel->deleteLater();
    panels.remove(index);
    // The reverse of the order in createFilter. On undo the object returns first and
    // slotObjectCreatedInKernel builds a new panel for it, so the old one need not be kept.
    undoStack->push(new CmdRemoveObject(typeId, index));
    undoStack->endMacro();
}

void NvFilterManipulator::moveFilter(TzGuiImageFilter* panel, TzGuiImageFilter* after)
{
    if (panel == after || getFilterIdx(panel) < 0 || !undoStack || !toolBox)
        return;
    const int from = toolBox->indexOf(panel);
    // Counted while the panel is still in place. An `after` without a page gives -1 + 1 = 0, which
    // is the front as well.
    const int to = after ? toolBox->indexOf(after) + 1 : 0;
    BusyScope scope(busy);
    undoStack->push(new CmdMoveFilter(from, to));
    // Moving toward the end, the filter lands in front of the one that was at `to`, which has
    // moved up by one.
    takePage(panel);
    // With pages A B C D, moving A behind C has from 0 and to 3, so A goes in at 2: B C A D.
    // Moving D behind A has from 3 and to 1, and D goes in at 1: A D B C.
    insertPage(panel, from < to ? to - 1 : to);
}

bool NvFilterManipulator::isEnabledAt(const NvKernelObjectData* data, qint64 frame) const
{
    QMutexLocker lock(&kernelData->objectsMutex);
    const NvParamKeyframeVector values = data->getKeyframesAt(frame);
    // An instance without parameters, or without a value at this frame, counts as switched off.
    return !values.isEmpty() && !values.at(0).isNull() && values.at(0).getValue().toBool();
}

void NvFilterManipulator::enableFilter(int index, bool on)
{
    if (index < 0)
        return;
    const NvKernelObjectData* object = kernelData->getObject(typeId, index);
    // A switch that already has the wanted state at the current frame must not leave an undo step.
    if (!object || !undoStack || isEnabledAt(object, currentFrame()) == on)
        return;
    BusyScope scope(busy);
    undoStack->push(new CmdEnableFilter(typeId, index, on));
}

void NvFilterManipulator::changeFilterAnimationState(int index, bool animationOn, bool reset)
{
    if (index < 0)
        return;
    NvKernelObjectData* object = kernelData->getObject(typeId, index);
    if (!object || !undoStack)
        return;
    BusyScope scope(busy);
    // The switch and the reset are separate macros, so a call that does both leaves two undo
    // steps.
    if (object->animated != animationOn) {
        undoStack->beginMacro(tr("Initialize animation"));
        undoStack->push(new CmdSwitchAnimation(typeId, index, animationOn));
        if (animationOn)
            createInitialKeyframes(index, object);
        applyDataToWidget(index, object);
        undoStack->endMacro();
    }
    if (reset) {
        undoStack->beginMacro(tr("Reset animation"));
        for (int param = 0; param < object->paramCount; ++param) {
            QList<NvParamKeyframe> none;
            // An empty list clears the parameter's keyframes, so that createInitialKeyframes below
            // finds it empty and starts it again from its default.
            undoStack->push(new CmdSetAnimation(typeId, index, param, none));
        }
        // Read again here because the switch above may have changed it; an instance that is not
        // animated gets no starting keyframes.
        if (object->animated)
            createInitialKeyframes(index, object);
        applyDataToWidget(index, object);
        undoStack->endMacro();
    }
}

bool NvFilterManipulator::createInitialKeyframes(int index, const NvKernelObjectData* object)
{
    const NvKernelObjectDataDescr* descriptor = kernelData->getDataDescriptor(typeId);
    if (!descriptor || !object || !undoStack)
        return false;
    NvParamKeyframeVector vector = descriptor->createKeyframeVector();
    bool anyEmpty = false;
    {
        // The lock covers only the reading of the object; it is released at the end of this block,
        // before the command is pushed.
        QMutexLocker lock(&kernelData->objectsMutex);
        const NvParamKeyframeVector defaults = object->getDefaultKeyframes();
        // The object and the descriptor may differ in their number of parameters; only those known
        // to both are used.
        const int count = qMin(defaults.size(), vector.size());
        const qint64 frame = currentFrame();
        for (int param = 0; param < count; ++param) {
            // Parameters that already have keyframes keep them, and one without a default has no
            // value to start from.
            if (!object->isAnimationEmpty(param) || defaults.at(param).isNull())
                continue;
            // At frame 40, an empty parameter with the default 0.5 gets one keyframe of 0.5 at
            // frame 40.
            vector[param] = NvParamKeyframe(frame, defaults.at(param).getValue());
            anyEmpty = true;
        }
    }
    // False also means that there was nothing to add; no command is pushed then.
    if (!anyEmpty)
        return false;
    BusyScope scope(busy);
    undoStack->push(new CmdChangeObject(typeId, index, vector, false));
    return true;
}

// --- Pages

int NvFilterManipulator::filterCount() const
{
    int count = 0;
    // Relies on getFilter returning null for the first position past the end.
    while (kernelData->filterPipe->getFilter(count))
        ++count;
    return count;
}

qint64 NvFilterManipulator::currentFrame() const
{
    return qint64(kernelData->currentFrame);
}

QString NvFilterManipulator::pageTitle(int index)
{
    // A name "Blur" with index 3 gives "Blur (3)". The base getFilterName returns an empty string,
    // which leaves just the number in brackets.
    return getFilterName(index) + QStringLiteral(" (") + QString::number(index) + QStringLiteral(")");
}

void NvFilterManipulator::insertPage(TzGuiImageFilter* panel, int position)
{
    if (!toolBox)
        return;
    toolBox->insertItem(position, panel, getFilterIconSet(), pageTitle(panel->getIndex()));
    // Opens the page, so an undo or a move also brings the filter concerned into view.
    toolBox->setCurrentWidget(panel);
}

void NvFilterManipulator::takePage(TzGuiImageFilter* panel)
{
    if (!toolBox)
        return;
    const int page = toolBox->indexOf(panel);
    // Normal for a panel whose filter has already left the pipe: slotFilterRemovedInKernel took
    // its page, and slotObjectRemovedInKernel calls here again.
    if (page < 0)
        return;
    // The tool box deletes the page's scroll area later, which until then goes on sizing the
    // panel; put into a new page before that, the panel would be sized by both areas in turn,
    // without end.
    for (QWidget* parent = panel->parentWidget(); parent && parent != toolBox; parent = parent->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(parent);
        // The panel's direct parent is the area's viewport, hence the walk upwards. The test on
        // widget() keeps an outer scroll area from being emptied instead.
        if (area && area->widget() == panel) {
            area->takeWidget();
            break;
        }
    }
    // removeItem does not delete the panel but makes it a child of the tool box again, so a panel
    // kept without a page still has an owner.
    toolBox->removeItem(page);
}

void NvFilterManipulator::setAnimationSwitch(TzGuiImageFilter* panel, const NvKernelObjectData* data)
{
    const QSignalBlocker blocker(panel->theChBAnimOn);
    panel->theChBAnimOn->setChecked(data->animated);
}

void NvFilterManipulator::setFilterSwitch(TzGuiImageFilter* panel, const NvKernelObjectData* data, qint64 frame)
{
    const QSignalBlocker blocker(panel->theChBFilterOn);
    panel->theChBFilterOn->setChecked(isEnabledAt(data, frame));
}

// --- Kernel signals

void NvFilterManipulator::slotObjectCreatedInKernel(int type, int index, const NvKernelObjectData* data)
{
    if (ignores(type) || !data)
        return;
    TzGuiImageFilter* panel = createPanel(index);
    if (!panel)
        return;
    // Only the panel is made here. Its page follows in slotFilterInsertedInKernel, which finds the
    // panel through this entry.
    panels.insert(index, panel);
    setAnimationSwitch(panel, data);
    setFilterSwitch(panel, data, currentFrame());
    applyDataToWidget(index, data);
}

void NvFilterManipulator::slotObjectChangedInKernel(int type, int index, const NvKernelObjectData* data)
{
    TzGuiImageFilter* panel = panels.value(index, nullptr);
    // A change to an instance without a panel is dropped, as there is nothing to show it in.
    if (ignores(type) || !panel || !data)
        return;
    setAnimationSwitch(panel, data);
    setFilterSwitch(panel, data, currentFrame());
    applyDataToWidget(index, data);
}

void NvFilterManipulator::slotObjectRemovedInKernel(int type, int index)
{
    if (ignores(type))
        return;
    // take also drops the entry, so later signals for this index no longer find a panel that is
    // about to be deleted.
    TzGuiImageFilter* panel = panels.take(index);
    if (!panel)
        return;
    takePage(panel);
    // An undo or redo may be started from a widget inside the panel.
    panel->deleteLater();
}

void NvFilterManipulator::slotFilterInsertedInKernel(const NvImageFilter* filter, int position)
{
    if (!filter || ignores(filter->rtti()))
        return;
    if (TzGuiImageFilter* panel = panels.value(filter->dataIndex, nullptr))
        insertPage(panel, position);
}

void NvFilterManipulator::slotFilterRemovedInKernel(const NvImageFilter* filter, int)
{
    if (!filter || ignores(filter->rtti()))
        return;
    // The panel stays for a later undo.
    if (TzGuiImageFilter* panel = panels.value(filter->dataIndex, nullptr))
        takePage(panel);
}

void NvFilterManipulator::slotFilterMovedInKernel(const NvImageFilter* filter, int, int)
{
    if (!filter || ignores(filter->rtti()))
        return;
    TzGuiImageFilter* panel = panels.value(filter->dataIndex, nullptr);
    // The pipe is asked where the filter is now, so the from and to of the signal are not needed,
    // nor the correction that moveFilter makes.
    const int position = kernelData->filterPipe->getFilterPosition(filter);
    if (!panel || position < 0)
        return;
    takePage(panel);
    insertPage(panel, position);
}

void NvFilterManipulator::slotFrameReadyStopInKernel(Int64 frame)
{
    // The signal carries no type, so only `busy` is tested; every panel is refreshed because
    // animated values change with the frame.
    if (busy)
        return;
    // applyDataToWidget runs inside this loop and must not remove entries from `panels`, which
    // would invalidate the iterator.
    for (auto it = panels.constBegin(); it != panels.constEnd(); ++it) {
        const NvKernelObjectData* object = kernelData->getObject(typeId, it.key());
        if (!object || !it.value())
            continue;
        setFilterSwitch(it.value(), object, frame);
        applyDataToWidget(it.key(), object);
    }
}
