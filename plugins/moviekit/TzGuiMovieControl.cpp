/*
 * Turns the strip's buttons, slider and counter into requests to the player, and turns the frames
 * the player reports back into the kernel's current image. A slot only asks for a move;
 * slotMovieStopped completes it by storing the image, moving the controls and announcing the
 * frame. kernelRequest and reentryGuard keep the user's moves, which go on the undo stack, apart
 * from moves the kernel asked for. setUndoStack must run before playing, since it fetches the
 * signal centre that slotPlay emits through.
 */
#include "TzGuiMovieControl.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsSimpleTextItem>
#include <QProgressDialog>
#include <QUndoStack>

#include "NvAppSettings.h"
#include "NvCanvasImage.h"
#include "NvFilterCommands.h"
#include "NvImage.h"
#include "NvMediaInfo.h"
#include "NvMovieGStreamer.h"
#include "NvPhotoEditor.h"
#include "NvPixelCore.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace
{
QIcon buttonIcon(const char* name)
{
    QIcon icon(QStringLiteral(":/%1.svg").arg(QLatin1String(name)));
    // The disabled state has a picture of its own: "Stop" uses :/Stop.svg and :/Stop_d.svg.
    icon.addFile(QStringLiteral(":/%1_d.svg").arg(QLatin1String(name)), QSize(), QIcon::Disabled);
    return icon;
}

// How long play waits for the player to stand on frame 0 before it gives up.
constexpr int kRewindWaitMs = 3000;
} // namespace

TzGuiMovieControl::TzGuiMovieControl(TzGuiMainWindow* mainWindow, QWidget* parent, const char* name,
                                     Qt::WindowFlags flags)
    : QWidget(parent, flags), mainWindow(mainWindow)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setupUi(this);
    // A strip: the canvas view beside it takes the height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFrameRange(0);

    NvPixelCore::getInstance(NvAppError::theLogCB);
    // Player and document are shared instances: whoever needs them first creates them, and the
    // panel only borrows them.
    if (!NvMovieGStreamer::theInstance)
        NvMovieGStreamer::theInstance = new NvMovieGStreamer;
    player = NvMovieGStreamer::theInstance;
    connect(player, &NvMovieGStreamer::signalMovieStopped, this, &TzGuiMovieControl::slotMovieStopped);

    if (!NvPhotoEditor::theInstance)
        NvPhotoEditor::theInstance = new NvPhotoEditor;
    canvas = NvPhotoEditor::theInstance->canvas;
    connect(canvas, &QGraphicsScene::sceneRectChanged, this, &TzGuiMovieControl::slotCanvasResized);

    connect(theTBPlay, &QToolButton::clicked, this, &TzGuiMovieControl::slotPlay);
    connect(theTBStop, &QToolButton::clicked, this, &TzGuiMovieControl::slotStop);
    connect(theTBStepFwd, &QToolButton::clicked, this, &TzGuiMovieControl::slotStepFwd);
    connect(theTBStepBack, &QToolButton::clicked, this, &TzGuiMovieControl::slotStepBack);
    connect(theTBStart, &QToolButton::clicked, this, &TzGuiMovieControl::slotGotoStart);
    connect(theTBEnd, &QToolButton::clicked, this, &TzGuiMovieControl::slotGotoEnd);
    connect(theSlFramePos, &QSlider::sliderPressed, this, &TzGuiMovieControl::slotFrameSliderPressed);
    connect(theSlFramePos, &QSlider::sliderMoved, this, &TzGuiMovieControl::slotFrameSliderMoved);
    // Keyboard and wheel steps change the value without a sliderMoved, so this signal is needed
    // too. It also fires on setValue, which is why the panel blocks signals when it moves the
    // slider itself.
    connect(theSlFramePos, &QSlider::valueChanged, this, &TzGuiMovieControl::slotFrameSliderMoved);
    connect(theSlFramePos, &QSlider::sliderReleased, this, &TzGuiMovieControl::slotFrameSliderReleased);
    // A typed number is one move, made when it is entered or the counter loses focus; the arrows
    // still move at once.
    theSbFrame->setKeyboardTracking(false);
    connect(theSbFrame, &QSpinBox::valueChanged, this, &TzGuiMovieControl::slotSbChangedFrame);
    connect(theTbTCode, &QToolButton::toggled, this, &TzGuiMovieControl::slotTbTCodeToggled);

    theTBStart->setIcon(buttonIcon("FFLeft"));
    theTBStepBack->setIcon(buttonIcon("StepLeft"));
    theTBStop->setIcon(buttonIcon("Stop"));
    theTBPlay->setIcon(buttonIcon("CPlay"));
    theTBStepFwd->setIcon(buttonIcon("StepRight"));
    theTBEnd->setIcon(buttonIcon("FFRight"));
}

