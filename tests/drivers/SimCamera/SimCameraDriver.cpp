/*
 * Plays a photo driver from memory. An interface call is first written to the log, which may also
 * plug or unplug a camera waiting for that operation; then the camera is looked up by id and its
 * stored settings are read or changed. Pictures are delivered later from the event loop, while
 * live frames come from a separate feed object that is replaced on each start. Picture, frame
 * format, feed, recording state and error text belong to the driver as a whole, not to one camera.
 */
#include "SimCameraDriver.h"

#include <QBuffer>
#include <QTimer>

#include <cstring>

#include "NvDeviceEvents.h"
#include "NvImage.h"
#include "SimLiveFeed.h"

namespace {

QString callArg(int value)
{
    return QString::number(value);
}

QString callArg(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString callArg(double value)
{
    return QString::number(value);
}

QString callArg(const QString& value)
{
    return value;
}

// Pointers are logged only as set or null, so log lines stay the same from run to run.
QString callArg(const void* value)
{
    return value ? QStringLiteral("ptr") : QStringLiteral("null");
}

QImage defaultPicture()
{
    QImage image(64, 48, QImage::Format_RGB32);
    // The gradient stays within a byte: red reaches 4 * 63 = 252 and green 5 * 47 = 235.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(4 * x, 5 * y, 128));
    return image;
}

} // namespace

SimCameraDriver::SimCameraDriver(const SimDriverSetup& setup)
    : pictureKind(SimPicture::Jpeg), picture(defaultPicture()), frameKind(SimFrameKind::Raw), frameSize(640, 480),
      frameRate(25.0)
{
    theDriverName = setup.driverName;
    // The connected signals emitted here reach nobody, since no receiver can be connected during
    // construction.
    for (const SimCameraSetup& camera : setup.cameras)
        plugCamera(camera);
}

SimCameraDriver::~SimCameraDriver()
{
    stopLiveFeed();
}

// Appends a line such as setZoom(1,5), then applies the first waiting hot-plug whose operation has
// this name. Methods call it before camera(), so the lookup already sees the changed list and no
// Camera pointer is held while that list changes.
template <class... Args> void SimCameraDriver::logCall(const char* name, const Args&... args)
{
    const QStringList parts{callArg(args)...};
    calls.append(QString::fromLatin1(name) + QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')'));
    for (qsizetype i = 0; i < hotPlugsInside.size(); ++i) {
        if (hotPlugsInside.at(i).operation != QLatin1String(name))
            continue;
        // The entry is taken out before it is applied, because the signals sent by plugging may
        // lead a receiver to call the driver again.
        const HotPlug hotPlug = hotPlugsInside.takeAt(i);
        if (hotPlug.plug)
            plugCamera(hotPlug.camera);
        else
            unplugCamera(hotPlug.camera.id);
        // One hot-plug is used up per call; a second one for the same operation waits for the next
        // call.
        return;
    }
}

// Returns a pointer into the list, valid only until a camera is plugged or unplugged. A camera
// marked as failing gives null too, with its own error text, so callers treat it like a missing
// one.
SimCameraDriver::Camera* SimCameraDriver::camera(int id)
{
    for (Camera& camera : cameras) {
        if (camera.setup.id != id)
            continue;
        if (!camera.setup.failing)
            return &camera;
        lastError = QStringLiteral("Camera %1 does not answer").arg(id);
        return nullptr;
    }
    lastError = QStringLiteral("No camera with id %1").arg(id);
    return nullptr;
}

// Accepts a value only if the table lists it, whatever its label. A refused value leaves current
// unchanged, and an empty table refuses everything.
bool SimCameraDriver::setFromTable(const QMap<QString, int>& table, int value, int& current)
{
    const QList<int> values = table.values();
    if (!values.contains(value))
        return false;
    current = value;
    return true;
}

QMap<QString, int> SimCameraDriver::enumerateDevices()
{
    logCall("enumerateDevices");
    QMap<QString, int> devices;
    // The map is keyed by name, so of two cameras with the same name only the later one is
    // reported. Failing cameras are listed as well.
    for (const Camera& camera : std::as_const(cameras))
        devices.insert(camera.setup.name, camera.setup.id);
    return devices;
}

