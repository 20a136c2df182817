// The five stateless filters of the basic filter plug-in, run on small frames the way the pipe's
// workers run them: an instance made by its tool, its parameters in the object store.

#include <QTest>
#include <QToolBox>
#include <QUndoStack>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>

#include "FilterPluginKit.h"
#include "NvImage.h"
#include "NvImageFilter.h"
#include "NvImageFilterPipe.h"
#include "NvPixelCore.h"

namespace {
// Each number is the key into both maps below and has to equal what the filter's rtti() returns.
const int SEP = 2002, BLUR = 2003, ADAPT = 2005, OPEN = 2006, DILATE = 2007;

// A frame of random pixels, the same for every call with the same arguments.
NvImage* randomImage(int channels, int width = 24, int height = 18, int seed = 7)
{
    auto* image = new NvImage(width, height, channels, nullptr);
    // The Mat is a view of the image's own memory, so filling it fills the image.
    cv::Mat pixels = image->cvMat();
    // Resetting the shared generator's state makes equal arguments give equal pixels. The upper
    // bound of randu is exclusive, so 256 allows values up to 255.
    cv::theRNG().state = uint64(seed);
    cv::randu(pixels, cv::Scalar::all(0), cv::Scalar::all(256));
    return image;
}

NvImage* imageOf(const cv::Mat& pixels)
{
    auto* image = new NvImage(pixels.cols, pixels.rows, pixels.channels(), nullptr);
    // copyTo writes into the existing buffer because size and type already match. With a mismatch
    // it would allocate a new one and the image would stay unfilled.
    cv::Mat target = image->cvMat();
    pixels.copyTo(target);
    return image;
}

cv::Mat pixelsOf(NvImage* image)
{
    // A deep copy is needed: the filters may work in place, and a plain cvMat() taken as the
    // "before" state would change along with the image.
    return image->cvMat().clone();
}

bool samePixels(const cv::Mat& a, const cv::Mat& b)
{
    // Size and type are compared first because cv::norm throws when they differ. The infinity norm
    // is the largest single difference, so 0 means that every sample is equal.
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

cv::Mat plane(const cv::Mat& pixels, int channel)
{
    cv::Mat out;
    cv::extractChannel(pixels, out, channel);
    return out;
}
} // namespace

// One instance of each filter serves all the tests. Its stored parameters carry over from row to
// row, so a test sets the values it depends on, and one that switches a filter off has to switch
// it on again.
class TestBasicFilters : public QObject
{
    Q_OBJECT

    QToolBox* toolBox = nullptr;
    QUndoStack* stack = nullptr;
    QMap<int, NvFilterManipulator*> tools;
    // Not owned here: the pipe deletes these in cleanupTestCase.
    QMap<int, NvImageFilter*> filters;

    // Sets the instance's stored defaults.
    void set(int type, const QVariantMap& values)
    {
        QVERIFY(FilterPluginKit::setParams(type, filters[type]->dataIndex, values, stack));
    }
    // Runs the filter on `image` at frame 0; the filter owns `image` from then on.
    NvImage* run(int type, NvImage* image) { return filters[type]->processImage(image, 0); }

private Q_SLOTS:
    void initTestCase()
    {
        toolBox = new QToolBox;
        stack = new QUndoStack;
        tools = FilterPluginKit::makeTools(STDFILTERS_PLUGIN, toolBox, stack, this);
        // The plug-in makes seven tools; the five listed above are used here.
        QCOMPARE(tools.size(), 7);
        NvImageFilterPipe* pipe = NvTZKernelData::getInstance()->filterPipe;
        for (int type : {SEP, BLUR, ADAPT, OPEN, DILATE}) {
            QVERIFY(tools[type]->createFilter(0));
            // Each filter is created at position 0, so the newest is the one found there. The rtti
            // check catches an instance of another type.
            filters[type] = pipe->getFilter(0);
            QCOMPARE(filters[type]->rtti(), type);
        }
    }

    void cleanupTestCase()
    {
        delete stack;
        NvImageFilterPipe* pipe = NvTZKernelData::getInstance()->filterPipe;
        // Deleting the first filter moves the next one to position 0, until getFilter returns null
        // for the empty pipe.
        while (NvImageFilter* filter = pipe->getFilter(0))
            pipe->deleteFilter(filter);
        NvTZKernelData::getInstance()->clearObjects(true);
        delete toolBox;
    }

