/*
 * Gives the accessory classes accessors to their public fields, empty timer slots and, for an XY
 * stage, a rotation matrix from an angle.
 */
#include "NvAutoDevice.h"

#include <cmath>

NvAutoDevice::NvAutoDevice() : QObject(nullptr) {}

QString& NvAutoDevice::getDeviceName()
{
    return theDeviceName;
}

QString& NvAutoDevice::getDriverName()
{
    return theDriverName;
}

bool NvAutoDevice::isError()
{
    return theLastError.isError();
}

NvXYDevice::NvXYDevice() : theCompensationAngle(0.0) {}

void NvXYDevice::setCompensationAngle(double angle)
{
    theCompensationAngle = angle;
    const double cosine = std::cos(angle);
    const double sine = std::sin(angle);
    // Angle in radians; QTransform multiplies row vectors, so a quarter turn takes (1, 0) to (0,
    // 1).
    theCompensationMatrix.setMatrix(cosine, sine, 0.0, -sine, cosine, 0.0, 0.0, 0.0, 1.0);
}

void NvXYDevice::slotTimerElapsed() {}

void NvZDevice::slotTimerElapsed() {}

void NvFilterDevice::slotTimerElapsed() {}

void NvShutterDevice::slotTimerElapsed() {}
