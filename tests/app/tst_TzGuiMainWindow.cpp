/*
 * Drives a real main window through Qt Test and checks its menus, actions, bars, docks, central
 * grid, dialogs and stored settings. Most cases share the window that initTestCase builds, along
 * with the kernel singleton and the static application settings, so a case that changes shared
 * state puts it back or leaves it for a later one. Qt Test runs the slots in their declaration
 * order, and the last three rely on it: closing the window stores a geometry and dock layout, a
 * new window then restores them, and the closed window is used once more. Triggering an action
 * that opens a modal dialog blocks the case, so a polling timer is armed beforehand to answer it
 * from inside the dialog's event loop.
 */
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSplashScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QUndoView>

#include <functional>

#include "NvAppSettings.h"
#include "NvCvEditor.h"
#include "NvCvManipView.h"
#include "NvCvManipulator.h"
#include "NvFilterCommands.h"
#include "NvImage.h"
#include "NvKernelObjectDataDescr.h"
#include "NvMediaInfo.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"
#include "TzGuiAbout.h"
#include "TzGuiDeviceControler.h"
#include "TzGuiHelp.h"
#include "TzGuiMainWindow.h"

namespace {

// Answers the next modal box or dialog once it is up: `answer` gets the widget.
void answerModal(const std::function<void(QWidget*)>& answer)
{
    // The timer has no parent and ends only by answering a modal widget. Arm it directly before
    // the call that opens the dialog; if none comes up, it goes on polling and answers the next
    // modal widget of a later case.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer]() {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopping first keeps a second timeout from answering again if the answer runs an
            // event loop of its own. deleteLater, not delete, because this lambda is running from
            // the timer's own signal.
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start();
}

// An undoable change, which makes the document unsaved as every kernel command does.
class ChangeCommand : public QUndoCommand
{
public:
    ChangeCommand() : QUndoCommand(QStringLiteral("Change")) {}
    // QUndoStack::push calls redo at once, so pushing the command is enough to clear the flag.
    // Neither undo nor clearing the stack sets it again; cases that need a saved document do that
    // by hand.
    void redo() override { NvTZKernelData::getInstance()->saved = false; }
    void undo() override {}
};

// Flattens one menu level into strings that can be compared with a list: "-" for a separator, the
// title for a submenu, the text for a plain action. Submenus are not entered.
QStringList entries(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-")
                  : action->menu()      ? action->menu()->title()
                                        : action->text());
    return texts;
}

} // namespace

// Qt Test calls initTestCase before the other slots and cleanupTestCase after them. A slot named
// like another with _data appended fills the table for it, and the test slot then runs once per
// row.
class TestTzGuiMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void menus_data();
    void menus();
    void actions_data();
    void actions();
    void toolBars();
    void maskToolIsBuiltIn();
    void docks_data();
    void docks();
    void cameraPanelInItsDock();
    void centralGrid();
    void startDocument();
    void builtInToolsAndZoomButtons();
    void historyStaysOnTheStack();
    void helpWindowKeepsItsGeometry();
    void manualPath_data();
    void manualPath();
    void aboutDialog();
    void printing();
    void visibleGeometry_data();
    void visibleGeometry();
    void splashAnnouncesTheStages();
    void closeAsksBeforeDroppingAnUnsavedImage();
    void nextStartRestoresGeometryAndDocks();
    void resetButtonEndsTheCurrentView();

private:
    // Owned by this class from initTestCase to cleanupTestCase. Closing the window only hides it,
    // so the pointer stays usable in the cases that follow the close.
    TzGuiMainWindow* window = nullptr;
};