    // The values are chosen so that each filter visibly changes a random frame, which the last
    // step of the test requires. Channel 1, for instance, turns three channels into one.
    void everyFilterPassesFramesItIsNotOnFor_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariantMap>("values");
        QTest::newRow("channel separation") << SEP << QVariantMap{{"Channel", 1}};
        QTest::newRow("blur") << BLUR << QVariantMap{{"Blur", 3}, {"Enhance", true}};
        QTest::newRow("adaptive threshold") << ADAPT << QVariantMap{{"Size", 5}, {"Min", 12.8}};
        QTest::newRow("open/close") << OPEN << QVariantMap{{"Dilate", 2}};
        QTest::newRow("dilate/erode") << DILATE << QVariantMap{{"Dilate", -3}};
    }

    void everyFilterPassesFramesItIsNotOnFor()
    {
        QFETCH(int, type);
        QFETCH(QVariantMap, values);
        set(type, values);
        QCOMPARE(run(type, nullptr), nullptr);

        set(type, {{"Enabled", 0}});
        // The unique_ptr can keep the frame through the next calls because each is expected to
        // hand back the same pointer.
        std::unique_ptr<NvImage> image(randomImage(3));
        const cv::Mat before = pixelsOf(image.get());
        QCOMPARE(run(type, image.get()), image.get());
        QVERIFY(samePixels(pixelsOf(image.get()), before));

        // An instance whose parameters are not stored.
        std::unique_ptr<NvImageFilter> orphan(tools[type]->createFilterInstance(999));
        QCOMPARE(orphan->processImage(image.get(), 0), image.get());
        QVERIFY(samePixels(pixelsOf(image.get()), before));

        set(type, {{"Enabled", 1}});
        // Ownership is given up here because an enabled filter may delete the frame and return
        // another, as channel separation does. The result is then taken over instead.
        NvImage* result = run(type, image.release());
        image.reset(result);
        QVERIFY(!samePixels(pixelsOf(result), before));
    }

