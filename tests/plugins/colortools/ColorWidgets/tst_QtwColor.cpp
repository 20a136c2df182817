/*
 * Checks the QtwColor value class through its public calls: construction, RGB, QColor, packed and
 * float conversions, alpha blending, swatch pixmaps and XML elements. The expected numbers show
 * hue running from 0 to 92160, six sectors of 15360, and saturation, value and alpha from 0 to
 * 65535. Qt Test runs the private slots in their declared order, and a slot with a _data partner
 * runs once per row of that table. The test class has no members, so no slot depends on what
 * another one left behind.
 */
#include <QBitmap>
#include <QDomDocument>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include "QtwColor.h"

class tst_QtwColor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void constructionBoundsComponents();
    void setRGB_data();
    void setRGB();
    void blackAndGreyKeepHue();
    void rgbRoundTrip();
    void qcolorAndPackedForms();
    void floatForms();
    void blends_data();
    void blends();
    void colorPixmap();
    void setElement_data();
    void setElement();
    void elementRoundTripAndWrongTag();
    void copiesAreIndependent();
};

void tst_QtwColor::constructionBoundsComponents()
{
    const QtwColor opaqueBlack;
    QCOMPARE(opaqueBlack.getAlpha(), 65535);
    QCOMPARE(opaqueBlack.getValue(), 0);

    // The three-argument form is transparent.
    const QtwColor white(0, 0, 65535);
    QCOMPARE(white.getAlpha(), 0);
    QCOMPARE(white.getColor(), QColor(255, 255, 255));

    // Arguments outside the range are pulled to the nearest bound, not wrapped or refused: -5
    // gives 0 and 70000 gives 65535. Hue has its own upper bound, so 100000 becomes 92160.
    const QtwColor bounded(-5, 70000, 100000, -1);
    int h, s, v, a;
    bounded.getHSVA(h, s, v, a);
    QCOMPARE(QList<int>({h, s, v, a}), QList<int>({0, 65535, 65535, 0}));
    QCOMPARE(QtwColor(100000, 0, 0).getHue(), 92160);

    // The setter has to apply the same bounds as the constructor; 92161 and 65536 lie just one
    // past the top.
    QtwColor c;
    c.setHSVA(92161, -1, 65536, 70000);
    c.getHSVA(h, s, v, a);
    QCOMPARE(QList<int>({h, s, v, a}), QList<int>({92160, 0, 65535, 65535}));
}

// The expected hues are an offset of up to 15359 added to the base of the largest component: 0 for
// red, 30720 for green, 61440 for blue. Yellow counts as red and gets 15359; cyan counts as green
// and gets 30720 + 15359 = 46079. A negative offset on red is taken from 92160, so magenta is
// 92160 - 15359 = 76801.
void tst_QtwColor::setRGB_data()
{
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("hue");
    QTest::addColumn<int>("saturation");
    QTest::addColumn<int>("value");
    // Full saturation multiplies 65535 by 65535, beyond the int range.
    QTest::newRow("red") << 65535 << 0 << 0 << 0 << 65535 << 65535;
    QTest::newRow("yellow") << 65535 << 65535 << 0 << 15359 << 65535 << 65535;
    QTest::newRow("green") << 0 << 65535 << 0 << 30720 << 65535 << 65535;
    QTest::newRow("cyan") << 0 << 65535 << 65535 << 46079 << 65535 << 65535;
    QTest::newRow("blue") << 0 << 0 << 65535 << 61440 << 65535 << 65535;
    // Red counts as the largest when it ties.
    QTest::newRow("magenta") << 65535 << 0 << 65535 << 76801 << 65535 << 65535;
    // -15359 / 65535 truncates to 0.
    QTest::newRow("red, a little blue") << 65535 << 0 << 1 << 0 << 65535 << 65535;
    // Green is half of red, so the hue is 16384 x 15359 / 32768 = 7679.5, cut to 7679. The
    // saturation is full because blue is 0, and the value is the largest component.
    QTest::newRow("dark orange") << 32768 << 16384 << 0 << 7679 << 65535 << 32768;
    QTest::newRow("pale") << 65535 << 49151 << 49151 << 0 << 16384 << 65535;
    QTest::newRow("out of range") << 70000 << -10 << 0 << 0 << 65535 << 65535;
}

