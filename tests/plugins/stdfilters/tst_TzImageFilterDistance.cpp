// The object separator of the basic filter plug-in, made by its tool as in the program.

#include <QTest>
#include <QToolBox>
#include <QUndoStack>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <thread>

#include "FilterPluginKit.h"
#include "NvImage.h"
#include "NvImageFilter.h"
#include "NvImageFilterPipe.h"

namespace {
const int DISTANCE = 2011;

// Two white discs of radius 20 whose centres are 36 apart, on black.
cv::Mat twoDiscs(int value = 255)
{
    cv::Mat image = cv::Mat::zeros(80, 120, CV_8UC1);
    cv::circle(image, cv::Point(42, 40), 20, cv::Scalar(value), cv::FILLED);
    cv::circle(image, cv::Point(78, 40), 20, cv::Scalar(value), cv::FILLED);
    return image;
}

// Two touching discs in a frame `width` wide, scaled down to fit narrow frames; the last column
// stays black, so that black columns added at the right change nothing about the discs.
cv::Mat touchingDiscs(int width)
{
    cv::Mat image = cv::Mat::zeros(64, width, CV_8UC1);
    if (width < 2)
        return image;
    cv::Mat area = image.colRange(0, width - 1);
    const int radius = std::clamp((width - 3) * 5 / 19, 1, 20), apart = radius * 9 / 5;
    cv::circle(area, cv::Point(radius + 1, 32), radius, cv::Scalar(255), cv::FILLED);
    cv::circle(area, cv::Point(radius + 1 + apart, 32), radius, cv::Scalar(255), cv::FILLED);
    return image;
}

NvImage* imageOf(const cv::Mat& pixels)
{
    auto* image = new NvImage(pixels.cols, pixels.rows, pixels.channels(), nullptr);
    cv::Mat target = image->cvMat();
    pixels.copyTo(target);
    return image;
}

// The white regions of a result.
int regions(const cv::Mat& result, int connectivity = 4)
{
    cv::Mat labels;
    return cv::connectedComponents(result, labels, connectivity) - 1;
}
} // namespace

class TestTzImageFilterDistance : public QObject
{
    Q_OBJECT

    QToolBox* toolBox = nullptr;
    QUndoStack* stack = nullptr;
    NvImageFilter* filter = nullptr;

    void set(int type, int detail)
    {
        QVERIFY(FilterPluginKit::setParams(DISTANCE, filter->dataIndex, {{"Type", type}, {"Det", detail}}, stack));
    }
    // Runs the filter on a copy of `pixels`; the result must be a one-channel frame of their size.
    // The filter consumes the copy: the leak check sees it if it does not (its address may come
    // back for the result, so comparing pointers proves nothing).
    cv::Mat separate(const cv::Mat& pixels)
    {
        std::unique_ptr<NvImage> result(filter->processImage(imageOf(pixels), 0));
        if (!result || result->channels != 1 || result->width != pixels.cols || result->height != pixels.rows)
            return cv::Mat();
        return result->cvMat().clone();
    }

private Q_SLOTS:
    void initTestCase()
    {
        toolBox = new QToolBox;
        stack = new QUndoStack;
        NvFilterManipulator* tool = FilterPluginKit::makeTools(STDFILTERS_PLUGIN, toolBox, stack, this).value(DISTANCE);
        QVERIFY(tool);
        QVERIFY(tool->createFilter(0));
        filter = NvTZKernelData::getInstance()->filterPipe->getFilter(0);
        QCOMPARE(filter->rtti(), DISTANCE);
    }

    void cleanupTestCase()
    {
        delete stack;
        NvImageFilterPipe* pipe = NvTZKernelData::getInstance()->filterPipe;
        while (NvImageFilter* f = pipe->getFilter(0))
            pipe->deleteFilter(f);
        NvTZKernelData::getInstance()->clearObjects(true);
        delete toolBox;
    }

