#ifndef NVERRORLOG_H
#define NVERRORLOG_H

#include <QString>

class QMutex;

// The program's error log: "errlog.txt" in the settings folder, one line an entry ("hh.mm.ss.zzz",
// a blank, the message), UTF-8, only ever appended to.
//
// Threads: logError may be called from any thread. theGlobalMutex guards the whole append, so
// entries never interleave; main creates it before anything can log and deletes it last.

extern QMutex* theGlobalMutex;

// Appends one entry; the signature of NvAppError's log callback. Without the mutex (before start-up
// or after teardown) the entry is dropped, as it is when the file cannot be opened.
void logError(const QString& message);

// Creates the log mutex. Called once by main before anything that could log.
void createLogMutex();
// Removes the log callback from NvAppError, then deletes the mutex, so that nothing logged later
// reaches a deleted mutex. The threads that log (the filter pipe's) are stopped before.
void destroyLogMutex();

#endif
