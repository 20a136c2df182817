/*
 * Drives the pointer tool of the photo editor with synthetic mouse, key and context-menu events
 * and checks the selection, the objects' geometry and the undo history they leave. One canvas,
 * undo stack and kernel are built once and shared by the tests, so init() and cleanup() must bring
 * flags, recorded calls, objects and history back to a known state around each one. Test tools
 * create the objects, the pointer tool stays current and acts on them, and a PopupMenuAnswerer
 * records the menus that open and picks the entries queued in it.
 */
#include <QApplication>
#include <QContextMenuEvent>
#include <QScopeGuard>
#include <QTest>
#include <QToolBar>
#include <QUndoStack>

#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvCvManipPointer.h"
#include "NvFilterCommands.h"
#include "NvImage.h"
#include "NvTZKernelData.h"
#include "PopupMenuAnswerer.h"
#include "TestCanvasTool.h"

namespace {
// Two ordinary types let a selection span two tools. Objects of TYPE_PATH are the ones band
// selection must pass over.
const int TYPE_A = 1180;
const int TYPE_B = 1181;
const int TYPE_PATH = 1200;
// The format decides whether the object menu offers the Animations submenu: it does with
// MOVIE_FORMAT and does not with STILL_FORMAT.
const int MOVIE_FORMAT = 60;
const int STILL_FORMAT = 1;
} // namespace

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data is not a
// test itself but fills the rows for the slot of the same name.
class TestNvCvManipPointer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void toolButtonAndSwitchKey();
    void clicksStepThroughStackedObjects();
    void shiftClicksInASelection();
    void otherButtons();
    void bandSelection();
    void bandSelectsNodesOfTheOneSelectedObject();
    void dragIsOneUndoStep();
    void dragWithNothingToStoreLeavesNoStep_data();
    void dragWithNothingToStoreLeavesNoStep();
    void dragOfASelectionSkipsLockedObjects();
    void menuEntriesFollowTheFlags_data();
    void menuEntriesFollowTheFlags();
    void menuMacros_data();
    void menuMacros();
    void setColorCancelledChangesNothing();
    void animationEntries();
    void displayValueTogglesOff();
    void lockEntry();
    void singleObjectEntries();
    void emptySpotMenu_data();
    void emptySpotMenu();
    void doubleClickOpensProperties();
    void deleteKeyRemovesTheSelection();

private:
    // Mouse points are viewport positions. The tests use them as scene positions too, which holds
    // because initTestCase() gives the frameless view and the scene the same size.
    void click(const QPoint& point, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               Qt::MouseButton button = Qt::LeftButton);
    void drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              Qt::MouseButton button = Qt::LeftButton);
    void contextMenu(const QPoint& point);
    void select(const QList<NvCvObject*>& objects);

    QToolBar* toolBar = nullptr;
    QUndoStack* stack = nullptr;
    MyQCanvas* scene = nullptr;
    NvCvEditor* view = nullptr;
    // The tool under test. It shares the stack and the view with the three test tools below, so
    // its commands reach their objects.
    NvCvManipPointer* pointer = nullptr;
    TestCanvasTool* toolA = nullptr;
    TestCanvasTool* toolB = nullptr;
    TestCanvasTool* pathTool = nullptr;
    // Obtained through getInstance() and so not deleted in cleanupTestCase().
    NvTZKernelData* kernel = nullptr;
};

void TestNvCvManipPointer::initTestCase()
{
    kernel = NvTZKernelData::getInstance();
    kernel->setImage(new NvImage(400, 300, 3, nullptr));
    toolBar = new QToolBar();
    stack = new QUndoStack();
    scene = new MyQCanvas();
    scene->setSceneRect(0, 0, 400, 300);
    view = new NvCvEditor(scene, nullptr, "Photo editor");
    // A frame would take pixels from the viewport, which would then be smaller than the 400 by 300
    // scene and could shift the points the tests click on.
    view->setFrameStyle(QFrame::NoFrame);
    view->setUndoStack(stack);
    view->resize(400, 300);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));

    pointer = new NvCvManipPointer(toolBar, nullptr);
    pointer->setUndoStack(stack);
    pointer->setCvEditor(view);
    toolA = new TestCanvasTool(TYPE_A, TestCanvasTool::kAllMenuFlags);
    toolB = new TestCanvasTool(TYPE_B, TestCanvasTool::kAllMenuFlags);
    pathTool = new TestCanvasTool(TYPE_PATH, TestCanvasTool::kAllMenuFlags);
    // The test tools need the same stack and view as the pointer; otherwise creating an object
    // would not show up in the history and the canvas that the tests inspect.
    for (TestCanvasTool* tool : {toolA, toolB, pathTool}) {
        QVERIFY(tool->isValid());
        tool->setUndoStack(stack);
        tool->setCvEditor(view);
    }
    pointer->makeCurrent();
    // The change of tool is polled for up to 30 seconds instead of being checked once, so the
    // tests start only when mouse events really go to the pointer.
    QTRY_COMPARE_WITH_TIMEOUT(view->getCurrentTool(), pointer, 30000);
}

