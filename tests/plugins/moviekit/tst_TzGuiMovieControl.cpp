/*
 * Clicks and types on the movie panel and follows a frame from the real player to the kernel's
 * image, the controls and the undo stack. init() builds a new window with panel, view and undo
 * stack and opens the same 12-frame clip, while kernel, player and editor are reached through
 * shared instances whose state has to be reset between tests. Arrivals come through the signal
 * centre into `arrived`, and most tests act, wait for a frame number there and then compare the
 * rest. Error log entries are caught in a list of their own.
 */
#include <QGraphicsSimpleTextItem>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <QVBoxLayout>
#include <utility>

#include "MovieTestKit.h"
#include "NvAppError.h"
#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvMediaInfo.h"
#include "NvMovieGStreamer.h"
#include "NvPhotoEditor.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"
#include "TzGuiMovieControl.h"

Q_DECLARE_METATYPE(NvImage*)

namespace {
// What the program would write to its error log; failures may be logged from any thread.
QMutex logMutex;
// Read and written only under logMutex.
QStringList logged;

void collectLog(const QString& text)
{
    QMutexLocker lock(&logMutex);
    logged << text;
}

QStringList takeLog()
{
    QMutexLocker lock(&logMutex);
    // Returns the entries and empties the list under one lock, so an entry logged meanwhile from
    // another thread is not lost.
    return std::exchange(logged, {});
}
} // namespace

