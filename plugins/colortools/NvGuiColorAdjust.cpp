#include "NvGuiColorAdjust.h"

#include <QMouseEvent>
#include <QSignalBlocker>

#include "NvImage.h"
#include "NvImageFilter.h"
#include "NvPixelCore.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace {
const int kFull = 65535;
const int kNeutralGamma = 32767;

// The pure colour of a pick: its hue at full saturation and value; a grey gives white.
QColor pureColor(const QColor& picked)
{
    const int hue = picked.hsvHue();
    return hue < 0 ? QColor(255, 255, 255) : QColor::fromHsv(hue, 255, 255);
}
} // namespace

NvGuiColorAdjust::NvGuiColorAdjust(NvImageFilter* filter, QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags), kernelData(NvTZKernelData::getInstance()), filter(filter),
      eyeDropper(this, [this] { theTbSrcEye->setChecked(false); })
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setupUi(this);
    theCLHueAdjust->slotShowComponent(QtwColorPicker::MidSaturation);
    // At least the form's 20 x 20, and wide enough for its letter.
    theCCBRightColor->setMinimumSize(theCCBRightColor->minimumSize().expandedTo(theCCBRightColor->minimumSizeHint()));

    connect(theCCBRightColor, &QtwColorComponentButton::signalColorChanged, this,
            &NvGuiColorAdjust::slotRightColorChanged);
    for (QtwColorLine* line : {theCLGamma, theCLSaturation, theCLHueAdjust})
        connect(line, &QtwColorPicker::signalColorChanged, this, &NvGuiColorAdjust::signalColorAdjust);
    connect(theTbAutoContrast, &QToolButton::toggled, this, &NvGuiColorAdjust::signalColorAdjust);
    connect(theTbAutoSaturation, &QToolButton::toggled, this, &NvGuiColorAdjust::signalColorAdjust);
    connect(theTbAutoWB, &QToolButton::clicked, this, &NvGuiColorAdjust::slotWBAdjust);
    connect(thePbReset, &QPushButton::clicked, this, &NvGuiColorAdjust::slotResetAdjust);
    connect(theTbSrcEye, &QToolButton::toggled, this, &NvGuiColorAdjust::slotSourceEyeToggled);
    connect(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalFilterRemoved, this,
            &NvGuiColorAdjust::slotFilterRemoved);

    resetWidgets(true);

    theTbAutoContrast->setIcon(QIcon(QStringLiteral(":/AutoContrast.svg")));
    theTbAutoSaturation->setIcon(QIcon(QStringLiteral(":/AutoSatur.svg")));
    theTbAutoWB->setIcon(QIcon(QStringLiteral(":/AutoWB.svg")));
    theTbSrcEye->setIcon(QIcon(QStringLiteral(":/Eyedrop.svg")));
}

// A panel that goes while picking (its filter removed, the pipe cleared, the program closing)
// must not leave the pipe stopped at a filter that is gone.
NvGuiColorAdjust::~NvGuiColorAdjust()
{
    if (eyeDropper.isOn())
        ColorEyeDropper::releasePipe();
}

void NvGuiColorAdjust::setCanvasView(NvCvEditor* view)
{
    eyeDropper.setCanvasView(view);
}

void NvGuiColorAdjust::resetWidgets(bool emitSignal)
{
    const QtwColor white(0, 0, kFull);
    theCCBRightColor->slotColor(white);
    theCLHueAdjust->slotColor(white);
    theCLHueAdjust->slotStartColor(white);
    theCLHueAdjust->slotRightBoundColor(white);

    QtwColor gamma = theCLGamma->getColor();
    gamma.setValue(kNeutralGamma);
    theCLGamma->slotStartColor(gamma);
    theCLGamma->slotColor(gamma);

    QtwColor saturation = theCLSaturation->getColor();
    saturation.setSaturation(kNeutralGamma);
    theCLSaturation->slotStartColor(saturation);
    theCLSaturation->slotColor(saturation);

    theTbAutoContrast->setChecked(false);
    theTbAutoSaturation->setChecked(false);
    if (emitSignal)
        Q_EMIT signalColorAdjust();
}

