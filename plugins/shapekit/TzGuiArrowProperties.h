#ifndef TZGUIARROWPROPERTIES_H
#define TZGUIARROWPROPERTIES_H

#include <QDialog>
#include <QFont>

#include "ui_TzGuiArrowPropertiesData.h"

// The "Label Properties" dialog: the text, the font and what an arrow item shows. It only
// collects them; the arrow tool stores the result.
class TzGuiArrowProperties : public QDialog, public Ui::TzGuiArrowPropertiesData
{
    Q_OBJECT

public:
    TzGuiArrowProperties(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags);

    // Sets the font of the text field and of the dialog's result; the dialog's own font stays.
    void setFont(const QFont& font);

    // The font last given with setFont or chosen with "Font...".
    QFont font;

public Q_SLOTS:
    void slotSelectFont();
};

#endif
