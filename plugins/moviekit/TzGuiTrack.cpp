#include "TzGuiTrack.h"

#include <QEvent>
#include <QLayout>
#include <QMainWindow>

namespace {
const int kMaxWidth = 260;
const int kHeight = 140;
const int kAdvancedHeight = 270;
} // namespace

TzGuiTrack::TzGuiTrack(QWidget* parent, const char* name, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setupUi(this);
    // The method names are long for the window's width: the box shows them shortened, its list
    // in full.
    theCBMethod->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    theCBMethod->setMinimumContentsLength(8);
    fillMethods();
    // Starts in the basic mode's height, with the advanced controls that would not fit it hidden.
    slotUpdateSize(false);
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
    advancedMode = anAdvancedMode;
    theGBAdvanced->setVisible(anAdvancedMode);
    // The group's new need reaches the window's layout at once, not after the group's own
    // layout has run.
    theGBCheck->updateGeometry();
    fitSize();
}

// 260 wide at most and 140 high, 270 with the advanced controls, unless the font makes the
// controls need more: none of them is ever squeezed.
void TzGuiTrack::fitSize()
{
    const QSize least = layout()->totalMinimumSize();
    setMaximumWidth(qMax(kMaxWidth, least.width()));
    setFixedHeight(qMax(advancedMode ? kAdvancedHeight : kHeight, least.height()));
}

// The controls' needs change with the style, the font and the texts.
bool TzGuiTrack::event(QEvent* event)
{
    const bool done = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest)
        fitSize();
    return done;
}

// Where no window manager places a tool window it opens at the screen's corner, over the main
// window's menu bar: until the user moves it, it opens in the top right of the main window's
// work area.
void TzGuiTrack::placeOverParent()
{
    QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    if (!main)
        return;
    QWidget* work = main;
    if (auto* window = qobject_cast<QMainWindow*>(main); window && window->centralWidget())
        work = window->centralWidget();
    const QRect area(work->mapToGlobal(QPoint(0, 0)), work->size());
    const int margin = 16;
    move(qMax(area.left(), area.right() - frameGeometry().width() - margin), area.top() + margin);
}

void TzGuiTrack::showEvent(QShowEvent* event)
{
    if (isWindow() && !testAttribute(Qt::WA_Moved))
        placeOverParent();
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
