/*
 * Checks a movie player against small movies whose pictures show their own frame number, so a
 * position is proved by the picture as well as by the number the player reports. init() makes a
 * new player for each test and cleanup() destroys it, while the movie files stay in one temporary
 * folder and are shared between tests. Most tests open a movie, wait in stoppedAt() for the stop
 * on frame 0, then move or play and watch signalMovieStopped. Its playout flag separates frames
 * handed on during a play from real stops, and both kinds arrive through the same signal.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "MovieTestKit.h"
#include "NvMediaInfo.h"
#include "NvMovieGStreamer.h"

// Lets a QVariant carry the image pointer, which QSignalSpy needs to record the third argument of
// signalMovieStopped.
Q_DECLARE_METATYPE(NvImage*)

// Runs `action` just before `player` handles its `nth` end of stream from now on.
class BeforeEndOfStream : public QObject
{
public:
    // `nth` counts from 1; with 0 or less the action never runs.
    BeforeEndOfStream(QObject* player, int nth, std::function<void()> action)
        : remaining(nth), action(std::move(action))
    {
        // As a filter on the player, this object sees an event before the player does. It has to
        // live as long as the ends it should count, and its destruction removes the filter.
        player->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        // The type is tested first so that other events leave the count alone. With nth = 2 the
        // first end lowers `remaining` to 1, the second lowers it to 0 and runs the action, and
        // later ones fail `remaining > 0`, so the action runs once.
        if (event->type() == MovieEndOfStreamEvent::TYPE && remaining > 0 && --remaining == 0)
            action();
        // False passes the event on, so the player still handles this end of stream, right after
        // the action.
        return false;
    }

private:
    // Ends of stream still to come up to and including the one that triggers the action; 0 once it
    // has run.
    int remaining;
    std::function<void()> action;
};

// The GStreamer movie player on movies the test makes itself.
class TestNvMovieGStreamer : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    // Set by init() and emptied by cleanup(). A test may reset it earlier, since resetting an
    // empty pointer does nothing.
    std::unique_ptr<NvMovieGStreamer> player;

    QString movie(const QString& name) const { return folder.path() + QLatin1Char('/') + name; }

    // Makes `name` once per test run.
    QString made(const QString& name, const char* encodeAndMux, int frames, int width, int height, int numerator,
                 int denominator = 1, bool withSound = false)
    {
        // The name alone decides whether a file is reused; the other arguments are not compared.
        // Each name must therefore come with the same arguments everywhere: "describe-25.avi" is
        // 250 frames of 16 x 16 at 25 per second in each test that asks for it.
        const QString path = movie(name);
        if (!QFile::exists(path))
            MovieTestKit::makeMovie(path, encodeAndMux, frames, width, height, numerator, denominator, withSound);
        return path;
    }

    // Opens `path`; on failure the test says why.
    // The movie of the current row of the rate table, 65 x 48.
    QString rateTableMovie(int frames)
    {
        // QFETCH finds its columns by name in the current data row, so this works only in tests
        // whose data function declares these four. The frame count is not part of the file name,
        // which is why both callers pass 40.
        QFETCH(QString, name);
        QFETCH(QString, encodeAndMux);
        QFETCH(int, numerator);
        QFETCH(int, denominator);
        return made(name, encodeAndMux.toLatin1().constData(), frames, 65, 48, numerator, denominator);
    }

    bool opens(const QString& path)
    {
        // Returns a bool for use in QVERIFY, which would otherwise show only the failed
        // expression; the warning adds the player's full error text.
        if (player->setMovieFile(path, true) == 0)
            return true;
        qWarning("%s", qPrintable(player->getErrorObj().fullErrMsg(true, true)));
        return false;
    }

    // Waits for the stop notification of `frame`.
    static bool stoppedAt(QSignalSpy& spy, qint64 frame)
    {
        // Searches what the spy has already recorded before it waits, up to 30 seconds in all. An
        // old stop on the same frame therefore counts, and a caller has to clear the spy before a
        // move that may end on a frame already reported.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000) {
            for (const QList<QVariant>& call : std::as_const(spy)) {
                // Argument 0 is the frame and argument 1 the playout flag. A frame handed on
                // during a play has the flag set and is passed over, even if its number matches.
                if (call.at(0).toLongLong() == frame && !call.at(1).toBool())
                    return true;
            }
            // Runs the event loop, so the player's queued events are handled here; it returns
            // early when a signal comes.
            spy.wait(50);
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<NvImage*>();
        // A failure here keeps the test functions from running, since they all store their movies
        // in this folder.
        QVERIFY(folder.isValid());
    }

    void init() { player = std::make_unique<NvMovieGStreamer>(); }
    void cleanup() { player.reset(); }

    void describesTheMovie_data()
    {
        QTest::addColumn<int>("numerator");
        QTest::addColumn<int>("denominator");
        QTest::addColumn<int>("frames");
        QTest::addColumn<double>("fps");
        QTest::addColumn<qint64>("frameCount");
        QTest::newRow("25/1, 10 s") << 25 << 1 << 250 << 25.0 << qint64(250);
        // 30000/1001 is about 29.97 frames per second, but the media info is expected to give the
        // whole rate, 30.
        QTest::newRow("30000/1001") << 30000 << 1001 << 31 << 30.0 << qint64(31);
    }

    void describesTheMovie()
    {
        QFETCH(int, numerator);
        QFETCH(int, denominator);
        QFETCH(int, frames);
        QFETCH(double, fps);
        QFETCH(qint64, frameCount);
        // The numerator makes the name, so the first row yields "describe-25.avi", the file other
        // tests use too.
        const QString path = made(QStringLiteral("describe-%1.avi").arg(numerator), "pngenc ! avimux", frames, 16, 16,
                                  numerator, denominator);
        QSignalSpy stops(player.get(), &NvMovieGStreamer::signalMovieStopped);
        QVERIFY(opens(path));
        QVERIFY(player->active);
        QCOMPARE(player->mediaInfo->size, QSize(16, 16));
        QCOMPARE(player->mediaInfo->fps, fps);
        QCOMPARE(player->mediaInfo->frameCount, frameCount);
        QCOMPARE(player->mediaInfo->bitDepth, 24);
        QCOMPARE(player->movieName, QFileInfo(path).fileName());
        QVERIFY(stoppedAt(stops, 0));
        // The stop after opening carries no image; the picture has to be fetched with
        // getCurrentImageFrame().
        QCOMPARE(stops.first().at(2).value<NvImage*>(), nullptr);
        QCOMPARE(player->currentFrame, qint64(0));

        // Frame times follow the stream's own rate, not the whole frames per second.
        double time = 0.0;
        player->getTimeFromFrame(frameCount - 1, time);
        // For the last of 31 frames at 30000/1001 this is 30 * 1000 * 1001 / 30000 = 1001 ms,
        // where 30 whole frames per second would give 1000. The factor 1000.0 makes the whole
        // calculation floating point, so nothing is cut off by the division.
        QCOMPARE(time, (frameCount - 1) * 1000.0 * denominator / numerator);
    }

    void convertsTimesAndFrames()
    {
        QVERIFY(opens(made("describe-25.avi", "pngenc ! avimux", 250, 16, 16, 25)));
        qint64 frame = 0;
        double time = 0.0;
        // A frame lasts 40 ms, so 119 ms is 2.975 frames. The expected 2 shows that the time is
        // rounded down to the frame on show, not to the nearest one.
        player->getFrameFromTime(119, frame);
        QCOMPARE(frame, qint64(2));
        player->getTimeFromFrame(3, time);
        QCOMPARE(time, 120.0);
        player->getTimeFromFrame(249, time);
        QCOMPARE(time, 9960.0);
    }

    void refusesWhatIsNoFile()
    {
        const QString good = made("describe-25.avi", "pngenc ! avimux", 250, 16, 16, 25);
        QVERIFY(opens(good));
        // A refused path must leave the open movie as it was: the player stays active and keeps
        // its old path. A folder exists but is no file, so it gets the same error as a missing
        // one.
        for (const QString& bad : {folder.path(), movie("missing.avi")}) {
            QCOMPARE(player->setMovieFile(bad, true), 6);
            const NvAppError error = player->getErrorObj();
            QCOMPARE(error.message, QStringLiteral("File not found"));
            QCOMPARE(error.location, QStringLiteral("setMovieFile()"));
            QCOMPARE(error.origin, QStringLiteral("MovieGStreamer"));
            QCOMPARE(error.module, 114);
            QVERIFY(player->active);
            QCOMPARE(player->moviePath, good);
        }
    }

    void landsOnEveryFrameExactly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("encodeAndMux");
        QTest::addColumn<int>("numerator");
        QTest::addColumn<int>("denominator");
        // Three containers at two rates give six rows. The "30" rows use 30000/1001, where frame
        // times are not whole milliseconds.
        for (const auto& [container, chain] : {std::pair{"avi", "pngenc ! avimux"}, std::pair{"mkv", "matroskamux"},
                                               std::pair{"mov", "pngenc ! qtmux"}}) {
            QTest::addRow("%s 25", container) << QStringLiteral("land25.%1").arg(container) << chain << 25 << 1;
            QTest::addRow("%s 30", container) << QStringLiteral("land30.%1").arg(container) << chain << 30000 << 1001;
        }
    }

    void landsOnEveryFrameExactly()
    {
        const int frames = 40;
        const QString path = rateTableMovie(frames);
        QSignalSpy stops(player.get(), &NvMovieGStreamer::signalMovieStopped);
        QVERIFY(opens(path));
        QVERIFY(stoppedAt(stops, 0));
        NvImage image;
        // Covers the frame the player already stands on, single steps, a jump far ahead, the last
        // frame and the way back to the start.
        for (qint64 frame : {0, 1, 2, 31, 32, frames - 1, 0}) {
            stops.clear();
            QCOMPARE(player->goToFrame(frame), 0);
            // No stop is awaited when the player already reports the frame, as with the first 0. A
            // wait for a stop that never came would last the full 30 seconds and fail.
            if (frame != player->currentFrame)
                QVERIFY2(stoppedAt(stops, frame), qPrintable(QString::number(frame)));
            QCOMPARE(player->getCurrentImageFrame(&image), 0);
            QVERIFY2(MovieTestKit::holdsFrame(image, int(frame), 65, 48), qPrintable(QString::number(frame)));
            // The frame the player stands on, however often it is asked for.
            QCOMPARE(player->getCurrentImageFrame(&image), 0);
            QVERIFY(MovieTestKit::holdsFrame(image, int(frame), 65, 48));
        }
    }

    void playsThroughAndStandsOnTheLastFrame()
    {
        // The 15 frames are numbered 0 to 14, hence the 14 in the checks below.
        const QString path = made("play.mkv", "matroskamux", 15, 32, 24, 25);
        QSignalSpy stops(player.get(), &NvMovieGStreamer::signalMovieStopped);
        QVERIFY(opens(path));
        QVERIFY(stoppedAt(stops, 0));
        stops.clear();
        QList<qint64> delivered;
        connect(player.get(), &NvMovieGStreamer::signalMovieStopped, this,
                [&delivered](qint64 frame, bool playout, NvImage* image) {
                    // The image is read only for playout frames, because a stop may carry a null
                    // pointer.
                    if (playout) {
                        QVERIFY(MovieTestKit::holdsFrame(*image, int(frame), 32, 24));
                        delivered << frame;
                    }
                    // The receiver owns the image and deletes it; for a null pointer this does
                    // nothing. The spy still holds the old pointer value, so only frame and flag
                    // may be read from it afterwards.
                    delete image;
                });
        QCOMPARE(player->playFwd(), 0);
        QVERIFY(stoppedAt(stops, 14));
        QCOMPARE(player->currentFrame, qint64(14));
        QVERIFY(!delivered.isEmpty());
        QCOMPARE(delivered.last(), qint64(14));
        // Allows gaps, since frames can be dropped during a play, but no step backwards.
        QVERIFY(std::is_sorted(delivered.begin(), delivered.end()));
        NvImage image;
        QCOMPARE(player->getCurrentImageFrame(&image), 0);
        QVERIFY(MovieTestKit::holdsFrame(image, 14, 32, 24));
        // Nothing left to step to.
        QCOMPARE(player->stepFwd(), 0);
        QCOMPARE(player->currentFrame, qint64(14));
    }

    // Plays from several frames near the end, one after the other: every play hands on the
    // frames from its start to the last, each showing the frame its number says, and ends
    // standing on the last frame with a stop notification.
    void playsToTheLastFrameAtEveryRate_data() { landsOnEveryFrameExactly_data(); }

    void playsToTheLastFrameAtEveryRate()
    {
        const int frames = 40;
        const QString path = rateTableMovie(frames);
        QSignalSpy stops(player.get(), &NvMovieGStreamer::signalMovieStopped);
        QVERIFY(opens(path));
        QVERIFY(stoppedAt(stops, 0));
        QList<qint64> delivered;
        // Frames whose picture does not match their number. They are collected because a failed
        // QVERIFY in the lambda would leave only the lambda; the test checks the list after each
        // play and can name the start frame.
        QList<qint64> wrong;
        connect(player.get(), &NvMovieGStreamer::signalMovieStopped, this,
                [&](qint64 frame, bool playout, NvImage* image) {
                    if (playout) {
                        delivered << frame;
                        if (!MovieTestKit::holdsFrame(*image, int(frame), 65, 48))
                            wrong << frame;
                    }
                    delete image;
                });
        // The starts are 30, 37, 38 and 39, so the last play has a single frame to hand on.
        for (qint64 start : {30, frames - 3, frames - 2, frames - 1}) {
            const QString at = QStringLiteral("from %1").arg(start);
            // Each play ends on frame 39, so the last round already stands on its start and needs
            // no move.
            if (player->currentFrame != start) {
                stops.clear();
                QCOMPARE(player->goToFrame(start), 0);
                QVERIFY2(stoppedAt(stops, start), qPrintable(at));
            }
            // Without this the stop on frame 39 from the round before would satisfy the wait below
            // at once, before the new play had ended.
            stops.clear();
            delivered.clear();
            QCOMPARE(player->playFwd(), 0);
            QVERIFY2(stoppedAt(stops, frames - 1), qPrintable(at));
            QCOMPARE(player->currentFrame, qint64(frames - 1));
            QVERIFY2(wrong.isEmpty(), qPrintable(at));
            QStringList numbers;
            for (qint64 frame : std::as_const(delivered))
                numbers << QString::number(frame);
            // A frame that arrives while the previous one is still being handed on is dropped
            // (on a busy machine the last one too): the stop then hands on the last frame.
            QVERIFY2(!delivered.isEmpty() && delivered.first() == start && delivered.last() <= frames - 1,
                     qPrintable(at + QStringLiteral(": ") + numbers.join(QLatin1Char(' '))));
            QVERIFY(std::is_sorted(delivered.begin(), delivered.end()));
            NvImage image;
            QCOMPARE(player->getCurrentImageFrame(&image), 0);
            QVERIFY2(MovieTestKit::holdsFrame(image, frames - 1, 65, 48), qPrintable(at));
        }
    }

    // The positioning that makes the sink hold the last frame again after a play ends has an end
    // of its own, which may still be queued when play is pressed again. The new play still hands on
    // its frame before it ends: the late end must not end it.
    void aLateEndOfTheLastPositioningDoesNotEndTheNextPlay()
    {
        const QString path = made("play.mkv", "matroskamux", 15, 32, 24, 25);
        QSignalSpy stops(player.get(), &NvMovieGStreamer::signalMovieStopped);
        QVERIFY(opens(path));
        QVERIFY(stoppedAt(stops, 0));
        // Leaves only frames 13 and 14 for the first play.
        QCOMPARE(player->goToFrame(13), 0);
        QVERIFY(stoppedAt(stops, 13));
        // Playout frames and stops in the order they came, as "frame 14" or "stop 14", so the
        // order of the two kinds can be checked.
        QStringList notes;
        connect(player.get(), &NvMovieGStreamer::signalMovieStopped, this,
                [&notes](qint64 frame, bool playout, NvImage* image) {
                    notes << QStringLiteral("%1 %2").arg(playout ? "frame" : "stop").arg(frame);
                    delete image;
                });
        // The second end after the play is that of the positioning onto the last frame: play is
        // pressed just before the player handles it.
        qsizetype replayedAt = -1;
        // Starts at -1 so that the later comparison with 0 also proves that play was pressed
        // again.
        int replayed = -1;
        // The count begins at construction, so this comes after the stop on frame 13 and before
        // the first play; that play's own end is then the first one counted.
        BeforeEndOfStream replay(player.get(), 2, [&] {
            replayedAt = notes.size();
            replayed = player->playFwd();
        });
        QCOMPARE(player->playFwd(), 0);
        // The size check matters: the list already ends with the first play's "stop 14" when play
        // is pressed again, and without it the wait could finish before the second play reported
        // anything.
        QTRY_VERIFY2_WITH_TIMEOUT(
            replayedAt >= 0 && notes.size() > replayedAt && notes.last().startsWith(QLatin1String("stop")),
            qPrintable(QStringLiteral("play again at %1 of: %2").arg(replayedAt).arg(notes.join(", "))), 30000);
        QCOMPARE(replayed, 0);
        QCOMPARE(notes.mid(0, replayedAt).last(), QStringLiteral("stop 14"));
        // Exactly one frame and then one stop. If the late end finished the new play, "stop 14"
        // would come without its frame.
        QCOMPARE(notes.mid(replayedAt), (QStringList{"frame 14", "stop 14"}));
        QCOMPARE(player->currentFrame, qint64(14));
    }

    void stopsWhereItIs()
    {
        const QString path = made("long.mkv", "matroskamux", 100, 16, 16, 25);
        QSignalSpy stops(player.get(), &NvMovieGStreamer::signalMovieStopped);
        QVERIFY(opens(path));
        QVERIFY(stoppedAt(stops, 0));
        // Last frame handed on by the play, -1 until there is one.
        qint64 handedOn = -1;
        connect(player.get(), &NvMovieGStreamer::signalMovieStopped, this,
                [&handedOn](qint64 frame, bool playout, NvImage* image) {
                    if (playout)
                        handedOn = frame;
                    delete image;
                });
        QCOMPARE(player->playFwd(), 0);
        // Stopped once the play has left the first frame.
        QTRY_VERIFY_WITH_TIMEOUT(handedOn > 0, 30000);
        // Drops the opening stop and the frames played so far, so that the spy holds only what
        // stop() causes.
        stops.clear();
        QCOMPARE(player->stop(), 0);
        // No event loop runs between stop() and this line, so the notification has to be sent
        // before stop() returns.
        QCOMPARE(stops.size(), 1);
        const qint64 frame = stops.first().at(0).toLongLong();
        // Between the first and the last of 100 frames: the play was cut short and did not run to
        // its end.
        QVERIFY(frame > 0 && frame < 99);
        NvImage image;
        QCOMPARE(player->getCurrentImageFrame(&image), 0);
        QVERIFY(MovieTestKit::holdsFrame(image, int(frame), 16, 16));
        // Stopping a player that stands still succeeds and sends no second notification.
        QCOMPARE(player->stop(), 0);
        QCOMPARE(stops.size(), 1);
    }

    void refusesBadFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<bool>("explained");
        QTest::newRow("text") << QByteArray("no movie here\n").repeated(100) << 3 << "Pipeline pause failed." << true;
        QTest::newRow("empty") << QByteArray() << 3 << "Pipeline pause failed." << true;
        // Here the content is only a marker; the test replaces it with the start of a real movie.
        // No message from the pipeline itself is required for this row.
        QTest::newRow("truncated") << QByteArray("truncated") << 3 << "Pipeline pause failed." << false;
    }

    void refusesBadFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, code);
        QFETCH(QString, cause);
        QFETCH(bool, explained);
        if (content == "truncated") {
            QFile good(made("describe-25.avi", "pngenc ! avimux", 250, 16, 16, 25));
            QVERIFY(good.open(QIODevice::ReadOnly));
            // The first 300 bytes of a valid file: it begins like a movie but breaks off.
            content = good.read(300);
        }
        const QString path = movie(QStringLiteral("bad-%1.avi").arg(QTest::currentDataTag()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(player->setMovieFile(path, true), code);
        // The refusal has to come within 3.5 seconds, so a bad file must not hold the caller up
        // for long.
        QVERIFY(clock.elapsed() < 3500);
        QVERIFY(!player->active);
        const NvAppError error = player->getErrorObj();
        QVERIFY(error.cause);
        // Only the beginning is compared, because the pipeline's own message may be appended.
        QVERIFY2(error.cause->message.startsWith(cause), qPrintable(error.cause->message));
        // The pipeline's own message follows where it posted one.
        if (explained)
            QVERIFY(error.cause->message.size() > cause.size());
        QCOMPARE(error.cause->origin, QStringLiteral("GStreamer 0.10"));
        QCOMPARE(error.cause->module, 115);
    }

    void refusesSoundWithoutPictures()
    {
        const QString path = movie("sound.wav");
        // This test calls GStreamer directly and so initialises it itself; calling gst_init()
        // again later does no harm.
        gst_init(nullptr, nullptr);
        GstElement* pipeline = gst_parse_launch(
            ("audiotestsrc num-buffers=10 ! wavenc ! filesink location=" + QFile::encodeName(path)).constData(),
            nullptr);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        GstBus* bus = gst_element_get_bus(pipeline);
        // Blocks until the end of stream, when the ten buffers have gone through to the file. The
        // message and the bus reference belong to the caller, hence the two unrefs.
        gst_message_unref(gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, GST_MESSAGE_EOS));
        gst_object_unref(bus);
        // Stops the elements and closes the file before the player opens it.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);

        // The file is readable, so the code is 13 and not the 3 of a broken file.
        QCOMPARE(player->setMovieFile(path, true), 13);
        QVERIFY(!player->active);
        QCOMPARE(player->getErrorObj().cause->message, QStringLiteral("No video streams."));
    }

    void playsMoviesWithSound()
    {
        const QString path = made("sound.mkv", "matroskamux", 10, 16, 16, 25, 1, true);
        QVERIFY(opens(path));
        // Counts pictures only; the sound track adds nothing to the ten.
        QCOMPARE(player->mediaInfo->frameCount, qint64(10));
        NvImage image;
        QCOMPARE(player->getCurrentImageFrame(&image), 0);
        QVERIFY(MovieTestKit::holdsFrame(image, 0, 16, 16));
    }

    void inactivePlayerRefusesToMove()
    {
        // init() has just made the player, so no movie is open. These calls report 9, while the
        // group below returns 0 even without a movie. Each list is evaluated in full before its
        // first comparison.
        for (int code : {player->goToFrame(3), player->goToTime(100), player->deactivateMovie(), player->stepFwd(),
                         player->playFwd()})
            QCOMPARE(code, 9);
        for (int code : {player->playBack(), player->fastFwd(2.0), player->fastBack(2.0),
                         player->changeOutputSize(1, 1), player->stop()})
            QCOMPARE(code, 0);
    }

    void deactivatesAndDiesWhilePlaying()
    {
        QVERIFY(opens(made("long.mkv", "matroskamux", 100, 16, 16, 25)));
        QCOMPARE(player->playFwd(), 0);
        // The movie lasts 4 seconds, so the play is still under way after 100 ms.
        QTest::qWait(100);
        QCOMPARE(player->deactivateMovie(), 0);
        QVERIFY(!player->mediaInfo);
        QVERIFY(opens(made("long.mkv", "matroskamux", 100, 16, 16, 25)));
        QCOMPARE(player->playFwd(), 0);
        QTest::qWait(100);
        // Destroys the player in the middle of a play, without stop() or deactivateMovie() first.
        player.reset();
    }
};

QTEST_MAIN(TestNvMovieGStreamer)
#include "tst_NvMovieGStreamer.moc"
