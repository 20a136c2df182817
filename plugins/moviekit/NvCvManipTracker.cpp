/*
 * Follows an object from frame to frame and turns what it finds into keyframes. Selecting an
 * object attaches a tracker item whose inner rectangle marks the pattern and whose outer one marks
 * the search area; contour mode also needs a start contour. slotStartTracking then runs a nested
 * event loop: it pushes a frame change, waits while the frame slot matches and moves the
 * rectangles, and collects keyframes, which enter the undo stack in the same macro. Because events
 * run meanwhile, other slots can end the run through stopRun, and the loop checks again what still
 * exists.
 */
#include "NvCvManipTracker.h"

#include <QAction>
#include <QCoreApplication>
#include <QGraphicsPolygonItem>
#include <QGraphicsScene>
#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>
#include <QUndoStack>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "NvCvTracker.h"
#include "NvFilterCommands.h"
#include "NvImage.h"
#include "NvKernelObjectDataDescr.h"
#include "NvPixelCore.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"
#include "TzGuiTrack.h"

namespace
{
const int kOuterHalfSide = 40;
const int kInnerHalfSide = 20;
const double kMarkerRadius = 2.0;
const int kMinContourSize = 5;
const int kFrameWaitMs = 1000;

QPoint centreOf(const QRect& rect)
{
    return QPoint((rect.left() + rect.right()) / 2, (rect.top() + rect.bottom()) / 2);
}

int diagonalOf(const QRect& rect)
{
    // Computed in double, as the squares could overflow an int. The result caps the contour size
    // in a search: 81 by 81 gives 114.
    return int(std::sqrt(double(rect.width()) * rect.width() + double(rect.height()) * rect.height()));
}

// Centre of a contour's bounding rectangle, in frame coordinates.
QPoint contourCentreOf(NvCVSequence& contour)
{
    return centreOf(contour.calculateBoundingRect()) + QPoint(contour.originX, contour.originY);
}

// Whether `period` divides `n`: the quotient in real numbers equals the integer one.
bool isMultiple(int n, int period)
{
    // 7 / 2 is 3.5 against 3, so 7 is no multiple of 2. The period must not be 0, which the run
    // ensures with qMax.
    return double(n) / period == double(n / period);
}

QPoint roiOrigin(const NvTZKernelData* kernelData)
{
    // Stored positions and canvas positions differ by this offset: objectPosition subtracts it and
    // the run's position keyframes add it back. Without an image it is 0.
    return kernelData->image ? QPoint(kernelData->image->roi.x, kernelData->image->roi.y) : QPoint();
}
} // namespace

NvCvManipTracker::NvCvManipTracker(QObject* parent) : NvCvManipulator(parent)
{
    typeId = kTypeId;
}

NvCvManipTracker::NvCvManipTracker(QToolBar* toolBar, QObject* parent) : NvCvManipTracker(parent)
{
    initManipulator(toolBar);
}

NvCvManipTracker::~NvCvManipTracker()
{
    // A run may still be on the call stack when one of its events deletes the tool; it notices
    // through its QPointer and returns without using a member.
    running = false;
    deleteTrackerItem();
    // A scene deletes its own items, so the outline may be deleted here only while the canvas
    // lives.
    if (trackerCanvas)
        delete outline;
    delete patternImage;
}

void NvCvManipTracker::initManipulator(QToolBar* toolBar)
{
    NvCvManipulator::initManipulator(toolBar);
    valid = kernelData->registerObjectType(this, kTypeId);
    // A type that cannot be registered leaves the tool without the connections below and without a
    // pixel core.
    if (!valid)
        return;
    delete button.data();
    pixelCore = NvPixelCore::getInstance();
    connect(signalCenter, &NvTZSignalCenter::signalObjectColorChanged, this,
            &NvCvManipTracker::slotObjectColorChangedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectChanged, this, &NvCvManipTracker::slotObjectChangedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectCreated, this, &NvCvManipTracker::slotObjectChangedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectBeforeRemove, this,
            &NvCvManipTracker::slotObjectBeforeRemoveInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalProcessedFrameReady, this,
            &NvCvManipTracker::slotFrameShownInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectShow, this, &NvCvManipTracker::slotObjectShowInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalCalibrationChanged, this,
            &NvCvManipTracker::slotCalibrationChangedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalCalibrationCurrent, this,
            &NvCvManipTracker::slotCalibrationChangedInKernel);
}

void NvCvManipTracker::setCvEditor(NvCvEditor* view)
{
    NvCvManipulator::setCvEditor(view);
    if (!view)
        return;
    connect(view, &NvCvEditor::signalCurrentObjectChanged, this, &NvCvManipTracker::slotCanvasObjectCurrent);
    connect(view, &NvCvEditor::signalCanvasObjectChanged, this, &NvCvManipTracker::slotCanvasObjectChanged);
}

