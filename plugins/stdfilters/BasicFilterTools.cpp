/*
 * Binds seven image filters to their parameter panels. Each tool's constructor hands the base
 * class a filter type, texts, an icon and a parameter list, and its two factory methods create the
 * filter and the panel. A user's change on a panel calls the host's slotGuiControlsChanged;
 * readPanel copies the controls into the values by parameter name, and showValues copies the
 * values back to the controls by position. These positions follow the order of the constructor's
 * list, so reordering it means changing showValues as well. showValues blocks signals, so that
 * showing stored values does not look like a user's change.
 */
#include "BasicFilterTools.h"

#include <QSignalBlocker>

#include <cmath>
#include <limits>

#include "BasicFilterPanels.h"
#include "BasicFilters.h"
#include "NvKernelObjectDataDescr.h"
#include "TzGuiImageFilter.h"
#include "TzImageFilterDegauss.h"
#include "TzImageFilterDistance.h"

namespace {
// Channel codes of the radio buttons: also their ids in the button group.
enum Channel { RED = 1, GREEN = 2, BLUE = 3, HUE = 4, LIGHTNESS = 5, SATURATION = 6 };
// Ids of the deconvolution methods and of the separator's output types.
enum Method { FFT = 0, LUCY_RICHARDSON = 1 };
// These numbers are both stored in "Type" and used as button ids;
// TzFilterManipDistance::showValues relies on them being exactly 0 and 1.
enum Output { FILLED = 0, BORDERS = 1 };

// Parameters count from 1 here: position 1 is the first entry of the tool's parameter list.
QVariant valueAt(const NvParamKeyframeVector& values, int position)
{
    return TzImageFilterBase::parameter(values, position);
}

// Drops the fraction and limits the result to the int range, since converting a NaN or an
// out-of-range double to int is undefined in C++. 128.7 gives 128, 3e9 gives 2147483647 and NaN
// gives 0.
int truncatedToInt(double value)
{
    if (std::isnan(value))
        return 0;
    const double limit = double(std::numeric_limits<int>::max());
    return int(qBound(-limit, value, limit));
}

void connectSlider(QSlider* slider, TzGuiImageFilter* host)
{
    // valueChanged also fires when code sets the slider, not just when the user moves it;
    // showSlider exists for that reason.
    QObject::connect(slider, &QSlider::valueChanged, host, &TzGuiImageFilter::slotGuiControlsChanged);
}

void connectCheckBox(QCheckBox* box, TzGuiImageFilter* host)
{
    QObject::connect(box, &QCheckBox::toggled, host, &TzGuiImageFilter::slotGuiControlsChanged);
}

// Moves the slider without valueChanged, so the host's slot does not run while stored values are
// being shown. Qt limits the value to the slider's range, so a stored value beyond it appears at
// the nearest end.
void showSlider(QSlider* slider, int value)
{
    const QSignalBlocker blocker(slider);
    slider->setValue(value);
}

// Like showSlider: toggled would otherwise fire whenever the stored state differs from the shown
// one.
void showCheckBox(QCheckBox* box, bool on)
{
    const QSignalBlocker blocker(box);
    box->setChecked(on);
}

// Shared by the open/close and the dilate/erode tools, so both keep their single value under the
// name "Dilate" at position 1.
TzFilterParam morphologyParam()
{
    return {"Dilate", QMetaType::Int, ParamDescr::KF_INTERPOLATED, QVariant(0)};
}
} // namespace

// --- Channel separation

TzFilterManipSep::TzFilterManipSep(QObject* parent)
    : TzFilterToolBase({TzImageFilterSep::TYPE,
                        "TzFilterManipSep",
                        QT_TRANSLATE_NOOP("TzFilterManipSep", "Channel selection"),
                        QT_TRANSLATE_NOOP("TzFilterManipSep", "Channel separation"),
                        ":/Icon_ChanSep.svg",
                        {{"Channel", QMetaType::Int, ParamDescr::KF_STEP, QVariant(int(LIGHTNESS))},
                         {"Invert", QMetaType::Bool, ParamDescr::KF_STEP, QVariant(false)}},
                        false},
                       parent)
{
}

