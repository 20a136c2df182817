#include "NvPhotoDevice.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QMetaMethod>

#include <climits>
#include <memory>
#include <utility>

#include "NvAppError.h"
#include "NvDeviceEvents.h"
#include "NvDriverCall.h"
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

template <class Result, class... Params, class... Args>
Result NvPhotoDevice::forward(Result fallback, Result (NvPhotoDeviceDriver::*operation)(int, Params...), Args&&... args)
{
    if (!theDriver)
        return fallback;
    const NvDriverCall call;
    return (theDriver->*operation)(theID, std::forward<Args>(args)...);
}

bool NvPhotoDevice::setRenderFile(const QString& path, IMoniker* moniker)
{
    if (!theDriver)
        return false;
    const NvDriverCall call;
    return theDriver->setRenderFile(path, moniker);
}

QSize NvPhotoDevice::getImageSize()
{
    return forward(QSize(0, 0), &NvPhotoDeviceDriver::getImageSize);
}

bool NvPhotoDevice::setExpTime(double time)
{
    return forward(false, &NvPhotoDeviceDriver::setExpTime, time);
}

double NvPhotoDevice::getExpTime()
{
    return forward(0.0, &NvPhotoDeviceDriver::getExpTime);
}

int NvPhotoDevice::getDevicePossibilities()
{
    return forward(0, &NvPhotoDeviceDriver::getDevicePossibilities);
}

bool NvPhotoDevice::activateDevice(bool on)
{
    return forward(false, &NvPhotoDeviceDriver::activateDevice, on);
}

bool NvPhotoDevice::setFlashMode(int mode)
{
    return forward(false, &NvPhotoDeviceDriver::setFlashMode, mode);
}

int NvPhotoDevice::getFlashMode()
{
    return forward(-1, &NvPhotoDeviceDriver::getFlashMode);
}

bool NvPhotoDevice::setFocusMode(int mode)
{
    return forward(false, &NvPhotoDeviceDriver::setFocusMode, mode);
}

int NvPhotoDevice::getFocusMode()
{
    return forward(-1, &NvPhotoDeviceDriver::getFocusMode);
}

bool NvPhotoDevice::setISO(int iso)
{
    return forward(false, &NvPhotoDeviceDriver::setISO, iso);
}

int NvPhotoDevice::getISO()
{
    return forward(-1, &NvPhotoDeviceDriver::getISO);
}

bool NvPhotoDevice::setQualityMode(int mode)
{
    return forward(false, &NvPhotoDeviceDriver::setQualityMode, mode);
}

int NvPhotoDevice::getQualityMode()
{
    return forward(-1, &NvPhotoDeviceDriver::getQualityMode);
}

int NvPhotoDevice::getBatteryStatus()
{
    return forward(-1, &NvPhotoDeviceDriver::getBatteryStatus);
}

bool NvPhotoDevice::setZoom(int zoom)
{
    return forward(false, &NvPhotoDeviceDriver::setZoom, zoom);
}

int NvPhotoDevice::getZoom()
{
    return forward(-1, &NvPhotoDeviceDriver::getZoom);
}

int NvPhotoDevice::getZoomRange()
{
    return forward(-1, &NvPhotoDeviceDriver::getZoomRange);
}

bool NvPhotoDevice::setResolution(int resolution)
{
    return forward(false, &NvPhotoDeviceDriver::setResolution, resolution);
}

int NvPhotoDevice::getResolution()
{
    return forward(-1, &NvPhotoDeviceDriver::getResolution);
}

QMap<QString, int> NvPhotoDevice::getResolutionTypes()
{
    return forward(QMap<QString, int>(), &NvPhotoDeviceDriver::getResolutionTypes);
}

QMap<QString, int> NvPhotoDevice::getFlashModes()
{
    return forward(QMap<QString, int>(), &NvPhotoDeviceDriver::getFlashModes);
}

QMap<QString, int> NvPhotoDevice::getFocusModes()
{
    return forward(QMap<QString, int>(), &NvPhotoDeviceDriver::getFocusModes);
}

QMap<QString, int> NvPhotoDevice::getISOValues()
{
    return forward(QMap<QString, int>(), &NvPhotoDeviceDriver::getISOValues);
}

