// The deconvolution filter of the basic filter plug-in, made by its tool as in the program.

#include <QTest>
#include <QToolBox>
#include <QUndoStack>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <thread>

#include "FilterPluginKit.h"
#include "NvImage.h"
#include "NvImageFilterPipe.h"
#include "NvPixelCore.h"
#include "TzImageFilterDegauss.h"

namespace {
// The type id that finds the tool in the kit's result, addresses the filter's parameters and must
// come back from rtti().
const int DEGAUSS = 2010;

// Edges and fine lines, blurred by the 3x3 kernel: what deconvolution should sharpen.
cv::Mat blurredPattern(int width, int height)
{
    cv::Mat image(height, width, CV_8UC1, cv::Scalar(60));
    cv::rectangle(image, cv::Rect(width / 4, height / 4, width / 2, height / 2), cv::Scalar(190), cv::FILLED);
    // One line in each sixth column, from row 2 to height / 5. At 64x48 they end at row 9, clear
    // of the rectangle, which starts at row 12.
    for (int x = 4; x < width - 4; x += 6)
        cv::line(image, cv::Point(x, 2), cv::Point(x, height / 5), cv::Scalar(220));
    return image;
}

cv::Mat blurred(const cv::Mat& image)
{
    cv::Mat out;
    // Writes to a new matrix, so the sharp input stays intact as the reference for later
    // comparisons.
    cv::GaussianBlur(image, out, cv::Size(3, 3), 0.8, 0.8, cv::BORDER_REPLICATE);
    return out;
}

// The caller owns the returned image; the tests put it into a unique_ptr at once.
NvImage* imageOf(const cv::Mat& pixels)
{
    auto* image = new NvImage(pixels.cols, pixels.rows, pixels.channels(), nullptr);
    // The header refers to the image's own pixels, so copyTo() fills the image. That holds only
    // while size and type match; otherwise copyTo() would allocate new memory for the header and
    // leave the image as it was.
    cv::Mat target = image->cvMat();
    pixels.copyTo(target);
    return image;
}

double distance(const cv::Mat& a, const cv::Mat& b)
{
    return cv::norm(a, b, cv::NORM_L2);
}
} // namespace

// All tests share the one filter made in initTestCase(), and its parameters last from one test to
// the next. Each test therefore calls set() before its first frame and relies on no order among
// the tests.
class TestTzImageFilterDegauss : public QObject
{
    Q_OBJECT

    QToolBox* toolBox = nullptr;
    QUndoStack* stack = nullptr;
    NvFilterManipulator* tool = nullptr;
    // Belongs to the pipe, which deletes it in cleanupTestCase().
    NvImageFilter* filter = nullptr;
    // The same instance, for a look at its working state.
    TzImageFilterDegauss* degauss = nullptr;

    // Goes through the undo stack. A failed QVERIFY returns from this helper only, so the calling
    // test still runs on.
    void set(int amount, int method)
    {
        QVERIFY(
            FilterPluginKit::setParams(DEGAUSS, filter->dataIndex, {{"Threshold", amount}, {"Method", method}}, stack));
    }

private Q_SLOTS:
    void initTestCase()
    {
        toolBox = new QToolBox;
        stack = new QUndoStack;
        tool = FilterPluginKit::makeTools(STDFILTERS_PLUGIN, toolBox, stack, this).value(DEGAUSS);
        QVERIFY(tool);
        QVERIFY(tool->createFilter(0));
        filter = NvTZKernelData::getInstance()->filterPipe->getFilter(0);
        // Guards the static_cast below: with another filter at index 0 the test stops here.
        QCOMPARE(filter->rtti(), DEGAUSS);
        degauss = static_cast<TzImageFilterDegauss*>(filter);
    }

    void cleanupTestCase()
    {
        delete stack;
        NvImageFilterPipe* pipe = NvTZKernelData::getInstance()->filterPipe;
        // Asks for index 0 again after each deletion, until the pipe has no filter left to return.
        while (NvImageFilter* f = pipe->getFilter(0))
            pipe->deleteFilter(f);
        NvTZKernelData::getInstance()->clearObjects(true);
        delete toolBox;
    }

