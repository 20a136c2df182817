/*
 * Serves decode requests, newest first, on a thread of its own. putFileForPreview appends under
 * the queue mutex and releases the semaphore once; run takes one count, pops the last request,
 * lets openImage decode and fit it, and posts the image. A request that fails posts nothing, so a
 * list item keeps its placeholder.
 */
#include "TzPreviewMaker.h"

#include <QMutexLocker>

#include <memory>

#include "NvImage.h"
#include "NvKernelEvents.h"
#include "NvPhotoEditor.h"
#include "NvPixelCore.h"

namespace {
// The semaphore is made with this many resources and then emptied, so it starts counting at 0.
const int INITIAL_WAKE_UPS = 50;
} // namespace

TzPreviewMaker::TzPreviewMaker(QObject* receiver, QMutex* loadMutex)
    : wakeUps(INITIAL_WAKE_UPS), loadMutex(loadMutex), receiver(receiver)
{
    wakeUps.acquire(INITIAL_WAKE_UPS);
}

TzPreviewMaker::~TzPreviewMaker()
{
    stopMaker();
}

void TzPreviewMaker::putFileForPreview(const QFileInfo& file, const QSize& size, int index, int kind, bool replace)
{
    {
        QMutexLocker locker(&queueMutex);
        if (replace) {
            if (this->kind.load() == kind)
                breakFlag = true;
            // Dropped requests leave their semaphore counts behind: three quick selections may
            // leave one request and three counts, and run skips the two that find the queue empty.
            queue.erase(std::remove_if(queue.begin(), queue.end(),
                                       [kind](const PreviewData& request) { return request.kind == kind; }),
                        queue.end());
        }
        queue.append(PreviewData{file, size, index, kind});
    }
    wakeUps.release();
}

void TzPreviewMaker::breakMaker()
{
    breakFlag = true;
}

void TzPreviewMaker::stopMaker()
{
    // run clears stopFlag when it starts, so a stop set only once just before that would be lost;
    // each round sets it again.
    while (isRunning()) {
        stopFlag = true;
        wakeUps.release();
        wait(10);
    }
    runEnded.load(std::memory_order_acquire);
}

NvImage* TzPreviewMaker::openImage(const QString& path, NvImage* target, QMutex* loadMutex)
{
    std::unique_ptr<NvImage> owned(target);
    QMutexLocker locker(loadMutex);
    NvAppError error;
    std::unique_ptr<NvImage> decoded(NvPhotoEditor::loadPhoto(path, error));
    if (!decoded || !decoded->data || !target || !target->data)
        return nullptr;
    // An image that fits both ways is delivered as decoded: 50 x 40 for a 64 x 48 target, whereas
    // 50 x 60 is resized.
    if (decoded->width <= target->width && decoded->height <= target->height)
        return decoded.release();
    if (NvPixelCore::getInstance()->resize(decoded.get(), target, NvPixelCore::SCALE_FIT) != NvPixelCore::ERR_OK)
        return nullptr;
    return owned.release();
}

void TzPreviewMaker::run()
{
    stopFlag = false;
    runEnded = false;
    for (;;) {
        if (stopFlag)
            break;
        wakeUps.acquire();
        if (stopFlag)
            break;
        PreviewData request;
        {
            QMutexLocker locker(&queueMutex);
            if (queue.isEmpty())
                continue;
            request = queue.takeLast();
            // Set under the queue mutex, so putFileForPreview finds a request either in the queue
            // or in hand, not in between.
            kind = request.kind;
        }
        auto* target = new NvImage(request.size.width(), request.size.height(), 3, nullptr);
        if (target->data)
            target->fillColor(0, 0, 0, false);
        if (NvImage* image = openImage(request.file.absoluteFilePath(), target, loadMutex))
            postEventFromThread(receiver, new FrameTransferEvent(new FrameData(image, request.index, request.kind)));
        breakFlag = false;
        kind = -1;
    }
    runEnded.store(true, std::memory_order_release);
}
