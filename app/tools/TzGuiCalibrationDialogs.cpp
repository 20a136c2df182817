/*
 * Sets up three small dialogs from their generated forms and joins their OK and Cancel buttons to
 * accept() and reject(). The values live in the form's widgets, which the setters fill and the
 * getters parse.
 */
#include "TzGuiCalibrationDialogs.h"

#include <QDoubleValidator>

namespace {
// The whole text must match, case included. With items 10 and 20 and 10 current, 20 selects the
// second item, while 15 overwrites the 10, which is then gone from the list.
void showOrReplace(QComboBox* list, const QString& text)
{
    const int index = list->findText(text);
    if (index >= 0)
        list->setCurrentIndex(index);
    else
        list->setItemText(list->currentIndex(), text);
}
} // namespace

TzGuiCalibrator::TzGuiCalibrator(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
    // The line edit is the validator's parent and deletes it. Standard notation refuses exponents
    // such as 1e5.
    auto* validator = new QDoubleValidator(0.0, 1000000.0, 2, theLeLength);
    validator->setNotation(QDoubleValidator::StandardNotation);
    // The preset is written with a point, whatever the user's locale.
    validator->setLocale(QLocale::c());
    theLeLength->setValidator(validator);
    connect(thePbOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(thePbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TzGuiCalibrator::setUnit(const QString& unit)
{
    showOrReplace(theCbUnit, unit);
}

double TzGuiCalibrator::length() const
{
    bool ok = false;
    // Parsed in the validator's locale, so 12.5 reads the same under any user locale.
    const double value = QLocale::c().toDouble(theLeLength->text(), &ok);
    return ok ? value : 0.0;
}

TzGuiGridProperties::TzGuiGridProperties(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
    connect(thePbOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(thePbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TzGuiGridProperties::setGridSize(int size)
{
    showOrReplace(theCbGridSize, QString::number(size));
}

TzGuiRulerProperties::TzGuiRulerProperties(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
    connect(thePbOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(thePbCancel, &QPushButton::clicked, this, &QDialog::reject);
}
