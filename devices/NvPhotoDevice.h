#ifndef NVPHOTODEVICE_H
#define NVPHOTODEVICE_H

#include <QMap>
#include <QObject>
#include <QSize>
#include <QString>

#include "NvImageFileIO.h"

class NvImage;
class NvPhotoDeviceDriver;
class QWidget;
struct IMoniker;

// The program's handle on one camera: forwards every call to the camera's driver with the
// camera's device id first (except canvasWindowResized, setRenderFile and isError, which concern
// the whole driver), and turns a driver's transfer into an NvImage. Without a driver every call is
// answered with a neutral value and reaches nothing. Facades belong to the device director, which
// deletes them whenever it rebuilds their driver's cameras.
//
// Threads: GUI thread.
class NvPhotoDevice : public QObject
{
    Q_OBJECT

public:
    NvPhotoDevice(NvPhotoDeviceDriver* driver, int id, const QString& name);

    bool setRenderFile(const QString& path, IMoniker* moniker);
    QSize getImageSize();
    bool setExpTime(double time);
    double getExpTime();
    int getDevicePossibilities();
    bool activateDevice(bool on);
    bool setFlashMode(int mode);
    int getFlashMode();
    bool setFocusMode(int mode);
    int getFocusMode();
    bool setISO(int iso);
    int getISO();
    bool setQualityMode(int mode);
    int getQualityMode();
    int getBatteryStatus();
    bool setZoom(int zoom);
    // In tenths.
    int getZoom();
    int getZoomRange();
    bool setResolution(int resolution);
    int getResolution();
    QMap<QString, int> getResolutionTypes();
    QMap<QString, int> getFlashModes();
    QMap<QString, int> getFocusModes();
    QMap<QString, int> getISOValues();
    QMap<QString, int> getQualityModes();
    bool takePicture(bool storeInCamera);
    void dummyShot();
    bool setLiveVideo(bool on, QWidget* receiver, QWidget* view);
    bool holdLiveVideo(bool hold);
    bool startVideoRecording();
    bool switchLCD(bool on);
    bool switchVideo(bool on);
    bool isLCDOn();
    bool execCrossbarPropertyDialog(QWidget* parent);
    bool execFilterPropertyDialog(QWidget* parent);
    bool execCapturePropertyDialog(QWidget* parent);
    bool isVideoDevice();
    bool isRecording();
    void canvasWindowResized(int width, int height);
    bool isError(QString& text);
    void setPreviewIsProcessing(bool processing);

    // Decodes an encoded image file held in memory, as a finished transfer does: the document's
    // decoder first, then Qt's readers of the raster formats a camera sends (JPEG, PNG, BMP, GIF,
    // PBM, PGM, PPM; never a vector format), with the size their header states checked against the
    // cap first. A new image owned by the caller, or null with a log entry when no decoder read the
    // bytes or the image's buffer would reach `maxImageBytes`.
    // Public so that the decoder can be run without a camera and under a smaller cap.
    static NvImage* decodePicture(const uchar* buffer, uint size,
                                  qint64 maxImageBytes = NvImageFileIO::MAX_IMAGE_BYTES);

    // The camera's own name as its driver reported it.
    QString theName;

Q_SIGNALS:
    void signalPhotoDeviceTransferProgress(int aProgress);
    void signalPhotoDeviceTransferStatus(const QString& aStatus);
    // aImage belongs to the receiver. (image, true): a new picture; (null, true): the camera
    // delivered nothing; (null, false): no decoder read the data.
    void signalPhotoDeviceTransferComplete(NvImage* aImage, bool aFormatKnown);
    void signalShutterReleaseReady();

public Q_SLOTS:
    void slotTransferComplete(const uchar* aBuffer, uint aSize);

private:
    // The director finds a disconnected camera by its device id.
    friend class NvDeviceDirector;

    // Calls the driver's operation for this camera, marked as a driver call; `fallback` without
    // a driver.
    template <class Result, class... Params, class... Args>
    Result forward(Result fallback, Result (NvPhotoDeviceDriver::*operation)(int, Params...), Args&&... args);

    NvPhotoDeviceDriver* theDriver;
    int theID;
};

#endif