    void greyFramesAreSharpenedInPlace_data()
    {
        QTest::addColumn<int>("method");
        QTest::newRow("FFT") << 0;
        QTest::newRow("LR") << 1;
    }

    void greyFramesAreSharpenedInPlace()
    {
        QFETCH(int, method);
        set(2, method);
        const cv::Mat original = blurredPattern(64, 48), input = blurred(original);
        std::unique_ptr<NvImage> image(imageOf(input));
        // The result must be the very image passed in. The unique_ptr still owns it, so a
        // different pointer would be left without an owner.
        QCOMPARE(filter->processImage(image.get(), 0), image.get());
        QCOMPARE(image->channels, 1);
        QVERIFY(distance(image->cvMat(), original) < distance(input, original));

        // A flat frame has nothing to sharpen, so no pixel may move from 100 by more than 1, the
        // room left for rounding.
        std::unique_ptr<NvImage> flat(imageOf(cv::Mat(48, 64, CV_8UC1, cv::Scalar(100))));
        filter->processImage(flat.get(), 0);
        cv::Mat change;
        cv::absdiff(flat->cvMat(), cv::Scalar(100), change);
        QCOMPARE(cv::countNonZero(change > 1), 0);
    }

    // Only the luma is sharpened: the chroma of a colour frame stays.
    void colourFramesKeepTheirChroma()
    {
        set(2, 1);
        cv::Mat grey = blurred(blurredPattern(64, 48)), rgb;
        // The factors differ, so the chroma varies over the frame instead of being constant. Grey
        // reaches 220 at most, which gives 206, 182 and 174: no plane is cut off at 255, which
        // would distort the comparison.
        cv::Mat planes[] = {grey * 0.8 + 30, grey * 0.6 + 50, grey * 0.7 + 20};
        cv::merge(planes, 3, rgb);
        std::unique_ptr<NvImage> image(imageOf(rgb));
        QCOMPARE(filter->processImage(image.get(), 0), image.get());
        QCOMPARE(image->channels, 3);
        cv::Mat before, after;
        cv::cvtColor(rgb, before, cv::COLOR_RGB2YUV);
        cv::cvtColor(image->cvMat(), after, cv::COLOR_RGB2YUV);
        std::vector<cv::Mat> was, now;
        cv::split(before, was);
        cv::split(after, now);
        // The largest luma change must exceed 10, so a filter that did nothing could not pass on
        // the chroma checks alone.
        QVERIFY(cv::norm(was[0], now[0], cv::NORM_INF) > 10);
        // Rounding of the two conversions, nothing more.
        QVERIFY(cv::norm(was[1], now[1], cv::NORM_INF) <= 2);
        QVERIFY(cv::norm(was[2], now[2], cv::NORM_INF) <= 2);
    }

