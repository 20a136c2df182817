/*
 * Deletes a main window and its tools in five different orders and, where something survives,
 * keeps using it, so that a pointer to something already deleted would be followed. buildWindow()
 * links view, tools, filter panels and undo stack on the scene made by init(); each table row then
 * deletes one side. useWhatIsLeft() sends kernel signals, clicks and keys to the remains, and
 * cleanup() deletes the rest and checks that no filter instance is still alive. QPointers carry
 * the state between the steps: they turn null with their object, so a later step can tell what
 * exists and a second delete does nothing.
 */
#include <QDockWidget>
#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "CanvasTestKit.h"
#include "FilterTestKit.h"
#include "NvImageFilterPipe.h"

// A main window as the program builds it: an annotation tool bar with canvas tools, the canvas
// view in the middle, and the filter pipe panel's tool box in a dock with filter instances. The
// widgets and the tools are then deleted in every order the program can meet; the address
// sanitizer reports any access to something already deleted.
class TestToolTeardown : public QObject
{
    Q_OBJECT

    enum Order { WindowFirst, WindowOwnsTools, ToolsFirst, ToolBarFirst, ToolBoxFirst };

    NvTZKernelData* kernelData = nullptr;
    // Has no parent, so it outlives the window; cleanup() deletes it after the window and the
    // tools.
    QGraphicsScene* scene = nullptr;
    QPointer<QMainWindow> window;
    QPointer<QToolBar> toolBar;
    QPointer<NvCvEditor> view;
    QPointer<QToolBox> toolBox;
    QPointer<QUndoStack> stack;
    QList<QPointer<TestTool>> canvasTools;
    QList<QPointer<TestFilterTool>> filterTools;
    // Plain pointers, usable until cleanup() deletes the scene; init() empties the list before the
    // next row.
    QList<TestObject*> items;
    // Every test has object and filter types of its own, since types stay registered.
    int nextType = 1300;

