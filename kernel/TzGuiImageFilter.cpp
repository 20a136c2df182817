/*
 * Drives one filter's settings page, with the shared switches above a parameter widget that is put
 * in once. Changes go to the filter tool together with the page's index, and are dropped when no
 * tool is set or it has been deleted. Kernel signals act the other way: playout start disables the
 * page of an animated filter, a stopped frame enables it again, and newly loaded media decides
 * whether animation is offered. These connections are made in setFilterManipulator.
 */
#include "TzGuiImageFilter.h"

#include <QEvent>

#include "NvFilterManipulator.h"
#include "NvTZKernelData.h"

namespace {
// Both ends count: codes 50 and 99 enable the animation group, 49 and 100 leave it disabled.
bool isMovie(int formatCode)
{
    return formatCode >= 50 && formatCode <= 99;
}
} // namespace

TzGuiImageFilter::TzGuiImageFilter(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags), childGui(nullptr), manipulator(nullptr), index(-1)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setupUi(this);
    // The animation group is 50 high at most, unless the font makes its controls need more.
    theGrBoxAnimation->setMaximumHeight(
        qMax(theGrBoxAnimation->maximumHeight(), theGrBoxAnimation->minimumSizeHint().height()));
    resize(QSize(230, 188).expandedTo(minimumSizeHint()));
    enableAnimationForMovies();
}

void TzGuiImageFilter::enableAnimationForMovies()
{
    theGrBoxAnimation->setEnabled(isMovie(NvTZKernelData::getInstance()->mediaInfo.formatCode));
}

void TzGuiImageFilter::setChildGui(QWidget* child)
{
    if (childGui || !child)
        return;
    childGui = child;
    // The child takes row 1 across three columns; the page is then resized to at least 288 by 188.
    gridLayout->addWidget(child, 1, 0, 1, 3);
    resize(QSize(288, 188).expandedTo(minimumSizeHint()));
}

void TzGuiImageFilter::setFilterManipulator(NvFilterManipulator* tool, int index)
{
    // While a tool is set, a further call stops here; connecting again would run each slot twice
    // per signal.
    if (manipulator || !tool)
        return;
    manipulator = tool;
    this->index = index;
    connect(theChBAnimOn, &QCheckBox::toggled, this, &TzGuiImageFilter::slotAnimOnToggled);
    connect(theChBFilterOn, &QCheckBox::toggled, this, &TzGuiImageFilter::slotFilterOnToggled);
    connect(thePbAnimReset, &QPushButton::clicked, this, &TzGuiImageFilter::slotAnimResetClicked);
    NvTZSignalCenter* center = NvTZSignalCenter::getInstance();
    connect(center, &NvTZSignalCenter::signalPlayoutStarted, this, &TzGuiImageFilter::slotPlayoutStartedInKernel);
    connect(center, &NvTZSignalCenter::signalFrameReadyStop, this, &TzGuiImageFilter::slotFrameReadyStopInKernel);
    connect(center, &NvTZSignalCenter::signalMediaLoaded, this, &TzGuiImageFilter::slotMediaLoadedInKernel);
}

void TzGuiImageFilter::slotGuiControlsChanged()
{
    if (manipulator)
        manipulator->guiControlsChanged(index);
}

void TzGuiImageFilter::slotFilterOnToggled(bool on)
{
    if (manipulator)
        manipulator->enableFilter(index, on);
}

void TzGuiImageFilter::slotAnimOnToggled(bool on)
{
    if (manipulator)
        manipulator->changeFilterAnimationState(index, on, false);
}

void TzGuiImageFilter::slotAnimResetClicked()
{
    // The last argument is true only here and marks the reset; the animation switch is passed as
    // it stands.
    if (manipulator)
        manipulator->changeFilterAnimationState(index, theChBAnimOn->isChecked(), true);
}

void TzGuiImageFilter::slotPlayoutStartedInKernel(Int64)
{
    // An animated filter's values follow the movie while it plays; editing them then would fight it.
    if (!theChBAnimOn->isChecked())
        return;
    setEnabled(false);
    if (childGui)
        childGui->setEnabled(false);
}

void TzGuiImageFilter::slotFrameReadyStopInKernel(Int64)
{
    // Does not look at the animation box, which may have changed since playout started. The child
    // was disabled explicitly, so Qt would not enable it along with the page; it needs its own
    // call.
    setEnabled(true);
    if (childGui)
        childGui->setEnabled(true);
}

void TzGuiImageFilter::slotMediaLoadedInKernel()
{
    enableAnimationForMovies();
}

void TzGuiImageFilter::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        languageChange();
    QWidget::changeEvent(event);
}

void TzGuiImageFilter::languageChange()
{
    theChBFilterOn->setText(tr("Filter On"));
    theGrBoxAnimation->setTitle(tr("Animation"));
    theChBAnimOn->setText(tr("On"));
    thePbAnimReset->setText(tr("Reset"));
}
