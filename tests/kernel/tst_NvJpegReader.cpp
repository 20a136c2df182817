#include <FreeImage.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "DjpegPixels.h"
#include "FileContents.h"
#include "NvImage.h"
#include "NvImageFileIO.h"
#include "ThreeWayReads.h"

namespace {

// A picture with sharp colour edges where its gradients wrap, which chroma subsampling smears.
QImage wrappingGradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 5) & 0xff, (y * 29 + x * 3) & 0xff, (x * y * 7) & 0xff));
    return image;
}

// Runs `program` with `arguments` in `dir`; its standard output, empty when it fails.
QByteArray run(const QString& program, const QStringList& arguments, const QTemporaryDir& dir)
{
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

// cjpeg's JPEG of the wrapping gradient at the given size, with cjpeg's `options`.
QByteArray cjpegOf(const QTemporaryDir& dir, int width, int height, const QStringList& options)
{
    const QString source = dir.filePath(QStringLiteral("gradient-%1x%2.ppm").arg(width).arg(height));
    if (!wrappingGradient(width, height).save(source, "PPM"))
        return QByteArray();
    return run(QStringLiteral("cjpeg"), options + QStringList{source}, dir);
}

// The pixels PIL shows for a JPEG, as 8-bit RGB: another decoder's view of CMYK and YCCK.
QImage pilPixels(const QTemporaryDir& dir, const QString& path)
{
    const QString out = dir.filePath(QStringLiteral("pil.ppm"));
    const QString script = QStringLiteral("from PIL import Image; Image.open('%1').convert('RGB').save('%2')");
    QFile::remove(out);
    run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script.arg(path, out)}, dir);
    return QImage(out).convertToFormat(QImage::Format_RGB888);
}

QByteArray packetOf(const QByteArray& text)
{
    return "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><Common><Unit>" +
           text + "</Unit></Common></x:xmpmeta><?xpacket end=\"w\"?>";
}

// The JPEG of a wrapping gradient saved by FreeImage with `packet` attached, as the document saves.
QByteArray savedWithPacket(const QTemporaryDir& dir, const QByteArray& packet)
{
    NvImage image(37, 23, 3, nullptr);
    const QImage gradient = wrappingGradient(37, 23).rgbSwapped();
    for (int y = 0; y < 23; ++y)
        std::memcpy(image.data + y * image.step, gradient.constScanLine(y), 37 * 3);
    FIBITMAP* bitmap = NvImageFileIO::bitmapFromImage(&image);
    const QString path = dir.filePath(QStringLiteral("with-packet.jpg"));
    const bool saved =
        bitmap && NvImageFileIO::attachPacket(bitmap, packet) && NvImageFileIO::genericSaver(path, bitmap);
    NvImageFileIO::freeBitmap(bitmap);
    return saved ? contents(path) : QByteArray();
}

// The JPEG with its first scan cut to `kept` of its bytes, the end-of-image marker after them: a
// scan that ends before its blocks, though the data holds more than its blocks' fewest bits.
QByteArray scanCutShort(const QByteArray& jpeg, double kept)
{
    const qsizetype scan = jpeg.indexOf("\xff\xda");
    const qsizetype data = scan + 2 + (quint8(jpeg[scan + 2]) << 8 | quint8(jpeg[scan + 3]));
    const qsizetype end = jpeg.lastIndexOf("\xff\xd9");
    QByteArray cut = jpeg.left(data + qsizetype((end - data) * kept));
    if (cut.endsWith('\xff'))
        cut.chop(1);
    return cut + "\xff\xd9";
}

} // namespace

