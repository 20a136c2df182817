#ifndef TZGUICALIBRATIONDIALOGS_H
#define TZGUICALIBRATIONDIALOGS_H

#include <QDialog>

#include "ui_TzGuiCalibratorData.h"
#include "ui_TzGuiGridPropertiesData.h"
#include "ui_TzGuiRulerPropertiesData.h"

// Asks for the real length of a drawn calibration line and its unit.
class TzGuiCalibrator : public QDialog, public Ui_TzGuiCalibratorData
{
    Q_OBJECT

public:
    explicit TzGuiCalibrator(QWidget* parent = nullptr);

    // A unit that is not among the items replaces the text of the current one.
    void setUnit(const QString& unit);
    // The length field as a number; a field without one counts as 0.
    double length() const;
};

// The grid size in units per cell.
class TzGuiGridProperties : public QDialog, public Ui_TzGuiGridPropertiesData
{
    Q_OBJECT

public:
    explicit TzGuiGridProperties(QWidget* parent = nullptr);

    // A size that is not among the items replaces the text of the current one.
    void setGridSize(int size);
    int gridSize() const { return theCbGridSize->currentText().toInt(); }
};

// Whether the scale bar draws its unit marks.
class TzGuiRulerProperties : public QDialog, public Ui_TzGuiRulerPropertiesData
{
    Q_OBJECT

public:
    explicit TzGuiRulerProperties(QWidget* parent = nullptr);
};

#endif