void TestNvCvManipPointer::cleanupTestCase()
{
    // The stack goes first, so its commands are destroyed while the view and scene still exist.
    // The view goes before the scene it displays.
    delete stack;
    delete pointer;
    delete view;
    delete scene;
    delete toolBar;
}

// Still format is the default, so a test that needs the Animations submenu must set MOVIE_FORMAT
// itself. The keyframe clipboard is static and outlives a test: a keyframe left in it would enable
// Paste in the next one.
void TestNvCvManipPointer::init()
{
    kernel->mediaInfo.formatCode = STILL_FORMAT;
    for (TestCanvasTool* tool : {toolA, toolB, pathTool}) {
        tool->flags = TestCanvasTool::kAllMenuFlags;
        tool->edited.clear();
        tool->actions.clear();
    }
    NvCvManipulator::theClipboardKeyframes.clear();
}

// The selection is dropped before the objects go, so the view does not keep pointers to removed
// ones, and the history is cleared so that no command refers to them later.
void TestNvCvManipPointer::cleanup()
{
    view->clearSelection();
    stack->clear();
    for (TestCanvasTool* tool : {toolA, toolB, pathTool}) {
        // Only indexes 0 to 9 are removed from each tool, so a test must not create an object with
        // a higher index. Most of these calls find no object at their index, which the slot has to
        // tolerate.
        for (int index = 0; index < 10; ++index)
            tool->slotObjectRemovedInKernel(tool->getTypeId(), index);
    }
    kernel->clearObjects(false);
}

void TestNvCvManipPointer::click(const QPoint& point, Qt::KeyboardModifiers modifiers, Qt::MouseButton button)
{
    QTest::mousePress(view->viewport(), button, modifiers, point);
    QTest::mouseRelease(view->viewport(), button, modifiers, point);
}

// Sends a press, two moves and a release. The path is split at its midpoint so that tests see a
// drag made of several moves, which must still add up to the full distance and to a single undo
// step.
void TestNvCvManipPointer::drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers modifiers,
                                Qt::MouseButton button)
{
    QWidget* port = view->viewport();
    QTest::mousePress(port, button, modifiers, from);
    const QPoint middle = (from + to) / 2;
    for (const QPoint& point : {middle, to}) {
        // Built by hand because QTest::mouseMove() takes neither buttons nor modifiers. For a move
        // the changed button is NoButton, and the held button goes into the following argument.
        QMouseEvent move(QEvent::MouseMove, QPointF(point), port->mapToGlobal(QPointF(point)), Qt::NoButton, button,
                         modifiers);
        QApplication::sendEvent(port, &move);
    }
    QTest::mouseRelease(port, button, modifiers, to);
}

// The event is sent, not posted, so the menu has been opened and answered when this returns and
// the caller can check the result at once. The PopupMenuAnswerer must therefore exist before the
// call.
void TestNvCvManipPointer::contextMenu(const QPoint& point)
{
    QWidget* port = view->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, port->mapToGlobal(point));
    QApplication::sendEvent(port, &event);
}

// The list must not be empty, since first() is called on it. The first object starts a new
// selection and is then passed again with true, which has to leave it selected; if that call
// toggled, select({a}) would end with nothing.
void TestNvCvManipPointer::select(const QList<NvCvObject*>& objects)
{
    view->clearSelection();
    view->setCurrentTrack(objects.first(), false);
    for (NvCvObject* object : objects)
        view->setCurrentTrack(object, true);
}