void TestTzGuiMainWindow::initTestCase()
{
    // Stored settings from an earlier run would change the start geometry, docks and help window
    // that later cases compare with fixed values, so they go before the window is built.
    QSettings(QSettings::UserScope, "Vantorel Software", "Vantorel").clear();
    window = new TzGuiMainWindow(nullptr, nullptr, nullptr, Qt::Window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The pointer is the current tool at start (later cases make other tools current).
    NvCvEditor* view = window->cvEditor();
    // The current tool may not be set yet when the window is exposed, so this polls while events
    // are processed, for at most 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(view->getCurrentTool(), 30000);
    QCOMPARE(view->getCurrentTool()->objectName(), QString("NvCvManipPointer"));
}

void TestTzGuiMainWindow::cleanupTestCase()
{
    // If initTestCase stopped before creating the window, the pointer is still null and the delete
    // does nothing.
    delete window;
}

void TestTzGuiMainWindow::menus_data()
{
    // The column names and types must match the QFETCH lines of the test slot; a mismatch shows up
    // only at run time.
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("File") << "theFileMenu"
                          << "File"
                          << QStringList{"Load Image", "Save Image", "Export Image", "Print Image", "-", "Exit"};
    QTest::newRow("Edit") << "theEditMenu"
                          << "Edit" << QStringList{"Undo", "Redo", "History"};
    QTest::newRow("View") << "theViewMenu"
                          << "View" << QStringList{"Windows", "Show All", "Hide All", "-", "Delete All"};
    // An empty list is a real expectation here: the menu must exist and hold no entries.
    QTest::newRow("Tools") << "theToolMenu"
                           << "Tools" << QStringList{};
    QTest::newRow("Help") << "theHelpMenu"
                          << "Help" << QStringList{"Help", "What's This?", "-", "Help About"};
}

void TestTzGuiMainWindow::menus()
{
    QFETCH(QString, objectName);
    QFETCH(QString, title);
    QFETCH(QStringList, items);
    auto* menu = window->findChild<QMenu*>(objectName);
    QVERIFY(menu);
    QCOMPARE(menu->title(), title);
    QCOMPARE(entries(menu), items);
    // findChild also finds a menu that hangs somewhere else below the window, so its presence in
    // the menu bar is checked separately.
    QVERIFY(window->menuBar()->actions().contains(menu->menuAction()));

    // The menu bar holds the five menus in this order.
    QStringList titles;
    for (const QAction* action : window->menuBar()->actions())
        titles << action->text();
    QCOMPARE(titles, (QStringList{"File", "Edit", "View", "Tools", "Help"}));
}

void TestTzGuiMainWindow::actions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<bool>("hasIcon");
    QTest::newRow("load") << "theLoadPhotoAction"
                          << "Load Image" << QKeySequence() << true;
    QTest::newRow("save") << "theSavePhotoAction"
                          << "Save Image" << QKeySequence() << true;
    QTest::newRow("print") << "thePrintAction"
                           << "Print Image" << QKeySequence() << true;
    QTest::newRow("undo") << "theUndoAction"
                          << "Undo" << QKeySequence("Ctrl+Z") << true;
    QTest::newRow("redo") << "theRedoAction"
                          << "Redo" << QKeySequence("Ctrl+R") << true;
    QTest::newRow("export") << "theExportPhotoAction"
                            << "Export Image" << QKeySequence() << false;
    QTest::newRow("exit") << "theFileExitAction"
                          << "Exit" << QKeySequence() << false;
    QTest::newRow("help") << "theHelpHelpAction"
                          << "Help" << QKeySequence("F1") << false;
    QTest::newRow("about") << "theHelpAboutAction"
                           << "Help About" << QKeySequence() << false;
    QTest::newRow("history") << "theHistoryAction"
                             << "History" << QKeySequence() << true;
    QTest::newRow("show all") << "theShowAllAction"
                              << "Show All" << QKeySequence() << false;
    QTest::newRow("hide all") << "theHideAllAction"
                              << "Hide All" << QKeySequence() << false;
    QTest::newRow("delete all") << "theDeleteAllAction"
                                << "Delete All" << QKeySequence() << false;
}

void TestTzGuiMainWindow::actions()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QKeySequence, shortcut);
    QFETCH(bool, hasIcon);
    QAction* found = nullptr;
    // Actions are identified by their dynamic property "name", not by objectName. The search goes
    // through all descendants, so the parent check below is what requires the action to belong
    // directly to the window.
    for (QAction* action : window->findChildren<QAction*>())
        if (action->property("name").toByteArray() == name.toLatin1())
            found = action;
    QVERIFY(found);
    QCOMPARE(found->parent(), window);
    QCOMPARE(found->text(), text);
    QCOMPARE(found->shortcut(), shortcut);
    QCOMPARE(!found->icon().isNull(), hasIcon);
}

