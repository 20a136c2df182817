// The main window: construction stages, the start document, showing and closing.

#include "TzGuiMainWindow.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QSplashScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QUndoStack>

#include "NvAppError.h"
#include "NvAppSettings.h"
#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvCvManipAnimpaths.h"
#include "NvCvManipCalibr.h"
#include "NvCvManipMask.h"
#include "NvCvManipPointer.h"
#include "NvCvManipView.h"
#include "NvCvManipZoom.h"
#include "NvGuiHistogram.h"
#include "NvImage.h"
#include "NvPhotoEditor.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"
#include "NvWindowPlacer.h"
#include "TzGuiDeviceControler.h"
#include "TzGuiFilterLib.h"
#include "TzGuiFilterPipeCtrl.h"
#include "TzGuiHelp.h"

namespace {

const QString kMakerWord = QStringLiteral("Vantorel");
// Position 350, 64 and size 675 x 606, used when the stored geometry fits no screen.
const QRect kDefaultGeometry(350, 64, 675, 606);

// The error object is a discarded temporary, so its constructor does all the work. Callers supply
// only the method name and the text.
void logWarning(const QString& location, const QString& message)
{
    NvAppError(NvAppError::CAT_WARNING, 0, -1, nullptr, location, QStringLiteral("TzGuiMainWindow"), message);
}

} // namespace

