/*
 * Runs the filter of type 2001 on small synthetic frames and compares what comes back with the
 * input, with curves and conversions made by NvPixelCore, or with a second run. A case gets its
 * filter from filterWith, which stores the parameters first, then hands a frame to processImage,
 * which writes into that frame. Copies for comparison are therefore taken before the call. The
 * tool, tool box and undo stack made in initTestCase are shared by the cases and must exist before
 * a filter can be built.
 */
#include <QTest>
#include <cmath>
#include <limits>
#include <memory>
#include <opencv2/core.hpp>
#include <thread>

#include "FilterPluginKit.h"
#include "NvImage.h"
#include "NvPixelCore.h"

namespace {
// Key of the tool in the result of makeTools, and the rtti expected of the filters that tool
// creates.
const int kType = 2001;
typedef std::unique_ptr<NvImage> ImagePtr;
typedef std::unique_ptr<NvImageFilter> FilterPtr;

// Deterministic noise in every channel, between low and high.
ImagePtr noiseImage(int channels, int low = 0, int high = 256, int width = 61, int height = 37)
{
    ImagePtr image(new NvImage(width, height, channels, nullptr));
    // The Mat refers to the image's own pixels, so filling it fills the image that is returned.
    cv::Mat pixels = image->cvMat();
    // The seed depends on the channel count alone, so two calls with the same arguments give
    // identical frames. The comparison of bad and minimum gammas relies on this.
    cv::RNG rng(1234 + channels);
    // The upper bound is exclusive: low 60 and high 141 give levels 60 to 140.
    rng.fill(pixels, cv::RNG::UNIFORM, cv::Scalar::all(low), cv::Scalar::all(high));
    return image;
}

ImagePtr flatImage(int channels, int value)
{
    ImagePtr image(new NvImage(40, 30, channels, nullptr));
    image->cvMat().setTo(cv::Scalar::all(value));
    return image;
}

// The channel check comes first because cv::norm throws on differing types. Both frames must also
// have the same size, for the same reason. A maximum difference of 0 means that no byte differs.
bool sameImage(NvImage* a, NvImage* b)
{
    return a->channels == b->channels && cv::norm(a->cvMat(), b->cvMat(), cv::NORM_INF) == 0;
}

cv::Mat hlsOf(const NvImage& image)
{
    // The conversion works in place, so it runs on a copy and the caller's frame stays RGB.
    NvImage copy(image);
    NvPixelCore::getInstance()->RGBtoHLS(&copy);
    // The clone outlives the local copy, whose pixels go away on return. Plane 1 of the result is
    // lightness and plane 2 saturation.
    return copy.cvMat().clone();
}

cv::Mat channelOf(const cv::Mat& mat, int k)
{
    cv::Mat plane;
    cv::extractChannel(mat, plane, k);
    return plane;
}
} // namespace

class tst_TzImageFilterColor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void passesThrough_data();
    void passesThrough();
    void nullImageAndMissingData();
    void greyGammaCurve_data();
    void greyGammaCurve();
    void greyAutoContrastStretches();
    void whiteBalanceShiftsChromaticity();
    void autoSaturationStretchesSaturationOnly();
    void lightnessGammaBrightens();
    void badGammasCountAsMinimum_data();
    void badGammasCountAsMinimum();
    void workersShareAnInstance();

private:
    // A filter whose stored parameters are the defaults with `values` over them.
    FilterPtr filterWith(const QVariantMap& values)
    {
        // A fresh index for each filter keeps its parameters apart from those stored earlier, so
        // two filters with different values can be used side by side.
        return FilterPtr(FilterPluginKit::storedFilter(tool, nextIndex++, values, stack));
    }

    QToolBox* toolBox = nullptr;
    QUndoStack* stack = nullptr;
    NvFilterManipulator* tool = nullptr;
    // Counts up from 1 and must stay below 999, the index used for an instance without stored
    // parameters.
    int nextIndex = 1;
};

void tst_TzImageFilterColor::initTestCase()
{
    toolBox = new QToolBox;
    stack = new QUndoStack;
    // A type that is not among the tools gives null here. The check then fails the setup, and Qt
    // Test runs none of the test functions.
    tool = FilterPluginKit::makeTools(COLORTOOLS_PLUGIN, toolBox, stack, this).value(kType);
    QVERIFY(tool);
}

