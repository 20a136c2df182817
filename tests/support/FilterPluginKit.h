#ifndef FILTERPLUGINKIT_H
#define FILTERPLUGINKIT_H

// A filter plug-in as the main program meets it: loaded from bin/Filters through QPluginLoader
// (`path`: the built plug-in), its tools made per feature and initialised with a tool box and an
// undo stack.

#include <QMap>
#include <QPluginLoader>
#include <QToolBox>
#include <QUndoStack>
#include <QVariantMap>

#include "NvFilterManipulator.h"
#include "NvImageFilter.h"
#include "NvKernelObjectData.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "TzGuiImageFilter.h"

namespace FilterPluginKit {

inline NvFilterManipulatorPluginInterface* root(const char* path)
{
    QPluginLoader loader(QString::fromUtf8(path));
    return qobject_cast<NvFilterManipulatorPluginInterface*>(loader.instance());
}

// Every feature's valid tool by type id, made as the main program makes them; invalid ones are
// deleted.
inline QMap<int, NvFilterManipulator*> makeTools(const char* path, QToolBox* box, QUndoStack* stack, QObject* parent)
{
    QMap<int, NvFilterManipulator*> tools;
    NvFilterManipulatorPluginInterface* plugin = root(path);
    if (!plugin)
        return tools;
    for (const QString& feature : plugin->featureList()) {
        NvFilterManipulator* tool = nullptr;
        if (!plugin->createManipulator(feature, &tool, parent) || !tool)
            continue;
        tool->initManipulator(box);
        tool->setUndoStack(stack);
        if (tool->isValid())
            tools.insert(tool->getTypeId(), tool);
        else
            delete tool;
    }
    return tools;
}

// A filter instance of the tool whose stored parameters are the tool's defaults with `values`
// (by name) written over them, kept under `index` in the object store. The caller owns the filter.
inline NvImageFilter* storedFilter(NvFilterManipulator* tool, int index, const QVariantMap& values, QUndoStack* stack)
{
    const NvKernelObjectDataDescr* descr = NvTZKernelData::getInstance()->getDataDescriptor(tool->getTypeId());
    if (!descr)
        return nullptr;
    NvParamKeyframeVector vector = descr->createKeyframeVector();
    if (!tool->fillDataVector(descr, vector, 0))
        return nullptr;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (!descr->setValue(vector, it.key(), it.value()))
            return nullptr;
    }
    stack->push(
        new CmdCreateObject(tool->getTypeId(), index, new NvKernelObjectData(vector, descr->getKeyframeTypes(), 0)));
    return tool->createFilterInstance(index);
}

// A filter of the tool dropped into the pipe at `position`, as the filter pipe panel does: its
// parameter panel, with the filter's index in `index`; null when none was made.
inline QWidget* dropFilter(NvFilterManipulator* tool, QToolBox* box, int position, int& index)
{
    index = -1;
    if (!tool->createFilter(position))
        return nullptr;
    auto* page = qobject_cast<TzGuiImageFilter*>(box->currentWidget());
    if (!page)
        return nullptr;
    index = page->getIndex();
    return page->getChildGui();
}

// Removes every filter page through the tool that owns it.
inline void removeFilters(const QMap<int, NvFilterManipulator*>& tools, QToolBox* box)
{
    while (box->count() > 0) {
        auto* page = static_cast<TzGuiImageFilter*>(box->widget(0));
        NvFilterManipulator* owner = nullptr;
        for (NvFilterManipulator* tool : tools) {
            if (tool->getFilterIdx(page) >= 0)
                owner = tool;
        }
        if (!owner)
            return;
        owner->removeFilter(page);
    }
}

// A stored parameter of a filter at a frame; invalid without the filter's data.
inline QVariant storedValue(int type, int index, const char* name, qint64 frame = 0)
{
    NvTZKernelData* kernelData = NvTZKernelData::getInstance();
    const NvKernelObjectData* data = kernelData->getObject(type, index);
    if (!data)
        return QVariant();
    return kernelData->getDataDescriptor(type)->getValue(data->getKeyframesAt(frame), QLatin1String(name));
}

// Writes parameters of a stored instance by name from outside the panel, as undo and presets do:
// one "Change object" on the stack, the defaults, or keyframes at `frame` when it is not -1. False
// when a name or a value's type does not fit.
inline bool setParams(int type, int index, const QVariantMap& values, QUndoStack* stack, qint64 frame = -1)
{
    const NvKernelObjectDataDescr* descr = NvTZKernelData::getInstance()->getDataDescriptor(type);
    if (!descr)
        return false;
    NvParamKeyframeVector vector = descr->createKeyframeVector();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (!descr->setValue(vector, it.key(), it.value()))
            return false;
    }
    if (frame != -1)
        vector.setFrameNumber(frame);
    stack->push(new CmdChangeObject(type, index, vector, true));
    return true;
}

// The "Change object" commands on the stack from `from` on.
inline int changeCommands(const QUndoStack* stack, int from)
{
    int count = 0;
    for (int k = from; k < stack->count(); ++k)
        count += stack->command(k)->text() == QLatin1String("Change object") ? 1 : 0;
    return count;
}

} // namespace FilterPluginKit

#endif