// Builds the window in stages, each relying on earlier ones: docks come before the panels put into
// them, and the canvas before the tools that get its view. The layout is restored after the
// toolbars, docks and plug-ins are in place, and the start document is opened last.
TzGuiMainWindow::TzGuiMainWindow(QSplashScreen* splash, QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QMainWindow(parent, flags), theLoadPhotoAction(nullptr), theSavePhotoAction(nullptr), theFileExitAction(nullptr),
      thePrintAction(nullptr), theHelpHelpAction(nullptr), theHelpAboutAction(nullptr),
      theHelpWhats_thisAction(nullptr), theShowAllAction(nullptr), theExportPhotoAction(nullptr),
      theHideAllAction(nullptr), theDeleteAllAction(nullptr), theHistoryAction(nullptr), theUndoAction(nullptr),
      theRedoAction(nullptr), theFileToolBar(nullptr), theCalibrationToolBar(nullptr), theAnnotationToolBar(nullptr),
      theCameraDock(nullptr), theImageProcessingDock(nullptr), theImageFiltersDock(nullptr), theHistogramDock(nullptr),
      theProgressBar(nullptr), theFileMenu(nullptr), theEditMenu(nullptr), theViewMenu(nullptr), theToolMenu(nullptr),
      theHelpMenu(nullptr), theFilterLib(nullptr), theFilterPipeCtrl(nullptr), theHistogram(nullptr), theSplash(splash),
      theCvEditor(nullptr), thePhotoEditor(nullptr), theCalibrationTool(nullptr), theAbout(nullptr), theHelp(nullptr),
      theControler(nullptr), theHistoryDialog(nullptr), theUndoStack(nullptr), shownBefore(false)
{
    setObjectName(QString::fromLatin1(name));
    setupUi(this);
    // A single stack goes to the photo editor, the view, the built-in tools and the filter pipe
    // panel, so it has to exist before any of them is created.
    theUndoStack = new QUndoStack(this);
    // No pointer is kept: the placer is a child of this window and registers itself with the
    // application. Made this early, it already watches when tools, panels and plug-ins open
    // windows.
    new NvWindowPlacer(this);

    createActions();
    createToolBars();
    createDocks();
    createMenus();
    // Has to precede restoreGeometryAndLayout(), which takes the window geometry and dock layout
    // from NvAppSettings.
    getAppSettings()->readSettings();

    // Each splash message replaces the one before, so showStage() puts this header in front of
    // every stage text.
    theSplashHeader = QStringLiteral("\n      ") + kMakerWord + QStringLiteral(" v.2.0.1\n      ");

    showStage(tr("Creating kernel..."));
    createCanvas();
    setWindowIcon(QIcon(QStringLiteral(":/Application_Icon16.svg")));
    theProgressBar = new QProgressBar(this);
    statusBar()->addPermanentWidget(theProgressBar, 0);

    showStage(tr("Checking devices..."));
    createDevicePanel();
    showStage(tr("Creating windows..."));
    attachDevicePanel();
    createBuiltInTools();
    createPanels();

    showStage(tr("Loading plugins..."));
    loadPlugins();
    insertWindowsMenu();
    // Sent once the built-in tools and the plug-ins have both been dealt with, so a receiver does
    // not see a half-filled set.
    Q_EMIT NvTZSignalCenter::getInstance()->signalManipulatorsLoaded();

    showStage(tr("Finishing..."));
    connectActions();
    applyBackground();
    restoreGeometryAndLayout();
    openStartDocument();
}

// The body runs while the view and the undo stack still exist; as children of this window they are
// deleted afterwards by the base class destructors. The photo editor's link is cut only if it
// points at this window's view.
TzGuiMainWindow::~TzGuiMainWindow()
{
    NvTZKernelData::getInstance()->clearObjects(false);
    // The document outlives the window; it must not keep drawing on the view that goes with it.
    if (thePhotoEditor && thePhotoEditor->cvEditor == theCvEditor)
        thePhotoEditor->cvEditor = nullptr;
}

// Does nothing without a splash screen, which is also the case after the first show. QSplashScreen
// repaints at once, so the text appears although the constructor is still running.
void TzGuiMainWindow::showStage(const QString& text)
{
    if (theSplash)
        theSplash->showMessage(theSplashHeader + text, Qt::AlignLeft, Qt::black);
}

void TzGuiMainWindow::createCanvas()
{
    theRulHoriz->setDir(Qt::Horizontal);
    theRulVert->setDir(Qt::Vertical);
    // The photo editor is shared and outlives the window. A later window finds the same one, which
    // is why the undo stack and the view are set on it each time.
    if (!NvPhotoEditor::theInstance)
        NvPhotoEditor::theInstance = new NvPhotoEditor(nullptr, nullptr);
    thePhotoEditor = NvPhotoEditor::theInstance;
    thePhotoEditor->setUndoStack(theUndoStack);
    setWindowTitle(kMakerWord);

    theCvEditor = new NvCvEditor(thePhotoEditor->canvas, theMainWindowWidget, QStringLiteral("Photo editor"));
    // Ignored makes the layout disregard the view's size hint. The equal minimum and maximum below
    // hold it at 320 x 240 until openStartDocument() gives it the size of the start image.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    policy.setHorizontalStretch(1);
    policy.setVerticalStretch(1);
    theCvEditor->setSizePolicy(policy);
    theCvEditor->setMinimumSize(320, 240);
    theCvEditor->setMaximumSize(320, 240);
    theCvEditor->setFrameShape(QFrame::NoFrame);
    theCvEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    theCvEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    theCvEditor->horizontalRuler = theRulHoriz;
    theCvEditor->verticalRuler = theRulVert;
    theCvEditor->unitLabel = theTlUnit;
    theCvEditor->setUndoStack(theUndoStack);
    theCvEditor->slotUpdateRulersUnits();
    theCvEditor->setZoomButtons(theTbGrow, theTbShrink, theTbFit, theTb11);
    // The link back from the document to its view; the destructor removes it again.
    thePhotoEditor->cvEditor = theCvEditor;

    // The form already places the spacers, the unit label, the rulers and the button column. The
    // column spans rows 2 and 3: in row 2 alone its growing spacer would let the row grow past the
    // view's maximum height, and the view would sit centred below the vertical ruler's top.
    gridLayout->addWidget(theCvEditor, 2, 2);
    // For a row or column with stretch 0, Qt's grid uses the stretch of the widgets in it. The 1
    // in the view's size policy therefore counts for row 2 and column 2.
    for (int i = 0; i < 5; ++i) {
        gridLayout->setColumnStretch(i, 0);
        gridLayout->setRowStretch(i, 0);
    }
}

void TzGuiMainWindow::createDevicePanel()
{
    // The panel creates the device director, which loads the camera drivers.
    theControler = new TzGuiDeviceControler(theCameraDock, "theControler");
    // The editor and the view come from createCanvas(), which must have run before this.
    theControler->setPhotoEditor(thePhotoEditor);
    theControler->setCvEditor(theCvEditor);
}

void TzGuiMainWindow::attachDevicePanel()
{
    // A step apart from createDevicePanel() so that the splash can name the device check while the
    // drivers load. The progress bar and status bar are handed over before the panel goes into its
    // dock.
    theControler->theProgressBar = theProgressBar;
    theControler->theMainStatusBar = statusBar();
    theCameraDock->setWidget(theControler);
}

void TzGuiMainWindow::createBuiltInTools()
{
    theCalibrationTool = new NvCvManipCalibr(theCalibrationToolBar, this);
    theCalibrationTool->setUndoStack(theUndoStack);
    theCalibrationTool->setCvEditor(theCvEditor);

    auto* pointer = new NvCvManipPointer(theAnnotationToolBar, this);
    pointer->setUndoStack(theUndoStack);
    pointer->setCvEditor(theCvEditor);
    // Makes the pointer the tool in use at the start, after it has its undo stack and view.
    pointer->makeCurrent();

    auto* zoom = new NvCvManipZoom(theAnnotationToolBar, this);
    zoom->setUndoStack(theUndoStack);
    zoom->setCvEditor(theCvEditor);
    // zoomIn() shrinks and zoomOut() enlarges.
    connect(theTbGrow, &QToolButton::clicked, zoom, qOverload<>(&NvCvManipZoom::zoomIn));
    // clicked() carries a checked flag; the empty qOverload picks the version without arguments,
    // so the flag is dropped.
    connect(theTbShrink, &QToolButton::clicked, zoom, qOverload<>(&NvCvManipZoom::zoomOut));
    connect(theTbFit, &QToolButton::clicked, zoom, &NvCvManipZoom::zoomFit);
    connect(theTb11, &QToolButton::clicked, zoom, qOverload<>(&NvCvManipZoom::zoom11));

    // The icons are crossed to match the connections above: theTbGrow shows ZoomOut and calls
    // zoomIn(), which shrinks. Changing only the icon or only the connection would make the
    // picture and the effect disagree.
    theTbGrow->setIcon(QIcon(QStringLiteral(":/ZoomOut.svg")));
    theTbShrink->setIcon(QIcon(QStringLiteral(":/ZoomIn.svg")));
    theTbFit->setIcon(QIcon(QStringLiteral(":/ZoomFit.svg")));
    theTb11->setIcon(QIcon(QStringLiteral(":/Zoom11.svg")));
    theTbResetView->setIcon(QIcon(QStringLiteral(":/ViewReset.svg")));
    QIcon maskOn;
    // QIcon takes the On picture while the button is checked and the Off picture otherwise, so no
    // code has to swap them.
    maskOn.addFile(QStringLiteral(":/Mask_on.svg"), QSize(), QIcon::Normal, QIcon::On);
    maskOn.addFile(QStringLiteral(":/Mask_off.svg"), QSize(), QIcon::Normal, QIcon::Off);
    theTbMaskOn->setIcon(maskOn);
    QIcon maskInvert;
    maskInvert.addFile(QStringLiteral(":/MaskInv_on.svg"), QSize(), QIcon::Normal, QIcon::On);
    maskInvert.addFile(QStringLiteral(":/MaskInv_off.svg"), QSize(), QIcon::Normal, QIcon::Off);
    theTbMaskInv->setIcon(maskInvert);

    // Masks are on at start; the mask tool must not receive a toggle for it.
    const bool blocked = theTbMaskOn->blockSignals(true);
    theTbMaskOn->setChecked(true);
    // Puts back the blocking state found before, which need not have been false.
    theTbMaskOn->blockSignals(blocked);

    theMaskManipulator = new NvCvManipMask(theAnnotationToolBar, this);
    theMaskManipulator->setUndoStack(theUndoStack);
    theMaskManipulator->setCvEditor(theCvEditor);
    // Connected only after the initial setChecked(), so the first toggle to reach the tool is a
    // later change of the button.
    connect(theTbMaskOn, &QToolButton::toggled, theMaskManipulator, &NvCvManipMask::slotShowMasks);
    connect(theTbMaskInv, &QToolButton::toggled, theMaskManipulator, &NvCvManipMask::slotInvertMasks);
    // Showing the processed image hands the canvas back to the pointer.
    theMaskManipulator->setPointerManipulator(pointer);

    theManipView = new NvCvManipView(theAnnotationToolBar, this);
    theManipView->setUndoStack(theUndoStack);
    theManipView->setCvEditor(theCvEditor);
    connect(theTbResetView, &QToolButton::clicked, theManipView, &NvCvManipView::slotResetView);

    theAnimPathsManipulator = new NvCvManipAnimpaths(theAnnotationToolBar, this);
    theAnimPathsManipulator->setUndoStack(theUndoStack);
    theAnimPathsManipulator->setCvEditor(theCvEditor);

    // Whatever is appended to this toolbar later stands apart from the built-in tools.
    theAnnotationToolBar->addSeparator();
}

void TzGuiMainWindow::createPanels()
{
    // Each panel is created with its dock as parent and then set as the dock's content, so
    // createDocks() must have run. Of the three, only the filter pipe panel is given the undo
    // stack here.
    theFilterPipeCtrl = new TzGuiFilterPipeCtrl(theImageProcessingDock, nullptr, {});
    theFilterPipeCtrl->setUndoStack(theUndoStack);
    theImageProcessingDock->setWidget(theFilterPipeCtrl);
    theHistogram = new NvGuiHistogram(theHistogramDock, nullptr, {});
    theHistogramDock->setWidget(theHistogram);
    theFilterLib = new TzGuiFilterLib(theImageFiltersDock, nullptr, {});
    theImageFiltersDock->setWidget(theFilterLib);
}

// Only the file name is shown: "/data/cells.tif" puts "[cells.tif]" after the program name.
void TzGuiMainWindow::setMediaTitle(const QString& path)
{
    setWindowTitle(kMakerWord + QStringLiteral(" [") + QFileInfo(path).fileName() + QStringLiteral("]"));
}

void TzGuiMainWindow::insertWindowsMenu()
{
    // Qt fills this menu with the docks and toolbars that exist at the time of the call, so it is
    // made after the plug-ins have loaded.
    QMenu* windows = createPopupMenu();
    // The caller owns the menu, and the new parent takes it over. Passing the flags along keeps it
    // a popup; setParent() without them would turn it into an embedded child widget.
    windows->setParent(theViewMenu, windows->windowFlags());
    windows->setTitle(tr("Windows"));
    // value(0) is null for an empty View menu, and insertMenu() then appends instead of inserting
    // in front.
    theViewMenu->insertMenu(theViewMenu->actions().value(0), windows);
}

void TzGuiMainWindow::applyBackground()
{
    const QString path = NvAppSettings::theAppSettingsPath + QStringLiteral("/bckgr.jpg");
    if (!QFile::exists(path))
        return;
    const QPixmap picture(path);
    QPalette background;
    // Set for the active, inactive and disabled groups alike, so the picture stays when the window
    // loses the focus.
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        background.setBrush(QPalette::ColorGroup(group), backgroundRole(), QBrush(picture));
    setPalette(background);
}

QRect TzGuiMainWindow::visibleGeometry(const QRect& stored, const QList<QRect>& screens, const QRect& fallback)
{
    // Enough of the window to grab its title and move it, and a size that a screen can show.
    const int kMinVisible = 100;
    // Each screen is tested alone; parts on two screens are not added up. On a 1920 x 1080 screen
    // at 0, 0, a 675 x 606 window at 1800, 100 shows 120 columns and is kept. At 1850 only 70
    // show, and the fallback is returned, as it is for an empty screen list. The limit of four
    // screen sizes allows a width of up to 7680 there.
    for (const QRect& screen : screens) {
        const QRect shown = stored.intersected(screen);
        if (stored.width() >= kMinVisible && stored.height() >= kMinVisible && stored.width() <= 4 * screen.width() &&
            stored.height() <= 4 * screen.height() && shown.width() >= kMinVisible && shown.height() >= kMinVisible)
            return stored;
    }
    return fallback;
}

void TzGuiMainWindow::restoreGeometryAndLayout()
{
    const QRect stored(NvAppSettings::theMWindowX, NvAppSettings::theMWindowY, NvAppSettings::theMWindowWidth,
                       NvAppSettings::theMWindowHeight);
    QList<QRect> screens;
    // The available geometry leaves out taskbars and the like, so a window hidden behind one does
    // not count as visible.
    for (QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    const QRect shown = visibleGeometry(stored, screens, kDefaultGeometry);
    // A stored geometry equal to the default gives no warning, since nothing was replaced.
    if (shown != stored)
        logWarning(QStringLiteral("restoreGeometryAndLayout()"),
                   QStringLiteral("The stored window geometry %1, %2, %3 x %4 is off screen; the default is used")
                       .arg(stored.x())
                       .arg(stored.y())
                       .arg(stored.width())
                       .arg(stored.height()));
    setGeometry(shown);
    // An empty layout means there is nothing to restore and is no error. The 0 is the layout
    // version and must equal the one closeEvent() passes to saveState(), or restoreState() refuses
    // the data.
    if (!NvAppSettings::theDockLayout.isEmpty() && !restoreState(NvAppSettings::theDockLayout, 0))
        logWarning(QStringLiteral("restoreGeometryAndLayout()"),
                   QStringLiteral("The stored dock layout cannot be read; the default layout is used"));
}

void TzGuiMainWindow::openStartDocument()
{
    auto* image = new NvImage(640, 480, 3, nullptr, 4);
    image->fillColor(0, 0, 0, false);
    thePhotoEditor->setCapturedPhoto(image, 1.0, QStringLiteral("Empty"));
    theCvEditor->setWorldMatrix(QTransform());
    // Replaces the 320 x 240 limits from createCanvas() with the size of the start image.
    theCvEditor->setFixedSize(640, 480);
    // The history and the saved flag are reset after the image is in place, whatever the steps
    // above did to them. Closing an untouched window then asks no question.
    slotPurgeHistory();
    NvTZKernelData::getInstance()->saved = true;
}

void TzGuiMainWindow::showEvent(QShowEvent*)
{
    // Show events come again, for instance after the window was hidden; the docks and the splash
    // are handled only the first time.
    if (shownBefore)
        return;
    shownBefore = true;
    // A floating dock is a window of its own, which showing this one does not show; one that the
    // restored layout hid stays hidden.
    for (QDockWidget* dock : findChildren<QDockWidget*>())
        if (dock->isFloating() && !dock->testAttribute(Qt::WA_WState_ExplicitShowHide))
            dock->show();
    if (!theSplash)
        return;
    // The window disposes of the splash screen itself, so whoever passed it in must not delete it
    // after the first show. The null pointer turns later showStage() calls into no-ops.
    theSplash->hide();
    delete theSplash;
    theSplash = nullptr;
}

void TzGuiMainWindow::closeEvent(QCloseEvent* event)
{
    if (!NvTZKernelData::getInstance()->saved) {
        QMessageBox box(QMessageBox::Warning, tr("Exit"), tr("Current image hasn't been saved. Exit anyway?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        // Enter exits, while Escape or closing the box counts as No and keeps the window.
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        if (box.exec() == QMessageBox::No) {
            // Returns before anything is closed or stored, so a refused exit leaves the help
            // window and the settings untouched.
            event->ignore();
            return;
        }
    }
    if (theHelp)
        theHelp->close();

    // geometry() leaves out the window frame, as does the setGeometry() that restores it, so the
    // window does not creep by the frame's size from one run to the next.
    const QRect shown = geometry();
    NvAppSettings::theMWindowX = shown.x();
    NvAppSettings::theMWindowY = shown.y();
    NvAppSettings::theMWindowWidth = shown.width();
    NvAppSettings::theMWindowHeight = shown.height();
    NvAppSettings::theDockLayout = saveState(0);
    // Written only after the fields above have been refreshed; otherwise the previous geometry and
    // layout would be stored.
    getAppSettings()->writeSettings();
    // Receivers hear this only once the exit is settled and the settings are written, while the
    // window and its tools still exist.
    Q_EMIT NvTZSignalCenter::getInstance()->signalAppAboutToClose();
    event->accept();
}
