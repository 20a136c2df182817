/*
 * Puts two canvas tools of different types through their work against an undo stack, a scene and a
 * view, and checks which commands they push and what those leave in the items and the kernel data.
 * The tools are made once and live through the whole run, while stack, scene and view are new for
 * each test, so init() has to connect them again and cleanup() has to empty the tools' tables
 * before view and scene go. Commands change the kernel's data, and the items follow through the
 * signal centre, which names an object by type and index. The kernel data, the signal centre and
 * the keyframe clipboard are shared by the whole process, so a test sets what it depends on.
 */
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "CanvasTestKit.h"
#include "NvCanvasImage.h"
#include "NvFilterCommands.h"
#include "NvImage.h"

namespace {
// Two types let a test give an item of each tool the same index, so that a lookup by index alone
// would pick the wrong one.
const int TYPE = 1102;
const int OTHER_TYPE = 1103;

// The root object of a canvas-tool plug-in.
class TestPlugin : public QObject, public NvCvManipulatorPluginInterface
{
    Q_OBJECT
    Q_INTERFACES(NvCvManipulatorPluginInterface)

public:
    QStringList featureList() const override { return {"Test"}; }
    bool createManipulator(const QString&, NvCvManipulator** out, QObject*) override
    {
        *out = nullptr;
        // The out pointer is nulled even though the answer is false, so a caller that ignores the
        // result doesn't read an uninitialised pointer.
        return false;
    }
    bool addFeatures(const QString&, TzGuiMainWindow*, QMenu**, QUndoStack*, NvPhotoEditor*, NvCvEditor*) override
    {
        return false;
    }
};
} // namespace

// The two tools and their tool bar belong to the whole run; stack, scene and view belong to one
// test and are replaced by init().
class TestNvCvManipulator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void buttonOfCurrentToolStaysChecked();
    void pluginInterfaceAnswersItsId();
    void showHidesCurrentObject();
    void colorIsPushedOnlyWhenItChanges();
    void kernelSignalsReachOnlyTheirType();
    void displayValue_data();
    void displayValue();
    void deleteKey();
    void deleteKeyWithSeveralOwners();
    void deleteKeyThatDeletesNothing_data();
    void deleteKeyThatDeletesNothing();
    void initialKeyframesAndAnimationMacros();
    void clipboardCopiesOnlyAnimationKeyframes();
    void pasteFromEmptyClipboardChangesNothing_data();
    void pasteFromEmptyClipboardChangesNothing();
    void currentViewRecreatesObjects();
    void calibrationGivesEveryItemItsStep();
    void objectsFromFloodFilledContour();

private:
    QToolBar* toolBar = nullptr;
    TestTool* tool = nullptr;
    TestTool* otherTool = nullptr;
    QUndoStack* stack = nullptr;
    MyQCanvas* scene = nullptr;
    NvCvEditor* view = nullptr;
};

// Qt Test runs this once, before the first init(), which already relies on both tools being there.
// Each tool must be registered under the type it was made with.
void TestNvCvManipulator::initTestCase()
{
    toolBar = new QToolBar();
    tool = new TestTool(toolBar, TYPE);
    otherTool = new TestTool(toolBar, OTHER_TYPE);
    QVERIFY(registerTestType(tool, TYPE));
    QVERIFY(registerTestType(otherTool, OTHER_TYPE));
}

void TestNvCvManipulator::init()
{
    stack = new QUndoStack();
    scene = new MyQCanvas();
    scene->setSceneRect(0, 0, 400, 300);
    view = new NvCvEditor(scene);
    view->setUndoStack(stack);
    // The tools outlive the stack and the view that cleanup() deletes, so they must be pointed at
    // the new ones before a test uses them.
    for (TestTool* each : {tool, otherTool}) {
        each->setUndoStack(stack);
        each->setCvEditor(view);
        // deleteKey() switches this on for one tool; without the reset, later tests would find a
        // tool that takes keys for itself.
        each->acceptKeys = false;
    }
    // The kernel data is one instance for the process, and tests move its frame to 7 or 4.
    // Keyframes made in a later test would land on that frame if it stayed.
    NvTZKernelData::getInstance()->currentFrame = 0;
}

