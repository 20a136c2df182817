/*
 * Runs the filter of type 2009 on frames whose selection is known beforehand and compares the
 * results pixel by pixel with frames painted by OpenCV or processed by NvPixelCore. Most cases go
 * through run, which stores the parameters, copies a Mat into an image, filters it and returns a
 * clone that may have another channel count than the input. With automatic thresholds on the
 * two-level fixture, squareMask marks what must be selected and belowOtsu what must not; dark
 * pixels at the threshold are left unjudged. Cases with fixed bounds compare whole frames. The
 * tool from initTestCase is needed by all of them.
 */
#include <QColor>
#include <QTest>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "FilterPluginKit.h"
#include "NvImage.h"
#include "NvPixelCore.h"

namespace {
// Looks up the tool among those made from the plugin.
const int kType = 2009;
typedef std::unique_ptr<NvImage> ImagePtr;
typedef std::unique_ptr<NvImageFilter> FilterPtr;

ImagePtr imageOf(const cv::Mat& pixels)
{
    // Mat sizes are given as rows, columns, but the image takes width first, hence cols before
    // rows.
    ImagePtr image(new NvImage(pixels.cols, pixels.rows, pixels.channels(), nullptr));
    // The destination already has the right size and type, so copyTo fills the image's own memory.
    // The caller's Mat stays separate and can serve as the untouched original after filtering.
    pixels.copyTo(image->cvMat());
    return image;
}

// Dark grey noise (20..60) with a bright noisy square (180..230) at (10, 8) of 20 x 14: two clear
// populations for an automatic threshold. All channels equal.
cv::Mat twoLevels(int channels)
{
    // 40 rows by 50 columns, 2000 pixels, of which the square takes 280.
    cv::Mat grey(40, 50, CV_8UC1);
    cv::RNG rng(77);
    rng.fill(grey, cv::RNG::UNIFORM, cv::Scalar::all(20), cv::Scalar::all(61));
    // A view into grey, not a copy, so the second fill writes the bright square into the same
    // frame.
    cv::Mat square = grey(cv::Rect(10, 8, 20, 14));
    rng.fill(square, cv::RNG::UNIFORM, cv::Scalar::all(180), cv::Scalar::all(231));
    // All the entries refer to the same grey pixels. That is enough because merge only reads them,
    // and it makes the channels equal.
    std::vector<cv::Mat> planes(channels, grey);
    cv::Mat pixels;
    cv::merge(planes, pixels);
    return pixels;
}

// The image library's Otsu threshold of the fixture's grey. Its threshold is strict on both
// sides: grey values equal to it keep their value.
int otsuOfTwoLevels()
{
    ImagePtr grey = imageOf(twoLevels(1));
    // Room for three thresholds; a grey frame's result is read from the first.
    unsigned char thresholds[3] = {0, 0, 0};
    NvPixelCore::getInstance()->computeTreshold(grey.get(), thresholds);
    return thresholds[0];
}

// The fixture's grey at the pixels strictly below the threshold.
cv::Mat belowOtsu()
{
    cv::Mat below;
    // Writes 255 where the comparison holds and 0 elsewhere, so the result can be used directly as
    // a mask.
    cv::compare(twoLevels(1), otsuOfTwoLevels(), below, cv::CMP_LT);
    return below;
}

cv::Mat squareMask()
{
    cv::Mat mask(40, 50, CV_8UC1, cv::Scalar(0));
    // The same rectangle as in twoLevels; the two have to be changed together.
    mask(cv::Rect(10, 8, 20, 14)).setTo(255);
    return mask;
}

// Size and type are compared first because cv::norm throws when they differ. The empty Mat that
// run returns on failure therefore gives false against a real frame, and the test fails in the
// normal way.
bool equal(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
} // namespace

class tst_TzImageFilterColorSelect : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void passesThrough_data();
    void passesThrough();
    void blackAndWhiteSelection_data();
    void blackAndWhiteSelection();
    void uniformColours_data();
    void uniformColours();
    void selectionPaintedOverImage();
    void frameAlphaDoesNotScaleColours_data();
    void frameAlphaDoesNotScaleColours();
    void rgbOnGreyUsesRedBoundsOnly();
    void hsvAutomaticUsesValueOnly();
    void hsvAndGreyBounds_data();
    void hsvAndGreyBounds();
    void openingAndClosing_data();
    void openingAndClosing();
    void smoothingBox();
    void storedValuesBeyondThePanel();
    void workersShareAnInstance();

private:
    FilterPtr filterWith(const QVariantMap& values)
    {
        // The index moves on with each call, so a case that runs several parameter sets does not
        // overwrite an earlier one.
        return FilterPtr(FilterPluginKit::storedFilter(tool, nextIndex++, values, stack));
    }
    // The filter's result on `pixels`, as a Mat of the result's channels.
    cv::Mat run(const QVariantMap& values, const cv::Mat& pixels)
    {
        FilterPtr filter = filterWith(values);
        ImagePtr image = imageOf(pixels);
        // The filter has to hand back the frame it was given. Any other pointer yields an empty
        // Mat, which fails the comparisons that follow.
        if (filter->processImage(image.get(), 0) != image.get())
            return cv::Mat();
        // Cloned because the image and its pixels are freed when this function returns.
        return image->cvMat().clone();
    }