void tst_TzImageFilterColor::cleanupTestCase()
{
    // Deleting the stack also destroys its undo commands, which happens here while the stored
    // objects and the tool box still exist.
    delete stack;
    NvTZKernelData::getInstance()->clearObjects(true);
    delete toolBox;
}

void tst_TzImageFilterColor::passesThrough_data()
{
    QTest::addColumn<QVariantMap>("values");
    // A negative number asks for a flat frame with that many channels: -3 becomes a three-channel
    // frame filled with 77, while 3 becomes noise.
    QTest::addColumn<int>("channels");
    QTest::newRow("defaults, colour") << QVariantMap() << 3;
    QTest::newRow("defaults, four channels") << QVariantMap() << 4;
    QTest::newRow("defaults, grey") << QVariantMap() << 1;
    // The gamma and the contrast stretch would change a colour frame, so this row shows that the
    // switch overrides them.
    QTest::newRow("switched off") << QVariantMap({{"Enabled", 0}, {"VGamma", 2.0}, {"AutoC", 1}}) << 3;
    // The bounds 0.999 and 1.001 are neutral on colour frames.
    QTest::newRow("lightness gamma 0.999") << QVariantMap({{"VGamma", 0.999}}) << 3;
    QTest::newRow("saturation gamma 1.001") << QVariantMap({{"SGamma", 1.001}}) << 3;
    // A grey frame has neither colour nor saturation.
    QTest::newRow("grey ignores target and saturation")
        << QVariantMap({{"TargR", 30000}, {"SGamma", 2.5}, {"AutoS", 1}}) << 1;
    QTest::newRow("packed video") << QVariantMap({{"VGamma", 2.0}, {"AutoC", 1}, {"TargR", 0}}) << 2;
    // A flat frame has no range to stretch.
    QTest::newRow("flat frame, both stretches") << QVariantMap({{"AutoC", 1}, {"AutoS", 1}}) << -3;
    QTest::newRow("flat grey frame, stretch") << QVariantMap({{"AutoC", 1}}) << -1;
}

void tst_TzImageFilterColor::passesThrough()
{
    QFETCH(QVariantMap, values);
    QFETCH(int, channels);
    FilterPtr filter = filterWith(values);
    QVERIFY(filter);
    ImagePtr image = channels > 0 ? noiseImage(channels) : flatImage(-channels, 77);
    // Taken before the call, since the filter returns the very frame it was given and a later copy
    // would hold the result.
    const NvImage before(*image);
    QCOMPARE(filter->processImage(image.get(), 0), image.get());
    QVERIFY(sameImage(image.get(), const_cast<NvImage*>(&before)));
}

void tst_TzImageFilterColor::nullImageAndMissingData()
{
    FilterPtr filter = filterWith({});
    QVERIFY(!filter->processImage(nullptr, 0));
    // An instance whose parameters are not in the store leaves frames alone.
    FilterPtr orphan(tool->createFilterInstance(999));
    // The instance is created with the right type although nothing is stored under 999; the
    // missing parameters only matter once a frame arrives.
    QCOMPARE(orphan->rtti(), kType);
    ImagePtr image = noiseImage(3);
    const NvImage before(*image);
    QCOMPARE(orphan->processImage(image.get(), 0), image.get());
    QVERIFY(sameImage(image.get(), const_cast<NvImage*>(&before)));
}

void tst_TzImageFilterColor::greyGammaCurve_data()
{
    QTest::addColumn<double>("gamma");
    // Unlike colour frames, a grey frame takes the curve at the bounds themselves.
    QTest::newRow("0.999") << 0.999;
    QTest::newRow("1.001") << 1.001;
    QTest::newRow("0.5") << 0.5;
    QTest::newRow("2.5") << 2.5;
}

void tst_TzImageFilterColor::greyGammaCurve()
{
    QFETCH(double, gamma);
    FilterPtr filter = filterWith({{"VGamma", gamma}});
    // One row holding each level once, so after processing pixel x is the filter's output for
    // level x and the row can be read as its whole table.
    ImagePtr image(new NvImage(256, 1, 1, nullptr));
    for (int x = 0; x < 256; ++x)
        image->data[x] = static_cast<unsigned char>(x);
    // Copied while the ramp is still untouched, because both lut and the filter overwrite their
    // input.
    NvImage curve(*image);
    NvPixelCore::getInstance()->lut(&curve, gamma);
    filter->processImage(image.get(), 0);
    QVERIFY(sameImage(image.get(), &curve));
    // Agreement with the library alone would also hold if neither changed anything, so at least
    // one level has to move.
    int changed = 0;
    for (int x = 0; x < 256; ++x)
        changed += image->data[x] != x;
    QVERIFY(changed > 0);
}

