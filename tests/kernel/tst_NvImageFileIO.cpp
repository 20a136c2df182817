#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

#include "NvImage.h"
#include "NvImageFileIO.h"
#include "NvMetadataPacket.h"

namespace {
// Blue-green-red image whose byte at (x, y, k) is (y * 40 + x * 4 + k * 7) & 0xff.
NvImage patterned(int width, int height)
{
    NvImage image(width, height, 3, nullptr);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < 3; ++k)
                image.data[y * image.step + x * 3 + k] = static_cast<unsigned char>((y * 40 + x * 4 + k * 7) & 0xff);
    return image;
}

bool samePixels(const NvImage& a, const NvImage& b)
{
    if (a.width != b.width || a.height != b.height || a.channels != b.channels)
        return false;
    for (int y = 0; y < a.height; ++y) {
        if (std::memcmp(a.data + y * a.step, b.data + y * b.step, size_t(a.width) * a.channels) != 0)
            return false;
    }
    return true;
}

struct BitmapDeleter
{
    void operator()(FIBITMAP* bitmap) const { NvImageFileIO::freeBitmap(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (24 - 8 * i));
    return bytes;
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    const QByteArray body = type + data;
    return bigEndian(quint32(data.size())) + body + bigEndian(crc32(body));
}

// A well-formed PNG start claiming the given size: signature, header and an empty data chunk, so
// that a reader gets as far as the pixels before it finds none.
QByteArray pngHeader(quint32 width, quint32 height)
{
    const QByteArray header = bigEndian(width) + bigEndian(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", QByteArray()) +
           pngChunk("IEND", QByteArray());
}

QByteArray encodedPng(int width, int height)
{
    NvImage image = patterned(width, height);
    QByteArray bytes;
    QImage view = image.getQImage();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    view.save(&buffer, "PNG");
    return bytes;
}

// A plain Photoshop file: 8-bit RGB, no resources, no layers, uncompressed grey pixels.
QByteArray photoshopFile(quint32 width, quint32 height)
{
    QByteArray bytes("8BPS\x00\x01", 6);
    bytes += QByteArray(6, '\0');
    bytes += QByteArray("\x00\x03", 2) + bigEndian(height) + bigEndian(width) + QByteArray("\x00\x08\x00\x03", 4);
    bytes += bigEndian(0) + bigEndian(0) + bigEndian(0) + QByteArray("\x00\x00", 2);
    return bytes + QByteArray(int(3 * width * height), char(0x80));
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
} // namespace

class TestNvImageFileIO : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

private Q_SLOTS:
    void formatFromName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");
        QTest::newRow("upper-case jpg") << "photo.JPG" << 2;
        QTest::newRow("jpeg") << "a.jpeg" << 2;
        QTest::newRow("last suffix counts") << "archive.tar.png" << 13;
        QTest::newRow("tiff") << "/x/y.tiff" << 18;
        QTest::newRow("cr2 is raw") << "shot.cr2" << 34;
        QTest::newRow("rgb is sgi") << "a.rgb" << 28;
        QTest::newRow("jpf is not in the table") << "a.jpf" << -1;
        QTest::newRow("no dot") << "photo" << -1;
        QTest::newRow("movie") << "clip.avi" << -1;
    }

    void formatFromName()
    {
        QFETCH(QString, name);
        QFETCH(int, format);
        QCOMPARE(findImageFormat(name), format);
    }

