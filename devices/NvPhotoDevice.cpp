#include "NvPhotoDevice.h"

#include <QImage>
#include <QMetaMethod>

#include <climits>
#include <memory>

#include "NvAppError.h"
#include "NvDeviceEvents.h"
#include "NvImage.h"
#include "NvPhotoDeviceDriver.h"
#include "NvPhotoEditor.h"

NvPhotoDevice::NvPhotoDevice(NvPhotoDeviceDriver* driver, int id, const QString& name)
    : theName(name), theDriver(driver), theID(id)
{
    if (!driver)
        return;
    connect(driver, &NvPhotoDeviceDriver::signalPhotoDeviceTransferProgress, this,
            &NvPhotoDevice::signalPhotoDeviceTransferProgress);
    connect(driver, &NvPhotoDeviceDriver::signalPhotoDeviceTransferStatus, this,
            &NvPhotoDevice::signalPhotoDeviceTransferStatus);
    connect(driver, &NvPhotoDeviceDriver::signalPhotoDeviceTransferComplete, this,
            &NvPhotoDevice::slotTransferComplete);
    connect(driver, &NvPhotoDeviceDriver::signalShutterReleaseReady, this, &NvPhotoDevice::signalShutterReleaseReady);
}

bool NvPhotoDevice::setRenderFile(const QString& path, IMoniker* moniker)
{
    return theDriver ? theDriver->setRenderFile(path, moniker) : false;
}

QSize NvPhotoDevice::getImageSize()
{
    return theDriver ? theDriver->getImageSize(theID) : QSize(0, 0);
}

bool NvPhotoDevice::setExpTime(double time)
{
    return theDriver ? theDriver->setExpTime(theID, time) : false;
}

double NvPhotoDevice::getExpTime()
{
    return theDriver ? theDriver->getExpTime(theID) : 0.0;
}

int NvPhotoDevice::getDevicePossibilities()
{
    return theDriver ? theDriver->getDevicePossibilities(theID) : 0;
}

bool NvPhotoDevice::activateDevice(bool on)
{
    return theDriver ? theDriver->activateDevice(theID, on) : false;
}

bool NvPhotoDevice::setFlashMode(int mode)
{
    return theDriver ? theDriver->setFlashMode(theID, mode) : false;
}

int NvPhotoDevice::getFlashMode()
{
    return theDriver ? theDriver->getFlashMode(theID) : -1;
}

bool NvPhotoDevice::setFocusMode(int mode)
{
    return theDriver ? theDriver->setFocusMode(theID, mode) : false;
}

int NvPhotoDevice::getFocusMode()
{
    return theDriver ? theDriver->getFocusMode(theID) : -1;
}

bool NvPhotoDevice::setISO(int iso)
{
    return theDriver ? theDriver->setISO(theID, iso) : false;
}

int NvPhotoDevice::getISO()
{
    return theDriver ? theDriver->getISO(theID) : -1;
}

bool NvPhotoDevice::setQualityMode(int mode)
{
    return theDriver ? theDriver->setQualityMode(theID, mode) : false;
}

int NvPhotoDevice::getQualityMode()
{
    return theDriver ? theDriver->getQualityMode(theID) : -1;
}

int NvPhotoDevice::getBatteryStatus()
{
    return theDriver ? theDriver->getBatteryStatus(theID) : -1;
}

bool NvPhotoDevice::setZoom(int zoom)
{
    return theDriver ? theDriver->setZoom(theID, zoom) : false;
}

int NvPhotoDevice::getZoom()
{
    return theDriver ? theDriver->getZoom(theID) : -1;
}

int NvPhotoDevice::getZoomRange()
{
    return theDriver ? theDriver->getZoomRange(theID) : -1;
}

bool NvPhotoDevice::setResolution(int resolution)
{
    return theDriver ? theDriver->setResolution(theID, resolution) : false;
}

int NvPhotoDevice::getResolution()
{
    return theDriver ? theDriver->getResolution(theID) : -1;
}

QMap<QString, int> NvPhotoDevice::getResolutionTypes()
{
    return theDriver ? theDriver->getResolutionTypes(theID) : QMap<QString, int>();
}

QMap<QString, int> NvPhotoDevice::getFlashModes()
{
    return theDriver ? theDriver->getFlashModes(theID) : QMap<QString, int>();
}

QMap<QString, int> NvPhotoDevice::getFocusModes()
{
    return theDriver ? theDriver->getFocusModes(theID) : QMap<QString, int>();
}

QMap<QString, int> NvPhotoDevice::getISOValues()
{
    return theDriver ? theDriver->getISOValues(theID) : QMap<QString, int>();
}

QMap<QString, int> NvPhotoDevice::getQualityModes()
{
    return theDriver ? theDriver->getQualityModes(theID) : QMap<QString, int>();
}

