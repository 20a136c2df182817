#ifndef TZGUIMOVIECONTROL_H
#define TZGUIMOVIECONTROL_H

#include <QElapsedTimer>
#include <QWidget>

#include "NvMetadataPacket.h"
#include "ui_TzGuiMovieControlData.h"

class MyQCanvas;
class NvAppError;
class NvCvEditor;
class NvImage;
class NvMediaInfo;
class NvMovieGStreamer;
class NvTZSignalCenter;
class QGraphicsSimpleTextItem;
class QProgressDialog;
class QTimer;
class QUndoStack;
class TzGuiMainWindow;

// The movie transport strip beside the canvas view: its buttons, slider and spin box move the
// player; every frame the player delivers or stops at becomes the kernel's current image and is
// announced, and frame changes from the kernel (undo, other tools) move the player. It can show a
// timecode in the canvas's bottom right corner. GUI thread only.
class TzGuiMovieControl : public QWidget, public Ui_TzGuiMovieControlData
{
    Q_OBJECT

public:
    TzGuiMovieControl(TzGuiMainWindow* mainWindow, QWidget* parent = nullptr, const char* name = nullptr,
                      Qt::WindowFlags flags = {});
    TzGuiMovieControl(const TzGuiMovieControl&) = delete;
    TzGuiMovieControl& operator=(const TzGuiMovieControl&) = delete;

    void setUndoStack(QUndoStack* stack);
    void resetMovie();
    void activateLoadedMovie();
    void updateVisualControls(int frame);
    void calculateTimecode(int frame, int& hours, int& minutes, int& seconds, int& frames);
    bool eventFilter(QObject* watched, QEvent* event) override;

    NvMovieGStreamer* player;
    TzGuiMainWindow* mainWindow;
    MyQCanvas* canvas;
    NvCvEditor* cvEditor = nullptr;
    NvTZSignalCenter* signalCenter = nullptr;
    QUndoStack* undoStack = nullptr;
    // While set, the kernel slots do nothing: the panel itself caused what they would answer.
    bool reentryGuard = false;
    // The next stop notification answers a frame change that came from the kernel.
    bool kernelRequest = false;
    QGraphicsSimpleTextItem* whiteTimecode = nullptr;
    QGraphicsSimpleTextItem* blackTimecode = nullptr;
    QProgressDialog* progressDialog = nullptr;

    // The movie of a parsed video project: its stored path when a file is there, else the file of
    // that name in the project's folder.
    static QString getMovieFileFromMetadata(const NvMetadataPacket::Content& project, const QString& folder);
    // Restores a project's zoom, calibration, canvas objects and filters.
    void createObjectsFromMetadata(const NvMetadataPacket::Content& project);

public Q_SLOTS:
    void slotGetLoadExtensions(QMap<QString, QStringList>& aMap);
    void slotGetSaveExtensions(QMap<QString, QStringList>& aMap);
    void slotGetExportExtensions(QMap<QString, QStringList>& aMap);
    void slotMediaLoadRequest(const QString& aMovieFile, bool anActivate, bool& isHandled, NvAppError& anErr);
    void slotMediaSaveRequest(const QString& aMovieFile, bool& isHandled, NvAppError& anErr);
    void slotMediaExportRequest(const QString& aMovieFile, bool& isHandled, NvAppError& anErr);
    void slotNewMediaReadyInKernel(const NvMediaInfo& info, bool& cleanedUp);
    void slotProcessedFrameReadyInKernel(qint64 aFrame);
    void slotFrameChangedInKernel(qint64 aFrame);

protected Q_SLOTS:
    void slotPlay();
    void slotStop();
    void slotStepFwd();
    void slotStepBack();
    void slotGotoStart();
    void slotGotoEnd();
    void slotTbTCodeToggled(bool on);
    void slotFrameSliderPressed();
    void slotFrameSliderReleased();
    void slotFrameSliderMoved(int value);
    void slotMovieStopped(qint64 aFrame, bool aPlayout, NvImage* anImage);
    void slotSbChangedFrame(int value);
    void slotDelayTimeout();
    void slotCanvasResized();

private:
    // Puts a frame into the kernel's current image; `image` (owned by the panel) may be null.
    void setFrame(qint64 frame, NvImage* image);
    void setFrameRange(int last);
    // The panel's own progress dialog, shown only when the work outlasts its delay timer.
    void startProgress(int maximum);
    void endProgress();
    void setProgressLabel(const QString& verb, int done, int total);
    // Waits until the player stands on the frame its activation positioned, without handing the
    // frame on: a load hands frame 0 to the kernel itself once the document is ready for it.
    void settleActivation();
    static bool isMovieCurrent();
    // Places a timecode text by its bottom right corner.
    static void placeTimecode(QGraphicsSimpleTextItem* text, qreal right, qreal bottom);

    QTimer* delayTimer = nullptr;
    QElapsedTimer progressClock;
};

#endif
