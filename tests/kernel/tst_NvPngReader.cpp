#include <FreeImage.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "FileContents.h"
#include "NvImage.h"
#include "NvImageFileIO.h"
#include "ThreeWayReads.h"

namespace {

// Runs `program` with `arguments` in `dir`; whether it succeeded.
bool run(const QString& program, const QStringList& arguments, const QTemporaryDir& dir)
{
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool python(const QTemporaryDir& dir, const QString& script)
{
    return run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script}, dir);
}

// PIL's picture of a PNG as 8-bit RGB (an alpha dropped, as the document drops it).
QImage pilPixels(const QTemporaryDir& dir, const QString& path)
{
    const QString out = dir.filePath(QStringLiteral("pil.ppm"));
    QFile::remove(out);
    python(dir, QStringLiteral("from PIL import Image\nImage.open('%1').convert('RGB').save('%2')").arg(path, out));
    return QImage(out).convertToFormat(QImage::Format_RGB888);
}

// The largest difference of a sample between the document's blue-green-red image and an RGB
// picture; -1 when their sizes differ.
int largestDifference(const NvImage& image, const QImage& picture)
{
    if (image.width != picture.width() || image.height != picture.height())
        return -1;
    int largest = 0;
    for (int y = 0; y < image.height; ++y) {
        const uchar* ours = image.data + qint64(y) * image.step;
        const uchar* theirs = picture.constScanLine(y);
        for (int x = 0; x < image.width * 3; x += 3)
            for (int k = 0; k < 3; ++k)
                largest = qMax(largest, std::abs(int(ours[x + k]) - int(theirs[x + 2 - k])));
    }
    return largest;
}

// The level of the 8-bit picture at (x, y, colour k) that the deep files below scale to: 16-bit
// samples of 257 times it span 0 to 65535, so the documented scaling gives it back exactly.
int level(int x, int y, int k)
{
    return (x == 0 && y == 0) ? 0 : (x == 1 && y == 0) ? 255 : (x * 41 + y * 13 + k * 77) % 256;
}

// A 16-bit PPM or PGM (binary, big-endian samples) of level() times 257.
QByteArray deepPnm(int width, int height, int channels)
{
    QByteArray bytes =
        QStringLiteral("P%1\n%2 %3\n65535\n").arg(channels == 1 ? 5 : 6).arg(width).arg(height).toLatin1();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < channels; ++k) {
                const int sample = level(x, y, k) * 257;
                bytes.append(char(sample >> 8)).append(char(sample & 0xff));
            }
    return bytes;
}

// The 8-bit picture the deep files scale to: grey repeated in red, green and blue.
QImage deepExpected(int width, int height, int channels)
{
    QImage picture(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y,
                             channels == 1 ? qRgb(level(x, y, 0), level(x, y, 0), level(x, y, 0))
                                           : qRgb(level(x, y, 0), level(x, y, 1), level(x, y, 2)));
    return picture;
}

} // namespace

