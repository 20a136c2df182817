/*
 * Checks the colour tools plug-in as a host uses it: loading, making tools by feature name, their
 * names, pictures and parameters, and filters with panels in the pipe. initTestCase() makes both
 * tools once, and the tests look them up by type number in the shared map; a test that makes a
 * further tool deletes it itself. No clean-up runs between tests, so those that drop filters undo
 * them on the shared stack and leave an empty pipe behind.
 */
#include <QAbstractButton>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTest>

#include "FilterPluginKit.h"
#include "NvImageFilterPipe.h"
#include "NvTZSignalCenter.h"
#include "TzGuiImageFilter.h"

namespace {
const int kCorrection = 2001;
const int kSelector = 2009;
} // namespace

class tst_TzFilterPluginColor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void loadsFromFiltersFolder();
    void featuresByExactName_data();
    void featuresByExactName();
    void toolsNamesAndIcons_data();
    void toolsNamesAndIcons();
    void resourcesAreRegistered();
    void parameters_data();
    void parameters();
    void secondToolOfATypeIsInvalid();
    void droppedFilterEntersThePipe_data();
    void droppedFilterEntersThePipe();
    void panelsPaintInThePipe();

private:
    QToolBox* toolBox = nullptr;
    QUndoStack* stack = nullptr;
    QMap<int, NvFilterManipulator*> tools;
};

void tst_TzFilterPluginColor::initTestCase()
{
    toolBox = new QToolBox;
    stack = new QUndoStack;
    // Called for its effect alone: the kernel data is in place before the tools are made, and they
    // can later be looked up in it.
    NvTZKernelData::getInstance();
    tools = FilterPluginKit::makeTools(COLORTOOLS_PLUGIN, toolBox, stack, this);
    QCOMPARE(tools.keys(), QList<int>({kCorrection, kSelector}));
}

void tst_TzFilterPluginColor::cleanupTestCase()
{
    delete stack;
    NvImageFilterPipe* pipe = NvTZKernelData::getInstance()->filterPipe;
    // Removes the first filter again and again until none is left; the tool box that holds the
    // panels goes last.
    while (NvImageFilter* filter = pipe->getFilter(0))
        pipe->deleteFilter(filter);
    NvTZKernelData::getInstance()->clearObjects(true);
    delete toolBox;
}

void tst_TzFilterPluginColor::loadsFromFiltersFolder()
{
    const QFileInfo file(QStringLiteral(COLORTOOLS_PLUGIN));
    QCOMPARE(file.dir().dirName(), QStringLiteral("Filters"));
    QPluginLoader loader(file.absoluteFilePath());
    QVERIFY2(loader.load(), qPrintable(loader.errorString()));
    // Read from the metadata stored in the library, so the identifier is checked independently of
    // the object that the plug-in creates.
    QCOMPARE(loader.metaData().value("IID").toString(),
             QStringLiteral("com.Vantorel.plugin.FilterManipulatorPluginInterface/1.0"));
    QObject* instance = loader.instance();
    QVERIFY(qobject_cast<NvFilterManipulatorPluginInterface*>(instance));
    // Both spellings must lead to the interface: the identifier, which qobject_cast goes by, and
    // the bare class name.
    QVERIFY(instance->qt_metacast("com.Vantorel.plugin.FilterManipulatorPluginInterface/1.0"));
    QVERIFY(instance->qt_metacast("NvFilterManipulatorPluginInterface"));
    // One root per process.
    QCOMPARE(QPluginLoader(file.absoluteFilePath()).instance(), instance);
}

