// The filter library, the filter pipe widget and the pipe panel in the main window, with the test
// filter plug-in loaded from bin/Filters as the program loads it. Runs from the build's bin folder.

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QDomDocument>
#include <QDrag>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUndoStack>

#include <algorithm>
#include <functional>

#include "NvAppError.h"
#include "NvAppSettings.h"
#include "NvFilterManipulator.h"
#include "NvImage.h"
#include "NvImageFilter.h"
#include "NvImageFilterPipe.h"
#include "NvKernelObjectData.h"
#include "NvTZKernelData.h"
#include "HostileXml.h"
#include "QtColorPicker.h"
#include "ScriptedPrompt.h"
#include "TestKitIds.h"
#include "TzGuiFilterLib.h"
#include "TzGuiFilterListView.h"
#include "TzGuiFilterPipe.h"
#include "TzGuiFilterPipeCtrl.h"
#include "TzGuiImageFilter.h"
#include "TzGuiMainWindow.h"

namespace {

// Filled through captureLog and emptied at the end of init, so a test sees only the messages of
// its own row.
QStringList logged;
void captureLog(const QString& message)
{
    logged << message;
}

// One pipe entry: the filter's type and its parameter's value at frame 0.
using PipeState = QList<QPair<int, int>>;

// Walks the pipe until getFilter returns null and copies plain numbers, so a state taken earlier
// can still be compared after filters are removed or undone. The value comes from entry 1 of the
// keyframes; -1 stands for a filter without kernel data.
PipeState pipeState()
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    PipeState state;
    for (int i = 0; const NvImageFilter* filter = kernel->filterPipe->getFilter(i); ++i) {
        const NvKernelObjectData* data = kernel->getObject(filter->rtti(), filter->dataIndex);
        state << qMakePair(filter->rtti(), data ? data->getKeyframesAt(0).at(1).getValue().toInt() : -1);
    }
    return state;
}

// Waits for the popup menu and hands it to `act` (which must close it or trigger an entry).
void onPopup(const std::function<void(QMenu*)>& act)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    // The timer polls because the menu opens only after onPopup has returned. For the same reason
    // act is captured by value.
    QObject::connect(timer, &QTimer::timeout, [timer, act]() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        // Stopped before act runs: act can start event processing of its own, and another tick
        // would then call it a second time. The timer is in the middle of its own signal here, so
        // it is deleted later and not at once.
        timer->stop();
        timer->deleteLater();
        act(menu);
    });
    timer->start();
}

// Finds an entry by its exact text, or by the title of its submenu. Null if there is none, which
// callers have to check before they activate it.
QAction* entry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text || (action->menu() && action->menu()->title() == text))
            return action;
    }
    return nullptr;
}

} // namespace

// Drives the real main window through menus, drops and clicks, and compares three things after
// each: the kernel's pipe, the pages that show it and the undo stack. The window lives for the
// whole run, so init has to empty the pipe, the stack and the preset folder before each row.
class TestFilterPipePanels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void menuEntriesFollowImageAndPages_data();
    void menuEntriesFollowImageAndPages();
    void contextMenuBuildsAndEmptiesThePipe();
    void rightClickSelectsATitleOnly();
    void libraryDropsInsertWhereThePlaceholderIs();
    void dropsThatNameNoToolAreRefused();
    void titleDragsMoveAndRemove_data();
    void titleDragsMoveAndRemove();
    void libraryDragStartsAtItsDistance_data();
    void libraryDragStartsAtItsDistance();
    void previewStyleGoesThroughTheUndoStack();
    void lampShowsTheWorkers();
    void presetSavesAndLoadsBack();
    void badPresetsLeaveThePipe_data();
    void badPresetsLeaveThePipe();
    void presetTrustsNoIndexAndSkipsUnknownTypes();
    void presetSaveRefusals();
    void screenshot();

private:
    // Opens the pipe's context menu and answers it with `path` (a top entry, then a submenu
    // entry), or only records the entries' enabled states when `path` is empty.
    QMap<QString, bool> runMenu(const QStringList& path, QPoint at = QPoint(-1, -1));
    void appendFilter(const QString& name);
    void sendDrop(const QString& text, const QPoint& at, bool expectAccepted);

    TzGuiMainWindow* window = nullptr;
    TzGuiFilterPipe* pipe = nullptr;
    TzGuiFilterPipeCtrl* panel = nullptr;
    // Stands in for the application's settings folder, so presets written by the tests are removed
    // with it.
    QTemporaryDir settings;
};