void tst_QtwColor::setRGB()
{
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, b);
    QtwColor c(0, 0, 0, 1234);
    c.setRGB(r, g, b);
    // QTEST compares with the column of that name in the current row, so the names here and in
    // setRGB_data() have to agree.
    QTEST(c.getHue(), "hue");
    QTEST(c.getSaturation(), "saturation");
    QTEST(c.getValue(), "value");
    QCOMPARE(c.getAlpha(), 1234);
}

// Black has neither hue nor saturation and grey has no hue, so setRGB keeps the former ones in
// those cases. Without that, darkening a colour to black and brightening it again would lose the
// colour.
void tst_QtwColor::blackAndGreyKeepHue()
{
    QtwColor red;
    red.setRGB(65535, 0, 0);
    red.setRGB(0, 0, 0);
    QCOMPARE(red.getValue(), 0);
    red.setValue(65535);
    QCOMPARE(red.getColor(), QColor(255, 0, 0));

    QtwColor green;
    green.setRGB(0, 65535, 0);
    green.setRGB(32768, 32768, 32768);
    QCOMPARE(green.getHue(), 30720);
    QCOMPARE(green.getSaturation(), 0);
    QCOMPARE(green.getValue(), 32768);
    green.setSaturation(65535);
    QCOMPARE(green.getColor(), QColor(0, 128, 0));
}

// Every sector and every component mix comes back within a few units (the integer hue loses a
// little of the middle component).
void tst_QtwColor::rgbRoundTrip()
{
    const int levels[] = {0, 1, 255, 4096, 20000, 32768, 50000, 65279, 65534, 65535};
    int worst = 0;
    for (int r : levels) {
        for (int g : levels) {
            for (int b : levels) {
                QtwColor c;
                c.setRGB(r, g, b);
                int r2, g2, b2;
                c.getRGB(r2, g2, b2);
                // The maximum never falls, so the check below stops at the first mix that is out
                // by more than 16 and names it. One hue step moves the middle component by up to
                // 65535 / 15360, about 4.3 units, so an exact match cannot be demanded.
                worst = qMax(worst, qMax(qAbs(r - r2), qMax(qAbs(g - g2), qAbs(b - b2))));
                QVERIFY2(
                    worst <= 16,
                    qPrintable(QStringLiteral("%1 %2 %3 -> %4 %5 %6").arg(r).arg(g).arg(b).arg(r2).arg(g2).arg(b2)));
            }
        }
    }
    // The hue 92160 is red again.
    int r0, g0, b0, r6, g6, b6;
    // Both ends of the hue range have to give identical numbers. The two lower components are
    // 50000 x (65535 - 40000) / 65535 = 19481.96, cut to 19481.
    QtwColor(0, 40000, 50000).getRGB(r0, g0, b0);
    QtwColor(92160, 40000, 50000).getRGB(r6, g6, b6);
    QCOMPARE(QList<int>({r6, g6, b6}), QList<int>({r0, g0, b0}));
    QCOMPARE(QList<int>({r6, g6, b6}), QList<int>({50000, 19481, 19481}));
}

void tst_QtwColor::qcolorAndPackedForms()
{
    // An 8-bit channel goes into the high byte, so 255 becomes 255 x 256 = 65280, and reading
    // takes the high byte again. Alpha takes no part in either direction: 777 stays, and the
    // QColor comes out opaque.
    QtwColor c(0, 0, 0, 777);
    c.setColor(QColor(255, 255, 255));
    QCOMPARE(c.getValue(), 65280);
    QCOMPARE(c.getAlpha(), 777);
    QCOMPARE(c.getColor(), QColor(255, 255, 255));
    QCOMPARE(c.getColor().alpha(), 255);

    const QtwColor opaqueWhite(0, 0, 65535, 65535);
    QCOMPARE(opaqueWhite.rgb(), QRgb(0x00ffffff));
    QCOMPARE(opaqueWhite.rgba(), QRgb(0xffffffff));
    const QtwColor halfRed(0, 65535, 65535, 32768);
    QCOMPARE(halfRed.rgba(), QRgb(0x80ff0000));

    QtwColor channels;
    channels.setRGB(1000, 2000, 3000);
    // Replacing one channel works through hue, saturation and value. The new green is exact as the
    // largest component, while red and blue may move by a few units.
    channels.setGreen(60000);
    QCOMPARE(channels.getGreen(), 60000);
    QVERIFY(qAbs(channels.getRed() - 1000) <= 16);
    QVERIFY(qAbs(channels.getBlue() - 3000) <= 16);
}