void NvCvManipTracker::setTrackTool(TzGuiTrack* widget, QAction* action)
{
    trackAction = action;
    if (action)
        action->setEnabled(true);
    trackWidget = widget;
    if (!widget)
        return;
    widget->theGBCheck->setChecked(false);
    widget->theGBAdvanced->setVisible(false);
    // The defaults are set before slotTrackTypeSelected is connected, so setting them attaches no
    // tracker.
    widget->theRBPos->setChecked(true);
    widget->theSBTrackFrames->setEnabled(false);
    widget->theChBTrackOnly->setChecked(false);
    widget->theSBTrackFrames->setValue(5);
    widget->theSBUpdatePattern->setValue(2);
    connect(widget->theGBCheck, &QGroupBox::toggled, widget->theGBAdvanced, &QWidget::setVisible);
    // The method matters for position tracking alone; regionTrackFrame uses a fixed one.
    connect(widget->theRBPos, &QRadioButton::toggled, widget->theCBMethod, &QWidget::setEnabled);
    connect(widget, &TzGuiTrack::signalShow, this, &NvCvManipTracker::slotTrackToolShown);
    connect(widget->theRBPos, &QRadioButton::toggled, this, &NvCvManipTracker::slotTrackTypeSelected);
    connect(widget->thePBStartTracking, &QPushButton::clicked, this, &NvCvManipTracker::slotStartTracking);
    connect(widget->thePBBreak, &QPushButton::clicked, this, &NvCvManipTracker::slotBreakTracking);
    // Stays disabled until slotCanvasObjectCurrent finds an object that can be tracked.
    widget->setEnabled(false);
}

bool NvCvManipTracker::contourChecked() const
{
    return trackWidget && trackWidget->theRBPosAndCont->isChecked();
}

NvCvTracker* NvCvManipTracker::liveTracker() const
{
    // The raw pointer counts as gone once the canvas is, because the scene takes its items with
    // it.
    return trackerCanvas ? tracker : nullptr;
}

NvCvObject* NvCvManipTracker::liveTrackedObject() const
{
    // tracked may point to a deleted object, so it is compared with what the tool holds at the
    // recorded index and is not dereferenced.
    if (!tracked || !trackedTool || trackedTool->getCvObject(trackedIndex) != tracked)
        return nullptr;
    return tracked;
}

void NvCvManipTracker::setTrackedObject(NvCvObject* object)
{
    tracked = object;
    trackedTool = object ? object->manipulator.data() : nullptr;
    // Tool and index are recorded while the object exists; liveTrackedObject checks the pointer
    // against them later.
    trackedIndex = trackedTool ? trackedTool->getObjectIdx(object) : -1;
}

void NvCvManipTracker::deleteTrackerItem()
{
    if (trackerCanvas)
        delete tracker;
    tracker = nullptr;
}

// The outputs count only when the result is true; tool may be set although the test fails.
bool NvCvManipTracker::trackable(NvCvObject* object, NvCvManipulator*& tool, NvKernelObjectData*& data) const
{
    tool = object ? object->manipulator.data() : nullptr;
    if (!tool || tool->getCvObjectFlags(nullptr) == 0)
        return false;
    data = kernelData->getObject(tool->getTypeId(), tool->getObjectIdx(object));
    return data != nullptr;
}

void NvCvManipTracker::createTracker(NvCvObject* object)
{
    NvCvManipulator* tool = nullptr;
    NvKernelObjectData* data = nullptr;
    if (trackable(object, tool, data))
        createTracker(tool, data);
}