void TestNvCvManipPointer::toolButtonAndSwitchKey()
{
    QToolButton* button = pointer->getButton();
    QCOMPARE(button->toolTip(), QString("Object manipulation tool"));
    QCOMPARE(button->whatsThis(), QString("Object manipulation tool"));
    QVERIFY(!button->icon().isNull());
    QCOMPARE(pointer->getSwitchModifier(), int(Qt::Key_Control));
    // The hot spot serves as the mark of this tool's cursor. Finding the same point on the
    // viewport shows that the editor took the cursor over when the tool became current.
    QCOMPARE(pointer->getCursor().hotSpot(), QPoint(11, 8));
    QVERIFY(!pointer->getCursor().pixmap().isNull());
    QCOMPARE(view->viewport()->cursor().hotSpot(), QPoint(11, 8));
}

void TestNvCvManipPointer::clicksStepThroughStackedObjects()
{
    // The squares share the area from 80 to 109 on both axes, so a click at (95, 95) hits both.
    // The object created later lies on top and is expected first; each further click at the same
    // point moves on to the other and wraps round.
    NvCvObject* below = toolA->createObject(0, QRect(50, 50, 60, 60));
    NvCvObject* above = toolB->createObject(0, QRect(80, 80, 60, 60));
    const QPoint overlap(95, 95);
    const QList<NvCvObject*> expected{above, below, above, below};
    for (NvCvObject* object : expected) {
        click(overlap);
        QCOMPARE(view->getCurrentObject(), object);
        QCOMPARE(view->getSelection(), QList<NvCvObject*>{object});
    }
    // A locked object takes no press: the one below it is all there is.
    above->setLocked(true);
    click(overlap);
    click(overlap);
    QCOMPARE(view->getCurrentObject(), below);
}

void TestNvCvManipPointer::shiftClicksInASelection()
{
    NvCvObject* a = toolA->createObject(0, QRect(10, 10, 40, 40));
    NvCvObject* b = toolA->createObject(1, QRect(100, 10, 40, 40));
    NvCvObject* c = toolA->createObject(2, QRect(200, 10, 40, 40));
    click(QPoint(20, 20));
    click(QPoint(110, 20), Qt::ShiftModifier);
    click(QPoint(210, 20), Qt::ShiftModifier);
    QCOMPARE(view->getSelection().size(), 3);
    QCOMPARE(view->getCurrentObject(), c);

    // Without Shift a selected object becomes current and the selection stays.
    click(QPoint(20, 20));
    QCOMPARE(view->getCurrentObject(), a);
    QCOMPARE(view->getSelection().size(), 3);

    // With Shift it leaves the selection.
    click(QPoint(110, 20), Qt::ShiftModifier);
    // The lists are compared in order: taking b out leaves a and c in the order they were clicked.
    QCOMPARE(view->getSelection(), (QList<NvCvObject*>{a, c}));
    QVERIFY(!b->isSelected());

    // A plain click on an unselected object makes it the only one.
    click(QPoint(110, 20));
    QCOMPARE(view->getSelection(), QList<NvCvObject*>{b});
}

void TestNvCvManipPointer::otherButtons()
{
    NvCvObject* a = toolA->createObject(0, QRect(10, 10, 40, 40));
    NvCvObject* b = toolA->createObject(1, QRect(100, 100, 40, 40));
    select({a});
    // A right-button press does nothing.
    drag(QPoint(5, 5), QPoint(200, 200), Qt::NoModifier, Qt::RightButton);
    QCOMPARE(view->getSelection(), QList<NvCvObject*>{a});
    QCOMPARE(a->pos(), QPointF(0, 0));
    // The middle button draws a band, also when it starts over an object.
    drag(QPoint(30, 30), QPoint(150, 150), Qt::NoModifier, Qt::MiddleButton);
    QCOMPARE(view->getSelection(), QList<NvCvObject*>{b});
    QCOMPARE(static_cast<TestCanvasObject*>(a)->rect, QRect(10, 10, 40, 40));
    // The band rectangles are gone.
    QCOMPARE(scene->items().size(), 2);
}

