/*
 * Checks how TzPreviewMaker scales a picture into a target and in which order it serves queued
 * requests. One test calls openImage directly and counts white pixels against a black target. The
 * others queue requests with putFileForPreview, start the maker and let a FrameRecorder collect
 * the frames posted back to it. Pictures are written to a temporary directory, and one mutex is
 * handed to openImage and to each maker.
 */
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "NvImage.h"
#include "NvKernelEvents.h"
#include "SyntheticFocusSeries.h"
#include "TzPreviewMaker.h"

using namespace SyntheticFocusSeries;

namespace {

struct Delivered
{
    qint64 index;
    int kind;
    cv::Mat pixels;
};

class FrameRecorder : public QObject
{
public:
    QList<Delivered> frames;

protected:
    void customEvent(QEvent* event) override
    {
        receivePostedEvent();
        if (event->type() != QEvent::Type(FRAME_TRANSFER_EVENT))
            return;
        FrameData* data = static_cast<FrameTransferEvent*>(event)->frameData;
        // The recorder takes ownership of the image. The pointer in the event data is cleared so
        // that nothing else reaches an image which is freed when this handler returns, and the
        // pixels are cloned for the same reason.
        std::unique_ptr<NvImage> image(data->image);
        data->image = nullptr;
        frames.append(Delivered{data->index, data->kind, image ? image->cvMat().clone() : cv::Mat()});
    }
};

} // namespace

class tst_TzPreviewMaker : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QMutex loadMutex;

    QFileInfo write(const QString& name, const cv::Mat& picture)
    {
        const QString path = dir.filePath(name);
        writePicture(path, picture);
        return QFileInfo(path);
    }

private Q_SLOTS:
    void fitsIntoTarget_data()
    {
        QTest::addColumn<QSize>("file");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QSize>("delivered");
        QTest::addColumn<QRect>("picture");
        // The width decides: 64 / 640 = 0.1 gives 64 x 36, and the 12 spare rows are split into 6
        // above and 6 below.
        QTest::newRow("wide into thumbnail")
            << QSize(640, 360) << QSize(64, 48) << QSize(64, 48) << QRect(0, 6, 64, 36);
        // The height decides: 240 / 600 = 0.4 gives 120 x 240, and the 200 spare columns leave 100
        // on each side.
        QTest::newRow("tall into preview")
            << QSize(300, 600) << QSize(320, 240) << QSize(320, 240) << QRect(100, 0, 120, 240);
        QTest::newRow("smaller keeps its size")
            << QSize(40, 30) << QSize(64, 48) << QSize(40, 30) << QRect(0, 0, 40, 30);
        QTest::newRow("exactly the target") << QSize(64, 48) << QSize(64, 48) << QSize(64, 48) << QRect(0, 0, 64, 48);
    }

    void fitsIntoTarget()
    {
        QFETCH(QSize, file);
        QFETCH(QSize, target);
        QFETCH(QSize, delivered);
        QFETCH(QRect, picture);
        cv::Mat white(file.height(), file.width(), CV_8UC3, cv::Scalar::all(255));
        const QFileInfo info = write("fit.png", white);
        auto* blackTarget = new NvImage(target.width(), target.height(), 3, nullptr);
        blackTarget->fillColor(0, 0, 0, false);
        std::unique_ptr<NvImage> image(TzPreviewMaker::openImage(info.absoluteFilePath(), blackTarget, &loadMutex));
        QVERIFY(image);
        QCOMPARE(QSize(image->width, image->height), delivered);
        const cv::Mat pixels = image->cvMat();
        const cv::Rect inside(picture.x(), picture.y(), picture.width(), picture.height());
        // countNonZero needs a single channel, so reshape(1) turns each pixel into three values.
        // With 64 x 36 white pixels both counts must be 6912; equal counts for the whole image and
        // for the inner rectangle prove that the borders stayed black.
        QCOMPARE(cv::countNonZero(pixels.reshape(1)), inside.area() * 3);
        cv::Mat content = pixels(inside).reshape(1);
        QCOMPARE(cv::countNonZero(content), inside.area() * 3);
    }

    // Requests are served newest first; a new file preview drops the queued ones; a file that
    // does not decode posts nothing and the loader goes on.
    void servesNewestFirstAndReplaces()
    {
        FrameRecorder recorder;
        // The recorder is declared before the maker, so it is destroyed after it and the maker
        // does not outlive its receiver.
        TzPreviewMaker maker(&recorder, &loadMutex);
        const QFileInfo file = write("scene.png", texturedScene(100, 80, 1));
        QFile text(dir.filePath("broken.jpg"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("no picture");
        text.close();

        // All five requests are queued before start(), which makes the order predictable. Request
        // 8 replaces 7 and goes first, then 3, then the broken file 2 without a frame, then 1:
        // three frames in all.
        maker.putFileForPreview(file, QSize(64, 48), 1, 0, false);
        maker.putFileForPreview(QFileInfo(text.fileName()), QSize(64, 48), 2, 0, false);
        maker.putFileForPreview(file, QSize(64, 48), 3, 0, false);
        maker.putFileForPreview(file, QSize(320, 240), 7, 1, true);
        maker.putFileForPreview(file, QSize(320, 240), 8, 1, true);
        maker.start();
        // The macro runs the event loop while it waits; without that the posted frames would not
        // reach the recorder.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.frames.size(), 3, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(maker.kindInHand(), -1, 30000);

        QCOMPARE(recorder.frames[0].index, qint64(8));
        QCOMPARE(recorder.frames[0].kind, 1);
        // 100 x 80 already fits into 320 x 240 and stays as it is, while the 64 x 48 target below
        // gets a 60 x 48 picture with borders.
        QCOMPARE(recorder.frames[0].pixels.size(), cv::Size(100, 80));
        QCOMPARE(recorder.frames[1].index, qint64(3));
        QCOMPARE(recorder.frames[2].index, qint64(1));
        QCOMPARE(recorder.frames[2].kind, 0);
        QCOMPARE(recorder.frames[2].pixels.size(), cv::Size(64, 48));
    }

    // Destroys a maker that has had nothing to do, then one with up to 20 requests still waiting.
    // The point is that both resets return; the number of frames delivered by then is left open.
    void stopsWhileIdleAndWithQueue()
    {
        FrameRecorder recorder;
        auto maker = std::make_unique<TzPreviewMaker>(&recorder, &loadMutex);
        maker->start();
        QTest::qWait(20);
        maker.reset();

        maker = std::make_unique<TzPreviewMaker>(&recorder, &loadMutex);
        const QFileInfo file = write("many.png", texturedScene(640, 480, 2));
        for (int i = 0; i < 20; ++i)
            maker->putFileForPreview(file, QSize(64, 48), i, 0, false);
        maker->start();
        maker.reset();
        QVERIFY(recorder.frames.size() <= 20);
    }
};

QTEST_MAIN(tst_TzPreviewMaker)
#include "tst_TzPreviewMaker.moc"
