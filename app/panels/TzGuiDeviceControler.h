#ifndef TZGUIDEVICECONTROLER_H
#define TZGUIDEVICECONTROLER_H

#include <QIcon>
#include <QMap>
#include <QPalette>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

#include "NvFrameRate.h"
#include "ui_TzGuiDeviceControlerData.h"

class NvCvEditor;
class NvDeviceDirector;
class NvImage;
class NvMediaInfo;
class NvPhotoDevice;
class NvPhotoEditor;
class NvVideoPreview;
class PreviewReadyEvent;
class QComboBox;
class QGraphicsPixmapItem;
class QGraphicsScene;
class QGraphicsSimpleTextItem;
class QGraphicsView;
class QProgressBar;
class QStatusBar;
class QTimer;

// The "Camera Control" dock: lists the device director's cameras, activates the chosen one, shows
// and forwards its settings, zoom, battery and preview mode, takes pictures into the document,
// records from video devices and shows live video (a still camera's in its own preview area, a
// video device's as the document's image, through the filter pipe).
//
// The active camera is held through a guarded pointer: the director deletes facades whenever it
// rebuilds a driver's cameras, and the pointer is null from that moment on, also while a message
// box of this panel is open.
//
// GUI thread only; drivers post their preview frames to it from their own threads.
class TzGuiDeviceControler : public QWidget, public Ui::TzGuiDeviceControlerData
{
    Q_OBJECT

public:
    TzGuiDeviceControler(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});
    ~TzGuiDeviceControler() override;

    void setPhotoEditor(NvPhotoEditor* editor);
    void setCvEditor(NvCvEditor* editor);

    // The next capture file after `path`: a decimal number at the end of the base name goes up by
    // one (leading zeros dropped), a name without one gets "1"; the suffix becomes ".avi".
    static QString nextCaptureFileName(const QString& path);

    // Set by the main window; capture progress and the frame rate go there.
    QProgressBar* theProgressBar;
    QStatusBar* theMainStatusBar;

public Q_SLOTS:
    void slotDeviceSelected(const QString& aDevice);
    void slotRefreshDevices();
    void slotNewDeviceConnected();
    void slotDeviceDisconnected(NvPhotoDevice* anOldPointer, const QString& aDeviceName);
    void slotFlashModeSelected(const QString& aMode);
    void slotFocusModeSelected(const QString& aMode);
    void slotISOSelected(const QString& aISO);
    void slotQualitySelected(const QString& aQuality);
    void slotResolutionSelected(const QString& aResolution);
    void slotCapturePropClicked();
    void slotZoomChanged(int aZoom);
    void slotZoomSliderPressed();
    void slotZoomSliderReleased();
    void slotZoomTimerElapsed();
    void slotBatteryTimerElapsed();
    void slotLCDToggled(bool aToggled);
    void slotVideoOutToggled(bool aToggled);
    void slotCanvasWindowResized(int aWidth, int aHeight);
    void slotExclusiveCameraAccessFromKernel(void* aRequester, bool anAccess);
    void slotAppAboutToClose();

    void slotLiveVideoToggled(bool aToggled);
    void slotPauseToggled(bool aToggled);
    void slotTakePicture();
    void slotShutterReleaseReady();
    void slotTransferProgress(int aProgress);
    void slotTransferComplete(NvImage* anImage, bool aFormatKnown);
    void slotAviCaptureToggled(bool aToggled);
    void slotAviFileSelect();
    void slotFilterPropClicked();
    void slotCrossbPropClicked();
    void slotNewMediaReadyInKernel(const NvMediaInfo& anInfo, bool& aCleanedUp);
    void slotProcessedFrameReadyInKernel(qint64 aFrame);

protected:
    void customEvent(QEvent* event) override;