void tst_QtwColor::floatForms()
{
    QtwColor c;
    // Floats from 0 to 1 are scaled by 65535 and the fraction is cut: 0.25 x 65535 = 16383.75
    // gives 16383. Green is the middle component and depends on the integer hue, hence its margin.
    c.setRGBA(1.0f, 0.5f, 0.0f, 0.25f);
    int r, g, b, a;
    c.getRGBA(r, g, b, a);
    QCOMPARE(QList<int>({r, b, a}), QList<int>({65535, 0, 16383}));
    QVERIFY(qAbs(g - 32767) <= 2);
    float fr, fg, fb, fa;
    c.getRGBA(fr, fg, fb, fa);
    QCOMPARE(fr, 1.0f);
    QCOMPARE(fb, 0.0f);
    QVERIFY(qAbs(fg - 0.5f) < 0.001f);
    QVERIFY(qAbs(fa - 0.25f) < 0.001f);
}

void tst_QtwColor::blends_data()
{
    QTest::addColumn<QtwColor>("c1");
    QTest::addColumn<QtwColor>("c2");
    QTest::addColumn<QColor>("overBlack");
    QTest::addColumn<QColor>("overWhite");
    QTest::addColumn<QColor>("over");
    const QtwColor opaqueRed(0, 65535, 65535, 65535);
    const QtwColor clearRed(0, 65535, 65535, 0);
    const QtwColor halfWhite(0, 0, 65535, 32768);
    const QtwColor blue(61440, 65535, 65535, 65535);
    // Full alpha times a full component exceeds the int range.
    QTest::newRow("opaque") << opaqueRed << blue << QColor(255, 0, 0) << QColor(255, 0, 0) << QColor(255, 0, 0);
    QTest::newRow("transparent") << clearRed << blue << QColor(0, 0, 0) << QColor(255, 255, 255) << QColor(0, 0, 255);
    // Over black, 65535 x 32768 / 65535 = 32768 shows as 128. Over blue the blue channel stays at
    // 255, because both colours have it in full.
    QTest::newRow("half") << halfWhite << blue << QColor(128, 128, 128) << QColor(255, 255, 255)
                          << QColor(128, 128, 255);
}

void tst_QtwColor::blends()
{
    QFETCH(QtwColor, c1);
    QFETCH(QtwColor, c2);
    QTEST(QtwColor::getBlendedWithBlack(c1), "overBlack");
    QTEST(QtwColor::getBlendedWithWhite(c1), "overWhite");
    QTEST(QtwColor::getBlendedWith(c1, c2), "over");
}

void tst_QtwColor::colorPixmap()
{
    // Repeated calls return the same pointer, so the bitmap is shared and the test does not delete
    // it.
    QBitmap* bits = QtwColor::getAlphaBitmap();
    QVERIFY(bits);
    QCOMPARE(bits, QtwColor::getAlphaBitmap());
    const QImage pattern = bits->toImage();
    QCOMPARE(pattern.size(), QSize(8, 8));
    QVERIFY(pattern.pixelIndex(0, 0) != pattern.pixelIndex(4, 0));
    QCOMPARE(pattern.pixelIndex(0, 0), pattern.pixelIndex(4, 4));

    const QtwColor transparentWhite(0, 0, 65535);
    const QImage large = QtwColor::getColorPixmap(transparentWhite, true, false).toImage();
    QCOMPARE(large.size(), QSize(48, 48));
    QCOMPARE(QColor(large.pixel(0, 0)), QColor("gray"));
    QCOMPARE(QColor(large.pixel(1, 1)), QColor(Qt::black));
    // The checkerboard shows the colour over black and over white, in 4 x 4 squares.
    const QColor a(large.pixel(10, 10));
    // Four pixels along a row is the width of one square, so the two samples differ wherever the
    // pattern starts. The counts leave open which of them is black.
    const QColor b(large.pixel(14, 10));
    QCOMPARE(QList<QColor>({a, b}).count(QColor(Qt::black)), 1);
    QCOMPARE(QList<QColor>({a, b}).count(QColor(Qt::white)), 1);
    QCOMPARE(QColor(large.pixel(14, 14)), a);

    // This colour has alpha 0 as well, yet its centre is full green: with these flags the swatch
    // ignores alpha.
    const QImage small = QtwColor::getColorPixmap(QtwColor(30720, 65535, 65535), false, true).toImage();
    QCOMPARE(small.size(), QSize(22, 22));
    QCOMPARE(QColor(small.pixel(10, 10)), QColor(0, 255, 0));
    QCOMPARE(QColor(small.pixel(0, 10)), QColor(Qt::black));
}

