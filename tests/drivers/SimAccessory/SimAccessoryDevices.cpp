#include "SimAccessoryDevices.h"

namespace {

void name(NvAutoDevice& device, const QString& driver, const QString& deviceName)
{
    device.theDriverName = driver;
    device.theDeviceName = deviceName;
}

} // namespace

SimXYDevice::SimXYDevice(const QString& driver, const QString& deviceName, std::atomic<int>& liveCount)
    : counter(liveCount)
{
    name(*this, driver, deviceName);
}

bool SimXYDevice::moveTo(double x, double y)
{
    if (!limits.contains(x, y))
        return false;
    positionX = x;
    positionY = y;
    Q_EMIT signalXYPosition(x, y);
    Q_EMIT signalXYMoveFinished(x, y);
    return true;
}

bool SimXYDevice::getPosition(double& x, double& y)
{
    x = positionX;
    y = positionY;
    return true;
}

SimZDevice::SimZDevice(const QString& driver, const QString& deviceName, std::atomic<int>& liveCount)
    : counter(liveCount)
{
    name(*this, driver, deviceName);
}

bool SimZDevice::moveTo(double z)
{
    if (z < minimum || z > maximum)
        return false;
    position = z;
    Q_EMIT signalZPosition(z);
    Q_EMIT signalZMoveFinished(z);
    return true;
}

bool SimZDevice::setLimits(double low, double high)
{
    if (low > high)
        return false;
    minimum = low;
    maximum = high;
    return true;
}

SimFilterDevice::SimFilterDevice(const QString& driver, const QString& deviceName, std::atomic<int>& liveCount)
    : counter(liveCount)
{
    name(*this, driver, deviceName);
}

bool SimFilterDevice::selectFilter(int filter)
{
    if (filter < 0 || filter >= names.size())
        return false;
    selected = filter;
    return true;
}

SimShutterDevice::SimShutterDevice(const QString& driver, const QString& deviceName, std::atomic<int>& liveCount)
    : counter(liveCount)
{
    name(*this, driver, deviceName);
}

bool SimShutterDevice::setDelay(int shutter, int milliseconds)
{
    if (shutter != 0 || milliseconds < 0)
        return false;
    delay = milliseconds;
    return true;
}

bool SimShutterDevice::switchShutter(int shutter, bool on)
{
    if (shutter != 0)
        return false;
    open = on;
    Q_EMIT signalMoveFinished(shutter, on);
    return true;
}
