#ifndef NVFRAMERATE_H
#define NVFRAMERATE_H

#include <QElapsedTimer>

#include <climits>

// The live-video frame rate as a running average over the last ten frame intervals, in integer
// milliseconds, so the read-out stays steady without keeping a history.
class NvFrameRate
{
public:
    // Restarts the clock and forgets the intervals: the first interval runs from here.
    void start()
    {
        theFrameClock.start();
        theFrameIndex = 0;
        theFrameCount = 0;
    }

    // Adds the time since the last frame (or the start) and restarts the clock.
    int addFrame() { return addInterval(int(qMin<qint64>(theFrameClock.restart(), INT_MAX))); }

    // Frames per second over the intervals held, an interval of `milliseconds` added.
    int addInterval(int milliseconds)
    {
        theFrameIntervals[theFrameIndex] = milliseconds;
        if (theFrameCount < kSlots)
            ++theFrameCount;
        qint64 sum = 0;
        for (int i = 0; i < theFrameCount; ++i)
            sum += theFrameIntervals[i];
        const qint64 average = sum / theFrameCount;
        theFrameIndex = (theFrameIndex + 1) % kSlots;
        return int(1000 / (average > 0 ? average : 1));
    }

private:
    static const int kSlots = 10;
    QElapsedTimer theFrameClock;
    int theFrameIntervals[kSlots] = {};
    int theFrameIndex = 0;
    int theFrameCount = 0;
};

#endif
