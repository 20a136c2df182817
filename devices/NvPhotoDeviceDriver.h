#ifndef NVPHOTODEVICEDRIVER_H
#define NVPHOTODEVICEDRIVER_H

#include <QMap>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtPlugin>

#include <atomic>

class QWidget;
// An outside capture-graph type; only passed through, never dereferenced here.
struct IMoniker;

// The camera driver that every camera-driver plug-in implements. One driver serves all the
// cameras it finds; each camera is addressed by the device id that enumerateDevices() gives it.
// A driver is owned by the device director from its creation on.
//
// Threads: the director and the camera facades call the driver on the GUI thread. A driver may
// emit its signals and post its preview events from a thread of its own; its signals then reach
// the GUI thread queued.
class NvPhotoDeviceDriver : public QObject
{
    Q_OBJECT

public:
    NvPhotoDeviceDriver();
    ~NvPhotoDeviceDriver() override;

    virtual QMap<QString, int> enumerateDevices() = 0;
    virtual void releaseDevices() = 0;
    virtual bool setRenderFile(const QString& path, IMoniker* moniker);
    virtual bool activateDevice(int id, bool on) = 0;
    virtual int getDevicePossibilities(int id) = 0;
    virtual bool setFlashMode(int id, int mode) = 0;
    virtual int getFlashMode(int id) = 0;
    virtual bool setFocusMode(int id, int mode) = 0;
    virtual int getFocusMode(int id) = 0;
    virtual bool setISO(int id, int iso) = 0;
    virtual int getISO(int id) = 0;
    virtual bool setExpTime(int id, double time);
    virtual double getExpTime(int id);
    virtual bool setQualityMode(int id, int mode) = 0;
    virtual int getQualityMode(int id) = 0;
    virtual int getBatteryStatus(int id) = 0;
    virtual bool setZoom(int id, int zoom) = 0;
    virtual int getZoom(int id) = 0;
    virtual int getZoomRange(int id) = 0;
    virtual bool setResolution(int id, int resolution) = 0;
    virtual int getResolution(int id) = 0;
    virtual QSize getImageSize(int id);
    virtual QMap<QString, int> getResolutionTypes(int id) = 0;
    virtual QMap<QString, int> getFlashModes(int id) = 0;
    virtual QMap<QString, int> getFocusModes(int id) = 0;
    virtual QMap<QString, int> getISOValues(int id) = 0;
    virtual QMap<QString, int> getQualityModes(int id) = 0;
    virtual bool takePicture(int id, bool storeInCamera) = 0;
    virtual void dummyShot(int id);
    // Preview frames go to `receiver` as PreviewReadyEvents while live video is on.
    virtual bool setLiveVideo(int id, bool on, QWidget* receiver, QWidget* view) = 0;
    virtual bool holdLiveVideo(int id, bool hold) = 0;
    virtual bool startVideoRecording(int id);
    virtual bool switchLCD(int id, bool on) = 0;
    virtual bool switchVideo(int id, bool on) = 0;
    virtual bool isLCDOn(int id) = 0;
    virtual bool execCrossbarPropertyDialog(int id, QWidget* parent);
    virtual bool execFilterPropertyDialog(int id, QWidget* parent);
    virtual bool execCapturePropertyDialog(int id, QWidget* parent);
    virtual bool isError(QString& text) = 0;
    virtual bool isRecording(int id);
    virtual QString& getDriverName();
    virtual bool isVideoDevice(int id);
    virtual void canvasWindowResized(int width, int height);

    // Written on the GUI thread while a preview frame is handled; a driver may read it from its
    // own thread to skip frames meanwhile, hence atomic.
    std::atomic<bool> thePreviewIsProcessing;
    QString theDriverName;
    bool theDebugMessages;
    bool theRecording;

Q_SIGNALS:
    void signalPhotoDeviceConnected();
    void signalPhotoDeviceDisconnected(int anID);
    void signalPhotoDeviceTransferProgress(int aProgress);
    void signalPhotoDeviceTransferStatus(const QString& aStatus);
    void signalShutterReleaseReady();
    // aSize 0: aBuffer is an NvImage* that passes to the receiver; otherwise aSize bytes of an
    // encoded image file, which stay the driver's.
    void signalPhotoDeviceTransferComplete(const uchar* aBuffer, uint aSize);
};

// The root interface of a camera-driver plug-in.
class PhotoDeviceDriverPluginInterface
{
public:
    virtual ~PhotoDeviceDriverPluginInterface() = default;
    virtual QStringList keys() const = 0;
    // On true, `driver` holds a new driver that the caller owns from then on.
    virtual bool create(NvPhotoDeviceDriver*& driver, QString& text) = 0;
};

#define PhotoDeviceDriverPluginInterface_iid "com.Vantorel.plugin.PhotoDeviceDriverPluginInterface/1.0"
Q_DECLARE_INTERFACE(PhotoDeviceDriverPluginInterface, PhotoDeviceDriverPluginInterface_iid)

#endif