void TestTzGuiMainWindow::toolBars()
{
    QStringList titles;
    for (QToolBar* bar : window->findChildren<QToolBar*>()) {
        titles << bar->windowTitle();
        QCOMPARE(window->toolBarArea(bar), Qt::TopToolBarArea);
        QCOMPARE(bar->allowedAreas(), Qt::AllToolBarAreas);
    }
    // findChildren returns the bars in the order of the object tree, which says nothing about
    // their place on screen. Sorting makes the comparison independent of it, while an additional
    // or missing bar still fails.
    titles.sort();
    QCOMPARE(titles, (QStringList{"Annotation tools", "Calibration tools", "File tools"}));

    QCOMPARE(window->theFileToolBar->objectName(), QString("theToolBar"));
    // Comparing the whole action list checks content and order together, and a separator or an
    // additional action would fail too.
    QCOMPARE(window->theFileToolBar->actions(),
             (QList<QAction*>{window->theLoadPhotoAction, window->theSavePhotoAction, window->thePrintAction,
                              window->theUndoAction, window->theRedoAction}));
    QCOMPARE(window->theAnnotationToolBar->objectName(), QString("Annotation tools"));
    QCOMPARE(window->theCalibrationToolBar->objectName(), QString("Calibration tools"));
    QCOMPARE(window->iconSize(), QSize(32, 32));
}

void TestTzGuiMainWindow::maskToolIsBuiltIn()
{
    // Manipulators are looked up in the kernel by number. The window is the parent of this one, so
    // it is deleted with the window.
    NvCvManipulator* tool = NvTZKernelData::getInstance()->getCvManipulator(1201);
    QVERIFY(tool);
    QCOMPARE(tool->parent(), window);
    QVERIFY(tool->getButton());
    QCOMPARE(tool->getButton()->parentWidget(), window->theAnnotationToolBar);
    QCOMPARE(tool->getButton()->toolTip(), QString("Mask tool"));
    // The click makes the mask tool current and nothing here switches back, which is why the start
    // tool is checked in initTestCase.
    tool->getButton()->click();
    QCOMPARE(window->cvEditor()->getCurrentTool(), tool);

    // The mask buttons drive the kernel's mask flags through the tool.
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    // Each toggle is clicked twice in this block, so the flags end where they began: invertMasks
    // goes false, true, false and showMasks true, false, true. While masks are hidden the tool's
    // own button is disabled, and showing them enables it again.
    window->theTbMaskInv->click();
    QVERIFY(kernel->invertMasks);
    window->theTbMaskOn->click();
    QVERIFY(!kernel->showMasks);
    QVERIFY(!tool->getButton()->isEnabled());
    window->theTbMaskOn->click();
    window->theTbMaskInv->click();
    QVERIFY(kernel->showMasks);
    QVERIFY(!kernel->invertMasks);
    QVERIFY(tool->getButton()->isEnabled());

    // The animation-path tool has no button; the canvas view offers it keys.
    NvCvManipulator* paths = kernel->getCvManipulator(1200);
    QVERIFY(paths);
    QCOMPARE(paths->parent(), window);
    QVERIFY(!paths->getButton());
    // Without a button, the editor's tool list is where this tool can be seen to be registered.
    QVERIFY(window->cvEditor()->getTools().contains(paths));
}

void TestTzGuiMainWindow::docks_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("area");
    QTest::addColumn<bool>("floating");
    // A floating dock still has a dock area assigned, so the camera row expects both the left area
    // and floating. The area is stored as int to match the column type, and the test casts the
    // window's answer likewise.
    QTest::newRow("camera") << "Camera Control" << int(Qt::LeftDockWidgetArea) << true;
    QTest::newRow("processing") << "Image processing" << int(Qt::RightDockWidgetArea) << false;
    QTest::newRow("histogram") << "Histogram" << int(Qt::RightDockWidgetArea) << false;
    QTest::newRow("filters") << "Image filters" << int(Qt::RightDockWidgetArea) << false;
}

