/*
 * Checks the pixel routines declared in EdfRoutines.h against values worked out another way: the
 * grey conversion against a floating-point weighted sum, the window deviation against
 * cv::meanStdDev, and the masking and channel copy against small hand-written matrices. Each test
 * builds its own matrices, so the tests share no state and do not depend on their order.
 */
#include <QTest>

#include <opencv2/core.hpp>

#include <cmath>

#include "EdfRoutines.h"

class tst_EdfRoutines : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void greyWeighsBytesInStorageOrder()
    {
        cv::Mat rgb(7, 9, CV_8UC3);
        // The upper bound of cv::randu is exclusive, so 256 lets 255 occur.
        cv::randu(rgb, cv::Scalar::all(0), cv::Scalar::all(256));
        // Pure colours pin each weight to its byte: 255 * 0.299 = 76.2 gives 76 for byte 0, and
        // 255 * 0.114 = 29.07 gives 29 for byte 2. Swapped bytes would swap the two results.
        rgb.at<cv::Vec3b>(0, 0) = cv::Vec3b(255, 0, 0);
        rgb.at<cv::Vec3b>(0, 1) = cv::Vec3b(0, 255, 0);
        rgb.at<cv::Vec3b>(0, 2) = cv::Vec3b(0, 0, 255);
        cv::Mat grey;
        QVERIFY(EdfRoutines::rgbToGray(rgb, grey));
        QCOMPARE(grey.type(), CV_8UC1);
        for (int y = 0; y < rgb.rows; ++y) {
            for (int x = 0; x < rgb.cols; ++x) {
                const cv::Vec3b p = rgb.at<cv::Vec3b>(y, x);
                const double expected = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
                QVERIFY2(std::fabs(grey.at<uchar>(y, x) - expected) <= 1.0, qPrintable(QString("%1,%2").arg(x).arg(y)));
            }
        }
        QCOMPARE(int(grey.at<uchar>(0, 0)), 76);
        QCOMPARE(int(grey.at<uchar>(0, 2)), 29);
    }

    void windowDeviationEqualsMeanStdDev_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("n");
        QTest::newRow("grey 1") << 1 << 1;
        QTest::newRow("grey 3") << 1 << 3;
        QTest::newRow("luv 7") << 3 << 7;
        QTest::newRow("grey 19") << 1 << 19;
        // 41 exceeds both 40 columns and 31 rows, so no window fits and each expected value is 0.
        QTest::newRow("window larger than image") << 1 << 41;
    }

    void windowDeviationEqualsMeanStdDev()
    {
        QFETCH(int, channels);
        QFETCH(int, n);
        cv::Mat image(31, 40, CV_8UC(channels));
        cv::randu(image, cv::Scalar::all(0), cv::Scalar::all(256));
        // Flat and two-level areas, where the deviation is a whole number.
        image(cv::Rect(0, 0, 20, 10)).setTo(cv::Scalar::all(90));
        image(cv::Rect(20, 0, 20, 10)).setTo(cv::Scalar::all(10));
        for (int x = 20; x < 40; x += 2)
            image(cv::Rect(x, 0, 1, 10)).setTo(cv::Scalar::all(14));
        cv::Mat plane;
        // The reference uses channel 0 alone, so in the three-channel row the other two channels
        // must not affect the result.
        cv::extractChannel(image, plane, 0);

        cv::Mat deviation;
        QVERIFY(EdfRoutines::windowDeviation(image, n, deviation));
        QCOMPARE(deviation.size(), image.size());
        for (int y = 0; y < image.rows; ++y) {
            for (int x = 0; x < image.cols; ++x) {
                int expected = 0;
                // A result sits at its window's top-left corner. With n = 7 and 40 columns the
                // last measured column is 33; corners beyond it must be 0.
                if (x + n <= image.cols && y + n <= image.rows) {
                    cv::Scalar mean, stddev;
                    cv::meanStdDev(plane(cv::Rect(x, y, n, n)), mean, stddev);
                    // The fraction is cut off, not rounded. A 3-wide window inside the stripes
                    // holds two columns of one level and one of the other: variance 16 * 2 / 9 =
                    // 3.56, deviation 1.89, expected 1.
                    expected = int(stddev[0]);
                }
                QVERIFY2(deviation.at<uchar>(y, x) == expected,
                         qPrintable(
                             QString("(%1,%2): %3 != %4").arg(x).arg(y).arg(deviation.at<uchar>(y, x)).arg(expected)));
            }
        }
    }

    void andAndThreeToFour()
    {
        // 7 must stay 7, which a routine that turned non-zero values into 255 would fail.
        cv::Mat mask = (cv::Mat_<uchar>(1, 4) << 255, 128, 7, 0);
        const cv::Mat valid = (cv::Mat_<uchar>(1, 4) << 255, 0, 255, 255);
        QVERIFY(EdfRoutines::andInPlace(mask, valid));
        QCOMPARE(mask.at<uchar>(0, 0), uchar(255));
        QCOMPARE(mask.at<uchar>(0, 1), uchar(0));
        QCOMPARE(mask.at<uchar>(0, 2), uchar(7));

        cv::Mat rgb(2, 3, CV_8UC3, cv::Scalar(1, 2, 3));
        // The fourth channel starts at 77 and has to survive the copy.
        cv::Mat rgba(2, 3, CV_8UC4, cv::Scalar(9, 9, 9, 77));
        QVERIFY(EdfRoutines::copyThreeToFour(rgb, rgba));
        QCOMPARE(rgba.at<cv::Vec4b>(1, 2), cv::Vec4b(1, 2, 3, 77));
        // One row more than the source: the copy must refuse by returning false.
        cv::Mat wrongSize(3, 3, CV_8UC4);
        QVERIFY(!EdfRoutines::copyThreeToFour(rgb, wrongSize));
    }
};

QTEST_APPLESS_MAIN(tst_EdfRoutines)
#include "tst_EdfRoutines.moc"
