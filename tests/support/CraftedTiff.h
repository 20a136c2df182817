#ifndef CRAFTEDTIFF_H
#define CRAFTEDTIFF_H

// Little-endian TIFFs put together field by field, for the tests of the image readers: hostile
// files that state far more pixels than their bytes hold, each small.

#include <QByteArray>
#include <QList>

#include <algorithm>

namespace CraftedTiff {

// One directory entry; its value may instead be the offset of a blob or of a directory of the
// same file, filled in when the file is put together.
struct Field
{
    enum Refers { Value, Blob, Directory };
    quint16 tag;
    quint16 type;
    quint32 count;
    quint32 value;
    Refers refers = Value;
};

inline Field field(quint16 tag, quint16 type, quint32 count, quint32 value)
{
    return {tag, type, count, value};
}

inline Field toBlob(quint16 tag, quint16 type, quint32 count, int blob)
{
    return {tag, type, count, quint32(blob), Field::Blob};
}

inline Field toDirectory(quint16 tag, int directory)
{
    return {tag, 4, 1, quint32(directory), Field::Directory};
}

inline QByteArray littleEndian(quint32 value, int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(value >> (8 * i));
    return bytes;
}

// Directories, then blobs, after the header; the first directory added is the file's first.
class Builder
{
public:
    int blob(const QByteArray& bytes)
    {
        blobs.append(bytes);
        return int(blobs.size()) - 1;
    }

    // `next` is the directory this one chains to, -1 for none.
    int directory(const QList<Field>& fields, int next = -1)
    {
        directories.append({fields, next});
        return int(directories.size()) - 1;
    }

    // The fields of a directory added before them, to let directories they refer to come first.
    void setFields(int directory, const QList<Field>& fields) { directories[directory].fields = fields; }

