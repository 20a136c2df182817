/*
 * Tests the stacking worker at three levels: single steps called directly, whole jobs run on the
 * test's own thread, and jobs on the started worker thread. EdfProbe opens the worker's inner
 * steps, while FrameRecorder receives the frame events and keeps their index, kind and size. Those
 * events are posted, so they reach the recorder only once the test's thread delivers them, through
 * sendPostedEvents() or a wait that runs the event loop. The pictures come from
 * SyntheticFocusSeries; the tests that need files write them to a temporary directory.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>

#include "NvImage.h"
#include "NvKernelEvents.h"
#include "SyntheticFocusSeries.h"
#include "TzEdfMaker.h"

using namespace SyntheticFocusSeries;

namespace {

// Long enough for the slow sanitizer builds; a passing run waits far less.
const int WAIT_MS = 60000;

// What remains of a frame event after its image is freed. An event without an image leaves an
// invalid size, which differs from any real one.
struct Frame
{
    qint64 index;
    int kind;
    QSize size;
};

// Stands for the dialog: keeps what each frame event said and frees its image.
class FrameRecorder : public QObject
{
public:
    QList<Frame> frames;

protected:
    void customEvent(QEvent* event) override
    {
        // Runs before the type test, so every custom event passes through it, including those
        // ignored below.
        receivePostedEvent();
        if (event->type() != QEvent::Type(FRAME_TRANSFER_EVENT))
            return;
        FrameData* data = static_cast<FrameTransferEvent*>(event)->frameData;
        // The recorder takes the image over and frees it on return. The pointer in the frame data
        // is cleared so that nothing can reach the image through it afterwards.
        std::unique_ptr<NvImage> image(data->image);
        data->image = nullptr;
        frames.append(Frame{data->index, data->kind, image ? QSize(image->width, image->height) : QSize()});
    }
};

// Reaches the worker's steps; jobs run on the test's thread unless the thread is started.
class EdfProbe : public TzEdfMaker
{
public:
    using TzEdfMaker::candidateWidths;
    using TzEdfMaker::chain;
    using TzEdfMaker::findTransform;
    using TzEdfMaker::maskImage;
    using TzEdfMaker::result;
    using TzEdfMaker::TzEdfMaker;
    using TzEdfMaker::updateEdf;

    // A started thread makes virtual calls on the maker: it ends before this part of it goes.
    ~EdfProbe() override { stopMaker(); }

    // Runs one job at once on this thread.
    void runNow(const QStringList& files, const QSize& size, int window = 7, int smoothness = 1)
    {
        // The thread is not started here, so the job waits until runJob() carries it out on the
        // calling thread. Delivering the posted events before returning lets a test look at the
        // recorded frames at once.
        putFilesForEdf(files, size, window, smoothness);
        runJob();
        QCoreApplication::sendPostedEvents();
    }
    // Hands over an empty file list just to set the window and smoothness. No job is run, so
    // updateEdf() can then be called directly with these settings.
    void setParameters(int window, int smoothness) { putFilesForEdf(QStringList(), QSize(), window, smoothness); }
};

cv::Mat pixels(NvImage* image)
{
    return image->cvMat();
}

// Size and type are compared first because cv::norm() needs them to be equal. The maximum norm is
// 0 only if every channel of every pixel agrees.
bool samePixels(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

} // namespace

class tst_TzEdfMaker : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Shared with each maker that loads files; the tests that feed images straight into single
    // steps pass null instead.
    QMutex loadMutex;

    QString write(const QString& name, const cv::Mat& picture)
    {
        const QString path = dir.filePath(name);
        // An empty path tells that the picture could not be written.
        return writePicture(path, picture) ? path : QString();
    }

private Q_SLOTS:
    // The candidates run from two below the given width to one above it.
    void candidatesAroundFullSize()
    {
        // A 320-wide preview has a 160-wide template.
        QCOMPARE(EdfProbe::candidateWidths(160), (QVector<int>{158, 159, 160, 161}));
    }

    // With a single file there is nothing to blend, so the result must equal the source exactly.
    // The preview is asked for at the picture's own size, which keeps scaling from changing
    // pixels; a size of 0 x 0 asks for a full-size job.
    void oneFileGivesItself()
    {
        FrameRecorder recorder;
        EdfProbe maker(&recorder, &loadMutex);
        const cv::Mat scene = texturedScene(320, 240, 1);
        const QString path = write("one.png", scene);

        maker.runNow({path}, QSize(320, 240));
        QCOMPARE(recorder.frames.size(), 1);
        QCOMPARE(recorder.frames[0].kind, int(TzEdfMaker::KIND_PREVIEW));
        QCOMPARE(recorder.frames[0].index, qint64(0));
        QCOMPARE(recorder.frames[0].size, QSize(320, 240));
        // The caller owns the image it gets here and must delete it.
        std::unique_ptr<NvImage> made(maker.getEdfImage());
        QVERIFY(made);
        QVERIFY(samePixels(pixels(made.get()), scene));

        // The recorder appends across jobs, so the first job's frame has to go before counting
        // again.
        recorder.frames.clear();
        maker.runNow({path}, QSize(0, 0));
        QCOMPARE(recorder.frames.size(), 1);
        QCOMPARE(recorder.frames[0].kind, int(TzEdfMaker::KIND_FULL_SIZE));
        made.reset(maker.getEdfImage());
        QVERIFY(samePixels(pixels(made.get()), scene));
    }

    void templateSearchFindsShift_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("shift");
        QTest::addColumn<bool>("refocused");
        QTest::newRow("identical") << QSize(320, 240) << QPoint(0, 0) << false;
        QTest::newRow("10 right") << QSize(320, 240) << QPoint(10, 0) << false;
        QTest::newRow("left and down") << QSize(320, 240) << QPoint(-6, 4) << false;
        // Large images are searched coarse to fine; shifts up to 5 % of the width, between
        // frames focused on different depths.
        QTest::newRow("large, 5 % right") << QSize(1600, 1000) << QPoint(80, 0) << true;
        QTest::newRow("large, 5 % left and up") << QSize(1600, 1000) << QPoint(-80, -37) << true;
        // At half resolution a shift of 13 would be 6.5 pixels, so the exact answer has to come
        // from the finest step of the search.
        QTest::newRow("large, odd shift") << QSize(1203, 901) << QPoint(13, 29) << true;
    }

    void templateSearchFindsShift()
    {
        QFETCH(QSize, size);
        QFETCH(QPoint, shift);
        EdfProbe maker(nullptr, nullptr);
        QFETCH(bool, refocused);
        const cv::Mat scene = texturedScene(size.width(), size.height(), 2);
        NvImage previous = toImage(focusFrame(scene, 0, 3, 0, 0));
        NvImage current = toImage(focusFrame(scene, refocused ? 1 : 0, 3, shift.x(), shift.y()));
        // Adds one step to the chain, which tells where the content of the current image lies
        // relative to the previous one: content moved 10 pixels to the right gives dx = 10.
        maker.findTransform(&previous, &current);
        QCOMPARE(maker.chain.size(), 1);
        QCOMPARE(maker.chain[0].dx, double(shift.x()));
        QCOMPARE(maker.chain[0].dy, double(shift.y()));
        QCOMPARE(maker.chain[0].scale, 1.0);
    }

    void searchWithoutAnswerKeepsChain_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("flat images") << QSize(64, 48);
        QTest::newRow("too small for a template") << QSize(5, 5);
        QTest::newRow("single column of blocks") << QSize(4, 40);
    }

    void searchWithoutAnswerKeepsChain()
    {
        QFETCH(QSize, size);
        EdfProbe maker(nullptr, nullptr);
        NvImage flat(size.width(), size.height(), 3, nullptr);
        // A single colour gives the search nothing to match. Each call must still add a step, the
        // neutral 0, 0 and scale 1, so that the chain keeps one entry per pair of images.
        flat.fillColor(100, 100, 100, false);
        maker.findTransform(&flat, &flat);
        maker.findTransform(&flat, &flat);
        QCOMPARE(maker.chain.size(), 2);
        for (const TzEdfMaker::RestorationInfo& step : maker.chain) {
            QCOMPARE(step.dx, 0.0);
            QCOMPARE(step.dy, 0.0);
            QCOMPARE(step.scale, 1.0);
        }
    }

    void equalContrastNeverWins()
    {
        // The same scene is stacked twice without a shift, so the contrast ties at each pixel. A
        // later image has to be strictly sharper to replace a pixel, which leaves the mask empty.
        EdfProbe maker(nullptr, nullptr);
        maker.setParameters(7, 0);
        const cv::Mat scene = texturedScene(120, 90, 3);
        QVERIFY(maker.updateEdf(new NvImage(toImage(scene)), true, false));
        // The step for the second image has to be in the chain before updateEdf() reads it. Adding
        // it by hand keeps this test independent of the template search.
        maker.chain.append(TzEdfMaker::RestorationInfo{0, 0, 1});
        QVERIFY(maker.updateEdf(new NvImage(toImage(scene)), false, false));
        QCOMPARE(cv::countNonZero(pixels(maker.maskImage)), 0);
    }

    // The second image, shifted against the first, is sampled where its content matches the
    // first; the right and bottom bands of the window's width never take it.
    void laterImagesAlignedAndBandsKept_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<QPoint>("shift");
        QTest::newRow("window 3") << 3 << QPoint(0, 0);
        QTest::newRow("window 7, shifted 10 right") << 7 << QPoint(10, 0);
        QTest::newRow("window 19, shifted left and down") << 19 << QPoint(-5, 6);
    }

    void laterImagesAlignedAndBandsKept()
    {
        QFETCH(int, window);
        QFETCH(QPoint, shift);
        const int width = 160, height = 120;
        const cv::Mat scene = texturedScene(width, height, 4);
        cv::Mat blurred;
        // The zero size lets OpenCV derive the kernel from the sigma of 6, a blur wide enough to
        // leave the first image with far less contrast than the second.
        cv::GaussianBlur(scene, blurred, cv::Size(0, 0), 6.0);
        const cv::Mat second = focusFrame(scene, 0, 1, shift.x(), shift.y());

        EdfProbe maker(nullptr, nullptr);
        maker.setParameters(window, 0);
        QVERIFY(maker.updateEdf(new NvImage(toImage(blurred)), true, false));
        maker.chain.append(TzEdfMaker::RestorationInfo{double(shift.x()), double(shift.y()), 1.0});
        QVERIFY(maker.updateEdf(new NvImage(toImage(second)), false, true));
        const cv::Mat made = pixels(maker.result);

        // Where the shifted window lies inside, the sharp image wins and is read at the shift.
        const cv::Rect measured = cv::Rect(0, 0, width - window, height - window) - cv::Point(shift.x(), shift.y());
        // For window 7 and shift (10, 0) the measured area of 153 x 113 starts at x = -10 and is
        // clipped to columns 0 to 142. Reading the second image 10 further right then ends at
        // column 152, still inside the measured part.
        const cv::Rect inner = measured & cv::Rect(0, 0, width, height);
        int taken = 0;
        for (int y = inner.y; y < inner.y + inner.height; ++y)
            for (int x = inner.x; x < inner.x + inner.width; ++x)
                taken += made.at<cv::Vec3b>(y, x) == second.at<cv::Vec3b>(y + shift.y(), x + shift.x());
        // Nine tenths rather than all, because a pixel where the sharp image does not have the
        // greater contrast keeps the first image's value.
        QVERIFY2(taken > inner.area() * 9 / 10, qPrintable(QString("%1 of %2").arg(taken).arg(inner.area())));
        // Outside it the first image stays.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (!inner.contains(cv::Point(x, y)))
                    QVERIFY(made.at<cv::Vec3b>(y, x) == blurred.at<cv::Vec3b>(y, x));
    }

    // The second file is 240 wide where the first is 200. It is reported under its own kind and
    // index but takes no part in the stack.
    void fullSizeSkipsOtherSizes()
    {
        FrameRecorder recorder;
        EdfProbe maker(&recorder, &loadMutex);
        const cv::Mat scene = texturedScene(200, 150, 5);
        const QStringList files{write("a.png", focusFrame(scene, 0, 2, 0, 0)),
                                write("b.png", texturedScene(240, 150, 6)),
                                write("c.png", focusFrame(scene, 0, 2, 3, 0))};
        maker.runNow(files, QSize(0, 0));
        QCOMPARE(recorder.frames.size(), 3);
        QCOMPARE(recorder.frames[0].kind, int(TzEdfMaker::KIND_FULL_SIZE));
        QCOMPARE(recorder.frames[1].kind, int(TzEdfMaker::KIND_WRONG_SIZE));
        QCOMPARE(recorder.frames[1].index, qint64(1));
        QCOMPARE(recorder.frames[2].kind, int(TzEdfMaker::KIND_FULL_SIZE));
        QCOMPARE(recorder.frames[2].index, qint64(2));
        // The left-out file adds no step: the third image is matched directly with the first,
        // which gives the single shift of 3.
        QCOMPARE(maker.chain.size(), 1);
        QCOMPARE(maker.chain[0].dx, 3.0);
        std::unique_ptr<NvImage> made(maker.getEdfImage());
        QVERIFY(made);
        QCOMPARE(QSize(made->width, made->height), QSize(200, 150));
    }

    // Four kinds of bad input: text under an image name, a PNG cut in half, a picture only 3
    // pixels wide and a path that does not exist. None of them may post a frame or leave a result,
    // in a preview job or in a full-size one.
    void badFilesAreSkipped()
    {
        FrameRecorder recorder;
        EdfProbe maker(&recorder, &loadMutex);
        QFile text(dir.filePath("notes.png"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not an image at all");
        text.close();
        const QString good = write("good.png", texturedScene(64, 48, 7));
        QFile whole(good);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QFile cut(dir.filePath("cut.png"));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        // The first half still begins as a valid PNG does, so the file name and signature do not
        // give the damage away.
        cut.write(whole.read(whole.size() / 2));
        cut.close();
        const QString narrow = write("narrow.png", texturedScene(3, 40, 8));
        const QStringList bad{text.fileName(), cut.fileName(), narrow, dir.filePath("missing.png")};

        maker.runNow(bad, QSize(320, 240));
        QVERIFY(recorder.frames.isEmpty());
        QVERIFY(!maker.getEdfImage());
        maker.runNow(bad, QSize(0, 0));
        QVERIFY(recorder.frames.isEmpty());
        QVERIFY(!maker.getEdfImage());

        maker.runNow(QStringList(bad) << good, QSize(0, 0));
        QCOMPARE(recorder.frames.size(), 1);
        // The index is the position in the handed list, skipped files included: four bad files
        // come first, so the good one has index 4.
        QCOMPARE(recorder.frames[0].index, qint64(bad.size()));
        std::unique_ptr<NvImage> made(maker.getEdfImage());
        QVERIFY(made);
    }

    // On the worker's own thread: a break ends the job with what is stacked, clear() waits for
    // the job, and a job handed over while one runs is not lost.
    void threadBreaksClearsAndQueues()
    {
        // Declared before the maker so that it is destroyed after it if the test ends early; the
        // worker posts its events to this object.
        FrameRecorder recorder;
        auto maker = std::make_unique<EdfProbe>(&recorder, &loadMutex);
        maker->start();
        const cv::Mat scene = texturedScene(640, 480, 9);
        QStringList files;
        for (int i = 0; i < 6; ++i)
            files << write(QString("t%1.png").arg(i), focusFrame(scene, i, 6, i, 0));

        maker->putFilesForEdf(files, QSize(320, 240), 7, 1);
        // Waits for a first frame so that something is stacked before the break.
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.frames.isEmpty(), WAIT_MS);
        while (maker->isJobRunning())
            maker->breakMaker();
        // Equal counters mean that no handed job is still open. The events already posted are then
        // delivered, so that the frame count below is final.
        QTRY_COMPARE_WITH_TIMEOUT(maker->finishedJobs(), maker->handedJobs(), WAIT_MS);
        QCoreApplication::sendPostedEvents();
        QVERIFY(recorder.frames.size() < files.size());
        std::unique_ptr<NvImage> made(maker->getEdfImage());
        QVERIFY(made);

        recorder.frames.clear();
        // The second job is handed over without waiting for the first. Its last file has index 1
        // while the first job would end with index 5, so a last frame of 1 shows that the second
        // job ran.
        maker->putFilesForEdf(files, QSize(320, 240), 7, 1);
        maker->putFilesForEdf(files.mid(0, 2), QSize(320, 240), 7, 1);
        QTRY_COMPARE_WITH_TIMEOUT(maker->finishedJobs(), maker->handedJobs(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.frames.isEmpty() && recorder.frames.last().index == 1, WAIT_MS);

        // clear() comes right after the job is handed over. Once it returns, the job must count as
        // finished and no result may be left.
        maker->putFilesForEdf(files, QSize(320, 240), 7, 1);
        maker->clear();
        QVERIFY(!maker->isJobRunning());
        QCOMPARE(maker->finishedJobs(), maker->handedJobs());
        QVERIFY(!maker->getEdfImage());

        // Destroys the maker right after handing it a full-size job. Its destructor stops the
        // thread first and must come back within the time limit.
        maker->putFilesForEdf(files, QSize(0, 0), 7, 1);
        QElapsedTimer clock;
        clock.start();
        maker.reset();
        QVERIFY(clock.elapsed() < WAIT_MS);
    }
};

// Creates the application object that event delivery and the QTRY waits rely on.
QTEST_MAIN(tst_TzEdfMaker)
#include "tst_TzEdfMaker.moc"
