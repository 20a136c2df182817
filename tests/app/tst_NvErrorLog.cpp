/*
 * Checks the error log by writing entries, directly or through NvAppError, and reading errlog.txt
 * back from a temporary folder. Logging depends on global state: the settings path, the mutex, the
 * callback and the limit. init() sets these up and removes the old file before each test,
 * cleanup() destroys the mutex, and lines() turns the file into a list for the comparisons.
 */
#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "NvAppError.h"
#include "NvAppSettings.h"
#include "NvErrorLog.h"

class TestNvErrorLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void entriesAreAppendedLines();
    void errorsReachTheLogFromTheStatusLimit();
    void threadsWriteWholeLines();
    void nothingIsLoggedWithoutTheMutex();
    void unwritableFolderDropsTheEntry();

private:
    QStringList lines();

    QTemporaryDir folder;
};

void TestNvErrorLog::init()
{
    QVERIFY(folder.isValid());
    NvAppSettings::theAppSettingsPath = folder.path();
    QFile::remove(folder.path() + "/errlog.txt");
    createLogMutex();
    // Set anew for each test because destroyLogMutex() leaves the callback null.
    NvAppError::theLogCB = logError;
    NvAppError::theLogLimit = 1;
}

void TestNvErrorLog::cleanup()
{
    // Also runs after the test that has already destroyed the mutex, so destroyLogMutex() must
    // bear a second call in a row.
    destroyLogMutex();
}

QStringList TestNvErrorLog::lines()
{
    QFile file(folder.path() + "/errlog.txt");
    // A missing file reads as no entries, so a test can check for silence whether or not the file
    // was created.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList read = QString::fromUtf8(file.readAll()).split('\n');
    // A closing line break makes split() return an empty last element: "a\nb\n" gives "a", "b" and
    // "". An empty file gives one empty element and so ends up as an empty list.
    if (read.last().isEmpty())
        read.removeLast();
    return read;
}

void TestNvErrorLog::entriesAreAppendedLines()
{
    QFile earlier(folder.path() + "/errlog.txt");
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("10.00.00.000 an earlier run\n");
    earlier.close();

    logError("Sesion started");
    // Mixes characters that take two and three bytes in UTF-8, so an entry written in a local
    // 8-bit encoding would not read back equal.
    logError(QString::fromUtf8("Kalibrierung \u00fcber \u00b5m \u2013 \u5149"));
    const QStringList written = lines();
    QCOMPARE(written.size(), 3);
    QCOMPARE(written[0], QString("10.00.00.000 an earlier run"));
    const QRegularExpression entry("^\\d\\d\\.\\d\\d\\.\\d\\d\\.\\d\\d\\d (.*)$");
    QCOMPARE(entry.match(written[1]).captured(1), QString("Sesion started"));
    QCOMPARE(entry.match(written[2]).captured(1), QString::fromUtf8("Kalibrierung \u00fcber \u00b5m \u2013 \u5149"));
}

void TestNvErrorLog::errorsReachTheLogFromTheStatusLimit()
{
    // Constructing the object is what reports it. With the limit at 1, the value 1 is logged and 0
    // is not; 255 appears in hexadecimal as "ff".
    NvAppError(NvAppError::CAT_STATUS, 0, 1, nullptr, "step()", "Test", "a status");
    NvAppError(NvAppError::CAT_OK, 0, 0, nullptr, "step()", "Test", "nothing to say");
    NvAppError(NvAppError::CAT_ERROR, 0, 255, nullptr, "load()", "Test", "an error");
    const QStringList written = lines();
    QCOMPARE(written.size(), 2);
    QVERIFY(written[0].endsWith("Status: 'a status' from: Test in: step()"));
    QVERIFY(written[1].contains("Error: 'an error'. code:ff"));
}

void TestNvErrorLog::threadsWriteWholeLines()
{
    // A const int with a constant initialiser, which is why the lambdas can use it without
    // capturing it.
    const int perThread = 200;
    auto writer = [](char tag) {
        // The tag is captured by value, as the thread runs after writer() has returned.
        return QThread::create([tag]() {
            for (int i = 0; i < perThread; ++i)
                NvAppError::logError(QString(60, QLatin1Char(tag)));
        });
    };
    QThread* first = writer('a');
    QThread* second = writer('b');
    first->start();
    second->start();
    // The time limit turns a deadlock in the log into a failure. Both threads must have finished
    // before they are deleted.
    QVERIFY(first->wait(30000));
    QVERIFY(second->wait(30000));
    delete first;
    delete second;

    const QStringList written = lines();
    QCOMPARE(written.size(), 2 * perThread);
    // Sixty equal letters after the time: an entry that was split or mixed with the other thread's
    // would not match.
    const QRegularExpression whole("^\\d\\d\\.\\d\\d\\.\\d\\d\\.\\d\\d\\d (a{60}|b{60})$");
    for (const QString& line : written)
        QVERIFY2(whole.match(line).hasMatch(), qPrintable(line));
}

void TestNvErrorLog::nothingIsLoggedWithoutTheMutex()
{
    destroyLogMutex();
    QVERIFY(!theGlobalMutex);
    QVERIFY(!NvAppError::theLogCB);
    // Both routes are tried, through the cleared callback and straight into logError(), which must
    // cope with the null mutex itself.
    NvAppError(NvAppError::CAT_ERROR, 0, 1, nullptr, "late()", "Test", "after teardown");
    logError("after teardown");
    QVERIFY(lines().isEmpty());
}

void TestNvErrorLog::unwritableFolderDropsTheEntry()
{
    NvAppSettings::theAppSettingsPath = folder.path() + "/missing/folder";
    logError("lost");
    NvAppSettings::theAppSettingsPath = folder.path();
    // Shows that the failed call left logging usable and that "lost" was dropped, not kept for
    // later.
    logError("kept");
    const QStringList written = lines();
    QCOMPARE(written.size(), 1);
    QVERIFY(written[0].endsWith(" kept"));
}

// No widgets are involved, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestNvErrorLog)
#include "tst_NvErrorLog.moc"
