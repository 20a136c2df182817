#ifndef NVDRIVERCALL_H
#define NVDRIVERCALL_H

#include <QObject>

#include <functional>

// Marks a call into a camera driver for as long as it runs. A driver may report a camera coming
// or going from inside any of its operations, synchronously; rebuilding the facades then would
// delete objects that the caller (the director in the middle of a rebuild, or a facade and
// whoever called it) still uses. The director holds such reports and handles them from the event
// loop once no driver call is running.
//
// Threads: calls are counted per thread; the director and the facades run on the GUI thread.
class NvDriverCall
{
public:
    NvDriverCall();
    ~NvDriverCall();
    NvDriverCall(const NvDriverCall&) = delete;
    NvDriverCall& operator=(const NvDriverCall&) = delete;

    static bool running();
    // Queues `work` for `context`'s event loop once no driver call runs on this thread: at once
    // when none does, else when the outermost one returns. Dropped when `context` is gone.
    static void afterCalls(QObject* context, std::function<void()> work);
};

#endif
