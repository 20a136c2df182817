#ifndef SIMACCESSORYPLUGIN_H
#define SIMACCESSORYPLUGIN_H

#include <QObject>

#include <atomic>

#include "NvAutoDevice.h"
#include "SimAccessoryControl.h"

// The simulated accessory-driver plug-in: each create operation hands out the device of the next
// key, in the order keys() listed them.
class SimAccessoryPlugin : public QObject, public AutoDeviceDriverPluginInterface, public SimAccessoryControl
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID AutoDeviceDriverPluginInterface_iid)
    Q_INTERFACES(AutoDeviceDriverPluginInterface SimAccessoryControl)

public:
    SimAccessoryPlugin();

    // Each call starts a new round.
    QStringList keys() const override;
    bool createXYDevice(NvXYDevice*& device, QString& text) override;
    bool createZDevice(NvZDevice*& device, QString& text) override;
    bool createShutterDevice(NvShutterDevice*& device, QString& text) override;
    bool createFilterDevice(NvFilterDevice*& device, QString& text) override;

    void setAccessorySetups(const QList<SimAccessorySetup>& setups) override;
    QStringList createCalls() const override;
    int liveDevices() const override;

private:
    enum Kind { XY, FILTER, Z, SHUTTER, KIND_COUNT };

    // The setup of the key that this kind's next create belongs to, or null after the last key.
    const SimAccessorySetup* nextSetup(Kind kind, const char* call);
    template <class Device, class SimDevice>
    bool createDevice(Kind kind, const char* call, QString SimAccessorySetup::*name, Device*& device);

    QList<SimAccessorySetup> setups;
    mutable int nextKey[KIND_COUNT];
    mutable QStringList calls;
    std::atomic<int> liveCount;
};

#endif