// The movie panel between a real player, the kernel and the document, driven through its buttons.
class TestTzGuiMovieControl : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    // One clip for the whole run: frames 0 to 11, 48 x 32, 25 per second.
    QString movie;
    QUndoStack* undoStack = nullptr;
    // Parent of the view and the panel, so deleting it deletes both.
    QWidget* window = nullptr;
    TzGuiMovieControl* panel = nullptr;
    NvTZKernelData* kernel = nullptr;

    // Frames that reached the kernel, in order.
    QList<qint64> arrived;

    // Looks at the last arrival only, and accepts one that is already there. A test that expects a
    // frame which may be last in the list already has to clear `arrived` first.
    bool waitForArrival(qint64 frame)
    {
        return QTest::qWaitFor([&] { return !arrived.isEmpty() && arrived.last() == frame; }, 30000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<NvImage*>();
        movie = folder.path() + "/clip.mkv";
        QVERIFY(MovieTestKit::makeMovie(movie, "matroskamux", 12, 48, 32, 25));
        kernel = NvTZKernelData::getInstance();
        // Connected once for the whole run, so arrivals of one test would stay in the list for the
        // next if init() did not clear it.
        connect(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalFrameArrived, this,
                [this](qint64 frame) { arrived << frame; });
        NvAppError::theLogCB = collectLog;
    }

    void init()
    {
        // A failed init skips cleanup: never leave a second panel on the one player.
        cleanup();
        undoStack = new QUndoStack;
        window = new QWidget;
        // The test creates neither the player nor the editor itself; it takes them from
        // panel->player and NvPhotoEditor::theInstance once the panel exists.
        panel = new TzGuiMovieControl(nullptr, window, "movie panel");
        NvPhotoEditor::theInstance->setUndoStack(undoStack);
        auto* layout = new QVBoxLayout(window);
        auto* view = new NvCvEditor(NvPhotoEditor::theInstance->canvas, window, QStringLiteral("view"));
        view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(view, 1);
        layout->addWidget(panel);
        panel->setUndoStack(undoStack);
        // The kernel outlives the test, and processedFramesLeadWithPreviewStyleOne() leaves this
        // at 1.
        kernel->previewStyle = PreviewStyle(0);
        // Cleared before the movie opens, so that the wait for frame 0 cannot be met by an arrival
        // from the previous test.
        arrived.clear();
        QCOMPARE(panel->player->setMovieFile(movie, true), 0);
        panel->activateLoadedMovie();
        QVERIFY(waitForArrival(0));
        // Whatever opening the movie put on the stack is dropped; the tests count commands from
        // zero.
        undoStack->clear();
    }

    void cleanup()
    {
        // The movie is closed while the panel still exists, then the window goes. The editor lets
        // go of the undo stack before the stack is deleted, or it would keep a dangling pointer.
        // As init() calls this again, window and stack are set to null, and deleting null does
        // nothing.
        if (NvMovieGStreamer::theInstance && NvMovieGStreamer::theInstance->active)
            NvMovieGStreamer::theInstance->deactivateMovie();
        delete window;
        window = nullptr;
        if (NvPhotoEditor::theInstance)
            NvPhotoEditor::theInstance->setUndoStack(nullptr);
        delete undoStack;
        undoStack = nullptr;
    }

    void cleanupTestCase()
    {
        NvAppError::theLogCB = nullptr;
        delete NvMovieGStreamer::theInstance;
        delete NvPhotoEditor::theInstance;
        NvPhotoEditor::theInstance = nullptr;
    }

    void activationSetsTheRanges()
    {
        // Twelve frames counted from 0, so the highest position is 11.
        QCOMPARE(panel->theSlFramePos->maximum(), 11);
        QCOMPARE(panel->theSbFrame->maximum(), 11);
        QVERIFY(panel->whiteTimecode && panel->blackTimecode);
        // Both timecode items exist from activation on but stay hidden until theTbTCode is
        // checked.
        QVERIFY(!panel->whiteTimecode->isVisible());
        QCOMPARE(NvPhotoEditor::theInstance->canvas->sceneRect(), QRectF(0, 0, 48, 32));
        QVERIFY(MovieTestKit::holdsFrame(*kernel->image, 0, 48, 32));
    }

    void timecodes_data()
    {
        QTest::addColumn<int>("frame");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "00:00:00:00";
        QTest::newRow("24") << 24 << "00:00:00:24";
        QTest::newRow("25") << 25 << "00:00:01:00";
        // 1234 / 25 is 49 seconds with 9 frames left over. The last field counts frames from 0 to
        // 24, so frame 25 is the first to show a full second.
        QTest::newRow("1234") << 1234 << "00:00:49:09";
        QTest::newRow("1499") << 1499 << "00:00:59:24";
        QTest::newRow("1500") << 1500 << "00:01:00:00";
        QTest::newRow("90000") << 90000 << "01:00:00:00";
    }

    void timecodes()
    {
        QFETCH(int, frame);
        QFETCH(QString, text);
        // Most of these numbers lie beyond the 12-frame clip. The text is worked out from the
        // number passed in, not limited to the movie's range.
        panel->updateVisualControls(frame);
        QCOMPARE(panel->whiteTimecode->text(), text);
        QCOMPARE(panel->blackTimecode->text(), text);
        // Both placed by their bottom right corner, the black one a pixel further.
        const QRectF white = panel->whiteTimecode->sceneBoundingRect();
        const QRectF black = panel->blackTimecode->sceneBoundingRect();
        // In the 48 x 32 scene this corner lies 10 from the right and from the bottom edge.
        QCOMPARE(white.bottomRight(), QPointF(38, 22));
        QCOMPARE(black.bottomRight(), QPointF(39, 23));
    }

    void stepsPushOneCommandEach()
    {
        QSignalSpy stops(panel->player, &NvMovieGStreamer::signalMovieStopped);
        for (qint64 frame = 1; frame <= 3; ++frame) {
            QTest::mouseClick(panel->theTBStepFwd, Qt::LeftButton);
            // Each step has to arrive before the next click, so that three clicks give three
            // separate moves and three stops.
            QVERIFY(waitForArrival(frame));
            QCOMPARE(qint64(kernel->currentFrame), frame);
            QVERIFY(MovieTestKit::holdsFrame(*kernel->image, int(frame), 48, 32));
            QCOMPARE(panel->theSlFramePos->value(), int(frame));
        }
        QCOMPARE(undoStack->count(), 3);
        QCOMPARE(undoStack->text(0), QStringLiteral("Change frame"));
        QCOMPARE(stops.size(), 3);

        // Undo moves the player; the frame comes back without a new command, and the controls
        // show it.
        arrived.clear();
        undoStack->undo();
        QVERIFY(waitForArrival(2));
        QCOMPARE(undoStack->count(), 3);
        // Three commands remain and the index falls from 3 to 2, so the last one can still be
        // redone.
        QCOMPARE(undoStack->index(), 2);
        QCOMPARE(panel->player->currentFrame, qint64(2));
        QVERIFY(MovieTestKit::holdsFrame(*kernel->image, 2, 48, 32));
        QCOMPARE(panel->theSlFramePos->value(), 2);
        QCOMPARE(panel->theSbFrame->value(), 2);
    }

    void visualUpdatesNeverSeek()
    {
        QSignalSpy stops(panel->player, &NvMovieGStreamer::signalMovieStopped);
        // Slider and counter change their values here, and that must not be taken for a user's
        // move; otherwise the player would seek to frame 5.
        panel->updateVisualControls(5);
        QCOMPARE(panel->theSlFramePos->value(), 5);
        QCOMPARE(panel->theSbFrame->value(), 5);
        // Gives an unwanted seek time to show itself before the count is checked.
        QTest::qWait(300);
        QCOMPARE(stops.size(), 0);
        QCOMPARE(panel->player->currentFrame, qint64(0));
    }

    void processedFramesLeadWithPreviewStyleOne()
    {
        kernel->previewStyle = PreviewStyle(1);
        QTest::mouseClick(panel->theTBStepFwd, Qt::LeftButton);
        QVERIFY(waitForArrival(1));
        // The frame has reached the kernel, yet the slider stays on 0 until
        // signalProcessedFrameReady reports it. The test sends that signal itself.
        QCOMPARE(panel->theSlFramePos->value(), 0);
        Q_EMIT NvTZSignalCenter::getInstance()->signalProcessedFrameReady(1);
        QCOMPARE(panel->theSlFramePos->value(), 1);
    }

    void playOnTheLastFrameStartsOver()
    {
        QTest::mouseClick(panel->theTBEnd, Qt::LeftButton);
        QVERIFY(waitForArrival(11));
        QSignalSpy started(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalPlayoutStarted);
        arrived.clear();
        QTest::mouseClick(panel->theTBPlay, Qt::LeftButton);
        QCOMPARE(started.size(), 1);
        // The argument is the frame the play starts from: 0, although the player stood on 11.
        QCOMPARE(started.first().at(0).toLongLong(), qint64(0));
        // The player's position alone proves nothing, since it was 11 before the play as well;
        // more than two arrivals show that frames were really played.
        QVERIFY(QTest::qWaitFor([&] { return panel->player->currentFrame == 11 && arrived.size() > 2; }, 30000));
        QCOMPARE(arrived.first(), qint64(0));
        QVERIFY(waitForArrival(11));
    }

    // A typed frame number is one move and one "Change frame" step, made on Enter or when the
    // counter loses focus; each arrow press still moves at once, one step each.
    void typedFrameIsOneStep_data()
    {
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("Enter") << true;
        QTest::newRow("focus leaves") << false;
    }

    void typedFrameIsOneStep()
    {
        QFETCH(bool, byEnter);
        window->show();
        window->activateWindow();
        // Keyboard focus needs an active window, and the second row depends on the counter losing
        // that focus.
        QVERIFY(QTest::qWaitForWindowActive(window));
        QSpinBox* counter = panel->theSbFrame;
        counter->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(counter->hasFocus(), 30000);
        // The typed digits then replace the old number and are not added to it.
        counter->selectAll();
        arrived.clear();
        // A person pauses between keys, long enough for a seek to land; nothing may come of the
        // first digit alone.
        QTest::keyClick(counter, Qt::Key_1);
        // qWaitFor() returns false when the time runs out, so this passes only after a full second
        // without an arrival.
        QVERIFY(!QTest::qWaitFor([&] { return !arrived.isEmpty(); }, 1000));
        QTest::keyClick(counter, Qt::Key_0);
        if (byEnter)
            QTest::keyClick(counter, Qt::Key_Return);
        else
            panel->theTbTCode->setFocus();
        QVERIFY(waitForArrival(10));
        // A single arrival: frame 1, from the first digit, was never sought.
        QCOMPARE(arrived, QList<qint64>{10});
        QCOMPARE(undoStack->count(), 1);
        QCOMPARE(undoStack->text(0), QStringLiteral("Change frame"));
        QCOMPARE(qint64(kernel->currentFrame), qint64(10));

        counter->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(counter->hasFocus(), 30000);
        QTest::keyClick(counter, Qt::Key_Up);
        QVERIFY(waitForArrival(11));
        // The last arrival is 11 by now, so the earlier 10 cannot satisfy the next wait.
        QTest::keyClick(counter, Qt::Key_Down);
        QVERIFY(waitForArrival(10));
        // The typed number and the two arrow presses make three moves and three commands.
        QCOMPARE(arrived, (QList<qint64>{10, 11, 10}));
        QCOMPARE(undoStack->count(), 3);
    }

    // Opening a still image while the movie stands past its first frame closes the movie; that is
    // no failure, and nothing is logged.
    void stillImageResetsThePanel()
    {
        QTest::mouseClick(panel->theTBEnd, Qt::LeftButton);
        QVERIFY(waitForArrival(11));
        // Empties the log, so that only entries made while the movie is being closed are compared.
        takeLog();
        panel->theTbTCode->setChecked(true);
        QVERIFY(panel->whiteTimecode->isVisible());
        NvMediaInfo still;
        still.setFileFormat(QStringLiteral("png"));
        // Passed with the signal and set by its receiver. It is read right after the emit, so the
        // receiver has to run before the emit returns.
        bool cleanedUp = false;
        Q_EMIT NvTZSignalCenter::getInstance()->signalNewMediaReady(still, cleanedUp);
        QVERIFY(cleanedUp);
        QVERIFY(!panel->player->active);
        QVERIFY(!panel->whiteTimecode && !panel->blackTimecode);
        QCOMPARE(panel->theSlFramePos->maximum(), 0);
        QCOMPARE(panel->theSbFrame->maximum(), 0);
        QVERIFY(!panel->theTbTCode->isChecked());
        QVERIFY(!panel->isEnabled());
        QCOMPARE(takeLog(), QStringList());
        // A request of an inactive player is still a failure on the record.
        panel->player->goToFrame(3);
        // The list was emptied just above, so this one entry comes from the refused goToFrame().
        QCOMPARE(takeLog().size(), 1);
    }

    // The panel under a canvas view with a movie frame and its timecode; CORVANTA_SCREENSHOTS
    // names a folder to keep the picture in for a person to look at.
    void panelPaintsUnderTheView()
    {
        window->resize(560, 330);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        panel->theTbTCode->setChecked(true);
        QTest::mouseClick(panel->theTBStepFwd, Qt::LeftButton);
        QVERIFY(waitForArrival(1));
        // Called by name through the meta-object, which works whatever the slot's access.
        QMetaObject::invokeMethod(panel, "slotCanvasResized");
        window->findChild<NvCvEditor*>()->fitToMainWindow();
        QTest::qWait(200);
        // Renders the window with its children into a picture, of which the test only requires
        // that it is not null.
        const QImage picture = window->grab().toImage();
        QVERIFY(!picture.isNull());
        const QString keep = qEnvironmentVariable("CORVANTA_SCREENSHOTS");
        if (!keep.isEmpty())
            picture.save(keep + "/movie-panel.png");
    }
};

QTEST_MAIN(TestTzGuiMovieControl)
#include "tst_TzGuiMovieControl.moc"