void TestTzGuiMainWindow::docks()
{
    QFETCH(QString, title);
    QFETCH(int, area);
    QFETCH(bool, floating);
    auto* dock = window->findChild<QDockWidget*>(title);
    QVERIFY(dock);
    QCOMPARE(dock->windowTitle(), title);
    QCOMPARE(int(window->dockWidgetArea(dock)), area);
    QCOMPARE(dock->isFloating(), floating);
    QVERIFY(dock->isVisible());
    QCOMPARE(dock->allowedAreas(), Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
}

void TestTzGuiMainWindow::cameraPanelInItsDock()
{
    auto* panel = window->findChild<TzGuiDeviceControler*>("theControler");
    QVERIFY(panel);
    QCOMPARE(window->theCameraDock->widget(), panel);
    // The panel does not own a status bar or progress bar of its own; it holds pointers to the
    // window's, so both report in the same place.
    QCOMPARE(panel->theMainStatusBar, window->statusBar());
    QCOMPARE(panel->theProgressBar, window->theProgressBar);
    QCOMPARE(panel->theCbDevices->itemText(0), QString("No device"));
}

void TestTzGuiMainWindow::centralGrid()
{
    QGridLayout* grid = window->gridLayout;
    NvCvEditor* view = window->cvEditor();
    QCOMPARE(view->objectName(), QString("Photo editor"));
    QCOMPARE(grid->indexOf(view), grid->indexOf(window->theMainWindowWidget->findChild<NvCvEditor*>()));

    // Every cell holds at most one item, and row 3 is free for the movie panel but for the button
    // column, which spans rows 2 and 3.
    QSet<QPair<int, int>> taken;
    for (int i = 0; i < grid->count(); ++i) {
        int row, column, rowSpan, columnSpan;
        // An item covers every cell of its span, not just its origin. The button column starts at
        // row 2, column 3 with a row span of 2, so it takes (2, 3) and (3, 3).
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        for (int r = row; r < row + rowSpan; ++r)
            for (int c = column; c < column + columnSpan; ++c) {
                QVERIFY2(!taken.contains({r, c}), qPrintable(QString("cell %1, %2 taken twice").arg(r).arg(c)));
                // Only columns 1 and 2 of row 3 are forbidden, those below the vertical ruler and
                // the editor. Cell (3, 3) of the button column passes because its column is
                // greater than 2.
                QVERIFY2(r != 3 || c < 1 || c > 2, "row 3 must stay free");
                taken.insert({r, c});
            }
    }
    int row, column, rowSpan, columnSpan;
    grid->getItemPosition(grid->indexOf(view), &row, &column, &rowSpan, &columnSpan);
    // The points are written as (column, row), so x runs across the grid. The horizontal ruler
    // sits one row above the editor in the same column, the vertical ruler one column to its left
    // in the same row.
    QCOMPARE(QPoint(column, row), QPoint(2, 2));
    grid->getItemPosition(grid->indexOf(window->theRulHoriz), &row, &column, &rowSpan, &columnSpan);
    QCOMPARE(QPoint(column, row), QPoint(2, 1));
    grid->getItemPosition(grid->indexOf(window->theRulVert), &row, &column, &rowSpan, &columnSpan);
    QCOMPARE(QPoint(column, row), QPoint(1, 2));
    grid->getItemPosition(grid->indexOf(window->thePBLayout), &row, &column, &rowSpan, &columnSpan);
    // Read as column 3, row 2, one column wide and two rows high.
    QCOMPARE(QRect(column, row, columnSpan, rowSpan), QRect(3, 2, 1, 2));

    QVERIFY(window->theTbMaskOn->isChecked());
    QVERIFY(!window->theTbMaskInv->isChecked());

    // The zoom tool's zoomIn shrinks the image: the "-" button is its zoom-in button.
    QToolButton *zoomIn, *zoomOut, *zoomFit, *zoomOne;
    view->getZoomButtons(&zoomIn, &zoomOut, &zoomFit, &zoomOne);
    QCOMPARE(zoomIn, window->theTbGrow);
    QCOMPARE(zoomOut, window->theTbShrink);
    QCOMPARE(zoomFit, window->theTbFit);
    QCOMPARE(zoomOne, window->theTb11);
}

void TestTzGuiMainWindow::startDocument()
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    QCOMPARE(window->windowTitle(), QString("Vantorel"));
    QCOMPARE(kernel->image->width, 640);
    QCOMPARE(kernel->image->height, 480);
    QCOMPARE(kernel->image->channels, 3);
    // The first, a middle and the last row stand for the whole image. Rows start `step` bytes
    // apart, which may be more than 640 * 3 = 1920, so only the 1920 pixel bytes are compared and
    // not any padding.
    for (int y : {0, 239, 479}) {
        const uchar* row = kernel->image->data + y * kernel->image->step;
        QVERIFY(std::all_of(row, row + 640 * 3, [](uchar v) { return v == 0; }));
    }
    QCOMPARE(kernel->mediaInfo.name, QString("Empty"));
    // The start document counts as saved and has no history. The cases before this one have
    // already clicked the mask buttons, so those clicks must neither push a command nor mark the
    // document unsaved.
    QVERIFY(kernel->saved);
    QCOMPARE(window->undoStack()->count(), 0);
    QVERIFY(window->theSavePhotoAction->isEnabled());
    QVERIFY(window->theExportPhotoAction->isEnabled());
    QVERIFY(window->thePrintAction->isEnabled());
    // The default QTransform is the identity: scale 1 and no shift.
    QCOMPARE(window->cvEditor()->worldMatrix(), QTransform());
}

