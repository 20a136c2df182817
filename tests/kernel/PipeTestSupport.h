#ifndef PIPETESTSUPPORT_H
#define PIPETESTSUPPORT_H

// Fakes and probes for the filter pipe's tests: a log that worker threads may write to, filters
// whose timing the test controls, and a receiver that keeps what the pipe delivers.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "NvAppError.h"
#include "NvImage.h"
#include "NvImageFilter.h"
#include "NvTZSignalCenter.h"

// Collects every log line, from any thread. Standard mutexes, which ThreadSanitizer sees.
class LogCapture
{
public:
    static void install() { NvAppError::theLogCB = &LogCapture::append; }
    static void clear()
    {
        std::lock_guard<std::mutex> locker(mutex());
        lines().clear();
    }
    static bool contains(const QString& text)
    {
        std::lock_guard<std::mutex> locker(mutex());
        return std::any_of(lines().cbegin(), lines().cend(), [&](const QString& l) { return l.contains(text); });
    }
    // Waits until a line containing `text` was logged.
    static bool waitFor(const QString& text, int timeoutMs = 30000)
    {
        std::unique_lock<std::mutex> locker(mutex());
        return changed().wait_for(locker, std::chrono::milliseconds(timeoutMs), [&] {
            return std::any_of(lines().cbegin(), lines().cend(), [&](const QString& l) { return l.contains(text); });
        });
    }
    // Runs on the logging thread when a line containing the trigger text arrives.
    static void onLine(const QString& trigger, std::function<void()> action)
    {
        std::lock_guard<std::mutex> locker(mutex());
        hook() = {trigger, std::move(action)};
    }

private:
    static void append(const QString& text)
    {
        std::function<void()> action;
        {
            std::lock_guard<std::mutex> locker(mutex());
            lines().append(text);
            changed().notify_all();
            if (hook().second && text.contains(hook().first))
                std::swap(action, hook().second);
        }
        if (action)
            action();
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::condition_variable& changed()
    {
        static std::condition_variable c;
        return c;
    }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static std::pair<QString, std::function<void()>>& hook()
    {
        static std::pair<QString, std::function<void()>> h;
        return h;
    }
};

// Holds frames inside the filters that use it until the test opens the gate for them.
class Gate
{
public:
    void open(qint64 frame)
    {
        std::lock_guard<std::mutex> locker(mutex);
        opened.insert(frame);
        changed.notify_all();
    }
    void openAll()
    {
        std::lock_guard<std::mutex> locker(mutex);
        allOpen = true;
        changed.notify_all();
    }
    // Waits until `count` frames have entered.
    bool waitEntered(int count, int timeoutMs = 30000)
    {
        std::unique_lock<std::mutex> locker(mutex);
        return changed.wait_for(locker, std::chrono::milliseconds(timeoutMs), [&] { return entered >= count; });
    }
    void pass(qint64 frame)
    {
        std::unique_lock<std::mutex> locker(mutex);
        ++entered;
        changed.notify_all();
        changed.wait(locker, [&] { return allOpen || opened.contains(frame); });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    QSet<qint64> opened;
    bool allOpen = false;
    int entered = 0;
};

class GateFilter : public NvImageFilter
{
public:
    GateFilter(Gate* gate, std::atomic<bool>* destroyed = nullptr) : NvImageFilter(0), gate(gate), destroyed(destroyed)
    {
    }
    ~GateFilter() override
    {
        if (destroyed)
            *destroyed = true;
    }
    int rtti() const override { return 2003; }
    NvImage* processImage(NvImage* image, qint64 frame) override
    {
        gate->pass(frame);
        return image;
    }

private:
    Gate* gate;
    std::atomic<bool>* destroyed;
};

// Holds each frame at the gate under its green byte instead of its frame number, for frames that
// share one frame number.
class ContentGateFilter : public NvImageFilter
{
public:
    explicit ContentGateFilter(Gate* gate) : NvImageFilter(0), gate(gate) {}
    int rtti() const override { return 2003; }
    NvImage* processImage(NvImage* image, qint64) override
    {
        gate->pass(image->data[1]);
        return image;
    }

private:
    Gate* gate;
};

// Sets bit `position` of the green byte of the first pixel, which the deliver thread leaves where
// it is: the delivered byte tells which filters ran.
class MarkFilter : public NvImageFilter
{
public:
    explicit MarkFilter(int position) : NvImageFilter(position) {}
    int rtti() const override { return 2003; }
    NvImage* processImage(NvImage* image, qint64) override
    {
        image->data[1] |= static_cast<unsigned char>(1 << dataIndex);
        return image;
    }
};

// Drops the frames it is told to.
class DropFilter : public NvImageFilter
{
public:
    explicit DropFilter(QSet<qint64> frames) : NvImageFilter(0), frames(std::move(frames)) {}
    int rtti() const override { return 2003; }
    NvImage* processImage(NvImage* image, qint64 frame) override
    {
        if (!frames.contains(frame))
            return image;
        delete image;
        return nullptr;
    }

private:
    const QSet<qint64> frames;
};

// Returns a new one-channel image holding the input's first byte.
class GrayFilter : public NvImageFilter
{
public:
    GrayFilter() : NvImageFilter(0) {}
    int rtti() const override { return 2002; }
    NvImage* processImage(NvImage* image, qint64) override
    {
        NvImage* gray = new NvImage(image->width, image->height, 1, nullptr);
        gray->fillColor(image->data[0], 0, 0, false);
        delete image;
        return gray;
    }
};

// Keeps what the pipe delivers, with the time of arrival; owns the delivered images.
class Receiver : public QObject
{
    Q_OBJECT

public:
    Receiver() { clock.start(); }
    ~Receiver() override { clear(); }

    void clear()
    {
        for (NvImage* image : images)
            delete image;
        images.clear();
        frames.clear();
        arrivals.clear();
    }
    // Milliseconds on the clock of the arrival times.
    qint64 elapsed() const { return clock.elapsed(); }
    // Runs the event loop until `count` frames have arrived, so that arrival times are taken as
    // the events come.
    bool waitForFrames(int count, int timeoutMs = 30000)
    {
        if (frames.size() >= count)
            return true;
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        wanted = count;
        stop = &loop;
        timeout.start(timeoutMs);
        loop.exec();
        stop = nullptr;
        return frames.size() >= count;
    }

    QList<qint64> frames;
    QList<NvImage*> images;
    QList<qint64> arrivals;

public Q_SLOTS:
    void slotImageProcessed(NvImage* image, Int64 frame)
    {
        images.append(image);
        frames.append(frame);
        arrivals.append(clock.elapsed());
        if (stop && frames.size() >= wanted)
            stop->quit();
    }

private:
    QElapsedTimer clock;
    QEventLoop* stop = nullptr;
    int wanted = 0;
};

// A small three-channel frame whose first pixel is (r, g, b).
inline NvImage* makeFrame(unsigned char r = 1, unsigned char g = 0, unsigned char b = 3)
{
    NvImage* image = new NvImage(8, 4, 3, nullptr);
    image->fillColor(0, 0, 0, false);
    image->data[0] = r;
    image->data[1] = g;
    image->data[2] = b;
    return image;
}

#endif
