// The main window's plug-in stage: filter tools from "Filters", canvas tools and menu features
// from "Manipulators" and "Plugins".

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPluginLoader>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

#include "NvAppError.h"
#include "NvCvManipulator.h"
#include "NvFilterManipulator.h"
#include "TzGuiFilterLib.h"
#include "TzGuiFilterPipe.h"
#include "TzGuiFilterPipeCtrl.h"
#include "TzGuiMainWindow.h"

namespace {

const QString kOrigin = QStringLiteral("TzGuiMainWindow");

// The error object is a temporary that is built and dropped at once. Nothing is thrown, so the
// loading loops carry on with the next file or feature.
void logPluginError(const QString& location, const QString& message)
{
    NvAppError(NvAppError::CAT_ERROR, 0, -1, nullptr, location, kOrigin, message);
}

// Removes what a plug-in added to the Tools menu since `before` was taken.
void removeNewEntries(QMenu* menu, const QList<QAction*>& before)
{
    // actions() returns the list by value, so taking entries out of the menu does not disturb the
    // loop.
    const QList<QAction*> now = menu->actions();
    for (QAction* action : now) {
        if (before.contains(action))
            continue;
        menu->removeAction(action);
        // An entry made by addMenu() belongs to its submenu, so deleting the submenu deletes the
        // action as well. A plain entry is deleted directly.
        if (QMenu* submenu = action->menu())
            delete submenu;
        else
            delete action;
    }
}

} // namespace

// Falls back to the executable's own folder when the named subfolder is missing or is not a
// folder. "/opt/app" and "Filters" give "/opt/app/Filters" if that folder exists, else "/opt/app".
QString TzGuiMainWindow::pluginFolder(const QString& executableFolder, const QString& name)
{
    const QFileInfo sub(QDir(executableFolder).filePath(name));
    return sub.isDir() ? sub.absoluteFilePath() : executableFolder;
}

QStringList TzGuiMainWindow::untriedPluginFiles(const QString& folderName)
{
    const QDir folder(pluginFolder(QCoreApplication::applicationDirPath(), folderName));
    QStringList paths;
    // There is no name filter, so files that are not libraries are handed out too and end up as
    // load errors in the log. The load order is whatever the file system returns.
    const QFileInfoList files = folder.entryInfoList(QDir::Files, QDir::Unsorted);
    for (const QFileInfo& file : files) {
        const QString path = file.canonicalFilePath();
        // The canonical path resolves links, so two names for one file count once. It is empty for
        // a link whose target is gone.
        if (path.isEmpty() || triedPluginFiles.contains(path))
            continue;
        // Marked before anyone loads it, so a file that fails is not tried again by a later call.
        triedPluginFiles.insert(path);
        paths.append(path);
    }
    return paths;
}

// The three stages share triedPluginFiles through untriedPluginFiles(): a file handed to one stage
// is not handed to the next.
void TzGuiMainWindow::loadPlugins()
{
    loadPluginFilterManipulators();
    loadPluginCanvasManipulators();
    loadPluginManipulators();
}

void TzGuiMainWindow::loadPluginFilterManipulators()
{
    const QString location = QStringLiteral("loadPluginFilterManipulators()");
    const QStringList paths = untriedPluginFiles(QStringLiteral("Filters"));
    for (const QString& path : paths) {
        // The loader goes out of scope after each file, but its destructor does not unload the
        // library. The plug-in object and the tools made from it stay usable.
        QPluginLoader loader(path);
        QObject* root = loader.instance();
        if (!root) {
            qDebug() << loader.errorString();
            logPluginError(location, loader.errorString());
            continue;
        }
        // The cast gives null for a plug-in of another kind, which is skipped without a log entry.
        auto* plugin = qobject_cast<NvFilterManipulatorPluginInterface*>(root);
        if (!plugin)
            continue;
        const QStringList features = plugin->featureList();
        for (const QString& feature : features) {
            NvFilterManipulator* tool = nullptr;
            try {
                // The tool comes back through the pointer. It starts as null, so the catch block
                // may delete it whether or not the plug-in got that far.
                if (!plugin->createManipulator(feature, &tool, this) || !tool)
                    continue;
                // Validity is tested after initManipulator(), and the editor is set only on a tool
                // that passed.
                tool->initManipulator(theFilterPipeCtrl->theTBFilters);
                tool->setUndoStack(theUndoStack);
                if (!tool->isValid()) {
                    delete tool;
                    continue;
                }
                tool->setCvEditor(theCvEditor);
            } catch (...) {
                // A plug-in's failure must not take the program down, nor leave half a tool.
                delete tool;
                logPluginError(location,
                               QStringLiteral("%1: feature \"%2\" failed while setting up").arg(path, feature));
                continue;
            }
            // Reached only when every set-up step went through, so the library lists no tool that
            // was deleted above.
            theFilterLib->addFilterEntry(tool->getFilterIconSet(), tool->getFilterTypeName());
        }
    }
}