void tst_TzImageFilterColor::greyAutoContrastStretches()
{
    FilterPtr filter = filterWith({{"AutoC", 1}});
    // Levels run from 60 to 140, well inside 0..255, which leaves room to stretch at both ends.
    ImagePtr image = noiseImage(1, 60, 141);
    const NvImage before(*image);
    filter->processImage(image.get(), 0);
    double low = 0, high = 0;
    cv::minMaxLoc(image->cvMat(), &low, &high);
    QCOMPARE(QList<double>({low, high}), QList<double>({0, 255}));
    // One level for each old level, in the same order, the middle near the middle (after the
    // curve of gamma 1.0, which runs through a few knots).
    const cv::Mat old = const_cast<NvImage&>(before).cvMat();
    QMap<int, int> levels;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const int from = old.at<uchar>(y, x), to = image->cvMat().at<uchar>(y, x);
            // The contains test is needed because value() gives 0 for a level not seen yet, which
            // would look like a conflict.
            QVERIFY(!levels.contains(from) || levels.value(from) == to);
            levels.insert(from, to);
        }
    int previous = -1;
    // QMap iterates by ascending key, so the new levels come in the order of the old ones.
    // Starting at -1 admits 0 as the first, and equal neighbours are accepted.
    for (int to : levels) {
        QVERIFY(to >= previous);
        previous = to;
    }
    // A straight stretch takes 100 to (100 - 60) * 255 / 80 = 127.5; the slack of 6 is for the
    // curve. If 100 were absent from the noise, value() would give 0 and the check would fail.
    QVERIFY(qAbs(levels.value(100) - 127) <= 6);
}

void tst_TzImageFilterColor::whiteBalanceShiftsChromaticity()
{
    const int targetR = 65535, targetG = 56000, targetB = 40000;
    FilterPtr filter = filterWith({{"TargR", targetR}, {"TargG", targetG}, {"TargB", targetB}});
    NvPixelCore* core = NvPixelCore::getInstance();
    unsigned char l, u, v, wl, wu, wv;
    // The 16-bit targets are cut to bytes: 56000 >> 8 is 218 and 40000 >> 8 is 156. The literal
    // 255 is 65535 >> 8, the red target.
    core->calcLUV(255, targetG >> 8, targetB >> 8, l, u, v);
    core->calcLUV(255, 255, 255, wl, wu, wv);
    // The expected shift is the target's chromaticity minus that of white, kept as int because it
    // can be negative.
    const int du = u - wu, dv = v - wv;
    // With no shift expected, the checks below would pass for a filter that does nothing.
    QVERIFY(du != 0 || dv != 0);

    ImagePtr grey = flatImage(3, 128);
    // Converts a copy, so the frame given to the filter is still RGB. The frame is flat, so pixel
    // (0, 0) can stand for the later (5, 5).
    const cv::Vec3b beforeLuv = [&] {
        NvImage luv(*grey);
        core->RGBtoLUV(&luv);
        return luv.cvMat().at<cv::Vec3b>(0, 0);
    }();
    filter->processImage(grey.get(), 0);
    NvImage luv(*grey);
    core->RGBtoLUV(&luv);
    const cv::Vec3b after = luv.cvMat().at<cv::Vec3b>(5, 5);
    QVERIFY(qAbs(after[0] - beforeLuv[0]) <= 1);
    QVERIFY2(qAbs(after[1] - beforeLuv[1] - du) <= 1,
             qPrintable(QStringLiteral("u %1 -> %2, du %3").arg(beforeLuv[1]).arg(after[1]).arg(du)));
    QVERIFY(qAbs(after[2] - beforeLuv[2] - dv) <= 1);
    // The target is warm: the grey leans to red and away from blue.
    const cv::Vec3b rgb = grey->cvMat().at<cv::Vec3b>(5, 5);
    QVERIFY(rgb[0] > rgb[2]);
}