void TestFilterPipePanels::initTestCase()
{
    // Before the window is made, so that it starts without settings kept from an earlier run.
    QSettings(QSettings::UserScope, "Vantorel Software", "Vantorel").clear();
    NvAppError::theLogCB = captureLog;
    NvAppError::theLogLimit = 1;
    window = new TzGuiMainWindow(nullptr, nullptr, nullptr, Qt::Window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    panel = window->theFilterPipeCtrl;
    pipe = panel->theTBFilters;
    // Stops the run here if the test plug-in was not loaded; the other tests find their filters by
    // its names and types.
    QVERIFY(NvTZKernelData::getInstance()->getFilterManipulator(TestKitIds::LEVEL_FILTER));
    // The path is set after the window was built, so the panel has to read its preset list again
    // from the temporary folder.
    NvAppSettings::theAppSettingsPath = settings.path();
    panel->updatePresets();
}

void TestFilterPipePanels::cleanupTestCase()
{
    // The window goes first, so messages logged while it is torn down still find the callback.
    delete window;
    NvAppError::theLogCB = nullptr;
}

void TestFilterPipePanels::init()
{
    QDir(TzGuiFilterPipeCtrl::presetFolder()).removeRecursively();
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    // Takes the first filter each time together with page 0, which belongs to it because pages and
    // pipe have the same order. The loop ends only because each removal shortens the pipe.
    while (NvImageFilter* filter = kernel->filterPipe->getFilter(0))
        kernel->getFilterManipulator(filter->rtti())->removeFilter(qobject_cast<TzGuiImageFilter*>(pipe->widget(0)));
    // After the removals, so nothing from them or from the previous test is left to undo.
    window->undoStack()->clear();
    // Pages may go later than their filters, so the count is waited for and not just read.
    QTRY_COMPARE_WITH_TIMEOUT(pipe->count(), 0, 30000);
    logged.clear();
}

// The answer is set up before the event is sent, since the menu is handled while sendEvent is
// still running. A submenu entry takes two rounds: the first popup handler opens the submenu and
// leaves a second handler to pick from it. The result maps each entry's text to its enabled state,
// as it was before anything was chosen.
QMap<QString, bool> TestFilterPipePanels::runMenu(const QStringList& path, QPoint at)
{
    QMap<QString, bool> enabled;
    // enabled is filled by reference, so this works only because the menu is closed again by the
    // time sendEvent returns.
    onPopup([&, path](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            // Separators would add a key of their own and upset the count of entries that
            // menuEntriesFollowImageAndPages checks.
            if (!action->isSeparator())
                enabled[action->menu() ? action->menu()->title() : action->text()] = action->isEnabled();
        }
        if (path.isEmpty()) {
            menu->close();
            return;
        }
        QAction* top = entry(menu, path.first());
        // An entry that is missing or disabled closes the menu without effect, so the test goes on
        // and fails at its own checks instead of waiting in an open menu.
        if (!top || !top->isEnabled()) {
            menu->close();
            return;
        }
        if (!top->menu()) {
            // Goes through the keyboard, as a user would: Return triggers the active entry and
            // closes the menu with it.
            menu->setActiveAction(top);
            QTest::keyClick(menu, Qt::Key_Return);
            return;
        }
        menu->setActiveAction(top);
        QTest::keyClick(menu, Qt::Key_Right);
        // Started after the key press has opened the submenu; earlier, the first tick could find
        // the parent menu as the active popup and look for the entry there.
        onPopup([path](QMenu* submenu) {
            QAction* item = entry(submenu, path.value(1));
            if (!item) {
                submenu->close();
                return;
            }
            submenu->setActiveAction(item);
            QTest::keyClick(submenu, Qt::Key_Return);
        });
    });
    // On the current page's contents: a click on a title would make that page current first.
    QWidget* page = pipe->currentWidget();
    // A given point counts in the pipe widget's coordinates. The default (-1, -1) means the middle
    // of the current page, or of the whole widget while there are no pages.
    const QPoint inside = at.x() >= 0 ? at : page ? page->mapTo(pipe, page->rect().center()) : pipe->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, inside, pipe->mapToGlobal(inside));
    QApplication::sendEvent(pipe, &event);
    return enabled;
}

// Needs an image in the kernel: without one the entry is disabled and runMenu closes the menu with
// nothing appended.
void TestFilterPipePanels::appendFilter(const QString& name)
{
    runMenu({"Filter append", name});
}

void TestFilterPipePanels::menuEntriesFollowImageAndPages_data()
{
    QTest::addColumn<bool>("image");
    QTest::addColumn<bool>("page");
    QTest::addColumn<QList<bool>>("expected"); // append, above, below, remove current, remove all
    QTest::newRow("no image") << false << false << QList<bool>{false, false, false, false, false};
    // Inserting above or below needs a current page to refer to, so with an empty pipe only
    // appending is offered.
    QTest::newRow("image, empty pipe") << true << false << QList<bool>{true, false, false, false, false};
    QTest::newRow("image and a filter") << true << true << QList<bool>{true, true, true, true, true};
}

