/*
 * Checks copying, scaling, mirroring, gradients and polygon filling on small images whose expected
 * pixels can be worked out by hand. Each test builds its images with newImage, sets an ROI where
 * one matters, calls the shared core and reads single pixels back. A slot ending in _data fills
 * the table from which the slot of the same name runs once per row. Refusals go through
 * checkError, which reads the error object held by the core, so it has to look before the next
 * call is made.
 */
#include <QTest>

#include "NvPixelCore.h"
#include "PixelTestImages.h"

// One pixel's channel values, so that a single QCOMPARE covers them together. Braced values need
// outer parentheses inside the macro, since the preprocessor would split them at their commas.
typedef QList<int> Pixel;

class TestNvPixelCoreGeometry : public QObject
{
    Q_OBJECT

    NvPixelCore* core = nullptr;

    // The operation is passed as an argument, so it has run before the body reads the error
    // object. A failed QCOMPARE returns from this helper only, and the calling test goes on to its
    // next line.
    void checkError(int code, int expected, const QString& location)
    {
        QCOMPARE(code, expected);
        QCOMPARE(core->getErrorObj().code, expected);
        QCOMPARE(core->getErrorObj().location, location);
    }

    // One-channel image whose pixel (x, y) holds x (horizontal) or y.
    static ImagePtr ramp(int width, int height, bool horizontal)
    {
        ImagePtr image = newImage(width, height, 1, {});
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                px(image.get(), x, y) = static_cast<unsigned char>(horizontal ? x : y);
        return image;
    }

private Q_SLOTS:
    void initTestCase() { core = NvPixelCore::getInstance(); }

    void copy()
    {
        ImagePtr src = newImage(8, 6, 4, {1, 2, 3, 4});
        fillNoise(src.get(), 5);
        src->setInnerRoi(2, 1, 4, 3);
        ImagePtr dst = newImage(4, 3, 4, {});
        QCOMPARE(core->copy(src.get(), dst.get()), 0);
        QCOMPARE(pixelAt(dst.get(), 0, 0), pixelAt(src.get(), 2, 1));
        QCOMPARE(pixelAt(dst.get(), 3, 2), pixelAt(src.get(), 5, 3));

        ImagePtr wrongSize = newImage(4, 4, 4, {}), wrongChannels = newImage(4, 3, 3, {});
        checkError(core->copy(src.get(), wrongSize.get()), 5, "copy");
        checkError(core->copy(src.get(), wrongChannels.get()), 8, "copy");
        checkError(core->copy(src.get(), nullptr), 7, "copy");
    }

    void copyClipsRoi()
    {
        ImagePtr src = newImage(10, 10, 4, {50, 60, 70, 80});
        src->roi = NvImage::Roi{-5, -5, 10, 10};
        ImagePtr dst = newImage(10, 10, 4, {9, 9, 9, 9});
        QCOMPARE(core->copy(src.get(), dst.get()), 0);
        // With the ROI at (-5, -5), destination (4, 4) maps to source (-1, -1), outside the image:
        // three channels become 0 and the fourth keeps the destination's 9. Destination (5, 5)
        // maps to (0, 0) and receives the fourth channel too.
        QCOMPARE(pixelAt(dst.get(), 4, 4), (Pixel{0, 0, 0, 9}));
        QCOMPARE(pixelAt(dst.get(), 9, 4), (Pixel{0, 0, 0, 9}));
        QCOMPARE(pixelAt(dst.get(), 5, 5), (Pixel{50, 60, 70, 80}));
        QCOMPARE(pixelAt(dst.get(), 9, 9), (Pixel{50, 60, 70, 80}));
        src->roi = NvImage::Roi{-20, 0, 10, 10};
        checkError(core->copy(src.get(), dst.get()), 4, "copy");
    }

