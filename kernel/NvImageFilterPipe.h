#ifndef NVIMAGEFILTERPIPE_H
#define NVIMAGEFILTERPIPE_H

#include <QHash>
#include <QList>
#include <QObject>
#include <QSemaphore>
#include <QSet>
#include <QVector>

#include <atomic>
#include <mutex>

#include "NvKernelEvents.h"
#include "NvTZSignalCenter.h"

class NvImage;
class NvImageFilter;
class NvFilterPipeThread;
class NvDeliverThread;

// The chain of image filters and the threads that run it. Frames pushed in wait in an input
// queue of at most 10; each worker takes one, runs the mask filter and the chain on it and places
// the result in the frame's ticket; the deliver thread hands the results out in the order in which
// their frames were accepted, paced, as FrameTransferEvents to this object, which re-emits them as
// signalImageProcessed on the GUI thread.
//
// Threads: the GUI thread changes the chain, pushes frames, blocks the input and clears the queues;
// the workers pop frames, read the chain and place results; the deliver thread takes results.
// Locks: the filter mutex guards the chain and the filters' run counts; the input mutex the input
// queue; the output mutex the tickets and the ready count. The input mutex is taken before the
// output mutex, never the other way round; the semaphores are waited on outside every mutex.
// The mutexes are standard ones so that ThreadSanitizer sees every hand-over of a frame.
class NvImageFilterPipe : public QObject
{
    Q_OBJECT

public:
    static const int MAX_QUEUED_FRAMES = 10;
    static const int TICKET_WINDOW = 20;

    NvImageFilterPipe(QObject* parent = nullptr, const char* name = nullptr);
    ~NvImageFilterPipe() override;

    // The processors this process may run on, at least 1. The argument is not used.
    static int numberOfCPU(bool);
    bool getOSVersion(int& major, int& minor, int& patch);

    // The chain; GUI thread. The pipe owns the filters in it.
    void appendFilter(NvImageFilter* filter);
    void prependFilter(NvImageFilter* filter);
    // Puts `filter` right behind `after`, or first when `after` is null; false when `after` is not in
    // the chain.
    bool insertFilter(NvImageFilter* filter, const NvImageFilter* after);
    // Takes the filter out without deleting it: the caller owns it from then on.
    bool removeFilter(NvImageFilter* filter);
    // Deletes a filter that the caller owns, taking it out of the chain first if it is still in.
    // A worker may still be running it: then it is deleted when that run ends.
    void deleteFilter(NvImageFilter* filter);
    NvImageFilter* getFilter(int position);
    // The filter behind `filter`: null after the last one; the first for a null filter or one not
    // in the chain.
    NvImageFilter* getFilter(const NvImageFilter* filter);
    int getFilterPosition(const NvImageFilter* filter);

    // Input side; GUI thread.
    void blockInput(bool block);
    bool canProcess();
    // On true the pipe owns `image`; on false the caller keeps it.
    bool pushImageToInput(NvImage* image, qint64 frame, bool parameterChange);
    // Drops every frame accepted so far: the queued ones, those the workers run, and the results
    // on their way to signalImageProcessed, which are not handed out.
    void clearImageQueues();
    // Frames accepted whose result has neither been handed out by signalImageProcessed nor
    // dropped: a caller that wants its newest frame shown, not a queue of old ones, pushes only
    // when this is 0.
    int framesInProgress() const { return inProgress.load(); }

    // Worker and deliver side. A worker carries the frame number and the push's sequence number
    // from popImageFromInput to pushImageToOutput or removeNullFrameFromList: the result fills, or
    // the drop removes, the ticket of that very push.
    // Null, with frame and sequence unchanged, when no frame was queued.
    NvImage* popImageFromInput(qint64& frame, quint64& sequence);
    // The pipe takes `image` in every case; it deletes a result that it cannot place.
    bool pushImageToOutput(NvImage* image, qint64 frame, quint64 sequence);
    void removeNullFrameFromList(qint64 frame, quint64 sequence);
    NvImage* getNextImageFromOutput(qint64& frame, bool& parameterChange);
    // The same, with the push's sequence number, which the deliver thread sends on with the result.
    NvImage* getNextImageFromOutput(qint64& frame, bool& parameterChange, quint64& sequence);

    bool isRunning();
    // Stops every worker and the deliver thread; returns whether a thread still runs.
    bool stopThreads();

    // How many filters of the chain a worker runs: -1 all, n >= 0 the first n. Written on the GUI
    // thread, read by the workers once per frame.
    std::atomic<int> stopPosition;

Q_SIGNALS:
    // The receiver owns the image (one receiver is expected); with none connected the pipe
    // deletes it.
    void signalImageProcessed(NvImage* anImage, Int64 aFrame);
    void signalThreadProcessingStarted(int);

protected:
    void customEvent(QEvent* event) override;

private:
    friend class NvFilterPipeThread;
    friend class NvDeliverThread;

    // Posts an event of a pipe thread to this object.
    void postFromThread(QEvent* event);
    // A worker's pass over one frame: the mask filter, then the chain up to the stop position.
    // Null when a filter dropped the frame.
    NvImage* runFilters(NvImage* image, qint64 frame);
    // Position of the unfilled ticket of that push, or -1. Output mutex held.
    qsizetype findOpenTicket(qint64 frame, quint64 sequence) const;
    // The filter at `position`, counted as running until endFilterRun; null past the end.
    NvImageFilter* beginFilterRun(int position);
    // Deletes the filter here when deleteFilter asked for it during the run.
    void endFilterRun(NvImageFilter* filter);
    // Releases one permit for each result that joined the unbroken run of filled tickets at the
    // oldest end; returns the shortfall (negative) when more permits are out than results ready.
    // Output mutex held.
    int releaseReadyResults();
    // A thread that saw its stop flag before it waited leaves the permit meant to wake it: once
    // every thread has stopped, the semaphores again count the queued frames and ready results.
    void recountPermits();
    static bool debugMessages();

    bool inputBlocked;
    // The sequence number of the next accepted push; input mutex.
    quint64 nextSequence;
    // Pushes numbered below this one were cleared away: customEvent drops the results of those that
    // had already left the output. GUI thread, written under the input mutex.
    quint64 firstKeptSequence;
    // Oldest first.
    QList<FrameData> inputQueue;
    // One per accepted frame, oldest first; the image is null until the frame's result arrives.
    QList<FrameData> tickets;
    QList<NvImageFilter*> chain;
    NvImageFilter* maskFilter;
    QVector<NvFilterPipeThread*> workers;
    NvDeliverThread* deliverThread;
    std::mutex filterMutex;
    std::mutex inputMutex;
    std::mutex outputMutex;
    QSemaphore inputSemaphore;
    QSemaphore outputSemaphore;
    bool maskOn;
    int readyCount;
    // See framesInProgress(): up on an accepted push, down when a result reaches customEvent or a
    // ticket goes without a result.
    std::atomic<int> inProgress;
    // Filters that workers are running now, with the number of runs; filter mutex.
    QHash<const NvImageFilter*, int> filterRuns;
    // Filters to delete when their last run ends; filter mutex.
    QSet<NvImageFilter*> filtersToDelete;
    // QCoreApplication::postEvent hands an event over under a lock inside QtCore that
    // ThreadSanitizer cannot see: the threads count up before they post and customEvent reads the
    // count, which shows the order of the hand-over.
    std::atomic<quint64> eventsPosted;
};

#endif
