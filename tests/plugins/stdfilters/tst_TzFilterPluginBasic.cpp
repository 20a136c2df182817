// The basic filter plug-in as the main program uses it: the root loaded from bin/Filters, the
// tools it makes, their registrations and the parameter panels of pipe instances.

#include <QAbstractButton>
#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QPluginLoader>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolBox>
#include <QUndoStack>

#include <memory>

#include "FilterPluginKit.h"
#include "NvImageFilter.h"
#include "NvImageFilterPipe.h"
#include "NvKernelObjectData.h"
#include "TzGuiImageFilter.h"

namespace {
// The ids are written out here and not asked of the plug-in, so a tool that came back under
// another number would fail everyFeatureHasItsTool. They also serve as keys into the tools map and
// as the type in the kernel data's object lookups.
const int SEP = 2002, BLUR = 2003, ADAPT = 2005, OPEN = 2006, DILATE = 2007, DEGAUSS = 2010, DISTANCE = 2011;
} // namespace

// The test functions share one set of tools, one tool box and one undo stack, made in
// initTestCase. Pipe instances pile up from test to test and are removed only in cleanupTestCase,
// so a test makes its own instance with createInstance and compares stack counts with one taken
// just before the step under test. Edits go in through the controls of an instance's panel;
// results are read back from the kernel data, the stack and the controls.
class TestTzFilterPluginBasic : public QObject
{
    Q_OBJECT

    NvTZKernelData* kernelData = nullptr;
    // Must exist before makeTools runs and is deleted last in the cleanup. createInstance finds a
    // new instance through its current page.
    QToolBox* toolBox = nullptr;
    // Grows through the whole run, so the index of a command is meaningful only relative to a
    // count taken in the same test.
    QUndoStack* stack = nullptr;
    // Keyed by type id. The helpers use operator[], which inserts a null pointer for an unknown
    // id, so they may be called only with ids that have a tool.
    QMap<int, NvFilterManipulator*> tools;