void TestNvCvManipPointer::bandSelection()
{
    NvCvObject* a = toolA->createObject(0, QRect(10, 10, 40, 40));
    NvCvObject* b = toolB->createObject(0, QRect(100, 10, 40, 40));
    NvCvObject* c = toolA->createObject(1, QRect(200, 10, 40, 40));
    NvCvObject* path = pathTool->createObject(0, QRect(20, 100, 40, 40));

    // Whole objects only; animation paths never.
    drag(QPoint(5, 5), QPoint(170, 160));
    QCOMPARE(view->getSelection(), (QList<NvCvObject*>{b, a}));
    QVERIFY(!path->isSelected());
    QCOMPARE(view->getCurrentObject(), nullptr);

    // With Shift the band adds to the selection: it encloses only c, which makes three.
    drag(QPoint(190, 5), QPoint(260, 60), Qt::ShiftModifier);
    QCOMPARE(view->getSelection().size(), 3);
    QVERIFY(c->isSelected());

    // Shift and Alt together take the enclosed objects out. The band holds only a, so b and c
    // remain.
    drag(QPoint(5, 5), QPoint(60, 60), Qt::ShiftModifier | Qt::AltModifier);
    QCOMPARE(view->getSelection(), (QList<NvCvObject*>{b, c}));

    // A band that encloses an object only partly selects nothing and clears the selection.
    drag(QPoint(90, 5), QPoint(120, 30));
    QVERIFY(view->getSelection().isEmpty());
    // The band rectangles are gone.
    QCOMPARE(scene->items().size(), 4);
}

void TestNvCvManipPointer::bandSelectsNodesOfTheOneSelectedObject()
{
    // The press must land outside the rectangle, which starts at 100, or it would drag the object.
    // The band from 90 to 110 then takes in the top left corner, node 0, without enclosing the
    // whole object.
    auto* a = toolA->createObject(0, QRect(100, 100, 40, 40));
    select({a});
    // A band from outside the object over its corner: the object selects that node and stays
    // selected.
    drag(QPoint(90, 90), QPoint(110, 110));
    QCOMPARE(a->nodes, QList<int>{0});
    QCOMPARE(view->getSelection(), QList<NvCvObject*>{a});
    QCOMPARE(view->getCurrentObject(), a);
    // A band over no node clears the selection.
    drag(QPoint(200, 200), QPoint(220, 220));
    QVERIFY(a->nodes.isEmpty());
    QVERIFY(view->getSelection().isEmpty());
}

void TestNvCvManipPointer::dragIsOneUndoStep()
{
    auto* a = toolA->createObject(0, QRect(50, 50, 40, 40));
    const int before = stack->count();
    // The object moves by (75, 68) minus (60, 60), which is (15, 8), and so goes from (50, 50) to
    // (65, 58). Both moves of the drag end up in one command.
    drag(QPoint(60, 60), QPoint(75, 68));
    QCOMPARE(a->rect, QRect(65, 58, 40, 40));
    QCOMPARE(stack->count(), before + 1);
    QCOMPARE(stack->text(before), QString("Change objects"));
    // The pointer's own cursor must be back on the viewport once the drag is over.
    QCOMPARE(view->viewport()->cursor().hotSpot(), QPoint(11, 8));
    stack->undo();
    QCOMPARE(a->rect, QRect(50, 50, 40, 40));
    stack->redo();
    QCOMPARE(a->rect, QRect(65, 58, 40, 40));

    // A click without a move changes nothing.
    click(QPoint(70, 70));
    QCOMPARE(stack->count(), before + 1);
}

void TestNvCvManipPointer::dragWithNothingToStoreLeavesNoStep_data()
{
    QTest::addColumn<bool>("insideMacro");
    QTest::newRow("on its own") << false;
    // As while a tracking run holds its macro open and the user drags on the canvas.
    QTest::newRow("inside an open macro") << true;
}

