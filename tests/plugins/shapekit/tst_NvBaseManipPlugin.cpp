/*
 * Loads one plug-in library for the whole run and checks what its root object offers: its
 * identity, its feature names and the tools it makes. initTestCase creates the kit that the test
 * functions share, and cleanupTestCase frees it after the last one. The tests do not change the
 * kit, so their order does not matter.
 */
#include <QTest>

#include "CanvasToolPluginKit.h"

class TestNvBaseManipPlugin : public QObject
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

void TestNvBaseManipPlugin::initTestCase()
{
    kit = new CanvasToolPluginKit("libShapeKit.so");
    QVERIFY2(kit->root(), qPrintable(kit->errorString()));
}

void TestNvBaseManipPlugin::cleanupTestCase()
{
    delete kit;
}

void TestNvBaseManipPlugin::rootAnswersTheInterface()
{
    QObject* root = kit->loader.instance();
    QCOMPARE(root->metaObject()->className(), "NvBaseManipPlugin");
    // qt_metacast gives null for a name it does not know; both the C++ name and the versioned
    // interface id must be answered.
    QVERIFY(root->qt_metacast("NvCvManipulatorPluginInterface"));
    QVERIFY(root->qt_metacast("com.Vantorel.plugin.CvManipulatorPluginInterface/1.0"));
    QCOMPARE(kit->root()->featureList(), QStringList({"Ellipse", "Label"}));
}

void TestNvBaseManipPlugin::featuresAndTheirTools_data()
{
    QTest::addColumn<QString>("feature");
    QTest::addColumn<QString>("className");
    // An empty class name marks a feature that must be refused. The tool's class need not resemble
    // the feature: "Label" makes an NvCvManipArrow, while "Arrow" is refused.
    QTest::newRow("Ellipse") << "Ellipse"
                             << "NvCvManipElipse";
    QTest::newRow("Label") << "Label"
                           << "NvCvManipArrow";
    // Names are compared exactly.
    QTest::newRow("lower case") << "label"
                                << "";
    QTest::newRow("item name") << "Arrow"
                               << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestNvBaseManipPlugin::featuresAndTheirTools()
{
    QFETCH(QString, feature);
    QFETCH(QString, className);
    QObject parent;
    // Starts as a non-null marker, so a null after a refusal proves that the plug-in cleared it.
    NvCvManipulator* tool = reinterpret_cast<NvCvManipulator*>(&parent);
    const bool made = kit->root()->createManipulator(feature, &tool, &parent);
    QCOMPARE(made, !className.isEmpty());
    if (!made) {
        QCOMPARE(tool, nullptr);
        return;
    }
    QCOMPARE(tool->metaObject()->className(), qPrintable(className));
    // The local parent owns the tool and deletes it when the function ends.
    QCOMPARE(tool->parent(), &parent);
    QVERIFY(tool->isValid());
}

void TestNvBaseManipPlugin::addFeaturesAddsNothing()
{
    for (const QString& feature : kit->root()->featureList())
        QVERIFY(!kit->root()->addFeatures(feature, nullptr, nullptr, nullptr, nullptr, nullptr));
}

QTEST_MAIN(TestNvBaseManipPlugin)
#include "tst_NvBaseManipPlugin.moc"
