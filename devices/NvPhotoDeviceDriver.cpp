/*
 * Gives a camera driver its fallback answers for the optional abilities: requests are refused with
 * false, the exposure time is 0.0 and the image size is 0 by 0. A concrete driver overrides those
 * its cameras support.
 */
#include "NvPhotoDeviceDriver.h"

NvPhotoDeviceDriver::NvPhotoDeviceDriver() : thePreviewIsProcessing(false), theDebugMessages(false), theRecording(false)
{
}

NvPhotoDeviceDriver::~NvPhotoDeviceDriver() = default;

bool NvPhotoDeviceDriver::setRenderFile(const QString&, IMoniker*)
{
    return false;
}

bool NvPhotoDeviceDriver::setExpTime(int, double)
{
    return false;
}

double NvPhotoDeviceDriver::getExpTime(int)
{
    return 0.0;
}

QSize NvPhotoDeviceDriver::getImageSize(int)
{
    return QSize(0, 0);
}

void NvPhotoDeviceDriver::dummyShot(int) {}

bool NvPhotoDeviceDriver::startVideoRecording(int)
{
    return false;
}

bool NvPhotoDeviceDriver::execCrossbarPropertyDialog(int, QWidget*)
{
    return false;
}

bool NvPhotoDeviceDriver::execFilterPropertyDialog(int, QWidget*)
{
    return false;
}

bool NvPhotoDeviceDriver::execCapturePropertyDialog(int, QWidget*)
{
    return false;
}

bool NvPhotoDeviceDriver::isRecording(int)
{
    // The id is ignored: one flag stands for all cameras of the driver.
    return theRecording;
}

QString& NvPhotoDeviceDriver::getDriverName()
{
    // The caller gets the member itself, so writing through the reference renames the driver.
    return theDriverName;
}

bool NvPhotoDeviceDriver::isVideoDevice(int)
{
    return false;
}

void NvPhotoDeviceDriver::canvasWindowResized(int, int) {}