void NvGuiColorAdjust::slotResetAdjust()
{
    resetWidgets(true);
}

void NvGuiColorAdjust::slotRightColorChanged(const QtwColor& aColor)
{
    theCLHueAdjust->slotRightBoundColor(aColor);
    QtwColor start = theCLHueAdjust->getStartColor();
    start.setHue(aColor.getHue());
    theCLHueAdjust->slotStartColor(start);
    Q_EMIT signalColorAdjust();
}

// The target is the brightest pixel's chromaticity mirrored through white, so that the filter's
// shift by the target's distance from white takes that cast out.
void NvGuiColorAdjust::slotWBAdjust()
{
    NvImage* current = kernelData->image;
    if (!current || !current->data)
        return;
    NvPixelCore* core = NvPixelCore::getInstance();
    NvImage hls(*current);
    core->swapRB(&hls);
    core->RGBtoHLS(&hls);
    int lowest = 0, highest = 0;
    QPoint lowestPos, highestPos;
    core->findMinMax(&hls, 1, lowest, highest, lowestPos, highestPos);
    // The position counts from the region of interest's origin.
    unsigned char blue = 0, green = 0, red = 0;
    current->getDataAt(highestPos.x() + current->roi.x, highestPos.y() + current->roi.y, blue, green, red, 0);

    unsigned char l = 0, u = 0, v = 0;
    core->calcLUV(red, green, blue, l, u, v);
    // White is (255, 97, 136): mirror through it, clamped rather than wrapped, so that a strong
    // cast never turns into the opposite one.
    const auto mirrored = [](int twiceWhite, int component) {
        return static_cast<unsigned char>(qBound(0, twiceWhite - component, 255));
    };
    unsigned char r = 0, g = 0, b = 0;
    core->calcRGB(l, mirrored(194, u), mirrored(272, v), r, g, b);

    QtwColor target;
    target.setRGB(int(r), int(g), int(b));
    target.setValue(kFull);
    theCLHueAdjust->slotRightBoundColor(target);
    theCLHueAdjust->slotColor(target);
    theCCBRightColor->slotColor(target);
    Q_EMIT signalColorAdjust();
}

void NvGuiColorAdjust::slotSourceEyeToggled(bool aToggled)
{
    if (aToggled) {
        if (!eyeDropper.canvasView()) {
            // Nothing to pick from: the button must not stay on.
            const QSignalBlocker blocker(theTbSrcEye);
            theTbSrcEye->setChecked(false);
            return;
        }
        // Another eye-dropper releases the pipe as it goes off: before the stop, not after.
        eyeDropper.switchOn();
        ColorEyeDropper::stopPipeAt(filter);
        resetWidgets(false);
        return;
    }
    if (!eyeDropper.isOn())
        return;
    ColorEyeDropper::releasePipe();
    eyeDropper.switchOff();
    Q_EMIT signalColorAdjust();
}

void NvGuiColorAdjust::slotFilterRemoved(const NvImageFilter* removed)
{
    if (removed != filter || !eyeDropper.isOn())
        return;
    {
        const QSignalBlocker blocker(theTbSrcEye);
        theTbSrcEye->setChecked(false);
    }
    ColorEyeDropper::releasePipe();
    eyeDropper.switchOff();
}

bool NvGuiColorAdjust::eventFilter(QObject* watched, QEvent* event)
{
    if (!eyeDropper.isViewport(watched))
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove: {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QColor picked = eyeDropper.pick(pos, 2);
        const QColor pure = pureColor(picked);
        if (theTbSrcEye->isChecked()) {
            const QSignalBlocker lineBlocker(theCLHueAdjust);
            const QSignalBlocker buttonBlocker(theCCBRightColor);
            theCLHueAdjust->slotStartColor(picked);
            theCLHueAdjust->slotRightBoundColor(pure);
            theCCBRightColor->slotColor(pure);
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (theTbSrcEye->isChecked())
            theTbSrcEye->setChecked(false);
        return true;
    default:
        return false;
    }
}