// The order matters: the commands go first, then the items leave the tools' tables, then the
// kernel forgets its objects, and view and scene go last, because the items still belong to them
// until then.
void TestNvCvManipulator::cleanup()
{
    delete stack;
    for (TestTool* each : {tool, otherTool}) {
        // The keys are taken as a list of their own because each slot call below removes an entry
        // from the table being walked.
        const QList<int> indices = each->items().keys();
        for (int index : indices)
            each->slotObjectRemovedInKernel(each->getTypeId(), index);
    }
    NvTZKernelData::getInstance()->clearObjects(false);
    delete view;
    delete scene;
}

void TestNvCvManipulator::buttonOfCurrentToolStaysChecked()
{
    QToolButton* button = tool->getButton();
    QCOMPARE(button->objectName(), QString("manipulator button"));
    QVERIFY(button->isCheckable());
    QCOMPARE(button->minimumSize(), QSize(36, 36));
    QCOMPARE(button->maximumSize(), QSize(36, 36));
    QCOMPARE(button->iconSize(), QSize(32, 32));
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);

    // The first click makes the tool current. A second click on a checkable button would normally
    // uncheck it, but the tool is still current, so the button has to stay checked.
    button->click();
    QCOMPARE(view->getCurrentTool(), tool);
    button->click();
    QVERIFY(button->isChecked());
    QCOMPARE(view->getCurrentTool(), tool);

    // Choosing the other tool is what releases the first button, not a click on the button itself.
    otherTool->getButton()->click();
    QCOMPARE(view->getCurrentTool(), otherTool);
    QVERIFY(!button->isChecked());
}

void TestNvCvManipulator::pluginInterfaceAnswersItsId()
{
    TestPlugin plugin;
    QObject* root = &plugin;
    QVERIFY(qobject_cast<NvCvManipulatorPluginInterface*>(root));
    // qt_metacast() compares this string with the interface id, so a changed id fails here even
    // though the cast above, which takes its id from the interface's own declaration, would still
    // succeed.
    QVERIFY(root->qt_metacast("com.Vantorel.plugin.CvManipulatorPluginInterface/1.0"));
}

void TestNvCvManipulator::showHidesCurrentObject()
{
    TestObject* object = createTestObject(stack, tool, view, 1, QRect(10, 10, 20, 20));
    view->setCurrentTrack(object, false);
    // The count before an action is also the index of the next command pushed, since indices start
    // at 0. The tests below use it both ways, as before + 1 for the count and as before for the
    // text.
    const int before = stack->count();
    tool->showCvObject(object, false);
    QCOMPARE(stack->count(), before + 1);
    QCOMPARE(stack->text(before), QString("Show/hide object"));
    QVERIFY(!object->isVisible() && !object->isActive());
    // Hiding the current object also gives up its place as the current one, so that keys and edits
    // don't go to something the user can't see.
    QCOMPARE(view->getCurrentObject(), nullptr);
    // The object is hidden already, so the second call changes nothing and must not add an undo
    // step without effect.
    tool->showCvObject(object, false);
    QCOMPARE(stack->count(), before + 1);

    // The undo's echo reaches the item through the signal centre.
    stack->undo();
    QVERIFY(object->isVisible());
}

void TestNvCvManipulator::colorIsPushedOnlyWhenItChanges()
{
    TestObject* object = createTestObject(stack, tool, view, 1, QRect(10, 10, 20, 20), Qt::red);
    const int before = stack->count();
    // The object was made red, and setting red again must leave the history alone.
    tool->setColorCvObject(object, Qt::red);
    QCOMPARE(stack->count(), before);
    tool->setColorCvObject(object, QColor(0, 0, 255, 100));
    QCOMPARE(stack->count(), before + 1);
    QCOMPARE(stack->text(before), QString("Change object color"));
    // Straight after the call the item still carries the alpha of 100 it was given. Undo and redo
    // then bring the colour back from what was stored, where alpha is 255, so the two checks
    // differ on purpose.
    QCOMPARE(object->getColor(), QColor(0, 0, 255, 100));
    stack->undo();
    QCOMPARE(object->getColor(), QColor(Qt::red));
    stack->redo();
    // What is stored is opaque.
    QCOMPARE(object->getColor(), QColor(0, 0, 255));

    // Objects of another type, and objects outside the table, are left alone.
    TestObject stranger(tool, nullptr, nullptr, QRect(0, 0, 5, 5));
    // The stranger names this tool as its own but has no entry in its table; the next call hands a
    // listed object to the wrong tool. Neither may push a command.
    tool->setColorCvObject(&stranger, Qt::green);
    otherTool->setColorCvObject(object, Qt::green);
    QCOMPARE(stack->count(), before + 1);
}

