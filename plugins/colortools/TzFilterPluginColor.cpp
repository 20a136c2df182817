/*
 * Lists two feature names and makes the manipulator that matches the requested one.
 */
#include "TzFilterPluginColor.h"

#include "TzFilterManipColor.h"
#include "TzFilterManipColorSelect.h"

namespace {
// The same constants serve the list and the comparison, which is exact and case-sensitive.
const char* const kCorrection = "Color correction";
const char* const kSelector = "Color selector";
} // namespace

QStringList TzFilterPluginColor::featureList() const
{
    return {QLatin1String(kCorrection), QLatin1String(kSelector)};
}

// For an unknown name *out becomes null and the result is false; out itself must be valid.
bool TzFilterPluginColor::createManipulator(const QString& feature, NvFilterManipulator** out, QObject* parent)
{
    if (feature == QLatin1String(kCorrection))
        *out = new TzFilterManipColor(parent);
    else if (feature == QLatin1String(kSelector))
        *out = new TzFilterManipColorSelect(parent);
    else
        *out = nullptr;
    return *out != nullptr;
}
