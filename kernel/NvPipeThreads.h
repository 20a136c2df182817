#ifndef NVPIPETHREADS_H
#define NVPIPETHREADS_H

#include <QSemaphore>
#include <QThread>

#include <atomic>

class NvImageFilterPipe;
class NvMediaInfo;

// A worker of the filter pipe: takes one frame at a time from the pipe's input queue, runs the
// mask filter and the chain on it and places the result in the frame's ticket. Posts its state
// (0 waiting, 1 working) to the pipe before each wait and after each frame taken.
//
// Threads: created, started and stopped by the pipe on the GUI thread; run() on its own thread.
class NvFilterPipeThread : public QThread
{
    Q_OBJECT

public:
    explicit NvFilterPipeThread(NvImageFilterPipe* pipe);

    // Asks the thread to stop, wakes it and waits for it, about one second at most; returns
    // whether it still runs.
    bool stopProcessing();
    // The two halves of stopProcessing, so that the pipe can ask every thread before it waits.
    void requestStop();
    bool waitStopped();

protected:
    void run() override;

private:
    void postState(int state);

    NvImageFilterPipe* pipe;
    std::atomic<bool> stopFlag;
};

// The pipe's delivery thread: takes the results in frame order, converts them for display (grey
// to RGB, red and blue swapped back) and posts each to the pipe, at most one per pace interval
// except results of parameter changes.
//
// Threads: created on the GUI thread, where the object lives and its slot runs; run() on its own
// thread. The pace is written by the slot and read by run().
class NvDeliverThread : public QThread
{
    Q_OBJECT

public:
    static const int DEFAULT_PACE = 20;

    explicit NvDeliverThread(NvImageFilterPipe* pipe);

    bool stopProcessing();
    void requestStop();
    bool waitStopped();

    // The pace in milliseconds for `media`: 1000 / fps for a movie with a usable frame rate,
    // otherwise `currentPace`.
    static int paceFor(const NvMediaInfo& media, int currentPace);

public Q_SLOTS:
    void slotMediaLoadedInKernel();

protected:
    void run() override;

private:
    NvImageFilterPipe* pipe;
    std::atomic<bool> stopFlag;
    std::atomic<int> pace;
    // Cuts a pacing pause short when the thread is asked to stop.
    QSemaphore stopWake;
};

#endif