private:
    // A setting combo with its name table and the camera's getter and setter.
    struct Setting
    {
        QComboBox* combo;
        QMap<QString, int>* names;
        bool (NvPhotoDevice::*set)(int);
        int (NvPhotoDevice::*get)();
    };

    void connectDirector(bool on);
    void fillDeviceList();
    void fillVideoDevices();
    void resetControlsWithoutDevice();
    void applyPossibilities(int possibilities);
    void fillSetting(QComboBox* combo, QComboBox* secondCombo, const QMap<QString, int>& names, int current);
    // Sends a chosen name, reads the value back and shows what the camera took.
    void selectSetting(const Setting& setting, const QString& name);
    // Brings the resolution combos (or the quality combo) back to what the camera reports.
    void rereadResolution();
    void rereadQuality();
    // The camera's value as a name: the first (or last) name in key order, "-" when none.
    static QString nameOfValue(const QMap<QString, int>& names, int value, bool last);
    // Selects the item with exactly `text`, appended first when the combo lacks it.
    static void showText(QComboBox* combo, const QString& text);

    void deleteZoomReadout();
    void deletePreviewSprite();
    QString zoomText() const;

    // The part of switching live video off that needs no camera: buttons, the recorded file or
    // the image from before live video back into the document, the read-outs.
    void endLiveVideo(bool wasRecording, const QSize& cameraSize);
    // After the director deleted the active camera: ends a shot or live video without it.
    void dropLostDevice();
    bool loadRecording();
    void restoreImageBeforeLive(const QSize& cameraSize);
    void finishCapture();

    void previewFromStillCamera(PreviewReadyEvent* event);
    void previewFromMovieCamera(PreviewReadyEvent* event);
    void showFrameRate(float driverRate);
    bool putFrameIntoDocument(PreviewReadyEvent* event);
    // putFrameIntoDocument, then announces the camera's new resolution with its first frame.
    bool putCameraFrame(PreviewReadyEvent* event);
    // Runs the document's frame through the pipe, unless the pipe still works on an earlier one.
    void playFrameOut();
    void updateCaptureFileName();

    // The video capture button's icon with `normal` as its normal image.
    static QIcon recordIcon(const QString& normal);
    void warn(const QString& title, const QString& text);
    void setStatus(const QString& text);
    void setProgress(int value);

    QPointer<NvPhotoDevice> theDevice;
    NvCvEditor* theCvEditor;
    NvPhotoEditor* thePhotoEditor;
    NvDeviceDirector* theDirector;
    QMap<QString, int> theResolutions;
    QMap<QString, int> theFocusModes;
    QMap<QString, int> theFlashModes;
    QMap<QString, int> theISOValues;
    QMap<QString, int> theQualityModes;
    QMap<QString, int> theVideoDevices;
    QTimer* theZoomTimer;
    QTimer* theBatteryTimer;
    QGraphicsScene* thePreviewCanvas;
    // The still camera's current frame; its pixmap is replaced frame by frame.
    QGraphicsPixmapItem* thePreviewSprite;
    QGraphicsView* thePreviewView;
    QGraphicsSimpleTextItem* theZoomShadow;
    QGraphicsSimpleTextItem* theZoomText;
    int thePendingZoom;
    QPalette theLowBatteryPalette;
    QPalette theBatteryPalette;
    NvVideoPreview* theVideoPreview;
    QIcon theCaptureIcon;
    QIcon theRecordIcon;
    NvFrameRate theFrameRate;
    std::unique_ptr<NvImage> theImageBeforeLive;
    bool theLiveOn;
    void* theCameraHolder;
    QSize theOldRes;
    QSize theNewRes;
    // A frame handled while the document draws the previous one is dropped: the camera is busy.
    bool theHandlingFrame;
    // A video frame is in the document that the pipe has not had yet: it still worked on an
    // earlier one. Waiting there, a frame is overwritten by the next, so the pipe always gets the
    // newest frame and never holds a queue of old ones.
    bool theFrameWaiting;
    // The same for a frame whose record the panel may keep: it waits as the driver's record, not
    // copied, since a camera faster than the pipe replaces most waiting frames; a replaced record
    // gives its buffer back to the driver at once.
    std::unique_ptr<PreviewReadyEvent> theWaitingFrame;
    // From the shutter release to the end of the transfer; the wait cursor is up meanwhile.
    bool theCaptureRunning;
};

#endif