// An item its tool keeps out of the document moves without a command; the history is left as it
// was, and the step before the drag still undoes.
void TestNvCvManipPointer::dragWithNothingToStoreLeavesNoStep()
{
    QFETCH(bool, insideMacro);
    // Creating this object puts a command on the stack. It is the step before the drag that has to
    // remain undoable.
    toolA->createObject(0, QRect(50, 50, 40, 40));
    // Constructed directly instead of through createObject(), so the kernel holds no object for it
    // and a drag has nothing to store.
    auto* loose = new TestCanvasObject(toolA, TYPE_A, view, QRect(200, 50, 40, 40));
    // The test owns this item, and cleanup() does not delete it. The guard also runs when a failed
    // check returns early, and it clears the selection first so the view is not left with a
    // dangling pointer.
    const auto forget = qScopeGuard([this, loose]() {
        view->clearSelection();
        delete loose;
    });
    const int before = stack->count();
    if (insideMacro)
        stack->beginMacro(QStringLiteral("Outer"));
    drag(QPoint(210, 60), QPoint(225, 68));
    QCOMPARE(loose->rect, QRect(215, 58, 40, 40));
    if (insideMacro)
        stack->endMacro();
    // An outer macro counts as one step even when empty, so one is expected with it and none
    // without. Index equal to count means no undone command was left behind as something to redo.
    QCOMPARE(stack->count(), before + (insideMacro ? 1 : 0));
    QCOMPARE(stack->index(), stack->count());

    // QUndoStack reports canUndo() as false while a macro is open. If the drag left one unclosed,
    // this loop would not run, object 0 would stay in the kernel and the check below would fail.
    while (stack->canUndo())
        stack->undo();
    QVERIFY(!kernel->getObject(TYPE_A, 0));
}

void TestNvCvManipPointer::dragOfASelectionSkipsLockedObjects()
{
    auto* a = toolA->createObject(0, QRect(10, 10, 40, 40));
    auto* b = toolA->createObject(1, QRect(100, 10, 40, 40));
    auto* c = toolB->createObject(0, QRect(200, 10, 40, 40));
    select({a, b, c});
    b->setLocked(true);
    const int before = stack->count();
    // The drag covers (10, 30): a goes from (10, 10) to (20, 40) and c from (200, 10) to (210,
    // 40), while the locked b stays. Objects of two tools still share one undo step.
    drag(QPoint(20, 20), QPoint(30, 50));
    QCOMPARE(a->rect.topLeft(), QPoint(20, 40));
    QCOMPARE(b->rect.topLeft(), QPoint(100, 10));
    QCOMPARE(c->rect.topLeft(), QPoint(210, 40));
    QCOMPARE(stack->count(), before + 1);
    QCOMPARE(stack->text(before), QString("Change objects"));
    stack->undo();
    QCOMPARE(a->rect.topLeft(), QPoint(10, 10));
    QCOMPARE(c->rect.topLeft(), QPoint(200, 10));

    // A locked current object alone does not move either: it takes no press, so the drag
    // draws a band.
    select({b});
    drag(QPoint(110, 20), QPoint(130, 40));
    QCOMPARE(b->rect.topLeft(), QPoint(100, 10));
}

// In the expected text a bar separates entries, brackets hold a submenu, a trailing minus marks a
// disabled entry and a trailing star a checked one. flagsB matters only in rows where both objects
// are selected.
void TestNvCvManipPointer::menuEntriesFollowTheFlags_data()
{
    QTest::addColumn<int>("flagsA");
    QTest::addColumn<int>("flagsB");
    QTest::addColumn<bool>("both");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("entries");

    const int all = TestCanvasTool::kAllMenuFlags;
    QTest::newRow("one object, every flag, movie")
        << all << all << false << MOVIE_FORMAT
        << "Set color|Display value[Area|Width]|Animations[On|Clear-|Hide-|Copy-|Paste-]|Lock|Hide|Show all|"
           "Properties|Delete|Action one|Action two";
    QTest::newRow("still image: no animations")
        << all << all << false << STILL_FORMAT
        << "Set color|Display value[Area|Width]|Lock|Hide|Show all|Properties|Delete|Action one|Action two";
    QTest::newRow("two objects: no single-object entries")
        << all << all << true << MOVIE_FORMAT
        << "Set color|Animations[On|Clear-|Hide-|Copy-|Paste-]|Lock|Hide|Show all|Delete";
    // The menu for several objects uses the flags their tools have in common. Here only FLAG_HIDE
    // is shared, so Set color, which only B has, and Delete, which only A has, both drop out.
    QTest::newRow("two tools: only the bits both carry")
        << int(NvCvManipulator::FLAG_DELETE | NvCvManipulator::FLAG_HIDE)
        << int(NvCvManipulator::FLAG_SET_COLOR | NvCvManipulator::FLAG_HIDE) << true << MOVIE_FORMAT
        << "Lock|Hide|Show all";
    QTest::newRow("base flags") << 157 << 157 << false << MOVIE_FORMAT
                                << "Set color|Animations[On|Clear-|Hide-|Copy-|Paste-]|Lock|Hide|Show all|"
                                   "Properties|Delete";
}

