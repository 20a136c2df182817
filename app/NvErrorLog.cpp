/*
 * Appends time-stamped lines to a text file that is opened anew for each entry. A null
 * theGlobalMutex means logging is off, which createLogMutex and destroyLogMutex switch.
 */
#include "NvErrorLog.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTime>

#include "NvAppError.h"
#include "NvAppSettings.h"

QMutex* theGlobalMutex = nullptr;

void logError(const QString& message)
{
    if (!theGlobalMutex)
        return;
    QMutexLocker locker(theGlobalMutex);
    // Declared after the locker, so it is flushed and closed before the mutex is released.
    QFile file(NvAppSettings::theAppSettingsPath + QStringLiteral("/errlog.txt"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QString line =
        QTime::currentTime().toString(QStringLiteral("hh.mm.ss.zzz")) + QLatin1Char(' ') + message + QLatin1Char('\n');
    file.write(line.toUtf8());
}

void createLogMutex()
{
    if (!theGlobalMutex)
        theGlobalMutex = new QMutex;
}

void destroyLogMutex()
{
    NvAppError::theLogCB = nullptr;
    delete theGlobalMutex;
    theGlobalMutex = nullptr;
}
