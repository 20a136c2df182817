/*
 * Drives a filter host tool through its public calls, its panels' check boxes and the kernel's
 * signals, and checks after each step that three views agree: the tool box pages, the filters in
 * the pipe and the object data in the kernel's store. Undo and redo must move all three together.
 * Each test, and each data row, gets a fresh tool box, undo stack and tool from init(), while the
 * kernel data and its pipe are shared by the whole run. So cleanup() has to empty the pipe and the
 * store, or a test would see its predecessor's filters.
 */
#include <QDomDocument>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "FilterTestKit.h"
#include "NvImageFilterPipe.h"

namespace {
// The smallest implementation of the plugin interface, used by pluginInterfaceIsKnownToQt().
// Q_INTERFACES is what lets qobject_cast find the interface; inheriting from it is not enough.
class TestFilterPlugin : public QObject, public NvFilterManipulatorPluginInterface
{
    Q_OBJECT
    Q_INTERFACES(NvFilterManipulatorPluginInterface)

public:
    QStringList featureList() const override { return {QStringLiteral("Test")}; }
    // Writes `*out` for an unknown feature too, as null, so the caller's pointer never keeps an
    // earlier value. Type 2199 lies far above the types counted up from 2101, one for each run of
    // init().
    bool createManipulator(const QString& feature, NvFilterManipulator** out, QObject* parent) override
    {
        *out = feature == QLatin1String("Test") ? new TestFilterTool(2199, parent) : nullptr;
        return *out != nullptr;
    }
};
} // namespace

// Owns the tools as QObject parent: cleanup() does not delete them, so they live until the test
// object goes.
class TestNvFilterManipulator : public QObject
{
    Q_OBJECT

    NvTZKernelData* kernelData = nullptr;
    // Borrowed from kernelData in initTestCase() and the same for all tests; cleanup() empties it
    // but does not delete it.
    NvImageFilterPipe* pipe = nullptr;
    QToolBox* toolBox = nullptr;
    QUndoStack* stack = nullptr;
    TestFilterTool* tool = nullptr;
    // Every test has a filter type of its own, since types stay registered for the process.
    int nextType = 2101;

    // Object indices of the pages, top first, and of the filters in the pipe, front first.
    QString pages() const
    {
        QStringList indices;
        // The cast holds because the tool box belongs to the test alone and gets no pages but the
        // tool's panels.
        for (int page = 0; page < toolBox->count(); ++page)
            indices << QString::number(static_cast<TzGuiImageFilter*>(toolBox->widget(page))->getIndex());
        return indices.join(QLatin1Char(' '));
    }
    // Written in the same form as pages(), so that a test can compare both with one string, such
    // as "1 3 2". The loop ends at the first position for which the pipe returns null.
    QString chain() const
    {
        QStringList indices;
        for (int position = 0; NvImageFilter* filter = pipe->getFilter(position); ++position)
            indices << QString::number(filter->dataIndex);
        return indices.join(QLatin1Char(' '));
    }
    // Null when the store has no such instance; tests use that to see that data is gone.
    NvKernelObjectData* object(int index) const { return kernelData->getObject(tool->getTypeId(), index); }
    // Frame -1 holds the values that apply without animation, one for each parameter: 0 is
    // "enabled", 1 is "level". The instance must exist, as the result of object() is not checked.
    int level(int index) const { return object(index)->getKeyframesAt(-1).at(1).getValue().toInt(); }
    // The unanimated value counts as a keyframe at -1, so a parameter without animation gives
    // {-1}, not an empty list.
    QList<qint64> keyframeFrames(int index, int param) const
    {
        QList<qint64> frames;
        for (const NvParamKeyframe& keyframe : object(index)->getAnimationKeyframes(param))
            frames << keyframe.getFrame();
        return frames;
    }
    // Puts filter i at position i, so createFilters(3) gives "1 2 3" in pages and pipe. A failing
    // QVERIFY leaves only this helper; the calling test runs on.
    void createFilters(int count)
    {
        for (int i = 0; i < count; ++i)
            QVERIFY(tool->createFilter(i));
    }

private Q_SLOTS:
    void initTestCase()
    {
        kernelData = NvTZKernelData::getInstance();
        pipe = kernelData->filterPipe;
    }

