#ifndef SIMACCESSORYCONTROL_H
#define SIMACCESSORYCONTROL_H

// How tests steer the simulated accessory driver (tests/drivers/SimAccessory): the plug-in's root
// instance casts to SimAccessoryControl.

#include <QList>
#include <QString>
#include <QStringList>
#include <QtPlugin>

// The devices of one key. A kind whose name is null is not created (its create answers false).
struct SimAccessorySetup
{
    QString driverName;
    QString xyName;
    QString filterName;
    QString zName;
    QString shutterName;
    // Every create of this key answers true without a device.
    bool trueWithoutDevice = false;
};

class SimAccessoryControl
{
public:
    virtual ~SimAccessoryControl() = default;

    // The keys of the next round; each create operation takes the entry of the key it is called
    // for. Without a call the plug-in offers one key of driver "SimAcc" with all four kinds.
    virtual void setAccessorySetups(const QList<SimAccessorySetup>& setups) = 0;
    // The create calls of the last round in order, as "XY", "Filter", "Z", "Shutter".
    virtual QStringList createCalls() const = 0;
    // Accessories created and not yet deleted.
    virtual int liveDevices() const = 0;
};

#define SimAccessoryControl_iid "com.Corvanta.test.SimAccessoryControl/1.0"
Q_DECLARE_INTERFACE(SimAccessoryControl, SimAccessoryControl_iid)

#endif