void TestNvCvManipPointer::menuEntriesFollowTheFlags()
{
    QFETCH(int, flagsA);
    QFETCH(int, flagsB);
    QFETCH(bool, both);
    QFETCH(int, format);
    QFETCH(QString, entries);
    toolA->flags = flagsA;
    toolB->flags = flagsB;
    kernel->mediaInfo.formatCode = format;
    NvCvObject* a = toolA->createObject(0, QRect(10, 10, 40, 40));
    NvCvObject* b = toolB->createObject(0, QRect(100, 10, 40, 40));
    // Without this call nothing is selected, and the right click itself has to select a. With it,
    // the click falls on an object already selected and must keep both.
    if (both)
        select({b, a});
    PopupMenuAnswerer answerer;
    const int before = stack->count();
    contextMenu(QPoint(20, 20));
    // Comparing the whole list also proves that exactly one menu opened. No answer is queued, so
    // it is dismissed.
    QCOMPARE(answerer.seen, QStringList{entries});
    // Dismissing the menu does nothing.
    QCOMPARE(stack->count(), before);
    QCOMPARE(view->getCurrentObject(), a);
    QCOMPARE(view->getSelection().size(), both ? 2 : 1);
}

void TestNvCvManipPointer::menuMacros_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("macro");
    QTest::newRow("set color") << "Set color"
                               << "Change objects color";
    QTest::newRow("hide") << "Hide"
                          << "Hide objects";
    QTest::newRow("delete") << "Delete"
                            << "Delete objects";
    // A slash in an answer leads into a submenu.
    QTest::newRow("animations on") << "Animations/On"
                                   << "Switch objects animations";
}

void TestNvCvManipPointer::menuMacros()
{
    QFETCH(QString, entry);
    QFETCH(QString, macro);
    kernel->mediaInfo.formatCode = MOVIE_FORMAT;
    auto* a = toolA->createObject(0, QRect(10, 10, 40, 40));
    auto* b = toolB->createObject(0, QRect(100, 10, 40, 40));
    select({a, b});
    PopupMenuAnswerer answerer;
    answerer.answer(entry);
    // Set color opens a second menu with the colors, and this answer is for that one. The other
    // entries open no second menu and leave it unused.
    answerer.answer("Red");
    const int before = stack->count();
    contextMenu(QPoint(110, 20));
    QCOMPARE(stack->count(), before + 1);
    QCOMPARE(stack->text(before), macro);
    if (entry == "Set color") {
        QCOMPARE(a->getColor(), QColor(Qt::red));
        QCOMPARE(b->getColor(), QColor(Qt::red));
    } else if (entry == "Hide") {
        QVERIFY(!a->isVisible() && !b->isVisible());
    } else if (entry == "Delete") {
        QVERIFY(!toolA->getCvObject(0) && !toolB->getCvObject(0));
        QVERIFY(view->getSelection().isEmpty());
    } else {
        QVERIFY(toolA->isObjectAnimated(a) && toolB->isObjectAnimated(b));
    }
    // The whole entry goes back in one step.
    stack->undo();
    // After a deletion a and b may no longer exist, so the pointers must not be read even though
    // the undo has run.
    if (entry == "Delete")
        return;
    QCOMPARE(a->getColor(), QColor(Qt::black));
    QVERIFY(a->isVisible() && b->isVisible());
    QVERIFY(!toolA->isObjectAnimated(a) && !toolB->isObjectAnimated(b));
}

void TestNvCvManipPointer::setColorCancelledChangesNothing()
{
    auto* a = toolA->createObject(0, QRect(10, 10, 40, 40));
    PopupMenuAnswerer answerer;
    answerer.answer("Set color");
    const int before = stack->count();
    contextMenu(QPoint(20, 20));
    // Two menus were seen, the object menu and the color menu. Only the first had an answer, so
    // the second was dismissed, and that must not leave even an empty macro on the stack.
    QCOMPARE(answerer.seen.size(), 2);
    QCOMPARE(stack->count(), before);
    QCOMPARE(a->getColor(), QColor(Qt::black));
}

