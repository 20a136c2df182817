#ifndef TESTCANVASKIT_H
#define TESTCANVASKIT_H

#include <QObject>

#include "NvCvManipulator.h"

// A canvas-tool plug-in for the program's tests. "Probe" makes a tool with a button and a Tools
// entry; "Probe twin" claims the probe's type id again, so its registration fails; "Thrower"
// throws while its tool is made.
class TestCanvasKit : public QObject, public NvCvManipulatorPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.Vantorel.plugin.CvManipulatorPluginInterface/1.0")
    Q_INTERFACES(NvCvManipulatorPluginInterface)

public:
    QStringList featureList() const override;
    bool createManipulator(const QString& feature, NvCvManipulator** out, QObject* parent) override;
    bool addFeatures(const QString& feature, TzGuiMainWindow* mainWindow, QMenu** toolsMenu, QUndoStack* undoStack,
                     NvPhotoEditor* document, NvCvEditor* view) override;
};

#endif
