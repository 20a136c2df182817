#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <opencv2/core.hpp>

#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "CraftedTiff.h"
#include "NvAppError.h"
#include "NvImage.h"
#include "NvImageFileIO.h"
#include "NvPhotoDevice.h"
#include "NvTiffReader.h"
#include "ThreeWayReads.h"
#include "WrittenTiffs.h"

namespace {

qint64 peakMemoryKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A little-endian TIFF of `width` x `height` pixels of `samples` samples of `bits` bits in one
// strip of `strip`, with the given compression and photometric interpretation.
QByteArray statedTiff(quint32 width, quint32 height, quint32 bits, quint32 samples, quint32 photometric,
                      quint32 compression, const QByteArray& strip)
{
    using namespace CraftedTiff;
    Builder tiff;
    QList<Field> fields =
        imageFields(width, height, samples, photometric, compression, tiff.blob(strip), quint32(strip.size()));
    fields[2] = field(258, 3, 1, bits);
    tiff.directory(fields);
    return tiff.bytes();
}

// A little-endian grey TIFF of 8-bit samples in the given strips of `rowsPerStrip` rows each.
QByteArray tiffOfStrips(quint32 width, quint32 rowsPerStrip, quint32 compression, const QList<QByteArray>& strips)
{
    using CraftedTiff::littleEndian;
    const quint32 count = quint32(strips.size());
    const quint32 arrays = 8 + 2 + 9 * 12 + 4;
    auto entry = [](quint16 tag, quint16 type, quint32 values, quint32 value) {
        return littleEndian(tag, 2) + littleEndian(type, 2) + littleEndian(values, 4) + littleEndian(value, 4);
    };
    QByteArray offsets, counts, data;
    for (const QByteArray& strip : strips) {
        offsets += littleEndian(arrays + 8 * count + quint32(data.size()), 4);
        counts += littleEndian(quint32(strip.size()), 4);
        data += strip;
    }
    return QByteArray("II*\0", 4) + littleEndian(8, 4) + littleEndian(9, 2) + entry(256, 4, 1, width) +
           entry(257, 4, 1, rowsPerStrip * count) + entry(258, 3, 1, 8) + entry(259, 3, 1, compression) +
           entry(262, 3, 1, 1) + entry(273, 4, count, arrays) + entry(277, 3, 1, 1) + entry(278, 4, 1, rowsPerStrip) +
           entry(279, 4, count, arrays + 4 * count) + littleEndian(0, 4) + offsets + counts + data;
}

// How the strips of an uncompressed image lie in its file: one after another, last first, apart,
// from an odd offset; or, from SHARED on, in fewer bytes than their samples take: all at the first
// one's bytes, stating one row's bytes each, with the file ending in the last one, or stated
// beyond 4 GiB, where their offsets wrap round.
enum StripLayout { IN_ORDER, REVERSED, APART, ODD_OFFSET, SHARED, ONE_ROW_STATED, FILE_CUT, PAST_4_GIB };

// A little-endian TIFF of `width` x `height` pixels of `samples` samples of `bits` bits of sample
// format `format` (grey or RGB), in strips of `rowsPerStrip` rows laid out as `layout` says, or
// deflated; `rows` holds the samples in the machine's byte order.
QByteArray stripedTiff(quint32 width, quint32 height, quint32 samples, quint32 bits, quint32 format,
                       const QByteArray& rows, quint32 rowsPerStrip, bool deflate, StripLayout layout)
{
    using CraftedTiff::littleEndian;
    const quint32 rowBytes = width * samples * bits / 8;
    QList<QByteArray> strips;
    for (quint32 top = 0; top < height; top += rowsPerStrip) {
        const QByteArray strip = rows.mid(top * rowBytes, qMin(rowsPerStrip, height - top) * rowBytes);
        strips.append(deflate ? qCompress(strip, 9).mid(4) : strip);
    }
    const quint32 count = quint32(strips.size());
    auto entry = [](quint16 tag, quint16 type, quint32 values, quint32 value) {
        return littleEndian(tag, 2) + littleEndian(type, 2) + littleEndian(values, 4) + littleEndian(value, 4);
    };
    // One strip's offset and length are held in their entries, more in arrays after the directory.
    const quint32 offsetsAt = 8 + 2 + 10 * 12 + 4;
    const quint32 countsAt = offsetsAt + (count > 1 ? 4 * count : 0);
    const quint32 dataAt = countsAt + (count > 1 ? 4 * count : 0);
    QByteArray data(layout == ODD_OFFSET ? 1 : 0, '\0');
    QList<quint32> at(count);
    for (quint32 k = 0; k < count; ++k) {
        const quint32 strip = layout == REVERSED ? count - 1 - k : k;
        at[strip] = layout == PAST_4_GIB ? 0xffffff00u + quint32(data.size()) : dataAt + quint32(data.size());
        if (layout == SHARED && strip > 0) {
            at[strip] = at[0];
            continue;
        }
        data += strips[strip];
        if (layout == APART)
            data += QByteArray(6, '\x7f');
    }
    QByteArray offsets, counts;
    for (quint32 strip = 0; strip < count; ++strip) {
        offsets += littleEndian(at[strip], 4);
        counts += littleEndian(layout == ONE_ROW_STATED ? rowBytes
                               : layout == SHARED       ? quint32(strips[0].size())
                                                        : quint32(strips[strip].size()),
                               4);
    }
    const quint32 offsetsValue = count > 1 ? offsetsAt : at[0];
    const quint32 countsValue = count > 1 ? countsAt : qFromLittleEndian<quint32>(counts.constData());
    QByteArray file = QByteArray("II*\0", 4) + littleEndian(8, 4) + littleEndian(10, 2) + entry(256, 4, 1, width) +
                      entry(257, 4, 1, height) + entry(258, 3, 1, bits) +
                      entry(259, 3, 1, deflate ? CraftedTiff::DEFLATE : CraftedTiff::NONE) +
                      entry(262, 3, 1, samples == 1 ? 1 : 2) + entry(273, 4, count, offsetsValue) +
                      entry(277, 3, 1, samples) + entry(278, 4, 1, rowsPerStrip) + entry(279, 4, count, countsValue) +
                      entry(339, 3, 1, format) + littleEndian(0, 4) + (count > 1 ? offsets + counts : QByteArray()) +
                      data;
    if (layout == FILE_CUT)
        file.chop(rowBytes / 2);
    return file;
}

// Samples of every kind, `count` of them, in the machine's byte order: noise over much of their
// range, negative ones where signed, and where floating-point a not-a-number and an infinity.
QByteArray noisySamples(int count, quint32 bits, quint32 format)
{
    QByteArray bytes(count * int(bits / 8), Qt::Uninitialized);
    quint32 noise = 2463534242u;
    for (int i = 0; i < count; ++i) {
        noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
        char* at = bytes.data() + i * int(bits / 8);
        if (format == 3) {
            const double value = i == 7 ? std::nan("") : i == 11 ? HUGE_VAL : (double(noise % 20000) - 5000) / 7;
            if (bits == 32)
                qToUnaligned(float(value), at);
            else
                qToUnaligned(value, at);
        } else if (bits == 16) {
            qToUnaligned(quint16(format == 2 ? quint16(qint16(noise % 50000) - 20000) : noise % 50000 + 300), at);
        } else {
            qToUnaligned(noise, at);
        }
    }
    return bytes;
}

} // namespace

