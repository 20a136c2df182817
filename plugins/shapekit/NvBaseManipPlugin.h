#ifndef NVBASEMANIPPLUGIN_H
#define NVBASEMANIPPLUGIN_H

#include <QObject>

#include "NvCvManipulator.h"

// The root of the drawing plug-in: names its two features and makes the tool of each.
class NvBaseManipPlugin : public QObject, public NvCvManipulatorPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NvCvManipulatorPluginInterface_iid)
    Q_INTERFACES(NvCvManipulatorPluginInterface)

public:
    QStringList featureList() const override;
    bool createManipulator(const QString& feature, NvCvManipulator** out, QObject* parent) override;
    bool addFeatures(const QString& feature, TzGuiMainWindow* mainWindow, QMenu** toolsMenu, QUndoStack* undoStack,
                     NvPhotoEditor* document, NvCvEditor* view) override;
};

#endif