void NvCvManipTracker::createTracker(NvCvManipulator* tool, NvKernelObjectData* data)
{
    if (!trackWidget || !editor || !editor->getCanvas() || !tool || !data)
        return;
    // A new attachment replaces the item a run moves.
    stopRun(tr("the tracker was attached anew"));
    // If the old item is the editor's current object, the tracked object takes its place before
    // the item is deleted, so the editor is not left with a deleted one.
    NvCvObject* object = liveTrackedObject();
    if (NvCvTracker* item = liveTracker()) {
        if (editor->getCurrentObject() == item && object)
            editor->setCurrentTrack(object, false);
        deleteTrackerItem();
    }
    // This also sets the start button: on in position mode, off in contour mode until a contour is
    // found below.
    removeStartContourAndTemplate();

    trackerCanvas = editor->getCanvas();
    tracker = new NvCvTracker(this, trackerCanvas, QString(), editor);
    const NvKernelObjectDataDescr* descr = kernelData->getDataDescriptor(tool->getTypeId());
    const NvParamKeyframeVector values = data->getKeyframesAt(qint64(kernelData->currentFrame));
    const QVariant colour = descr ? descr->getValue(values, QStringLiteral("col")) : QVariant();
    const QPoint position = objectPosition(tool, data);
    // Kept so that followTrackedObject can tell whether the object has moved since.
    attachedAt = position;
    const int px = position.x(), py = position.y();
    // QRect counts both corners as inside, so the outer rectangle is 81 pixels square and the
    // inner one 41.
    tracker->setOuterRect(QRect(QPoint(px - kOuterHalfSide, py - kOuterHalfSide),
                                QPoint(px + kOuterHalfSide, py + kOuterHalfSide)));
    tracker->setInnerRect(QRect(QPoint(px - kInnerHalfSide, py - kInnerHalfSide),
                                QPoint(px + kInnerHalfSide, py + kInnerHalfSide)));
    tracker->setCircle(position, kMarkerRadius);
    tracker->setColor(colour.canConvert<QColor>() ? colour.value<QColor>() : QColor());
    tracker->setZValue(10);

    trackWidget->theRBPosAndCont->setEnabled(true);
    const bool contourMode = contourChecked();
    if (!contourMode)
        tracker->setInnerToRect(true);
    tracker->contourMode = contourMode;

    NvImage* frame = kernelData->imageSegmented;
    // The start contour is filled from the object's position. Without a frame or a contour the
    // default rectangles remain and the start button stays off.
    if (contourMode && frame && frame->data && pixelCore) {
        const QSize size = kernelData->getCurrentImageSize();
        theStartContour = NvCVSequence();
        pixelCore->findFloodFillSeq(theStartContour, frame, position, kMinContourSize,
                                    qMin(size.width() / 2, size.height()), nullptr, nullptr, false);
        if (!theStartContour.empty) {
            makeStartOutline();
            trackWidget->thePBStartTracking->setEnabled(true);
            theStartContour.calculateBoundingRect();
            theStartContour.calculateBoundingEllipse();
            const QPoint centre =
                QPoint(theStartContour.originX, theStartContour.originY) + theStartContour.calculateCoG();
            // The search square is 1.2 times the longer ellipse axis: 100 by 60 gives half = 60.
            // It is centred on the contour, not on the object's position.
            const int half = int(qMax(theStartContour.ellipseSize.width(), theStartContour.ellipseSize.height()) *
                                 1.2 * 0.5);
            tracker->setOuterRect(QRect(centre - QPoint(half, half), centre + QPoint(half, half)));
        }
    }
    tracker->show();
    repaintCanvas();
}

QPoint NvCvManipTracker::objectPosition(NvCvManipulator* tool, const NvKernelObjectData* data) const
{
    const NvKernelObjectDataDescr* descr = kernelData->getDataDescriptor(tool->getTypeId());
    if (!descr)
        return QPoint();
    const NvParamKeyframeVector values = data->getKeyframesAt(qint64(kernelData->currentFrame));
    // A missing position converts to (0, 0), the same result as without a descriptor.
    return descr->getValue(values, QStringLiteral("pos")).toPoint() - roiOrigin(kernelData);
}

void NvCvManipTracker::makeStartOutline()
{
    if (!trackerCanvas)
        return;
    QPolygon polygon;
    for (const QPoint& point : theStartContour.getPointArray(true))
        polygon << point;
    // Overwrites the pointer without a delete, so callers run removeStartContourAndTemplate first.
    outline = new QGraphicsPolygonItem(polygon);
    outline->setPen(Qt::NoPen);
    outline->setBrush(QBrush(QColor(QStringLiteral("white")), Qt::DiagCrossPattern));
    outline->setZValue(5);
    trackerCanvas->addItem(outline);
    outline->show();
}

void NvCvManipTracker::removeStartContourAndTemplate()
{
    if (trackerCanvas)
        delete outline;
    outline = nullptr;
    theStartContour = NvCVSequence();
    if (trackWidget)
        trackWidget->thePBStartTracking->setEnabled(!trackWidget->theRBPosAndCont->isChecked());
}

void NvCvManipTracker::slotCalibrationChangedInKernel(const QString&, const NvCalibData&) {}

void NvCvManipTracker::slotObjectColorChangedInKernel(int aType, int aIdx, const QColor& aColor)
{
    if (!trackWidget || busy || !liveTrackedObject())
        return;
    if (trackedTool->getTypeId() == aType && trackedIndex == aIdx && liveTracker())
        tracker->setColor(aColor);
}