void tst_TzFilterPluginColor::featuresByExactName_data()
{
    QTest::addColumn<QString>("feature");
    QTest::addColumn<QString>("className");
    QTest::newRow("correction") << "Color correction"
                                << "TzFilterManipColor";
    QTest::newRow("selector") << "Color selector"
                              << "TzFilterManipColorSelect";
    // An empty class name marks a feature that must be refused. Matching is case-sensitive, and
    // the name shown for the selector, "Color threshold", is not accepted in place of its feature
    // name.
    QTest::newRow("other case") << "Color Correction"
                                << "";
    QTest::newRow("shown name") << "Color threshold"
                                << "";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_TzFilterPluginColor::featuresByExactName()
{
    QFETCH(QString, feature);
    QFETCH(QString, className);
    NvFilterManipulatorPluginInterface* plugin = FilterPluginKit::root(COLORTOOLS_PLUGIN);
    QVERIFY(plugin);
    QCOMPARE(plugin->featureList(), QStringList({"Color correction", "Color selector"}));
    // Starts out as a non-null pointer that is not followed. The null check below then proves that
    // a refused call clears the caller's pointer instead of leaving it untouched.
    NvFilterManipulator* tool = reinterpret_cast<NvFilterManipulator*>(this);
    const bool made = plugin->createManipulator(feature, &tool, this);
    QCOMPARE(made, !className.isEmpty());
    if (!made) {
        QVERIFY(!tool);
        return;
    }
    QCOMPARE(QString::fromLatin1(tool->metaObject()->className()), className);
    QCOMPARE(tool->parent(), this);
    // A new tool counts as valid before initManipulator() has run; secondToolOfATypeIsInvalid()
    // covers the case where that call makes it invalid.
    QVERIFY(tool->isValid());
    // The parent is the test object, which lives for the whole run, so the tool would otherwise
    // stay around during the later tests.
    delete tool;
}

void tst_TzFilterPluginColor::toolsNamesAndIcons_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<QString>("filterName");
    // Type name and filter name differ for this tool, so mixing up the two getters shows in this
    // row.
    QTest::newRow("correction") << kCorrection << "Color correction"
                                << "Color";
    QTest::newRow("selector") << kSelector << "Color threshold"
                              << "Color threshold";
}

void tst_TzFilterPluginColor::toolsNamesAndIcons()
{
    QFETCH(int, type);
    NvFilterManipulator* tool = tools.value(type);
    QVERIFY(tool);
    QCOMPARE(tool->getTypeId(), type);
    QTEST(tool->getFilterTypeName(), "typeName");
    // No filter has index 3 here, and the next call passes none at all; in both cases the tool
    // must give its plain filter name.
    QTEST(tool->getFilterName(3), "filterName");
    QTEST(tool->getFilterName(static_cast<const NvImageFilter*>(nullptr)), "filterName");
    QVERIFY(!tool->getFilterIconSet().pixmap(32, 32).isNull());
    QCOMPARE(NvTZKernelData::getInstance()->getFilterManipulator(type), tool);
}

void tst_TzFilterPluginColor::resourcesAreRegistered()
{
    // A file can exist and still not be drawable, so each picture is also rendered to a pixmap.
    for (const char* name : {"AutoContrast.svg", "AutoSatur.svg", "AutoWB.svg", "BWThresh.svg", "HSVThresh.svg",
                             "RGBThresh.svg", "Icon_ColorCorr.svg", "Icon_ColorSel.svg"}) {
        const QString path = QStringLiteral(":/") + QLatin1String(name);
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QVERIFY2(!QIcon(path).pixmap(24, 24).isNull(), qPrintable(path));
    }
}

