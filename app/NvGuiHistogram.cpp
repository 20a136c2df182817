/*
 * Counts the pixel values of the current or the processed image and draws them as three coloured
 * curves. A frame signal leads to createHistogram, where countChannels fills a normalised buffer
 * and setBins turns it into logarithmic bins with their maximum; paintEvent then draws from those
 * stored bins alone. theShowProcessed selects the frame source, and connecting and disconnecting
 * both depend on it, so it must change only while no source is connected.
 */
#include "NvGuiHistogram.h"

#include <QApplication>
#include <QPainter>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>

#include "NvImage.h"
#include "NvTZKernelData.h"

NvGuiHistogram::NvGuiHistogram(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QFrame(parent, flags), theLeftMarkerX(0), theRightMarkerX(0), theMaxBin(0), theValue(0.0),
      theShowProcessed(false), frameSourceConnected(false)
{
    setObjectName(QString::fromLatin1(name));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setMinimumSize(260, 104);
    setMaximumHeight(250);
    setAutoFillBackground(true);
    paletteChange();

    NvTZSignalCenter* center = NvTZSignalCenter::getInstance();
    connect(center, &NvTZSignalCenter::signalPreviewSettingsChanged, this,
            &NvGuiHistogram::slotPreviewSettingsChangedInKernel);
    connect(center, &NvTZSignalCenter::signalMediaLoaded, this, &NvGuiHistogram::slotMediaLoadedInKernel);
}

NvGuiHistogram::~NvGuiHistogram() = default;

bool NvGuiHistogram::countChannels(NvImage* image, unsigned int* counts)
{
    if (!image || !image->data)
        return false;
    const cv::Mat region = image->cvRoiMat();
    if (region.empty())
        return false;
    const float range[] = {0.0f, 256.0f};
    const float* ranges[] = {range};
    const int bins = BIN_COUNT;
    // Makes the curves independent of image size: with 1000 pixels the factor is 5, so a bin of
    // 200 pixels becomes 1000. The cast below truncates each bin, so a sum can fall slightly short
    // of the total.
    const double scale = double(NORMALISED_TOTAL) / double(region.total());
    cv::Mat hist;
    for (int curve = 0; curve < CURVE_COUNT; ++curve) {
        // Curve 0 reads channel 2 and curve 2 reads channel 0, matching the red, green, blue order
        // in paintEvent.
        int channel = CURVE_COUNT - 1 - curve;
        unsigned int* out = counts + curve * BIN_COUNT;
        if (image->channels == 1)
            channel = 0;
        else if (channel >= region.channels()) {
            // A zero-filled plane: every pixel in bin 0.
            std::fill(out, out + BIN_COUNT, 0u);
            out[0] = NORMALISED_TOTAL;
            continue;
        }
        try {
            // The upper bound 256 is exclusive, which gives each byte value its own bin. The final
            // false clears hist on each call, so curves do not add up.
            cv::calcHist(&region, 1, &channel, cv::Mat(), hist, 1, &bins, ranges, true, false);
        } catch (const cv::Exception&) {
            // Earlier curves may already be in counts here, so a caller must not use the buffer
            // after false.
            return false;
        }
        for (int i = 0; i < BIN_COUNT; ++i)
            out[i] = static_cast<unsigned int>(double(hist.at<float>(i)) * scale);
    }
    return true;
}

void NvGuiHistogram::createHistogram(NvImage* image)
{
    unsigned int counts[CURVE_COUNT * BIN_COUNT];
    // On failure the previous bins stay and remain on screen.
    if (countChannels(image, counts))
        setBins(counts);
}

// Copies the scaled values into its own array, so the caller keeps its buffer and may reuse it at
// once.
void NvGuiHistogram::setBins(unsigned int* counts)
{
    if (!theBins)
        theBins.reset(new unsigned int[CURVE_COUNT * BIN_COUNT]);
    theMaxBin = 0;
    for (int i = 0; i < CURVE_COUNT * BIN_COUNT; ++i) {
        // Counts of 0 and 1 both give 0, which also avoids the logarithm of zero. The factor 1000
        // keeps three decimals in an integer: 2 becomes 693 and 5000 becomes 8517.
        const double scaled = counts[i] > 1 ? 1000.0 * std::log(double(counts[i])) : 0.0;
        const double limited = std::min(scaled, double(std::numeric_limits<unsigned int>::max()));
        theBins[i] = static_cast<unsigned int>(limited);
        theMaxBin = std::max(theMaxBin, theBins[i]);
    }
    // Frames may come faster than the screen refreshes: one paint serves several.
    update();
}

void NvGuiHistogram::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (!theBins)
        return;
    const QRect contents = contentsRect();
    const int left = contents.left();
    const int bottom = contents.bottom();
    const double step = double(contents.width()) / BIN_COUNT;
    // Shrinks tall curves to fit but never stretches low ones. With a height of 200 and a maximum
    // of 8517, the highest bin lands on the top row of the contents.
    const double scale =
        theMaxBin == 0 || theMaxBin <= unsigned(contents.height()) ? 1.0 : double(contents.height()) / theMaxBin;
    auto yOf = [&](unsigned int value) { return int(double(bottom + 1) - scale * value); };

    QPainter painter(this);
    const Qt::GlobalColor colours[CURVE_COUNT] = {Qt::red, Qt::green, Qt::blue};
    for (int curve = 0; curve < CURVE_COUNT; ++curve) {
        painter.setPen(QPen(QColor(colours[curve]), 1));
        const unsigned int* bins = theBins.get() + curve * BIN_COUNT;
        int x = left;
        int y = yOf(bins[0]);
        // Spreads 256 bins over the width in whole pixels, carrying the fraction along. With a
        // step of 1.5, bin 1 gets one sloped pixel and leaves 0.5; bin 2 then has 2.0, drawn as
        // one flat pixel and one sloped. With a step below 1, bins are passed over until a full
        // pixel has built up.
        double accumulator = step;
        for (int i = 1; i < BIN_COUNT; ++i) {
            const int flat = int(accumulator) - 1;
            if (flat > 0) {
                painter.drawLine(x, y, x + flat, y);
                x += flat;
                accumulator -= flat;
            }
            if (accumulator >= 1.0) {
                const int d = int(accumulator);
                const int next = yOf(bins[i]);
                painter.drawLine(x, y, x + d, next);
                x += d;
                accumulator -= d;
                y = next;
            }
            accumulator += step;
        }
    }
}