    // A new pipe instance of the type, as a drop onto the pipe makes it; its object index.
    int createInstance(int type)
    {
        // Returns -1 when no filter is made; panelEditsPushOneChangeEach checks for that with
        // index > 0 before it uses the panel.
        if (!tools[type]->createFilter(0))
            return -1;
        // Depends on the page of the new instance having become the current one, so nothing may
        // switch pages between createFilter and this line. The cast is unchecked: the page has to
        // be a TzGuiImageFilter.
        return static_cast<TzGuiImageFilter*>(toolBox->currentWidget())->getIndex();
    }
    // Gives the tool's own form inside the page. Controls of the page around it, such as
    // theChBAnimOn, are reached through getFilterGui instead.
    QWidget* panel(int type, int index) { return tools[type]->getFilterGui(index)->getChildGui(); }
    // Reads one parameter as it holds at a frame; the default -1 reads the default values.
    // Parameter 0 is "enabled" in the seven types, so a tool's own parameters start at 1.
    QVariant stored(int type, int index, int param, qint64 frame = -1)
    {
        // Taken here because the lookup used is the unlocked one. The lock lasts until the
        // returned QVariant has been built, so the object cannot be read after the mutex is
        // released.
        QMutexLocker lock(&kernelData->objectsMutex);
        const NvKernelObjectData* data = kernelData->getObjectUnlocked(type, index);
        return data->getKeyframesAt(frame).at(param).getValue();
    }
    // The frames of one parameter's keyframes, the default (-1) first.
    QList<qint64> keyframeFrames(int type, int index, int param)
    {
        // The frames keep the order in which the object lists its keyframes, and callers compare
        // whole lists, so a surplus, missing or misplaced keyframe fails the test.
        QList<qint64> frames;
        QMutexLocker lock(&kernelData->objectsMutex);
        for (const NvParamKeyframe& keyframe : kernelData->getObjectUnlocked(type, index)->getAnimationKeyframes(param))
            frames << keyframe.getFrame();
        return frames;
    }
    // Drives a control as the user does: a click on a button, a key on a slider.
    static void operate(QWidget* control, int key)
    {
        // The click lands 4 pixels from the left edge, on the indicator of a check box or radio
        // button. The centre of a stretched button can lie to the right of its text, where Qt does
        // not count a click as a hit. The key is ignored for buttons, which is why their data rows
        // pass 0.
        if (qobject_cast<QAbstractButton*>(control))
            QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(4, control->height() / 2));
        else
            QTest::keyClick(control, Qt::Key(key));
    }
    // The state a control shows: a slider's value, a button's check.
    static QVariant shown(QWidget* control)
    {
        // The result is an int for a slider and a bool for a button, and the expected values in
        // the data rows are given in the same types. Whatever is not a slider is taken for a
        // button without a check.
        if (auto* slider = qobject_cast<QSlider*>(control))
            return slider->value();
        return static_cast<QAbstractButton*>(control)->isChecked();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The kernel data is a shared instance that this class does not own, so the cleanup
        // empties it and does not delete it.
        kernelData = NvTZKernelData::getInstance();
        kernelData->mediaInfo.formatCode = 51; // a movie: the panels offer animation
        toolBox = new QToolBox;
        stack = new QUndoStack;
        tools = FilterPluginKit::makeTools(STDFILTERS_PLUGIN, toolBox, stack, this);
    }

    void cleanupTestCase()
    {
        // The undo commands go first, while the filters and objects they were made for still
        // exist. The filters follow, then the objects, and the tool box with its pages comes last.
        delete stack;
        NvImageFilterPipe* pipe = kernelData->filterPipe;
        // Asks for position 0 each time, because removing a filter moves the next one to the
        // front. The loop ends when getFilter returns null on an empty pipe.
        while (NvImageFilter* filter = pipe->getFilter(0))
            pipe->deleteFilter(filter);
        kernelData->clearObjects(true);
        delete toolBox;
    }

    // QtTest calls this before each test function and each data row. animationDecidesWhereEditsGo
    // leaves the current frame at 40, and without the reset later edits would start from there.
    void init() { kernelData->currentFrame = 0; }

    void rootAnswersTheFilterInterface()
    {
        QPluginLoader loader(QStringLiteral(STDFILTERS_PLUGIN));
        // The interface id comes from the metadata in the library, which can be read before
        // instance() loads the code.
        QCOMPARE(loader.metaData().value(QLatin1String("IID")).toString(),
                 QStringLiteral("com.Vantorel.plugin.FilterManipulatorPluginInterface/1.0"));
        QObject* root = loader.instance();
        QVERIFY2(root, qPrintable(loader.errorString()));
        QCOMPARE(root->metaObject()->className(), "TzFilterPluginBasic");
        QVERIFY(qobject_cast<NvFilterManipulatorPluginInterface*>(root));
        // Loaders for the same file share one root object, so a second loader must return the same
        // pointer and not a new root.
        QCOMPARE(QPluginLoader(QStringLiteral(STDFILTERS_PLUGIN)).instance(), root);
        // The comparison covers the order as well as the names.
        QCOMPARE(FilterPluginKit::root(STDFILTERS_PLUGIN)->featureList(),
                 QStringList({"Channel separation", "Blur and enhance", "Adaptive threshold", "Dilate_Erode",
                              "Open_Close", "Degauss", "Object separator"}));
    }

    void unknownFeaturesMakeNoTool()
    {
        // The names differ from real features by case, by being cut short, by being empty and by a
        // trailing space, so only an exact match may make a tool.
        for (const QString name : {"degauss", "Blur", "", "Object separator "}) {
            // Starts as a valid pointer on purpose: the null check below then proves that
            // createManipulator clears it on failure, which a pointer that was null from the start
            // could not show.
            NvFilterManipulator* tool = tools.first();
            QVERIFY(!FilterPluginKit::root(STDFILTERS_PLUGIN)->createManipulator(name, &tool, this));
            QCOMPARE(tool, nullptr);
        }
    }

    // Four names are kept apart: the feature asked of the root, the class, the long type name and
    // the short filter name. They need not agree: feature "Degauss" gives a tool that calls itself
    // "Deconvolution".
    void everyFeatureHasItsTool_data()
    {
        QTest::addColumn<QString>("feature");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("longName");
        QTest::addColumn<QString>("shortName");
        QTest::newRow("2002") << "Channel separation" << SEP << "TzFilterManipSep"
                              << "Channel separation"
                              << "Channel selection";
        QTest::newRow("2003") << "Blur and enhance" << BLUR << "TzFilterManipBlur"
                              << "Blur + Enhance"
                              << "Blur";
        QTest::newRow("2005") << "Adaptive threshold" << ADAPT << "TzFilterManipAdaptTresh"
                              << "Adaptive Thresholding"
                              << "Adapt. threshold";
        QTest::newRow("2007") << "Dilate_Erode" << DILATE << "TzFilterManipDilate"
                              << "Dilation and Erosion"
                              << "Dilate/Erode";
        QTest::newRow("2006") << "Open_Close" << OPEN << "TzFilterManipOpen"
                              << "Opening and Closing"
                              << "Open/Close";
        QTest::newRow("2010") << "Degauss" << DEGAUSS << "TzFilterManipDegauss"
                              << "Deconvolution"
                              << "Deconvolution";
        QTest::newRow("2011") << "Object separator" << DISTANCE << "TzFilterManipDistance"
                              << "Object separation"
                              << "Object separator";
    }

    void everyFeatureHasItsTool()
    {
        QFETCH(QString, feature);
        QFETCH(int, type);
        QFETCH(QString, className);
        QFETCH(QString, longName);
        QFETCH(QString, shortName);
        // Uses value() and not operator[], so a missing tool yields null and fails the next check
        // without adding an entry to the map.
        NvFilterManipulator* tool = tools.value(type);
        QVERIFY(tool);
        QVERIFY(tool->isValid());
        QCOMPARE(tool->getTypeId(), type);
        QCOMPARE(tool->metaObject()->className(), className);
        // The kernel data must hand out this very tool, not just one of the same type.
        QCOMPARE(kernelData->getFilterManipulator(type), tool);
        QCOMPARE(tool->getFilterTypeName(), longName);
        // An index and a null pointer both give the plain short name; the 7 does not show up in
        // it.
        QCOMPARE(tool->getFilterName(7), shortName);
        QCOMPARE(tool->getFilterName(nullptr), shortName);
        QVERIFY(!tool->getFilterIconSet().pixmap(32, 32).isNull());

        // This second tool is made but not passed to initManipulator, so only its class and parent
        // are looked at. Deleting it here keeps it from living on as a child of the test object.
        NvFilterManipulator* made = nullptr;
        QVERIFY(FilterPluginKit::root(STDFILTERS_PLUGIN)->createManipulator(feature, &made, this));
        QCOMPARE(made->metaObject()->className(), className);
        QCOMPARE(made->parent(), this);
        delete made;
    }

    // The lists run in parallel: position i of each describes parameter i. The order matters,
    // since other tests address parameters by these positions, for example 1 for "size" and 2 for
    // "min" of the adaptive threshold.
    void descriptors_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("valueTypes");
        QTest::addColumn<QList<int>>("keyframeTypes");
        QTest::addColumn<QVariantList>("initial");
        const int Int = QMetaType::Int, Bool = QMetaType::Bool, Double = QMetaType::Double;
        QTest::newRow("2002") << SEP << QStringList{"enabled", "channel", "invert"} << QList<int>{Int, Int, Bool}
                              << QList<int>{2, 1, 1} << QVariantList{1, 5, false};
        QTest::newRow("2003") << BLUR << QStringList{"enabled", "enhance", "blur"} << QList<int>{Int, Bool, Int}
                              << QList<int>{2, 1, 0} << QVariantList{1, false, 1};
        QTest::newRow("2005") << ADAPT << QStringList{"enabled", "size", "min"} << QList<int>{Int, Int, Double}
                              << QList<int>{2, 0, 0} << QVariantList{1, 5, 12.8};
        QTest::newRow("2006") << OPEN << QStringList{"enabled", "dilate"} << QList<int>{Int, Int} << QList<int>{2, 0}
                              << QVariantList{1, 0};
        QTest::newRow("2007") << DILATE << QStringList{"enabled", "dilate"} << QList<int>{Int, Int} << QList<int>{2, 0}
                              << QVariantList{1, 0};
        QTest::newRow("2010") << DEGAUSS << QStringList{"enabled", "threshold", "method"} << QList<int>{Int, Int, Int}
                              << QList<int>{2, 0, 1} << QVariantList{1, 2, 1};
        QTest::newRow("2011") << DISTANCE << QStringList{"enabled", "type", "det"} << QList<int>{Int, Int, Int}
                              << QList<int>{2, 1, 0} << QVariantList{1, 0, 10};
    }

    void descriptors()
    {
        QFETCH(int, type);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, valueTypes);
        QFETCH(QList<int>, keyframeTypes);
        QFETCH(QVariantList, initial);
        const NvKernelObjectDataDescr* descr = kernelData->getDataDescriptor(type);
        QVERIFY(descr);
        QCOMPARE(descr->paramCount, names.size());
        // The descriptor makes a vector of the right shape and the tool then fills in its initial
        // values, so both have to agree on the number and order of parameters.
        NvParamKeyframeVector values = descr->createKeyframeVector();
        QVERIFY(tools[type]->fillDataVector(descr, values, 3));
        for (int i = 0; i < names.size(); ++i) {
            ParamDescr param;
            QCOMPARE(descr->getParamName(i), names[i]);
            QVERIFY(descr->getParamDescr(names[i], param));
            QCOMPARE(int(param.type), valueTypes[i]);
            QCOMPARE(int(param.keyframeType), keyframeTypes[i]);
            // Checked apart from the value because QVariant equality converts between number
            // types: an int 1 equals a double 1.0 and would hide a wrong type.
            QCOMPARE(values[i].getValue().metaType().id(), valueTypes[i]);
            QCOMPARE(values[i].getValue(), initial[i]);
        }
    }

    // A second copy of the plug-in finds every type taken.
    void aSecondLoadGivesSevenInvalidTools()
    {
        // A box of its own, so that the tools made here do not touch the shared one.
        QToolBox box;
        NvFilterManipulatorPluginInterface* root = FilterPluginKit::root(STDFILTERS_PLUGIN);
        int invalid = 0;
        for (const QString& feature : root->featureList()) {
            NvFilterManipulator* tool = nullptr;
            // Making the tool still succeeds; it is initManipulator that meets the taken type id
            // and leaves the tool invalid.
            QVERIFY(root->createManipulator(feature, &tool, this));
            tool->initManipulator(&box);
            invalid += tool->isValid() ? 0 : 1;
            // The first tool must stay registered, whatever the second one tried.
            QVERIFY(kernelData->getFilterManipulator(tool->getTypeId()) != tool);
            delete tool;
        }
        QCOMPARE(invalid, 7);
    }

    void panelEditsPushOneChangeEach_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        // An edit writes more than the control touched, so the untouched parameter is listed too.
        QTest::addColumn<QVariantList>("expected"); // parameters 1 and 2 after the edit
        QTest::addColumn<QVariant>("showing");
        QTest::addColumn<bool>("mergeable");
        QTest::newRow("red") << SEP << "theRBRed" << 0 << QVariantList{1, false} << QVariant(true) << false;
        QTest::newRow("saturation") << SEP << "theRBSaturation" << 0 << QVariantList{6, false} << QVariant(true)
                                    << false;
        QTest::newRow("invert") << SEP << "theChBInvert" << 0 << QVariantList{5, true} << QVariant(true) << false;
        // Values follow the parameter order, enhance before blur: the key moves blur from 1 to 2
        // and enhance stays false.
        QTest::newRow("blur") << BLUR << "theSlBlur" << int(Qt::Key_Right) << QVariantList{false, 2} << QVariant(2)
                              << true;
        QTest::newRow("enhance") << BLUR << "theChbMaxFilter" << 0 << QVariantList{true, 1} << QVariant(true) << true;
        // The size slider starts at its minimum 5, so the first edit writes "Size" 11 or more.
        QTest::newRow("size") << ADAPT << "theSlSize" << int(Qt::Key_Right) << QVariantList{13, 12.8} << QVariant(6)
                              << true;
        // The slider counts tenths, so End at 255 stores 25.5. The same edit also writes the size
        // from its slider: position 5 gives 2 * 5 + 1 = 11, although 5 was stored before.
        QTest::newRow("min") << ADAPT << "theSlMin" << int(Qt::Key_End) << QVariantList{11, 25.5} << QVariant(255)
                             << true;
        QTest::newRow("open") << OPEN << "theSlOpen" << int(Qt::Key_Left) << QVariantList{-1} << QVariant(-1) << true;
        // Home jumps from 0 to the minimum -13 in one step, and that must still be a single
        // command.
        QTest::newRow("dilate") << DILATE << "theSlDilate" << int(Qt::Key_Home) << QVariantList{-13} << QVariant(-13)
                                << true;
        // A page step of 2 takes the amount from 2 to 4; the method stays at its initial 1.
        QTest::newRow("amount") << DEGAUSS << "theSlThresh" << int(Qt::Key_PageUp) << QVariantList{4, 1} << QVariant(4)
                                << true;
        QTest::newRow("FFT") << DEGAUSS << "theRBMethodFFT" << 0 << QVariantList{2, 0} << QVariant(true) << true;
        // The panel shows the stored "Det" 10, not the form's 30.
        QTest::newRow("borders") << DISTANCE << "theRbBorders" << 0 << QVariantList{1, 10} << QVariant(true) << true;
        // One arrow key moves this slider by 2, from the stored 10 to 12.
        QTest::newRow("details") << DISTANCE << "theSlDetails" << int(Qt::Key_Right) << QVariantList{0, 12}
                                 << QVariant(12) << true;
    }

    void panelEditsPushOneChangeEach()
    {
        QFETCH(int, type);
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(QVariantList, expected);
        QFETCH(QVariant, showing);
        QFETCH(bool, mergeable);
        const int index = createInstance(type);
        QVERIFY(index > 0);
        auto* widget = panel(type, index)->findChild<QWidget*>(control);
        QVERIFY(widget);
        // Taken after createInstance, so anything pushed while making the instance is not counted.
        // It is also the index the next command will get.
        const int before = stack->count();

        operate(widget, key);
        QCOMPARE(stack->count(), before + 1);
        QCOMPARE(stack->text(before), QStringLiteral("Change object"));
        // The cast is unchecked and relies on the command at this index being an
        // NvTZKernelCommand.
        QCOMPARE(static_cast<const NvTZKernelCommand*>(stack->command(before))->isMergeable(), mergeable);
        // The offset of 1 skips "enabled". Types with a single parameter of their own list one
        // value, and the loop stops there.
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(stored(type, index, i + 1), expected[i]);
        QCOMPARE(shown(widget), showing);
    }

    void animationDecidesWhereEditsGo_data()
    {
        QTest::addColumn<bool>("animated");
        QTest::newRow("off: new defaults") << false;
        QTest::newRow("on: a keyframe at the current frame") << true;
    }

    void animationDecidesWhereEditsGo()
    {
        QFETCH(bool, animated);
        const int index = createInstance(ADAPT);
        // Animation is switched on while the current frame is still 0, which is where the keyframe
        // at 0 in the expected list comes from. Moving the frame to 40 first would change that
        // list.
        if (animated)
            operate(tools[ADAPT]->getFilterGui(index)->theChBAnimOn, 0);
        QCOMPARE(kernelData->getObject(ADAPT, index)->animated, animated);
        kernelData->currentFrame = 40;
        // Page up takes the slider from 5 to 10, stored as 2 * 10 + 1 = 21.
        operate(panel(ADAPT, index)->findChild<QSlider*>("theSlSize"), Qt::Key_PageUp);

        // Without animation the edit replaces the default, and frame 40 leaves no trace in the
        // keyframes.
        if (!animated) {
            QCOMPARE(stored(ADAPT, index, 1), QVariant(21));
            QCOMPARE(keyframeFrames(ADAPT, index, 1), QList<qint64>({-1}));
            return;
        }
        // With animation the default and the keyframe at 0 keep the old 5, and only frame 40 gets
        // 21. The other parameter still reads 12.8 there.
        QCOMPARE(stored(ADAPT, index, 1), QVariant(5));
        QCOMPARE(keyframeFrames(ADAPT, index, 1), QList<qint64>({-1, 0, 40}));
        QCOMPARE(stored(ADAPT, index, 1, 40), QVariant(21));
        QCOMPARE(stored(ADAPT, index, 1, 0), QVariant(5));
        QCOMPARE(stored(ADAPT, index, 2, 40), QVariant(12.8));
    }

    void storedValuesShowInThePanel_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QVariantMap>("controls"); // object name -> value or check shown
        // The way back from size to slider is (size - 1) / 2. Size 5 gives 2, which lies below the
        // slider's minimum, so it shows 5.
        QTest::newRow("size 5 leaves the slider at its minimum")
            << ADAPT << QVariantMap{{"Size", 5}, {"Min", 12.8}} << QVariantMap{{"theSlSize", 5}, {"theSlMin", 128}};
        QTest::newRow("size and min") << ADAPT << QVariantMap{{"Size", 21}, {"Min", 25.5}}
                                      << QVariantMap{{"theSlSize", 10}, {"theSlMin", 255}};
        // Size 16 gives 15 / 2 = 7.5, shown as 7, and 3.99 gives 39.9 tenths, shown as 39.
        // Rounding to nearest would show 8 and 40.
        QTest::newRow("truncated toward zero")
            << ADAPT << QVariantMap{{"Size", 16}, {"Min", 3.99}} << QVariantMap{{"theSlSize", 7}, {"theSlMin", 39}};
        QTest::newRow("hue, inverted") << SEP << QVariantMap{{"Channel", 4}, {"Invert", true}}
                                       << QVariantMap{
                                              {"theRBHue", true}, {"theRBLightness", false}, {"theChBInvert", true}};
        // No button stands for channel 0, so the one checked for the initial channel 5 stays
        // checked.
        QTest::newRow("channel 0 leaves the buttons")
            << SEP << QVariantMap{{"Channel", 0}} << QVariantMap{{"theRBLightness", true}, {"theChBInvert", false}};
        QTest::newRow("blur") << BLUR << QVariantMap{{"Blur", 7}, {"Enhance", true}}
                              << QVariantMap{{"theSlBlur", 7}, {"theChbMaxFilter", true}};
        QTest::newRow("open") << OPEN << QVariantMap{{"Dilate", -5}} << QVariantMap{{"theSlOpen", -5}};
        QTest::newRow("dilate") << DILATE << QVariantMap{{"Dilate", 4}} << QVariantMap{{"theSlDilate", 4}};
        QTest::newRow("FFT") << DEGAUSS << QVariantMap{{"Threshold", 7}, {"Method", 0}}
                             << QVariantMap{{"theSlThresh", 7}, {"theRBMethodFFT", true}, {"theRBMethodLR", false}};
        QTest::newRow("method 5 leaves the buttons")
            << DEGAUSS << QVariantMap{{"Method", 5}} << QVariantMap{{"theRBMethodFFT", false}, {"theRBMethodLR", true}};
        QTest::newRow("borders") << DISTANCE << QVariantMap{{"Type", 1}, {"Det", 40}}
                                 << QVariantMap{{"theRbBorders", true}, {"theRbFilled", false}, {"theSlDetails", 40}};
        QTest::newRow("type 2 shows as filled")
            << DISTANCE << QVariantMap{{"Type", 2}} << QVariantMap{{"theRbFilled", true}, {"theRbBorders", false}};
    }

    void deconvolutionAndSeparatorPanels()
    {
        // Declared before the form and so destroyed after it. The other way round, a host that had
        // become the form's parent would delete it ahead of the unique_ptr.
        TzGuiImageFilter host;
        std::unique_ptr<QWidget> form(tools[DISTANCE]->createFilterGuiInstance(&host));
        auto* details = form->findChild<QSlider*>("theSlDetails");
        // A bare form shows its own preset of 30; the panel of a real instance, checked below,
        // shows the stored 10 instead.
        QCOMPARE(details->value(), 30);
        QCOMPARE(details->minimum(), 1);
        QCOMPARE(details->maximum(), 100);
        QVERIFY(form->findChild<QRadioButton*>("theRbFilled")->isChecked());
        QCOMPARE(panel(DISTANCE, createInstance(DISTANCE))->findChild<QSlider*>("theSlDetails")->value(), 10);

        auto* amount = panel(DEGAUSS, createInstance(DEGAUSS))->findChild<QSlider*>("theSlThresh");
        QCOMPARE(amount->minimum(), 1);
        QCOMPARE(amount->maximum(), 15);
        QCOMPARE(amount->pageStep(), 2);
        // With tracking off, dragging the handle reports a value only on release, not at each
        // position on the way.
        QVERIFY(!amount->hasTracking());
        QCOMPARE(amount->value(), 2);
    }

    // A change made elsewhere (an undo, a loaded file) shows in the panel without being pushed again.
    void storedValuesShowInThePanel()
    {
        QFETCH(int, type);
        QFETCH(QVariantMap, values);
        QFETCH(QVariantMap, controls);
        const int index = createInstance(type);
        const int before = stack->count();
        QVERIFY(FilterPluginKit::setParams(type, index, values, stack));
        // Exactly one command, the one from setParams: a panel that reported its updated controls
        // as edits could raise the count further.
        QCOMPARE(stack->count(), before + 1);
        // Only the listed controls are compared. Where a radio button is switched, several rows
        // also list the one that has to go off.
        for (auto it = controls.constBegin(); it != controls.constEnd(); ++it) {
            auto* control = panel(type, index)->findChild<QWidget*>(it.key());
            QVERIFY(control);
            QCOMPARE(shown(control), it.value());
        }
    }

    void undoingAnEditShowsTheFormerValue()
    {
        const int index = createInstance(BLUR);
        auto* slider = panel(BLUR, index)->findChild<QSlider*>("theSlBlur");
        operate(slider, Qt::Key_PageUp);
        QCOMPARE(slider->value(), 2);
        stack->undo();
        QCOMPARE(stored(BLUR, index, 2), QVariant(1));
        QCOMPARE(slider->value(), 1);
        // Besides testing redo, this leaves no undone command on the stack. A later push would
        // discard such a command, and the count would then not grow by one.
        stack->redo();
        QCOMPARE(slider->value(), 2);
    }

    // The panels as pages of the pipe's tool box, saved to STDFILTERS_SCREENSHOT: the tool box as
    // it shows, then every page on its own. Run alone, so that the tool box holds only these pages.
    void screenshotOfThePipe()
    {
        const QString path = qEnvironmentVariable("STDFILTERS_SCREENSHOT");
        if (path.isEmpty())
            QSKIP("STDFILTERS_SCREENSHOT names no file");
        QList<TzGuiImageFilter*> pages;
        // Creates one instance of each type and keeps its page, so the pages are saved in this
        // order.
        for (int type : {SEP, BLUR, ADAPT, OPEN, DILATE, DEGAUSS, DISTANCE})
            pages << tools[type]->getFilterGui(createInstance(type));
        toolBox->resize(300, 400);
        toolBox->show();
        // Grabbing waits until the window is really on screen, when its layout and style have been
        // applied.
        QVERIFY(QTest::qWaitForWindowExposed(toolBox));
        QList<QPixmap> shots{toolBox->grab()};
        for (TzGuiImageFilter* page : pages) {
            toolBox->setCurrentWidget(page);
            // Lets the tool box lay out and show the newly chosen page before it is grabbed.
            QApplication::processEvents();
            shots << page->grab();
        }
        int height = 0, width = 0;
        for (const QPixmap& shot : shots) {
            // Each picture gets a gap of 6 below it, the last one too; the drawing loop below
            // advances by the same amount, so the two must be changed together.
            height += shot.height() + 6;
            width = qMax(width, shot.width());
        }
        QImage sheet(width, height, QImage::Format_RGB32);
        // A new QImage holds undefined pixels. The fill gives the gaps, and the space beside
        // pictures narrower than the widest, a defined colour.
        sheet.fill(Qt::darkGray);
        QPainter painter(&sheet);
        int y = 0;
        for (const QPixmap& shot : shots) {
            painter.drawPixmap(0, y, shot);
            y += shot.height() + 6;
        }
        // Ends the painting before the image is written, as the painter would otherwise stay
        // active on it until the function returns.
        painter.end();
        QVERIFY(sheet.save(path));
    }
};

// Supplies main with the application object that widgets need. It also passes on the command line,
// so a single test function such as screenshotOfThePipe can be named to run alone.
QTEST_MAIN(TestTzFilterPluginBasic)
#include "tst_TzFilterPluginBasic.moc"