void TestFilterPipePanels::menuEntriesFollowImageAndPages()
{
    QFETCH(bool, image);
    QFETCH(bool, page);
    QFETCH(QList<bool>, expected);
    if (page)
        appendFilter("Test level");
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    // The image is only hidden from the menu, not deleted: the pointer is kept here and put back
    // below.
    NvImage* held = kernel->image;
    if (!image)
        kernel->image = nullptr;
    const QMap<QString, bool> enabled = runMenu({});
    // Put back before the first check. A failed QCOMPARE returns at once and would leave the later
    // tests without an image.
    kernel->image = held;
    const QStringList names{"Filter append", "Filter insert above", "Filter insert below", "Remove current filter",
                            "Remove all filters"};
    // The count catches an entry the test does not know; the loop below looks only at the expected
    // names.
    QCOMPARE(enabled.keys().size(), names.size());
    for (int i = 0; i < names.size(); ++i)
        QVERIFY2(enabled.value(names.at(i)) == expected.at(i), qPrintable(names.at(i)));
}

void TestFilterPipePanels::contextMenuBuildsAndEmptiesThePipe()
{
    QUndoStack* stack = window->undoStack();
    appendFilter("Test level");
    QCOMPARE(pipeState(), (PipeState{{TestKitIds::LEVEL_FILTER, 10}}));
    QCOMPARE(stack->undoText(), QStringLiteral("Insert filter"));
    pipe->setCurrentIndex(0);
    runMenu({"Filter insert above", "Test gain"});
    // The inserted gain filter has become the current page, so this one goes below it: gain, gain,
    // level. If level were still current, the order would be gain, level, gain.
    runMenu({"Filter insert below", "Test gain"});
    QCOMPARE(pipeState(),
             (PipeState{{TestKitIds::GAIN_FILTER, 10}, {TestKitIds::GAIN_FILTER, 10}, {TestKitIds::LEVEL_FILTER, 10}}));
    QCOMPARE(pipe->count(), 3);
    // The pages follow the pipe.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(pipe->itemText(i).contains("gain", Qt::CaseInsensitive), i < 2);

    // A parameter change, so that undo has values to restore.
    auto* level = qobject_cast<TzGuiImageFilter*>(pipe->widget(2));
    // Set through the page's own spin box, so the value takes the same way into the kernel as a
    // user's change.
    static_cast<QSpinBox*>(level->getChildGui())->setValue(44);
    const PipeState full = pipeState();
    QCOMPARE(full.at(2).second, 44);

    // Removes the first gain filter, which leaves gain and level for the next step.
    pipe->setCurrentIndex(0);
    runMenu({"Remove current filter"});
    QCOMPARE(stack->undoText(), QStringLiteral("Remove filter"));
    QCOMPARE(pipe->count(), 2);
    // Removing all has to be one undo step however many filters go, so the index may rise by only
    // 1 for the two filters left.
    const int before = stack->index();
    runMenu({"Remove all filters"});
    QCOMPARE(stack->undoText(), QStringLiteral("Remove filters"));
    QCOMPARE(stack->index(), before + 1);
    QCOMPARE(pipeState(), PipeState{});
    // The kernel's pipe is empty at once, while the pages may follow later.
    QTRY_COMPARE_WITH_TIMEOUT(pipe->count(), 0, 30000);

    // Two steps back: the first brings gain and level, the second the gain filter removed before
    // them. full also holds the 44, so the parameter must come back with its filter and not fall
    // to the default of 10.
    stack->undo();
    stack->undo();
    QCOMPARE(pipeState(), full);
    QCOMPARE(pipe->count(), 3);
    stack->redo();
    stack->redo();
    QCOMPARE(pipeState(), PipeState{});
}

void TestFilterPipePanels::rightClickSelectsATitleOnly()
{
    appendFilter("Test level");
    appendFilter("Test gain");
    // A newly appended filter becomes the current page, so the click on the first title below has
    // something to change.
    QCOMPARE(pipe->currentIndex(), 1);
    QWidget* firstTitle = pipe->createButtonList().value(0);
    runMenu({}, firstTitle->mapTo(pipe, firstTitle->rect().center()));
    QCOMPARE(pipe->currentIndex(), 0);

    // On a page's own control the right-click changes nothing there.
    auto* level = static_cast<QSpinBox*>(qobject_cast<TzGuiImageFilter*>(pipe->widget(0))->getChildGui());
    const QRect box = level->rect();
    const int steps = window->undoStack()->count();
    // The point is 3 pixels in from the box's top right corner, where spin boxes usually have
    // their step-up button. A click passed on to it would change the 10 and could add an undo
    // step.
    runMenu({}, level->mapTo(pipe, QPoint(box.right() - 3, box.top() + 3)));
    QCOMPARE(level->value(), 10);
    QCOMPARE(window->undoStack()->count(), steps);
}

