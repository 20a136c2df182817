// The document: new media, the processing road and the preview.

#include "NvPhotoEditor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGraphicsItem>
#include <QMainWindow>
#include <QScopedValueRollback>
#include <QSet>
#include <QUndoStack>

#include "NvAppSettings.h"
#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvCvManipulator.h"
#include "NvCvObject.h"
#include "NvFilterCommands.h"
#include "NvFilterManipulator.h"
#include "NvImage.h"
#include "NvImageFilter.h"
#include "NvImageFilterPipe.h"
#include "NvMetadataPacket.h"
#include "NvPixelCore.h"
#include "NvTZKernelData.h"
#include "TzGuiImageFilter.h"

NvPhotoEditor* NvPhotoEditor::theInstance = nullptr;

namespace {

// True when the region of interest covers the full picture, so that callers can work from the
// image itself instead of cutting the region out first.
bool isWholeImage(const NvImage* image)
{
    return image->roi.x == 0 && image->roi.y == 0 && image->roi.width == image->width &&
           image->roi.height == image->height;
}

// A new image of the region of interest, or null.
NvImage* copyOfRegion(NvImage* image, int channels)
{
    // The caller owns the copy. Both a failed allocation, seen as null data, and a failed pixel
    // copy delete the half-made image, so a result that is not null has its pixels.
    NvImage* copy = new NvImage(image->roi.width, image->roi.height, channels, nullptr);
    if (!copy->data || NvPixelCore::getInstance()->copy(image, copy) != NvPixelCore::ERR_OK) {
        delete copy;
        return nullptr;
    }
    return copy;
}

} // namespace

// The cast rests on the type number alone, so an item above this bound must really be an
// NvCvObject. Items at or below it, which are not overlay objects, give null.
NvCvObject* NvPhotoEditor::overlayObject(QGraphicsItem* item)
{
    return item->type() > QGraphicsItem::UserType + 1025 ? static_cast<NvCvObject*>(item) : nullptr;
}

NvPhotoEditor::NvPhotoEditor(QObject* parent, const char* name)
    : QObject(parent), canvas(nullptr), cvEditor(nullptr), canvasImage(nullptr),
      kernelData(NvTZKernelData::getInstance()), undoStack(nullptr), busy(false), playoutRunning(false),
      processingShownEvents(false)
{
    setObjectName(QString::fromLatin1(name));
    canvas = new MyQCanvas(0, 0, 640, 480);

    NvTZSignalCenter* center = NvTZSignalCenter::getInstance();
    connect(center, &NvTZSignalCenter::signalGetLoadExtensions, this, &NvPhotoEditor::slotGetLoadExtensions);
    connect(center, &NvTZSignalCenter::signalGetSaveExtensions, this, &NvPhotoEditor::slotGetSaveExtensions);
    connect(center, &NvTZSignalCenter::signalGetExportExtensions, this, &NvPhotoEditor::slotGetLoadExtensions);
    connect(center, &NvTZSignalCenter::signalMediaLoadRequest, this, &NvPhotoEditor::slotMediaLoadRequest);
    connect(center, &NvTZSignalCenter::signalMediaSaveRequest, this, &NvPhotoEditor::slotMediaSaveRequest);
    connect(center, &NvTZSignalCenter::signalMediaExportRequest, this, &NvPhotoEditor::slotMediaExportRequest);
    connect(center, &NvTZSignalCenter::signalNewMediaReady, this, &NvPhotoEditor::slotNewMediaReadyInKernel);
    connect(center, &NvTZSignalCenter::signalFrameReadyPlayout, this, &NvPhotoEditor::slotFrameReadyPlayoutInKernel);
    connect(center, &NvTZSignalCenter::signalFrameReadyStop, this, &NvPhotoEditor::slotFrameReadyStopInKernel);
    connect(center, &NvTZSignalCenter::signalPreviewSettingsChanged, this,
            &NvPhotoEditor::slotPreviewSettingsChangedInKernel);
    connectFilterPipeSignals(true);
    connect(kernelData->filterPipe, &NvImageFilterPipe::signalImageProcessed, this, &NvPhotoEditor::slotImageProcessed);

    loadExtensions =
        QStringList{"jpg", "jp2", "tif", "tga", "png", "bmp", "exr", "hdr", "jpf", "mng",  "pbm",  "pcd",  "pcx",
                    "pct", "pic", "ppm", "psd", "ras", "raw", "cr2", "sgi", "rgb", "jpeg", "pict", "tiff", "targa"};
    saveExtensions = QStringList{"jpg", "tif", "png"};
}

