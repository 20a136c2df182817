// The calibration tool's reading of the stored calibrations. It lives apart from the tool's
// widgets, so that what only reads the settings links without them.
#include "NvCvManipCalibr.h"

#include <QStringBuilder>

#include <cmath>

#include "NvAppError.h"
#include "NvAppSettings.h"

namespace {

void logSkipped(const QString& message)
{
    NvAppError(NvAppError::CAT_WARNING, 0, -1, nullptr, QStringLiteral("setUndoStack()"),
               QStringLiteral("NvCvManipCalibr"), message);
}

} // namespace

bool NvCvManipCalibr::isStorableText(const QString& text)
{
    // Applied to the unit as well as the name, so a calibration with an empty unit, or with one
    // such as "m/s", is refused too.
    return !text.isEmpty() && !text.contains(QLatin1Char('/')) && !text.contains(QLatin1Char(';'));
}

QMap<QString, NvCalibData> NvCvManipCalibr::storedCalibrations()
{
    return usableCalibrations(NvAppSettings::getCalibrations());
}

QMap<QString, NvCalibData> NvCvManipCalibr::usableCalibrations(const QMap<QString, NvCalibData>& stored)
{
    QMap<QString, NvCalibData> usable;
    // Entries are judged one by one, so a bad one costs only itself. A comparison with NaN is
    // false, so !(x >= 0.0) refuses NaN as well as -1, while 0 passes. Infinity would pass that
    // test and is caught by std::isfinite; it is logged with the same message.
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        const NvCalibData& data = it.value();
        if (!isStorableText(it.key()) || !isStorableText(data.unit))
            logSkipped(u"The stored calibration '" % it.key() % u"' has no name or no unit; it is skipped");
        else if (!(data.frameWidth >= 0.0) || !std::isfinite(data.frameWidth) || !(data.secondValue >= 0.0) ||
                 !std::isfinite(data.secondValue))
            logSkipped(u"The stored calibration '" % it.key() % u"' has a value below zero; it is skipped");
        else
            usable.insert(it.key(), data);
    }
    return usable;
}
