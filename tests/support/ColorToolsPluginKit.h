#ifndef COLORTOOLSPLUGINKIT_H
#define COLORTOOLSPLUGINKIT_H

// The colour filter plug-in as the main program meets it: loaded from bin/Filters through
// QPluginLoader, its tools made per feature and initialised with a tool box and an undo stack.
// COLORTOOLS_PLUGIN is the path of the built plug-in.

#include <QMap>
#include <QPluginLoader>
#include <QToolBox>
#include <QUndoStack>
#include <QVariantMap>

#include "NvFilterManipulator.h"
#include "NvImageFilter.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"

namespace ColorToolsPluginKit {

inline NvFilterManipulatorPluginInterface* root()
{
    QPluginLoader loader(QStringLiteral(COLORTOOLS_PLUGIN));
    return qobject_cast<NvFilterManipulatorPluginInterface*>(loader.instance());
}

// Every feature's valid tool by type id, made as the main program makes them; invalid ones are
// deleted.
inline QMap<int, NvFilterManipulator*> makeTools(QToolBox* box, QUndoStack* stack, QObject* parent)
{
    QMap<int, NvFilterManipulator*> tools;
    NvFilterManipulatorPluginInterface* plugin = root();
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

} // namespace ColorToolsPluginKit

#endif
