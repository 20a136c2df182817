/*
 * Checks the per-pixel operations of NvPixelCore: averaging, sums, logic, scaling, tables and
 * thresholds. Each test builds small images with the helpers from PixelTestImages.h, runs one
 * operation, and looks at single pixels, often the last one or one just outside the area.
 * Operations return 0 or an error code, and checkError compares that code with the record kept by
 * the service. The operations differ in where they write and in how they use the region of
 * interest (ROI), so many tests place an ROI off the origin to show which pixels change.
 */
#include <QTest>

#include <array>

#include "NvPixelCore.h"
#include "PixelTestImages.h"

// Holds either the channels of one pixel or, in the threshold and contrast tests, a row of input
// values.
typedef QList<int> Pixel;

class TestNvPixelCoreArithmetic : public QObject
{
    Q_OBJECT

    NvPixelCore* core = nullptr;

    // A failing call reports twice, by its return value and in the error record of the thread, and
    // the two must agree.
    void checkError(int code, int expected, const QString& location)
    {
        QCOMPARE(code, expected);
        QCOMPARE(core->getErrorObj().code, expected);
        QCOMPARE(core->getErrorObj().location, location);
    }

    // Runs the band threshold of one channel over a row holding the given inputs.
    Pixel thresholdRow(const Pixel& inputs, int low, int high, bool withDestination)
    {
        ImagePtr image = newImage(inputs.size(), 1, 1, {});
        for (int i = 0; i < inputs.size(); ++i)
            px(image.get(), i, 0) = static_cast<unsigned char>(inputs[i]);
        const unsigned char lows[3] = {static_cast<unsigned char>(low), 0, 0};
        const unsigned char highs[3] = {static_cast<unsigned char>(high), 0, 0};
        ImagePtr out = newImage(inputs.size(), 1, 1, {});
        NvImage* target = withDestination ? out.get() : image.get();
        // An empty result differs from any expected row, so a failing call shows up as a mismatch
        // in the caller.
        if (core->treshold(image.get(), lows, highs, withDestination ? out.get() : nullptr) != 0)
            return {};
        Pixel result;
        for (int i = 0; i < inputs.size(); ++i)
            result << px(target, i, 0);
        return result;
    }

    // The band threshold of one byte as the strict threshold steps compute it, one after another.
    static int chainedThreshold(int x, int k, int channels, const unsigned char lows[3], const unsigned char highs[3])
    {
        // Limits for strict comparisons: a value equal to low or high passes both tests unchanged.
        // The fill and the zeroBand flag matter only for bands that start at 0 in colour images.
        struct Bounds
        {
            int low, high, fill;
            bool zeroBand;
        };
        const auto boundsOf = [&](int channel) {
            const int low = lows[channel], high = highs[channel];
            // Equal bounds are not widened: 128 to 128 keeps exactly 128 and splits the values
            // around it.
            if (low == high)
                return Bounds{low, low, 0, false};
            // The bounds move out by one so that strict comparisons include them: 100 to 200
            // becomes 99 and 201. At 0 and 255 they cannot move and stay inside the byte range.
            return Bounds{low > 0 ? low - 1 : 0, high < 255 ? high + 1 : 255, high / 2, low == 0};
        };
        const Bounds b = boundsOf(k);
        if (channels == 1) {
            // Reached for a lower bound of 0 or 1. Everything under the upper limit turns white
            // and nothing is cut off below: for 0 to 100 the limit is 101, so 100 gives 255, 101
            // stays and 102 gives 0. For 0 to 0 the result is 0 throughout.
            if (b.low == 0)
                return x < b.high ? 255 : x > b.high ? 0 : x;
            if (b.low == b.high)
                return x < b.low ? 0 : x > b.low ? 255 : x;
            // Zeroing has to come before whitening. In the other order 150 in the band 100 to 200
            // would first become 255 and then be zeroed for exceeding 201.
            x = x < b.low || x > b.high ? 0 : x;
            // The limits behave differently here: 99 is not above the lower limit and stays 99,
            // while 201 survived the step before and becomes 255.
            return x > b.low ? 255 : x;
        }
        bool anyPoint = false;
        // One channel with equal bounds changes the treatment of all three, so the bounds of every
        // colour channel are looked at before this one is computed.
        for (int channel = 0; channel < 3; ++channel)
            anyPoint = anyPoint || boundsOf(channel).low == boundsOf(channel).high;
        if (anyPoint)
            return x < b.low ? 0 : x > b.low ? 255 : x;
        // Without this step a 0 would stay black in a band starting at 0, since 0 is not above the
        // limit of 0. It takes half the upper bound instead, 50 for 0 to 100, and is whitened
        // below. With an upper bound of 1 the half is 0 and the pixel stays black.
        if (b.zeroBand && x < 1)
            x = b.fill;
        x = x < b.low || x > b.high ? 0 : x;
        return x > b.low ? 255 : x;
    }

private Q_SLOTS:
    void initTestCase() { core = NvPixelCore::getInstance(); }

