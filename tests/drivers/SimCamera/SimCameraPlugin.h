#ifndef SIMCAMERAPLUGIN_H
#define SIMCAMERAPLUGIN_H

#include <QList>
#include <QObject>

#include "NvPhotoDeviceDriver.h"
#include "SimCameraControl.h"

class SimCameraDriver;

// The simulated camera-driver plug-in: one key and one driver per configured driver setup.
class SimCameraPlugin : public QObject, public PhotoDeviceDriverPluginInterface, public SimCameraControl
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PhotoDeviceDriverPluginInterface_iid)
    Q_INTERFACES(PhotoDeviceDriverPluginInterface SimCameraControl)

public:
    SimCameraPlugin();

    // Each call starts a new round: the following create() calls hand out the setups in order.
    QStringList keys() const override;
    bool create(NvPhotoDeviceDriver*& driver, QString& text) override;

    void setDriverSetups(const QList<SimDriverSetup>& setups) override;
    QList<SimCameraDriverControl*> drivers() const override;

private:
    QList<SimDriverSetup> setups;
    mutable int nextSetup;
    QList<SimCameraDriver*> liveDrivers;
};

#endif
