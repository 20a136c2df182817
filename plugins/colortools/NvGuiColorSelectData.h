/*
 * Builds a panel's widgets in code: a row of model buttons, a stack of three pages with range
 * lines, a row of colour groups and two sliders. setupUi() places them with the help of small
 * static functions that each create one kind of widget and leave its text empty. retranslateUi()
 * then fills in the texts and can run again after a language change. Parts of the form start
 * disabled, and the panel's slots enable them. The widgets belong to the form or to a page in it,
 * so Qt deletes them with the form.
 */
#ifndef NVGUICOLORSELECTDATA_H
#define NVGUICOLORSELECTDATA_H

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "QtColorPicker.h"
#include "QtwColorLine.h"

// The form of the colour selector panel: the auto-threshold box and the model buttons, the stack
// of colour-range lines per model, the source, destination and background colours, and the
// opening/closing and smoothing sliders.
class Ui_NvGuiColorSelectData
{
public:
    // None of these pointers is set before setupUi() runs; the labels of the lines are filled in
    // by rangeLine() through a reference.
    QGridLayout* gridLayout;
    QHBoxLayout* modelLayout;
    QCheckBox* theChbAutoThresh;
    QToolButton* theTbGray;
    QToolButton* theTbRGB;
    QToolButton* theTbHSL;
    // Page order is grey, RGB, HSL. The panel uses the ids of its model buttons as indexes into
    // this stack, so pages must not be reordered alone.
    QStackedWidget* theWsPanels;
    QWidget* grayPage;
    QLabel* grayLabel;
    QtwColorLine* theClGray;
    QWidget* rgbPage;
    QLabel* redLabel;
    QtwColorLine* theClR;
    QLabel* greenLabel;
    QtwColorLine* theClG;
    QLabel* blueLabel;
    QtwColorLine* theClB;
    QWidget* hslPage;
    QLabel* lightnessLabel;
    QtwColorLine* theClL;
    QLabel* saturationLabel;
    QtwColorLine* theClS;
    QLabel* hueLabel;
    QtwColorLine* theClH;
    QHBoxLayout* colorsLayout;
    QLabel* sourceCaption;
    QToolButton* theTbSourceEye;
    QtColorPicker* theCpSourceColor;
    QLabel* destCaption;
    QToolButton* theTbDestEye;
    QtColorPicker* theCpDestColor;
    QLabel* bkgrCaption;
    QCheckBox* theChBUseBkgr;
    QtColorPicker* theCpBkgrColor;
    QLabel* openLabel;
    QSlider* theSlOpen;
    QLabel* smoothLabel;
    QSlider* theSlSmooth;

