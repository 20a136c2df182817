/*
 * Checks the histogram widget from the numbers up to the screen: the scaling of counts, the
 * counting of image channels, the drawn curves, and the choice of image as preview signals arrive.
 * The bins of three curves lie one after another in a single array, which peakOf() and the direct
 * index sums rely on. Uniform images are used throughout, because they put a whole channel into
 * one bin whose position is known in advance.
 */
#include <QImage>
#include <QTest>

#include <cmath>

#include "NvGuiHistogram.h"
#include "NvImage.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace {

const int BINS = NvGuiHistogram::BIN_COUNT;

// The curve (0 = channel 2, 1 = channel 1, 2 = channel 0) whose scaled bins are all empty but one.
int peakOf(const unsigned int* bins, int curve)
{
    // Returns -1 for a curve with no filled bin and -2 for one with several, so neither can be
    // mistaken for a bin index.
    int peak = -1;
    for (int i = 0; i < BINS; ++i) {
        if (bins[curve * BINS + i] != 0) {
            if (peak >= 0)
                return -2;
            peak = i;
        }
    }
    return peak;
}

} // namespace

class TestNvGuiHistogram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scaling_data();
    void scaling();
    void uniformChannelsGiveOneBinEach_data();
    void uniformChannelsGiveOneBinEach();
    void onlyTheRegionIsCounted();
    void emptyImageKeepsThePreviousBins();
    void curvesAreDrawnInTheirColours();
    void followsTheImageOfThePreviewMode();
};

void TestNvGuiHistogram::scaling_data()
{
    QTest::addColumn<unsigned int>("count");
    QTest::addColumn<unsigned int>("scaled");
    // The scaled value is 1000 times the natural logarithm, cut to an integer: ln 2 = 0.6931 gives
    // 693 and ln 5000 = 8.5172 gives 8517. A count of 1 gives 0, the same as an empty bin, for
    // which the logarithm does not exist.
    QTest::newRow("empty") << 0u << 0u;
    QTest::newRow("one is the baseline") << 1u << 0u;
    QTest::newRow("two") << 2u << 693u;
    QTest::newRow("all") << 5000u << 8517u;
    QTest::newRow("largest count") << 4294967295u << unsigned(1000.0 * std::log(4294967295.0));
}

void TestNvGuiHistogram::scaling()
{
    QFETCH(unsigned int, count);
    QFETCH(unsigned int, scaled);
    NvGuiHistogram histogram;
    // There are no bins until something has been set, so callers must expect a null pointer.
    QVERIFY(!histogram.getBins());
    std::vector<unsigned int> counts(3 * BINS, 0);
    // The one filled bin, hence also the maximum checked below; the other entries stay 0.
    counts[7] = count;
    histogram.setBins(counts.data());
    QCOMPARE(histogram.getBins()[7], scaled);
    QCOMPARE(histogram.getMaxBin(), scaled);
}

void TestNvGuiHistogram::uniformChannelsGiveOneBinEach_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<QList<int>>("peaks"); // red, green, blue curve
    // The fill below writes 10, 20 and 30 to channels 0, 1 and 2. The red curve shows channel 2,
    // so the peaks come in reverse order.
    QTest::newRow("three channels") << 3 << QList<int>{30, 20, 10};
    QTest::newRow("four channels, the fourth ignored") << 4 << QList<int>{30, 20, 10};
    QTest::newRow("one channel feeds all three") << 1 << QList<int>{10, 10, 10};
}

void TestNvGuiHistogram::uniformChannelsGiveOneBinEach()
{
    QFETCH(int, channels);
    QFETCH(QList<int>, peaks);
    // An image of 63 pixels. If bytes outside the pixels were counted, a second bin could fill and
    // peakOf() would return -2.
    NvImage image(9, 7, channels, nullptr);
    image.fillColor(10, 20, 30, false);
    if (channels == 4) {
        // The alpha channel would show up in the blue curve if it were read.
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                image.data[y * image.step + x * 4 + 3] = 200;
    }
    NvGuiHistogram histogram;
    histogram.createHistogram(&image);
    QVERIFY(histogram.getBins());
    for (int curve = 0; curve < 3; ++curve) {
        QCOMPARE(peakOf(histogram.getBins(), curve), peaks.at(curve));
        // The full channel counts as 5000 whatever the image size, and 5000 scales to 8517.
        QCOMPARE(histogram.getBins()[curve * BINS + peaks.at(curve)], 8517u);
    }
}

void TestNvGuiHistogram::onlyTheRegionIsCounted()
{
    NvImage image(40, 30, 3, nullptr);
    image.fillColor(0, 0, 0, false);
    // The region has 8 x 6 = 48 of the 1200 pixels. The second fill passes true and changes the
    // region alone, leaving black around it, so an entry in bin 0 would reveal pixels counted from
    // outside.
    image.setQRoi(QRect(10, 5, 8, 6));
    image.fillColor(90, 90, 90, true);
    unsigned int counts[3 * BINS];
    QVERIFY(NvGuiHistogram::countChannels(&image, counts));
    for (int curve = 0; curve < 3; ++curve) {
        // countChannels() delivers counts before the logarithm, so a full bin reads 5000 here and
        // not 8517. The 48 pixels of the region stand for the whole.
        QCOMPARE(counts[curve * BINS + 90], 5000u);
        QCOMPARE(counts[curve * BINS + 0], 0u);
    }
}