void SimCameraDriver::releaseDevices()
{
    logCall("releaseDevices");
    // The cameras stay in the list with their settings, so they can be enumerated again.
    stopLiveFeed();
}

bool SimCameraDriver::setRenderFile(const QString& path, IMoniker* moniker)
{
    logCall("setRenderFile", path, static_cast<const void*>(moniker));
    return true;
}

bool SimCameraDriver::activateDevice(int id, bool on)
{
    logCall("activateDevice", id, on);
    // The on flag is only logged; the result tells whether the camera exists and answers.
    return camera(id) != nullptr;
}

int SimCameraDriver::getDevicePossibilities(int id)
{
    logCall("getDevicePossibilities", id);
    const Camera* found = camera(id);
    return found ? found->setup.possibilities : 0;
}

bool SimCameraDriver::setFlashMode(int id, int mode)
{
    logCall("setFlashMode", id, mode);
    Camera* found = camera(id);
    return found && setFromTable(found->setup.flashModes, mode, found->flashMode);
}

int SimCameraDriver::getFlashMode(int id)
{
    logCall("getFlashMode", id);
    const Camera* found = camera(id);
    return found ? found->flashMode : -1;
}

bool SimCameraDriver::setFocusMode(int id, int mode)
{
    logCall("setFocusMode", id, mode);
    Camera* found = camera(id);
    return found && setFromTable(found->setup.focusModes, mode, found->focusMode);
}

int SimCameraDriver::getFocusMode(int id)
{
    logCall("getFocusMode", id);
    const Camera* found = camera(id);
    return found ? found->focusMode : -1;
}

bool SimCameraDriver::setISO(int id, int iso)
{
    logCall("setISO", id, iso);
    Camera* found = camera(id);
    return found && setFromTable(found->setup.isoValues, iso, found->iso);
}

int SimCameraDriver::getISO(int id)
{
    logCall("getISO", id);
    const Camera* found = camera(id);
    return found ? found->iso : -1;
}

bool SimCameraDriver::setExpTime(int id, double time)
{
    logCall("setExpTime", id, time);
    Camera* found = camera(id);
    // Zero is refused as well, so the 0.0 that getExpTime returns for a missing camera cannot be a
    // stored time.
    if (!found || time <= 0.0)
        return false;
    found->expTime = time;
    return true;
}

double SimCameraDriver::getExpTime(int id)
{
    logCall("getExpTime", id);
    const Camera* found = camera(id);
    return found ? found->expTime : 0.0;
}

bool SimCameraDriver::setQualityMode(int id, int mode)
{
    logCall("setQualityMode", id, mode);
    Camera* found = camera(id);
    if (!found || !setFromTable(found->setup.qualityModes, mode, found->qualityMode))
        return false;
    // Some quality modes bring their own resolution. With the table {1: 0}, choosing quality 1
    // switches the resolution to 0, whatever was set before; a mode without an entry leaves it
    // alone. The forced value is not checked against resolutionTypes.
    const auto forced = found->setup.qualityForcesResolution.constFind(mode);
    if (forced != found->setup.qualityForcesResolution.constEnd())
        found->resolution = forced.value();
    return true;
}

int SimCameraDriver::getQualityMode(int id)
{
    logCall("getQualityMode", id);
    const Camera* found = camera(id);
    return found ? found->qualityMode : -1;
}

int SimCameraDriver::getBatteryStatus(int id)
{
    logCall("getBatteryStatus", id);
    const Camera* found = camera(id);
    return found ? found->setup.batteryStatus : -1;
}

bool SimCameraDriver::setZoom(int id, int zoom)
{
    logCall("setZoom", id, zoom);
    Camera* found = camera(id);
    // Both ends are valid: a range of 10 accepts 0 to 10, and a range of 0 accepts just 0.
    if (!found || zoom < 0 || zoom > found->setup.zoomRange)
        return false;
    found->zoom = zoom;
    return true;
}