    void buildWindow(bool windowOwnsTools)
    {
        window = new QMainWindow;
        toolBar = window->addToolBar(QStringLiteral("Annotation"));
        view = new NvCvEditor(scene, window);
        window->setCentralWidget(view);
        auto* dock = new QDockWidget(QStringLiteral("Filter pipe"), window);
        toolBox = new QToolBox(dock);
        dock->setWidget(toolBox);
        window->addDockWidget(Qt::RightDockWidgetArea, dock);
        stack = new QUndoStack(window);
        view->setUndoStack(stack);
        // With the window as parent the tools are destroyed as its children; with null they
        // survive it and deleteTools() has to remove them.
        QObject* toolParent = windowOwnsTools ? window.data() : nullptr;

        for (int i = 0; i < 2; ++i) {
            auto* tool = new TestTool(toolBar, nextType++);
            // Replaces whatever parent the constructor set, so deleting the tool bar does not
            // delete the tool as its child.
            tool->setParent(toolParent);
            QVERIFY(registerTestType(tool, tool->getTypeId()));
            tool->setUndoStack(stack);
            tool->setCvEditor(view);
            canvasTools << tool;
            // The rectangles do not overlap: the first starts at x = 10, the second at x = 50,
            // each 30 wide.
            items << createTestObject(stack, tool, view, 1, QRect(10 + 40 * i, 10, 30, 30));
        }
        canvasTools.first()->getButton()->click();
        QCOMPARE(view->getCurrentTool(), canvasTools.first().data());
        // The grabber is a different tool from the current one, so the view refers to both tools,
        // and the selection below adds their items. The ToolsFirst case checks what becomes of
        // each.
        view->setMouseGrabber(canvasTools.last(), true);
        view->addToSelection(QList<NvCvObject*>(items.begin(), items.end()));

        for (int i = 0; i < 2; ++i) {
            auto* tool = new TestFilterTool(nextType++, toolParent);
            QVERIFY(tool->initManipulator(toolBox));
            tool->setUndoStack(stack);
            tool->setCvEditor(view);
            // Two filters per tool, so that useWhatIsLeft() can remove one and still have another
            // to move.
            QVERIFY(tool->createFilter(0));
            QVERIFY(tool->createFilter(1));
            filterTools << tool;
        }
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    // What reaches the tools and the view from outside once one side is gone: the user's clicks
    // and keys, the kernel's signals, the view's macros.
    void useWhatIsLeft()
    {
        // The signal center is a singleton outside the window, so its signals still go out when
        // the widgets are gone.
        NvTZSignalCenter* center = NvTZSignalCenter::getInstance();
        Q_EMIT center->signalFrameReadyStop(0);
        Q_EMIT center->signalPlayoutStarted(0);
        for (TestTool* tool : canvasTools) {
            // A QPointer converts to null once its tool is deleted.
            if (!tool)
                continue;
            tool->makeCurrent();
            tool->slotToolToggled(true);
            tool->slotToolToggled(false);
            Q_EMIT center->signalObjectShow(tool->getTypeId(), 1, false);
        }
        for (TestFilterTool* tool : filterTools) {
            if (!tool)
                continue;
            // Creating a filter may succeed only while both the tool box and the undo stack exist;
            // with either gone it has to return false.
            QVERIFY(!tool->createFilter(0) || (toolBox && stack));
            tool->enableFilter(1, false);
            // Once the tool box is gone getFilterGui() gives null, as the ToolBoxFirst case
            // checks, so removeFilter() and moveFilter() have to accept a null panel.
            tool->removeFilter(tool->getFilterGui(2));
            tool->moveFilter(tool->getFilterGui(1), nullptr);
        }
        if (toolBox) {
            for (TzGuiImageFilter* panel : toolBox->findChildren<TzGuiImageFilter*>()) {
                panel->theChBFilterOn->click();
                panel->theChBAnimOn->click();
                panel->thePbAnimReset->click();
            }
        }
        if (view) {
            view->slotHideAllCvItems();
            view->slotShowAllCvItems();
            QTest::keyClick(view, Qt::Key_Delete);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        }
        // Objects given to deleteLater() wait for an event of this kind. Sending it here makes
        // such late destruction happen before the caller's checks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Can run twice in one test, as in ToolsFirst followed by cleanup(): the second time the
    // pointers are null and delete does nothing.
    void deleteTools()
    {
        for (TestTool* tool : canvasTools)
            delete tool;
        for (TestFilterTool* tool : filterTools)
            delete tool;
    }

private Q_SLOTS:
    void initTestCase()
    {
        kernelData = NvTZKernelData::getInstance();
        kernelData->mediaInfo.formatCode = 51; // a movie: the panels offer animation
    }

    void init()
    {
        scene = new QGraphicsScene(0, 0, 200, 100);
        canvasTools.clear();
        filterTools.clear();
        items.clear();
    }

    void cleanup()
    {
        // The document's side: its canvas with the items goes last, then the kernel is cleared.
        delete stack;
        // Null if the test has already deleted it. Otherwise the tool bar, view and dock go with
        // it, and the tools too when they are its children.
        delete window;
        deleteTools();
        delete scene;
        while (NvImageFilter* filter = kernelData->filterPipe->getFilter(0))
            kernelData->filterPipe->deleteFilter(filter);
        kernelData->clearObjects(true);
        QCOMPARE(TestFilter::alive.load(), 0);
    }

    void toolsAndWidgetsGoInAnyOrder_data()
    {
        QTest::addColumn<int>("order");
        QTest::newRow("window first, tools after") << int(WindowFirst);
        QTest::newRow("window first, tools its children") << int(WindowOwnsTools);
        QTest::newRow("tools first") << int(ToolsFirst);
        QTest::newRow("tool bar first") << int(ToolBarFirst);
        QTest::newRow("tool box first") << int(ToolBoxFirst);
    }

    void toolsAndWidgetsGoInAnyOrder()
    {
        QFETCH(int, order);
        buildWindow(order == WindowOwnsTools);
        // Taken before anything is deleted, so the ToolBarFirst case can watch the buttons
        // themselves instead of asking the tools.
        QList<QPointer<QToolButton>> buttons;
        for (TestTool* tool : canvasTools)
            buttons << tool->getButton();

        switch (order) {
        case WindowFirst:
            delete window;
            useWhatIsLeft();
            for (TestTool* tool : canvasTools) {
                QVERIFY(!tool->getButton());
                // The items live on the scene, which is still there, so the tool must still find
                // its object.
                QVERIFY(tool->getCvObject(1));
            }
            break;
        case WindowOwnsTools:
            delete window;
            // Deleting a QObject deletes its children, so these pointers must have turned null
            // without deleteTools().
            for (TestTool* tool : canvasTools)
                QVERIFY(!tool);
            for (TestFilterTool* tool : filterTools)
                QVERIFY(!tool);
            break;
        case ToolsFirst:
            deleteTools();
            // The destroyed tools must have signed off everywhere the view and the items referred
            // to them: tool list, current tool, mouse grabber and each item's manipulator.
            QVERIFY(view->getTools().isEmpty());
            QVERIFY(!view->getCurrentTool());
            QVERIFY(!view->getMouseGrabber());
            for (TestObject* item : items)
                QVERIFY(!item->manipulator);
            useWhatIsLeft();
            // By now useWhatIsLeft() has pressed Delete and clicked in the view, yet both items,
            // left without a tool, must still be selected.
            QCOMPARE(view->getSelection().size(), 2);
            break;
        case ToolBarFirst:
            delete toolBar;
            for (const QPointer<QToolButton>& button : buttons)
                QVERIFY(!button);
            useWhatIsLeft();
            // makeCurrent() and both toggles were called on each tool without its button, and the
            // first tool must still be current.
            QCOMPARE(view->getCurrentTool(), canvasTools.first().data());
            break;
        case ToolBoxFirst:
            delete toolBox;
            useWhatIsLeft();
            for (TestFilterTool* tool : filterTools) {
                // The panels went with the tool box, so the tool must have forgotten them and
                // refuse to create new ones.
                QVERIFY(!tool->getFilterGui(1));
                QVERIFY(!tool->createFilter(0));
            }
            break;
        }
    }
};

QTEST_MAIN(TestToolTeardown)
#include "tst_ToolTeardown.moc"