    void init()
    {
        // Both values live in the shared kernel data, and tests change them, so they are set again
        // before each test.
        kernelData->currentFrame = 0;
        kernelData->mediaInfo.formatCode = 51; // a movie: the panels offer animation
        toolBox = new QToolBox;
        stack = new QUndoStack;
        tool = new TestFilterTool(nextType++, this);
        // The tool gets its tool box before any filter is made, since createFilter() adds a page
        // to it.
        QVERIFY(tool->initManipulator(toolBox));
        tool->setUndoStack(stack);
    }

    void cleanup()
    {
        // The commands go first: they hold filters and data that are out of the pipe and the store.
        delete stack;
        // The tool outlives its test, so without this it would still answer the signals that later
        // tests emit, with its tool box already deleted.
        NvTZSignalCenter::getInstance()->disconnect(tool);
        // Takes the front filter each time until the pipe is empty; positions shift with each
        // deletion, so counting upwards would skip filters.
        while (NvImageFilter* filter = pipe->getFilter(0))
            pipe->deleteFilter(filter);
        kernelData->clearObjects(true);
        delete toolBox;
        // Checked last, when stack, pipe, store and panels have all let go: a count above 0 means
        // that a filter leaked. QTest runs cleanup() after a failed test as well.
        QCOMPARE(TestFilter::alive.load(), 0);
    }

    void createFilterNumbersInstancesAndTitlesTheirPages()
    {
        QVERIFY(tool->createFilter(0));
        QCOMPARE(toolBox->count(), 1);
        QCOMPARE(toolBox->itemText(0), QStringLiteral("Test (1)"));
        QCOMPARE(toolBox->currentIndex(), 0);
        QCOMPARE(chain(), QStringLiteral("1"));
        QCOMPARE(level(1), 10);
        QCOMPARE(stack->count(), 1);
        QCOMPARE(stack->text(0), QStringLiteral("Insert filter"));
        // An insert is one step for the user, made of two child commands, so a single undo takes
        // back both.
        QCOMPARE(stack->command(0)->childCount(), 2);

        QVERIFY(tool->createFilter(1));
        QVERIFY(tool->createFilter(1));
        // Both later filters went in at position 1, so the newer one, 3, pushed 2 down. Indices
        // tell the order of creation, not the place.
        QCOMPARE(pages(), QStringLiteral("1 3 2"));
        QCOMPARE(chain(), QStringLiteral("1 3 2"));
        // The initial level follows the position, not the index: 10 at position 0 and 11 at
        // position 1, where instance 3 went in.
        QCOMPARE(level(3), 11);

        // With instances 1 and 3 left, the next is 4.
        tool->removeFilter(tool->getFilterGui(2));
        QVERIFY(tool->createFilter(2));
        QCOMPARE(toolBox->itemText(2), QStringLiteral("Test (4)"));
        QCOMPARE(tool->getFilterIdx(tool->getFilterGui(4)), 4);
        QCOMPARE(tool->getFilterIdx(nullptr), -1);
    }

    void createFilterFailsWithoutAnyTrace_data()
    {
        QTest::addColumn<int>("failing");
        QTest::newRow("no filter") << 0;
        QTest::newRow("no parameter widget") << 1;
        QTest::newRow("no initial values") << 2;
    }

