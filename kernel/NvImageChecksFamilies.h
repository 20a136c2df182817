#ifndef NVIMAGECHECKSFAMILIES_H
#define NVIMAGECHECKSFAMILIES_H

// The checks of each format family behind NvImageChecks::isCutShort; seen only by their sources.

#include "NvImageChecks.h"

namespace NvImageChecks {

// Whether `present` bytes can hold the `needed` bytes of pixels of an image of the given size.
// Images over the size cap pass: they are refused for their size, which says more.
bool holdsPixels(quint64 width, quint64 height, double needed, double present);

// Whether a TIFF's image, and each directory FreeImage reads as its thumbnail, lie inside the data
// and hold the pixels they state (see NvImageChecksTiff.cpp).
bool tiffFits(const Bytes& bytes);
// The fewest bits a JPEG scan coded as the frame `frameMarker` states spends on an 8 x 8 block; 0
// where no such floor holds (arithmetic coding, lossless and differential frames).
int jpegBitsPerBlock(uchar frameMarker);
bool jpegSegmentsFit(const Bytes& bytes);
bool pngChunksFit(const Bytes& bytes, bool png);
bool bmpFits(const Bytes& bytes);
bool pnmFits(const Bytes& bytes);
bool targaFits(const Bytes& bytes);
bool rasterFits(const Bytes& bytes);
bool sgiFits(const Bytes& bytes);
bool jp2BoxesFit(const Bytes& bytes);
bool pictVersionPresent(const Bytes& bytes);

} // namespace NvImageChecks

#endif