    QByteArray bytes() const
    {
        QList<quint32> directoryAt;
        quint32 at = 8;
        for (const Directory& directory : directories) {
            directoryAt.append(at);
            at += quint32(2 + 12 * directory.fields.size() + 4);
        }
        QList<quint32> blobAt;
        for (const QByteArray& blob : blobs) {
            blobAt.append(at);
            at += quint32(blob.size());
        }
        QByteArray file = QByteArray("II*\0", 4) + littleEndian(8, 4);
        for (const Directory& directory : directories) {
            file += littleEndian(quint32(directory.fields.size()), 2);
            for (const Field& entry : directory.fields) {
                const quint32 value = entry.refers == Field::Blob        ? blobAt[int(entry.value)]
                                      : entry.refers == Field::Directory ? directoryAt[int(entry.value)]
                                                                         : entry.value;
                file += littleEndian(entry.tag, 2) + littleEndian(entry.type, 2) + littleEndian(entry.count, 4) +
                        littleEndian(value, 4);
            }
            file += littleEndian(directory.next < 0 ? 0 : directoryAt[directory.next], 4);
        }
        for (const QByteArray& blob : blobs)
            file += blob;
        return file;
    }

private:
    struct Directory
    {
        QList<Field> fields;
        int next;
    };
    QList<Directory> directories;
    QList<QByteArray> blobs;
};

enum Compression : quint32 { NONE = 1, LZW = 5, JPEG = 7, DEFLATE = 8 };

// The fields of an image of `samples` 8-bit samples a pixel in one strip of `stripBytes` bytes at
// the blob `strip`, with the given photometric interpretation and compression.
inline QList<Field> imageFields(quint32 width, quint32 height, quint32 samples, quint32 photometric,
                                quint32 compression, int strip, quint32 stripBytes)
{
    return {field(256, 4, 1, width),       field(257, 4, 1, height),      field(258, 3, 1, 8),
            field(259, 3, 1, compression), field(262, 3, 1, photometric), toBlob(273, 4, 1, strip),
            field(277, 3, 1, samples),     field(278, 4, 1, height),      field(279, 4, 1, stripBytes)};
}

// A 16 x 16 grey page, uncompressed, in one strip.
inline QList<Field> smallPage(Builder& tiff)
{
    return imageFields(16, 16, 1, 1, NONE, tiff.blob(QByteArray(256, '\x40')), 256);
}

// A 16 x 16 page that points to EXIF data, whose next directory FreeImage reads as the page's
// thumbnail: 26000 x 26000 RGB in one 300-byte strip.
inline QByteArray exifThumbnail()
{
    Builder tiff;
    QList<Field> page = smallPage(tiff);
    page.append(toDirectory(34665, 2));
    const QList<Field> thumbnail = imageFields(26000, 26000, 3, 2, NONE, tiff.blob(QByteArray(300, '\x7f')), 300);
    tiff.directory(page, 1);
    tiff.directory(thumbnail);
    tiff.directory({field(36864, 7, 4, 0x30333230)}); // the EXIF directory: its version
    return tiff.bytes();
}

// A side x side RGB thumbnail in 300 bytes as the page's first sub-directory.
inline QByteArray subDirectoryThumbnailOf(quint32 side)
{
    Builder tiff;
    QList<Field> page = smallPage(tiff);
    page.append(toDirectory(330, 1));
    const QList<Field> thumbnail = imageFields(side, side, 3, 2, NONE, tiff.blob(QByteArray(300, '\x7f')), 300);
    tiff.directory(page);
    tiff.directory(thumbnail);
    return tiff.bytes();
}

// The same thumbnail as the page's first sub-directory.
inline QByteArray subDirectoryThumbnail()
{
    return subDirectoryThumbnailOf(26000);
}

// A thumbnail over the size cap of 2 GiB (27000 x 27000 RGB), whose size nothing checks once it
// is decoded.
inline QByteArray thumbnailOverTheCap()
{
    return subDirectoryThumbnailOf(27000);
}

// An image whose `pieces` strips or tiles all point at one blob: the fields of its layout come
// first, its offsets and byte counts are added here.
inline QByteArray sharedPieces(QList<Field> fields, quint32 pieces, const QByteArray& shared, bool tiles)
{
    Builder tiff;
    tiff.blob(shared); // first, right after the directory
    QByteArray counts;
    for (quint32 i = 0; i < pieces; ++i)
        counts += littleEndian(quint32(shared.size()), 4);
    const int countArray = tiff.blob(counts);
    // The shared blob stands right after the header and the directory.
    const quint32 blobAt = 8 + 2 + 12 * quint32(fields.size() + 2) + 4;
    QByteArray offsets;
    for (quint32 i = 0; i < pieces; ++i)
        offsets += littleEndian(blobAt, 4);
    const int offsetArray = tiff.blob(offsets);
    fields.append(toBlob(tiles ? 324 : 273, 4, pieces, offsetArray));
    fields.append(toBlob(tiles ? 325 : 279, 4, pieces, countArray));
    tiff.directory(fields);
    return tiff.bytes();
}

// 26000 x 26000 RGB whose 26000 strips all point at one row of 78,000 bytes (286 KB).
inline QByteArray stripsSharingOneRow()
{
    return sharedPieces({field(256, 4, 1, 26000), field(257, 4, 1, 26000), field(258, 3, 1, 8), field(259, 3, 1, NONE),
                         field(262, 3, 1, 2), field(277, 3, 1, 3), field(278, 4, 1, 1)},
                        26000, QByteArray(78000, '\x55'), false);
}

// `size` bytes of `value` as a zlib stream, deflated as tightly as zlib goes (qCompress puts the
// plain length before the stream).
inline QByteArray deflated(int size, char value)
{
    return qCompress(QByteArray(size, value), 9).mid(4);
}

// 26000 x 26000 grey in 10,404 deflate tiles of 256 x 256 that all point at one blob (83 KB).
inline QByteArray tilesSharingOneBlob()
{
    return sharedPieces({field(256, 4, 1, 26000), field(257, 4, 1, 26000), field(258, 3, 1, 8),
                         field(259, 3, 1, DEFLATE), field(262, 3, 1, 1), field(277, 3, 1, 1), field(322, 4, 1, 256),
                         field(323, 4, 1, 256)},
                        102 * 102, deflated(256 * 256, '\0'), true);
}

// Subsampled YCbCr (4:2:0, uncompressed) whose strips all point at one row of blocks: 26000 x
// 26000 pixels in 13,000 strips of two rows, 78,000 bytes each.
inline QByteArray subsampledStripsSharingOneRow()
{
    return sharedPieces({field(256, 4, 1, 26000), field(257, 4, 1, 26000), field(258, 3, 1, 8), field(259, 3, 1, NONE),
                         field(262, 3, 1, 6), field(277, 3, 1, 3), field(278, 4, 1, 2), field(530, 3, 2, 0x00020002)},
                        13000, QByteArray(13000 * 6, '\x40'), false);
}

// LZW codes of 9 bits, first bit first: a clear code, a zero byte, the end of the data.
inline QByteArray shortLzwStrip()
{
    // 100000000 000000000 100000001, padded with zero bits.
    return QByteArray("\x80\x00\x20\x20", 4);
}

// 26000 x 26000 RGB whose one LZW strip holds a byte of it.
inline QByteArray lzwFarShort()
{
    Builder tiff;
    const QByteArray strip = shortLzwStrip();
    tiff.directory(imageFields(26000, 26000, 3, 2, LZW, tiff.blob(strip), quint32(strip.size())));
    return tiff.bytes();
}

// A grey baseline JPEG of the given size whose tables give every block the shortest code there is:
// one bit for a DC difference of 0 and one for the end of block; `coded` zero bytes hold
// 4 * coded blocks of mid-grey, and the decoder fills the others when its data ends.
inline QByteArray greyJpegStream(quint16 width, quint16 height, int coded)
{
    auto segment = [](quint8 marker, const QByteArray& body) {
        const int length = int(body.size()) + 2;
        return QByteArray("\xff", 1) + char(marker) + char(length >> 8) + char(length & 0xff) + body;
    };
    const QByteArray size =
        QByteArray(1, char(height >> 8)) + char(height & 0xff) + char(width >> 8) + char(width & 0xff);
    QByteArray oneCode(16, '\0');
    oneCode[0] = 1; // one code of one bit, for the symbol 0
    return QByteArray("\xff\xd8", 2) + segment(0xdb, QByteArray(1, '\0') + QByteArray(64, '\x01')) +
           segment(0xc0, QByteArray(1, '\x08') + size + QByteArray("\x01\x01\x11\x00", 4)) +
           segment(0xc4, QByteArray(1, '\x00') + oneCode + QByteArray(1, '\0')) +
           segment(0xc4, QByteArray(1, '\x10') + oneCode + QByteArray(1, '\0')) +
           segment(0xda, QByteArray("\x01\x01\x00\x00\x3f\x00", 6)) + QByteArray(coded, '\0') +
           QByteArray("\xff\xd9", 2);
}

// 26000 x 26000 grey whose one JPEG strip codes 84 of its 10.6 million blocks.
inline QByteArray jpegFarShort()
{
    Builder tiff;
    const QByteArray strip = greyJpegStream(26000, 26000, 21);
    tiff.directory(imageFields(26000, 26000, 1, 1, JPEG, tiff.blob(strip), quint32(strip.size())));
    return tiff.bytes();
}

inline QByteArray bigEndian(quint32 value, int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[size - 1 - i] = char(value >> (8 * i));
    return bytes;
}

// A 16 x 16 page whose Photoshop resources hold one thumbnail of the given format (0 raw, 1 JPEG),
// size and row length, followed by `data`; FreeImage reads it when no directory gives a thumbnail.
inline QByteArray photoshopThumbnail(quint32 format, quint32 width, quint32 height, quint32 rowBytes,
                                     const QByteArray& data)
{
    const QByteArray header = bigEndian(format, 4) + bigEndian(width, 4) + bigEndian(height, 4) +
                              bigEndian(rowBytes, 4) + bigEndian(rowBytes * height, 4) +
                              bigEndian(quint32(data.size()), 4) + bigEndian(24, 2) + bigEndian(1, 2);
    const QByteArray thumbnail = header + data;
    // The resource signature, the thumbnail's id, an empty name padded to two bytes, the length.
    const QByteArray resources =
        QByteArray("8BIM\x04\x0c\0\0", 8) + bigEndian(quint32(thumbnail.size()), 4) + thumbnail;
    Builder tiff;
    QList<Field> page = smallPage(tiff);
    page.append(toBlob(34377, 7, quint32(resources.size()), tiff.blob(resources)));
    tiff.directory(page);
    return tiff.bytes();
}

// A raw Photoshop thumbnail of 64 x 64 RGB whose rows state one byte each: FreeImage copies 192
// bytes out of each.
inline QByteArray photoshopThumbnailRowsOverrun()
{
    return photoshopThumbnail(0, 64, 64, 1, QByteArray(64, '\x11'));
}

// A Photoshop JPEG thumbnail of 26000 x 26000 grey coding 84 of its 10.6 million blocks.
inline QByteArray photoshopThumbnailFarShort()
{
    return photoshopThumbnail(1, 26000, 26000, 78000, greyJpegStream(26000, 26000, 21));
}

// Kinds that libtiff reads and FreeImage does not, stating far more pixels than their bytes hold.
// 26000 x 26000 12-bit grey in one uncompressed strip of 300 bytes.
inline QByteArray twelveBitFarShort()
{
    Builder tiff;
    const int strip = tiff.blob(QByteArray(300, '\x5a'));
    tiff.directory({field(256, 4, 1, 26000), field(257, 4, 1, 26000), field(258, 3, 1, 12), field(259, 3, 1, NONE),
                    field(262, 3, 1, 1), toBlob(273, 4, 1, strip), field(277, 3, 1, 1), field(278, 4, 1, 26000),
                    field(279, 4, 1, 300)});
    return tiff.bytes();
}

// 6000 x 6000 RGB of 64-bit floating-point samples in planes (864 MB decoded, under the size
// cap), each plane an uncompressed strip of 300 bytes.
inline QByteArray planarDoublesFarShort()
{
    Builder tiff;
    tiff.blob(QByteArray(900, '\x3f'));
    // The planes' offsets and lengths, filled in once the blob's place is known.
    const int offsets = tiff.blob(QByteArray(12, '\0'));
    const int counts = tiff.blob(littleEndian(300, 4) + littleEndian(300, 4) + littleEndian(300, 4));
    tiff.directory({field(256, 4, 1, 6000), field(257, 4, 1, 6000), field(258, 3, 1, 64), field(259, 3, 1, NONE),
                    field(262, 3, 1, 2), toBlob(273, 4, 3, offsets), field(277, 3, 1, 3), field(278, 4, 1, 6000),
                    toBlob(279, 4, 3, counts), field(284, 3, 1, 2), field(339, 3, 1, 3)});
    QByteArray bytes = tiff.bytes();
    const quint32 planesAt = quint32(bytes.size() - 900 - 12 - 12);
    bytes.replace(int(planesAt) + 900, 12,
                  littleEndian(planesAt, 4) + littleEndian(planesAt + 300, 4) + littleEndian(planesAt + 600, 4));
    return bytes;
}

// 20000 x 20000 RGB in uncompressed 256 x 256 tiles in planes, as GDAL lays them out, whose 18723
// tiles all point at one tile's bytes (215 KB).
inline QByteArray tiledPlanesSharingOneBlob()
{
    return sharedPieces({field(256, 4, 1, 20000), field(257, 4, 1, 20000), field(258, 3, 1, 8), field(259, 3, 1, NONE),
                         field(262, 3, 1, 2), field(277, 3, 1, 3), field(284, 3, 1, 2), field(322, 4, 1, 256),
                         field(323, 4, 1, 256)},
                        79 * 79 * 3, QByteArray(65536, '\x55'), true);
}

// 16 x 16 12-bit grey in one uncompressed tile of 65520 x 65520 whose 384 bytes hold the image's
// pixels: a decoder that allocates by the tile's size takes 6 GB.
inline QByteArray twelveBitInAHugeTile()
{
    Builder tiff;
    const int tile = tiff.blob(QByteArray(384, '\x5a'));
    tiff.directory({field(256, 4, 1, 16), field(257, 4, 1, 16), field(258, 3, 1, 12), field(259, 3, 1, NONE),
                    field(262, 3, 1, 1), field(277, 3, 1, 1), field(322, 4, 1, 65520), field(323, 4, 1, 65520),
                    toBlob(324, 4, 1, tile), field(325, 4, 1, 384)});
    return tiff.bytes();
}

// The fields of a DNG's first directory that name its camera and colours, and point to its raw
// picture, a colour filter array of 128 x 96 16-bit samples, which is added as a directory.
inline QList<Field> dngCamera(Builder& tiff)
{
    QByteArray samples;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x)
            samples += littleEndian(quint32((x * 37 + y * 101) % 4096), 2);
    const int raw = tiff.directory({
        field(254, 4, 1, 0),
        field(256, 4, 1, 128),
        field(257, 4, 1, 96),
        field(258, 3, 1, 16),
        field(259, 3, 1, NONE),
        field(262, 3, 1, 32803),
        toBlob(273, 4, 1, tiff.blob(samples)),
        field(277, 3, 1, 1),
        field(278, 4, 1, 96),
        field(279, 4, 1, quint32(samples.size())),
        field(33421, 3, 2, 2 | 2 << 16),
        toBlob(33422, 1, 4, tiff.blob(QByteArray("\0\1\1\2", 4))),
        field(50710, 1, 3, 0 | 1 << 8 | 2 << 16),
        field(50711, 3, 1, 1),
        field(50714, 3, 1, 0),
        field(50717, 3, 1, 4095),
    });
    // The camera's colours as sRGB's (the identity) and a grey white balance.
    QByteArray colourMatrix;
    for (int i = 0; i < 9; ++i)
        colourMatrix += littleEndian(i % 4 == 0 ? 1 : 0, 4) + littleEndian(1, 4);
    const QByteArray neutral = (littleEndian(1, 4) + littleEndian(1, 4)).repeated(3);
    return {
        toBlob(271, 2, 6, tiff.blob(QByteArray("Canon\0", 6))),
        toDirectory(330, raw),
        field(50706, 1, 4, 1 | 4 << 8),
        toBlob(50708, 2, 10, tiff.blob(QByteArray("Canon EOS\0", 10))),
        toBlob(50721, 10, 9, tiff.blob(colourMatrix)),
        toBlob(50728, 5, 3, tiff.blob(neutral)),
        field(50778, 3, 1, 21),
    };
}

