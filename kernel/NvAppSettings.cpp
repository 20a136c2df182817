/*
 * Keeps the program's configuration in public statics and moves it to and from QSettings. The
 * start values below are also the defaults: readSettings passes each current value as the
 * fallback, so a missing key keeps what is there. writeSettings opens the same nested groups, so a
 * key added to one method must be added to the other. The calibrations travel as one string, which
 * getCalibrations parses and setCalibrations rebuilds; a rebuilt string reaches the store with the
 * next writeSettings.
 */
#include "NvAppSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QStringList>
#include <QStringTokenizer>

#include <cmath>

// QSettings normalises keys and drops the leading slash, so within its groups MW_X is stored as
// 2.0/Geometry/MWx.
const QString NvAppSettings::CALIBRATIONS = QStringLiteral("/Calibrations");
const QString NvAppSettings::PROGRAM_VERSION = QStringLiteral("/2.0");
const QString NvAppSettings::GEOMETRY = QStringLiteral("/Geometry");
const QString NvAppSettings::MW_X = QStringLiteral("/MWx");
const QString NvAppSettings::MW_Y = QStringLiteral("/MWy");
const QString NvAppSettings::MW_WIDTH = QStringLiteral("/MWwidth");
const QString NvAppSettings::MW_HEIGHT = QStringLiteral("/MWheight");
const QString NvAppSettings::HELP_X = QStringLiteral("/HWx");
const QString NvAppSettings::HELP_Y = QStringLiteral("/HWy");
const QString NvAppSettings::HELP_WIDTH = QStringLiteral("/HWwidth");
const QString NvAppSettings::HELP_HEIGHT = QStringLiteral("/HWheight");
const QString NvAppSettings::DOCK_LOCKED = QStringLiteral("/DockLock");
const QString NvAppSettings::DOCK_LAYOUT = QStringLiteral("/DockLayout");
const QString NvAppSettings::PREFERENCES = QStringLiteral("/Prefs");
const QString NvAppSettings::LAST_IMAGE_DIR = QStringLiteral("/LastImDir");
const QString NvAppSettings::LAST_IMAGE_TYPE = QStringLiteral("/ImgType");
const QString NvAppSettings::LAST_AVI_FILE = QStringLiteral("/LastAviFile");
const QString NvAppSettings::LAST_EXCEL_FILE = QStringLiteral("/LastExcelFile");
const QString NvAppSettings::GRID_COLOR = QStringLiteral("/GridColor");

int NvAppSettings::theMWindowX = 350;
int NvAppSettings::theMWindowY = 64;
int NvAppSettings::theMWindowWidth = 675;
int NvAppSettings::theMWindowHeight = 606;
int NvAppSettings::theHelpX = 30;
int NvAppSettings::theHelpY = 30;
int NvAppSettings::theHelpWidth = 500;
int NvAppSettings::theHelpHeight = 700;
bool NvAppSettings::theDockWindowsLocked = false;
QByteArray NvAppSettings::theDockLayout;
QString NvAppSettings::theLastImageDirectory = QStringLiteral("./");
QString NvAppSettings::theLastImageType = QStringLiteral("*.jpg");
QString NvAppSettings::theLastAviFile = QStringLiteral("CvCapture.avi");
QString NvAppSettings::theLastExcelFile = QStringLiteral("CvData.txt");
QColor NvAppSettings::theGridColor = QColor(0, 0, 255, 255);
QString NvAppSettings::theCalibrations;
// Empty until an NvAppSettings is constructed.
QString NvAppSettings::theAppSettingsPath;
// Neither readSettings nor writeSettings touches this or theDebugMessages, so both start from
// these values in each run.
QString NvAppSettings::theLangExt = QStringLiteral("en");
bool NvAppSettings::theDebugMessages = false;

