#ifndef TESTFILTERKIT_H
#define TESTFILTERKIT_H

#include <QObject>

#include "NvFilterManipulator.h"

// A filter plug-in for the program's tests: two filter types, "Test level" and "Test gain", each
// with one integer parameter shown in a spin box.
class TestFilterKit : public QObject, public NvFilterManipulatorPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.Vantorel.plugin.FilterManipulatorPluginInterface/1.0")
    Q_INTERFACES(NvFilterManipulatorPluginInterface)

public:
    QStringList featureList() const override;
    bool createManipulator(const QString& feature, NvFilterManipulator** out, QObject* parent) override;
};

#endif
