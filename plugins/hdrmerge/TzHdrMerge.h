#ifndef TZHDRMERGE_H
#define TZHDRMERGE_H

#include <QObject>
#include <QStringList>

#include "NvCvManipulator.h"

// Root of the HDR plug-in: the "HDRI Preparation..." action in the "Tools" menu and the one
// dialog behind it. GUI thread.
class TzHdrMerge : public QObject, public NvCvManipulatorPluginInterface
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