    // Widths that are not a multiple of 4 check the row padding on both sides.
    void savedPixelsComeBack_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("width");
        QTest::newRow("png 5") << "png" << 5;
        QTest::newRow("tif 7") << "tif" << 7;
        QTest::newRow("bmp 6") << "bmp" << 6;
        QTest::newRow("png 4") << "png" << 4;
    }

    void savedPixelsComeBack()
    {
        QFETCH(QString, suffix);
        QFETCH(int, width);
        NvImage image = patterned(width, 3);
        Bitmap bitmap(NvImageFileIO::bitmapFromImage(&image));
        QVERIFY(bitmap);
        const QString path = dir.filePath("round." + suffix);
        QVERIFY(NvImageFileIO::genericSaver(path, bitmap.get()));

        NvAppError error;
        QByteArray packet("junk");
        std::unique_ptr<NvImage> loaded(NvImageFileIO::readFile(path, packet, error));
        QVERIFY(loaded);
        QVERIFY(samePixels(*loaded, image));
        QCOMPARE(loaded->roi.width, width);
        QVERIFY(packet.isEmpty());
        QVERIFY(error.isOk());
    }

    void grayFileLoadsAsThreeChannels()
    {
        QImage gray(6, 2, QImage::Format_Grayscale8);
        gray.fill(77);
        gray.setPixel(1, 1, qRgb(200, 200, 200));
        const QString path = dir.filePath("gray.png");
        QVERIFY(gray.save(path));
        NvAppError error;
        QByteArray packet;
        std::unique_ptr<NvImage> loaded(NvImageFileIO::readFile(path, packet, error));
        QVERIFY(loaded);
        QCOMPARE(loaded->channels, 3);
        const unsigned char* pixel = loaded->data + loaded->step + 3;
        QCOMPARE(int(pixel[0]), 200);
        QCOMPARE(int(pixel[1]), 200);
        QCOMPARE(int(pixel[2]), 200);
        QCOMPARE(int(loaded->data[0]), 77);
    }

    void nonAsciiPathOpens()
    {
        NvImage image = patterned(4, 4);
        Bitmap bitmap(NvImageFileIO::bitmapFromImage(&image));
        const QString path = dir.filePath(QString::fromUtf8("Größe \xe2\x82\xac.png"));
        QVERIFY(NvImageFileIO::genericSaver(path, bitmap.get()));
        QVERIFY(QFile::exists(path));
        NvAppError error;
        QByteArray packet;
        std::unique_ptr<NvImage> loaded(NvImageFileIO::readFile(path, packet, error));
        QVERIFY(loaded);
        QVERIFY(samePixels(*loaded, image));
    }

    // Each fixture is written as a file and also handed over as a memory image.
    void refusedImages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fileMessage");
        QTest::addColumn<QString>("memoryMessage");

        const QByteArray valid = encodedPng(8, 8);
        QTest::newRow("3 pixels wide") << encodedPng(3, 5) << "Image too narrow (less than 4 pixels)"
                                       << "Image too narrow (less than 4 pixels)";
        QTest::newRow("truncated") << valid.left(valid.size() / 2) << "File read error"
                                   << "File read error";
        QTest::newRow("header only") << valid.left(33) << "File read error"
                                     << "File read error";
        QTest::newRow("claims 100000 x 100000") << pngHeader(100000, 100000) << "Image too large"
                                                << "Image too large";
        QTest::newRow("claims 1000000 x 1000") << pngHeader(1000000, 1000) << "Image too large"
                                               << "Image too large";
        // No 64-bit product holds this size; the check must not overflow on it.
        QTest::newRow("claims 2147483647 x 2147483647")
            << QByteArray("P6\n2147483647 2147483647\n255\n") << "Image too large"
            << "Image too large";
        // FreeImage's Photoshop reader overruns its buffers on crafted files: none reach it.
        QTest::newRow("photoshop") << photoshopFile(8, 6) << "File read error"
                                   << "File read error";
        QTest::newRow("not an image") << QByteArray("this is plain text, no picture at all") << "File read error"
                                      << "Unknow image format";
        QTest::newRow("empty") << QByteArray() << "File read error"
                               << "Unknow image format";
    }

    void refusedImages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fileMessage);
        QFETCH(QString, memoryMessage);

        const QString path = dir.filePath(QStringLiteral("refused.png"));
        QVERIFY(writeFile(path, bytes));
        NvAppError fileError;
        QByteArray packet;
        QVERIFY(!NvImageFileIO::readFile(path, packet, fileError));
        QCOMPARE(fileError.message, fileMessage);
        QCOMPARE(fileError.location, QStringLiteral("loadImageFile()"));
        QCOMPARE(fileError.origin, QStringLiteral("NvPhotoEditor"));
        QCOMPARE(int(fileError.category), int(NvAppError::CAT_ERROR));

        NvAppError memoryError;
        QVERIFY(!NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), memoryError));
        QCOMPARE(memoryError.message, memoryMessage);
        QCOMPARE(memoryError.location, QStringLiteral("loadImageBuffer()"));
    }

    void missingFileIsAReadError()
    {
        NvAppError error;
        QByteArray packet;
        QVERIFY(!NvImageFileIO::readFile(dir.filePath("missing.png"), packet, error));
        QCOMPARE(error.message, QStringLiteral("File read error"));
    }

    void memoryImageNeedsItsLength()
    {
        const QByteArray bytes = encodedPng(9, 4);
        NvAppError error;
        std::unique_ptr<NvImage> loaded(NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), error));
        QVERIFY(loaded);
        QVERIFY(samePixels(*loaded, patterned(9, 4)));

        NvAppError noLength;
        QVERIFY(!NvImageFileIO::readBuffer(bytes.constData(), 0, noLength));
        QCOMPARE(noLength.message, QStringLiteral("Unknow image format"));
        QVERIFY(!NvImageFileIO::readBuffer(nullptr, 100, noLength));
    }

    // The tag survives the writers that store XMP, byte for byte, also past JPEG's segment size in
    // the formats that have no such limit.
    void packetComesBack_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("size");
        QTest::newRow("png small") << "png" << 300;
        QTest::newRow("tif small") << "tif" << 300;
        QTest::newRow("jpg small") << "jpg" << 300;
        QTest::newRow("jpg one segment") << "jpg" << int(NvImageFileIO::MAX_JPEG_PACKET_BYTES - 1);
        QTest::newRow("png 200 KB") << "png" << 200000;
        QTest::newRow("tif 200 KB") << "tif" << 200000;
        QTest::newRow("png 16 MiB") << "png" << int(NvMetadataPacket::MAX_PACKET_BYTES);
        QTest::newRow("tif 16 MiB") << "tif" << int(NvMetadataPacket::MAX_PACKET_BYTES);
    }

    void packetComesBack()
    {
        QFETCH(QString, suffix);
        QFETCH(int, size);
        QByteArray packet = QString::fromUtf8("<Vantorel_data Unit=\"\xc2\xb5m\"/>").toUtf8();
        while (packet.size() < size)
            packet.append(char('a' + packet.size() % 26));
        packet.truncate(size);

        NvImage image = patterned(16, 8);
        Bitmap bitmap(NvImageFileIO::bitmapFromImage(&image));
        QVERIFY(NvImageFileIO::attachPacket(bitmap.get(), packet));
        QCOMPARE(NvImageFileIO::findPacket(bitmap.get()), packet);
        const QString path = dir.filePath("packet." + suffix);
        QVERIFY(NvImageFileIO::genericSaver(path, bitmap.get()));

        NvAppError error;
        QByteArray read;
        std::unique_ptr<NvImage> loaded(NvImageFileIO::readFile(path, read, error));
        QVERIFY(loaded);
        QCOMPARE(read, packet);
    }

    void failedSaveKeepsTheOldFile()
    {
        const QString path = dir.filePath("keep.jpg");
        QVERIFY(writeFile(path, "old contents"));
        // FreeImage's JPEG writer refuses four-channel bitmaps.
        NvImage rgba(8, 8, 4, nullptr);
        rgba.fillColor(1, 2, 3, false);
        Bitmap bitmap(NvImageFileIO::bitmapFromImage(&rgba));
        QVERIFY(bitmap);
        QVERIFY(!NvImageFileIO::genericSaver(path, bitmap.get()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("old contents"));
        QCOMPARE(QDir(dir.path()).entryList({"keep*"}, QDir::Files), QStringList{"keep.jpg"});

        QVERIFY(!NvImageFileIO::genericSaver(dir.filePath("no/such/folder/x.png"), bitmap.get()));
        QVERIFY(!NvImageFileIO::genericSaver(dir.filePath("x.avi"), bitmap.get()));
    }
};

QTEST_GUILESS_MAIN(TestNvImageFileIO)
#include "tst_NvImageFileIO.moc"