    // Each row breaks another stage of the creation. Whatever the earlier stages had built must be
    // gone again, and no command may be left that could redo it.
    void createFilterFailsWithoutAnyTrace()
    {
        QFETCH(int, failing);
        tool->failFilter = failing == 0;
        tool->failWidget = failing == 1;
        tool->failValues = failing == 2;

        QVERIFY(!tool->createFilter(0));
        QCOMPARE(stack->count(), 0);
        QCOMPARE(toolBox->count(), 0);
        // Finds a panel that was made as a child of the tool box but never became a page, which
        // count() would miss.
        QCOMPARE(toolBox->findChildren<TzGuiImageFilter*>().size(), 0);
        QCOMPARE(chain(), QString());
        QCOMPARE(TestFilter::alive.load(), 0);
        QVERIFY(kernelData->getObjectsOfType(tool->getTypeId()).isEmpty());
    }

    void undoingAnInsertDeletesThePanelAndRedoBuildsANewOne()
    {
        createFilters(2);
        QVERIFY(tool->createFilter(1));
        // A QPointer turns null when its object is destroyed, so the test can tell a deleted panel
        // from one merely taken out of the tool box.
        QPointer<TzGuiImageFilter> panel = tool->getFilterGui(3);

        stack->undo();
        // deleteLater() waits for an event loop, which does not run inside a test function, so the
        // pending deletions are carried out here by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(panel.isNull());
        QCOMPARE(pages(), QStringLiteral("1 2"));
        QCOMPARE(chain(), QStringLiteral("1 2"));
        QCOMPARE(object(3), nullptr);

        stack->redo();
        QVERIFY(tool->getFilterGui(3));
        QCOMPARE(pages(), QStringLiteral("1 3 2"));
        QCOMPARE(chain(), QStringLiteral("1 3 2"));
        QCOMPARE(toolBox->itemText(1), QStringLiteral("Test (3)"));
        // The old spin box went with its panel: the new one must have taken its value from the
        // restored data, 11 for position 1.
        QCOMPARE(static_cast<QSpinBox*>(tool->getFilterGui(3)->getChildGui())->value(), 11);
    }

    void removeFilterTakesPageFilterAndDataAndUndoBringsThemBack()
    {
        createFilters(3);
        QPointer<TzGuiImageFilter> panel = tool->getFilterGui(2);
        tool->removeFilter(panel);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(panel.isNull());
        QCOMPARE(stack->text(stack->count() - 1), QStringLiteral("Remove filter"));
        QCOMPARE(pages(), QStringLiteral("1 3"));
        QCOMPARE(chain(), QStringLiteral("1 3"));
        QCOMPARE(object(2), nullptr);

        stack->undo();
        QCOMPARE(pages(), QStringLiteral("1 2 3"));
        QCOMPARE(chain(), QStringLiteral("1 2 3"));
        // The level shows that undo puts back the instance's data and not just a new filter with
        // the same index.
        QCOMPARE(level(2), 11);
        stack->redo();
        QCOMPARE(pages(), QStringLiteral("1 3"));
        QCOMPARE(chain(), QStringLiteral("1 3"));
    }