// Plays a whole drop: enter, move, drop, each with the filter's name as text. Qt sends no move or
// drop to a widget that refused the enter, so a refused drop ends there. A failed check leaves
// only this function, and the calling test goes on.
void TestFilterPipePanels::sendDrop(const QString& text, const QPoint& at, bool expectAccepted)
{
    QMimeData data;
    data.setText(text);
    QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pipe, &enter);
    // Drag events start out ignored, unlike other events, so an accepted one was accepted by the
    // widget itself.
    QCOMPARE(enter.isAccepted(), expectAccepted);
    if (!expectAccepted)
        return;
    QDragMoveEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pipe, &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pipe, &drop);
    QVERIFY(drop.isAccepted());
}

void TestFilterPipePanels::libraryDropsInsertWhereThePlaceholderIs()
{
    QUndoStack* stack = window->undoStack();
    // The pipe is still empty here, so the position makes no difference.
    sendDrop("Test level", QPoint(10, 10), true);
    QCOMPARE(stack->undoText(), QStringLiteral("Insert filter"));
    // Below the last title: appended. Above the first title's middle: first.
    sendDrop("Test gain", QPoint(10, pipe->height() - 2), true);
    // Step by step the pipe is level, then level and gain, then gain, level, gain.
    sendDrop("Test gain", QPoint(10, 0), true);
    QCOMPARE(pipeState(),
             (PipeState{{TestKitIds::GAIN_FILTER, 10}, {TestKitIds::LEVEL_FILTER, 10}, {TestKitIds::GAIN_FILTER, 10}}));
    QCOMPARE(pipe->count(), 3);
    // Once the drop is done, the placeholder label must not be left behind as a page: either there
    // is no such label or it has no page index.
    QVERIFY(!pipe->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly) ||
            pipe->indexOf(pipe->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) < 0);
    // Takes back only the last drop, the gain filter at the top.
    stack->undo();
    QCOMPARE(pipeState(), (PipeState{{TestKitIds::LEVEL_FILTER, 10}, {TestKitIds::GAIN_FILTER, 10}}));
}

void TestFilterPipePanels::dropsThatNameNoToolAreRefused()
{
    sendDrop("No such filter", QPoint(10, 10), false);
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    NvImage* held = kernel->image;
    kernel->image = nullptr;
    sendDrop("Test level", QPoint(10, 10), false);
    // Reached even if the check inside sendDrop failed, since that returns only from sendDrop.
    kernel->image = held;
    QCOMPARE(pipeState(), PipeState{});
    // A refused drop must not leave an empty step on the undo stack either.
    QCOMPARE(window->undoStack()->count(), 0);
}

void TestFilterPipePanels::titleDragsMoveAndRemove_data()
{
    QTest::addColumn<int>("dragged");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QString>("undoText");
    const int level = TestKitIds::LEVEL_FILTER, gain = TestKitIds::GAIN_FILTER;
    QTest::newRow("first title to the end") << 0 << true << QList<int>{gain, level} << "Move filter";
    // Nothing moves here, so no command may be added. The text is that of the last append, which
    // is still on top of the stack.
    QTest::newRow("last title below itself") << 1 << true << QList<int>{level, gain} << "Insert filter";
    // No drop follows the drag, which takes the filter out of the pipe.
    QTest::newRow("released outside") << 0 << false << QList<int>{gain} << "Remove filter";
}

void TestFilterPipePanels::titleDragsMoveAndRemove()
{
    QFETCH(int, dragged);
    QFETCH(bool, dropped);
    QFETCH(QList<int>, types);
    QFETCH(QString, undoText);
    appendFilter("Test level");
    appendFilter("Test gain");
    const PipeState before = pipeState();
    // The titles come in page order, so the index picks the filter. value() gives null when there
    // is no such title, which the next line catches.
    QWidget* title = pipe->createButtonList().value(dragged);
    QVERIFY(title);
    const QPoint press = title->rect().center();
    QTest::mousePress(title, Qt::LeftButton, {}, press);
    // The move goes 25 pixels down with the left button held, which starts the title drag.
    // QTest::mouseMove could not state the held button.
    QMouseEvent move(QEvent::MouseMove, QPointF(press + QPoint(0, 25)),
                     QPointF(title->mapToGlobal(press + QPoint(0, 25))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(title, &move);
    // The drop lands on the widget before the title drag's outcome is applied.
    if (dropped)
        sendDrop(dragged == 0 ? "Test level" : "Test gain", QPoint(10, pipe->height() - 2), true);
    // The drag's outcome is applied once its title is back or gone: the title stays hidden until
    // then.
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            const QList<QWidget*> titles = pipe->createButtonList();
            return std::none_of(titles.cbegin(), titles.cend(), [](const QWidget* title) { return title->isHidden(); });
        }(),
        30000);
    QList<int> now;
    // Only the order of the types matters here; the values are compared after the undo.
    for (const auto& filter : pipeState())
        now << filter.first;
    QCOMPARE(now, types);
    QCOMPARE(window->undoStack()->undoText(), undoText);
    QCOMPARE(pipe->count(), types.size());
    // A page title has more text after the filter's name, so only its first two words are
    // compared.
    for (int i = 0; i < pipe->count(); ++i)
        QCOMPARE(pipe->itemText(i).section(' ', 0, 1),
                 types.at(i) == TestKitIds::LEVEL_FILTER ? "Test level" : "Test gain");
    if (undoText == "Insert filter") {
        // Nothing moved: the page and its title are back, and current.
        QCOMPARE(pipe->currentIndex(), dragged);
        QVERIFY(pipe->createButtonList().value(dragged)->isVisible());
        return;
    }
    // A move and a removal both come back with a single undo, in the old order and with the old
    // values.
    window->undoStack()->undo();
    QCOMPARE(pipeState(), before);
}

