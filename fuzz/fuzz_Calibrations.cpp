// The calibrations string from the settings store: any text reads as some set of calibrations, and
// that set is written so that it reads back the same. The calibration tool takes from that set
// only the entries it can use, and logs each one it leaves out.
#include <QMap>
#include <QString>

#include <cmath>

#include "FuzzSupport.h"
#include "NvAppError.h"
#include "NvAppSettings.h"
#include "NvCvManipCalibr.h"

namespace {

bool sameNumber(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool sameCalibration(const NvCalibData& a, const NvCalibData& b)
{
    return a.unit == b.unit && sameNumber(a.frameWidth, b.frameWidth) && sameNumber(a.secondValue, b.secondValue);
}

// Both maps are ordered by name, so they are walked side by side.
bool sameCalibrations(const QMap<QString, NvCalibData>& a, const QMap<QString, NvCalibData>& b)
{
    if (a.size() != b.size())
        return false;
    for (auto x = a.constBegin(), y = b.constBegin(); x != a.constEnd(); ++x, ++y) {
        if (x.key() != y.key() || !sameCalibration(*x, *y))
            return false;
    }
    return true;
}

bool storable(const QString& text)
{
    return !text.isEmpty() && !text.contains(QLatin1Char('/')) && !text.contains(QLatin1Char(';'));
}

bool usable(double value)
{
    return std::isfinite(value) && value >= 0.0;
}

int toolMessages = 0;

void countToolMessage(const QString& message)
{
    if (message.contains(QLatin1String("NvCvManipCalibr")))
        ++toolMessages;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzInitQt(argc, argv, false);
    NvAppError::theLogLimit = NvAppError::CAT_WARNING;
    NvAppError::theLogCB = countToolMessage;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NvAppSettings::theCalibrations = QString::fromUtf8(fuzzBytes(data, size));
    const QMap<QString, NvCalibData> read = NvAppSettings::getCalibrations();
    for (auto it = read.constBegin(); it != read.constEnd(); ++it) {
        // The separators can never be part of what was read.
        FUZZ_CHECK(!it.key().contains(QLatin1Char('/')) && !it.key().contains(QLatin1Char(';')));
        FUZZ_CHECK(!it->unit.contains(QLatin1Char('/')) && !it->unit.contains(QLatin1Char(';')));
        // Measurements divide by the frame width: it must be a number.
        FUZZ_CHECK(std::isfinite(it->frameWidth) && std::isfinite(it->secondValue));
    }

    // The tool keeps usable entries as they were read, and logs each entry it leaves out once.
    toolMessages = 0;
    const QMap<QString, NvCalibData> kept = NvCvManipCalibr::usableCalibrations(read);
    FUZZ_CHECK(kept.size() + toolMessages == read.size());
    for (auto it = kept.constBegin(); it != kept.constEnd(); ++it) {
        FUZZ_CHECK(storable(it.key()) && storable(it->unit));
        FUZZ_CHECK(usable(it->frameWidth) && usable(it->secondValue));
        const auto stored = read.constFind(it.key());
        FUZZ_CHECK(stored != read.constEnd() && sameCalibration(*it, *stored));
    }

    NvAppSettings::setCalibrations(read);
    const QString written = NvAppSettings::theCalibrations;
    FUZZ_CHECK(sameCalibrations(NvAppSettings::getCalibrations(), read));
    FUZZ_CHECK(NvAppSettings::theCalibrations == written);
    return 0;
}
