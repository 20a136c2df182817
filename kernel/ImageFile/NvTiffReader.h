#ifndef NVTIFFREADER_H
#define NVTIFFREADER_H

// The document's TIFF reader, on libtiff: the first directory's image, of any layout libtiff
// decodes (strips or tiles, interleaved or in planes, 1 to 64 bits a sample, every compression it
// has a codec for), with the packet of its "XMLPacket" tag. Grey (min-is-black or min-is-white),
// RGB and palette samples are read as stored, extra samples dropped: unsigned samples of up to 8
// bits as 8-bit levels over the full range, deeper, signed and floating-point ones (half floats
// included) as samples the document scales to 8 bits. Other photometric kinds of 8-bit data
// (YCbCr, CMYK, CIE L*a*b*, LogL/LogLuv) are converted by libtiff's RGBA interface. Every buffer
// is checked against the size cap before it is allocated, and the samples are decoded a row or a
// tile at a time into the image, so a failing strip or tile refuses the image before the rest is
// touched. The bytes have passed the TIFF checks (NvImageChecks) before.
//
// Threads: any thread; libtiff keeps no shared state for a reader.

#include <QtGlobal>

#include "NvDecodedImage.h"
#include "NvImageChecks.h"

namespace NvTiffReader {

// The image of the TIFF in `bytes`; no buffer reaches `maxImageBytes`.
NvDecodedImage read(const NvImageChecks::Bytes& bytes, qint64 maxImageBytes);

} // namespace NvTiffReader

#endif
