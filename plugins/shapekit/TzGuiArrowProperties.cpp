/*
 * Fills the label dialog from its form and keeps the font of the text field and the dialog's
 * result the same.
 */
#include "TzGuiArrowProperties.h"

#include <QFontDialog>

TzGuiArrowProperties::TzGuiArrowProperties(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags), font(QStringLiteral("MS Shell Dlg"), 8)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
    setupUi(this);
    buttonGroupLayout->setAlignment(gridLayout1, Qt::AlignTop);
    connect(thePbFont, &QPushButton::clicked, this, &TzGuiArrowProperties::slotSelectFont);
}

void TzGuiArrowProperties::setFont(const QFont& newFont)
{
    theTeLabelText->setFont(newFont);
    font = newFont;
}

void TzGuiArrowProperties::slotSelectFont()
{
    bool ok = false;
    // The picker opens on the current font; cancelling leaves ok false, so neither field nor
    // result changes.
    const QFont chosen = QFontDialog::getFont(&ok, font, this);
    if (ok)
        setFont(chosen);
}
