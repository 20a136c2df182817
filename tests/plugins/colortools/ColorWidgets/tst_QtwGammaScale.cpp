/*
 * Checks both conversions between a 16-bit line position and a gamma, one table for each
 * direction, then runs sampled positions through the pair.
 */
#include <QTest>
#include <limits>

#include "QtwGammaScale.h"

class tst_QtwGammaScale : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void gammaFromPosition_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<double>("gamma");
        QTest::newRow("left end") << 0 << 0.001;
        // Up to 32767 the gamma is position / 32767; above that it climbs twice as fast, so the
        // right end lies just over 3.
        QTest::newRow("left half") << 16383 << 16383 / 32767.0;
        QTest::newRow("neutral") << 32767 << 1.0;
        QTest::newRow("right end") << 65535 << 1.0 + 2.0 * 32768 / 32767;
    }
    void gammaFromPosition()
    {
        QFETCH(int, position);
        QTEST(gammaFromLinePosition(position), "gamma");
    }

    void positionFromGamma_data()
    {
        const double inf = std::numeric_limits<double>::infinity();
        QTest::addColumn<double>("gamma");
        QTest::addColumn<int>("position");
        // 32767 + 0.5 * 32767 / 2 = 40958.75, cut to 40958.
        QTest::newRow("preset 1.5, truncated") << 1.5 << 40958;
        QTest::newRow("neutral") << 1.0 << 32767;
        QTest::newRow("half") << 0.5 << 16383;
        // By the linear rule 0.001 would be position 32; the minimum stands for the left end
        // itself.
        QTest::newRow("at the minimum") << 0.001 << 0;
        QTest::newRow("zero") << 0.0 << 0;
        QTest::newRow("negative") << -2.0 << 0;
        QTest::newRow("beyond the right end") << 10.0 << 65535;
        QTest::newRow("infinity") << inf << 65535;
        // NaN fails every ordered comparison, so a plain clamp could let it through.
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 0;
    }
    void positionFromGamma()
    {
        QFETCH(double, gamma);
        QTEST(linePositionFromGamma(gamma), "position");
    }

    // A position shown, stored as a gamma and shown again stays where it was (up to truncation).
    void roundTrip()
    {
        for (int position = 1; position <= 65535; position += 97)
            QVERIFY(qAbs(linePositionFromGamma(gammaFromLinePosition(position)) - position) <= 1);
    }
};

QTEST_MAIN(tst_QtwGammaScale)
#include "tst_QtwGammaScale.moc"
