#ifndef TZSERIESWORKER_H
#define TZSERIESWORKER_H

#include <QMutex>
#include <QThread>

#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class NvImage;

// The thread protocol that the image-series workers share: the thread sleeps on the wait
// condition until a job is handed over, runs it holding the job mutex, and counts finished jobs
// so that the dialog can follow a job that starts and ends between two of its polls.
//
// Threads: handOver, breakMaker, stopMaker, isJobRunning and the counters are called on the GUI
// thread; run() and runJob() on the worker's own thread. The job mutex guards `pending` and
// whatever the subclass stores for a job; it is held by the thread for the whole of a job. The
// stop, break and running flags and the counters are atomic. The job mutex and the wake-up are
// the standard library's, whose waits ThreadSanitizer follows (QWaitCondition unlocks inside
// QtCore, out of its sight).
class TzSeriesWorker : public QThread
{
public:
    TzSeriesWorker(QObject* receiver, QMutex* loadMutex);
    ~TzSeriesWorker() override;

    // When a job runs, asks it to stop at its next check.
    void breakMaker();
    // Ends the thread: sets the stop flag and wakes it until it has finished.
    void stopMaker();
    bool isJobRunning() const { return runningFlag.load(); }
    // The number of the last job handed over, and of the last one that has ended (or was dropped).
    quint64 handedJobs() const { return handedCount.load(); }
    quint64 finishedJobs() const { return finishedCount.load(); }

    // A new copy of the result, owned by the caller, or null.
    virtual NvImage* takeResultCopy() = 0;
    // Frees the result and the work buffers, after a running job has ended; drops a job that was
    // handed over but has not started.
    virtual void clear() = 0;

protected:
    void run() override;
    // The job's body, on the worker thread with the job mutex held.
    virtual void runJob() = 0;

    // Call with the job mutex held, after storing the job: marks it pending and wakes the thread.
    void jobStored();
    // Call with the job mutex held: forgets a job that has not started.
    void dropPendingJob();
    // Decodes the files side by side, holding the load mutex; a file that does not decode gives
    // null. The helper threads are the standard library's, whose joins ThreadSanitizer follows,
    // and they end with the call, so that what Qt keeps for a thread goes with them.
    std::vector<std::unique_ptr<NvImage>> decodeFiles(const QStringList& paths);

    std::mutex jobMutex;
    QMutex* loadMutex;
    QObject* receiver;
    std::atomic<bool> stopFlag{false};
    std::atomic<bool> breakFlag{false};
    std::atomic<bool> runningFlag{false};

private:
    std::condition_variable wakeUp;
    bool pending = false;
    // Written last by run(): read after the thread has ended, it shows the sanitizer the order
    // that QThread::wait keeps inside QtCore.
    std::atomic<bool> runEnded{false};
    std::atomic<quint64> handedCount{0};
    std::atomic<quint64> finishedCount{0};
};

#endif
