#ifndef QTWGAMMASCALE_H
#define QTWGAMMASCALE_H

// A gamma shown as the position of a colour line's component, 0..65535: 32767 is gamma 1.0, the
// left half runs linearly down to 0.001, the right half up to about 3.
double gammaFromLinePosition(int position);
// Truncated to the line; NaN and gammas up to 0.001 give 0, gammas beyond the right end 65535.
int linePositionFromGamma(double gamma);

#endif
