#include "NvPipeThreads.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <limits>

#include "NvImage.h"
#include "NvImageFilterPipe.h"
#include "NvKernelEvents.h"
#include "NvMediaInfo.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace {
// A stopping thread gets ten waits of 100 ms.
const int STOP_WAITS = 10;
const int STOP_WAIT_MS = 100;

// Waits about a second for the thread; once it has ended, reads the flag that its run() wrote
// last. QThread::wait orders the end of the thread through locks inside QtCore that
// ThreadSanitizer cannot see; this read makes the order visible before the object is deleted.
bool waitForThread(QThread* thread, const std::atomic<bool>& lastWritten)
{
    for (int i = 0; i < STOP_WAITS && thread->isRunning(); ++i)
        thread->wait(STOP_WAIT_MS);
    if (thread->isRunning())
        return true;
    lastWritten.load(std::memory_order_acquire);
    return false;
}
} // namespace

NvFilterPipeThread::NvFilterPipeThread(NvImageFilterPipe* pipe) : QThread(pipe), pipe(pipe), stopFlag(false) {}

bool NvFilterPipeThread::stopProcessing()
{
    requestStop();
    pipe->inputSemaphore.release();
    return waitStopped();
}

void NvFilterPipeThread::requestStop()
{
    stopFlag = true;
}

bool NvFilterPipeThread::waitStopped()
{
    return waitForThread(this, stopFlag);
}

void NvFilterPipeThread::postState(int state)
{
    pipe->postFromThread(new WorkerStateEvent(state));
}

void NvFilterPipeThread::run()
{
    while (!stopFlag) {
        qint64 frame = -1;
        quint64 sequence = 0;
        postState(0);
        NvImage* image = pipe->popImageFromInput(frame, sequence);
        if (!image) {
            pipe->removeNullFrameFromList(frame, sequence);
            continue;
        }
        postState(1);
        image = pipe->runFilters(image, frame);
        if (!image) {
            pipe->removeNullFrameFromList(frame, sequence);
            continue;
        }
        pipe->pushImageToOutput(image, frame, sequence);
    }
    stopFlag = false;
}

NvDeliverThread::NvDeliverThread(NvImageFilterPipe* pipe)
    : QThread(pipe), pipe(pipe), stopFlag(false), pace(DEFAULT_PACE)
{
    connect(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalMediaLoaded, this,
            &NvDeliverThread::slotMediaLoadedInKernel);
}

bool NvDeliverThread::stopProcessing()
{
    requestStop();
    return waitStopped();
}

void NvDeliverThread::requestStop()
{
    stopFlag = true;
    pipe->outputSemaphore.release();
    stopWake.release();
}

bool NvDeliverThread::waitStopped()
{
    return waitForThread(this, stopFlag);
}

int NvDeliverThread::paceFor(const NvMediaInfo& media, int currentPace)
{
    if (media.formatCode < 50 || media.formatCode > 99)
        return currentPace;
    // A frame rate that gives no interval (0, negative, not a number, infinite) keeps the pace.
    if (!std::isfinite(media.fps) || media.fps <= 0.0)
        return currentPace;
    const double interval = 1000.0 / media.fps;
    if (interval >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(interval);
}

void NvDeliverThread::slotMediaLoadedInKernel()
{
    pace = paceFor(NvTZKernelData::getInstance()->mediaInfo, pace);
}

void NvDeliverThread::run()
{
    QElapsedTimer sinceLast;
    sinceLast.start();
    while (!stopFlag) {
        qint64 frame = 0;
        bool parameterChange = false;
        quint64 sequence = 0;
        NvImage* image = pipe->getNextImageFromOutput(frame, parameterChange, sequence);
        if (!image)
            continue;
        if (image->channels == 1)
            image->grayToRGB();
        else
            image->swapRB();
        FrameTransferEvent* event = new FrameTransferEvent(new FrameData(image, frame, 0, sequence));
        if (!parameterChange) {
            const qint64 elapsed = sinceLast.elapsed();
            const int interval = pace;
            if (elapsed < interval)
                stopWake.tryAcquire(1, int(interval - elapsed));
        }
        sinceLast.restart();
        pipe->postFromThread(event);
    }
    stopFlag = false;
    // A wake-up left over from a stop during a pause must not shorten the next run's first pause.
    stopWake.tryAcquire(stopWake.available());
}
