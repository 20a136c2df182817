/*
 * Builds the controls of the calibration tool bar, all in the constructor. It connects no signals;
 * the behaviour has to be added through the public pointers. Two helpers give the buttons their
 * common size and an optional picture for the disabled state. The controls are owned by the tool
 * bar and not by this widget, so the pointers must not be used once the bar has deleted them.
 */
#include "TzGuiCalibrationTool.h"

#include <QCheckBox>
#include <QComboBox>
#include <QToolBar>
#include <QToolButton>

#include "QtColorPicker.h"

namespace {
QIcon icon(const QString& normal, const QString& disabled = QString())
{
    QIcon result(normal);
    // Without a disabled picture Qt derives a greyed one from the normal picture.
    if (!disabled.isEmpty())
        result.addFile(disabled, QSize(), QIcon::Disabled);
    return result;
}

QToolButton* toolButton(QToolBar* bar, const char* name, const QIcon& icon)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(35, 35);
    button->setIconSize(QSize(32, 32));
    button->setIcon(icon);
    return button;
}
} // namespace

TzGuiCalibrationTool::TzGuiCalibrationTool(QToolBar* toolBar) : QWidget(toolBar)
{
    setObjectName(QStringLiteral("TzGuiCalibrationTool"));
    hide();
    theCbCalibrations = new QComboBox(toolBar);
    theCbCalibrations->setObjectName(QStringLiteral("theCbCalibrations"));
    theCbCalibrations->setMinimumWidth(119);
    theCbCalibrations->setEditable(false);
    theCbCalibrations->setInsertPolicy(QComboBox::InsertAtCurrent);
    // This covers text entered by the user; addItem() and insertItem() still accept a name twice,
    // so code that fills the list has to check for itself.
    theCbCalibrations->setDuplicatesEnabled(false);

    theTbDrawCalibr = toolButton(toolBar, "theTbDrawCalibr", icon(":/Cal.svg", ":/Cal_d.svg"));
    theTbDrawCalibr->setCheckable(true);
    theTbNew = toolButton(toolBar, "theTbNew", icon(":/New calibration.svg"));
    theTbDelete = toolButton(toolBar, "theTbDelete", icon(":/Delete calibration.svg", ":/Delete calibration_d.svg"));
    theTbRename = toolButton(toolBar, "theTbRename", icon(":/Rename calibration.svg", ":/Rename calibration_d.svg"));

    theChBShowGrid = new QCheckBox(QStringLiteral("Grid"), toolBar);
    theChBShowGrid->setObjectName(QStringLiteral("theChBShowGrid"));
    theChBShowRuler = new QCheckBox(QStringLiteral("Scale"), toolBar);
    theChBShowRuler->setObjectName(QStringLiteral("theChBShowRuler"));
    theChBShowSight = new QCheckBox(QStringLiteral("Sight"), toolBar);
    theChBShowSight->setObjectName(QStringLiteral("theChBShowSight"));

    theCpColor = new QtColorPicker(toolBar, -1, true);
    theCpColor->setStandardColors();
    theCpColor->setObjectName(QStringLiteral("theCpColor"));
    theCpColor->setFixedSize(30, 30);

    // The order of this list is the order on the bar. QToolBar wraps an added widget in an action,
    // and hiding a control later goes through that action, not through the widget's own
    // setVisible().
    for (QWidget* control :
         std::initializer_list<QWidget*>{theCbCalibrations, theTbDrawCalibr, theTbNew, theTbDelete, theTbRename,
                                         theChBShowGrid, theChBShowRuler, theChBShowSight, theCpColor})
        toolBar->addWidget(control);
}
