/*
 * Helpers for the two ends of the program's life: plug-in path, look, font and translations at the
 * start, an ordered teardown at the end. They act on Qt's application-wide state, so their place
 * relative to the application object matters.
 */
#include "NvStartup.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QTranslator>
#include <QWidget>

#include "NvErrorLog.h"
#include "NvTZKernelData.h"

void prependQtPluginPath(const QString& programFolder)
{
    // cd() leaves the folder unchanged when it fails: "/opt/app/bin" gives "/opt/app/plugins" if
    // that exists, otherwise "/opt/app".
    QDir folder(programFolder);
    folder.cdUp();
    folder.cd(QStringLiteral("plugins"));
    QCoreApplication::addLibraryPath(folder.absolutePath());
}

void ignoreDesktopLook()
{
    QApplication::setDesktopSettingsAware(false);
}

void setProgramFont()
{
    QFont font = QApplication::font();
    font.setPointSize(10);
    QApplication::setFont(font);
}

QStringList translationFiles(const QString& folder, const QString& language)
{
    QDir dir(folder);
    dir.setNameFilters({QStringLiteral("*_") + language + QStringLiteral(".qm")});
    // Without QDir::CaseSensitive the name filter ignores case.
    dir.setFilter(QDir::Files);
    return dir.entryList(QDir::NoFilter, QDir::Unsorted);
}

void installTranslations(const QString& folder, const QString& language)
{
    for (const QString& file : translationFiles(folder, language)) {
        // The application object must already exist, as it becomes the translator's parent.
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(folder + QLatin1Char('/') + file))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}

void shutDownProgram(QWidget* mainWindow)
{
    NvTZKernelData::getInstance()->stopPipe();
    delete mainWindow;
    destroyLogMutex();
}
