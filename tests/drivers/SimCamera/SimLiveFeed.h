#ifndef SIMLIVEFEED_H
#define SIMLIVEFEED_H

#include <QImage>
#include <QSize>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

#include "SimCameraControl.h"

class NvPhotoDeviceDriver;
class QWidget;
struct SimFeedShared;

// Posts live-preview frames to a receiver from a thread of its own, as a capture driver does. The
// frames show a pattern made once. Buffers and NvImages that the receiver leaves to the event come
// back to the feed still holding the pattern, so, like a capture device writing by DMA, the feed
// then only stamps the frame number: no copy, no allocation. At most two frames are in flight:
// the next one is made while the receiver handles the last.
class SimLiveFeed : public QThread
{
public:
    SimLiveFeed(NvPhotoDeviceDriver* driver, QWidget* receiver, SimFrameKind kind, const QSize& size, double fps);
    ~SimLiveFeed() override;

    void stop();
    void setHeld(bool held);
    int postedFrames() const { return posted.load(); }

protected:
    void run() override;

private:
    QEvent* makeFrame(quint32 number);
    void makePattern();

    NvPhotoDeviceDriver* driver;
    QWidget* receiver;
    SimFrameKind kind;
    QSize size;
    double fps;
    int rawStep;
    std::vector<unsigned char> rawPattern;
    QImage imagePattern;
    QByteArray encodedPattern;
    std::shared_ptr<SimFeedShared> shared;
    std::atomic<int> posted;
};

#endif
