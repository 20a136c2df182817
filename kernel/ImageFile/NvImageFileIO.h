#ifndef NVIMAGEFILEIO_H
#define NVIMAGEFILEIO_H

// Port layer between the document and the image file libraries: reading image files and images
// held in memory (libjpeg-turbo for JPEG, libpng for PNG, libtiff for TIFF, FreeImage for the
// others), writing them (FreeImage), and the metadata packet tag. FreeImage.h stays in the .cpp
// (it defines BOOL, BYTE, TRUE); callers see its bitmaps only as an opaque pointer. FreeImage's
// decoding runs in a decoder process behind a wall (NvDecoderProcess); a decoder that crashes or
// passes its limits gives "File read error".
//
// Threads: the readers may run on any thread (the image-series tools load on their workers); the
// decoder processes are shared through a pool with its own mutex, and FreeImage is re-entrant
// for separate bitmaps.

#include <QByteArray>
#include <QString>

#include "NvAppError.h"

class NvImage;
struct FIBITMAP;

// The FREE_IMAGE_FORMAT of a file name's suffix (lower-cased), -1 when it is not an image type.
int findImageFormat(const QString& path);

namespace NvImageFileIO {

// FREE_IMAGE_FORMAT values the document names.
enum Format { FORMAT_UNKNOWN = -1, FORMAT_JPEG = 2, FORMAT_RAW = 34 };

// Largest pixel buffer a decoded image may need; larger images are refused, never truncated.
const qint64 MAX_IMAGE_BYTES = qint64(1) << 31;
// FreeImage writes a JPEG's XMP packet, zero byte included, in one segment only up to this size.
const qint64 MAX_JPEG_PACKET_BYTES = 65504;

// The readers decode only the formats of findImageFormat's table (Photoshop files excepted). The
// contents decide the format, the name only when no signature matches; data of another format,
// data whose stated chunk, segment, tag, strip or pixel sizes run past its end, and data whose
// strips or scans are too short for the pixels it states, are refused before any decoder
// allocates, with a log line naming the format. A JPEG whose scans the decoder finds ending early
// all the same is refused likewise once decoded. Valid files that FreeImage 3.18 fails to decode
// (BMPs with V4, V5 or OS/2 2.x headers, run-length BMPs that end their last row before the end
// of the bitmap, plain PBM and PPM files that end in their last number) are read by Qt's reader
// for the format, after the same checks and under the same size cap. Every TIFF is read by
// libtiff (NvTiffReader), FreeImage's TIFF reader never. A header that a decoder reads at another
// size than the checks is refused, and so are valid files of the kinds that no reader here decodes (see
// NvImageChecks::undecodableKind), with a log line naming the kind; Sun rasters whose colour map
// holds all its entries, which FreeImage refuses, are decoded here. Photo CDs and 1-bit Sun rasters
// without a colour map show their pixels as stored, where FreeImage turns the first upside down and
// the second's black to white; 32-bit Sun rasters in rows of an odd width open with their rows
// where they lie, which FreeImage reads one byte apart each. Multi-part OpenEXR files, which the
// checks do not measure, are refused with a log line naming them. The thumbnails and EXIF data of
// JPEG and MNG data, and the thumbnails of the JPEGs inside PICT files and of camera raws'
// previews, are never decoded (see NvJpegReader, NvDecoderInput), nor anything of a TIFF but its
// first directory's image and packet, and thumbnails are not measured: a damaged or huge one does
// not refuse its picture.

// FreeImage's reader for the file, under the rules above, decoding behind the wall: a 24-bit bitmap
// of the decoded pixels (of the decoder's own type for deeper samples), with the packet tag;
// null when the file is refused or FreeImage does not read it, and for every JPEG, PNG and TIFF
// (FreeImage's readers of those are not used). The caller frees the bitmap
// (freeBitmap).
FIBITMAP* genericLoader(const QString& path, int flags);
void freeBitmap(FIBITMAP* bitmap);

// The FREE_IMAGE_FORMAT of `length` bytes at `data` by their contents alone, as the readers find
// it, whether or not the document decodes it; -1 when no signature matches.
int contentFormat(const void* data, qint64 length);

// Whether `length` bytes at `data` are of a format the readers decode, by their contents, and
// state lengths or sizes that run past their end, end before a JPEG's end-of-image marker, or hold
// less pixel data than the image they state needs by the most their coding can expand to (see
// NvImageChecks): data cut short, which the readers refuse.
bool isCutShort(const void* data, qint64 length);

// A three-channel image in blue-green-red order, top row first, or null with `error` filled
// (origin "NvPhotoEditor", location "loadImageFile()"). It holds the values stored in the file as
// analysis programs read them: JPEG as libjpeg decodes by default (accurate DCT, smooth chroma
// upsampling; NvJpegReader), PNG without gamma correction (NvPngReader). `metadata` receives the raw bytes of the
// packet tag, empty when the file has none. Images whose decoded buffer would reach
// `maxImageBytes`, the decoder's own (deep samples take up to 16 bytes a pixel) or the new image's,
// are refused with "Image too large", where the format's header tells the size before the pixels
// are read; deep images are then scaled a band of rows at a time.
NvImage* readFile(const QString& path, QByteArray& metadata, NvAppError& error, qint64 maxImageBytes = MAX_IMAGE_BYTES);

// The code of `error` where the readers refused the bytes as cut short: a JPEG scan that ends before
// its blocks, which only decoding tells (isCutShort tells the rest before).
const int ERROR_CUT_SHORT = 1;

// The same for an encoded image of `length` bytes at `data` (location "loadImageBuffer()").
// No packet is read. Safe on any bytes: this is the entry point for untrusted buffers.
NvImage* readBuffer(const void* data, qint64 length, NvAppError& error, qint64 maxImageBytes = MAX_IMAGE_BYTES);

// A bitmap over a copy of the image's pixels (8 × channels bits, its row step), or null.
FIBITMAP* bitmapFromImage(NvImage* image);

// The packet an "XMLPacket" tag of `length` bytes at `value` holds: its bytes up to the first zero
// byte; a null array when they are longer than NvMetadataPacket::MAX_PACKET_BYTES.
QByteArray packetOfTag(const char* value, qint64 length);

// Attaches `packet` as the XMP tag "XMLPacket" (ASCII type, the bytes and a zero byte).
bool attachPacket(FIBITMAP* bitmap, const QByteArray& packet);
// The bytes of the first non-empty "XMLPacket" XMP tag up to its first zero byte; a null array
// when there is none or when it is longer than NvMetadataPacket::MAX_PACKET_BYTES.
QByteArray findPacket(FIBITMAP* bitmap);

// Writes the bitmap in the format of the path's suffix. The file is written in full to a
// temporary file beside it and only then renamed over `path`, so a failed save leaves any
// existing file as it was.
bool genericSaver(const QString& path, FIBITMAP* bitmap);

} // namespace NvImageFileIO

#endif
