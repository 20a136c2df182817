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
// frames are copied from a pattern made once; raw rows come from a small set of recycled buffers,
// so a frame costs one copy and no allocation. At most two frames are in flight: the next one is
// made while the receiver handles the last.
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
