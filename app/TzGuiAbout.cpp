/*
 * Sets the about dialog's name and modality, then builds its form.
 */
#include "TzGuiAbout.h"

TzGuiAbout::TzGuiAbout(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    setObjectName(QString::fromLatin1(name));
    setModal(modal);
    setupUi(this);
}
