/*
 * Offers one feature to the kernel, the extended-focus dialog, and on request makes that dialog
 * and puts an action for it into the tools menu.
 */
#include "TzFocusStack.h"

#include <QMainWindow>

#include "TzGuiEDFDialog.h"
#include "TzSeriesRoot.h"

namespace {
const char* const FEATURE_NAME = "ExtendedFocus";
}

QStringList TzFocusStack::featureList() const
{
    return QStringList{QString::fromLatin1(FEATURE_NAME)};
}

bool TzFocusStack::createManipulator(const QString&, NvCvManipulator**, QObject*)
{
    return false;
}

bool TzFocusStack::addFeatures(const QString& feature, TzGuiMainWindow* mainWindow, QMenu** toolsMenu, QUndoStack*,
                               NvPhotoEditor*, NvCvEditor*)
{
    if (feature != QLatin1String(FEATURE_NAME) || !toolsMenu || !mainWindow)
        return false;
    // The main window is a QMainWindow; the kernel only declares its class.
    auto* window = reinterpret_cast<QMainWindow*>(mainWindow);
    // The main window is the dialog's parent and so deletes it; the action only shows it, so one
    // dialog is reused each time.
    auto* dialog = new TzGuiEDFDialog(window);
    TzSeriesRoot::addDialogAction(window, toolsMenu, tr("Extended Focus..."), dialog);
    return true;
}
