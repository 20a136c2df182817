/*
 * Counts the driver calls nested on each thread and holds work back until the outermost one ends,
 * then posts it to its context's event loop.
 */
#include "NvDriverCall.h"

#include <QPointer>

#include <vector>

namespace {

struct Waiting
{
    QPointer<QObject> context;
    std::function<void()> work;
};

thread_local int runningCalls = 0;
thread_local std::vector<Waiting> waiting;

void queue(Waiting& entry)
{
    if (entry.context)
        QMetaObject::invokeMethod(entry.context, std::move(entry.work), Qt::QueuedConnection);
}

} // namespace

NvDriverCall::NvDriverCall()
{
    ++runningCalls;
}

NvDriverCall::~NvDriverCall()
{
    // With two nested calls, the inner return leaves the count at 1 and queues nothing; the outer
    // one brings it to 0.
    if (--runningCalls > 0)
        return;
    std::vector<Waiting> due;
    due.swap(waiting);
    for (Waiting& entry : due)
        queue(entry);
}

bool NvDriverCall::running()
{
    return runningCalls > 0;
}

void NvDriverCall::afterCalls(QObject* context, std::function<void()> work)
{
    Waiting entry{context, std::move(work)};
    if (runningCalls > 0)
        waiting.push_back(std::move(entry));
    else
        queue(entry);
}