// Second half of the setup: until it runs, no load, save or frame change from the signal centre
// reaches the panel. Call it once, because a second call would connect the slots again and each
// request would be answered twice.
void TzGuiMovieControl::setUndoStack(QUndoStack* stack)
{
    signalCenter = NvTZSignalCenter::getInstance();
    undoStack = stack;
    connect(signalCenter, &NvTZSignalCenter::signalGetLoadExtensions, this, &TzGuiMovieControl::slotGetLoadExtensions);
    connect(signalCenter, &NvTZSignalCenter::signalGetSaveExtensions, this, &TzGuiMovieControl::slotGetSaveExtensions);
    connect(signalCenter, &NvTZSignalCenter::signalGetExportExtensions, this,
            &TzGuiMovieControl::slotGetExportExtensions);
    connect(signalCenter, &NvTZSignalCenter::signalMediaLoadRequest, this, &TzGuiMovieControl::slotMediaLoadRequest);
    connect(signalCenter, &NvTZSignalCenter::signalMediaSaveRequest, this, &TzGuiMovieControl::slotMediaSaveRequest);
    connect(signalCenter, &NvTZSignalCenter::signalMediaExportRequest, this,
            &TzGuiMovieControl::slotMediaExportRequest);
    connect(signalCenter, &NvTZSignalCenter::signalNewMediaReady, this, &TzGuiMovieControl::slotNewMediaReadyInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalFrameChanged, this, &TzGuiMovieControl::slotFrameChangedInKernel);
    // A press on the canvas stops playing.
    connect(signalCenter, &NvTZSignalCenter::signalCanvasEditorPressed, this, &TzGuiMovieControl::slotStop);
    connect(signalCenter, &NvTZSignalCenter::signalProcessedFrameReady, this,
            &TzGuiMovieControl::slotProcessedFrameReadyInKernel);
}

void TzGuiMovieControl::setFrameRange(int last)
{
    // A new range may pull the controls' value into it; that is no request to move the player
    // (which, between movies, has nothing to move).
    const QSignalBlocker sliderBlock(theSlFramePos);
    const QSignalBlocker spinBlock(theSbFrame);
    theSlFramePos->setRange(0, last);
    theSbFrame->setRange(0, last);
}

