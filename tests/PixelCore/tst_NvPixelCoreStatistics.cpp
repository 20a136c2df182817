/*
 * Checks extrema, histograms, Bezier curves, Fourier magnitudes and exposure blending against
 * results worked out from simple inputs such as uniform images, a rectangular contour and a pure
 * cosine. The measurements run on the core from getInstance and return a code. The curve and
 * exposure functions are static and signal a refusal through their result instead: an empty
 * polygon, false or a null image. findOrder hands back pointers into the images it was given,
 * while applyToneMapping returns a new image that the caller deletes.
 */
#include <QTest>

#include <complex>
#include <opencv2/imgproc.hpp>

#include "NvPixelCore"

namespace {
// A Scalar has four entries and missing ones are 0, so Scalar(10) sets channel 0 alone; an image
// of several channels that should be uniform needs Scalar::all.
NvImage filled(int width, int height, int channels, const cv::Scalar& value)
{
    NvImage image(width, height, channels, nullptr);
    image.cvMat().setTo(value);
    return image;
}
} // namespace

class TestNvPixelCoreStatistics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findMinMaxSearchesTheRoiSizedBlockAtTheFirstPixel()
    {
        NvPixelCore* core = NvPixelCore::getInstance();
        NvImage image = filled(20, 10, 3, cv::Scalar(50, 60, 70));
        // at takes row before column, so this is x 3, y 2. Channel 0 holds its minimum 5 here and
        // at (6, 4), and the first in scan order is expected. Channel 1 differs, 200 against 201,
        // so its maximum is the later pixel.
        image.cvMat().at<cv::Vec3b>(2, 3) = cv::Vec3b(5, 200, 70);
        image.cvMat().at<cv::Vec3b>(4, 6) = cv::Vec3b(5, 201, 70);
        // Outside the block of the ROI's size at the first pixel: never seen.
        image.cvMat().at<cv::Vec3b>(8, 15) = cv::Vec3b(0, 255, 70);
        // Only the size 10 x 5 counts, giving columns 0 to 9 and rows 0 to 4. The pixel at (15, 8)
        // is inside the ROI as set, yet its 0 and 255 must not show up.
        image.setQRoi(QRect(10, 5, 10, 5));
        int min = -1, max = -1;
        QPoint minPos, maxPos;
        QCOMPARE(core->findMinMax(&image, 0, min, max, minPos, maxPos), 0);
        QCOMPARE(min, 5);
        QCOMPARE(max, 50);
        QCOMPARE(minPos, QPoint(3, 2));
        QCOMPARE(maxPos, QPoint(0, 0));
        QCOMPARE(core->findMinMax(&image, 1, min, max, minPos, maxPos), 0);
        QCOMPARE(max, 201);
        QCOMPARE(maxPos, QPoint(6, 4));

        NvImage four = filled(4, 4, 4, cv::Scalar::all(1));
        min = max = -1;
        QCOMPARE(core->findMinMax(&four, 0, min, max, minPos, maxPos), 8);
        QCOMPARE(min, -1);
        QCOMPARE(core->getErrorObj().location, QStringLiteral("findMinMax"));
    }

    void minMaxMeasuresThreeChannelsOfFour()
    {
        NvPixelCore* core = NvPixelCore::getInstance();
        NvImage image = filled(6, 5, 4, cv::Scalar(10, 20, 30, 0));
        image.cvMat().at<cv::Vec4b>(1, 1) = cv::Vec4b(1, 200, 30, 255);
        // The fourth entries have to keep -1: of four channels three are measured, so the 0 and
        // 255 in the last one have no effect.
        int mins[4] = {-1, -1, -1, -1}, maxs[4] = {-1, -1, -1, -1};
        QCOMPARE(core->minMax(&image, mins, maxs), 0);
        QCOMPARE(QList<int>(mins, mins + 4), (QList<int>{1, 20, 30, -1}));
        QCOMPARE(QList<int>(maxs, maxs + 4), (QList<int>{10, 200, 30, -1}));
        NvImage packed = filled(6, 5, 2, cv::Scalar::all(0));
        QCOMPARE(core->minMax(&packed, mins, maxs), 8);
    }

    void histogram_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("factor");
        QTest::addColumn<int>("bin");
        QTest::addColumn<uint>("count");
        QTest::addColumn<double>("mean");
        // 255 lies beyond the exclusive upper bound of the range.
        QTest::newRow("white is not counted") << 255 << 5000 << 255 << 0u << 0.0;
        // Factor 0 leaves plain pixel counts, 20 * 10 = 200, and the mean comes back as 0 although
        // each pixel is 100.
        QTest::newRow("raw counts") << 100 << 0 << 100 << 200u << 0.0;
        // The bins are scaled so that they add up to the factor: 200 * 5000 / 200 = 5000.
        QTest::newRow("normalised") << 100 << 5000 << 100 << 5000u << 100.0;
    }

    void histogram()
    {
        QFETCH(int, value);
        QFETCH(int, factor);
        QFETCH(int, bin);
        QFETCH(uint, count);
        QFETCH(double, mean);
        NvPixelCore* core = NvPixelCore::getInstance();
        NvImage image = filled(20, 10, 1, cv::Scalar(value));
        // The 77 in each bin would spoil the total if the call added to old contents or skipped a
        // bin.
        std::vector<unsigned int> hist(256, 77);
        double got = -1;
        // The cast picks the overload that takes an NvImage mask; a bare nullptr would also fit
        // the one that takes a contour.
        QCOMPARE(core->createHistogram(hist.data(), &got, &image, static_cast<NvImage*>(nullptr), factor, 256), 0);
        QCOMPARE(hist[size_t(bin)], count);
        quint64 total = 0;
        for (unsigned int c : hist)
            total += c;
        QCOMPARE(total, quint64(count));
        QCOMPARE(got, mean);
    }

    void histogramOfAMaskedRoi()
    {
        NvPixelCore* core = NvPixelCore::getInstance();
        NvImage image = filled(30, 20, 1, cv::Scalar(10));
        image.cvMat()(cv::Rect(5, 5, 10, 10)).setTo(40);
        image.setQRoi(QRect(5, 5, 10, 10));
        NvImage mask = filled(10, 10, 1, cv::Scalar(0));
        // Half of the mask is set, 5 * 10 = 50 pixels. The mask has the size of the ROI, not of
        // the image, and a value of 1 is enough to select a pixel.
        mask.cvMat()(cv::Rect(0, 0, 5, 10)).setTo(1);
        std::vector<unsigned int> hist(256);
        double mean = 0;
        QCOMPARE(core->createHistogram(hist.data(), &mean, &image, &mask, 0, 256), 0);
        QCOMPARE(hist[40], 50u);
        QCOMPARE(hist[10], 0u);

        NvImage wrongMask = filled(9, 10, 1, cv::Scalar(1));
        QCOMPARE(core->createHistogram(hist.data(), &mean, &image, &wrongMask, 0, 256), 5);
        NvImage colour = filled(4, 4, 3, cv::Scalar::all(1));
        // The mask does not fit this 4 x 4 image either; code 8 shows that channels are checked
        // before the mask size.
        QCOMPARE(core->createHistogram(hist.data(), &mean, &colour, &mask, 0, 256), 8);
        QCOMPARE(core->createHistogram(hist.data(), &mean, static_cast<NvImage*>(nullptr), &mask, 0, 256), 7);
    }

    void histogramInsideAContour()
    {
        NvPixelCore* core = NvPixelCore::getInstance();
        NvImage image = filled(40, 30, 1, cv::Scalar(10));
        image.cvMat()(cv::Rect(12, 8, 6, 4)).setTo(90);
        // A 6 x 4 rectangle outline whose points start at its own corner.
        NvCVSequence contour(4, 8);
        contour.putPoint(0, 0, 0);
        contour.putPoint(1, 5, 0);
        contour.putPoint(2, 5, 3);
        contour.putPoint(3, 0, 3);
        contour.originX = 12;
        contour.originY = 8;
        contour.calculateBoundingRect();
        std::vector<unsigned int> hist(256);
        double mean = 0;
        QCOMPARE(core->createHistogram(hist.data(), &mean, &image, &contour, 0, 256), 0);
        // The outline itself counts as inside: columns 0 to 5 times rows 0 to 3 are 24 pixels.
        QCOMPARE(hist[90], 24u);
        QCOMPARE(hist[10], 0u);
        // The call leaves the image's ROI set to the contour's rectangle, so a caller who needs
        // the old ROI has to save it first.
        QCOMPARE(image.roi.x, 12);
        QCOMPARE(image.roi.width, 6);

        // A contour reaching beyond the image is refused rather than read outside.
        contour.originX = 37;
        QCOMPARE(core->createHistogram(hist.data(), &mean, &image, &contour, 0, 256), 5);
    }

    void casteljau_data()
    {
        QTest::addColumn<QList<QPoint>>("controls");
        QTest::addColumn<double>("t");
        QTest::addColumn<QPoint>("expected");
        const QList<QPoint> curve{{0, 0}, {0, 100}, {100, 100}, {100, 0}};
        QTest::newRow("start") << curve << 0.0 << QPoint(0, 0);
        QTest::newRow("end") << curve << 1.0 << QPoint(100, 0);
        // Halving repeatedly gives (0, 50), (50, 100), (100, 50), then (25, 75), (75, 75), then
        // (50, 75).
        QTest::newRow("middle") << curve << 0.5 << QPoint(50, 75);
        QTest::newRow("straight") << QList<QPoint>{{10, 10}, {10, 10}, {30, 50}, {30, 50}} << 0.25 << QPoint(15, 20);
    }

    void casteljau()
    {
        QFETCH(QList<QPoint>, controls);
        QFETCH(double, t);
        QFETCH(QPoint, expected);
        QCOMPARE(NvPixelCore::casteljau(controls.data(), t), expected);
        double xs[4], ys[4];
        for (int i = 0; i < 4; ++i) {
            xs[i] = controls[i].x();
            ys[i] = controls[i].y();
        }
        // This overload works in place: the curve point ends up in the last element, replacing the
        // last control point, while the first element keeps its value.
        NvPixelCore::casteljau(xs, ys, t);
        QCOMPARE(xs[0], double(controls[0].x()));
        QCOMPARE(xs[3], double(expected.x()));
        QCOMPARE(ys[3], double(expected.y()));
    }

    void divideBezierCurve_data()
    {
        QTest::addColumn<int>("nodes");
        QTest::addColumn<int>("steps");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("size");
        // An open curve of n nodes has n - 1 segments and adds its end point: 1 * 10 + 1 = 11. A
        // closed one has n segments and does not repeat the start: 2 * 10 = 20. A single open node
        // therefore leaves one point.
        QTest::newRow("open") << 2 << 10 << false << 11;
        QTest::newRow("closed") << 2 << 10 << true << 20;
        QTest::newRow("one node open") << 1 << 10 << false << 1;
        QTest::newRow("no steps") << 2 << 0 << false << 0;
        QTest::newRow("negative steps") << 3 << -4 << true << 0;
        QTest::newRow("no node") << 0 << 10 << false << 0;
    }

    void divideBezierCurve()
    {
        QFETCH(int, nodes);
        QFETCH(int, steps);
        QFETCH(bool, closed);
        QFETCH(int, size);
        QPolygon controls;
        // Each node takes three points, incoming handle, node, outgoing handle, so node k is at
        // index 3 * k + 1. That is why the curve starts at (7, 3) and not at the first point.
        for (int k = 0; k < nodes; ++k)
            controls << QPoint(100 * k, -10) << QPoint(100 * k + 7, 3) << QPoint(100 * k + 20, 40);
        controls << QPoint(1, 1); // a stray point does not make a node
        const QPolygon polyline = NvPixelCore::divideBezierCurve(controls, steps, closed);
        QCOMPARE(polyline.size(), size);
        if (size == 0)
            return;
        QCOMPARE(polyline.first(), QPoint(7, 3));
        if (!closed)
            QCOMPARE(polyline.last(), controls[3 * (nodes - 1) + 1]);
        if (nodes == 2) {
            QCOMPARE(polyline[steps], QPoint(107, 3));
            // u = 0.5 of segment 0: (7 + 3 * 20 + 3 * 100 + 107) / 8 and (3 + 120 - 30 + 3) / 8.
            QCOMPARE(polyline[steps / 2], QPoint(59, 12));
        }
    }

    // Sampled points are the exact curve points rounded down: a straight edge stays
    // on its line and moving the controls by whole pixels moves every sample by as much, also
    // across zero.
    void divideBezierCurveDoesNotDependOnPlace_data()
    {
        QTest::addColumn<QPolygon>("controls");
        QTest::addColumn<bool>("closed");
        // Corner nodes: every handle on its node.
        QTest::newRow("corner square")
            << QPolygon(
                   {{0, 0}, {0, 0}, {0, 0}, {9, 0}, {9, 0}, {9, 0}, {9, 9}, {9, 9}, {9, 9}, {0, 9}, {0, 9}, {0, 9}})
            << true;
        QTest::newRow("curve") << QPolygon({{0, 0}, {0, 0}, {7, 13}, {3, 40}, {31, 22}, {50, 11}}) << false;
    }

    void divideBezierCurveDoesNotDependOnPlace()
    {
        QFETCH(QPolygon, controls);
        QFETCH(bool, closed);
        const QPolygon reference = NvPixelCore::divideBezierCurve(controls, 10, closed);
        // A Bezier curve stays within the hull of its controls, and rounding down cannot leave a
        // box whose edges are whole numbers. The second run with 7 steps samples other parameters.
        const QRect box = controls.boundingRect();
        for (const QPolygon& points : {reference, NvPixelCore::divideBezierCurve(controls, 7, closed)}) {
            for (const QPoint& point : points)
                QVERIFY(box.contains(point));
        }
        for (int dx = -60; dx <= 60; ++dx) {
            // Rounding toward zero would fail here: 3.25 gives 3, but shifted by -4 it is -0.75
            // and would give 0 instead of -1.
            for (const QPoint offset : {QPoint(dx, dx), QPoint(dx, -2 * dx - 1)}) {
                const QPolygon moved = NvPixelCore::divideBezierCurve(controls.translated(offset), 10, closed);
                QCOMPARE(moved, reference.translated(offset));
            }
        }
        // Points of a straight edge keep its coordinate.
        if (QTest::currentDataTag() == QLatin1String("corner square")) {
            // Moved by -4 the square spans -4 to 5. Points 0 to 9 lie on its first edge, y = -4,
            // and points 10 to 19 on the second, x = 9 - 4 = 5.
            const QPolygon square = NvPixelCore::divideBezierCurve(controls.translated(-4, -4), 10, closed);
            for (int i = 0; i < 10; ++i) {
                QCOMPARE(square.at(i).y(), -4);
                QCOMPARE(square.at(10 + i).x(), 5);
            }
        }
    }

    void goertzelMatchesTheDft_data()
    {
        QTest::addColumn<double>("frequency");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("bin 3") << 3.0 / 16;
        QTest::newRow("between bins") << 0.3;
    }

    void goertzelMatchesTheDft()
    {
        QFETCH(double, frequency);
        NvPixelCore* core = NvPixelCore::getInstance();
        const int n = 16;
        // The n complex samples are stored as pairs, real part at 2 * k and imaginary part at 2 *
        // k + 1, hence twice the length.
        std::vector<double> data(2 * n);
        for (int k = 0; k < 2 * n; ++k)
            data[size_t(k)] = std::sin(0.7 * k) + 0.1 * k;
        // The reference sums sample k times exp(-2 pi i f k) directly. Frequency is in cycles per
        // sample, so bin 3 of 16 is 3 / 16.
        std::complex<double> direct(0, 0);
        for (int k = 0; k < n; ++k)
            direct += std::complex<double>(data[size_t(2 * k)], data[size_t(2 * k + 1)]) *
                      std::polar(1.0, -2 * M_PI * frequency * k);
        double magnitude = -1;
        QCOMPARE(core->dftGoertz(data.data(), magnitude, frequency, n), 0);
        QVERIFY(qAbs(magnitude - std::abs(direct)) < 1e-9);
        magnitude = -1;
        QCOMPARE(core->dftGoertz(data.data(), magnitude, 1.5, n), 4);
        QCOMPARE(core->getErrorObj().location, QStringLiteral("dft"));
        QCOMPARE(magnitude, -1.0);
    }

    void dftMagnitudes_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("written");
        // Real input gives n / 2 + 1 distinct magnitudes in integer division: 8 gives 5 and 7
        // gives 4.
        QTest::newRow("even") << 8 << 5;
        QTest::newRow("odd") << 7 << 4;
    }

    void dftMagnitudes()
    {
        QFETCH(int, n);
        QFETCH(int, written);
        NvPixelCore* core = NvPixelCore::getInstance();
        // The two spare entries and the -1 fill reveal a write past the last magnitude.
        std::vector<double> data(static_cast<size_t>(n)), magnitudes(static_cast<size_t>(n) + 2, -1);
        for (int k = 0; k < n; ++k)
            data[size_t(k)] = 1 + std::cos(2 * M_PI * 2 * k / n);
        QCOMPARE(core->dft(data.data(), magnitudes.data(), n), 0);
        // The constant 1 sums to n in bin 0; a cosine of amplitude 1 with two periods puts n / 2
        // into bin 2 and nothing into bin 1.
        QVERIFY(qAbs(magnitudes[0] - n) < 1e-9);
        QVERIFY(qAbs(magnitudes[2] - n / 2.0) < 1e-9);
        QVERIFY(qAbs(magnitudes[1]) < 1e-9);
        QCOMPARE(magnitudes[size_t(written)], -1.0);
        QVERIFY(magnitudes[size_t(written - 1)] >= 0);
        QCOMPARE(core->dft(data.data(), magnitudes.data(), 0), 4);
    }

    void findOrder_data()
    {
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<QList<int>>("order"); // darkest, middle, brightest as indices
        QTest::newRow("a brightest") << QList<int>{200, 10, 90} << QList<int>{1, 2, 0};
        QTest::newRow("b brightest") << QList<int>{10, 200, 90} << QList<int>{0, 2, 1};
        QTest::newRow("c brightest") << QList<int>{90, 10, 200} << QList<int>{1, 0, 2};
        QTest::newRow("two brightest") << QList<int>{200, 10, 200} << QList<int>{};
    }

    void findOrder()
    {
        QFETCH(QList<int>, values);
        QFETCH(QList<int>, order);
        QList<NvImage*> images;
        for (int v : values)
            images << new NvImage(filled(7, 5, 3, cv::Scalar::all(v)));
        // The pointers start out non-null so that the refused case proves they were cleared.
        unsigned char *darkest = images[0]->data, *middle = darkest, *brightest = darkest;
        const bool ok = NvPixelCore::findOrder(images[0], images[1], images[2], darkest, middle, brightest);
        QCOMPARE(ok, !order.isEmpty());
        if (ok) {
            // Equal addresses mean that no pixels are copied, so the results are usable only while
            // the images live, here until qDeleteAll.
            QCOMPARE(darkest, images[order[0]]->data);
            QCOMPARE(middle, images[order[1]]->data);
            QCOMPARE(brightest, images[order[2]]->data);
        } else {
            QVERIFY(!darkest && !middle && !brightest);
            QVERIFY(!NvPixelCore::applyToneMapping(images[0], images[1], images[2], 2, 1, 0));
        }
        qDeleteAll(images);
    }

    void findOrderUsesTheTruncatedPixelMean()
    {
        // (1 + 1 + 0) / 3 is 0 per pixel: as dark as black, so no single brightest image.
        NvImage black = filled(4, 4, 3, cv::Scalar::all(0)), faint = filled(4, 4, 3, cv::Scalar(1, 1, 0));
        NvImage other = filled(4, 4, 3, cv::Scalar::all(0));
        unsigned char *darkest, *middle, *brightest;
        // Without the truncation faint would average 2 / 3 and be the single brightest image.
        QVERIFY(!NvPixelCore::findOrder(&faint, &black, &other, darkest, middle, brightest));
    }

    void findOrderOfLargeImages()
    {
        // 4200 x 4100 white pixels sum beyond 32 bits; the order must still be right.
        NvImage white = filled(4200, 4100, 3, cv::Scalar::all(255));
        NvImage gray = filled(4200, 4100, 3, cv::Scalar::all(128));
        NvImage black = filled(4200, 4100, 3, cv::Scalar::all(0));
        unsigned char *darkest, *middle, *brightest;
        QVERIFY(NvPixelCore::findOrder(&gray, &white, &black, darkest, middle, brightest));
        QCOMPARE(brightest, white.data);
        QCOMPARE(middle, gray.data);
        QCOMPARE(darkest, black.data);
    }

    void toneMappingKeepsRowsApart()
    {
        // Width 101 pads every row; each row is uniform, so a sheared result shows as a row that
        // is not.
        QList<NvImage*> exposures;
        for (int scale : {1, 2, 4}) {
            NvImage* image = new NvImage(101, 40, 3, nullptr);
            // The largest value is 5 + 39 * 4 = 161, so no row saturates, and a larger scale makes
            // a brighter exposure.
            for (int y = 0; y < 40; ++y)
                image->cvMat().row(y).setTo(cv::Scalar(y * scale / 2, y * scale, 5 + y * scale));
            exposures << image;
        }
        QVERIFY(NvPixelCore::checkConcordance(exposures[0], exposures[1], exposures[2]));
        // Passed as brightest, darkest, middle: the order of the arguments must not matter.
        NvImage* result = NvPixelCore::applyToneMapping(exposures[2], exposures[0], exposures[1], 0.5f, 1.0f, 0.0f);
        QVERIFY(result);
        QCOMPARE(result->width, 101);
        QCOMPARE(result->height, 40);
        QCOMPARE(result->channels, 3);
        QCOMPARE(result->roi.width, 101);
        cv::Mat gray;
        cv::cvtColor(result->cvMat(), gray, cv::COLOR_BGR2GRAY);
        double previous = -1;
        for (int y = 0; y < 40; ++y) {
            // Minimum and maximum along the row are taken per channel, so a zero difference means
            // that each channel is uniform.
            cv::Mat rowMin, rowMax;
            cv::reduce(result->cvMat().row(y), rowMin, 1, cv::REDUCE_MIN);
            cv::reduce(result->cvMat().row(y), rowMax, 1, cv::REDUCE_MAX);
            QVERIFY2(cv::norm(rowMin, rowMax, cv::NORM_INF) == 0, qPrintable(QString("row %1").arg(y)));
            const double brightness = cv::mean(gray.row(y))[0];
            QVERIFY(brightness >= previous);
            previous = brightness;
        }
        // Channel 2 (FreeImage's red) is the brightest channel of the input and stays so.
        const cv::Vec3b last = result->cvMat().at<cv::Vec3b>(39, 50);
        QVERIFY(last[2] >= last[1] && last[1] >= last[0]);
        delete result;

        NvImage packed(101, 40, 1, nullptr);
        // Equal width and height are not enough: the one-channel image fails the check, and tone
        // mapping answers with null.
        QVERIFY(!NvPixelCore::checkConcordance(exposures[0], &packed, exposures[2]));
        QVERIFY(!NvPixelCore::applyToneMapping(exposures[0], &packed, exposures[2], 0.5f, 1.0f, 0.0f));
        qDeleteAll(exposures);
    }
};

QTEST_GUILESS_MAIN(TestNvPixelCoreStatistics)
#include "tst_NvPixelCoreStatistics.moc"
