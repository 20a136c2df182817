#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

#include <sched.h>

#include "NvAppSettings.h"
#include "NvImageFilterPipe.h"
#include "NvMediaInfo.h"
#include "NvPipeThreads.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"
#include "PipeTestSupport.h"

namespace {
std::unique_ptr<NvImageFilterPipe> makePipe(Receiver& receiver)
{
    auto pipe = std::make_unique<NvImageFilterPipe>();
    QObject::connect(pipe.get(), &NvImageFilterPipe::signalImageProcessed, &receiver, &Receiver::slotImageProcessed);
    return pipe;
}

int workerCount(NvImageFilterPipe& pipe)
{
    return int(pipe.findChildren<NvFilterPipeThread*>().size());
}

// A pipe whose workers are stopped, so that the test plays the workers itself: it pops the
// frames and places the results in the order it chooses. The deliver thread runs.
std::unique_ptr<NvImageFilterPipe> makeManualPipe(Receiver& receiver)
{
    auto pipe = makePipe(receiver);
    if (pipe->stopThreads())
        return nullptr;
    pipe->findChild<NvDeliverThread*>()->start();
    return pipe;
}

// Pushes frames and takes each straight out again, as a worker would: the image, the frame number
// and the push's sequence number.
QList<FrameData> pushAndPop(NvImageFilterPipe& pipe, const QList<qint64>& frames, bool parameterChange = true)
{
    QList<FrameData> taken;
    for (qint64 frame : frames) {
        if (!pipe.pushImageToInput(makeFrame(), frame, parameterChange))
            return taken;
        FrameData popped(nullptr, -1);
        popped.image = pipe.popImageFromInput(popped.index, popped.sequence);
        taken.append(popped);
        if (popped.index != frame)
            return taken;
    }
    return taken;
}

// Places a popped frame's result, as a worker would.
bool placeResult(NvImageFilterPipe& pipe, const FrameData& popped)
{
    return pipe.pushImageToOutput(popped.image, popped.index, popped.sequence);
}
// Clears the pipe's queues when the first result reaches the pipe, before the pipe hands it out.
class ClearOnArrival : public QObject
{
public:
    explicit ClearOnArrival(NvImageFilterPipe* pipe) : pipe(pipe) { pipe->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Type(FRAME_TRANSFER_EVENT) && !cleared) {
            cleared = true;
            pipe->clearImageQueues();
        }
        return false;
    }

    NvImageFilterPipe* pipe;
    bool cleared = false;
};

// An image geometry that no other test uses, for telling from the pool whether the image was deleted.
const int PROBE_WIDTH = 13;
const int PROBE_HEIGHT = 7;

bool probeReturnedToPool()
{
    QMutexLocker locker(&NvImage::thePoolMutex);
    return NvImage::theMemPool.count(NvImage::PoolKey(PROBE_WIDTH, PROBE_HEIGHT, 3)) > 0;
}
} // namespace

