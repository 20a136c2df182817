/*
 * Adds one action, the feature name followed by three dots, to a Tools menu that must already
 * exist.
 */
#include "TestGeneralKit.h"

#include <QMenu>

bool TestGeneralKit::addFeatures(const QString& feature, TzGuiMainWindow*, QMenu** toolsMenu, QUndoStack*,
                                 NvPhotoEditor*, NvCvEditor*)
{
    if (!toolsMenu || !*toolsMenu)
        return false;
    (*toolsMenu)->addAction(feature + QStringLiteral("..."));
    return true;
}