void TestTzGuiMainWindow::builtInToolsAndZoomButtons()
{
    NvCvEditor* view = window->cvEditor();
    QStringList tips;
    for (QToolButton* button : window->theAnnotationToolBar->findChildren<QToolButton*>("manipulator button"))
        tips << button->toolTip();
    QVERIFY(tips.contains("Object manipulation tool"));
    QVERIFY(tips.contains("Zoom tool"));
    QVERIFY(window->theCalibrationToolBar->findChild<QComboBox*>("theCbCalibrations"));

    // The "+" button enlarges, the "-" button shrinks, "1:1" returns to scale 1.
    view->setWorldMatrix(QTransform());
    // The member names run against the effect on screen: theTbShrink doubles the scale and
    // theTbGrow halves it. From 1.0 one click gives 2.0, and two clicks on the other button give
    // 1.0 and then 0.5.
    window->theTbShrink->click();
    QCOMPARE(view->worldMatrix().m11(), 2.0);
    window->theTbGrow->click();
    window->theTbGrow->click();
    QCOMPARE(view->worldMatrix().m11(), 0.5);
    window->theTb11->click();
    QCOMPARE(view->worldMatrix().m11(), 1.0);
    window->theTbFit->click();
    // One pixel of tolerance allows for rounding when the scaled contents are turned into whole
    // pixels.
    QVERIFY(view->contentsWidth() <= view->viewport()->width() + 1);
    // The editor is shared, so the scale left by the fit button must not leak into later cases.
    view->setWorldMatrix(QTransform());
}

void TestTzGuiMainWindow::historyStaysOnTheStack()
{
    window->theHistoryAction->trigger();
    // window() climbs from the undo view to the top-level dialog around it. The pointer is kept to
    // show that the second trigger brings back this dialog instead of building another.
    auto* dialog = window->findChild<QUndoView*>()->window();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QString("Command history"));
    dialog->hide();
    window->theHistoryAction->trigger();
    QCOMPARE(window->findChildren<QUndoView*>().size(), 1);
    QVERIFY(dialog->isVisible());

    window->undoStack()->push(new ChangeCommand);
    QVERIFY(window->theUndoAction->isEnabled());
    auto* purge = dialog->findChild<QPushButton*>();
    QCOMPARE(purge->text(), QString("Purge"));
    QTest::mouseClick(purge, Qt::LeftButton);
    // Purging empties the stack instead of undoing it, so nothing is left to undo or redo and both
    // actions are disabled.
    QCOMPARE(window->undoStack()->count(), 0);
    QVERIFY(!window->theUndoAction->isEnabled());
    QVERIFY(!window->theRedoAction->isEnabled());

    // The view keeps following the stack after a purge.
    auto* view = window->findChild<QUndoView*>();
    QCOMPARE(view->stack(), window->undoStack());
    window->undoStack()->push(new ChangeCommand);
    QCOMPARE(view->model()->rowCount(), 2); // the clean state and the new command
    window->undoStack()->clear();
    // The pushed commands cleared the flag and emptying the stack does not set it, so the document
    // is marked saved by hand for the cases that follow.
    NvTZKernelData::getInstance()->saved = true;
    dialog->hide();
}

void TestTzGuiMainWindow::helpWindowKeepsItsGeometry()
{
    window->activateWindow();
    // Shortcuts are delivered only to the active window, so F1 would have no effect before the
    // activation has arrived.
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_F1);
    auto* help = window->findChild<TzGuiHelp*>();
    QVERIFY(help);
    QVERIFY(help->isVisible());
    // These are the default values, which hold because the stored settings were cleared before the
    // window was built.
    QCOMPARE(help->geometry(), QRect(30, 30, 500, 700));
    QCOMPARE(help->windowTitle(), QString("Vantorel help"));

    help->setGeometry(60, 70, 400, 500);
    help->close();
    // The deletion follows the close through the event loop, so the window may still be found
    // right after close(). Only once it is gone is a later findChild sure to return the new one.
    QTRY_VERIFY_WITH_TIMEOUT(!window->findChild<TzGuiHelp*>(), 30000); // it deletes itself
    QCOMPARE(QRect(NvAppSettings::theHelpX, NvAppSettings::theHelpY, NvAppSettings::theHelpWidth,
                   NvAppSettings::theHelpHeight),
             QRect(60, 70, 400, 500));

    // A second help window is built here, and it must take its geometry from the static settings
    // that the first one filled on closing.
    window->theHelpHelpAction->trigger();
    help = window->findChild<TzGuiHelp*>();
    QVERIFY(help);
    QCOMPARE(help->geometry(), QRect(60, 70, 400, 500));
    help->close();
    QTRY_VERIFY_WITH_TIMEOUT(!window->findChild<TzGuiHelp*>(), 30000);
}

