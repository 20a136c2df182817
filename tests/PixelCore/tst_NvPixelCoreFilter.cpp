/*
 * Compares the blur, maximum, dilate/erode, open/close and Canny functions of the shared
 * NvPixelCore object with direct OpenCV calls on the same pixels. Where a filter may overwrite its
 * input, the reference is computed or the pixels are cloned beforehand, and same() then demands
 * exact equality. Further tests pin down return codes, error locations and what happens to the
 * ROI. The disc element behind open and close is cached in a MorphologyAdvState, which is tested
 * directly and then through the core from two threads at once.
 */
#include <QTest>
#include <QThread>

#include <atomic>

#include <opencv2/imgproc.hpp>

#include "NvPixelCore"

namespace {
// A fixed seed gives the same pixels on every run, so a failure can be reproduced. The upper bound
// of the uniform fill is exclusive, hence 256 for values 0 to 255.
NvImage randomImage(int width, int height, int channels, int seed = 7)
{
    NvImage image(width, height, channels, nullptr);
    cv::Mat pixels = image.cvMat();
    cv::RNG rng(seed);
    rng.fill(pixels, cv::RNG::UNIFORM, 0, 256);
    return image;
}

// The filled circle the service uses as its disc.
cv::Mat disc(int r)
{
    // An odd side of 2r + 1 leaves a centre pixel: r = 2 gives 5 x 5 with the anchor at (2, 2).
    // The corners stay 0, which the cache test relies on.
    cv::Mat element = cv::Mat::zeros(2 * r + 1, 2 * r + 1, CV_8U);
    cv::circle(element, cv::Point(r, r), r, cv::Scalar(1), cv::FILLED, cv::LINE_8);
    return element;
}

// Size and type are compared first because cv::norm raises an error on mismatched matrices. A
// largest difference of 0 then means equality in every channel.
bool same(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}
} // namespace