    // To be called once, before the panel connects signals or reads a widget. Values set here
    // therefore reach no slot of the panel.
    void setupUi(QWidget* form)
    {
        // The panel sets its own name before this call, and that name is kept; the literal serves
        // a form without one.
        if (form->objectName().isEmpty())
            form->setObjectName(QStringLiteral("NvGuiColorSelectData"));
        gridLayout = new QGridLayout(form);
        gridLayout->setContentsMargins(2, 2, 2, 2);
        gridLayout->setSpacing(2);
        // A copy of the form's font, used for the captions and slider labels; the form itself
        // keeps its size.
        QFont smallFont = form->font();
        smallFont.setPointSize(10);

        modelLayout = new QHBoxLayout();
        theChbAutoThresh = new QCheckBox(form);
        theChbAutoThresh->setObjectName(QStringLiteral("theChbAutoThresh"));
        modelLayout->addWidget(theChbAutoThresh);
        modelLayout->addStretch();
        // Exactly one model button starts checked, and it matches the first page, which a
        // QStackedWidget shows by default. The buttons exclude one another only once the panel has
        // put them in a QButtonGroup.
        theTbGray = modelButton(form, "theTbGray", true);
        theTbRGB = modelButton(form, "theTbRGB", false);
        theTbHSL = modelButton(form, "theTbHSL", false);
        modelLayout->addWidget(theTbGray);
        modelLayout->addWidget(theTbRGB);
        modelLayout->addWidget(theTbHSL);
        gridLayout->addLayout(modelLayout, 0, 0, 1, 2);

        theWsPanels = new QStackedWidget(form);
        theWsPanels->setObjectName(QStringLiteral("theWsPanels"));
        // Goes together with the disabled state that rangeLine() gives each line; slotAutoThresh()
        // switches both levels.
        theWsPanels->setEnabled(false);
        grayPage = new QWidget(theWsPanels);
        auto* grayGrid = pageGrid(grayPage);
        theClGray =
            rangeLine(grayPage, grayGrid, 0, "theClGray", QtwColorPicker::Value, QColor(255, 255, 255), grayLabel);
        // The stack is as tall as its tallest page, so the empty second row takes up the spare
        // height and keeps the single grey line at the top.
        grayGrid->setRowStretch(1, 1);
        theWsPanels->addWidget(grayPage);
        rgbPage = new QWidget(theWsPanels);
        auto* rgbGrid = pageGrid(rgbPage);
        // Each channel line starts with its own channel at 255 and the others at 0, which puts its
        // marker at the upper end.
        theClR = rangeLine(rgbPage, rgbGrid, 0, "theClR", QtwColorPicker::Red, QColor(255, 0, 0), redLabel);
        theClG = rangeLine(rgbPage, rgbGrid, 1, "theClG", QtwColorPicker::Green, QColor(0, 255, 0), greenLabel);
        theClB = rangeLine(rgbPage, rgbGrid, 2, "theClB", QtwColorPicker::Blue, QColor(0, 0, 255), blueLabel);
        theWsPanels->addWidget(rgbPage);
        hslPage = new QWidget(theWsPanels);
        auto* hslGrid = pageGrid(hslPage);
        theClL = rangeLine(hslPage, hslGrid, 0, "theClL", QtwColorPicker::Value, QColor(255, 255, 255), lightnessLabel);
        // The colour has a maximum of 255 and a minimum of 127, so its saturation is 128 / 255,
        // about one half, and the marker starts mid-line.
        theClS = rangeLine(hslPage, hslGrid, 1, "theClS", QtwColorPicker::Saturation, QColor(255, 173, 127),
                           saturationLabel);
        theClH = rangeLine(hslPage, hslGrid, 2, "theClH", QtwColorPicker::Hue, QColor(0, 145, 255), hueLabel);
        theWsPanels->addWidget(hslPage);
        gridLayout->addWidget(theWsPanels, 1, 0, 1, 2);

        colorsLayout = new QHBoxLayout();
        // Switch and colour button are created first, because colorGroup() only arranges widgets
        // that exist and returns the caption it adds.
        theTbSourceEye = eyeButton(form, "theTbSourceEye");
        theCpSourceColor = colorButton(form, "theCpSourceColor");
        sourceCaption = colorGroup(form, colorsLayout, smallFont, theTbSourceEye, theCpSourceColor);
        theTbDestEye = eyeButton(form, "theTbDestEye");
        theCpDestColor = colorButton(form, "theCpDestColor");
        destCaption = colorGroup(form, colorsLayout, smallFont, theTbDestEye, theCpDestColor);
        // In the background group a check box takes the place that the eye-dropper button has in
        // the other two.
        theChBUseBkgr = new QCheckBox(form);
        theChBUseBkgr->setObjectName(QStringLiteral("theChBUseBkgr"));
        theCpBkgrColor = colorButton(form, "theCpBkgrColor");
        bkgrCaption = colorGroup(form, colorsLayout, smallFont, theChBUseBkgr, theCpBkgrColor);
        // Only the source pair is switched off; the destination and background controls do not
        // depend on the threshold mode.
        theTbSourceEye->setEnabled(false);
        theCpSourceColor->setEnabled(false);
        gridLayout->addLayout(colorsLayout, 2, 0, 1, 2);

        openLabel = new QLabel(form);
        openLabel->setFont(smallFont);
        gridLayout->addWidget(openLabel, 3, 0);
        // The range is symmetric, so the starting value 0 lies in the middle and the slider can go
        // to either side; the smoothing slider below starts at its lower end.
        theSlOpen = slider(form, "theSlOpen", -10, 10);
        gridLayout->addWidget(theSlOpen, 3, 1);
        smoothLabel = new QLabel(form);
        smoothLabel->setFont(smallFont);
        gridLayout->addWidget(smoothLabel, 4, 0);
        theSlSmooth = slider(form, "theSlSmooth", 0, 10);
        gridLayout->addWidget(theSlSmooth, 4, 1);

        // Last, because it writes to every label, button and slider made above.
        retranslateUi(form);
    }

