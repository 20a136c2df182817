#include "TzSeriesWorker.h"

#include <QMutexLocker>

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
            QMutexLocker locker(&jobMutex);
            wakeUp.wakeAll();
        }
        wait(10);
    }
}

void TzSeriesWorker::jobStored()
{
    breakFlag = false;
    pending = true;
    ++handedCount;
    wakeUp.wakeAll();
}

void TzSeriesWorker::dropPendingJob()
{
    if (!pending)
        return;
    pending = false;
    finishedCount = handedCount.load();
}

void TzSeriesWorker::run()
{
    stopFlag = false;
    QMutexLocker locker(&jobMutex);
    for (;;) {
        // A job handed over while the last one was running is pending: no wait for it.
        while (!pending && !stopFlag)
            wakeUp.wait(&jobMutex);
        if (stopFlag)
            return;
        pending = false;
        const quint64 job = handedCount.load();
        runningFlag = true;
        runJob();
        breakFlag = false;
        runningFlag = false;
        finishedCount = job;
    }
}
