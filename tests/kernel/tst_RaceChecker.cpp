// Under ThreadSanitizer, a race planted where the run's suppressions and settings act (the pipe's
// workers, OpenCV's loops in them, a slot of a queued signal, a GStreamer streaming thread) is
// still reported. Each race runs in a child process of this program, which the report ends.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <opencv2/core/utility.hpp>

#include <atomic>
#include <chrono>
#include <thread>

#include "NvImage.h"
#include "NvImageFilter.h"
#include "NvImageFilterPipe.h"
#include "NvTZKernelData.h"

namespace {

int planted = 0;
// Set by the other thread after its write, read without ordering anything.
std::atomic<bool> otherWrote{false};

// Every planted race writes here, so that the report names it.
__attribute__((noinline)) void plantedWrite()
{
    ++planted;
}

void otherThreadWrites()
{
    plantedWrite();
    otherWrote.store(true, std::memory_order_relaxed);
}

// Writes once the other thread has written, with nothing in between that orders the two: the
// libraries' own hand-overs afterwards (some of which the sanitizer sees) cannot hide the race.
int writeAfterOtherThread()
{
    QElapsedTimer clock;
    clock.start();
    while (!otherWrote.load(std::memory_order_relaxed)) {
        if (clock.hasExpired(10000))
            return 3;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    plantedWrite();
    return 0;
}

class PlantingFilter : public NvImageFilter
{
public:
    explicit PlantingFilter(bool inLoop) : NvImageFilter(0), inLoop(inLoop) {}
    int rtti() const override { return 2003; }
    NvImage* processImage(NvImage* image, qint64) override
    {
        if (inLoop)
            cv::parallel_for_(cv::Range(0, 1), [](const cv::Range&) { otherThreadWrites(); });
        else
            otherThreadWrites();
        return image;
    }

private:
    const bool inLoop;
};

// A worker writes in a filter, and so does the GUI thread.
int raceInPipe(bool inLoop)
{
    NvImageFilterPipe* pipe = NvTZKernelData::getInstance()->filterPipe;
    pipe->appendFilter(new PlantingFilter(inLoop));
    pipe->pushImageToInput(new NvImage(16, 16, 3, nullptr), 0, false);
    const int result = writeAfterOtherThread();
    NvTZKernelData::getInstance()->stopPipe();
    return result;
}

class Emitter : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void fired();
};

// A thread writes after emitting to a receiver on the GUI thread, whose slot writes too.
int raceInQueuedSlot()
{
    Emitter emitter;
    QEventLoop loop;
    QObject::connect(
        &emitter, &Emitter::fired, &loop,
        [&] {
            plantedWrite();
            loop.quit();
        },
        Qt::QueuedConnection);
    std::thread thread([&] {
        Q_EMIT emitter.fired();
        plantedWrite();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    thread.join();
    return 0;
}

GstFlowReturn onSample(GstAppSink* sink, gpointer)
{
    if (GstSample* sample = gst_app_sink_pull_sample(sink))
        gst_sample_unref(sample);
    otherThreadWrites();
    return GST_FLOW_OK;
}

// The sink's callback writes on the streaming thread, and so does the GUI thread.
int raceOnStreamingThread()
{
    gst_init(nullptr, nullptr);
    GstElement* pipeline = gst_parse_launch("videotestsrc num-buffers=3 ! appsink name=sink", nullptr);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, nullptr, nullptr);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    const int result = writeAfterOtherThread();
    GstBus* bus = gst_element_get_bus(pipeline);
    if (GstMessage* message = gst_bus_timed_pop_filtered(bus, 5 * GST_SECOND, GST_MESSAGE_EOS))
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return result;
}

int plantRace(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString place = QString::fromLatin1(argv[2]);
    if (place == "pipe")
        return raceInPipe(false);
    if (place == "loop")
        return raceInPipe(true);
    if (place == "slot")
        return raceInQueuedSlot();
    if (place == "stream")
        return raceOnStreamingThread();
    return 2;
}

} // namespace

class TestRaceChecker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plantedRaceIsReported_data()
    {
        QTest::addColumn<QString>("place");
        QTest::newRow("pipe worker") << "pipe";
        QTest::newRow("OpenCV loop in a pipe worker") << "loop";
        QTest::newRow("slot of a queued signal") << "slot";
        QTest::newRow("GStreamer streaming thread") << "stream";
    }

    void plantedRaceIsReported()
    {
#if !defined(__SANITIZE_THREAD__)
        QSKIP("only a ThreadSanitizer build sees races");
#endif
        QFETCH(QString, place);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TSAN_OPTIONS", "suppressions=" CORVANTA_TSAN_SUPPRESSIONS ":halt_on_error=1");
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {"--plant-race", place});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray report = child.readAllStandardError();
        QVERIFY2(report.contains("ThreadSanitizer: data race") && report.contains("plantedWrite"), report.constData());
        QVERIFY(child.exitCode() != 0);
    }
};

int main(int argc, char** argv)
{
    if (argc > 2 && qstrcmp(argv[1], "--plant-race") == 0)
        return plantRace(argc, argv);
    QCoreApplication application(argc, argv);
    TestRaceChecker test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_RaceChecker.moc"
