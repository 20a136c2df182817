#ifndef NVPNGREADER_H
#define NVPNGREADER_H

// libpng's reader for PNG data held in memory, without the correction for the gamma a gAMA chunk
// states: the values as stored. Images of up to 8 bits a sample (palettes, grey of 1, 2 or 4
// bits, interlaced or not) come out as the blue-green-red image, transparency dropped; 16-bit
// images as their samples, which the caller scales to 8 bits: grey, red, green and blue, or red,
// green, blue and alpha where the image has an alpha or a transparent level (as FreeImage reads
// them, and the cap counts them so). The
// packet comes from the text chunk named "XML:com.adobe.xmp" before the pixels, as FreeImage
// writes and reads it. The bytes have passed the PNG checks (NvImageChecks) before.
//
// Threads: any thread; libpng keeps no shared state.

#include "NvDecodedImage.h"
#include "NvImageChecks.h"

namespace NvPngReader {

// The image of the PNG in `bytes`, refused when it reaches `maxImageBytes`, as the image or as
// its samples, or is narrower than 4 pixels.
NvDecodedImage read(const NvImageChecks::Bytes& bytes, qint64 maxImageBytes);

} // namespace NvPngReader

#endif
