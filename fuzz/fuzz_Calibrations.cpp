// The calibrations string from the settings store: any text reads as some set of calibrations, and
// that set is written so that it reads back the same.
#include <QMap>
#include <QString>

#include <cmath>

#include "FuzzSupport.h"
#include "NvAppSettings.h"

namespace {

bool sameNumber(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool sameCalibrations(const QMap<QString, NvCalibData>& a, const QMap<QString, NvCalibData>& b)
{
    if (a.keys() != b.keys())
        return false;
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
        const NvCalibData& other = b[it.key()];
        if (it->unit != other.unit || !sameNumber(it->frameWidth, other.frameWidth) ||
            !sameNumber(it->secondValue, other.secondValue))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzInitQt(argc, argv, false);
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

    NvAppSettings::setCalibrations(read);
    const QString written = NvAppSettings::theCalibrations;
    FUZZ_CHECK(sameCalibrations(NvAppSettings::getCalibrations(), read));
    FUZZ_CHECK(NvAppSettings::theCalibrations == written);
    return 0;
}
