#ifndef NVJPEGREADER_H
#define NVJPEGREADER_H

// libjpeg-turbo's reader for JPEG data held in memory: the frame only, decoded with the accurate
// DCT and smooth chroma upsampling (libjpeg's defaults, as djpeg decodes) straight into the
// image's blue-green-red rows. Grey is shown as grey; CMYK and YCCK (Adobe, stored inverted) are
// shown as djpeg shows them, each colour times black. Thumbnails and EXIF data are passed over
// unread. The packet comes from the XMP segment (APP1) before the first scan. A scan that ends
// before its blocks, or data that ends before the end-of-image marker, refuses the image. The
// bytes have passed the JPEG checks (NvImageChecks) before, the size cap included.
//
// Threads: any thread; libjpeg keeps no shared state.

#include "NvDecodedImage.h"
#include "NvImageChecks.h"

namespace NvJpegReader {

// The image of the JPEG in `bytes`, which reaches neither `maxImageBytes` nor 4 pixels' width.
NvDecodedImage read(const NvImageChecks::Bytes& bytes, qint64 maxImageBytes);

} // namespace NvJpegReader

#endif
