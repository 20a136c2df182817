#ifndef NVCVMANIPTRACKER_H
#define NVCVMANIPTRACKER_H

#include <QList>
#include <QPointer>
#include <QRect>

#include "NvCVSequence.h"
#include "NvCvManipulator.h"
#include "NvParamKeyframe.h"

class NvCvTracker;
class NvImage;
class NvPixelCore;
class QAction;
class QGraphicsPolygonItem;
class QGraphicsScene;
class QTimer;
class TzGuiTrack;

// Follows one overlay object of another tool through a movie and writes its movement into the
// object's keyframes. A run steps the movie frame by frame, waits for the filter pipe's processed
// frame, finds the object again there (by its pattern, or by its contour in a segmented frame) and
// ends as one undo step. The tool has no objects of its own, only the tracker item and, in contour
// mode, the outline of the reference contour. GUI thread only: a run processes events while it
// waits, so every handler that deletes what a run uses ends the run first.
class NvCvManipTracker : public NvCvManipulator
{
    Q_OBJECT

public:
    static const int kTypeId = 1109;

    explicit NvCvManipTracker(QObject* parent = nullptr);
    NvCvManipTracker(QToolBar* toolBar, QObject* parent);
    ~NvCvManipTracker() override;

    void initManipulator(QToolBar* toolBar) override;
    int getCvObjectFlags(NvCvObject*) override { return FLAG_SELECTED_ALONE; }
    void setCvEditor(NvCvEditor* view) override;

    void setTrackTool(TzGuiTrack* widget, QAction* action);
    void createTracker(NvCvObject* object);
    void createTracker(NvCvManipulator* tool, NvKernelObjectData* data);
    void removeStartContourAndTemplate();

protected Q_SLOTS:
    void slotCalibrationChangedInKernel(const QString& aName, const NvCalibData& aCalib) override;
    void slotObjectColorChangedInKernel(int aType, int aIdx, const QColor& aColor) override;
    void slotCanvasObjectCurrent(NvCvObject* aCvObject);
    void slotCanvasObjectChanged(NvCvObject* aCvObject);
    void slotObjectBeforeRemoveInKernel(int aType, int aIdx);
    void slotObjectShowInKernel(int aType, int aIdx, bool aShow) override;
    void slotObjectChangedInKernel(int aType, int aIdx, const NvKernelObjectData* aData);
    void slotProcessedFrameReadyInKernel(qint64 aFrame);
    // Outside a run, a frame whose processed image is shown moves the tracker to where that frame
    // puts its object.
    void slotFrameShownInKernel(qint64 aFrame);
    void slotStartTracking();
    void slotBreakTracking();
    void slotTrackToolShown(bool aShown);
    void slotTrackTypeSelected(bool aPosType);
    void slotWaitForFrameElapsed();

protected:
    void trackFrame();
    void regionTrackFrame();
    // False when the rectangle does not wholly fill the pattern image (the old pattern stays).
    bool updatePattern(NvImage* pattern, const QRect& rect);

private:
    // The one-channel luminance of `rect` clipped to the processed frame; `cut` is the clipped
    // rectangle. False without a frame, outside it, or for a frame of two channels.
    bool cutLuminance(const QRect& rect, NvImage& out, QRect& cut);
    // Whether `object` can be tracked: a tool that reports flags and stored data for it.
    bool trackable(NvCvObject* object, NvCvManipulator*& tool, NvKernelObjectData*& data) const;
    // The object's "pos" at the current frame, in the coordinates of the processed frame.
    QPoint objectPosition(NvCvManipulator* tool, const NvKernelObjectData* data) const;
    // Attaches anew when the tracked object no longer lies where the tracker was put on it; a run
    // moves both itself.
    void followTrackedObject();
    NvCvTracker* liveTracker() const;
    NvCvObject* liveTrackedObject() const;
    void setTrackedObject(NvCvObject* object);
    void deleteTrackerItem();
    void makeStartOutline();
    // Moves the search rectangle by `step`, kept inside the medium.
    void moveSearchRect(QPoint step);
    bool contourChecked() const;
    // Ends a run; the first reason given is the one the user is told.
    void stopRun(const QString& reason);
    QString beyondTolerance(double mismatch, int tolerance) const;
    void tellWhyStopped(qint64 frame);

    NvCvTracker* tracker = nullptr;
    // Items of the canvas die with it: they are ours only while it lives.
    QPointer<QGraphicsScene> trackerCanvas;
    // Canvas items are no QObjects: the object is trusted only while its tool still holds it at
    // the index it had when it was attached.
    NvCvObject* tracked = nullptr;
    QPointer<NvCvManipulator> trackedTool;
    int trackedIndex = -1;
    NvPixelCore* pixelCore = nullptr;
    NvCVSequence currentContour;
    NvCVSequence theStartContour;
    QGraphicsPolygonItem* outline = nullptr;
    NvImage* patternImage = nullptr;
    bool patternFilled = false;
    // Where the tracked object was when the tracker item was put on it.
    QPoint attachedAt;
    QRect searchRect;
    QRect patternRect;
    int mediaWidth = -1;
    int mediaHeight = -1;
    QPoint contourCentre;
    int matchMethod = 0;
    bool positionOnly = true;
    bool running = false;
    bool frameReady = false;
    bool waitElapsed = false;
    QString stopReason;
    // Set when the undo stack is cleared under a run (new media): its macro is gone.
    bool macroLost = false;
    QPointer<TzGuiTrack> trackWidget;
    QPointer<QAction> trackAction;
};

#endif
