/*
 * Lends the canvas viewport to one colour panel at a time and turns a position in it into a
 * colour. switchOn and switchOff are a pair around the static `active` pointer, which names the
 * eye-dropper that currently holds the viewport. Independently of that pair, stopPipeAt and
 * releasePipe set how far the shared filter pipe runs.
 */
#include "ColorEyeDropper.h"

#include <QPixmap>

#include "NvCvEditor.h"
#include "NvImage.h"
#include "NvImageFilterPipe.h"
#include "NvPixelCore.h"
#include "NvTZKernelData.h"

namespace {
bool isWholeImage(const NvImage* image)
{
    return image->roi.x == 0 && image->roi.y == 0 && image->roi.width == image->width &&
           image->roi.height == image->height;
}

// The region of interest as an image of its own, or null.
NvImage* copyOfRegion(NvImage* image)
{
    if (isWholeImage(image))
        return new NvImage(*image);
    auto* copy = new NvImage(image->roi.width, image->roi.height, image->channels, nullptr);
    if (!copy->data || NvPixelCore::getInstance()->copy(image, copy) != NvPixelCore::ERR_OK) {
        delete copy;
        return nullptr;
    }
    return copy;
}
} // namespace

ColorEyeDropper* ColorEyeDropper::active = nullptr;

ColorEyeDropper::ColorEyeDropper(QObject* eventFilter, std::function<void()> endPick)
    : eventFilter(eventFilter), endPick(std::move(endPick))
{
}

ColorEyeDropper::~ColorEyeDropper()
{
    switchOff();
}

void ColorEyeDropper::setCanvasView(NvCvEditor* newView)
{
    view = newView;
}

bool ColorEyeDropper::switchOn()
{
    if (on)
        return true;
    if (!view)
        return false;
    // The other owner's callback has to run before the cursor is read below. It restores the
    // viewport's normal cursor, which would otherwise be saved here as the eye-dropper cursor.
    if (active)
        active->endPick();
    viewport = view->viewport();
    savedCursor = viewport->cursor();
    viewport->setCursor(QCursor(QPixmap(QStringLiteral(":/EyedropCursor.png")), 7, 24));
    viewport->installEventFilter(eventFilter);
    on = true;
    active = this;
    return true;
}

// Works on the viewport remembered by switchOn, not on the current view, so a view changed in
// between still gets its filter removed and its cursor back. A viewport that has been destroyed
// reads as null and is skipped.
void ColorEyeDropper::switchOff()
{
    if (!on)
        return;
    on = false;
    if (active == this)
        active = nullptr;
    if (!viewport)
        return;
    viewport->removeEventFilter(eventFilter);
    viewport->setCursor(savedCursor);
}

bool ColorEyeDropper::isViewport(const QObject* watched) const
{
    return watched && view && watched == view->viewport();
}

QColor ColorEyeDropper::pick(const QPoint& viewportPos, unsigned int radius) const
{
    if (!view)
        return QColor(0, 0, 0);
    const QPoint contents = viewportPos + QPoint(view->contentsX(), view->contentsY());
    // Scrolling is added before the zoom is undone. Position (50, 30) scrolled by (100, 0) is
    // (150, 30); at double size that is canvas point (75, 15), and with a region starting at (200,
    // 100) the current image is read at (275, 115).
    QPoint point = view->worldMatrix().inverted().map(contents);
    NvTZKernelData* kernelData = NvTZKernelData::getInstance();
    NvImage* image = nullptr;
    if (kernelData->previewStyle == PREVIEW_ON || kernelData->previewStyle == PREVIEW_OVERLAY) {
        image = kernelData->imageSegmented;
    } else {
        image = kernelData->image;
        if (image)
            point += QPoint(image->roi.x, image->roi.y);
    }
    unsigned char c0 = 0, c1 = 0, c2 = 0;
    if (image)
        image->getDataAt(point.x(), point.y(), c0, c1, c2, radius);
    // The image delivers blue first, so the channels are turned round for QColor. Without an image
    // all three are still 0.
    return QColor(c2, c1, c0);
}

void ColorEyeDropper::stopPipeAt(const NvImageFilter* filter)
{
    NvTZKernelData* kernelData = NvTZKernelData::getInstance();
    NvImageFilterPipe* pipe = kernelData->filterPipe;
    // Set before the checks below, so the limit holds for later frames even when no image is sent
    // now.
    pipe->stopPosition = pipe->getFilterPosition(filter);
    if (!kernelData->image || !kernelData->image->data || !pipe->canProcess())
        return;
    NvImage* copy = copyOfRegion(kernelData->image);
    if (!copy)
        return;
    // Done on the copy, which leaves the current image's channel order alone.
    copy->swapRB();
    // A copy the pipe refuses stays with this method and is deleted.
    if (!pipe->pushImageToInput(copy, qint64(kernelData->currentFrame), true))
        delete copy;
}

// Only lifts the limit; no image is sent through again from here.
void ColorEyeDropper::releasePipe()
{
    NvTZKernelData::getInstance()->filterPipe->stopPosition = -1;
}