    void touchingDiscsAreSeparated()
    {
        set(0, 10);
        const cv::Mat filled = separate(twoDiscs());
        QVERIFY(!filled.empty());
        QCOMPARE(regions(filled), 2);
        QCOMPARE(int(filled.at<uchar>(40, 42)), 255);
        QCOMPARE(int(filled.at<uchar>(40, 78)), 255);
        QCOMPARE(int(filled.at<uchar>(40, 60)) + int(filled.at<uchar>(40, 59)) + int(filled.at<uchar>(40, 61)),
                 255 * 2);
        QCOMPARE(int(filled.at<uchar>(5, 5)), 0);

        set(1, 10);
        const cv::Mat borders = separate(twoDiscs());
        QVERIFY(!borders.empty());
        QCOMPARE(int(borders.at<uchar>(40, 42)), 0);
        QCOMPARE(int(borders.at<uchar>(40, 78)), 0);
        QCOMPARE(int(borders.at<uchar>(5, 5)), 0);
        // The dividing line and the outlines.
        QVERIFY(cv::countNonZero(borders(cv::Rect(58, 38, 5, 5))) > 0);
        QCOMPARE(int(borders.at<uchar>(40, 22)), 255);
        QCOMPARE(int(borders.at<uchar>(40, 98)), 255);
        // Every white pixel of the borders is off the filled regions.
        QCOMPARE(cv::countNonZero(borders & filled), 0);
    }

    // h = 3 x largest distance / "Det": a low "Det" leaves one dome for both discs.
    void detailSetsTheDomeHeight_data()
    {
        QTest::addColumn<int>("detail");
        QTest::addColumn<int>("expected");
        QTest::newRow("10") << 10 << 2;
        QTest::newRow("100") << 100 << 2;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("0 counts as 1") << 0 << 1;
        QTest::newRow("-5 counts as 1") << -5 << 1;
    }

    void detailSetsTheDomeHeight()
    {
        QFETCH(int, detail);
        QFETCH(int, expected);
        set(0, detail);
        const cv::Mat result = separate(twoDiscs());
        QVERIFY(!result.empty());
        QCOMPARE(regions(result), expected);
    }

    void oneConvexObjectIsOneRegionOutlinedByItsBorder()
    {
        cv::Mat disc = cv::Mat::zeros(60, 60, CV_8UC1);
        cv::circle(disc, cv::Point(30, 30), 18, cv::Scalar(255), cv::FILLED);
        set(0, 10);
        const cv::Mat filled = separate(disc);
        QCOMPARE(regions(filled), 1);
        set(1, 10);
        const cv::Mat borders = separate(disc);
        // The outline: object pixels next to the background; nothing inside.
        cv::Mat inner;
        cv::erode(disc, inner, cv::Mat(), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
        QCOMPARE(cv::countNonZero(borders & inner), 0);
        QCOMPARE(cv::countNonZero(borders & ~disc), 0);
        QCOMPARE(int(borders.at<uchar>(30, 12)), 255);
        QCOMPARE(int(borders.at<uchar>(12, 30)), 255);
        QCOMPARE(regions(borders, 8), 1);
    }

    void resultDoesNotDependOnTheFrameWidth_data()
    {
        QTest::addColumn<int>("detail");
        QTest::newRow("Det 1") << 1;
        QTest::newRow("Det 2") << 2;
        QTest::newRow("Det 10") << 10;
    }

    // The filter's float work rows are padded to 32 bytes, beyond the frame for most widths. The
    // discs of every width give what they give with black columns added up to a multiple of 8,
    // and a second pass over all widths gives the first pass's results again.
    void resultDoesNotDependOnTheFrameWidth()
    {
        QFETCH(int, detail);
        set(0, detail);
        std::vector<int> widths;
        for (int width = 1; width <= 40; ++width)
            widths.push_back(width);
        widths.push_back(100);
        widths.push_back(104);
        std::map<int, cv::Mat> firstPass;
        for (int pass = 0; pass < 2; ++pass)
            for (int width : widths) {
                const cv::Mat discs = touchingDiscs(width);
                const cv::Mat result = separate(discs);
                cv::Mat wider;
                cv::copyMakeBorder(discs, wider, 0, 0, 0, (width + 8) / 8 * 8 - width, cv::BORDER_CONSTANT,
                                   cv::Scalar(0));
                const cv::Mat reference = separate(wider);
                QVERIFY(!result.empty() && !reference.empty());
                QVERIFY2(cv::norm(result, reference.colRange(0, width), cv::NORM_INF) == 0,
                         qPrintable(QStringLiteral("width %1: %2 regions, %3 with black columns added")
                                        .arg(width)
                                        .arg(regions(result))
                                        .arg(regions(reference))));
                if (pass == 0)
                    firstPass[width] = result;
                else
                    QVERIFY2(cv::norm(result, firstPass[width], cv::NORM_INF) == 0, qPrintable(QString::number(width)));
            }
    }

    void framesWithoutObjectsOrBackground_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("expected");
        QTest::newRow("no object") << 0 << 0 << 0;
        QTest::newRow("no object, borders") << 0 << 1 << 0;
        QTest::newRow("all object, filled") << 200 << 0 << 255;
        QTest::newRow("all object, borders") << 200 << 1 << 0;
    }