    // Each row has one unsuitable value and keeps the other two workable, so a failure points at a
    // single condition.
    void framesItCannotWorkOnPassUnchanged_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("amount");
        QTest::addColumn<int>("method");
        QTest::newRow("two channels") << 2 << 2 << 1;
        QTest::newRow("method 2") << 1 << 2 << 2;
        QTest::newRow("method -1") << 3 << 2 << -1;
        QTest::newRow("amount 0") << 1 << 0 << 0;
    }

    void framesItCannotWorkOnPassUnchanged()
    {
        QFETCH(int, channels);
        QFETCH(int, amount);
        QFETCH(int, method);
        set(amount, method);
        cv::Mat pixels(30, 40, CV_8UC(channels));
        // The upper bound of randu() is exclusive, so 256 lets 255 occur too.
        cv::randu(pixels, cv::Scalar::all(0), cv::Scalar::all(256));
        std::unique_ptr<NvImage> image(imageOf(pixels));
        QCOMPARE(filter->processImage(image.get(), 0), image.get());
        QCOMPARE(image->channels, channels);
        QCOMPARE(cv::norm(image->cvMat(), pixels, cv::NORM_INF), 0.0);
    }

    // The state follows strength, method and size; the buffers only the size.
    void theWorkingStateIsRebuiltOnlyWhenNeeded()
    {
        std::unique_ptr<NvImage> image(imageOf(blurredPattern(300, 40)));
        set(2, 0);
        filter->processImage(image.get(), 0);
        // A copy, so the rebuilds that follow cannot change the values compared with it.
        const TzImageFilterDegauss::WorkingState first = degauss->workingState();
        QCOMPARE(first.amount, 2.0f);
        QCOMPARE(first.fftOrder, 10);
        QVERIFY(!first.hasLrState);

        set(3, 0);
        filter->processImage(image.get(), 0);
        const TzImageFilterDegauss::WorkingState stronger = degauss->workingState();
        QCOMPARE(stronger.amount, 3.0f);
        // A new strength alone must keep both buffers.
        QCOMPARE(stronger.sourceBuffer, first.sourceBuffer);
        QCOMPARE(stronger.resultBuffer, first.resultBuffer);

        set(3, 1);
        filter->processImage(image.get(), 0);
        QVERIFY(degauss->workingState().hasLrState);
        // The two methods exclude each other's state: LR resets the order to 0, and going back to
        // FFT must restore 10 and drop the LR state.
        QCOMPARE(degauss->workingState().fftOrder, 0);
        set(3, 0);
        filter->processImage(image.get(), 0);
        QVERIFY(!degauss->workingState().hasLrState);
        QCOMPARE(degauss->workingState().fftOrder, 10);

        // Width falls from 300 to 40 while height rises from 40 to 1100, so an order taken from
        // the width alone would not grow to 11.
        std::unique_ptr<NvImage> larger(imageOf(blurredPattern(40, 1100)));
        filter->processImage(larger.get(), 0);
        const TzImageFilterDegauss::WorkingState resized = degauss->workingState();
        QCOMPARE(resized.width, 40);
        QCOMPARE(resized.height, 1100);
        QCOMPARE(resized.fftOrder, 11);

        // Beyond the slider's range the strength is the slider's end.
        set(40, 1);
        filter->processImage(larger.get(), 0);
        QCOMPARE(degauss->workingState().amount, 15.0f);
    }

    // Frames of two sizes, so that the workers also rebuild the state for one another.
    void severalWorkersGiveTheFramesOfOne()
    {
        set(2, 1);
        const int count = 6;
        // Sized in advance: each worker assigns only its own element, and the vector never grows
        // while threads run, so no lock is needed here.
        std::vector<cv::Mat> inputs, alone, together(count);
        for (int i = 0; i < count; ++i) {
            // Widths alternate between 50 and 54.
            inputs.push_back(blurred(blurredPattern(50 + 4 * (i % 2), 40)));
            std::unique_ptr<NvImage> image(imageOf(inputs.back()));
            filter->processImage(image.get(), 0);
            alone.push_back(image->cvMat().clone());
        }
        std::vector<std::thread> workers;
        // The index is captured by value, since the loop changes it while workers run; the rest is
        // captured by reference.
        for (int i = 0; i < count; ++i)
            workers.emplace_back([&, i] {
                std::unique_ptr<NvImage> image(imageOf(inputs[size_t(i)]));
                filter->processImage(image.get(), 0);
                // Cloned because the image, and the pixels with it, are freed when the lambda
                // ends.
                together[size_t(i)] = image->cvMat().clone();
            });
        // Joined before any result is read and before the captured locals go out of scope.
        for (std::thread& worker : workers)
            worker.join();
        for (int i = 0; i < count; ++i)
            QCOMPARE(cv::norm(alone[size_t(i)], together[size_t(i)], cv::NORM_INF), 0.0);
    }
};

// Supplies main() with the application object that QToolBox needs. The include after it brings in
// the meta-object code of a Q_OBJECT class defined in a .cpp file.
QTEST_MAIN(TestTzImageFilterDegauss)
#include "tst_TzImageFilterDegauss.moc"