class TestNvImageFilterPipe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        LogCapture::install();
        NvAppSettings::theDebugMessages = true;
        // The mask filter reads the store on the workers; it exists before any of them.
        NvTZKernelData::getInstance();
    }

    void init() { LogCapture::clear(); }

    void chainOperations()
    {
        Receiver receiver;
        auto pipe = makeManualPipe(receiver);
        QVERIFY(pipe);
        auto* a = new MarkFilter(0);
        auto* b = new MarkFilter(1);
        auto* c = new MarkFilter(2);
        auto* stranger = new MarkFilter(3);
        pipe->appendFilter(b);
        pipe->prependFilter(a);
        QVERIFY(pipe->insertFilter(c, b));
        QVERIFY(!pipe->insertFilter(stranger, stranger));
        QCOMPARE(pipe->getFilterPosition(stranger), -1);
        QVERIFY(pipe->insertFilter(stranger, nullptr));
        QCOMPARE(pipe->getFilter(0), stranger);
        QVERIFY(pipe->removeFilter(stranger));
        QVERIFY(!pipe->removeFilter(stranger));
        delete stranger;

        QCOMPARE(pipe->getFilter(0), a);
        QCOMPARE(pipe->getFilter(2), c);
        QCOMPARE(pipe->getFilter(-1), nullptr);
        QCOMPARE(pipe->getFilter(3), nullptr);
        QCOMPARE(pipe->getFilterPosition(c), 2);
        QCOMPARE(pipe->getFilter(static_cast<const NvImageFilter*>(a)), b);
        QCOMPARE(pipe->getFilter(static_cast<const NvImageFilter*>(c)), nullptr);
        QCOMPARE(pipe->getFilter(static_cast<const NvImageFilter*>(nullptr)), a);
    }

    // Results leave in the order in which their frames went in, whatever order they finish in.
    void resultsLeaveInInputOrder()
    {
        Receiver receiver;
        auto pipe = makeManualPipe(receiver);
        QVERIFY(pipe);
        const QList<FrameData> taken = pushAndPop(*pipe, {1, 2, 3});
        QCOMPARE(taken.size(), 3);
        QVERIFY(placeResult(*pipe, taken[2]));
        QVERIFY(placeResult(*pipe, taken[1]));
        QTest::qWait(50);
        QVERIFY(receiver.frames.isEmpty());
        QVERIFY(placeResult(*pipe, taken[0]));
        QVERIFY(receiver.waitForFrames(3));
        QCOMPARE(receiver.frames, (QList<qint64>{1, 2, 3}));
        QCOMPARE(pipe->framesInProgress(), 0);
    }

    // A frame that a worker dropped holds up no result: removing its ticket lets the newer ones out.
    void droppedFrameReleasesTheResultsBehindIt()
    {
        Receiver receiver;
        auto pipe = makeManualPipe(receiver);
        QVERIFY(pipe);
        const QList<FrameData> taken = pushAndPop(*pipe, {4, 5, 6});
        QCOMPARE(taken.size(), 3);
        QVERIFY(placeResult(*pipe, taken[1]));
        QVERIFY(placeResult(*pipe, taken[2]));
        QTest::qWait(50);
        QVERIFY(receiver.frames.isEmpty());
        QCOMPARE(pipe->framesInProgress(), 3);
        delete taken[0].image;
        pipe->removeNullFrameFromList(4, taken[0].sequence);
        QCOMPARE(pipe->framesInProgress(), 2);
        QVERIFY(receiver.waitForFrames(2));
        QCOMPARE(receiver.frames, (QList<qint64>{5, 6}));
        QCOMPARE(pipe->framesInProgress(), 0);
    }

    void sameFrameNumber_data()
    {
        QTest::addColumn<QList<int>>("finished");
        QTest::addColumn<int>("dropped");
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("older finishes first") << QList<int>{0, 1} << -1 << QList<int>{10, 11};
        QTest::newRow("newer finishes first") << QList<int>{1, 0} << -1 << QList<int>{10, 11};
        QTest::newRow("older dropped") << QList<int>{1} << 0 << QList<int>{11};
        QTest::newRow("newer dropped") << QList<int>{0} << 1 << QList<int>{10};
    }

    // Pushes that carry one frame number (a still image re-processed after parameter changes) each
    // fill or drop their own ticket, so the newest result is shown last.
    void sameFrameNumber()
    {
        QFETCH(QList<int>, finished);
        QFETCH(int, dropped);
        QFETCH(QList<int>, shown);
        Receiver receiver;
        auto pipe = makeManualPipe(receiver);
        QVERIFY(pipe);
        const QList<FrameData> taken = pushAndPop(*pipe, {5, 5});
        QCOMPARE(taken.size(), 2);
        taken[0].image->data[1] = 10;
        taken[1].image->data[1] = 11;
        if (dropped >= 0) {
            delete taken[dropped].image;
            pipe->removeNullFrameFromList(5, taken[dropped].sequence);
        }
        for (int push : finished)
            QVERIFY(placeResult(*pipe, taken[push]));
        QVERIFY(receiver.waitForFrames(int(shown.size())));
        QList<int> delivered;
        for (const NvImage* image : std::as_const(receiver.images))
            delivered.append(image->data[1]);
        QCOMPARE(delivered, shown);
    }

    // A still image pushed again after a parameter change shows its newest result last, also when
    // the newer run finishes first.
    void repeatedFrameShowsTheNewestResult()
    {
        Gate gate;
        Receiver receiver;
        auto pipe = makePipe(receiver);
        if (workerCount(*pipe) < 2)
            QSKIP("needs two workers");
        pipe->appendFilter(new ContentGateFilter(&gate));
        QVERIFY(pipe->pushImageToInput(makeFrame(1, 10, 3), 5, true));
        QVERIFY(pipe->pushImageToInput(makeFrame(1, 11, 3), 5, true));
        QVERIFY(gate.waitEntered(2));
        gate.open(11);
        QVERIFY(LogCapture::waitFor(QStringLiteral("Frame:5 in output queue.")));
        gate.open(10);
        QVERIFY(receiver.waitForFrames(2));
        QCOMPARE(int(receiver.images[0]->data[1]), 10);
        QCOMPARE(int(receiver.images[1]->data[1]), 11);
    }

    // A result more than 20 tickets behind an unfinished frame is dropped, and the others still
    // arrive once the old frame is done.
    void resultBeyondTheTicketWindowIsDropped()
    {
        Receiver receiver;
        auto pipe = makeManualPipe(receiver);
        QVERIFY(pipe);
        QList<qint64> frames;
        for (qint64 frame = 1; frame <= 22; ++frame)
            frames.append(frame);
        const QList<FrameData> taken = pushAndPop(*pipe, frames);
        QCOMPARE(taken.size(), 22);
        QVERIFY(placeResult(*pipe, taken[20]));
        QVERIFY(LogCapture::contains(QStringLiteral("Frame:21 DROPPED from output queue. Items left: 21")));
        QCOMPARE(pipe->framesInProgress(), 21);
        QVERIFY(placeResult(*pipe, taken[19]));
        QVERIFY(LogCapture::contains(QStringLiteral("Frame:20 in output queue. Items: 21")));
        for (int i = 0; i < 19; ++i)
            QVERIFY(placeResult(*pipe, taken[i]));
        QVERIFY(receiver.waitForFrames(20));
        QVERIFY(placeResult(*pipe, taken[21]));
        QVERIFY(receiver.waitForFrames(21));
        frames.removeOne(21);
        QCOMPARE(receiver.frames, frames);
        QCOMPARE(pipe->framesInProgress(), 0);
    }

    void resultWithoutTicket_data()
    {
        QTest::addColumn<QList<qint64>>("accepted");
        QTest::addColumn<QString>("message");
        QTest::newRow("no tickets") << QList<qint64>{}
                                    << QStringLiteral("No tickets on output list!!! Cannot put frame: 9");
        QTest::newRow("other frame") << QList<qint64>{1} << QStringLiteral("Ticket not found for frame: 9");
    }

    void resultWithoutTicket()
    {
        QFETCH(QList<qint64>, accepted);
        QFETCH(QString, message);
        Receiver receiver;
        auto pipe = makeManualPipe(receiver);
        QVERIFY(pipe);
        for (const FrameData& popped : pushAndPop(*pipe, accepted))
            delete popped.image;
        QVERIFY(!pipe->pushImageToOutput(makeFrame(), 9, 1));
        QVERIFY(LogCapture::contains(message));
        QVERIFY(LogCapture::contains(QStringLiteral("PushImageToOuput()")));
    }

    void blockedInputRefusesFrames()
    {
        Receiver receiver;
        auto pipe = makePipe(receiver);
        QVERIFY(pipe->canProcess());
        pipe->blockInput(true);
        QVERIFY(!pipe->canProcess());
        std::unique_ptr<NvImage> refused(makeFrame());
        QVERIFY(!pipe->pushImageToInput(refused.get(), 1, true));
        pipe->blockInput(false);
        QVERIFY(pipe->pushImageToInput(refused.release(), 2, true));
        QVERIFY(receiver.waitForFrames(1));
        QCOMPARE(receiver.frames, QList<qint64>{2});
    }

    // With every worker busy, ten frames wait and the eleventh is refused; the refused one leaves
    // no ticket behind, so every accepted frame is delivered, in order.
    void fullQueueRefusesTheEleventhFrame()
    {
        Gate gate;
        Receiver receiver;
        auto pipe = makePipe(receiver);
        pipe->appendFilter(new GateFilter(&gate));
        const int workers = workerCount(*pipe);
        qint64 frame = 0;
        for (; frame < workers; ++frame)
            QVERIFY(pipe->pushImageToInput(makeFrame(), frame, true));
        QVERIFY(gate.waitEntered(workers));
        for (int queued = 0; queued < NvImageFilterPipe::MAX_QUEUED_FRAMES; ++queued, ++frame)
            QVERIFY(pipe->pushImageToInput(makeFrame(), frame, true));
        QVERIFY(!pipe->canProcess());
        std::unique_ptr<NvImage> refused(makeFrame());
        QVERIFY(!pipe->pushImageToInput(refused.get(), 99, true));
        gate.openAll();
        QVERIFY(receiver.waitForFrames(int(frame)));
        QList<qint64> expected;
        for (qint64 i = 0; i < frame; ++i)
            expected.append(i);
        QCOMPARE(receiver.frames, expected);
    }

    void stopPosition_data()
    {
        QTest::addColumn<int>("stopPosition");
        QTest::addColumn<int>("marks");
        QTest::newRow("all") << -1 << 0x1f;
        QTest::newRow("mask filter only") << 0 << 0x00;
        QTest::newRow("first two") << 2 << 0x03;
        QTest::newRow("beyond the chain") << 7 << 0x1f;
    }

    void stopPosition()
    {
        QFETCH(int, stopPosition);
        QFETCH(int, marks);
        Receiver receiver;
        auto pipe = makePipe(receiver);
        for (int i = 0; i < 5; ++i)
            pipe->appendFilter(new MarkFilter(i));
        pipe->stopPosition = stopPosition;
        QVERIFY(pipe->pushImageToInput(makeFrame(), 1, true));
        QVERIFY(receiver.waitForFrames(1));
        QCOMPARE(int(receiver.images[0]->data[1]), marks);
    }

    void droppedFrameDoesNotStopTheWorker()
    {
        Receiver receiver;
        auto pipe = makePipe(receiver);
        pipe->appendFilter(new DropFilter({1}));
        for (qint64 frame = 0; frame < 3; ++frame)
            QVERIFY(pipe->pushImageToInput(makeFrame(), frame, true));
        QVERIFY(receiver.waitForFrames(2));
        QCOMPARE(receiver.frames, (QList<qint64>{0, 2}));
    }

    void deliveredForDisplay_data()
    {
        QTest::addColumn<bool>("grayResult");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QList<int>>("firstPixel");
        QTest::newRow("red and blue swapped back") << false << 3 << QList<int>{3, 0, 1};
        QTest::newRow("grey to rgb") << true << 3 << QList<int>{7, 7, 7};
    }

    void deliveredForDisplay()
    {
        QFETCH(bool, grayResult);
        QFETCH(int, channels);
        QFETCH(QList<int>, firstPixel);
        Receiver receiver;
        auto pipe = makePipe(receiver);
        if (grayResult)
            pipe->appendFilter(new GrayFilter());
        QVERIFY(pipe->pushImageToInput(grayResult ? makeFrame(7, 0, 0) : makeFrame(1, 0, 3), 1, true));
        QVERIFY(receiver.waitForFrames(1));
        const NvImage* image = receiver.images[0];
        QCOMPARE(image->channels, channels);
        QCOMPARE((QList<int>{image->data[0], image->data[1], image->data[2]}), firstPixel);
    }

    void workersReportTheirState()
    {
        Receiver receiver;
        auto pipe = makePipe(receiver);
        QSignalSpy states(pipe.get(), &NvImageFilterPipe::signalThreadProcessingStarted);
        QVERIFY(pipe->pushImageToInput(makeFrame(), 1, true));
        QVERIFY(receiver.waitForFrames(1));
        // The worker that took the frame reports working, then waiting again.
        QTRY_VERIFY_WITH_TIMEOUT(states.size() >= workerCount(*pipe) + 2, 30000);
        QList<int> reported;
        for (const QList<QVariant>& state : std::as_const(states))
            reported.append(state.at(0).toInt());
        QCOMPARE(reported.count(1), 1);
        QCOMPARE(reported.last(), 0);
        QVERIFY(reported.indexOf(1) < reported.lastIndexOf(0));
    }

    // Frames that were in flight when the queues were cleared find no ticket and are dropped with
    // an error; the pipe goes on with the next frames.
    void clearingWhileWorkersRun()
    {
        Gate gate;
        Receiver receiver;
        auto pipe = makePipe(receiver);
        pipe->appendFilter(new GateFilter(&gate));
        QVERIFY(pipe->pushImageToInput(makeFrame(), 1, true));
        QVERIFY(gate.waitEntered(1));
        pipe->clearImageQueues();
        QCOMPARE(pipe->framesInProgress(), 0);
        QVERIFY(pipe->pushImageToInput(makeFrame(), 2, true));
        gate.open(1);
        QVERIFY(LogCapture::waitFor(QStringLiteral("Ticket not found for frame: 1")));
        QCOMPARE(pipe->framesInProgress(), 1);
        gate.open(2);
        QVERIFY(receiver.waitForFrames(1));
        QCOMPARE(receiver.frames, QList<qint64>{2});
        QCOMPARE(pipe->framesInProgress(), 0);
    }

    // A result already on its way to the signal when the queues are cleared is not handed out
    // either: it belongs to an image that is gone.
    void clearingDropsAResultOnItsWay()
    {
        Receiver receiver;
        auto pipe = makePipe(receiver);
        ClearOnArrival clear(pipe.get());
        QVERIFY(pipe->pushImageToInput(makeFrame(), 1, true));
        QTRY_VERIFY_WITH_TIMEOUT(clear.cleared, 30000);
        QCOMPARE(pipe->framesInProgress(), 0);
        QVERIFY(pipe->pushImageToInput(makeFrame(), 2, true));
        QVERIFY(receiver.waitForFrames(1));
        QCOMPARE(receiver.frames, QList<qint64>{2});
    }

    // Results that were ready, and went with the cleared queues before the deliver thread took
    // them, are not counted against the results of later frames.
    void clearingForgetsReadyResults()
    {
        Receiver receiver;
        auto pipe = makePipe(receiver);
        QVERIFY(!pipe->stopThreads());
        for (const FrameData& popped : pushAndPop(*pipe, {1, 2}))
            QVERIFY(placeResult(*pipe, popped));
        pipe->clearImageQueues();
        const QList<FrameData> later = pushAndPop(*pipe, {3});
        QCOMPARE(later.size(), 1);
        QVERIFY(placeResult(*pipe, later.first()));
        pipe->findChild<NvDeliverThread*>()->start();
        QVERIFY(receiver.waitForFrames(1));
        QCOMPARE(receiver.frames, QList<qint64>{3});
    }

    // A filter deleted while a worker runs it lives until that run ends.
    void filterDeletedWhileRunning()
    {
        Gate gate;
        std::atomic<bool> destroyed(false);
        Receiver receiver;
        auto pipe = makePipe(receiver);
        auto* filter = new GateFilter(&gate, &destroyed);
        pipe->appendFilter(filter);
        QVERIFY(pipe->pushImageToInput(makeFrame(), 1, true));
        QVERIFY(gate.waitEntered(1));
        pipe->deleteFilter(filter);
        QCOMPARE(pipe->getFilterPosition(filter), -1);
        QVERIFY(!destroyed);
        gate.openAll();
        QVERIFY(receiver.waitForFrames(1));
        QTRY_VERIFY_WITH_TIMEOUT(destroyed, 30000);

        std::atomic<bool> idleDestroyed(false);
        auto* idle = new GateFilter(&gate, &idleDestroyed);
        pipe->appendFilter(idle);
        QVERIFY(pipe->removeFilter(idle));
        pipe->deleteFilter(idle);
        QVERIFY(idleDestroyed);
    }

    void undeliveredImageIsDeleted_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::newRow("pipe destroyed with the frame's event queued") << true;
        QTest::newRow("nothing connected to the pipe's signal") << false;
    }

    // A delivered image that no receiver takes goes with its event. The pool shows the deletion:
    // the image's buffer returns to it.
    void undeliveredImageIsDeleted()
    {
        QFETCH(bool, connected);
        NvImage::setUseMemPool(true, qint64(1) << 20);
        const auto poolOff = qScopeGuard([] { NvImage::setUseMemPool(false, 0); });
        Receiver receiver;
        auto pipe = connected ? makePipe(receiver) : std::make_unique<NvImageFilterPipe>();
        auto* image = new NvImage(PROBE_WIDTH, PROBE_HEIGHT, 3, nullptr);
        image->fillColor(0, 0, 0, false);
        QVERIFY(pipe->pushImageToInput(image, 1, true));
        if (connected) {
            // Taken out of the pipe and posted, but the event loop never ran before the pipe went.
            QVERIFY(LogCapture::waitFor(QStringLiteral(" Frame:1 taken from output.")));
            pipe.reset();
        }
        QTRY_VERIFY_WITH_TIMEOUT(probeReturnedToPool(), 30000);
        QVERIFY(receiver.frames.isEmpty());
    }

    void paceFor_data()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double infinity = std::numeric_limits<double>::infinity();
        QTest::addColumn<int>("formatCode");
        QTest::addColumn<double>("fps");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("pace");
        QTest::newRow("movie 25 fps") << 51 << 25.0 << 20 << 40;
        QTest::newRow("movie 30 fps truncates") << 53 << 30.0 << 20 << 33;
        QTest::newRow("fast movie") << 99 << 2000.0 << 40 << 0;
        QTest::newRow("image keeps the movie's pace") << 1 << 1.0 << 40 << 40;
        QTest::newRow("unknown medium") << 100 << 25.0 << 20 << 20;
        QTest::newRow("movie 0 fps") << 51 << 0.0 << 40 << 40;
        QTest::newRow("movie negative fps") << 51 << -25.0 << 40 << 40;
        QTest::newRow("movie nan fps") << 51 << nan << 40 << 40;
        QTest::newRow("movie infinite fps") << 51 << infinity << 40 << 40;
        QTest::newRow("movie 1e-9 fps") << 51 << 1e-9 << 40 << std::numeric_limits<int>::max();
    }

    void paceFor()
    {
        QFETCH(int, formatCode);
        QFETCH(double, fps);
        QFETCH(int, current);
        QFETCH(int, pace);
        NvMediaInfo media;
        media.formatCode = formatCode;
        media.fps = fps;
        QCOMPARE(NvDeliverThread::paceFor(media, current), pace);
    }

    // Frames leave at most one per pace interval; a loaded movie sets the interval, and frames of a
    // parameter change leave at once.
    void deliveryIsPaced()
    {
        // Measured from the push: the third frame leaves two intervals after the first one at the
        // earliest, however late the event loop takes the first one in.
        Receiver receiver;
        auto pipe = makePipe(receiver);
        qint64 pushed = receiver.elapsed();
        for (qint64 frame = 0; frame < 3; ++frame)
            QVERIFY(pipe->pushImageToInput(makeFrame(), frame, false));
        QVERIFY(receiver.waitForFrames(3));
        QVERIFY2(receiver.arrivals[2] - pushed >= 2 * (NvDeliverThread::DEFAULT_PACE - 1),
                 qPrintable(QString::number(receiver.arrivals[2] - pushed)));

        NvTZKernelData* kernelData = NvTZKernelData::getInstance();
        const NvMediaInfo before = kernelData->mediaInfo;
        kernelData->mediaInfo.formatCode = 51;
        kernelData->mediaInfo.fps = 25.0;
        Q_EMIT NvTZSignalCenter::getInstance()->signalMediaLoaded();
        receiver.clear();
        pushed = receiver.elapsed();
        for (qint64 frame = 3; frame < 6; ++frame)
            QVERIFY(pipe->pushImageToInput(makeFrame(), frame, false));
        QVERIFY(receiver.waitForFrames(3));
        QVERIFY2(receiver.arrivals[2] - pushed >= 2 * 39, qPrintable(QString::number(receiver.arrivals[2] - pushed)));

        // A minute between frames: a parameter change does not wait for them.
        kernelData->mediaInfo.fps = 1.0 / 60;
        Q_EMIT NvTZSignalCenter::getInstance()->signalMediaLoaded();
        kernelData->mediaInfo = before;
        receiver.clear();
        QVERIFY(pipe->pushImageToInput(makeFrame(), 6, true));
        QVERIFY(receiver.waitForFrames(1));
        QVERIFY(pipe->pushImageToInput(makeFrame(), 7, true));
        QVERIFY(receiver.waitForFrames(2));
    }

    // Stopping wakes every waiting thread, whichever permit it takes.
    void stopThreadsEndsEveryThread()
    {
        Receiver receiver;
        auto pipe = makePipe(receiver);
        QVERIFY(pipe->isRunning());
        QVERIFY(!pipe->stopThreads());
        QVERIFY(!pipe->isRunning());
        for (QThread* thread : pipe->findChildren<QThread*>())
            QVERIFY(thread->isFinished());
    }

    // A worker inside a filter outlives the stop request; the pipe reports it and waits for it
    // instead of destroying it under the running filter.
    void destroyingWhileAWorkerRuns()
    {
        Gate gate;
        std::atomic<bool> destroyed(false);
        Receiver receiver;
        auto pipe = makePipe(receiver);
        pipe->appendFilter(new GateFilter(&gate, &destroyed));
        QVERIFY(pipe->pushImageToInput(makeFrame(), 1, true));
        QVERIFY(gate.waitEntered(1));
        LogCapture::onLine(QStringLiteral("The threads still running!"), [&gate] { gate.openAll(); });
        pipe.reset();
        QVERIFY(destroyed);
        QVERIFY(LogCapture::contains(QStringLiteral("destructor")));
    }

    void workerCountFollowsTheProcessors_data()
    {
        QTest::addColumn<int>("processors");
        QTest::addColumn<int>("workers");
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("two") << 2 << 1;
        QTest::newRow("four") << 4 << 2;
    }

    void workerCountFollowsTheProcessors()
    {
        QFETCH(int, processors);
        QFETCH(int, workers);
        cpu_set_t original;
        QCOMPARE(sched_getaffinity(0, sizeof(original), &original), 0);
        if (CPU_COUNT(&original) < processors)
            QSKIP("fewer processors available");
        cpu_set_t reduced;
        CPU_ZERO(&reduced);
        for (int cpu = 0, taken = 0; taken < processors; ++cpu) {
            if (CPU_ISSET(cpu, &original)) {
                CPU_SET(cpu, &reduced);
                ++taken;
            }
        }
        QCOMPARE(sched_setaffinity(0, sizeof(reduced), &reduced), 0);
        Receiver receiver;
        auto pipe = makePipe(receiver);
        sched_setaffinity(0, sizeof(original), &original);
        QCOMPARE(NvImageFilterPipe::numberOfCPU(false), CPU_COUNT(&original));
        QCOMPARE(workerCount(*pipe), workers);
        QVERIFY(LogCapture::contains(QStringLiteral("Number of image processing threads: ") +
                                     QString::number(processors - 2)));
    }
};

QTEST_MAIN(TestNvImageFilterPipe)
#include "tst_NvImageFilterPipe.moc"