void TestTzGuiMainWindow::manualPath_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("path");
    // The manual lies in a doc folder beside the program, with the language in its file name.
    // English in any of the listed spellings becomes "en", so "EN" and "en_GB" share a file, while
    // other codes are used unchanged.
    QTest::newRow("en") << "/opt/v/Corvanta"
                        << "en"
                        << "/opt/v/doc/Vantorel_manual_en.pdf";
    QTest::newRow("EN") << "/opt/v/Corvanta"
                        << "EN"
                        << "/opt/v/doc/Vantorel_manual_en.pdf";
    QTest::newRow("en_GB") << "/opt/v/Corvanta"
                           << "en_GB"
                           << "/opt/v/doc/Vantorel_manual_en.pdf";
    QTest::newRow("de") << "/opt/v/Corvanta"
                        << "de"
                        << "/opt/v/doc/Vantorel_manual_de.pdf";
    QTest::newRow("DE keeps its case") << "/opt/v/Corvanta"
                                       << "DE"
                                       << "/opt/v/doc/Vantorel_manual_DE.pdf";
    QTest::newRow("relative start") << "bin/Corvanta"
                                    << "de"
                                    << "bin/doc/Vantorel_manual_de.pdf";
    // A program path without a folder part yields ".", so the result stays relative to the current
    // folder.
    QTest::newRow("started from its folder") << "Corvanta"
                                             << "en"
                                             << "./doc/Vantorel_manual_en.pdf";
}

void TestTzGuiMainWindow::manualPath()
{
    QFETCH(QString, program);
    QFETCH(QString, language);
    QFETCH(QString, path);
    // manualPath is static and works on strings alone: the files need not exist and no help window
    // is needed.
    QCOMPARE(TzGuiHelp::manualPath(program, language), path);
}

void TestTzGuiMainWindow::aboutDialog()
{
    // The second round shows that the dialog can be opened again after being rejected, and the
    // count after the loop that both rounds used one instance.
    for (int round = 0; round < 2; ++round) {
        QWidget* shown = nullptr;
        answerModal([&shown](QWidget* modal) {
            shown = modal;
            static_cast<QDialog*>(modal)->reject();
        });
        // trigger() returns only after the dialog has been closed, so the local variable captured
        // by reference is still alive when the timer fills it.
        window->theHelpAboutAction->trigger();
        auto* about = qobject_cast<TzGuiAbout*>(shown);
        QVERIFY(about);
        QCOMPARE(about->objectName(), QString("About dialog"));
        QCOMPARE(about->theTlProgramName->text(), QString("Vantorel 2.0.1"));
        QCOMPARE(about->theTlCompanyName->text(), QString("Vantorel Software"));
        QVERIFY(!about->thePlPixmap->pixmap().isNull());
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        QCOMPARE(about->minimumSize(), about->maximumSize());
    }
    QCOMPARE(window->findChildren<TzGuiAbout*>().size(), 1);
}

void TestTzGuiMainWindow::printing()
{
    // With the print file written, Qt's print dialog comes up; cancelling it is no failure.
    QTemporaryDir folder;
    const QString settingsFolder = NvAppSettings::theAppSettingsPath;
    // The print file goes to the settings folder, so pointing that at a temporary folder keeps the
    // user's files untouched. The folder is removed when the object goes out of scope, and the old
    // path is put back at the end.
    NvAppSettings::theAppSettingsPath = folder.path();
    QStringList shown;
    auto record = [&shown](QWidget* modal) {
        shown << modal->metaObject()->className();
        static_cast<QDialog*>(modal)->reject();
    };
    answerModal(record);
    window->thePrintAction->trigger();
    // Exactly one entry also proves that cancelling brought up no error box through this recorder.
    QCOMPARE(shown, QStringList{"QPrintDialog"});
    QVERIFY(QFile::exists(folder.path() + "/PrintTmp.bmp"));

    // A print file that cannot be written gives the error box.
    NvAppSettings::theAppSettingsPath = folder.path() + "/missing";
    QString error;
    answerModal([&error](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        error = box->windowTitle() + "|" + box->text();
        box->button(QMessageBox::Ok)->click();
    });
    window->thePrintAction->trigger();
    QCOMPARE(error, QString("Error|Cannot initialize Photo printing wizard.\nMake sure that WIA Automation module "
                            "(wiaaut.dll) is present."));
    NvAppSettings::theAppSettingsPath = settingsFolder;
}

