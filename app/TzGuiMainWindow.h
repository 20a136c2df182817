#ifndef TZGUIMAINWINDOW_H
#define TZGUIMAINWINDOW_H

#include <QMainWindow>
#include <QMap>
#include <QRect>
#include <QSet>
#include <QStringList>

#include "ui_TzGuiMainWindowData.h"

class NvCvEditor;
class NvCvManipAnimpaths;
class NvCvManipCalibr;
class NvCvManipMask;
class NvCvManipView;
class NvGuiHistogram;
class NvPhotoEditor;
class QAction;
class QDialog;
class QDockWidget;
class QMenu;
class QProgressBar;
class QSplashScreen;
class QToolBar;
class QUndoStack;
class TzGuiAbout;
class TzGuiDeviceControler;
class TzGuiFilterLib;
class TzGuiFilterPipeCtrl;
class TzGuiHelp;

// The program's one main window: the canvas view with its rulers and zoom, view and mask buttons
// in the central grid, the docks, menus and tool bars, and the one undo stack that every tool and
// panel pushes on. It is built in stages that the splash screen announces, opens a black 640 x 480
// "Empty" start document and asks before an unsaved image is dropped on closing.
//
// The form's widgets are public (plug-ins reach them through the window pointer; the movie panel
// goes into gridLayout at row 3, column 1, one row, three columns, under the canvas view).
//
// GUI thread only.
class TzGuiMainWindow : public QMainWindow, public Ui::TzGuiMainWindowData
{
    Q_OBJECT

public:
    TzGuiMainWindow(QSplashScreen* splash = nullptr, QWidget* parent = nullptr, const char* name = nullptr,
                    Qt::WindowFlags flags = Qt::Window);
    ~TzGuiMainWindow() override;

    QUndoStack* undoStack() const { return theUndoStack; }
    NvCvEditor* cvEditor() const { return theCvEditor; }

    // The stored window rectangle when enough of it lies on one of `screens`, else the default
    // rectangle, so that the window always comes up where it can be seen and moved.
    static QRect visibleGeometry(const QRect& stored, const QList<QRect>& screens, const QRect& fallback);
    // The plug-in folder `name` beside the executable, or the executable's folder itself when
    // there is no such sub-folder.
    static QString pluginFolder(const QString& executableFolder, const QString& name);
    // The file dialogs' filters built from the modules' extension lists: one entry per
    // description for opening, one per extension for saving and exporting.
    static QString loadFilter(const QMap<QString, QStringList>& extensions);
    static QString saveFilter(const QMap<QString, QStringList>& extensions);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

protected Q_SLOTS:
    void slotClose();
    void slotShowHistory();
    void slotPurgeHistory();
    void slotLoadMedia();
    void slotSaveMedia();
    void slotExportMedia();
    void slotPrintMedia();
    void slotMediaLoadedInKernel();
    void slotAbout();
    void slotHelp();
    void slotHelpClosed();
    void slotShowAll();
    void slotHideAll();
    void slotDeleteAll();

private:
    // Builders of the window's furniture, called in this order.
    void createActions();
    void createToolBars();
    void createDocks();
    void createMenus();

    // The construction stages, in the order in which the constructor runs them.
    void createCanvas();
    void createDevicePanel();
    void attachDevicePanel();
    void createBuiltInTools();
    void createPanels();
    void loadPlugins();
    void loadPluginFilterManipulators();
    void loadPluginCanvasManipulators();
    void loadPluginManipulators();
    void loadCanvasPluginsFrom(const QString& folderName, const QString& location);
    // The plug-in files of a folder that no loader has tried yet, by canonical path; each is
    // then marked as tried.
    QStringList untriedPluginFiles(const QString& folderName);
    // Asks for a name to save or export under until the user gives a usable one or cancels
    // (empty result). `selectedFilter` keeps the filter last chosen.
    QString askSaveName(const QString& caption, const QString& startPath, const QString& filter,
                        const QMap<QString, QStringList>& extensions, QString& selectedFilter,
                        const QString& failedTitle, const QString& unknownText, const QString& existsTitle);
    void setMediaTitle(const QString& path);
    void insertWindowsMenu();
    void connectActions();
    void applyBackground();
    void restoreGeometryAndLayout();
    void openStartDocument();

    void showStage(const QString& text);
    QAction* createAction(const char* name, const QString& text, const QString& icon, const QString& disabledIcon,
                          const QSize& iconSize = QSize());
    QDockWidget* createDock(const QString& title, Qt::DockWidgetArea area, Qt::WindowFlags flags,
                            QSizePolicy::Policy horizontal, const QRect& firstGeometry, bool floating);
    // Prints the file that NvPhotoEditor::printPhoto wrote, through Qt's print dialog; false when
    // the file cannot be read.
    bool printFile(const QString& path);

public:
    QAction* theLoadPhotoAction;
    QAction* theSavePhotoAction;
    QAction* theFileExitAction;
    QAction* thePrintAction;
    QAction* theHelpHelpAction;
    QAction* theHelpAboutAction;
    QAction* theHelpWhats_thisAction;
    QAction* theShowAllAction;
    QAction* theExportPhotoAction;
    QAction* theHideAllAction;
    QAction* theDeleteAllAction;
    QAction* theHistoryAction;
    QAction* theUndoAction;
    QAction* theRedoAction;
    QToolBar* theFileToolBar;
    QToolBar* theCalibrationToolBar;
    QToolBar* theAnnotationToolBar;
    QDockWidget* theCameraDock;
    QDockWidget* theImageProcessingDock;
    QDockWidget* theImageFiltersDock;
    QDockWidget* theHistogramDock;
    QProgressBar* theProgressBar;
    QMenu* theFileMenu;
    QMenu* theEditMenu;
    QMenu* theViewMenu;
    QMenu* theToolMenu;
    QMenu* theHelpMenu;
    TzGuiFilterLib* theFilterLib;
    TzGuiFilterPipeCtrl* theFilterPipeCtrl;
    NvGuiHistogram* theHistogram;

private:
    QSplashScreen* theSplash;
    NvCvEditor* theCvEditor;
    NvPhotoEditor* thePhotoEditor;
    NvCvManipCalibr* theCalibrationTool;
    TzGuiAbout* theAbout;
    TzGuiHelp* theHelp;
    TzGuiDeviceControler* theControler;
    QDialog* theHistoryDialog;
    NvCvManipView* theManipView = nullptr;
    QUndoStack* theUndoStack;
    NvCvManipMask* theMaskManipulator = nullptr;
    NvCvManipAnimpaths* theAnimPathsManipulator = nullptr;
    QString theSplashHeader;
    QSet<QString> triedPluginFiles;
    bool shownBefore;
};

#endif
