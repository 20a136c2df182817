// The camera control panel: taking pictures, recording and live preview.

#include "TzGuiDeviceControler.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QRect>
#include <QStatusBar>

#include <climits>
#include <limits>
#include <memory>
#include <utility>

#include "NvAppError.h"
#include "NvAppSettings.h"
#include "NvCvEditor.h"
#include "NvDeviceEvents.h"
#include "NvImage.h"
#include "NvImageFilterPipe.h"
#include "NvMediaInfo.h"
#include "NvPhotoDevice.h"
#include "NvPhotoEditor.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace {

// Still-camera frames are brought to exactly this size with the aspect ratio ignored, so a 640x360
// frame is shown slightly stretched.
const QSize kPreviewSize(320, 240);
// Means that no resolution change is pending. putCameraFrame requires all four numbers to be
// non-negative, so this pair never leads to an announcement.
const QSize kNoResolution(-1, -1);
const int kLoggedPreviewBytes = 20;

// The first bytes of a preview buffer as text, up to the first zero byte, for the log: never
// more than the buffer holds, and nothing that could garble a log line.
QString printableStart(const TransferData& data)
{
    // The size field doubles as a type tag. Sizes up to Q_IMAGE give an empty text here, so that a
    // QImage object's own memory is not read as picture bytes.
    if (!data.data || data.size <= TransferData::Q_IMAGE)
        return QString();
    const auto* bytes = static_cast<const unsigned char*>(data.data);
    const unsigned int count = qMin<unsigned int>(data.size, kLoggedPreviewBytes);
    QString text;
    for (unsigned int i = 0; i < count && bytes[i] != 0; ++i) {
        // The backslash is escaped too, which keeps the text unambiguous: a line feed becomes \x0a
        // and a backslash \x5c.
        if (bytes[i] >= 0x20 && bytes[i] < 0x7f && bytes[i] != '\\')
            text += QLatin1Char(char(bytes[i]));
        else
            text += QStringLiteral("\\x%1").arg(bytes[i], 2, 16, QLatin1Char('0'));
    }
    return text;
}

// A view of an image object's pixels, valid while the object lives; null for other records.
QImage imageOfRecord(const TransferData& data)
{
    if (!data.data)
        return QImage();
    // This copy shares its pixels with the record's QImage, so no pixel data is duplicated.
    if (data.size == TransferData::Q_IMAGE)
        return *static_cast<const QImage*>(data.data);
    // Here size is a real byte count and the buffer holds an encoded picture, whose format Qt
    // detects from the content. An unreadable buffer gives a null image. The count is capped
    // because it is passed as an int.
    if (data.size != TransferData::NV_IMAGE)
        return QImage::fromData(static_cast<const uchar*>(data.data), int(qMin<unsigned int>(data.size, INT_MAX)));
    const auto* image = static_cast<const NvImage*>(data.data);
    if (!image->data)
        return QImage();
    // The channel count alone picks the format. Four channels are read as RGB32, which ignores the
    // fourth byte; a count such as 2 has no matching format and ends in a null image.
    const QImage::Format format = image->channels == 1   ? QImage::Format_Grayscale8
                                  : image->channels == 3 ? QImage::Format_BGR888
                                  : image->channels == 4 ? QImage::Format_RGB32
                                                         : QImage::Format_Invalid;
    if (format == QImage::Format_Invalid)
        return QImage();
    // This constructor wraps the pixels without copying them, and step lets rows carry padding.
    // The result must not outlive the record.
    return QImage(image->data, image->width, image->height, image->step, format);
}

} // namespace

QIcon TzGuiDeviceControler::recordIcon(const QString& normal)
{
    QIcon icon;
    icon.addFile(normal, QSize(), QIcon::Normal);
    icon.addFile(QStringLiteral(":/Record_d.svg"), QSize(), QIcon::Disabled);
    return icon;
}

namespace {

void setMainWindowTitle(const QString& title)
{
    // The panel finds the main window by type, so every top-level QMainWindow gets the title.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(widget))
            widget->setWindowTitle(title);
}

} // namespace