NvPhotoEditor::~NvPhotoEditor()
{
    // A graphics scene deletes the items still in it. Deleting the image item first takes it out
    // of the scene; the other order would delete it twice.
    delete canvasImage;
    delete canvas;
}

void NvPhotoEditor::setUndoStack(QUndoStack* stack)
{
    // The stack may stay unset: makeCleanState() then has nothing to clear, and
    // removeFilterWithoutTool() runs its command directly. It is not deleted by this class's
    // destructor.
    undoStack = stack;
}

bool NvPhotoEditor::isImageNull()
{
    // Looks at the pointer only, so an image object without pixel data still counts as present.
    return !kernelData->image;
}

qint64 NvPhotoEditor::currentFrameNumber() const
{
    return qint64(kernelData->currentFrame);
}

void NvPhotoEditor::announceNewMedia(const NvMediaInfo& info)
{
    // While busy is set, the object and filter slots ignore what receivers of the signal change,
    // so no frame is processed halfway through the switch. It is a plain flag, not a counter: it
    // is false on return even if the caller had set it.
    busy = true;
    bool cleanedUp = false;
    Q_EMIT NvTZSignalCenter::getInstance()->signalNewMediaReady(info, cleanedUp);
    busy = false;
}

void NvPhotoEditor::announceMediaLoaded()
{
    busy = true;
    Q_EMIT NvTZSignalCenter::getInstance()->signalMediaLoaded();
    if (cvEditor)
        cvEditor->fitToMainWindow();
    busy = false;
}

// Makes an image that is already in memory the document. Unlike installLoadedImage() it reads no
// packet, leaves the filters in place and marks the document as unsaved.
void NvPhotoEditor::setCapturedPhoto(NvImage* image, double zoom, const QString& name)
{
    NvMediaInfo info(QSize(image->width, image->height), 1, 25.0, 8 * image->channels, QString(), NvMediaInfo::PF_RGB2);
    info.name = name;
    info.formatCode = 0;

    busy = true;
    // When the captured image is already the kernel's own, cleaning up is skipped, since
    // makeCleanState() would reset the very image that is to be shown.
    if (image != kernelData->image)
        makeCleanState();
    busy = false;
    announceNewMedia(info);
    kernelData->setImage(image);
    processMainImage(0, false);
    kernelData->saved = false;
    // The media info and zoom are stored before announceMediaLoaded(), so receivers of that signal
    // find the values of the new image.
    kernelData->mediaInfo = info;
    kernelData->zoom = zoom;
    announceMediaLoaded();

    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(widget))
            widget->setWindowTitle(QStringLiteral("Vantorel"));
    }
}