void NvCvManipTracker::slotCanvasObjectCurrent(NvCvObject* aCvObject)
{
    if (!trackWidget || busy)
        return;
    // Off by default; switched on again below for the tracker item, for the object already tracked
    // or for another one that can be tracked.
    trackWidget->setEnabled(false);
    if (!trackWidget->isVisible() || !aCvObject)
        return;
    NvCvObject* current = liveTrackedObject();
    if (aCvObject != liveTracker() && aCvObject != current) {
        NvCvManipulator* tool = nullptr;
        NvKernelObjectData* data = nullptr;
        if (!trackable(aCvObject, tool, data))
            return;
        trackWidget->setEnabled(true);
        if (current)
            current->setSelected(false);
        // createTracker still needs the previous object, to hand the editor over from the old
        // item, so the new one is recorded afterwards.
        createTracker(tool, data);
        setTrackedObject(aCvObject);
        aCvObject->setSelected(true);
        return;
    }
    trackWidget->setEnabled(true);
    // Picking the tracker item keeps the object behind it marked as selected.
    if (current)
        current->setSelected(true);
}

void NvCvManipTracker::slotCanvasObjectChanged(NvCvObject* aCvObject)
{
    NvCvTracker* item = liveTracker();
    if (!trackWidget || busy || !item || aCvObject != item)
        return;
    // A changed item makes the old contour void. In position mode nothing more is needed.
    removeStartContourAndTemplate();
    NvImage* frame = kernelData->imageSegmented;
    if (trackWidget->theRBPos->isChecked() || !frame || !frame->data || frame->channels == 2 || !pixelCore)
        return;
    // The item may hang over the frame's edge, and OpenCV throws on a rectangle that reaches
    // outside the matrix.
    const QRect cut = item->outerRect & QRect(0, 0, frame->width, frame->height);
    if (cut.isEmpty())
        return;
    NvImage channel(cut.width(), cut.height(), 1, nullptr);
    if (!channel.data)
        return;
    cv::Mat target = channel.cvMat();
    cv::extractChannel(frame->cvMat()(cv::Rect(cut.x(), cut.y(), cut.width(), cut.height())), target, 0);

    QList<NvCVSequence> contours;
    if (pixelCore->findContourSeq(contours, &channel, kMinContourSize, diagonalOf(item->outerRect), false, false) != 0)
        return;
    // Starting at 0 means that a contour without area cannot win; of equal areas the first stays.
    double largest = 0.0;
    int best = -1;
    for (int i = 0; i < contours.size(); ++i) {
        const double area = contours[i].calculateArea();
        if (area > largest) {
            largest = area;
            best = i;
        }
    }
    if (best < 0)
        return;
    theStartContour = contours.at(best);
    // The search ran on the cut-out, so the contour is shifted by the cut's corner: 10 in a cut
    // that begins at 200 is 210 in the frame.
    theStartContour.originX += cut.x();
    theStartContour.originY += cut.y();
    makeStartOutline();
    trackWidget->thePBStartTracking->setEnabled(true);
}

void NvCvManipTracker::slotObjectChangedInKernel(int aType, int aIdx, const NvKernelObjectData*)
{
    if (!trackWidget || busy || !editor)
        return;
    NvCvManipulator* tool = kernelData->getCvManipulator(aType);
    NvCvObject* object = tool ? tool->getCvObject(aIdx) : nullptr;
    // A tool stores where a drawn object lies only after it has created it.
    if (object && object == liveTrackedObject())
        followTrackedObject();
    if (object && object == editor->getCurrentObject())
        slotCanvasObjectCurrent(object);
}

void NvCvManipTracker::slotFrameShownInKernel(qint64)
{
    if (!trackWidget || busy || !editor)
        return;
    // The stored position is read at the current frame, so a frame change alone can move the
    // object.
    followTrackedObject();
}

void NvCvManipTracker::followTrackedObject()
{
    NvCvObject* object = liveTrackedObject();
    // During a run the loop itself moves the rectangles. At rest an unmoved object is left alone,
    // since a new tracker would discard adjusted rectangles and the start contour.
    if (running || !object || !liveTracker())
        return;
    NvKernelObjectData* data = kernelData->getObject(trackedTool->getTypeId(), trackedIndex);
    if (data && objectPosition(trackedTool, data) != attachedAt)
        createTracker(trackedTool, data);
}

void NvCvManipTracker::slotObjectBeforeRemoveInKernel(int aType, int aIdx)
{
    if (!trackWidget || busy || !tracked)
        return;
    // The recorded type and index identify the object without touching it.
    if (!trackedTool || trackedTool->getTypeId() != aType || trackedIndex != aIdx)
        return;
    stopRun(tr("the tracked object was deleted"));
    deleteTrackerItem();
    if (NvCvObject* object = liveTrackedObject())
        object->setSelected(false);
    setTrackedObject(nullptr);
    trackWidget->setEnabled(false);
}

