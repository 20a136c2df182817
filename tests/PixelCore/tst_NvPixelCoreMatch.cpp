/*
 * Cuts tiles and patterns out of seeded random textures, so the true position or shift is known in
 * advance, and checks that pattern search, stitching and optical flow recover it. texture makes
 * the pixels, imageOf copies a cut into an NvImage, and the test passes that to the core obtained
 * from getInstance. Where a test must show whether a call wrote its outputs, they start from
 * values that cannot be the answer. The location strings of the error object are compared letter
 * for letter, so they must match what the methods store.
 */
#include <QTest>

#include <opencv2/imgproc.hpp>

#include "NvPixelCore"

namespace {
// Smooth texture: correlation peaks are sharp and the flow's gradients well conditioned.
cv::Mat texture(int width, int height, int seed = 3)
{
    cv::Mat noise(height, width, CV_8U);
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    // A zero kernel size makes OpenCV derive it from the sigma of 2. Blurring narrows the value
    // range, so the normalisation below stretches it back to 0 to 255.
    cv::GaussianBlur(noise, noise, cv::Size(0, 0), 2.0);
    cv::normalize(noise, noise, 0, 255, cv::NORM_MINMAX);
    return noise;
}

NvImage imageOf(const cv::Mat& pixels)
{
    NvImage image(pixels.cols, pixels.rows, pixels.channels(), nullptr);
    // copyTo keeps a destination that already has the right size and type, so the pixels go
    // through this header into the image's buffer instead of a new one. This relies on the input
    // being 8-bit.
    cv::Mat target = image.cvMat();
    pixels.copyTo(target);
    return image;
}
} // namespace

class TestNvPixelCoreMatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findPattern_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<float>("perfect");
        // A perfect match is the minimum for squared distance but the maximum for the two
        // correlations, so the search has to pick its extremum by method.
        QTest::newRow("squared distance") << int(NvPixelCore::MATCH_SQDIST_NORM) << 0.0f;
        QTest::newRow("correlation") << int(NvPixelCore::MATCH_CORR_NORM) << 1.0f;
        QTest::newRow("correlation coefficient") << int(NvPixelCore::MATCH_CORR_NORM_LEVEL) << 1.0f;
    }

    void findPattern()
    {
        QFETCH(int, method);
        QFETCH(float, perfect);
        NvPixelCore* core = NvPixelCore::getInstance();
        const cv::Mat pixels = texture(160, 120);
        NvImage image = imageOf(pixels);
        image.setQRoi(QRect(10, 20, 100, 80));
        // Found at image pixel (30, 50): relative to the ROI corner that is (20, 30).
        NvImage pattern = imageOf(pixels(cv::Rect(30, 50, 16, 12)));
        QPoint pos;
        float score = -5;
        QCOMPARE(core->findPattern(&image, &pattern, NvPixelCore::MatchMethod(method), pos, score), 0);
        QCOMPARE(pos, QPoint(20, 30));
        QVERIFY(qAbs(score - perfect) < 1e-3);

        // A pattern as large as the ROI has one placement; only its ROI's size counts, taken
        // from its first pixel.
        NvImage whole = imageOf(pixels(cv::Rect(10, 20, 100, 80)));
        // Were the corner (5, 5) honoured, the block would run past this 100 x 80 image; a perfect
        // score at (0, 0) requires reading from its first pixel.
        whole.setQRoi(QRect(5, 5, 100, 80));
        QCOMPARE(core->findPattern(&image, &whole, NvPixelCore::MatchMethod(method), pos, score), 0);
        QCOMPARE(pos, QPoint(0, 0));
        QVERIFY(qAbs(score - perfect) < 1e-3);
    }

    void findPatternRefusals_data()
    {
        QTest::addColumn<int>("imageChannels");
        QTest::addColumn<int>("patternSize");
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("code");
        QTest::newRow("colour image") << 3 << 8 << 0 << 8;
        // 40 x 40 would fit the 50 x 50 image, but the limit is the 30 x 30 ROI set on it.
        QTest::newRow("pattern beyond the ROI") << 1 << 40 << 0 << 5;
        QTest::newRow("unknown method") << 1 << 8 << 7 << 1;
    }

    void findPatternRefusals()
    {
        QFETCH(int, imageChannels);
        QFETCH(int, patternSize);
        QFETCH(int, method);
        QFETCH(int, code);
        NvPixelCore* core = NvPixelCore::getInstance();
        NvImage image(50, 50, imageChannels, nullptr);
        image.cvMat().setTo(1);
        image.setQRoi(QRect(0, 0, 30, 30));
        NvImage pattern(patternSize, patternSize, 1, nullptr);
        pattern.cvMat().setTo(2);
        QPoint pos(-1, -1);
        float score = -1;
        QCOMPARE(core->findPattern(&image, &pattern, NvPixelCore::MatchMethod(method), pos, score), code);
        QCOMPARE(pos, QPoint(-1, -1));
        QCOMPARE(score, -1.0f);
        QCOMPARE(core->findPattern(nullptr, &pattern, NvPixelCore::MATCH_CORR_NORM, pos, score), 7);
        QCOMPARE(core->getErrorObj().location, QStringLiteral("findPatern"));
    }

    void findStitchPoint_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QPoint>("firstAt");
        QTest::addColumn<QPoint>("secondAt");
        QTest::addColumn<QSize>("tile");
        // Tiles cut from one texture; the expected offset is secondAt - firstAt.
        QTest::newRow("right, exact 20 %")
            << int(NvPixelCore::SIDE_RIGHT) << 1 << QPoint(0, 10) << QPoint(80, 10) << QSize(100, 100);
        // The tiles share 100 - 75 = 25 columns while the call is told 20, so the given overlap
        // need not be exact; the expected offset is (75, 3).
        QTest::newRow("right, 25 % and 3 down")
            << int(NvPixelCore::SIDE_RIGHT) << 1 << QPoint(0, 10) << QPoint(75, 13) << QSize(100, 100);
        QTest::newRow("right, colour") << int(NvPixelCore::SIDE_RIGHT) << 3 << QPoint(0, 10) << QPoint(75, 13)
                                       << QSize(100, 100);
        // The second tile lies to the left and higher, so both parts are negative: (0 - 75, 10 -
        // 12) = (-75, -2).
        QTest::newRow("left, 25 % and 2 up")
            << int(NvPixelCore::SIDE_LEFT) << 4 << QPoint(75, 12) << QPoint(0, 10) << QSize(100, 100);
        QTest::newRow("bottom, exact 20 %")
            << int(NvPixelCore::SIDE_BOTTOM) << 1 << QPoint(10, 0) << QPoint(10, 80) << QSize(100, 100);
        QTest::newRow("top, 25 % and 3 right")
            << int(NvPixelCore::SIDE_TOP) << 1 << QPoint(10, 75) << QPoint(13, 0) << QSize(100, 100);
    }

    void findStitchPoint()
    {
        QFETCH(int, side);
        QFETCH(int, channels);
        QFETCH(QPoint, firstAt);
        QFETCH(QPoint, secondAt);
        QFETCH(QSize, tile);
        NvPixelCore* core = NvPixelCore::getInstance();
        cv::Mat pixels = texture(200, 200);
        if (channels > 1) {
            // Different seeds make the colour planes differ. planes keeps its own reference to the
            // first one, so merging into pixels, which is reallocated for the new channel count,
            // does not overwrite its input.
            std::vector<cv::Mat> planes{pixels, texture(200, 200, 4), texture(200, 200, 5)};
            if (channels == 4)
                planes.push_back(cv::Mat(200, 200, CV_8U, cv::Scalar(255)));
            cv::merge(planes, pixels);
        }
        NvImage first = imageOf(pixels(cv::Rect(firstAt.x(), firstAt.y(), tile.width(), tile.height())));
        NvImage second = imageOf(pixels(cv::Rect(secondAt.x(), secondAt.y(), tile.width(), tile.height())));
        // An unrelated small ROI must neither limit the search nor be changed by it.
        first.setQRoi(QRect(1, 2, 3, 4));
        QPoint offset;
        QCOMPARE(core->findStitchPoint(&first, &second, NvPixelCore::StitchSide(side), 20, offset), 0);
        QCOMPARE(offset, secondAt - firstAt);
        QCOMPARE(first.roi.x, 1);
        QCOMPARE(first.roi.height, 4);
    }

    void findStitchPointNeedsMatchingSides()
    {
        NvPixelCore* core = NvPixelCore::getInstance();
        NvImage first(100, 50, 1, nullptr), second(90, 50, 1, nullptr), packed(100, 50, 2, nullptr);
        first.setQRoi(QRect(3, 3, 10, 10));
        QPoint offset(-7, -7);
        // Stitching at the bottom needs equal widths, and 100 differs from 90 although the heights
        // agree. For the right side below the sizes match, so the channel count alone causes the
        // refusal.
        QCOMPARE(core->findStitchPoint(&first, &second, NvPixelCore::SIDE_BOTTOM, 20, offset), 5);
        QCOMPARE(core->getErrorObj().location, QStringLiteral("findStichPoint"));
        QCOMPARE(offset, QPoint(-7, -7));
        QCOMPARE(first.roi.x, 3);
        QCOMPARE(core->findStitchPoint(&first, &packed, NvPixelCore::SIDE_RIGHT, 20, offset), 8);
    }

    void opticalFlowOfAShiftedTexture()
    {
        NvPixelCore* core = NvPixelCore::getInstance();
        const cv::Mat pixels = texture(90, 70);
        NvImage prev = imageOf(pixels(cv::Rect(1, 0, 80, 60)));
        // The scene moves one pixel right and none down.
        NvImage curr = imageOf(pixels(cv::Rect(0, 0, 80, 60)));
        double meanX = 0, meanY = 9;
        QCOMPARE(core->findMeanOpticalFlowLK(&prev, &curr, meanX, meanY, QPoint(5, 5)), 0);
        QVERIFY2(qAbs(meanX - 1.0) < 0.3, qPrintable(QString::number(meanX)));
        QVERIFY2(qAbs(meanY) < 0.3, qPrintable(QString::number(meanY)));

        NvImage velX(80, 60, 1, nullptr), velY(80, 60, 1, nullptr), small(40, 60, 1, nullptr),
            colour(80, 60, 3, nullptr);
        QCOMPARE(core->findOpticalFlowLK(&prev, &curr, &velX, &velY, QPoint(5, 5)), 0);
        // Velocities are stored as bytes around 128: one pixel right is 129 and no movement is
        // 128. at takes the row first, so this is x 40, y 30.
        QCOMPARE(int(velX.cvMat().at<uchar>(30, 40)), 129);
        QCOMPARE(int(velY.cvMat().at<uchar>(30, 40)), 128);
        QCOMPARE(core->findOpticalFlowLK(&prev, &curr, &velX, &small, QPoint(5, 5)), 5);
        QCOMPARE(core->findOpticalFlowLK(&prev, &curr, &colour, &velY, QPoint(5, 5)), 8);
        QCOMPARE(core->findMeanOpticalFlowLK(&prev, &colour, meanX, meanY, QPoint(5, 5)), 8);
    }

    void findPatternOFFollowsTheFlow()
    {
        NvPixelCore* core = NvPixelCore::getInstance();
        const cv::Mat pixels = texture(130, 100);
        NvImage prev = imageOf(pixels(cv::Rect(1, 0, 120, 90)));
        // A cv::Mat cut shares its parent's pixels; the clone keeps the decoy from being painted
        // into the texture.
        cv::Mat moved = pixels(cv::Rect(0, 0, 120, 90)).clone();
        const cv::Mat patternPixels = pixels(cv::Rect(41, 40, 16, 16)).clone();
        // A perfect decoy earlier in row-major order than the moved pattern at (41, 40).
        patternPixels.copyTo(moved(cv::Rect(90, 5, 16, 16)));
        NvImage curr = imageOf(moved);
        NvImage pattern = imageOf(patternPixels);
        // In prev the pattern sits at column 41 - 1 = 40, and the flow of one pixel to the right
        // leads from there to the expected (41, 40).
        QPoint prevPos(40, 40), pos;
        float score = 0;
        QCOMPARE(
            core->findPatternOF(&prev, &curr, &pattern, NvPixelCore::MATCH_CORR_NORM_LEVEL, 0.99f, prevPos, pos, score),
            0);
        QCOMPARE(pos, QPoint(41, 40));
        QVERIFY(score > 0.99f);

        // No entry passes: the global extremum, which is the decoy.
        QCOMPARE(
            core->findPatternOF(&prev, &curr, &pattern, NvPixelCore::MATCH_SQDIST_NORM, -1.0f, prevPos, pos, score), 0);
        // A normalised squared distance is not below 0, so no position passes the threshold -1.
        // Both copies score about 0, and row 5 is scanned before row 40.
        QCOMPARE(pos, QPoint(90, 5));
        QVERIFY(score < 1e-3f);
        QCOMPARE(core->findPatternOF(nullptr, &curr, &pattern, NvPixelCore::MATCH_SQDIST_NORM, 0, prevPos, pos, score),
                 7);
        QCOMPARE(core->getErrorObj().location, QStringLiteral("findPaternOF"));
    }
};

QTEST_GUILESS_MAIN(TestNvPixelCoreMatch)
#include "tst_NvPixelCoreMatch.moc"
