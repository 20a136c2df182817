/*
 * Builds a parameter panel's widgets in code: a group box holding a three-column grid of colour
 * lines and buttons above a bottom row. setupUi() creates the widgets as children of the form or
 * of its group box, so Qt deletes them with the form and no destructor is needed. It ends with
 * retranslateUi(), which sets only texts and can therefore run again by itself after a language
 * change. Signals and icons are left to the class that uses the form.
 */
#ifndef NVGUICOLORADJUSTDATA_H
#define NVGUICOLORADJUSTDATA_H

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "QtwColorComponentButton.h"
#include "QtwColorLine.h"

// The form of the colour correction panel: the lightness gamma, saturation gamma and colour
// balance lines with their buttons, the eye-dropper and "Reset", in one group box.
class Ui_NvGuiColorAdjustData
{
public:
    // The pointers hold nothing usable until setupUi() has run, so no code may touch them before
    // that.
    QVBoxLayout* panelLayout;
    QGroupBox* theGB;
    QGridLayout* gridLayout;
    QtwColorLine* theCLGamma;
    QToolButton* theTbAutoContrast;
    QtwColorLine* theCLSaturation;
    QToolButton* theTbAutoSaturation;
    QtwColorLine* theCLHueAdjust;
    QtwColorComponentButton* theCCBRightColor;
    QToolButton* theTbAutoWB;
    QHBoxLayout* bottomLayout;
    QToolButton* theTbSrcEye;
    QPushButton* thePbReset;

    // Meant to run once per form: a second call would create a second set of widgets and leave the
    // pointers on that set.
    void setupUi(QWidget* form)
    {
        // A name given to the form earlier is kept; the class name is only the fallback.
        if (form->objectName().isEmpty())
            form->setObjectName(QStringLiteral("NvGuiColorAdjustData"));
        form->resize(230, 242);
        panelLayout = new QVBoxLayout(form);
        // With no margins or spacing the group box fills the form to its edges, so its minimum
        // width of 230 equals the form's starting width.
        panelLayout->setContentsMargins(0, 0, 0, 0);
        panelLayout->setSpacing(0);

        theGB = new QGroupBox(form);
        theGB->setObjectName(QStringLiteral("theGB"));
        theGB->setMinimumWidth(230);
        gridLayout = new QGridLayout(theGB);
        gridLayout->setSpacing(2);
        gridLayout->setContentsMargins(2, 2, 2, 2);

        // The grid has three columns: this line spans the first two and its automatic button takes
        // the third, so that the buttons of the three rows stand in one column.
        theCLGamma = new QtwColorLine(theGB, "theCLGamma");
        // Mid grey puts the marker near the middle of the line: 128 of 255 is about 0.50.
        theCLGamma->slotColor(QColor(128, 128, 128));
        theCLGamma->setRangeEnabled(false);
        theCLGamma->setMaximumHeight(20);
        gridLayout->addWidget(theCLGamma, 0, 0, 1, 2);
        theTbAutoContrast = new QToolButton(theGB);
        theTbAutoContrast->setObjectName(QStringLiteral("theTbAutoContrast"));
        theTbAutoContrast->setFixedSize(25, 25);
        theTbAutoContrast->setIconSize(QSize(16, 16));
        // Checkable, so the button holds an on/off state that can be read later, unlike
        // theTbAutoWB below, which is a plain push button.
        theTbAutoContrast->setCheckable(true);
        gridLayout->addWidget(theTbAutoContrast, 0, 2);

        theCLSaturation = new QtwColorLine(theGB, "theCLSaturation");
        // The component is chosen before the colour. The colour has a maximum of 255 and a minimum
        // of 127, so its HSV saturation is (255 - 127) / 255, about 0.50, which is again mid-line.
        theCLSaturation->slotShowComponent(QtwColorPicker::Saturation);
        theCLSaturation->slotColor(QColor(255, 189, 127));
        theCLSaturation->setRangeEnabled(false);
        theCLSaturation->setMaximumHeight(20);
        gridLayout->addWidget(theCLSaturation, 1, 0, 1, 2);
        theTbAutoSaturation = new QToolButton(theGB);
        theTbAutoSaturation->setObjectName(QStringLiteral("theTbAutoSaturation"));
        theTbAutoSaturation->setMinimumSize(25, 25);
        theTbAutoSaturation->setIconSize(QSize(16, 16));
        theTbAutoSaturation->setCheckable(true);
        gridLayout->addWidget(theTbAutoSaturation, 1, 2);

        theCLHueAdjust = new QtwColorLine(theGB, "theCLHueAdjust");
        theCLHueAdjust->slotShowComponent(QtwColorPicker::MidSaturation);
        theCLHueAdjust->setRangeEnabled(false);
        theCLHueAdjust->setMinimumHeight(20);
        // One column narrower than the two lines above, because the hue button of the right colour
        // sits between this line and its automatic button.
        gridLayout->addWidget(theCLHueAdjust, 2, 0);
        theCCBRightColor = new QtwColorComponentButton(theGB, "theCCBRightColor");
        theCCBRightColor->slotShowComponent(QtwColorComponentButton::Hue);
        theCCBRightColor->setMinimumSize(20, 20);
        theCCBRightColor->setAutoRaise(false);
        gridLayout->addWidget(theCCBRightColor, 2, 1);
        theTbAutoWB = new QToolButton(theGB);
        theTbAutoWB->setObjectName(QStringLiteral("theTbAutoWB"));
        theTbAutoWB->setMinimumSize(25, 25);
        theTbAutoWB->setIconSize(QSize(16, 16));
        theTbAutoWB->setAutoRaise(true);
        gridLayout->addWidget(theTbAutoWB, 2, 2);

        // Created without a parent; addLayout() below hands it to the grid, which then owns it.
        bottomLayout = new QHBoxLayout();
        bottomLayout->setSpacing(2);
        theTbSrcEye = new QToolButton(theGB);
        theTbSrcEye->setObjectName(QStringLiteral("theTbSrcEye"));
        theTbSrcEye->setMaximumSize(28, 28);
        theTbSrcEye->setCheckable(true);
        bottomLayout->addWidget(theTbSrcEye);
        bottomLayout->addStretch();
        thePbReset = new QPushButton(theGB);
        thePbReset->setObjectName(QStringLiteral("thePbReset"));
        thePbReset->setFixedHeight(24);
        // Works on a copy of the button's own font, so that only the point size changes and the
        // family and style stay.
        QFont font = thePbReset->font();
        font.setPointSize(10);
        thePbReset->setFont(font);
        bottomLayout->addWidget(thePbReset);
        gridLayout->addLayout(bottomLayout, 3, 0, 1, 3);

        panelLayout->addWidget(theGB);
        // Has to come last, since it dereferences the widgets created above.
        retranslateUi(form);
    }

