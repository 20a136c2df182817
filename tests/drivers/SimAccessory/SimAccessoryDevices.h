/*
 * Simulates a stage, a focus axis, a filter wheel and a shutter as plain in-memory state. A shared
 * template base, wrapped around each device interface, takes care of names, the open flag and the
 * live count, while the derived classes add only the behaviour of their kind. Relative moves and
 * homing run through moveTo, and both shutter operations through switchShutter, so checks and
 * signals sit in one place. Commands do not look at the open flag.
 */
#ifndef SIMACCESSORYDEVICES_H
#define SIMACCESSORYDEVICES_H

#include <QRectF>
#include <QStringList>

#include <atomic>

#include "NvAutoDevice.h"

// What every simulated accessory shares: its names, opening and closing, and its place in the
// plug-in's count of live devices, so a test can tell whether the director freed it.
template <class Base> class SimAccessory : public Base
{
public:
    // The counter is held by reference, so its owner must outlive the device.
    SimAccessory(const QString& driver, const QString& name, std::atomic<int>& liveCount) : liveCount(liveCount)
    {
        ++liveCount;
        // The base depends on the template parameter, so its members are found only through
        // this->.
        this->theDriverName = driver;
        this->theDeviceName = name;
    }
    ~SimAccessory() override { --liveCount; }

    bool openDevice() override
    {
        opened = true;
        return true;
    }
    bool closeDevice() override
    {
        opened = false;
        return true;
    }
    bool isDeviceReady() override { return opened; }

private:
    std::atomic<int>& liveCount;
    bool opened = false;
};

// Moves at once within its limits and reports it.
class SimXYDevice : public SimAccessory<NvXYDevice>
{
public:
    using SimAccessory::SimAccessory;

    bool moveTo(double x, double y) override;
    // A target outside the limits refuses the whole move instead of clamping it: from x = 900, a
    // dx of 200 asks for 1100 and fails under the default limits.
    bool moveBy(double dx, double dy) override { return moveTo(positionX + dx, positionY + dy); }
    bool getPosition(double& x, double& y) override;
    bool stop() override { return true; }
    // Fails when the limits in force leave out the origin.
    bool home() override { return moveTo(0.0, 0.0); }
    bool setSpeed(double value) override;
    double getSpeed() override { return speed; }
    bool setLimits(const QRectF& value) override;
    QRectF getLimits() override { return limits; }

private:
    double positionX = 0.0;
    double positionY = 0.0;
    double speed = 1.0;
    // QRectF takes left, top, width and height, so both axes run from -1000 to 1000.
    QRectF limits{-1000.0, -1000.0, 2000.0, 2000.0};
};

class SimZDevice : public SimAccessory<NvZDevice>
{
public:
    using SimAccessory::SimAccessory;

    bool moveTo(double z) override;
    bool moveBy(double dz) override { return moveTo(position + dz); }
    double getPosition() override { return position; }
    bool stop() override { return true; }
    bool home() override { return moveTo(0.0); }
    bool setSpeed(double value) override;
    bool setLimits(double low, double high) override;

private:
    double position = 0.0;
    double speed = 1.0;
    double minimum = -100.0;
    double maximum = 100.0;
};

class SimFilterDevice : public SimAccessory<NvFilterDevice>
{
public:
    using SimAccessory::SimAccessory;

    int getFilterCount() override { return int(names.size()); }
    QStringList getFilterNames() override { return names; }
    bool selectFilter(int filter) override;
    int getSelectedFilter() override { return selected; }

private:
    QStringList names{QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue")};
    // An index into names; selectFilter keeps it within 0 to 2.
    int selected = 0;
};

// One shutter, number 0.
class SimShutterDevice : public SimAccessory<NvShutterDevice>
{
public:
    using SimAccessory::SimAccessory;

    bool openShutter(int shutter) override { return switchShutter(shutter, true); }
    bool closeShutter(int shutter) override { return switchShutter(shutter, false); }
    bool isShutterOpen(int shutter) override { return shutter == 0 && open; }
    bool setDelay(int shutter, int milliseconds) override;

private:
    bool switchShutter(int shutter, bool on);

    bool open = false;
    int delay = 0;
};

#endif