void tst_TzImageFilterColor::autoSaturationStretchesSaturationOnly()
{
    FilterPtr filter = filterWith({{"AutoS", 1}});
    // Muted colours: every channel within 90..160.
    ImagePtr image = noiseImage(3, 90, 161);
    const cv::Mat beforeHls = hlsOf(*image);
    filter->processImage(image.get(), 0);
    const cv::Mat afterHls = hlsOf(*image);
    double low = 0, high = 0;
    cv::minMaxLoc(channelOf(afterHls, 2), &low, &high);
    // Saturation is measured after another conversion from RGB, so its ends are only required to
    // come within a few levels of 0 and 255.
    QVERIFY2(low <= 2 && high >= 250, qPrintable(QStringLiteral("%1..%2").arg(low).arg(high)));
    // Lightness stays (up to the conversions' rounding).
    QVERIFY(cv::norm(channelOf(afterHls, 1), channelOf(beforeHls, 1), cv::NORM_INF) <= 3);
}

void tst_TzImageFilterColor::lightnessGammaBrightens()
{
    FilterPtr filter = filterWith({{"VGamma", 2.0}});
    ImagePtr image = noiseImage(3);
    const cv::Mat before = channelOf(hlsOf(*image), 1);
    filter->processImage(image.get(), 0);
    const cv::Mat after = channelOf(hlsOf(*image), 1);
    // The lightness follows the library's curve of gamma 2 (up to the conversions' rounding).
    ImagePtr curved(new NvImage(before.cols, before.rows, 1, nullptr));
    // Size and type match, so copyTo writes into the image's own pixels instead of allocating a
    // new buffer.
    before.copyTo(curved->cvMat());
    NvPixelCore::getInstance()->lut(curved.get(), 2.0);
    QVERIFY(cv::norm(after, curved->cvMat(), cv::NORM_INF) <= 3);
    // A rise of more than 20 levels in the mean shows that the curve had a real effect.
    QVERIFY(cv::mean(after)[0] > cv::mean(before)[0] + 20);
}

void tst_TzImageFilterColor::badGammasCountAsMinimum_data()
{
    QTest::addColumn<double>("gamma");
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    QTest::newRow("negative") << -4.0;
    QTest::newRow("zero") << 0.0;
}

void tst_TzImageFilterColor::badGammasCountAsMinimum()
{
    QFETCH(double, gamma);
    // The targets are out of range on purpose: -70000 has to act as 0 and 1 << 30 as 65535, the
    // values given to the second filter.
    FilterPtr bad = filterWith({{"VGamma", gamma}, {"SGamma", gamma}, {"TargR", -70000}, {"TargB", 1 << 30}});
    FilterPtr minimum = filterWith({{"VGamma", 0.001}, {"SGamma", 0.001}, {"TargR", 0}, {"TargB", 65535}});
    // One channel and three, since grey and colour frames are treated differently.
    for (int channels : {1, 3}) {
        ImagePtr a = noiseImage(channels);
        ImagePtr b = noiseImage(channels);
        bad->processImage(a.get(), 0);
        minimum->processImage(b.get(), 0);
        QVERIFY(sameImage(a.get(), b.get()));
    }
}

void tst_TzImageFilterColor::workersShareAnInstance()
{
    FilterPtr filter = filterWith({{"VGamma", 1.7}, {"SGamma", 0.6}, {"AutoC", 1}, {"AutoS", 1}, {"TargG", 50000}});
    const int frames = 8;
    std::vector<ImagePtr> serial, parallel;
    for (int k = 0; k < frames; ++k) {
        // Even frames are grey and odd ones colour, each with its own range: frame 7 has three
        // channels with levels 70 to 234.
        serial.push_back(noiseImage(k % 2 ? 3 : 1, k * 10, 200 + k * 5, 160, 120));
        // Copied before the serial run changes the frame, so both runs start from the same pixels.
        parallel.push_back(ImagePtr(new NvImage(*serial.back())));
        filter->processImage(serial.back().get(), k);
    }
    std::vector<std::thread> workers;
    // Worker w takes frames w and w + 4, so no frame is touched by two threads and the filter is
    // what they share. The index is captured by value because the loop goes on changing it.
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            for (int k = w; k < frames; k += 4)
                filter->processImage(parallel[k].get(), k);
        });
    // Joining before the comparison ensures that the results are complete; destroying a thread
    // that is still joinable would end the program.
    for (std::thread& worker : workers)
        worker.join();
    for (int k = 0; k < frames; ++k)
        QVERIFY2(sameImage(serial[k].get(), parallel[k].get()), qPrintable(QString::number(k)));
}

// The Q_OBJECT class is defined in this source file, so its moc output is included at the end.
QTEST_MAIN(tst_TzImageFilterColor)
#include "tst_TzImageFilterColor.moc"
