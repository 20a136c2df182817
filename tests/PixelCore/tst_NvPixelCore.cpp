/*
 * Checks the service object behind the pixel operations: how its single instance is created, what
 * it reports about the processor and how it records errors. The first test must run first, because
 * it expects that no instance exists yet and leaves collectLog installed for the logging test
 * further down; Qt Test runs the slots in the order they are declared. Error records belong to the
 * calling thread, so each test reads back what it caused itself.
 */
#include <QTest>
#include <QThread>

#include <atomic>

#include <opencv2/core.hpp>

#include "NvPixelCore"

namespace {
// Shared by the tests, so one that counts lines has to know that the list starts empty or clear it
// first.
QStringList loggedLines;
// The callback is a plain function pointer, which is what lets the tests compare the installed one
// by address.
void collectLog(const QString& text)
{
    loggedLines << text;
}
void otherLog(const QString&) {}
} // namespace

class TestNvPixelCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstInstanceInstallsCallbackAfterReport()
    {
        QVERIFY(!NvPixelCore::theInstance);
        NvAppError::theLogCB = nullptr;
        NvPixelCore* core = NvPixelCore::getInstance(collectLog);
        // The report is made before the callback is installed, so the first instance logs its
        // processor to nobody.
        QVERIFY(loggedLines.isEmpty());
        QVERIFY(NvAppError::theLogCB == &collectLog);
        // Once the instance exists, the callback passed to getInstance is ignored.
        QCOMPARE(NvPixelCore::getInstance(otherLog), core);
        QVERIFY(NvAppError::theLogCB == &collectLog);

        // With a callback already installed, a new service reports the processor at once.
        NvPixelCore second(otherLog);
        // The line arrives in collectLog, not in otherLog: a second service does not replace a
        // callback that is already set.
        QCOMPARE(loggedLines.size(), 1);
        QVERIFY(loggedLines.first().contains("\nProcessor supports:\n"));
        // The last line names the path of the pixel routines: the widest the processor has,
        // unless the environment asks for the baseline.
        const bool avx2 = __builtin_cpu_supports("avx2") && qEnvironmentVariableIsEmpty("CORVANTA_PIXEL_BASELINE");
        QVERIFY2(loggedLines.first().endsWith(avx2 ? "Pixel routines: AVX2 path\n" : "Pixel routines: baseline path\n"),
                 qPrintable(loggedLines.first()));
        QVERIFY(NvAppError::theLogCB == &collectLog);
    }

    void processorReport_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<uint>("mask");
        QTest::addColumn<QString>("expected");
        // A mask of 0 names no features, so the report ends after the heading.
        QTest::newRow("unknown") << 12 << 0u << "Unknown processor\nProcessor supports:\n";
        QTest::newRow("leading blank") << 4 << 0x1u
                                       << QString::fromUtf8(" Intel® Pentium® II processor\nProcessor supports:\n"
                                                            "MMXTM technology\n");
        // Each set bit adds one line, from the lowest bit up: 0xC04 has bits 2, 10 and 11.
        QTest::newRow("features in table order")
            << 70 << 0xC04u
            << QString::fromUtf8("Processor supports Intel® Advanced Vector Extensions instruction set\n"
                                 "Processor supports:\nIntel® Streaming SIMD Extensions 2\nAES instruction\n"
                                 "PCLMULQDQ instruction\n");
    }

    void processorReport()
    {
        QFETCH(int, type);
        QFETCH(uint, mask);
        QFETCH(QString, expected);
        QCOMPARE(NvPixelCore::processorReport(type, mask), expected);
        // Guards the expected texts above: if the compiler did not take this source as UTF-8, the
        // sign would not be the single character 0xAE.
        QCOMPARE(QString::fromUtf8("®").at(0).unicode(), ushort(0xAE));
    }

    void validation()
    {
        NvPixelCore* core = NvPixelCore::getInstance();
        NvImage empty;
        NvImage full(2, 2, 1, nullptr);
        // The last argument says whether the image is required: with true a null pointer is error
        // 7, with false it passes.
        QVERIFY(!core->validateImage(nullptr, "invert", true));
        NvAppError error = core->getErrorObj();
        QCOMPARE(error.code, 7);
        QCOMPARE(error.category, NvAppError::CAT_ERROR);
        QCOMPARE(error.module, 200);
        QCOMPARE(error.origin, QStringLiteral("Pixel Core"));
        QCOMPARE(error.location, QStringLiteral("invert"));
        QCOMPARE(error.errMsg(false, false), QStringLiteral("Error: 'Null image pointer'. code:7"));

        QVERIFY(core->validateImage(nullptr, "add", false));
        // An optional image may be left out, but one that is given must have a buffer, otherwise
        // the error is 6.
        QVERIFY(!core->validateImage(&empty, "add", false));
        QCOMPARE(core->getErrorObj().code, 6);
        QVERIFY(core->validateImage(&full, "add", true));
    }

    void vendorStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("message");
        // The sign of the status decides: below zero it is an error with code 4, above zero a
        // warning with code 3.
        QTest::newRow("error") << -6 << 4 << int(NvAppError::CAT_ERROR) << "IPP error";
        QTest::newRow("warning") << 6 << 3 << int(NvAppError::CAT_WARNING) << "IPP warning";
    }

    void vendorStatus()
    {
        QFETCH(int, status);
        QFETCH(int, code);
        QFETCH(int, category);
        QFETCH(QString, message);
        NvPixelCore* core = NvPixelCore::getInstance();
        // The last argument of 0 leaves the choice of code to the status; recordsArePerThread
        // passes status 0 and names its code there instead.
        core->createError(status, "invert()", 0);
        NvAppError error = core->getErrorObj();
        QCOMPARE(error.code, code);
        QCOMPARE(int(error.category), category);
        QCOMPARE(error.message, message);
        QCOMPARE(error.location, QStringLiteral("invert()"));
        // The outer record carries the general code, and the original status is kept in its cause
        // under a module number of its own.
        QVERIFY(error.cause);
        QCOMPARE(error.cause->module, 201);
        QCOMPARE(error.cause->origin, QStringLiteral("Intel IPP"));
        QCOMPARE(int(error.cause->category), category);
        QCOMPARE(error.cause->code, status);
        QVERIFY(error.cause->location.isEmpty());
        QCOMPARE(core->isError(code), status < 0);
    }

    void vendorErrorIsLoggedTwiceAtLimitOne()
    {
        NvAppError::theLogLimit = 1;
        loggedLines.clear();
        // One failure makes two records, the cause and the one wrapped around it, and each is
        // logged.
        NvPixelCore::getInstance()->createError(-6, "add()", 0);
        // Set back before the comparisons, because a failed one returns at once and would leave
        // the limit at 1 for the tests after it.
        NvAppError::theLogLimit = 3;
        QCOMPARE(loggedLines.size(), 2);
        // The code is printed as unsigned hexadecimal, so -6 reads fffffffa.
        QVERIFY(loggedLines[0].startsWith("Error: 'Incorrect value for data size'. code:fffffffa"));
        QVERIFY(loggedLines[1].contains(" caused by: "));
    }

    void openCvErrorsBecomeCode9()
    {
        NvPixelCore* core = NvPixelCore::getInstance();
        core->createCvError(cv::Exception(cv::Error::StsBadSize, "bad size", "blur", "f.cpp", 1), "blur()");
        NvAppError error = core->getErrorObj();
        QCOMPARE(error.code, 9);
        QCOMPARE(error.message, QStringLiteral("CV errror"));
        QVERIFY(error.cause);
        // The text of the exception survives in the cause; the outer message is the same for
        // OpenCV errors of other kinds only if they pass through createCvError.
        QCOMPARE(error.cause->message, QStringLiteral("bad size"));
    }

    void recordsArePerThread()
    {
        NvPixelCore* core = NvPixelCore::getInstance();
        core->createError(0, "mine", 5);
        // Atomic: QThread::wait orders the thread's end through locks that ThreadSanitizer cannot see
        // when the thread has already finished.
        std::atomic<int> otherCode(-1);
        QThread* thread = QThread::create([&] {
            // A fresh thread must see 0, not the 5 recorded by the main thread, and its own 8 must
            // not overwrite that 5.
            otherCode = core->getErrorObj().code;
            core->createError(0, "theirs", 8);
        });
        thread->start();
        // The lambda refers to locals of this function, so the thread has to end before they do.
        thread->wait();
        delete thread;
        QCOMPARE(otherCode.load(), 0);
        QCOMPARE(core->getErrorObj().code, 5);
        QCOMPARE(core->getErrorObj().location, QStringLiteral("mine"));
    }

    void swapBuffers()
    {
        NvImage a(4, 2, 1, nullptr), b(3, 3, 3, nullptr);
        unsigned char *dataA = a.data, *dataB = b.data;
        NvPixelCore::getInstance()->swapBuffers(&a, &b);
        QCOMPARE(a.data, dataB);
        QCOMPARE(a.channels, 3);
        QCOMPARE(a.step, 12);
        // Buffer, channels and step are exchanged, but width and height are not, so an image may
        // not match its new buffer afterwards.
        QCOMPARE(a.width, 4);
        QCOMPARE(b.data, dataA);
        // Swapped back so that each image is destroyed with the buffer it was created with.
        NvPixelCore::getInstance()->swapBuffers(&a, &b);
    }
};

QTEST_APPLESS_MAIN(TestNvPixelCore)
#include "tst_NvPixelCore.moc"