    void mean_data()
    {
        QTest::addColumn<int>("average");
        QTest::addColumn<int>("value");
        QTest::addColumn<uint>("n");
        // The running mean is ((n - 1) * average + value) / n: for the tenth frame (9 * 90 + 0) /
        // 10 = 81.
        QTest::addColumn<int>("expected");
        QTest::newRow("two frames") << 10 << 20 << 2u << 15;
        // 1.5 and 2.5 both give 2, because halves are rounded to the even neighbour.
        QTest::newRow("half to even up") << 1 << 2 << 2u << 2;
        QTest::newRow("half to even down") << 2 << 3 << 2u << 2;
        QTest::newRow("third frame") << 0 << 30 << 3u << 10;
        QTest::newRow("tenth frame") << 90 << 0 << 10u << 81;
    }

    void mean()
    {
        QFETCH(int, average);
        QFETCH(int, value);
        QFETCH(uint, n);
        QFETCH(int, expected);
        // Seven RGB pixels take 21 bytes, so the rows have padding; the pixel read back is the
        // last one of the last row.
        ImagePtr a = newImage(7, 3, 3, {average, average, average}), b = newImage(7, 3, 3, {value, value, value});
        QCOMPARE(core->mean(a.get(), b.get(), n), 0);
        QCOMPARE(pixelAt(a.get(), 6, 2), (Pixel{expected, expected, expected}));
    }

    void meanErrors()
    {
        ImagePtr a = newImage(4, 4, 1, {9}), b = newImage(4, 4, 1, {50});
        // A count of 1 is refused as well as 0, whatever the location text says; the average must
        // stay untouched.
        checkError(core->mean(a.get(), b.get(), 1), 1, "mean - aN<=0");
        QCOMPARE(px(a.get(), 0, 0), 9);
        // The count is checked before the pointers, otherwise the null image would give 7.
        checkError(core->mean(nullptr, b.get(), 0), 1, "mean - aN<=0");
        ImagePtr tall = newImage(4, 5, 1, {}), rgb = newImage(4, 4, 3, {}), rgba = newImage(4, 4, 4, {});
        checkError(core->mean(a.get(), tall.get(), 2), 5, "mean");
        checkError(core->mean(a.get(), rgb.get(), 2), 8, "mean");
        // Two equal four-channel images are refused too: the mean takes one or three channels.
        checkError(core->mean(rgba.get(), rgba.get(), 2), 8, "mean");
    }

