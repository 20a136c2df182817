/*
 * Loads the plug-in through MoviePluginKit and checks what it adds to a window: its feature names,
 * the tracking manipulator, a panel in the grid and an action in the "Tools" menu. Each test
 * builds a window with the kit and lets the plug-in add its parts, then finds them by object name,
 * action text or grid position; cleanup() destroys the window. The last test shows the real
 * windows and measures where they stand and how large their controls are.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "MoviePluginKit.h"
#include "NvTZKernelData.h"

// The movie plug-in's root, loaded from the build's "Plugins" folder and driven as the program
// drives it: features, the tracking tool, the panel in the window's grid and the "Tools" menu.
class TestTzDsVideoHPlugin : public QObject
{
    Q_OBJECT

    MoviePluginKit kit;

    // Compares the whole text, so the dots of "Tracking..." count; returns null when no action
    // matches.
    static QAction* actionNamed(QMenu* menu, const QString& text)
    {
        const QList<QAction*> actions = menu->actions();
        for (QAction* action : actions) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }

private Q_SLOTS:
    // Runs after failed tests too, including one that failed before it made a window.
    void cleanup()
    {
        if (kit.window)
            kit.destroyWindow();
    }

    void featuresAndTools()
    {
        NvCvManipulatorPluginInterface* root = kit.root();
        QVERIFY2(root, qPrintable(kit.loader.errorString()));
        QCOMPARE(kit.loader.metaData().value("IID").toString(),
                 QStringLiteral("com.Vantorel.plugin.CvManipulatorPluginInterface/1.0"));
        QCOMPARE(root->featureList(), (QStringList{"DsShowVideoHandler", "ObjectTracker"}));

        // A made-up address that is never followed. As it differs from null, the check below also
        // notices a refused call that sets the pointer to null.
        NvCvManipulator* untouched = reinterpret_cast<NvCvManipulator*>(quintptr(0x10));
        // Three kinds of refusal: a listed feature that is no manipulator, a manipulator's name in
        // the wrong case, and a name the plug-in does not list.
        for (const char* feature : {"DsShowVideoHandler", "objecttracker", "Distance"}) {
            NvCvManipulator* out = untouched;
            QVERIFY2(!root->createManipulator(QString::fromLatin1(feature), &out, nullptr), feature);
            QCOMPARE(out, untouched);
        }
        QVERIFY(!root->addFeatures(QStringLiteral("Distance"), nullptr, nullptr, nullptr, nullptr, nullptr));

        kit.createWindow();
        NvCvManipulator* tracker = nullptr;
        QVERIFY(root->createManipulator(QStringLiteral("ObjectTracker"), &tracker, kit.window));
        QVERIFY(tracker);
        QCOMPARE(tracker->parent(), kit.window);
        // Initialising must register the tool in the kernel under its type id 1109, but add no
        // button to the tool bar and no data descriptor.
        tracker->initManipulator(kit.toolBar);
        QVERIFY(tracker->isValid());
        QCOMPARE(tracker->getTypeId(), 1109);
        QVERIFY(!tracker->getButton());
        QVERIFY(kit.toolBar->findChildren<QToolButton*>("manipulator button").isEmpty());
        QCOMPARE(tracker->getCvObjectFlags(nullptr), 1024);
        QCOMPARE(NvTZKernelData::getInstance()->getCvManipulator(1109), tracker);
        QVERIFY(!NvTZKernelData::getInstance()->getDataDescriptor(1109));
    }

    void panelAndToolsMenu_data()
    {
        QTest::addColumn<bool>("existingMenu");
        QTest::newRow("Tools menu made fourth") << false;
        QTest::newRow("joins another plug-in's Tools menu") << true;
    }

    void panelAndToolsMenu()
    {
        QFETCH(bool, existingMenu);
        kit.createWindow();
        QMenu* tools = nullptr;
        if (existingMenu)
            tools = kit.window->menuBar()->addMenu(QStringLiteral("Tools"));
        // Keeps the menu passed in, because addAll() gets the address of `tools` and may change
        // it. Null asks for a new menu; an existing one must come back unchanged, with no menu
        // added to the bar.
        QMenu* const given = tools;
        const int menus = kit.window->menuBar()->actions().size();
        QVERIFY(kit.addAll(&tools));

        QVERIFY(tools);
        if (existingMenu) {
            QCOMPARE(tools, given);
            QCOMPARE(kit.window->menuBar()->actions().size(), menus);
        } else {
            QCOMPARE(kit.window->menuBar()->actions().size(), menus + 1);
            // Index 3 is the fourth place in the menu bar.
            QCOMPARE(kit.window->menuBar()->actions().at(3)->menu(), tools);
            QCOMPARE(tools->title(), QStringLiteral("Tools"));
        }

        // The panel sits under the canvas view, row 3, columns 1 to 3.
        QWidget* strip = nullptr;
        // Takes the widget in the grid that is not the canvas view. An item without a widget, such
        // as a spacer, gives null and is passed over.
        for (int i = 0; i < kit.grid->count(); ++i) {
            QWidget* widget = kit.grid->itemAt(i)->widget();
            if (widget && widget != kit.view)
                strip = widget;
        }
        QVERIFY(strip);
        QCOMPARE(strip->metaObject()->className(), "TzGuiMovieControl");
        int row = -1, column = -1, rows = 0, columns = 0;
        kit.grid->getItemPosition(kit.grid->indexOf(strip), &row, &column, &rows, &columns);
        // Row 3, column 1, one row high and three columns wide, which covers columns 1 to 3.
        QCOMPARE(QList<int>({row, column, rows, columns}), QList<int>({3, 1, 1, 3}));

        QAction* action = actionNamed(tools, QStringLiteral("Tracking..."));
        QVERIFY(action);
        QVERIFY(action->isEnabled());
        QCOMPARE(action->parent(), kit.window);
        QWidget* widget = kit.window->findChild<QWidget*>("Tracking widget", Qt::FindDirectChildrenOnly);
        QVERIFY(widget);
        // With this flag the widget is a window of its own although the main window is its parent.
        QVERIFY(widget->windowFlags().testFlag(Qt::Tool));
        QVERIFY(!widget->isVisible());
        action->trigger();
        QVERIFY(widget->isVisible());

        // As the tracking tool prepares it: nothing to track yet.
        QVERIFY(!widget->isEnabled());
        QVERIFY(!widget->findChild<QGroupBox*>("theGBCheck")->isChecked());
        // isVisible() is true only if the parents are visible as well, so this says something
        // about the advanced part only now that the window is shown.
        QVERIFY(!widget->findChild<QWidget*>("theGBAdvanced")->isVisible());
        QVERIFY(widget->findChild<QRadioButton*>("theRBPos")->isChecked());
        QVERIFY(!widget->findChild<QCheckBox*>("theChBTrackOnly")->isChecked());
        QSpinBox* limit = widget->findChild<QSpinBox*>("theSBTrackFrames");
        QCOMPARE(limit->value(), 5);
        QVERIFY(!limit->isEnabled());
        QCOMPARE(widget->findChild<QSpinBox*>("theSBUpdatePattern")->value(), 2);
        // A child of a disabled widget counts as disabled. The window has to be enabled first, or
        // the last check would pass without the radio button having any effect.
        widget->setEnabled(true);
        widget->findChild<QGroupBox*>("theGBCheck")->setChecked(true);
        QVERIFY(widget->findChild<QWidget*>("theGBAdvanced")->isVisible());
        widget->findChild<QRadioButton*>("theRBPosAndCont")->setChecked(true);
        QVERIFY(!widget->findChild<QComboBox*>("theCBMethod")->isEnabled());
    }

    // Opened from its menu, the tracking window stands over the main window's work area, clear
    // of the menu bar, where no window manager places it; with and without its advanced part
    // every control has at least the size it asks for.
    void trackingWindowPlacedAndUsable_data()
    {
        QTest::addColumn<bool>("advanced");
        QTest::newRow("simple") << false;
        QTest::newRow("advanced") << true;
    }

    void trackingWindowPlacedAndUsable()
    {
        QFETCH(bool, advanced);
        kit.createWindow();
        QVERIFY(kit.root());
        QMenu* tools = nullptr;
        QVERIFY(kit.addAll(&tools));
        // A fixed place and size give the work area below known bounds.
        kit.window->setGeometry(300, 200, 640, 480);
        kit.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(kit.window));
        QWidget* widget = kit.window->findChild<QWidget*>("Tracking widget", Qt::FindDirectChildrenOnly);
        actionNamed(tools, QStringLiteral("Tracking..."))->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(widget));
        // Reaches from the lower left corner of the menu bar to the lower right corner of the
        // window, in screen coordinates.
        const QRect work(kit.window->menuBar()->mapToGlobal(QPoint(0, kit.window->menuBar()->height())),
                         kit.window->geometry().bottomRight());
        // Only the upper left corner of the frame has to lie inside; the tracking window may reach
        // beyond the main window.
        QVERIFY2(work.contains(widget->frameGeometry().topLeft()),
                 qPrintable(QStringLiteral("%1,%2").arg(widget->x()).arg(widget->y())));

        widget->findChild<QGroupBox*>("theGBCheck")->setChecked(advanced);
        // Lets the layout react to the check box before the sizes are read.
        QCoreApplication::processEvents();
        QStringList squeezed;
        const QList<QWidget*> controls = widget->findChildren<QWidget*>();
        for (QWidget* control : controls) {
            // A widget without a minimum reports -1 x -1, which no real size falls below, so it
            // passes.
            const QSize least = control->minimumSizeHint();
            // Qt's own parts of a control (a spin box's line edit) are the control's concern.
            if (control->objectName().startsWith(QLatin1String("qt_")))
                continue;
            // Leaves out what is hidden inside the window, such as the advanced part in the simple
            // row. Misfits are collected so that one failure names them all.
            if (control->isVisibleTo(widget) &&
                (control->height() < least.height() || control->width() < least.width()))
                squeezed << QStringLiteral("%1 %2x%3 < %4x%5")
                                .arg(control->objectName())
                                .arg(control->width())
                                .arg(control->height())
                                .arg(least.width())
                                .arg(least.height());
        }
        QVERIFY2(squeezed.isEmpty(), qPrintable(squeezed.join(QLatin1String(", "))));
        // The window keeps its heights.
        QCOMPARE(widget->height(), advanced ? 270 : 140);
        widget->hide();
    }
};

QTEST_MAIN(TestTzDsVideoHPlugin)
#include "tst_TzDsVideoHPlugin.moc"