int SimCameraDriver::getZoom(int id)
{
    logCall("getZoom", id);
    const Camera* found = camera(id);
    return found ? found->zoom : -1;
}

int SimCameraDriver::getZoomRange(int id)
{
    logCall("getZoomRange", id);
    const Camera* found = camera(id);
    return found ? found->setup.zoomRange : -1;
}

bool SimCameraDriver::setResolution(int id, int resolution)
{
    logCall("setResolution", id, resolution);
    Camera* found = camera(id);
    return found && setFromTable(found->setup.resolutionTypes, resolution, found->resolution);
}

int SimCameraDriver::getResolution(int id)
{
    logCall("getResolution", id);
    const Camera* found = camera(id);
    return found ? found->resolution : -1;
}

QSize SimCameraDriver::getImageSize(int id)
{
    logCall("getImageSize", id);
    const Camera* found = camera(id);
    // A resolution without a listed size falls back to the live frame size, 640 x 480 unless
    // setLiveFrames changed it.
    return found ? found->setup.resolutionSizes.value(found->resolution, frameSize) : QSize(0, 0);
}

QMap<QString, int> SimCameraDriver::getResolutionTypes(int id)
{
    logCall("getResolutionTypes", id);
    const Camera* found = camera(id);
    return found ? found->setup.resolutionTypes : QMap<QString, int>();
}

QMap<QString, int> SimCameraDriver::getFlashModes(int id)
{
    logCall("getFlashModes", id);
    const Camera* found = camera(id);
    return found ? found->setup.flashModes : QMap<QString, int>();
}

QMap<QString, int> SimCameraDriver::getFocusModes(int id)
{
    logCall("getFocusModes", id);
    const Camera* found = camera(id);
    return found ? found->setup.focusModes : QMap<QString, int>();
}

QMap<QString, int> SimCameraDriver::getISOValues(int id)
{
    logCall("getISOValues", id);
    const Camera* found = camera(id);
    return found ? found->setup.isoValues : QMap<QString, int>();
}

QMap<QString, int> SimCameraDriver::getQualityModes(int id)
{
    logCall("getQualityModes", id);
    const Camera* found = camera(id);
    return found ? found->setup.qualityModes : QMap<QString, int>();
}

bool SimCameraDriver::takePicture(int id, bool storeInCamera)
{
    logCall("takePicture", id, storeInCamera);
    // Only a missing or failing camera refuses the shot; storeInCamera is logged but does not
    // change the delivery.
    if (!camera(id))
        return false;
    // A camera reports the shot after the call returns.
    QTimer::singleShot(0, this, &SimCameraDriver::deliverPicture);
    return true;
}

// Runs from the event loop, so a setPicture made after takePicture still decides what arrives. The
// timer is tied to this object, and a driver deleted in the meantime delivers nothing.
void SimCameraDriver::deliverPicture()
{
    Q_EMIT signalShutterReleaseReady();
    Q_EMIT signalPhotoDeviceTransferStatus(QStringLiteral("Transferring picture"));
    for (int progress : {0, 50, 100})
        Q_EMIT signalPhotoDeviceTransferProgress(progress);
    switch (pictureKind) {
    case SimPicture::Jpeg:
    case SimPicture::Png: {
        // The encoded bytes live only until this case ends, so a receiver must use or copy them
        // while the signal is being handled; a queued connection would get a dangling pointer.
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, pictureKind == SimPicture::Jpeg ? "JPG" : "PNG");
        Q_EMIT signalPhotoDeviceTransferComplete(reinterpret_cast<const uchar*>(encoded.constData()),
                                                 uint(encoded.size()));
        break;
    }
    case SimPicture::NvImageObject: {
        // BGR888 packs three bytes per pixel, matching the three channels of the image allocated
        // below.
        const QImage pixels = picture.convertToFormat(QImage::Format_BGR888);
        // The driver neither keeps nor frees this image; that is left to whoever receives the
        // signal.
        auto* image = new NvImage(pixels.width(), pixels.height(), 3, nullptr, 4);
        // Rows are copied one by one because the two images may pad them differently. A 65 pixel
        // row has 195 bytes of pixels, but QImage aligns its rows to 4 bytes and uses 196.
        for (int y = 0; y < pixels.height(); ++y)
            std::memcpy(image->data + qint64(y) * image->step, pixels.constScanLine(y), size_t(pixels.width()) * 3);
        // Here the second argument is a marker that the pointer is an NvImage, not a byte count.
        Q_EMIT signalPhotoDeviceTransferComplete(reinterpret_cast<const uchar*>(image), TransferData::NV_IMAGE);
        break;
    }
    case SimPicture::Bytes:
        Q_EMIT signalPhotoDeviceTransferComplete(reinterpret_cast<const uchar*>(pictureBytes.constData()),
                                                 uint(pictureBytes.size()));
        break;
    case SimPicture::Null:
        // Null data goes out with a non-zero size, so the size alone does not tell a receiver that
        // there are bytes to read.
        Q_EMIT signalPhotoDeviceTransferComplete(nullptr, 1024);
        break;
    }
}