    void binary_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("p");
        QTest::addColumn<int>("q");
        QTest::addColumn<int>("expected");
        QTest::newRow("add saturates") << "add" << 200 << 100 << 255;
        QTest::newRow("add") << "add" << 20 << 30 << 50;
        // The difference is halved and cut off at 0: (200 - 100) / 2 = 50, while 100 - 200 gives
        // 0.
        QTest::newRow("substract halves") << "substract" << 200 << 100 << 50;
        QTest::newRow("substract negative") << "substract" << 100 << 200 << 0;
        // Halves go to the even neighbour: 3.5 becomes 4 and 2.5 becomes 2.
        QTest::newRow("substract 3.5 to even") << "substract" << 7 << 0 << 4;
        QTest::newRow("substract 2.5 to even") << "substract" << 5 << 0 << 2;
        QTest::newRow("or") << "or" << 0x0F << 0xF0 << 0xFF;
        QTest::newRow("and") << "and" << 0x3C << 0x0F << 0x0C;
    }

    void binary()
    {
        QFETCH(QString, operation);
        QFETCH(int, p);
        QFETCH(int, q);
        QFETCH(int, expected);
        // The four operations share this signature, so the data row can pick one by name and the
        // checks are written once.
        typedef int (NvPixelCore::*Operation)(NvImage*, NvImage*, NvImage*);
        const QMap<QString, Operation> operations{{"add", &NvPixelCore::add},
                                                  {"substract", &NvPixelCore::substract},
                                                  {"or", &NvPixelCore::orLgc},
                                                  {"and", &NvPixelCore::andLgc}};
        const Operation run = operations.value(operation);
        for (int channels : {1, 3, 4}) {
            // The fourth channels differ, 11, 22 and later 33, so the result shows whose alpha was
            // kept.
            ImagePtr first = newImage(6, 4, channels, {p, p, p, 11}), second = newImage(6, 4, channels, {q, q, q, 22});
            // The second operand is read at the first's ROI; the result lands at the destination's origin.
            first->setInnerRoi(2, 1, 3, 2);
            // Marks the origin of the second operand: if it were read from there and not at the
            // first one's ROI, the 0 would spoil the first result pixel.
            setPixel(second.get(), 0, 0, {0, 0, 0, 0});
            ImagePtr dst = newImage(3, 2, channels, {1, 1, 1, 33});
            QCOMPARE((core->*run)(first.get(), second.get(), dst.get()), 0);
            QCOMPARE(px(dst.get(), 0, 0), expected);
            // The destination keeps its own fourth channel, because only the colour channels are
            // computed.
            if (channels == 4)
                QCOMPARE(px(dst.get(), 0, 0, 3), 33);

            // Without a destination logic results go into the second operand, sums into the first.
            QCOMPARE((core->*run)(first.get(), second.get(), nullptr), 0);
            NvImage* changed = operation == "or" || operation == "and" ? second.get() : first.get();
            QCOMPARE(px(changed, 2, 1), expected);
            // Pixel (1, 1) lies just left of the ROI and must keep its old value.
            QCOMPARE(px(changed, 1, 1), changed == first.get() ? p : q);
            if (channels == 4)
                QCOMPARE(px(changed, 2, 1, 3), changed == first.get() ? 11 : 22);
        }
    }

    void binaryErrors()
    {
        ImagePtr a = newImage(4, 4, 3, {}), wide = newImage(5, 4, 3, {}), gray = newImage(4, 4, 1, {});
        // Code 5 means sizes that do not fit and code 8 channel counts that do not fit, for the
        // operands as well as for the destination.
        checkError(core->add(a.get(), wide.get()), 5, "add");
        checkError(core->orLgc(a.get(), gray.get()), 8, "or");
        checkError(core->andLgc(a.get(), a.get(), gray.get()), 8, "and");
        ImagePtr small = newImage(2, 2, 3, {});
        // The destination must have room for the ROI of the first operand, here 4x4 against 2x2.
        checkError(core->substract(a.get(), a.get(), small.get()), 5, "substract");
        ImagePtr packed = newImage(4, 4, 2, {});
        // Matching images are still refused when they have two channels.
        checkError(core->add(packed.get(), packed.get()), 8, "add");
        checkError(core->add(a.get(), nullptr), 7, "add");
    }

    void mulC_data()
    {
        QTest::addColumn<uint>("constant");
        QTest::addColumn<bool>("allChannels");
        QTest::addColumn<Pixel>("expected");
        // The product is scaled by 255, so 255 is the neutral constant.
        QTest::newRow("255 keeps") << 255u << false << Pixel{200, 17, 255, 40};
        // 200 * 128 / 255 = 100.4 gives 100 and 17 * 128 / 255 = 8.5 gives 9, so the result is
        // rounded. The fourth channel keeps its 40.
        QTest::newRow("128 halves") << 128u << false << Pixel{100, 9, 128, 40};
        // Constants are cut to a byte: 384 acts like 128.
        QTest::newRow("low byte only") << 256u + 128u << false << Pixel{100, 9, 128, 40};
        // With the flag set the fourth channel is scaled too: 40 * 128 / 255 gives 20.
        QTest::newRow("all channels") << 128u << true << Pixel{100, 9, 128, 20};
    }

    void mulC()
    {
        QFETCH(uint, constant);
        QFETCH(bool, allChannels);
        QFETCH(Pixel, expected);
        const unsigned int constants[4] = {constant, constant, constant, constant};
        ImagePtr image = newImage(4, 3, 4, {200, 17, 255, 40});
        QCOMPARE(core->mulC(image.get(), constants, allChannels), 0);
        QCOMPARE(pixelAt(image.get(), 3, 2), expected);

        // A destination is written at its own ROI position.
        ImagePtr src = newImage(2, 2, 1, {200}), dst = newImage(5, 5, 1, {7});
        // Only the position of this ROI counts. The area comes from the 2x2 source, so it reaches
        // pixel (4, 4) although the ROI is one pixel in size.
        dst->setInnerRoi(3, 3, 1, 1);
        QCOMPARE(core->mulC(src.get(), constants, allChannels, dst.get()), 0);
        QCOMPARE(px(dst.get(), 4, 4), expected[0]);
        QCOMPARE(px(dst.get(), 2, 2), 7);
        dst->setInnerRoi(4, 4, 1, 1);
        // From (4, 4) a 2x2 area would end outside the 5x5 destination, so it is refused and not
        // clipped.
        checkError(core->mulC(src.get(), constants, allChannels, dst.get()), 5, "mulC");
    }

    void contrast_data()
    {
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::addColumn<Pixel>("inputs");
        QTest::addColumn<Pixel>("expected");
        QTest::newRow("identity") << 0 << 255 << Pixel{0, 1, 128, 254, 255} << Pixel{0, 1, 128, 254, 255};
        // Values map to (x - low) * 255 / (high - low) with the fraction dropped: 150 gives 127.5
        // and so 127, 199 gives 252.45 and so 252. Outside the bounds the result is 0 or 255.
        QTest::newRow("stretch") << 100 << 200 << Pixel{99, 100, 150, 199, 200, 255} << Pixel{0, 0, 127, 252, 255, 255};
        // A low bound above the high one leaves a step at the low bound.
        QTest::newRow("crossed bounds") << 200 << 100 << Pixel{99, 150, 199, 200, 254} << Pixel{0, 0, 0, 255, 255};
    }

    void contrast()
    {
        QFETCH(int, low);
        QFETCH(int, high);
        QFETCH(Pixel, inputs);
        QFETCH(Pixel, expected);
        // The third channel gets the neutral bounds 0 and 255, so its unchanged values prove that
        // each channel has a table of its own.
        const int lows[3] = {low, low, 0}, highs[3] = {high, high, 255};
        ImagePtr image = newImage(inputs.size(), 1, 4, {});
        for (int i = 0; i < inputs.size(); ++i)
            setPixel(image.get(), i, 0, {inputs[i], inputs[i], inputs[i], 5});
        ImagePtr out = newImage(inputs.size(), 1, 4, {0, 0, 0, 9});
        QCOMPARE(core->contrast(image.get(), lows, highs, out.get()), 0);
        // The call without a destination has to come second, because it overwrites the source that
        // both calls read.
        QCOMPARE(core->contrast(image.get(), lows, highs), 0);
        for (int i = 0; i < inputs.size(); ++i) {
            QCOMPARE(pixelAt(out.get(), i, 0), (Pixel{expected[i], expected[i], inputs[i], 9}));
            QCOMPARE(pixelAt(image.get(), i, 0), (Pixel{expected[i], expected[i], inputs[i], 5}));
        }
    }

    void tablesUseRoiSizeFromOrigin()
    {
        const int lows[3] = {100, 100, 100}, highs[3] = {101, 101, 101};
        ImagePtr image = newImage(4, 4, 1, {200});
        // The tables take only the size of the ROI and start at the origin: pixels (0, 0) to (1,
        // 1) change, while (2, 2), inside the ROI, keeps its 200.
        image->setInnerRoi(2, 2, 2, 2);
        QCOMPARE(core->contrast(image.get(), lows, highs), 0);
        QCOMPARE(px(image.get(), 1, 1), 255);
        QCOMPARE(px(image.get(), 0, 0), 255);
        QCOMPARE(px(image.get(), 2, 2), 200);
        ImagePtr rgb = newImage(2, 2, 3, {});
        checkError(core->contrast(image.get(), lows, highs, rgb.get()), 8, "contrast");
    }

    void gammaCurve()
    {
        int values[10], levels[10];
        NvPixelCore::generateGammaCurve(values, levels, 10, 1.0);
        // The levels go up by the whole number 255 / 9 = 28. The last would be 252 and is set to
        // 255, so that the curve covers the full range.
        QCOMPARE(QList<int>(levels, levels + 10), (QList<int>{0, 28, 56, 84, 112, 140, 168, 196, 224, 255}));
        // With gamma 1 the values are i * 255 / 9 without the fraction, for example 56.67 gives
        // 56; they drift from the levels, as 85 against 84.
        QCOMPARE(QList<int>(values, values + 10), (QList<int>{0, 28, 56, 85, 113, 141, 170, 198, 226, 255}));
        // A negative gamma close to 0 is an extreme exponent; only the byte range of the values is
        // promised for it.
        NvPixelCore::generateGammaCurve(values, levels, 10, -0.001);
        for (int value : values)
            QVERIFY(value >= 0 && value <= 255);
    }

    void gammaLuts()
    {
        ImagePtr gray = newImage(3, 1, 1, {});
        // 84 is one of the levels of the curve, so its result is exactly the value stored there,
        // 85, without interpolation.
        px(gray.get(), 0, 0) = 84, px(gray.get(), 1, 0) = 64, px(gray.get(), 2, 0) = 255;
        ImagePtr out = newImage(3, 1, 1, {});
        QCOMPARE(core->lut(gray.get(), 1.0, out.get()), 0);
        QCOMPARE(pixelAt(out.get(), 0, 0), (Pixel{85}));
        // The first call wrote to out, so this one still starts from 84, 64 and 255. A gamma above
        // 1 brightens the middle and leaves the upper end in place.
        QCOMPARE(core->lut(gray.get(), 2.0), 0);
        QVERIFY(px(gray.get(), 1, 0) > 100);
        QCOMPARE(px(gray.get(), 2, 0), 255);

        ImagePtr rgb = newImage(2, 1, 3, {84, 84, 84});
        // Three different gammas show that each channel has its own curve: nearly unchanged,
        // brighter and darker.
        const double gammas[3] = {1.0, 2.0, 0.5};
        QCOMPARE(core->lut3(rgb.get(), gammas), 0);
        QCOMPARE(px(rgb.get(), 1, 0, 0), 85);
        QVERIFY(px(rgb.get(), 1, 0, 1) > 85);
        QVERIFY(px(rgb.get(), 1, 0, 2) < 84);
        // The single gamma is for one-channel images and the three gammas for colour images;
        // neither accepts the other kind.
        checkError(core->lut(rgb.get(), 1.0), 8, "lut");
        checkError(core->lut3(gray.get(), gammas), 8, "lut3");
        checkError(core->lut3(nullptr, gammas), 7, "lut");
    }

    void thresholdOneChannel_data()
    {
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::addColumn<Pixel>("inputs");
        QTest::addColumn<Pixel>("expected");
        // The neighbours of the band are not treated alike: 99 stays as it is, 201 turns white,
        // and only from 98 down and 202 up is the result 0.
        QTest::newRow("band") << 100 << 200 << Pixel{98, 99, 100, 150, 201, 202} << Pixel{0, 99, 255, 255, 255, 0};
        // Bounds of 0 and 0 select nothing: even a 0 stays 0.
        QTest::newRow("zero point") << 0 << 0 << Pixel{0, 5, 255} << Pixel{0, 0, 0};
        // With equal bounds the value itself passes unchanged and the rest is split into black and
        // white.
        QTest::newRow("point") << 128 << 128 << Pixel{127, 128, 129} << Pixel{0, 128, 255};
        // A band from 0 leaves its upper neighbour 101 unchanged, whereas 201 in the first row
        // turns white.
        QTest::newRow("from zero") << 0 << 100 << Pixel{0, 100, 101, 102} << Pixel{255, 255, 101, 0};
        QTest::newRow("up to 255") << 10 << 255 << Pixel{8, 9, 10, 255} << Pixel{0, 9, 255, 255};
    }

    void thresholdOneChannel()
    {
        QFETCH(int, low);
        QFETCH(int, high);
        QFETCH(Pixel, inputs);
        QFETCH(Pixel, expected);
        // The same row is expected with and without a destination, so working in place must not
        // read pixels it has already changed.
        QCOMPARE(thresholdRow(inputs, low, high, false), expected);
        QCOMPARE(thresholdRow(inputs, low, high, true), expected);
    }

    void thresholdColour()
    {
        // Band on red, zero band on green (0 becomes 50 first, then white), band up to 255 on blue.
        const unsigned char lows[3] = {100, 0, 10}, highs[3] = {200, 100, 255};
        ImagePtr image = newImage(4, 1, 4, {});
        setPixel(image.get(), 0, 0, {98, 0, 8, 1});
        setPixel(image.get(), 1, 0, {99, 101, 9, 2});
        setPixel(image.get(), 2, 0, {150, 102, 10, 3});
        setPixel(image.get(), 3, 0, {202, 1, 255, 4});
        QCOMPARE(core->treshold(image.get(), lows, highs), 0);
        // Red 98 is below the limit of 99, green 0 is lifted to 50 and then whitened, blue 8 is
        // below 9. The fourth channel passes through.
        QCOMPARE(pixelAt(image.get(), 0, 0), (Pixel{0, 255, 0, 1}));
        // Green 101 turns white here, while in a one-channel image with the same bounds it would
        // stay 101.
        QCOMPARE(pixelAt(image.get(), 1, 0), (Pixel{99, 255, 9, 2}));
        QCOMPARE(pixelAt(image.get(), 2, 0), (Pixel{255, 0, 255, 3}));
        QCOMPARE(pixelAt(image.get(), 3, 0), (Pixel{0, 255, 255, 4}));

        // One channel with equal bounds binarises every channel at its own lower bound.
        const unsigned char pointLows[3] = {100, 50, 0}, pointHighs[3] = {200, 50, 255};
        ImagePtr rgb = newImage(1, 1, 3, {100, 49, 1});
        QCOMPARE(core->treshold(rgb.get(), pointLows, pointHighs), 0);
        // Red is split at 99, green at 50 and blue at 0, so 100 and 1 are white and 49 is black.
        // The upper bounds no longer count.
        QCOMPARE(pixelAt(rgb.get(), 0, 0), (Pixel{255, 0, 255}));
        ImagePtr packed = newImage(2, 2, 2, {});
        checkError(core->treshold(packed.get(), lows, highs), 8, "threshold");
    }

    // Every pair of bounds on one channel, and mixed bounds on three and four channels, against the
    // chained strict threshold steps; rows wide enough for the vector code plus a tail.
    void thresholdMatchesChainedSteps()
    {
        // 455 pixels: 256 of them give the first channel every byte value, and the 7 at the end
        // leave a remainder after whole vector blocks.
        const int width = 3 * 64 + 256 + 7;
        for (int channels : {1, 3, 4}) {
            ImagePtr source = newImage(width, 1, channels, {});
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < channels; ++k)
                    px(source.get(), x, 0, k) = static_cast<unsigned char>(x * (k + 1) + 37 * k);
            // Each case lists low and high for the first channel, then for the second and the
            // third.
            QList<std::array<int, 6>> cases;
            if (channels == 1) {
                // All 65536 pairs are cheap enough for one channel, and they include lower bounds
                // above the upper ones.
                for (int low = 0; low < 256; ++low)
                    for (int high = 0; high < 256; ++high)
                        cases << std::array<int, 6>{low, high, 0, 0, 0, 0};
            } else {
                const int edges[] = {0, 1, 2, 100, 127, 128, 200, 253, 254, 255};
                // Bounds for the other two channels: ordinary bands, a channel with equal bounds
                // that switches all channels to plain splitting, narrow bands from 0, and bands
                // reaching the ends of the range. With the 100 edge pairs that makes 400 cases.
                const std::array<int, 4> others[] = {{30, 220, 10, 240}, {50, 50, 10, 240}, {0, 90, 0, 3}, {0, 255, 1, 254}};
                for (int low : edges)
                    for (int high : edges)
                        for (const std::array<int, 4>& other : others)
                            cases << std::array<int, 6>{low, high, other[0], other[1], other[2], other[3]};
            }
            for (const std::array<int, 6>& bounds : cases) {
                const unsigned char lows[3] = {static_cast<unsigned char>(bounds[0]), static_cast<unsigned char>(bounds[2]),
                                               static_cast<unsigned char>(bounds[4])};
                const unsigned char highs[3] = {static_cast<unsigned char>(bounds[1]), static_cast<unsigned char>(bounds[3]),
                                                static_cast<unsigned char>(bounds[5])};
                // The 99 in the fourth channel must still be there afterwards, since that channel
                // is not thresholded.
                ImagePtr out = newImage(width, 1, channels, {7, 7, 7, 99});
                QCOMPARE(core->treshold(source.get(), lows, highs, out.get()), 0);
                for (int x = 0; x < width; ++x)
                    for (int k = 0; k < channels; ++k) {
                        const int expected =
                            k == 3 ? 99 : chainedThreshold(px(source.get(), x, 0, k), k, channels, lows, highs);
                        // A plain comparison, because this runs about 30 million times for one
                        // channel alone; the message is only put together when a pixel differs.
                        if (px(out.get(), x, 0, k) != expected)
                            QFAIL(qPrintable(QStringLiteral("%1 channels, bounds %2-%3 %4-%5 %6-%7: value %8 of channel "
                                                            "%9 gives %10, not %11")
                                                 .arg(channels)
                                                 .arg(bounds[0]).arg(bounds[1]).arg(bounds[2]).arg(bounds[3])
                                                 .arg(bounds[4]).arg(bounds[5])
                                                 .arg(px(source.get(), x, 0, k)).arg(k)
                                                 .arg(px(out.get(), x, 0, k)).arg(expected)));
                    }
            }
        }
    }

    void automaticThreshold()
    {
        // The left half has red 50 and blue 10, the right half red 200 and blue 90, so those two
        // channels have a clear gap to find; green is flat.
        ImagePtr image = newImage(8, 4, 3, {50, 10, 10});
        for (int x = 4; x < 8; ++x)
            for (int y = 0; y < 4; ++y)
                setPixel(image.get(), x, y, {200, 10, 90});
        unsigned char found[3] = {0, 0, 0};
        QCOMPARE(core->computeTreshold(image.get(), found), 0);
        // The threshold may equal the lower group, because only values above it turn white, but it
        // has to be below the upper group.
        QVERIFY(found[0] >= 50 && found[0] < 200);
        QVERIFY(found[2] >= 10 && found[2] < 90);

        unsigned char thresholds[3] = {9, 9, 9};
        QCOMPARE(core->tresholdAuto(image.get(), thresholds), 0);
        // The automatic form reports the thresholds it used, and they must match those of the
        // separate computation on the same pixels.
        QCOMPARE(thresholds[0], found[0]);
        QCOMPARE(px(image.get(), 7, 3, 0), 255);
        QCOMPARE(px(image.get(), 7, 3, 2), 255);
        // A pixel equal to the threshold is left alone, so the dark half is either 0 or still the
        // threshold value.
        QVERIFY(px(image.get(), 0, 0, 0) == 0 || px(image.get(), 0, 0, 0) == found[0]);

        // A flat one-channel image binarises at its own value: nothing changes, and t[1], t[2] are 0.
        ImagePtr flat = newImage(4, 4, 1, {0});
        QCOMPARE(core->tresholdAuto(flat.get(), thresholds), 0);
        QCOMPARE(px(flat.get(), 3, 3), 0);
        QCOMPARE(thresholds[1], 0);
        ImagePtr packed = newImage(2, 2, 2, {});
        checkError(core->tresholdAuto(packed.get()), 8, "thresholdAuto");
    }

    void invert()
    {
        ImagePtr image = newImage(4, 3, 1, {55});
        image->setInnerRoi(1, 1, 2, 2);
        ImagePtr out = newImage(2, 2, 1, {});
        // The 2x2 ROI is written to the origin of the destination: 255 - 55 = 200.
        QCOMPARE(core->invert(image.get(), out.get()), 0);
        QCOMPARE(px(out.get(), 1, 1), 200);
        // The call sets the ROI back to the whole image, so a caller who needs it again has to
        // store it first.
        QCOMPARE(image->roi.width, 4);
        // Without a destination only an ROI covering the image is inverted; the ROI is reset anyway.
        image->setInnerRoi(1, 1, 2, 2);
        // Success is reported although no pixel was changed, so the return value does not tell
        // whether the image was inverted.
        QCOMPARE(core->invert(image.get()), 0);
        QCOMPARE(px(image.get(), 0, 0), 55);
        QCOMPARE(image->roi.height, 3);
        // Works this time, because the call before reset the ROI to the full image.
        QCOMPARE(core->invert(image.get()), 0);
        QCOMPARE(px(image.get(), 3, 2), 200);
        ImagePtr rgb = newImage(2, 2, 3, {});
        checkError(core->invert(rgb.get()), 8, "invert");
    }

    void adaptiveThreshold()
    {
        ImagePtr image = newImage(9, 9, 1, {100});
        px(image.get(), 4, 4) = 200;
        ImagePtr out = newImage(9, 9, 1, {});
        QCOMPARE(core->adaptTreshold(image.get(), out.get(), 3, 0.0), 0);
        // The result is inverted: a pixel brighter than its surroundings becomes 0, the others
        // 255.
        QCOMPARE(px(out.get(), 4, 4), 0);
        // The bright neighbour lifts the local average above 100, so this pixel counts as dark.
        QCOMPARE(px(out.get(), 3, 4), 255);
        // In a flat area the pixel equals its average and, with a constant of 0, still gives 255.
        QCOMPARE(px(out.get(), 0, 0), 255);
        // The constant is subtracted from the average, so in a flat area 100 is compared with 99,
        // is brighter and becomes 0. Pixel (0, 8) is too far away for a window of 5 to reach the
        // bright one.
        QCOMPARE(core->adaptTreshold(image.get(), nullptr, 5, 1.0), 0);
        QCOMPARE(px(image.get(), 4, 4), 0);
        QCOMPARE(px(image.get(), 0, 8), 0);

        ImagePtr small = newImage(8, 9, 1, {}), rgb = newImage(9, 9, 3, {});
        checkError(core->adaptTreshold(image.get(), small.get(), 3, 0.0), 5, "adaptTreshold");
        checkError(core->adaptTreshold(rgb.get(), nullptr, 3, 0.0), 8, "adaptTreshold");
        // The window needs a centre pixel and neighbours, so even sizes and a size of 1 are
        // refused.
        checkError(core->adaptTreshold(image.get(), nullptr, 4, 0.0), 1, "adaptTreshold");
        checkError(core->adaptTreshold(image.get(), nullptr, 1, 0.0), 1, "adaptTreshold");
        // The buffers have equal size, but the ROI of the destination counts too: 3x3 against 9x9
        // is a size error.
        out->setInnerRoi(0, 0, 3, 3);
        checkError(core->adaptTreshold(image.get(), out.get(), 3, 0.0), 5, "adaptTreshold");
    }
};

QTEST_GUILESS_MAIN(TestNvPixelCoreArithmetic)
#include "tst_NvPixelCoreArithmetic.moc"