void tst_TzFilterPluginColor::parameters_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("metaType");
    QTest::addColumn<int>("keyframeType");
    QTest::addColumn<QVariant>("initial");
    // The slot has no field of its own, because it is the row's position in its list.
    struct Row
    {
        const char* name;
        int metaType;
        int keyframeType;
        QVariant initial;
    };
    // The order is part of what is tested. TargB stands at slot 7, behind AutoC and AutoS, and not
    // next to TargR and TargG at 3 and 4.
    const QList<Row> correction = {{"Enabled", QMetaType::Int, 2, 1},     {"VGamma", QMetaType::Double, 0, 1.0},
                                   {"SGamma", QMetaType::Double, 0, 1.0}, {"TargR", QMetaType::Int, 0, 65535},
                                   {"TargG", QMetaType::Int, 0, 65535},   {"AutoC", QMetaType::Int, 1, 0},
                                   {"AutoS", QMetaType::Int, 1, 0},       {"TargB", QMetaType::Int, 0, 65535}};
    // Slots run from 0 to 28, and the three parameters of an axis are not neighbours: LSource is
    // 1, LLo 5 and LHi 6. A new parameter put in the middle would shift the expected slot of those
    // behind it.
    const QList<Row> selector = {{"Enabled", QMetaType::Int, 2, 1},
                                 {"LSource", QMetaType::Int, 0, 0},
                                 {"SSource", QMetaType::Int, 0, 0},
                                 {"HSource", QMetaType::Int, 0, 0},
                                 {"DestColor", QMetaType::QColor, 1, QColor(255, 255, 255)},
                                 {"LLo", QMetaType::Int, 0, 0},
                                 {"LHi", QMetaType::Int, 0, 4095},
                                 {"SLo", QMetaType::Int, 0, 0},
                                 {"SHi", QMetaType::Int, 0, 4095},
                                 {"HLo", QMetaType::Int, 0, 0},
                                 {"HHi", QMetaType::Int, 0, 4095},
                                 {"Smooth", QMetaType::Int, 0, 0},
                                 {"Open", QMetaType::Int, 0, 0},
                                 {"UseBkgr", QMetaType::Bool, 1, true},
                                 {"BkgrColor", QMetaType::QColor, 1, QColor(0, 0, 0)},
                                 {"AThr", QMetaType::Bool, 1, true},
                                 {"Model", QMetaType::Int, 2, 0},
                                 {"GrSource", QMetaType::Int, 0, 49151},
                                 {"RSource", QMetaType::Int, 0, 49151},
                                 {"GSource", QMetaType::Int, 0, 49151},
                                 {"BSource", QMetaType::Int, 0, 49151},
                                 {"GrLo", QMetaType::Int, 0, 32767},
                                 {"GrHi", QMetaType::Int, 0, 65535},
                                 {"RLo", QMetaType::Int, 0, 32767},
                                 {"RHi", QMetaType::Int, 0, 65535},
                                 {"GLo", QMetaType::Int, 0, 32767},
                                 {"GHi", QMetaType::Int, 0, 65535},
                                 {"BLo", QMetaType::Int, 0, 32767},
                                 {"BHi", QMetaType::Int, 0, 65535}};
    // The type number is part of the row name because "Enabled" occurs in both lists.
    for (int k = 0; k < correction.size(); ++k)
        QTest::addRow("2001 %s", correction[k].name) << kCorrection << correction[k].name << k << correction[k].metaType
                                                     << correction[k].keyframeType << correction[k].initial;
    for (int k = 0; k < selector.size(); ++k)
        QTest::addRow("2009 %s", selector[k].name) << kSelector << selector[k].name << k << selector[k].metaType
                                                   << selector[k].keyframeType << selector[k].initial;
}

void tst_TzFilterPluginColor::parameters()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QVariant, initial);
    const NvKernelObjectDataDescr* descr = NvTZKernelData::getInstance()->getDataDescriptor(type);
    QVERIFY(descr);
    // These counts equal the lengths of the two lists in parameters_data(), so a parameter added
    // to a tool fails here even before it has a row.
    QCOMPARE(descr->paramCount, type == kCorrection ? 8 : 29);
    ParamDescr param;
    QVERIFY(descr->getParamDescr(name, param));
    // QTEST needs the same type on both sides, hence the casts to the int of the data columns.
    QTEST(int(param.index), "slot");
    QTEST(int(param.type), "metaType");
    QTEST(int(param.keyframeType), "keyframeType");
    NvParamKeyframeVector vector = descr->createKeyframeVector();
    // The tool writes its start values into the fresh vector, and the descriptor then finds the
    // value by name.
    QVERIFY(tools.value(type)->fillDataVector(descr, vector, 5));
    const QVariant written = descr->getValue(vector, name);
    // QVariant compares numbers across types, so a VGamma stored as the integer 1 would equal 1.0.
    // Comparing the types first catches that.
    QCOMPARE(written.metaType(), initial.metaType());
    QCOMPARE(written, initial);
}

void tst_TzFilterPluginColor::secondToolOfATypeIsInvalid()
{
    NvFilterManipulator* second = nullptr;
    // Making a duplicate succeeds. It is initManipulator() that turns it down, and the tool
    // registered first must stay the one found for the type.
    QVERIFY(FilterPluginKit::root(COLORTOOLS_PLUGIN)->createManipulator("Color selector", &second, this));
    QVERIFY(!second->initManipulator(toolBox));
    QVERIFY(!second->isValid());
    QCOMPARE(NvTZKernelData::getInstance()->getFilterManipulator(kSelector), tools.value(kSelector));
    // Cuts the connections from the signal centre to this tool before it is destroyed, so that no
    // signal reaches it on the way.
    NvTZSignalCenter::getInstance()->disconnect(second);
    delete second;
}

