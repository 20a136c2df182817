/*
 * Lists seven measuring tools by name and builds the one that is asked for; it adds nothing to the
 * menus. A name in featureList must match its comparison in createManipulator letter for letter,
 * case included, or the listed tool cannot be made.
 */
#include "NvAdvManipPlugin.h"

#include "NvCvManipAngle.h"
#include "NvCvManipAutoCreate.h"
#include "NvCvManipCounter.h"
#include "NvCvManipDim.h"
#include "NvCvManipDist.h"
#include "NvCvManipMeasure.h"
#include "NvCvManipRegion.h"

QStringList NvAdvManipPlugin::featureList() const
{
    return {QStringLiteral("Region"),     QStringLiteral("Counter"), QStringLiteral("Dimension"),
            QStringLiteral("Distance"),   QStringLiteral("Angle"),   QStringLiteral("Measure_window"),
            QStringLiteral("Auto_create")};
}

bool NvAdvManipPlugin::createManipulator(const QString& feature, NvCvManipulator** out, QObject* parent)
{
    // Stays null for an unknown name, so `out` is written either way and must not be null itself.
    NvCvManipulator* tool = nullptr;
    if (feature == QLatin1String("Region"))
        tool = new NvCvManipRegion(parent);
    else if (feature == QLatin1String("Counter"))
        tool = new NvCvManipCounter(parent);
    else if (feature == QLatin1String("Distance"))
        tool = new NvCvManipDist(parent);
    else if (feature == QLatin1String("Dimension"))
        tool = new NvCvManipDim(parent);
    else if (feature == QLatin1String("Angle"))
        tool = new NvCvManipAngle(parent);
    else if (feature == QLatin1String("Measure_window"))
        tool = new NvCvManipMeasure(parent);
    else if (feature == QLatin1String("Auto_create"))
        tool = new NvCvManipAutoCreate(parent);
    *out = tool;
    return tool != nullptr;
}

// Answers false for each feature, whatever the name.
bool NvAdvManipPlugin::addFeatures(const QString&, TzGuiMainWindow*, QMenu**, QUndoStack*, NvPhotoEditor*, NvCvEditor*)
{
    return false;
}
