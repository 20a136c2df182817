/*
 * Drives a NvCvEditor with synthetic mouse, key, wheel and drop events and checks what reaches its
 * tools, selection, undo stack, rulers and pan window. initTestCase() builds the tools once and
 * registers their types with the kernel singleton; init() makes a fresh stack, scene and view for
 * each test and ties the canvas tools to them. Events go to the view or its viewport, and the
 * tools record what they receive. Because tools and kernel outlive a test, init() resets the
 * canvas tools' records and cleanup() empties tools and kernel before the view and scene go.
 */
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <opencv2/core.hpp>

#include "CanvasTestKit.h"
#include "NvCanvasImage.h"
#include "NvFilterManipulator.h"
#include "NvImage.h"
#include "NvImageFilter.h"
#include "NvImageFilterPipe.h"
#include "NvPanWindow.h"
#include "NvTZSignalCenter.h"
#include "QtwRuler.h"

namespace {
const int TOOL_TYPE = 1102;
const int OTHER_TYPE = 1103;
const int PATH_TYPE = 1200;

// A filter tool that records where the view asks it to put a new filter.
class TestFilter : public NvImageFilter
{
public:
    TestFilter() : NvImageFilter(-1) {}
    int rtti() const override { return 2050; }
    // Hands back the image it was given, so the filter changes no pixels while it sits in the
    // kernel's pipe.
    NvImage* processImage(NvImage* image, qint64) override { return image; }
};

class TestFilterTool : public NvFilterManipulator
{
public:
    TestFilterTool() { typeId = 2050; }
    QString getFilterTypeName() const override { return "Test blur"; }
    void guiControlsChanged(int) override {}
    NvImageFilter* createFilterInstance(int) override { return new TestFilter(); }
    QWidget* createFilterGuiInstance(TzGuiImageFilter*) override { return new QWidget(); }
    bool fillDataVector(const NvKernelObjectDataDescr*, NvParamKeyframeVector&, int position) override
    {
        // The position is all that is kept; the vector is left as it came.
        positions.append(position);
        return false;
    }
    void applyDataToWidget(int, const NvKernelObjectData*) override {}

    // Grows over the whole run, since the tool is built once and init() does not clear it. A
    // second test that drops filters would have to clear it first.
    QList<int> positions;
};
} // namespace

class TestNvCvEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void toolGetsCanvasCoordinates_data();
    void toolGetsCanvasCoordinates();
    void grabberGetsMouseInsteadOfCurrentTool();
    void keysGoToCurrentToolFirst();
    void switchKeyMakesToolCurrentUntilReleased();
    void setCurrentTrackRules();
    void exclusiveObjectsAreSelectedAlone();
    void removingCurrentObjectKeepsTheRest();
    void listsJoinAndLeaveTheSelectionInOrder();
    void deletedObjectLeavesSelection();
    void hideShowAndDeleteAllAreMacros();
    void deleteAllSurvivesToolsThatDeleteSeveralItems();
    void droppedFilterIsAppended();
    void wheelZoom_data();
    void wheelZoom();
    void wheelZoomKeepsPointUnderMouse();
    void wheelReceiverCanTakeTheEvent();
    void fitUsesViewport();
    void rulerUnits_data();
    void rulerUnits();
    void rulersFollowScrollAndMouse();
    void panModeScrollsAndReportsOvershoot();
    void panWindowShowsVisibleArea();
    void screenshot();

private:
    void zoomTo(double scale);
    void sendShortcutOverride(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void wheel(const QPoint& position, int delta);

    // The tool bar and the tools live for the whole run; stack, scene and view are replaced for
    // each test and for each data row.
    QToolBar* toolBar = nullptr;
    TestTool* tool = nullptr;
    TestTool* otherTool = nullptr;
    TestTool* pathTool = nullptr;
    TestFilterTool* filterTool = nullptr;
    QUndoStack* stack = nullptr;
    MyQCanvas* scene = nullptr;
    NvCvEditor* view = nullptr;
};

void TestNvCvEditor::initTestCase()
{
    // QSignalSpy keeps signal arguments as QVariants, so the pointer type must be known to the
    // meta-type system before a test reads it back with value().
    qRegisterMetaType<NvCvObject*>();
    toolBar = new QToolBar();
    // Only this tool gets a switch key; switchKeyMakesToolCurrentUntilReleased() relies on Z
    // belonging to it and to no other.
    tool = new TestTool(toolBar, TOOL_TYPE, Qt::Key_Z);
    otherTool = new TestTool(toolBar, OTHER_TYPE);
    pathTool = new TestTool(toolBar, PATH_TYPE);
    QVERIFY(registerTestType(tool, TOOL_TYPE));
    QVERIFY(registerTestType(otherTool, OTHER_TYPE));
    QVERIFY(registerTestType(pathTool, PATH_TYPE));
    filterTool = new TestFilterTool();
    QVERIFY(NvTZKernelData::getInstance()->registerFilterType(filterTool, 2050));
    auto* filterDescriptor = new NvKernelObjectDataDescr(2050, 1);
    filterDescriptor->addParamDescr(0, "enabled", QMetaType::Int, ParamDescr::KF_CONSTANT);
    QVERIFY(NvTZKernelData::getInstance()->registerDataDescriptor(filterDescriptor, 2050));
}

