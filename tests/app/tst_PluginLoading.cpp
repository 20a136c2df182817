// Runs from the build's bin folder, beside "Filters", "Manipulators" and "Plugins", so the main
// window finds the test plug-ins there as the program finds its own.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "NvAppError.h"
#include "NvCvManipulator.h"
#include "NvFilterManipulator.h"
#include "NvTZKernelData.h"
#include "TestKitIds.h"
#include "TzGuiFilterLib.h"
#include "TzGuiFilterListView.h"
#include "TzGuiMainWindow.h"

namespace {

QStringList logged;
void captureLog(const QString& message)
{
    logged << message;
}

QStringList texts(const QList<QAction*>& actions)
{
    QStringList result;
    for (const QAction* action : actions)
        result << action->text();
    return result;
}

} // namespace

class TestPluginLoading : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void filterPluginAddsItsFeaturesInOrder();
    void canvasToolGetsButtonAndMenuEntry();
    void failedToolsLeaveNothingBehind();
    void generalPluginAddsItsToolsEntryAfterTheCanvasTools();
    void brokenFileIsLoggedOnce();
    void otherPluginsAreSkippedSilently();
    void pluginFolder_data();
    void pluginFolder();

private:
    TzGuiMainWindow* window = nullptr;
};

void TestPluginLoading::initTestCase()
{
    QVERIFY(QFile::exists(QCoreApplication::applicationDirPath() + "/Filters/libTestFilterKit.so"));
    QSettings(QSettings::UserScope, "Vantorel Software", "Vantorel").clear();
    NvAppError::theLogCB = captureLog;
    NvAppError::theLogLimit = 1;
    window = new TzGuiMainWindow(nullptr, nullptr, nullptr, Qt::Window);
}

void TestPluginLoading::cleanupTestCase()
{
    delete window;
    NvAppError::theLogCB = nullptr;
}

void TestPluginLoading::filterPluginAddsItsFeaturesInOrder()
{
    QTreeWidget* list = window->theFilterLib->theListView;
    QStringList names;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        names << list->topLevelItem(i)->text(0);
    const int level = names.indexOf("Test level");
    QVERIFY2(level >= 0, qPrintable(names.join(", ")));
    QCOMPARE(names.value(level + 1), QStringLiteral("Test gain"));
    QCOMPARE(names.count("Test level"), 1);
    for (int i : {level, level + 1}) {
        QTreeWidgetItem* entry = list->topLevelItem(i);
        QVERIFY(entry->flags().testFlag(Qt::ItemIsDragEnabled));
    }

    // The tools are registered, parented to the window and given the filter tool box.
    NvFilterManipulator* tool = NvTZKernelData::getInstance()->getFilterManipulator(TestKitIds::GAIN_FILTER);
    QVERIFY(tool);
    QCOMPARE(tool->parent(), window);
    QCOMPARE(tool->getFilterTypeName(), QStringLiteral("Test gain"));
}

void TestPluginLoading::canvasToolGetsButtonAndMenuEntry()
{
    NvCvManipulator* probe = NvTZKernelData::getInstance()->getCvManipulator(TestKitIds::PROBE_TOOL);
    QVERIFY(probe);
    QCOMPARE(probe->objectName(), QStringLiteral("Probe"));
    QCOMPARE(probe->parent(), window);
    QVERIFY(probe->isValid());
    QToolButton* button = probe->getButton();
    QVERIFY(button);
    QCOMPARE(button->parentWidget(), window->theAnnotationToolBar);
    QVERIFY(texts(window->theToolMenu->actions()).contains("Probe tool"));
}

void TestPluginLoading::failedToolsLeaveNothingBehind()
{
    // "Probe twin" claims the probe's type id; "Thrower" throws while its tool is made.
    QStringList tips;
    for (QToolButton* button : window->theAnnotationToolBar->findChildren<QToolButton*>("manipulator button"))
        tips << button->toolTip();
    QCOMPARE(tips.count("Probe"), 1);
    QVERIFY(!tips.contains("Probe twin"));
    const QStringList entries = texts(window->theToolMenu->actions());
    QVERIFY(!entries.contains("Probe twin tool"));
    QVERIFY(!entries.contains("Thrower tool"));
    QCOMPARE(window->findChildren<NvCvManipulator*>(QStringLiteral("Probe twin")).size(), 0);
    QCOMPARE(window->findChildren<NvCvManipulator*>(QStringLiteral("Thrower")).size(), 0);
    bool throwLogged = false;
    for (const QString& line : logged)
        throwLogged |= line.contains("Thrower") && line.contains("loadPluginCanvasManipulators()");
    QVERIFY2(throwLogged, qPrintable(logged.join('\n')));
}

void TestPluginLoading::generalPluginAddsItsToolsEntryAfterTheCanvasTools()
{
    const QStringList entries = texts(window->theToolMenu->actions());
    const int probe = entries.indexOf("Probe tool");
    const int report = entries.indexOf("Test report...");
    QVERIFY(probe >= 0);
    QVERIFY2(report > probe, qPrintable(entries.join(", ")));
}

void TestPluginLoading::brokenFileIsLoggedOnce()
{
    QStringList broken;
    for (const QString& line : logged) {
        if (line.contains("libBrokenKit.so"))
            broken << line;
    }
    QCOMPARE(broken.size(), 1);
    const QString& line = broken.first();
    QVERIFY2(line.contains("ffffffff"), qPrintable(line));
    QVERIFY(line.contains("TzGuiMainWindow"));
    QVERIFY(line.contains("loadPluginFilterManipulators()"));
}

void TestPluginLoading::otherPluginsAreSkippedSilently()
{
    for (const QString& line : logged)
        QVERIFY2(!line.contains("TestForeignKit"), qPrintable(line));
}

void TestPluginLoading::pluginFolder_data()
{
    QTest::addColumn<QStringList>("subFolders");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("expected");
    QTest::newRow("sub-folder present") << QStringList{"Filters", "Plugins"} << "Filters"
                                        << "Filters";
    QTest::newRow("sub-folder missing") << QStringList{"Filters"} << "Manipulators"
                                        << ".";
    QTest::newRow("a file of that name is no folder") << QStringList{} << "Plugins"
                                                      << ".";
}

void TestPluginLoading::pluginFolder()
{
    QFETCH(QStringList, subFolders);
    QFETCH(QString, asked);
    QFETCH(QString, expected);
    QTemporaryDir root;
    for (const QString& sub : subFolders)
        QVERIFY(QDir(root.path()).mkdir(sub));
    QFile plain(root.filePath("Plugins"));
    if (!subFolders.contains("Plugins"))
        QVERIFY(plain.open(QIODevice::WriteOnly));
    const QString folder = TzGuiMainWindow::pluginFolder(root.path(), asked);
    QCOMPARE(QDir(folder).canonicalPath(), QDir(root.filePath(expected)).canonicalPath());
}

QTEST_MAIN(TestPluginLoading)
#include "tst_PluginLoading.moc"
