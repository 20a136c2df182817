/*
 * Moves frames through a chain of filters on worker threads and hands the results back in the
 * order the frames were pushed. A push adds a queue entry and an empty ticket with the same
 * sequence number; a worker pops the entry, runs the filters and fills or removes that ticket.
 * Filled tickets at the oldest end release the permits on which the deliver side waits. Results
 * come back as posted events, and customEvent emits them or lets them go with the event. Permits
 * may outnumber what they count, so both pop methods can return null.
 */
#include "NvImageFilterPipe.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QMutexLocker>

#include <algorithm>
#include <utility>

#include <sched.h>

#include "NvAppError.h"
#include "NvAppSettings.h"
#include "NvImage.h"
#include "NvImageFilter.h"
#include "NvPipeThreads.h"
#include "TzImageFilterMask.h"

namespace {
const QString ORIGIN = QStringLiteral("NvImageFilterPipe");

void reportError(const QString& location, const QString& message)
{
    NvAppError(NvAppError::CAT_ERROR, 0, 0, nullptr, location, ORIGIN, message);
}
} // namespace

NvImageFilterPipe::NvImageFilterPipe(QObject* parent, const char* name)
    : QObject(parent), stopPosition(-1), inputBlocked(false), nextSequence(1), firstKeptSequence(0),
      maskFilter(nullptr), deliverThread(nullptr), maskOn(true), readyCount(0), inProgress(0), eventsPosted(0)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    maskFilter = new TzImageFilterMask(-1);
    const int processors = numberOfCPU(false);
    NvAppError::logError(QStringLiteral("Number of image processing threads: ") + QString::number(processors - 2));
    // Two processors are left out of the worker count, with a floor of one worker: 8 processors
    // give 6 workers, 2 give 1.
    const int count = std::max(1, processors - 2);
    for (int i = 0; i < count; ++i) {
        NvFilterPipeThread* worker = new NvFilterPipeThread(this);
        workers.append(worker);
        worker->start(QThread::LowestPriority);
    }
    deliverThread = new NvDeliverThread(this);
    deliverThread->start(QThread::InheritPriority);
}

NvImageFilterPipe::~NvImageFilterPipe()
{
    if (stopThreads())
        reportError(QStringLiteral("destructor"), QStringLiteral("The threads still running!"));
    // A thread still inside a filter finishes its frame first: destroying it or the filters under
    // it would pull them from under a running thread.
    for (NvFilterPipeThread* worker : std::as_const(workers))
        while (worker->waitStopped())
            continue;
    while (deliverThread->waitStopped())
        continue;
    // Nothing runs any more, so the threads can go, then the filters they ran. filtersToDelete
    // needs no sweep, because endFilterRun deletes a waiting filter as soon as its last run ends.
    delete deliverThread;
    qDeleteAll(workers);
    qDeleteAll(chain);
    delete maskFilter;
    clearImageQueues();
}

