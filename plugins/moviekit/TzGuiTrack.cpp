#include "TzGuiTrack.h"

#include <QEvent>

TzGuiTrack::TzGuiTrack(QWidget* parent, const char* name, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setupUi(this);
    fillMethods();
    setFixedHeight(140);
    connect(theGBCheck, &QGroupBox::toggled, this, &TzGuiTrack::slotUpdateSize);
    connect(theChBTrackOnly, &QCheckBox::toggled, theSBTrackFrames, &QSpinBox::setEnabled);
}

// The items follow the image service's match methods 0, 1, 2; a retranslation rebuilds them.
void TzGuiTrack::fillMethods()
{
    theCBMethod->clear();
    theCBMethod->addItem(tr("Square difference"));
    theCBMethod->addItem(tr("Cross correlation"));
    theCBMethod->addItem(tr("Correlation coefficient"));
    theCBMethod->setCurrentIndex(2);
}

void TzGuiTrack::slotUpdateSize(bool anAdvancedMode)
{
    setFixedHeight(anAdvancedMode ? 270 : 140);
}

void TzGuiTrack::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Q_EMIT signalShow(true);
}

void TzGuiTrack::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    Q_EMIT signalShow(false);
}

void TzGuiTrack::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi(this);
        fillMethods();
    }
    QWidget::changeEvent(event);
}
