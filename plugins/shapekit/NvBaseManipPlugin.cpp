/*
 * Maps the two feature names to newly created tools and adds no menu entries.
 */
#include "NvBaseManipPlugin.h"

#include "NvCvManipArrow.h"
#include "NvCvManipElipse.h"

QStringList NvBaseManipPlugin::featureList() const
{
    return {QStringLiteral("Ellipse"), QStringLiteral("Label")};
}

// An unknown name sets `*out` to null and returns false. The names must match those in
// featureList(), and `parent` is handed to the tool.
bool NvBaseManipPlugin::createManipulator(const QString& feature, NvCvManipulator** out, QObject* parent)
{
    NvCvManipulator* tool = nullptr;
    if (feature == QLatin1String("Ellipse"))
        tool = new NvCvManipElipse(parent);
    else if (feature == QLatin1String("Label"))
        tool = new NvCvManipArrow(parent);
    *out = tool;
    return tool != nullptr;
}

bool NvBaseManipPlugin::addFeatures(const QString&, TzGuiMainWindow*, QMenu**, QUndoStack*, NvPhotoEditor*, NvCvEditor*)
{
    return false;
}