void TestNvCvEditor::init()
{
    stack = new QUndoStack();
    scene = new MyQCanvas();
    scene->setSceneRect(0, 0, 1000, 800);
    view = new NvCvEditor(scene, nullptr, "Photo editor");
    // Without a frame the viewport is not narrowed by a border, so points and sizes in the tests
    // can be given in plain view pixels.
    view->setFrameStyle(QFrame::NoFrame);
    view->setUndoStack(stack);
    view->resize(400, 300);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    for (TestTool* each : {tool, otherTool, pathTool}) {
        // The tools still point to the stack and view of the previous test, which cleanup() has
        // deleted, so both are set anew before anything is sent.
        each->setUndoStack(stack);
        each->setCvEditor(view);
        each->received.clear();
        each->keysPressed.clear();
        each->keysReleased.clear();
        each->acceptKeys = false;
        each->acceptMouse = true;
        // exclusiveObjectsAreSelectedAlone() adds a flag to one tool; without this reset it would
        // carry over into later tests.
        each->flags = 157;
        // Unchecks the button without its signals, so the reset itself does not ask the view to
        // switch tools.
        QSignalBlocker blocker(each->getButton());
        each->getButton()->setChecked(false);
    }
    tool->makeCurrent();
    // The switch is waited for, not checked right after makeCurrent(), so each test starts only
    // once this tool is really the current one.
    QTRY_COMPARE_WITH_TIMEOUT(view->getCurrentTool(), tool, 30000);
}

void TestNvCvEditor::cleanup()
{
    // The stack goes before the objects its commands point to.
    delete stack;
    for (TestTool* each : {tool, otherTool, pathTool}) {
        // keys() returns a list of its own, so objects can be taken out of the tool inside the
        // loop without disturbing the walk.
        const QList<int> indices = each->items().keys();
        for (int index : indices)
            each->slotObjectRemovedInKernel(each->getTypeId(), index);
    }
    // The kernel is a singleton; objects left in it would meet the same type and index again when
    // the next test creates its own.
    NvTZKernelData::getInstance()->clearObjects(false);
    delete view;
    delete scene;
}

void TestNvCvEditor::zoomTo(double scale)
{
    // Sets the whole matrix, so the scale is absolute: a second call replaces the first and does
    // not multiply with it.
    view->setWorldMatrix(QTransform::fromScale(scale, scale));
}

void TestNvCvEditor::sendShortcutOverride(int key, Qt::KeyboardModifiers modifiers)
{
    // Qt sends ShortcutOverride ahead of the key press to let a widget claim the key before the
    // shortcuts do. Sending it directly tests that step alone, and sendEvent() returns only after
    // the view has handled it.
    QKeyEvent event(QEvent::ShortcutOverride, key, modifiers);
    QApplication::sendEvent(view, &event);
}

void TestNvCvEditor::wheel(const QPoint& position, int delta)
{
    // The delta goes in as the vertical angle delta, where 120 is one notch of a usual wheel and a
    // positive value zooms in. The pixel delta stays empty.
    QWheelEvent event(position, view->viewport()->mapToGlobal(position), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &event);
}

void TestNvCvEditor::toolGetsCanvasCoordinates_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPoint>("scroll");
    QTest::addColumn<QPoint>("viewportPoint");
    QTest::addColumn<QPoint>("canvasPoint");
    // Each canvas point is (viewport point + scroll) / scale. With zoom 2 that is (40 + 200) / 2 =
    // 120 and (30 + 100) / 2 = 65; with zoom 0.3 it is 10 / 0.3 = 33.3, rounded to 33.
    QTest::newRow("zoom 1") << 1.0 << QPoint(0, 0) << QPoint(40, 30) << QPoint(40, 30);
    QTest::newRow("zoom 1 scrolled") << 1.0 << QPoint(100, 50) << QPoint(40, 30) << QPoint(140, 80);
    QTest::newRow("zoom 2 scrolled") << 2.0 << QPoint(200, 100) << QPoint(40, 30) << QPoint(120, 65);
    QTest::newRow("zoom 0.25") << 0.25 << QPoint(0, 0) << QPoint(40, 30) << QPoint(160, 120);
    QTest::newRow("zoom 0.3 rounds") << 0.3 << QPoint(0, 0) << QPoint(10, 10) << QPoint(33, 33);
}