// Two families behave differently here. blur, maxFilter and dilate_erode reset the ROI to the
// whole image and filter that, while open and close confine themselves to the ROI.
class TestNvPixelCoreFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void squareFiltersReachTheirInnerRectangle_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QRect>("filtered");
        // n = 3 on 10 x 10: blur and the square morphology stop one pixel short of the right and
        // bottom borders, the maximum filter reaches them.
        QTest::newRow("blur") << "blur" << QRect(QPoint(1, 1), QPoint(7, 7));
        // A QRect built from two points includes both corners, so (1, 1) to (8, 8) is 8 x 8 pixels
        // and (1, 1) to (7, 7) is 7 x 7.
        QTest::newRow("maxFilter") << "maxFilter" << QRect(QPoint(1, 1), QPoint(8, 8));
        QTest::newRow("dilate") << "dilate" << QRect(QPoint(1, 1), QPoint(7, 7));
        QTest::newRow("erode") << "erode" << QRect(QPoint(1, 1), QPoint(7, 7));
    }

    void squareFiltersReachTheirInnerRectangle()
    {
        QFETCH(QString, operation);
        QFETCH(QRect, filtered);
        NvPixelCore* core = NvPixelCore::getInstance();
        for (int channels : {1, 3}) {
            NvImage image = randomImage(10, 10, channels);
            const cv::Mat before = image.cvMat().clone();
            cv::Mat expected;
            const cv::Mat element = cv::Mat::ones(3, 3, CV_8U);
            int code = -1;
            // This small ROI is set to show that it is ignored: the filters below must cover the
            // whole image and leave the ROI at 10 x 10.
            image.setQRoi(QRect(2, 2, 4, 4));
            if (operation == "blur") {
                cv::blur(before, expected, cv::Size(3, 3));
                code = core->blur(&image, 3, nullptr);
            } else if (operation == "maxFilter" || operation == "dilate") {
                cv::dilate(before, expected, element);
                // The sign of the size selects the operation: -3 dilates and 3 erodes, both with a
                // 3 x 3 square.
                code = operation == "dilate" ? core->dilate_erode(&image, -3, nullptr)
                                             : core->maxFilter(&image, 3, nullptr);
            } else {
                cv::erode(before, expected, element);
                code = core->dilate_erode(&image, 3, nullptr);
            }
            QCOMPARE(code, 0);
            QCOMPARE(image.roi.width, 10);
            QCOMPARE(image.roi.height, 10);
            // Inside the filtered rectangle a pixel must match OpenCV, outside it the original.
            // The border mode of the reference does not matter, since a 3 x 3 neighbourhood
            // centred on 1 to 8 stays within 0 to 9.
            for (int y = 0; y < 10; ++y) {
                for (int x = 0; x < 10; ++x) {
                    const cv::Mat& want = filtered.contains(x, y) ? expected : before;
                    QVERIFY2(same(image.cvMat()(cv::Rect(x, y, 1, 1)), want(cv::Rect(x, y, 1, 1))),
                             qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
                }
            }
        }
    }

    void neighboursBeyondTheInnerRectangleCount()
    {
        // The inner rectangle's neighbourhoods read the untouched border, not a replicated edge.
        NvPixelCore* core = NvPixelCore::getInstance();
        NvImage image(6, 6, 1, nullptr);
        image.cvMat().setTo(0);
        image.cvMat().at<uchar>(0, 0) = 90;
        QCOMPARE(core->blur(&image, 3, nullptr), 0);
        // The nine pixels around (1, 1) hold a single 90, so the mean is 90 / 9 = 10.
        QCOMPARE(int(image.cvMat().at<uchar>(1, 1)), 10);
        image.cvMat().setTo(0);
        image.cvMat().at<uchar>(0, 0) = 200;
        QCOMPARE(core->maxFilter(&image, 3, nullptr), 0);
        QCOMPARE(int(image.cvMat().at<uchar>(1, 1)), 200);
        // The neighbourhood of (2, 2) contains (1, 1) but not (0, 0). A result of 0 shows that the
        // filter reads the original pixels; reading the 200 just written to (1, 1) would spread it
        // diagonally.
        QCOMPARE(int(image.cvMat().at<uchar>(2, 2)), 0);
    }

    void fourthChannelIsLeftAlone()
    {
        NvPixelCore* core = NvPixelCore::getInstance();
        // The two sizes cover dilation and erosion. The three filters run one after another on one
        // image, so the alpha channel has to survive the whole chain.
        for (int n : {-3, 3}) {
            NvImage image = randomImage(12, 9, 4);
            cv::Mat alpha;
            cv::extractChannel(image.cvMat(), alpha, 3);
            QCOMPARE(core->blur(&image, 3, nullptr), 0);
            QCOMPARE(core->maxFilter(&image, 3, nullptr), 0);
            QCOMPARE(core->dilate_erode(&image, n, nullptr), 0);
            cv::Mat after;
            cv::extractChannel(image.cvMat(), after, 3);
            QVERIFY(same(alpha, after));
        }
    }

    void destinationReceivesTheBlockAtItsCorner()
    {
        NvPixelCore* core = NvPixelCore::getInstance();
        NvImage image = randomImage(10, 8, 1);
        const cv::Mat before = image.cvMat().clone();
        cv::Mat blurred, eroded;
        cv::blur(before, blurred, cv::Size(3, 3));
        cv::erode(before, eroded, cv::Mat::ones(3, 3, CV_8U));
        // For a 10 x 8 source and n = 3 the result block is 7 x 5. It starts at (1, 1) in the
        // source but is written from (0, 0) in the destination, and the source stays as it was.
        NvImage blurDst(7, 5, 1, nullptr), erodeDst(7, 5, 1, nullptr);
        QCOMPARE(core->blur(&image, 3, &blurDst), 0);
        QCOMPARE(core->dilate_erode(&image, 3, &erodeDst), 0);
        QVERIFY(same(image.cvMat(), before));
        QVERIFY(same(blurDst.cvMat(), blurred(cv::Rect(1, 1, 7, 5))));
        QVERIFY(same(erodeDst.cvMat(), eroded(cv::Rect(1, 1, 7, 5))));

        // One column too few is refused with code 5, and a channel count that differs from the
        // source with code 8.
        NvImage tooSmall(6, 5, 1, nullptr);
        QCOMPARE(core->blur(&image, 3, &tooSmall), 5);
        NvImage otherChannels(7, 5, 3, nullptr);
        QCOMPARE(core->dilate_erode(&image, -3, &otherChannels), 8);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("location");
        QTest::newRow("blur two channels") << "blur" << 2 << 8 << "blur";
        QTest::newRow("maxFilter two channels") << "maxFilter" << 2 << 8 << "maxFilter";
        QTest::newRow("dilate_erode two channels") << "dilate_erode" << 2 << 8 << "dilate_erode";
        QTest::newRow("open two channels") << "open" << 2 << 8 << "open";
        QTest::newRow("close two channels") << "close" << 2 << 8 << "close";
        QTest::newRow("dilate_erode empty mask") << "dilate_erode0" << 1 << 4 << "dilate_erode";
        // The location text is part of what is checked: an empty mask is reported under "blur()",
        // a wrong channel count under "blur".
        QTest::newRow("blur empty mask") << "blur0" << 1 << 4 << "blur()";
        QTest::newRow("canny colour") << "canny" << 3 << 8 << "cannyEdges";
    }

    void refusals()
    {
        QFETCH(QString, operation);
        QFETCH(int, channels);
        QFETCH(int, code);
        QFETCH(QString, location);
        NvPixelCore* core = NvPixelCore::getInstance();
        NvImage image = randomImage(16, 12, channels);
        const cv::Mat before = image.cvMat().clone();
        image.setQRoi(QRect(2, 2, 5, 5));
        int got = -1;
        if (operation == "blur")
            got = core->blur(&image, 3, nullptr);
        else if (operation == "blur0")
            got = core->blur(&image, 0, nullptr);
        else if (operation == "maxFilter")
            got = core->maxFilter(&image, 3, nullptr);
        else if (operation == "dilate_erode")
            got = core->dilate_erode(&image, 3, nullptr);
        else if (operation == "dilate_erode0")
            got = core->dilate_erode(&image, 0, nullptr);
        else if (operation == "open")
            got = core->open(&image, 2, nullptr);
        else if (operation == "close")
            got = core->close(&image, 2, nullptr);
        else {
            NvImage edges(16, 12, 1, nullptr);
            // The value 7 marks the output as unwritten. The comparison yields a mask of changed
            // pixels, and a count of 0 proves that the refused call left the edge image alone.
            edges.cvMat().setTo(7);
            got = core->cannyEdges(&image, &edges, 10, 30);
            QCOMPARE(cv::countNonZero(edges.cvMat() != 7), 0);
        }
        QCOMPARE(got, code);
        QCOMPARE(core->getErrorObj().location, location);
        QVERIFY(same(image.cvMat(), before));
        // The first family resets the ROI even when it refuses the call, so the width is back to
        // the full 16 although the pixels are unchanged.
        if (operation != "open" && operation != "close" && operation != "canny")
            QCOMPARE(image.roi.width, 16);
    }

    void imagesNoLargerThanTheMaskStayUnchanged()
    {
        NvPixelCore* core = NvPixelCore::getInstance();
        NvImage image = randomImage(3, 3, 1);
        const cv::Mat before = image.cvMat().clone();
        // A mask as large as the image or larger leaves nothing to filter. That is a success with
        // code 0, not a refusal.
        QCOMPARE(core->blur(&image, 5, nullptr), 0);
        QCOMPARE(core->dilate_erode(&image, -3, nullptr), 0);
        QCOMPARE(core->maxFilter(&image, 4, nullptr), 0);
        QVERIFY(same(image.cvMat(), before));
    }

    void openAndCloseWorkOnTheRoiAlone_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("channels");
        QTest::newRow("close gray") << int(cv::MORPH_CLOSE) << 1;
        QTest::newRow("open colour") << int(cv::MORPH_OPEN) << 3;
        // Unlike blur, open treats the fourth channel like the others: the reference filters all
        // four and the comparison includes them.
        QTest::newRow("open four channels") << int(cv::MORPH_OPEN) << 4;
    }

    void openAndCloseWorkOnTheRoiAlone()
    {
        QFETCH(int, operation);
        QFETCH(int, channels);
        NvPixelCore* core = NvPixelCore::getInstance();
        NvImage image = randomImage(640, 480, channels);
        const QRect roi(200, 100, 100, 80);
        // The reference sees only the ROI, its edge replicated.
        const cv::Mat roiPixels = image.cvMat()(cv::Rect(200, 100, 100, 80)).clone();
        cv::Mat expected;
        cv::morphologyEx(roiPixels, expected, operation, disc(2), cv::Point(2, 2), 1, cv::BORDER_REPLICATE);
        // The target is larger than the 100 x 80 ROI, so the test can check that the result lands
        // in its top left corner.
        NvImage target(120, 90, channels, nullptr);
        target.setQRoi(QRect(0, 0, 120, 90));
        image.setQRoi(roi);
        const int withDst =
            operation == cv::MORPH_OPEN ? core->open(&image, 2, &target) : core->close(&image, 2, &target);
        QCOMPARE(withDst, 0);
        QVERIFY(same(target.cvMat()(cv::Rect(0, 0, 100, 80)), expected));
        QCOMPARE(image.width, 640);

        const int inPlace =
            operation == cv::MORPH_OPEN ? core->open(&image, 2, nullptr) : core->close(&image, 2, nullptr);
        QCOMPARE(inPlace, 0);
        // Without a destination the image itself shrinks to the ROI: 640 x 480 becomes 100 x 80,
        // and the pixels outside are gone. Coordinates taken before the call no longer fit.
        QCOMPARE(image.width, 100);
        QCOMPARE(image.height, 80);
        QCOMPARE(image.roi.width, 100);
        QVERIFY(same(image.cvMat(), expected));

        // Over the whole image the pixels are replaced where they are.
        NvImage whole = randomImage(90, 70, channels, 9);
        cv::Mat wholeExpected;
        cv::morphologyEx(whole.cvMat(), wholeExpected, operation, disc(2), cv::Point(2, 2), 1, cv::BORDER_REPLICATE);
        const int wholeCode =
            operation == cv::MORPH_OPEN ? core->open(&whole, 2, nullptr) : core->close(&whole, 2, nullptr);
        QCOMPARE(wholeCode, 0);
        QVERIFY(same(whole.cvMat(), wholeExpected));
    }

    void discElementIsCachedPerGeometry()
    {
        // The cached element depends on the radius, the ROI size and the shape flag; the steps
        // below change one of them at a time.
        MorphologyAdvState state;
        NvImage image(40, 30, 1, nullptr);
        NvImage* element = state.getState(&image, 2, true);
        QVERIFY(element);
        QCOMPARE(state.kernelSize, QSize(5, 5));
        QVERIFY(same(element->cvMat(), disc(2)));
        // A mark on the cached element survives as long as nothing forces a rebuild.
        element->cvMat().at<uchar>(0, 0) = 9;
        QCOMPARE(int(state.getState(&image, 2, true)->cvMat().at<uchar>(0, 0)), 9);
        // A fresh disc has 0 in its corner, so the 9 disappearing shows that the new radius caused
        // a rebuild.
        QCOMPARE(int(state.getState(&image, 3, true)->cvMat().at<uchar>(0, 0)), 0);
        QCOMPARE(state.kernelSize, QSize(7, 7));
        state.getState(&image, 3, true)->cvMat().at<uchar>(0, 0) = 9;
        // The radius stays at 3 and the element is marked again, so the ROI size is the one thing
        // that can trigger this rebuild.
        image.setQRoi(QRect(0, 0, 20, 20));
        QCOMPARE(int(state.getState(&image, 3, true)->cvMat().at<uchar>(0, 0)), 0);
        QCOMPARE(state.roiSize, QSize(20, 20));
        // With the flag false the corner is 1 instead of 0, so the shape changes as well, although
        // radius and ROI are the same.
        QCOMPARE(int(state.getState(&image, 3, false)->cvMat().at<uchar>(0, 0)), 1);
        QVERIFY(!state.getState(nullptr, 3, true));
    }

    void morphologyFromSeveralThreads()
    {
        // Frames of two sizes rebuild the shared element in turn; every result stays right.
        NvPixelCore* core = NvPixelCore::getInstance();
        // Images and reference belong to one thread; the core object and its cached element are
        // what the threads share. The widths 60 and 70 make their geometries differ.
        auto work = [core](int width, std::atomic<bool>* ok) {
            NvImage image = randomImage(width, 50, 1, width);
            cv::Mat expected;
            cv::morphologyEx(image.cvMat(), expected, cv::MORPH_OPEN, disc(3), cv::Point(3, 3), 1,
                             cv::BORDER_REPLICATE);
            bool allRight = true;
            for (int i = 0; i < 30; ++i) {
                NvImage target(width, 50, 1, nullptr);
                // Once a round has failed, the short-circuit skips further calls and the flag
                // stays false to the end.
                allRight = allRight && core->open(&image, 3, &target) == 0 && same(target.cvMat(), expected);
            }
            *ok = allRight;
        };
        // Atomic: QThread::wait orders a thread's end through locks that ThreadSanitizer cannot see
        // when the thread has already finished.
        std::atomic<bool> firstOk(false), secondOk(false);
        QThread* first = QThread::create(work, 60, &firstOk);
        QThread* second = QThread::create(work, 70, &secondOk);
        first->start();
        second->start();
        // Both threads must finish before the deletes, because destroying a running QThread is
        // fatal, and before this function returns, because they write to flags on its stack.
        first->wait();
        second->wait();
        delete first;
        delete second;
        QVERIFY(firstOk);
        QVERIFY(secondOk);
    }

    void cannyFindsAStep()
    {
        NvPixelCore* core = NvPixelCore::getInstance();
        NvImage image(20, 16, 1, nullptr);
        image.cvMat().setTo(0);
        // The brightness jumps from 0 to 200 between columns 9 and 10. Those two columns must hold
        // at least one edge pixel per row on average, 16 in total, while the flat columns 0 to 7
        // must hold none.
        image.cvMat()(cv::Rect(10, 0, 10, 16)).setTo(200);
        NvImage edges(20, 16, 1, nullptr);
        QCOMPARE(core->cannyEdges(&image, &edges, 50, 100), 0);
        cv::Mat expected;
        cv::Canny(image.cvMat(), expected, 50, 100);
        QVERIFY(same(edges.cvMat(), expected));
        QVERIFY(cv::countNonZero(edges.cvMat()(cv::Rect(9, 0, 2, 16))) >= 16);
        QCOMPARE(cv::countNonZero(edges.cvMat()(cv::Rect(0, 0, 8, 16))), 0);
    }
};

QTEST_GUILESS_MAIN(TestNvPixelCoreFilter)
#include "tst_NvPixelCoreFilter.moc"