void NvPhotoEditor::installLoadedImage(NvImage* image, const QString& path, const QString& packet)
{
    NvMetadataPacket::Content content;
    const bool hasPacket = NvMetadataPacket::parse(packet, content);
    // A packet that cannot be read costs the objects, not the picture.
    if (!hasPacket && !packet.isEmpty())
        NvAppError(NvAppError::CAT_ERROR, 0, -1, nullptr, QStringLiteral("installLoadedImage()"),
                   QStringLiteral("NvPhotoEditor"),
                   QStringLiteral("The objects of %1 are not read: its packet is not XML, or too deeply nested, "
                                  "or an element has too many attributes, or its document type declares a subset")
                       .arg(path));
    // The present filters go only if the packet brings its own; otherwise they stay and apply to
    // the new picture. This comes before makeCleanState(), whose clearing of the undo stack also
    // drops the removal commands pushed here.
    if (hasPacket && areFiltersInMetadata(content))
        clearFilters();
    makeCleanState();
    const NvMediaInfo info(QSize(image->width, image->height), 1, 25.0, 8 * image->channels, path,
                           NvMediaInfo::PF_RGB2);
    announceNewMedia(info);
    kernelData->setImage(image);

    // Decoding may add many objects and filters. With the signals off they do not each start a
    // processing run; the single processMainImage() call below covers them all.
    connectFilterPipeSignals(false);
    if (hasPacket)
        decodeMetadata(content);
    connectFilterPipeSignals(true);

    // This call also gives the canvas the size of the new image, so it has to come before the view
    // is fitted.
    processMainImage(0, false);
    if (cvEditor)
        cvEditor->fitToMainWindow();
    kernelData->mediaInfo = info;
    announceMediaLoaded();
    kernelData->saved = true;
}

// Empties the document but keeps the filters in the pipe. Callers run it before setImage(),
// because it resets the image the kernel holds at that moment.
void NvPhotoEditor::makeCleanState()
{
    // Runs before the input is blocked below, because clearCanvasObjects() unblocks the input when
    // it ends.
    clearCanvasObjects();
    NvImageFilterPipe* pipe = kernelData->filterPipe;
    connectFilterPipeSignals(false);
    pipe->blockInput(true);
    // The frames of the image being replaced go too: a result of one, shown after the new image
    // has been installed, would give the canvas the old image's size under a view fitted to the new.
    pipe->clearImageQueues();
    // Cleared after the canvas objects are gone, so that commands pushed during their removal do
    // not stay behind and refer to the old document.
    if (undoStack)
        undoStack->clear();
    kernelData->clearObjects(false);
    if (kernelData->image)
        kernelData->image->reset();
    kernelData->invalidateCachedMask(QColor());
    if (kernelData->imageSegmented)
        kernelData->imageSegmented->reset();
    pipe->blockInput(false);
    connectFilterPipeSignals(true);
}

void NvPhotoEditor::clearCanvasObjects()
{
    NvImageFilterPipe* pipe = kernelData->filterPipe;
    pipe->blockInput(true);
    // Animation paths go first: the objects they move may go with them. The item list is read
    // afresh for every removal, since removing one object may delete other items.
    removeCanvasObjects(true);
    removeCanvasObjects(false);
    delete canvasImage;
    canvasImage = nullptr;
    pipe->blockInput(false);
}

// Removes overlay objects through their manipulators, either animation paths alone (rtti 1200) or
// whatever is left. Objects without a manipulator are passed over, and each object is tried once.
void NvPhotoEditor::removeCanvasObjects(bool pathsOnly)
{
    QSet<QGraphicsItem*> tried;
    QList<NvCvObject*> pending;
    bool listed = false;
    for (;;) {
        // A tool's removal may delete other objects too: the canvas is read again only then, so
        // clearing thousands of objects stays linear.
        if (!listed) {
            pending.clear();
            const QList<QGraphicsItem*> items = canvas->items(Qt::AscendingOrder);
            for (QGraphicsItem* item : items) {
                NvCvObject* object = overlayObject(item);
                if (object && object->manipulator && !tried.contains(item) && (!pathsOnly || object->rtti() == 1200))
                    pending.append(object);
            }
            listed = true;
        }
        if (pending.isEmpty())
            return;
        NvCvObject* next = pending.takeFirst();
        // An object that its tool declines to remove shows up again when the canvas is re-read;
        // remembering it here keeps the loop from running forever.
        tried.insert(next);
        if (!next->manipulator)
            continue;
        const int alive = NvCvObject::liveCount();
        next->manipulator->removeCvObject(next);
        // With 10 live objects before the call, 9 afterwards means that one object went and the
        // list is kept. Any other count, such as 7 or still 10, forces a fresh read, as pending
        // may then hold deleted objects.
        listed = NvCvObject::liveCount() == alive - 1;
    }
}

