#ifndef TZFILTERPLUGINBASIC_H
#define TZFILTERPLUGINBASIC_H

#include <QObject>

#include "NvFilterManipulator.h"

// The root of the basic filter plug-in: names its seven filters and makes their tools.
//
// Threads: GUI thread only.
class TzFilterPluginBasic : public QObject, public NvFilterManipulatorPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NvFilterManipulatorPluginInterface_iid)
    Q_INTERFACES(NvFilterManipulatorPluginInterface)

public:
    QStringList featureList() const override;
    // Feature names are compared case-sensitively.
    bool createManipulator(const QString& feature, NvFilterManipulator** out, QObject* parent) override;
};

#endif
