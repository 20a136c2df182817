/*
 * Drives flood fill, contour search and best-match search of the shared NvPixelCore object on
 * small drawn images whose results can be worked out by hand. A test paints rectangles through
 * cvMat(), which writes straight into the image's pixels, may narrow the ROI, then compares the
 * return code and the NvCVSequence geometry. Code 0 also covers a search that finds nothing, so
 * the sequence or list has to be looked at as well. The last error sits in the shared core object,
 * so its location is read right after the refused call.
 */
#include <QTest>

#include <opencv2/imgproc.hpp>

#include "NvPixelCore"

namespace {
NvImage blank(int width, int height, int channels, int value = 0)
{
    NvImage image(width, height, channels, nullptr);
    image.cvMat().setTo(cv::Scalar::all(value));
    return image;
}

// Bounding boxes are stored relative to the sequence's origin. A box at (0, 0) with origin (20,
// 15) becomes a box at (20, 15) in the image.
QRect imageRect(const NvCVSequence& sequence)
{
    return sequence.boundingRect.translated(sequence.originX, sequence.originY);
}
} // namespace

// Qt Test runs the private slots as tests, except that a slot ending in _data supplies the rows
// for the slot of the same name. QFETCH finds a column by its name and type, so both must match
// the addColumn call.
class TestNvPixelCoreContour : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void floodFillOutlinesTheSeedRegion_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("region");
        QTest::addColumn<int>("background");
        // A region of 0 is the background of the band mask until it is made the foreground.
        QTest::newRow("gray") << 1 << 120 << 30;
        QTest::newRow("black region") << 1 << 0 << 200;
        QTest::newRow("white region") << 1 << 255 << 30;
        QTest::newRow("colour") << 3 << 120 << 30;
    }

    void floodFillOutlinesTheSeedRegion()
    {
        QFETCH(int, channels);
        QFETCH(int, region);
        QFETCH(int, background);
        NvPixelCore* core = NvPixelCore::getInstance();
        NvImage image = blank(80, 60, channels, background);
        cv::Mat pixels = image.cvMat();
        pixels(cv::Rect(20, 15, 30, 20)).setTo(cv::Scalar::all(region));
        // Within the default tolerance of 4: part of the region.
        pixels(cv::Rect(20, 15, 5, 5)).setTo(cv::Scalar::all(qAbs(region - 3)));
        image.setQRoi(QRect(10, 5, 60, 50));
        NvCVSequence result;
        QCOMPARE(core->findFloodFillSeq(result, &image, QPoint(35, 25), 5, -1, nullptr, nullptr, false), 0);
        QVERIFY(!result.empty);
        QCOMPARE(imageRect(result), QRect(20, 15, 30, 20));
        QCOMPARE(result.boundingRect.topLeft(), QPoint(0, 0));
        // The outline runs through pixel centres, so a block of 30 x 20 pixels encloses 29 x 19.
        // Its centre lies at offset (14.5, 9.5) from the origin (20, 15); the halves are dropped,
        // giving (34, 24).
        QCOMPARE(result.area, 29.0 * 19.0);
        QCOMPARE(result.cog + QPoint(result.originX, result.originY), QPoint(34, 24));
        QCOMPARE(result.perimeter, 0.0);
        QCOMPARE(result.getPointArray(true).size(), result.count);
        // The working copy was filled, never the caller's image.
        QCOMPARE(int(pixels.at<uchar>(15, 20 * channels)), qAbs(region - 3));
    }

    void floodFillWithoutResult_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("minSize");
        QTest::addColumn<int>("maxSize");
        QTest::addColumn<bool>("byEllipse");
        QTest::addColumn<QPoint>("seed");
        QTest::addColumn<int>("code");
        QTest::newRow("four channels") << 4 << -1 << -1 << false << QPoint(30, 30) << 8;
        QTest::newRow("two channels") << 2 << -1 << -1 << false << QPoint(30, 30) << 8;
        // The square drawn for these rows is 10 x 10, so a minimum of 11 and a maximum of 9 each
        // miss it by one.
        QTest::newRow("below minimum") << 1 << 11 << -1 << false << QPoint(30, 30) << 0;
        QTest::newRow("ellipse below minimum") << 1 << 11 << -1 << true << QPoint(30, 30) << 0;
        QTest::newRow("above maximum") << 1 << -1 << 9 << false << QPoint(30, 30) << 0;
        QTest::newRow("single pixel") << 1 << -1 << -1 << false << QPoint(5, 5) << 0;
        QTest::newRow("whole image") << 1 << -1 << -1 << false << QPoint(45, 45) << 0;
        QTest::newRow("seed outside the roi") << 1 << -1 << -1 << false << QPoint(60, 30) << 1;
    }

    void floodFillWithoutResult()
    {
        QFETCH(int, channels);
        QFETCH(int, minSize);
        QFETCH(int, maxSize);
        QFETCH(bool, byEllipse);
        QFETCH(QPoint, seed);
        QFETCH(int, code);
        NvPixelCore* core = NvPixelCore::getInstance();
        NvImage image = blank(50, 50, channels, 100);
        // The seed also selects the picture: for (45, 45) nothing is drawn, so the image stays
        // uniform and the fill covers it completely.
        if (seed != QPoint(45, 45)) {
            image.cvMat()(cv::Rect(25, 25, 10, 10)).setTo(cv::Scalar::all(200));
            image.cvMat().at<uchar>(5, 5 * channels) = 10;
        }
        if (code == 1)
            image.setQRoi(QRect(0, 0, 40, 40));
        NvCVSequence result;
        QCOMPARE(core->findFloodFillSeq(result, &image, seed, minSize, maxSize, nullptr, nullptr, byEllipse), code);
        QVERIFY(result.empty);
        QCOMPARE(result.count, 0);
        // A region rejected for its size or extent returns 0 with an empty result and counts as no
        // error, so the location is checked for the refused rows alone.
        if (code)
            QCOMPARE(core->getErrorObj().location, QStringLiteral("findFloodFillSeq"));
    }

    void floodFillTolerances()
    {
        NvPixelCore* core = NvPixelCore::getInstance();
        NvImage image = blank(60, 40, 1, 0);
        image.cvMat()(cv::Rect(10, 10, 20, 20)).setTo(100);
        // The two squares touch and differ by 8. That exceeds the default tolerance, so the first
        // fill stops at x = 29; limits of 10 let the second fill run on into the neighbour and
        // double the width.
        image.cvMat()(cv::Rect(30, 10, 20, 20)).setTo(108);
        NvCVSequence result;
        QCOMPARE(core->findFloodFillSeq(result, &image, QPoint(15, 15), -1, -1, nullptr, nullptr, false), 0);
        QCOMPARE(imageRect(result), QRect(10, 10, 20, 20));
        int lo[3] = {10, 10, 10}, up[3] = {10, 10, 10};
        NvCVSequence wider;
        QCOMPARE(core->findFloodFillSeq(wider, &image, QPoint(15, 15), -1, -1, lo, up, false), 0);
        QCOMPARE(imageRect(wider), QRect(10, 10, 40, 20));
    }

    void contourSearch_data()
    {
        QTest::addColumn<bool>("keepBorder");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QList<QRect>>("expected");
        // Blobs: one touching the ROI's left edge, one starting at x = 2, a ring with a hole.
        const QRect edge(0, 10, 6, 6), clear(2, 30, 6, 6), ring(20, 10, 15, 15), hole(24, 14, 7, 7);
        QTest::newRow("outer, border dropped") << false << false << QList<QRect>{clear, ring};
        QTest::newRow("outer, border kept") << true << false << QList<QRect>{edge, clear, ring};
        QTest::newRow("all, border dropped") << false << true << QList<QRect>{clear, ring, hole};
    }

    void contourSearch()
    {
        QFETCH(bool, keepBorder);
        QFETCH(bool, all);
        QFETCH(QList<QRect>, expected);
        NvPixelCore* core = NvPixelCore::getInstance();
        NvImage image = blank(70, 60, 1, 0);
        cv::Mat roi = image.cvMat()(cv::Rect(5, 4, 60, 50));
        roi(cv::Rect(0, 10, 6, 6)).setTo(255);
        roi(cv::Rect(2, 30, 6, 6)).setTo(255);
        roi(cv::Rect(20, 10, 15, 15)).setTo(255);
        roi(cv::Rect(25, 15, 5, 5)).setTo(0);
        image.setQRoi(QRect(5, 4, 60, 50));
        // An entry already in the list must survive, because the search appends. The loop below
        // therefore starts at index 1.
        NvCVSequence earlier = NvCVSequence(3, 8);
        QList<NvCVSequence> list{earlier};
        QCOMPARE(core->findContourSeq(list, &image, 3, -1, keepBorder, all), 0);
        QCOMPARE(list.first().count, 3);
        QList<QRect> found;
        for (int i = 1; i < list.size(); ++i) {
            // Here the origin is the ROI's corner and the box keeps its place inside the ROI,
            // whereas flood fill moves the origin to the region and starts its box at (0, 0).
            QCOMPARE(QPoint(list[i].originX, list[i].originY), QPoint(5, 4));
            QVERIFY(list[i].area > 0);
            found << list[i].boundingRect;
        }
        // The expected lists are ordered by x, then y. Sorting makes the comparison independent of
        // the order in which the contours are found.
        std::sort(found.begin(), found.end(), [](const QRect& a, const QRect& b) {
            return std::make_pair(a.x(), a.y()) < std::make_pair(b.x(), b.y());
        });
        QCOMPARE(found, expected);
    }

    void contourSearchRefusals()
    {
        NvPixelCore* core = NvPixelCore::getInstance();
        NvImage colour = blank(20, 20, 3, 255);
        QList<NvCVSequence> list{NvCVSequence()};
        QCOMPARE(core->findContourSeq(list, &colour, -1, -1, true, false), 8);
        QCOMPARE(core->getErrorObj().location, QStringLiteral("findContourSeq"));
        QCOMPARE(list.size(), 1);
        QCOMPARE(core->findContourSeq(list, nullptr, -1, -1, true, false), 7);
        // A black image is valid input without contours: the code is 0 and the list keeps its one
        // entry.
        NvImage empty = blank(20, 20, 1, 0);
        QCOMPARE(core->findContourSeq(list, &empty, -1, -1, true, true), 0);
        QCOMPARE(list.size(), 1);
    }

    void findContourPrefersShapeThenArea()
    {
        NvPixelCore* core = NvPixelCore::getInstance();
        NvImage image = blank(120, 80, 1, 0);
        image.cvMat()(cv::Rect(5, 5, 44, 22)).setTo(255);
        image.cvMat()(cv::Rect(60, 40, 14, 14)).setTo(255);
        // The reference outline measures 19 x 9, about two to one, with an area of 171. The area
        // is calculated after the points are in place, since it derives from them.
        NvCVSequence reference(4, 8);
        reference.putPoint(0, 0, 0);
        reference.putPoint(1, 19, 0);
        reference.putPoint(2, 19, 9);
        reference.putPoint(3, 0, 9);
        reference.calculateArea();
        NvCVSequence result;
        float score = -1;
        // The 44 x 22 blob has the right proportions but encloses 43 x 21 = 903, while the 14 x 14
        // square encloses 13 x 13 = 169, almost the reference's 171.
        QCOMPARE(core->findContour(&image, &reference, NvPixelCore::MATCH_SQDIST_NORM, -1, -1, result, score), 0);
        // The same shape at over five times the area loses to the closest area.
        QCOMPARE(imageRect(result), QRect(60, 40, 14, 14));
        QCOMPARE(score, 0.1f);

        // At twice the area the shape choice stands, with its match value.
        image.cvMat().setTo(0);
        // This blob encloses 27 x 13 = 351, roughly twice 171. The square is still closer in area,
        // yet shape now decides.
        image.cvMat()(cv::Rect(5, 5, 28, 14)).setTo(255);
        image.cvMat()(cv::Rect(60, 40, 14, 14)).setTo(255);
        QCOMPARE(core->findContour(&image, &reference, NvPixelCore::MATCH_SQDIST_NORM, -1, -1, result, score), 0);
        QCOMPARE(imageRect(result), QRect(5, 5, 28, 14));
        QVERIFY(score >= 0 && score < 0.1f);

        NvCVSequence untouched;
        // The value -1 marks the score as unset; finding it again afterwards shows that a search
        // without contours leaves both outputs as they were.
        score = -1;
        image.cvMat().setTo(0);
        QCOMPARE(core->findContour(&image, &reference, NvPixelCore::MATCH_SQDIST_NORM, -1, -1, untouched, score), 0);
        QVERIFY(untouched.empty);
        QCOMPARE(score, -1.0f);
        NvImage colour = blank(10, 10, 3);
        QCOMPARE(core->findContour(&colour, &reference, NvPixelCore::MATCH_SQDIST_NORM, -1, -1, untouched, score), 8);
    }
};

// The guiless main sets up a QCoreApplication, so no window system is needed. The .moc include
// must follow because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestNvPixelCoreContour)
#include "tst_NvPixelCoreContour.moc"