NvImageFilter* TzFilterManipSep::createFilterInstance(int index)
{
    return new TzImageFilterSep(index);
}

QWidget* TzFilterManipSep::createFilterGuiInstance(TzGuiImageFilter* host)
{
    auto* panel = new TzGuiChannelSep;
    panel->setupUi(panel);
    // The ids equal the stored "Channel" codes, so readPanel can store checkedId directly and
    // showValues can find the button by its code. Ids that Qt assigns by itself are negative and
    // would break both.
    panel->theBGChannels->setId(panel->theRBRed, RED);
    panel->theBGChannels->setId(panel->theRBGreen, GREEN);
    panel->theBGChannels->setId(panel->theRBBlue, BLUE);
    panel->theBGChannels->setId(panel->theRBHue, HUE);
    panel->theBGChannels->setId(panel->theRBLightness, LIGHTNESS);
    panel->theBGChannels->setId(panel->theRBSaturation, SATURATION);
    connect(panel->theBGChannels, &QButtonGroup::idClicked, host, &TzGuiImageFilter::slotGuiControlsChanged);
    connectCheckBox(panel->theChBInvert, host);
    return panel;
}

void TzFilterManipSep::readPanel(QWidget* widget, const NvKernelObjectDataDescr* descr, NvParamKeyframeVector& values)
{
    // The cast is unchecked: the widget must be the panel that this tool's createFilterGuiInstance
    // made. The same holds for the other tools.
    auto* panel = static_cast<TzGuiChannelSep*>(widget);
    // checkedId is -1 while no button is checked, which is stored as 0; a checked lightness button
    // stores 5.
    descr->setValue(values, QStringLiteral("Channel"), QVariant(qMax(0, panel->theBGChannels->checkedId())));
    descr->setValue(values, QStringLiteral("Invert"), QVariant(panel->theChBInvert->isChecked()));
}

void TzFilterManipSep::showValues(QWidget* widget, const NvParamKeyframeVector& values)
{
    auto* panel = static_cast<TzGuiChannelSep*>(widget);
    {
        const QSignalBlocker blocker(panel->theBGChannels);
        // A code without a button, such as 0 or 7, yields null and leaves the current selection as
        // it is.
        if (QAbstractButton* button = panel->theBGChannels->button(valueAt(values, 1).toInt()))
            button->setChecked(true);
    }
    showCheckBox(panel->theChBInvert, valueAt(values, 2).toBool());
}

// --- Blur and enhance

TzFilterManipBlur::TzFilterManipBlur(QObject* parent)
    : TzFilterToolBase({TzImageFilterBlur::TYPE,
                        "TzFilterManipBlur",
                        QT_TRANSLATE_NOOP("TzFilterManipBlur", "Blur"),
                        QT_TRANSLATE_NOOP("TzFilterManipBlur", "Blur + Enhance"),
                        ":/Icon_Blur.svg",
                        {{"Enhance", QMetaType::Bool, ParamDescr::KF_STEP, QVariant(false)},
                         {"Blur", QMetaType::Int, ParamDescr::KF_INTERPOLATED, QVariant(1)}},
                        true},
                       parent)
{
}

NvImageFilter* TzFilterManipBlur::createFilterInstance(int index)
{
    return new TzImageFilterBlur(index);
}

QWidget* TzFilterManipBlur::createFilterGuiInstance(TzGuiImageFilter* host)
{
    auto* panel = new TzGuiBlur;
    panel->setupUi(panel);
    connectSlider(panel->theSlBlur, host);
    connectCheckBox(panel->theChbMaxFilter, host);
    return panel;
}

void TzFilterManipBlur::readPanel(QWidget* widget, const NvKernelObjectDataDescr* descr, NvParamKeyframeVector& values)
{
    auto* panel = static_cast<TzGuiBlur*>(widget);
    // Values are written by name, so the order of these two calls need not match the parameter
    // list.
    descr->setValue(values, QStringLiteral("Blur"), QVariant(panel->theSlBlur->value()));
    descr->setValue(values, QStringLiteral("Enhance"), QVariant(panel->theChbMaxFilter->isChecked()));
}

