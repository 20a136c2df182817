#ifndef TZREPORTKITSETTINGS_H
#define TZREPORTKITSETTINGS_H

#include <QSettings>
#include <QString>

// The report plug-in's own keys in the program's settings store. GUI thread only.
class TzReportKitSettings : public QSettings
{
public:
    TzReportKitSettings();
    ~TzReportKitSettings() override;

    void readSettings();
    void writeSettings();

    static const QString PROGRAM_VERSION;
    static const QString EXT_EDITOR_PATH;
    // Absolute path of the external editor program; empty when none was chosen.
    static QString theExtEditorPath;
};

// The plug-in's one settings object, created on the first call and never deleted.
TzReportKitSettings* getPluginSettings();

#endif