class tst_NvTiffReader : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QList<WrittenTiffs::Written> written;

private slots:
    // The TIFFs of tiff_kinds.py, written once for all tests.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY2(WrittenTiffs::run("/usr/bin/python3", {CORVANTA_TIFF_KINDS_SCRIPT, dir.path()}),
                 "python3-tifffile, python3-numpy, PIL, ImageMagick, tiffcp, exiftool, netpbm or GDAL failed");
        QFile manifest(dir.filePath("manifest.txt"));
        QVERIFY(manifest.open(QIODevice::ReadOnly | QIODevice::Text));
        while (!manifest.atEnd()) {
            const QStringList line = QString::fromUtf8(manifest.readLine()).split(' ', Qt::SkipEmptyParts);
            if (line.size() != 3)
                continue;
            WrittenTiffs::Written tiff{
                line[0], WrittenTiffs::contents(dir.filePath(line[0] + ".tif")), line[1].toInt(), line[2].toInt(), {}};
            const QByteArray levels = WrittenTiffs::contents(dir.filePath(line[0] + ".levels"));
            QCOMPARE(levels.size(), qsizetype(tiff.width) * tiff.height * 3 * 8);
            tiff.levels.resize(size_t(tiff.width) * size_t(tiff.height) * 3);
            std::memcpy(tiff.levels.data(), levels.constData(), size_t(levels.size()));
            written.append(tiff);
        }
        QVERIFY(written.size() > 30);
    }

    // Valid TIFFs as other programs write them open with the levels tifffile or PIL reads in them
    // (scaled from their own range where deeper than 8 bits), from a file, from memory and from a
    // camera: big-endian ones with an IPTC record, unsigned 32-bit RGB(A), grey with alpha or other
    // extra samples of 16, 32 and 64 bits, signed and half-float samples, min-is-white at every
    // depth, and PIL's palette files, which leave the samples a pixel out.
    void writtenTiffsOpen_data()
    {
        QTest::addColumn<WrittenTiffs::Written>("tiff");
        for (const WrittenTiffs::Written& tiff : written)
            QTest::newRow(qPrintable(tiff.name)) << tiff;
    }

    void writtenTiffsOpen()
    {
        QFETCH(WrittenTiffs::Written, tiff);
        const ThreeWayReads reads = readThreeWays(dir, QStringLiteral("read.tif"), tiff.bytes);
        QVERIFY2(reads.fromFile && reads.fromMemory && reads.transferred,
                 qPrintable(reads.fileError + '\n' + reads.log.join('\n')));
        for (const NvImage* image : {reads.fromFile.get(), reads.fromMemory.get(), reads.transferred.get()}) {
            const double difference = WrittenTiffs::largestDifference(*image, tiff);
            QVERIFY2(difference >= 0.0 && difference <= 0.501, qPrintable(QString::number(difference)));
        }
    }

    // 16-bit grey samples of 32 MiB or more, which the reader holds in huge pages, open with the
    // levels of a small image of the same rows and range, from a file, memory and a camera: an odd
    // width, and rows that repeat every fourth, so that every row of the large one has its match.
    void largeDeepSamplesOpen()
    {
        const int width = 4099, height = 4100, period = 4;
        QByteArray rows(width * period * 2, Qt::Uninitialized);
        for (int i = 0; i < width * period; ++i)
            qToLittleEndian(quint16(i == 5 ? 61000 : 1000 + i * 7919 % 60000), rows.data() + 2 * i);
        const QByteArray smallTiff = statedTiff(width, period, 16, 1, 1, CraftedTiff::NONE, rows);
        NvAppError smallError;
        const std::unique_ptr<NvImage> small(
            NvImageFileIO::readBuffer(smallTiff.constData(), smallTiff.size(), smallError));
        QVERIFY2(small, qPrintable(smallError.message));
        const ThreeWayReads reads =
            readThreeWays(dir, QStringLiteral("large.tif"),
                          statedTiff(width, height, 16, 1, 1, CraftedTiff::NONE, rows.repeated(height / period)));
        QVERIFY2(reads.fromFile && reads.fromMemory && reads.transferred, qPrintable(reads.fileError));
        QCOMPARE(
            reads.log.filter(QStringLiteral("16-bit grey image scaled to 8 bits from its range 1000 to 61000.")).size(),
            3);
        const cv::Mat expected = small->cvMat();
        for (NvImage* image : {reads.fromFile.get(), reads.fromMemory.get(), reads.transferred.get()}) {
            const cv::Mat pixels = image->cvMat();
            QCOMPARE(pixels.cols, width);
            QCOMPARE(pixels.rows, height);
            for (int y = 0; y < height; ++y)
                QVERIFY2(cv::norm(pixels.row(y), expected.row(y % period), cv::NORM_INF) == 0,
                         qPrintable(QString::number(y)));
        }
    }

    // Uncompressed deep samples, which are scaled where they lie in the file when their strips
    // follow one another, open with the levels and the range of the same samples deflated,
    // whichever way their strips lie, from a file, memory and a camera; and are refused when
    // their bytes do not hold them: strips sharing bytes, stating fewer bytes than their rows
    // hold, ending past the file's end or stated beyond it.
    void uncompressedDeepSamples_data()
    {
        QTest::addColumn<quint32>("width");
        QTest::addColumn<quint32>("height");
        QTest::addColumn<quint32>("samples");
        QTest::addColumn<quint32>("bits");
        QTest::addColumn<quint32>("format");
        QTest::addColumn<int>("layout");
        const struct
        {
            const char* name;
            quint32 samples, bits, format;
        } kinds[] = {{"16-bit grey", 1, 16, 1},        {"48-bit RGB", 3, 16, 1},
                     {"signed 16-bit grey", 1, 16, 2}, {"unsigned 32-bit RGB", 3, 32, 1},
                     {"32-bit float grey", 1, 32, 3},  {"64-bit float grey", 1, 64, 3}};
        for (const auto& kind : kinds)
            QTest::addRow("%s, strips in order", kind.name)
                << 37u << 23u << kind.samples << kind.bits << kind.format << int(IN_ORDER);
        QTest::newRow("16-bit grey 4 x 1, one strip") << 4u << 1u << 1u << 16u << 1u << int(IN_ORDER);
        const struct
        {
            const char* name;
            StripLayout layout;
        } layouts[] = {{"strips last first", REVERSED},
                       {"strips apart", APART},
                       {"strips from an odd offset", ODD_OFFSET},
                       {"strips all at the first one's bytes", SHARED},
                       {"strips stating a row each", ONE_ROW_STATED},
                       {"file ending in the last strip", FILE_CUT},
                       {"strips stated beyond 4 GiB", PAST_4_GIB}};
        for (const auto& layout : layouts) {
            QTest::addRow("16-bit grey, %s", layout.name) << 37u << 23u << 1u << 16u << 1u << int(layout.layout);
            QTest::addRow("48-bit RGB, %s", layout.name) << 37u << 23u << 3u << 16u << 1u << int(layout.layout);
        }
    }

    void uncompressedDeepSamples()
    {
        QFETCH(quint32, width);
        QFETCH(quint32, height);
        QFETCH(quint32, samples);
        QFETCH(quint32, bits);
        QFETCH(quint32, format);
        QFETCH(int, layout);
        const quint32 rowsPerStrip = 5;
        const QByteArray rows = noisySamples(int(width * height * samples), bits, format);
        const QByteArray deflated =
            stripedTiff(width, height, samples, bits, format, rows, rowsPerStrip, true, IN_ORDER);
        const ThreeWayReads expected = readThreeWays(dir, QStringLiteral("deflated.tif"), deflated);
        QVERIFY2(expected.fromMemory && expected.agree(), qPrintable(expected.memoryError));
        const QStringList range = expected.log.filter(QStringLiteral("scaled to 8 bits from its range"));
        QCOMPARE(range.size(), 3);

        const QByteArray uncompressed =
            stripedTiff(width, height, samples, bits, format, rows, rowsPerStrip, false, StripLayout(layout));
        const ThreeWayReads reads = readThreeWays(dir, QStringLiteral("uncompressed.tif"), uncompressed);
        if (layout >= SHARED) {
            QVERIFY(!reads.fromFile && !reads.fromMemory && !reads.transferred);
            QCOMPARE(reads.fileError, QStringLiteral("File read error"));
            QCOMPARE(reads.memoryError, QStringLiteral("File read error"));
            // The checks refuse these before the reader sees them; the reader alone refuses them
            // too, all but the shared strips, which libtiff reads as it finds them.
            if (layout != SHARED) {
                const NvDecodedImage alone =
                    NvTiffReader::read({reinterpret_cast<const uchar*>(uncompressed.constData()), uncompressed.size()},
                                       NvImageFileIO::MAX_IMAGE_BYTES);
                QCOMPARE(alone.outcome, NvDecodedImage::UNREADABLE);
            }
            return;
        }
        QVERIFY2(reads.fromFile && reads.fromMemory && reads.transferred,
                 qPrintable(reads.fileError + '\n' + reads.log.join('\n')));
        QCOMPARE(reads.log.filter(range.first()).size(), 3);
        for (NvImage* image : {reads.fromFile.get(), reads.fromMemory.get(), reads.transferred.get()})
            QCOMPARE(cv::norm(image->cvMat(), expected.fromMemory->cvMat(), cv::NORM_INF), 0.0);
    }

    // Crafted TIFFs that state 26000 x 26000 pixels in a few hundred bytes, in compressions whose
    // least size nothing measures, or in a tile far larger than the image, are refused at once,
    // with memory flat and a log line naming the strip or why, from a file, memory and a camera.
    void craftedTiffsAreRefusedAtOnce_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("logged");
        const QByteArray junk(400, '\x20');
        const struct
        {
            const char* name;
            quint32 compression;
        } compressions[] = {{"Zstandard", 50000}, {"LZMA", 34925}, {"WebP", 50001},
                            {"PixarLog", 32909},  {"LERC", 34887}, {"unknown compression", 40000}};
        for (const auto& compression : compressions)
            QTest::addRow("%s, 8-bit grey", compression.name)
                << statedTiff(26000, 26000, 8, 1, 1, compression.compression, junk) << "strip 0 (row 0)";
        QTest::newRow("Zstandard, 2-bit RGB") << statedTiff(26000, 26000, 2, 3, 2, 50000, junk) << "strip 0 (row 0)";
        QTest::newRow("Zstandard, 8-bit RGB") << statedTiff(26000, 26000, 8, 3, 2, 50000, junk) << "strip 0 (row 0)";
        // 16 x 16 deflated in one tile of 65536 x 65536.
        using namespace CraftedTiff;
        Builder tiled;
        const QByteArray tile = deflated(256, '\x40');
        tiled.directory({field(256, 4, 1, 16), field(257, 4, 1, 16), field(258, 3, 1, 8), field(259, 3, 1, DEFLATE),
                         field(262, 3, 1, 1), field(277, 3, 1, 1), field(322, 4, 1, 65536), field(323, 4, 1, 65536),
                         toBlob(324, 4, 1, tiled.blob(tile)), field(325, 4, 1, quint32(tile.size()))});
        QTest::newRow("16 x 16 in a deflated tile of 65536 x 65536")
            << tiled.bytes() << "its strips or tiles are far larger than the image";
        // A later strip that fails refuses the image as the first does: no partial picture.
        const QByteArray rows = deflated(40 * 10, '\x40');
        QTest::newRow("40 x 30 deflated, second strip damaged")
            << tiffOfStrips(40, 10, DEFLATE, {rows, QByteArray(rows.size(), '\x5a'), rows}) << "strip 1 (row 10)";
    }

    void craftedTiffsAreRefusedAtOnce()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, logged);
        QVERIFY(!NvImageFileIO::isCutShort(bytes.constData(), bytes.size()));
        const qint64 memoryBefore = peakMemoryKb();
        QElapsedTimer timer;
        timer.start();
        const ThreeWayReads reads = readThreeWays(dir, QStringLiteral("crafted.tif"), bytes);
        const qint64 elapsedMs = timer.elapsed();
        const qint64 addedMemoryKb = peakMemoryKb() - memoryBefore;
        QVERIFY2(elapsedMs < 1000, qPrintable(QString::number(elapsedMs) + " ms"));
        QVERIFY2(addedMemoryKb < 100 * 1024, qPrintable(QString::number(addedMemoryKb) + " kB"));
        QVERIFY(!reads.fromFile && !reads.fromMemory && !reads.transferred);
        QCOMPARE(reads.fileError, QStringLiteral("File read error"));
        QCOMPARE(reads.memoryError, QStringLiteral("File read error"));
        QVERIFY2(reads.log.filter(logged).size() == 3, qPrintable(reads.log.join('\n')));
    }
};

QTEST_MAIN(tst_NvTiffReader)
#include "tst_NvTiffReader.moc"