void TestTzGuiMainWindow::visibleGeometry_data()
{
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<bool>("kept");
    QTest::newRow("defaults") << QRect(350, 64, 675, 606) << true;
    // The rectangle starts at x = 1700 on a screen 1920 wide, so 220 of its 675 pixels remain
    // visible, which is enough to keep it.
    QTest::newRow("partly off the right edge") << QRect(1700, 100, 675, 606) << true;
    QTest::newRow("off screen") << QRect(5000, 5000, 675, 606) << false;
    // The right edge lies at about -3000 + 675 = -2325, far left of the screen, so no part could
    // be seen and the fallback is used.
    QTest::newRow("negative far away") << QRect(-3000, -200, 675, 606) << false;
    QTest::newRow("no size (wrong types read as 0)") << QRect(0, 0, 0, 0) << false;
    QTest::newRow("absurd size") << QRect(0, 0, 100000, 100000) << false;
}

void TestTzGuiMainWindow::visibleGeometry()
{
    QFETCH(QRect, stored);
    QFETCH(bool, kept);
    const QRect fallback(350, 64, 675, 606);
    // The screens are passed in, so the result does not depend on the monitors of the machine that
    // runs the test.
    const QList<QRect> screens{QRect(0, 0, 1920, 1080)};
    QCOMPARE(TzGuiMainWindow::visibleGeometry(stored, screens, fallback), kept ? stored : fallback);
}

void TestTzGuiMainWindow::splashAnnouncesTheStages()
{
    QPixmap picture(64, 64);
    picture.fill(Qt::white);
    // QPointer turns null when the splash screen is deleted, which lets the test see the deletion
    // without touching a dangling pointer.
    QPointer<QSplashScreen> splash = new QSplashScreen(picture);
    splash->show();
    TzGuiMainWindow second(splash, nullptr, nullptr, Qt::Window);
    QVERIFY(splash);
    QCOMPARE(splash->message(), QString("\n      Vantorel v.2.0.1\n      Finishing..."));
    second.show();
    QVERIFY(!splash); // the first show deletes it
    second.hide();
    // Showing the window again runs the same path with the splash screen already gone, and must
    // not use it a second time.
    second.show();
}

void TestTzGuiMainWindow::closeAsksBeforeDroppingAnUnsavedImage()
{
    QSettings settings(QSettings::UserScope, "Vantorel Software", "Vantorel");
    // The calibration tool of the window that an earlier test made stored the settings when it went.
    settings.clear();
    // sync writes the cleared state out now, so keys found later can only come from the close
    // under test.
    settings.sync();
    QSignalSpy aboutToClose(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalAppAboutToClose);
    window->undoStack()->push(new ChangeCommand);
    QVERIFY(!NvTZKernelData::getInstance()->saved);

    QString question;
    answerModal([&question](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        question = box->windowTitle() + "|" + box->text();
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Yes));
        box->button(QMessageBox::No)->click();
    });
    // Answering No must cancel the exit entirely: the window stays visible, the closing signal is
    // not sent and no geometry is stored.
    window->theFileExitAction->trigger();
    QCOMPARE(question, QString("Exit|Current image hasn't been saved. Exit anyway?"));
    QVERIFY(window->isVisible());
    QCOMPARE(aboutToClose.count(), 0);
    settings.sync();
    QVERIFY(!settings.contains("/2.0/Geometry/MWx"));

    // These numbers and the move of the histogram dock from right to left are what
    // nextStartRestoresGeometryAndDocks expects, so change both cases together.
    window->setGeometry(120, 130, 1000, 700);
    auto* histogram = window->findChild<QDockWidget*>("Histogram");
    window->addDockWidget(Qt::LeftDockWidgetArea, histogram);
    // Emptied so that the text found after the close proves that the question was asked a second
    // time.
    question.clear();
    answerModal([&question](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        question = box->text();
        box->button(QMessageBox::Yes)->click();
    });
    // close() returns true only if the window accepted the close event, which here needs the Yes
    // from the box.
    QVERIFY(window->close());
    QVERIFY(!question.isEmpty());
    QVERIFY(!window->isVisible());
    QCOMPARE(aboutToClose.count(), 1);
    settings.sync();
    QCOMPARE(settings.value("/2.0/Geometry/MWx").toInt(), window->geometry().x());
    QCOMPARE(settings.value("/2.0/Geometry/MWwidth").toInt(), window->geometry().width());
    QVERIFY(!settings.value("/2.0/Geometry/DockLayout").toString().isEmpty());
}

