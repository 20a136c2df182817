// Linked into every program of a tree built for ThreadSanitizer (the program and its tests).

#include <opencv2/core/utility.hpp>

// The uninstrumented libraries (Qt, GLib, GStreamer, TBB, OpenCV) order their own allocations,
// frees and copies with futex-based locks that the sanitizer cannot see; their calls into the C
// library are not checked. Every access made by our code still is, and locks taken anywhere still
// order them.
extern "C" const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}

namespace {
// OpenCV's loops, ours included, run on the calling thread: TBB joins its workers in ways the
// sanitizer cannot see, so every loop would show as a race. Such a run checks the program's own
// threads.
const bool serialLoops = (cv::setNumThreads(0), true);
} // namespace