    QToolBox* toolBox = nullptr;
    QUndoStack* stack = nullptr;
    NvFilterManipulator* tool = nullptr;
    int nextIndex = 1;
};

void tst_TzImageFilterColorSelect::initTestCase()
{
    toolBox = new QToolBox;
    stack = new QUndoStack;
    // The tool is null if the plugin offers no such type, and the check below then keeps the test
    // functions from running.
    tool = FilterPluginKit::makeTools(COLORTOOLS_PLUGIN, toolBox, stack, this).value(kType);
    QVERIFY(tool);
}

void tst_TzImageFilterColorSelect::cleanupTestCase()
{
    // The undo commands go with the stack, before the stored objects and the tool box are
    // released.
    delete stack;
    NvTZKernelData::getInstance()->clearObjects(true);
    delete toolBox;
}

void tst_TzImageFilterColorSelect::passesThrough_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<int>("channels");
    QTest::newRow("switched off") << QVariantMap({{"Enabled", 0}}) << 3;
    // Models 1 and 2 are valid, and the default reads the grey bounds. This row and the next lie
    // just outside on either side, one with fixed bounds and one with the threshold setting left
    // at its default.
    QTest::newRow("unknown model") << QVariantMap({{"Model", 3}, {"AThr", false}}) << 3;
    QTest::newRow("negative model") << QVariantMap({{"Model", -1}}) << 1;
    QTest::newRow("packed video") << QVariantMap() << 2;
}

void tst_TzImageFilterColorSelect::passesThrough()
{
    QFETCH(QVariantMap, values);
    QFETCH(int, channels);
    const cv::Mat pixels = twoLevels(channels);
    QVERIFY(equal(run(values, pixels), pixels));
    // A null frame gives null for these settings too, including the switched-off filter.
    QVERIFY(!filterWith(values)->processImage(nullptr, 0));
}

void tst_TzImageFilterColorSelect::blackAndWhiteSelection_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<int>("channels");
    // True when the selection is painted black, so that the square should be 0 and the rest 255.
    QTest::addColumn<bool>("inverted");
    QTest::newRow("defaults") << QVariantMap() << 3 << false;
    QTest::newRow("defaults, grey input") << QVariantMap() << 1 << false;
    QTest::newRow("black on white") << QVariantMap({{"DestColor", kBlack}, {"BkgrColor", kWhite}}) << 3 << true;
    // 160 >> 8 ... 255: the bounds of the grey model instead of the automatic threshold.
    QTest::newRow("grey bounds") << QVariantMap({{"AThr", false}, {"GrLo", 160 << 8}, {"GrHi", 65535}}) << 3 << false;
}

void tst_TzImageFilterColorSelect::blackAndWhiteSelection()
{
    QFETCH(QVariantMap, values);
    QFETCH(int, channels);
    QFETCH(bool, inverted);
    const cv::Mat result = run(values, twoLevels(channels));
    // Black and white on a background come out as a single-channel mask, even from a three-channel
    // frame.
    QCOMPARE(result.channels(), 1);
    QCOMPARE(result.size(), cv::Size(50, 40));
    // The square is selected, the dark pixels below the threshold are not.
    const int selected = inverted ? 0 : 255;
    // The copy gets the wanted value throughout the square and is then compared with the result. A
    // count of 0 means that those pixels had that value already.
    QCOMPARE(cv::countNonZero(result.clone().setTo(selected, squareMask()) != result), 0);
    cv::Mat rest;
    // Marks pixels that differ from the unselected value, 255 - 255 = 0 or 255 - 0 = 255. Only
    // those below the threshold count as errors.
    cv::compare(result, 255 - selected, rest, cv::CMP_NE);
    QCOMPARE(cv::countNonZero(rest & belowOtsu()), 0);
    // Of the 2000 - 280 = 1720 dark pixels more than 1500 must lie below the threshold; otherwise
    // the check above would cover too little of the frame.
    QVERIFY(cv::countNonZero(belowOtsu()) > 1500);
}

