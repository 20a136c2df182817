/*
 * Loads libMeasureKit.so through CanvasToolPluginKit and checks what its root object offers: the
 * interface strings, the ordered feature list and the tool class built for a given feature name.
 * One kit is loaded before the tests and shared by them, so a failed load ends the run before a
 * test uses the root. The tool checks are data driven, and an empty class name in a row stands for
 * a name that must be refused.
 */
#include <QApplication>
#include <QTest>

#include "CanvasToolPluginKit.h"

class TestNvAdvManipPlugin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void rootAnswersTheInterface();
    void featuresAndTheirTools_data();
    void featuresAndTheirTools();
    void addFeaturesAddsNothing();

private:
    CanvasToolPluginKit* kit = nullptr;
};

void TestNvAdvManipPlugin::initTestCase()
{
    kit = new CanvasToolPluginKit("libMeasureKit.so");
    QVERIFY2(kit->root(), qPrintable(kit->errorString()));
}

void TestNvAdvManipPlugin::cleanupTestCase()
{
    delete kit;
}

void TestNvAdvManipPlugin::rootAnswersTheInterface()
{
    QObject* root = kit->loader.instance();
    QCOMPARE(root->metaObject()->className(), "NvAdvManipPlugin");
    // The lookup has to work by class name and by IID; qobject_cast to an interface goes through
    // the IID.
    QVERIFY(root->qt_metacast("NvCvManipulatorPluginInterface"));
    QVERIFY(root->qt_metacast("com.Vantorel.plugin.CvManipulatorPluginInterface/1.0"));
    QCOMPARE(kit->loader.metaData().value("IID").toString(),
             QString("com.Vantorel.plugin.CvManipulatorPluginInterface/1.0"));
    QCOMPARE(kit->root()->featureList(),
             QStringList({"Region", "Counter", "Dimension", "Distance", "Angle", "Measure_window", "Auto_create"}));
}

void TestNvAdvManipPlugin::featuresAndTheirTools_data()
{
    QTest::addColumn<QString>("feature");
    QTest::addColumn<QString>("className");
    QTest::newRow("Region") << "Region"
                            << "NvCvManipRegion";
    QTest::newRow("Counter") << "Counter"
                             << "NvCvManipCounter";
    QTest::newRow("Dimension") << "Dimension"
                               << "NvCvManipDim";
    QTest::newRow("Distance") << "Distance"
                              << "NvCvManipDist";
    QTest::newRow("Angle") << "Angle"
                           << "NvCvManipAngle";
    QTest::newRow("Measure_window") << "Measure_window"
                                    << "NvCvManipMeasure";
    QTest::newRow("Auto_create") << "Auto_create"
                                 << "NvCvManipAutoCreate";
    // Names are compared exactly.
    QTest::newRow("lower case") << "distance"
                                << "";
    QTest::newRow("unknown") << "Ruler"
                             << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestNvAdvManipPlugin::featuresAndTheirTools()
{
    QFETCH(QString, feature);
    QFETCH(QString, className);
    QObject parent;
    // The pointer starts as a non-null marker, so a refused name passes only if createManipulator
    // itself writes null to it. It must not be dereferenced until the call has returned true.
    NvCvManipulator* tool = reinterpret_cast<NvCvManipulator*>(&parent);
    const bool made = kit->root()->createManipulator(feature, &tool, &parent);
    QCOMPARE(made, !className.isEmpty());
    if (!made) {
        QCOMPARE(tool, nullptr);
        return;
    }
    QVERIFY(tool);
    QCOMPARE(tool->metaObject()->className(), qPrintable(className));
    // This ownership is also the cleanup: the local parent deletes the tool when the row ends.
    QCOMPARE(tool->parent(), &parent);
    // Valid from construction: the main window tests this before initManipulator.
    QVERIFY(tool->isValid());
}

void TestNvAdvManipPlugin::addFeaturesAddsNothing()
{
    const QStringList features = kit->root()->featureList();
    for (const QString& feature : features)
        QVERIFY(!kit->root()->addFeatures(feature, nullptr, nullptr, nullptr, nullptr, nullptr));
}

QTEST_MAIN(TestNvAdvManipPlugin)
#include "tst_NvAdvManipPlugin.moc"
