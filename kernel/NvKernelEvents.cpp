#include "NvKernelEvents.h"

FrameTransferEvent::~FrameTransferEvent()
{
    delete frameData;
}

ProgressValueEvent::~ProgressValueEvent() = default;
ProgressSetRangeEvent::~ProgressSetRangeEvent() = default;
WorkerStateEvent::~WorkerStateEvent() = default;
