#ifndef NVGUIHISTOGRAM_H
#define NVGUIHISTOGRAM_H

#include <QColor>
#include <QFrame>
#include <memory>

#include "NvTZSignalCenter.h"

class NvImage;

// The "Histogram" dock's widget: red, green and blue histograms of the image the canvas shows
// (the unprocessed current image while the preview is off, the processed frame otherwise), each a
// curve of 256 bins on a logarithmic scale. Only the image's region of interest is counted.
//
// It listens to new media and preview changes for its whole life, and to frames only while it is
// shown, so a hidden dock costs nothing per frame.
//
// GUI thread only.
class NvGuiHistogram : public QFrame
{
    Q_OBJECT

public:
    static const int BIN_COUNT = 256;
    static const int CURVE_COUNT = 3;
    // Each curve's bins sum to this before the logarithm.
    static const int NORMALISED_TOTAL = 5000;

    explicit NvGuiHistogram(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});
    ~NvGuiHistogram() override;

    // 768 raw counts: channel 2, then 1, then 0, 256 each.
    void setBins(unsigned int* counts);
    // The scaled bins; null before the first setBins.
    const unsigned int* getBins() const { return theBins.get(); }
    unsigned int getMaxBin() const { return theMaxBin; }
    void createHistogram(NvImage* image);

    // The normalised counts of the image's region of interest in `counts` (768 entries, channel 2
    // first). A one-channel image feeds all three curves; a channel the image lacks counts as a
    // zero-filled plane. False, and nothing written, when the image has no pixels.
    static bool countChannels(NvImage* image, unsigned int* counts);

public Q_SLOTS:
    void slotMediaLoadedInKernel();
    void slotFrameReadyInKernel(Int64 aFrame);
    void slotProcessedFrameReadyInKernel(Int64 aFrame);
    void slotPreviewSettingsChangedInKernel(PreviewStyle aStyle, const QColor& aColor);
    void slotSetLeftMarkerX(int aX);
    void slotSetRightMarkerX(int aX);
    void slotSetValue(double aVal);

Q_SIGNALS:
    void signalLeftMarkerChangedX(int aX);
    void signalRightMarkerChangedX(int aX);
    void signalToVisible(bool aVisible);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void paletteChange();
    void connectFrameSource();
    void disconnectFrameSource();
    void refreshFromFrameSource();

    QColor theBackgroundColor;
    int theLeftMarkerX;
    int theRightMarkerX;
    std::unique_ptr<unsigned int[]> theBins;
    unsigned int theMaxBin;
    double theValue;
    bool theShowProcessed;
    // Whether the frame signals of the present mode are connected.
    bool frameSourceConnected;
};

#endif