QMap<QString, int> NvPhotoDevice::getQualityModes()
{
    return forward(QMap<QString, int>(), &NvPhotoDeviceDriver::getQualityModes);
}

bool NvPhotoDevice::takePicture(bool storeInCamera)
{
    return forward(false, &NvPhotoDeviceDriver::takePicture, storeInCamera);
}

void NvPhotoDevice::dummyShot()
{
    if (!theDriver)
        return;
    const NvDriverCall call;
    theDriver->dummyShot(theID);
}

bool NvPhotoDevice::setLiveVideo(bool on, QWidget* receiver, QWidget* view)
{
    return forward(false, &NvPhotoDeviceDriver::setLiveVideo, on, receiver, view);
}

bool NvPhotoDevice::holdLiveVideo(bool hold)
{
    return forward(false, &NvPhotoDeviceDriver::holdLiveVideo, hold);
}

bool NvPhotoDevice::startVideoRecording()
{
    return forward(false, &NvPhotoDeviceDriver::startVideoRecording);
}

bool NvPhotoDevice::switchLCD(bool on)
{
    return forward(false, &NvPhotoDeviceDriver::switchLCD, on);
}

bool NvPhotoDevice::switchVideo(bool on)
{
    return forward(false, &NvPhotoDeviceDriver::switchVideo, on);
}

bool NvPhotoDevice::isLCDOn()
{
    return forward(false, &NvPhotoDeviceDriver::isLCDOn);
}

bool NvPhotoDevice::execCrossbarPropertyDialog(QWidget* parent)
{
    return forward(false, &NvPhotoDeviceDriver::execCrossbarPropertyDialog, parent);
}

bool NvPhotoDevice::execFilterPropertyDialog(QWidget* parent)
{
    return forward(false, &NvPhotoDeviceDriver::execFilterPropertyDialog, parent);
}

bool NvPhotoDevice::execCapturePropertyDialog(QWidget* parent)
{
    return forward(false, &NvPhotoDeviceDriver::execCapturePropertyDialog, parent);
}

bool NvPhotoDevice::isVideoDevice()
{
    return forward(false, &NvPhotoDeviceDriver::isVideoDevice);
}

bool NvPhotoDevice::isRecording()
{
    return forward(false, &NvPhotoDeviceDriver::isRecording);
}

void NvPhotoDevice::canvasWindowResized(int width, int height)
{
    if (!theDriver)
        return;
    const NvDriverCall call;
    theDriver->canvasWindowResized(width, height);
}

bool NvPhotoDevice::isError(QString& text)
{
    if (theDriver) {
        const NvDriverCall call;
        return theDriver->isError(text);
    }
    text = tr("No driver");
    return false;
}

void NvPhotoDevice::setPreviewIsProcessing(bool processing)
{
    if (theDriver)
        theDriver->thePreviewIsProcessing = processing;
}

namespace {

// The raster formats a camera or driver sends, for which Qt's readers may take what the document's
// decoder does not (narrow images, for one). Never a vector format: its drawing states no size
// that could be checked before it is decoded, and a compressed one inflates without bound.
bool isCameraRasterFormat(const QByteArray& format)
{
    static const QByteArrayList formats{"jpeg", "png", "bmp", "gif", "pbm", "pgm", "ppm"};
    return formats.contains(format);
}

// The picture read by Qt's reader for its format, or a null image when the format is not one a
// camera sends or the size its header states would reach the cap in Qt's image or the new one
// (at most 4 bytes a pixel each), checked before a pixel is decoded.
QImage readWithQt(const uchar* buffer, uint size, qint64 maxImageBytes)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(buffer), qsizetype(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    if (!isCameraRasterFormat(reader.format()))
        return QImage();
    const QSize stated = reader.size();
    if (stated.width() <= 0 || stated.height() <= 0 ||
        qint64(stated.width()) * 4 > (maxImageBytes - 1) / stated.height())
        return QImage();
    return reader.read();
}

} // namespace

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
    if (size <= uint(INT_MAX) && error.code != NvImageFileIO::ERROR_CUT_SHORT &&
        !NvImageFileIO::isCutShort(buffer, qint64(size))) {
        std::unique_ptr<NvImage> decoded(new NvImage);
        if (TransferData::copyQImage(readWithQt(buffer, size, maxImageBytes), *decoded) &&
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