    void retranslateUi(QWidget* form)
    {
        const char* c = "NvGuiColorSelectData";
        // The context is fixed in one place. It is part of the translation key, as is each source
        // text, so renaming it here alone would make the lookups fall back to the source texts.
        const auto tr = [c](const char* text) { return QCoreApplication::translate(c, text); };
        form->setWindowTitle(tr("Form1"));
        theChbAutoThresh->setText(tr("Auto threshold"));
        theChbAutoThresh->setToolTip(tr("Automatic thresholding"));
        theChbAutoThresh->setWhatsThis(tr("Determines optimal threshold values."));
        setTexts(theTbGray, tr("Grayscale thresholding"),
                 tr("Thresholds an image by grayscale (lightness) range only."));
        setTexts(theTbRGB, tr("RGB thresholding"), tr("Thresholds an image by RGB ranges."));
        setTexts(theTbHSL, tr("HSL thresholding"), tr("Thresholds an image by HSL ranges."));
        // A tool button in its default style shows its icon instead of its text, so the dots
        // disappear once the panel sets the icons.
        for (QToolButton* button : {theTbGray, theTbRGB, theTbHSL})
            button->setText(tr("..."));
        grayLabel->setText(tr("L"));
        setTexts(theClGray, tr("Source colour lightness range"),
                 tr("Use to adjust lighness limits for the source colour range."));
        redLabel->setText(tr("R"));
        setTexts(theClR, tr("Source colour red range"),
                 tr("Use to adjust red component limits for the source colour range."));
        greenLabel->setText(tr("G"));
        setTexts(theClG, tr("Source colour green range"),
                 tr("Use to adjust green component limits for the source colour range."));
        blueLabel->setText(tr("B"));
        setTexts(theClB, tr("Source colour blue range"),
                 tr("Use to adjust blue component limits for the source colour range."));
        lightnessLabel->setText(tr("L"));
        setTexts(theClL, tr("Source colour lightness range"),
                 tr("Use to adjust lightness limits for the source colour range."));
        saturationLabel->setText(tr("S"));
        setTexts(theClS, tr("Source colour saturation range"),
                 tr("Use to adjust saturation limits for the source colour range."));
        hueLabel->setText(tr("H"));
        setTexts(theClH, tr("Source colour hue range"), tr("Use to adjust hue limits for the source colour range."));
        sourceCaption->setText(tr("Source color"));
        setTexts(theTbSourceEye, tr("Source colour range selector"),
                 tr("Use to select source colour range from the image."));
        setTexts(theCpSourceColor, tr("Source colour selector"),
                 tr("Use to select single source colour from the colour dialog."));
        destCaption->setText(tr("Dest. color"));
        setTexts(theTbDestEye, tr("Destination colour selector"),
                 tr("Use to select destination colour from the image."));
        setTexts(theCpDestColor, tr("Destination colour selector"),
                 tr("Use to select destination colour from the colour dialog."));
        bkgrCaption->setText(tr("Bkgr. color"));
        setTexts(theChBUseBkgr, tr("Background colour on/off"),
                 tr("Check to fill unselected areas with the background colour."));
        setTexts(theCpBkgrColor, tr("Background colour selector"),
                 tr("Use to select backgroun colour from the colour dialog."));
        openLabel->setText(tr("Open/Close"));
        setTexts(theSlOpen, tr("Open/Close filter"), tr("Applies opening or closing to the selected area."));
        smoothLabel->setText(tr("Smooth"));
        setTexts(theSlSmooth, tr("Smooth filter"), tr("Applies blur to the selected area"));
    }

private:
    // Keeps the short hover text and the longer What's This help of a widget together, so neither
    // is forgotten when a control is added.
    static void setTexts(QWidget* widget, const QString& toolTip, const QString& whatsThis)
    {
        widget->setToolTip(toolTip);
        widget->setWhatsThis(whatsThis);
    }

