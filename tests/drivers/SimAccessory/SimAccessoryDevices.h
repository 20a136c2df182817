#ifndef SIMACCESSORYDEVICES_H
#define SIMACCESSORYDEVICES_H

#include <QRectF>
#include <QStringList>

#include <atomic>

#include "NvAutoDevice.h"

// Accessories that move at once and report it. Each counts itself in liveCount while it exists,
// so a test can tell whether the director freed them.
struct SimAccessoryCounter
{
    explicit SimAccessoryCounter(std::atomic<int>& count) : count(count) { ++count; }
    ~SimAccessoryCounter() { --count; }
    std::atomic<int>& count;
};

class SimXYDevice : public NvXYDevice
{
    Q_OBJECT

public:
    SimXYDevice(const QString& driver, const QString& name, std::atomic<int>& liveCount);

    bool openDevice() override { return opened = true; }
    bool closeDevice() override { return !(opened = false); }
    bool isDeviceReady() override { return opened; }
    bool moveTo(double x, double y) override;
    bool moveBy(double dx, double dy) override { return moveTo(positionX + dx, positionY + dy); }
    bool getPosition(double& x, double& y) override;
    bool stop() override { return true; }
    bool home() override { return moveTo(0.0, 0.0); }
    bool setSpeed(double value) override { return (speed = value) > 0.0; }
    double getSpeed() override { return speed; }
    bool setLimits(const QRectF& value) override { return !(limits = value).isEmpty(); }
    QRectF getLimits() override { return limits; }

private:
    SimAccessoryCounter counter;
    bool opened = false;
    double positionX = 0.0;
    double positionY = 0.0;
    double speed = 1.0;
    QRectF limits{-1000.0, -1000.0, 2000.0, 2000.0};
};

class SimZDevice : public NvZDevice
{
    Q_OBJECT

public:
    SimZDevice(const QString& driver, const QString& name, std::atomic<int>& liveCount);

    bool openDevice() override { return opened = true; }
    bool closeDevice() override { return !(opened = false); }
    bool isDeviceReady() override { return opened; }
    bool moveTo(double z) override;
    bool moveBy(double dz) override { return moveTo(position + dz); }
    double getPosition() override { return position; }
    bool stop() override { return true; }
    bool home() override { return moveTo(0.0); }
    bool setSpeed(double value) override { return (speed = value) > 0.0; }
    bool setLimits(double low, double high) override;

private:
    SimAccessoryCounter counter;
    bool opened = false;
    double position = 0.0;
    double speed = 1.0;
    double minimum = -100.0;
    double maximum = 100.0;
};

class SimFilterDevice : public NvFilterDevice
{
    Q_OBJECT

public:
    SimFilterDevice(const QString& driver, const QString& name, std::atomic<int>& liveCount);

    bool openDevice() override { return opened = true; }
    bool closeDevice() override { return !(opened = false); }
    bool isDeviceReady() override { return opened; }
    int getFilterCount() override { return int(names.size()); }
    QStringList getFilterNames() override { return names; }
    bool selectFilter(int filter) override;
    int getSelectedFilter() override { return selected; }

private:
    SimAccessoryCounter counter;
    bool opened = false;
    QStringList names{QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue")};
    int selected = 0;
};

class SimShutterDevice : public NvShutterDevice
{
    Q_OBJECT

public:
    SimShutterDevice(const QString& driver, const QString& name, std::atomic<int>& liveCount);

    bool openDevice() override { return opened = true; }
    bool closeDevice() override { return !(opened = false); }
    bool isDeviceReady() override { return opened; }
    bool openShutter(int shutter) override { return switchShutter(shutter, true); }
    bool closeShutter(int shutter) override { return switchShutter(shutter, false); }
    bool isShutterOpen(int shutter) override { return shutter == 0 && open; }
    bool setDelay(int shutter, int milliseconds) override;

private:
    bool switchShutter(int shutter, bool on);

    SimAccessoryCounter counter;
    bool opened = false;
    bool open = false;
    int delay = 0;
};

#endif