    void framesWithoutObjectsOrBackground()
    {
        QFETCH(int, value);
        QFETCH(int, type);
        QFETCH(int, expected);
        set(type, 10);
        const cv::Mat result = separate(cv::Mat(30, 40, CV_8UC1, cv::Scalar(value)));
        QVERIFY(!result.empty());
        QCOMPARE(cv::countNonZero(result != expected), 0);
    }

    void inputsOfOtherKinds_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("objectValue");
        QTest::newRow("grey objects count as objects") << 1 << 90;
        QTest::newRow("three channels") << 3 << 255;
        QTest::newRow("four channels") << 4 << 255;
        QTest::newRow("two channels: channel 0") << 2 << 255;
    }

    // Whatever the input, the discs come out as two white regions in one channel.
    void inputsOfOtherKinds()
    {
        QFETCH(int, channels);
        QFETCH(int, objectValue);
        set(0, 10);
        cv::Mat pixels = twoDiscs(objectValue);
        if (channels > 1) {
            std::vector<cv::Mat> planes(size_t(channels), pixels);
            if (channels == 2)
                planes[1] = cv::Mat(pixels.size(), CV_8UC1, cv::Scalar(128));
            cv::merge(planes, pixels);
        }
        const cv::Mat result = separate(pixels);
        QVERIFY(!result.empty());
        QCOMPARE(regions(result), 2);
    }

    // More seeds than labels: the values repeat, and every region is still white.
    void regionsBeyond253SeedsAreAllWhite()
    {
        cv::Mat squares = cv::Mat::zeros(20 * 6, 15 * 6, CV_8UC1);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 15; ++x)
                squares(cv::Rect(x * 6 + 1, y * 6 + 1, 4, 4)).setTo(255);
        set(0, 10);
        const cv::Mat result = separate(squares);
        QVERIFY(!result.empty());
        QCOMPARE(regions(result), 300);
    }

    void severalWorkersGiveTheFramesOfOne()
    {
        set(0, 10);
        const int count = 6;
        std::vector<cv::Mat> inputs, alone, together(count);
        for (int i = 0; i < count; ++i) {
            cv::Mat pixels = twoDiscs();
            if (i % 2)
                cv::resize(pixels, pixels, cv::Size(), 1.5, 1.5, cv::INTER_NEAREST);
            inputs.push_back(pixels);
            alone.push_back(separate(pixels));
        }
        std::vector<std::thread> workers;
        for (int i = 0; i < count; ++i)
            workers.emplace_back([&, i] { together[size_t(i)] = separate(inputs[size_t(i)]); });
        for (std::thread& worker : workers)
            worker.join();
        for (int i = 0; i < count; ++i)
            QCOMPARE(cv::norm(alone[size_t(i)], together[size_t(i)], cv::NORM_INF), 0.0);
    }
};

QTEST_MAIN(TestTzImageFilterDistance)
#include "tst_TzImageFilterDistance.moc"
