#ifndef TZREPORTKIT_H
#define TZREPORTKIT_H

#include <QObject>

#include "NvCvManipulator.h"

// The report plug-in's root: no canvas tool, one "Reports..." entry in the shared Tools menu.
class TzReportKit : public QObject, public NvCvManipulatorPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.Vantorel.plugin.CvManipulatorPluginInterface/1.0")
    Q_INTERFACES(NvCvManipulatorPluginInterface)

public:
    QStringList featureList() const override;
    bool createManipulator(const QString& feature, NvCvManipulator** out, QObject* parent) override;
    bool addFeatures(const QString& feature, TzGuiMainWindow* mainWindow, QMenu** toolsMenu,
                     QUndoStack* undoStack, NvPhotoEditor* document, NvCvEditor* view) override;
};

#endif