void TestFilterPipePanels::libraryDragStartsAtItsDistance_data()
{
    QTest::addColumn<int>("distance");
    QTest::addColumn<bool>("starts");
    // The distance is the sum of both directions, not the straight line: (14, 5) makes 19 and does
    // not start a drag, (15, 5) makes 20 and does, although it is only about 15.8 pixels away.
    QTest::newRow("19 pixels") << 19 << false;
    QTest::newRow("20 pixels") << 20 << true;
}

void TestFilterPipePanels::libraryDragStartsAtItsDistance()
{
    QFETCH(int, distance);
    QFETCH(bool, starts);
    TzGuiFilterListView* list = window->theFilterLib->theListView;
    // The dock has to be shown first, or the list has no proper layout to take the item's position
    // from.
    window->theImageFiltersDock->show();
    QTreeWidgetItem* level = list->findItems("Test level", Qt::MatchExactly).value(0);
    QVERIFY(level);
    list->scrollToItem(level);
    const QPoint press = list->visualItemRect(level).center();
    QWidget* viewport = list->viewport();
    bool dragged = false;
    // A drag runs its own loop; it is cancelled as soon as it shows up.
    QTimer watch;
    watch.setInterval(5);
    // The timer still ticks inside the drag's own loop, while the test itself waits in sendEvent.
    // Without the cancel that wait would not end.
    connect(&watch, &QTimer::timeout, [&]() {
        if (auto* drag = list->findChild<QDrag*>()) {
            dragged = true;
            drag->cancel();
        }
    });
    watch.start();
    QTest::mousePress(viewport, Qt::LeftButton, {}, press);
    QMouseEvent move(QEvent::MouseMove, QPointF(press + QPoint(distance - 5, 5)),
                     QPointF(viewport->mapToGlobal(press + QPoint(distance - 5, 5))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    // Where the platform has no drag loop, exec returns at once and the drag object is left.
    dragged = dragged || list->findChild<QDrag*>();
    // Gives the button back in both rows, so no later test starts with it held down.
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, press);
    watch.stop();
    QCOMPARE(dragged, starts);
    // The press alone selects the item, whether or not a drag follows.
    QCOMPARE(list->currentItem(), level);
}

void TestFilterPipePanels::previewStyleGoesThroughTheUndoStack()
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    QUndoStack* stack = window->undoStack();
    // The style and the colour are separate commands, so each can be undone alone: two changes,
    // two entries.
    QTest::mouseClick(panel->theRBPreviewOvr, Qt::LeftButton);
    QCOMPARE(stack->undoText(), QStringLiteral("Preview settings"));
    QCOMPARE(int(kernel->previewStyle), 2);
    panel->theCPOvrColor->setCurrentColor(Qt::blue);
    QCOMPARE(stack->count(), 2);
    QCOMPARE(kernel->overlayColor, QColor(Qt::blue));

    // The kernel's changes come back into the controls without another command.
    stack->undo();
    stack->undo();
    // count() includes undone commands. A control that answered the kernel's change with a new
    // command would push it here, drop the undone ones and change the count.
    QCOMPARE(stack->count(), 2);
    QVERIFY(panel->theRBPreviewOff->isChecked());
    QCOMPARE(panel->theCPOvrColor->currentColor(), QColor(Qt::red));
    // Redoes only the style; the colour stays undone.
    stack->redo();
    QVERIFY(panel->theRBPreviewOvr->isChecked());
    QVERIFY(!panel->theRBPreviewOff->isChecked());
    // init clears the stack but does not reset the preview, so the test puts the starting style
    // back itself.
    stack->undo();
}

void TestFilterPipePanels::lampShowsTheWorkers()
{
    NvImageFilterPipe* filterPipe = NvTZKernelData::getInstance()->filterPipe;
    // The pipe's signal is sent by hand, so the lamp can be checked without real work and its
    // timing. 1 turns it on, 0 off.
    Q_EMIT filterPipe->signalThreadProcessingStarted(1);
    // All three palette groups are checked, so the lamp keeps its colour when the window is
    // inactive or disabled.
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        QCOMPARE(panel->theFrLed->palette().color(QPalette::ColorGroup(group), panel->theFrLed->backgroundRole()),
                 QColor(255, 180, 0));
    Q_EMIT filterPipe->signalThreadProcessingStarted(0);
    QCOMPARE(panel->theFrLed->palette().color(panel->theFrLed->backgroundRole()),
             panel->palette().color(QPalette::Active, QPalette::Window));
}