    void retranslateUi(QWidget* form)
    {
        // Context and source text together form the lookup key of a translation. A change to
        // either, even to a space, needs the same change in the translation files, or the source
        // text is shown.
        const char* context = "NvGuiColorAdjustData";
        form->setWindowTitle(QCoreApplication::translate(context, "Form2"));
        theGB->setTitle(QString());
        theCLGamma->setToolTip(QCoreApplication::translate(context, "Lightness gamma adjust "));
        theCLGamma->setWhatsThis(QCoreApplication::translate(
            context, "Use to change lightness gamma curve. It changes image brightness and contrast."));
        theTbAutoContrast->setToolTip(QCoreApplication::translate(context, "Auto contrast"));
        theTbAutoContrast->setWhatsThis(QCoreApplication::translate(context, "Sets optimal brightness/contrast range"));
        theTbAutoContrast->setText(QString());
        theCLSaturation->setToolTip(QCoreApplication::translate(context, "Saturation gamma adjust"));
        theCLSaturation->setWhatsThis(
            QCoreApplication::translate(context, "Use to change saturation gamma curve. It changes image saturation."));
        theTbAutoSaturation->setToolTip(QCoreApplication::translate(context, "Auto saturation"));
        theTbAutoSaturation->setWhatsThis(QCoreApplication::translate(context, "Sets optimal saturation range."));
        theTbAutoSaturation->setText(QString());
        theCLHueAdjust->setToolTip(QCoreApplication::translate(context, "Color balance adjust"));
        theCLHueAdjust->setWhatsThis(QCoreApplication::translate(context, "Use to change image color balance."));
        theCCBRightColor->setToolTip(QCoreApplication::translate(context, "Change color hue"));
        theCCBRightColor->setWhatsThis(
            QCoreApplication::translate(context, "Use to change hue of the rihgt color on the color balance slider."));
        theCCBRightColor->setText(QCoreApplication::translate(context, "H"));
        theTbAutoWB->setToolTip(QCoreApplication::translate(context, "Auto white balance"));
        theTbAutoWB->setWhatsThis(QCoreApplication::translate(context, "Find and sets optimal white balance."));
        theTbAutoWB->setText(QString());
        theTbSrcEye->setToolTip(QCoreApplication::translate(context, "Destination colour selector"));
        theTbSrcEye->setWhatsThis(
            QCoreApplication::translate(context, "Use to select destination colour from the image."));
        theTbSrcEye->setText(QString());
        thePbReset->setToolTip(QCoreApplication::translate(context, "Resets values to defaults"));
        thePbReset->setWhatsThis(QCoreApplication::translate(context, "Use to reset all values to their defaults"));
        thePbReset->setText(QCoreApplication::translate(context, "Reset"));
    }
};

namespace Ui {
// Gives the form the Ui:: name that the panel inherits from, which makes the widgets direct
// members of the panel.
class NvGuiColorAdjustData : public Ui_NvGuiColorAdjustData
{
};
} // namespace Ui

#endif
