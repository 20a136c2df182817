/*
 * Checks that the application settings survive the way into the store and back, and that the
 * calibrations survive their encoding as one string. The values live in static members of
 * NvAppSettings: writeSettings() puts them into the store and readSettings() fills them from it,
 * so the tests set or wipe the statics around these calls. The store is redirected to a temporary
 * directory before the settings object is first used. The statics are shared by all tests and are
 * not reset between them, which is why the test of the defaults has to come first.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "NvAppSettings.h"

class TestNvAppSettings : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the directory exists for all tests and is removed with
    // its contents afterwards.
    QTemporaryDir store;

    // What another reader of the store sees.
    QVariant stored(const QString& key)
    {
        // A separate QSettings object on the same location. Within one process such objects see
        // each other's changes at once, so a test may call this right after writeSettings(). A
        // missing key gives an invalid QVariant.
        QSettings settings(QSettings::UserScope, QStringLiteral("Vantorel Software"), QStringLiteral("Vantorel"));
        return settings.value(key);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(store.isValid());
        // setPath() doesn't affect QSettings objects that already exist, so this has to run before
        // the first getAppSettings() call in these tests.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store.path());
    }

    void cleanup()
    {
        // Runs after each test and each data row, so the next one starts with an empty store. The
        // static members keep whatever the test left in them.
        getAppSettings()->clear();
        getAppSettings()->sync();
    }

    // Runs first: the statics still hold their built-in defaults.
    void firstStartKeepsDefaults()
    {
        NvAppSettings* settings = getAppSettings();
        QCOMPARE(getAppSettings(), settings);
        QCOMPARE(settings->organizationName(), QStringLiteral("Vantorel Software"));
        QCOMPARE(settings->applicationName(), QStringLiteral("Vantorel"));
        QVERIFY(!NvAppSettings::theAppSettingsPath.isEmpty());
        QVERIFY(QFileInfo(NvAppSettings::theAppSettingsPath).isWritable());

        // The store is empty here, so reading must leave each static at its default.
        settings->readSettings();
        QCOMPARE(NvAppSettings::theMWindowX, 350);
        QCOMPARE(NvAppSettings::theMWindowY, 64);
        QCOMPARE(NvAppSettings::theMWindowWidth, 675);
        QCOMPARE(NvAppSettings::theMWindowHeight, 606);
        QCOMPARE(NvAppSettings::theHelpX, 30);
        QCOMPARE(NvAppSettings::theHelpY, 30);
        QCOMPARE(NvAppSettings::theHelpWidth, 500);
        QCOMPARE(NvAppSettings::theHelpHeight, 700);
        QCOMPARE(NvAppSettings::theDockWindowsLocked, false);
        QVERIFY(NvAppSettings::theDockLayout.isEmpty());
        QCOMPARE(NvAppSettings::theLastImageDirectory, QStringLiteral("./"));
        QCOMPARE(NvAppSettings::theLastImageType, QStringLiteral("*.jpg"));
        QCOMPARE(NvAppSettings::theLastAviFile, QStringLiteral("CvCapture.avi"));
        QCOMPARE(NvAppSettings::theLastExcelFile, QStringLiteral("CvData.txt"));
        QCOMPARE(NvAppSettings::theGridColor, QColor(0, 0, 255, 255));
        QVERIFY(NvAppSettings::theCalibrations.isEmpty());
        QCOMPARE(NvAppSettings::theLangExt, QStringLiteral("en"));
        QCOMPARE(NvAppSettings::theDebugMessages, false);

        settings->writeSettings();
        QCOMPARE(stored("2.0/Geometry/MWx"), QVariant(350));
        QCOMPARE(stored("2.0/Prefs/ImgType").toString(), QStringLiteral("*.jpg"));
        // The colour is stored as its ARGB value: opaque blue is 0xFF0000FF, which is 4278190335.
        // That exceeds a signed 32-bit integer, so it is compared as a double.
        QCOMPARE(stored("2.0/Prefs/GridColor").toDouble(), 4278190335.0);
    }

    void valuesRoundTrip()
    {
        NvAppSettings* settings = getAppSettings();
        NvAppSettings::theMWindowX = 11;
        NvAppSettings::theHelpHeight = 12;
        NvAppSettings::theDockWindowsLocked = true;
        // The length is given because the first byte is zero, and without it the array would end
        // there and be empty.
        NvAppSettings::theDockLayout = QByteArray("\x00\x01\x02", 3);
        NvAppSettings::theLastImageDirectory = QStringLiteral("/data/Bilder \u00e9\u4e2d");
        NvAppSettings::theGridColor = QColor(255, 0, 0, 10);
        NvAppSettings::theCalibrations = QStringLiteral("A;mm;25.4;0/");
        settings->writeSettings();
        // Bytes are stored as Base64 text: 00 01 02 splits into the six-bit groups 0, 0, 4, 2,
        // which are written A, A, E, C.
        QCOMPARE(stored("2.0/Geometry/DockLayout").toString(), QStringLiteral("AAEC"));
        // This is 0xFFFF0000, opaque red: the alpha of 10 set above is not kept, and 255 is
        // written in its place.
        QCOMPARE(stored("2.0/Prefs/GridColor").toDouble(), 4294901760.0);
        QCOMPARE(stored("Calibrations").toString(), QStringLiteral("A;mm;25.4;0/"));

        // Wipes the values just written, so that the comparisons below pass only if readSettings()
        // really brings them back.
        NvAppSettings::theMWindowX = 0;
        NvAppSettings::theHelpHeight = 0;
        NvAppSettings::theDockWindowsLocked = false;
        NvAppSettings::theDockLayout.clear();
        NvAppSettings::theLastImageDirectory.clear();
        NvAppSettings::theGridColor = Qt::green;
        NvAppSettings::theCalibrations.clear();
        settings->readSettings();
        QCOMPARE(NvAppSettings::theMWindowX, 11);
        QCOMPARE(NvAppSettings::theHelpHeight, 12);
        QCOMPARE(NvAppSettings::theDockWindowsLocked, true);
        QCOMPARE(NvAppSettings::theDockLayout, QByteArray("\x00\x01\x02", 3));
        QCOMPARE(NvAppSettings::theLastImageDirectory, QStringLiteral("/data/Bilder \u00e9\u4e2d"));
        QCOMPARE(NvAppSettings::theGridColor, QColor(255, 0, 0));
        QCOMPARE(NvAppSettings::theCalibrations, QStringLiteral("A;mm;25.4;0/"));
    }

    void gridColourFromStore_data()
    {
        QTest::addColumn<QVariant>("storedValue");
        QTest::addColumn<QColor>("expected");
        // Values outside the 32-bit range are clamped: -5 becomes 0, which is black, and 1e12
        // becomes 0xFFFFFFFF, which is white. The third row has alpha 0, yet the expected colour
        // is opaque, and QColor's comparison includes alpha.
        QTest::newRow("negative") << QVariant(-5.0) << QColor(0, 0, 0);
        QTest::newRow("too large") << QVariant(1e12) << QColor(255, 255, 255);
        QTest::newRow("alpha ignored") << QVariant(0x00112233) << QColor(0x11, 0x22, 0x33);
    }

    void gridColourFromStore()
    {
        QFETCH(QVariant, storedValue);
        QFETCH(QColor, expected);
        getAppSettings()->setValue(QStringLiteral("2.0/Prefs/GridColor"), storedValue);
        // Green is expected in none of the rows, so a read that left the colour alone would fail.
        NvAppSettings::theGridColor = Qt::green;
        getAppSettings()->readSettings();
        QCOMPARE(NvAppSettings::theGridColor, expected);
    }

    void calibrationsEncode()
    {
        QMap<QString, NvCalibData> calibrations;
        NvAppSettings::setCalibrations(calibrations);
        QVERIFY(NvAppSettings::theCalibrations.isEmpty());
        QVERIFY(NvAppSettings::getCalibrations().isEmpty());

        // Inserted out of order on purpose: the map sorts by name, so the text starts with A. A
        // record is written as name;unit;frameWidth;secondValue, which is not the order of the
        // struct's members.
        calibrations[QStringLiteral("B")] = NvCalibData{1e-07, QStringLiteral("m"), 0.0};
        calibrations[QStringLiteral("A")] = NvCalibData{25.4, QStringLiteral("mm"), 0.0};
        calibrations[QStringLiteral("C")] = NvCalibData{1234567.0, QStringLiteral("\u00b5m"), 0.1 + 0.2};
        NvAppSettings::setCalibrations(calibrations);
        // Numbers are written with as many digits as they need to be read back exactly: 1234567 is
        // not cut to 1.23457e+06, and 0.1 + 0.2 keeps its 17 digits. This text is the strict
        // check, as QCOMPARE on the doubles below allows a small relative difference.
        QCOMPARE(NvAppSettings::theCalibrations,
                 QStringLiteral("A;mm;25.4;0/B;m;1e-07;0/C;\u00b5m;1234567;0.30000000000000004/"));
        const QMap<QString, NvCalibData> back = NvAppSettings::getCalibrations();
        QCOMPARE(back.keys(), calibrations.keys());
        for (auto it = back.constBegin(); it != back.constEnd(); ++it) {
            QCOMPARE(it.value().unit, calibrations[it.key()].unit);
            QCOMPARE(it.value().frameWidth, calibrations[it.key()].frameWidth);
            QCOMPARE(it.value().secondValue, calibrations[it.key()].secondValue);
        }
    }

    void calibrationsDecode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("frameWidth");
        QTest::addColumn<double>("secondValue");

        // A missing last field reads as 0.
        QTest::newRow("short record") << "A;mm;25.4/" << QStringList{"A"} << "mm" << 25.4 << 0.0;
        QTest::newRow("leading slash") << "/A;mm;1;0/" << QStringList{"A"} << "mm" << 1.0 << 0.0;
        QTest::newRow("six digits of old") << "A;mm;1.23457e+06;2/" << QStringList{"A"} << "mm" << 1234570.0 << 2.0;
        // Both records have the name A, and the second replaces the first in the map.
        QTest::newRow("later record wins") << "A;mm;1;0/A;in;2;0/" << QStringList{"A"} << "in" << 2.0 << 0.0;
        QTest::newRow("not a number") << "A;mm;x;y/" << QStringList{"A"} << "mm" << 0.0 << 0.0;
        QTest::newRow("not a finite number") << "A;mm;nan;-inf/" << QStringList{"A"} << "mm" << 0.0 << 0.0;
        QTest::newRow("leading slashes") << "//A;mm;1;0/" << QStringList{"A"} << "mm" << 1.0 << 0.0;
        // Records are counted from the string's start: after one leading "/" reading goes on, after
        // two the empty section 1 ends it.
        QTest::newRow("leading slash, two records")
            << "/A;mm;1;0/B;m;2;0/" << QStringList{"A", "B"} << "mm" << 1.0 << 0.0;
        QTest::newRow("leading slashes, two records")
            << "//A;mm;1;0/B;m;2;0/" << QStringList{"A"} << "mm" << 1.0 << 0.0;
        QTest::newRow("stops at an empty record") << "A;mm;1;0//B;m;2;0/" << QStringList{"A"} << "mm" << 1.0 << 0.0;
        QTest::newRow("no slash at the end") << "A;mm;1;0/B;m;2;0" << QStringList{"A", "B"} << "mm" << 1.0 << 0.0;
    }

    void calibrationsDecode()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QFETCH(QString, unit);
        QFETCH(double, frameWidth);
        QFETCH(double, secondValue);
        NvAppSettings::theCalibrations = text;
        const QMap<QString, NvCalibData> calibrations = NvAppSettings::getCalibrations();
        // keys() is sorted, so the names in the rows have to be too. This comparison also guards
        // first(), which must not be called on an empty map: on a mismatch the test returns here.
        QCOMPARE(calibrations.keys(), names);
        QCOMPARE(calibrations.first().unit, unit);
        QCOMPARE(calibrations.first().frameWidth, frameWidth);
        QCOMPARE(calibrations.first().secondValue, secondValue);
    }

    // A settings file may hold any number of records; reading them once took time quadratic in
    // their number (minutes for a few hundred kilobytes).
    void manyCalibrationsReadInLinearTime()
    {
        const int count = 50000;
        QString text;
        // The first arg() fills %1 with the index and the second fills %2 with the index plus 1,
        // so the last record is "C49999;mm;50000;0/". That is the one looked up at the end, to
        // show that reading got that far.
        for (int i = 0; i < count; ++i)
            text += QStringLiteral("C%1;mm;%2;0/").arg(i).arg(i + 1);
        NvAppSettings::theCalibrations = text;
        const QMap<QString, NvCalibData> calibrations = NvAppSettings::getCalibrations();
        QCOMPARE(calibrations.size(), count);
        QCOMPARE(calibrations.value(QStringLiteral("C49999")).frameWidth, 50000.0);
    }
};

// No GUI application is needed, as QColor is a plain value type.
QTEST_GUILESS_MAIN(TestNvAppSettings)
#include "tst_NvAppSettings.moc"
