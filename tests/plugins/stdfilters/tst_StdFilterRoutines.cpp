// The pixel routines of the deconvolution and the object separator, on small images.

#include <QTest>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <iostream>

#include "Deconvolution.h"
#include "ObjectSeparation.h"

namespace {
// A test pattern with edges and fine detail, in 0..255 floats.
cv::Mat pattern(cv::Size size)
{
    cv::Mat image(size, CV_32F, cv::Scalar(60));
    cv::rectangle(image, cv::Rect(size.width / 4, size.height / 4, size.width / 2, size.height / 2), cv::Scalar(200),
                  cv::FILLED);
    for (int x = 4; x < size.width - 4; x += 6)
        cv::line(image, cv::Point(x, 2), cv::Point(x, size.height / 5), cv::Scalar(230));
    return image;
}

cv::Mat blurred(const cv::Mat& image, const cv::Mat& kernel)
{
    cv::Mat out;
    cv::filter2D(image, out, CV_32F, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    return out;
}

double distance(const cv::Mat& a, const cv::Mat& b)
{
    return cv::norm(a, b, cv::NORM_L2);
}

// Reconstruction the slow way: 3x3 dilations, each capped by the mask, until nothing changes.
cv::Mat geodesicReconstruction(cv::Mat marker, const cv::Mat& mask)
{
    for (;;) {
        cv::Mat next;
        cv::dilate(marker, next, cv::Mat());
        cv::min(next, mask, next);
        if (cv::norm(next, marker, cv::NORM_INF) == 0)
            return marker;
        marker = next;
    }
}

cv::Mat bytes(std::initializer_list<int> values, int cols)
{
    cv::Mat row(1, int(values.size()), CV_8UC1);
    int i = 0;
    for (int v : values)
        row.at<uchar>(i++) = uchar(v);
    return row.reshape(1, int(values.size()) / cols).clone();
}
} // namespace

Q_DECLARE_METATYPE(cv::Mat)

class TestStdFilterRoutines : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fftOrder_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("order");
        QTest::newRow("300") << 300 << 200 << 10;
        QTest::newRow("640") << 640 << 480 << 10;
        QTest::newRow("1000") << 1000 << 700 << 10;
        QTest::newRow("2000") << 2000 << 1500 << 11;
        QTest::newRow("4000") << 4000 << 3000 << 12;
        QTest::newRow("taller than wide") << 300 << 3000 << 12;
        QTest::newRow("1024 needs 2048") << 1024 << 10 << 11;
    }

    void fftOrder()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, order);
        QCOMPARE(Deconvolution::fftOrder(width, height), order);
    }

    void strengths_data()
    {
        QTest::addColumn<float>("amount");
        QTest::addColumn<float>("threshold");
        QTest::addColumn<int>("iterations");
        QTest::newRow("1") << 1.0f << 0.2f << 2;
        QTest::newRow("2") << 2.0f << 0.1f << 4;
        QTest::newRow("15") << 15.0f << float(1.0 / 75.0) << 30;
    }

    void strengths()
    {
        QFETCH(float, amount);
        QFETCH(float, threshold);
        QFETCH(int, iterations);
        QCOMPARE(Deconvolution::fftThreshold(amount), threshold);
        QCOMPARE(Deconvolution::lrIterations(amount), iterations);
    }

    void kernels()
    {
        const cv::Mat fft = Deconvolution::fftKernel(), lr = Deconvolution::lrKernel();
        QCOMPARE(fft.at<float>(0, 0), 0.0625f);
        QCOMPARE(fft.at<float>(1, 0), 0.125f);
        QCOMPARE(fft.at<float>(1, 1), 0.25f);
        QVERIFY(std::abs(cv::sum(lr)[0] - 1.0) < 1e-6);
        QCOMPARE(lr.at<float>(2, 2), 0.222416818f);
        QCOMPARE(lr.at<float>(0, 1), 0.0122591946f);
        cv::Mat flipped;
        cv::flip(lr, flipped, -1);
        QCOMPARE(cv::norm(lr, flipped, cv::NORM_INF), 0.0);
        QCOMPARE(cv::norm(lr, lr.t(), cv::NORM_INF), 0.0);
    }

    void deconvolutions_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QSize>("size");
        QTest::newRow("FFT, wide") << 0 << QSize(60, 34);
        QTest::newRow("FFT, tall") << 0 << QSize(21, 50);
        QTest::newRow("LR") << 1 << QSize(60, 34);
    }

    // A flat frame stays flat; a frame blurred by the method's kernel comes back closer to its
    // original.
    void deconvolutions()
    {
        QFETCH(int, method);
        QFETCH(QSize, size);
        const cv::Size frame(size.width(), size.height());
        const cv::Mat original = pattern(frame);
        const cv::Mat input = blurred(original, method == 0 ? Deconvolution::fftKernel() : Deconvolution::lrKernel());
        const cv::Mat flat(frame, CV_32F, cv::Scalar(100));
        // The frame also as a view into wider rows whose padding holds other values: the padding
        // must not leak in through the borders.
        cv::Mat wide(frame.height, frame.width + 3, CV_32F, cv::Scalar(1e6));
        cv::Mat view = wide.colRange(0, frame.width);
        input.copyTo(view);
        cv::Mat sharpened, flatOut, fromView;
        if (method == 0) {
            Deconvolution::FftState state(Deconvolution::fftOrder(frame.width, frame.height), 0.1f);
            state.apply(input, sharpened);
            state.apply(flat, flatOut);
            state.apply(view, fromView);
        } else {
            Deconvolution::LrState state(frame + cv::Size(5, 5));
            state.apply(input, sharpened, 4);
            state.apply(flat, flatOut, 4);
            state.apply(view, fromView, 4);
        }
        QCOMPARE(cv::norm(fromView, sharpened, cv::NORM_INF), 0.0);
        QCOMPARE(sharpened.size(), frame);
        QVERIFY(cv::norm(flatOut, flat, cv::NORM_INF) < 1e-2);
        QVERIFY2(
            distance(sharpened, original) < 0.9 * distance(input, original),
            qPrintable(QStringLiteral("%1 -> %2").arg(distance(input, original)).arg(distance(sharpened, original))));
    }

    void reconstructionEqualsRepeatedGeodesicDilation_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<float>("h");
        QTest::newRow("domes of 3") << 1 << 3.0f;
        QTest::newRow("domes of 12") << 2 << 12.0f;
        QTest::newRow("domes of 0.5") << 3 << 0.5f;
        // A winding corridor, marked at one end only: the scans cannot settle it, the queue must.
        QTest::newRow("winding corridor") << 0 << 0.0f;
    }

    void reconstructionEqualsRepeatedGeodesicDilation()
    {
        QFETCH(int, seed);
        QFETCH(float, h);
        cv::Mat mask, marker;
        if (seed == 0) {
            mask = cv::Mat::zeros(40, 50, CV_32F);
            for (int y = 2; y < 38; y += 8) {
                mask.rowRange(y, y + 2).colRange(2, 48).setTo(5.0f + float(y));
                if (y + 8 < 38)
                    mask.rowRange(y, y + 8).colRange(y % 16 == 2 ? 46 : 2, y % 16 == 2 ? 48 : 4).setTo(5.0f + float(y));
            }
            marker = cv::Mat::zeros(40, 50, CV_32F);
            marker.at<float>(35, 3) = 30.0f;
            cv::min(marker, mask, marker);
        } else {
            // A distance map of random blobs: several peaks, flat background.
            cv::Mat blobs = cv::Mat::zeros(40, 50, CV_8UC1);
            cv::theRNG().state = uint64(seed);
            for (int i = 0; i < 8; ++i)
                cv::circle(blobs, cv::Point(cv::theRNG().uniform(0, 50), cv::theRNG().uniform(0, 40)),
                           cv::theRNG().uniform(3, 12), cv::Scalar(255), cv::FILLED);
            cv::distanceTransform(blobs, mask, cv::DIST_L2, cv::DIST_MASK_PRECISE);
            cv::subtract(mask, h, marker);
        }
        const cv::Mat expected = geodesicReconstruction(marker.clone(), mask);
        if (seed == 0)
            QCOMPARE(expected.at<float>(2, 47), 7.0f); // the far end of the corridor is reached
        ObjectSeparation::ReconstructionWork work;
        ObjectSeparation::reconstructByDilation(marker, mask, work);
        QCOMPARE(cv::norm(marker, expected, cv::NORM_INF), 0.0);
    }

    void domesEqualTheWholeImageReconstruction_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<float>("h");
        QTest::newRow("random blobs, domes of 3") << 1 << 3.0f;
        QTest::newRow("random blobs, domes of 1.5") << 2 << 1.5f;
        QTest::newRow("h 0: no domes") << 3 << 0.0f;
        QTest::newRow("h above every distance: nothing left") << 4 << 100.0f;
        // A ring around a disc, and a blob in rows of its own: three sets in two bands.
        QTest::newRow("disc inside a ring") << 0 << 2.0f;
    }

    // The bands of rows are reconstructed apart; the result is that of the whole image at once.
    void domesEqualTheWholeImageReconstruction()
    {
        QFETCH(int, seed);
        QFETCH(float, h);
        cv::Mat blobs = cv::Mat::zeros(60, 70, CV_8UC1);
        if (seed == 0) {
            cv::circle(blobs, cv::Point(35, 25), 22, cv::Scalar(255), cv::FILLED);
            cv::circle(blobs, cv::Point(35, 25), 14, cv::Scalar(0), cv::FILLED);
            cv::circle(blobs, cv::Point(33, 24), 8, cv::Scalar(255), cv::FILLED);
            cv::circle(blobs, cv::Point(50, 55), 4, cv::Scalar(255), cv::FILLED);
        } else {
            cv::theRNG().state = uint64(seed);
            for (int i = 0; i < 14; ++i)
                cv::circle(blobs, cv::Point(cv::theRNG().uniform(0, 70), cv::theRNG().uniform(0, 60)),
                           cv::theRNG().uniform(3, 12), cv::Scalar(255), cv::FILLED);
        }
        // Distances below h cut to 0, a distance of h kept.
        cv::Mat dist, cut, marker;
        cv::distanceTransform(blobs, dist, cv::DIST_L2, cv::DIST_MASK_PRECISE);
        cv::threshold(dist, cut, std::nextafter(h, -1.0f), 0.0, cv::THRESH_TOZERO);
        cv::subtract(cut, h, marker);
        const cv::Mat expected = cut - geodesicReconstruction(marker, cut);

        ObjectSeparation::DomeWork work;
        ObjectSeparation::extractDomes(dist, h, work);
        QCOMPARE(cv::norm(dist, expected, cv::NORM_INF), 0.0);
    }

    // The filter hands both routines views into wider buffers (float rows padded to 32 bytes). What
    // lies beside a view, here values that would win everywhere, must neither reach the result nor
    // be written.
    void routinesWorkOnViewsAlone()
    {
        cv::Mat blobs = cv::Mat::zeros(20, 13, CV_8UC1);
        cv::circle(blobs, cv::Point(4, 10), 4, cv::Scalar(255), cv::FILLED);
        cv::circle(blobs, cv::Point(10, 10), 4, cv::Scalar(255), cv::FILLED);
        cv::Mat mask, marker;
        cv::distanceTransform(blobs, mask, cv::DIST_L2, cv::DIST_MASK_PRECISE);
        cv::subtract(mask, 1.5f, marker);
        ObjectSeparation::ReconstructionWork work;
        cv::Mat expected = marker.clone();
        ObjectSeparation::reconstructByDilation(expected, mask, work);

        cv::Mat markerBuffer(20, 16, CV_32F, cv::Scalar(1e6)), maskBuffer(20, 16, CV_32F, cv::Scalar(2e6));
        cv::Mat markerView = markerBuffer.colRange(0, 13), maskView = maskBuffer.colRange(0, 13);
        marker.copyTo(markerView);
        mask.copyTo(maskView);
        ObjectSeparation::reconstructByDilation(markerView, maskView, work);
        QCOMPARE(cv::norm(markerView, expected, cv::NORM_INF), 0.0);
        QCOMPARE(cv::countNonZero(markerBuffer.colRange(13, 16) != 1e6f), 0);

        // Two seeds in a flat basin; beside the view a third seed.
        const cv::Mat relief = cv::Mat::zeros(5, 7, CV_8UC1);
        cv::Mat seeds = cv::Mat::zeros(5, 7, CV_8UC1);
        seeds.at<uchar>(0, 0) = 2;
        seeds.at<uchar>(4, 0) = 3;
        ObjectSeparation::FloodLists lists;
        cv::Mat segments = seeds.clone();
        ObjectSeparation::floodWatershed(relief, segments, lists);
        cv::Mat reliefBuffer(5, 8, CV_8UC1, cv::Scalar(0)), seedBuffer(5, 8, CV_8UC1, cv::Scalar(7));
        cv::Mat seedView = seedBuffer.colRange(0, 7);
        seeds.copyTo(seedView);
        ObjectSeparation::floodWatershed(reliefBuffer.colRange(0, 7), seedView, lists);
        QCOMPARE(cv::norm(seedView, segments, cv::NORM_INF), 0.0);
        QCOMPARE(cv::countNonZero(seedBuffer.col(7) != 7), 0);
    }

    // Sets that touch only at corners are separate; beyond 253 sets the values start again at 2.
    void seedsAreLabelledTwoTo254Repeating()
    {
        cv::Mat seeds = cv::Mat::zeros(2 * 20, 2 * 15, CV_8UC1);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 15; ++x)
                seeds.at<uchar>(2 * y, 2 * x) = 255;
        seeds.at<uchar>(1, 1) = 7; // touches four seeds at their corners
        cv::Mat labels;
        QCOMPARE(ObjectSeparation::labelSeeds(seeds, labels), 301);
        QCOMPARE(int(seeds.at<uchar>(0, 0)), 2);
        QCOMPARE(int(seeds.at<uchar>(0, 2)), 3);
        // Labels follow the raster order of each set's first pixel: the 15 seeds of row 0 come first.
        QCOMPARE(int(seeds.at<uchar>(1, 1)), 17);
        double low = 0, high = 0;
        cv::minMaxLoc(seeds, &low, &high, nullptr, nullptr, seeds > 0);
        QCOMPARE(low, 2.0);
        QCOMPARE(high, 254.0);
        QCOMPARE(cv::countNonZero(seeds == 2), 2);
        QCOMPARE(cv::countNonZero(seeds == 1), 0);
    }

    void watershed_data()
    {
        QTest::addColumn<cv::Mat>("relief");
        QTest::addColumn<cv::Mat>("markers");
        QTest::addColumn<cv::Mat>("expected");
        // Two basins and a ridge: both seeds fill their basin first, the ridge is the border.
        QTest::newRow("ridge") << bytes({0, 0, 0, 9, 0, 0, 0}, 7) << bytes({2, 0, 0, 0, 0, 0, 3}, 7)
                               << bytes({2, 2, 2, 255, 3, 3, 3}, 7);
        // Equal levels: the seeds grow in turn and meet half way.
        QTest::newRow("meeting") << bytes({0, 0, 0, 0, 0, 0, 0, 0}, 8) << bytes({2, 0, 0, 0, 0, 0, 0, 3}, 8)
                                 << bytes({2, 2, 2, 2, 255, 3, 3, 3}, 8);
        // An object between background: its pixels next to the background are its outline.
        QTest::newRow("outline") << bytes({255, 0, 0, 0, 0, 255}, 6) << bytes({1, 0, 0, 2, 0, 1}, 6)
                                 << bytes({1, 255, 2, 2, 255, 1}, 6);
        // An object no seed reaches goes to the background.
        QTest::newRow("unreached object")
            << bytes({0, 0, 255, 0, 0}, 5) << bytes({2, 0, 1, 0, 0}, 5) << bytes({2, 255, 1, 1, 1}, 5);
        QTest::newRow("2-D meeting") << bytes({0, 0, 0, 0, 0, 0, 0, 0, 0}, 3) << bytes({2, 0, 0, 0, 0, 0, 0, 0, 3}, 3)
                                     << bytes({2, 2, 255, 2, 255, 3, 255, 3, 3}, 3);
    }

    void watershed()
    {
        QFETCH(cv::Mat, relief);
        QFETCH(cv::Mat, markers);
        QFETCH(cv::Mat, expected);
        ObjectSeparation::FloodLists lists;
        cv::Mat result = markers.clone();
        ObjectSeparation::floodWatershed(relief, result, lists);
        if (cv::norm(result, expected, cv::NORM_INF) != 0) {
            std::cerr << "result " << result << "\nexpected " << expected << std::endl;
            QFAIL("segments differ");
        }
    }
};

QTEST_MAIN(TestStdFilterRoutines)
#include "tst_StdFilterRoutines.moc"