void TestNvCvEditor::toolGetsCanvasCoordinates()
{
    QFETCH(double, scale);
    QFETCH(QPoint, scroll);
    QFETCH(QPoint, viewportPoint);
    QFETCH(QPoint, canvasPoint);
    zoomTo(scale);
    view->setContentsPos(scroll.x(), scroll.y());
    // A scroll position beyond the contents would be cut back, and the expected points would then
    // be wrong for another reason than the mapping under test.
    QCOMPARE(QPoint(view->contentsX(), view->contentsY()), scroll);

    QWidget* viewport = view->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, viewportPoint);
    QTest::mouseMove(viewport, viewportPoint);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, viewportPoint);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, viewportPoint);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, viewportPoint, viewport->mapToGlobal(viewportPoint));
    QApplication::sendEvent(viewport, &menu);

    // Types are gathered in a set because a simulated double click may bring presses and releases
    // of its own. The position is compared for every event, however many there are.
    QSet<QEvent::Type> types;
    for (const TestTool::Received& each : tool->received) {
        types.insert(each.type);
        QCOMPARE(each.position, canvasPoint);
    }
    QCOMPARE(types, (QSet<QEvent::Type>{QEvent::MouseButtonPress, QEvent::MouseMove, QEvent::MouseButtonRelease,
                                        QEvent::MouseButtonDblClick, QEvent::ContextMenu}));
    QVERIFY(otherTool->received.isEmpty());
}

void TestNvCvEditor::grabberGetsMouseInsteadOfCurrentTool()
{
    view->setMouseGrabber(otherTool, true);
    QVERIFY(view->viewport()->hasMouseTracking());
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
    QCOMPARE(otherTool->received.size(), 1);
    QVERIFY(tool->received.isEmpty());

    // While a tool holds the grab no other tool becomes current.
    otherTool->makeCurrent();
    // A switch that must not happen cannot be polled for, so the test gives it a fixed time to
    // show up.
    QTest::qWait(150);
    QCOMPARE(view->getCurrentTool(), tool);
    QVERIFY(!otherTool->getButton()->isChecked());

    // The call names another tool than the one holding the grab and still ends it, along with the
    // mouse tracking the grab had turned on.
    view->setMouseGrabber(tool, false);
    QCOMPARE(view->getMouseGrabber(), nullptr);
    QVERIFY(!view->viewport()->hasMouseTracking());
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
    QCOMPARE(tool->received.size(), 1);
}

