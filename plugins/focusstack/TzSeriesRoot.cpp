/*
 * Gives a dialog an entry in the main window's tools menu, making that menu on first use and
 * handing it back through toolsMenu so that later callers add to the same one.
 */
#include "TzSeriesRoot.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace TzSeriesRoot {

namespace {
const int TOOLS_MENU_POSITION = 3;
}

void addDialogAction(QMainWindow* mainWindow, QMenu** toolsMenu, const QString& actionText, QDialog* dialog)
{
    auto* action = new QAction(actionText, mainWindow);
    QObject::connect(action, &QAction::triggered, dialog, &QDialog::show);
    if (!*toolsMenu) {
        *toolsMenu = new QMenu(QCoreApplication::translate("TzSeriesRoot", "Tools"), mainWindow);
        QMenuBar* bar = mainWindow->menuBar();
        // The position counts from 0: with five menus the new one goes before the fourth, with
        // three or fewer it goes last.
        const QList<QAction*> entries = bar->actions();
        if (entries.size() > TOOLS_MENU_POSITION)
            bar->insertMenu(entries.at(TOOLS_MENU_POSITION), *toolsMenu);
        else
            bar->addMenu(*toolsMenu);
    }
    (*toolsMenu)->addAction(action);
}

} // namespace TzSeriesRoot
