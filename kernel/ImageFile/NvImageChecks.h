#ifndef NVIMAGECHECKS_H
#define NVIMAGECHECKS_H

// Checks made on an image file's bytes before any decoder sees them: stated lengths, sizes and
// offsets that run past the data, and pixel data too short for the image its header states (by
// the most its coding can expand). FreeImage allocates by what a header says and fills what the
// data lacks, so a few hundred crafted bytes could otherwise cost gigabytes and minutes.
//
// Threads: pure functions of the bytes; any thread.

#include <QList>
#include <QtGlobal>

#include <cstring>

#include "NvDecoderProtocol.h"

namespace NvImageChecks {

// Bounds-checked reads of the file's bytes; every check asks `has` before it reads.
struct Bytes
{
    const uchar* data;
    qint64 size;

    bool has(qint64 offset, qint64 count) const
    {
        return offset >= 0 && count >= 0 && offset <= size && count <= size - offset;
    }
    quint32 be16(qint64 at) const { return quint32(data[at]) << 8 | data[at + 1]; }
    quint32 be32(qint64 at) const { return be16(at) << 16 | be16(at + 2); }
    quint32 le16(qint64 at) const { return quint32(data[at + 1]) << 8 | data[at]; }
    quint32 le32(qint64 at) const { return le16(at + 2) << 16 | le16(at); }
    bool startsWith(const char* text, qint64 count, qint64 at = 0) const
    {
        return has(at, count) && std::memcmp(data + at, text, size_t(count)) == 0;
    }
};

using NvDecoderProtocol::exceedsCap;

// Whether bytes of the FREE_IMAGE_FORMAT `format` state lengths or sizes that run past their end,
// or hold too little pixel data for the image they state: data cut short, which the readers
// refuse. Formats without such checks are never cut short.
bool isCutShort(int format, const Bytes& bytes);

// The size of the image that bytes of the FREE_IMAGE_FORMAT `format` state, as the checks read it,
// and the bits per pixel of the largest buffer the decoder allocates for it (zero where that is
// the decoder's choice); all zero where the bytes state no size the decoder takes. The readers
// check the size cap on it before the decoder reads the header: for the formats whose decoder
// cannot read its header alone (MNG, SGI, JPEG 2000, PICT) or only by decoding (JPEG: its first
// frame header, the size libjpeg decodes, with the coefficients libjpeg keeps whole for a
// progressive frame), and for those whose header the checks parse themselves (PBM, PPM, OpenEXR,
// Radiance), where they also refuse a file whose decoder reads another size from it.
struct StatedSize
{
    unsigned width = 0;
    unsigned height = 0;
    unsigned bitsPerPixel = 0;
    // The largest buffer beside the image that the decoder allocates by the header, such as
    // OpenEXR's buffers of a chunk of lines or a tile; 0 where there is none to count.
    quint64 workBytes = 0;
};
StatedSize statedSize(int format, const Bytes& bytes);

// Whether a length follows the JPEG marker `marker`, as libjpeg reads it: frames, tables, scans,
// restart intervals, DNL, application segments and comments. FreeImage's decoder passes over any
// other marker as over a restart marker, to the next 0xff byte: a walk that took the bytes after
// one for a length would skip segments the decoder reads.
bool jpegMarkerHasLength(uchar marker);
// The next JPEG marker from `at` that ends the data or has a length after it, as a decoder finds
// it: stray bytes before a marker and markers without a length are passed over. `at` is left after
// the marker; 0 where the data ends first.
uchar nextJpegMarker(const Bytes& bytes, qint64& at);

// Where the JPEG that a PICT holds (QuickTime's compressed image) starts, as FreeImage's reader
// finds it; -1 where its walk reaches no JPEG.
qint64 pictJpegStart(const Bytes& bytes);

// Camera formats of the raw decoder that announce themselves in their first bytes.
bool hasRawSignature(const Bytes& bytes);

// Whether the bytes start as a PCX of packed 2- or 4-bit pixels in one plane, which FreeImage's
// signature check does not take (it takes 1 and 8 bits a plane).
bool hasPackedPcxSignature(const Bytes& bytes);

// Whether a TIFF is a camera's raw file: its first directory lies inside the data and names a
// camera maker or a DNG version, and it holds raw data (colour-filter-array or linear raw samples,
// a maker's own compression, a DNG version, or Canon's CR2 header), in its first directory, a
// sub-directory or a later one. Most camera raw formats are TIFF inside; a TIFF of ordinary
// samples that names a camera maker, as scientific cameras write them, is not raw.
bool tiffNamesCamera(const Bytes& bytes);

// Where the entries stand in a camera's raw TIFF that lead LibRaw to the image of a directory that
// states no compression and holds neither colour-filter-array nor linear raw samples: its strips,
// tiles or JPEG stream and their lengths. LibRaw takes such an image, when it picks it as the
// preview, for planes of one byte a pixel and reads the length the directory states once for each
// plane, into planes of the stated width and height: a longer length overruns them. So are those
// of a directory whose strips' lengths add up past 2 GiB, which LibRaw adds up in 32 bits for an
// uncompressed preview's buffer. The directories are those LibRaw reads: along the chain, the
// sub-directories and the TIFF inside a JPEG stream that an image starts with.
QList<qint64> tiffUncompressedPreviewEntries(const Bytes& bytes);

// What FreeImage 3.18 fails to decode in valid bytes of the FREE_IMAGE_FORMAT `format` ("16-bit
// samples"), for a log line; null where it decodes them.
const char* undecodableKind(int format, const Bytes& bytes);

// What of valid bytes of the FREE_IMAGE_FORMAT `format` the checks do not measure while its
// decoder reads it ("multi-part files"), for a log line; such data is refused. Null where the
// checks measure all the decoder reads.
const char* unmeasuredKind(int format, const Bytes& bytes);

} // namespace NvImageChecks

#endif
