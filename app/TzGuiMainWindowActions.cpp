// The main window's actions, tool bars, docks and menus, and the small slots behind them.

#include <QDialog>
#include <QDockWidget>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QToolBar>
#include <QUndoStack>
#include <QUndoView>
#include <QVBoxLayout>
#include <QWhatsThis>

#include "NvAppSettings.h"
#include "NvCvEditor.h"
#include "NvPhotoEditor.h"
#include "NvTZSignalCenter.h"
#include "TzGuiAbout.h"
#include "TzGuiHelp.h"
#include "TzGuiMainWindow.h"

// Builds the window's commands once and hands the same QAction objects to the tool bar, the menus
// and the slots, so enabling or disabling an action changes its button and its menu entry
// together. The order matters: createActions needs the undo stack to exist, and createToolBars,
// createMenus and connectActions use the pointers it fills in. Save, export and print start
// disabled and are switched on when the signal center announces loaded media. The history, help
// and about windows are created on first use and remembered in members, so their slots test the
// pointer first.
QAction* TzGuiMainWindow::createAction(const char* name, const QString& text, const QString& icon,
                                       const QString& disabledIcon, const QSize& iconSize)
{
    auto* action = new QAction(text, this);
    action->setProperty("name", QByteArray(name));
    action->setObjectName(QString::fromLatin1(name));
    // Text-only actions pass an empty icon name and get no icon. For the others both files go into
    // one QIcon, so Qt changes the picture by itself when the action is enabled or disabled.
    if (!icon.isEmpty()) {
        QIcon set;
        set.addFile(icon, iconSize, QIcon::Normal, QIcon::Off);
        set.addFile(disabledIcon, iconSize, QIcon::Disabled, QIcon::Off);
        action->setIcon(set);
    }
    return action;
}

void TzGuiMainWindow::createActions()
{
    const QSize largeIcon(35, 35);
    theLoadPhotoAction = createAction("theLoadPhotoAction", QStringLiteral("Load Image"), QStringLiteral(":/Open.svg"),
                                      QStringLiteral(":/Open_d.svg"));
    theSavePhotoAction = createAction("theSavePhotoAction", QStringLiteral("Save Image"), QStringLiteral(":/Save.svg"),
                                      QStringLiteral(":/Save_d.svg"), largeIcon);
    thePrintAction = createAction("thePrintAction", QStringLiteral("Print Image"), QStringLiteral(":/Print.svg"),
                                  QStringLiteral(":/Print_d.svg"), largeIcon);

    // The stack keeps these two enabled and labelled after the command they would undo or redo.
    theUndoAction = theUndoStack->createUndoAction(this, QString());
    theUndoAction->setProperty("name", QByteArray("theUndoAction"));
    theUndoAction->setObjectName(QStringLiteral("theUndoAction"));
    // A first label only: when the stack's undo text changes, the action's text is replaced by the
    // stack's own wording.
    theUndoAction->setText(tr("Undo"));
    theUndoAction->setShortcut(QKeySequence(tr("Ctrl+Z")));
    theUndoAction->setWhatsThis(tr("Makes undo of the last action."));
    QIcon undoIcon;
    undoIcon.addFile(QStringLiteral(":/Undo.svg"), QSize(), QIcon::Normal, QIcon::Off);
    undoIcon.addFile(QStringLiteral(":/Undo_d.svg"), QSize(), QIcon::Disabled, QIcon::Off);
    theUndoAction->setIcon(undoIcon);

    theRedoAction = theUndoStack->createRedoAction(this, QString());
    theRedoAction->setProperty("name", QByteArray("theRedoAction"));
    theRedoAction->setObjectName(QStringLiteral("theRedoAction"));
    theRedoAction->setText(tr("Redo"));
    theRedoAction->setShortcut(QKeySequence(tr("Ctrl+R")));
    theRedoAction->setWhatsThis(tr("Makes redo of the last undone action."));
    QIcon redoIcon;
    redoIcon.addFile(QStringLiteral(":/Redo.svg"), QSize(), QIcon::Normal, QIcon::Off);
    redoIcon.addFile(QStringLiteral(":/Redo_d.svg"), QSize(), QIcon::Disabled, QIcon::Off);
    theRedoAction->setIcon(redoIcon);

    theExportPhotoAction = createAction("theExportPhotoAction", QStringLiteral("Export Image"), QString(), QString());
    theFileExitAction = createAction("theFileExitAction", QStringLiteral("Exit"), QString(), QString());
    theHelpHelpAction = createAction("theHelpHelpAction", QStringLiteral("Help"), QString(), QString());
    theHelpHelpAction->setShortcut(QKeySequence(tr("F1")));
    theHelpAboutAction = createAction("theHelpAboutAction", QStringLiteral("Help About"), QString(), QString());
    theHelpWhats_thisAction = QWhatsThis::createAction(this);
    theHelpWhats_thisAction->setProperty("name", QByteArray("theHelpWhats_thisAction"));
    theHelpWhats_thisAction->setObjectName(QStringLiteral("theHelpWhats_thisAction"));
    theHistoryAction = createAction("theHistoryAction", tr("History"), QStringLiteral(":/History.svg"),
                                    QStringLiteral(":/History_d.svg"));
    theShowAllAction = createAction("theShowAllAction", QStringLiteral("Show All"), QString(), QString());
    theHideAllAction = createAction("theHideAllAction", QStringLiteral("Hide All"), QString(), QString());
    theDeleteAllAction = createAction("theDeleteAllAction", QStringLiteral("Delete All"), QString(), QString());
}

