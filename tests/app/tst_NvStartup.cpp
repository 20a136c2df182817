#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <opencv2/imgproc.hpp>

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
        QThread::msleep(300);
        ++*runs;
        return image;
    }

private:
    std::atomic<int>* runs;
};

// Keeps each frame in OpenCV calls for a while, so that frames are inside OpenCV when the process
// ends.
class BlurFilter : public NvImageFilter
{
public:
    BlurFilter() : NvImageFilter(0) {}
    int rtti() const override { return 2003; }
    NvImage* processImage(NvImage* image, qint64) override
    {
        cv::Mat pixels(image->height, image->width, CV_8UC3, image->data, image->step);
        cv::Mat edges;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 300) {
            cv::GaussianBlur(pixels, pixels, cv::Size(5, 5), 0);
            cv::Canny(pixels, edges, 10, 50);
        }
        return image;
    }
};

// A program that ends with frames in flight and leaves the pipe to the kernel.
int endWithFramesInFlight(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    NvImageFilterPipe* pipe = NvTZKernelData::getInstance()->filterPipe;
    pipe->appendFilter(new BlurFilter);
    for (int frame = 0; pipe->canProcess(); ++frame)
        pipe->pushImageToInput(new NvImage(640, 480, 3, nullptr), frame, false);
    QThread::msleep(50);
    return 0;
}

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
    void processEndsCleanlyWithFramesInFlight();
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
    for (const QString& name :
         {"Corvanta_DE.qm", "kernel_de.qm", "Corvanta_en.qm", "Corvanta_en_US.qm", "de.qm", "Corvanta_de.qm.bak"})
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
    // The input queue is full (the start document may have queued frames of its own first), and
    // frames are still in flight: a loaded machine may have let the first ones through meanwhile.
    QVERIFY(pushed > 0);
    QVERIFY(!pipe->canProcess());
    QVERIFY(int(runs) < pushed);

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

void TestNvStartup::processEndsCleanlyWithFramesInFlight()
{
    for (int round = 0; round < 5; ++round) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QCoreApplication::applicationFilePath(), {"--end-with-frames-in-flight"});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }
}

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--end-with-frames-in-flight") == 0)
        return endWithFramesInFlight(argc, argv);
    QApplication application(argc, argv);
    TestNvStartup test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_NvStartup.moc"