    void channelSeparation_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("invert");
        // "same": the very frame, unchanged; "inverted": the very frame, 255 - v; otherwise the
        // plane that a new one-channel frame holds.
        QTest::addColumn<QString>("expected");
        QTest::newRow("grey ignores the channel") << 1 << 3 << false << "same";
        QTest::newRow("grey inverted") << 1 << 5 << true << "inverted";
        // Channels 1 to 6 select a plane of a colour frame. 0 and 7 lie outside that range and
        // leave the frame alone, even with "Invert" set as in the next row.
        QTest::newRow("channel 0") << 3 << 0 << false << "same";
        QTest::newRow("channel 7") << 3 << 7 << true << "same";
        QTest::newRow("red") << 3 << 1 << false << "red";
        QTest::newRow("green") << 3 << 2 << false << "green";
        QTest::newRow("blue inverted") << 3 << 3 << true << "blue";
        QTest::newRow("hue") << 3 << 4 << false << "hue";
        QTest::newRow("lightness is luma") << 3 << 5 << false << "luma";
        QTest::newRow("saturation inverted") << 3 << 6 << true << "saturation";
        QTest::newRow("four channels, red") << 4 << 1 << false << "red";
        QTest::newRow("four channels, luma") << 4 << 5 << true << "luma";
        QTest::newRow("packed 4:2:2") << 2 << 1 << false << "same";
    }

    void channelSeparation()
    {
        QFETCH(int, channels);
        QFETCH(int, channel);
        QFETCH(bool, invert);
        QFETCH(QString, expected);
        set(SEP, {{"Channel", channel}, {"Invert", invert}});
        NvImage* image = randomImage(channels);
        const cv::Mat before = pixelsOf(image);
        // From here on "image" may point to a deleted frame. It is read only after it has been
        // found equal to the result; otherwise just its address is compared, and the pixels come
        // from "before".
        std::unique_ptr<NvImage> result(run(SEP, image));

        if (expected == QLatin1String("same") || expected == QLatin1String("inverted")) {
            QCOMPARE(result.get(), image);
            QVERIFY(samePixels(pixelsOf(image), expected == QLatin1String("same") ? before : 255 - before));
            return;
        }
        // A new frame; the filter has deleted the one it was given.
        QVERIFY(result.get() != image);
        QCOMPARE(result->channels, 1);
        QCOMPARE(result->width, 24);
        QCOMPARE(result->height, 18);
        // Shares the pixels of "before" at first. With four channels cvtColor allocates a new
        // three-channel buffer, so "before" keeps its content.
        cv::Mat rgb = before;
        if (channels == 4)
            cv::cvtColor(before, rgb, cv::COLOR_RGBA2RGB);
        cv::Mat want;
        if (expected == QLatin1String("red") || expected == QLatin1String("green") ||
            expected == QLatin1String("blue")) {
            // Channel numbers start at 1 and planes at 0, so red, channel 1, is plane 0.
            want = plane(before, channel - 1);
        } else if (expected == QLatin1String("luma")) {
            cv::Mat yuv;
            // Channel 5 is checked against the Y plane of YUV, not against the lightness of HLS.
            cv::cvtColor(rgb, yuv, cv::COLOR_RGB2YUV);
            want = plane(yuv, 0);
        } else {
            std::unique_ptr<NvImage> hls(imageOf(rgb));
            // Converts in place and returns 0 on success. Hue is then plane 0 and saturation plane
            // 2.
            QCOMPARE(NvPixelCore::getInstance()->RGBtoHLS(hls.get(), nullptr), 0);
            want = plane(pixelsOf(hls.get()), expected == QLatin1String("hue") ? 0 : 2);
        }
        if (invert)
            want = 255 - want;
        QVERIFY(samePixels(pixelsOf(result.get()), want));
    }

    // A frame that cannot be separated comes back as it was, not half converted.
    void channelSeparationThatFailsKeepsTheFrameInItsColours()
    {
        // These three channels need a colour conversion first, which is the step made to fail
        // here.
        for (int channel : {4, 5, 6}) {
            set(SEP, {{"Channel", channel}, {"Invert", false}});
            std::unique_ptr<NvImage> image(randomImage(3));
            const cv::Mat before = pixelsOf(image.get());
            // The region is as large as the 24 x 18 frame but starts at (-4, -4), so part of it
            // lies outside the pixels.
            image->setQRoi(QRect(-4, -4, 24, 18));
            QCOMPARE(run(SEP, image.get()), image.get());
            QCOMPARE(image->channels, 3);
            QVERIFY(samePixels(pixelsOf(image.get()), before));
        }
    }

    void blurAndEnhance_data()
    {
        QTest::addColumn<bool>("enhance");
        QTest::addColumn<int>("blur");
        // Around a lone bright pixel at (5, 5) of a 12 x 12 frame: the patch that is not 0 and its
        // values, row by row.
        QTest::addColumn<QRect>("patch");
        QTest::addColumn<QList<int>>("values");
        QTest::newRow("blur 1: untouched") << false << 1 << QRect(5, 5, 1, 1) << QList<int>{200};
        QTest::newRow("blur 0: untouched") << false << 0 << QRect(5, 5, 1, 1) << QList<int>{200};
        // The 2 x 2 box reaches one pixel up and left.
        QTest::newRow("blur 2") << false << 2 << QRect(5, 5, 2, 2) << QList<int>{50, 50, 50, 50};
        // The list is nine times 200: the maximum over 3 x 3 spreads the bright pixel to all its
        // neighbours.
        QTest::newRow("enhance") << true << 1 << QRect(4, 4, 3, 3) << QList<int>(9, 200);
        // Maximum first, then the mean.
        QTest::newRow("enhance, then blur 2")
            << true << 2 << QRect(4, 4, 4, 4)
            << QList<int>{50, 100, 100, 50, 100, 200, 200, 100, 100, 200, 200, 100, 50, 100, 100, 50};
    }

    // In the last row the maximum first makes columns and rows 4 to 6 equal to 200. The 2 x 2 mean
    // at (4, 4) then covers one such pixel, 200 / 4 = 50; at (5, 4) it covers two, giving 100; at
    // (5, 5) four, giving 200.
    void blurAndEnhance()
    {
        QFETCH(bool, enhance);
        QFETCH(int, blur);
        QFETCH(QRect, patch);
        QFETCH(QList<int>, values);
        set(BLUR, {{"Enhance", enhance}, {"Blur", blur}});
        cv::Mat pixels = cv::Mat::zeros(12, 12, CV_8UC1);
        pixels.at<uchar>(5, 5) = 200;
        std::unique_ptr<NvImage> image(imageOf(pixels));
        QCOMPARE(run(BLUR, image.get()), image.get());
        cv::Mat want = cv::Mat::zeros(12, 12, CV_8UC1);
        // Turns the flat list into rows of the patch. With a width of 4, i = 6 is row 1, column 2
        // of the patch, so with its corner at (4, 4) it is the pixel x = 6, y = 5.
        for (int i = 0; i < values.size(); ++i)
            want.at<uchar>(patch.y() + i / patch.width(), patch.x() + i % patch.width()) = uchar(values[i]);
        QVERIFY(samePixels(pixelsOf(image.get()), want));
    }

    // A stored "Blur" beyond the slider's range works as its end.
    void blurBeyondTheRangeIsClamped()
    {
        // Both frames come from the same seed and start out equal, so they can differ afterwards
        // only through "Blur". The end of the range is 13.
        std::unique_ptr<NvImage> clamped(randomImage(3, 40, 30)), largest(randomImage(3, 40, 30));
        set(BLUR, {{"Enhance", false}, {"Blur", 1000000}});
        run(BLUR, clamped.get());
        set(BLUR, {{"Blur", 13}});
        // "Enhance" was not set again and still has the false stored above.
        run(BLUR, largest.get());
        QVERIFY(samePixels(pixelsOf(clamped.get()), pixelsOf(largest.get())));
    }

    void adaptiveThreshold_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("size");
        QTest::addColumn<double>("min");
        // "block" and "param" are the whole numbers the filter is expected to work with after
        // rounding and adjusting "size" and "min": 12.8 becomes 13, and an even size of 16 becomes
        // 17.
        QTest::addColumn<int>("block");
        QTest::addColumn<int>("param");
        QTest::newRow("fresh filter") << 1 << 5 << 12.8 << 5 << 13;
        QTest::newRow("colour frame") << 3 << 5 << 12.8 << 5 << 13;
        QTest::newRow("min from slider 255") << 1 << 11 << 25.5 << 11 << 26;
        // Between keyframes "Size" 11 and 21 the size may be even.
        QTest::newRow("even size") << 1 << 16 << 3.0 << 17 << 3;
        // Sizes under 3 are raised to 3, the smallest block with a centre and neighbours.
        QTest::newRow("size below 3") << 1 << 2 << 0.0 << 3 << 0;
        QTest::newRow("size 0") << 3 << 0 << 1.0 << 3 << 1;
        // Only the low 8 bits of the size count: 261 - 256 = 5.
        QTest::newRow("size beyond 8 bits") << 1 << 261 << 1.0 << 5 << 1;
        // 257.4 rounds to 257, and 257 - 256 leaves 1.
        QTest::newRow("min beyond 8 bits") << 1 << 7 << 257.4 << 7 << 1;
        QTest::newRow("min not a number") << 1 << 7 << std::nan("") << 7 << 0;
    }

    // 255 exactly where a pixel is not above the block's mean minus the param.
    void adaptiveThreshold()
    {
        QFETCH(int, channels);
        QFETCH(int, size);
        QFETCH(double, min);
        QFETCH(int, block);
        QFETCH(int, param);
        set(ADAPT, {{"Size", size}, {"Min", min}});
        std::unique_ptr<NvImage> image(randomImage(channels, 30, 20, 3));
        cv::Mat grey = pixelsOf(image.get());
        if (channels == 3)
            cv::cvtColor(grey, grey, cv::COLOR_RGB2GRAY);
        QCOMPARE(run(ADAPT, image.get()), image.get());
        // The same frame object has been reduced to one channel, also when it came in with three.
        QCOMPARE(image->channels, 1);

        cv::Mat mean, want;
        // The block is centred on its pixel, and the edge pixels are repeated where it reaches
        // past the frame. The mean is rounded to 8 bits, and that rounding decides the pixels
        // right at the limit.
        cv::blur(grey, mean, cv::Size(block, block), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        cv::Mat diff;
        // The difference needs a signed type. In 8 bits a pixel darker than the mean would
        // saturate to 0, and the comparison below could not tell how much darker it is.
        cv::subtract(grey, mean, diff, cv::noArray(), CV_32S);
        // The comparison gives 255 where it holds and 0 elsewhere. With a mean of 100 and a param
        // of 13, a pixel of 87 becomes 255 and one of 88 becomes 0.
        want = (diff <= -param);
        QVERIFY(samePixels(pixelsOf(image.get()), want));
    }

    // A positive value opens and a negative one closes, while 0 leaves both the speck and the hole
    // as they are.
    void openClose_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("speckKept");
        QTest::addColumn<bool>("holeFilled");
        QTest::newRow("0: nothing") << 1 << 0 << true << false;
        QTest::newRow("opens") << 1 << 2 << false << false;
        QTest::newRow("closes") << 1 << -2 << true << true;
        QTest::newRow("three channels open") << 3 << 2 << false << false;
        QTest::newRow("four channels open") << 4 << 2 << false << false;
        QTest::newRow("four channels close") << 4 << -2 << true << true;
    }

    // A disc with a one-pixel hole and a 2 x 2 speck beside it: opening removes the speck,
    // closing fills the hole; the disc stays.
    void openClose()
    {
        QFETCH(int, channels);
        QFETCH(int, value);
        QFETCH(bool, speckKept);
        QFETCH(bool, holeFilled);
        cv::Mat shape = cv::Mat::zeros(40, 40, CV_8UC1);
        cv::circle(shape, cv::Point(14, 20), 9, cv::Scalar(255), cv::FILLED);
        // at() takes the row first, so this is the disc's centre, Point(14, 20). The speck below
        // covers columns 32 and 33 of rows 8 and 9.
        shape.at<uchar>(20, 14) = 0;
        shape(cv::Rect(32, 8, 2, 2)).setTo(255);
        cv::Mat pixels;
        cv::merge(std::vector<cv::Mat>(size_t(channels), shape), pixels);
        set(OPEN, {{"Dilate", value}});
        std::unique_ptr<NvImage> image(imageOf(pixels));
        QCOMPARE(run(OPEN, image.get()), image.get());
        const cv::Mat result = pixelsOf(image.get());
        // The planes start out identical and each is checked, so a filter that skipped the fourth
        // channel would fail here.
        for (int c = 0; c < channels; ++c) {
            const cv::Mat out = plane(result, c);
            QCOMPARE(out.at<uchar>(8, 32) == 255, speckKept);
            QCOMPARE(out.at<uchar>(20, 14) == 255, holeFilled);
            // Column 8 is six pixels left of the centre and so inside the radius of 9; (2, 2) is
            // background far from both shapes.
            QCOMPARE(out.at<uchar>(20, 8), uchar(255));
            QCOMPARE(out.at<uchar>(2, 2), uchar(0));
        }
    }

    void dilateErode_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QRect>("white");
        // A 4 x 4 white square at (18, 18) on 40 x 40 black.
        QTest::newRow("0") << 0 << QRect(18, 18, 4, 4);
        // Here a negative value dilates and a positive one erodes, with its size as the side of
        // the mask. A 1 x 1 mask sees just the pixel itself, so neither sign changes anything.
        QTest::newRow("-1: 1 x 1 mask") << -1 << QRect(18, 18, 4, 4);
        QTest::newRow("1: 1 x 1 mask") << 1 << QRect(18, 18, 4, 4);
        // A 3 x 3 mask reaches one pixel to each side: the square's edge moves from 18 to 17 and
        // its side grows from 4 to 6. Eroding by 3 moves it the other way, to 19 and 2.
        QTest::newRow("-3 dilates") << -3 << QRect(17, 17, 6, 6);
        QTest::newRow("3 erodes") << 3 << QRect(19, 19, 2, 2);
        // The mask stops at 13 x 13, which reaches 6 pixels: 18 - 6 = 12, and the side becomes 4 +
        // 2 * 6 = 16.
        QTest::newRow("-40 works as -13") << -40 << QRect(12, 12, 16, 16);
    }

    void dilateErode()
    {
        QFETCH(int, value);
        QFETCH(QRect, white);
        cv::Mat pixels = cv::Mat::zeros(40, 40, CV_8UC3);
        pixels(cv::Rect(18, 18, 4, 4)).setTo(cv::Scalar::all(255));
        set(DILATE, {{"Dilate", value}});
        std::unique_ptr<NvImage> image(imageOf(pixels));
        QCOMPARE(run(DILATE, image.get()), image.get());
        cv::Mat want = cv::Mat::zeros(40, 40, CV_8UC3);
        want(cv::Rect(white.x(), white.y(), white.width(), white.height())).setTo(cv::Scalar::all(255));
        QVERIFY(samePixels(pixelsOf(image.get()), want));
    }
};

QTEST_MAIN(TestBasicFilters)
#include "tst_BasicFilters.moc"
