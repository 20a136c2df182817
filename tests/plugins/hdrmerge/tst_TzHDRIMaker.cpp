/*
 * Drives TzHDRIMaker with three synthetic exposures of one scene and compares its results with a
 * direct call of NvPixelCore::applyToneMapping. Each test creates an EventRecorder and a maker,
 * starts it, and passes jobs through runJob, which returns once the job has ended and its events
 * have arrived. The result image is then read with resultOf, and the posted frames are read from
 * the recorder. The shots written by initTestCase are shared by the tests, so a test that deletes
 * files works on copies.
 */
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/core.hpp>

#include <memory>

#include "NvAppError.h"
#include "NvImage.h"
#include "NvKernelEvents.h"
#include "NvPhotoEditor.h"
#include "NvPixelCore.h"
#include "SyntheticHdrSeries.h"
#include "TzHDRIMaker.h"

using namespace SyntheticFocusSeries;
using namespace SyntheticHdrSeries;

namespace {

// Long enough for the slow sanitizer builds; a passing run waits far less.
const int WAIT_MS = 60000;

// Stands for the dialog: keeps the frames, progress values and ranges the worker posts.
class EventRecorder : public QObject
{
public:
    QList<int> progress;
    QList<QPair<int, int>> ranges;
    QList<int> frameKinds;
    QList<qint64> frameIndexes;
    // Holds the pixels of the latest frame; an earlier one is overwritten, so compare it before
    // the next job runs.
    cv::Mat lastFrame;

protected:
    void customEvent(QEvent* event) override
    {
        receivePostedEvent();
        if (event->type() == QEvent::Type(PROGRESS_VALUE_EVENT)) {
            progress << static_cast<ProgressValueEvent*>(event)->value;
        } else if (event->type() == QEvent::Type(PROGRESS_SET_RANGE_EVENT)) {
            // The two numbers are copied out because the event is deleted after delivery.
            const int* range = static_cast<ProgressSetRangeEvent*>(event)->range;
            ranges << qMakePair(range[0], range[1]);
        } else if (event->type() == QEvent::Type(FRAME_TRANSFER_EVENT)) {
            FrameData* data = static_cast<FrameTransferEvent*>(event)->frameData;
            // Ownership of the image moves to this handler, and the pointer in the event data is
            // cleared so that it does not refer to the freed image. The clone below outlives it.
            std::unique_ptr<NvImage> image(data->image);
            data->image = nullptr;
            frameKinds << data->kind;
            frameIndexes << data->index;
            lastFrame = image ? image->cvMat().clone() : cv::Mat();
        }
    }
};

// Size and type are compared first because cv::norm raises an error on matrices that differ in
// them. A largest difference of 0 means that the pixels match exactly, with no tolerance.
bool samePixels(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// Reads a shot back through NvPhotoEditor::loadPhoto, so that an expected merge starts from
// decoded file content and not from the synthetic scene. Gives an empty matrix if loading returns
// no image.
cv::Mat decoded(const QString& path)
{
    NvAppError error;
    std::unique_ptr<NvImage> image(NvPhotoEditor::loadPhoto(path, error));
    return image ? image->cvMat().clone() : cv::Mat();
}

} // namespace

class tst_TzHDRIMaker : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Ordered by exposure: index 0 is the dark shot, 1 the middle one and 2 the bright one. The
    // order columns and the expected merge rely on this.
    QStringList shots;
    QMutex loadMutex;

