/*
 * Keeps the external editor's path in a static field and copies it to and from the user's
 * settings. Callers work on the field, so readSettings() must run before its first use and
 * writeSettings() after a change.
 */
#include "TzReportKitSettings.h"

const QString TzReportKitSettings::PROGRAM_VERSION = QStringLiteral("/ReportKit 2.0");
const QString TzReportKitSettings::EXT_EDITOR_PATH = QStringLiteral("/ExternalEditor");
QString TzReportKitSettings::theExtEditorPath;

TzReportKitSettings::TzReportKitSettings()
    : QSettings(QSettings::UserScope, QStringLiteral("Vantorel Software"), QStringLiteral("Vantorel"))
{
}

TzReportKitSettings::~TzReportKitSettings() = default;

// The group must be closed again, or later keys would nest inside it. A missing key gives an
// invalid value and so an empty path.
void TzReportKitSettings::readSettings()
{
    beginGroup(PROGRAM_VERSION);
    const QVariant value = this->value(EXT_EDITOR_PATH);
    // A value of another type (edited by hand, or another program's) means no editor.
    theExtEditorPath = value.typeId() == QMetaType::QString ? value.toString() : QString();
    endGroup();
}

void TzReportKitSettings::writeSettings()
{
    beginGroup(PROGRAM_VERSION);
    setValue(EXT_EDITOR_PATH, theExtEditorPath);
    endGroup();
}

TzReportKitSettings* getPluginSettings()
{
    static TzReportKitSettings* settings = new TzReportKitSettings;
    return settings;
}