void TestTzGuiMainWindow::nextStartRestoresGeometryAndDocks()
{
    // The static values still hold what the closed window had. Overwriting two of them shows that
    // a new window reads the stored settings again: x must come back as 120, not 0.
    NvAppSettings::theMWindowX = 0;
    NvAppSettings::theDockLayout.clear();
    TzGuiMainWindow next(nullptr, nullptr, nullptr, Qt::Window);
    QCOMPARE(next.geometry(), QRect(120, 130, 1000, 700));
    QCOMPARE(next.dockWidgetArea(next.findChild<QDockWidget*>("Histogram")), Qt::LeftDockWidgetArea);
    // This dock was not moved before the close, so it must come back in its usual area.
    QCOMPARE(next.dockWidgetArea(next.findChild<QDockWidget*>("Image filters")), Qt::RightDockWidgetArea);
}

void TestTzGuiMainWindow::resetButtonEndsTheCurrentView()
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    auto* tool = window->findChild<NvCvManipView*>();
    QVERIFY(tool && tool->isValid());
    QCOMPARE(tool->getButton()->parentWidget(), window->theAnnotationToolBar);

    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(NvCvManipView::TYPE);
    // Two views of 320 by 240 are created at different positions, so choosing one of them has to
    // give that view's own region.
    for (const auto& [index, pos] : {std::pair{1, QPoint(300, 200)}, std::pair{2, QPoint(200, 300)}}) {
        NvParamKeyframeVector values = descr->createKeyframeVector();
        descr->setValue(values, "vis", true);
        descr->setValue(values, "col", QColor(Qt::yellow));
        descr->setValue(values, "pos", pos);
        descr->setValue(values, "width", 320);
        descr->setValue(values, "height", 240);
        // The push runs the command at once and creates the object; the stack owns the command
        // from then on.
        window->undoStack()->push(new CmdCreateObject(NvCvManipView::TYPE, index,
                                                      new NvKernelObjectData(values, descr->getKeyframeTypes(), 0)));
    }
    // The window has been hidden since the closing case, but grab() renders a hidden widget too.
    // The picture is written next to the test program.
    const QImage whole = window->grab().toImage();
    QVERIFY(whole.save(QCoreApplication::applicationDirPath() + "/MainWindowViews.png"));

    tool->actionOnCvObject(tool->getCvObject(1), QPoint(), 0);
    // The position is the centre of the view: 300 - 320 / 2 = 140 is its left edge.
    QCOMPARE(kernel->image->roi.x, 140);
    QCOMPARE(kernel->image->roi.width, 320);
    const QImage cut = window->grab().toImage();
    QVERIFY(cut.save(QCoreApplication::applicationDirPath() + "/MainWindowCurrentView.png"));

    window->theTbResetView->click();
    // The reset restores the full image width of 640 from x = 0. It is an undoable step itself, so
    // its text is looked up as the last command on the stack.
    QCOMPARE(kernel->image->roi.x, 0);
    QCOMPARE(kernel->image->roi.width, 640);
    QCOMPARE(window->undoStack()->text(window->undoStack()->count() - 1), QString("Set current view"));
    // Clearing deletes the commands without undoing them, so both view objects survive and are
    // removed by hand. The second clear drops any command the removals may have added.
    window->undoStack()->clear();
    tool->removeCvObject(tool->getCvObject(1));
    tool->removeCvObject(tool->getCvObject(2));
    window->undoStack()->clear();
    kernel->saved = true;
}

// QTEST_MAIN supplies a main function with a QApplication, which widgets need. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTzGuiMainWindow)
#include "tst_TzGuiMainWindow.moc"
