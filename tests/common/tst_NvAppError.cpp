/*
 * Checks the text that an NvAppError builds, how it owns its chain of causes, and when it reports
 * to the log callback and the status bar. The callback, the log limit and the status bar pointer
 * are static, so a value set by one test would leak into the next; init() puts them back. The log
 * test points theLogCB at collectLog(), which gathers text in loggedLines, and then compares
 * counts and content. The message test runs once for each table row.
 */
#include <QApplication>
#include <QStatusBar>
#include <QTest>

#include "NvAppError.h"

namespace {
QStringList loggedLines;
void collectLog(const QString& text)
{
    loggedLines << text;
}
} // namespace

class TestNvAppError : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and data row. A failed QCOMPARE leaves its
    // function at once, so a reset at the end of a test may be skipped; this one is not.
    void init()
    {
        loggedLines.clear();
        NvAppError::theLogCB = nullptr;
        NvAppError::theLogLimit = NvAppError::CAT_ERROR;
        NvAppError::theStatusBar = nullptr;
    }

    void defaultEntry()
    {
        NvAppError error;
        QCOMPARE(error.errMsg(false, false), QStringLiteral("OK"));
        // The labels appear even though origin and location are null, hence the two spaces after
        // "from:".
        QCOMPARE(error.errMsg(true, true), QStringLiteral("OK from:  in: "));
        QVERIFY(error.isOk());
        QVERIFY(error.message.isNull() && error.origin.isNull() && error.location.isNull());
        // An entry without a cause is its own first cause, and the count covers only the causes
        // behind it, so it is 0 here.
        QCOMPARE(error.getFirstCause(), &error);
        QCOMPARE(error.causeChainCount(), 0);
    }

    void messageForms_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("withOrigin");
        QTest::addColumn<bool>("withLocation");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("isError");

        // Status and warning rows carry code 5 but expect no code in the text; it shows from
        // category 3 upwards.
        QTest::newRow("status") << 1 << 5 << "Saved" << false << false << "Status: 'Saved'" << false;
        QTest::newRow("warning") << 2 << 5 << "Careful" << false << false << "Warning: 'Careful'" << false;
        QTest::newRow("error with origin and location")
            << 3 << 6 << "Null image" << true << true << "Error: 'Null image'. code:6 from: Pixel Core in: resize()"
            << true;
        // The code is decimal where it stands in for the message and hexadecimal in the suffix: 42
        // gives '42' and 2a.
        QTest::newRow("empty message becomes the code") << 3 << 42 << "" << false << false << "Error: '42'. code:2a"
                                                        << true;
        // The suffix shows the 32-bit two's complement pattern, so -1 becomes ffffffff.
        QTest::newRow("negative code") << 3 << -1 << "" << false << false << "Error: '-1'. code:ffffffff" << true;
        QTest::newRow("fatal") << 4 << 26 << "Down" << false << false << "Fatal error!: 'Down'. code:1a" << true;
        QTest::newRow("ok shows no message") << 0 << 3 << "ignored" << false << false << "OK" << false;
        // Categories without a text of their own still need a defined answer: 7 counts as an
        // error, -1 does not.
        QTest::newRow("unknown category 7") << 7 << 1 << "x" << false << false << "" << true;
        QTest::newRow("unknown category 7 with origin") << 7 << 1 << "x" << true << false << " from: Pixel Core"
                                                        << true;
        QTest::newRow("negative category") << -1 << 1 << "x" << false << false << "" << false;
    }

    void messageForms()
    {
        QFETCH(int, category);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(bool, withOrigin);
        QFETCH(bool, withLocation);
        QFETCH(QString, expected);
        QFETCH(bool, isError);

        NvAppError error(NvAppError::ErrorCategory(category), 200, code, nullptr, "resize()", "Pixel Core", message);
        QCOMPARE(error.errMsg(withOrigin, withLocation), expected);
        QCOMPARE(error.isError(), isError);
    }

    void causeChainIsDeepAndOwned()
    {
        // Built from the innermost cause outwards, because each entry takes a pointer to its
        // cause.
        NvAppError third(NvAppError::CAT_ERROR, 201, -6, nullptr, "", "Intel IPP", "Size");
        NvAppError second(NvAppError::CAT_ERROR, 200, 4, &third, "add()", "Pixel Core", "IPP error");
        NvAppError first(NvAppError::CAT_ERROR, 0, 1, &second, "load()", "Doc", "Load failed");

        QCOMPARE(first.causeChainCount(), 2);
        QCOMPARE(first.getFirstCause()->message, QStringLiteral("Size"));
        // The entry holds its own copy of the cause, so it does not depend on the lifetime of
        // `second`.
        QVERIFY(first.cause != &second);
        QCOMPARE(first.fullErrMsg(false, false),
                 QStringLiteral("Error: 'Load failed'. code:1 caused by: Error: 'IPP error'. code:4 caused by: "
                                "Error: 'Size'. code:fffffffa"));

        {
            // The copy is changed and then destroyed at the end of this block; `first` must keep
            // both causes through either.
            NvAppError copy(first);
            QVERIFY(copy.cause != first.cause);
            copy.setCause(nullptr);
            QCOMPARE(copy.causeChainCount(), 0);
        }
        QCOMPARE(first.causeChainCount(), 2);

        NvAppError assigned;
        assigned = first;
        assigned = assigned;
        QCOMPARE(assigned.fullErrMsg(true, true), first.fullErrMsg(true, true));
        // A source inside the target's own chain is copied before the chain is released.
        assigned = *assigned.cause;
        QCOMPARE(assigned.message, QStringLiteral("IPP error"));
        QCOMPARE(assigned.causeChainCount(), 1);
        // The argument is the very chain the entry owns, so it must not be released before it has
        // been copied.
        assigned.setCause(assigned.cause);
        QCOMPARE(assigned.cause->message, QStringLiteral("Size"));

        first.reset();
        QCOMPARE(first.causeChainCount(), 0);
        QCOMPARE(first.errMsg(false, false), QStringLiteral("OK"));
        QVERIFY(first.location.isNull());
        QCOMPARE(first.module, 0);
    }

    void hooksRunOnlyForFullFills()
    {
        NvAppError::theLogCB = collectLog;
        // init() set the limit to CAT_ERROR, so a warning stays below it.
        NvAppError warning(NvAppError::CAT_WARNING, 0, 1, nullptr, "f()", "Origin", "w");
        QVERIFY(loggedLines.isEmpty());

        NvAppError cause(NvAppError::CAT_STATUS, 0, 0, nullptr, "g()", "Inner", "why");
        NvAppError error(NvAppError::CAT_ERROR, 0, 2, &cause, "f()", "Origin", "bad");
        QCOMPARE(loggedLines, QStringList{error.fullErrMsg(true, true)});
        QVERIFY(loggedLines.first().contains(" caused by: Status: 'why' from: Inner in: g()"));

        // Single setters, copying and reset() must not log; the one line so far comes from
        // `error`.
        NvAppError fieldByField;
        QString location = "f()";
        fieldByField.setCategory(NvAppError::CAT_ERROR, location);
        fieldByField.setModule(1, "Origin");
        fieldByField.setCode(3, "x");
        NvAppError copy(error);
        copy.reset();
        QCOMPARE(loggedLines.size(), 1);

        fieldByField.setError(NvAppError::CAT_FATAL, 1, 3, nullptr, "f()", "Origin", "");
        QCOMPARE(loggedLines.size(), 2);
        QCOMPARE(fieldByField.message, QStringLiteral("3"));

        // With the lowest limit used here the OK entry still stays silent, so only the status
        // entry raises the count from 2 to 3.
        NvAppError::theLogLimit = NvAppError::CAT_STATUS;
        NvAppError okEntry(NvAppError::CAT_OK, 0, 0, nullptr, "", "", "");
        NvAppError status(NvAppError::CAT_STATUS, 0, 0, nullptr, "", "", "s");
        QCOMPARE(loggedLines.size(), 3);

        NvAppError::logError("plain trace");
        QCOMPARE(loggedLines.last(), QStringLiteral("plain trace"));
    }

    void statusBarShowsShortText()
    {
        QVERIFY(qobject_cast<QApplication*>(QCoreApplication::instance()));
        QStatusBar bar;
        NvAppError::theStatusBar = &bar;
        NvAppError error(NvAppError::CAT_WARNING, 0, 1, nullptr, "f()", "Origin", "look");
        QCOMPARE(bar.currentMessage(), QStringLiteral("Warning: 'look'"));
        // The bar is a local object, so the static pointer must be cleared before it goes.
        NvAppError::theStatusBar = nullptr;
    }
};

QTEST_MAIN(TestNvAppError)
#include "tst_NvAppError.moc"
