#ifndef BASICFILTERPANELS_H
#define BASICFILTERPANELS_H

// The parameter panels: plain widgets carrying their forms. The tools fill them with setupUi,
// connect them and read and set their controls.

#include <QWidget>

#include "ui_TzGuiAdaptTresholdData.h"
#include "ui_TzGuiBlurData.h"
#include "ui_TzGuiChannelSepData.h"
#include "ui_TzGuiDegaussData.h"
#include "ui_TzGuiDilateData.h"
#include "ui_TzGuiDistanceData.h"
#include "ui_TzGuiOpenData.h"

class TzGuiChannelSep : public QWidget, public Ui::TzGuiChannelSepData
{
};

class TzGuiBlur : public QWidget, public Ui::TzGuiBlurData
{
};

class TzGuiAdaptTreshold : public QWidget, public Ui::TzGuiAdaptTresholdData
{
};

class TzGuiOpen : public QWidget, public Ui::TzGuiOpenData
{
};

class TzGuiDilate : public QWidget, public Ui::TzGuiDilateData
{
};

class TzGuiDegauss : public QWidget, public Ui::TzGuiDegaussData
{
};

class TzGuiDistance : public QWidget, public Ui::TzGuiDistanceData
{
};

#endif
