#ifndef NVDECODERINPUT_H
#define NVDECODERINPUT_H

// The bytes FreeImage is handed to decode: only the structures the document reads, the pixels and
// the XMP packet. FreeImage also decodes what the document never reads: the EXIF and JFXX
// thumbnails of the JPEG of a JNG inside an MNG, of a PICT's QuickTime picture and of a camera
// raw's preview. It decodes those thumbnails in full, with no size check, even when only the
// header is asked for, and a damaged one fails the whole image. LibRaw, the raw reader's decoder,
// loads a camera raw's preview at every load, and reads one stated without compression past its
// buffers. Such structures are hidden in a copy of the bytes, lengths and offsets kept, so that
// nothing leads the decoder to them. The copy also lays out the rows of a Sun raster of 32-bit pixels as FreeImage's reader reads them (see
// rasterRowsPadded).
//
// Threads: pure functions of the bytes; any thread.

#include <QByteArray>

#include "NvImageChecks.h"

namespace NvDecoderInput {

// A copy of bytes of the FREE_IMAGE_FORMAT `format` in which those structures are hidden (and such
// rows laid out); a null array when the bytes hold none, and may be decoded as they are.
QByteArray withUnreadStructuresHidden(int format, const NvImageChecks::Bytes& bytes);

} // namespace NvDecoderInput

#endif