void NvGuiHistogram::paletteChange()
{
    theBackgroundColor = QApplication::palette().color(QPalette::Active, QPalette::Light);
    QPalette own = palette();
    own.setBrush(backgroundRole(), QBrush(theBackgroundColor));
    setPalette(own);
}

void NvGuiHistogram::changeEvent(QEvent* event)
{
    // paletteChange calls setPalette, which sends this widget a PaletteChange event; answering
    // that one as well would re-enter paletteChange.
    if (event->type() == QEvent::ApplicationPaletteChange)
        paletteChange();
    QFrame::changeEvent(event);
}

void NvGuiHistogram::connectFrameSource()
{
    // Qt would accept a second identical connection and then call the slot twice for each signal.
    if (frameSourceConnected)
        return;
    NvTZSignalCenter* center = NvTZSignalCenter::getInstance();
    if (theShowProcessed) {
        connect(center, &NvTZSignalCenter::signalProcessedFrameReady, this,
                &NvGuiHistogram::slotProcessedFrameReadyInKernel);
    } else {
        connect(center, &NvTZSignalCenter::signalFrameReadyPlayout, this, &NvGuiHistogram::slotFrameReadyInKernel);
        connect(center, &NvTZSignalCenter::signalFrameReadyStop, this, &NvGuiHistogram::slotFrameReadyInKernel);
    }
    frameSourceConnected = true;
}

void NvGuiHistogram::disconnectFrameSource()
{
    if (!frameSourceConnected)
        return;
    NvTZSignalCenter* center = NvTZSignalCenter::getInstance();
    // Must still hold the value used when connecting, or the wrong signals are disconnected and
    // the old ones stay live.
    if (theShowProcessed) {
        disconnect(center, &NvTZSignalCenter::signalProcessedFrameReady, this,
                   &NvGuiHistogram::slotProcessedFrameReadyInKernel);
    } else {
        disconnect(center, &NvTZSignalCenter::signalFrameReadyPlayout, this, &NvGuiHistogram::slotFrameReadyInKernel);
        disconnect(center, &NvTZSignalCenter::signalFrameReadyStop, this, &NvGuiHistogram::slotFrameReadyInKernel);
    }
    frameSourceConnected = false;
}

void NvGuiHistogram::refreshFromFrameSource()
{
    // The slots ignore the frame number and read the kernel's present image, so 0 serves as well
    // as any other.
    if (theShowProcessed)
        slotProcessedFrameReadyInKernel(0);
    else
        slotFrameReadyInKernel(0);
}

void NvGuiHistogram::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    connectFrameSource();
    // Frames that passed while the widget was hidden were not counted, so the curves are brought
    // up to date at once.
    refreshFromFrameSource();
    Q_EMIT signalToVisible(true);
}

void NvGuiHistogram::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    Q_EMIT signalToVisible(false);
    disconnectFrameSource();
}

void NvGuiHistogram::slotPreviewSettingsChangedInKernel(PreviewStyle aStyle, const QColor&)
{
    // One subscription at a time, so that each frame is counted once.
    disconnectFrameSource();
    // Set between disconnecting and connecting, as both read it. A hidden widget only records the
    // mode; showEvent connects later.
    theShowProcessed = aStyle != 0;
    if (!isVisible())
        return;
    connectFrameSource();
    refreshFromFrameSource();
}

void NvGuiHistogram::slotMediaLoadedInKernel()
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    // This slot stays connected while hidden. With a preview on, the raw image is not what the
    // curves should show, so the old ones stay until a processed frame is counted.
    if (kernel->previewStyle == 0)
        createHistogram(kernel->image);
}

void NvGuiHistogram::slotFrameReadyInKernel(Int64)
{
    createHistogram(NvTZKernelData::getInstance()->image);
}

void NvGuiHistogram::slotProcessedFrameReadyInKernel(Int64)
{
    NvImage* processed = NvTZKernelData::getInstance()->imageSegmented;
    if (processed && processed->data)
        createHistogram(processed);
}

void NvGuiHistogram::slotSetLeftMarkerX(int aX)
{
    theLeftMarkerX = aX;
    update();
}

void NvGuiHistogram::slotSetRightMarkerX(int aX)
{
    theRightMarkerX = aX;
    update();
}

void NvGuiHistogram::slotSetValue(double aVal)
{
    theValue = aVal;
}
