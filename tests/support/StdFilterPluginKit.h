#ifndef STDFILTERPLUGINKIT_H
#define STDFILTERPLUGINKIT_H

// The basic filter plug-in as the main program meets it: loaded from bin/Filters through
// QPluginLoader, its tools made per feature and initialised with a tool box and an undo stack.
// STDFILTERS_PLUGIN is the path of the built plug-in.

#include <QMap>
#include <QPluginLoader>
#include <QToolBox>
#include <QUndoStack>
#include <QVariantMap>

#include "NvFilterManipulator.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"

namespace StdFilterPluginKit {

inline NvFilterManipulatorPluginInterface* root()
{
    QPluginLoader loader(QStringLiteral(STDFILTERS_PLUGIN));
    return qobject_cast<NvFilterManipulatorPluginInterface*>(loader.instance());
}

// Every feature's tool by type id, made as the main program makes them; only valid tools are kept,
// the others deleted.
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

// Writes parameters of a stored instance by name, as one "Change object" on the stack: the
// defaults, or keyframes at `frame` when it is not -1.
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

} // namespace StdFilterPluginKit

#endif
