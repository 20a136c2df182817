#ifndef NVAPPSETTINGS_H
#define NVAPPSETTINGS_H

#include <QByteArray>
#include <QColor>
#include <QMap>
#include <QSettings>
#include <QString>

#include "NvCalibData.h"

// The program's persistent configuration. The values live in the public statics, which their users
// read and write in place; readSettings loads them from the store, writeSettings saves them.
//
// Threads: GUI thread only, except theDebugMessages, which is set once at start-up before any
// worker exists and read anywhere afterwards.
class NvAppSettings : public QSettings
{
public:
    NvAppSettings();
    NvAppSettings(const NvAppSettings&) = delete;
    NvAppSettings& operator=(const NvAppSettings&) = delete;

    // The folder for the error log, presets, palettes, reports and the print file: the
    // executable's folder when it is writable, else the per-user application data folder.
    static QString getAppSettingsPath();
    void readSettings();
    void writeSettings();
    static QMap<QString, NvCalibData> getCalibrations();
    static void setCalibrations(const QMap<QString, NvCalibData>& calibrations);

    static const QString CALIBRATIONS;
    static const QString PROGRAM_VERSION;
    static const QString GEOMETRY;
    static const QString MW_X;
    static const QString MW_Y;
    static const QString MW_WIDTH;
    static const QString MW_HEIGHT;
    static const QString HELP_X;
    static const QString HELP_Y;
    static const QString HELP_WIDTH;
    static const QString HELP_HEIGHT;
    static const QString DOCK_LOCKED;
    static const QString DOCK_LAYOUT;
    static const QString PREFERENCES;
    static const QString LAST_IMAGE_DIR;
    static const QString LAST_IMAGE_TYPE;
    static const QString LAST_AVI_FILE;
    static const QString LAST_EXCEL_FILE;
    static const QString GRID_COLOR;

    static int theMWindowX;
    static int theMWindowY;
    static int theMWindowWidth;
    static int theMWindowHeight;
    static int theHelpX;
    static int theHelpY;
    static int theHelpWidth;
    static int theHelpHeight;
    static bool theDockWindowsLocked;
    static QByteArray theDockLayout;
    static QString theLastImageDirectory;
    static QString theLastImageType;
    static QString theLastAviFile;
    static QString theLastExcelFile;
    static QColor theGridColor;
    static QString theCalibrations;
    static QString theAppSettingsPath;
    static QString theLangExt;
    static bool theDebugMessages;
};

// The one settings object, created on the first call and never deleted.
NvAppSettings* getAppSettings();

#endif
