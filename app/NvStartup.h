#ifndef NVSTARTUP_H
#define NVSTARTUP_H

#include <QString>
#include <QStringList>

// Start-up steps of the program that need no window.

// Puts the folder "plugins" beside the program's folder (or, without it, the folder above the
// program's) in front of Qt's plug-in paths, keeping the system ones for the platform, image
// format and icon engine plug-ins.
void prependQtPluginPath(const QString& programFolder);

// The program's own look instead of the desktop's: ignoreDesktopLook() before the application
// object exists, setProgramFont() once it does. The tests that measure the windows set them alike.
void ignoreDesktopLook();
void setProgramFont();

// The translation files of a language in `folder`: the plain files whose names match
// "*_" + language + ".qm", case ignored.
QStringList translationFiles(const QString& folder, const QString& language);

// Loads and installs every translation file of the language; a file that does not load is
// skipped. The translators stay installed until the process ends.
void installTranslations(const QString& folder, const QString& language);

class QWidget;

// Tears the program down after its event loop: the filter pipe's threads stop first, so that no
// frame in flight reaches the window and tools being deleted or runs on into the process's exit
// (where OpenCV's thread data is gone); then the main window goes, then the error log's mutex.
void shutDownProgram(QWidget* mainWindow);

#endif