void TzGuiMainWindow::loadPluginCanvasManipulators()
{
    loadCanvasPluginsFrom(QStringLiteral("Manipulators"), QStringLiteral("loadPluginCanvasManipulators()"));
}

void TzGuiMainWindow::loadPluginManipulators()
{
    loadCanvasPluginsFrom(QStringLiteral("Plugins"), QStringLiteral("loadPluginManipulators()"));
}

void TzGuiMainWindow::loadCanvasPluginsFrom(const QString& folderName, const QString& location)
{
    const QStringList paths = untriedPluginFiles(folderName);
    for (const QString& path : paths) {
        QPluginLoader loader(path);
        QObject* root = loader.instance();
        if (!root) {
            logPluginError(location, loader.errorString());
            continue;
        }
        auto* plugin = qobject_cast<NvCvManipulatorPluginInterface*>(root);
        if (!plugin)
            continue;
        const QStringList features = plugin->featureList();
        for (const QString& feature : features) {
            // Taken before the plug-in gets control. The difference from this list is what
            // removeNewEntries() takes out if the feature fails.
            const QList<QAction*> menuBefore = theToolMenu->actions();
            NvCvManipulator* tool = nullptr;
            bool dropTool = false;
            try {
                if (plugin->createManipulator(feature, &tool, this) && tool) {
                    if (tool->isValid()) {
                        tool->initManipulator(theAnnotationToolBar);
                        // A tool whose type could not be registered would answer for another's objects.
                        dropTool = !tool->isValid();
                        if (!dropTool) {
                            tool->setUndoStack(theUndoStack);
                            tool->setCvEditor(theCvEditor);
                        }
                    } else {
                        dropTool = true;
                    }
                }
                // Called even when no tool was made, so a feature may consist of menu entries
                // alone. If the tool is to be dropped, the entries added here are removed again
                // below.
                plugin->addFeatures(feature, this, &theToolMenu, theUndoStack, thePhotoEditor, theCvEditor);
            } catch (...) {
                // If a tool exists, the code below removes it together with its menu entries.
                // Without one, only the entries are left to remove, which is done here.
                dropTool = tool != nullptr;
                logPluginError(location,
                               QStringLiteral("%1: feature \"%2\" failed while setting up").arg(path, feature));
                if (!tool)
                    removeNewEntries(theToolMenu, menuBefore);
            }
            if (!dropTool)
                continue;
            // The tool goes with its button and its menu entries, so nothing is left that drives it.
            // The tool bar's action for the button deletes the button with it.
            const QPointer<QToolButton> button = tool->getButton();
            const QList<QAction*> barActions = theAnnotationToolBar->actions();
            for (QAction* action : barActions) {
                // The guarded pointer turns null once the button is deleted with its action, so
                // later rounds compare nothing.
                if (button && theAnnotationToolBar->widgetForAction(action) == button) {
                    theAnnotationToolBar->removeAction(action);
                    delete action;
                }
            }
            // Deletes a button that was never put on the tool bar. If it went with its action, the
            // pointer is null and this does nothing.
            delete button.data();
            delete tool;
            removeNewEntries(theToolMenu, menuBefore);
        }
    }
}
