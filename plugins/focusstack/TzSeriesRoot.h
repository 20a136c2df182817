#ifndef TZSERIESROOT_H
#define TZSERIESROOT_H

#include <QString>

class QDialog;
class QMainWindow;
class QMenu;

namespace TzSeriesRoot {

// Puts an action with `actionText` into the main window's "Tools" menu and connects it to the
// dialog's show(). When the place holds no menu yet, the menu is made, stored there and inserted
// into the menu bar at position 3. GUI thread.
void addDialogAction(QMainWindow* mainWindow, QMenu** toolsMenu, const QString& actionText, QDialog* dialog);

} // namespace TzSeriesRoot

#endif
