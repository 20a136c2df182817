/*
 * Pins the pixel values and error codes that the colour operations of NvPixelCore return:
 * compositing, channel copies, channel count changes, colour matrices, YUV frames, colour models
 * and red-blue swaps. Small uniform images are compared with values worked out by hand, and wide
 * noise images with the same pixels converted one at a time, which ties the wide-row results back
 * to the pinned ones. Slots ending in _data build tables, and Qt Test runs the slot of the same
 * name once per row, which reads its values with QFETCH. The tests share one core object, so its
 * error object has to be read before the next call on it.
 */
#include <QTest>

#include <cstring>

#include "NvPixelCore.h"
#include "PixelTestImages.h"

// One pixel as a list of channel values. QCOMPARE on two lists reports a differing length or the
// first differing index, so a failure names the channel.
typedef QList<int> Pixel;

class TestNvPixelCoreColor : public QObject
{
    Q_OBJECT

    NvPixelCore* core = nullptr;

    // The argument for code is evaluated before the body runs, so the error object read here
    // belongs to the call under test. Locations are compared exactly: in these tests codes 3 and 4
    // come with "()" after the name and codes 5 to 8 without. A failing QCOMPARE leaves this
    // helper but not the calling test, which carries on with its next statement although it is
    // already marked as failed.
    void checkError(int code, int expected, const QString& location)
    {
        QCOMPARE(code, expected);
        QCOMPARE(core->getErrorObj().code, expected);
        QCOMPARE(core->getErrorObj().location, location);
    }

private Q_SLOTS:
    // Qt Test calls this once before the first test. All tests then work on this same instance, so
    // an error left by one test is still there when the next begins.
    void initTestCase() { core = NvPixelCore::getInstance(); }