void TestFilterPipePanels::presetSavesAndLoadsBack()
{
    QUndoStack* stack = window->undoStack();
    appendFilter("Test level");
    appendFilter("Test gain");
    // 33 and 77 differ from the default of 10, so loading has to bring back the values and not
    // only the filters.
    static_cast<QSpinBox*>(qobject_cast<TzGuiImageFilter*>(pipe->widget(0))->getChildGui())->setValue(33);
    static_cast<QSpinBox*>(qobject_cast<TzGuiImageFilter*>(pipe->widget(1))->getChildGui())->setValue(77);
    const PipeState saved = pipeState();
    QCOMPARE(saved, (PipeState{{TestKitIds::LEVEL_FILTER, 33}, {TestKitIds::GAIN_FILTER, 77}}));

    {
        ScriptedPrompt prompt;
        // The answer has no extension and the file is found below with .fset, so saving adds it.
        // The name has a non-ASCII letter that must survive both the file name and the list. init
        // removed the folder, so it has to be made again for the file to be written.
        prompt.answerFile(TzGuiFilterPipeCtrl::presetFolder() + QString::fromUtf8("/Zweistufig \xc2\xb5"));
        QTest::mouseClick(panel->thePBSave, Qt::LeftButton);
        QCOMPARE(prompt.seen, QStringList{"save:Save filter preset"});
        QCOMPARE(prompt.lastFolder, TzGuiFilterPipeCtrl::presetFolder() + "/.fset");
        QCOMPARE(prompt.lastFilter, QStringLiteral("Filter preset file (*.fset)"));
    }
    const QString name = QString::fromUtf8("Zweistufig \xc2\xb5");
    QFile file(TzGuiFilterPipeCtrl::presetFolder() + "/" + name + ".fset");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    QVERIFY(document.setContent(&file));
    QCOMPARE(document.doctype().name(), QStringLiteral("Filter_preset_doc"));
    const QDomElement filters = document.documentElement().firstChildElement("Filters");
    QCOMPARE(filters.elementsByTagName("Filter").size(), 2);
    QCOMPARE(filters.firstChildElement("Filter").attribute("Type").toInt(), TestKitIds::LEVEL_FILTER);
    QCOMPARE(filters.firstChildElement("Filter").attribute("Pos"), QStringLiteral("0"));
    // The list takes up the new preset and selects it without a call to updatePresets.
    QCOMPARE(panel->theCBPreset->currentText(), name);

    // A change shows "Current"; loading the preset brings the saved pipe back in one step.
    appendFilter("Test level");
    QCOMPARE(panel->theCBPreset->currentText(), QStringLiteral("Current"));
    const PipeState changed = pipeState();
    const int steps = stack->index();
    const int preset = panel->theCBPreset->findText(name);
    // Entry 0 is "Current", so a real preset is found above it.
    QVERIFY(preset > 0);
    panel->theCBPreset->setCurrentIndex(preset);
    // Setting the index from code does not emit activated, which Qt keeps for a user's choice, so
    // it is emitted by hand.
    Q_EMIT panel->theCBPreset->activated(preset);
    QCOMPARE(pipeState(), saved);
    QCOMPARE(pipe->count(), 2);
    // Replacing three filters by two counts as one step, so one undo is enough to get the changed
    // pipe back.
    QCOMPARE(stack->index(), steps + 1);
    QCOMPARE(stack->undoText(), QStringLiteral("Change filter set"));
    QCOMPARE(panel->theCBPreset->currentText(), name);

    stack->undo();
    QCOMPARE(pipeState(), changed);
    // The shown name follows the undo stack: after undo the pipe no longer equals the preset.
    QCOMPARE(panel->theCBPreset->currentText(), QStringLiteral("Current"));
    stack->redo();
    QCOMPARE(pipeState(), saved);

    // "Current" changes nothing.
    const int current = stack->index();
    Q_EMIT panel->theCBPreset->activated(0);
    QCOMPARE(stack->index(), current);
}