void TestNvCvEditor::keysGoToCurrentToolFirst()
{
    sendShortcutOverride(Qt::Key_A);
    QCOMPARE(tool->keysPressed, QList<int>{Qt::Key_A});
    // Nobody took it, so every tool was asked in attachment order.
    QCOMPARE(otherTool->keysPressed, QList<int>{Qt::Key_A});

    // Now the current tool takes the key, so the asking stops there: otherTool keeps only Key_A
    // from before, and the release goes to the current tool alone as well.
    tool->acceptKeys = true;
    sendShortcutOverride(Qt::Key_B);
    QTest::keyRelease(view, Qt::Key_B);
    QCOMPARE(tool->keysPressed.last(), int(Qt::Key_B));
    QCOMPARE(tool->keysReleased, QList<int>{Qt::Key_B});
    QCOMPARE(otherTool->keysPressed, QList<int>{Qt::Key_A});
    QVERIFY(otherTool->keysReleased.isEmpty());

    // Ctrl+key stays with the shortcuts.
    sendShortcutOverride(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(tool->keysPressed.last(), int(Qt::Key_B));
}

void TestNvCvEditor::switchKeyMakesToolCurrentUntilReleased()
{
    // Starts from the other tool, so that the switch by key is a real change and there is a tool
    // to hand back to.
    otherTool->makeCurrent();
    QTRY_COMPARE_WITH_TIMEOUT(view->getCurrentTool(), otherTool, 30000);
    sendShortcutOverride(Qt::Key_Z);
    QTRY_COMPARE_WITH_TIMEOUT(view->getCurrentTool(), tool, 30000);
    QVERIFY(tool->getButton()->isChecked());
    QVERIFY(!otherTool->getButton()->isChecked());
    // The switch key is no key for the tools.
    QVERIFY(tool->keysPressed.isEmpty());

    QTest::keyRelease(view, Qt::Key_Z);
    QTRY_COMPARE_WITH_TIMEOUT(view->getCurrentTool(), otherTool, 30000);

    // A tool that takes a double click while switched in also hands back.
    sendShortcutOverride(Qt::Key_Z);
    QTRY_COMPARE_WITH_TIMEOUT(view->getCurrentTool(), tool, 30000);
    // Z is still held down here; the double click alone has to bring the other tool back.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    QTRY_COMPARE_WITH_TIMEOUT(view->getCurrentTool(), otherTool, 30000);
}

void TestNvCvEditor::setCurrentTrackRules()
{
    TestObject* a = createTestObject(stack, tool, view, 1, QRect(10, 10, 20, 20));
    TestObject* b = createTestObject(stack, tool, view, 2, QRect(50, 10, 20, 20));
    TestObject* c = createTestObject(stack, tool, view, 3, QRect(90, 10, 20, 20));
    // Created after the objects, so that only signals from the calls below are counted.
    QSignalSpy changed(view, &NvCvEditor::signalCurrentObjectChanged);

    view->setCurrentTrack(a, false);
    // With true the object joins the selection and becomes its current one; a stays selected but
    // is no longer active. With false, as further down, the object replaces the whole selection,
    // even if it was already part of it.
    view->setCurrentTrack(b, true);
    QCOMPARE(view->getSelection(), (QList<NvCvObject*>{a, b}));
    QVERIFY(a->isSelected() && !a->isActive());
    QVERIFY(b->isSelected() && b->isActive());
    QCOMPARE(view->getCurrentObject(), b);

    view->addToSelection(c);
    view->setCurrentTrack(c, false);
    QCOMPARE(view->getSelection(), QList<NvCvObject*>{c});
    QVERIFY(!a->isSelected() && !b->isSelected() && c->isActive());

    view->setCurrentTrack(c, false);
    // The three signals stand for a, b and c becoming current. Neither addToSelection() nor the
    // repeated call for c adds one.
    QCOMPARE(changed.size(), 3);

    view->setCurrentTrack(nullptr, false);
    QVERIFY(view->getSelection().isEmpty());
    QVERIFY(!c->isSelected() && !c->isActive());
    // Clearing is reported too, with a null object, so receivers of the signal must expect null.
    QCOMPARE(changed.last().at(0).value<NvCvObject*>(), nullptr);
}

void TestNvCvEditor::exclusiveObjectsAreSelectedAlone()
{
    TestObject* a = createTestObject(stack, tool, view, 1, QRect(10, 10, 20, 20));
    TestObject* b = createTestObject(stack, tool, view, 2, QRect(50, 10, 20, 20));
    TestObject* ruler = createTestObject(stack, otherTool, view, 1, QRect(90, 10, 20, 20));
    // Added to the tool, not to the object, so it holds for all objects of that tool from here on.
    otherTool->flags = 157 | NvCvManipulator::FLAG_SELECTED_ALONE;
    QSignalSpy changed(view, &NvCvEditor::signalCurrentObjectChanged);

    view->addToSelection(QList<NvCvObject*>{a, b});
    // Asking to join a filled selection is refused as a whole: the ruler is not selected, does not
    // become current, and no signal is sent.
    view->setCurrentTrack(ruler, true);
    QCOMPARE(view->getSelection(), (QList<NvCvObject*>{a, b}));
    QVERIFY(!ruler->isSelected());
    QCOMPARE(changed.size(), 0);
    view->addToSelection(ruler);
    QVERIFY(!ruler->isSelected());

    // Alone it may be current, and then nothing joins it.
    view->setCurrentTrack(ruler, false);
    // Tries the three ways into a selection in turn: a single object, a list, and becoming current
    // while keeping the rest.
    view->addToSelection(a);
    view->addToSelection(QList<NvCvObject*>{b});
    view->setCurrentTrack(b, true);
    QCOMPARE(view->getSelection(), QList<NvCvObject*>{ruler});
    QCOMPARE(view->getCurrentObject(), ruler);

    view->clearSelection();
    QVERIFY(view->getSelection().isEmpty());
    QCOMPARE(view->getCurrentObject(), nullptr);
    QVERIFY(!ruler->isSelected() && !ruler->isActive());
}

void TestNvCvEditor::removingCurrentObjectKeepsTheRest()
{
    TestObject* a = createTestObject(stack, tool, view, 1, QRect(10, 10, 20, 20));
    TestObject* b = createTestObject(stack, tool, view, 2, QRect(50, 10, 20, 20));
    view->addToSelection(a);
    view->setCurrentTrack(b, true);
    view->removeFromSelection(b);
    QCOMPARE(view->getSelection(), QList<NvCvObject*>{a});
    QVERIFY(a->isSelected());
    QVERIFY(!b->isSelected() && !b->isActive());
    // No other object moves up when the current one leaves: a stays selected, yet nothing is
    // current until a call sets it.
    QCOMPARE(view->getCurrentObject(), nullptr);

    view->setCurrentTrack(b, true);
    // The list holds the current object and a plain selected one, so both cases go through one
    // call and the current object must be cleared with them.
    view->removeFromSelection(QList<NvCvObject*>{a, b});
    QVERIFY(view->getSelection().isEmpty());
    QCOMPARE(view->getCurrentObject(), nullptr);
}

void TestNvCvEditor::listsJoinAndLeaveTheSelectionInOrder()
{
    QList<TestObject*> objects;
    for (int i = 0; i < 5; ++i)
        objects.append(createTestObject(stack, tool, view, i + 1, QRect(10 + 40 * i, 10, 20, 20)));
    TestObject* a = objects.at(0);
    TestObject* b = objects.at(1);
    TestObject* c = objects.at(2);
    TestObject* d = objects.at(3);
    TestObject* outside = objects.at(4);

    // Objects already selected, or named twice, join once.
    view->addToSelection(b);
    // b is already in and keeps its place; the others follow in the order of their first mention,
    // which gives b, a, c, d.
    view->addToSelection(QList<NvCvObject*>{a, b, c, a, d, c});
    QCOMPARE(view->getSelection(), (QList<NvCvObject*>{b, a, c, d}));

    // The rest keeps its order; objects outside the selection or named twice change nothing.
    view->setCurrentTrack(d, true);
    // The current object d is not in the list, so it has to stay current while its neighbours go.
    view->removeFromSelection(QList<NvCvObject*>{c, outside, b, c});
    QCOMPARE(view->getSelection(), (QList<NvCvObject*>{a, d}));
    QVERIFY(!b->isSelected() && !c->isSelected() && !outside->isSelected());
    QVERIFY(a->isSelected() && d->isSelected());
    QCOMPARE(view->getCurrentObject(), d);
    view->removeFromSelection(QList<NvCvObject*>{outside});
    QCOMPARE(view->getSelection(), (QList<NvCvObject*>{a, d}));
}

void TestNvCvEditor::deletedObjectLeavesSelection()
{
    TestObject* a = createTestObject(stack, tool, view, 1, QRect(10, 10, 20, 20));
    TestObject* b = createTestObject(stack, tool, view, 2, QRect(50, 10, 20, 20));
    view->addToSelection(a);
    view->setCurrentTrack(b, true);
    // One call must clear the object from the tool, the kernel and the view's selection. From here
    // on b is looked up by its index 2 and its pointer is not used again.
    tool->removeCvObject(b);
    QCOMPARE(view->getSelection(), QList<NvCvObject*>{a});
    QCOMPARE(view->getCurrentObject(), nullptr);
    QCOMPARE(tool->getCvObject(2), nullptr);
    QCOMPARE(NvTZKernelData::getInstance()->getObject(TOOL_TYPE, 2), nullptr);
}

void TestNvCvEditor::hideShowAndDeleteAllAreMacros()
{
    // With nothing to hide the macro is still pushed, just without children, so the stack grows by
    // one on each call.
    view->slotHideAllCvItems();
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->text(0), QString("Hide all items"));
    QCOMPARE(stack->command(0)->childCount(), 0);

    TestObject* a = createTestObject(stack, tool, view, 1, QRect(10, 10, 20, 20));
    // Both objects have index 1; an index is unique only within one type, so the view must tell
    // them apart by their tool.
    TestObject* b = createTestObject(stack, otherTool, view, 1, QRect(50, 10, 20, 20));
    auto* image = new NvCanvasImage(NvCanvasImage::OWN_IMAGE, scene, view, nullptr);
    image->show();
    // Creating objects may push commands of its own, so the macro is looked for at this index and
    // not at a fixed one.
    const int before = stack->count();

    view->slotHideAllCvItems();
    QCOMPARE(stack->count(), before + 1);
    // One child for each of the two objects and none for the canvas image, which belongs to no
    // tool and stays visible.
    QCOMPARE(stack->command(before)->childCount(), 2);
    QVERIFY(!a->isVisible() && !b->isVisible());
    QVERIFY(image->isVisible());

    stack->undo();
    QVERIFY(a->isVisible() && b->isVisible());
    // Hides both again, so that showing them has something to do.
    stack->redo();
    view->slotShowAllCvItems();
    QCOMPARE(stack->text(stack->count() - 1), QString("Show all items"));
    QVERIFY(a->isVisible() && b->isVisible());

    createTestObject(stack, pathTool, view, 1, QRect(5, 5, 50, 50));
    view->slotDeleteAllCvItems();
    QCOMPARE(stack->text(stack->count() - 1), QString("Delete all items"));
    QVERIFY(tool->items().isEmpty() && otherTool->items().isEmpty() && pathTool->items().isEmpty());
    // The item left over is the canvas image, which deleting all items must not touch.
    QCOMPARE(scene->items().size(), 1);
    stack->undo();
    // After the undo the objects are looked up in the kernel again, by type and index; the old
    // pointers a and b are not used any more.
    QVERIFY(NvTZKernelData::getInstance()->getObject(PATH_TYPE, 1) != nullptr);
    QVERIFY(NvTZKernelData::getInstance()->getObject(TOOL_TYPE, 1) != nullptr);
}