class tst_NvPngReader : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    // A PNG written by PIL from an image `mode` of `width` x `height` whose pixel values come
    // from the Python expression `value` of x and y; `options` go to save().
    QByteArray pilPng(const QString& name, const QString& mode, int width, int height, const QString& value,
                      const QString& options = QString())
    {
        const QString path = dir.filePath(name + ".png");
        python(dir, QStringLiteral("from PIL import Image\n"
                                   "im = Image.new('%1', (%2, %3))\n"
                                   "im.putdata([%4 for y in range(%3) for x in range(%2)])\n"
                                   "%6\n"
                                   "im.save('%5'%7)\n")
                        .arg(mode)
                        .arg(width)
                        .arg(height)
                        .arg(value, path,
                             mode == "P" ? QStringLiteral("im.putpalette([(i * 7 + c * 50) % 256 for i in range(256) "
                                                          "for c in range(3)])")
                                         : QString(),
                             options));
        return contents(path);
    }

    // A PNG written by ImageMagick from `source` with `options`, in the PNG kind `kind` names.
    QByteArray magickPng(const QString& name, const QByteArray& source, const QStringList& options,
                         const QString& kind = QStringLiteral("png:"))
    {
        const QString input = dir.filePath(name + ".pnm");
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly) || file.write(source) != source.size())
            return QByteArray();
        file.close();
        const QString path = dir.filePath(name + ".png");
        run(QStringLiteral("convert"), QStringList{input} + options + QStringList{kind + path}, dir);
        return contents(path);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // libpng reads the values as stored, as PIL shows them: colour, grey of 1, 2, 4 and 8 bits,
    // palettes (with a transparency chunk, of 4 bits), grey and colour with alpha below 255
    // (dropped, never composed), interlaced files, gAMA chunks (ImageMagick writes one: never
    // applied), odd widths and single rows, from a file, from memory and from a camera.
    void pixelsAsPilReadsThem_data()
    {
        QTest::addColumn<QByteArray>("png");

        const QString colour = QStringLiteral("((x * 37 + y) % 256, (y * 29) % 256, (x * y * 7) % 256)");
        QTest::newRow("RGB 37 x 23 by PIL") << pilPng("rgb", "RGB", 37, 23, colour);
        QTest::newRow("RGB 1-row 45 x 1 by PIL") << pilPng("row", "RGB", 45, 1, colour);
        QTest::newRow("RGBA 37 x 23, alpha below 255, by PIL")
            << pilPng("rgba", "RGBA", 37, 23, "((x * 37) % 256, (y * 29) % 256, 90, (x * 9 + y) % 256)");
        QTest::newRow("grey 39 x 5 by PIL") << pilPng("grey", "L", 39, 5, "(x * 13 + y * 40) % 256");
        QTest::newRow("grey with alpha 5 x 7 by PIL") << pilPng("la", "LA", 5, 7, "((x * 50) % 256, y * 30)");
        QTest::newRow("1-bit 37 x 3 by PIL") << pilPng("bilevel", "1", 37, 3, "255 * ((x + y) % 3 == 0)");
        QTest::newRow("palette 37 x 23 with a transparent entry by PIL")
            << pilPng("palette", "P", 37, 23, "(x * 7 + y) % 256", ", transparency=5");
        QTest::newRow("palette of 4 bits 13 x 3 by PIL") << pilPng("palette4", "P", 13, 3, "(x + y) % 16", ", bits=4");

        const QImage gradient = [] {
            QImage image(37, 23, QImage::Format_RGB888);
            for (int y = 0; y < 23; ++y)
                for (int x = 0; x < 37; ++x)
                    image.setPixel(x, y, qRgb((x * 37 + y) & 0xff, (y * 29) & 0xff, (x * y * 7) & 0xff));
            return image;
        }();
        QByteArray ppm;
        {
            QBuffer buffer(&ppm);
            buffer.open(QIODevice::WriteOnly);
            gradient.save(&buffer, "PPM");
        }
        QTest::newRow("RGB interlaced 37 x 23 by ImageMagick") << magickPng("interlaced", ppm, {"-interlace", "PNG"});
        QTest::newRow("grey of 2 bits interlaced by ImageMagick")
            << magickPng("grey2", ppm,
                         {"-colorspace", "Gray", "-depth", "2", "-interlace", "PNG", "-define", "png:bit-depth=2",
                          "-define", "png:color-type=0"});
        QTest::newRow("grey of 4 bits by ImageMagick") << magickPng(
            "grey4", ppm,
            {"-colorspace", "Gray", "-depth", "4", "-define", "png:bit-depth=4", "-define", "png:color-type=0"});
        QTest::newRow("palette interlaced with a transparent colour by ImageMagick") << magickPng(
            "palette-interlaced", ppm,
            {"-colors", "20", "-transparent", "black", "-interlace", "PNG", "-define", "png:color-type=3"});
    }

    void pixelsAsPilReadsThem()
    {
        QFETCH(QByteArray, png);
        QVERIFY2(!png.isEmpty(), "PIL or ImageMagick did not write the file");
        const ThreeWayReads reads = readThreeWays(dir, QStringLiteral("as-pil.png"), png);
        QVERIFY2(reads.fromFile && reads.fromMemory && reads.transferred, qPrintable(reads.fileError));
        QVERIFY(reads.agree());
        const QImage expected = pilPixels(dir, dir.filePath(QStringLiteral("as-pil.png")));
        QVERIFY2(!expected.isNull(), "PIL did not decode the file");
        QCOMPARE(largestDifference(*reads.fromFile, expected), 0);
    }

    // 16-bit samples are scaled to 8 bits from their own range (an alpha takes no part), here
    // 0 to 65535, so that 257 times a level comes out as the level.
    void deepSamplesAreScaled_data()
    {
        QTest::addColumn<QByteArray>("png");
        QTest::addColumn<int>("channels");

        // ImageMagick writes 8 bits where they hold the samples unless told otherwise.
        const QStringList deepGrey{"-define", "png:bit-depth=16", "-define", "png:color-type=0"};
        const QStringList halfAlpha{"-alpha", "set", "-channel", "A", "-evaluate", "set", "40%", "+channel"};
        QTest::newRow("16-bit grey 37 x 23") << magickPng("deep-grey", deepPnm(37, 23, 1), deepGrey) << 1;
        QTest::newRow("16-bit RGB 1-row 37 x 1") << magickPng("deep-row", deepPnm(37, 1, 3), {}, "PNG48:") << 3;
        QTest::newRow("16-bit RGB interlaced 37 x 23")
            << magickPng("deep-interlaced", deepPnm(37, 23, 3), {"-interlace", "PNG"}, "PNG48:") << 3;
        QTest::newRow("16-bit RGBA 37 x 23, alpha below the maximum")
            << magickPng("deep-rgba", deepPnm(37, 23, 3), halfAlpha, "PNG64:") << 3;
        QTest::newRow("16-bit grey with alpha 9 x 5")
            << magickPng("deep-la", deepPnm(9, 5, 1),
                         halfAlpha + QStringList{"-define", "png:bit-depth=16", "-define", "png:color-type=4"})
            << 1;
    }

    void deepSamplesAreScaled()
    {
        QFETCH(QByteArray, png);
        QFETCH(int, channels);
        QVERIFY2(!png.isEmpty(), "ImageMagick did not write the file");
        QCOMPARE(png[24], char(16)); // the header's bit depth
        const ThreeWayReads reads = readThreeWays(dir, QStringLiteral("deep.png"), png);
        QVERIFY2(reads.fromFile && reads.agree(), qPrintable(reads.fileError));
        const QImage expected = deepExpected(reads.fromFile->width, reads.fromFile->height, channels);
        QCOMPARE(largestDifference(*reads.fromFile, expected), 0);
        QVERIFY2(reads.log.join('\n').contains("scaled to 8 bits from its range 0 to 65535"),
                 qPrintable(reads.log.join('\n')));
    }

    // The packet comes from the iTXt chunk FreeImage writes (the document's save), and from the
    // one exiftool writes.
    void packetComesBack_data()
    {
        QTest::addColumn<QByteArray>("png");
        QTest::addColumn<QByteArray>("packet");

        const QByteArray packet = "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                                  "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><Common><Unit>pix \xc2\xb5m</Unit></Common>"
                                  "</x:xmpmeta><?xpacket end=\"w\"?>";
        NvImage image(37, 23, 3, nullptr);
        std::memset(image.data, 90, size_t(image.step) * image.height);
        FIBITMAP* bitmap = NvImageFileIO::bitmapFromImage(&image);
        const QString saved = dir.filePath(QStringLiteral("saved.png"));
        QVERIFY(bitmap && NvImageFileIO::attachPacket(bitmap, packet) && NvImageFileIO::genericSaver(saved, bitmap));
        NvImageFileIO::freeBitmap(bitmap);
        QTest::newRow("saved by the document") << contents(saved) << packet;

        const QString tagged = dir.filePath(QStringLiteral("exiftool.png"));
        QImage(37, 23, QImage::Format_RGB888).save(tagged);
        run(QStringLiteral("exiftool"),
            {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-XMP-dc:Title=slide 7"),
             tagged},
            dir);
        QTest::newRow("written by exiftool")
            << contents(tagged) << QByteArray("<rdf:li xml:lang='x-default'>slide 7</rdf:li>");
    }

    void packetComesBack()
    {
        QFETCH(QByteArray, png);
        QFETCH(QByteArray, packet);
        const ThreeWayReads reads = readThreeWays(dir, QStringLiteral("packet.png"), png);
        QVERIFY2(reads.fromFile && reads.agree(), qPrintable(reads.fileError));
        if (packet.startsWith("<?xpacket"))
            QCOMPARE(reads.packet, packet);
        else
            QVERIFY2(reads.packet.contains(packet), reads.packet.constData());
    }

    // Errors libpng meets leave the decoding cleanly (the sanitizers watch), and the image is
    // refused: a damaged header checksum, pixel data that ends early, a row filter that does not
    // exist.
    void damagedPngsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("png");

        const QByteArray png = pilPng("plain", "RGB", 37, 23, "((x * 37) % 256, (y * 29) % 256, 90)");
        QByteArray checksum = png;
        checksum[29] = char(checksum[29] ^ 1); // IHDR's checksum
        QTest::newRow("header checksum") << checksum;

        // PIL's data stream in one stored (uncompressed) deflate block, cut to hold half the rows.
        const QString stored = dir.filePath(QStringLiteral("stored.png"));
        python(dir,
               QStringLiteral("import zlib, struct\n"
                              "def chunk(t, d):\n"
                              "    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
                              "rows = b''.join(b'\\0' + bytes((x * 7 + y) % 256 for x in range(111)) "
                              "for y in range(23))\n"
                              "data = zlib.compress(rows, 0)\n"
                              "head = struct.pack('>IIBBBBB', 37, 23, 8, 2, 0, 0, 0)\n"
                              "open('%1', 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', head) + "
                              "chunk(b'IDAT', data[:len(data) // 2]) + chunk(b'IEND', b''))\n")
                   .arg(stored));
        QTest::newRow("pixel data ending at half the rows") << contents(stored);
        const QString filter = dir.filePath(QStringLiteral("filter.png"));
        python(dir,
               QStringLiteral("import zlib, struct\n"
                              "def chunk(t, d):\n"
                              "    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
                              "rows = b''.join(b'\\x09' + bytes(111) for y in range(23))\n"
                              "head = struct.pack('>IIBBBBB', 37, 23, 8, 2, 0, 0, 0)\n"
                              "open('%1', 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', head) + "
                              "chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))\n")
                   .arg(filter));
        QTest::newRow("row filter 9") << contents(filter);
    }

    void damagedPngsAreRefused()
    {
        QFETCH(QByteArray, png);
        QVERIFY(!png.isEmpty());
        const ThreeWayReads reads = readThreeWays(dir, QStringLiteral("damaged.png"), png);
        QVERIFY(!reads.fromFile && !reads.fromMemory);
        QCOMPARE(reads.fileError, QStringLiteral("File read error"));
        QCOMPARE(reads.memoryError, QStringLiteral("File read error"));
    }
};

QTEST_MAIN(tst_NvPngReader)
#include "tst_NvPngReader.moc"
