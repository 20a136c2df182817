/*
 * Moves secondary windows over the main window through an event filter on the whole application.
 * Every show event passes through eventFilter(), which drops the unsuitable ones and asks
 * placeOver() for a position. It returns false in each case, so the window still receives its
 * event.
 */
#include "NvWindowPlacer.h"

#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace {

// Centred over `anchor`, kept inside the available area of the anchor's screen.
QPoint placeOver(const QWidget* anchor, const QSize& windowSize)
{
    const QRect over = anchor->frameGeometry();
    QPoint topLeft = over.center() - QPoint(windowSize.width() / 2, windowSize.height() / 2);
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // On an area from 0 to 1919, a 400 wide window wanted at 1700 moves to 1520. One wider
        // than the area starts at its left edge, because qMax is applied last.
        topLeft.setX(qMax(area.left(), qMin(topLeft.x(), area.right() + 1 - windowSize.width())));
        topLeft.setY(qMax(area.top(), qMin(topLeft.y(), area.bottom() + 1 - windowSize.height())));
    }
    return topLeft;
}

} // namespace

NvWindowPlacer::NvWindowPlacer(QWidget* mainWindow) : QObject(mainWindow), mainWindow(mainWindow)
{
    qApp->installEventFilter(this);
}

NvWindowPlacer::~NvWindowPlacer()
{
    qApp->removeEventFilter(this);
}

bool NvWindowPlacer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType() || !mainWindow)
        return false;
    auto* window = static_cast<QWidget*>(watched);
    const Qt::WindowType type = window->windowType();
    // Dialogs centre themselves and floating docks keep the place they were dragged to.
    if (!window->isWindow() || window == mainWindow || window->testAttribute(Qt::WA_Moved) ||
        (type != Qt::Window && type != Qt::Tool) || qobject_cast<QDialog*>(window) ||
        qobject_cast<QDockWidget*>(window))
        return false;
    QWidget* ancestor = window->parentWidget();
    while (ancestor && ancestor != mainWindow)
        ancestor = ancestor->parentWidget();
    if (!ancestor)
        return false;
    // move() sets Qt::WA_Moved, so the test above skips this window at its next show.
    window->move(placeOver(mainWindow, window->size()));
    return false;
}