void tst_TzImageFilterColorSelect::uniformColours_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("channels");
    QTest::newRow("black") << kBlack << 3;
    QTest::newRow("white, grey input") << kWhite << 1;
    QTest::newRow("black, four channels") << kBlack << 4;
}

void tst_TzImageFilterColorSelect::uniformColours()
{
    QFETCH(QColor, colour);
    QFETCH(int, channels);
    const cv::Mat pixels = twoLevels(channels);
    // With the same colour for selection and background, the outcome does not depend on which
    // pixels are selected.
    const cv::Mat result = run({{"DestColor", colour}, {"BkgrColor", colour}, {"Model", 2}}, pixels);
    // Unlike the black and white mask, a uniform result keeps the input's channel count.
    QCOMPARE(result.channels(), channels);
    std::vector<cv::Mat> planes;
    cv::split(result, planes);
    // The fourth plane is alpha and is checked separately. Comparing with red alone is enough
    // because the colours used here are black and white.
    for (int k = 0; k < qMin(channels, 3); ++k)
        QVERIFY(cv::countNonZero(planes[k] != colour.red()) == 0);
    if (channels == 4) {
        std::vector<cv::Mat> before;
        cv::split(pixels, before);
        // The fixture's alpha is the noisy grey plane, so overwriting it with a constant would
        // show up.
        QVERIFY(equal(planes[3], before[3]));
    }
}

void tst_TzImageFilterColorSelect::selectionPaintedOverImage()
{
    const cv::Mat pixels = twoLevels(3);
    const cv::Mat result = run({{"DestColor", kBlack}, {"BkgrColor", kBlack}, {"UseBkgr", false}}, pixels);
    QCOMPARE(result.channels(), 3);
    cv::Mat painted;
    // The fixture's lowest value is 20, so black pixels in the result can only have been painted.
    cv::inRange(result, cv::Scalar::all(0), cv::Scalar::all(0), painted);
    QCOMPARE(cv::countNonZero(painted & squareMask()), 20 * 14);
    cv::Mat kept = pixels.clone();
    // Both sides are set to 0 outside the mask, which leaves just the pixels surely below the
    // threshold to compare. They must still hold their input values.
    QVERIFY(equal(result.clone().setTo(0, ~belowOtsu()), kept.setTo(0, ~belowOtsu())));

    // With the background on, the rest takes the background colour.
    const QColor red(255, 0, 0);
    // The bound 120 lies between the dark levels (up to 60) and the bright ones (from 180). The
    // selection is exactly the square, and the whole frame can be compared.
    const cv::Mat onBackground =
        run({{"DestColor", kBlack}, {"BkgrColor", red}, {"AThr", false}, {"GrLo", 120 << 8}}, pixels);
    cv::Mat expected(pixels.size(), CV_8UC3, cv::Scalar(255, 0, 0));
    expected.setTo(cv::Scalar::all(0), squareMask());
    QVERIFY(equal(onBackground, expected));
}

void tst_TzImageFilterColorSelect::frameAlphaDoesNotScaleColours_data()
{
    QTest::addColumn<int>("alpha");
    QTest::addColumn<bool>("useBackground");
    // Fully transparent, partly transparent and opaque, each with and without the background: six
    // rows.
    for (int alpha : {0, 100, 255}) {
        QTest::addRow("alpha %d", alpha) << alpha << false;
        QTest::addRow("alpha %d, background", alpha) << alpha << true;
    }
}