void TestNvCvManipPointer::animationEntries()
{
    kernel->mediaInfo.formatCode = MOVIE_FORMAT;
    auto* a = toolA->createObject(0, QRect(10, 10, 40, 40));
    auto* b = toolA->createObject(1, QRect(100, 10, 40, 40));
    select({a, b});
    // Animates object 0 only, which gives the mixed state: On is unchecked, and Clear and Hide
    // stay disabled until every selected object is animated.
    stack->push(new CmdSwitchAnimation(TYPE_A, 0, true));

    // One of two animated: "On" switches the other on.
    PopupMenuAnswerer answerer;
    answerer.answer("Animations/On");
    contextMenu(QPoint(20, 20));
    QVERIFY(answerer.seen.last().contains("Animations[On|Clear-|Hide-|Copy-|Paste-]"));
    QVERIFY(toolA->isObjectAnimated(a) && toolA->isObjectAnimated(b));

    // All animated, paths shown: "Hide" hides the paths.
    answerer.answer("Animations/Hide");
    contextMenu(QPoint(20, 20));
    // Recorded as the menu opened, before Hide was chosen, so Hide is still unchecked here. Copy
    // and Paste are disabled because two objects are selected.
    QVERIFY(answerer.seen.last().contains("Animations[On*|Clear|Hide|Copy-|Paste-]"));
    QCOMPARE(stack->text(stack->count() - 1), QString("Show/hide objects animations"));
    QVERIFY(!toolA->isObjectAnimationVisible(a) && !toolA->isObjectAnimationVisible(b));

    answerer.answer("Animations/Clear");
    contextMenu(QPoint(20, 20));
    QCOMPARE(stack->text(stack->count() - 1), QString("Reset objects animations"));

    // All on: "On" switches every one off.
    answerer.answer("Animations/On");
    contextMenu(QPoint(20, 20));
    QVERIFY(!toolA->isObjectAnimated(a) && !toolA->isObjectAnimated(b));

    // Copy and paste work on the one clicked object.
    select({a});
    // The step before switched a off, so it is animated again; Copy needs an animated object.
    // Paste needs a keyframe in the clipboard, which the next line puts there.
    stack->push(new CmdSwitchAnimation(TYPE_A, 0, true));
    NvCvManipulator::theClipboardKeyframes.append(NvParamKeyframe(3, QPoint(1, 1)));
    answerer.answer(QString());
    contextMenu(QPoint(20, 20));
    // Hide is checked because the path of a was hidden earlier in this test, and neither the reset
    // nor switching the animation off and on shows it again.
    QVERIFY(answerer.seen.last().contains("Animations[On*|Clear|Hide*|Copy|Paste]"));
}

void TestNvCvManipPointer::displayValueTogglesOff()
{
    auto* a = toolA->createObject(0, QRect(10, 10, 40, 40));
    PopupMenuAnswerer answerer;
    answerer.answer("Display value/Width");
    contextMenu(QPoint(20, 20));
    QCOMPARE(toolA->getValueNameToDisplay(a), QString("Width"));
    // The checked name chosen again switches the display off.
    answerer.answer("Display value/Width");
    contextMenu(QPoint(20, 20));
    // The menu text is taken before the second choice acts, so it still shows the star that the
    // first choice left on Width.
    QVERIFY(answerer.seen.last().contains("Display value[Area|Width*]"));
    QCOMPARE(toolA->getValueNameToDisplay(a), QString());
}

void TestNvCvManipPointer::lockEntry()
{
    auto* a = toolA->createObject(0, QRect(10, 10, 40, 40));
    auto* b = toolB->createObject(0, QRect(100, 10, 40, 40));
    select({a, b});
    // One locked object in the selection is enough to make the entry checked, so choosing it
    // unlocks. It does not invert each object, which would have locked a.
    b->setLocked(true);
    PopupMenuAnswerer answerer;
    // One locked: "Lock" is checked and unlocks them all.
    answerer.answer("Lock");
    contextMenu(QPoint(20, 20));
    QVERIFY(answerer.seen.last().contains("Lock*"));
    QVERIFY(!a->isLocked() && !b->isLocked());
    // None locked: it locks them all, outside the undo history.
    const int before = stack->count();
    answerer.answer("Lock");
    contextMenu(QPoint(20, 20));
    QVERIFY(a->isLocked() && b->isLocked());
    QCOMPARE(stack->count(), before);
    // A locked object still opens its menu.
    answerer.answer(QString());
    contextMenu(QPoint(110, 20));
    QCOMPARE(answerer.seen.size(), 3);
}