void TzGuiMainWindow::createToolBars()
{
    setIconSize(QSize(32, 32));
    setToolButtonStyle(Qt::ToolButtonIconOnly);

    // The file bar is the form's own tool bar under a second name, so the form must be set up
    // before this runs. The other two bars get no buttons in this method.
    theFileToolBar = theToolBar;
    theFileToolBar->setWindowTitle(tr("File tools"));
    theFileToolBar->addAction(theLoadPhotoAction);
    theFileToolBar->addAction(theSavePhotoAction);
    theFileToolBar->addAction(thePrintAction);
    theFileToolBar->addAction(theUndoAction);
    theFileToolBar->addAction(theRedoAction);

    theAnnotationToolBar = new QToolBar(tr("Annotation tools"), this);
    theAnnotationToolBar->setObjectName(tr("Annotation tools"));
    theCalibrationToolBar = new QToolBar(tr("Calibration tools"), this);
    theCalibrationToolBar->setObjectName(tr("Calibration tools"));
    for (QToolBar* bar : {theFileToolBar, theAnnotationToolBar, theCalibrationToolBar}) {
        bar->setOrientation(Qt::Horizontal);
        bar->setAllowedAreas(Qt::AllToolBarAreas);
        addToolBar(Qt::TopToolBarArea, bar);
    }
}

QDockWidget* TzGuiMainWindow::createDock(const QString& title, Qt::DockWidgetArea area, Qt::WindowFlags flags,
                                         QSizePolicy::Policy horizontal, const QRect& firstGeometry, bool floating)
{
    auto* dock = new QDockWidget(title, this, flags);
    // The title doubles as the object name, by which QMainWindow's saveState and restoreState
    // recognise a dock, so no two docks may share a title.
    dock->setObjectName(title);
    dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    dock->setSizePolicy(horizontal, QSizePolicy::Minimum);
    addDockWidget(area, dock);
    // The floating state is settled before the size is applied, because a floating dock is a
    // window of its own while a docked one is sized by the main window's layout.
    dock->setFloating(floating);
    // An invalid rectangle means no preferred size: theImageFiltersDock passes QRect(), whose
    // width and height are 0, and is left to the layout.
    if (!firstGeometry.isValid())
        return dock;
    if (floating) {
        dock->setGeometry(firstGeometry);
    } else {
        // Only width and height count for a docked panel. For theHistogramDock, QRect(670, 79,
        // 264, 124) asks for 264 wide and 124 high, and 670 and 79 go unused. The layout may
        // adjust these sizes to the space available.
        resizeDocks({dock}, {firstGeometry.width()}, Qt::Horizontal);
        resizeDocks({dock}, {firstGeometry.height()}, Qt::Vertical);
    }
    return dock;
}

void TzGuiMainWindow::createDocks()
{
    theCameraDock = createDock(tr("Camera Control"), Qt::LeftDockWidgetArea, Qt::Tool, QSizePolicy::Minimum,
                               QRect(0, 76, 336, 504), true);
    theImageProcessingDock = createDock(tr("Image processing"), Qt::RightDockWidgetArea, {}, QSizePolicy::Maximum,
                                        QRect(336, 79, 332, 375), false);
    theHistogramDock =
        createDock(tr("Histogram"), Qt::RightDockWidgetArea, {}, QSizePolicy::Minimum, QRect(670, 79, 264, 124), false);
    theImageFiltersDock =
        createDock(tr("Image filters"), Qt::RightDockWidgetArea, {}, QSizePolicy::Minimum, QRect(), false);
}

