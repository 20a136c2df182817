#ifndef SIMCAMERACONTROL_H
#define SIMCAMERACONTROL_H

// How tests steer the simulated camera driver (tests/drivers/SimCamera). The test loads the
// plug-in file with QPluginLoader, as the device director does, and casts the root instance to
// SimCameraControl; each driver it created casts to SimCameraDriverControl.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtPlugin>

// One camera of a simulated driver. Settings follow these read-back rules: a value that is not in
// its table is refused and the current one stays; a quality listed in qualityForcesResolution
// also switches the resolution; a zoom outside 0..zoomRange is refused.
struct SimCameraSetup
{
    QString name;
    int id = 0;
    // Capability bits: 0x1 live preview, 0x2 video output, 0x4 LCD, 0x8 battery, 0x20 zoom.
    int possibilities = 0x1 | 0x8 | 0x20;
    bool video = false;
    QMap<QString, int> resolutionTypes;
    QMap<QString, int> flashModes;
    QMap<QString, int> focusModes;
    QMap<QString, int> isoValues;
    QMap<QString, int> qualityModes;
    QMap<int, int> qualityForcesResolution;
    // Frame size of each resolution value, for getImageSize().
    QMap<int, QSize> resolutionSizes;
    int zoomRange = 30;
    int batteryStatus = 100;
    // Every call for this camera fails as for an unknown one: a driver reporting errors.
    bool failing = false;
};

// One driver, handed out by one create() call.
struct SimDriverSetup
{
    QString driverName;
    QList<SimCameraSetup> cameras;
    // create() answers false for this entry.
    bool createFails = false;
    // create() answers true but hands over no driver.
    bool createsNothing = false;
};

// What takePicture() hands over: the picture encoded as JPEG or PNG bytes, the picture as an
// NvImage (3 channels, blue-green-red), the given bytes as an encoded file, or a null buffer.
enum class SimPicture { Jpeg, Png, NvImageObject, Bytes, Null };

// What live preview posts: JPEG bytes (a still camera), raw 3-channel rows padded to 4 bytes,
// QImages or NvImages. Every frame carries its number, from 0, in its first four bytes; all but the
// JPEG frames carry in the next eight the std::chrono::steady_clock count (nanoseconds) of their
// posting.
enum class SimFrameKind { Encoded, Raw, QImageFrame, NvImageFrame };

class SimCameraDriverControl
{
public:
    virtual ~SimCameraDriverControl() = default;

    // Every driver call as "name(arg,...)", in order; device ids are the first argument.
    virtual QStringList callLog() const = 0;
    virtual void clearCallLog() = 0;
    // Hot-plug: adds a camera and reports it, or removes one and reports its id.
    virtual void plugCamera(const SimCameraSetup& camera) = 0;
    virtual void unplugCamera(int id) = 0;
    // The same from inside the next call of `operation` (its name as in the call log), before
    // that call answers: a driver that notices the change while it talks to its cameras.
    virtual void plugCameraInside(const QString& operation, const SimCameraSetup& camera) = 0;
    virtual void unplugCameraInside(const QString& operation, int id) = 0;
    virtual void setBatteryStatus(int id, int percent) = 0;
    virtual void setPicture(SimPicture kind, const QImage& image = QImage(),
                            const QByteArray& bytes = QByteArray()) = 0;
    // fps 0: as fast as the receiver takes them (at most two frames in flight).
    virtual void setLiveFrames(SimFrameKind kind, const QSize& size, double fps) = 0;
    // Frames posted since live video was last switched on.
    virtual int postedFrames() const = 0;
};

class SimCameraControl
{
public:
    virtual ~SimCameraControl() = default;

    // The drivers that the next round of create() calls hands out, one per key. Without a call
    // the plug-in offers one driver "SimCam" with a still camera (id 1) and a video camera (id 2).
    virtual void setDriverSetups(const QList<SimDriverSetup>& setups) = 0;
    // The drivers alive now, in creation order.
    virtual QList<SimCameraDriverControl*> drivers() const = 0;
};

#define SimCameraDriverControl_iid "com.Corvanta.test.SimCameraDriverControl/1.0"
Q_DECLARE_INTERFACE(SimCameraDriverControl, SimCameraDriverControl_iid)
#define SimCameraControl_iid "com.Corvanta.test.SimCameraControl/1.0"
Q_DECLARE_INTERFACE(SimCameraControl, SimCameraControl_iid)

#endif
