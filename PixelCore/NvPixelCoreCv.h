#ifndef NVPIXELCORECV_H
#define NVPIXELCORECV_H

// Port layer between the processing service and OpenCV: no exception crosses our interfaces.

#include <opencv2/core.hpp>

#include "NvPixelCore.h"

// Runs an OpenCV call on behalf of the operation named `where`. A cv::Exception is recorded as
// the service's OpenCV error code; returns whether the call went through.
template <typename Call>
bool runCv(NvPixelCore* core, const QString& where, Call&& call)
{
    try {
        call();
        return true;
    } catch (const cv::Exception& exception) {
        core->createCvError(exception, where);
        return false;
    }
}

#endif
