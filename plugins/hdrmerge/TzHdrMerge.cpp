/*
 * Offers the host one feature by name and, when asked to add it, builds the HDR dialog and the
 * menu action that goes with it; it makes no canvas tools.
 */
#include "TzHdrMerge.h"

#include <QMainWindow>

#include "TzGuiHDRIDialog.h"
#include "TzSeriesRoot.h"

namespace {
const char* const FEATURE_NAME = "HDRIPreparation";
}

QStringList TzHdrMerge::featureList() const
{
    return QStringList{QString::fromLatin1(FEATURE_NAME)};
}

bool TzHdrMerge::createManipulator(const QString&, NvCvManipulator**, QObject*)
{
    return false;
}

bool TzHdrMerge::addFeatures(const QString& feature, TzGuiMainWindow* mainWindow, QMenu** toolsMenu, QUndoStack*,
                               NvPhotoEditor*, NvCvEditor*)
{
    if (feature != QLatin1String(FEATURE_NAME) || !toolsMenu || !mainWindow)
        return false;
    // The main window is a QMainWindow; the kernel only declares its class.
    auto* window = reinterpret_cast<QMainWindow*>(mainWindow);
    // The plug-in keeps no pointer to the dialog, which gets the window as its parent.
    auto* dialog = new TzGuiHDRIDialog(window);
    TzSeriesRoot::addDialogAction(window, toolsMenu, tr("HDRI Preparation..."), dialog);
    return true;
}