void SimCameraDriver::dummyShot(int id)
{
    logCall("dummyShot", id);
}

bool SimCameraDriver::setLiveVideo(int id, bool on, QWidget* receiver, QWidget* view)
{
    logCall("setLiveVideo", id, on, static_cast<const void*>(receiver), static_cast<const void*>(view));
    if (!camera(id))
        return false;
    // Any running feed ends first, whether the call switches off, restarts or is then refused for
    // want of a receiver.
    stopLiveFeed();
    if (!on) {
        // A recording ends with the stream that feeds it.
        theRecording = false;
        return true;
    }
    if (!receiver) {
        lastError = QStringLiteral("Live video needs a receiver");
        return false;
    }
    // Assigning the new feed destroys the stopped one, and its frame count goes with it.
    liveFeed = std::make_unique<SimLiveFeed>(this, receiver, frameKind, frameSize, frameRate);
    liveFeed->start();
    return true;
}

bool SimCameraDriver::holdLiveVideo(int id, bool hold)
{
    logCall("holdLiveVideo", id, hold);
    if (!camera(id))
        return false;
    // Holding without a feed still succeeds and is not remembered for a later start.
    if (liveFeed)
        liveFeed->setHeld(hold);
    return true;
}

bool SimCameraDriver::startVideoRecording(int id)
{
    logCall("startVideoRecording", id);
    const Camera* found = camera(id);
    // Needs a video camera but not a running feed.
    if (!found || !found->setup.video)
        return false;
    theRecording = true;
    return true;
}

bool SimCameraDriver::switchLCD(int id, bool on)
{
    logCall("switchLCD", id, on);
    Camera* found = camera(id);
    // Bit 0x4 of the possibilities decides whether the LCD can be switched; without it lcdOn stays
    // false.
    if (!found || !(found->setup.possibilities & 0x4))
        return false;
    found->lcdOn = on;
    return true;
}

bool SimCameraDriver::switchVideo(int id, bool on)
{
    logCall("switchVideo", id, on);
    const Camera* found = camera(id);
    // Nothing is stored: the answer depends on bit 0x2 alone, the same for on and off.
    return found && (found->setup.possibilities & 0x2);
}

bool SimCameraDriver::isLCDOn(int id)
{
    logCall("isLCDOn", id);
    const Camera* found = camera(id);
    return found && found->lcdOn;
}

bool SimCameraDriver::execCrossbarPropertyDialog(int id, QWidget* parent)
{
    logCall("execCrossbarPropertyDialog", id, static_cast<const void*>(parent));
    // No dialog is shown; like the other two property dialogs, this one reports false after
    // logging.
    return false;
}

bool SimCameraDriver::execFilterPropertyDialog(int id, QWidget* parent)
{
    logCall("execFilterPropertyDialog", id, static_cast<const void*>(parent));
    return false;
}

