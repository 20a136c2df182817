#include "NvImageChecksFamilies.h"

#include <QtGlobal>

#include <cstdlib>

namespace NvImageChecks {

namespace {

// Bytes after each opcode below 0xa2 that FreeImage's PICT reader skips when it reads nothing of
// them, -1 where a 16-bit length follows (the opcodes it reads itself take 0 here).
const qint8 OPCODE_LENGTHS[0xa2] = {
    0, 0, 8, 2, 1, 2, 4, 4, 2, 8,  8,  4,  4,  2,  4,  4,  8,  1,  0,  0,  0,  2,  2,  0,  0,  0, 6,
    6, 0, 6, 0, 6, 8, 4, 6, 2, -1, -1, -1, -1, 0,  0,  0,  0,  -1, -1, -1, -1, 8,  8,  8,  8,  8, 8,
    8, 8, 0, 0, 0, 0, 0, 0, 0, 0,  8,  8,  8,  8,  8,  8,  8,  8,  0,  0,  0,  0,  0,  0,  0,  0, 8,
    8, 8, 8, 8, 8, 8, 8, 0, 0, 0,  0,  0,  0,  0,  0,  12, 12, 12, 12, 12, 12, 12, 12, 4,  4,  4, 4,
    4, 4, 4, 4, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  -1, -1, -1, -1, -1, -1, 0,  0,  0,  -1, -1, -1, -1, -1, 2, 0};

// The reader's view of the data: FreeImage's memory stream, which reads zeros at the end of the
// data and seeks anywhere ahead of its start.
struct Stream
{
    const Bytes& bytes;
    qint64 at = 0;