void NvCvManipTracker::slotObjectShowInKernel(int aType, int aIdx, bool aShow)
{
    if (!trackWidget || busy || aShow || !tracked)
        return;
    if (!trackedTool || trackedTool->getTypeId() != aType || trackedIndex != aIdx)
        return;
    stopRun(tr("the tracked object was hidden"));
    deleteTrackerItem();
    removeStartContourAndTemplate();
    if (NvCvObject* object = liveTrackedObject())
        object->setSelected(false);
    setTrackedObject(nullptr);
    trackWidget->setEnabled(false);
}

void NvCvManipTracker::slotTrackToolShown(bool aShown)
{
    if (!trackWidget || !editor)
        return;
    if (aShown) {
        slotCanvasObjectCurrent(editor->getCurrentObject());
        repaintCanvas();
        return;
    }
    stopRun(tr("the tracking window was closed"));
    NvCvObject* object = liveTrackedObject();
    // The item must stop being current before it is deleted, and this has to happen while the
    // tracked object is still recorded.
    if (NvCvTracker* item = liveTracker(); item && editor->getCurrentObject() == item && object)
        editor->setCurrentTrack(object, false);
    deleteTrackerItem();
    removeStartContourAndTemplate();
    trackWidget->setEnabled(false);
    if (object && editor->getCurrentObject() != object)
        object->setSelected(false);
    setTrackedObject(nullptr);
    repaintCanvas();
}

void NvCvManipTracker::slotTrackTypeSelected(bool)
{
    if (!trackWidget || !editor)
        return;
    NvCvObject* current = editor->getCurrentObject();
    // A current tracker item stands for its object, which is attached again in the new mode. An
    // object that cannot be tracked leaves the present tracker as it is.
    createTracker(current && current == liveTracker() ? liveTrackedObject() : current);
}

void NvCvManipTracker::slotBreakTracking()
{
    stopRun(tr("broken off"));
}

void NvCvManipTracker::stopRun(const QString& reason)
{
    // The first reason wins, since later calls in the same run find it set. This merely lowers the
    // flag; the loop in slotStartTracking leaves at its next check.
    if (running && stopReason.isEmpty())
        stopReason = reason;
    running = false;
}

void NvCvManipTracker::slotWaitForFrameElapsed()
{
    waitElapsed = true;
}

void NvCvManipTracker::slotProcessedFrameReadyInKernel(qint64)
{
    if (!running || busy)
        return;
    // The matching happens here, inside the signal. frameReady is set last, also after a failed
    // match, where running is already false and ends the loop.
    if (positionOnly)
        trackFrame();
    else
        regionTrackFrame();
    frameReady = true;
}

bool NvCvManipTracker::cutLuminance(const QRect& rect, NvImage& out, QRect& cut)
{
    NvImage* frame = kernelData->imageSegmented;
    if (!frame || !frame->data || !pixelCore)
        return false;
    // cut tells the caller where the cut-out lies in the frame, so that a match can be converted
    // back. At the edge it is smaller than rect.
    cut = rect & QRect(0, 0, frame->width, frame->height);
    if (cut.isEmpty())
        return false;
    const cv::Mat region = frame->cvMat()(cv::Rect(cut.x(), cut.y(), cut.width(), cut.height()));
    out.setImage(cut.width(), cut.height(), 1, nullptr);
    if (!out.data)
        return false;
    cv::Mat target = out.cvMat();
    if (frame->channels == 1) {
        region.copyTo(target);
        return true;
    }
    if (frame->channels != 3 && frame->channels != 4)
        return false;
    // RGBtoYUV works on the image it is given, so it gets a copy and the segmented frame keeps its
    // colours. Channel 0 is then taken as the luminance.
    NvImage colour(cut.width(), cut.height(), 3, nullptr);
    if (!colour.data)
        return false;
    cv::Mat colourMat = colour.cvMat();
    if (frame->channels == 4)
        cv::cvtColor(region, colourMat, cv::COLOR_BGRA2BGR);
    else
        region.copyTo(colourMat);
    return pixelCore->RGBtoYUV(&colour) == 0 && pixelCore->copyChannel(&colour, 0, &out, 0) == 0;
}

bool NvCvManipTracker::updatePattern(NvImage* pattern, const QRect& rect)
{
    NvImage luminance;
    QRect cut;
    if (!pattern || !cutLuminance(rect, luminance, cut))
        return false;
    // At the frame's edge the cut is smaller than the pattern, and copyTo would allocate a new
    // matrix instead of filling the pattern. The old pattern stays in use.
    if (luminance.width != pattern->width || luminance.height != pattern->height)
        return false;
    cv::Mat target = pattern->cvMat();
    luminance.cvMat().copyTo(target);
    return true;
}

