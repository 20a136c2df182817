/*
 * Checks NvImage, a byte image whose rows are padded to a multiple of four bytes and which carries
 * a region of interest (ROI). The tests follow a buffer through creation, copying, pooling,
 * conversion and export to QImage and cv::Mat, mostly on small images from patterned, whose
 * formula lets each expected byte be worked out by hand. The buffer pool is static state shared by
 * all images, so cleanup switches it off after each test. Failing conversions report through a
 * returned NvAppError, failing exports through false.
 */
#include <QTest>

#include <opencv2/core.hpp>

#include <cstring>
#include <vector>

#include "NvImage.h"

namespace {
// An image whose byte at (x, y, k) is (y * 40 + x * 4 + k) & 0xff.
NvImage patterned(int width, int height, int channels)
{
    NvImage image(width, height, channels, nullptr);
    // The row padding too, so that comparing whole buffers compares only written bytes.
    std::memset(image.data, 0, size_t(image.step) * size_t(height));
    // The factor of x is 4 whatever the channel count, so pixel (1, 1) starts with 40 + 4 = 44 in
    // gray as in RGBA images.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < channels; ++k)
                image.data[y * image.step + x * channels + k] = static_cast<unsigned char>((y * 40 + x * 4 + k) & 0xff);
    return image;
}
} // namespace