    quint32 read8()
    {
        if (at >= 0 && at < bytes.size)
            return bytes.data[at++];
        at = bytes.size;
        return 0;
    }
    quint32 read16() { return read8() << 8 | read8(); }
    quint32 read32() { return read16() << 16 | read16(); }
    void skip(qint64 count)
    {
        if (at + count >= 0)
            at += count;
    }
};

struct PictImage
{
    enum Kind { NONE, DIRECT_BITS, PIXMAP, BITMAP, JPEG } kind = NONE;
    bool safe = true; // false where the reader would loop forever or write outside its tables
    qint64 top = 0, left = 0, bottom = 0, right = 0;
    quint32 rowBytes = 0;
    quint32 pixelSize = 1;
    quint32 components = 0;
    bool region = false;
    qint64 start = 0; // where the reader goes on: its pixels, or the JPEG data
};

void readBounds(Stream& in, PictImage& image)
{
    image.top = in.read16();
    image.left = in.read16();
    image.bottom = in.read16();
    image.right = in.read16();
}

// The pixel map fields after its bounds: 36 bytes, of which the reader keeps the pixel size and
// the component count.
void readPixelMap(Stream& in, PictImage& image)
{
    in.skip(18);
    image.pixelSize = in.read16();
    image.components = in.read16();
    in.skip(14);
}

// A colour table: the reader files its entries into a table of 256 on its stack by their values.
bool readColourTable(Stream& in)
{
    in.skip(6);
    const quint32 colours = (in.read16() + 1) & 0xffff;
    in.skip(qint64(colours) * 8);
    return colours <= 256;
}

// The rows of a pattern, which the reader skips by their stated byte counts.
void skipPatternRows(Stream& in, const PictImage& pattern, quint32 rowBytes)
{
    const qint64 height = pattern.bottom - pattern.top;
    quint32 bytes = pattern.pixelSize <= 8 ? rowBytes & 0x7fff : rowBytes;
    if (bytes == 0)
        bytes = quint32(pattern.right - pattern.left) * (pattern.pixelSize == 16 ? 2 : 1) & 0xffff;
    if (bytes < 8) {
        in.skip(qint64(bytes) * height);
        return;
    }
    for (qint64 row = 0; row < height; ++row)
        in.skip(bytes > 250 ? in.read16() : in.read8());
}

// One opcode of the picture, as the reader takes it; false where it stops before any image.
bool readOpcode(Stream& in, quint32 opcode, PictImage& image)
{
    if (opcode < 0xa2) {
        switch (opcode) {
        case 0x01: {
            const quint32 length = in.read16();
            in.skip(length == 0x0a ? 8 : qint64(length) - 2);
            return true;
        }
        case 0x12:
        case 0x13:
        case 0x14: {
            const quint32 type = in.read16();
            if (type == 2) {
                in.skip(13);
                return true;
            }
            if (type != 1)
                return false;
            in.skip(8);
            const quint32 rowBytes = in.read16();
            PictImage pattern;
            readBounds(in, pattern);
            readPixelMap(in, pattern);
            image.safe = readColourTable(in);
            skipPatternRows(in, pattern, rowBytes);
            return image.safe;
        }
        case 0x70:
        case 0x71:
        case 0x72:
        case 0x73:
        case 0x74:
        case 0x75:
        case 0x76:
        case 0x77:
            in.skip((in.read16() - 2) & 0xffff);
            return true;
        case 0x90:
        case 0x91:
        case 0x98:
        case 0x99:
            image.rowBytes = in.read16();
            image.region = opcode & 1;
            image.kind = image.rowBytes & 0x8000 ? PictImage::PIXMAP : PictImage::BITMAP;
            return true;
        case 0x9a:
            in.skip(6);
            readBounds(in, image);
            readPixelMap(in, image);
            in.skip(18);
            image.kind = PictImage::DIRECT_BITS;
            return true;
        case 0xa1:
            in.skip(2);
            in.skip(in.read16());
            return true;
        default:
            in.skip(OPCODE_LENGTHS[opcode] < 0 ? in.read16() : OPCODE_LENGTHS[opcode]);
            return true;
        }
    }
    if (opcode == 0xc00) {
        in.skip(24);
    } else if (opcode == 0x8200) {
        // The reader looks for the JPEG's start marker, and waits for it forever at the end of the
        // data.
        const qint64 length = in.read32();
        const qint64 from = in.at;
        for (qint64 i = 0; i < length; ++i) {
            if (!in.bytes.has(from + i, 2)) {
                image.safe = false;
                return false;
            }
            if (in.bytes.data[from + i] == 0xff && in.bytes.data[from + i + 1] == 0xd8) {
                image.kind = PictImage::JPEG;
                in.at = from + i;
                return true;
            }
        }
        return false;
    } else if (opcode >= 0xa2 && opcode <= 0xaf) {
        in.skip(in.read16());
    } else if ((opcode >= 0xb0 && opcode <= 0xcf) || (opcode >= 0x8000 && opcode <= 0x80ff)) {
        // no data
    } else if ((opcode >= 0xd0 && opcode <= 0xfe) || opcode >= 8100) { // the reader's own bound, in decimal
        in.skip(qint32(in.read32()));
    } else if (opcode >= 0x100 && opcode <= 0x7fff) {
        in.skip((opcode >> 7) & 255);
    } else {
        return false;
    }
    return true;
}

// The reader's walk to its image: the header, the version, then opcodes up to the first image.
PictImage findPictImage(const Bytes& bytes)
{
    PictImage image;
    Stream in{bytes, 522};
    quint32 versionOpcode = 0;
    while (in.at < bytes.size && (versionOpcode = in.read8()) == 0) {
    }
    if (versionOpcode != 0x11)
        return image;
    const quint32 version = in.read8();
    if (version == 2 && in.read8() != 0xff)
        return image;
    while (image.kind == PictImage::NONE) {
        const qint64 before = in.at;
        quint32 opcode = 0;
        if (version == 1 || in.at % 2 != 0)
            opcode = in.read8();
        if (version == 2)
            opcode = in.read16();
        if (opcode == 0xff || opcode == 0xffff || !readOpcode(in, opcode, image))
            return image;
        // The reader stops where it stands still; going back, it could go round forever.
        if (in.at == before || (in.at < before && before <= bytes.size)) {
            image.safe = in.at == before;
            image.kind = PictImage::NONE;
            return image;
        }
    }
    if (image.kind == PictImage::PIXMAP) {
        readBounds(in, image);
        readPixelMap(in, image);
    } else if (image.kind == PictImage::BITMAP) {
        readBounds(in, image);
        in.skip(16);
        image.pixelSize = 1;
    }
    image.start = in.at;
    return image;
}

// How the reader unpacks the rows of an image of 8, 16 or 32 bits a pixel: the row bytes it takes
// (fewer than 8: stored as they are), the bytes of a packed unit and the bytes it gives, the bytes
// a row must give and the room it has in the reader's buffer.
struct RowCoding
{
    quint32 rowBytes;
    quint32 unitBytes;
    quint32 unitOutput;
    qint64 needed;
    qint64 room;
};

RowCoding rowCoding(const PictImage& image, qint64 width)
{
    if (image.pixelSize == 32) {
        // Plane by plane into a line buffer of the row bytes, from which it reads every plane.
        const quint32 rowBytes = image.rowBytes ? image.rowBytes : quint32(width * 4) & 0xffff;
        return {rowBytes, 1, 1, width * (image.components == 3 ? 3 : 4), rowBytes};
    }
    if (image.pixelSize == 16) { // 16-bit units, each a 32-bit pixel of the bitmap
        const quint32 rowBytes = image.rowBytes ? image.rowBytes : quint32(width * 2) & 0xffff;
        return {rowBytes, 2, 4, width * 4, width * 4};
    }
    const quint32 rowBytes = image.rowBytes & 0x7fff ? image.rowBytes & 0x7fff : quint32(width) & 0xffff;
    return {rowBytes, 1, 1, width, (width + 3) / 4 * 4}; // straight into the 8-bit bitmap's row
}

// One packed row: its byte count, then runs of a unit repeated up to 128 times in one flag byte
// and one unit, or up to 128 units as they are: inside the data, filling the row and within its room.
bool packedRowFits(Stream& in, const RowCoding& coding)
{
    const qint64 length = coding.rowBytes > 250 ? in.read16() : in.read8();
    qint64 output = 0;
    for (qint64 used = 0; used < length;) {
        if (!in.bytes.has(in.at, 1))
            return false;
        const quint32 flag = in.read8();
        if (flag == 0x80) {
            ++used;
            continue;
        }
        const qint64 units = flag & 0x80 ? (flag ^ 255) + 2 : flag + 1;
        const qint64 coded = flag & 0x80 ? coding.unitBytes : units * coding.unitBytes;
        if (!in.bytes.has(in.at, coded))
            return false;
        in.at += coded;
        used += coded + 1;
        output += units * coding.unitOutput;
        if (output > coding.room)
            return false;
    }
    return output >= coding.needed;
}

// The rows after the image's header: the colour table and transfer fields of a pixel map, the
// mode and clipping region of a bit map, then each row inside the data, giving the whole row and
// staying within the reader's buffer. At 1, 2 and 4 bits a pixel the reader expands rows stored
// as they are into more than a row, and reads past the literal runs of packed rows: such images
// are refused.
bool pictRowsFit(const Bytes& bytes, PictImage image)
{
    Stream in{bytes, image.start};
    if (image.kind == PictImage::PIXMAP) {
        if (!readColourTable(in))
            return false;
        in.skip(18);
    } else if (image.kind == PictImage::BITMAP) {
        in.skip(2);
    } else {
        image.rowBytes = 0;
    }
    if (image.region && image.kind != PictImage::DIRECT_BITS)
        in.skip((in.read16() - 2) & 0xffff);
    const qint64 width = image.right - image.left;
    const qint64 height = image.bottom - image.top;
    const quint32 size = image.pixelSize;
    if (width < 0 || height < 0)
        return false;
    if (size == 1 || size == 2 || size == 4)
        return false;
    if (size != 8 && size != 16 && size != 32)
        return true; // the reader refuses the pixel size itself
    const RowCoding coding = rowCoding(image, width);
    if (coding.needed > coding.room)
        return false;
    if (coding.rowBytes < 8) {
        const qint64 rowBytes = size == 16 ? width * 2 : coding.rowBytes;
        return rowBytes <= coding.room &&
               holdsPixels(quint64(width), quint64(height), double(rowBytes) * height, double(bytes.size - in.at));
    }
    for (qint64 row = 0; row < height; ++row) {
        if (!packedRowFits(in, coding))
            return false;
    }
    return true;
}

} // namespace

// PICT: a picture whose reader reaches its image without going round forever, and whose image's
// rows (or embedded JPEG) are whole and fit the reader's buffers.
bool pictFits(const Bytes& bytes)
{
    const PictImage image = findPictImage(bytes);
    if (!image.safe)
        return false;
    switch (image.kind) {
    case PictImage::NONE:
        return true;
    case PictImage::JPEG:
        return jpegSegmentsFit(Bytes{bytes.data + image.start, bytes.size - image.start});
    default:
        return pictRowsFit(bytes, image);
    }
}

qint64 pictJpegStart(const Bytes& bytes)
{
    const PictImage image = findPictImage(bytes);
    return image.kind == PictImage::JPEG ? image.start : -1;
}

// The reader decodes pixel maps of more than 8 bits to 32, others to 8, and its JPEGs to 24.
StatedSize pictStatedSize(const Bytes& bytes)
{
    const PictImage image = findPictImage(bytes);
    if (image.kind == PictImage::JPEG) {
        unsigned width = 0;
        unsigned height = 0;
        jpegFrameSize(Bytes{bytes.data + image.start, bytes.size - image.start}, width, height);
        return {width, height, 24};
    }
    if (image.kind == PictImage::NONE)
        return StatedSize();
    // Bit maps by their extent cut to 16 bits, pixel maps by its magnitude.
    const qint64 width = image.right - image.left;
    const qint64 height = image.bottom - image.top;
    if (image.kind == PictImage::BITMAP)
        return {unsigned(width & 0xffff), unsigned(height & 0xffff), 8};
    return {unsigned(std::abs(width)), unsigned(std::abs(height)), image.pixelSize > 8 ? 32u : 8u};
}

} // namespace NvImageChecks