bool SimCameraDriver::execCapturePropertyDialog(int id, QWidget* parent)
{
    logCall("execCapturePropertyDialog", id, static_cast<const void*>(parent));
    return false;
}

bool SimCameraDriver::isError(QString& text)
{
    logCall("isError");
    // Reading does not clear the text, so an error is reported until a later failure replaces it,
    // even if calls have succeeded since.
    text = lastError;
    return !lastError.isEmpty();
}

bool SimCameraDriver::isRecording(int id)
{
    logCall("isRecording", id);
    // One flag serves the whole driver, so the id does not affect the answer.
    return theRecording;
}

bool SimCameraDriver::isVideoDevice(int id)
{
    logCall("isVideoDevice", id);
    const Camera* found = camera(id);
    return found && found->setup.video;
}

void SimCameraDriver::canvasWindowResized(int width, int height)
{
    logCall("canvasWindowResized", width, height);
}

QStringList SimCameraDriver::callLog() const
{
    return calls;
}

void SimCameraDriver::clearCallLog()
{
    calls.clear();
}

// Adds the camera with its starting settings and only then emits the signal, so a receiver that
// enumerates at once finds it. Ids are not checked for duplicates; camera() returns the first
// match.
void SimCameraDriver::plugCamera(const SimCameraSetup& setup)
{
    Camera camera;
    camera.setup = setup;
    // QMap sorts by key, so first() gives the value of the label that sorts first as text, not the
    // smallest value. For the labels "640 x 480" (0) and "1280 x 960" (1) the starting resolution
    // is therefore 1, since "1" sorts before "6".
    camera.flashMode = setup.flashModes.isEmpty() ? -1 : setup.flashModes.first();
    camera.focusMode = setup.focusModes.isEmpty() ? -1 : setup.focusModes.first();
    camera.iso = setup.isoValues.isEmpty() ? -1 : setup.isoValues.first();
    camera.qualityMode = setup.qualityModes.isEmpty() ? -1 : setup.qualityModes.first();
    camera.resolution = setup.resolutionTypes.isEmpty() ? -1 : setup.resolutionTypes.first();
    cameras.append(camera);
    Q_EMIT signalPhotoDeviceConnected();
}

void SimCameraDriver::unplugCamera(int id)
{
    for (qsizetype i = 0; i < cameras.size(); ++i) {
        if (cameras.at(i).setup.id == id) {
            cameras.removeAt(i);
            break;
        }
    }
    // Sent after the removal, and also when no camera had this id.
    Q_EMIT signalPhotoDeviceDisconnected(id);
}

void SimCameraDriver::plugCameraInside(const QString& operation, const SimCameraSetup& camera)
{
    hotPlugsInside.append({operation, true, camera});
}

void SimCameraDriver::unplugCameraInside(const QString& operation, int id)
{
    // Unplugging needs just the id; the rest of the setup keeps its defaults.
    SimCameraSetup camera;
    camera.id = id;
    hotPlugsInside.append({operation, false, camera});
}

void SimCameraDriver::setBatteryStatus(int id, int percent)
{
    for (Camera& camera : cameras)
        if (camera.setup.id == id)
            camera.setup.batteryStatus = percent;
}

void SimCameraDriver::setPicture(SimPicture kind, const QImage& image, const QByteArray& bytes)
{
    pictureKind = kind;
    // A null image keeps the previous picture, whereas the raw bytes below are replaced on each
    // call.
    if (!image.isNull())
        picture = image;
    pictureBytes = bytes;
}

void SimCameraDriver::setLiveFrames(SimFrameKind kind, const QSize& size, double fps)
{
    frameKind = kind;
    // Also changes what getImageSize reports for resolutions without a listed size.
    frameSize = size;
    frameRate = fps;
}

int SimCameraDriver::postedFrames() const
{
    return liveFeed ? liveFeed->postedFrames() : 0;
}

void SimCameraDriver::stopLiveFeed()
{
    // The feed object is kept after stopping, so postedFrames() can still ask it for its count;
    // stopping again is possible for the same reason.
    if (liveFeed)
        liveFeed->stop();
}
