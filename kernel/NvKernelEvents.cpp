#include "NvKernelEvents.h"

#include "NvImage.h"

FrameTransferEvent::~FrameTransferEvent()
{
    if (frameData)
        delete frameData->image;
    delete frameData;
}

ProgressValueEvent::~ProgressValueEvent() = default;
ProgressSetRangeEvent::~ProgressSetRangeEvent() = default;
WorkerStateEvent::~WorkerStateEvent() = default;