class TestNvImage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs even when a test stopped at a failed comparison, so a pool left on cannot change the
    // allocations of the next test.
    void cleanup() { NvImage::setUseMemPool(false, 0); }

    void geometry_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("channels");
        // The step is width times channels rounded up to a multiple of 4: 5 * 3 = 15 gives 16, 5 *
        // 1 gives 8, 5 * 4 = 20 stays.
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("hasBuffer");

        QTest::newRow("5x2 rgb") << 5 << 2 << 3 << 16 << true;
        QTest::newRow("5x2 gray") << 5 << 2 << 1 << 8 << true;
        QTest::newRow("5x2 rgba") << 5 << 2 << 4 << 20 << true;
        QTest::newRow("5x2 yuv422") << 5 << 2 << 2 << 12 << true;
        // One to four channels are accepted; a rejected geometry leaves an image without a buffer
        // and with a step of 0.
        QTest::newRow("five channels") << 5 << 2 << 5 << 0 << false;
        QTest::newRow("zero width") << 0 << 2 << 3 << 0 << false;
        QTest::newRow("negative height") << 5 << -2 << 3 << 0 << false;
        // The step would be 196608 bytes, and 16384 such rows make 3221225472 bytes, more than a
        // signed 32-bit size can hold.
        QTest::newRow("over 2 GiB") << 65536 << 16384 << 3 << 0 << false;
        // A step of 4 times this height wraps to -4 in 32-bit arithmetic, so the size has to be
        // checked in a wider type.
        QTest::newRow("int overflow") << 1 << 2147483647 << 4 << 0 << false;
    }

    void geometry()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, channels);
        QFETCH(int, step);
        QFETCH(bool, hasBuffer);

        // The source has the same padded rows as the image. A rejected geometry has no usable size
        // and gets a null pointer instead.
        std::vector<unsigned char> source(hasBuffer ? size_t(height) * step : 0, 9);
        NvImage image(width, height, channels, hasBuffer ? source.data() : nullptr);
        QCOMPARE(image.data != nullptr, hasBuffer);
        QCOMPARE(image.step, step);
        // Rejection clears the dimensions too, so that later loops over width and height find
        // nothing to do.
        if (!hasBuffer) {
            QCOMPARE(image.width, 0);
            QCOMPARE(image.height, 0);
            QCOMPARE(image.channels, 0);
            return;
        }
        QCOMPARE(image.roi.width, width);
        QCOMPARE(image.roi.height, height);
        // This is the last byte of the buffer, which for 5x2 RGB is row padding: whole rows are
        // copied from the source, not just the pixels.
        QCOMPARE(image.data[height * step - 1], static_cast<unsigned char>(9));
        QCOMPARE(NvImage::correctStep(width, channels), step);
    }

    void copyAndAssign()
    {
        NvImage source = patterned(5, 3, 3);
        source.setQRoi(QRect(1, 1, 2, 2));
        NvImage copy(source);
        // Copies own their pixels, so writing to one image cannot change another.
        QVERIFY(copy.data != source.data);
        QCOMPARE(std::memcmp(copy.data, source.data, size_t(3 * 16)), 0);
        QCOMPARE(copy.roi.x, 1);
        QCOMPARE(copy.roi.width, 2);

        NvImage sameGeometry(5, 3, 3, nullptr);
        // Assignment between equal geometries must reuse the buffer, so pointers taken earlier,
        // like this one, stay valid.
        unsigned char* const buffer = sameGeometry.data;
        sameGeometry = source;
        QCOMPARE(sameGeometry.data, buffer);
        QCOMPARE(std::memcmp(sameGeometry.data, source.data, size_t(3 * 16)), 0);

        // With another geometry the target takes over the channels, step and ROI of the source.
        NvImage other(2, 2, 1, nullptr);
        other = source;
        QCOMPARE(other.channels, 3);
        QCOMPARE(other.step, 16);
        QCOMPARE(other.roi.y, 1);

        // A packed 4:2:2 source cannot be loaded by assignment: pixels stay, the ROI follows.
        NvImage yuv(4, 2, 2, nullptr);
        yuv.setQRoi(QRect(0, 0, 2, 1));
        NvImage target = patterned(3, 3, 1);
        target = yuv;
        QCOMPARE(target.channels, 1);
        // The target was created 3 wide, so a width of 2 can only have come from the other image's
        // ROI.
        QCOMPARE(target.roi.width, 2);
    }

    void pool()
    {
        // Each image below needs 3000 * 1000 = 3000000 bytes. Three fit under the limit of
        // 10000000; the fourth would bring the pool to 12000000 and is not kept.
        NvImage::setUseMemPool(true, 10000000);
        {
            NvImage a(1000, 1000, 3, nullptr), b(1000, 1000, 3, nullptr), c(1000, 1000, 3, nullptr),
                d(1000, 1000, 3, nullptr);
        }
        QCOMPARE(NvImage::theMemPoolSize, qint64(9000000));
        QCOMPARE(NvImage::theMemPool.size(), size_t(3));

        // Taking a buffer out lowers the pooled total, which counts idle buffers only.
        NvImage reused(1000, 1000, 3, nullptr);
        QCOMPARE(NvImage::theMemPoolSize, qint64(6000000));
        QVERIFY(reused.data);
        QCOMPARE(NvImage::theMemPool.size(), size_t(2));

        // Only the exact geometry takes a pooled buffer.
        { NvImage narrow(100, 16, 3, nullptr); }
        const qint64 withNarrow = NvImage::theMemPoolSize;
        // 99 * 3 = 297 also rounds up to a step of 300, as for the narrow image, so the step alone
        // is not enough for a match and the pool must stay as it is.
        NvImage tall(99, 4112, 3, nullptr);
        QCOMPARE(NvImage::theMemPoolSize, withNarrow);
        // The matching request takes the narrow buffer back: 300 * 16 = 4800 bytes leave the pool.
        NvImage sameNarrow(100, 16, 3, nullptr);
        QCOMPARE(NvImage::theMemPoolSize, withNarrow - 4800);

        // Switching the pool off empties it at once, although images that took buffers from it are
        // still alive.
        NvImage::setUseMemPool(false, 0);
        QCOMPARE(NvImage::theMemPoolSize, qint64(0));
        QVERIFY(NvImage::theMemPool.empty());
    }

    void poolWithZeroLimitKeepsNothing()
    {
        // A limit of 0 means no room at all, not an unlimited pool: even the 120 bytes of this
        // small image are not kept.
        NvImage::setUseMemPool(true, 0);
        { NvImage image(10, 10, 1, nullptr); }
        QVERIFY(NvImage::theMemPool.empty());
    }

    void resetKeepsRoi()
    {
        NvImage empty;
        // Set directly, because there are no pixels an ROI setter could measure it against.
        empty.roi = NvImage::Roi{1, 2, 3, 4};
        empty.reset();
        QCOMPARE(empty.roi.height, 4);

        NvImage image(6, 4, 1, nullptr);
        image.setQRoi(QRect(1, 1, 3, 2));
        // Only the buffer and the dimensions go. Afterwards the ROI describes an area without
        // pixels, so data has to be tested before the ROI is used.
        image.reset();
        QVERIFY(!image.data);
        QCOMPARE(image.width, 0);
        QCOMPARE(image.roi.x, 1);
        QCOMPARE(image.roi.width, 3);
    }

    void innerRoi_data()
    {
        QTest::addColumn<QRect>("requested");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("inside") << QRect(1, 1, 2, 2) << QRect(1, 1, 2, 2);
        // Columns 8 to 12 are asked for in an image 10 wide, so only 8 and 9 remain.
        QTest::newRow("over the right edge") << QRect(8, 1, 5, 2) << QRect(8, 1, 2, 2);
        // Without any overlap the ROI becomes the whole image, not an empty one.
        QTest::newRow("wholly outside") << QRect(20, 20, 5, 5) << QRect(0, 0, 10, 6);
    }

    void innerRoi()
    {
        QFETCH(QRect, requested);
        QFETCH(QRect, expected);
        NvImage image(10, 6, 1, nullptr);
        image.setInnerRoi(requested.x(), requested.y(), requested.width(), requested.height());
        QCOMPARE(QRect(image.roi.x, image.roi.y, image.roi.width, image.roi.height), expected);
        QVERIFY(image.isRoiInside());
        // The field is public and can be set past the clipping in setInnerRoi, which is why
        // isRoiInside exists as a separate check.
        image.roi.x = -1;
        QVERIFY(!image.isRoiInside());
    }

    void dataAt()
    {
        NvImage gray(4, 4, 1, nullptr);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                gray.data[y * gray.step + x] = static_cast<unsigned char>(10 * (y * 4 + x));
        // Starting from 1 proves that the unused second and third values are really set to 0 for a
        // gray image.
        unsigned char c0 = 1, c1 = 1, c2 = 1;
        // At this corner the result is the mean of the pixels (0, 0), (1, 0), (0, 1) and (1, 1),
        // so 100 / 4 = 25.
        gray.getDataAt(0, 0, c0, c1, c2, 1);
        QCOMPARE(int(c0), (0 + 10 + 40 + 50) / 4);
        QCOMPARE(int(c1), 0);
        QCOMPARE(int(c2), 0);
        // Column 4 is just outside; the answer is 0 and not the neighbouring byte of the next row.
        gray.getDataAt(4, 0, c0, c1, c2, 1);
        QCOMPARE(int(c0), 0);

        NvImage rgba = patterned(3, 3, 4);
        // With a last argument of 0 one pixel is read as it is: 40 + 4 = 44 and, two channels on,
        // 46.
        rgba.getDataAt(1, 1, c0, c1, c2, 0);
        QCOMPARE(int(c0), 44);
        QCOMPARE(int(c2), 46);
    }

    void qImage()
    {
        NvImage gray = patterned(5, 3, 1);
        // A null rectangle asks for the whole image.
        QImage whole = gray.getQImage(QRect());
        QCOMPARE(whole.size(), QSize(5, 3));
        QCOMPARE(whole.depth(), 8);
        // Rows are compared one at a time and over 5 pixel bytes only, since the padding after
        // them carries no picture.
        for (int y = 0; y < 3; ++y)
            QCOMPARE(std::memcmp(whole.constScanLine(y), gray.data + y * gray.step, 5), 0);

        NvImage bgr = patterned(4, 3, 3);
        QImage part = bgr.getQImage(QRect(1, 1, 2, 2));
        QCOMPARE(part.size(), QSize(2, 2));
        QVERIFY(!part.hasAlphaChannel());
        // The QImage has 4 bytes per pixel, so this is pixel (1, 1) of the part, which lies at (2,
        // 2) in the source with its 3 bytes per pixel.
        const uchar* pixel = part.constScanLine(1) + 4;
        const uchar* source = bgr.data + 2 * bgr.step + 2 * 3;
        QCOMPARE(pixel[0], source[0]);
        QCOMPARE(pixel[2], source[2]);
        // The fourth byte has no source in a three-channel image and is filled with 255, fully
        // opaque.
        QCOMPARE(pixel[3], uchar(255));

        QVERIFY(patterned(2, 2, 4).getQImage().hasAlphaChannel());
        // A region reaching outside the image is clipped, never read outside the buffer.
        QCOMPARE(bgr.getQImage(QRect(2, 2, 10, 10)).size(), QSize(2, 1));
        // No overlap gives a null QImage here, whereas setInnerRoi falls back to the whole image.
        QVERIFY(bgr.getQImage(QRect(10, 10, 2, 2)).isNull());
    }

    void matHeaders()
    {
        NvImage image = patterned(5, 2, 3);
        // The header points into the image's own buffer, so it must not be used after the image is
        // gone or has changed its buffer.
        cv::Mat whole = image.cvMat();
        QCOMPARE(whole.data, image.data);
        QCOMPARE(int(whole.step), 16);
        // The matrix counts pixels only, 10 * 3 = 30 bytes, although the two rows occupy 32.
        QCOMPARE(int(whole.total() * whole.elemSize()), 30);
        // This ROI would end at column 11 of an image 5 wide; the header covers the 4 columns from
        // x = 1, starting 3 bytes into the row.
        image.setQRoi(QRect(1, 0, 10, 1));
        cv::Mat roi = image.cvRoiMat();
        QCOMPARE(roi.cols, 4);
        QCOMPARE(roi.data, image.data + 3);
    }

    void fillColor_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("c0");
        QTest::addColumn<int>("c1");
        QTest::addColumn<int>("c2");
        QTest::addColumn<QByteArray>("pixel");
        // With several channels a negative value means leave this channel alone. The lengths are
        // given explicitly because the expected bytes contain zeros.
        QTest::newRow("rgb channel 1 only") << 3 << -1 << 7 << -1 << QByteArray("\x00\x07\x00", 3);
        QTest::newRow("rgba keeps alpha") << 4 << 1 << 2 << 3 << QByteArray("\x01\x02\x03\x00", 4);
        // For gray there is no such meaning: -1 is cut to its low byte, 0xff.
        QTest::newRow("gray takes the low byte of a negative value") << 1 << -1 << 0 << 0 << QByteArray("\xff", 1);
    }

    void fillColor()
    {
        QFETCH(int, channels);
        QFETCH(int, c0);
        QFETCH(int, c1);
        QFETCH(int, c2);
        QFETCH(QByteArray, pixel);
        NvImage image(4, 4, channels, nullptr);
        // Zeroed first, so that an untouched channel or pixel can be recognised by its 0.
        std::memset(image.data, 0, size_t(image.height * image.step));
        image.roi = NvImage::Roi{1, 1, 2, 2};
        image.fillColor(c0, c1, c2, true);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(image.data + image.step + channels), channels), pixel);
        // With true the fill stays in the ROI, which starts at (1, 1), so the corner is still 0.
        QCOMPARE(int(image.data[0]), 0);
        // With false the corner is filled but pixel (3, 3) is not, so this form does not fill the
        // whole image either.
        image.fillColor(c0, c1, c2, false);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(image.data), channels), pixel);
        QCOMPARE(int(image.data[3 * image.step + 3 * channels]), 0);
    }

    void swapRB()
    {
        NvImage image = patterned(3, 2, 3);
        image.swapRB();
        QCOMPARE(int(image.data[0]), 2);
        QCOMPARE(int(image.data[2]), 0);
        // First byte of pixel (2, 1), which now holds the former third byte: 40 + 8 + 2 = 50.
        // Checking the second row shows that the step is respected.
        QCOMPARE(int(image.data[image.step + 3 * 2 + 0]), 40 + 8 + 2);
    }

    void conversions()
    {
        NvImage rgb = patterned(5, 2, 3);
        unsigned char* const buffer = rgb.data;
        // Code 8 stands for a wrong channel count: the image is already in colour.
        QCOMPARE(rgb.grayToRGB().code, 8);
        // An image with three channels is accepted as it is and keeps its buffer.
        NvAppError error = rgb.convertToRGB();
        QVERIFY(error.isOk());
        QCOMPARE(rgb.data, buffer);

        NvImage gray = patterned(6, 4, 1);
        gray.roi = NvImage::Roi{2, 2, 3, 2};
        QVERIFY(gray.grayToRGB().isOk());
        QCOMPARE(gray.channels, 3);
        // 6 * 3 = 18 bytes round up to 20; the ROI is carried over to the new buffer.
        QCOMPARE(gray.step, 20);
        QCOMPARE(gray.roi.x, 2);
        // Middle channel of pixel (2, 1): the gray value 48 is repeated in the three channels.
        QCOMPARE(int(gray.data[gray.step + 2 * 3 + 1]), 40 + 8);

        NvImage rgba = patterned(5, 2, 4);
        QVERIFY(rgba.convertToRGB().isOk());
        QCOMPARE(rgba.step, 16);
        // Pixel (4, 1) starts at 3 * 4 now that the fourth channel is gone, while its value still
        // follows the pattern: 58.
        QCOMPARE(int(rgba.data[16 + 3 * 4 + 2]), 40 + 16 + 2);

        NvImage yuv(4, 2, 2, nullptr);
        error = yuv.convertToRGB();
        QCOMPARE(error.code, 8);
        QCOMPARE(error.location, QStringLiteral("convertToRGB()"));
        QCOMPARE(error.origin, QStringLiteral("NvImage"));
        QCOMPARE(error.message, QStringLiteral("Wrong channel"));
        // An empty image has a wrong channel count as well, but the missing buffer is reported
        // first, as 7.
        QCOMPARE(NvImage().grayToRGB().code, 7);
    }

    void floatAndSixteenBit()
    {
        // Float rows are padded to 32 bytes: 3 floats of 4 bytes take one 32-byte row.
        std::vector<float> floats(2 * 8, 0.f);
        floats[0] = -1.f;
        floats[1] = 0.f;
        floats[2] = 1.f;
        // Index 8 starts the second row, and its 2 lies above the upper bound, so it is clamped to
        // 255.
        floats[8] = 2.f;
        NvImage image;
        image.setImage32f(3, 2, 1, floats.data(), -1.f, 1.f);
        QCOMPARE(image.step, 4);
        QCOMPARE(int(image.data[0]), 0);
        // The range -1 to 1 is spread over 0 to 255, so 0 lands on 127.5 and is rounded up.
        QCOMPARE(int(image.data[1]), 128);
        QCOMPARE(int(image.data[2]), 255);
        QCOMPARE(int(image.data[4]), 255);

        std::vector<float> back(2 * 8, -5.f);
        QVERIFY(image.getBufferCopy32f(back.data(), 0.f, 255.f));
        QCOMPARE(back[2], 255.f);
        // The fourth float is row padding and keeps its marker: only the pixels of a row are
        // written.
        QCOMPARE(back[3], -5.f);
        QVERIFY(!NvImage(2, 2, 2, nullptr).getBufferCopy32f(back.data(), 0.f, 1.f));

        // These are multiples of 257, the ratio of 65535 to 255: 32896 / 257 = 128 and 257 / 257 =
        // 1.
        const unsigned short words[] = {0, 65535, 32896, 257};
        image.setImage16(2, 2, 1, const_cast<unsigned short*>(words));
        QCOMPARE(int(image.data[0]), 0);
        QCOMPARE(int(image.data[1]), 255);
        QCOMPARE(int(image.data[4]), 128);
        QCOMPARE(int(image.data[5]), 1);

        std::vector<unsigned char> bytes(size_t(image.height * image.step));
        QVERIFY(image.getBufferCopy(bytes.data(), unsigned(bytes.size())));
        // The target needs height times step, padding included, here 8 bytes; with 7 the copy is
        // refused.
        QVERIFY(!image.getBufferCopy(bytes.data(), unsigned(bytes.size() - 1)));
    }
};

QTEST_APPLESS_MAIN(TestNvImage)
#include "tst_NvImage.moc"
