/*
 * Drives the calibration tool as a user would, through its tool bar controls, its dialogs and the
 * mouse, and checks that the combo box, the kernel's calibrations and the undo stack agree. The
 * canvas and the kernel last for the whole run, while init() and cleanup() build and remove the
 * tool, its bar and its stack around each test and empty the calibrations. The dialogs block the
 * code that opens them, so a test must arrange the answer before the action that brings the dialog
 * up. The last two tests also take the tool down themselves, to see what a new one loads from the
 * settings.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>

#include <functional>

#include "ModalAnswerer.h"
#include "NvAppError.h"
#include "NvAppSettings.h"
#include "NvCalibrationCommands.h"
#include "NvCanvasImage.h"
#include "NvCvCalibObjects.h"
#include "NvCvEditor.h"
#include "NvCvManipCalibr.h"
#include "NvImage.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"
#include "QtColorPicker.h"
#include "TzGuiCalibrationDialogs.h"
#include "TzGuiCalibrationTool.h"

namespace {
// Collects what the application logs, by way of NvAppError::theLogCB.
QStringList logged;

void logToList(const QString& text)
{
    logged << text;
}

// Answers the next modal dialog of type T that comes up with `answer`.
template <typename T> void answerDialog(const std::function<void(T*)>& answer)
{
    // A modal dialog runs its own event loop inside the call that opens it, and this timer fires
    // in that loop. It looks every 5 ms until a visible dialog of type T is the active one;
    // widgets of other types fail the cast and are passed over.
    auto* timer = new QTimer();
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before answering, so one call answers one dialog even if the answer runs events
        // again. The timer is inside its own signal here, so its deletion is left to the event
        // loop.
        timer->stop();
        timer->deleteLater();
        answer(dialog);
    });
    timer->start(5);
}
} // namespace

class TestNvCvManipCalibr : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void startState();
    void newTakesTheFirstFreeName();
    void newAndUndo();
    void deleteAndUndo();
    void newStopsAtTwentyEntries();
    void selectPushesEveryTime();
    void rename();
    void renameToAnotherNameSelectsIt();
    void renameRefusesSeparators_data();
    void renameRefusesSeparators();
    void calibrationLine();
    void calibrationLineCancelledOrWithoutLength();
    void mediaZoomScalesTheSteps();
    void itemsAndTheirMenus();
    void gridAndRulerProperties();
    void colourPicker();
    void calibrationsSurviveARestart();
    void badStoredCalibrations();

private:
    void createTool();
    void destroyTool();
    QComboBox* list() const { return tool->controls()->theCbCalibrations; }
    QStringList entries() const;
    // Chooses an entry the way a user does, including the signal.
    void activate(int index);
    void drawLine(const QPoint& from, const QPoint& to);

    QToolBar* toolBar = nullptr;
    QUndoStack* stack = nullptr;
    MyQCanvas* scene = nullptr;
    NvCvEditor* view = nullptr;
    NvCvManipCalibr* tool = nullptr;
    NvTZKernelData* kernel = nullptr;
};

void TestNvCvManipCalibr::initTestCase()
{
    kernel = NvTZKernelData::getInstance();
    // The width of 1000 pixels is the base of the grid steps expected below.
    kernel->setImage(new NvImage(1000, 800, 3, nullptr));
    NvAppError::theLogCB = logToList;
    NvAppError::theLogLimit = 1;
    scene = new MyQCanvas();
    scene->setSceneRect(0, 0, 1000, 800);
    view = new NvCvEditor(scene, nullptr, "Photo editor");
    view->setFrameStyle(QFrame::NoFrame);
    view->resize(600, 500);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
}

void TestNvCvManipCalibr::cleanupTestCase()
{
    delete view;
    delete scene;
    NvAppError::theLogCB = nullptr;
}

void TestNvCvManipCalibr::init()
{
    // The tool loads its calibrations from this setting when it is created, so it must be emptied
    // first or entries of an earlier test would come back. The zoom is reset because one test
    // changes it.
    NvAppSettings::theCalibrations.clear();
    kernel->zoom = 1.0;
    createTool();
}

void TestNvCvManipCalibr::cleanup()
{
    // The tool goes before the kernel's calibrations are emptied.
    destroyTool();
    kernel->calibrations.clear();
    kernel->currentCalibration.clear();
}

void TestNvCvManipCalibr::createTool()
{
    toolBar = new QToolBar();
    stack = new QUndoStack();
    // The view outlives each tool, so it is handed the new stack every time.
    view->setUndoStack(stack);
    tool = new NvCvManipCalibr(toolBar, nullptr);
    tool->setUndoStack(stack);
    tool->setCvEditor(view);
}

void TestNvCvManipCalibr::destroyTool()
{
    delete stack;
    // The items stay with the canvas; the test's tools make new ones.
    NvCvCalibGrid* grid = tool->grid();
    NvCvCalibRuler* ruler = tool->ruler();
    NvCvCalibSight* sight = tool->sight();
    delete tool;
    delete grid;
    delete ruler;
    delete sight;
    delete toolBar;
}

QStringList TestNvCvManipCalibr::entries() const
{
    QStringList names;
    for (int i = 0; i < list()->count(); ++i)
        names << list()->itemText(i);
    return names;
}

void TestNvCvManipCalibr::activate(int index)
{
    list()->setCurrentIndex(index);
    // Setting the index from code does not emit activated(), which Qt keeps for choices by the
    // user, so it is emitted here.
    Q_EMIT list()->activated(index);
}

// Draws a calibration line with the left button. A line with a length opens the calibration dialog
// before this returns, so answerDialog() must be called first; a line without length opens none.
void TestNvCvManipCalibr::drawLine(const QPoint& from, const QPoint& to)
{
    tool->controls()->theTbDrawCalibr->setChecked(true);
    QWidget* port = view->viewport();
    QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, from);
    // Built by hand so that the move carries the left button as held down, which makes it a drag:
    // no button changes, but the left one is pressed.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), port->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(port, &move);
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, to);
}

void TestNvCvManipCalibr::startState()
{
    const TzGuiCalibrationTool* controls = tool->controls();
    QCOMPARE(entries(), QStringList{"None"});
    QVERIFY(!controls->theTbDelete->isEnabled());
    QVERIFY(!controls->theTbRename->isEnabled());
    QVERIFY(!controls->theTbDrawCalibr->isEnabled());
    QVERIFY(!controls->theChBShowGrid->isEnabled());
    QVERIFY(controls->theChBShowRuler->isEnabled() && controls->theChBShowSight->isEnabled());
    QVERIFY(!tool->grid()->isVisible() && !tool->ruler()->isVisible() && !tool->sight()->isVisible());
    QVERIFY(tool->getButton() == nullptr);
    QCOMPARE(tool->getCursor().hotSpot(), QPoint(7, 23));
    // The controls sit on the tool bar in their order.
    QStringList names;
    // The bar returns its actions in the order they were added, so the list of names also checks
    // the order of the controls.
    for (QAction* action : toolBar->actions())
        names << toolBar->widgetForAction(action)->objectName();
    QCOMPARE(names, (QStringList{"theCbCalibrations", "theTbDrawCalibr", "theTbNew", "theTbDelete", "theTbRename",
                                 "theChBShowGrid", "theChBShowRuler", "theChBShowSight", "theCpColor"}));
    QCOMPARE(controls->theChBShowRuler->text(), QString("Scale"));
}

void TestNvCvManipCalibr::newTakesTheFirstFreeName()
{
    tool->controls()->theTbNew->click();
    QCOMPARE(entries(), (QStringList{"None", "New calibration1"}));
    // Pushed directly to leave a gap in the numbers: with 1 and 3 taken, the next new calibration
    // must get 2. Entries stay in the order they were created, so 2 comes after 3.
    stack->push(new CmdCreateCalibration("New calibration3", NvCalibData()));
    tool->controls()->theTbNew->click();
    QCOMPARE(entries(), (QStringList{"None", "New calibration1", "New calibration3", "New calibration2"}));
    QCOMPARE(kernel->currentCalibration, QString("New calibration2"));
    QCOMPARE(list()->currentText(), QString("New calibration2"));
}

void TestNvCvManipCalibr::newAndUndo()
{
    const int before = stack->count();
    tool->controls()->theTbNew->click();
    QCOMPARE(stack->count(), before + 1);
    QCOMPARE(stack->text(before), QString("Create calibration"));
    QVERIFY(tool->controls()->theTbDelete->isEnabled());
    // Undo takes the calibration out of both the list and the kernel and falls back to "None";
    // redo brings it back under the same name and makes it current again.
    stack->undo();
    QCOMPARE(entries(), QStringList{"None"});
    QCOMPARE(list()->currentIndex(), 0);
    QVERIFY(kernel->calibrations.isEmpty());
    stack->redo();
    QCOMPARE(entries(), (QStringList{"None", "New calibration1"}));
    QCOMPARE(list()->currentIndex(), 1);
    QCOMPARE(kernel->currentCalibration, QString("New calibration1"));
}

void TestNvCvManipCalibr::deleteAndUndo()
{
    tool->controls()->theTbNew->click();
    tool->controls()->theTbNew->click();
    activate(1);
    // Counted after activate(), since choosing an entry pushes a command of its own.
    const int before = stack->count();
    tool->controls()->theTbDelete->click();
    QCOMPARE(stack->text(before), QString("Remove calibration"));
    QCOMPARE(entries(), (QStringList{"None", "New calibration2"}));
    QCOMPARE(list()->currentIndex(), 0);
    QVERIFY(kernel->currentCalibration.isEmpty());
    stack->undo();
    // Undo adds the entry at the end instead of at its old place, so the order is now 2, 1. The
    // restored calibration is current again.
    QCOMPARE(entries(), (QStringList{"None", "New calibration2", "New calibration1"}));
    QCOMPARE(list()->currentText(), QString("New calibration1"));
    QCOMPARE(kernel->currentCalibration, QString("New calibration1"));
}

void TestNvCvManipCalibr::newStopsAtTwentyEntries()
{
    // "None" counts as an entry: 19 new calibrations make 20, and the button goes off.
    for (int i = 0; i < 19; ++i)
        tool->controls()->theTbNew->click();
    QCOMPARE(list()->count(), 20);
    QVERIFY(!tool->controls()->theTbNew->isEnabled());
    tool->controls()->theTbDelete->click();
    QVERIFY(!tool->controls()->theTbNew->isEnabled());
    // One deletion is not enough to turn the button on again: it stays off at 19 entries and all
    // the way down to 10, and comes back at 9. Deleting selects "None", so each round has to
    // choose entry 1 before it can delete.
    while (list()->count() > 10) {
        activate(1);
        tool->controls()->theTbDelete->click();
    }
    QVERIFY(!tool->controls()->theTbNew->isEnabled());
    activate(1);
    tool->controls()->theTbDelete->click();
    QVERIFY(tool->controls()->theTbNew->isEnabled());
}

void TestNvCvManipCalibr::selectPushesEveryTime()
{
    tool->controls()->theTbNew->click();
    const int before = stack->count();
    activate(0);
    // The calibration is already current on the second of these calls, yet that one pushes a
    // command too: 0, 1, 1 makes three.
    activate(1);
    activate(1);
    QCOMPARE(stack->count(), before + 3);
    QCOMPARE(stack->text(before + 2), QString("Select calibration"));
    QCOMPARE(kernel->currentCalibration, QString("New calibration1"));
}

void TestNvCvManipCalibr::rename()
{
    tool->controls()->theTbNew->click();
    tool->controls()->theTbRename->click();
    // Renaming happens inside the combo box, which is editable only while the new name is typed.
    QVERIFY(list()->isEditable());
    list()->lineEdit()->setText("Objective 10x");
    QTest::keyClick(list()->lineEdit(), Qt::Key_Return);
    QCOMPARE(entries(), (QStringList{"None", "Objective 10x"}));
    // The list shows the new name at once, but the kernel gets it later, from the event loop, so
    // this has to wait.
    QTRY_VERIFY_WITH_TIMEOUT(kernel->calibrations.contains("Objective 10x"), 30000);
    QCOMPARE(kernel->currentCalibration, QString("Objective 10x"));
    QCOMPARE(stack->text(stack->count() - 1), QString("Rename calibration"));
    stack->undo();
    QCOMPARE(entries(), (QStringList{"None", "New calibration1"}));
}

void TestNvCvManipCalibr::renameToAnotherNameSelectsIt()
{
    tool->controls()->theTbNew->click();
    tool->controls()->theTbNew->click();
    tool->controls()->theTbRename->click();
    // Differs from an existing name only in case. Names are compared without regard to case, so
    // this selects the existing calibration, and "New calibration2" keeps its name.
    list()->lineEdit()->setText("new CALIBRATION1");
    QTest::keyClick(list()->lineEdit(), Qt::Key_Return);
    // Gives the delayed part of the rename a chance to run before the result is checked.
    QCoreApplication::processEvents();
    QCOMPARE(entries(), (QStringList{"None", "New calibration1", "New calibration2"}));
    QCOMPARE(list()->currentIndex(), 1);
    QCOMPARE(kernel->currentCalibration, QString("New calibration1"));
    QVERIFY(kernel->calibrations.contains("New calibration2"));
    QVERIFY(!list()->isEditable());
}

void TestNvCvManipCalibr::renameRefusesSeparators_data()
{
    // Stored calibrations are written as name;unit;width;number/ one after another, so either
    // character inside a name would break its record apart.
    QTest::addColumn<QString>("name");
    QTest::newRow("slash") << "a/b";
    QTest::newRow("semicolon") << "a;b";
}

void TestNvCvManipCalibr::renameRefusesSeparators()
{
    QFETCH(QString, name);
    tool->controls()->theTbNew->click();
    const int before = stack->count();
    tool->controls()->theTbRename->click();
    // Must exist before Return is pressed, because the message box blocks until it is answered.
    ModalAnswerer answerer;
    answerer.answerBox(QMessageBox::Ok);
    list()->lineEdit()->setText(name);
    QTest::keyClick(list()->lineEdit(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(answerer.seen.size(), 1, 30000);
    QCOMPARE(entries(), (QStringList{"None", "New calibration1"}));
    QCOMPARE(stack->count(), before);
    QVERIFY(kernel->calibrations.contains("New calibration1"));
}

void TestNvCvManipCalibr::calibrationLine()
{
    tool->controls()->theTbNew->click();
    tool->controls()->theChBShowGrid->setChecked(true);
    // 300 pixels on a 1000-pixel image are 3 mm: the image is 10 mm wide, 100 pixels a mm.
    answerDialog<TzGuiCalibrator>([](TzGuiCalibrator* dialog) {
        QCOMPARE(dialog->windowTitle(), QString("Set calibration"));
        // The calibration has no width yet, so the length is offered in pixels: 350 - 50 = 300.
        QCOMPARE(dialog->theLeLength->text(), QString("300"));
        dialog->theLeLength->setText("3");
        dialog->theCbUnit->setCurrentText("mm");
        dialog->thePbOk->click();
    });
    const int before = stack->count();
    drawLine(QPoint(50, 100), QPoint(350, 100));
    QCOMPARE(stack->count(), before + 1);
    QCOMPARE(stack->text(before), QString("Change calibration"));
    const NvCalibData data = kernel->calibrations.value("New calibration1");
    QCOMPARE(data.frameWidth, 10.0);
    QCOMPARE(data.unit, QString("mm"));
    QCOMPARE(tool->grid()->getStep(), 100.0);
    // The button turns itself off after one line, the mouse is released, and the drawn line leaves
    // the canvas: the three items are the grid, the ruler and the sight.
    QVERIFY(!tool->controls()->theTbDrawCalibr->isChecked());
    QVERIFY(!view->getMouseGrabber());
    QCOMPARE(scene->items().size(), 3);

    // A later line of 150 pixels is preset with its length in the unit.
    QString preset;
    answerDialog<TzGuiCalibrator>([&preset](TzGuiCalibrator* dialog) {
        preset = dialog->theLeLength->text();
        QCOMPARE(dialog->theCbUnit->currentText(), QString("mm"));
        dialog->thePbCancel->click();
    });
    // Slanted, so both directions count: 90 across and 120 down make 150 pixels, and 150 * 10 mm /
    // 1000 pixels = 1.5 mm.
    drawLine(QPoint(100, 50), QPoint(190, 170));
    QCOMPARE(preset, QString("1.5"));

    // The cancelled dialog pushed nothing, so this undoes the change made by the first line.
    // Without a width the grid has no step, which is given as 0.
    stack->undo();
    QCOMPARE(tool->grid()->getStep(), 0.0);
}

void TestNvCvManipCalibr::calibrationLineCancelledOrWithoutLength()
{
    tool->controls()->theTbNew->click();
    const int before = stack->count();
    answerDialog<TzGuiCalibrator>([](TzGuiCalibrator* dialog) { dialog->thePbCancel->click(); });
    drawLine(QPoint(50, 100), QPoint(350, 100));
    QCOMPARE(stack->count(), before);
    QVERIFY(!tool->controls()->theTbDrawCalibr->isChecked());
    // A width of 0 is how a calibration without a measure looks; cancelling leaves it that way.
    QCOMPARE(kernel->calibrations.value("New calibration1").frameWidth, 0.0);

    // A line without length is refused without a dialog.
    ModalAnswerer answerer;
    drawLine(QPoint(50, 100), QPoint(50, 100));
    QCOMPARE(stack->count(), before);
    QVERIFY(answerer.seen.isEmpty());
    QVERIFY(!tool->controls()->theTbDrawCalibr->isChecked());
    QCOMPARE(scene->items().size(), 3);
}

void TestNvCvManipCalibr::mediaZoomScalesTheSteps()
{
    tool->controls()->theTbNew->click();
    stack->push(new CmdChangeCalibration("New calibration1", NvCalibData{10.0, "mm", 0.0}));
    QCOMPARE(tool->grid()->getStep(), 100.0);
    // Setting the zoom alone does nothing to the grid; the tool works out the step again on the
    // signal. A 1000-pixel image of 10 mm has 100 pixels a mm, and at zoom 2 that becomes 200.
    kernel->zoom = 2.0;
    Q_EMIT NvTZSignalCenter::getInstance()->signalMediaLoaded();
    QCOMPARE(tool->grid()->getStep(), 200.0);
}

void TestNvCvManipCalibr::itemsAndTheirMenus()
{
    QCOMPARE(tool->getCvObjectFlags(tool->grid()), 1060);
    QCOMPARE(tool->getCvObjectFlags(tool->ruler()), 1029);
    QCOMPARE(tool->getCvObjectFlags(tool->sight()), 1028);
    QCOMPARE(tool->getCvObjectFlags(nullptr), 4);
    QCOMPARE(tool->getCustomActions().size(), 4);
    // Each action pairs a menu text with the id that actionOnCvObject() takes; id 3 sets the grid
    // size to 100, as used below.
    QCOMPARE(tool->getCustomActions().at(3), qMakePair(QString("Grid x 100"), 3));

    // The sight shows while "None" is current; the scale needs a calibration with a value.
    tool->controls()->theChBShowSight->setChecked(true);
    tool->controls()->theChBShowRuler->setChecked(true);
    QVERIFY(tool->sight()->isVisible());
    QPoint centre(500, 400);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(centre), QPointF(centre), QPointF(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // Mouse events start out accepted, so the flag is cleared to see whether the ruler takes the
    // press. Without a calibration it leaves the event alone, even in the middle of its own area.
    press.setAccepted(false);
    QPoint rulerPoint = tool->ruler()->areaPoints().boundingRect().center();
    tool->ruler()->mousePressEvent(&press, rulerPoint);
    QVERIFY(!press.isAccepted());

    // Removing an item only hides it through the base, which does nothing for the items.
    tool->removeCvObject(tool->sight());
    QVERIFY(tool->sight()->isVisible());

    tool->actionOnCvObject(tool->grid(), QPoint(), 3);
    QCOMPARE(tool->grid()->getGridSize(), 100);
    // The grid size must not follow an action meant for the ruler, nor the id 4 on the grid
    // itself.
    tool->actionOnCvObject(tool->ruler(), QPoint(), 1);
    tool->actionOnCvObject(tool->grid(), QPoint(), 4);
    QCOMPARE(tool->grid()->getGridSize(), 100);
}

void TestNvCvManipCalibr::gridAndRulerProperties()
{
    // Gives the grid a known size, which the dialog must then offer as its first entry.
    tool->actionOnCvObject(tool->grid(), QPoint(), 3);
    QString shown;
    answerDialog<TzGuiGridProperties>([&shown](TzGuiGridProperties* dialog) {
        shown = dialog->theCbGridSize->itemText(0);
        dialog->theCbGridSize->setCurrentText("5");
        dialog->thePbOk->click();
    });
    // Returns only when the dialog has closed, so what the answer stored in "shown" can be read
    // right after it.
    tool->editCvObject(tool->grid(), QPoint(10, 10));
    QCOMPARE(shown, QString("100"));
    QCOMPARE(tool->grid()->getGridSize(), 5);

    answerDialog<TzGuiGridProperties>([](TzGuiGridProperties* dialog) {
        dialog->theCbGridSize->setCurrentText("10");
        dialog->thePbCancel->click();
    });
    // Cancel drops the 10 chosen in the dialog and keeps the 5 from before.
    tool->editCvObject(tool->grid(), QPoint(10, 10));
    QCOMPARE(tool->grid()->getGridSize(), 5);

    answerDialog<TzGuiRulerProperties>([](TzGuiRulerProperties* dialog) {
        QCOMPARE(dialog->windowTitle(), QString("Ruler Properties"));
        QVERIFY(dialog->theChBMarks->isChecked());
        dialog->theChBMarks->setChecked(false);
        dialog->thePbOk->click();
    });
    tool->editCvObject(tool->ruler(), QPoint(10, 10));
    QVERIFY(!tool->ruler()->getDrawMarks());
}

void TestNvCvManipCalibr::colourPicker()
{
    QtColorPicker* picker = tool->controls()->theCpColor;
    const int before = stack->count();
    // With no current object the colour goes to the settings and the items directly, without a
    // command to undo.
    picker->setCurrentColor(QColor(Qt::green));
    QCOMPARE(NvAppSettings::theGridColor, QColor(Qt::green));
    QCOMPARE(tool->grid()->getColor(), QColor(Qt::green));
    QCOMPARE(tool->sight()->getColor(), QColor(Qt::green));
    QCOMPARE(stack->count(), before);

    // The sight as current object: the picker shows its colour, and a new colour is one step.
    view->setCurrentTrack(tool->sight(), false);
    QCOMPARE(picker->currentColor(), QColor(Qt::green));
    picker->setCurrentColor(QColor(Qt::red));
    QCOMPARE(stack->text(before), QString("Change objects color"));
    // The sight was the current object, but the ruler changes too: the items share one colour.
    QCOMPARE(tool->ruler()->getColor(), QColor(Qt::red));
    // The view outlives this test's sight, so it should not still hold it as the current object
    // when cleanup() deletes it.
    view->clearSelection();
}

void TestNvCvManipCalibr::calibrationsSurviveARestart()
{
    tool->controls()->theTbNew->click();
    stack->push(new CmdChangeCalibration("New calibration1", NvCalibData{12.5, "mm", 0.0}));
    destroyTool();
    // The kernel and the setting are both emptied, so the entry can only come back from what was
    // stored by the time the tool was gone. The settings are read before the new tool is made,
    // since it loads from them.
    kernel->calibrations.clear();
    kernel->currentCalibration.clear();
    NvAppSettings::theCalibrations.clear();
    getAppSettings()->readSettings();
    createTool();
    QCOMPARE(entries(), (QStringList{"None", "New calibration1"}));
    QCOMPARE(kernel->calibrations.value("New calibration1").frameWidth, 12.5);
    QCOMPARE(kernel->calibrations.value("New calibration1").unit, QString("mm"));
}

void TestNvCvManipCalibr::badStoredCalibrations()
{
    // The tool made by init() has to go first, because the stored text is only read when a new one
    // is created.
    destroyTool();
    // One good record, then records with an empty name, a negative width, a width that is not a
    // number and an empty unit. The loop adds 3000 good ones, from C0 with width 1 to C2999 with
    // width 3000, and the text ends in a record cut off in its unit.
    QString text = "Good;mm;10;0/;mm;5;0/Negative;mm;-3;0/NaN;mm;nan;0/NoUnit;;4;0/";
    for (int i = 0; i < 3000; ++i)
        text += QString("C%1;mm;%2;0/").arg(i).arg(i + 1);
    text += "Truncated;m";
    NvAppSettings::theCalibrations = text;
    // Emptied just before loading, so the count below covers the messages of this one load.
    logged.clear();
    createTool();
    QVERIFY(kernel->calibrations.contains("Good"));
    QVERIFY(kernel->calibrations.contains("C2999"));
    QCOMPARE(kernel->calibrations.value("NaN").frameWidth, 0.0);
    QVERIFY(!kernel->calibrations.contains(""));
    QVERIFY(!kernel->calibrations.contains("Negative"));
    QVERIFY(!kernel->calibrations.contains("NoUnit"));
    // Each calibration that was loaded has one entry, and "None" is the extra one. The list is far
    // beyond 20 entries here, yet the button for new ones stays on, unlike after creating them by
    // hand.
    QCOMPARE(list()->count(), 1 + kernel->calibrations.size());
    QCOMPARE(logged.filter("NvCvManipCalibr").size(), 3);
    // Loading them counts against no limit.
    QVERIFY(tool->controls()->theTbNew->isEnabled());
}

QTEST_MAIN(TestNvCvManipCalibr)
#include "tst_NvCvManipCalibr.moc"