    void resize_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("firstRow");
        QTest::addColumn<int>("lastRow");
        QTest::addColumn<int>("leftValue");
        QTest::addColumn<int>("rightValue");
        // A 200 x 100 ramp (value = column) into a 100 x 100 destination.
        QTest::newRow("fit scales by 0.5 into rows 25 to 74") << 2 << 25 << 74 << 0 << 199;
        QTest::newRow("fill scales by 1 and crops 50 columns a side") << 1 << 0 << 99 << 50 << 149;
        QTest::newRow("stretch scales by 0.5 across and 1 down") << 0 << 0 << 99 << 0 << 199;
    }

    void resize()
    {
        QFETCH(int, mode);
        QFETCH(int, firstRow);
        QFETCH(int, lastRow);
        QFETCH(int, leftValue);
        QFETCH(int, rightValue);
        ImagePtr src = ramp(200, 100, true);
        ImagePtr dst = newImage(100, 100, 1, {7});
        QCOMPARE(core->resize(src.get(), dst.get(), NvPixelCore::ScaleType(mode)), 0);
        if (firstRow > 0) {
            QCOMPARE(px(dst.get(), 50, firstRow - 1), 7);
            QCOMPARE(px(dst.get(), 50, lastRow + 1), 7);
        }
        // At half scale the centre of column 0 falls at source 0.5 and that of column 99 at 198.5,
        // so one level of tolerance leaves the rounding open.
        QVERIFY(qAbs(px(dst.get(), 0, firstRow) - leftValue) <= 1);
        QVERIFY(qAbs(px(dst.get(), 99, lastRow) - rightValue) <= 1);
        QVERIFY(qAbs(px(dst.get(), 50, (firstRow + lastRow) / 2) - (leftValue + rightValue + 1) / 2) <= 1);
    }

    void resizeRois()
    {
        // The destination ROI alone is written; a source ROI reaching out of the image reads 0 there.
        ImagePtr src = newImage(10, 10, 3, {90, 90, 90});
        // At scale 1 the ROI covers source columns 5 to 14, of which 10 to 14 do not exist.
        // Destination (10, 5) reads source (5, 0), while (19, 14) reads (14, 9) and gets 0.
        src->roi = NvImage::Roi{5, 0, 10, 10};
        ImagePtr dst = newImage(30, 20, 3, {7, 7, 7});
        dst->setInnerRoi(10, 5, 10, 10);
        QCOMPARE(core->resize(src.get(), dst.get(), NvPixelCore::SCALE_STRETCH), 0);
        QCOMPARE(pixelAt(dst.get(), 10, 5), (Pixel{90, 90, 90}));
        QCOMPARE(pixelAt(dst.get(), 19, 14), (Pixel{0, 0, 0}));
        QCOMPARE(pixelAt(dst.get(), 9, 5), (Pixel{7, 7, 7}));
        QCOMPARE(pixelAt(dst.get(), 20, 14), (Pixel{7, 7, 7}));

        ImagePtr packed = newImage(4, 4, 2, {}), gray = newImage(4, 4, 1, {});
        checkError(core->resize(packed.get(), packed.get(), NvPixelCore::SCALE_FIT), 8, "resize");
        checkError(core->resize(src.get(), gray.get(), NvPixelCore::SCALE_FIT), 8, "resize");
        // Columns 25 to 34 leave the 30 wide destination. A source ROI may do that, a destination
        // ROI may not.
        dst->roi = NvImage::Roi{25, 0, 10, 10};
        checkError(core->resize(src.get(), dst.get(), NvPixelCore::SCALE_FIT), 5, "resize");
        src->roi.width = 0;
        checkError(core->resize(src.get(), dst.get(), NvPixelCore::SCALE_FIT), 5, "resize");
    }

    void copyTo()
    {
        ImagePtr src = newImage(20, 20, 1, {});
        fillNoise(src.get(), 9);
        ImagePtr dst = newImage(15, 15, 1, {3});
        // A negative position cuts off the source's start: destination (0, 0) takes source (10,
        // 10), and the 10 columns and rows that remain end at (9, 9).
        QCOMPARE(core->copyTo(src.get(), dst.get(), -10, -10), 0);
        QCOMPARE(px(dst.get(), 0, 0), px(src.get(), 10, 10));
        QCOMPARE(px(dst.get(), 9, 9), px(src.get(), 19, 19));
        QCOMPARE(px(dst.get(), 10, 10), 3);
        QCOMPARE(core->copyTo(src.get(), dst.get(), 5, 6), 0);
        QCOMPARE(px(dst.get(), 14, 14), px(src.get(), 9, 8));
        checkError(core->copyTo(src.get(), dst.get(), 15, 0), 4, "copyTo");
        ImagePtr rgb = newImage(15, 15, 3, {});
        checkError(core->copyTo(src.get(), rgb.get(), 0, 0), 8, "copyTo");
    }

    void copyToBlendsAlpha_data()
    {
        QTest::addColumn<int>("alpha");
        QTest::addColumn<Pixel>("expected");
        QTest::newRow("transparent") << 0 << Pixel{10, 20, 30};
        QTest::newRow("opaque") << 255 << Pixel{200, 100, 0};
        // Weighted by alpha / 255: (200 * 128 + 10 * 127) / 255 = 105.4, (100 * 128 + 20 * 127) /
        // 255 = 60.2 and 30 * 127 / 255 = 14.9, which has to come out as 15.
        QTest::newRow("half") << 128 << Pixel{105, 60, 15};
    }

    void copyToBlendsAlpha()
    {
        QFETCH(int, alpha);
        QFETCH(Pixel, expected);
        ImagePtr overlay = newImage(4, 4, 4, {200, 100, 0, alpha});
        ImagePtr image = newImage(6, 6, 3, {10, 20, 30});
        // Four channels onto three is accepted because the fourth acts as the weight. Placed at
        // (3, 3), the 4 x 4 overlay loses its last row and column to the edge of the 6 x 6 image.
        QCOMPARE(core->copyTo(overlay.get(), image.get(), 3, 3), 0);
        QCOMPARE(pixelAt(image.get(), 5, 5), expected);
        QCOMPARE(pixelAt(image.get(), 2, 2), (Pixel{10, 20, 30}));
    }

    void mirror_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("fromX");
        QTest::addColumn<int>("fromY");
        // fromX and fromY name the source pixel that must arrive at (0, 0) of the 5 x 3 image, so
        // 4 and 2 stand for the last column and the last row.
        QTest::newRow("0 flips left and right") << 0 << 4 << 0;
        QTest::newRow("1 flips top and bottom") << 1 << 0 << 2;
        QTest::newRow("2 turns by half") << 2 << 4 << 2;
        QTest::newRow("other values as 1") << 9 << 0 << 2;
    }

    void mirror()
    {
        QFETCH(int, direction);
        QFETCH(int, fromX);
        QFETCH(int, fromY);
        ImagePtr src = newImage(5, 3, 4, {});
        fillNoise(src.get(), 11);
        NvImage original(*src);
        ImagePtr dst = newImage(5, 3, 4, {0, 0, 0, 66});
        QCOMPARE(core->mirror(NvPixelCore::Direction(direction), src.get(), dst.get()), 0);
        QCOMPARE(pixelAt(dst.get(), 0, 0).mid(0, 3), pixelAt(&original, fromX, fromY).mid(0, 3));
        // The destination keeps its own fourth channel; the source's is not carried over.
        QCOMPARE(px(dst.get(), 0, 0, 3), 66);
        // In place the alpha channel stays where it was.
        QCOMPARE(core->mirror(NvPixelCore::Direction(direction), src.get()), 0);
        QCOMPARE(pixelAt(src.get(), 0, 0).mid(0, 3), pixelAt(&original, fromX, fromY).mid(0, 3));
        QCOMPARE(px(src.get(), 0, 0, 3), px(&original, 0, 0, 3));
    }

    void mirrorErrors()
    {
        ImagePtr packed = newImage(4, 4, 2, {}), src = newImage(4, 4, 3, {}), big = newImage(8, 8, 3, {});
        checkError(core->mirror(NvPixelCore::DIR_VERTICAL, packed.get()), 8, "mirror");
        checkError(core->mirror(NvPixelCore::DIR_VERTICAL, src.get(), big.get()), 5, "mirror");
    }

    void gradient_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("mirrored");
        QTest::addColumn<int>("mirrorDirection");
        QTest::addColumn<QList<QPoint>>("positions");
        QTest::addColumn<Pixel>("values");
        // 0 to 255 over 256 columns: x * 255 / 256 rounded, the half at 128 to even.
        QTest::newRow("across") << 1 << false << 0 << QList<QPoint>{{0, 0}, {128, 1}, {255, 3}} << Pixel{0, 128, 254};
        // Mirroring puts the value of column 255, 255 * 255 / 256 = 254, at column 0. Direction 1
        // runs across the columns here, whereas 1 in mirror flips top and bottom.
        QTest::newRow("across, mirrored") << 1 << true << 0 << QList<QPoint>{{0, 0}, {255, 3}} << Pixel{254, 0};
        // The range is divided by the 4 rows, not by the 3 steps between them, so the last row
        // gets 255 * 3 / 4 = 191 and the upper value 255 is not reached.
        QTest::newRow("down") << 0 << false << 0 << QList<QPoint>{{0, 0}, {200, 3}} << Pixel{0, 191};
        QTest::newRow("down, mirrored top-bottom") << 0 << true << 1 << QList<QPoint>{{0, 0}, {9, 3}} << Pixel{191, 0};
        // Along x * y with slope 255 / (256 * 4).
        QTest::newRow("x times y") << 2 << false << 0 << QList<QPoint>{{255, 3}, {100, 2}} << Pixel{191, 50};
        QTest::newRow("x times y, turned") << 2 << true << 2 << QList<QPoint>{{0, 0}, {255, 3}} << Pixel{191, 0};
    }

    void gradient()
    {
        QFETCH(int, direction);
        QFETCH(bool, mirrored);
        QFETCH(int, mirrorDirection);
        QFETCH(QList<QPoint>, positions);
        QFETCH(Pixel, values);
        ImagePtr image = newImage(260, 6, 4, {1, 1, 1, 42});
        // The margin around the 256 x 4 ROI exposes writes just outside it. Table positions are
        // relative to the ROI and are shifted by (2, 1) below.
        image->setInnerRoi(2, 1, 256, 4);
        QCOMPARE(core->paintGradient(image.get(), 0, 255, NvPixelCore::Direction(direction), mirrored,
                                     NvPixelCore::Direction(mirrorDirection)),
                 0);
        for (int i = 0; i < positions.size(); ++i) {
            const QPoint at = positions[i] + QPoint(2, 1);
            QCOMPARE(pixelAt(image.get(), at.x(), at.y()), (Pixel{values[i], values[i], values[i], 42}));
        }
        QCOMPARE(pixelAt(image.get(), 1, 1), (Pixel{1, 1, 1, 42}));
        QCOMPARE(pixelAt(image.get(), 2, 0), (Pixel{1, 1, 1, 42}));
    }

    void gradientErrors()
    {
        ImagePtr packed = newImage(4, 4, 2, {}), image = newImage(4, 4, 1, {});
        checkError(core->paintGradient(packed.get(), 0, 9, NvPixelCore::DIR_BOTH, false, NvPixelCore::DIR_BOTH), 8,
                   "paintGradient");
        image->roi = NvImage::Roi{2, 2, 4, 4};
        checkError(core->paintGradient(image.get(), 0, 9, NvPixelCore::DIR_BOTH, false, NvPixelCore::DIR_BOTH), 5,
                   "paintGradient");
    }

    void polygon()
    {
        ImagePtr image = newImage(20, 20, 3, {});
        image->setInnerRoi(5, 5, 10, 10);
        // Entries beyond the image's channel count are ignored: the colour image takes three of
        // them and the gray one the 255 alone.
        const unsigned char colour[4] = {255, 128, 1, 9};
        // A triangle reaching far out of the ROI, in ROI coordinates.
        const QPolygon triangle({QPoint(-20, -20), QPoint(30, -20), QPoint(-20, 30)});
        QCOMPARE(core->paintPolygon(image.get(), triangle, colour), 0);
        // The slanted edge is x + y = 10 in ROI coordinates. Image (14, 5) is (9, 0) there,
        // inside; (14, 14) is (9, 9), beyond the edge; (4, 4) and (15, 5) satisfy the triangle but
        // lie outside the ROI.
        QCOMPARE(pixelAt(image.get(), 5, 5), (Pixel{255, 128, 1}));
        QCOMPARE(pixelAt(image.get(), 14, 5), (Pixel{255, 128, 1}));
        QCOMPARE(pixelAt(image.get(), 4, 4), (Pixel{0, 0, 0}));
        QCOMPARE(pixelAt(image.get(), 15, 5), (Pixel{0, 0, 0}));
        QCOMPARE(pixelAt(image.get(), 14, 14), (Pixel{0, 0, 0}));

        // An ROI partly outside the image keeps its own coordinates.
        ImagePtr gray = newImage(10, 10, 1, {});
        gray->roi = NvImage::Roi{-5, -5, 10, 10};
        QCOMPARE(core->paintPolygon(gray.get(), QPolygon({QPoint(5, 5), QPoint(6, 5), QPoint(6, 6), QPoint(5, 6)}), colour), 0);
        // ROI position (5, 5) is image (0, 0). Vertices are inclusive, so the square from 5 to 6
        // covers two pixels each way and (2, 2) stays 0.
        QCOMPARE(px(gray.get(), 0, 0), 255);
        QCOMPARE(px(gray.get(), 1, 1), 255);
        QCOMPARE(px(gray.get(), 2, 2), 0);
        checkError(core->paintPolygon(nullptr, triangle, colour), 7, "paintPolygon");
    }
};

// Supplies a main with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestNvPixelCoreGeometry)
#include "tst_NvPixelCoreGeometry.moc"