namespace {

// A calibration needs a finite number; Qt also reads "nan" and "inf", which count as no number.
double calibrationNumber(QStringView text)
{
    // An empty, missing or malformed field leaves ok false and gives 0, which counts as no
    // calibration when it is the frame width.
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

// Writes in the C locale, which calibrationNumber also reads, so 12.5 never becomes 12,5 and the
// stored string does not depend on the system language.
QString numberText(double value)
{
    // Shortest text that reads back to the same double.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

NvAppSettings::NvAppSettings()
    : QSettings(QSettings::UserScope, QStringLiteral("Vantorel Software"), QStringLiteral("Vantorel"))
{
    theAppSettingsPath = getAppSettingsPath();
}

QString NvAppSettings::getAppSettingsPath()
{
    // Empty while no QCoreApplication exists; the data folder is then used.
    const QString programFolder = QCoreApplication::applicationDirPath();
    if (!programFolder.isEmpty() && QFileInfo(programFolder).isWritable())
        return programFolder;
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The data folder may not exist on a first run; mkpath creates it with its parents and leaves
    // an existing one alone.
    QDir().mkpath(dataFolder);
    return dataFolder;
}

void NvAppSettings::readSettings()
{
    // Read before the version group is opened, because the calibrations are stored at the top
    // level. Inside the group the same key would name another entry.
    theCalibrations = value(CALIBRATIONS, theCalibrations).toString();
    beginGroup(PROGRAM_VERSION);

    beginGroup(GEOMETRY);
    theMWindowX = value(MW_X, theMWindowX).toInt();
    theMWindowY = value(MW_Y, theMWindowY).toInt();
    theMWindowWidth = value(MW_WIDTH, theMWindowWidth).toInt();
    theMWindowHeight = value(MW_HEIGHT, theMWindowHeight).toInt();
    theHelpX = value(HELP_X, theHelpX).toInt();
    theHelpY = value(HELP_Y, theHelpY).toInt();
    theHelpWidth = value(HELP_WIDTH, theHelpWidth).toInt();
    theHelpHeight = value(HELP_HEIGHT, theHelpHeight).toInt();
    theDockWindowsLocked = value(DOCK_LOCKED, theDockWindowsLocked).toBool();
    // The layout is stored as Base64 text. The fallback is encoded as well, so the one decoding
    // step suits both a stored value and a missing key.
    theDockLayout =
        QByteArray::fromBase64(value(DOCK_LAYOUT, QString::fromLatin1(theDockLayout.toBase64())).toByteArray());
    endGroup();

    beginGroup(PREFERENCES);
    theLastImageDirectory = value(LAST_IMAGE_DIR, theLastImageDirectory).toString();
    theLastImageType = value(LAST_IMAGE_TYPE, theLastImageType).toString();
    theLastAviFile = value(LAST_AVI_FILE, theLastAviFile).toString();
    theLastExcelFile = value(LAST_EXCEL_FILE, theLastExcelFile).toString();
    // The colour is stored as a double because its 32 bits do not fit a signed int: the default
    // opaque blue, 0xff0000ff, is 4278190335. A double holds each 32-bit integer exactly.
    double rgb = value(GRID_COLOR, double(theGridColor.rgb())).toDouble();
    if (!(rgb >= 0.0)) // also catches NaN
        rgb = 0.0;
    // Capped before the cast, as converting a double beyond the range of quint32 is undefined.
    // setRgb ignores the alpha bits and makes the colour opaque, so 0 gives solid black.
    theGridColor.setRgb(QRgb(quint32(qMin(rgb, 4294967295.0))));
    endGroup();

    endGroup();
}

void NvAppSettings::writeSettings()
{
    setValue(CALIBRATIONS, theCalibrations);
    beginGroup(PROGRAM_VERSION);

    beginGroup(GEOMETRY);
    setValue(MW_X, theMWindowX);
    setValue(MW_Y, theMWindowY);
    setValue(MW_WIDTH, theMWindowWidth);
    setValue(MW_HEIGHT, theMWindowHeight);
    setValue(HELP_X, theHelpX);
    setValue(HELP_Y, theHelpY);
    setValue(HELP_WIDTH, theHelpWidth);
    setValue(HELP_HEIGHT, theHelpHeight);
    setValue(DOCK_LOCKED, theDockWindowsLocked);
    setValue(DOCK_LAYOUT, QString::fromLatin1(theDockLayout.toBase64()));
    endGroup();

    beginGroup(PREFERENCES);
    setValue(LAST_IMAGE_DIR, theLastImageDirectory);
    setValue(LAST_IMAGE_TYPE, theLastImageType);
    setValue(LAST_AVI_FILE, theLastAviFile);
    setValue(LAST_EXCEL_FILE, theLastExcelFile);
    setValue(GRID_COLOR, double(theGridColor.rgb()));
    endGroup();

    endGroup();
    // Flushes at once. The object from getAppSettings is never destroyed, so no destructor would
    // do it at exit.
    sync();
}

QMap<QString, NvCalibData> NvAppSettings::getCalibrations()
{
    // An empty string gives an empty map. If a name occurs twice, the later record replaces the
    // earlier one.
    QMap<QString, NvCalibData> calibrations;
    // Views into the stored string, with no list of them: only the names and units are copied.
    auto read = [&calibrations](QStringView record) {
        // Split with indexOf: cheaper than setting up a tokenizer for every record.
        QStringView fields[4];
        // "Lens;mm;12.5;0" fills the four fields in turn. A shorter record such as "Lens;mm"
        // leaves the remaining views empty, and text after a fourth semicolon is ignored.
        for (QStringView& field : fields) {
            const qsizetype end = record.indexOf(u';');
            field = end < 0 ? record : record.first(end);
            if (end < 0)
                break;
            record = record.sliced(end + 1);
        }
        NvCalibData data;
        // A missing unit becomes an empty string, replacing the "pix" a new record starts with.
        data.unit = fields[1].toString();
        data.frameWidth = calibrationNumber(fields[2]);
        data.secondValue = calibrationNumber(fields[3]);
        // A stored string lists its calibrations in name order: placed at the end, each costs
        // one comparison instead of a search.
        calibrations.insert(calibrations.constEnd(), fields[0].toString(), data);
    };
    // One pass over the string, not a section search per record, which took minutes on a long
    // string. Record 0 is the first non-empty section (leading "/" are skipped); record i from then
    // on is section i, and reading stops at the first empty one. So after a first record at
    // section 2 or later nothing more is read, as section 1 is empty.
    qsizetype section = 0;
    qsizetype first = -1;
    for (QStringView text : qTokenize(theCalibrations, u'/')) {
        // With "/A;mm;5;0/B;mm;6;0/" section 0 is empty, A is found at section 1 and B is read at
        // section 2; the empty section after the last slash ends the loop.
        if (first < 0 && !text.isEmpty()) {
            first = section;
            read(text);
            if (first >= 2)
                break;
        } else if (first >= 0) {
            if (text.isEmpty())
                break;
            read(text);
        }
        ++section;
    }
    return calibrations;
}

void NvAppSettings::setCalibrations(const QMap<QString, NvCalibData>& calibrations)
{
    QString text;
    // QMap iterates in key order, which gives the name order that the end hint in getCalibrations
    // profits from. Each record ends in a slash, the last one too. Names and units are written as
    // they are, so they must contain neither separator.
    for (auto it = calibrations.constBegin(); it != calibrations.constEnd(); ++it) {
        text += it.key();
        text += QLatin1Char(';');
        text += it.value().unit;
        text += QLatin1Char(';');
        text += numberText(it.value().frameWidth);
        text += QLatin1Char(';');
        text += numberText(it.value().secondValue);
        text += QLatin1Char('/');
    }
    theCalibrations = text;
}

NvAppSettings* getAppSettings()
{
    // Construction does not load anything: the statics keep their start values until readSettings
    // is called. The unlocked test relies on the class being used from the GUI thread only.
    static NvAppSettings* settings = nullptr;
    if (!settings)
        settings = new NvAppSettings;
    return settings;
}