void NvPhotoEditor::clearFilters()
{
    NvImageFilterPipe* pipe = kernelData->filterPipe;
    connectFilterPipeSignals(false);
    // The filters are counted up front to bound the loop below, which takes whichever filter is
    // first each time. A filter that cannot be removed therefore does not make it endless.
    int count = 0;
    while (pipe->getFilter(count))
        ++count;
    pipe->blockInput(true);
    pipe->clearImageQueues();
    for (int i = 0; i < count; ++i) {
        NvImageFilter* filter = pipe->getFilter(0);
        if (!filter)
            break;
        NvFilterManipulator* tool = kernelData->getFilterManipulator(filter->rtti());
        TzGuiImageFilter* panel = tool ? tool->getFilterGui(filter->dataIndex) : nullptr;
        if (panel)
            tool->removeFilter(panel);
        // A filter whose tool or panel is missing must not outlive the document it belonged to.
        if (pipe->getFilter(0) == filter)
            removeFilterWithoutTool(0);
    }
    pipe->blockInput(false);
    connectFilterPipeSignals(true);
}

// Takes a filter out of the pipe by its position, for filters that no tool panel can remove.
void NvPhotoEditor::removeFilterWithoutTool(int position)
{
    // The command owns the filter once it is out of the pipe, so undo can put it back and the
    // stack deletes it when it is cleared.
    CmdRemoveFilter* command = new CmdRemoveFilter(position);
    if (undoStack) {
        // Pushing a command onto a QUndoStack runs its redo() at once, so both branches remove the
        // filter now. Without a stack nothing can undo it, and the command is deleted straight
        // away.
        undoStack->push(command);
    } else {
        command->redo();
        delete command;
    }
}

// Switches the slots that reprocess the image on object and filter changes. Unique connections
// make a repeated switch-on harmless, but calls do not nest: an inner method that ends with true
// reconnects the slots for its caller too.
void NvPhotoEditor::connectFilterPipeSignals(bool on)
{
    NvTZSignalCenter* center = NvTZSignalCenter::getInstance();
    if (on) {
        connect(center, &NvTZSignalCenter::signalObjectChanged, this, &NvPhotoEditor::slotObjectChangedInKernel,
                Qt::UniqueConnection);
        connect(center, &NvTZSignalCenter::signalFilterInserted, this, &NvPhotoEditor::slotFilterChangedInKernel,
                Qt::UniqueConnection);
        connect(center, &NvTZSignalCenter::signalFilterRemoved, this, &NvPhotoEditor::slotFilterChangedInKernel,
                Qt::UniqueConnection);
        connect(center, &NvTZSignalCenter::signalFilterMoved, this, &NvPhotoEditor::slotFilterChangedInKernel,
                Qt::UniqueConnection);
    } else {
        disconnect(center, &NvTZSignalCenter::signalObjectChanged, this, &NvPhotoEditor::slotObjectChangedInKernel);
        disconnect(center, &NvTZSignalCenter::signalFilterInserted, this, &NvPhotoEditor::slotFilterChangedInKernel);
        disconnect(center, &NvTZSignalCenter::signalFilterRemoved, this, &NvPhotoEditor::slotFilterChangedInKernel);
        disconnect(center, &NvTZSignalCenter::signalFilterMoved, this, &NvPhotoEditor::slotFilterChangedInKernel);
    }
}

