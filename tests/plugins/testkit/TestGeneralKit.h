#ifndef TESTGENERALKIT_H
#define TESTGENERALKIT_H

#include <QObject>

#include "NvCvManipulator.h"

// A general plug-in for the program's tests: one feature without a tool that adds "Test report..."
// to the Tools menu.
class TestGeneralKit : public QObject, public NvCvManipulatorPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.Vantorel.plugin.CvManipulatorPluginInterface/1.0")
    Q_INTERFACES(NvCvManipulatorPluginInterface)

public:
    QStringList featureList() const override { return {QStringLiteral("Test report")}; }
    bool createManipulator(const QString&, NvCvManipulator** out, QObject*) override
    {
        *out = nullptr;
        return false;
    }
    bool addFeatures(const QString& feature, TzGuiMainWindow*, QMenu** toolsMenu, QUndoStack*, NvPhotoEditor*,
                     NvCvEditor*) override;
};

#endif