// A four-channel frame counts as opaque: its alpha weighs neither its own colours nor the painted
// ones, and stays as it came.
void tst_TzImageFilterColorSelect::frameAlphaDoesNotScaleColours()
{
    QFETCH(int, alpha);
    QFETCH(bool, useBackground);
    std::vector<cv::Mat> planes;
    cv::split(twoLevels(3), planes);
    // Alpha is a plane of its own here, so its value can vary without changing the colours.
    planes.push_back(cv::Mat(planes[0].size(), CV_8UC1, cv::Scalar(alpha)));
    cv::Mat pixels;
    cv::merge(planes, pixels);
    // The components differ within each colour, so swapped channels would be noticed.
    const QColor dest(20, 200, 90), background(255, 128, 0);
    const cv::Mat result = run({{"DestColor", dest},
                                {"BkgrColor", background},
                                {"UseBkgr", useBackground},
                                {"AThr", false},
                                {"GrLo", 120 << 8}},
                               pixels);
    cv::Mat expected = pixels.clone();
    // The background is laid over the whole frame first and the square painted on top; the other
    // order would erase the selection. Without a background the rest keeps its input colours.
    if (useBackground)
        expected.setTo(cv::Scalar(background.red(), background.green(), background.blue(), alpha));
    expected.setTo(cv::Scalar(dest.red(), dest.green(), dest.blue(), alpha), squareMask());
    QVERIFY(equal(result, expected));
}

void tst_TzImageFilterColorSelect::rgbOnGreyUsesRedBoundsOnly()
{
    // Red bounds take the square; green and blue bounds would take nothing.
    const QVariantMap values = {{"Model", 1}, {"AThr", false},  {"UseBkgr", false}, {"RLo", 150 << 8}, {"RHi", 65535},
                                {"GLo", 0},   {"GHi", 10 << 8}, {"BLo", 0},         {"BHi", 10 << 8}};
    const cv::Mat grey = twoLevels(1);
    const cv::Mat result = run(values, grey);
    // A grey frame is widened to three channels when the selection is painted over it.
    QCOMPARE(result.channels(), 3);
    cv::Mat expected;
    cv::cvtColor(grey, expected, cv::COLOR_GRAY2RGB);
    expected.setTo(cv::Scalar::all(255), squareMask());
    QVERIFY(equal(result, expected));

    // On a colour frame all three channels decide.
    cv::Mat colour;
    cv::cvtColor(grey, colour, cv::COLOR_GRAY2RGB);
    // The square passes the red bounds, but its green and blue of at least 180 exceed 10, and the
    // dark pixels fail on red. Nothing is selected and the frame comes back unchanged.
    QVERIFY(equal(run(values, colour), colour));
}

void tst_TzImageFilterColorSelect::hsvAutomaticUsesValueOnly()
{
    // Bright red, bright grey and two dark greys: Otsu on the value takes both bright parts,
    // although their hue and saturation differ. (The darker grey lies below the threshold; the
    // threshold itself is the lighter one's value.)
    cv::Mat pixels(30, 30, CV_8UC3, cv::Scalar(20, 20, 20));
    pixels(cv::Rect(0, 20, 30, 10)).setTo(cv::Scalar(30, 30, 30));
    pixels(cv::Rect(0, 0, 15, 10)).setTo(cv::Scalar(220, 0, 0));
    pixels(cv::Rect(15, 0, 15, 10)).setTo(cv::Scalar(220, 220, 220));
    const cv::Mat result = run({{"Model", 2}, {"UseBkgr", false}, {"DestColor", QColor(0, 255, 0)}}, pixels);
    cv::Mat expected = pixels.clone();
    expected(cv::Rect(0, 0, 30, 10)).setTo(cv::Scalar(0, 255, 0));
    // Rows 20 to 29 hold the lighter dark grey, which equals the threshold, so the comparison
    // stops above them.
    const cv::Rect decided(0, 0, 30, 20);
    QVERIFY(equal(result(decided), expected(decided)));
}