    QString write(const QString& name, const cv::Mat& picture)
    {
        const QString path = dir.filePath(name);
        // qFatal ends the whole run, since the tests that follow would otherwise work on a file
        // that does not exist.
        if (!writePicture(path, picture))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Hands a job to a running worker and waits until it has ended and its events are delivered.
    static bool runJob(TzHDRIMaker& maker, const QStringList& files, const QSize& size, bool paramsOnly = false,
                       double saturation = 0.0)
    {
        // The count taken before the call tells a refused list from an accepted one. If
        // putFilesForHDRI starts no job, finished and handed counts are already equal, the wait
        // ends at once, and the missing increase makes the function return false. A timeout gives
        // false as well.
        const quint64 before = maker.handedJobs();
        maker.putFilesForHDRI(files, size, paramsOnly, 2.2, 0.0, saturation);
        const bool ended = QTest::qWaitFor([&] { return maker.finishedJobs() == maker.handedJobs(); }, WAIT_MS);
        // The counters can become equal while events are still queued for the recorder. They are
        // delivered here so that the caller can check frames and progress straight away.
        QCoreApplication::sendPostedEvents();
        return ended && maker.handedJobs() > before;
    }

    static cv::Mat resultOf(TzHDRIMaker& maker)
    {
        // The returned image is deleted at the end of this function, so the pixels are cloned. No
        // result shows as an empty matrix.
        std::unique_ptr<NvImage> result(maker.getHDRIImage());
        return result ? result->cvMat().clone() : cv::Mat();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        const cv::Mat scene = radianceScene(400, 300, 11);
        shots << write("minus2.png", shot(scene, EXPOSURES[0])) << write("zero.png", shot(scene, EXPOSURES[1]))
              << write("plus2.png", shot(scene, EXPOSURES[2]));
    }

    // A full-size job merges the decoded files with the ratio 4 + saturation, whatever their order.
    void fullSizeMergeIgnoresOrder_data()
    {
        QTest::addColumn<QList<int>>("order");
        QTest::addColumn<double>("saturation");
        QTest::newRow("dark first") << QList<int>{0, 1, 2} << 0.0;
        QTest::newRow("bright first") << QList<int>{2, 1, 0} << 0.0;
        QTest::newRow("middle first") << QList<int>{1, 0, 2} << 0.0;
        // The two saturation rows reach the ends of the ratio: 4 - 2 = 2 here and 4 + 2 = 6 in the
        // next one.
        QTest::newRow("least saturation") << QList<int>{2, 0, 1} << -2.0;
        QTest::newRow("most saturation") << QList<int>{0, 2, 1} << 2.0;
    }
    void fullSizeMergeIgnoresOrder()
    {
        QFETCH(QList<int>, order);
        QFETCH(double, saturation);
        EventRecorder recorder;
        TzHDRIMaker maker(&recorder, &loadMutex);
        maker.start();
        const QStringList files{shots[order[0]], shots[order[1]], shots[order[2]]};
        // An empty size asks for the full-size merge; the result is then compared at 400 x 300,
        // while the posted frame is 320 x 240.
        QVERIFY(runJob(maker, files, QSize(0, 0), false, saturation));

        // These images have the size of the shots, so copyTo can fill their own buffers.
        NvImage dark(400, 300, 3, nullptr), middle(400, 300, 3, nullptr), bright(400, 300, 3, nullptr);
        decoded(shots[0]).copyTo(dark.cvMat());
        decoded(shots[1]).copyTo(middle.cvMat());
        decoded(shots[2]).copyTo(bright.cvMat());
        // The reference gets dark, middle and bright in fixed order with the 2.2 and 0.0 that
        // runJob passes. Equality for the shuffled lists therefore shows that the maker sorts the
        // exposures itself.
        std::unique_ptr<NvImage> expected(
            NvPixelCore::applyToneMapping(&dark, &middle, &bright, float(4.0 + saturation), 2.2f, 0.0f));
        QVERIFY(expected);
        QVERIFY(samePixels(resultOf(maker), expected->cvMat()));

        // Progress -1, 0, 1, 2, -1 within one range {0, 3}; one merged frame fitted into 320 x 240.
        QCOMPARE(recorder.progress, (QList<int>{-1, 0, 1, 2, -1}));
        QCOMPARE(recorder.ranges, (QList<QPair<int, int>>{qMakePair(0, 3)}));
        QCOMPARE(recorder.frameKinds, QList<int>{int(TzHDRIMaker::KIND_MERGED)});
        QCOMPARE(recorder.frameIndexes, QList<qint64>{0});
        QCOMPARE(recorder.lastFrame.cols, 320);
        QCOMPARE(recorder.lastFrame.rows, 240);
    }

    // Preview jobs merge the copies loaded by the last list change: a parameter change needs no
    // file, and gives the merge of those copies with its own parameters.
    void parameterJobsReuseLoadedCopies()
    {
        const QString copyDir = dir.filePath("copies");
        QVERIFY(QDir().mkpath(copyDir));
        QStringList files;
        for (const QString& path : shots) {
            files << copyDir + '/' + QFileInfo(path).fileName();
            QVERIFY(QFile::copy(path, files.last()));
        }
        EventRecorder recorder;
        TzHDRIMaker maker(&recorder, &loadMutex);
        maker.start();
        QVERIFY(runJob(maker, files, QSize(320, 240)));
        const cv::Mat first = resultOf(maker);
        QCOMPARE(first.cols, 320);
        QCOMPARE(first.rows, 240);
        QVERIFY(samePixels(recorder.lastFrame, first));

        // With the files gone, a parameter job that tried to load them would have nothing to
        // merge, so a result proves that the loaded copies were used.
        for (const QString& path : files)
            QVERIFY(QFile::remove(path));
        QVERIFY(runJob(maker, files, QSize(320, 240), true, 2.0));
        const cv::Mat changed = resultOf(maker);
        QCOMPARE(recorder.frameKinds.size(), 2);
        QVERIFY(!changed.empty());
        QVERIFY(!samePixels(changed, first));
        // Going back to saturation 0.0 must give exactly the first merge, which also shows that
        // the merge in between left the loaded copies unchanged.
        QVERIFY(runJob(maker, files, QSize(320, 240), true, 0.0));
        QVERIFY(samePixels(resultOf(maker), first));

        // A new list loads anew: with the files gone there is nothing to merge.
        QVERIFY(runJob(maker, files, QSize(320, 240)));
        QVERIFY(resultOf(maker).empty());
        // Three frames came from the three successful jobs; the failed one added none.
        QCOMPARE(recorder.frameKinds.size(), 3);
    }

    // Sets that cannot merge post no frame and keep no result; other than three files start no job.
    void incompleteSetsMakeNothing_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("jobStarts");
        const cv::Mat scene = radianceScene(200, 150, 12);
        const QString larger = write("larger.png", shot(radianceScene(420, 300, 12), EXPOSURES[2]));
        QFile text(dir.filePath("text.png"));
        text.open(QIODevice::WriteOnly);
        text.write("no picture");
        text.close();
        const QString equal = write("equal.png", shot(scene, EXPOSURES[1]));
        QTest::newRow("two files") << QStringList{shots[0], shots[1]} << false;
        QTest::newRow("four files") << (shots + QStringList{shots[0]}) << false;
        // The third file is 420 x 300 beside two of 400 x 300. The job is accepted, since three
        // files are listed, and the mismatch shows up while it runs.
        QTest::newRow("different sizes") << QStringList{shots[0], shots[1], larger} << true;
        QTest::newRow("not a picture") << QStringList{shots[0], shots[1], text.fileName()} << true;
        QTest::newRow("two equal means") << QStringList{equal, equal, shots[2]} << true;
    }
    void incompleteSetsMakeNothing()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, jobStarts);
        // Both the preview and the full-size path are tried, each with a new maker and recorder,
        // so that no earlier result or frame can hide a failure.
        for (const QSize& size : {QSize(320, 240), QSize(0, 0)}) {
            EventRecorder recorder;
            TzHDRIMaker maker(&recorder, &loadMutex);
            maker.start();
            QCOMPARE(runJob(maker, files, size), jobStarts);
            QVERIFY(recorder.frameKinds.isEmpty());
            QVERIFY(resultOf(maker).empty());
        }
    }

    // clear() drops the result and the loaded copies: a parameter job has nothing to merge.
    void clearDropsEverything()
    {
        EventRecorder recorder;
        TzHDRIMaker maker(&recorder, &loadMutex);
        maker.start();
        QVERIFY(runJob(maker, shots, QSize(320, 240)));
        QVERIFY(!resultOf(maker).empty());
        maker.clear();
        QVERIFY(resultOf(maker).empty());
        // The job is accepted and ends normally even though nothing is loaded. The frame count
        // below stays at 1, from the merge before clear().
        QVERIFY(runJob(maker, shots, QSize(320, 240), true));
        QVERIFY(resultOf(maker).empty());
        QCOMPARE(recorder.frameKinds.size(), 1);
    }
};

QTEST_MAIN(tst_TzHDRIMaker)
#include "tst_TzHDRIMaker.moc"
