#include "NvDecoderInput.h"

#include <sys/mman.h>

#include <FreeImage.h>

#include <QList>

#include <cstring>

namespace NvDecoderInput {

namespace {

using NvImageChecks::Bytes;

// A copy of the bytes, in huge pages where the system grants them for a large file: the kernel
// then maps and clears the copy 2 MiB at a time, which on a virtual machine costs a fraction of
// the same in 4 KiB pages (a photograph's copy would otherwise take a quarter of its decoding).
QByteArray copyOf(const Bytes& bytes)
{
    QByteArray copy(qsizetype(bytes.size), Qt::Uninitialized);
    const quintptr hugePage = quintptr(2) << 20;
    const quintptr start = (quintptr(copy.data()) + hugePage - 1) & ~(hugePage - 1);
    const quintptr end = (quintptr(copy.data()) + quintptr(copy.size())) & ~(hugePage - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), size_t(end - start), MADV_HUGEPAGE);
    std::memcpy(copy.data(), bytes.data, size_t(bytes.size));
    return copy;
}

// A JPEG segment's marker byte is renamed to APP15, whose segments FreeImage's JPEG reader keeps
// but never parses; the segment's length is kept, so the walk over the stream stays the same. The
// JPEG is that of an MNG's JNG: JPEG files are read by libjpeg-turbo itself (NvJpegReader).
const uchar JPEG_APP0 = 0xe0;
const uchar JPEG_APP1 = 0xe1;
const uchar JPEG_HIDDEN = 0xef;
// FreeImage takes an APP1 segment for the XMP packet by these 28 bytes.
const char XMP_SIGNATURE[] = "http://ns.adobe.com/xap/1.0/";

// Where the marker bytes stand of the JPEG stream's segments that FreeImage would read for a
// thumbnail: every APP1 segment but the XMP packet (EXIF, whose second directory names a
// thumbnail), and JFXX APP0 segments. The whole stream is walked:
// the decoder reads the segments between the scans of a progressive image as well. Stuffed bytes
// and restart markers in the scans are skipped as a decoder does.
QList<qint64> jpegThumbnailMarkers(const Bytes& bytes)
{
    QList<qint64> markers;
    qint64 at = 2;
    while (at < bytes.size) {
        const void* next = std::memchr(bytes.data + at, 0xff, size_t(bytes.size - at));
        if (!next)
            break;
        at = static_cast<const uchar*>(next) - bytes.data;
        while (at < bytes.size && bytes.data[at] == 0xff)
            ++at;
        if (at >= bytes.size)
            break;
        const qint64 markerAt = at;
        const uchar marker = bytes.data[at++];
        if (marker != 0xd9 && !NvImageChecks::jpegMarkerHasLength(marker))
            continue;
        if (marker == 0xd9 || !bytes.has(at, 2))
            break;
        const qint64 length = bytes.be16(at);
        if (length < 2)
            break;
        const qint64 body = at + 2;
        if ((marker == JPEG_APP1 && !bytes.startsWith(XMP_SIGNATURE, qint64(sizeof(XMP_SIGNATURE)) - 1, body)) ||
            (marker == JPEG_APP0 && bytes.startsWith("JFXX\0", 5, body)))
            markers.append(markerAt);
        at += length;
    }
    return markers;
}

// The JPEG's thumbnail segments hidden; `start` is where the JPEG starts in the bytes (a PICT
// holds one after its opcodes, which FreeImage's PICT reader decodes with its JPEG reader).
QByteArray jpegHidden(const Bytes& bytes, qint64 start)
{
    if (start < 0 || start > bytes.size)
        return QByteArray();
    const QList<qint64> markers = jpegThumbnailMarkers(Bytes{bytes.data + start, bytes.size - start});
    if (markers.isEmpty())
        return QByteArray();
    QByteArray copy = copyOf(bytes);
    for (qint64 at : markers)
        copy[qsizetype(start + at)] = char(JPEG_HIDDEN);
    return copy;
}

// An MNG's JNG image: FreeImage joins the data of its JDAT chunks into a JPEG and decodes it with
// its JPEG reader, thumbnails included. The JPEG's thumbnail segments are hidden in the chunks
// that hold their markers, whose checksums FreeImage checks and are made anew. The walk ends where
// the decoder's does: at the first PNG header (no JNG is read then) or end chunk.
struct JpegChunk
{
    qint64 data;   // where the chunk's data starts in the file
    qint64 length; // the length of its data
};

void putBigEndian(QByteArray& bytes, qint64 at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[qsizetype(at + i)] = char(value >> (24 - 8 * i));
}

QByteArray mngHidden(const Bytes& bytes)
{
    QList<JpegChunk> chunks;
    QByteArray jpeg;
    for (qint64 at = 8; bytes.has(at, 8);) {
        const quint32 length = bytes.be32(at);
        if (length > 0x7fffffffu || !bytes.has(at + 8, qint64(length) + 4))
            break;
        const auto* type = bytes.data + at + 4;
        if (std::memcmp(type, "IHDR", 4) == 0 || std::memcmp(type, "IEND", 4) == 0 || std::memcmp(type, "MEND", 4) == 0)
            break;
        if (std::memcmp(type, "JDAT", 4) == 0) {
            chunks.append({at + 8, qint64(length)});
            jpeg.append(reinterpret_cast<const char*>(bytes.data + at + 8), qsizetype(length));
        }
        at += qint64(length) + 12;
    }
    const Bytes joined{reinterpret_cast<const uchar*>(jpeg.constData()), qint64(jpeg.size())};
    if (!joined.startsWith("\xff\xd8", 2))
        return QByteArray();
    const QList<qint64> markers = jpegThumbnailMarkers(joined);
    if (markers.isEmpty())
        return QByteArray();
    QByteArray copy = copyOf(bytes);
    qint64 chunkStart = 0; // where the current chunk's data starts in the joined JPEG
    int chunk = 0;
    QList<int> touched;
    for (qint64 marker : markers) {
        while (marker >= chunkStart + chunks[chunk].length)
            chunkStart += chunks[chunk++].length;
        copy[qsizetype(chunks[chunk].data + marker - chunkStart)] = char(JPEG_HIDDEN);
        if (touched.isEmpty() || touched.last() != chunk)
            touched.append(chunk);
    }
    // A chunk whose checksum was wrong stays wrong: the decoder refuses it as it would have.
    for (int index : touched) {
        const JpegChunk& touchedChunk = chunks[index];
        auto checksum = [&](const uchar* typeAndData) {
            return FreeImage_ZLibCRC32(0, const_cast<BYTE*>(typeAndData), DWORD(touchedChunk.length + 4));
        };
        const qint64 stated = touchedChunk.data + touchedChunk.length;
        if (checksum(bytes.data + touchedChunk.data - 4) == bytes.be32(stated))
            putBigEndian(copy, stated,
                         checksum(reinterpret_cast<const uchar*>(copy.constData()) + touchedChunk.data - 4));
    }
    return copy;
}

// A tag that neither LibRaw nor FreeImage reads, for the entries of a directory that lead LibRaw to
// an image the document never reads.
const quint16 TIFF_HIDDEN_TAG = 0xffff;

// A camera raw: FreeImage's raw reader has LibRaw load the preview it finds in it at every load,
// header-only loads included, and decodes the header of a JPEG preview, with its EXIF or JFXX
// thumbnail in full. Where LibRaw finds its preview depends on the camera's layout, so the
// thumbnails' segments are found by their signatures wherever they lie: a segment marker and its
// length, then "Exif" and a zero byte or "JFXX" and a zero byte, eight bytes that raw samples all
// but never hold by chance. The image of a TIFF directory that states no compression, which LibRaw
// would take for a preview of planes and read past them (see tiffUncompressedPreviewEntries), is
// hidden with the entries that lead to it: LibRaw then finds no image there.
QByteArray rawPreviewsHidden(const Bytes& bytes)
{
    QList<qint64> markers;
    for (qint64 at = 0; at + 9 <= bytes.size;) {
        const void* found = std::memchr(bytes.data + at, 0xff, size_t(bytes.size - at - 8));
        if (!found)
            break;
        at = static_cast<const uchar*>(found) - bytes.data;
        const uchar marker = bytes.data[at + 1];
        if ((marker == JPEG_APP1 && bytes.startsWith("Exif\0", 5, at + 4)) ||
            (marker == JPEG_APP0 && bytes.startsWith("JFXX\0", 5, at + 4)))
            markers.append(at + 1);
        ++at;
    }
    const QList<qint64> entries = NvImageChecks::tiffUncompressedPreviewEntries(bytes);
    if (markers.isEmpty() && entries.isEmpty())
        return QByteArray();
    QByteArray copy = copyOf(bytes);
    for (qint64 marker : markers)
        copy[qsizetype(marker)] = char(JPEG_HIDDEN);
    for (qint64 entry : entries) {
        copy[qsizetype(entry)] = char(TIFF_HIDDEN_TAG >> 8);
        copy[qsizetype(entry + 1)] = char(TIFF_HIDDEN_TAG & 0xff);
    }
    return copy;
}

// A Sun raster of 32 bits a pixel, uncompressed, in rows of an odd number of pixels. Its rows
// need no padding to 16 bits, but FreeImage's reader pads them by the width alone and skips a byte
// after each: the copy holds such a byte after each row, so the rows are read where they lie.
QByteArray rasterRowsPadded(const Bytes& bytes)
{
    if (!bytes.has(0, 32))
        return QByteArray();
    const quint32 width = bytes.be32(4);
    const quint32 height = bytes.be32(8);
    const quint32 coding = bytes.be32(20);
    if (bytes.be32(12) != 32 || width % 2 == 0 || coding == 2)
        return QByteArray();
    const qint64 rowBytes = qint64(width) * 4;
    const qint64 rows = 32 + qint64(bytes.be32(28));
    if (!bytes.has(rows, rowBytes * height))
        return QByteArray();
    QByteArray copy(qsizetype(bytes.size + height), Qt::Uninitialized);
    char* out = copy.data();
    const char* in = reinterpret_cast<const char*>(bytes.data);
    std::memcpy(out, in, size_t(rows));
    qint64 from = rows;
    qint64 to = rows;
    for (quint32 y = 0; y < height; ++y, from += rowBytes, to += rowBytes + 1) {
        std::memcpy(out + to, in + from, size_t(rowBytes));
        out[to + rowBytes] = 0;
    }
    std::memcpy(out + to, in + from, size_t(bytes.size - from));
    return copy;
}

} // namespace

QByteArray withUnreadStructuresHidden(int format, const Bytes& bytes)
{
    switch (FREE_IMAGE_FORMAT(format)) {
    case FIF_MNG:
        return mngHidden(bytes);
    case FIF_PICT:
        return jpegHidden(bytes, NvImageChecks::pictJpegStart(bytes));
    case FIF_RAS:
        return rasterRowsPadded(bytes);
    case FIF_RAW:
        return rawPreviewsHidden(bytes);
    default:
        return QByteArray();
    }
}

} // namespace NvDecoderInput