void tst_TzImageFilterColorSelect::hsvAndGreyBounds_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<int>("selected");
    // Saturation and lightness are open over their full range, which leaves the hue bounds to
    // decide.
    const QVariantMap hsv = {{"Model", 2},   {"AThr", false}, {"UseBkgr", false}, {"SLo", 0},
                             {"SHi", 65535}, {"LLo", 0},      {"LHi", 65535}};
    // 92160 / 361 = 255 and 360 / 361 = 0: the whole hue axis.
    QVariantMap allHues = hsv;
    allHues.insert("HLo", 360);
    allHues.insert("HHi", 92160);
    QTest::newRow("all hues") << allHues << 64;
    QVariantMap hueBeyond = allHues;
    // Both bounds overshoot and are held to the ends of the axis, so all 64 pixels remain
    // selected.
    hueBeyond.insert("HLo", -5000);
    hueBeyond.insert("HHi", 1 << 30);
    QTest::newRow("hue bounds beyond the axis") << hueBeyond << 64;
    QVariantMap noHue = hsv;
    // The bounds become 255 and 0. A lower bound above the upper one selects nothing; the range
    // does not wrap around the hue circle.
    noHue.insert("HLo", 92160);
    noHue.insert("HHi", 0);
    QTest::newRow("empty hue range") << noHue << 0;
    // 255 >> 8 is 0: the same as a bound of 0.
    QTest::newRow("grey bound of 255") << QVariantMap({{"AThr", false}, {"UseBkgr", false}, {"GrLo", 255}}) << 64;
    QTest::newRow("grey bounds beyond the axis")
        << QVariantMap({{"AThr", false}, {"UseBkgr", false}, {"GrLo", -100000}, {"GrHi", 1 << 24}}) << 64;
}

void tst_TzImageFilterColorSelect::hsvAndGreyBounds()
{
    QFETCH(QVariantMap, values);
    // 8 x 8 pixels of varied hues; the first row black.
    cv::Mat hsv(8, 8, CV_8UC3);
    // Hues run from 0 to 7 * 22 = 154, inside OpenCV's 8-bit range of 0 to 179. The black row has
    // value 0 and must be selected as well for the count to reach 64.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            hsv.at<cv::Vec3b>(y, x) = cv::Vec3b(x * 22, 255, y == 0 ? 0 : 200);
    cv::Mat pixels;
    cv::cvtColor(hsv, pixels, cv::COLOR_HSV2RGB);
    // No input pixel has this colour: at full saturation the smallest component is 0, and here it
    // is 1. Counting it therefore counts painted pixels only.
    values.insert("DestColor", QColor(1, 2, 3));
    const cv::Mat result = run(values, pixels);
    cv::Mat painted;
    cv::inRange(result, cv::Scalar(1, 2, 3), cv::Scalar(1, 2, 3), painted);
    QTEST(cv::countNonZero(painted), "selected");
}

void tst_TzImageFilterColorSelect::openingAndClosing_data()
{
    // The sign picks the operation, negative for closing and positive for opening, and the size
    // gives the radius, limited to 10.
    QTest::addColumn<int>("open");
    QTest::addColumn<bool>("closing");
    QTest::addColumn<int>("radius");
    QTest::newRow("closing, radius 2") << -2 << true << 2;
    QTest::newRow("opening, radius 2") << 2 << false << 2;
    QTest::newRow("closing beyond 10 counts as 10") << -400 << true << 10;
    QTest::newRow("opening beyond 10 counts as 10") << 400 << false << 10;
}

void tst_TzImageFilterColorSelect::openingAndClosing()
{
    QFETCH(int, open);
    QFETCH(bool, closing);
    QFETCH(int, radius);
    // Specks and holes of a few pixels in the bright square.
    cv::Mat pixels = twoLevels(1);
    // A 2 x 2 hole inside the square, followed by a speck of two pixels far outside it.
    pixels(cv::Rect(13, 11, 2, 2)).setTo(30);
    pixels(cv::Rect(40, 30, 2, 1)).setTo(200);
    const cv::Mat result = run({{"Open", open}, {"AThr", false}, {"GrLo", 120 << 8}}, pixels);
    cv::Mat selection;
    // THRESH_BINARY is strict, so 119 selects from 120 upwards, just like the filter's lower bound
    // of 120 << 8.
    cv::threshold(pixels, selection, 119, 255, cv::THRESH_BINARY);
    // The library's disc operation on the selection.
    ImagePtr expected = imageOf(selection);
    if (closing)
        NvPixelCore::getInstance()->close(expected.get(), radius, nullptr);
    else
        NvPixelCore::getInstance()->open(expected.get(), radius, nullptr);
    QVERIFY(equal(result, expected->cvMat()));
    // Closing fills the hole, opening takes the speck away (and, with radius 10, the square that
    // is only 14 high).
    QCOMPARE(result.at<uchar>(12, 14), uchar(closing ? 255 : 0));
    QCOMPARE(result.at<uchar>(30, 40), uchar(closing ? 255 : 0));
    // A point well inside the square. A disc of radius r spans 2r + 1 rows: 13 fit into the 14 for
    // radius 6, but 15 do not for radius 7. Opening with radius 2 keeps the point and with radius
    // 10 removes it.
    QCOMPARE(result.at<uchar>(8 + 7, 10 + 15), uchar(closing || radius < 7 ? 255 : 0));
}