    // The pipe panel offers "Remove" in a context menu made on the panel's own widgets: the panel
    // must outlive the menu that is still running when the action fires.
    void removeFilterFromItsOwnPanelsContextMenu()
    {
        createFilters(2);
        QPointer<TzGuiImageFilter> panel = tool->getFilterGui(1);
        {
            // The menu is a child of the panel's widget and also a local variable. Deleting the
            // panel in the slot would delete the menu with it while exec() is still running on it.
            QMenu menu(panel->getChildGui());
            QAction* remove = menu.addAction(QStringLiteral("Remove"));
            connect(remove, &QAction::triggered, tool, [this, panel] { tool->removeFilter(panel); });
            // The timer can only fire once exec() runs its event loop, so the action is triggered
            // while the menu is open, as by a user's click.
            QTimer::singleShot(0, &menu, [&menu, remove] {
                remove->trigger();
                menu.close();
            });
            menu.exec(QPoint(0, 0));
        }

        QCOMPARE(pages(), QStringLiteral("2"));
        QCOMPARE(chain(), QStringLiteral("2"));
        QCOMPARE(object(1), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(panel.isNull());
    }

    void moveFilterKeepsPagesAndPipeInOneOrder_data()
    {
        // Both columns hold instance indices, not positions; after createFilters(3) the two happen
        // to run in the same order.
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("after"); // 0: to the front
        QTest::addColumn<QString>("order");

        QTest::newRow("first behind the second") << 1 << 2 << "2 1 3";
        QTest::newRow("first behind the third") << 1 << 3 << "2 3 1";
        QTest::newRow("third to the front") << 3 << 0 << "3 1 2";
        QTest::newRow("third behind the first") << 3 << 1 << "1 3 2";
        // The order does not change, yet the move must still push a command: otherwise the undo in
        // the test would take back the insertion of filter 3 and leave "1 2".
        QTest::newRow("second behind the first stays") << 2 << 1 << "1 2 3";
    }

    void moveFilterKeepsPagesAndPipeInOneOrder()
    {
        QFETCH(int, moved);
        QFETCH(int, after);
        QFETCH(QString, order);

        createFilters(3);
        tool->moveFilter(tool->getFilterGui(moved), after ? tool->getFilterGui(after) : nullptr);
        QCOMPARE(pages(), order);
        QCOMPARE(chain(), order);
        QCOMPARE(toolBox->currentWidget(), tool->getFilterGui(moved));

        stack->undo();
        QCOMPARE(pages(), QStringLiteral("1 2 3"));
        QCOMPARE(chain(), QStringLiteral("1 2 3"));
        stack->redo();
        QCOMPARE(pages(), order);
        QCOMPARE(chain(), order);
    }

    // Unlike a move that ends where it began, a panel given as its own predecessor is ignored: the
    // count stays at the two insertions.
    void moveFilterBehindItselfPushesNothing()
    {
        createFilters(2);
        tool->moveFilter(tool->getFilterGui(1), tool->getFilterGui(1));
        QCOMPARE(stack->count(), 2);
    }

    void enableFilterPushesOnlyAChange()
    {
        createFilters(1);
        TzGuiImageFilter* panel = tool->getFilterGui(1);
        // Neither call changes anything: instance 1 is already on, and there is no instance 7.
        tool->enableFilter(1, true);
        tool->enableFilter(7, false);
        QCOMPARE(stack->count(), 1);

        panel->theChBFilterOn->click(); // the user switches it off
        QCOMPARE(stack->count(), 2);
        QCOMPARE(stack->text(1), QStringLiteral("Enable/Disable filter"));
        QVERIFY(!object(1)->getKeyframesAt(-1).at(0).getValue().toBool());
        stack->undo();
        QVERIFY(object(1)->getKeyframesAt(-1).at(0).getValue().toBool());
        QVERIFY(panel->theChBFilterOn->isChecked());
        QCOMPARE(stack->count(), 2); // showing the state pushed nothing
    }

    void parameterWidgetChangesGoThroughTheHost()
    {
        createFilters(1);
        // setValue() emits the spin box's change signal just as typing does, so the value reaches
        // the data by way of an undo command.
        static_cast<QSpinBox*>(tool->getFilterGui(1)->getChildGui())->setValue(42);
        QCOMPARE(level(1), 42);
        QCOMPARE(stack->text(1), QStringLiteral("Change object"));
        stack->undo();
        QCOMPARE(level(1), 10);
        QCOMPARE(static_cast<QSpinBox*>(tool->getFilterGui(1)->getChildGui())->value(), 10);
    }

    void switchingAnimationOnCreatesKeyframesOnlyForEmptyAnimatedParameters()
    {
        createFilters(1);
        kernelData->currentFrame = 7;
        TzGuiImageFilter* panel = tool->getFilterGui(1);
        panel->theChBAnimOn->click();

        // An entry reads index, on, reset: instance 1 was switched on without a reset. The reset
        // test expects "1 1 1" or "1 0 1".
        QCOMPARE(tool->animationRequests, QStringList{"1 1 0"});
        QVERIFY(object(1)->animated);
        QCOMPARE(stack->text(1), QStringLiteral("Initialize animation"));
        // One child more than for switching off below, which changes the state alone and keeps the
        // keyframes made here at frame 7.
        QCOMPARE(stack->command(1)->childCount(), 2);
        QCOMPARE(keyframeFrames(1, 0), QList<qint64>({-1, 7}));
        QCOMPARE(keyframeFrames(1, 1), QList<qint64>({-1, 7}));
        QCOMPARE(keyframeFrames(1, 2), QList<qint64>({-1})); // constant parameters never get any

        panel->theChBAnimOn->click();
        QVERIFY(!object(1)->animated);
        QCOMPARE(stack->command(2)->childCount(), 1);
        QCOMPARE(keyframeFrames(1, 1), QList<qint64>({-1, 7}));

        // The first undo takes back the switching off, the second the switching on together with
        // its keyframes, so only the values at -1 remain.
        stack->undo();
        stack->undo();
        QVERIFY(!object(1)->animated);
        QCOMPARE(keyframeFrames(1, 1), QList<qint64>({-1}));
        QVERIFY(!panel->theChBAnimOn->isChecked());
    }

    void resetClearsTheAnimationAndStartsItAgainWhenOn_data()
    {
        QTest::addColumn<bool>("animated");
        QTest::addColumn<int>("commands");
        QTest::addColumn<QList<qint64>>("levelFrames");

        QTest::newRow("animation on") << true << 4 << QList<qint64>({-1, 9});
        QTest::newRow("animation off") << false << 3 << QList<qint64>({-1});
    }

    // Keyframes are first made at frame 2, then the reset comes at frame 9, so the frames tell old
    // from new: {-1, 9} when animation is on, as it starts again at the current frame, and {-1}
    // when it is off. Undo must bring back {-1, 2} in both cases.
    void resetClearsTheAnimationAndStartsItAgainWhenOn()
    {
        QFETCH(bool, animated);
        QFETCH(int, commands);
        QFETCH(QList<qint64>, levelFrames);

        createFilters(1);
        TzGuiImageFilter* panel = tool->getFilterGui(1);
        kernelData->currentFrame = 2;
        panel->theChBAnimOn->click();
        // A second click switches animation off but leaves the keyframes at frame 2, so this row
        // too has something to clear.
        if (!animated)
            panel->theChBAnimOn->click();
        kernelData->currentFrame = 9;
        panel->thePbAnimReset->click();

        QCOMPARE(tool->animationRequests.last(), QStringLiteral("1 %1 1").arg(int(animated)));
        QCOMPARE(stack->text(stack->count() - 1), QStringLiteral("Reset animation"));
        QCOMPARE(stack->command(stack->count() - 1)->childCount(), commands);
        QCOMPARE(keyframeFrames(1, 1), levelFrames);
        stack->undo();
        QCOMPARE(keyframeFrames(1, 1), QList<qint64>({-1, 2}));
    }

    void constructDataObjectAppendsTheSavedInstance_data()
    {
        QTest::addColumn<int>("savedIndex");
        QTest::addColumn<int>("index");

        QTest::newRow("a free index is kept") << 7 << 7;
        QTest::newRow("a taken index gives the next free one") << 1 << 3;
    }

    void constructDataObjectAppendsTheSavedInstance()
    {
        QFETCH(int, savedIndex);
        QFETCH(int, index);

        // Takes the indices 1 and 2, so a saved 7 is free, while a saved 1 collides and becomes 3.
        createFilters(2);
        // A saved instance: switched off, animated, level 55.
        NvParamKeyframeVector values = tool->descriptor->createKeyframeVector();
        tool->descriptor->setValue(values, QStringLiteral("enabled"), 0);
        tool->descriptor->setValue(values, QStringLiteral("level"), 55);
        NvKernelObjectData saved(values, tool->descriptor->getKeyframeTypes(), 0);
        saved.animated = true;
        QDomDocument doc;
        QDomElement element = doc.createElement(QStringLiteral("Filter"));
        tool->descriptor->createXMLFromObjectData(savedIndex, &saved, doc, element, nullptr);

        // Enters through the store instead of calling the tool, so the way from the store to the
        // tool is covered as well.
        kernelData->createObjectDataFromXML(tool->getTypeId(), element, nullptr);
        // The restored instance goes to the end whatever its index: a saved 7 gives "1 2 7".
        QCOMPARE(pages(), QStringLiteral("1 2 %1").arg(index));
        QCOMPARE(chain(), QStringLiteral("1 2 %1").arg(index));
        QCOMPARE(stack->count(), 4); // two commands, no macro
        QCOMPARE(level(index), 55);
        QVERIFY(object(index)->animated);
        TzGuiImageFilter* panel = tool->getFilterGui(index);
        QVERIFY(panel->theChBAnimOn->isChecked());
        QVERIFY(!panel->theChBFilterOn->isChecked());
        QCOMPARE(level(1), 10); // the instance that had the index keeps its data
    }

    void constructDataObjectThatCannotBuildLeavesNothing_data()
    {
        QTest::addColumn<int>("savedIndex");
        QTest::addColumn<bool>("failWidget");
        QTest::newRow("no parameter widget") << 1 << true;
        QTest::newRow("negative index in the file") << -4 << false;
    }

    // Calls the tool directly with an element that it cannot turn into a filter: one row fails
    // while building the panel, the other by its index of -4.
    void constructDataObjectThatCannotBuildLeavesNothing()
    {
        QFETCH(int, savedIndex);
        QFETCH(bool, failWidget);

        NvKernelObjectData saved(tool->descriptor->createKeyframeVector(), tool->descriptor->getKeyframeTypes(), 0);
        QDomDocument doc;
        QDomElement element = doc.createElement(QStringLiteral("Filter"));
        tool->descriptor->createXMLFromObjectData(savedIndex, &saved, doc, element, nullptr);
        tool->failWidget = failWidget;

        tool->constructDataObject(element);
        QCOMPARE(stack->count(), 0);
        QCOMPARE(toolBox->count(), 0);
        QCOMPARE(chain(), QString());
        QCOMPARE(TestFilter::alive.load(), 0);
    }

    void frameStopShowsTheSwitchAtThatFrame()
    {
        createFilters(1);
        tool->getFilterGui(1)->theChBAnimOn->click(); // keyframe "enabled" 1 at frame 0
        kernelData->currentFrame = 5;
        tool->getFilterGui(1)->theChBFilterOn->click(); // keyframe "enabled" 0 at frame 5
        // Drops the entries recorded while the filter was set up, so that only the two frame stops
        // below count.
        tool->shown.clear();

        // Frame 2 lies between the keyframes at 0 (on) and 5 (off) and shows the earlier one;
        // frame 6 is past both and shows off.
        Q_EMIT NvTZSignalCenter::getInstance()->signalFrameReadyStop(2);
        QVERIFY(tool->getFilterGui(1)->theChBFilterOn->isChecked());
        Q_EMIT NvTZSignalCenter::getInstance()->signalFrameReadyStop(6);
        QVERIFY(!tool->getFilterGui(1)->theChBFilterOn->isChecked());
        // The entries are instance indices, one for each stop, not switch states: the second stop
        // shows "off" and still adds a 1.
        QCOMPARE(tool->shown, QList<int>({1, 1}));
    }

    void hostPanelIsSetUpOnce()
    {
        createFilters(1);
        TzGuiImageFilter* panel = tool->getFilterGui(1);
        QCOMPARE(panel->objectName(), QStringLiteral("TzGuiImageFilterData"));
        QVERIFY(panel->findChild<QCheckBox*>(QStringLiteral("theChBFilterOn")));
        QVERIFY(panel->findChild<QPushButton*>(QStringLiteral("thePbAnimReset")));
        QWidget* child = panel->getChildGui();

        QWidget other;
        // A panel keeps its first child widget and its first manipulator; later calls are ignored,
        // so `other` stays with this function and the index stays 1, not 9.
        panel->setChildGui(&other);
        QCOMPARE(panel->getChildGui(), child);
        TestFilterTool otherTool(2198, nullptr);
        panel->setFilterManipulator(&otherTool, 9);
        QCOMPARE(panel->getIndex(), 1);

        TzGuiImageFilter named(nullptr, "thePanel");
        QCOMPARE(named.objectName(), QStringLiteral("thePanel"));
        QVERIFY(named.theChBFilterOn->isChecked());
    }

    void animationGroupIsOfferedForMoviesOnly()
    {
        // Set before the filter is made, since no media signal follows: the panel has to take the
        // format up while it is built.
        kernelData->mediaInfo.formatCode = 4;
        createFilters(1);
        TzGuiImageFilter* panel = tool->getFilterGui(1);
        QVERIFY(!panel->theGrBoxAnimation->isEnabled());

        kernelData->mediaInfo.formatCode = 51;
        // Changing the format alone does not reach panels that already exist; they follow when
        // this signal is emitted.
        Q_EMIT NvTZSignalCenter::getInstance()->signalMediaLoaded();
        QVERIFY(panel->theGrBoxAnimation->isEnabled());
        TzGuiImageFilter fresh;
        QVERIFY(fresh.theGrBoxAnimation->isEnabled());

        kernelData->mediaInfo.formatCode = 100;
        Q_EMIT NvTZSignalCenter::getInstance()->signalMediaLoaded();
        QVERIFY(!panel->theGrBoxAnimation->isEnabled());
    }

    void playoutDisablesOnlyAnimatedPanels()
    {
        createFilters(2);
        TzGuiImageFilter* animated = tool->getFilterGui(1);
        TzGuiImageFilter* still = tool->getFilterGui(2);
        animated->theChBAnimOn->click();

        // Only the animated panel is locked while frames play, its parameter widget included; the
        // next frame stop unlocks it.
        Q_EMIT NvTZSignalCenter::getInstance()->signalPlayoutStarted(0);
        QVERIFY(!animated->isEnabled());
        QVERIFY(!animated->getChildGui()->isEnabled());
        QVERIFY(still->isEnabled());
        Q_EMIT NvTZSignalCenter::getInstance()->signalFrameReadyStop(3);
        QVERIFY(animated->isEnabled());
        QVERIFY(animated->getChildGui()->isEnabled());
    }

    void pluginInterfaceIsKnownToQt()
    {
        // qobject_cast finds a plugin's interface by this string, so changing it cuts off plugins
        // built with the old one.
        QCOMPARE(QLatin1String(qobject_interface_iid<NvFilterManipulatorPluginInterface*>()),
                 QLatin1String("com.Vantorel.plugin.FilterManipulatorPluginInterface/1.0"));
        TestFilterPlugin plugin;
        auto* filters = qobject_cast<NvFilterManipulatorPluginInterface*>(&plugin);
        QVERIFY(filters);
        NvFilterManipulator* made = nullptr;
        QVERIFY(!filters->createManipulator(QStringLiteral("Other"), &made, this));
        QCOMPARE(made, nullptr);
        QVERIFY(filters->createManipulator(filters->featureList().first(), &made, this));
        QCOMPARE(made->parent(), this);
        QVERIFY(made->isValid());
        // The parent is the test object, which lives until the end of the run, so the tool is
        // deleted here instead of staying around for later tests.
        delete made;
    }
};

// Makes a QApplication, which the widgets need. The moc output is included below because the
// Q_OBJECT classes are defined in a source file, not in a header.
QTEST_MAIN(TestNvFilterManipulator)
#include "tst_NvFilterManipulator.moc"
