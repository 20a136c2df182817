#ifndef NVIMAGECHECKSFAMILIES_H
#define NVIMAGECHECKSFAMILIES_H

// The checks of each format family behind NvImageChecks::isCutShort; seen only by their sources.

#include "NvImageChecks.h"

namespace NvImageChecks {

// Whether `present` bytes can hold the `needed` bytes of pixels of an image of the given size.
// Images over the size cap pass: they are refused for their size, which says more.
bool holdsPixels(quint64 width, quint64 height, double needed, double present);

// Whether a TIFF's image lies inside the data and holds the pixels it states, and its metadata
// directories inside the data (see NvImageChecksTiff.cpp).
bool tiffFits(const Bytes& bytes);
// The fewest bits a JPEG scan coded as the frame `frameMarker` states spends on an 8 x 8 block; 0
// where no such floor holds (arithmetic coding, lossless and differential frames).
int jpegBitsPerBlock(uchar frameMarker);
bool jpegSegmentsFit(const Bytes& bytes);
// The size of a JPEG's first frame header, before its first scan; false when it has none.
bool jpegFrameSize(const Bytes& bytes, unsigned& width, unsigned& height);
StatedSize jpegStatedSize(const Bytes& bytes);
bool pngChunksFit(const Bytes& bytes);
bool mngChunksFit(const Bytes& bytes);
StatedSize mngStatedSize(const Bytes& bytes);
bool bmpFits(const Bytes& bytes);
bool pnmFits(const Bytes& bytes);
StatedSize pnmStatedSize(const Bytes& bytes);
const char* pnmUndecodable(const Bytes& bytes);
bool targaFits(const Bytes& bytes);
bool rasterFits(const Bytes& bytes);
bool sgiFits(const Bytes& bytes);
StatedSize sgiStatedSize(const Bytes& bytes);
bool jp2BoxesFit(const Bytes& bytes);
StatedSize jp2StatedSize(const Bytes& bytes);
bool pictVersionPresent(const Bytes& bytes);
bool pictFits(const Bytes& bytes);
StatedSize pictStatedSize(const Bytes& bytes);
bool pcxFits(const Bytes& bytes);
bool hdrFits(const Bytes& bytes);
StatedSize hdrStatedSize(const Bytes& bytes);
bool pcdFits(const Bytes& bytes);
bool exrAttributesFit(const Bytes& bytes);
bool exrFits(const Bytes& bytes);
StatedSize exrStatedSize(const Bytes& bytes);
const char* sgiUndecodable(const Bytes& bytes);
const char* pcxUndecodable(const Bytes& bytes);
const char* targaUndecodable(const Bytes& bytes);
const char* rasterUndecodable(const Bytes& bytes);
const char* exrUndecodable(const Bytes& bytes);
const char* exrUnmeasured(const Bytes& bytes);

} // namespace NvImageChecks

#endif