void TestFilterPipePanels::badPresetsLeaveThePipe_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("message");
    // A message reads as title, bar, text, the form in which the prompt records a message box.
    QTest::newRow("not XML") << QByteArray("<Filter_preset><Filters>") << true << "Load failed|Invalid file";
    QTest::newRow("no Filters element") << QByteArray("<!DOCTYPE Other><Other><Things/></Other>") << true
                                        << "Load failed|Invalid file";
    // The contents are empty here; the test sees the row's name and makes the file too large
    // itself.
    QTest::newRow("huge") << QByteArray() << true << "Load failed|Invalid file";
    // Nesting and attributes of one element cost the parser time with their square: refused at once.
    const QByteArray deep = "<!DOCTYPE Filter_preset_doc><Filter_preset><Filters>" +
                            QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000) +
                            "</Filters></Filter_preset>";
    QTest::newRow("100000 deep") << deep << true << "Load failed|Invalid file";
    const QString wide = QString::fromLatin1(deep);
    // The same document with two bytes per character and a little-endian byte order mark, so the
    // depth must be noticed in this encoding as well. The bytes come straight from the QString, so
    // they match the mark only on a little-endian machine.
    QTest::newRow("100000 deep in utf-16")
        << "\xff\xfe" + QByteArray(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2) << true
        << "Load failed|Invalid file";
    QTest::newRow("1000000 attributes")
        << "<!DOCTYPE Filter_preset_doc><Filter_preset><Filters" + manyAttributes(1000000) + "/></Filter_preset>"
        << true << "Load failed|Invalid file";
    // A short file that would grow in the parser: 1024 defaults on each of 5000 elements make
    // 5120000 attributes.
    QTest::newRow("1024 attribute defaults on 5000 elements")
        << attributeDefaults("Filter_preset_doc", "o", 1024) + "<Filter_preset><Filters>" +
               QByteArray("<o/>").repeated(5000) + "</Filters></Filter_preset>"
        << true << "Load failed|Invalid file";
    // Here the defaults belong to an element that does not occur, so counting attributes on the
    // elements alone would miss them.
    QTest::newRow("50000 attribute defaults for no element")
        << attributeDefaults("Filter_preset_doc", "zz", 50000) + "<Filter_preset><Filters/></Filter_preset>" << true
        << "Load failed|Invalid file";
    // The file is deleted after the list was filled, so the list still offers it. It gets a
    // message of its own, apart from a file that cannot be read as a preset.
    QTest::newRow("gone") << QByteArray() << false << "Load failed|File open error";
}

void TestFilterPipePanels::badPresetsLeaveThePipe()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, exists);
    QFETCH(QString, message);
    appendFilter("Test gain");
    const PipeState before = pipeState();
    // Counts the steps after the append, so a load that fails may add none.
    const int steps = window->undoStack()->count();
    QVERIFY(QDir().mkpath(TzGuiFilterPipeCtrl::presetFolder()));
    const QString path = TzGuiFilterPipeCtrl::presetFolder() + "/bad.fset";
    {
        // The inner block closes the file, so its contents are on disk before the panel reads it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte above the limit, the smallest size that has to be refused.
        if (QTest::currentDataTag() == QByteArray("huge"))
            QVERIFY(file.resize(TzGuiFilterPipeCtrl::MAX_PRESET_BYTES + 1));
        file.write(contents);
    }
    // Before the removal below, because the row "gone" needs an entry whose file no longer exists.
    panel->updatePresets();
    if (!exists)
        QFile::remove(path);
    const int bad = panel->theCBPreset->findText("bad");
    QVERIFY(bad > 0);
    ScriptedPrompt prompt;
    panel->theCBPreset->setCurrentIndex(bad);
    QElapsedTimer clock;
    clock.start();
    Q_EMIT panel->theCBPreset->activated(bad);
    // Milliseconds for any of them, with room for a loaded machine.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed()) + " ms"));
    // Exactly one message: a failed load does not ask again or report twice.
    QCOMPARE(prompt.seen, QStringList{message});
    QCOMPARE(pipeState(), before);
    QCOMPARE(window->undoStack()->count(), steps);
    // A preset that failed to load leaves the list, even where its file is still there.
    QCOMPARE(panel->theCBPreset->findText("bad"), -1);
    QCOMPARE(panel->theCBPreset->currentText(), QStringLiteral("Current"));
    if (!exists)
        QVERIFY(logged.join('\n').contains("File open error."));
}

void TestFilterPipePanels::presetTrustsNoIndexAndSkipsUnknownTypes()
{
    QVERIFY(QDir().mkpath(TzGuiFilterPipeCtrl::presetFolder()));
    QFile file(TzGuiFilterPipeCtrl::presetFolder() + "/odd.fset");
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Two usable filters between two that are not: type 4242 is unknown and "x" is no number. The
    // index is the largest int, so counting on from it would overflow.
    file.write(QStringLiteral("<!DOCTYPE Filter_preset_doc>\n<Filter_preset>\n <Filters>\n"
                              "  <Filter Type=\"%1\" Pos=\"7\" index=\"2147483647\"><Gain>5</Gain></Filter>\n"
                              "  <Filter Type=\"4242\" Pos=\"0\" index=\"1\"/>\n"
                              "  <Filter Type=\"x\" Pos=\"0\" index=\"1\"/>\n"
                              "  <Filter Type=\"%2\" Pos=\"0\" index=\"2147483647\"/>\n"
                              " </Filters>\n</Filter_preset>\n")
                   .arg(TestKitIds::GAIN_FILTER)
                   .arg(TestKitIds::LEVEL_FILTER)
                   .toUtf8());
    file.close();
    panel->updatePresets();
    const int odd = panel->theCBPreset->findText("odd");
    Q_EMIT panel->theCBPreset->activated(odd);
    const PipeState loaded = pipeState();
    QCOMPARE(loaded.size(), 2);
    // Gain comes first as in the file, although its Pos is 7 and that of level is 0: the order of
    // the elements decides.
    QCOMPARE(loaded.at(0).first, TestKitIds::GAIN_FILTER);
    QCOMPARE(loaded.at(1).first, TestKitIds::LEVEL_FILTER);
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    for (int i = 0; i < 2; ++i)
        QVERIFY(kernel->filterPipe->getFilter(i)->dataIndex < 1000);
    // The skipped type is named in the log, so the user can find out what is missing from the
    // loaded pipe.
    QVERIFY2(logged.join('\n').contains("4242"), qPrintable(logged.join('\n')));
    // New filters after the preset still get indices of their own.
    appendFilter("Test gain");
    QCOMPARE(pipeState().size(), 3);
}

