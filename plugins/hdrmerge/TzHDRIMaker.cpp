/*
 * Merges three exposures into one tone-mapped picture on a worker thread. putFilesForHDRI stores
 * the job and, for a preview, decodes and fits the files on the caller's thread; runJob then
 * merges those copies or, for size 0 x 0, freshly decoded full-size pictures. The merged picture
 * becomes the result that getHDRIImage copies, and a small fitted copy goes to the receiver as an
 * event. Where both mutexes are needed, the job mutex is taken first, and new code must keep that
 * order.
 */
#include "TzHDRIMaker.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QMutexLocker>

#include <opencv2/core.hpp>

#include <memory>

#include "NvImage.h"
#include "NvKernelEvents.h"
#include "NvPixelCore.h"

namespace {

const QSize FRAME_SIZE(320, 240);
// The darkest exposure is weighted by the square of this ratio plus the saturation, the middle
// one by the ratio.
const float BASE_RATIO = 4.0f;

typedef std::unique_ptr<NvImage> ImagePtr;

bool hasPixels(const NvImage* image)
{
    return image && image->data && image->width > 0 && image->height > 0;
}

// A black 3-channel image of `size` with `source` fitted inside, centred; null on failure.
NvImage* fittedCopy(NvImage* source, const QSize& size)
{
    ImagePtr fitted(new NvImage(size.width(), size.height(), 3, nullptr));
    if (!fitted->data)
        return nullptr;
    // Cleared first, because a picture of another shape than the target leaves borders that the
    // fitted pixels do not cover.
    fitted->cvMat().setTo(cv::Scalar::all(0));
    if (NvPixelCore::getInstance()->resize(source, fitted.get(), NvPixelCore::SCALE_FIT) != NvPixelCore::ERR_OK)
        return nullptr;
    return fitted.release();
}

} // namespace

TzHDRIMaker::TzHDRIMaker(QObject* receiver, QMutex* loadMutex) : TzSeriesWorker(receiver, loadMutex) {}

TzHDRIMaker::~TzHDRIMaker()
{
    // The thread must have ended before the copies and the result are freed, since no lock is
    // taken here and a job still uses them.
    stopMaker();
    freePreloaded();
    delete result;
}

void TzHDRIMaker::freePreloaded()
{
    for (NvImage*& copy : preloaded) {
        // The null tells runJob that a copy is missing and makes a second call harmless. Except in
        // the destructor, the caller holds the job mutex.
        delete copy;
        copy = nullptr;
    }
}

void TzHDRIMaker::requestWaitCursor(bool on)
{
    // Override cursors form a stack, so each request with true needs a later one with false; the
    // queue keeps them in order.
    QMetaObject::invokeMethod(
        qApp,
        [on] {
            if (on)
                QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            else
                QApplication::restoreOverrideCursor();
        },
        Qt::QueuedConnection);
}

void TzHDRIMaker::putFilesForHDRI(const QStringList& jobFiles, const QSize& size, bool onlyParams, double jobGamma,
                                  double jobExposure, double jobSaturation)
{
    std::lock_guard<std::mutex> jobLock(jobMutex);
    paramsOnly = onlyParams;
    if (jobFiles.size() != 3) {
        freePreloaded();
        return;
    }
    {
        QMutexLocker resultLock(&resultMutex);
        // The old result goes at once, so getHDRIImage gives null until the new job has merged.
        delete result;
        result = nullptr;
    }
    requestedSize = size;
    gamma = float(jobGamma);
    exposure = float(jobExposure);
    saturation = float(jobSaturation);
    if (!onlyParams) {
        // A parameters-only job skips this block and keeps the file list and the fitted copies as
        // they are.
        files = jobFiles;
        if (size.width() != 0) {
            QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            // Invalid until the first file has decoded. When that file fails, a decoded second or
            // third one differs from it and all three copies are dropped.
            QSize firstSize;
            bool sameSize = true;
            std::array<ImagePtr, 3> decodedFiles = openImages(files);
            for (int index = 0; index < 3; ++index) {
                const ImagePtr decoded(std::move(decodedFiles[index]));
                delete preloaded[index];
                preloaded[index] = decoded ? fittedCopy(decoded.get(), size) : nullptr;
                if (decoded && index == 0)
                    firstSize = QSize(decoded->width, decoded->height);
                else if (decoded && QSize(decoded->width, decoded->height) != firstSize)
                    sameSize = false;
            }
            // Fitted copies of pictures of different sizes would merge; the full-size files would not.
            if (!sameSize)
                freePreloaded();
            QApplication::restoreOverrideCursor();
        } else {
            // A parameters-only job that follows a full-size one finds no copies and merges
            // nothing.
            freePreloaded();
        }
    }
    jobStored();
}