void tst_TzFilterPluginColor::droppedFilterEntersThePipe_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("title");
    QTest::newRow("correction") << kCorrection << "Color (1)";
    QTest::newRow("selector") << kSelector << "Color threshold (1)";
}

void tst_TzFilterPluginColor::droppedFilterEntersThePipe()
{
    QFETCH(int, type);
    NvFilterManipulator* tool = tools.value(type);
    NvImageFilterPipe* pipe = NvTZKernelData::getInstance()->filterPipe;
    // The 0 is a pipe position. The data index is a separate number, 1 for the first filter, and
    // the page title shows it in brackets.
    QVERIFY(tool->createFilter(0));
    NvImageFilter* filter = pipe->getFilter(0);
    QVERIFY(filter);
    QCOMPARE(filter->rtti(), type);
    QCOMPARE(filter->dataIndex, 1);
    QVERIFY(tool->getFilterGui(1));
    QTEST(toolBox->itemText(toolBox->indexOf(tool->getFilterGui(1))), "title");
    QCOMPARE(stack->undoText(), QStringLiteral("Insert filter"));
    // Besides testing the undo, this empties the pipe again for the next row, which also looks for
    // its filter at position 0.
    stack->undo();
    QVERIFY(!pipe->getFilter(0));
}

// Both filters in the pipe panel, each page open in turn; CORVANTA_SCREENSHOTS names a folder to
// keep the picture in for a person to look at.
void tst_TzFilterPluginColor::panelsPaintInThePipe()
{
    // Positions 0 and 1 are also the page numbers opened below, so this order has to match the
    // class names in the loop.
    QVERIFY(tools.value(kCorrection)->createFilter(0));
    QVERIFY(tools.value(kSelector)->createFilter(1));
    toolBox->resize(300, 520);
    toolBox->show();
    QVERIFY(QTest::qWaitForWindowExposed(toolBox));
    QList<QImage> pages;
    for (const char* panelClass : {"NvGuiColorAdjust", "NvGuiColorSelect"}) {
        // The number of pages grabbed so far, 0 and then 1, doubles as the index of the page to
        // open.
        toolBox->setCurrentIndex(pages.size());
        auto* host = qobject_cast<TzGuiImageFilter*>(toolBox->currentWidget());
        QVERIFY(host && host->getChildGui());
        QCOMPARE(host->getChildGui()->metaObject()->className(), panelClass);
        // The selector with its HSV lines in use.
        if (auto* autoThreshold = host->findChild<QAbstractButton*>(QStringLiteral("theChbAutoThresh"))) {
            // A new selector has the switch on and its lines disabled, so it is turned off before
            // the model is chosen. The correction panel has no such box and skips both clicks.
            QTest::mouseClick(autoThreshold, Qt::LeftButton);
            QTest::mouseClick(host->findChild<QAbstractButton*>(QStringLiteral("theTbHSL")), Qt::LeftButton);
        }
        // Lets the event loop run, so that layout and repainting are done before the page is
        // grabbed.
        QTest::qWait(50);
        pages.append(toolBox->grab().toImage());
        QVERIFY(!pages.last().isNull());
    }
    // As wide as both pages together and as high as the taller one; the white fill shows below the
    // shorter.
    QImage picture(pages[0].width() + pages[1].width(), qMax(pages[0].height(), pages[1].height()),
                   QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawImage(0, 0, pages[0]);
    painter.drawImage(pages[0].width(), 0, pages[1]);
    // The painter has to let go of the picture before it is saved.
    painter.end();
    const QString folder = qEnvironmentVariable("CORVANTA_SCREENSHOTS");
    // With the variable unset the string is empty and no file is written. save() does not create
    // folders, so the one named must exist already.
    if (!folder.isEmpty())
        QVERIFY(picture.save(folder + QStringLiteral("/colour-panels.png")));
    toolBox->hide();
    // Runs until the stack is used up, since the clicks on the selector push commands on top of
    // the two insertions.
    while (stack->canUndo())
        stack->undo();
}

QTEST_MAIN(tst_TzFilterPluginColor)
#include "tst_TzFilterPluginColor.moc"
