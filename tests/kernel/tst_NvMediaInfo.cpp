/*
 * Checks how a media description gets its format code, name and path from a file. The extension
 * selects a numeric code, with 100 as the fallback, while path and name are taken over when the
 * file exists. The tests therefore create a real file in a temporary directory before describing
 * it, and delete it at the end to see the existence check change.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "NvMediaInfo.h"

class TestNvMediaInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Matching ignores case and drops one leading dot, then needs the whole extension. So ".avi"
    // gives 51, but "..avi", "jp" and "avi " with its trailing blank fall back to 100.
    void formatCodes_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("code");
        const QList<QPair<QString, int>> table = {
            {"JPG", 1},  {".jpeg", 1}, {"jpg", 1},    {"jp2", 2},  {"tif", 3},     {"TIFF", 3},  {"png", 4},
            {"mng", 5},  {"bmp", 6},   {"exr", 7},    {"hdr", 8},  {"pbm", 9},     {"pcd", 10},  {"pcx", 11},
            {"pct", 12}, {"pict", 12}, {"pic", 12},   {"ppm", 13}, {"psd", 14},    {"ras", 15},  {"raw", 16},
            {"cr2", 16}, {"sgi", 18},  {"rgb", 18},   {"tga", 20}, {"targa", 20},  {".avi", 51}, {"mpg", 52},
            {"mov", 53}, {"MKV", 54},  {"mpeg", 100}, {"", 100},   {"..avi", 100}, {"jp", 100},  {"avi ", 100},
        };
        for (const auto& entry : table)
            QTest::addRow("'%s'", qPrintable(entry.first)) << entry.first << entry.second;
    }

    void formatCodes()
    {
        QFETCH(QString, extension);
        QFETCH(int, code);
        NvMediaInfo info;
        // The code is both returned and stored, and the two must agree.
        QCOMPARE(info.setFileFormat(extension), code);
        QCOMPARE(info.formatCode, code);
    }

    void defaultDescription()
    {
        const NvMediaInfo info;
        QCOMPARE(info.size, QSize(1, 1));
        QCOMPARE(info.frameCount, qint64(0));
        QCOMPARE(info.fps, 1.0);
        QCOMPARE(info.bitDepth, 24);
        QVERIFY(info.filePath.isEmpty() && info.name.isEmpty());
        QCOMPARE(info.formatCode, 100);
        QCOMPARE(quint32(info.pixelFormat), 0x32424752u);
        QVERIFY(!info.isMediaFileExists());
    }

    void fourCharacterCodes()
    {
        // The first character goes into the lowest byte: 'R' is 0x52, 'G' 0x47, 'B' 0x42 and '2'
        // 0x32, which gives 0x32424752.
        QCOMPARE(quint32(NvMediaInfo::PF_RGB2), 0x32424752u);
        QCOMPARE(quint32(NvMediaInfo::PF_I420), 0x30323449u);
        QCOMPARE(nvFourCC('Y', '8', '0', '0'), quint32(NvMediaInfo::PF_Y800));
    }

    void describesFiles()
    {
        QTemporaryDir dir;
        // Two dots and upper case: the name ends at the first dot, giving "shot", while the format
        // comes from the last suffix, giving 3.
        const QString path = dir.filePath(QStringLiteral("shot.final.TIF"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        QSize size(640, 480);
        NvMediaInfo info(size, 1, 25.0, 24, path, NvMediaInfo::PF_RGBA);
        QCOMPARE(info.name, QStringLiteral("shot"));
        QCOMPARE(info.formatCode, 3);
        QCOMPARE(info.filePath, QFileInfo(path).absoluteFilePath());
        QCOMPARE(info.pixelFormat, NvMediaInfo::PF_RGBA);
        QCOMPARE(info.size, size);
        QVERIFY(info.isMediaFileExists());

        // An empty path leaves the name alone, and a path to a missing file leaves the format at 3
        // instead of the 51 that avi would give.
        info.setMediaFilePath(QString());
        QCOMPARE(info.name, QStringLiteral("shot"));
        info.setMediaFilePath(dir.filePath(QStringLiteral("missing.avi")));
        QCOMPARE(info.formatCode, 3);

        // When the file is missing at construction, path and name stay empty and the code is 100,
        // not the 4 of png.
        const NvMediaInfo missing(size, 1, 25.0, 24, dir.filePath(QStringLiteral("gone.png")), NvMediaInfo::PF_RGB2);
        QVERIFY(missing.filePath.isEmpty() && missing.name.isEmpty());
        QCOMPARE(missing.formatCode, 100);
        QVERIFY(!missing.isMediaFileExists());

        // The existence check looks at the disk on each call, so the earlier true result must not
        // stick.
        QVERIFY(file.remove());
        QVERIFY(!info.isMediaFileExists());
    }
};

QTEST_GUILESS_MAIN(TestNvMediaInfo)
#include "tst_NvMediaInfo.moc"