class tst_NvJpegReader : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // libjpeg-turbo decodes the frame as djpeg does (accurate DCT, smooth chroma upsampling) into
    // the image's blue-green-red rows, byte for byte, from a file, from memory and from a camera:
    // odd widths and heights that leave chroma blocks half-filled at the edges, single rows,
    // every subsampling, progressive and restart-coded scans, grey, Adobe CMYK (stored inverted)
    // and YCCK, files of cjpeg, PIL and ImageMagick, a thumbnail beside the frame, and a
    // photograph as Debian ships it.
    void pixelsAsDjpegReadsThem_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<bool>("pilToo"); // PIL shows the same pixels

        const QStringList q90{QStringLiteral("-quality"), QStringLiteral("90")};
        auto addCjpeg = [&](const char* name, int width, int height, const QStringList& options) {
            QTest::newRow(name) << cjpegOf(dir, width, height, q90 + options) << false;
        };
        addCjpeg("4:2:0 37 x 23", 37, 23, {"-sample", "2x2"});
        addCjpeg("4:2:0 33 x 1", 33, 1, {"-sample", "2x2"});
        addCjpeg("4:2:0 4 x 3", 4, 3, {"-sample", "2x2"});
        addCjpeg("4:2:0 progressive 301 x 199", 301, 199, {"-sample", "2x2", "-progressive"});
        addCjpeg("4:2:2 39 x 7", 39, 7, {"-sample", "2x1"});
        addCjpeg("4:4:0 23 x 37", 23, 37, {"-sample", "1x2"});
        addCjpeg("4:4:4 1-row 45 x 1 progressive", 45, 1, {"-sample", "1x1", "-progressive"});
        addCjpeg("4:2:0 restart every row 97 x 35", 97, 35, {"-sample", "2x2", "-restart", "1"});
        addCjpeg("grey 37 x 23", 37, 23, {"-grayscale"});
        addCjpeg("grey progressive 5 x 9", 5, 9, {"-grayscale", "-progressive"});
        addCjpeg("RGB without colour transform 21 x 13", 21, 13, {"-rgb"});

        const QString script =
            QStringLiteral("import random\nfrom PIL import Image\nrandom.seed(5)\n"
                           "im = Image.new('CMYK', (%1, %2))\n"
                           "im.putdata([tuple(random.randrange(256) for _ in range(4)) for _ in range(%1 * %2)])\n"
                           "im.save('%3', quality=90)\n");
        const QString cmyk = dir.filePath(QStringLiteral("pil-cmyk.jpg"));
        run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script.arg(37).arg(23).arg(cmyk)}, dir);
        QTest::newRow("Adobe CMYK 37 x 23 by PIL") << contents(cmyk) << true;
        const QString ycck = dir.filePath(QStringLiteral("magick-ycck.jpg"));
        run(QStringLiteral("convert"),
            {QStringLiteral("-size"), QStringLiteral("41x19"), QStringLiteral("plasma:fractal"),
             QStringLiteral("-colorspace"), QStringLiteral("CMYK"), ycck},
            dir);
        QTest::newRow("Adobe YCCK 41 x 19 by ImageMagick") << contents(ycck) << true;
        const QString pil = dir.filePath(QStringLiteral("pil-420.jpg"));
        run(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QStringLiteral("from PIL import Image; Image.open('%1').save('%2', quality=75, "
                                                  "subsampling=2)")
                                       .arg(dir.filePath(QStringLiteral("gradient-37x23.ppm")), pil)},
            dir);
        QTest::newRow("4:2:0 37 x 23 by PIL") << contents(pil) << true;

        // exiftool gives the frame an EXIF thumbnail: a JPEG of its own inside the APP1 segment.
        const QString thumbnail = dir.filePath(QStringLiteral("thumbnail.jpg"));
        const QString withThumbnail = dir.filePath(QStringLiteral("with-thumbnail.jpg"));
        QFile::copy(dir.filePath(QStringLiteral("gradient-37x23.ppm")), thumbnail + ".ppm");
        QFile out(withThumbnail);
        out.open(QIODevice::WriteOnly);
        out.write(cjpegOf(dir, 301, 199, q90));
        out.close();
        QFile thumb(thumbnail);
        thumb.open(QIODevice::WriteOnly);
        thumb.write(cjpegOf(dir, 37, 23, q90));
        thumb.close();
        run(QStringLiteral("exiftool"),
            {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), "-ThumbnailImage<=" + thumbnail,
             withThumbnail},
            dir);
        QTest::newRow("4:2:0 301 x 199 with an EXIF thumbnail by exiftool") << contents(withThumbnail) << false;

        const QByteArray photograph = contents(QStringLiteral("/usr/share/digikam/about/images/body-background.jpg"));
        if (!photograph.isEmpty())
            QTest::newRow("4:2:0 photograph 4032 x 3024 (digikam-data)") << photograph << false;
    }

    void pixelsAsDjpegReadsThem()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(bool, pilToo);
        QVERIFY2(!jpeg.isEmpty(), "cjpeg, PIL, ImageMagick or exiftool did not write the file");
        const QImage expected = DjpegPixels::decoded(jpeg);
        QVERIFY2(!expected.isNull(), "djpeg (libjpeg-turbo-progs) did not decode the file");
        const ThreeWayReads reads = readThreeWays(dir, QStringLiteral("as-djpeg.jpg"), jpeg);
        QVERIFY2(reads.fromFile && reads.fromMemory && reads.transferred, qPrintable(reads.fileError));
        QCOMPARE(DjpegPixels::largestDifference(*reads.fromFile, expected), 0);
        QVERIFY(reads.agree());
        if (pilToo) {
            const QImage pil = pilPixels(dir, dir.filePath(QStringLiteral("as-djpeg.jpg")));
            QVERIFY2(!pil.isNull(), "PIL did not decode the file");
            QCOMPARE(DjpegPixels::largestDifference(*reads.fromFile, pil), 0);
        }
    }

    // The packet comes from the XMP segment as FreeImage writes it (the document's save) and as
    // exiftool writes it; over the packet cap, or in a segment of only the XMP name, there is none.
    void packetComesBack_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<QByteArray>("packet");

        const QByteArray packet = packetOf("pix \xc2\xb5m");
        QTest::newRow("saved by the document") << savedWithPacket(dir, packet) << packet;
        const QByteArray large = packetOf(QByteArray(60000, 'x'));
        QTest::newRow("saved by the document, 60 kB") << savedWithPacket(dir, large) << large;

        const QString tagged = dir.filePath(QStringLiteral("exiftool-xmp.jpg"));
        QFile plain(tagged);
        plain.open(QIODevice::WriteOnly);
        plain.write(cjpegOf(dir, 37, 23, {}));
        plain.close();
        run(QStringLiteral("exiftool"),
            {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-XMP-dc:Title=slide 7"),
             tagged},
            dir);
        QTest::newRow("written by exiftool")
            << contents(tagged) << QByteArray("<rdf:li xml:lang='x-default'>slide 7</rdf:li>");

        // The XMP name and its zero byte alone, right after the start of the data.
        const QByteArray jpeg = cjpegOf(dir, 37, 23, {});
        const QByteArray name("http://ns.adobe.com/xap/1.0/\0", 29);
        QByteArray empty = jpeg;
        empty.insert(2, QByteArray("\xff\xe1\x00", 3) + char(2 + name.size()) + name);
        QTest::newRow("XMP name only") << empty << QByteArray();
    }

    void packetComesBack()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(QByteArray, packet);
        QVERIFY(!jpeg.isEmpty());
        const ThreeWayReads reads = readThreeWays(dir, QStringLiteral("packet.jpg"), jpeg);
        QVERIFY2(reads.fromFile && reads.agree(), qPrintable(reads.fileError));
        if (packet.startsWith("<?xpacket") || packet.isEmpty())
            QCOMPARE(reads.packet, packet);
        else
            QVERIFY2(reads.packet.contains(packet), reads.packet.constData());
    }

    // A scan that ends before its blocks, though its bytes pass the checks, is refused as data cut
    // short, where libjpeg would show the missing rows grey: from a file, from memory and from a
    // camera, whose transfer Qt's reader must not show instead. Errors
    // libjpeg meets leave the decoding cleanly (the sanitizers watch): a second frame header, a
    // progressive scan of impossible coefficients.
    void damagedScansAreRefused_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<QString>("logLine");

        const QByteArray photo = cjpegOf(dir, 301, 199, {"-quality", "95", "-sample", "1x1"});
        QTest::newRow("scan cut to 60 %") << scanCutShort(photo, 0.6) << "refused: a stated length";
        const QByteArray progressive = cjpegOf(dir, 301, 199, {"-quality", "95", "-progressive"});
        QTest::newRow("first progressive scan cut to 60 %")
            << scanCutShort(progressive, 0.6) << "refused: a stated length";

        QByteArray twoFrames = cjpegOf(dir, 37, 23, {});
        const qsizetype frame = twoFrames.indexOf("\xff\xc0");
        const qsizetype frameLength = quint8(twoFrames[frame + 2]) << 8 | quint8(twoFrames[frame + 3]);
        const qsizetype scan = twoFrames.indexOf("\xff\xda");
        twoFrames.insert(scan, twoFrames.mid(frame, 2 + frameLength));
        QTest::newRow("second frame header") << twoFrames << "JPEG image not decoded";

        QByteArray badScan = cjpegOf(dir, 37, 23, {"-progressive"});
        const qsizetype firstScan = badScan.indexOf("\xff\xda");
        const int components = quint8(badScan[firstScan + 4]);
        badScan[firstScan + 5 + 2 * components] = char(63); // a DC scan ending at coefficient 63
        QTest::newRow("progressive scan of impossible coefficients") << badScan << "JPEG image not decoded";
    }

    void damagedScansAreRefused()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(QString, logLine);
        QVERIFY(!NvImageFileIO::isCutShort(jpeg.constData(), jpeg.size()));
        const ThreeWayReads reads = readThreeWays(dir, QStringLiteral("damaged.jpg"), jpeg);
        QVERIFY(!reads.fromFile && !reads.fromMemory && !reads.transferred);
        QCOMPARE(reads.fileError, QStringLiteral("File read error"));
        QCOMPARE(reads.memoryError, QStringLiteral("File read error"));
        QVERIFY2(reads.log.join('\n').contains(logLine), qPrintable(reads.log.join('\n')));
        // The line every read error of a file or buffer leaves, whichever reader failed.
        QVERIFY2(reads.log.count(QStringLiteral("FreeImage_Load() failed.")) >= 2, qPrintable(reads.log.join('\n')));
    }
};

QTEST_MAIN(tst_NvJpegReader)
#include "tst_NvJpegReader.moc"
