/*
 * Hands out simulated accessories according to a list of setups, one key per setup. A round begins
 * with keys(), which rewinds a separate counter for each device kind; each create call then logs
 * itself, takes the next setup of its kind and builds the device named there. The devices share
 * the plug-in's live counter, so the plug-in must outlive them.
 */
#include "SimAccessoryPlugin.h"

#include "SimAccessoryDevices.h"

SimAccessoryPlugin::SimAccessoryPlugin() : nextKey{}, liveCount(0)
{
    SimAccessorySetup setup;
    setup.driverName = QStringLiteral("SimAcc");
    setup.xyName = QStringLiteral("Stage");
    setup.filterName = QStringLiteral("Wheel");
    setup.zName = QStringLiteral("Focus");
    setup.shutterName = QStringLiteral("Shutter");
    setups = {setup};
}

QStringList SimAccessoryPlugin::keys() const
{
    // The counters and the log are mutable because this const call resets them.
    std::fill(std::begin(nextKey), std::end(nextKey), 0);
    calls.clear();
    QStringList keys;
    for (qsizetype i = 0; i < setups.size(); ++i)
        keys.append(QStringLiteral("SimAccessory%1").arg(i));
    return keys;
}

const SimAccessorySetup* SimAccessoryPlugin::nextSetup(Kind kind, const char* call)
{
    calls.append(QString::fromLatin1(call));
    // The counter advances even when the setup has no such device, which keeps later creates lined
    // up with their keys.
    const int key = nextKey[kind]++;
    return key < setups.size() ? &setups.at(key) : nullptr;
}

template <class Device, class SimDevice>
bool SimAccessoryPlugin::createDevice(Kind kind, const char* call, QString SimAccessorySetup::*name, Device*& device)
{
    const SimAccessorySetup* setup = nextSetup(kind, call);
    // A null name means the key has no device of this kind; the caller's pointer is then left as
    // it was.
    if (!setup || (setup->*name).isNull())
        return false;
    device = setup->trueWithoutDevice ? nullptr : new SimDevice(setup->driverName, setup->*name, liveCount);
    return true;
}

bool SimAccessoryPlugin::createXYDevice(NvXYDevice*& device, QString&)
{
    return createDevice<NvXYDevice, SimXYDevice>(XY, "XY", &SimAccessorySetup::xyName, device);
}

bool SimAccessoryPlugin::createZDevice(NvZDevice*& device, QString&)
{
    return createDevice<NvZDevice, SimZDevice>(Z, "Z", &SimAccessorySetup::zName, device);
}

bool SimAccessoryPlugin::createShutterDevice(NvShutterDevice*& device, QString&)
{
    return createDevice<NvShutterDevice, SimShutterDevice>(SHUTTER, "Shutter", &SimAccessorySetup::shutterName, device);
}

bool SimAccessoryPlugin::createFilterDevice(NvFilterDevice*& device, QString&)
{
    return createDevice<NvFilterDevice, SimFilterDevice>(FILTER, "Filter", &SimAccessorySetup::filterName, device);
}

void SimAccessoryPlugin::setAccessorySetups(const QList<SimAccessorySetup>& setups)
{
    // The counters are not rewound here; keys() has to be called before the new list is handed out
    // from its start.
    this->setups = setups;
}

QStringList SimAccessoryPlugin::createCalls() const
{
    return calls;
}

int SimAccessoryPlugin::liveDevices() const
{
    return liveCount.load();
}
