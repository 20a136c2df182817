#ifndef TZDSVIDEOHPLUGIN_H
#define TZDSVIDEOHPLUGIN_H

#include <QObject>
#include <QPointer>

#include "NvCvManipulator.h"

class NvCvManipTracker;

// The root of the movie plug-in: puts the movie panel under the canvas view and offers the
// tracking tool with its options window in the "Tools" menu.
class TzDsVideoHPlugin : public QObject, public NvCvManipulatorPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NvCvManipulatorPluginInterface_iid)
    Q_INTERFACES(NvCvManipulatorPluginInterface)

public:
    QStringList featureList() const override;
    bool createManipulator(const QString& feature, NvCvManipulator** out, QObject* parent) override;
    bool addFeatures(const QString& feature, TzGuiMainWindow* mainWindow, QMenu** toolsMenu, QUndoStack* undoStack,
                     NvPhotoEditor* document, NvCvEditor* canvasView) override;

private:
    // Owned by the parent the program gave; gone with it.
    QPointer<NvCvManipTracker> trackTool;
};

#endif