void tst_QtwColor::setElement_data()
{
    QTest::addColumn<QString>("hue");
    QTest::addColumn<QString>("saturation");
    QTest::addColumn<int>("expectedHue");
    QTest::addColumn<int>("expectedSaturation");
    QTest::newRow("bounded") << "100000"
                             << "-5" << 92160 << 0;
    QTest::newRow("empty") << ""
                           << "" << 0 << 0;
    QTest::newRow("not a number") << "red"
                                  << "12abc" << 0 << 0;
    // The number 4294967296 would turn into 0 if it were narrowed to 32 bits first. The expected
    // 92160 requires bounding before narrowing.
    QTest::newRow("beyond 32 bits") << "4294967296"
                                    << "-4294967296" << 92160 << 0;
    // Here the conversion itself fails, so the result is 0 and not the upper bound. Exponent
    // notation does not count as an integer either.
    QTest::newRow("beyond 64 bits") << "99999999999999999999"
                                    << "1e5" << 0 << 0;
    QTest::newRow("plain") << "46080"
                           << "32768" << 46080 << 32768;
}

void tst_QtwColor::setElement()
{
    QFETCH(QString, hue);
    QFETCH(QString, saturation);
    QDomDocument doc;
    QDomElement e = doc.createElement("Color");
    e.setAttribute("Hue", hue);
    e.setAttribute("Saturation", saturation);
    // Start values other than 0 reveal whether absent attributes really overwrite value and alpha.
    QtwColor c(1, 2, 3, 4);
    QVERIFY(c.setElement(e));
    QTEST(c.getHue(), "expectedHue");
    QTEST(c.getSaturation(), "expectedSaturation");
    // Missing attributes read as 0, so a missing alpha is transparent.
    QCOMPARE(c.getValue(), 0);
    QCOMPARE(c.getAlpha(), 0);
}

void tst_QtwColor::elementRoundTripAndWrongTag()
{
    QDomDocument doc;
    QDomElement e = doc.createElement("Anything");
    const QtwColor original(12345, 23456, 34567, 45678);
    // getElement renames the element it is given, so the initial tag does not matter and
    // setElement accepts the result.
    original.getElement(e);
    QCOMPARE(e.tagName(), QtwColor::theColorName);
    QCOMPARE(e.attribute(QtwColor::theAName), QStringLiteral("45678"));
    QtwColor read;
    QVERIFY(read.setElement(e));
    QVERIFY(read == original);

    QDomElement other = doc.createElement("Colour");
    other.setAttribute("Hue", "5");
    // A wrong tag is refused as a whole: the old colour stays although the element carries a
    // usable Hue.
    QtwColor untouched(7, 8, 9, 10);
    QVERIFY(!untouched.setElement(other));
    QVERIFY(untouched == QtwColor(7, 8, 9, 10));
}

void tst_QtwColor::copiesAreIndependent()
{
    const QtwColor original(100, 200, 300, 400);
    QtwColor copy = original;
    QVERIFY(copy == original);
    copy.setRGB(65535, 0, 0);
    copy.setAlpha(0);
    QVERIFY(copy != original);
    QVERIFY(original == QtwColor(100, 200, 300, 400));
}

// QTEST_MAIN creates the application object that QPixmap needs. The moc output is included after
// it because a Q_OBJECT class defined in a .cpp needs its meta-object code in the same translation
// unit.
QTEST_MAIN(tst_QtwColor)
#include "tst_QtwColor.moc"