void TestNvCvEditor::deleteAllSurvivesToolsThatDeleteSeveralItems()
{
    // A tool whose items are the marks of one object deletes them all when one is removed.
    class MarksTool : public TestTool
    {
    public:
        using TestTool::TestTool;
        int getObjectIdx(const NvCvObject* object) const override
        {
            // All marks answer with the same index 1, as parts of one object would, so the index
            // alone does not tell one mark from another.
            return marks.contains(const_cast<NvCvObject*>(object)) ? 1 : TestTool::getObjectIdx(object);
        }
        void removeCvObject(NvCvObject* object) override
        {
            if (!marks.contains(object))
                return TestTool::removeCvObject(object);
            ++removals;
            const QList<NvCvObject*> all = marks;
            // The list is emptied before the marks are deleted, so a lookup made while they are
            // destroyed no longer finds them here. The copy above keeps the pointers for
            // qDeleteAll().
            marks.clear();
            qDeleteAll(all);
        }
        QList<NvCvObject*> marks;
        int removals = 0;
    };
    // A local tool with a type the kernel was not told about: it is gone when the test ends, so it
    // needs no resetting in init() or cleanup().
    MarksTool marksTool(nullptr, 1300);
    for (int i = 0; i < 3; ++i)
        marksTool.marks.append(new TestObject(&marksTool, scene, view, QRect(10 * i, 10, 5, 5), 1300));
    // One mark is also selected, so its deletion has to reach the selection as well as the scene.
    view->addToSelection(marksTool.marks.at(1));

    view->slotDeleteAllCvItems();
    // The first removal deletes three items at once. The view must notice that the other two are
    // gone, or it would ask again with dangling pointers and the count would pass 1.
    QCOMPARE(marksTool.removals, 1);
    QVERIFY(view->getSelection().isEmpty());
    QVERIFY(scene->items().isEmpty());
}

