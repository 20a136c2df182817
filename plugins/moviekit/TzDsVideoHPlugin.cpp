/*
 * Serves two features to the program: a movie strip set into the main window's grid, and a
 * tracking tool with an options window opened from the "Tools" menu. The tracker comes in two
 * steps that share trackTool: createManipulator makes the tool, then addFeatures for the same
 * feature joins it to its window and menu action. The panel feature needs no earlier call.
 */
#include "TzDsVideoHPlugin.h"

#include <QAction>
#include <QGridLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "NvCvManipTracker.h"
#include "TzGuiMovieControl.h"
#include "TzGuiTrack.h"

namespace
{
const char* const kPanelFeature = "DsShowVideoHandler";
const char* const kTrackerFeature = "ObjectTracker";
// The "Tools" menu's place in the menu bar when this plug-in is the first to need it.
const int kToolsMenuPosition = 3;
} // namespace

QStringList TzDsVideoHPlugin::featureList() const
{
    return {QLatin1String(kPanelFeature), QLatin1String(kTrackerFeature)};
}

bool TzDsVideoHPlugin::createManipulator(const QString& feature, NvCvManipulator** out, QObject* parent)
{
    if (feature != QLatin1String(kTrackerFeature) || !out)
        return false;
    // The caller gets a plain pointer; the guarded copy kept here turns null once the tool is
    // deleted.
    trackTool = new NvCvManipTracker(parent);
    *out = trackTool;
    return true;
}

bool TzDsVideoHPlugin::addFeatures(const QString& feature, TzGuiMainWindow* mainWindow, QMenu** toolsMenu,
                                   QUndoStack* undoStack, NvPhotoEditor*, NvCvEditor* canvasView)
{
    if (!mainWindow)
        return false;
    // The program's main window derives from QMainWindow first, so the addresses agree.
    QMainWindow* window = reinterpret_cast<QMainWindow*>(mainWindow);

    if (feature == QLatin1String(kPanelFeature)) {
        QWidget* central = window->centralWidget();
        QGridLayout* grid = central ? central->findChild<QGridLayout*>(QStringLiteral("gridLayout")) : nullptr;
        // Checked before the panel is made, so a window without this grid is left unchanged.
        if (!grid)
            return false;
        TzGuiMovieControl* panel = new TzGuiMovieControl(mainWindow, central);
        grid->addWidget(panel, 3, 1, 1, 3);
        panel->setUndoStack(undoStack);
        panel->cvEditor = canvasView;
        return true;
    }

    if (feature != QLatin1String(kTrackerFeature) || !toolsMenu)
        return false;
    QAction* action = new QAction(tr("Tracking..."), window);
    TzGuiTrack* widget = new TzGuiTrack(window, "Tracking widget", Qt::Tool);
    connect(action, &QAction::triggered, widget, &QWidget::show);
    // The menu is shared through the caller's pointer and made only when that is null. With three
    // or fewer menus in the bar, value() gives null and insertMenu appends at the end.
    if (!*toolsMenu) {
        *toolsMenu = new QMenu(tr("Tools"), window);
        window->menuBar()->insertMenu(window->menuBar()->actions().value(kToolsMenuPosition), *toolsMenu);
    }
    (*toolsMenu)->addAction(action);
    if (!trackTool)
        return false;
    trackTool->setTrackTool(widget, action);
    return true;
}