void TestNvGuiHistogram::emptyImageKeepsThePreviousBins()
{
    NvGuiHistogram histogram;
    NvImage image(8, 8, 3, nullptr);
    image.fillColor(1, 2, 3, false);
    histogram.createHistogram(&image);
    // A copy, since getBins() points to the widget's own data and comparing that with itself would
    // prove nothing.
    const std::vector<unsigned int> before(histogram.getBins(), histogram.getBins() + 3 * BINS);
    NvImage empty;
    histogram.createHistogram(&empty);
    histogram.createHistogram(nullptr);
    QCOMPARE(std::vector<unsigned int>(histogram.getBins(), histogram.getBins() + 3 * BINS), before);
}

void TestNvGuiHistogram::curvesAreDrawnInTheirColours()
{
    // Channel 2 in bin 0, channel 1 in the middle, channel 0 at the top: red peaks at the left,
    // green in the middle, blue at the right, each touching the top of the frame's inside.
    NvImage image(16, 16, 3, nullptr);
    image.fillColor(255, 128, 0, false);
    NvGuiHistogram histogram;
    histogram.resize(300, 120);
    histogram.createHistogram(&image);
    const QImage shot = histogram.grab().toImage();
    const QRect inside = histogram.contentsRect();
    // Looks along the top row inside the frame, which a curve reaches at its highest value. The
    // colour must match exactly, so blended pixels are not counted.
    auto columnsOf = [&](QColor colour) {
        QList<int> columns;
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (shot.pixelColor(x, inside.top()) == colour)
                columns << x;
        return columns;
    };
    const QList<int> red = columnsOf(Qt::red), green = columnsOf(Qt::green), blue = columnsOf(Qt::blue);
    // Checked before the positions, because first() and last() must not be called on an empty
    // list.
    QVERIFY(!red.isEmpty() && !green.isEmpty() && !blue.isEmpty());
    const int width = inside.width();
    // The peaks have some width, so bands are tested: the first eighth for red, the middle quarter
    // for green and the last eighth for blue.
    QVERIFY2(red.last() < inside.left() + width / 8, qPrintable(QString::number(red.last())));
    QVERIFY(green.first() > inside.left() + width * 3 / 8 && green.last() < inside.left() + width * 5 / 8);
    QVERIFY(blue.first() > inside.left() + width * 7 / 8);
}

void TestNvGuiHistogram::followsTheImageOfThePreviewMode()
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    NvTZSignalCenter* center = NvTZSignalCenter::getInstance();
    auto* current = new NvImage(8, 8, 3, nullptr);
    current->fillColor(40, 40, 40, false);
    // The images are handed to the kernel and not deleted here; the test keeps the pointers to
    // refill them later.
    kernel->setImage(current);
    auto* processed = new NvImage(8, 8, 3, nullptr);
    processed->fillColor(200, 200, 200, false);
    kernel->setImageSegmented(processed);
    // Set before the histogram is created, so the widget starts with the preview off and the
    // current image as its source.
    kernel->previewStyle = PreviewStyle(0);

    NvGuiHistogram histogram;
    // Curve 0 is enough, as these images have the same value in their three channels. The result
    // is -1 while there are no bins.
    auto peak = [&]() { return histogram.getBins() ? peakOf(histogram.getBins(), 0) : -1; };
    Q_EMIT center->signalFrameReadyStop(0);
    QCOMPARE(peak(), -1); // hidden: nothing is computed
    histogram.show();
    QCOMPARE(peak(), 40); // shown: computed at once from the current image

    // A change of style recomputes at once, without waiting for a frame. Styles 1 and 2 both take
    // the processed image. The result is compared straight after the signal, so the slots must run
    // synchronously.
    Q_EMIT center->signalPreviewSettingsChanged(PreviewStyle(1), Qt::red);
    QCOMPARE(peak(), 200);
    Q_EMIT center->signalPreviewSettingsChanged(PreviewStyle(2), Qt::red);
    // Refilling the pixels does not update the histogram by itself; a signal must follow. The 50
    // written here first shows up when the preview is switched off again.
    current->fillColor(50, 50, 50, false);
    Q_EMIT center->signalFrameReadyPlayout(1); // not the source while the preview is on
    QCOMPARE(peak(), 200);
    processed->fillColor(210, 210, 210, false);
    Q_EMIT center->signalProcessedFrameReady(1);
    QCOMPARE(peak(), 210);

    Q_EMIT center->signalPreviewSettingsChanged(PreviewStyle(0), Qt::red);
    QCOMPARE(peak(), 50);
    // While hidden, the widget skips playout frames, so the peak stays at 50 although the image
    // now holds 60.
    histogram.hide();
    current->fillColor(60, 60, 60, false);
    Q_EMIT center->signalFrameReadyPlayout(2);
    QCOMPARE(peak(), 50);
    // New media is followed while the preview is off, shown or not.
    Q_EMIT center->signalMediaLoaded();
    QCOMPARE(peak(), 60);
}

// The widget is shown and grabbed, which takes a full QApplication.
QTEST_MAIN(TestNvGuiHistogram)
#include "tst_NvGuiHistogram.moc"