void TestNvCvEditor::droppedFilterIsAppended()
{
    // The pipe belongs to the kernel and is shared by all tests, so the filter put in here has to
    // come out again at the end.
    NvImageFilterPipe* pipe = NvTZKernelData::getInstance()->filterPipe;
    auto* present = new TestFilter();
    pipe->appendFilter(present);

    auto drop = [this](const QString& text) {
        QMimeData data;
        data.setText(text);
        const QPoint at(20, 20);
        // The viewport gets the drag enter before the drop, as in a real drag. Both events only
        // point to the mime data, which therefore has to live until the second one is handled.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &dropped);
        return dropped.isAccepted();
    };
    QVERIFY(!drop("Unknown filter"));
    // An unknown name is turned down before any filter tool is asked for a position.
    QVERIFY(filterTool->positions.isEmpty());
    QVERIFY(drop("Test blur"));
    // The filter already present holds position 0, so the new one is asked for at 1, the end of
    // the pipe.
    QCOMPARE(filterTool->positions, QList<int>{1});

    // Taken out of the pipe before it is deleted, so the pipe is not left pointing to a deleted
    // filter.
    pipe->removeFilter(present);
    delete present;
}

void TestNvCvEditor::wheelZoom_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("delta");
    QTest::addColumn<double>("expected");
    // The view's minimum size is 200 x 240 against the canvas 1000 x 800: at least 0.3.
    QTest::newRow("one step in") << 1.0 << 120 << 1.04;
    QTest::newRow("one step out") << 1.0 << -120 << 0.96;
    QTest::newRow("capped at 32") << 31.0 << 12000 << 32.0;
    QTest::newRow("not below the view's minimum") << 0.5 << -1200 << 0.3;
}

void TestNvCvEditor::wheelZoom()
{
    QFETCH(double, start);
    QFETCH(int, delta);
    QFETCH(double, expected);
    view->setMinimumSize(200, 240);
    zoomTo(start);
    wheel(QPoint(10, 10), delta);
    // The scale comes out of floating point steps, so it is compared with a small tolerance; the
    // two axes, however, must be exactly equal.
    QVERIFY(qAbs(view->worldMatrix().m11() - expected) < 1e-9);
    QCOMPARE(view->worldMatrix().m22(), view->worldMatrix().m11());
    // The view's largest size follows the zoom, so it cannot be pulled wider than its contents.
    QCOMPARE(view->maximumWidth(), view->contentsWidth());
}

void TestNvCvEditor::wheelZoomKeepsPointUnderMouse()
{
    view->setMaximumSize(400, 300);
    zoomTo(1.0);
    view->setContentsPos(300, 200);
    const QPoint mouse(100, 80);
    // At zoom 1 this is (300 + 100, 200 + 80) = (400, 280). At zoom 1.4 the same point lies at
    // (560, 392) in the contents, so the view has to scroll to (460, 312) to keep it under the
    // mouse.
    const QPoint before = view->worldMatrix().inverted().map(view->viewportToContents(mouse));
    wheel(mouse, 1200);
    QCOMPARE(view->worldMatrix().m11(), 1.4);
    const QPoint after = view->worldMatrix().inverted().map(view->viewportToContents(mouse));
    // Scroll positions and mapped points are whole pixels, so rounding may move the point by one.
    QVERIFY((after - before).manhattanLength() <= 1);

    // Near the origin the contents cannot move left of 0.
    view->setContentsPos(0, 0);
    wheel(QPoint(5, 5), -240);
    QCOMPARE(QPoint(view->contentsX(), view->contentsY()), QPoint(0, 0));
}

void TestNvCvEditor::wheelReceiverCanTakeTheEvent()
{
    // The flag is passed by reference and read after the signal returns, so this works only
    // because the receiver runs directly within the emit. The connection ends with the view in
    // cleanup().
    connect(view, &NvCvEditor::signalCanvasWindowWheelEvent, this, [](int, bool& handled) { handled = true; });
    zoomTo(1.0);
    wheel(QPoint(10, 10), 120);
    QCOMPARE(view->worldMatrix().m11(), 1.0);
}