void tst_TzImageFilterColorSelect::smoothingBox()
{
    // One selected pixel, far from the border: a box of 7 x 7 spreads it.
    cv::Mat pixels(40, 40, CV_8UC1, cv::Scalar(0));
    pixels.at<uchar>(20, 20) = 255;
    // 65535 >> 8 is 255, so just the one white pixel is selected.
    const cv::Mat result = run({{"AThr", false}, {"GrLo", 65535}, {"Smooth", 3}}, pixels);
    // The box has 2 * 3 + 1 = 7 pixels a side and reaches from 20 - 3 = 17 to 23 in both
    // directions.
    QCOMPARE(cv::boundingRect(result), cv::Rect(17, 17, 7, 7));
    QCOMPARE(cv::countNonZero(result), 49);
    // Smooth 0 is a box of 1: nothing spreads.
    QCOMPARE(cv::countNonZero(run({{"AThr", false}, {"GrLo", 65535}, {"Smooth", 0}}, pixels)), 1);
}

void tst_TzImageFilterColorSelect::storedValuesBeyondThePanel()
{
    // Large enough for the widest box: 21 pixels around (30, 30) cover 20 to 40, so the border
    // cannot cut it and hide a larger one.
    cv::Mat pixels(60, 60, CV_8UC1, cv::Scalar(0));
    pixels.at<uchar>(30, 30) = 255;
    // Smoothing is held to 10 (a box of 21), a negative one to none.
    const cv::Mat wide = run({{"AThr", false}, {"GrLo", 65535}, {"Smooth", 100000}}, pixels);
    QCOMPARE(cv::boundingRect(wide), cv::Rect(20, 20, 21, 21));
    QCOMPARE(cv::countNonZero(run({{"AThr", false}, {"GrLo", 65535}, {"Smooth", -3}}, pixels)), 1);
    // An invalid colour counts as black: black on black with the background is uniform black.
    const cv::Mat uniform = run({{"DestColor", QColor()}, {"BkgrColor", kBlack}}, twoLevels(3));
    // countNonZero takes single-channel data only. The reshape lays the channels side by side,
    // whatever their number.
    QCOMPARE(cv::countNonZero(uniform.reshape(1)), 0);
}

void tst_TzImageFilterColorSelect::workersShareAnInstance()
{
    // Combines the HSV model with opening, smoothing and two colours, so the threads run several
    // stages of the filter at the same time.
    FilterPtr filter = filterWith({{"Model", 2},
                                   {"Open", 3},
                                   {"Smooth", 2},
                                   {"UseBkgr", true},
                                   {"DestColor", QColor(250, 20, 20)},
                                   {"BkgrColor", QColor(10, 10, 90)}});
    const int frames = 8;
    std::vector<ImagePtr> serial, parallel;
    for (int k = 0; k < frames; ++k) {
        cv::Mat pixels(90, 120, CV_8UC3);
        // Seeded with the frame number, so the frames can be told apart and are the same in each
        // run.
        cv::RNG rng(k);
        rng.fill(pixels, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(256));
        // Averaging over 9 x 9 pixels turns independent noise into smoother patches, which gives
        // the opening connected areas to work on.
        cv::blur(pixels, pixels, cv::Size(9, 9));
        serial.push_back(imageOf(pixels));
        // Both images are copied from the same Mat, so filtering the serial one does not touch the
        // input of the parallel run.
        parallel.push_back(imageOf(pixels));
        filter->processImage(serial.back().get(), k);
    }
    std::vector<std::thread> workers;
    // Worker 1 takes frames 1 and 5, worker 2 takes 2 and 6, and so on. The frames are disjoint,
    // so a difference from the serial results would point to state shared through the filter.
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            for (int k = w; k < frames; k += 4)
                filter->processImage(parallel[k].get(), k);
        });
    // All the workers must have finished before the main thread reads their frames.
    for (std::thread& worker : workers)
        worker.join();
    for (int k = 0; k < frames; ++k)
        QVERIFY(equal(serial[k]->cvMat(), parallel[k]->cvMat()));
}

// The moc output follows because the Q_OBJECT class is defined in this source file, not in a
// header.
QTEST_MAIN(tst_TzImageFilterColorSelect)
#include "tst_TzImageFilterColorSelect.moc"