// Sends the kernel image, cut to its region of interest, through the filter pipe. Returns true if
// the frame was accepted by the pipe or, during playout with the preview off, drawn directly. The
// processed result arrives later in slotImageProcessed().
bool NvPhotoEditor::processMainImage(qint64 frame, bool parameterChange)
{
    NvImage* current = kernelData->image;
    if (!current)
        return false;
    // The canvas takes the frame's size before it is sent, whatever the preview: with the preview
    // on nothing is drawn until the result comes back from the pipe's threads, and a new image's
    // view is fitted to the canvas before that.
    if (current->data)
        canvas->setSceneRect(0, 0, current->roi.width, current->roi.height);
    const bool previewOff = kernelData->previewStyle != PREVIEW_ON && kernelData->previewStyle != PREVIEW_OVERLAY;
    // During playout without a preview the result would not be shown, so the frame skips the pipe
    // altogether.
    if (playoutRunning && previewOff) {
        putImageOnCanvas(current, true);
        return true;
    }
    NvImageFilterPipe* pipe = kernelData->filterPipe;
    if (!pipe->canProcess())
        return false;
    NvImage* input = isWholeImage(current) ? new NvImage(*current) : copyOfRegion(current, current->channels);
    if (!input)
        return false;
    input->swapRB();
    if (previewOff)
        putImageOnCanvas(current, true);
    // The pipe takes over the input only when the push succeeds; a refused input still belongs to
    // this method and is deleted below.
    if (pipe->pushImageToInput(input, frame, parameterChange))
        return true;
    delete input;
    return false;
}

// Lays the overlay colour over the current image, using the processed image as a mask. The caller
// owns the result. Null means that an image is missing, the sizes differ or a pixel operation
// failed. For a region of 800 by 600 in a larger picture, the processed image must be 800 by 600
// as well.
NvImage* NvPhotoEditor::makeOverlay(NvImage* processed)
{
    NvImage* current = kernelData->image;
    if (!current || !current->data || !processed || !processed->data)
        return nullptr;
    NvPixelCore* core = NvPixelCore::getInstance();
    // The service writes the base's region into the result unchecked: a result of another size
    // cannot be laid over it.
    if (processed->width != current->roi.width || processed->height != current->roi.height)
        return nullptr;
    NvImage* base = isWholeImage(current) ? current : copyOfRegion(current, 3);
    if (!base)
        return nullptr;
    NvImage* result = new NvImage(processed->width, processed->height, 3, nullptr);
    NvImage layer(processed->width, processed->height, 4, nullptr);
    const QColor colour = kernelData->overlayColor;
    layer.fillColor(colour.blue(), colour.green(), colour.red(), false);
    // The processed image's first channel is the opacity of the overlay colour.
    const bool combined = result->data && layer.data &&
                          core->copyChannel(processed, 0, &layer, 3) == NvPixelCore::ERR_OK &&
                          core->alphaCombine(base, &layer, NvPixelCore::ALPHA_OVER, result) == NvPixelCore::ERR_OK;
    // base is either the kernel's own image or a temporary copy of its region, and only the copy
    // may be deleted.
    if (base != current)
        delete base;
    if (!combined) {
        delete result;
        return nullptr;
    }
    return result;
}

// Shows an image through the single canvas item, which is created on first use and then reused.
// The two kernel images are passed by kind alone; any other image is passed by pointer, and the
// callers that build an overlay delete it as soon as this returns.
void NvPhotoEditor::putImageOnCanvas(NvImage* image, bool update)
{
    NvCanvasImage::ImageType kind = NvCanvasImage::OWN_IMAGE;
    if (image == kernelData->image)
        kind = NvCanvasImage::CURRENT_IMAGE;
    else if (image == kernelData->imageSegmented)
        kind = NvCanvasImage::PROCESSED_IMAGE;
    NvImage* own = kind == NvCanvasImage::OWN_IMAGE ? image : nullptr;
    if (!canvasImage) {
        canvasImage = new NvCanvasImage(kind, canvas, cvEditor, own);
        canvasImage->setZValue(-110);
        canvasImage->show();
    } else {
        canvasImage->setImage(kind, own);
    }
    canvas->setSceneRect(0, 0, image->roi.width, image->roi.height);
    if (update) {
        canvas->update();
        // Pending events are handled for up to 20 ms so that the picture appears during long runs.
        // They can lead back into this method, so the flag stops a nested call from processing
        // events again; user input is held back meanwhile.
        if (!processingShownEvents) {
            const QScopedValueRollback<bool> processing(processingShownEvents, true);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        }
    }
}

