#include "SimLiveFeed.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "NvDeviceEvents.h"
#include "NvImage.h"
#include "NvPhotoDeviceDriver.h"

namespace {
const int MAX_IN_FLIGHT = 2;
}

// Lives as long as the feed or any of its frames, so that a frame destroyed after the feed
// stopped still has somewhere to return its buffer.
struct SimFeedShared
{
    std::mutex mutex;
    std::condition_variable changed;
    int inFlight = 0;
    bool stopping = false;
    bool held = false;
    std::vector<unsigned char*> freeBuffers;
    std::vector<NvImage*> freeImages;

    ~SimFeedShared()
    {
        for (unsigned char* buffer : freeBuffers)
            delete[] buffer;
        for (NvImage* image : freeImages)
            delete image;
    }
};

namespace {

// A frame record that gives a raw buffer or an NvImage that the receiver did not take back to
// the feed instead of freeing it.
class SimFrameData : public TransferData
{
public:
    SimFrameData(std::shared_ptr<SimFeedShared> shared, void* data, unsigned int size)
        : TransferData(data, size), shared(std::move(shared))
    {
    }
    ~SimFrameData() override
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        // QImage frames are the base's to free.
        if (data && size != Q_IMAGE) {
            if (size == NV_IMAGE)
                shared->freeImages.push_back(static_cast<NvImage*>(data));
            else
                shared->freeBuffers.push_back(static_cast<unsigned char*>(data));
            data = nullptr;
        }
        --shared->inFlight;
        shared->changed.notify_all();
    }

private:
    std::shared_ptr<SimFeedShared> shared;
};

// A free object of the feed, or null when none is left.
template <class T> T* takeFree(SimFeedShared& shared, std::vector<T*>& free)
{
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (free.empty())
        return nullptr;
    T* object = free.back();
    free.pop_back();
    return object;
}

// The frame number, then the steady clock's nanoseconds at posting, so that a receiver can
// tell the delay of each frame.
void stamp(unsigned char* bytes, qint64 length, quint32 number)
{
    if (length < qint64(sizeof(number)))
        return;
    std::memcpy(bytes, &number, sizeof(number));
    const qint64 posted = std::chrono::steady_clock::now().time_since_epoch().count();
    if (length >= qint64(sizeof(number) + sizeof(posted)))
        std::memcpy(bytes + sizeof(number), &posted, sizeof(posted));
}

} // namespace

SimLiveFeed::SimLiveFeed(NvPhotoDeviceDriver* driver, QWidget* receiver, SimFrameKind kind, const QSize& size,
                         double fps)
    : driver(driver), receiver(receiver), kind(kind), size(size), fps(fps),
      rawStep(NvImage::correctStep(size.width(), 3)), shared(std::make_shared<SimFeedShared>()), posted(0)
{
    makePattern();
}

SimLiveFeed::~SimLiveFeed()
{
    stop();
}

void SimLiveFeed::makePattern()
{
    const int width = size.width(), height = size.height();
    rawPattern.assign(size_t(rawStep) * height, 0);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = rawPattern.data() + size_t(rawStep) * y;
        for (int x = 0; x < width; ++x) {
            row[3 * x] = uchar(x);
            row[3 * x + 1] = uchar(y);
            row[3 * x + 2] = uchar(x + y);
        }
    }
    imagePattern =
        QImage(rawPattern.data(), width, height, rawStep, QImage::Format_BGR888).convertToFormat(QImage::Format_RGB32);
    if (kind == SimFrameKind::Encoded) {
        QBuffer buffer(&encodedPattern);
        buffer.open(QIODevice::WriteOnly);
        imagePattern.save(&buffer, "JPG");
    }
}

void SimLiveFeed::stop()
{
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->stopping = true;
        shared->changed.notify_all();
    }
    wait();
}

void SimLiveFeed::setHeld(bool held)
{
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->held = held;
    shared->changed.notify_all();
}

QEvent* SimLiveFeed::makeFrame(quint32 number)
{
    TransferData* record = nullptr;
    switch (kind) {
    case SimFrameKind::Raw: {
        // A recycled buffer still holds the pattern: like a capture device writing by DMA, only
        // the frame number changes.
        unsigned char* buffer = takeFree(*shared, shared->freeBuffers);
        if (!buffer) {
            buffer = new unsigned char[rawPattern.size()];
            std::memcpy(buffer, rawPattern.data(), rawPattern.size());
        }
        stamp(buffer, qint64(rawPattern.size()), number);
        record = new SimFrameData(shared, buffer, unsigned(rawPattern.size()));
        break;
    }
    case SimFrameKind::NvImageFrame: {
        NvImage* image = takeFree(*shared, shared->freeImages);
        if (!image)
            image = new NvImage(size.width(), size.height(), 3, rawPattern.data(), 4);
        stamp(image->data, qint64(image->step) * image->height, number);
        record = new SimFrameData(shared, image, TransferData::NV_IMAGE);
        break;
    }
    case SimFrameKind::QImageFrame: {
        auto* image = new QImage(imagePattern.copy());
        stamp(image->bits(), image->sizeInBytes(), number);
        record = new SimFrameData(shared, image, TransferData::Q_IMAGE);
        break;
    }
    case SimFrameKind::Encoded: {
        unsigned char* bytes = takeFree(*shared, shared->freeBuffers);
        if (!bytes) {
            bytes = new unsigned char[encodedPattern.size()];
            std::memcpy(bytes, encodedPattern.constData(), encodedPattern.size());
        }
        record = new SimFrameData(shared, bytes, unsigned(encodedPattern.size()));
        break;
    }
    }
    auto* event = new PreviewReadyEvent(record, true);
    if (kind == SimFrameKind::Raw) {
        event->width = size.width();
        event->height = size.height();
    }
    event->fps = fps > 0 ? float(fps) : -1.0f;
    return event;
}

void SimLiveFeed::run()
{
    const qint64 intervalNs = fps > 0 ? qint64(1e9 / fps) : 0;
    QElapsedTimer clock;
    clock.start();
    qint64 due = 0;
    for (quint32 number = 0;;) {
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            shared->changed.wait(
                lock, [&] { return shared->stopping || (!shared->held && shared->inFlight < MAX_IN_FLIGHT); });
            if (intervalNs > 0)
                shared->changed.wait_for(lock, std::chrono::nanoseconds(due - clock.nsecsElapsed()),
                                         [&] { return shared->stopping; });
            if (shared->stopping)
                return;
            ++shared->inFlight;
        }
        due += intervalNs;
        // A paced camera drops the frame the receiver is too busy for, as a capture device does.
        if (intervalNs > 0 && driver->thePreviewIsProcessing) {
            std::lock_guard<std::mutex> lock(shared->mutex);
            --shared->inFlight;
            continue;
        }
        QCoreApplication::postEvent(receiver, makeFrame(number++));
        ++posted;
    }
}