void TestNvCvEditor::fitUsesViewport()
{
    // Lives on the test's own stack frame and is destroyed before cleanup() deletes the view and
    // the scene.
    TestObject object(tool, scene, view, QRect(10, 10, 50, 50));
    view->fitToMainWindow();
    // The smaller ratio wins, so the whole canvas fits both ways: a viewport of 400 x 300 gives
    // min(0.4, 0.375) = 0.375. It is read after the call, since fitting may change the viewport's
    // size.
    const double expected = qMin(view->viewport()->width() / 1000.0, view->viewport()->height() / 800.0);
    QCOMPARE(view->worldMatrix().m11(), expected);
    QCOMPARE(view->maximumWidth(), view->contentsWidth());
    QCOMPARE(view->maximumHeight(), view->contentsHeight());
    // The objects are scaled once, for the scale that stays, not for the screen's on the way.
    QCOMPARE(object.scales, QList<double>{expected});
}

void TestNvCvEditor::rulerUnits_data()
{
    QTest::addColumn<double>("frameWidth");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("rulerScale");
    QTest::addColumn<double>("pixelPerMark");
    // The kernel's image is 100 pixels wide at kernel zoom 1.
    QTest::newRow("40 pixels per unit") << 2.5 << 1.0 << 1.0 << 40.0;
    QTest::newRow("60 pixels per unit") << 2.5 << 1.5 << 2.0 << 30.0;
    QTest::newRow("150 pixels per unit") << 1.0 << 1.5 << 10.0 << 15.0;
    QTest::newRow("1.5 pixels per unit") << 100.0 << 1.5 << 0.75 << 2.0;
    QTest::newRow("no calibration counts pixels") << 0.01 << 1.0 << 0.5 << 2.0;
    QTest::newRow("no calibration at zoom 4") << 0.0 << 4.0 << 1.0 << 4.0;
}

void TestNvCvEditor::rulerUnits()
{
    QFETCH(double, frameWidth);
    QFETCH(double, scale);
    QFETCH(double, rulerScale);
    QFETCH(double, pixelPerMark);
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    kernel->setImage(new NvImage(100, 50, 3, nullptr));
    QtwRuler horizontal(Qt::Horizontal);
    QtwRuler vertical(Qt::Vertical);
    QLabel unit;
    // The rulers and the label are locals of the test, so the view's pointers to them are set back
    // to null before they go out of scope; cleanup() still has to delete the view.
    view->horizontalRuler = &horizontal;
    view->verticalRuler = &vertical;
    view->unitLabel = &unit;
    zoomTo(scale);
    NvCalibData calibration;
    calibration.frameWidth = frameWidth;
    calibration.unit = "mm";
    // The view is reached only through the signal centre, so this also checks that it listens
    // there. Zoom and image are set first, as the units depend on both.
    Q_EMIT NvTZSignalCenter::getInstance()->signalCalibrationCurrent("cal", calibration);

    QCOMPARE(unit.text(), QString("mm"));
    for (QtwRuler* ruler : {&horizontal, &vertical}) {
        QCOMPARE(ruler->getScale(), rulerScale);
        QCOMPARE(ruler->pixelPerMark(), pixelPerMark);
    }
    view->horizontalRuler = nullptr;
    view->verticalRuler = nullptr;
    view->unitLabel = nullptr;
}

void TestNvCvEditor::rulersFollowScrollAndMouse()
{
    QtwRuler horizontal(Qt::Horizontal);
    QtwRuler vertical(Qt::Vertical);
    view->horizontalRuler = &horizontal;
    view->verticalRuler = &vertical;
    view->setContentsPos(120, 70);
    // Both ranges reach 20 pixels past the viewport, and the lower end also takes in the scrolled
    // part: -20 - 120 = -140 across, -20 - 70 = -90 down.
    QCOMPARE(horizontal.minValue(), -20 - 120);
    QCOMPARE(horizontal.maxValue(), view->viewport()->width() + 20);
    QCOMPARE(vertical.minValue(), -20 - 70);
    QCOMPARE(vertical.maxValue(), view->viewport()->height() + 20);

    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
    QTest::mouseMove(view->viewport(), QPoint(33, 44));
    // The marker is in viewport pixels: it shows 33 and 44 although the contents are scrolled by
    // 120 and 70.
    QCOMPARE(horizontal.value(), 33);
    QCOMPARE(vertical.value(), 44);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(33, 44));
    // Releasing the button sets both markers to -1, not to the last mouse position.
    QCOMPARE(horizontal.value(), -1);
    QCOMPARE(vertical.value(), -1);
    view->horizontalRuler = nullptr;
    view->verticalRuler = nullptr;
}

void TestNvCvEditor::panModeScrollsAndReportsOvershoot()
{
    zoomTo(1.0);
    view->setContentsPos(10, 100);
    sendShortcutOverride(Qt::Key_Space, Qt::AltModifier);
    QVERIFY(view->isPanMode());
    QSignalSpy scrolledOff(view, &NvCvEditor::signalCanvasWindowScrolledOff);

    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(view->viewport(), QPoint(130, 90));
    // The mouse moves by (30, -10), so the contents should go to (10 - 30, 100 + 10) = (-20, 110).
    // They stop at 0 across, and the missing -20 is reported by the signal, with 0 for the
    // direction that had room.
    QCOMPARE(QPoint(view->contentsX(), view->contentsY()), QPoint(0, 110));
    QCOMPARE(scrolledOff.size(), 1);
    QCOMPARE(scrolledOff.at(0).at(0).toPoint(), QPoint(-20, 0));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(130, 90));
    // While panning the view keeps the mouse events to itself; the current tool sees neither
    // press, move nor release.
    QVERIFY(tool->received.isEmpty());

    QTest::keyRelease(view, Qt::Key_Space);
    QVERIFY(!view->isPanMode());
}