int NvImageFilterPipe::numberOfCPU(bool)
{
    // The affinity mask holds only the processors this thread may use: 16 installed with 4 allowed
    // gives 4. When the mask cannot be read the answer is 1.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

bool NvImageFilterPipe::getOSVersion(int&, int&, int&)
{
    return true;
}

void NvImageFilterPipe::appendFilter(NvImageFilter* filter)
{
    QMutexLocker locker(&filterMutex);
    chain.append(filter);
}

void NvImageFilterPipe::prependFilter(NvImageFilter* filter)
{
    QMutexLocker locker(&filterMutex);
    chain.prepend(filter);
}

// On false the filter has not been stored, so it stays with the caller.
bool NvImageFilterPipe::insertFilter(NvImageFilter* filter, const NvImageFilter* after)
{
    QMutexLocker locker(&filterMutex);
    if (!after) {
        chain.prepend(filter);
        return true;
    }
    const qsizetype position = chain.indexOf(after);
    if (position < 0)
        return false;
    chain.insert(position + 1, filter);
    return true;
}

bool NvImageFilterPipe::removeFilter(NvImageFilter* filter)
{
    QMutexLocker locker(&filterMutex);
    return chain.removeOne(filter);
}

void NvImageFilterPipe::deleteFilter(NvImageFilter* filter)
{
    if (!filter)
        return;
    {
        // Taking the filter out and looking up its runs happen under one lock: a worker has either
        // counted its run already, and endFilterRun then does the delete, or it can no longer find
        // the filter in the chain.
        QMutexLocker locker(&filterMutex);
        chain.removeOne(filter);
        if (filterRuns.contains(filter)) {
            filtersToDelete.insert(filter);
            return;
        }
    }
    delete filter;
}

NvImageFilter* NvImageFilterPipe::getFilter(int position)
{
    QMutexLocker locker(&filterMutex);
    return chain.value(position, nullptr);
}

NvImageFilter* NvImageFilterPipe::getFilter(const NvImageFilter* filter)
{
    QMutexLocker locker(&filterMutex);
    // With the chain A, B, C, asking for B finds index 1 and returns C, and asking for C reads
    // past the end and returns null. A null or unknown filter gives -1, and so index 0.
    const qsizetype position = filter ? chain.indexOf(filter) : -1;
    return chain.value(position + 1, nullptr);
}

int NvImageFilterPipe::getFilterPosition(const NvImageFilter* filter)
{
    QMutexLocker locker(&filterMutex);
    return int(chain.indexOf(filter));
}

void NvImageFilterPipe::blockInput(bool block)
{
    inputBlocked = block;
}

bool NvImageFilterPipe::canProcess()
{
    if (inputBlocked)
        return false;
    {
        // The input mutex is let go before the filter mutex is taken, so the two are not held
        // together. The answer holds until the next push, since workers only shorten the queue.
        QMutexLocker locker(&inputMutex);
        if (inputQueue.size() >= MAX_QUEUED_FRAMES)
            return false;
    }
    QMutexLocker locker(&filterMutex);
    return !chain.isEmpty() || maskOn;
}

bool NvImageFilterPipe::pushImageToInput(NvImage* image, qint64 frame, bool parameterChange)
{
    if (inputBlocked)
        return false;
    // Held until the return, so the sequence number, the queue entry and the ticket are made as
    // one step, and both lists stay in ascending sequence order.
    QMutexLocker inputLocker(&inputMutex);
    if (inputQueue.size() >= MAX_QUEUED_FRAMES)
        return false;
    if (debugMessages())
        NvAppError::logError(QStringLiteral("Frame:") + QString::number(frame) + QStringLiteral(" in input queue: ") +
                             QString::number(inputQueue.size()));
    const quint64 sequence = nextSequence++;
    inputQueue.append(FrameData(image, frame, 0, sequence));
    {
        // The ticket exists before any worker can pop the frame.
        QMutexLocker outputLocker(&outputMutex);
        // The ticket's kind keeps the parameter-change flag for getNextImageFromOutput; the
        // workers never see it.
        tickets.append(FrameData(nullptr, frame, parameterChange ? 1 : 0, sequence));
    }
    // Counted while the input mutex still keeps workers from popping the frame, so the count
    // cannot drop for this frame before it has risen.
    ++inProgress;
    inputSemaphore.release();
    return true;
}

// A frame that a worker is still running loses its ticket here; its result then finds none in
// pushImageToOutput and is deleted there. The input semaphore keeps its permits, and the surplus
// ones make popImageFromInput return null.
void NvImageFilterPipe::clearImageQueues()
{
    {
        QMutexLocker locker(&inputMutex);
        for (const FrameData& queued : std::as_const(inputQueue))
            delete queued.image;
        inputQueue.clear();
        // Results already posted as events cannot be recalled, so they are told apart by number:
        // after pushes 1 to 7 the next number is 8, and customEvent drops whatever is below 8.
        firstKeptSequence = nextSequence;
    }
    QMutexLocker locker(&outputMutex);
    for (const FrameData& ticket : std::as_const(tickets))
        delete ticket.image;
    // Only frames that still have a ticket are counted out here. Those already taken from the
    // output have none, and customEvent counts them down when their events arrive.
    inProgress -= int(tickets.size());
    tickets.clear();
    // The results that were ready went with their tickets: the deliver thread must not wait for them.
    outputSemaphore.tryAcquire(outputSemaphore.available());
    readyCount = 0;
}

NvImage* NvImageFilterPipe::popImageFromInput(qint64& frame, quint64& sequence)
{
    // The wait comes before the lock, since pushImageToInput needs the input mutex to add the
    // frame this call waits for.
    inputSemaphore.acquire();
    QMutexLocker locker(&inputMutex);
    // A permit may come without a frame: stopThreads releases permits just to wake workers, and
    // clearImageQueues empties the queue without taking its permits back.
    if (inputQueue.isEmpty())
        return nullptr;
    const FrameData oldest = inputQueue.takeFirst();
    frame = oldest.index;
    sequence = oldest.sequence;
    return oldest.image;
}

bool NvImageFilterPipe::pushImageToOutput(NvImage* image, qint64 frame, quint64 sequence)
{
    QMutexLocker locker(&outputMutex);
    // The list is empty when clearImageQueues ran while this frame was being filtered. The image
    // has no other owner by now, so it is deleted.
    if (tickets.isEmpty()) {
        reportError(QStringLiteral("PushImageToOuput()"),
                    QStringLiteral("No tickets on output list!!! Cannot put frame: ") + QString::number(frame));
        delete image;
        return false;
    }
    const qsizetype position = findOpenTicket(frame, sequence);
    if (position < 0) {
        reportError(QStringLiteral("PushImageToOuput()"),
                    QStringLiteral("Ticket not found for frame: ") + QString::number(frame));
        delete image;
        return false;
    }
    // A result at index 19, with 19 older tickets ahead of it, is still stored; at index 20 it is
    // dropped.
    if (position + 1 > TICKET_WINDOW) {
        // Too many older frames are still unfinished: drop this one so that the output can move on.
        tickets.removeAt(position);
        --inProgress;
        delete image;
        if (debugMessages())
            NvAppError::logError(QStringLiteral("Frame:") + QString::number(frame) +
                                 QStringLiteral(" DROPPED from output queue. Items left: ") +
                                 QString::number(tickets.size()));
    } else {
        tickets[position].image = image;
        if (debugMessages())
            NvAppError::logError(QStringLiteral("Frame:") + QString::number(frame) +
                                 QStringLiteral(" in output queue. Items: ") + QString::number(tickets.size()));
    }
    // Filling a ticket in the middle frees nothing yet: the results behind an open ticket wait
    // until that one is filled or removed, which keeps the output in push order.
    const int shortfall = releaseReadyResults();
    if (shortfall < 0) {
        reportError(QStringLiteral("PushImageToOuput()"), QStringLiteral("Frame: ") + QString::number(frame) +
                                                              QStringLiteral(" More accesses than ready tickets: ") +
                                                              QString::number(shortfall));
        return false;
    }
    return true;
}

void NvImageFilterPipe::removeNullFrameFromList(qint64 frame, quint64 sequence)
{
    QMutexLocker locker(&outputMutex);
    const qsizetype position = findOpenTicket(frame, sequence);
    if (position < 0)
        return;
    // With tickets 5 open, 6 and 7 filled, removing 5 puts 6 and 7 at the oldest end, and both can
    // be released.
    tickets.removeAt(position);
    --inProgress;
    // Results that waited behind the dropped frame may leave now.
    releaseReadyResults();
}

qsizetype NvImageFilterPipe::findOpenTicket(qint64 frame, quint64 sequence) const
{
    // Sequence numbers are unique, so the first match settles it. A ticket that is already filled,
    // or that has another frame number, counts as not found.
    for (qsizetype i = 0; i < tickets.size(); ++i)
        if (tickets[i].sequence == sequence)
            return !tickets[i].image && tickets[i].index == frame ? i : -1;
    return -1;
}

int NvImageFilterPipe::releaseReadyResults()
{
    // Filled, filled, open, filled gives 2 ready; with a ready count of 1 from before, one more
    // permit is released. The last result stays back behind the open ticket.
    int ready = 0;
    while (ready < tickets.size() && tickets[ready].image)
        ++ready;
    const int newlyReady = ready - readyCount;
    if (newlyReady < 0)
        return newlyReady;
    outputSemaphore.release(newlyReady);
    readyCount = outputSemaphore.available();
    return 0;
}

NvImage* NvImageFilterPipe::getNextImageFromOutput(qint64& frame, bool& parameterChange)
{
    quint64 sequence = 0;
    return getNextImageFromOutput(frame, parameterChange, sequence);
}

NvImage* NvImageFilterPipe::getNextImageFromOutput(qint64& frame, bool& parameterChange, quint64& sequence)
{
    // Workers need the output mutex to release permits, so waiting here with it held would block
    // them and this thread for good.
    outputSemaphore.acquire();
    QMutexLocker locker(&outputMutex);
    readyCount = outputSemaphore.available();
    // A permit does not guarantee a result: clearImageQueues may have emptied the list between the
    // wait and the lock. The caller's variables are then left unchanged.
    if (tickets.isEmpty() || !tickets.first().image)
        return nullptr;
    const FrameData oldest = tickets.takeFirst();
    frame = oldest.index;
    parameterChange = oldest.kind != 0;
    sequence = oldest.sequence;
    if (debugMessages())
        NvAppError::logError(QStringLiteral(" Frame:") + QString::number(frame) +
                             QStringLiteral(" taken from output."));
    return oldest.image;
}

bool NvImageFilterPipe::isRunning()
{
    for (NvFilterPipeThread* worker : std::as_const(workers))
        if (!worker->isRunning())
            return false;
    return deliverThread->isRunning();
}

// Flags the running threads, wakes the workers that may be blocked in popImageFromInput, then
// waits for each thread. The queues and tickets are kept.
bool NvImageFilterPipe::stopThreads()
{
    // Every flag is set before any permit is released, so a permit that wakes another worker than
    // the one it was meant for still ends a thread.
    QVector<NvFilterPipeThread*> running;
    for (NvFilterPipeThread* worker : std::as_const(workers)) {
        if (worker->isRunning()) {
            worker->requestStop();
            running.append(worker);
        }
    }
    // One permit for each flagged worker, because a worker waiting for a frame cannot see its flag
    // until it wakes.
    inputSemaphore.release(int(running.size()));
    const bool deliverRunning = deliverThread->isRunning();
    if (deliverRunning)
        deliverThread->requestStop();
    bool stillRunning = false;
    // waitStopped stands on the left of the || so that it is called for every worker, even once
    // one was found still running.
    for (NvFilterPipeThread* worker : std::as_const(running))
        stillRunning = worker->waitStopped() || stillRunning;
    if (deliverRunning)
        stillRunning = deliverThread->waitStopped() || stillRunning;
    if (!stillRunning)
        recountPermits();
    return stillRunning;
}

void NvImageFilterPipe::recountPermits()
{
    // The permits are drained and issued again from the real counts: 3 queued frames with 5
    // permits left over end up with 3.
    QMutexLocker inputLocker(&inputMutex);
    inputSemaphore.tryAcquire(inputSemaphore.available());
    inputSemaphore.release(int(inputQueue.size()));
    QMutexLocker outputLocker(&outputMutex);
    outputSemaphore.tryAcquire(outputSemaphore.available());
    // From a ready count of zero, releaseReadyResults issues permits for the whole run of filled
    // tickets.
    readyCount = 0;
    releaseReadyResults();
}

void NvImageFilterPipe::postFromThread(QEvent* event)
{
    eventsPosted.fetch_add(1, std::memory_order_release);
    QCoreApplication::postEvent(this, event);
}

void NvImageFilterPipe::customEvent(QEvent* event)
{
    eventsPosted.load(std::memory_order_acquire);
    if (event->type() == QEvent::Type(WORKER_STATE_EVENT)) {
        // Progress value events share this type number, so the cast decides whether the event
        // really is a worker's state.
        if (auto* state = dynamic_cast<WorkerStateEvent*>(event))
            Q_EMIT signalThreadProcessingStarted(state->state);
    } else if (event->type() == QEvent::Type(FRAME_TRANSFER_EVENT)) {
        auto* transfer = dynamic_cast<FrameTransferEvent*>(event);
        // Counted out before the signal, so that its receivers already see the pipe free.
        --inProgress;
        // The receivers of the signal own the image; with none connected, or when the queues were
        // cleared after its frame was pushed, it goes with the event.
        if (transfer && transfer->frameData && transfer->frameData->sequence >= firstKeptSequence &&
            isSignalConnected(QMetaMethod::fromSignal(&NvImageFilterPipe::signalImageProcessed))) {
            // Clearing the pointer takes the image away from the event, whose destructor would
            // otherwise delete an image the receiver now owns.
            NvImage* image = std::exchange(transfer->frameData->image, nullptr);
            Q_EMIT signalImageProcessed(image, transfer->frameData->index);
        }
    }
}

// Each filter gets the image the one before it returned. A filter that returns null has already
// deleted its input, so there is nothing left to free.
NvImage* NvImageFilterPipe::runFilters(NvImage* image, qint64 frame)
{
    if (maskOn && maskFilter) {
        image = maskFilter->processImage(image, frame);
        if (!image)
            return nullptr;
    }
    // Read once, so a change during the frame does not affect it. A stop of 2 runs positions 0 and
    // 1, 0 runs the mask filter alone, and -1 runs until beginFilterRun finds no filter.
    const int stop = stopPosition.load();
    for (int position = 0; stop < 0 || position < stop; ++position) {
        // The filter is looked up by position at each step, so the filter mutex is not held while
        // it works and the GUI thread can change the chain between steps.
        NvImageFilter* filter = beginFilterRun(position);
        if (!filter)
            break;
        image = filter->processImage(image, frame);
        // Comes before the null check, so that the run is counted out even when the filter dropped
        // the frame.
        endFilterRun(filter);
        if (!image)
            return nullptr;
    }
    return image;
}

NvImageFilter* NvImageFilterPipe::beginFilterRun(int position)
{
    QMutexLocker locker(&filterMutex);
    // Lookup and count share one lock; otherwise deleteFilter could delete the filter between the
    // two.
    NvImageFilter* filter = chain.value(position, nullptr);
    if (filter)
        ++filterRuns[filter];
    return filter;
}

void NvImageFilterPipe::endFilterRun(NvImageFilter* filter)
{
    {
        QMutexLocker locker(&filterMutex);
        auto runs = filterRuns.find(filter);
        // Several workers may be in the same filter: with 2 runs the first to finish leaves 1 and
        // returns, and the second goes on to the delete. The entry exists because beginFilterRun
        // made it.
        if (--runs.value() > 0)
            return;
        filterRuns.erase(runs);
        if (!filtersToDelete.remove(filter))
            return;
    }
    delete filter;
}

bool NvImageFilterPipe::debugMessages()
{
    return NvAppSettings::theDebugMessages;
}
