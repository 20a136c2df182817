/*
 * Carries out motion, filter and shutter commands on stored values alone. Each setter checks its
 * argument first and returns false with the state untouched when it refuses. Moves emit their
 * signals directly, position before finished, after the new position is stored, so a directly
 * connected receiver that asks for the position sees the new one.
 */
#include "SimAccessoryDevices.h"

bool SimXYDevice::moveTo(double x, double y)
{
    // The edges count as inside: with the default rectangle x = 1000.0 is accepted and 1000.5
    // refused.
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

bool SimXYDevice::setSpeed(double value)
{
    if (value <= 0.0)
        return false;
    speed = value;
    return true;
}

bool SimXYDevice::setLimits(const QRectF& value)
{
    if (value.isEmpty())
        return false;
    limits = value;
    return true;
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

bool SimZDevice::setSpeed(double value)
{
    if (value <= 0.0)
        return false;
    speed = value;
    return true;
}

bool SimZDevice::setLimits(double low, double high)
{
    // Equal bounds are accepted and pin the axis to one position.
    if (low > high)
        return false;
    minimum = low;
    maximum = high;
    return true;
}

bool SimFilterDevice::selectFilter(int filter)
{
    if (filter < 0 || filter >= names.size())
        return false;
    selected = filter;
    return true;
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