void TzFilterManipBlur::showValues(QWidget* widget, const NvParamKeyframeVector& values)
{
    auto* panel = static_cast<TzGuiBlur*>(widget);
    // "Blur" is the second entry of the parameter list and "Enhance" the first, hence positions 2
    // and 1.
    showSlider(panel->theSlBlur, valueAt(values, 2).toInt());
    showCheckBox(panel->theChbMaxFilter, valueAt(values, 1).toBool());
}

// --- Adaptive threshold

TzFilterManipAdaptTresh::TzFilterManipAdaptTresh(QObject* parent)
    : TzFilterToolBase({TzImageFilterAdaptTresh::TYPE,
                        "TzFilterManipAdaptTresh",
                        QT_TRANSLATE_NOOP("TzFilterManipAdaptTresh", "Adapt. threshold"),
                        QT_TRANSLATE_NOOP("TzFilterManipAdaptTresh", "Adaptive Thresholding"),
                        ":/Icon_AdaptThresh.svg",
                        {{"Size", QMetaType::Int, ParamDescr::KF_INTERPOLATED, QVariant(5)},
                         {"Min", QMetaType::Double, ParamDescr::KF_INTERPOLATED, QVariant(12.8)}},
                        true},
                       parent)
{
}

NvImageFilter* TzFilterManipAdaptTresh::createFilterInstance(int index)
{
    return new TzImageFilterAdaptTresh(index);
}

QWidget* TzFilterManipAdaptTresh::createFilterGuiInstance(TzGuiImageFilter* host)
{
    auto* panel = new TzGuiAdaptTreshold;
    panel->setupUi(panel);
    connectSlider(panel->theSlSize, host);
    connectSlider(panel->theSlMin, host);
    return panel;
}

// The size slider counts half the block ("Size" = 2 x slider + 1), the min slider tenths of "Min".
void TzFilterManipAdaptTresh::readPanel(QWidget* widget, const NvKernelObjectDataDescr* descr,
                                        NvParamKeyframeVector& values)
{
    auto* panel = static_cast<TzGuiAdaptTreshold*>(widget);
    // The formula gives only odd sizes: slider 2 stores the default 5, slider 3 stores 7.
    descr->setValue(values, QStringLiteral("Size"), QVariant(2 * panel->theSlSize->value() + 1));
    // Dividing by 10.0 rather than 10 keeps the tenths: slider 128 stores 12.8.
    descr->setValue(values, QStringLiteral("Min"), QVariant(panel->theSlMin->value() / 10.0));
}

void TzFilterManipAdaptTresh::showValues(QWidget* widget, const NvParamKeyframeVector& values)
{
    auto* panel = static_cast<TzGuiAdaptTreshold*>(widget);
    // Inverse of readPanel: 5 shows as 2. An even size, which interpolation may produce, rounds
    // down, so 6 also shows as 2 and would be read back as 5. The 64-bit subtraction keeps the
    // smallest int from overflowing.
    showSlider(panel->theSlSize, int((qint64(valueAt(values, 1).toInt()) - 1) / 2));
    // 12.8 shows as 128; finer fractions are cut off, so 12.87 shows as 128 too. truncatedToInt
    // also covers values too large for an int.
    showSlider(panel->theSlMin, truncatedToInt(valueAt(values, 2).toDouble() * 10.0));
}

// --- Open/close

TzFilterManipOpen::TzFilterManipOpen(QObject* parent)
    : TzFilterToolBase({TzImageFilterOpen::TYPE,
                        "TzFilterManipOpen",
                        QT_TRANSLATE_NOOP("TzFilterManipOpen", "Open/Close"),
                        QT_TRANSLATE_NOOP("TzFilterManipOpen", "Opening and Closing"),
                        ":/Icon_Open.svg",
                        {morphologyParam()},
                        true},
                       parent)
{
}

NvImageFilter* TzFilterManipOpen::createFilterInstance(int index)
{
    return new TzImageFilterOpen(index);
}

