/*
 * Posts events across threads behind an atomic counter that marks the hand-over, and defines the
 * event destructors, of which only the frame event's frees what it carries.
 */
#include "NvKernelEvents.h"

#include "NvImage.h"

#include <QCoreApplication>

#include <atomic>

namespace {
std::atomic<quint64> theEventsPosted{0};
}

void postEventFromThread(QObject* receiver, QEvent* event)
{
    theEventsPosted.fetch_add(1, std::memory_order_release);
    QCoreApplication::postEvent(receiver, event);
}

void receivePostedEvent()
{
    theEventsPosted.load(std::memory_order_acquire);
}

FrameTransferEvent::~FrameTransferEvent()
{
    // The image goes first, while the record still points to it.
    if (frameData)
        delete frameData->image;
    delete frameData;
}

ProgressValueEvent::~ProgressValueEvent() = default;
ProgressSetRangeEvent::~ProgressSetRangeEvent() = default;
WorkerStateEvent::~WorkerStateEvent() = default;