void TzGuiMainWindow::createMenus()
{
    QMenuBar* bar = menuBar();
    theFileMenu = bar->addMenu(QStringLiteral("File"));
    theFileMenu->setObjectName(QStringLiteral("theFileMenu"));
    theFileMenu->addAction(theLoadPhotoAction);
    theFileMenu->addAction(theSavePhotoAction);
    theFileMenu->addAction(theExportPhotoAction);
    theFileMenu->addAction(thePrintAction);
    theFileMenu->addSeparator();
    theFileMenu->addAction(theFileExitAction);

    theEditMenu = bar->addMenu(QStringLiteral("Edit"));
    theEditMenu->setObjectName(QStringLiteral("theEditMenu"));
    theEditMenu->addAction(theUndoAction);
    theEditMenu->addAction(theRedoAction);
    theEditMenu->addAction(theHistoryAction);

    theViewMenu = bar->addMenu(QStringLiteral("View"));
    theViewMenu->setObjectName(QStringLiteral("theViewMenu"));
    theViewMenu->addAction(theShowAllAction);
    theViewMenu->addAction(theHideAllAction);
    theViewMenu->addSeparator();
    theViewMenu->addAction(theDeleteAllAction);

    theToolMenu = bar->addMenu(QStringLiteral("Tools"));
    theToolMenu->setObjectName(QStringLiteral("theToolMenu"));

    theHelpMenu = bar->addMenu(QStringLiteral("Help"));
    theHelpMenu->setObjectName(QStringLiteral("theHelpMenu"));
    theHelpMenu->addAction(theHelpHelpAction);
    theHelpMenu->addAction(theHelpWhats_thisAction);
    theHelpMenu->addSeparator();
    theHelpMenu->addAction(theHelpAboutAction);
}

void TzGuiMainWindow::connectActions()
{
    // theUndoAction, theRedoAction and theHelpWhats_thisAction are absent from this list because
    // Qt already connected them when it created them; a second connection would undo or redo two
    // steps per click.
    connect(theLoadPhotoAction, &QAction::triggered, this, &TzGuiMainWindow::slotLoadMedia);
    connect(theSavePhotoAction, &QAction::triggered, this, &TzGuiMainWindow::slotSaveMedia);
    connect(thePrintAction, &QAction::triggered, this, &TzGuiMainWindow::slotPrintMedia);
    connect(theExportPhotoAction, &QAction::triggered, this, &TzGuiMainWindow::slotExportMedia);
    connect(theFileExitAction, &QAction::triggered, this, &TzGuiMainWindow::slotClose);
    connect(theHelpHelpAction, &QAction::triggered, this, &TzGuiMainWindow::slotHelp);
    connect(theHelpAboutAction, &QAction::triggered, this, &TzGuiMainWindow::slotAbout);
    connect(theHistoryAction, &QAction::triggered, this, &TzGuiMainWindow::slotShowHistory);
    connect(theShowAllAction, &QAction::triggered, this, &TzGuiMainWindow::slotShowAll);
    connect(theHideAllAction, &QAction::triggered, this, &TzGuiMainWindow::slotHideAll);
    connect(theDeleteAllAction, &QAction::triggered, this, &TzGuiMainWindow::slotDeleteAll);
    // Nothing is loaded yet, so there is nothing to save, export or print; slotMediaLoadedInKernel
    // enables the three. The connection below must exist before the first media is loaded, or they
    // stay grey until the next load.
    theSavePhotoAction->setEnabled(false);
    theExportPhotoAction->setEnabled(false);
    thePrintAction->setEnabled(false);
    connect(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalMediaLoaded, this,
            &TzGuiMainWindow::slotMediaLoadedInKernel);
}

void TzGuiMainWindow::slotClose()
{
    // close() sends a close event, so Exit passes through closeEvent, like the window's own close
    // button, and can be refused there.
    close();
}

void TzGuiMainWindow::slotShowAll()
{
    theCvEditor->slotShowAllCvItems();
}

void TzGuiMainWindow::slotHideAll()
{
    theCvEditor->slotHideAllCvItems();
}

void TzGuiMainWindow::slotDeleteAll()
{
    theCvEditor->slotDeleteAllCvItems();
}

void TzGuiMainWindow::slotMediaLoadedInKernel()
{
    theSavePhotoAction->setEnabled(true);
    theExportPhotoAction->setEnabled(true);
    thePrintAction->setEnabled(true);
}

