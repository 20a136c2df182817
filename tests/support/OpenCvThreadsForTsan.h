#ifndef OPENCVTHREADSFORTSAN_H
#define OPENCVTHREADSFORTSAN_H

#include <opencv2/core/utility.hpp>

// Under ThreadSanitizer OpenCV's loops run on the calling thread: TBB's pool joins in ways the
// sanitizer cannot see, so every parallel loop would show as a race. The program's own threads are
// what such a run checks. Elsewhere nothing changes.
inline void serialOpenCvUnderThreadSanitizer()
{
#if defined(__SANITIZE_THREAD__)
    cv::setNumThreads(0);
#endif
}

#endif