inline QList<Field> sortedByTag(QList<Field> fields)
{
    std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.tag < b.tag; });
    return fields;
}

// A DNG as cameras and converters write it: a preview JPEG of `previewSide` x `previewSide` in its
// first directory, and the raw picture in that directory's sub-directory. Without
// `previewCompressed` the preview's directory states no compression, as writers of uncompressed
// previews may leave it.
inline QByteArray dngWithPreview(const QByteArray& preview, quint32 previewSide, bool previewCompressed = true)
{
    Builder tiff;
    QList<Field> first = {
        field(254, 4, 1, 1), field(256, 4, 1, previewSide), field(257, 4, 1, previewSide),
        field(258, 3, 1, 8), field(262, 3, 1, 6),           toBlob(273, 4, 1, tiff.blob(preview)),
        field(277, 3, 1, 3), field(278, 4, 1, previewSide), field(279, 4, 1, quint32(preview.size())),
    };
    if (previewCompressed)
        first.append(field(259, 3, 1, JPEG));
    const int firstDirectory = tiff.directory({});
    first += dngCamera(tiff);
    tiff.setFields(firstDirectory, sortedByTag(first));
    return tiff.bytes();
}

// A DNG whose first directory holds no image, and whose next directory an uncompressed 16 x 16 RGB
// preview in strips of the lengths `stripLengths`, each starting at the file's first directory.
inline QByteArray dngWithLaterStripPreview(const QList<quint32>& stripLengths)
{
    Builder tiff;
    QByteArray offsets;
    QByteArray lengths;
    for (quint32 length : stripLengths) {
        offsets += littleEndian(8, 4);
        lengths += littleEndian(length, 4);
    }
    const int firstDirectory = tiff.directory({}, 2);
    tiff.setFields(firstDirectory, sortedByTag(dngCamera(tiff)));
    const quint32 strips = quint32(stripLengths.size());
    tiff.directory({field(254, 4, 1, 1), field(256, 4, 1, 16), field(257, 4, 1, 16), field(258, 3, 1, 8),
                    field(259, 3, 1, NONE), field(262, 3, 1, 2), toBlob(273, 4, strips, tiff.blob(offsets)),
                    field(277, 3, 1, 3), field(278, 4, 1, 16), toBlob(279, 4, strips, tiff.blob(lengths))});
    return tiff.bytes();
}

} // namespace CraftedTiff

#endif