void TzGuiMainWindow::slotShowHistory()
{
    // Closing a QDialog only hides it, so the pointer stays valid and the same dialog is shown
    // again.
    if (theHistoryDialog) {
        theHistoryDialog->show();
        return;
    }
    theHistoryDialog = new QDialog(this);
    theHistoryDialog->setWindowTitle(tr("Command history"));
    auto* layout = new QVBoxLayout(theHistoryDialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // The view reads the shared stack directly: it follows each push, undo and redo, and a click
    // on an entry undoes or redoes up to that command.
    layout->addWidget(new QUndoView(theUndoStack, theHistoryDialog));
    auto* purge = new QPushButton(tr("Purge"), theHistoryDialog);
    purge->setToolTip(tr("Clear command history"));
    purge->setWhatsThis(tr("Clears command history."));
    layout->addWidget(purge);
    connect(purge, &QPushButton::clicked, this, &TzGuiMainWindow::slotPurgeHistory);
    theHistoryDialog->show();
}

// Deletes the commands without undoing them: the image keeps its edits, but they can no longer be
// taken back.
void TzGuiMainWindow::slotPurgeHistory()
{
    // The history view stays on the stack, so it keeps listing the commands pushed afterwards.
    theUndoStack->clear();
}

bool TzGuiMainWindow::printFile(const QString& path)
{
    const QImage image(path);
    if (image.isNull())
        return false;
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    // A cancelled dialog counts as success, because false makes slotPrintMedia show its error
    // message.
    if (dialog.exec() != QDialog::Accepted)
        return true;
    // The painter is declared after the printer, so it is destroyed first and ends the print job
    // while the printer still exists. It is inactive when the job could not be started.
    QPainter painter(&printer);
    if (!painter.isActive())
        return false;
    const QRect page = painter.viewport();
    // The largest size with the image's proportions that fits the page. With an 800 x 600 image
    // and a page of 2400 x 3000 the width limits the scale to 3, which gives 2400 x 1800.
    const QSize size = image.size().scaled(page.size(), Qt::KeepAspectRatio);
    painter.setViewport(page.x(), page.y(), size.width(), size.height());
    // From here on coordinates are image pixels, so drawing at (0, 0) fills the viewport set
    // above. Without this line they would still be page units and the picture would come out in
    // the wrong size.
    painter.setWindow(image.rect());
    painter.drawImage(0, 0, image);
    return true;
}

void TzGuiMainWindow::slotPrintMedia()
{
    if (thePhotoEditor->isImageNull())
        return;
    // printPhoto must come first, because it writes the bitmap that printFile reads; when it
    // fails, printFile is skipped. Failure of either step ends in the same message.
    const bool printed =
        thePhotoEditor->printPhoto() &&
        printFile(QFileInfo(NvAppSettings::theAppSettingsPath + QStringLiteral("/PrintTmp.bmp")).absoluteFilePath());
    if (!printed)
        QMessageBox::warning(this, tr("Error"),
                             tr("Cannot initialize Photo printing wizard.\nMake sure that WIA Automation module "
                                "(wiaaut.dll) is present."),
                             QMessageBox::Ok);
}

void TzGuiMainWindow::slotHelp()
{
    // A help window is built only when none is open; it takes the rectangle stored in
    // NvAppSettings, which slotHelpClosed updates. A window that is still open keeps the place the
    // user gave it.
    if (!theHelp) {
        theHelp = new TzGuiHelp(this, nullptr, false, {});
        connect(theHelp, &TzGuiHelp::signalHelpClosed, this, &TzGuiMainWindow::slotHelpClosed);
        theHelp->setGeometry(NvAppSettings::theHelpX, NvAppSettings::theHelpY, NvAppSettings::theHelpWidth,
                             NvAppSettings::theHelpHeight);
    }
    if (theHelp->isMinimized())
        theHelp->showNormal();
    else
        theHelp->show();
}

void TzGuiMainWindow::slotHelpClosed()
{
    // At the end of this slot theHelp is null, and a second signal from the same window would read
    // its geometry through that null pointer; disconnecting first rules that out.
    disconnect(theHelp, &TzGuiHelp::signalHelpClosed, this, &TzGuiMainWindow::slotHelpClosed);
    const QRect shown = theHelp->geometry();
    NvAppSettings::theHelpX = shown.x();
    NvAppSettings::theHelpY = shown.y();
    NvAppSettings::theHelpWidth = shown.width();
    NvAppSettings::theHelpHeight = shown.height();
    // Makes the next slotHelp build a new window, which then opens in the rectangle just stored.
    theHelp = nullptr;
}

void TzGuiMainWindow::slotAbout()
{
    if (!theAbout) {
        theAbout = new TzGuiAbout(this, "About dialog", false, {});
        theAbout->theTlProgramName->setText(QStringLiteral("Vantorel 2.0.1"));
        theAbout->theTlCompanyName->setText(QStringLiteral("Vantorel Software"));
        theAbout->thePlPixmap->setPixmap(QPixmap(QStringLiteral(":/Splash about.png")));
        theAbout->setFixedSize(theAbout->size());
    }
    // exec() blocks here until the dialog is closed, and the object is kept for the next call.
    theAbout->exec();
}
