/*
 * Converts between line position and gamma with two straight segments that meet at 32767, where
 * both give 1.0.
 */
#include "QtwGammaScale.h"

#include <QtGlobal>
#include <cmath>

namespace {
const double kNeutral = 32767.0;
const double kMinGamma = 0.001;
const double kLastPosition = 65535.0;
} // namespace

double gammaFromLinePosition(int position)
{
    if (position <= 0)
        return kMinGamma;
    if (position < kNeutral)
        return position / kNeutral;
    return 1.0 + 2.0 * (position - kNeutral) / kNeutral;
}

int linePositionFromGamma(double gamma)
{
    if (std::isnan(gamma) || gamma <= kMinGamma)
        return 0;
    // Gamma 2.0 gives 0.5 * 32767 + 32767 = 49150.5, truncated to 49150.
    const double position = gamma > 1.0 ? (gamma - 1.0) * 0.5 * kNeutral + kNeutral : gamma * kNeutral;
    return static_cast<int>(qBound(0.0, position, kLastPosition));
}