void TzGuiDeviceControler::setStatus(const QString& text)
{
    if (theMainStatusBar)
        theMainStatusBar->showMessage(text);
}

void TzGuiDeviceControler::setProgress(int value)
{
    if (theProgressBar)
        theProgressBar->setValue(value);
}

// The button has two roles. With a video device and the AVI box checked it starts and then stops a
// recording; otherwise it takes one picture, whose result ends in slotTransferComplete, on failure
// too.
void TzGuiDeviceControler::slotTakePicture()
{
    if (!theDevice)
        return;
    const bool video = theDevice->isVideoDevice();
    if (video && theChBAviCapture->isChecked()) {
        if (!theDevice->isRecording()) {
            // The icon changes only once the device has accepted the start; a refused start leaves
            // the button as it was.
            if (theDevice->startVideoRecording()) {
                theRecordIcon = recordIcon(QStringLiteral(":/Record_a.svg"));
                theTbCaptureVideo->setIcon(theRecordIcon);
            }
        } else {
            // Stopping live video is what ends a recording: endLiveVideo then loads the file into
            // the document. The play button is unchecked with its signals blocked, because the
            // stop it would announce has already been carried out.
            slotLiveVideoToggled(false);
            const bool blocked = theTbPlay->blockSignals(true);
            theTbPlay->setChecked(false);
            theTbPlay->blockSignals(blocked);
        }
        return;
    }

    // One shot at a time: the camera is still busy with the last one.
    if (theCaptureRunning)
        return;
    if (!NvTZKernelData::getInstance()->saved) {
        QMessageBox box(QMessageBox::Warning, tr("Warning"), tr("Current image hasn't been saved. Capture new anyway?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        // The message box runs its own event loop. Meanwhile the camera can disappear or another
        // shot can begin, so both are tested again after the answer.
        if (box.exec() != QMessageBox::Yes || !theDevice || theCaptureRunning)
            return;
    }

    // Override cursors stack, so each one set needs exactly one restore. theCaptureRunning records
    // that this one is up, and finishCapture takes both back together.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    theCaptureRunning = true;
    // A still camera's live view stops for the shot. theRbLive stays checked, which is how
    // finishCapture knows to start the view again.
    if (theRbLive->isChecked() && !video)
        slotLiveVideoToggled(false);
    setStatus(tr("Shutter release..."));
    if (video)
        theTbPlay->setChecked(false);
    // The pointer is tested again because the steps above can run other slots. A failed start
    // takes the same way out as a failed transfer, so the cursor, flag and progress bar are reset
    // there.
    if (!theDevice || !theDevice->takePicture(theChBStore->isChecked()))
        slotTransferComplete(nullptr, true);
}

void TzGuiDeviceControler::slotShutterReleaseReady()
{
    setProgress(30);
}

void TzGuiDeviceControler::slotTransferProgress(int aProgress)
{
    setStatus(tr("Image transfer..."));
    // Maps 0 to 100 percent of the transfer onto 30 to 70 of the bar: 50 percent gives 50 * 0.4 +
    // 30 = 50. The part below belongs to the shutter release, the part above to decoding.
    setProgress(int(aProgress * 0.4 + 30));
}

void TzGuiDeviceControler::slotTransferComplete(NvImage* anImage, bool aFormatKnown)
{
    // Only on this path does the image go to the editor; on the other paths it is deleted here.
    // aFormatKnown also chooses the message: a null image with true reports a read failure, false
    // reports a decoding failure.
    if (anImage && aFormatKnown && thePhotoEditor) {
        setStatus(tr("Image decode..."));
        // The camera's zoom is divided by ten, so a value of 25 is passed on as 2.5. Without a
        // camera the factor is 1.0.
        const double zoom = theDevice ? theDevice->getZoom() / 10.0 : 1.0;
        const QString name = tr("Captured from ") + (theDevice ? theDevice->theName : QString());
        thePhotoEditor->setCapturedPhoto(anImage, zoom, name);
        setProgress(90);
        setProgress(100);
        finishCapture();
        return;
    }
    delete anImage;
    // The box comes after the reset, so that it is not shown under a wait cursor.
    finishCapture();
    if (aFormatKnown)
        warn(tr("Take picture failed"), tr("Take picture failed. Cannot read image."));
    else
        warn(tr("Decode failed"), tr("Image format unsupported. Cannot decode image."));
}

void TzGuiDeviceControler::finishCapture()
{
    if (theDevice && !theDevice->isVideoDevice() && theRbLive->isChecked())
        slotLiveVideoToggled(true);
    // The flag keeps the restore paired with the cursor set in slotTakePicture. A call without a
    // running shot leaves the cursor stack alone.
    if (theCaptureRunning) {
        theCaptureRunning = false;
        QApplication::restoreOverrideCursor();
    }
    if (theMainStatusBar)
        theMainStatusBar->clearMessage();
    if (theProgressBar)
        theProgressBar->reset();
}

// A still camera only has its own preview switched. A video device overwrites the document's
// image, so the rest of this method saves that image at the start and leaves putting it back to
// endLiveVideo.
void TzGuiDeviceControler::slotLiveVideoToggled(bool aToggled)
{
    if (!theDevice)
        return;
    if (!theDevice->isVideoDevice()) {
        theDevice->setLiveVideo(aToggled, this, theCvEditor);
        theLiveOn = aToggled;
        if (!aToggled)
            deletePreviewSprite();
        thePreviewCanvas->update();
        return;
    }

    if (aToggled) {
        theTbPause->setEnabled(true);
        theTbCaptureVideo->setEnabled(true);
        theChBAviCapture->setEnabled(false);
        theFrameRate.start();
        // The copy is needed because putFrameIntoDocument writes camera frames into the document's
        // existing image object. An empty document leaves nothing to restore.
        const NvImage* current = NvTZKernelData::getInstance()->image;
        theImageBeforeLive.reset(current ? new NvImage(*current) : nullptr);
    } else {
        // A paused camera is resumed before it stops.
        theTbPause->setChecked(false);
        theTbPause->setEnabled(false);
        theTbCaptureVideo->setEnabled(false);
        theChBAviCapture->setEnabled(true);
        // Unchecking the pause button can run other slots, so the guarded pointer is tested once
        // more before it is used.
        if (!theDevice)
            return;
    }
    // Asked before live video is switched, because stopping can end the recording and with it the
    // answer endLiveVideo needs.
    const bool wasRecording = theDevice->isRecording();
    theWaitingFrame.reset();
    theDevice->setLiveVideo(aToggled, this, theCvEditor);
    theLiveOn = aToggled;
    theFrameWaiting = false;
    if (aToggled) {
        const QSize cameraSize = theDevice->getImageSize();
        // Only notes the change. With a 1600x1200 document and a 640x480 camera, putCameraFrame
        // announces 1600x1200 to 640x480 once a frame of the new size is in the document. Equal
        // sizes leave nothing to announce.
        if (theImageBeforeLive && QSize(theImageBeforeLive->width, theImageBeforeLive->height) != cameraSize) {
            theOldRes = QSize(theImageBeforeLive->width, theImageBeforeLive->height);
            theNewRes = cameraSize;
        }
        return;
    }
    endLiveVideo(wasRecording, theDevice->getImageSize());
}

void TzGuiDeviceControler::endLiveVideo(bool wasRecording, const QSize& cameraSize)
{
    // Cleared first, so that frames still in the event queue and late reports from the pipe are
    // ignored while the document is being changed below.
    theLiveOn = false;
    theWaitingFrame.reset();
    theFrameWaiting = false;
    if (theChBAviCapture->isChecked()) {
        theRecordIcon = recordIcon(QStringLiteral(":/Record.svg"));
        theTbCaptureVideo->setIcon(theRecordIcon);
    }
    theChBAviCapture->setChecked(false);
    // The order matters: a successful load empties theImageBeforeLive, so the next step does not
    // put the old image over the recording. After a failed load the old image is still there and
    // comes back.
    const bool loaded = wasRecording && loadRecording();
    if (theImageBeforeLive)
        restoreImageBeforeLive(cameraSize);
    if (theCvEditor) {
        theCvEditor->getCanvas()->update();
        if (theMainStatusBar)
            theMainStatusBar->clearMessage();
    }
    thePreviewCanvas->update();
    // Comes last, so that the earlier image is already back when the text says it is shown.
    if (wasRecording && !loaded)
        warn(tr("Recording failed"),
             tr("The recorded file '%1' could not be loaded.\nThe image from before live "
                "video is shown again.")
                 .arg(QDir::toNativeSeparators(QFileInfo(theLeCapFile->text()).absoluteFilePath())));
}

bool TzGuiDeviceControler::loadRecording()
{
    const QFileInfo file(theLeCapFile->text());
    NvTZSignalCenter* center = NvTZSignalCenter::getInstance();
    // While connected, a new-media signal sent during the load would reach this panel's own slot,
    // which discards the saved image and stops live video again. That image is still needed if the
    // load fails. The connection is restored before the result is examined, so both ways out have
    // it.
    disconnect(center, &NvTZSignalCenter::signalNewMediaReady, this, &TzGuiDeviceControler::slotNewMediaReadyInKernel);
    bool handled = false;
    NvAppError error;
    // The receiver answers through the two references during the emit. If nobody takes the
    // request, handled stays false and counts as a failure.
    Q_EMIT center->signalMediaLoadRequest(file.absoluteFilePath(), true, handled, error);
    connect(center, &NvTZSignalCenter::signalNewMediaReady, this, &TzGuiDeviceControler::slotNewMediaReadyInKernel);
    if (!handled || error.isError()) {
        NvAppError::logError(QStringLiteral("Recording not loaded: ") + file.absoluteFilePath() +
                             (error.isError() ? QStringLiteral(" ") + error.errMsg(true, true) : QString()));
        return false;
    }
    setMainWindowTitle(QStringLiteral("Vantorel [") + file.fileName() + QLatin1Char(']'));
    theImageBeforeLive.reset();
    // Moves on to the next name, so that the following recording does not target the file just
    // loaded.
    updateCaptureFileName();
    return true;
}

void TzGuiDeviceControler::restoreImageBeforeLive(const QSize& cameraSize)
{
    // Read before release() empties the member; after that the kernel data holds the image.
    const QSize restored(theImageBeforeLive->width, theImageBeforeLive->height);
    NvTZKernelData::getInstance()->setImage(theImageBeforeLive.release());
    NvTZSignalCenter* center = NvTZSignalCenter::getInstance();
    Q_EMIT center->signalFrameReadyStop(0);
    // The reverse of the announcement made when live video began: from the camera's size back to
    // the document's, for instance 640x480 to 1600x1200.
    Q_EMIT center->signalCurrentResChangedByCamera(cameraSize, restored);
}

void TzGuiDeviceControler::dropLostDevice()
{
    // Does nothing while the active camera still exists; the guarded pointer turning null is the
    // sign of the loss.
    if (theDevice)
        return;
    if (theCaptureRunning)
        finishCapture();
    if (!theLiveOn)
        return;
    deletePreviewSprite();
    // The last frame has the size the camera sent.
    const NvImage* current = NvTZKernelData::getInstance()->image;
    // No recording is loaded on this path. Without a document image the camera size passed on is
    // an invalid QSize.
    endLiveVideo(false, current ? QSize(current->width, current->height) : QSize());
}

void TzGuiDeviceControler::slotPauseToggled(bool aToggled)
{
    if (!theDevice || !theDevice->isVideoDevice())
        return;
    // When the device refuses, the button returns to its former state with signals blocked, so
    // that the correction is not sent to the device as another request.
    if (!theDevice->holdLiveVideo(aToggled)) {
        const bool blocked = theTbPause->blockSignals(true);
        theTbPause->setChecked(!aToggled);
        theTbPause->blockSignals(blocked);
        return;
    }
    // While the AVI box is checked, these controls stay as slotAviCaptureToggled left them;
    // resuming must not unlock them.
    if (!theChBAviCapture->isChecked()) {
        thePbFilterProp->setEnabled(!aToggled);
        thePbOutputProp->setEnabled(!aToggled);
        theCbVideoRes->setEnabled(!aToggled);
    }
    if (!aToggled)
        return;
    // The newest frame becomes the still one.
    if (const std::unique_ptr<PreviewReadyEvent> frame = std::move(theWaitingFrame))
        putCameraFrame(frame.get());
    // The stop signal below presents whatever frame the document holds. A flag left set would make
    // slotProcessedFrameReadyInKernel play that frame out again after the pause.
    theFrameWaiting = false;
    Q_EMIT NvTZSignalCenter::getInstance()->signalFrameReadyStop(0);
}

void TzGuiDeviceControler::slotAviCaptureToggled(bool aToggled)
{
    if (!theDevice)
        return;
    if (aToggled) {
        const QString name = theLeCapFile->text();
        const QFileInfo file(name);
        bool accepted = true;
        if (name.isEmpty()) {
            warn(tr("Invalid file"), tr("Invalid AVI file name."));
            accepted = false;
        } else if (file.exists()) {
            const QString open = NvTZKernelData::getInstance()->mediaInfo.filePath;
            // Absolute paths are compared, so a relative and a full spelling of the same file
            // match.
            if (!open.isEmpty() && QFileInfo(open).absoluteFilePath() == file.absoluteFilePath()) {
                warn(tr("File exists"), tr("The destination capture file exists and is currently open.\nCannot record "
                                           "to an open file. Select another capture file."));
                accepted = false;
            } else {
                QMessageBox box(QMessageBox::Warning, tr("File exists"),
                                tr("The capture file already exists. Overwrite?"), QMessageBox::Yes | QMessageBox::No,
                                this);
                box.setDefaultButton(QMessageBox::No);
                box.setEscapeButton(QMessageBox::No);
                accepted = box.exec() == QMessageBox::Yes;
            }
        }
        // A refused name, a declined overwrite and a camera lost while a box was open all end
        // here. The box is unchecked without a signal, so this slot does not run again for it.
        if (!accepted || !theDevice) {
            const bool blocked = theChBAviCapture->blockSignals(true);
            theChBAviCapture->setChecked(false);
            theChBAviCapture->blockSignals(blocked);
            theGbCapSettings->setEnabled(true);
            return;
        }
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    theTbCaptureVideo->setIcon(theRecordIcon);
    const bool aviOff = !theChBAviCapture->isChecked();
    theGbCapSettings->setEnabled(aviOff);
    thePbOutputProp->setEnabled(aviOff);
    theCbVideoRes->setEnabled(aviOff);
    QApplication::restoreOverrideCursor();
}

void TzGuiDeviceControler::slotAviFileSelect()
{
    const QString answer = QFileDialog::getSaveFileName(this, tr("Select capture file"), NvAppSettings::theLastAviFile,
                                                        QStringLiteral("*.avi"));
    if (answer.isEmpty())
        return;
    QString file = QDir::toNativeSeparators(answer);
    // Only a name without any suffix is completed: "clip" becomes "clip.avi", while "clip.mov"
    // stays as typed.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".avi");
    theLeCapFile->setText(file);
    NvAppSettings::theLastAviFile = file;
}

QString TzGuiDeviceControler::nextCaptureFileName(const QString& path)
{
    const QFileInfo file(path);
    const QString base = file.completeBaseName();
    // Only ASCII digits count: other number characters do not read as a decimal number.
    qsizetype digits = 0;
    // Counts digits from the end of the name. For "take09" it stops at "e" with two digits, the
    // number reads as 9 and the result is "take10.avi"; "clip" has none and becomes "clip1.avi".
    while (digits < base.size()) {
        const QChar c = base.at(base.size() - 1 - digits);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        ++digits;
    }
    bool read = false;
    const quint64 number = digits > 0 ? QStringView(base).right(digits).toULongLong(&read) : 0;
    QString next;
    // A digit run too long for 64 bits fails to read, and the largest 64-bit value cannot be
    // raised without wrapping to 0. Both keep their digits and get a "1" appended.
    if (read && number < std::numeric_limits<quint64>::max())
        next = base.left(base.size() - digits) + QString::number(number + 1);
    else
        next = base + QLatin1Char('1');
    return file.absolutePath() + QLatin1Char('/') + next + QStringLiteral(".avi");
}

void TzGuiDeviceControler::updateCaptureFileName()
{
    const QString next = nextCaptureFileName(theLeCapFile->text());
    theLeCapFile->setText(next);
    NvAppSettings::theLastAviFile = next;
}

void TzGuiDeviceControler::slotFilterPropClicked()
{
    if (theDevice && !theDevice->execFilterPropertyDialog(this))
        warn(tr("Filter settings failed"), tr("The device does not provide filter settings."));
}

void TzGuiDeviceControler::slotCrossbPropClicked()
{
    if (theDevice && !theDevice->execCrossbarPropertyDialog(this))
        warn(tr("Input settings failed"), tr("The device does not provide input settings."));
}

void TzGuiDeviceControler::slotNewMediaReadyInKernel(const NvMediaInfo&, bool&)
{
    if (!theDevice || !theDevice->isVideoDevice())
        return;
    // The new document replaces whatever was current: the image from before live video is not
    // put back over it.
    theImageBeforeLive.reset();
    slotLiveVideoToggled(false);
    // Live video is already off at this point, so the button only has to follow, without emitting
    // a toggle.
    const bool blocked = theTbPlay->blockSignals(true);
    theTbPlay->setChecked(false);
    theTbPlay->blockSignals(blocked);
}

void TzGuiDeviceControler::customEvent(QEvent* event)
{
    if (int(event->type()) != PREVIEW_READY_EVENT) {
        QWidget::customEvent(event);
        return;
    }
    // A frame not shown is left to the event, which frees it with its record.
    auto* preview = static_cast<PreviewReadyEvent*>(event);
    // Frames can arrive late, since they are posted from driver threads: after live video was
    // switched off, after the camera was lost, or while an earlier frame is still being handled
    // further up the call stack.
    if (!theDevice || !theLiveOn || theHandlingFrame || !preview->transferData)
        return;
    theHandlingFrame = true;
    // Showing a frame can run code that deletes the camera or selects another. This guarded copy
    // makes sure the processing mark is taken from the same device that received it, and only if
    // it still exists.
    const QPointer<NvPhotoDevice> device = theDevice;
    device->setPreviewIsProcessing(true);
    if (device->isVideoDevice())
        previewFromMovieCamera(preview);
    else
        previewFromStillCamera(preview);
    if (device)
        device->setPreviewIsProcessing(false);
    theHandlingFrame = false;
}

void TzGuiDeviceControler::previewFromStillCamera(PreviewReadyEvent* event)
{
    const TransferData& data = *event->transferData;
    QImage image = imageOfRecord(data);
    // An unreadable frame is logged and the null image still goes on, which blanks the preview
    // instead of leaving an old picture standing.
    if (image.isNull())
        NvAppError::logError(QStringLiteral("Preview buffer error. Starting with: ") + printableStart(data));
    else if (image.size() != kPreviewSize)
        image = image.scaled(kPreviewSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QPixmap pixmap = QPixmap::fromImage(image);
    if (!thePreviewSprite) {
        // The item is created with the first frame and reused afterwards. The low Z value keeps
        // the video beneath items with higher values.
        thePreviewSprite = thePreviewCanvas->addPixmap(pixmap);
        thePreviewSprite->setZValue(-100);
    } else {
        thePreviewSprite->setPixmap(pixmap);
    }
    thePreviewCanvas->update();
}

void TzGuiDeviceControler::showFrameRate(float driverRate)
{
    // A negative rate means the driver supplies none; the panel then counts the frames itself.
    if (driverRate >= 0.0f) {
        setStatus(QStringLiteral("FPS: ") + QString::number(driverRate, 'f', 2));
        return;
    }
    setStatus(QStringLiteral("FPS: ") + QString::number(theFrameRate.addFrame()));
}

bool TzGuiDeviceControler::putFrameIntoDocument(PreviewReadyEvent* event)
{
    const TransferData& data = *event->transferData;
    if (!data.data)
        return false;
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    NvImage* current = kernel->image;
    // An empty document gets a new image, which is handed to the kernel data only after the frame
    // was put in successfully; otherwise it is freed here. An existing image is overwritten in
    // place.
    std::unique_ptr<NvImage> first(current ? nullptr : new NvImage);
    NvImage& target = current ? *current : *first;
    bool put = false;
    if (data.size == TransferData::NV_IMAGE) {
        const auto* frame = static_cast<const NvImage*>(data.data);
        if (frame->data) {
            // The current view's region stays on the new frame, as far as it lies inside it.
            const QRect region(target.roi.x, target.roi.y, target.roi.width, target.roi.height);
            const bool keepRegion = target.data && region != QRect(0, 0, target.width, target.height);
            target = *frame;
            const QRect kept = region.intersected(QRect(0, 0, target.width, target.height));
            if (keepRegion && !kept.isEmpty())
                target.roi = {kept.x(), kept.y(), kept.width(), kept.height()};
            put = target.data != nullptr;
        }
    } else if (data.size == TransferData::Q_IMAGE) {
        put = TransferData::copyQImage(*static_cast<const QImage*>(data.data), target);
    } else {
        // A raw buffer does not state its own dimensions, so they come from the event.
        put = data.copyRawFrame(event->width, event->height, target);
    }
    if (put && first)
        kernel->setImage(first.release());
    return put;
}

void TzGuiDeviceControler::previewFromMovieCamera(PreviewReadyEvent* event)
{
    showFrameRate(event->fps);
    // Only a record the event owns can be taken out of it and kept. Exchanging the pointer for
    // null stops the event from freeing the record, and the assignment below drops any older
    // waiting frame.
    if (event->ownsData && NvTZKernelData::getInstance()->filterPipe->framesInProgress() > 0) {
        auto waiting = std::make_unique<PreviewReadyEvent>(std::exchange(event->transferData, nullptr), true);
        waiting->width = event->width;
        waiting->height = event->height;
        waiting->fps = event->fps;
        theWaitingFrame = std::move(waiting);
        return;
    }
    // The current frame is newer than a waiting one. Kept, the older frame would later be written
    // over it by slotProcessedFrameReadyInKernel.
    theWaitingFrame.reset();
    if (putCameraFrame(event))
        playFrameOut();
}

bool TzGuiDeviceControler::putCameraFrame(PreviewReadyEvent* event)
{
    if (!putFrameIntoDocument(event))
        return false;
    NvTZSignalCenter* center = NvTZSignalCenter::getInstance();
    const NvImage* current = NvTZKernelData::getInstance()->image;
    // A frame of another size leaves the announcement pending for a later frame. The image cannot
    // be null here, because the frame was just put into it.
    if (theOldRes.width() >= 0 && theOldRes.height() >= 0 && theNewRes.width() >= 0 && theNewRes.height() >= 0 &&
        QSize(current->width, current->height) == theNewRes) {
        // Copied and cleared before the emit, so that a frame handled from within a connected slot
        // does not announce the same change twice.
        const QSize oldRes = theOldRes, newRes = theNewRes;
        theOldRes = theNewRes = kNoResolution;
        Q_EMIT center->signalCurrentResChangedByCamera(oldRes, newRes);
    }
    return true;
}

void TzGuiDeviceControler::playFrameOut()
{
    // With the pipe busy, the frame stays in the document and the flag asks
    // slotProcessedFrameReadyInKernel to try again.
    theFrameWaiting = NvTZKernelData::getInstance()->filterPipe->framesInProgress() > 0;
    if (!theFrameWaiting)
        Q_EMIT NvTZSignalCenter::getInstance()->signalFrameReadyPlayout(0);
}

void TzGuiDeviceControler::slotProcessedFrameReadyInKernel(qint64)
{
    // The pipe can finish a frame after live video has ended; nothing more is played out then.
    if (!theLiveOn || !theDevice)
        return;
    // Each finished frame makes room for one more. A waiting record comes first and is written
    // into the document; without one, a frame already in the document is played out.
    if (theWaitingFrame) {
        // Taken first: playing it out may bring the next camera frame in.
        const std::unique_ptr<PreviewReadyEvent> frame = std::move(theWaitingFrame);
        if (putCameraFrame(frame.get()))
            playFrameOut();
    } else if (theFrameWaiting) {
        playFrameOut();
    }
}