void TzGuiMovieControl::slotPlay()
{
    if (!player->active)
        return;
    // Play on the last frame starts over: with 250 frames, this holds from frame 249 on.
    if (player->currentFrame >= player->mediaInfo->frameCount - 1) {
        if (player->goToStart() != 0)
            return;
        QElapsedTimer clock;
        clock.start();
        // The player handles its answers on this same thread, so the wait has to run events; a
        // plain sleep would never see frame 0. Other slots of the panel may run inside this loop.
        while (player->currentFrame != 0 && clock.elapsed() < kRewindWaitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (player->currentFrame != 0)
            return;
    }
    // Announced before the player starts, so listeners know of the playout before its first frame
    // arrives.
    Q_EMIT signalCenter->signalPlayoutStarted(qint64(NvTZKernelData::getInstance()->currentFrame));
    player->playFwd();
}

void TzGuiMovieControl::slotStop()
{
    player->stop();
}

void TzGuiMovieControl::slotStepFwd()
{
    player->stepFwd();
}

void TzGuiMovieControl::slotStepBack()
{
    player->stepBack();
}

void TzGuiMovieControl::slotGotoStart()
{
    player->goToStart();
}

void TzGuiMovieControl::slotGotoEnd()
{
    player->goToEnd();
}

void TzGuiMovieControl::slotFrameSliderPressed()
{
    // Played frames move the slider through updateVisualControls and would pull the handle away
    // from the user.
    slotStop();
}

// Nothing is left to do on release, because the moves before it already sent their frames to the
// player.
void TzGuiMovieControl::slotFrameSliderReleased()
{
}

void TzGuiMovieControl::slotFrameSliderMoved(int value)
{
    player->goToFrame(value);
}

void TzGuiMovieControl::slotSbChangedFrame(int value)
{
    player->goToFrame(value);
}

void TzGuiMovieControl::slotTbTCodeToggled(bool on)
{
    // The texts are null between movies, also when resetMovie unchecks the button after deleting
    // them.
    for (QGraphicsSimpleTextItem* text : {whiteTimecode, blackTimecode}) {
        if (text)
            text->setVisible(on);
    }
    canvas->update();
}

// Played frames and stops both arrive here. An answer to the kernel adds no undo entry, a played
// frame adds none either, and a stop the user caused adds one. The panel owns anImage and passes
// it to setFrame, which frees it.
void TzGuiMovieControl::slotMovieStopped(qint64 aFrame, bool aPlayout, NvImage* anImage)
{
    NvTZSignalCenter* centre = NvTZSignalCenter::getInstance();
    // In this preview style the controls stay put here and move in
    // slotProcessedFrameReadyInKernel, once the processed frame is announced.
    const bool followsProcessed = NvTZKernelData::getInstance()->previewStyle == PreviewStyle(1);
    if (kernelRequest) {
        // Cleared before the signals go out, so that a frame change made by a listener can set it
        // again for the next answer.
        kernelRequest = false;
        setFrame(aFrame, anImage);
        // The counter shows the frame shown, also when undo, redo or a tracking run moved it.
        if (!followsProcessed)
            updateVisualControls(int(aFrame));
        Q_EMIT centre->signalFrameArrived(aFrame);
        Q_EMIT centre->signalFrameReadyStop(aFrame);
        return;
    }
    if (!aPlayout && undoStack) {
        // Pushing a command runs its redo at once. Under the guard, a frame change announced from
        // there is ignored instead of sending the player to the frame it already stands on.
        reentryGuard = true;
        undoStack->push(new CmdChangeFrame(aFrame));
        reentryGuard = false;
    }
    setFrame(aFrame, anImage);
    if (!followsProcessed)
        updateVisualControls(int(aFrame));
    Q_EMIT centre->signalFrameArrived(aFrame);
    if (aPlayout)
        Q_EMIT centre->signalFrameReadyPlayout(aFrame);
    else
        Q_EMIT centre->signalFrameReadyStop(aFrame);
}

// Writes into the kernel's existing image object instead of replacing it, and frees `image` on
// every path.
void TzGuiMovieControl::setFrame(qint64 frame, NvImage* image)
{
    NvTZKernelData* kernelData = NvTZKernelData::getInstance();
    if (!kernelData->image)
        kernelData->setImage(new NvImage);
    NvImage* target = kernelData->image;
    // At this depth the frame is fetched from the player by its number; the image handed in is not
    // used, only freed.
    if (player->mediaInfo && player->mediaInfo->bitDepth == 8) {
        player->getImageFrame(frame, target);
        delete image;
        return;
    }
    // Without an image, the frame the player currently holds is taken, whatever `frame` says.
    if (!image) {
        player->getCurrentImageFrame(target);
        return;
    }
    if (image->channels != target->channels)
        image->convertToRGB();
    // Noted before the assignment below, which may overwrite the target's region.
    const QRect kept(target->roi.x, target->roi.y, target->roi.width, target->roi.height);
    *target = *image;
    delete image;
    // The region of interest stays, as far as it lies on the new frame.
    const QRect region = kept.intersected(QRect(0, 0, target->width, target->height));
    // A 200 x 200 region at (600, 400) is cut to 40 x 80 on a 640 x 480 frame. One that lies
    // wholly outside, or was empty, becomes the whole frame.
    target->setQRoi(region.isEmpty() ? QRect(0, 0, target->width, target->height) : region);
}

void TzGuiMovieControl::slotFrameChangedInKernel(qint64 aFrame)
{
    if (reentryGuard)
        return;
    // Set before the move, so that even an answer arriving during goToFrame counts as the kernel's
    // and is not recorded for undo.
    kernelRequest = true;
    player->goToFrame(aFrame);
}

void TzGuiMovieControl::slotNewMediaReadyInKernel(const NvMediaInfo& info, bool& cleanedUp)
{
    // slotMediaLoadRequest emits this signal with the guard set; without the check, the panel
    // would close the movie it has just loaded.
    if (reentryGuard)
        return;
    // cleanedUp is only ever raised, never lowered, so a value set by another listener survives.
    if (player->active) {
        resetMovie();
        cleanedUp = true;
    }
    // The same range as in isMovieCurrent: the strip is usable only while the current medium is a
    // movie.
    setEnabled(info.formatCode >= 50 && info.formatCode <= 99);
}

void TzGuiMovieControl::slotProcessedFrameReadyInKernel(qint64 aFrame)
{
    if (reentryGuard)
        return;
    if (NvTZKernelData::getInstance()->previewStyle == PreviewStyle(1))
        updateVisualControls(int(aFrame));
}

void TzGuiMovieControl::updateVisualControls(int frame)
{
    // Unblocked, setValue would come back through the slider and counter slots as a new goToFrame.
    const QSignalBlocker sliderBlock(theSlFramePos);
    const QSignalBlocker spinBlock(theSbFrame);
    theSlFramePos->setValue(frame);
    theSbFrame->setValue(frame);
    if (!whiteTimecode || !blackTimecode)
        return;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int frames = 0;
    calculateTimecode(frame, hours, minutes, seconds, frames);
    const QString text = QString::asprintf("%02u:%02u:%02u:%02u", unsigned(hours), unsigned(minutes),
                                           unsigned(seconds), unsigned(frames));
    whiteTimecode->setText(text);
    blackTimecode->setText(text);
    // The new text may have another width, and its place is reckoned from the right edge.
    slotCanvasResized();
}

// Takes off whole hours, minutes and seconds in turn, cutting off fractions. At 25 frames a
// second, frame 93784 gives 1 hour (rest 3784), 2 minutes (rest 784), 31 seconds and 9 frames:
// 01:02:31:09.
void TzGuiMovieControl::calculateTimecode(int frame, int& hours, int& minutes, int& seconds, int& frames)
{
    const double fps = player->mediaInfo ? player->mediaInfo->fps : 0.0;
    // No movie or no known rate gives zeros and avoids dividing by zero.
    if (fps <= 0.0) {
        hours = minutes = seconds = frames = 0;
        return;
    }
    hours = int(frame / (3600.0 * fps));
    int rest = int(frame - hours * fps * 3600.0);
    minutes = int(rest / (60.0 * fps));
    rest = int(rest - minutes * fps * 60.0);
    seconds = int(rest / fps);
    frames = int(rest - seconds * fps);
}

// Closes the movie and brings the strip back to its empty state. The text pointers must be nulled:
// updateVisualControls and slotCanvasResized test them, and activateLoadedMovie makes new texts
// only where they are null.
void TzGuiMovieControl::resetMovie()
{
    if (player->active)
        player->deactivateMovie();
    delete whiteTimecode;
    delete blackTimecode;
    whiteTimecode = nullptr;
    blackTimecode = nullptr;
    setFrameRange(0);
    theTbTCode->setChecked(false);
}

// Expects that setMovieFile has already succeeded; after an error or without a media description
// it changes nothing.
void TzGuiMovieControl::activateLoadedMovie()
{
    const NvMediaInfo* media = player->mediaInfo;
    if (player->getErrorObj().code != 0 || !media)
        return;
    QFont font(QStringLiteral("Courier"), 16);
    font.setBold(true);
    // Two copies set one pixel apart, black over white, keep the timecode readable on dark and
    // bright frames alike.
    const std::pair<QGraphicsSimpleTextItem**, Qt::GlobalColor> texts[] = {{&whiteTimecode, Qt::white},
                                                                          {&blackTimecode, Qt::black}};
    for (const auto& [text, colour] : texts) {
        if (*text)
            continue;
        *text = new QGraphicsSimpleTextItem;
        (*text)->setFont(font);
        (*text)->setBrush(colour);
        (*text)->setZValue(colour == Qt::white ? 1000 : 1001);
        (*text)->setVisible(false);
        canvas->addItem(*text);
    }
    // Comes after the texts exist, because a changed scene size runs slotCanvasResized, which
    // places them.
    canvas->setSceneRect(0, 0, media->size.width(), media->size.height());
    player->activateMovie();
    getAppSettings();
    if (NvAppSettings::theDebugMessages)
        NvAppError::logError(QStringLiteral("Clip activated: ") + player->moviePath);
    // Frames count from 0: 250 frames give the range 0 to 249.
    setFrameRange(int(player->mediaInfo->frameCount - 1));
}

void TzGuiMovieControl::placeTimecode(QGraphicsSimpleTextItem* text, qreal right, qreal bottom)
{
    const QRectF box = text->boundingRect();
    text->setPos(right - box.width(), bottom - box.height());
}

void TzGuiMovieControl::slotCanvasResized()
{
    if (!whiteTimecode || !blackTimecode)
        return;
    const QRectF area = canvas->sceneRect();
    // On a 1920 x 1080 scene the white text ends at (1910, 1070) and the black one at (1911,
    // 1071); a white box of 200 x 30 therefore starts at (1710, 1040).
    placeTimecode(whiteTimecode, area.width() - 10, area.height() - 10);
    placeTimecode(blackTimecode, area.width() - 9, area.height() - 9);
    canvas->update();
}

void TzGuiMovieControl::slotDelayTimeout()
{
    // endProgress nulls the pointer, so there may be no dialog left to show.
    if (progressDialog)
        progressDialog->show();
}

// Swallows the close event of an object this panel filters: returning true ends its delivery, so
// the window stays open. Other events take the normal way.
bool TzGuiMovieControl::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close)
        return true;
    return QWidget::eventFilter(watched, event);
}