NvImage* TzHDRIMaker::getHDRIImage()
{
    QMutexLocker locker(&resultMutex);
    if (!hasPixels(result))
        return nullptr;
    // Copied under the lock, because a finishing job deletes and replaces the result.
    return new NvImage(*result);
}

void TzHDRIMaker::clear()
{
    // Also a job that is about to start ends at its first check.
    breakFlag = true;
    // Waits for a running job, which holds this mutex throughout; the flag raised beforehand lets
    // that job skip its merge or its frame.
    std::lock_guard<std::mutex> jobLock(jobMutex);
    dropPendingJob();
    freePreloaded();
    QMutexLocker resultLock(&resultMutex);
    delete result;
    result = nullptr;
}

std::array<std::unique_ptr<NvImage>, 3> TzHDRIMaker::openImages(const QStringList& paths)
{
    // The three files decode side by side: decoding is most of the time from files to result.
    std::vector<ImagePtr> decoded = decodeFiles(paths.mid(0, 3));
    // Slots without a path or a decoded picture stay null.
    std::array<ImagePtr, 3> images;
    for (size_t index = 0; index < decoded.size() && index < images.size(); ++index)
        images[index] = std::move(decoded[index]);
    return images;
}

void TzHDRIMaker::setProgress(int min, int max)
{
    progressRange[0] = min;
    progressRange[1] = max;
    postEventFromThread(receiver, new ProgressSetRangeEvent(progressRange));
}

void TzHDRIMaker::increaseProgress()
{
    postEventFromThread(receiver, new ProgressValueEvent(progress));
    ++progress;
}

void TzHDRIMaker::resetProgress()
{
    // Posts -1 and leaves the counter at 0, so the three steps of a job post 0, 1 and 2.
    progress = -1;
    increaseProgress();
}

void TzHDRIMaker::runJob()
{
    if (files.size() != 3)
        return;
    const bool preview = requestedSize.width() != 0 && requestedSize.height() != 0;
    resetProgress();
    setProgress(0, 3);

    // These pointers only borrow: the preview copies belong to the worker, the full-size pictures
    // to `loaded`, which frees them when the job returns.
    std::array<NvImage*, 3> pictures{};
    std::array<ImagePtr, 3> loaded;
    if (preview) {
        for (int index = 0; index < 3; ++index) {
            pictures[index] = preloaded[index];
            increaseProgress();
        }
    } else {
        requestWaitCursor(true);
        loaded = openImages(files);
        for (int index = 0; index < 3; ++index) {
            pictures[index] = loaded[index].get();
            increaseProgress();
        }
        requestWaitCursor(false);
    }

    if (pictures[0] && pictures[1] && pictures[2] && !breakFlag) {
        const bool cursor = !paramsOnly;
        if (cursor)
            requestWaitCursor(true);
        // A saturation of 0 passes the ratio 4, one of 1.5 passes 5.5.
        ImagePtr merged(NvPixelCore::applyToneMapping(pictures[0], pictures[1], pictures[2], BASE_RATIO + saturation,
                                                      gamma, exposure));
        // Made before release empties `merged`. A break that comes during the merge suppresses the
        // frame, but the result is still stored.
        NvImage* frame = merged && !breakFlag ? fittedCopy(merged.get(), FRAME_SIZE) : nullptr;
        {
            QMutexLocker resultLock(&resultMutex);
            delete result;
            result = merged.release();
        }
        if (frame)
            postEventFromThread(receiver, new FrameTransferEvent(new FrameData(frame, 0, KIND_MERGED)));
        if (cursor)
            requestWaitCursor(false);
    }
    resetProgress();
}
