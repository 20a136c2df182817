#ifndef TZFILTERPLUGINCOLOR_H
#define TZFILTERPLUGINCOLOR_H

#include <QObject>

#include "NvFilterManipulator.h"

// The colour filter plug-in: colour correction and colour selection. Qt's loader keeps the one
// instance.
//
// Threads: GUI thread only.
class TzFilterPluginColor : public QObject, public NvFilterManipulatorPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NvFilterManipulatorPluginInterface_iid)
    Q_INTERFACES(NvFilterManipulatorPluginInterface)

public:
    QStringList featureList() const override;
    bool createManipulator(const QString& feature, NvFilterManipulator** out, QObject* parent) override;
};

#endif
