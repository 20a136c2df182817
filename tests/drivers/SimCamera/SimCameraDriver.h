/*
 * Keeps a list of simulated cameras behind the photo driver interface and a second interface
 * through which a test steers them. Both work on the same members, so what the test sets shows up
 * in the next driver call. Hot-plugs can happen at once or be queued to strike in the middle of a
 * named call. Cameras are found by device id, while the picture, the live feed and the last error
 * exist once per driver.
 */
#ifndef SIMCAMERADRIVER_H
#define SIMCAMERADRIVER_H

#include <QList>
#include <QMap>
#include <QStringList>

#include <memory>

#include "NvPhotoDeviceDriver.h"
#include "SimCameraControl.h"

// A forward declaration is enough for the unique_ptr below as long as the constructor and
// destructor are defined where the full type is known.
class SimLiveFeed;

// A camera driver whose cameras, settings, pictures, hot-plug and live frames a test controls,
// and which logs every call it receives.
class SimCameraDriver : public NvPhotoDeviceDriver, public SimCameraDriverControl
{
    Q_OBJECT
    Q_INTERFACES(SimCameraDriverControl)

public:
    explicit SimCameraDriver(const SimDriverSetup& setup);
    ~SimCameraDriver() override;

    QMap<QString, int> enumerateDevices() override;
    void releaseDevices() override;
    bool setRenderFile(const QString& path, IMoniker* moniker) override;
    bool activateDevice(int id, bool on) override;
    int getDevicePossibilities(int id) override;
    bool setFlashMode(int id, int mode) override;
    int getFlashMode(int id) override;
    bool setFocusMode(int id, int mode) override;
    int getFocusMode(int id) override;
    bool setISO(int id, int iso) override;
    int getISO(int id) override;
    bool setExpTime(int id, double time) override;
    double getExpTime(int id) override;
    bool setQualityMode(int id, int mode) override;
    int getQualityMode(int id) override;
    int getBatteryStatus(int id) override;
    bool setZoom(int id, int zoom) override;
    int getZoom(int id) override;
    int getZoomRange(int id) override;
    bool setResolution(int id, int resolution) override;
    int getResolution(int id) override;
    QSize getImageSize(int id) override;
    QMap<QString, int> getResolutionTypes(int id) override;
    QMap<QString, int> getFlashModes(int id) override;
    QMap<QString, int> getFocusModes(int id) override;
    QMap<QString, int> getISOValues(int id) override;
    QMap<QString, int> getQualityModes(int id) override;
    bool takePicture(int id, bool storeInCamera) override;
    void dummyShot(int id) override;
    bool setLiveVideo(int id, bool on, QWidget* receiver, QWidget* view) override;
    bool holdLiveVideo(int id, bool hold) override;
    bool startVideoRecording(int id) override;
    bool switchLCD(int id, bool on) override;
    bool switchVideo(int id, bool on) override;
    bool isLCDOn(int id) override;
    bool execCrossbarPropertyDialog(int id, QWidget* parent) override;
    bool execFilterPropertyDialog(int id, QWidget* parent) override;
    bool execCapturePropertyDialog(int id, QWidget* parent) override;
    bool isError(QString& text) override;
    bool isRecording(int id) override;
    bool isVideoDevice(int id) override;
    void canvasWindowResized(int width, int height) override;

    QStringList callLog() const override;
    void clearCallLog() override;
    void plugCamera(const SimCameraSetup& camera) override;
    void unplugCamera(int id) override;
    // Queues the change for the next call logged under this exact method name, such as "getZoom".
    // It happens after that call is logged and before its result is worked out, so the call
    // already meets the new camera list.
    void plugCameraInside(const QString& operation, const SimCameraSetup& camera) override;
    void unplugCameraInside(const QString& operation, int id) override;
    void setBatteryStatus(int id, int percent) override;
    void setPicture(SimPicture kind, const QImage& image, const QByteArray& bytes) override;
    void setLiveFrames(SimFrameKind kind, const QSize& size, double fps) override;
    int postedFrames() const override;

private:
    // A plugged-in camera: the setup it was given plus the settings that driver calls change.
    struct Camera
    {
        SimCameraSetup setup;
        // For this and the next four settings, -1 means that the setup's table was empty;
        // plugCamera otherwise picks a listed value.
        int flashMode = -1;
        int focusMode = -1;
        int iso = -1;
        int qualityMode = -1;
        int resolution = -1;
        // Kept between 0 and the setup's zoomRange by setZoom.
        int zoom = 0;
        double expTime = 0.01;
        bool lcdOn = false;
    };

    // Defined in the source file, so it can be instantiated only there. Each argument type needs a
    // callArg overload.
    template <class... Args> void logCall(const char* name, const Args&... args);
    // The camera of a device id; null, with the error text set, for an unknown one.
    Camera* camera(int id);
    static bool setFromTable(const QMap<QString, int>& table, int value, int& current);
    void deliverPicture();
    void stopLiveFeed();

    // A hot-plug waiting for a call: plugs `camera` in, or unplugs the camera of its id.
    struct HotPlug
    {
        QString operation;
        bool plug;
        // For an unplug only the id is filled in.
        SimCameraSetup camera;
    };

    QList<Camera> cameras;
    // Searched from the front, so entries for the same operation are used in the order they were
    // queued.
    QList<HotPlug> hotPlugsInside;
    QStringList calls;
    // Set when a lookup fails or live video lacks a receiver; successful calls leave it in place.
    QString lastError;
    SimPicture pictureKind;
    QImage picture;
    // Sent unchanged, without encoding, when the picture kind is Bytes.
    QByteArray pictureBytes;
    SimFrameKind frameKind;
    QSize frameSize;
    double frameRate;
    // Null until live video is first started; afterwards it holds the latest feed, running or
    // stopped.
    std::unique_ptr<SimLiveFeed> liveFeed;
};

#endif