void NvCvManipTracker::moveSearchRect(QPoint step)
{
    // The step is shortened so that the rectangle stops at the edge and keeps its size: left = 10
    // with a step of -25 gives sx = -10.
    int sx = step.x();
    if (searchRect.left() + sx < 0)
        sx = -searchRect.left();
    else if (searchRect.right() + sx > mediaWidth)
        sx = mediaWidth - searchRect.right();
    int sy = step.y();
    if (searchRect.top() + sy < 0)
        sy = -searchRect.top();
    else if (searchRect.bottom() + sy > mediaHeight)
        sy = mediaHeight - searchRect.bottom();
    searchRect.translate(sx, sy);
}

void NvCvManipTracker::trackFrame()
{
    NvImage search;
    QRect cut;
    // Set by slotStartTracking once the pattern was cut at its full size.
    if (!patternFilled) {
        stopRun(tr("the pattern reaches outside the frame"));
        return;
    }
    if (!cutLuminance(searchRect, search, cut)) {
        stopRun(tr("no processed frame"));
        return;
    }
    // A pattern cannot be slid over a smaller picture, which clipping at the edge can produce.
    if (search.width < patternImage->width || search.height < patternImage->height) {
        stopRun(tr("the search area reaches outside the frame"));
        return;
    }
    QPoint found;
    float score = 0.0f;
    if (pixelCore->findPattern(&search, patternImage, NvPixelCore::MatchMethod(matchMethod), found, score) != 0) {
        stopRun(tr("the pattern could not be matched"));
        return;
    }
    const int tolerance = trackWidget ? trackWidget->theSBSensitivity->value() : 0;
    // Squared difference is 0 for a perfect match and the other methods give 1, so those are
    // turned round: a score of 0.93 is a mismatch of 7 %, which a tolerance of 5 rejects.
    const float mismatch = matchMethod == NvPixelCore::MATCH_SQDIST_NORM ? score : 1.0f - score;
    if (double(mismatch) * 100.0 > tolerance) {
        stopRun(beyondTolerance(double(mismatch) * 100.0, tolerance));
        return;
    }
    // found is relative to the cut: with the cut at 100, found at 22 and the pattern at 120, the
    // step is 2. The rectangles move after the tolerance test, so a rejected match leaves them at
    // the last accepted place.
    const QPoint step(cut.left() + found.x() - patternRect.left(), cut.top() + found.y() - patternRect.top());
    patternRect.translate(step);
    moveSearchRect(step);
}

void NvCvManipTracker::regionTrackFrame()
{
    NvImage search;
    QRect cut;
    // Emptied first, so that an early return cannot leave the contour of the frame before.
    currentContour = NvCVSequence();
    if (!cutLuminance(searchRect, search, cut)) {
        stopRun(tr("no processed frame"));
        return;
    }
    if (theStartContour.empty) {
        stopRun(tr("no contour to follow"));
        return;
    }
    theStartContour.calculateArea();
    float score = 0.0f;
    if (pixelCore->findContour(&search, &theStartContour, NvPixelCore::MATCH_SQDIST_NORM, kMinContourSize,
                               diagonalOf(searchRect), currentContour, score) != 0 ||
        currentContour.empty) {
        currentContour = NvCVSequence();
        stopRun(tr("no contour in the search area"));
        return;
    }
    const int tolerance = trackWidget ? trackWidget->theSBSensitivity->value() : 0;
    if (double(score) * 100.0 > tolerance) {
        stopRun(beyondTolerance(double(score) * 100.0, tolerance));
        return;
    }
    // Moved from the cut into the frame first, because contourCentre is in frame coordinates. The
    // search area then follows the shift since the previous frame, whose centre the loop stores.
    currentContour.originX += cut.left();
    currentContour.originY += cut.top();
    moveSearchRect(contourCentreOf(currentContour) - contourCentre);
}