void NvPhotoEditor::slotNewMediaReadyInKernel(const NvMediaInfo&, bool& aCleanedUp)
{
    if (!busy)
        aCleanedUp = false;
}

void NvPhotoEditor::slotImageProcessed(NvImage* anImage, Int64 aFrame)
{
    // Stored first, so that receivers of the signal find the new result in the kernel data and
    // putImageOnCanvas() can recognise it as the processed image.
    kernelData->setImageSegmented(anImage);
    Q_EMIT NvTZSignalCenter::getInstance()->signalProcessedFrameReady(aFrame);
    if (NvAppSettings::theDebugMessages)
        NvAppError::logError(QStringLiteral("Frame processed: ") + QString::number(aFrame));
    // With the preview off nothing is drawn here, since processMainImage() has already put the
    // plain image on the canvas.
    if (kernelData->previewStyle == PREVIEW_ON) {
        putImageOnCanvas(anImage, true);
    } else if (kernelData->previewStyle == PREVIEW_OVERLAY) {
        // During playout the plain image is shown instead of the overlay, which spares building
        // one for each frame.
        if (playoutRunning) {
            putImageOnCanvas(kernelData->image, true);
        } else if (NvImage* overlay = makeOverlay(anImage)) {
            putImageOnCanvas(overlay, true);
            delete overlay;
        }
    }
}

void NvPhotoEditor::slotFrameReadyPlayoutInKernel(Int64 aFrame)
{
    // Set before processing, because processMainImage() reads it to decide whether the frame may
    // skip the pipe.
    playoutRunning = true;
    if (NvAppSettings::theDebugMessages)
        NvAppError::logError(QStringLiteral("Frame to playout: ") + QString::number(aFrame));
    processMainImage(aFrame, false);
}

void NvPhotoEditor::slotFrameReadyStopInKernel(Int64 aFrame)
{
    // Cleared first, so that the frame playout stops on goes through the pipe even with the
    // preview off, and later object and filter changes are processed again.
    playoutRunning = false;
    processMainImage(aFrame, false);
}

// Redraws from the results at hand where it can, so that a change of style alone does not cost a
// processing run. During playout the next frame picks up the new style.
void NvPhotoEditor::slotPreviewSettingsChangedInKernel(PreviewStyle aStyle, const QColor&)
{
    if (playoutRunning)
        return;
    NvImage* processed = kernelData->imageSegmented;
    if (aStyle == PREVIEW_ON || aStyle == PREVIEW_OVERLAY) {
        if (!processed)
            return;
        // A processed image without pixels cannot be shown, so the current frame is sent through
        // the pipe again and its result is drawn when it comes back.
        if (!processed->data) {
            processMainImage(currentFrameNumber(), false);
        } else if (aStyle == PREVIEW_ON) {
            putImageOnCanvas(processed, true);
        } else if (NvImage* overlay = makeOverlay(processed)) {
            putImageOnCanvas(overlay, true);
            delete overlay;
        }
    } else if (kernelData->image) {
        putImageOnCanvas(kernelData->image, true);
    }
}

void NvPhotoEditor::slotObjectChangedInKernel(int aType, int, const NvKernelObjectData*)
{
    // Only types that have a filter manipulator lead to reprocessing; changes to other objects do
    // not. Changes made while new media is announced or during playout are ignored too.
    if (busy || playoutRunning || !kernelData->getFilterManipulator(aType))
        return;
    processMainImage(currentFrameNumber(), true);
}

void NvPhotoEditor::slotFilterChangedInKernel()
{
    if (busy || playoutRunning)
        return;
    // A change to the set or order of filters is not a parameter change, hence false here where
    // slotObjectChangedInKernel() passes true.
    processMainImage(currentFrameNumber(), false);
}