bool NvPhotoDevice::takePicture(bool storeInCamera)
{
    return theDriver ? theDriver->takePicture(theID, storeInCamera) : false;
}

void NvPhotoDevice::dummyShot()
{
    if (theDriver)
        theDriver->dummyShot(theID);
}

bool NvPhotoDevice::setLiveVideo(bool on, QWidget* receiver, QWidget* view)
{
    return theDriver ? theDriver->setLiveVideo(theID, on, receiver, view) : false;
}

bool NvPhotoDevice::holdLiveVideo(bool hold)
{
    return theDriver ? theDriver->holdLiveVideo(theID, hold) : false;
}

bool NvPhotoDevice::startVideoRecording()
{
    return theDriver ? theDriver->startVideoRecording(theID) : false;
}

bool NvPhotoDevice::switchLCD(bool on)
{
    return theDriver ? theDriver->switchLCD(theID, on) : false;
}

bool NvPhotoDevice::switchVideo(bool on)
{
    return theDriver ? theDriver->switchVideo(theID, on) : false;
}

bool NvPhotoDevice::isLCDOn()
{
    return theDriver ? theDriver->isLCDOn(theID) : false;
}

bool NvPhotoDevice::execCrossbarPropertyDialog(QWidget* parent)
{
    return theDriver ? theDriver->execCrossbarPropertyDialog(theID, parent) : false;
}

bool NvPhotoDevice::execFilterPropertyDialog(QWidget* parent)
{
    return theDriver ? theDriver->execFilterPropertyDialog(theID, parent) : false;
}

bool NvPhotoDevice::execCapturePropertyDialog(QWidget* parent)
{
    return theDriver ? theDriver->execCapturePropertyDialog(theID, parent) : false;
}

bool NvPhotoDevice::isVideoDevice()
{
    return theDriver ? theDriver->isVideoDevice(theID) : false;
}

bool NvPhotoDevice::isRecording()
{
    return theDriver ? theDriver->isRecording(theID) : false;
}

void NvPhotoDevice::canvasWindowResized(int width, int height)
{
    if (theDriver)
        theDriver->canvasWindowResized(width, height);
}

bool NvPhotoDevice::isError(QString& text)
{
    if (theDriver)
        return theDriver->isError(text);
    text = tr("No driver");
    return false;
}

void NvPhotoDevice::setPreviewIsProcessing(bool processing)
{
    if (theDriver)
        theDriver->thePreviewIsProcessing = processing;
}

NvImage* NvPhotoDevice::decodePicture(const uchar* buffer, uint size, qint64 maxImageBytes)
{
    if (!buffer || size == 0)
        return nullptr;
    if (!NvPhotoEditor::theInstance)
        NvPhotoEditor::theInstance = new NvPhotoEditor(nullptr, nullptr);
    NvAppError error;
    // What NvPhotoEditor::loadPhoto runs, with the cap passed on.
    NvImage* image = NvImageFileIO::readBuffer(buffer, qint64(size), error, maxImageBytes);
    if (image)
        return image;
    // Qt's readers count bytes in an int. They show a picture cut short with its missing rows
    // black, so one that the document's decoder finds cut short is not handed to them.
    if (size <= uint(INT_MAX) && !NvImageFileIO::isCutShort(buffer, qint64(size))) {
        std::unique_ptr<NvImage> decoded(new NvImage);
        if (TransferData::copyQImage(QImage::fromData(buffer, int(size)), *decoded) &&
            qint64(decoded->step) * decoded->height < maxImageBytes)
            return decoded.release();
    }
    NvAppError::logError(QStringLiteral("Transferred picture not decoded (%1 bytes)").arg(size));
    return nullptr;
}

void NvPhotoDevice::slotTransferComplete(const uchar* aBuffer, uint aSize)
{
    // Every facade of a driver hears each of its transfers. One without a receiver leaves it
    // alone: a picture decoded for nobody would be lost memory, and a driver's image object
    // belongs to the facade whose receiver takes it.
    if (!isSignalConnected(QMetaMethod::fromSignal(&NvPhotoDevice::signalPhotoDeviceTransferComplete)))
        return;
    if (!aBuffer) {
        Q_EMIT signalPhotoDeviceTransferComplete(nullptr, true);
        return;
    }
    if (aSize == TransferData::NV_IMAGE) {
        Q_EMIT signalPhotoDeviceTransferComplete(reinterpret_cast<NvImage*>(const_cast<uchar*>(aBuffer)), true);
        return;
    }
    NvImage* image = decodePicture(aBuffer, aSize);
    Q_EMIT signalPhotoDeviceTransferComplete(image, image != nullptr);
}