void TestNvCvEditor::panWindowShowsVisibleArea()
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    kernel->setImage(new NvImage(1000, 800, 3, nullptr));
    zoomTo(1.0);
    view->setContentsPos(500, 400);
    view->slotShowPanWindow();
    NvPanWindow* pan = view->getPanWindow();
    QVERIFY(pan);
    QCOMPARE(pan->objectName(), QString("pan"));
    // The 1000 x 800 image is shrunk by 0.16 to 160 x 128, and the pan window sits in the
    // viewport's top right corner.
    QCOMPARE(pan->size(), QSize(160, 128));
    QCOMPARE(pan->pos(), QPoint(view->viewport()->width() - 1 - 160, 0));
    const QSize visible(int(view->viewport()->width() * 0.16), int(view->viewport()->height() * 0.16));
    // The scroll position shrinks by the same factor: 500 * 0.16 = 80 and 400 * 0.16 = 64.
    QCOMPARE(pan->visibleArea(), QRect(QPoint(80, 64), visible));

    // Zoomed out so far that the viewport reaches past the image: all of it counts as visible.
    view->slotHidePanWindow();
    QCOMPARE(view->getPanWindow(), nullptr);
    // The canvas is made larger than the image, so that the view can scroll beyond the image's
    // edge.
    scene->setSceneRect(0, 0, 4000, 3200);
    zoomTo(0.3);
    view->setContentsPos(1000, 900);
    view->slotShowPanWindow();
    QVERIFY(view->getPanWindow());
    QCOMPARE(view->getPanWindow()->visibleArea(), QRect(0, 0, 160, 128));
}

void TestNvCvEditor::screenshot()
{
    // A window as the main program builds it: rulers above and beside the view, the image under
    // one object. Saved for looking at; under the offscreen platform it is rendered all the same.
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    auto* image = new NvImage(1000, 800, 3, nullptr);
    cv::Mat pixels = image->cvMat();
    // Blue rises and red falls from top to bottom while green stays at 128, so no pixel of the
    // image can pass for the yellow outline looked for below.
    for (int y = 0; y < 800; ++y)
        pixels.row(y).setTo(cv::Scalar(255 * y / 800, 128, 255 - 255 * y / 800));
    kernel->setImage(image);

    QWidget window;
    auto* grid = new QGridLayout(&window);
    grid->setSpacing(0);
    auto* unit = new QLabel("pix");
    auto* horizontal = new QtwRuler(Qt::Horizontal);
    auto* vertical = new QtwRuler(Qt::Vertical);
    // The window now owns the view and would delete it on leaving the test, although cleanup()
    // deletes it too; the last line of the test takes it out again.
    view->setParent(&window);
    grid->addWidget(unit, 0, 0);
    grid->addWidget(horizontal, 0, 1);
    grid->addWidget(vertical, 1, 0);
    grid->addWidget(view, 1, 1);
    view->horizontalRuler = horizontal;
    view->verticalRuler = vertical;
    view->unitLabel = unit;
    auto* canvasImage = new NvCanvasImage(NvCanvasImage::CURRENT_IMAGE, scene, view, nullptr);
    // Puts the image beneath the object, whose outline would otherwise be covered.
    canvasImage->setZValue(-110);
    canvasImage->show();
    TestObject* object = createTestObject(stack, tool, view, 1, QRect(200, 150, 300, 200), Qt::yellow);
    view->setCurrentTrack(object, false);
    window.resize(640, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    view->setWorldMatrix(QTransform::fromScale(0.5, 0.5));
    view->slotUpdateRulersUnits();
    // The scroll bars follow the new zoom through the layout.
    QTest::qWait(50);

    const QImage shot = window.grab().toImage();
    QVERIFY(shot.save(QCoreApplication::applicationDirPath() + "/NvCvEditor_view.png"));
    // The object's outline crosses the viewport at (100, 75).
    const QPoint corner = view->viewport()->mapTo(&window, QPoint(100, 75));
    bool outlined = false;
    // Looks at the 3 x 3 pixels around the corner, since rounding may put the line one pixel to
    // either side.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            outlined = outlined || QColor(shot.pixel(corner + QPoint(dx, dy))) == QColor(Qt::yellow);
    QVERIFY(outlined);
    // The rulers and the label go with the window, so the view must let go of them before that.
    view->horizontalRuler = nullptr;
    view->verticalRuler = nullptr;
    view->unitLabel = nullptr;
    view->setParent(nullptr);
}

// Supplies main() with a QApplication, which widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestNvCvEditor)
#include "tst_NvCvEditor.moc"
