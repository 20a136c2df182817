#ifndef TZGUICALIBRATIONTOOL_H
#define TZGUICALIBRATIONTOOL_H

#include <QWidget>

class QCheckBox;
class QComboBox;
class QToolBar;
class QToolButton;
class QtColorPicker;

// The calibration tool bar's controls: the calibration list, the draw, new, delete and rename
// buttons, the "Grid", "Scale" and "Sight" check boxes and the colour picker. The controls are
// children of the tool bar and added to it in that order; this widget itself stays hidden.
class TzGuiCalibrationTool : public QWidget
{
    Q_OBJECT

public:
    explicit TzGuiCalibrationTool(QToolBar* toolBar);

    QComboBox* theCbCalibrations;
    QToolButton* theTbDrawCalibr;
    QToolButton* theTbNew;
    QToolButton* theTbDelete;
    QToolButton* theTbRename;
    QCheckBox* theChBShowGrid;
    QCheckBox* theChBShowRuler;
    QCheckBox* theChBShowSight;
    QtColorPicker* theCpColor;
};

#endif
