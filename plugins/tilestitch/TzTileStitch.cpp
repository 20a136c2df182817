/*
 * Offers the mosaic dialog as a feature: the name handed out in the list is the one compared when
 * the feature is to be added.
 */
#include "TzTileStitch.h"

#include <QMainWindow>

#include "TzGuiMosaicDialog.h"
#include "TzSeriesRoot.h"

namespace {
const char* const FEATURE_NAME = "Mosaic";
}

QStringList TzTileStitch::featureList() const
{
    return QStringList{QString::fromLatin1(FEATURE_NAME)};
}

bool TzTileStitch::createManipulator(const QString&, NvCvManipulator**, QObject*)
{
    return false;
}

bool TzTileStitch::addFeatures(const QString& feature, TzGuiMainWindow* mainWindow, QMenu** toolsMenu, QUndoStack*,
                               NvPhotoEditor*, NvCvEditor*)
{
    // Tested before the dialog is built, so a foreign name or a null menu or window leaves nothing
    // behind.
    if (feature != QLatin1String(FEATURE_NAME) || !toolsMenu || !mainWindow)
        return false;
    // The main window is a QMainWindow; the kernel only declares its class.
    auto* window = reinterpret_cast<QMainWindow*>(mainWindow);
    auto* dialog = new TzGuiMosaicDialog(window);
    TzSeriesRoot::addDialogAction(window, toolsMenu, tr("Mosaic..."), dialog);
    return true;
}