void TestNvCvManipulator::kernelSignalsReachOnlyTheirType()
{
    TestObject* object = createTestObject(stack, tool, view, 1, QRect(10, 10, 20, 20));
    // Both objects have index 1 in their own tool, so the type is all that tells them apart.
    TestObject* other = createTestObject(stack, otherTool, view, 1, QRect(50, 10, 20, 20));
    // The other tool's item of the same index does not react to this tool's commands.
    tool->showCvObject(object, false);
    QVERIFY(other->isVisible());
    // The signal is emitted by hand, with no command behind it, which shows that an item follows
    // the signal alone.
    Q_EMIT NvTZSignalCenter::getInstance()->signalObjectShow(OTHER_TYPE, 1, false);
    QVERIFY(!other->isVisible());
    Q_EMIT NvTZSignalCenter::getInstance()->signalObjectRemoved(OTHER_TYPE, 1);
    // The removal signal also takes the entry out of the tool's table, so a lookup gives null and
    // not a pointer to a removed item.
    QCOMPARE(otherTool->getCvObject(1), nullptr);
}

void TestNvCvManipulator::displayValue_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("text");
    // Doubles are shown with two decimals, so 3.14159 becomes 3.14, and the unit follows without a
    // space.
    QTest::newRow("double") << "live" << false << QVariant(3.14159) << "mm"
                            << "3.14mm";
    QTest::newRow("int") << "live" << false << QVariant(12) << ""
                         << "12";
    QTest::newRow("unsigned") << "live" << false << QVariant(7u) << "px"
                              << "7px";
    // A value that isn't a number contributes no text, but the name is known, so the unit is still
    // shown alone.
    QTest::newRow("other type") << "live" << false << QVariant("abc") << "mm"
                                << "mm";
    // With an unknown name not even the unit appears: the label becomes empty.
    QTest::newRow("unknown name") << "nothing" << false << QVariant(1.0) << "mm"
                                  << "";
    // The flag asks for the stored value in place of the live one. The format is the same, and 2.5
    // is padded to 2.50.
    QTest::newRow("stored") << "stored" << true << QVariant(2.5) << "cm"
                            << "2.50cm";
}

void TestNvCvManipulator::displayValue()
{
    QFETCH(QString, name);
    QFETCH(bool, stored);
    QFETCH(QVariant, value);
    QFETCH(QString, unit);
    QFETCH(QString, text);
    TestObject* object = createTestObject(stack, tool, view, 1, QRect(10, 10, 20, 20));
    tool->liveValue = value;
    tool->liveUnit = unit;
    // The label starts with text, so the row that expects an empty result proves that the old text
    // was really removed.
    object->displayValue = "old";
    tool->updateDisplayValue(object, name, stored, false);
    QCOMPARE(object->displayValue, text);

    // Nothing to show and nothing shown: the label stays as it is.
    object->displayValue.clear();
    // Comparing the count of updates, and not the text, catches a needless redraw that would leave
    // the same empty label behind.
    const int updates = object->labelUpdates;
    tool->updateDisplayValue(object, QString(), stored, true);
    QCOMPARE(object->labelUpdates, updates);
}

