#ifndef CRAFTEDTHUMBNAILS_H
#define CRAFTEDTHUMBNAILS_H

// Sound pictures carrying what the image readers must not hand their decoder, for the tests of the
// readers and of camera transfers: a JPEG's EXIF and JFXX thumbnails, the same JPEG inside a
// TIFF's Photoshop resources and inside an MNG's JNG, and TIFFs with both an EXIF directory and an
// ICC profile. The thumbnails are small JPEGs whose frame header may be made to state a huge size,
// or which may end early; each file stays small.

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>

#include "CraftedTiff.h"

namespace CraftedThumbnails {

inline QByteArray bigEndian(quint32 value, int size)
{
    return CraftedTiff::bigEndian(value, size);
}

inline QByteArray segment(quint8 marker, const QByteArray& body)
{
    return QByteArray("\xff", 1) + char(marker) + bigEndian(quint32(body.size() + 2), 2) + body;
}

// A side x side baseline JPEG of a gradient as Qt writes it, grey or colour.
inline QByteArray smallJpeg(int side, bool grey)
{
    QImage picture(side, side, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            picture.setPixelColor(x, y, QColor(x * 15 % 256, y * 15 % 256, 120));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 90);
    return bytes;
}

// A 16 x 16 progressive JPEG of the gradient, as Qt writes it.
inline QByteArray progressiveJpeg()
{
    QImage picture(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            picture.setPixelColor(x, y, QColor(x * 15, y * 15, 120));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPG");
    writer.setProgressiveScanWrite(true);
    writer.write(picture);
    return bytes;
}

// The JPEG with `segments` before its second scan.
inline QByteArray betweenScans(const QByteArray& jpeg, const QByteArray& segments)
{
    const int second = int(jpeg.indexOf("\xff\xda", jpeg.indexOf("\xff\xda") + 2));
    return jpeg.left(second) + segments + jpeg.mid(second);
}

// The JPEG with its first frame header stating `side` x `side`: its scans hold a few blocks.
inline QByteArray stating(QByteArray jpeg, quint16 side)
{
    const int frame = int(jpeg.indexOf("\xff\xc0"));
    jpeg.replace(frame + 5, 2, bigEndian(side, 2));
    jpeg.replace(frame + 7, 2, bigEndian(side, 2));
    return jpeg;
}

// The JPEG with `segments` after its start marker and its JFIF segment, where cameras put theirs.
inline QByteArray with(const QByteArray& jpeg, const QByteArray& segments)
{
    const int afterJfif = 4 + ((uchar(jpeg[4]) << 8) | uchar(jpeg[5]));
    return jpeg.left(afterJfif) + segments + jpeg.mid(afterJfif);
}

// An EXIF segment, big-endian as most cameras write it, whose first directory holds an orientation
// and whose second (the thumbnail's) names `thumbnail` as its JPEG.
inline QByteArray exif(const QByteArray& thumbnail)
{
    auto entry = [](quint32 tag, quint32 type, quint32 count, quint32 value) {
        return bigEndian(tag, 2) + bigEndian(type, 2) + bigEndian(count, 4) + bigEndian(value, 4);
    };
    const quint32 first = 8;
    const quint32 second = first + 2 + 12 + 4;
    const quint32 data = second + 2 + 3 * 12 + 4;
    const QByteArray tiff = QByteArray("MM\0*", 4) + bigEndian(first, 4) + bigEndian(1, 2) +
                            entry(274, 3, 1, 1u << 16) + bigEndian(second, 4) + bigEndian(3, 2) +
                            entry(259, 3, 1, 6u << 16) + entry(513, 4, 1, data) +
                            entry(514, 4, 1, quint32(thumbnail.size())) + bigEndian(0, 4) + thumbnail;
    return segment(0xe1, QByteArray("Exif\0\0", 6) + tiff);
}

// A JFXX extension segment holding `thumbnail` as a JPEG.
inline QByteArray jfxx(const QByteArray& thumbnail)
{
    return segment(0xe0, QByteArray("JFXX\0\x10", 6) + thumbnail);
}

inline QByteArray xmp(const QByteArray& packet)
{
    return segment(0xe1, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + packet);
}

// A JPEG thumbnail of 16 x 16 whose frame header states side x side, grey or colour.
inline QByteArray hugeThumbnail(quint16 side, bool grey)
{
    return stating(smallJpeg(16, grey), side);
}

// A 16 x 16 grey TIFF page whose Photoshop resources hold `jpeg` as their JPEG thumbnail.
inline QByteArray tiffWithPhotoshopJpeg(const QByteArray& jpeg)
{
    return CraftedTiff::photoshopThumbnail(1, 16, 16, 48, jpeg);
}

inline quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray chunk(const QByteArray& type, const QByteArray& data)
{
    const QByteArray body = type + data;
    return bigEndian(quint32(data.size()), 4) + body + bigEndian(crc32(body), 4);
}

// An MNG holding one colour JNG of the 16 x 16 `jpeg`, split over two JPEG data chunks at `split`
// (the whole in the first when it is 0).
inline QByteArray mngWithJng(const QByteArray& jpeg, int split = 0)
{
    const QByteArray header = bigEndian(16, 4) + bigEndian(16, 4) + QByteArray("\x0a\x08\x08\x00\x00\x00\x00\x00", 8);
    QByteArray data =
        split > 0 ? chunk("JDAT", jpeg.left(split)) + chunk("JDAT", jpeg.mid(split)) : chunk("JDAT", jpeg);
    return QByteArray("\x8aMNG\r\n\x1a\n", 8) + chunk("MHDR", QByteArray(28, '\0')) + chunk("JHDR", header) + data +
           chunk("IEND", QByteArray()) + chunk("MEND", QByteArray());
}

// The little-endian TIFF with the entry of `tag` in its first directory given the field type
// `type`, as writers that mark directory offsets as such (13) do.
inline QByteArray withFieldType(QByteArray tiff, quint16 tag, quint16 type)
{
    const int directory = int(uchar(tiff[4]) | uchar(tiff[5]) << 8);
    const int entries = int(uchar(tiff[directory]) | uchar(tiff[directory + 1]) << 8);
    for (int i = 0; i < entries; ++i) {
        const int entry = directory + 2 + 12 * i;
        if (quint16(uchar(tiff[entry]) | uchar(tiff[entry + 1]) << 8) == tag)
            tiff.replace(entry + 2, 2, CraftedTiff::littleEndian(type, 2));
    }
    return tiff;
}

// The ICC profile Debian's digikam-data ships, as photo editors embed such profiles.
inline QByteArray iccProfile()
{
    QFile file(QStringLiteral("/usr/share/digikam/profiles/srgb-d65.icm"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A 16 x 16 RGB page, uncompressed, with an EXIF directory and the ICC profile as asked.
inline QByteArray tiffWithExifAndIcc(bool exif, bool icc)
{
    using namespace CraftedTiff;
    Builder tiff;
    QByteArray pixels(16 * 16 * 3, '\0');
    for (int i = 0; i < pixels.size(); ++i)
        pixels[i] = char(i * 7);
    QList<Field> page = imageFields(16, 16, 3, 2, NONE, tiff.blob(pixels), quint32(pixels.size()));
    if (exif)
        page.append(toDirectory(34665, 1));
    const QByteArray profile = iccProfile();
    if (icc)
        page.append(toBlob(34675, 7, quint32(profile.size()), tiff.blob(profile)));
    tiff.directory(page);
    if (exif)
        tiff.directory({field(36864, 7, 4, 0x30333230)}); // its version
    return tiff.bytes();
}

// The page as photo editors export it: rewritten by tiffcp in LZW, then given a camera maker, a
// time of capture (in an EXIF directory) and the ICC profile by exiftool; empty when either tool
// fails.
inline QByteArray exiftoolTiff(const QTemporaryDir& dir)
{
    const QString source = dir.filePath(QStringLiteral("exiftool-source.tif"));
    const QString target = dir.filePath(QStringLiteral("exiftool-target.tif"));
    QFile::remove(target);
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) || file.write(tiffWithExifAndIcc(false, false)) <= 0)
        return QByteArray();
    file.close();
    auto run = [](const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    };
    if (!run(QStringLiteral("tiffcp"), {QStringLiteral("-c"), QStringLiteral("lzw"), source, target}) ||
        !run(QStringLiteral("exiftool"),
             {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-Make=Canon"),
              QStringLiteral("-DateTimeOriginal=2026:01:02 03:04:05"),
              QStringLiteral("-icc_profile<=/usr/share/digikam/profiles/srgb-d65.icm"), target}))
        return QByteArray();
    QFile written(target);
    return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
}

// A 16 x 16 grey page (level 0x40, as CraftedTiff::smallPage) in either byte order, classic or
// BigTIFF, whose first directory links to more: with `exifAndIcc` an EXIF directory and an ICC
// profile, else a first sub-directory holding a 26000 x 26000 RGB thumbnail in 300 bytes. Links
// are typed as directory offsets.
inline QByteArray pageIn(bool little, bool big, bool exifAndIcc)
{
    auto number = [little](quint64 value, int size) {
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[little ? i : size - 1 - i] = char(value >> (8 * i));
        return bytes;
    };
    const int countSize = big ? 8 : 2;
    const int entrySize = big ? 20 : 12;
    const int offsetSize = big ? 8 : 4;
    struct Entry
    {
        quint16 tag;
        quint16 type;
        quint32 count;
        quint64 value;
    };
    auto directory = [&](const QList<Entry>& entries) {
        QByteArray bytes = number(quint64(entries.size()), countSize);
        for (const Entry& entry : entries) {
            // Values that do not fit in the entry stand elsewhere, at an offset of the form's size.
            const bool outside = entry.type == 7 && entry.count > 4;
            const int valueSize = outside ? offsetSize : entry.type == 3 ? 2 : entry.type == 18 ? 8 : 4;
            bytes += number(entry.tag, 2) + number(entry.type, 2) + number(entry.count, big ? 8 : 4);
            QByteArray value =
                entry.type == 7 && entry.count == 4 ? QByteArray("0230", 4) : number(entry.value, valueSize);
            bytes += value + QByteArray(offsetSize - int(value.size()), '\0');
        }
        return bytes + number(0, offsetSize);
    };
    const quint16 link = big ? 18 : 13;
    auto image = [](quint32 side, quint32 samples, quint64 strip, quint32 stripBytes) {
        return QList<Entry>{{256, 4, 1, side},
                            {257, 4, 1, side},
                            {258, 3, 1, 8},
                            {259, 3, 1, 1},
                            {262, 3, 1, samples == 1 ? 1u : 2u},
                            {273, 4, 1, strip},
                            {277, 3, 1, samples},
                            {278, 4, 1, side},
                            {279, 4, 1, stripBytes}};
    };
    const QByteArray profile = iccProfile();
    const int headerSize = big ? 16 : 8;
    const int pageSize = countSize + (exifAndIcc ? 11 : 10) * entrySize + offsetSize;
    const int secondSize = countSize + (exifAndIcc ? 1 : 9) * entrySize + offsetSize;
    const quint64 second = quint64(headerSize + pageSize);
    const quint64 pixels = second + quint64(secondSize);
    const quint64 more = pixels + 256;
    QList<Entry> page = image(16, 1, pixels, 256);
    QByteArray secondDirectory;
    if (exifAndIcc) {
        page += {{34665, link, 1, second}, {34675, 7, quint32(profile.size()), more}};
        secondDirectory = directory({{36864, 7, 4, 0}});
    } else {
        page += {{330, link, 1, second}};
        secondDirectory = directory(image(26000, 3, more, 300));
    }
    const QByteArray header =
        QByteArray(little ? "II" : "MM", 2) + number(big ? 43 : 42, 2) +
        (big ? number(8, 2) + number(0, 2) + number(quint64(headerSize), 8) : number(quint64(headerSize), 4));
    return header + directory(page) + secondDirectory + QByteArray(256, '\x40') +
           (exifAndIcc ? profile : QByteArray(300, '\x7f'));
}

} // namespace CraftedThumbnails

#endif