QWidget* TzFilterManipOpen::createFilterGuiInstance(TzGuiImageFilter* host)
{
    auto* panel = new TzGuiOpen;
    panel->setupUi(panel);
    connectSlider(panel->theSlOpen, host);
    return panel;
}

void TzFilterManipOpen::readPanel(QWidget* widget, const NvKernelObjectDataDescr* descr, NvParamKeyframeVector& values)
{
    // The slider's value is stored unscaled, so showValues can pass it straight back.
    descr->setValue(values, QStringLiteral("Dilate"), QVariant(static_cast<TzGuiOpen*>(widget)->theSlOpen->value()));
}

void TzFilterManipOpen::showValues(QWidget* widget, const NvParamKeyframeVector& values)
{
    showSlider(static_cast<TzGuiOpen*>(widget)->theSlOpen, valueAt(values, 1).toInt());
}

// --- Dilate/erode

TzFilterManipDilate::TzFilterManipDilate(QObject* parent)
    : TzFilterToolBase({TzImageFilterDilate::TYPE,
                        "TzFilterManipDilate",
                        QT_TRANSLATE_NOOP("TzFilterManipDilate", "Dilate/Erode"),
                        QT_TRANSLATE_NOOP("TzFilterManipDilate", "Dilation and Erosion"),
                        ":/Icon_Dilate.svg",
                        {morphologyParam()},
                        true},
                       parent)
{
}

NvImageFilter* TzFilterManipDilate::createFilterInstance(int index)
{
    return new TzImageFilterDilate(index);
}

QWidget* TzFilterManipDilate::createFilterGuiInstance(TzGuiImageFilter* host)
{
    auto* panel = new TzGuiDilate;
    panel->setupUi(panel);
    connectSlider(panel->theSlDilate, host);
    return panel;
}

void TzFilterManipDilate::readPanel(QWidget* widget, const NvKernelObjectDataDescr* descr,
                                    NvParamKeyframeVector& values)
{
    // The name has to match the one in morphologyParam, where the parameter is declared.
    descr->setValue(values, QStringLiteral("Dilate"),
                    QVariant(static_cast<TzGuiDilate*>(widget)->theSlDilate->value()));
}

void TzFilterManipDilate::showValues(QWidget* widget, const NvParamKeyframeVector& values)
{
    showSlider(static_cast<TzGuiDilate*>(widget)->theSlDilate, valueAt(values, 1).toInt());
}

// --- Deconvolution

TzFilterManipDegauss::TzFilterManipDegauss(QObject* parent)
    : TzFilterToolBase({TzImageFilterDegauss::TYPE,
                        "TzFilterManipDegauss",
                        QT_TRANSLATE_NOOP("TzFilterManipDegauss", "Deconvolution"),
                        QT_TRANSLATE_NOOP("TzFilterManipDegauss", "Deconvolution"),
                        ":/Icon_Degauss.svg",
                        {{"Threshold", QMetaType::Int, ParamDescr::KF_INTERPOLATED, QVariant(2)},
                         {"Method", QMetaType::Int, ParamDescr::KF_STEP, QVariant(1)}},
                        true},
                       parent)
{
}

NvImageFilter* TzFilterManipDegauss::createFilterInstance(int index)
{
    return new TzImageFilterDegauss(index);
}

QWidget* TzFilterManipDegauss::createFilterGuiInstance(TzGuiImageFilter* host)
{
    auto* panel = new TzGuiDegauss;
    panel->setupUi(panel);
    // The ids are the stored "Method" values; the default of 1 in the constructor therefore
    // selects the Lucy-Richardson button.
    panel->theBGMethods->setId(panel->theRBMethodFFT, FFT);
    panel->theBGMethods->setId(panel->theRBMethodLR, LUCY_RICHARDSON);
    connectSlider(panel->theSlThresh, host);
    connect(panel->theBGMethods, &QButtonGroup::idClicked, host, &TzGuiImageFilter::slotGuiControlsChanged);
    return panel;
}

