#ifndef TZGUIABOUT_H
#define TZGUIABOUT_H

#include <QDialog>

#include "ui_TzGuiAboutData.h"

// The about dialog: a picture, the program name with its version and the company name. The main
// window fills the labels.
class TzGuiAbout : public QDialog, public Ui::TzGuiAboutData
{
    Q_OBJECT

public:
    TzGuiAbout(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false, Qt::WindowFlags flags = {});
};

#endif