void TestFilterPipePanels::presetSaveRefusals()
{
    const QString folder = TzGuiFilterPipeCtrl::presetFolder();
    {
        ScriptedPrompt prompt;
        // A second dot is refused although the name ends in .fset, and so is the extension in
        // capitals. Retry opens the file dialog again, Cancel gives up, which makes two dialogs
        // and two messages.
        prompt.answerFile(folder + "/a.b.fset");
        prompt.answerBox(QMessageBox::Retry);
        prompt.answerFile(folder + "/upper.FSET");
        prompt.answerBox(QMessageBox::Cancel);
        QTest::mouseClick(panel->thePBSave, Qt::LeftButton);
        const QString refusal = "Save failed|Unknown file extension. Cannot save preset file.";
        QCOMPARE(prompt.seen, (QStringList{"save:Save filter preset", refusal, "save:Save filter preset", refusal}));
    }
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{});
    {
        // The target cannot be written: the user hears of it and nothing is left behind.
        ScriptedPrompt prompt;
        // Saving does not create folders that the user's path lacks. The two entries seen are the
        // dialog and the message.
        prompt.answerFile(folder + "/no/such/folder/x.fset");
        QTest::mouseClick(panel->thePBSave, Qt::LeftButton);
        QCOMPARE(prompt.seen.size(), 2);
        QVERIFY2(prompt.seen.at(1).startsWith("Save failed|Cannot save preset file."), qPrintable(prompt.seen.at(1)));
    }
    {
        ScriptedPrompt prompt;
        prompt.answerFile(folder + "/kept");
        QTest::mouseClick(panel->thePBSave, Qt::LeftButton);
        // The trailing dot also leads to kept.fset, so the file from the first save is found and
        // the question appears. No returns to the dialog, and the empty name answers it as
        // cancelled.
        prompt.answerFile(folder + "/kept.");
        prompt.answerBox(QMessageBox::No);
        prompt.answerFile(QString());
        QTest::mouseClick(panel->thePBSave, Qt::LeftButton);
        // Leaves out the first entry, the dialog of the first save, which went through without a
        // question.
        QCOMPARE(prompt.seen.mid(1),
                 (QStringList{"save:Save filter preset", "Save|File exists. Overwrite?", "save:Save filter preset"}));
    }
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"kept.fset"});
}

void TestFilterPipePanels::screenshot()
{
    // Runs only on request. It replaces the kernel's image, which does not disturb the other tests
    // because Qt Test runs the slots in the order of their declaration and this is the last.
    const QString target = qEnvironmentVariable("CORVANTA_SCREENSHOT");
    if (target.isEmpty())
        QSKIP("set CORVANTA_SCREENSHOT to a PNG path to keep a picture of the window");
    // A picture with a spread of colours, loaded through Load Image, so the histogram has curves.
    QImage picture(320, 240, QImage::Format_RGB888);
    // A fixed seed, so the picture is the same in each run.
    QRandomGenerator random(5);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const int a = random.bounded(256), b = random.bounded(256), c = random.bounded(128);
            // Averages of two random values gather around the middle, which gives the histogram a
            // hill instead of a flat line. Nothing leaves 0 to 255: green is at most (199 + 127) /
            // 2 + 30 = 193.
            picture.setPixelColor(x, y, QColor((a + b) / 2, (x * 200 / 320 + c) / 2 + 30, (b + c) / 2));
        }
    const QString path = settings.filePath("gradient.png");
    QVERIFY(picture.save(path));
    {
        ScriptedPrompt prompt;
        prompt.answerFile(path);
        window->theLoadPhotoAction->trigger();
    }
    appendFilter("Test level");
    appendFilter("Test gain");
    window->resize(1200, 800);
    // Lets the event loop run for a while, so the filters and the new window size can show before
    // the picture is taken.
    QTest::qWait(200);
    QVERIFY(window->grab().save(target));
}

QTEST_MAIN(TestFilterPipePanels)
#include "tst_FilterPipePanels.moc"