void TzFilterManipDegauss::readPanel(QWidget* widget, const NvKernelObjectDataDescr* descr,
                                     NvParamKeyframeVector& values)
{
    auto* panel = static_cast<TzGuiDegauss*>(widget);
    // "Method" is written only if storing "Threshold" succeeded; otherwise it keeps its old value.
    // If the FFT button is not checked, Lucy-Richardson is stored, even with no selection at all.
    if (descr->setValue(values, QStringLiteral("Threshold"), QVariant(panel->theSlThresh->value())))
        descr->setValue(values, QStringLiteral("Method"),
                        QVariant(int(panel->theRBMethodFFT->isChecked() ? FFT : LUCY_RICHARDSON)));
}

void TzFilterManipDegauss::showValues(QWidget* widget, const NvParamKeyframeVector& values)
{
    auto* panel = static_cast<TzGuiDegauss*>(widget);
    showSlider(panel->theSlThresh, valueAt(values, 1).toInt());
    // This blocker lasts to the end of the method; the slider above has its own inside showSlider.
    // An unknown method leaves the selection unchanged.
    const QSignalBlocker blocker(panel->theBGMethods);
    if (QAbstractButton* button = panel->theBGMethods->button(valueAt(values, 2).toInt()))
        button->setChecked(true);
}

// --- Object separation

TzFilterManipDistance::TzFilterManipDistance(QObject* parent)
    : TzFilterToolBase({TzImageFilterDistance::TYPE,
                        "TzFilterManipDistance",
                        QT_TRANSLATE_NOOP("TzFilterManipDistance", "Object separator"),
                        QT_TRANSLATE_NOOP("TzFilterManipDistance", "Object separation"),
                        ":/Icon_Distance.svg",
                        {{"Type", QMetaType::Int, ParamDescr::KF_STEP, QVariant(0)},
                         {"Det", QMetaType::Int, ParamDescr::KF_INTERPOLATED, QVariant(10)}},
                        true},
                       parent)
{
}

NvImageFilter* TzFilterManipDistance::createFilterInstance(int index)
{
    return new TzImageFilterDistance(index);
}

QWidget* TzFilterManipDistance::createFilterGuiInstance(TzGuiImageFilter* host)
{
    auto* panel = new TzGuiDistance;
    panel->setupUi(panel);
    panel->theBGTypes->setId(panel->theRbFilled, FILLED);
    panel->theBGTypes->setId(panel->theRbBorders, BORDERS);
    // Gives the panel a selection from the start, matching the default "Type" of 0. idClicked
    // reports only clicks, so this does not call the host.
    panel->theRbFilled->setChecked(true);
    connect(panel->theBGTypes, &QButtonGroup::idClicked, host, &TzGuiImageFilter::slotGuiControlsChanged);
    connectSlider(panel->theSlDetails, host);
    return panel;
}

void TzFilterManipDistance::readPanel(QWidget* widget, const NvKernelObjectDataDescr* descr,
                                      NvParamKeyframeVector& values)
{
    auto* panel = static_cast<TzGuiDistance*>(widget);
    // Borders must be checked to store 1; any other state stores 0.
    descr->setValue(values, QStringLiteral("Type"), QVariant(int(panel->theRbBorders->isChecked() ? BORDERS : FILLED)));
    descr->setValue(values, QStringLiteral("Det"), QVariant(panel->theSlDetails->value()));
}

// Any "Type" but 0 separates into borders; its lowest bit picks the button.
void TzFilterManipDistance::showValues(QWidget* widget, const NvParamKeyframeVector& values)
{
    auto* panel = static_cast<TzGuiDistance*>(widget);
    {
        const QSignalBlocker blocker(panel->theBGTypes);
        // The mask leaves 0 or 1 even for negative values, and both ids were assigned when the
        // panel was created, so button() finds one and needs no null test. A stored 1 or 3 checks
        // the borders button.
        panel->theBGTypes->button(valueAt(values, 1).toInt() & 1)->setChecked(true);
    }
    // The braces above end the group's blocker before this call; showSlider blocks the slider
    // itself.
    showSlider(panel->theSlDetails, valueAt(values, 2).toInt());
}
