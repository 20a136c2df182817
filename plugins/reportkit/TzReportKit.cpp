/*
 * Adds the report chooser to the program's menus: addFeatures() creates one selector dialog and
 * one action that runs it, both owned by the main window. It offers no drawing tool, so
 * createManipulator() refuses every request.
 */
#include "TzReportKit.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "TzGuiReportSelector.h"

QStringList TzReportKit::featureList() const
{
    return {QStringLiteral("Report")};
}

bool TzReportKit::createManipulator(const QString&, NvCvManipulator**, QObject*)
{
    return false;
}

bool TzReportKit::addFeatures(const QString& feature, TzGuiMainWindow* mainWindow, QMenu** toolsMenu,
                              QUndoStack*, NvPhotoEditor* document, NvCvEditor*)
{
    if (feature != QLatin1String("Report") || !toolsMenu || !mainWindow)
        return false;
    // The program's main window derives from QMainWindow first, so the addresses agree.
    QMainWindow* window = reinterpret_cast<QMainWindow*>(mainWindow);

    QAction* action = new QAction(QString::fromUtf8("Reports..."), window);
    TzGuiReportSelector* selector = new TzGuiReportSelector(window, "report selector", true);
    selector->thePhotoEditor = document;
    connect(action, &QAction::triggered, selector, &TzGuiReportSelector::exec);

    // The caller's pointer is shared, so the menu is created once and then reused. With five menus
    // in the bar it becomes the fourth; with three or fewer, the null `before` appends it.
    if (!*toolsMenu) {
        *toolsMenu = new QMenu(tr("Tools"), window);
        const QList<QAction*> entries = window->menuBar()->actions();
        QAction* before = entries.size() > 3 ? entries.at(3) : nullptr;
        window->menuBar()->insertMenu(before, *toolsMenu);
    }
    (*toolsMenu)->addAction(action);
    return true;
}