void NvCvManipTracker::slotStartTracking()
{
    NvCvObject* object = liveTrackedObject();
    if (!trackWidget || !liveTracker() || !object || !undoStack || running)
        return;
    // Events during the run can change or clear the tracked object, so the run keeps its own tool,
    // index and type.
    const QPointer<NvCvManipulator> runTool = trackedTool;
    const int runIndex = trackedIndex;
    const int runType = runTool->getTypeId();
    // The run's object: still there only while its tool holds it at its index with stored data.
    auto objectExists = [&]() {
        return runTool && runTool->getCvObject(runIndex) == object && kernelData->getObject(runType, runIndex);
    };

    // A child of the tool, so it is deleted with it when toolGone makes the run return early.
    QTimer* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &NvCvManipTracker::slotWaitForFrameElapsed);
    const QList<QMetaObject::Connection> connections{
        connect(signalCenter, &NvTZSignalCenter::signalProcessedFrameReady, this,
                &NvCvManipTracker::slotProcessedFrameReadyInKernel),
        connect(signalCenter, &NvTZSignalCenter::signalNewMediaReady, this, &NvCvManipTracker::slotBreakTracking),
        connect(signalCenter, &NvTZSignalCenter::signalAppAboutToClose, this, &NvCvManipTracker::slotBreakTracking),
        connect(undoStack.data(), &QUndoStack::indexChanged, this, [this]() {
            // Pushes into an open macro do not move the stack's index, so this signal means that
            // something else, such as a clear, changed the stack. The run's macro then counts as
            // lost and is not closed.
            macroLost = true;
            stopRun(tr("the undo history was changed"));
        })};

    positionOnly = trackWidget->theRBPos->isChecked();
    searchRect = tracker->outerRect;
    patternRect = tracker->innerRect;

    const NvKernelObjectDataDescr* descr = kernelData->getDataDescriptor(object->rtti());
    const int paramCount = descr ? descr->paramCount : 0;
    // One list per parameter of the object, indexed like the keyframe vectors, so that each can
    // become a command of its own.
    QVector<QList<NvParamKeyframe>> lists(paramCount);
    ParamDescr posDescr;
    const int posIndex =
        descr && descr->getParamDescr(QStringLiteral("pos"), posDescr) ? int(posDescr.index) : -1;
    auto appendContourKeyframes = [&](const NvCVSequence& contour, qint64 frame) {
        const NvParamKeyframeVector vector = runTool->createKeyframesFromContour(object, contour, frame);
        // A contour yields at most one keyframe per parameter; entries without a value are left
        // out.
        for (int i = 0; i < paramCount && i < vector.size(); ++i) {
            if (!vector.at(i).isNull() && !vector.at(i).getValue().isNull())
                lists[i].append(vector.at(i));
        }
    };
    auto appendPosition = [&](qint64 frame) {
        if (posIndex >= 0 && posIndex < paramCount)
            lists[posIndex].append(NvParamKeyframe(frame, QPoint(centreOf(patternRect) + roiOrigin(kernelData))));
    };

    const qint64 startFrame = qint64(kernelData->currentFrame);
    if (!positionOnly) {
        appendContourKeyframes(theStartContour, startFrame);
        contourCentre = contourCentreOf(theStartContour);
    } else {
        patternImage = new NvImage(patternRect.width(), patternRect.height(), 1, nullptr);
        appendPosition(startFrame);
        // The start frame supplies both the first keyframe and the pattern. A pattern that reaches
        // outside the frame stays unfilled, and trackFrame then stops the run at its first frame.
        patternFilled = updatePattern(patternImage, patternRect);
    }
    running = true;
    stopReason.clear();
    macroLost = false;

    qint64 lastFrame = kernelData->mediaInfo.frameCount - 1;
    const int limit = trackWidget->theSBTrackFrames->value();
    // Start 100 with a limit of 5 ends at 105; a limit that reaches past the media's end has no
    // effect.
    if (trackWidget->theChBTrackOnly->isChecked() && startFrame + limit <= lastFrame)
        lastFrame = startFrame + limit;
    mediaWidth = kernelData->mediaInfo.size.width();
    mediaHeight = kernelData->mediaInfo.size.height();
    // At least 1, because isMultiple divides by both periods.
    const int patternPeriod = qMax(1, trackWidget->theSBUpdatePattern->value());
    const int keyframePeriod = qMax(1, trackWidget->theSBCreateNode->value());
    matchMethod = qBound(0, trackWidget->theCBMethod->currentIndex(), 2);

    if (!positionOnly)
        tracker->contourMode = true;
    if (trackerCanvas)
        delete outline;
    // The drawing goes but theStartContour stays, as it is the template that regionTrackFrame
    // searches for.
    outline = nullptr;
    trackWidget->thePBStartTracking->setEnabled(false);

    // The run processes events: whatever deletes the tool meanwhile (its window closing) leaves
    // the run only the undo stack, whose macro it closes.
    const QPointer<NvCvManipTracker> alive(this);
    const QPointer<QUndoStack> stack = undoStack;
    // To be asked after each processEvents and before a member is used; it relies on locals alone.
    auto toolGone = [&alive, &stack]() {
        if (alive)
            return false;
        if (stack)
            stack->endMacro();
        return true;
    };
    // Makes the frame changes and the resulting animation a single undo step.
    stack->beginMacro(tr("Path tracking"));
    qint64 frame = startFrame;
    int n = 0;
    while (frame < lastFrame && running) {
        ++frame;
        ++n;
        // Reset before the push, because push runs the command at once and the processed frame may
        // arrive before it returns.
        frameReady = false;
        waitElapsed = false;
        timer->start(kFrameWaitMs);
        stack->push(new CmdChangeFrame(frame));
        while (!frameReady && !waitElapsed && running) {
            // Sleeps until an event comes. The timer supplies one after 1000 ms, so a frame that
            // does not arrive cannot block the run for good.
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            if (toolGone())
                return;
        }
        timer->stop();
        if (waitElapsed)
            stopRun(tr("no processed frame came within %1 ms").arg(kFrameWaitMs));
        if (!running)
            break;
        if (NvCvTracker* item = liveTracker()) {
            item->setInnerRect(patternRect);
            item->setOuterRect(searchRect);
        }
        // Lets the moved rectangles be drawn. These events can delete the tool too, hence the
        // second check.
        QCoreApplication::processEvents();
        if (toolGone())
            return;
        // n counts frames from the start: with a pattern period of 2 and a keyframe period of 3,
        // the steps 2, 4 and 6 refresh the template and 3 and 6 get keyframes.
        if (isMultiple(n, patternPeriod)) {
            if (!positionOnly) {
                if (currentContour.empty) {
                    stopRun(tr("no contour in the search area"));
                    break;
                }
                theStartContour = currentContour;
            } else {
                updatePattern(patternImage, patternRect);
            }
        }
        if (isMultiple(n, keyframePeriod)) {
            if (positionOnly) {
                appendPosition(frame);
            } else {
                // createKeyframesFromContour receives the raw object pointer, so the object must
                // still exist; the position branch does without it.
                if (currentContour.empty || !objectExists()) {
                    stopRun(tr("no contour in the search area"));
                    break;
                }
                appendContourKeyframes(currentContour, frame);
            }
        }
        if (!positionOnly)
            contourCentre = contourCentreOf(currentContour);
    }

    // Must precede endMacro, which moves the stack's index and would otherwise set macroLost and
    // could record a false stop reason.
    for (const QMetaObject::Connection& connection : connections)
        disconnect(connection);
    if (NvCvTracker* item = liveTracker())
        item->contourMode = false;
    if (trackWidget)
        trackWidget->thePBStartTracking->setEnabled(true);

    // A run cut short still stores the keyframes gathered so far. If the object has gone, the
    // macro is closed without them, since an open macro would block undo.
    if (!macroLost && undoStack) {
        if (objectExists()) {
            if (!positionOnly) {
                // A contour can affect several parameters; each one with keyframes gets its own
                // command, and the animation is switched on once after them.
                for (int i = 0; i < paramCount; ++i) {
                    if (!lists.at(i).isEmpty())
                        pushOwn(new CmdUpdateAnimation(runType, runIndex, i, lists[i]));
                }
                pushOwn(new CmdSwitchAnimation(runType, runIndex, true));
            } else if (posIndex >= 0 && !lists.value(posIndex).isEmpty()) {
                pushOwn(new CmdUpdateAnimation(runType, runIndex, posIndex, lists[posIndex]));
                pushOwn(new CmdSwitchAnimation(runType, runIndex, true));
            }
        }
        undoStack->endMacro();
    }
    running = false;
    delete patternImage;
    patternImage = nullptr;
    patternFilled = false;
    theStartContour = NvCVSequence();
    // The reason is tested as well, because a run can also be stopped while it is on its last
    // frame.
    if (frame < lastFrame || !stopReason.isEmpty())
        tellWhyStopped(qint64(kernelData->currentFrame));
    // Attaches a fresh item where the object lies in the current frame; without a living object
    // this does nothing.
    createTracker(liveTrackedObject());
    delete timer;
}

QString NvCvManipTracker::beyondTolerance(double mismatch, int tolerance) const
{
    // The test used the unrounded value, so 5.04 against a tolerance of 5 is reported as 5.0.
    return tr("the best match differs by %1 %, more than the tolerance of %2 %")
        .arg(QString::number(mismatch, 'f', 1))
        .arg(tolerance);
}

// A run that ends before its last frame says so where the program shows its messages.
void NvCvManipTracker::tellWhyStopped(qint64 frame)
{
    const QString text = tr("Tracking stopped at frame %1: %2")
                             .arg(frame)
                             .arg(stopReason.isEmpty() ? tr("no processed frame") : stopReason);
    // The message needs a main window as the direct parent of the tracking window; with another
    // parent nothing is shown.
    auto* window = trackWidget ? qobject_cast<QMainWindow*>(trackWidget->parentWidget()) : nullptr;
    if (window)
        window->statusBar()->showMessage(text);
}
