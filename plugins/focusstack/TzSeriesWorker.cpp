/*
 * Runs one job at a time on a thread that sleeps on a condition variable between jobs. A derived
 * class stores its job and calls jobStored with jobMutex held; run then wakes, calls runJob and
 * keeps the mutex until the job is done. handedCount and finishedCount let a caller wait for one
 * particular job. decodeFiles spreads the decoding of a job's files over several threads.
 */
#include "TzSeriesWorker.h"

#include <QMutexLocker>

#include <algorithm>
#include <thread>

#include "NvAppError.h"
#include "NvImage.h"
#include "NvPhotoEditor.h"

TzSeriesWorker::TzSeriesWorker(QObject* receiver, QMutex* loadMutex) : loadMutex(loadMutex), receiver(receiver) {}

TzSeriesWorker::~TzSeriesWorker()
{
    stopMaker();
}

void TzSeriesWorker::breakMaker()
{
    if (runningFlag)
        breakFlag = true;
}

void TzSeriesWorker::stopMaker()
{
    while (isRunning()) {
        stopFlag = true;
        breakFlag = true;
        {
            std::lock_guard<std::mutex> locker(jobMutex);
            wakeUp.notify_all();
        }
        wait(10);
    }
    runEnded.load(std::memory_order_acquire);
}

void TzSeriesWorker::jobStored()
{
    // A break meant for the job before must not end this one.
    breakFlag = false;
    pending = true;
    ++handedCount;
    wakeUp.notify_all();
}

void TzSeriesWorker::dropPendingJob()
{
    if (!pending)
        return;
    pending = false;
    // Counted as finished, or a caller waiting for this number could wait forever.
    finishedCount = handedCount.load();
}

void TzSeriesWorker::run()
{
    stopFlag = false;
    runEnded = false;
    std::unique_lock<std::mutex> locker(jobMutex);
    for (;;) {
        // A job handed over while the last one was running is pending: no wait for it.
        wakeUp.wait(locker, [this] { return pending || stopFlag; });
        if (stopFlag) {
            // Released before the flag is set, so that the unlock too comes before the end.
            locker.unlock();
            runEnded.store(true, std::memory_order_release);
            return;
        }
        pending = false;
        // Two hand-overs before the thread wakes give one run that finishes both: counts 5 and 6
        // end together as 6.
        const quint64 job = handedCount.load();
        runningFlag = true;
        runJob();
        breakFlag = false;
        runningFlag = false;
        // Set last, so whoever sees the job finished also finds the running flag cleared.
        finishedCount = job;
    }
}

std::vector<std::unique_ptr<NvImage>> TzSeriesWorker::decodeFiles(const QStringList& paths)
{
    // A file that fails leaves its slot null, so each image keeps the index of its path.
    std::vector<std::unique_ptr<NvImage>> images(paths.size());
    QMutexLocker locker(loadMutex);
    std::atomic<int> next{0};
    auto decode = [&] {
        for (int index = next++; index < paths.size(); index = next++) {
            NvAppError error;
            std::unique_ptr<NvImage> decoded(NvPhotoEditor::loadPhoto(paths.at(index), error));
            if (decoded && decoded->data && decoded->width > 0 && decoded->height > 0)
                images[index] = std::move(decoded);
        }
    };
    std::vector<std::thread> helpers;
    // This thread decodes too: 10 files on 8 threads give 7 helpers, and one file or none gives no
    // helper.
    for (int count = std::min(int(paths.size()), QThread::idealThreadCount()) - 1; count > 0; --count)
        helpers.emplace_back(decode);
    decode();
    for (std::thread& helper : helpers)
        helper.join();
    return images;
}