void TestNvCvManipulator::deleteKey()
{
    TestObject* mine = createTestObject(stack, tool, view, 1, QRect(10, 10, 20, 20));
    TestObject* theirs = createTestObject(stack, otherTool, view, 1, QRect(50, 10, 20, 20));
    const int before = stack->count();

    // With Ctrl or Alt held, the Delete key is taken by the tool but deletes nothing: the event
    // ends accepted and the object is still in the table.
    for (Qt::KeyboardModifier modifier : {Qt::ControlModifier, Qt::AltModifier}) {
        view->setCurrentTrack(mine, false);
        QKeyEvent withModifier(QEvent::KeyRelease, Qt::Key_Delete, modifier);
        // A new event starts out accepted, so it is ignored first; only then does isAccepted()
        // tell what the tool did with it.
        withModifier.ignore();
        tool->keyReleaseEvent(&withModifier);
        QVERIFY(withModifier.isAccepted());
        QCOMPARE(tool->getCvObject(1), mine);
    }

    QKeyEvent other(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    other.ignore();
    tool->keyReleaseEvent(&other);
    QVERIFY(!other.isAccepted());

    // The owner of the one selected object decides.
    view->setCurrentTrack(theirs, false);
    // The key is sent to tool, but the selected object belongs to otherTool. That one is asked
    // first, and because it accepts the key, the object stays and the key is found in its record.
    otherTool->acceptKeys = true;
    QKeyEvent deleteKey(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    deleteKey.ignore();
    tool->keyReleaseEvent(&deleteKey);
    QVERIFY(deleteKey.isAccepted());
    QCOMPARE(otherTool->getCvObject(1), theirs);
    QCOMPARE(otherTool->keysReleased.last(), int(Qt::Key_Delete));

    view->setCurrentTrack(mine, false);
    QKeyEvent deleteMine(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    deleteMine.ignore();
    tool->keyReleaseEvent(&deleteMine);
    QVERIFY(deleteMine.isAccepted());
    QCOMPARE(tool->getCvObject(1), nullptr);
    // One command in the whole test: neither the keys with modifiers nor the key that the other
    // tool took for itself pushed anything.
    QCOMPARE(stack->count(), before + 1);
    QCOMPARE(stack->text(before), QString("Remove object"));
}

void TestNvCvManipulator::deleteKeyThatDeletesNothing_data()
{
    QTest::addColumn<bool>("selectOrphans");
    QTest::newRow("nothing selected") << false;
    QTest::newRow("selected objects without a tool") << true;
}

// Another tool is current, and the key finds nothing to delete: the history stays as it is and
// the key is left to whoever else wants it.
void TestNvCvManipulator::deleteKeyThatDeletesNothing()
{
    QFETCH(bool, selectOrphans);
    if (selectOrphans) {
        // Two objects are selected, so the path for several objects is taken; with their tools
        // removed below, none of them has anyone to delete it.
        TestObject* first = createTestObject(stack, tool, view, 1, QRect(10, 10, 20, 20));
        TestObject* second = createTestObject(stack, otherTool, view, 1, QRect(50, 10, 20, 20));
        view->addToSelection(QList<NvCvObject*>{first, second});
        first->manipulator = nullptr;
        second->manipulator = nullptr;
    }
    // Taken after the objects are made, so that their creation isn't counted as a result of the
    // key.
    const int before = stack->count();
    QKeyEvent nothing(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    nothing.ignore();
    tool->keyReleaseEvent(&nothing);
    QCOMPARE(stack->count(), before);
    QVERIFY(!nothing.isAccepted());
}

void TestNvCvManipulator::deleteKeyWithSeveralOwners()
{
    TestObject* mine = createTestObject(stack, tool, view, 1, QRect(10, 10, 20, 20));
    TestObject* theirs = createTestObject(stack, otherTool, view, 1, QRect(50, 10, 20, 20));
    // This one is not selected. It must survive, which shows that the selection is deleted and not
    // everything the tools own.
    createTestObject(stack, tool, view, 2, QRect(90, 10, 20, 20));
    view->addToSelection(QList<NvCvObject*>{mine, theirs});
    const int before = stack->count();
    QKeyEvent deleteKey(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    tool->keyReleaseEvent(&deleteKey);
    QCOMPARE(stack->count(), before + 1);
    QCOMPARE(stack->text(before), QString("Delete objects"));
    // Both removals are children of one command, so a single undo brings back the objects of both
    // tools.
    QCOMPARE(stack->command(before)->childCount(), 2);
    QCOMPARE(tool->items().keys(), QList<int>{2});
    QVERIFY(otherTool->items().isEmpty());
    QVERIFY(view->getSelection().isEmpty());
}

void TestNvCvManipulator::initialKeyframesAndAnimationMacros()
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    TestObject* object = createTestObject(stack, tool, view, 1, QRect(10, 10, 20, 20));
    NvKernelObjectData* data = kernel->getObject(TYPE, 1);
    // A frame other than 0 shows that the new keyframe is put at the current frame and not at the
    // start.
    kernel->currentFrame = 7;
    const int before = stack->count();

    tool->changeAnimationCvObject(object, true, false, false);
    // Two commands are pushed, first the one that fills in the keyframes and then the one that
    // sets the animation's switches.
    QCOMPARE(stack->count(), before + 2);
    QCOMPARE(stack->text(before), QString("Initialize animation"));
    QCOMPARE(stack->command(before)->childCount(), 2);
    QCOMPARE(stack->text(before + 1), QString("Animation Show/Hide"));
    QVERIFY(data->animated && !data->animationVisible);
    // Only "pos" is keyframed: the other parameters are constant.
    QCOMPARE(data->getAnimationKeyframes(3).size(), 2);
    // Parameter 3 is "pos". It had one keyframe, its constant value, and gets a second at frame 7.
    // The value is the rectangle's centre, which QRect rounds down: (10 + 29) / 2 gives 19, so the
    // point is (19, 19).
    QCOMPARE(data->getAnimationKeyframes(3).last().getFrame(), qint64(7));
    QCOMPARE(data->getAnimationKeyframes(3).last().getValue().toPoint(), QRect(10, 10, 20, 20).center());
    QVERIFY(tool->isObjectAnimated(object) && !tool->isObjectAnimationVisible(object));

    // The keyframes exist already, so the second attempt answers false and leaves the history
    // alone.
    QVERIFY(!tool->createInitialKeyframes(1, data));
    QCOMPARE(stack->count(), before + 2);

    tool->changeAnimationCvObject(object, true, true, false);
    QCOMPARE(stack->text(before + 2), QString("Reset animation"));
    QCOMPARE(stack->command(before + 2)->childCount(), 5);
    // A reset replaces the keyframe at the current frame; the count stays 2 and doesn't grow to 3.
    QCOMPARE(data->getAnimationKeyframes(3).size(), 2);
    // Three undos take back the reset, the switches and the first keyframes, in that order.
    // Afterwards the object is still again, its animation is marked visible and only the constant
    // keyframe is left.
    stack->undo();
    stack->undo();
    stack->undo();
    QVERIFY(!data->animated && data->animationVisible);
    QCOMPARE(data->getAnimationKeyframes(3).size(), 1);
}

void TestNvCvManipulator::clipboardCopiesOnlyAnimationKeyframes()
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    TestObject* source = createTestObject(stack, tool, view, 1, QRect(10, 10, 20, 20));
    TestObject* target = createTestObject(stack, tool, view, 2, QRect(50, 10, 20, 20));
    NvKernelObjectData* sourceData = kernel->getObject(TYPE, 1);
    QList<NvParamKeyframe> path{NvParamKeyframe(3, QPoint(1, 1)), NvParamKeyframe(9, QPoint(5, 5))};
    stack->push(new CmdSetAnimation(TYPE, 1, 3, path));

    tool->copyAnimKeyframes(source, QPoint());
    // The path has keyframes at frames 3 and 9. The constant value sits at frame -1 and is left
    // out, since it belongs to the source and would overwrite the target's own.
    QCOMPARE(NvCvManipulator::theClipboardKeyframes.size(), 2);
    for (const NvParamKeyframe& keyframe : std::as_const(NvCvManipulator::theClipboardKeyframes))
        QVERIFY(keyframe.getFrame() >= 0);

    const int before = stack->count();
    tool->pasteAnimKeyframes(target, QPoint());
    QCOMPARE(stack->text(before), QString("Setting animation"));
    // The keyframes and the switch to animated go into one command, so the single undo below takes
    // back the whole paste.
    QCOMPARE(stack->command(before)->childCount(), 2);
    NvKernelObjectData* targetData = kernel->getObject(TYPE, 2);
    QVERIFY(targetData->animated);
    const QList<NvParamKeyframe>& pasted = targetData->getAnimationKeyframes(3);
    // Two keyframes came from the clipboard and one was there before: the target's constant at
    // frame -1, still its own centre (59, 19). The pasted ones follow in order of frame.
    QCOMPARE(pasted.size(), 3);
    QCOMPARE(pasted.first().getFrame(), qint64(-1));
    QCOMPARE(pasted.first().getValue().toPoint(), QRect(50, 10, 20, 20).center());
    QCOMPARE(pasted.at(2).getValue().toPoint(), QPoint(5, 5));

    // A path of one keyframe or none empties the clipboard.
    stack->undo();
    // After the undo the target has only its constant left. Copying it must empty the clipboard,
    // or the path from the earlier copy would be pasted next time.
    tool->copyAnimKeyframes(target, QPoint());
    QVERIFY(NvCvManipulator::theClipboardKeyframes.isEmpty());
    Q_UNUSED(sourceData);
}

void TestNvCvManipulator::pasteFromEmptyClipboardChangesNothing_data()
{
    QTest::addColumn<bool>("animated");
    QTest::newRow("object with a path") << true;
    QTest::newRow("still object") << false;
}

void TestNvCvManipulator::pasteFromEmptyClipboardChangesNothing()
{
    QFETCH(bool, animated);
    TestObject* target = createTestObject(stack, tool, view, 1, QRect(10, 10, 20, 20));
    NvKernelObjectData* data = NvTZKernelData::getInstance()->getObject(TYPE, 1);
    if (animated) {
        QList<NvParamKeyframe> path{NvParamKeyframe(3, QPoint(1, 1)), NvParamKeyframe(9, QPoint(5, 5))};
        stack->push(new CmdSetAnimation(TYPE, 1, 3, path));
        // Setting the keyframes and marking the object as animated are separate commands; this one
        // gives the state that the row's flag is compared with at the end.
        stack->push(new CmdSwitchAnimation(TYPE, 1, true));
    }
    // A copy and not a reference, because a reference could follow the very change the test looks
    // for.
    const QList<NvParamKeyframe> before = data->getAnimationKeyframes(3);
    // The clipboard is static and may still hold what an earlier test copied, so it is emptied
    // here.
    NvCvManipulator::theClipboardKeyframes.clear();
    const int commands = stack->count();

    tool->pasteAnimKeyframes(target, QPoint());

    QCOMPARE(stack->count(), commands);
    QCOMPARE(data->animated, animated);
    const QList<NvParamKeyframe>& after = data->getAnimationKeyframes(3);
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        QCOMPARE(after.at(i).getFrame(), before.at(i).getFrame());
        QCOMPARE(after.at(i).getValue(), before.at(i).getValue());
    }
}

void TestNvCvManipulator::currentViewRecreatesObjects()
{
    NvTZKernelData::getInstance()->currentFrame = 4;
    // The record lives in the tool and so outlasts a test; it is emptied so that the comparison
    // below also proves there was just one recreation.
    tool->recreatedAt.clear();
    NvCvManipulator::theCurrentViewAnimated = true;
    Q_EMIT NvTZSignalCenter::getInstance()->signalCurrentView(-1, -1);
    QCOMPARE(tool->recreatedAt, QList<QPoint>{QPoint(0, 0)});
    QCOMPARE(tool->recreatedFrame, qint64(4));
    // The flag works once: the recreation uses it up, so a later signal doesn't find it still set.
    QVERIFY(!NvCvManipulator::theCurrentViewAnimated);
}

void TestNvCvManipulator::calibrationGivesEveryItemItsStep()
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    kernel->setImage(new NvImage(200, 100, 3, nullptr));
    TestObject* a = createTestObject(stack, tool, view, 1, QRect(10, 10, 20, 20));
    TestObject* b = createTestObject(stack, tool, view, 2, QRect(50, 10, 20, 20));
    NvCalibData calibration;
    calibration.frameWidth = 50.0;
    calibration.unit = "mm";
    Q_EMIT NvTZSignalCenter::getInstance()->signalCalibrationChanged("cal", calibration);
    // The step is image pixels per unit: 200 pixels across a frame of 50 mm make 4 pixels per mm.
    // It must reach every item in the table, so the second item is checked as well.
    QCOMPARE(a->step, 4.0);
    QCOMPARE(b->unit, QString("mm"));

    // Dividing by this width would give a step of 200000. So small a width counts as no
    // calibration, and the step goes to 0 in place of a huge value.
    calibration.frameWidth = 0.001;
    Q_EMIT NvTZSignalCenter::getInstance()->signalCalibrationChanged("cal", calibration);
    QCOMPARE(a->step, 0.0);
    QCOMPARE(b->step, 0.0);
}

void TestNvCvManipulator::objectsFromFloodFilledContour()
{
    auto* image = new NvImage(100, 80, 3, nullptr);
    image->fillColor(0, 0, 0, false);
    // The region limits the fills that follow to a white square of 40 by 30 and a single white
    // pixel on black. The last setQRoi() opens the whole picture again, so that the search isn't
    // confined to the pixel.
    image->setQRoi(QRect(20, 20, 40, 30));
    image->fillColor(255, 255, 255, true);
    image->setQRoi(QRect(80, 70, 1, 1));
    image->fillColor(255, 255, 255, true);
    image->setQRoi(QRect(0, 0, 100, 80));
    NvTZKernelData::getInstance()->setImage(image);
    // Black and white are 255 apart in each channel, far more than 10, so the fill stops exactly
    // at the edge of the shape it starts in.
    int lower[4] = {10, 10, 10, 10};
    int upper[4] = {10, 10, 10, 10};
    tool->contours.clear();

    // The start lies on the single pixel. It encloses no area, so no object is created from it.
    tool->findAndCreate(QPoint(80, 70), false, -1, lower, upper, "dot");
    QVERIFY(tool->contours.isEmpty());
    tool->findAndCreate(QPoint(40, 35), false, -1, lower, upper, "square");
    QCOMPARE(tool->contours.size(), 1);
    const NvCVSequence& square = tool->contours.first();
    // The centre of gravity is counted from the contour's own origin; adding the two gives image
    // coordinates. The square covers 20 to 59 by 20 to 49, so its centre is near (39, 34), and a
    // distance of 2 leaves room for rounding.
    const QPoint centre(square.originX + square.cog.x(), square.originY + square.cog.y());
    QVERIFY2((centre - QPoint(39, 34)).manhattanLength() <= 2,
             qPrintable(QString("%1,%2").arg(centre.x()).arg(centre.y())));

    TestObject* object = createTestObject(stack, tool, view, 1, QRect(10, 10, 20, 20));
    const NvParamKeyframeVector keyframes = tool->createKeyframesFromContour(object, square, 12);
    // There is one entry per parameter, with the parameter's number as its index, so the position
    // is found at 3.
    QCOMPARE(keyframes.size(), 4);
    QCOMPARE(keyframes.at(3).getValue().toPoint(), centre);
    QCOMPARE(keyframes.at(3).getFrame(), qint64(12));
    TestObject stranger(tool, nullptr, nullptr, QRect(0, 0, 5, 5));
    // An object outside the table still gets a list that can be indexed at 3, but the keyframe
    // there is null, so a caller has to test isNull() before using it.
    QVERIFY(tool->createKeyframesFromContour(&stranger, square, 12).at(3).isNull());
}

// The tests use a tool bar, buttons and a view, so they need the full QApplication that this macro
// creates. The moc file is included below because the Q_OBJECT class is declared in a source file
// and not in a header.
QTEST_MAIN(TestNvCvManipulator)
#include "tst_NvCvManipulator.moc"
