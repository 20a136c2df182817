#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "NvAppError.h"
#include "NvAppSettings.h"
#include "NvErrorLog.h"
#include "NvImage.h"
#include "NvImageFilter.h"
#include "NvImageFilterPipe.h"
#include "NvStartup.h"
#include "NvTZKernelData.h"
#include "TzGuiMainWindow.h"

namespace {

// Keeps each frame a while, so that frames are still in flight when the program quits.
class SlowFilter : public NvImageFilter
{
public:
    explicit SlowFilter(std::atomic<int>* runs) : NvImageFilter(0), runs(runs) {}
    int rtti() const override { return 2003; }
    NvImage* processImage(NvImage* image, qint64) override
    {
        QThread::msleep(30);
        ++*runs;
        return image;
    }

private:
    std::atomic<int>* runs;
};

void touch(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class TestNvStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void translationFiles_data();
    void translationFiles();
    void qtPluginPathIsPrepended();
    void quittingWithFramesInFlight();
};

void TestNvStartup::translationFiles_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("de") << "de" << QStringList{"Corvanta_DE.qm", "kernel_de.qm"};
    QTest::newRow("en_us is not en") << "en_us" << QStringList{"Corvanta_en_US.qm"};
    QTest::newRow("en") << "en" << QStringList{"Corvanta_en.qm"};
    QTest::newRow("none") << "fr" << QStringList{};
}

void TestNvStartup::translationFiles()
{
    QFETCH(QString, language);
    QFETCH(QStringList, files);
    QTemporaryDir folder;
    for (const QString& name : {"Corvanta_DE.qm", "kernel_de.qm", "Corvanta_en.qm", "Corvanta_en_US.qm",
                                "de.qm", "Corvanta_de.qm.bak"})
        touch(folder.path() + "/" + name);
    QVERIFY(QDir(folder.path()).mkdir("Sub_de.qm")); // a folder is no translation
    QStringList found = ::translationFiles(folder.path(), language);
    found.sort();
    QCOMPARE(found, files);
}

void TestNvStartup::qtPluginPathIsPrepended()
{
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath("bin"));
    QVERIFY(QDir(root.path()).mkpath("plugins"));
    const QStringList before = QCoreApplication::libraryPaths();
    prependQtPluginPath(root.path() + "/bin");
    const QStringList after = QCoreApplication::libraryPaths();
    QCOMPARE(after.value(0), QDir(root.path() + "/plugins").canonicalPath());
    for (const QString& path : before)
        QVERIFY2(after.contains(path), qPrintable(path));
    QCoreApplication::setLibraryPaths(before);
}

void TestNvStartup::quittingWithFramesInFlight()
{
    QTemporaryDir folder;
    NvAppSettings::theAppSettingsPath = folder.path();
    createLogMutex();
    NvAppError::theLogCB = logError;
    auto* window = new TzGuiMainWindow(nullptr, nullptr, nullptr, Qt::Window);
    window->show();

    std::atomic<int> runs{0};
    NvImageFilterPipe* pipe = NvTZKernelData::getInstance()->filterPipe;
    pipe->appendFilter(new SlowFilter(&runs));
    int pushed = 0;
    while (pipe->canProcess()) {
        auto* frame = new NvImage(320, 240, 3, nullptr);
        frame->fillColor(10, 20, 30, false);
        QVERIFY(pipe->pushImageToInput(frame, pushed++, false));
    }
    QVERIFY(pushed >= NvImageFilterPipe::MAX_QUEUED_FRAMES);
    QTRY_VERIFY(runs > 0);
    QVERIFY(runs < pushed); // frames are still in flight

    shutDownProgram(window);
    QVERIFY(!pipe->isRunning());
    QVERIFY(!theGlobalMutex);
    // Nothing can reach the deleted log mutex, and no frame comes through any more.
    NvAppError(NvAppError::CAT_ERROR, 0, 1, nullptr, "late()", "Test", "after teardown");
    const int settled = runs;
    QTest::qWait(100);
    QCOMPARE(int(runs), settled);
    NvImage late(8, 8, 3, nullptr);
    QVERIFY(!pipe->pushImageToInput(&late, pushed, false));
}

QTEST_MAIN(TestNvStartup)
#include "tst_NvStartup.moc"