    // The type column holds plain integers that the test casts to AlphaCompType. For the
    // premultiplied row the sum is 60 + 100 * (1 - 128/255) = 109.8, stored as 110. The second
    // colour is not scaled by its alpha there, unlike in the "over, half" row.
    void alphaCombine_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<Pixel>("first");
        QTest::addColumn<Pixel>("second");
        QTest::addColumn<Pixel>("expected");
        QTest::newRow("over, transparent second") << 0 << Pixel{10, 20, 30, 255} << Pixel{200, 200, 200, 0}
                                                  << Pixel{10, 20, 30, 255};
        QTest::newRow("over, opaque second") << 0 << Pixel{10, 20, 30, 255} << Pixel{200, 150, 100, 255}
                                             << Pixel{200, 150, 100, 255};
        // 200 * 128/255 + 100 * (1 - 128/255) = 150.2
        QTest::newRow("over, half") << 0 << Pixel{100, 100, 100, 255} << Pixel{200, 200, 200, 128}
                                    << Pixel{150, 150, 150, 255};
        // The second image is scaled by the alpha of the first: 200 * 128/255 = 100.4, stored as
        // 100, and the alpha becomes 255 * 128/255 = 128.
        QTest::newRow("in") << 1 << Pixel{0, 0, 0, 128} << Pixel{200, 100, 50, 255} << Pixel{100, 50, 25, 128};
        // The second image counts with one minus the alpha of the first. An opaque first image
        // leaves nothing of it, alpha included.
        QTest::newRow("out") << 2 << Pixel{0, 0, 0, 255} << Pixel{200, 100, 50, 255} << Pixel{0, 0, 0, 0};
        QTest::newRow("atop") << 3 << Pixel{40, 40, 40, 255} << Pixel{200, 200, 200, 0} << Pixel{40, 40, 40, 255};
        // Each image counts only where the other is transparent, so two opaque pixels cancel out
        // completely.
        QTest::newRow("xor, both opaque") << 4 << Pixel{40, 40, 40, 255} << Pixel{200, 200, 200, 255}
                                          << Pixel{0, 0, 0, 0};
        // 200 + 100 = 300 must clamp to 255 instead of wrapping to 44. The alpha sum 255 + 255
        // clamps in the same way.
        QTest::newRow("plus saturates") << 5 << Pixel{200, 10, 0, 255} << Pixel{100, 10, 0, 255}
                                        << Pixel{255, 20, 0, 255};
        // Premultiplied over: S + F * (1 - aS)
        QTest::newRow("over, premultiplied") << 6 << Pixel{100, 100, 100, 255} << Pixel{60, 60, 60, 128}
                                             << Pixel{110, 110, 110, 255};
    }

    void alphaCombine()
    {
        QFETCH(int, type);
        QFETCH(Pixel, first);
        QFETCH(Pixel, second);
        QFETCH(Pixel, expected);
        ImagePtr f = newImage(3, 2, 4, first), s = newImage(3, 2, 4, second), d = newImage(3, 2, 4, {});
        // The call with a separate output has to come first, because the in-place call further
        // down overwrites f.
        QCOMPARE(core->alphaCombine(f.get(), s.get(), NvPixelCore::AlphaCompType(type), d.get()), 0);
        QCOMPARE(pixelAt(d.get(), 2, 1), expected);
        // In place the first image keeps its own alpha.
        QCOMPARE(core->alphaCombine(f.get(), s.get(), NvPixelCore::AlphaCompType(type)), 0);
        // The xor row shows the difference: the separate output has alpha 0, while in place the
        // result is {0, 0, 0, 255}.
        QCOMPARE(pixelAt(f.get(), 2, 1), (Pixel{expected[0], expected[1], expected[2], first[3]}));
    }

    // Checks which operands are accepted. The second image must bring an alpha channel, so two
    // three-channel images give code 8 and leave the first one as it was.
    void alphaCombineOperands()
    {
        ImagePtr rgb = newImage(4, 4, 3, {10, 20, 30}), other = newImage(4, 4, 3, {1, 2, 3});
        checkError(core->alphaCombine(rgb.get(), other.get(), NvPixelCore::ALPHA_OVER), 8, "alphaCombine");
        QCOMPARE(pixelAt(rgb.get(), 0, 0), (Pixel{10, 20, 30}));

        // A three-channel first image counts as opaque and takes the composite in place.
        ImagePtr overlay = newImage(4, 4, 4, {200, 100, 0, 255});
        // One transparent pixel in an otherwise opaque overlay shows that the alpha is applied per
        // pixel: the background survives at (1, 1) and is replaced at (0, 0).
        setPixel(overlay.get(), 1, 1, {200, 100, 0, 0});
        QCOMPARE(core->alphaCombine(rgb.get(), overlay.get(), NvPixelCore::ALPHA_OVER), 0);
        QCOMPARE(pixelAt(rgb.get(), 0, 0), (Pixel{200, 100, 0}));
        QCOMPARE(pixelAt(rgb.get(), 1, 1), (Pixel{10, 20, 30}));

        ImagePtr small = newImage(2, 2, 4, {});
        checkError(core->alphaCombine(rgb.get(), small.get(), NvPixelCore::ALPHA_OVER), 5, "alphaCombine");
        // A type value of 12 is refused with code 4, although both images fit each other.
        checkError(core->alphaCombine(rgb.get(), overlay.get(), NvPixelCore::AlphaCompType(12)), 4, "alphaCombine()");
        checkError(core->alphaCombine(nullptr, overlay.get(), NvPixelCore::ALPHA_OVER), 7, "alphaCombine");
    }

    void copyChannel_data()
    {
        QTest::addColumn<int>("srcChannels");
        QTest::addColumn<int>("dstChannels");
        QTest::newRow("1 to 1") << 1 << 1;
        QTest::newRow("1 to 4") << 1 << 4;
        QTest::newRow("3 to 1") << 3 << 1;
        QTest::newRow("3 to 4") << 3 << 4;
        QTest::newRow("4 to 3") << 4 << 3;
    }

    // Copies the last channel of the source into the last channel of the destination. The fill
    // list may be longer than the channel count, which lets one list serve every row of the table.
    void copyChannel()
    {
        QFETCH(int, srcChannels);
        QFETCH(int, dstChannels);
        ImagePtr src = newImage(6, 4, srcChannels, {11, 22, 33, 44});
        ImagePtr dst = newImage(6, 4, dstChannels, {1, 2, 3, 4});
        const int cs = srcChannels - 1, cd = dstChannels - 1;
        // The source region is 3 x 2 at (2, 1), while the destination still has its full region.
        // The copy therefore lands at the destination's origin and covers (0, 0) to (2, 1).
        src->setInnerRoi(2, 1, 3, 2);
        QCOMPARE(core->copyChannel(src.get(), cs, dst.get(), cd), 0);
        // The far corner lies outside the 3 x 2 block, so it supplies the fill values that the
        // other channels of a copied pixel must still have.
        const Pixel untouched = pixelAt(dst.get(), 5, 3);
        Pixel copied = untouched;
        // The source channels hold 11, 22, 33 and 44, so channel index cs holds 11 * (cs + 1). For
        // "3 to 4" that is index 2 and the value 33, expected in channel 3.
        copied[cd] = 11 * (cs + 1);
        QCOMPARE(pixelAt(dst.get(), 0, 0), copied);
        QCOMPARE(pixelAt(dst.get(), 2, 1), copied);
        QCOMPARE(pixelAt(dst.get(), 3, 1), untouched);
    }

    void copyChannelClipsRoi()
    {
        ImagePtr src = newImage(20, 4, 1, {77});
        ImagePtr dst = newImage(20, 4, 4, {9, 9, 9, 9});
        // Assigned directly to get a region that sticks out on the left. It spans columns -10 to
        // 9, of which 0 to 9 exist in the source. Column -10 belongs to destination column 0, so
        // source column 0 lands in destination column 10.
        src->roi = NvImage::Roi{-10, 0, 20, 4};
        QCOMPARE(core->copyChannel(src.get(), 0, dst.get(), 1), 0);
        // Where the region has no source pixel the destination does not keep its old 9s: the
        // colour channels are zero and only the alpha stays. From column 10 on, channel 1 holds
        // the copied 77, while channels 0 and 2 are zero there as well.
        QCOMPARE(pixelAt(dst.get(), 9, 0), (Pixel{0, 0, 0, 9}));
        QCOMPARE(pixelAt(dst.get(), 10, 3), (Pixel{0, 77, 0, 9}));
        QCOMPARE(pixelAt(dst.get(), 19, 0), (Pixel{0, 77, 0, 9}));

        // Columns -30 to -11 miss the image altogether. With nothing left after clipping, the call
        // fails instead of copying zero pixels.
        src->roi = NvImage::Roi{-30, 0, 20, 4};
        checkError(core->copyChannel(src.get(), 0, dst.get(), 1), 4, "copyChannel()");
        ImagePtr rgb = newImage(4, 4, 3, {});
        // Channel indices start at 0, so 3 is one past the end of a three-channel image.
        checkError(core->copyChannel(rgb.get(), 3, dst.get(), 0), 8, "copyChannel");
        ImagePtr tiny = newImage(2, 2, 1, {});
        checkError(core->copyChannel(rgb.get(), 0, tiny.get(), 0), 5, "copyChannel");
    }

    void convertChannelNum_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<Pixel>("pixel");
        QTest::addColumn<int>("to");
        QTest::addColumn<Pixel>("expected");
        QTest::newRow("1 to 3") << 1 << Pixel{90} << 3 << Pixel{90, 90, 90};
        QTest::newRow("1 to 4, opaque") << 1 << Pixel{90} << 4 << Pixel{90, 90, 90, 255};
        // Gray is a weighted sum, not an average: 0.299 * 255 = 76.2 for red, and 0.587 * 255 =
        // 149.7 for the green row below. A plain average would give 85 for both.
        QTest::newRow("3 to 1, gray") << 3 << Pixel{255, 0, 0} << 1 << Pixel{76};
        QTest::newRow("3 to 4") << 3 << Pixel{1, 2, 3} << 4 << Pixel{1, 2, 3, 255};
        QTest::newRow("4 to 1, alpha ignored") << 4 << Pixel{0, 255, 0, 7} << 1 << Pixel{150};
        QTest::newRow("4 to 3") << 4 << Pixel{1, 2, 3, 4} << 3 << Pixel{1, 2, 3};
    }

    // The conversion changes the image itself and covers all of it, not just the region. That is
    // why pixel (4, 2), which lies outside the 2 x 1 region, is checked, and why the region must
    // still have its width of 2 afterwards.
    void convertChannelNum()
    {
        QFETCH(int, from);
        QFETCH(Pixel, pixel);
        QFETCH(int, to);
        QFETCH(Pixel, expected);
        ImagePtr image = newImage(5, 3, from, pixel);
        image->setInnerRoi(1, 1, 2, 1);
        QCOMPARE(core->convertChannelNum(image.get(), to), 0);
        QCOMPARE(image->channels, to);
        QCOMPARE(image->step, NvImage::correctStep(5, to));
        QCOMPARE(pixelAt(image.get(), 4, 2), expected);
        QCOMPARE(image->roi.width, 2);
    }

    void convertChannelNumErrors()
    {
        ImagePtr a = newImage(4, 4, 3, {}), b = newImage(4, 5, 1, {});
        checkError(core->convertChannelNum(a.get(), b.get()), 5, "convertChannelNum");
        // The image already has three channels, so nothing needs converting. The call still has to
        // clear code 5 left by the failure before it.
        QCOMPARE(core->convertChannelNum(a.get(), 3), 0);
        QCOMPARE(core->getErrorObj().code, 0);
        // Two channels are not a valid target, and the refused call must leave the image at three.
        checkError(core->convertChannelNum(a.get(), 2), 8, "convertChannelNum");
        QCOMPARE(a->channels, 3);
    }

    // Each matrix row yields one output channel: three factors for red, green and blue, then an
    // offset. Green becomes 0.5 * 100 + 10 = 60. In place the fourth channel, 33, is not touched,
    // and a one-channel image is refused.
    void colorTwist()
    {
        // Red and blue exchanged, green halved plus 10.
        const float matrix[3][4] = {{0, 0, 1, 0}, {0, 0.5f, 0, 10}, {1, 0, 0, 0}};
        ImagePtr rgb = newImage(4, 3, 3, {10, 100, 200}), out = newImage(4, 3, 3, {});
        QCOMPARE(core->colorTwist(rgb.get(), matrix, out.get()), 0);
        QCOMPARE(pixelAt(out.get(), 3, 2), (Pixel{200, 60, 10}));
        ImagePtr rgba = newImage(4, 3, 4, {10, 100, 200, 33});
        QCOMPARE(core->colorTwist(rgba.get(), matrix), 0);
        QCOMPARE(pixelAt(rgba.get(), 3, 2), (Pixel{200, 60, 10, 33}));
        ImagePtr gray = newImage(4, 3, 1, {});
        checkError(core->colorTwist(gray.get(), matrix), 8, "colorTwist");
    }

    // The table serves both the planar and the packed layout. For the colour row, U-128 is 22 and
    // V-128 is -28, so R = 100 - 31.9 = 68, G = 100 - 8.7 + 16.3 = 108 and B = 100 + 44.7 = 145,
    // rounded to the nearest integer.
    void yuvFrames_data()
    {
        QTest::addColumn<Pixel>("yuv");
        QTest::addColumn<Pixel>("rgb");
        QTest::newRow("gray") << Pixel{100, 128, 128} << Pixel{100, 100, 100};
        // R = Y + 1.140 (V-128), G = Y - 0.394 (U-128) - 0.581 (V-128), B = Y + 2.032 (U-128)
        QTest::newRow("colour") << Pixel{100, 150, 100} << Pixel{68, 108, 145};
        // Both offsets are 122. Red (389) and blue (498) exceed the byte range and clamp to 255,
        // while green stays inside it: 250 - 48.1 - 70.9 = 131.
        QTest::newRow("saturated") << Pixel{250, 250, 250} << Pixel{255, 131, 255};
    }

    void yuvFrames()
    {
        QFETCH(Pixel, yuv);
        QFETCH(Pixel, rgb);
        // 4 x 2 I420 frame: the left 2 x 2 block has the chroma under test, the right one is gray.
        QByteArray frame(8 + 2 + 2, char(128));
        std::fill(frame.begin(), frame.begin() + 8, char(yuv[0]));
        // The planes follow one another: Y in bytes 0 to 7, U in 8 and 9, V in 10 and 11. Indices
        // 8 and 10 are the chroma of the left block, and the right block keeps the neutral 128.
        frame[8] = char(yuv[1]);
        frame[10] = char(yuv[2]);
        ImagePtr out = newImage(4, 2, 3, {});
        QCOMPARE(core->YUV420toRGB(reinterpret_cast<unsigned char*>(frame.data()), frame.size(), out.get()), 0);
        QCOMPARE(pixelAt(out.get(), 1, 1), rgb);
        QCOMPARE(pixelAt(out.get(), 2, 0), (Pixel{yuv[0], yuv[0], yuv[0]}));

        // A packed frame has two bytes per pixel in the order Y, U, Y, V. The two pixels share one
        // U and one V, and with equal Y both must give the same colour.
        ImagePtr packed = newImage(2, 1, 2, {});
        const Pixel bytes{yuv[0], yuv[1], yuv[0], yuv[2]};
        for (int i = 0; i < 4; ++i)
            packed->data[i] = static_cast<unsigned char>(bytes[i]);
        ImagePtr out422 = newImage(2, 1, 3, {});
        QCOMPARE(core->YUV422toRGB(packed.get(), out422.get()), 0);
        QCOMPARE(pixelAt(out422.get(), 0, 0), rgb);
        QCOMPARE(pixelAt(out422.get(), 1, 0), rgb);
    }

    void yuvFrameErrors()
    {
        QByteArray frame(64, char(128));
        auto* bytes = reinterpret_cast<unsigned char*>(frame.data());
        ImagePtr rgba = newImage(4, 4, 4, {});
        // A 4 x 4 frame takes 16 bytes of Y and 4 each of U and V, 24 in total. The size is right
        // here, so code 8 comes from the four-channel output. One byte less gives code 5 in the
        // next check.
        checkError(core->YUV420toRGB(bytes, 24, rgba.get()), 8, "YUV420toRGB");
        ImagePtr rgb = newImage(4, 4, 3, {});
        checkError(core->YUV420toRGB(bytes, 23, rgb.get()), 5, "YUV420toRGB");
        checkError(core->YUV420toRGB(nullptr, 24, rgb.get()), 7, "YUV420toRGB");
        // An odd size converts the even part and warns.
        ImagePtr odd = newImage(3, 3, 3, {1, 2, 3});
        checkError(core->YUV420toRGB(bytes, 11, odd.get()), 3, "YUV420toRGB()");
        // Every byte of the frame is 128, so the converted pixels are gray 128 wherever the planes
        // begin. Only the 2 x 2 even part is written, and (2, 2) keeps its fill.
        QCOMPARE(pixelAt(odd.get(), 1, 1), (Pixel{128, 128, 128}));
        QCOMPARE(pixelAt(odd.get(), 2, 2), (Pixel{1, 2, 3}));
        checkError(core->YUV422toRGB(rgb.get(), rgb.get()), 8, "YUV422toRGB");
    }

    // Hue is stored as degrees * 255/360, so green at 120 becomes 85 and blue at 240 becomes 170.
    // The HLS order puts lightness second: pure red has 0.5, or 127.5, stored as 128. Black and
    // white both give 97 and 136 in LUV, which are the stored values for no colour at all.
    void colourModels_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<Pixel>("rgb");
        QTest::addColumn<Pixel>("converted");
        QTest::newRow("LUV white") << "LUV" << Pixel{255, 255, 255} << Pixel{255, 97, 136};
        QTest::newRow("LUV black") << "LUV" << Pixel{0, 0, 0} << Pixel{0, 97, 136};
        QTest::newRow("HLS red") << "HLS" << Pixel{255, 0, 0} << Pixel{0, 128, 255};
        QTest::newRow("HLS green") << "HLS" << Pixel{0, 255, 0} << Pixel{85, 128, 255};
        QTest::newRow("HLS blue") << "HLS" << Pixel{0, 0, 255} << Pixel{170, 128, 255};
        // Hue 300 degrees stores as 212.5, lightness 0.25 with saturation 1.
        QTest::newRow("HLS dark magenta") << "HLS" << Pixel{128, 0, 128} << Pixel{213, 64, 255};
        QTest::newRow("HLS gray") << "HLS" << Pixel{90, 90, 90} << Pixel{0, 90, 0};
        QTest::newRow("HSV red") << "HSV" << Pixel{255, 0, 0} << Pixel{0, 255, 255};
        // Hue 30 degrees, saturation 0.5, value 200.
        QTest::newRow("HSV orange") << "HSV" << Pixel{200, 150, 100} << Pixel{21, 128, 200};
        QTest::newRow("HSV white") << "HSV" << Pixel{255, 255, 255} << Pixel{0, 0, 255};
        QTest::newRow("YUV gray") << "YUV" << Pixel{100, 100, 100} << Pixel{100, 128, 128};
    }

    void colourModels()
    {
        QFETCH(QString, model);
        QFETCH(Pixel, rgb);
        QFETCH(Pixel, converted);
        typedef int (NvPixelCore::*Conversion)(NvImage*, NvImage*);
        // value() returns a pair of null pointers for an unknown name, so every model in the table
        // above needs an entry here.
        const QMap<QString, std::pair<Conversion, Conversion>> conversions{
            {"LUV", {&NvPixelCore::RGBtoLUV, &NvPixelCore::LUVtoRGB}},
            {"HLS", {&NvPixelCore::RGBtoHLS, &NvPixelCore::HLStoRGB}},
            {"HSV", {&NvPixelCore::RGBtoHSV, &NvPixelCore::HSVtoRGB}},
            {"YUV", {&NvPixelCore::RGBtoYUV, &NvPixelCore::YUVtoRGB}}};
        const auto [forward, back] = conversions.value(model);
        for (int channels : {3, 4}) {
            // The source alpha is 50 and the destination alpha 7, so the checks below can tell
            // which one survives. With three channels the extra fill value goes unused.
            ImagePtr src = newImage(3, 2, channels, rgb + Pixel{50}), dst = newImage(3, 2, channels, {7, 7, 7, 7});
            QCOMPARE((core->*forward)(src.get(), dst.get()), 0);
            QCOMPARE(pixelAt(dst.get(), 2, 1).mid(0, 3), converted);
            if (channels == 4)
                QCOMPARE(px(dst.get(), 2, 1, 3), 7);
            // Default arguments do not apply through a member pointer, so the null output that
            // asks for an in-place conversion is passed explicitly.
            QCOMPARE((core->*forward)(src.get(), nullptr), 0);
            // mid(0, channels - 3) is empty for three channels and {50} for four, so the expected
            // pixel gets the source's own alpha only where there is one.
            QCOMPARE(pixelAt(src.get(), 0, 0), pixelAt(dst.get(), 0, 0).mid(0, 3) + Pixel{50}.mid(0, channels - 3));
        }
    }

    // The tolerance is the largest difference allowed in any one byte, since rounding to bytes on
    // the way there and again on the way back loses a little.
    void colourModelRoundTrips_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("LUV") << "LUV" << 3;
        QTest::newRow("HLS") << "HLS" << 3;
        QTest::newRow("HSV") << "HSV" << 3;
        QTest::newRow("YUV") << "YUV" << 2;
    }

    void colourModelRoundTrips()
    {
        QFETCH(QString, model);
        QFETCH(int, tolerance);
        ImagePtr src = newImage(64, 64, 3, {});
        fillNoise(src.get(), 7);
        // The LUV and YUV bytes cover the RGB cube only partly: keep to moderate colours there.
        if (model == "LUV" || model == "YUV")
            for (int i = 0; i < src->height * src->step; ++i)
                src->data[i] = static_cast<unsigned char>(60 + src->data[i] / 2);
        // Copies of src give both outputs the right size and channel count. For LUV and YUV the
        // noise by now lies between 60 and 60 + 255/2 = 187, and the original is taken after that
        // step so that it holds the bytes that are really converted.
        NvImage original(*src), there(*src), back(*src);
        if (model == "LUV") {
            QCOMPARE(core->RGBtoLUV(src.get(), &there), 0);
            QCOMPARE(core->LUVtoRGB(&there, &back), 0);
        } else if (model == "HLS") {
            QCOMPARE(core->RGBtoHLS(src.get(), &there), 0);
            QCOMPARE(core->HLStoRGB(&there, &back), 0);
        } else if (model == "HSV") {
            QCOMPARE(core->RGBtoHSV(src.get(), &there), 0);
            QCOMPARE(core->HSVtoRGB(&there, &back), 0);
        } else {
            QCOMPARE(core->RGBtoYUV(src.get(), &there), 0);
            QCOMPARE(core->YUVtoRGB(&there, &back), 0);
        }
        // The whole image is scanned before judging, so a failure reports the largest deviation
        // and not just the first one.
        int worst = 0;
        for (int i = 0; i < src->height * src->step; ++i)
            worst = std::max(worst, std::abs(int(back.data[i]) - int(original.data[i])));
        QVERIFY2(worst <= tolerance, qPrintable(QString::number(worst)));
    }

    // Runs in-place conversions with a partial and then with a full region, followed by the
    // refused operands: two channels, a smaller output and an empty output.
    void inPlaceConversionNeedsWholeRoi()
    {
        ImagePtr image = newImage(6, 4, 4, {200, 100, 50, 9});
        image->setInnerRoi(1, 1, 2, 2);
        QCOMPARE(core->RGBtoYUV(image.get()), 0);
        QCOMPARE(pixelAt(image.get(), 0, 0), (Pixel{200, 100, 50, 9}));
        image->setInnerRoi(0, 0, 6, 4);
        QCOMPARE(core->RGBtoHSV(image.get()), 0);
        // The value channel of HSV is the largest colour byte, max(200, 100, 50) = 200. Channel 3
        // still has its alpha of 9.
        QCOMPARE(px(image.get(), 5, 3, 2), 200);
        QCOMPARE(px(image.get(), 5, 3, 3), 9);

        ImagePtr two = newImage(4, 4, 2, {});
        checkError(core->RGBtoHLS(two.get()), 8, "RGBtoHLS");
        ImagePtr small = newImage(2, 2, 4, {});
        checkError(core->RGBtoHLS(image.get(), small.get()), 5, "RGBtoHLS");
        NvImage empty;
        checkError(core->LUVtoRGB(image.get(), &empty), 6, "LUVtoRGB");
    }

    void calcSinglePixels()
    {
        unsigned char l, u, v, r, g, b;
        QCOMPARE(core->calcLUV(255, 255, 255, l, u, v), 0);
        QCOMPARE((Pixel{l, u, v}), (Pixel{255, 97, 136}));
        // Lightness 0 means black whatever the other two bytes say. The inverse LUV formula
        // divides by the lightness, which makes zero a special case.
        QCOMPARE(core->calcRGB(0, 200, 10, r, g, b), 0);
        QCOMPARE((Pixel{r, g, b}), (Pixel{0, 0, 0}));
        QCOMPARE(core->calcRGB(255, 97, 136, r, g, b), 0);
        // 97 and 136 are rounded, so white may come back one level short.
        QVERIFY(r >= 254 && g >= 254 && b >= 254);
    }

    // With a separate output only the region is converted, and the output has the region's size, 2
    // x 2, not that of the 5 x 3 image. The output must have one channel.
    void grayscale()
    {
        ImagePtr image = newImage(5, 3, 3, {0, 255, 0});
        image->setInnerRoi(1, 0, 2, 2);
        ImagePtr gray = newImage(2, 2, 1, {});
        QCOMPARE(core->RGBtoGrayscale(image.get(), gray.get()), 0);
        QCOMPARE(px(gray.get(), 1, 1), 150);
        ImagePtr rgb = newImage(2, 2, 3, {});
        checkError(core->RGBtoGrayscale(image.get(), rgb.get()), 8, "RGBtoGrayscale");
        // In place the whole image becomes one channel, whatever its ROI.
        QCOMPARE(core->RGBtoGrayscale(image.get()), 0);
        QCOMPARE(image->channels, 1);
        // Five one-byte pixels take a row of 8 bytes, so the rows are padded and must be addressed
        // through step, not width.
        QCOMPARE(image->step, 8);
        QCOMPARE(px(image.get(), 4, 2), 150);
        checkError(core->RGBtoGrayscale(image.get()), 8, "RGBtoGrayscale");
    }

    // Wide rows go through the vector code and single pixels through the per-pixel code; both
    // must give the same bytes, and the single pixels are pinned by the cases above.
    void wideRowsMatchSinglePixels_data()
    {
        QTest::addColumn<QString>("conversion");
        QTest::addColumn<int>("channels");
        // These names are also the keys of the map in the test slot, so a new conversion has to be
        // added in both places.
        for (const char* name : {"RGBtoLUV", "LUVtoRGB", "RGBtoHLS", "HLStoRGB", "RGBtoHSV", "HSVtoRGB"})
            for (int channels : {3, 4})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2 channels").arg(name).arg(channels)))
                    << QString(name) << channels;
    }

    void wideRowsMatchSinglePixels()
    {
        QFETCH(QString, conversion);
        QFETCH(int, channels);
        typedef int (NvPixelCore::*Conversion)(NvImage*, NvImage*);
        const QMap<QString, Conversion> conversions{
            {"RGBtoLUV", &NvPixelCore::RGBtoLUV}, {"LUVtoRGB", &NvPixelCore::LUVtoRGB},
            {"RGBtoHLS", &NvPixelCore::RGBtoHLS}, {"HLStoRGB", &NvPixelCore::HLStoRGB},
            {"RGBtoHSV", &NvPixelCore::RGBtoHSV}, {"HSVtoRGB", &NvPixelCore::HSVtoRGB}};
        const Conversion convert = conversions.value(conversion);
        // A width of 61 is not a multiple of any vector width, so each row also has leftover
        // pixels at its end.
        ImagePtr src = newImage(61, 7, channels, {});
        fillNoise(src.get(), 11);
        // Grays, primaries, the ends of the byte range and the pinned cases among the noise.
        const QList<Pixel> special{{0, 0, 0},     {255, 255, 255}, {90, 90, 90},  {255, 0, 0},
                                   {0, 255, 0},   {0, 0, 255},     {128, 0, 128}, {200, 150, 100},
                                   {0, 200, 10},  {255, 97, 136},  {0, 128, 255}, {213, 64, 255},
                                   {21, 128, 200}, {1, 0, 0},      {255, 254, 255}};
        // Entry i goes to column 2 + i and row 1 + i % 5, so the 15 entries fill columns 2 to 16
        // and land at different offsets within their rows. {200, 150, 100}, for instance, is entry
        // 7 and sits at (9, 3).
        for (int i = 0; i < special.size(); ++i)
            for (int k = 0; k < 3; ++k)
                px(src.get(), 2 + i, 1 + i % 5, k) = static_cast<unsigned char>(special[i][k]);
        // Has to be taken before the in-place call below, which overwrites the source, because the
        // alpha check needs the old bytes.
        const NvImage original(*src);
        ImagePtr dst = newImage(61, 7, channels, {9, 9, 9, 9});
        QCOMPARE((core->*convert)(src.get(), dst.get()), 0);
        for (int y = 0; y < src->height; ++y)
            for (int x = 0; x < src->width; ++x) {
                ImagePtr one = newImage(1, 1, channels, pixelAt(src.get(), x, y));
                // Filled with the same 9s as dst. Whole pixels are compared below, including the
                // alpha that the conversion leaves alone, so the two fills must agree.
                ImagePtr oneOut = newImage(1, 1, channels, {9, 9, 9, 9});
                QCOMPARE((core->*convert)(one.get(), oneOut.get()), 0);
                QVERIFY2(pixelAt(oneOut.get(), 0, 0) == pixelAt(dst.get(), x, y),
                         qPrintable(QStringLiteral("pixel %1, %2").arg(x).arg(y)));
            }
        // In place gives the same colour bytes and keeps the alpha channel.
        QCOMPARE((core->*convert)(src.get(), nullptr), 0);
        for (int y = 0; y < src->height; ++y)
            for (int x = 0; x < src->width; ++x) {
                QCOMPARE(pixelAt(src.get(), x, y).mid(0, 3), pixelAt(dst.get(), x, y).mid(0, 3));
                if (channels == 4)
                    QCOMPARE(px(src.get(), x, y, 3), px(const_cast<NvImage*>(&original), x, y, 3));
            }
    }

    // Every byte triple through the vector code (rows of 4096 pixels) and through the per-pixel
    // code (rows of 8 pixels, narrower than any register): the same bytes.
    void everyTripleMatchesPerPixelCode_data()
    {
        QTest::addColumn<QString>("conversion");
        for (const char* name : {"RGBtoLUV", "LUVtoRGB", "RGBtoHLS", "HLStoRGB", "RGBtoHSV", "HSVtoRGB"})
            QTest::newRow(name) << QString(name);
    }

    // Compares the two paths for all 2^24 triples, without stating what the right bytes are. Each
    // image holds 48 MiB of pixels: 4096 rows of 4096 pixels in one, 2097152 rows of 8 in the
    // other.
    void everyTripleMatchesPerPixelCode()
    {
        QFETCH(QString, conversion);
        typedef int (NvPixelCore::*Conversion)(NvImage*, NvImage*);
        const QMap<QString, Conversion> conversions{
            {"RGBtoLUV", &NvPixelCore::RGBtoLUV}, {"LUVtoRGB", &NvPixelCore::LUVtoRGB},
            {"RGBtoHLS", &NvPixelCore::RGBtoHLS}, {"HLStoRGB", &NvPixelCore::HLStoRGB},
            {"RGBtoHSV", &NvPixelCore::RGBtoHSV}, {"HSVtoRGB", &NvPixelCore::HSVtoRGB}};
        const Conversion convert = conversions.value(conversion);
        // Triple t = r + 256 g + 65536 b is pixel t of either image, in row order.
        const int wideWidth = 4096, narrowWidth = 8, triples = 1 << 24;
        NvImage wide(wideWidth, triples / wideWidth, 3, nullptr), narrow(narrowWidth, triples / narrowWidth, 3, nullptr);
        for (NvImage* image : {&wide, &narrow})
            for (int row = 0, t = 0; row < image->height; ++row) {
                unsigned char* pixel = image->data + size_t(row) * image->step;
                for (int col = 0; col < image->width; ++col, ++t, pixel += 3) {
                    // The casts keep the low eight bits. Triple 66051 = 1 * 65536 + 2 * 256 + 3
                    // becomes {3, 2, 1}.
                    pixel[0] = static_cast<unsigned char>(t);
                    pixel[1] = static_cast<unsigned char>(t >> 8);
                    pixel[2] = static_cast<unsigned char>(t >> 16);
                }
            }
        QCOMPARE((core->*convert)(&wide, nullptr), 0);
        QCOMPARE((core->*convert)(&narrow, nullptr), 0);
        const int narrowPerWide = wideWidth / narrowWidth;
        for (int row = 0; row < narrow.height; ++row) {
            const unsigned char* inNarrow = narrow.data + size_t(row) * narrow.step;
            // One wide row holds 512 narrow ones. Narrow row 1000 starts with triple 8000 and is
            // found in wide row 1 from pixel 488 * 8 = 3904 on, since 4096 + 3904 = 8000.
            const unsigned char* inWide =
                wide.data + size_t(row / narrowPerWide) * wide.step + size_t(row % narrowPerWide) * narrowWidth * 3;
            // Comparing 24 bytes at once keeps two million rows quick. Only pixel bytes are
            // compared, no row padding, and the message names the first triple of the group of
            // eight.
            if (std::memcmp(inNarrow, inWide, size_t(narrowWidth) * 3) != 0)
                QFAIL(qPrintable(QStringLiteral("a triple from %1 on").arg(row * narrowWidth)));
        }
    }

    void alphaCombineWideRowsMatchSinglePixels_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("firstChannels");
        for (int type : {0, 1, 2, 3, 4, 5, 6, 9, 11})
            for (int channels : {3, 4})
                QTest::newRow(qPrintable(QStringLiteral("type %1, first with %2 channels").arg(type).arg(channels)))
                    << type << channels;
    }

    void alphaCombineWideRowsMatchSinglePixels()
    {
        QFETCH(int, type);
        QFETCH(int, firstChannels);
        ImagePtr first = newImage(37, 3, firstChannels, {}), second = newImage(37, 3, 4, {});
        fillNoise(first.get(), 5);
        fillNoise(second.get(), 6);
        // Fully transparent and opaque pixels among the noise.
        for (int x = 0; x < 37; x += 3) {
            // Row 0 gets transparent and row 1 opaque pixels in the second image. Row 2 does it
            // for the first image, where x alternates between even and odd, so alpha 0 at x = 0 is
            // followed by 255 at x = 3.
            px(second.get(), x, 0, 3) = 0;
            px(second.get(), x, 1, 3) = 255;
            if (firstChannels == 4)
                px(first.get(), x, 2, 3) = x % 2 ? 255 : 0;
        }
        ImagePtr out = newImage(37, 3, 4, {});
        QCOMPARE(core->alphaCombine(first.get(), second.get(), NvPixelCore::AlphaCompType(type), out.get()), 0);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 37; ++x) {
                // Cuts the same pixel out of both inputs and combines it alone. The result has to
                // equal the wide one in all four channels, alpha included.
                ImagePtr f = newImage(1, 1, firstChannels, pixelAt(first.get(), x, y));
                ImagePtr s = newImage(1, 1, 4, pixelAt(second.get(), x, y)), o = newImage(1, 1, 4, {});
                QCOMPARE(core->alphaCombine(f.get(), s.get(), NvPixelCore::AlphaCompType(type), o.get()), 0);
                QVERIFY2(pixelAt(o.get(), 0, 0) == pixelAt(out.get(), x, y),
                         qPrintable(QStringLiteral("pixel %1, %2").arg(x).arg(y)));
            }
    }

    void yuvWideFramesMatchSmallOnes()
    {
        const int w = 36, h = 4;
        // A single row of 216 bytes keeps the three planes packed without padding between them:
        // 144 bytes of Y, then 36 of U from byte 144 and 36 of V from byte 180.
        ImagePtr planes = newImage(w * h * 3 / 2, 1, 1, {});
        fillNoise(planes.get(), 9);
        const unsigned char* y = planes->data;
        const unsigned char* u = y + w * h;
        const unsigned char* v = u + w * h / 4;
        ImagePtr out = newImage(w, h, 3, {});
        QCOMPARE(core->YUV420toRGB(planes->data, unsigned(w * h * 3 / 2), out.get()), 0);
        for (int by = 0; by < h / 2; ++by)
            for (int bx = 0; bx < w / 2; ++bx) {
                // Rebuilds one 2 x 2 block as a complete frame of its own: four Y bytes from two
                // neighbouring rows, then one U and one V. For by = 1 and bx = 3 the Y bytes are
                // 78, 79, 114 and 115, and the chroma index is 18 + 3 = 21.
                unsigned char block[6] = {y[2 * by * w + 2 * bx], y[2 * by * w + 2 * bx + 1], y[(2 * by + 1) * w + 2 * bx],
                                          y[(2 * by + 1) * w + 2 * bx + 1], u[by * w / 2 + bx], v[by * w / 2 + bx]};
                ImagePtr small = newImage(2, 2, 3, {});
                QCOMPARE(core->YUV420toRGB(block, 6, small.get()), 0);
                for (int k = 0; k < 4; ++k)
                    QCOMPARE(pixelAt(small.get(), k % 2, k / 2), pixelAt(out.get(), 2 * bx + k % 2, 2 * by + k / 2));
            }

        ImagePtr packed = newImage(w, 3, 2, {}), rgb = newImage(w, 3, 3, {});
        fillNoise(packed.get(), 10);
        QCOMPARE(core->YUV422toRGB(packed.get(), rgb.get()), 0);
        for (int row = 0; row < 3; ++row)
            for (int pair = 0; pair < w / 2; ++pair) {
                ImagePtr one = newImage(2, 1, 2, {}), oneRgb = newImage(2, 1, 3, {});
                // Two pixels of two bytes each make one Y, U, Y, V group. Cutting at even columns
                // keeps the chroma together with both of its pixels.
                std::copy(&px(packed.get(), 2 * pair, row), &px(packed.get(), 2 * pair, row) + 4, one->data);
                QCOMPARE(core->YUV422toRGB(one.get(), oneRgb.get()), 0);
                QCOMPARE(pixelAt(oneRgb.get(), 0, 0), pixelAt(rgb.get(), 2 * pair, row));
                QCOMPARE(pixelAt(oneRgb.get(), 1, 0), pixelAt(rgb.get(), 2 * pair + 1, row));
            }
    }

    void swapRedBlueWideRows()
    {
        for (int channels : {3, 4}) {
            ImagePtr image = newImage(53, 3, channels, {});
            fillNoise(image.get(), 4);
            const NvImage original(*image);
            QCOMPARE(core->swapRB(image.get()), 0);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 53; ++x) {
                    // Only channels 0 and 2 trade places, so the comparison of whole pixels also
                    // shows that green and the alpha stay put in place.
                    Pixel expected = pixelAt(const_cast<NvImage*>(&original), x, y);
                    std::swap(expected[0], expected[2]);
                    QCOMPARE(pixelAt(image.get(), x, y), expected);
                }
        }
        // The image's own swap works on the ROI's size from the first pixel.
        ImagePtr image = newImage(53, 3, 3, {});
        fillNoise(image.get(), 8);
        const NvImage original(*image);
        image->setInnerRoi(5, 1, 40, 2);
        image->swapRB();
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 53; ++x) {
                Pixel expected = pixelAt(const_cast<NvImage*>(&original), x, y);
                // The region covers columns 5 to 44 and rows 1 to 2, but only its 40 x 2 size
                // counts here. Pixel (0, 0) is swapped although it lies outside the region, and
                // (44, 2) is not although it lies inside.
                if (x < 40 && y < 2)
                    std::swap(expected[0], expected[2]);
                QCOMPARE(pixelAt(image.get(), x, y), expected);
            }
    }

    void swapRedBlue()
    {
        for (int channels : {3, 4}) {
            ImagePtr image = newImage(5, 3, channels, {1, 2, 3, 4});
            fillNoise(image.get(), 3);
            NvImage original(*image);
            QCOMPARE(core->swapRB(image.get()), 0);
            QCOMPARE(px(image.get(), 4, 2, 0), px(&original, 4, 2, 2));
            QCOMPARE(core->swapRB(image.get()), 0);
            // Swapping twice must restore every byte. The image then equals the original again,
            // which the check of the separate output below relies on.
            QVERIFY(sameBytes(image.get(), &original));
            // With a separate output the alpha of the destination survives: 77 stays, and the
            // source's alpha is not copied over.
            ImagePtr out = newImage(5, 3, channels, {0, 0, 0, 77});
            QCOMPARE(core->swapRB(image.get(), out.get()), 0);
            QCOMPARE(px(out.get(), 1, 1, 2), px(&original, 1, 1, 0));
            if (channels == 4)
                QCOMPARE(px(out.get(), 1, 1, 3), 77);
        }
        // Three channels swap in place at the ROI itself.
        ImagePtr image = newImage(4, 2, 3, {1, 2, 3});
        // Unlike the image's own swapRB, the core's version starts at the region's corner: (3, 1)
        // inside it is swapped and (0, 0) is not.
        image->setInnerRoi(2, 1, 2, 1);
        QCOMPARE(core->swapRB(image.get()), 0);
        QCOMPARE(pixelAt(image.get(), 3, 1), (Pixel{3, 2, 1}));
        QCOMPARE(pixelAt(image.get(), 0, 0), (Pixel{1, 2, 3}));
        ImagePtr gray = newImage(2, 2, 1, {});
        // The reported location is spelled with a capital S, unlike the method, and the comparison
        // is case-sensitive.
        checkError(core->swapRB(gray.get()), 8, "SwapRB");
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestNvPixelCoreColor)
#include "tst_NvPixelCoreColor.moc"