    // The caller places the button in a layout. The checked state is set before anything is
    // connected, so it triggers no change of model.
    static QToolButton* modelButton(QWidget* form, const char* name, bool checked)
    {
        auto* button = new QToolButton(form);
        button->setObjectName(QLatin1String(name));
        button->setFixedSize(20, 20);
        button->setCheckable(true);
        button->setChecked(checked);
        return button;
    }

    // Passing the page to the constructor installs the grid as that page's layout. Margins are
    // zero so the lines use the full width of the stack.
    static QGridLayout* pageGrid(QWidget* page)
    {
        auto* grid = new QGridLayout(page);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(2);
        return grid;
    }

    // Makes one row, label in column 0 and line in column 1, and returns the line. The label goes
    // out through the reference, so the member passed in is overwritten and retranslateUi() can
    // set its text.
    static QtwColorLine* rangeLine(QWidget* page, QGridLayout* grid, int row, const char* name,
                                   QtwColorPicker::Component component, const QColor& color, QLabel*& label)
    {
        label = new QLabel(page);
        grid->addWidget(label, row, 0);
        auto* line = new QtwColorLine(page, name);
        // The component is chosen before the colour is given, so the line is already showing the
        // right axis when the colour arrives.
        line->slotShowComponent(component);
        line->slotColor(color);
        // Turns on the lower and upper bounds around the marker, which the panel sets and reads as
        // the source range.
        line->setRangeEnabled(true);
        line->setMaximumHeight(16);
        // Disabled one by one, so enabling the stack does not enable the lines; slotAutoThresh()
        // does that for each of them.
        line->setEnabled(false);
        grid->addWidget(line, row, 1);
        return line;
    }

    // Checkable, because the checked state is what marks a running pick: the panel's event filter
    // looks at it to decide which colour a canvas event sets.
    static QToolButton* eyeButton(QWidget* form, const char* name)
    {
        auto* button = new QToolButton(form);
        button->setObjectName(QLatin1String(name));
        button->setFixedSize(28, 28);
        button->setCheckable(true);
        return button;
    }

    // Starts without a palette of its own from here; the panel adds the standard colours in its
    // constructor.
    static QtColorPicker* colorButton(QWidget* form, const char* name)
    {
        auto* button = new QtColorPicker(form, -1, true);
        button->setObjectName(QLatin1String(name));
        button->setFixedSize(20, 20);
        return button;
    }

    // A caption over a switch and a colour button.
    static QLabel* colorGroup(QWidget* form, QHBoxLayout* row, const QFont& font, QWidget* control,
                              QtColorPicker* color)
    {
        // The layouts are created without a parent and handed over by addLayout(), which makes the
        // outer one their owner. The widgets already belong to the form, so they need no new
        // parent.
        auto* group = new QVBoxLayout();
        group->setSpacing(1);
        auto* caption = new QLabel(form);
        caption->setFont(font);
        group->addWidget(caption);
        auto* buttons = new QHBoxLayout();
        buttons->addWidget(control);
        buttons->addWidget(color);
        // The stretch takes the spare width, so the switch and the colour button stay together at
        // the left under their caption.
        buttons->addStretch();
        group->addLayout(buttons);
        row->addLayout(group);
        return caption;
    }

    // No value is set, so the slider keeps QSlider's initial 0. That lies inside both ranges used
    // here, -10 to 10 and 0 to 10; a range without 0 would move it to the nearest end.
    static QSlider* slider(QWidget* form, const char* name, int minimum, int maximum)
    {
        auto* slider = new QSlider(Qt::Horizontal, form);
        slider->setObjectName(QLatin1String(name));
        slider->setRange(minimum, maximum);
        slider->setTickPosition(QSlider::TicksBelow);
        return slider;
    }
};

namespace Ui {
// The name the panel inherits from. The inheritance is public, so code holding the panel can reach
// the widgets directly, and renaming one affects that code too.
class NvGuiColorSelectData : public Ui_NvGuiColorSelectData
{
};
} // namespace Ui

#endif