void TestNvCvManipPointer::singleObjectEntries()
{
    auto* a = toolA->createObject(0, QRect(10, 10, 40, 40));
    PopupMenuAnswerer answerer;
    answerer.answer("Properties");
    contextMenu(QPoint(20, 20));
    QCOMPARE(toolA->edited, QList<NvCvObject*>{a});
    answerer.answer("Action two");
    contextMenu(QPoint(20, 20));
    // The tool receives the position of the chosen action counted from zero, so Action two arrives
    // as 1.
    QCOMPARE(toolA->actions, (QList<QPair<NvCvObject*, int>>{{a, 1}}));
    stack->push(new CmdShowObject(TYPE_A, 0, false));
    QVERIFY(!a->isVisible());
    // A hidden object takes no probe: the empty-spot menu comes up.
    answerer.answer("Show all");
    contextMenu(QPoint(20, 20));
    QCOMPARE(answerer.seen.last(), QString("Hide all|Show all|Delete all"));
    QVERIFY(a->isVisible());
}

void TestNvCvManipPointer::emptySpotMenu_data()
{
    // The visible column is the number of objects still shown afterwards. One of the two is hidden
    // beforehand, so a dismissed menu leaves 1, while -1 means the objects no longer exist.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("macro");
    QTest::addColumn<int>("visible");
    QTest::newRow("hide all") << "Hide all"
                              << "Hide all items" << 0;
    QTest::newRow("show all") << "Show all"
                              << "Show all items" << 2;
    QTest::newRow("delete all") << "Delete all"
                                << "Delete all items" << -1;
    QTest::newRow("dismissed") << QString() << QString() << 1;
}

void TestNvCvManipPointer::emptySpotMenu()
{
    QFETCH(QString, entry);
    QFETCH(QString, macro);
    QFETCH(int, visible);
    toolA->createObject(0, QRect(10, 10, 40, 40));
    toolB->createObject(0, QRect(100, 10, 40, 40));
    stack->push(new CmdShowObject(TYPE_B, 0, false));
    PopupMenuAnswerer answerer;
    answerer.answer(entry);
    // Taken after the hide command above, so the difference counts only what the menu pushed.
    const int before = stack->count();
    contextMenu(QPoint(300, 200));
    QCOMPARE(answerer.seen, QStringList{"Hide all|Show all|Delete all"});
    QCOMPARE(stack->count(), before + (macro.isEmpty() ? 0 : 1));
    if (!macro.isEmpty())
        QCOMPARE(stack->text(before), macro);
    if (visible < 0) {
        QVERIFY(!toolA->getCvObject(0) && !toolB->getCvObject(0));
        // The line below would dereference the null results of getCvObject().
        return;
    }
    QCOMPARE(int(toolA->getCvObject(0)->isVisible()) + int(toolB->getCvObject(0)->isVisible()), visible);
}

void TestNvCvManipPointer::doubleClickOpensProperties()
{
    auto* a = toolA->createObject(0, QRect(10, 10, 40, 40));
    // Without a current object a double click does nothing.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QVERIFY(toolA->edited.isEmpty());
    select({a});
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QCOMPARE(toolA->edited, QList<NvCvObject*>{a});
}

void TestNvCvManipPointer::deleteKeyRemovesTheSelection()
{
    auto* a = toolA->createObject(0, QRect(10, 10, 40, 40));
    auto* b = toolB->createObject(0, QRect(100, 10, 40, 40));
    select({a, b});
    const int before = stack->count();
    // Only the release is sent, and it goes to the view rather than its viewport: the deletion is
    // tied to letting the key go. It covers the objects of both tools and uses the same step name
    // as the Delete menu entry.
    QTest::keyRelease(view, Qt::Key_Delete);
    QVERIFY(!toolA->getCvObject(0) && !toolB->getCvObject(0));
    QCOMPARE(stack->text(before), QString("Delete objects"));
}

// QTEST_MAIN supplies the application object the widgets need. The moc output is included after it
// because a Q_OBJECT class defined in a source file has no header through which it could be built.
QTEST_MAIN(TestNvCvManipPointer)
#include "tst_NvCvManipPointer.moc"
