/*
 * Exercises the tool that draws mask outlines on a canvas, mostly by sending it mouse events and
 * then comparing three places: the outline item on the scene, the values stored in the kernel and
 * the undo stack. One tool, view, scene and stack serve the whole run; init() gives a test a new
 * image and activates the tool, and cleanup() empties the stack and the kernel again. Drawing
 * tests go through click() and mouse(), while tests of placing and painting write a mask straight
 * into the kernel with storeMask(). Later tests also follow the translucent mask image, the filter
 * pipe, contours, rescaling and loading from XML.
 */
#include <QApplication>
#include <QDomDocument>
#include <QGraphicsLineItem>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>

#include <opencv2/imgproc.hpp>

#include "NvAppError.h"
#include "NvCVSequence.h"
#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvCvManipMask.h"
#include "NvCvMask.h"
#include "NvFilterCommands.h"
#include "NvImage.h"
#include "NvImageFilterPipe.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace {
// The object type number under which the masks are looked up in the kernel, shared by the
// commands, the descriptor and the helpers here.
const int TYPE = 1201;
// Collects what recordLog() receives. init() empties it as its last step, so a test sees just the
// messages of its own run.
QStringList theLog;

// Stands in as the log callback from initTestCase() to cleanupTestCase(), which lets a test check
// whether placing a mask was reported.
void recordLog(const QString& text)
{
    theLog.append(text);
}
} // namespace

// Holds the fixtures that live for the whole run, so state a test leaves in the tool, such as its
// mask colour, reaches the next test unless init() or cleanup() resets it.
class TestNvCvManipMask : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void registration();
    void firstPressCreatesAMaskInOneStep();
    void shiftSnapping_data();
    void shiftSnapping();
    void shiftPressTakesTheSnappedEnd();
    void pressesAddNodesAndTheFirstNodeCloses();
    void rightButtonAndLeavingClose();
    void leftDragLaysNodes();
    void resumeAtEitherEndAndRedraw();
    void deleteKeyRemovesNodesOrTheMask();
    void colourGoesToEveryMask();
    void undoWhileDrawingDropsTheOutline();
    void canvasDeletedWhileDrawing();
    void framesPlaceAnimatedMasks();
    void storedOutlinesAreMadeConsistent_data();
    void storedOutlinesAreMadeConsistent();
    void drawnMasksShowOnTheCanvas();
    void canvasMaskCoversTheMasks_data();
    void canvasMaskCoversTheMasks();
    void canvasMaskFollowsTheFrameSizeAndGoesWithTheLastMask();
    void canvasMaskKeepsNothingOfEarlierMasks_data();
    void canvasMaskKeepsNothingOfEarlierMasks();
    void refreshQueuesTheImage_data();
    void refreshQueuesTheImage();
    void previewStyleHandsOverToThePointerTool();
    void contourBecomesAClosedMask();
    void cameraResolutionScalesTheMasks_data();
    void cameraResolutionScalesTheMasks();
    void loadedMasksTakeNewIndexesAndTheLastColour();

private:
    // `held` is the button state for moves and releases; a press ignores it and reports its own
    // button as the state.
    void mouse(QEvent::Type type, const QPoint& pos, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButtons held = Qt::NoButton);
    void click(const QPoint& pos, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The cast is unchecked and relies on the tool's objects being NvCvMask. A null result stays
    // null, which the tests use to ask whether an outline is gone.
    NvCvMask* outline(int index) { return static_cast<NvCvMask*>(tool->getCvObject(index)); }
    // Reads from the kernel rather than from the outline, so that a test can tell what was stored
    // from what is merely on screen.
    QVariant stored(int index, const char* key);
    // `points` are relative to `pos`, three to a node: left control point, node, right control
    // point.
    void storeMask(int index, const QPolygon& points, const QByteArray& nst, const QPoint& pos);

    // Obtained through getInstance() and not deleted here; the other fixtures are created in
    // initTestCase() and deleted in cleanupTestCase().
    NvTZKernelData* kernel = nullptr;
    QToolBar* toolBar = nullptr;
    QUndoStack* stack = nullptr;
    MyQCanvas* scene = nullptr;
    NvCvEditor* view = nullptr;
    // The view that the mouse events go to.
    NvCvEditor* eventView = nullptr;
    NvCvManipMask* tool = nullptr;
};

// The order matters: the scene comes before the view that shows it, and the tool gets the stack
// and the view once both exist.
void TestNvCvManipMask::initTestCase()
{
    kernel = NvTZKernelData::getInstance();
    NvAppError::theLogCB = recordLog;
    toolBar = new QToolBar();
    stack = new QUndoStack();
    // Frames are queued only where a test waits for them.
    kernel->filterPipe->blockInput(true);
    scene = new MyQCanvas();
    scene->setSceneRect(0, 0, 400, 300);
    view = new NvCvEditor(scene);
    view->setUndoStack(stack);
    // The view is 4 pixels larger than the scene in both directions. The tests count on viewport
    // and scene positions being the same: a click at (40, 30) must store exactly (40, 30).
    view->resize(404, 304);
    eventView = view;
    tool = new NvCvManipMask(toolBar, nullptr);
    QVERIFY(tool->isValid());
    tool->setUndoStack(stack);
    tool->setCvEditor(view);
}

// The tool goes before the view and the view before its scene, so that neither outlives what it
// was attached to in a state where it could still use it.
void TestNvCvManipMask::cleanupTestCase()
{
    delete stack;
    delete tool;
    delete view;
    delete scene;
    delete toolBar;
    // Takes the callback out again, since the kernel outlasts this object and could still log.
    NvAppError::theLogCB = nullptr;
}

// Brings in a fresh 400 x 300 image at frame 0 and an untransformed view, then activates the tool
// through its button as a user would. The check on the current tool stops a test early if that did
// not work.
void TestNvCvManipMask::init()
{
    kernel->setImage(new NvImage(400, 300, 3, nullptr));
    kernel->currentFrame = 0;
    NvCvManipulator::theLastUsedValueName.clear();
    view->setWorldMatrix(QTransform());
    tool->getButton()->click();
    QCOMPARE(view->getCurrentTool(), tool);
    // Last, so that messages caused by the set-up do not count as the test's own.
    theLog.clear();
}

// Ends a drawing in progress first, then drops the commands, the outlines and at last the kernel's
// objects, so that no command is left that refers to an object already cleared.
void TestNvCvManipMask::cleanup()
{
    tool->startRubberLine(false, QPoint(0, 0));
    stack->clear();
    // The outlines are removed index by index through the slot that handles a removal in the
    // kernel. The range reaches well past 4, the highest index a test here stores.
    for (int index = 0; index <= 20; ++index)
        tool->slotObjectRemovedInKernel(TYPE, index);
    kernel->clearObjects(false);
    kernel->invertMasks = false;
    kernel->showMasks = true;
    kernel->previewStyle = PREVIEW_OFF;
    // A test may end with the button disabled, for example after masks were switched off. A
    // disabled button ignores click(), so init() could not activate the tool for the next test.
    tool->getButton()->setEnabled(true);
}

// Builds the event by hand so that the button, the held buttons and the modifiers can be combined
// freely. sendEvent() delivers it at once, so the effects are there when the call returns.
void TestNvCvManipMask::mouse(QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
                              Qt::KeyboardModifiers modifiers, Qt::MouseButtons held)
{
    QWidget* port = eventView->viewport();
    // Qt's convention: buttons() includes the pressed button during a press but no longer contains
    // the released one during a release. With the default `held` a release therefore reports none.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : held;
    QMouseEvent event(type, QPointF(pos), port->mapToGlobal(QPointF(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, buttons, modifiers);
    QApplication::sendEvent(port, &event);
}

// No move comes between press and release, so a click cannot be taken for a drag.
void TestNvCvManipMask::click(const QPoint& pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    mouse(QEvent::MouseButtonPress, pos, button, modifiers);
    mouse(QEvent::MouseButtonRelease, pos, button, modifiers);
}

// Gives the value at frame 0, whatever frame is current. For a missing object the result is an
// invalid QVariant, whose conversions give defaults such as (0, 0) or false; a test that expects
// such a value should check the object as well.
QVariant TestNvCvManipMask::stored(int index, const char* key)
{
    const NvKernelObjectData* data = kernel->getObject(TYPE, index);
    if (!data)
        return QVariant();
    return kernel->getDataDescriptor(TYPE)->getValue(data->getKeyframesAt(0), QString::fromLatin1(key));
}

// Creates a closed, visible, red mask through the undo stack, bypassing the mouse. push() runs the
// command immediately, so the outline is on the scene on return, and a following undo() removes
// the mask again.
void TestNvCvManipMask::storeMask(int index, const QPolygon& points, const QByteArray& nst, const QPoint& pos)
{
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    NvParamKeyframeVector values = descr->createKeyframeVector();
    descr->setValue(values, "vis", true);
    descr->setValue(values, "col", QColor(Qt::red));
    descr->setValue(values, "dispv", QString());
    descr->setValue(values, "cl", true);
    descr->setValue(values, "pts", QVariant::fromValue(points));
    descr->setValue(values, "nst", nst);
    descr->setValue(values, "pos", pos);
    stack->push(new CmdCreateObject(TYPE, index, new NvKernelObjectData(values, descr->getKeyframeTypes(), 0)));
}

// Pins the order of the parameters as well as their types: the position in `keys` is the number by
// which keyframes are addressed elsewhere. "pos" is number 6, as in getKeyframe(6, 5) in another
// test.
void TestNvCvManipMask::registration()
{
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    QVERIFY(descr);
    const QStringList keys{"vis", "col", "dispv", "cl", "pts", "nst", "pos"};
    const QList<QMetaType::Type> types{QMetaType::Bool,     QMetaType::QColor,     QMetaType::QString, QMetaType::Bool,
                                       QMetaType::QPolygon, QMetaType::QByteArray, QMetaType::QPoint};
    // "pts" and "pos" are interpolated between keyframes, "nst" changes in steps, and the other
    // four hold one constant value.
    const QList<ParamDescr::KeyframeType> kinds{
        ParamDescr::KF_CONSTANT,     ParamDescr::KF_CONSTANT, ParamDescr::KF_CONSTANT,    ParamDescr::KF_CONSTANT,
        ParamDescr::KF_INTERPOLATED, ParamDescr::KF_STEP,     ParamDescr::KF_INTERPOLATED};
    for (int i = 0; i < keys.size(); ++i) {
        QCOMPARE(descr->getParamName(i), keys.at(i));
        ParamDescr param;
        QVERIFY(descr->getParamDescr(keys.at(i), param));
        QCOMPARE(int(param.type), int(types.at(i)));
        QCOMPARE(param.keyframeType, kinds.at(i));
    }
    QCOMPARE(tool->getCvObjectFlags(nullptr), 404);
    QCOMPARE(tool->getObjectTypeNames(), QStringList{"Mask"});
    QCOMPARE(tool->getObjectName(3), QString("Mask"));
    QCOMPARE(tool->getButton()->toolTip(), QString("Mask tool"));
    QCOMPARE(tool->getButton()->whatsThis(), QString("Pen tool for creating masks on the image view"));
    QVERIFY(!tool->getButton()->icon().isNull());
    QVERIFY(!tool->getAutoCreationIconSet("x").isNull());
    QCOMPARE(tool->getCursor().hotSpot(), QPoint(11, 8));
    QCOMPARE(NvCvManipMask::SvToBa({}), QByteArray());
}

// A press has to yield a complete, stored mask with one node as a single undo step, and the
// drawing must stay open for the next press.
void TestNvCvManipMask::firstPressCreatesAMaskInOneStep()
{
    click({40, 30});
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->text(0), QString("Create object"));
    QCOMPARE(stored(1, "pos").toPoint(), QPoint(40, 30));
    // Three points at (0, 0): the node and both its control points coincide, and since the points
    // are relative to "pos" they lie on the press point.
    QCOMPARE(stored(1, "pts").value<QPolygon>(), QPolygon(3));
    QCOMPARE(stored(1, "cl").toBool(), false);
    QCOMPARE(stored(1, "vis").toBool(), true);
    QCOMPARE(stored(1, "col").value<QColor>(), tool->maskColor());
    QCOMPARE(stored(1, "nst").toByteArray(), QByteArray::fromHex("ff0002"));
    QVERIFY(outline(1));
    QCOMPARE(tool->currentMask(), outline(1));
    QCOMPARE(view->getCurrentObject(), outline(1));
    QVERIFY(tool->rubberLine());
    QCOMPARE(view->getMouseGrabber(), tool);

    // The next mask takes the next index.
    QEvent leave(QEvent::Leave);
    // Ends the drawing. Without it the next click would add a second node to mask 1 instead of
    // starting mask 2.
    QApplication::sendEvent(view, &leave);
    QVERIFY(tool->isDrawingDone());
    click({200, 200});
    QVERIFY(outline(2));

    // Still two, one for each mask: leaving the canvas pushed no command.
    QCOMPARE(stack->count(), 2);
    stack->undo();
    QVERIFY(!outline(2));
    QVERIFY(!tool->currentMask());
    QVERIFY(outline(1));
    stack->undo();
    QVERIFY(!outline(1));
    QVERIFY(!kernel->getObject(TYPE, 1));
    stack->redo();
    QVERIFY(outline(1));
    // Entry 0 of a node is its left control point, entry 1 the node itself and entry 2 its right
    // control point.
    QCOMPARE(outline(1)->getNode(0).at(1), QPoint(40, 30));
}

// Pointer positions are offsets from an anchor at (0, 0), with y growing downwards. The longer
// side of the offset sets the length: (10, 5) becomes the diagonal (10, 10), while (10, 2) falls
// to the horizontal (10, 0). Signs are kept, as in (-5, 10) to (-10, 10).
void TestNvCvManipMask::shiftSnapping_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QPoint>("end");

    QTest::newRow("shallow diagonal") << QPoint(10, 5) << QPoint(10, 10);
    QTest::newRow("near horizontal") << QPoint(10, 2) << QPoint(10, 0);
    QTest::newRow("near vertical") << QPoint(2, 10) << QPoint(0, 10);
    QTest::newRow("steep diagonal") << QPoint(5, 10) << QPoint(10, 10);
    QTest::newRow("steep diagonal, left") << QPoint(-5, 10) << QPoint(-10, 10);
    QTest::newRow("shallow diagonal, up") << QPoint(10, -5) << QPoint(10, -10);
    QTest::newRow("on the anchor") << QPoint(0, 0) << QPoint(0, 0);
}

// Checks the same rows twice, first on the bare calculation and then on the line on the scene, so
// that a failure tells whether the snapping or its use while drawing is at fault.
void TestNvCvManipMask::shiftSnapping()
{
    QFETCH(QPoint, pointer);
    QTEST(NvCvManipMask::snappedEnd(QPoint(0, 0), pointer), "end");

    // The rubber line through the view, from a node at (100, 100).
    click({100, 100});
    // A move with no button held, since a held left button would lay nodes rather than just
    // stretch the rubber line.
    mouse(QEvent::MouseMove, QPoint(100, 100) + pointer, Qt::NoButton, Qt::ShiftModifier);
    QVERIFY(tool->rubberLine());
    QCOMPARE(tool->rubberLine()->line().p1().toPoint(), QPoint(100, 100));
    QFETCH(QPoint, end);
    QCOMPARE(tool->rubberLine()->line().p2().toPoint(), QPoint(100, 100) + end);
    // A zero-length line stays out of the scene's index.
    QCOMPARE(tool->rubberLine()->scene() != nullptr, end != QPoint(0, 0));
}

// From (100, 100) the pointer is off by (30, 12), which still counts as diagonal, so the node
// lands on (130, 130) and not under the pointer.
void TestNvCvManipMask::shiftPressTakesTheSnappedEnd()
{
    click({100, 100});
    mouse(QEvent::MouseMove, {130, 112}, Qt::NoButton, Qt::ShiftModifier);
    click({130, 112}, Qt::LeftButton, Qt::ShiftModifier);
    QCOMPARE(outline(1)->getNode(1).at(1), QPoint(130, 130));

    // Without a rubber line the press itself is snapped from the drawing end.
    tool->startRubberLine(false, QPoint(0, 0));
    // The drawing end is the snapped node (130, 130), so the offset is (30, 3) and the result is
    // horizontal: (160, 130).
    click({160, 133}, Qt::LeftButton, Qt::ShiftModifier);
    QCOMPARE(outline(1)->getNode(2).at(1), QPoint(160, 130));
}

// Follows one outline through open, closed, edited, undone and redone, comparing the stored values
// with the outline on screen on the way.
void TestNvCvManipMask::pressesAddNodesAndTheFirstNodeCloses()
{
    click({50, 50});
    click({150, 50});
    click({150, 150});
    QCOMPARE(stack->count(), 3);
    QCOMPARE(stack->text(2), QString("Change object"));
    // Three nodes of three points.
    QCOMPARE(stored(1, "pts").value<QPolygon>().size(), 9);
    QVERIFY(!tool->isDrawingDone());
    QVERIFY(outline(1)->nodesShown);
    QVERIFY(!outline(1)->drawMode);

    // The drag that follows the closing press lays no further node.
    mouse(QEvent::MouseButtonPress, {52, 51});
    mouse(QEvent::MouseMove, {90, 120}, Qt::NoButton, Qt::NoModifier, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {90, 120});
    QVERIFY(tool->isDrawingDone());
    QVERIFY(outline(1)->closed);
    QCOMPARE(outline(1)->nodeCount(), 3);
    QCOMPARE(stored(1, "cl").toBool(), true);
    QVERIFY(!tool->rubberLine());

    // The stored values give the outline back: "pos" plus each of "pts".
    const QPolygon points = stored(1, "pts").value<QPolygon>();
    const QPoint pos = stored(1, "pos").toPoint();
    // The invariant of the store: "pts" moved by "pos" must equal the outline exactly, whatever
    // rounding went into finding the centre.
    QCOMPARE(points.translated(pos), outline(1)->points);
    QCOMPARE(NvCvManipMask::BaToSv(stored(1, "nst").toByteArray()).size(), 3);

    // So they do after a move of node 0's left control point alone, which hardly moves the centre.
    outline(1)->setNodeSynchro(0, NvBezierPoint::NoSynchro);
    outline(1)->setNodeLeftCtrl(0, outline(1)->points.at(0) + QPoint(1, 0), false);
    tool->slotCanvasObjectChanged(outline(1));
    QCOMPARE(stored(1, "pts").value<QPolygon>().translated(stored(1, "pos").toPoint()), outline(1)->points);
    // Takes back the control point move, so that the undo after it reverts the closing press.
    stack->undo();

    // Undo and redo place the outline from the store.
    stack->undo();
    QVERIFY(!outline(1)->closed);
    stack->redo();
    QVERIFY(outline(1)->closed);
}

// Compares two ways to end a drawing. The right button closes the outline through a command, so
// the store has "cl" set; leaving the canvas closes it on screen and stores nothing yet.
void TestNvCvManipMask::rightButtonAndLeavingClose()
{
    click({50, 50});
    click({150, 50});
    // Far from both nodes: where the right button is pressed does not matter, and no node is laid
    // there.
    click({300, 280}, Qt::RightButton);
    QVERIFY(tool->isDrawingDone());
    QCOMPARE(outline(1)->nodeCount(), 2);
    QCOMPARE(stored(1, "cl").toBool(), true);

    // Leaving the canvas closes the outline on screen; the store learns it with the next change.
    click({50, 200});
    click({150, 200});
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
    QVERIFY(tool->isDrawingDone());
    QVERIFY(outline(2)->closed);
    QCOMPARE(stored(2, "cl").toBool(), false);
    QVERIFY(!view->getMouseGrabber());
}

// Nodes are laid by distance from the last one, not per move event. From 50 the pointer at 53 is
// too near and 56 lays a node; 60 is again too near, being 4 from 56, and 62 lays the next; 66
// lays none.
void TestNvCvManipMask::leftDragLaysNodes()
{
    mouse(QEvent::MouseButtonPress, {50, 50});
    for (int x : {53, 56, 60, 62, 66})
        mouse(QEvent::MouseMove, {x, 50}, Qt::NoButton, Qt::NoModifier, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {66, 50});
    QCOMPARE(outline(1)->nodeCount(), 3);
    QCOMPARE(outline(1)->getNode(1).at(1), QPoint(56, 50));
    QCOMPARE(outline(1)->getNode(2).at(1), QPoint(62, 50));
    QCOMPARE(stored(1, "pts").value<QPolygon>().size(), 9);

    // With Shift or another button held the drag lays none.
    mouse(QEvent::MouseButtonPress, {100, 50});
    mouse(QEvent::MouseMove, {120, 50}, Qt::NoButton, Qt::ShiftModifier, Qt::LeftButton);
    mouse(QEvent::MouseMove, {140, 50}, Qt::NoButton, Qt::NoModifier, Qt::LeftButton | Qt::MiddleButton);
    mouse(QEvent::MouseButtonRelease, {140, 50});
    QCOMPARE(outline(1)->nodeCount(), 4);

    // A drag that reaches the first node closes the outline and ends the drawing.
    mouse(QEvent::MouseButtonPress, {100, 100});
    mouse(QEvent::MouseMove, {60, 80}, Qt::NoButton, Qt::NoModifier, Qt::LeftButton);
    mouse(QEvent::MouseMove, {51, 51}, Qt::NoButton, Qt::NoModifier, Qt::LeftButton);
    QVERIFY(tool->isDrawingDone());
    QVERIFY(!tool->currentMask());
    QCOMPARE(stored(1, "cl").toBool(), true);
    mouse(QEvent::MouseMove, {30, 30}, Qt::NoButton, Qt::NoModifier, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {30, 30});
    // Four nodes from before, one from the press at (100, 100) and one from the move to (60, 80).
    // Reaching (51, 51) closed the outline without a node, and the move to (30, 30) came after the
    // end.
    QCOMPARE(outline(1)->nodeCount(), 6);
}

// A closed outline can be taken up again at its first or last node. The press that picks the end
// adds no node; the one after it does.
void TestNvCvManipMask::resumeAtEitherEndAndRedraw()
{
    click({50, 50});
    click({150, 50});
    click({150, 150});
    click({300, 280}, Qt::RightButton);
    QCOMPARE(view->getCurrentObject(), outline(1));

    // On the last node the drawing goes on at the end.
    click({150, 150});
    QVERIFY(!tool->isDrawingDone());
    click({50, 150});
    QCOMPARE(outline(1)->nodeCount(), 4);
    QCOMPARE(outline(1)->getNode(3).at(1), QPoint(50, 150));
    click({300, 280}, Qt::RightButton);

    // On the first node it goes on at the start.
    click({50, 50});
    click({20, 20});
    QCOMPARE(outline(1)->nodeCount(), 5);
    // Nodes laid at the start are inserted in front, so the former node 0 becomes node 1 and the
    // numbers of the others shift too.
    QCOMPARE(outline(1)->getNode(0).at(1), QPoint(20, 20));
    click({300, 280}, Qt::RightButton);

    // Alt redraws the same mask from the press point.
    const int before = stack->count();
    click({250, 250}, Qt::LeftButton, Qt::AltModifier);
    QCOMPARE(stack->count(), before + 1);
    QCOMPARE(outline(1)->nodeCount(), 1);
    QCOMPARE(stored(1, "pos").toPoint(), QPoint(250, 250));
    QVERIFY(!tool->isDrawingDone());
    click({300, 280}, Qt::RightButton);

    // Beside the end nodes a new mask begins.
    click({100, 100});
    QVERIFY(outline(2));
    QCOMPARE(tool->currentMask(), outline(2));
}

// The delete key acts on the selected nodes, and on the whole mask as soon as no node would
// remain.
void TestNvCvManipMask::deleteKeyRemovesNodesOrTheMask()
{
    click({50, 50});
    click({150, 50});
    click({150, 150});
    click({300, 280}, Qt::RightButton);
    NvCvMask* mask = outline(1);
    // Starts from an empty selection so that the outcome is certain: with nodes 0 and 2 deleted,
    // just (150, 50) is left.
    mask->deselectAllNodes(-1);
    mask->setNodeSelected(0, true);
    mask->setNodeSelected(2, true);
    const int before = stack->count();
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(stack->count(), before + 1);
    QCOMPARE(stack->text(before), QString("Change object"));
    QCOMPARE(mask->nodeCount(), 1);
    QCOMPARE(stored(1, "pts").value<QPolygon>().size(), 3);
    // With one node left the centre is that node, so "pos" has moved along with the deletion.
    QCOMPARE(stored(1, "pos").toPoint(), QPoint(150, 50));

    // All nodes selected: the whole mask goes, and the tool lets go of it.
    mask->setNodeSelected(0, true);
    QTest::keyClick(view, Qt::Key_Delete);
    QVERIFY(!outline(1));
    QVERIFY(!kernel->getObject(TYPE, 1));
    QVERIFY(!tool->currentMask());
    QCOMPARE(stack->text(stack->count() - 1), QString("Remove object"));
    stack->undo();
    QVERIFY(outline(1));
}

// The colour belongs to the tool as a whole: setting it on one mask recolours all of them with one
// command, and one undo restores them together with the tool's own colour.
void TestNvCvManipMask::colourGoesToEveryMask()
{
    click({50, 50});
    click({300, 280}, Qt::RightButton);
    click({200, 50});
    click({300, 280}, Qt::RightButton);
    // Read from the tool rather than assumed, because cleanup() does not reset the colour and an
    // earlier test may have changed it.
    const QColor former = tool->maskColor();
    const int before = stack->count();

    tool->setColorCvObject(outline(1), QColor(Qt::green));
    QCOMPARE(stack->count(), before + 1);
    QCOMPARE(stack->text(before), QString("Change mask color"));
    for (int index : {1, 2}) {
        QCOMPARE(outline(index)->getColor(), QColor(Qt::green));
        QCOMPARE(stored(index, "col").value<QColor>(), QColor(Qt::green));
    }
    QCOMPARE(tool->maskColor(), QColor(Qt::green));
    // The kernel's cached mask was made with the old colour, so it must not be used any longer.
    QVERIFY(!kernel->cachedMaskValid);

    stack->undo();
    for (int index : {1, 2})
        QCOMPARE(outline(index)->getColor(), former);
    QCOMPARE(tool->maskColor(), former);

    // New masks take the tool's colour.
    tool->setColorCvObject(outline(2), QColor(Qt::blue));
    click({100, 200});
    QCOMPARE(outline(3)->getColor(), QColor(Qt::blue));
}

// Undoing past the creation removes the mask being drawn. The tool must then forget it and end the
// drawing, or the next press would extend an outline that no longer exists.
void TestNvCvManipMask::undoWhileDrawingDropsTheOutline()
{
    click({50, 50});
    click({150, 50});
    // The first undo takes back the second node, the next one the creation itself.
    stack->undo();
    stack->undo();
    QVERIFY(!outline(1));
    QVERIFY(!tool->currentMask());
    QVERIFY(tool->isDrawingDone());
    QVERIFY(!tool->rubberLine());

    // The next press starts a fresh mask.
    click({80, 80});
    QVERIFY(outline(1));
    QCOMPARE(outline(1)->nodeCount(), 1);
}

// Attaches the tool to a second canvas and destroys that in the middle of a drawing. A graphics
// scene deletes its items, so the tool must neither use nor delete them afterwards.
void TestNvCvManipMask::canvasDeletedWhileDrawing()
{
    auto* otherScene = new MyQCanvas();
    otherScene->setSceneRect(0, 0, 400, 300);
    auto* otherView = new NvCvEditor(otherScene);
    otherView->resize(404, 304);
    tool->setCvEditor(otherView);
    otherView->setCurrentTool(tool);
    eventView = otherView;
    click({50, 50});
    mouse(QEvent::MouseMove, {90, 60}, Qt::NoButton, Qt::NoModifier);
    QVERIFY(tool->rubberLine() && tool->rubberLine()->scene() == otherScene);
    QVERIFY(tool->currentMask());

    // The scene deletes the outline and the rubber line; the tool keeps neither.
    eventView = view;
    delete otherView;
    delete otherScene;
    QVERIFY(!tool->currentMask());
    QVERIFY(!tool->rubberLine());
    QVERIFY(!tool->getCvObject(1));

    tool->setCvEditor(view);
    tool->getButton()->click();
    // The mask drawn on the other canvas is still in the kernel. Clearing it frees index 1 for the
    // mask that the next click creates.
    kernel->clearObjects(false);
    click({60, 60});
    QVERIFY(outline(1));
}

// An animated mask follows the frame named in the frame signals. Keyframes at 0 and 5 hold two
// positions, and both signals, for stopping and for playout, must move the outline.
void TestNvCvManipMask::framesPlaceAnimatedMasks()
{
    click({50, 50});
    click({300, 280}, Qt::RightButton);
    QVERIFY(!kernel->masksAnimated);
    stack->push(new CmdSwitchAnimation(TYPE, 1, true));
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    for (const auto& [frame, pos] : {std::pair<qint64, QPoint>{0, QPoint(50, 50)}, {5, QPoint(80, 90)}}) {
        // Just "pos" gets a keyframe; the vector is otherwise as created, and the command merges
        // it into mask 1.
        NvParamKeyframeVector vector = descr->createKeyframeVector();
        QVERIFY(descr->setKeyframe(vector, "pos", frame, pos));
        stack->push(new CmdChangeObject(TYPE, 1, vector, false));
    }
    QVERIFY(kernel->masksAnimated);

    Q_EMIT NvTZSignalCenter::getInstance()->signalFrameReadyStop(5);
    QCOMPARE(outline(1)->getNode(0).at(1), QPoint(80, 90));
    Q_EMIT NvTZSignalCenter::getInstance()->signalFrameReadyPlayout(0);
    QCOMPARE(outline(1)->getNode(0).at(1), QPoint(50, 50));

    // An edit while animation is on becomes a keyframe at the frame on show.
    kernel->currentFrame = 5;
    outline(1)->moveObjectBy({10, 0});
    tool->slotCanvasObjectChanged(outline(1));
    // The outline was last placed for frame 0, at (50, 50). Moved by (10, 0) it is stored as (60,
    // 50) at frame 5, replacing (80, 90); parameter 6 is "pos".
    QCOMPARE(kernel->getObject(TYPE, 1)->getKeyframe(6, 5).getValue().toPoint(), QPoint(60, 50));
    kernel->currentFrame = 0;
    // The keyframe at frame 0 must not be touched by an edit made at frame 5.
    QCOMPARE(stored(1, "pos").toPoint(), QPoint(50, 50));
}

// Points count in threes and an incomplete node is dropped: 2 points give no node, 7 give two with
// one point left over. Node states that do not fit give way to the default. A position of
// 2000000000 leaves the outline empty and is the one case that is logged.
void TestNvCvManipMask::storedOutlinesAreMadeConsistent_data()
{
    QTest::addColumn<int>("pointCount");
    QTest::addColumn<QByteArray>("nst");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("nodes");
    QTest::addColumn<bool>("logged");

    QTest::newRow("no points") << 0 << QByteArray() << QPoint(10, 10) << 0 << false;
    QTest::newRow("two points") << 2 << QByteArray::fromHex("ff0002") << QPoint(10, 10) << 0 << false;
    QTest::newRow("seven points, odd nst") << 7 << QByteArray::fromHex("ff0009ff00") << QPoint(10, 10) << 2 << false;
    QTest::newRow("huge position") << 6 << QByteArray() << QPoint(2000000000, 10) << 0 << true;
}

// Stored values may come with any number of points and states. The placed outline must still hold
// one state for every three points, as the code that reads nodes relies on that.
void TestNvCvManipMask::storedOutlinesAreMadeConsistent()
{
    QFETCH(int, pointCount);
    QFETCH(QByteArray, nst);
    QFETCH(QPoint, pos);
    QPolygon points;
    for (int i = 0; i < pointCount; ++i)
        points << QPoint(20 * i, 5 * (i % 2));
    storeMask(4, points, nst, pos);
    NvCvMask* mask = outline(4);
    QVERIFY(mask);
    QTEST(mask->nodeCount(), "nodes");
    QCOMPARE(mask->nodeStates.size() * 3, mask->points.size());
    for (const NvNodeState& state : mask->nodeStates)
        QCOMPARE(state.synchro, NvBezierPoint::SmoothSynchro);
    QFETCH(bool, logged);
    QCOMPARE(!theLog.isEmpty(), logged);

    // Every path that reads the nodes copes with what was placed.
    int segment = 0;
    mask->isPointOnObject({30, 12}, segment, 4);
    mask->areaPoints();
    view->viewport()->grab();
    tool->slotFrameReadyStopInKernel(0);
    QCOMPARE(mask->nodeStates.size() * 3, mask->points.size());
}

// Renders the view and samples single pixels. The first mask is the closed triangle (40, 40),
// (200, 40), (200, 200); the second stays open, with the rubber line attached.
void TestNvCvManipMask::drawnMasksShowOnTheCanvas()
{
    // The values are in the image's own order, blue first, so this is red 60, green 140, blue 90,
    // as the sampled picture pixel shows further down.
    kernel->image->fillColor(90, 140, 60, false);
    NvCanvasImage picture(NvCanvasImage::CURRENT_IMAGE, scene, view, nullptr);
    // Far below the mask item, which sits at -100, so that the mask is painted over the picture.
    picture.setZValue(-1000);
    picture.show();
    click({40, 40});
    click({200, 40});
    click({200, 200});
    click({42, 41});
    click({260, 60});
    click({360, 60});
    click({360, 150});
    mouse(QEvent::MouseMove, {300, 220}, Qt::NoButton, Qt::NoModifier);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    const QImage shot = view->viewport()->grab().toImage();
    const QColor colour = tool->maskColor();
    // The first mask's edge, the second one's and the rubber line from its last node.
    QCOMPARE(shot.pixelColor(120, 40).rgb(), colour.rgb());
    QCOMPARE(shot.pixelColor(360, 100).rgb(), colour.rgb());
    // The canvas mask lies over the picture, translucent: inside the first mask both colours mix.
    const QColor picturePixel = shot.pixelColor(30, 260);
    QCOMPARE(picturePixel.rgb(), QColor(60, 140, 90).rgb());
    // Inside the triangle, since x is below 200 and greater than y there, whereas (30, 260) is
    // outside both masks.
    const QColor masked = shot.pixelColor(150, 80);
    QVERIFY(masked.rgb() != picturePixel.rgb());
    QVERIFY(masked.rgb() != colour.rgb());
    view->hide();
}

namespace {
// Valid for images with 4 bytes a pixel, where the opacity is the last one. Rows are `step` bytes
// apart, which need not equal the width times 4.
int opacityAt(const NvImage* image, int x, int y)
{
    return image->data[y * image->step + x * 4 + 3];
}

// Four corners centred on (0, 0), each given three times so that the control points lie on the
// nodes and the edges are straight. Placed at (100, 80), half 20 covers x from 80 to 120 and y
// from 60 to 100.
QPolygon square(int half)
{
    return QPolygon({QPoint(-half, -half), QPoint(-half, -half), QPoint(-half, -half), QPoint(half, -half),
                     QPoint(half, -half), QPoint(half, -half), QPoint(half, half), QPoint(half, half),
                     QPoint(half, half), QPoint(-half, half), QPoint(-half, half), QPoint(-half, half)});
}

// Default states in the stored form, matching the four nodes of square().
QByteArray fourNodes()
{
    return NvCvManipMask::SvToBa(QList<NvNodeState>(4, NvNodeState()));
}
} // namespace

// Varies inversion and the visible region separately, the latter because outline positions and
// mask image positions differ by its top left corner.
void TestNvCvManipMask::canvasMaskCoversTheMasks_data()
{
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<QRect>("region");
    QTest::newRow("plain") << false << QRect(0, 0, 400, 300);
    QTest::newRow("inverted") << true << QRect(0, 0, 400, 300);
    // The canvas shows a part of the image: the mask image still spans the whole image.
    QTest::newRow("region of interest") << false << QRect(50, 40, 200, 150);
}

// The mask image is in whole-image coordinates even if the canvas shows a part. With a region at
// (50, 40) the outline's corner is at (30, 20) on the canvas but its pixels are still at (80, 60)
// in the mask image.
void TestNvCvManipMask::canvasMaskCoversTheMasks()
{
    QFETCH(bool, inverted);
    QFETCH(QRect, region);
    kernel->invertMasks = inverted;
    kernel->image->setQRoi(region);
    storeMask(1, square(20), fourNodes(), QPoint(100, 80));
    tool->setColorCvObject(outline(1), QColor(10, 20, 30));
    QCOMPARE(outline(1)->points.boundingRect().topLeft(), QPoint(80, 60) - region.topLeft());

    const NvImage* mask = tool->maskImage();
    QVERIFY(mask);
    QCOMPARE(QSize(mask->width, mask->height), QSize(400, 300));
    QCOMPARE(mask->channels, 4);
    QCOMPARE(QRect(mask->roi.x, mask->roi.y, mask->roi.width, mask->roi.height), region);
    // 128 of 255 is about half opaque; inversion swaps which side gets it.
    const int inside = inverted ? 0 : 128, outside = inverted ? 128 : 0;
    // Points one pixel inside two opposite corners and the centre; the outside points keep 2
    // pixels or more from the edge, so the test does not depend on how the edge itself is filled.
    for (const QPoint& point : {QPoint(81, 61), QPoint(100, 80), QPoint(119, 99)})
        QCOMPARE(opacityAt(mask, point.x(), point.y()), inside);
    for (const QPoint& point : {QPoint(78, 80), QPoint(100, 102), QPoint(10, 10)})
        QCOMPARE(opacityAt(mask, point.x(), point.y()), outside);
    // The pixel (5, 5) lies outside the square and yet holds the colour, blue first: the colour
    // fills the whole mask image and the opacity alone tells where the mask is.
    const unsigned char* pixel = mask->data + 5 * mask->step + 5 * 4;
    QCOMPARE(QList<int>({pixel[0], pixel[1], pixel[2]}), QList<int>({30, 20, 10}));
    QVERIFY(tool->maskItem());
    QVERIFY(tool->maskItem()->isVisible());
    QCOMPARE(tool->maskItem()->zValue(), -100.0);
    kernel->image->setQRoi(QRect(0, 0, 400, 300));
}

void TestNvCvManipMask::canvasMaskFollowsTheFrameSizeAndGoesWithTheLastMask()
{
    storeMask(1, square(20), fourNodes(), QPoint(100, 80));
    QCOMPARE(tool->maskImage()->width, 400);
    kernel->setImage(new NvImage(160, 120, 3, nullptr));
    // Inversion stays off; the call serves to have the mask image made again now that the frame is
    // smaller.
    tool->slotInvertMasks(false);
    QCOMPARE(QSize(tool->maskImage()->width, tool->maskImage()->height), QSize(160, 120));
    QCOMPARE(opacityAt(tool->maskImage(), 100, 80), 128);

    // Undoes the only creation. The mask image goes with the last mask, but the canvas item
    // remains and is merely hidden.
    stack->undo();
    QVERIFY(!tool->getCvObject(1));
    QVERIFY(!tool->maskImage());
    QVERIFY(!tool->maskItem()->isVisible());
}

namespace {
// A polygon whose nodes are corners: each point three times.
QPolygon corners(const QList<QPoint>& points)
{
    QPolygon polygon;
    for (const QPoint& point : points)
        polygon << point << point << point;
    return polygon;
}

// The item's pixels as it paints them at zoom 1, on a transparent ground.
QImage paintedItem(NvCanvasImage* item)
{
    const QRect bounds = item->boundingRect().toRect();
    QImage shot(bounds.size(), QImage::Format_ARGB32);
    shot.fill(Qt::transparent);
    // The painter is not moved, so the item's own (0, 0) must be its top left corner for the
    // pixels to land in the image as a whole.
    QPainter painter(&shot);
    QStyleOptionGraphicsItem option;
    // Set to the full bounds, because an item may limit its painting to the exposed part.
    option.exposedRect = bounds;
    item->paint(&painter, &option, nullptr);
    return shot;
}

// Works on channel values: reshape(1) is needed as countNonZero() takes a single channel, so a
// pixel that differs in blue and opacity counts as 2. Zero means the images are equal. Both must
// have the same size and type, or absdiff() throws.
int differingPixels(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    return cv::countNonZero(difference.reshape(1));
}
} // namespace

// The ways a mask image can become out of date: an outline moves or goes, the colour changes, or
// the inversion is switched. The last row repeats the move where canvas and image coordinates
// differ.
void TestNvCvManipMask::canvasMaskKeepsNothingOfEarlierMasks_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QRect>("region");
    const QRect whole(0, 0, 397, 299);
    QTest::newRow("moved off its neighbour") << "move" << whole;
    QTest::newRow("removed from over its neighbour") << "remove" << whole;
    QTest::newRow("recoloured") << "colour" << whole;
    QTest::newRow("inverted") << "invert" << whole;
    QTest::newRow("moved in a region of interest") << "move" << QRect(30, 20, 300, 240);
}

// After every change the canvas mask, and what its item paints, equal a mask painted from scratch
// from the masks as they are now.
void TestNvCvManipMask::canvasMaskKeepsNothingOfEarlierMasks()
{
    QFETCH(QString, change);
    QFETCH(QRect, region);
    kernel->setImage(new NvImage(397, 299, 3, nullptr));
    kernel->image->setQRoi(region);
    storeMask(1, square(30), fourNodes(), QPoint(120, 100));
    // Overlaps the first mask, so clearing where it was must not cut into its neighbour.
    const QPolygon wedge = corners({QPoint(-40, -30), QPoint(40, -10), QPoint(-10, 40)});
    storeMask(2, wedge, NvCvManipMask::SvToBa(QList<NvNodeState>(3, NvNodeState())), QPoint(160, 110));
    // Stands apart and is not changed. It spans x 315 to 345, so in the row with a region, which
    // ends at x 330, it is cut by the edge of the canvas.
    storeMask(3, square(15), fourNodes(), QPoint(330, 240));
    QVERIFY(tool->maskItem());
    // Paints once, so that the item holds pixels scaled from the former mask.
    QVERIFY(!paintedItem(tool->maskItem()).isNull());

    if (change == "move") {
        outline(2)->moveObjectBy({130, 90});
        tool->slotCanvasObjectChanged(outline(2));
    } else if (change == "remove") {
        stack->push(new CmdRemoveObject(TYPE, 2));
        QVERIFY(!outline(2));
    } else if (change == "colour") {
        tool->setColorCvObject(outline(1), QColor(200, 40, 90));
    } else {
        tool->slotInvertMasks(true);
    }

    // Colour and inversion are read after the change, so the reference image below follows the new
    // state in all rows.
    const QColor colour = tool->maskColor();
    const bool inverted = kernel->invertMasks;
    cv::Mat expected(299, 397, CV_8UC4, cv::Scalar(colour.blue(), colour.green(), colour.red(), inverted ? 128 : 0));
    for (int index = 1; index <= 3; ++index) {
        // After "remove" there is no second outline.
        if (!outline(index))
            continue;
        std::vector<cv::Point> polygon;
        for (const QPoint& point : outline(index)->points)
            polygon.emplace_back(point.x() + region.x(), point.y() + region.y());
        // One call for each mask: several polygons in one fillPoly() call are filled by parity,
        // which would leave the overlap of masks 1 and 2 empty.
        cv::fillPoly(expected, std::vector<std::vector<cv::Point>>{polygon},
                     cv::Scalar(colour.blue(), colour.green(), colour.red(), inverted ? 0 : 128));
    }
    // The cast is there for calling cvMat(); the mask is just read.
    NvImage* mask = const_cast<NvImage*>(tool->maskImage());
    QVERIFY(mask);
    QCOMPARE(differingPixels(mask->cvMat(), expected), 0);

    QImage shot = paintedItem(tool->maskItem());
    QCOMPARE(shot.size(), region.size());
    // Wraps the pixels of `shot` without copying, so `shot` has to stay alive and unchanged while
    // `painted` is in use.
    const cv::Mat painted(shot.height(), shot.width(), CV_8UC4, shot.bits(), size_t(shot.bytesPerLine()));
    cv::Mat paintedOpacity, expectedOpacity;
    cv::extractChannel(painted, paintedOpacity, 3);
    // The item covers just the region, hence the crop. Opacity alone is compared, as clear pixels
    // painted on a transparent ground keep no colour while the reference holds it everywhere.
    cv::extractChannel(expected(cv::Rect(region.x(), region.y(), region.width(), region.height())), expectedOpacity, 3);
    QCOMPARE(differingPixels(paintedOpacity, expectedOpacity), 0);
}

// Covers showing and hiding the masks, as both have to send the image through the filter pipe
// again.
void TestNvCvManipMask::refreshQueuesTheImage_data()
{
    QTest::addColumn<bool>("masksOn");
    QTest::newRow("masks on") << true;
    QTest::newRow("masks off") << false;
}

// The result arrives through a signal some time later, so the test waits for it instead of
// checking straight after the call.
void TestNvCvManipMask::refreshQueuesTheImage()
{
    QFETCH(bool, masksOn);
    kernel->image->fillColor(9, 9, 9, false);
    storeMask(1, square(20), fourNodes(), QPoint(100, 80));
    tool->setColorCvObject(outline(1), QColor(200, 100, 50));
    // Takes over the delivered image; if more than one arrives, reset() deletes the former and
    // keeps the latest.
    std::unique_ptr<NvImage> processed;
    const QMetaObject::Connection connection =
        connect(kernel->filterPipe, &NvImageFilterPipe::signalImageProcessed, this,
                [&processed](NvImage* image, Int64) { processed.reset(image); });
    // Opened before the slot is called, since it is the slot that queues the image, and blocked
    // again once the result is in so that other tests stay free of queued frames.
    kernel->filterPipe->blockInput(false);
    tool->slotShowMasks(masksOn);
    QTRY_VERIFY_WITH_TIMEOUT(processed, 30000);
    kernel->filterPipe->blockInput(true);
    disconnect(connection);

    QCOMPARE(tool->getButton()->isEnabled(), masksOn);
    QCOMPARE(outline(1)->isVisible(), masksOn);
    QCOMPARE(tool->maskImage() != nullptr, masksOn);
    // The pipe turns its results back into the image's own order, blue first.
    QCOMPARE(int(processed->data[80 * processed->step + 100 * 3]), masksOn ? 50 : 9);
    QCOMPARE(int(processed->data[10 * processed->step + 10 * 3]), 9);
}

// While the preview is on, masks cannot be drawn: the button, the outlines and the mask item go,
// and the pointer tool takes over. Switching it off brings them back but leaves the pointer tool
// active.
void TestNvCvManipMask::previewStyleHandsOverToThePointerTool()
{
    NvCvManipulator pointer(toolBar, nullptr);
    pointer.setCvEditor(view);
    tool->setPointerManipulator(&pointer);
    storeMask(1, square(20), fourNodes(), QPoint(100, 80));
    QCOMPARE(view->getCurrentObject(), outline(1));

    kernel->previewStyle = PREVIEW_ON;
    Q_EMIT NvTZSignalCenter::getInstance()->signalPreviewSettingsChanged(PREVIEW_ON, QColor());
    // The change of tool is not expected at once after the signal, so the test waits for it; the
    // checks that follow depend on it having happened.
    QTRY_COMPARE_WITH_TIMEOUT(view->getCurrentTool(), &pointer, 30000);
    QVERIFY(!tool->getButton()->isEnabled());
    QVERIFY(!outline(1)->isVisible());
    QCOMPARE(view->getCurrentObject(), nullptr);
    QVERIFY(!tool->maskImage());
    QVERIFY(!tool->maskItem()->isVisible());

    kernel->previewStyle = PREVIEW_OFF;
    Q_EMIT NvTZSignalCenter::getInstance()->signalPreviewSettingsChanged(PREVIEW_OFF, QColor());
    QVERIFY(tool->getButton()->isEnabled());
    QVERIFY(outline(1)->isVisible());
    QVERIFY(tool->maskItem()->isVisible());
    QCOMPARE(view->getCurrentTool(), &pointer);
    // `pointer` is a local object, so the tool has to let go of it before it is destroyed.
    tool->setPointerManipulator(nullptr);
}

// Turns a contour into a closed mask with one corner node for each contour point, first as a new
// object, then as keyframes, then as a change to an existing mask.
void TestNvCvManipMask::contourBecomesAClosedMask()
{
    kernel->image->setQRoi(QRect(3, 4, 300, 200));
    NvCVSequence contour(4, 8);
    contour.originX = 10;
    contour.originY = 20;
    const QList<QPoint> corners{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (int i = 0; i < 4; ++i)
        contour.putPoint(i, corners.at(i).x(), corners.at(i).y());
    contour.cog = QPoint(5, 5);
    // The stored points are relative to the contour's centre (5, 5): the corner (0, 0) becomes
    // (-5, -5), three times over because the control points lie on the node.
    QPolygon expected;
    for (const QPoint& node : {QPoint(-5, -5), QPoint(5, -5), QPoint(5, 5), QPoint(-5, 5)})
        expected << node << node << node;

    const int before = stack->count();
    const int index = tool->createObjectFromContour(contour, QStringLiteral("ignored"));
    QCOMPARE(index, 1);
    QCOMPARE(stack->count(), before + 1);
    QCOMPARE(stack->text(before), QString("Create object"));
    // Centre (5, 5) plus the contour's origin (10, 20) plus the region's corner (3, 4).
    QCOMPARE(stored(1, "pos").toPoint(), QPoint(18, 29));
    QCOMPARE(stored(1, "pts").value<QPolygon>(), expected);
    QCOMPARE(stored(1, "cl").toBool(), true);
    QCOMPARE(NvCvManipMask::BaToSv(stored(1, "nst").toByteArray()).size(), 4);
    QCOMPARE(outline(1)->nodeCount(), 4);
    QVERIFY(outline(1)->closed);
    QCOMPARE(view->getCurrentObject(), outline(1));

    const NvParamKeyframeVector keyframes = tool->createKeyframesFromContour(nullptr, contour, 42);
    // The keyframes carry the frame passed in, 42; entry 6 is "pos". Making them creates no
    // object.
    QCOMPARE(keyframes.at(6).getFrame(), qint64(42));
    QCOMPARE(kernel->getDataDescriptor(TYPE)->getValue(keyframes, "pos").toPoint(), QPoint(18, 29));

    // Modifying: a mask that is not there changes nothing; an existing one takes the new outline.
    tool->modifyObjectFromContour(contour, 9);
    QCOMPARE(stack->count(), before + 1);
    contour.originX = 30;
    tool->modifyObjectFromContour(contour, 1);
    QCOMPARE(stack->count(), before + 2);
    QCOMPARE(stack->text(before + 1), QString("Change object"));
    // Only the origin's x has changed, from 10 to 30: 5 + 30 + 3 = 38.
    QCOMPARE(stored(1, "pos").toPoint(), QPoint(38, 29));
    // On the canvas the region's corner is not added, so node 0 is at the contour's corner (0, 0)
    // plus the origin (30, 20).
    QCOMPARE(outline(1)->getNode(0).at(1), QPoint(30, 20));
    kernel->image->setQRoi(QRect(0, 0, 400, 300));
}

// The ratio of the widths scales both directions; the new height 999 has no influence. At half
// width (101, 51) gives (50.5, 25.5), stored as (51, 26), and -4.5 becomes -4: halves go up. A
// width of 0 on either side leaves the mask as it is.
void TestNvCvManipMask::cameraResolutionScalesTheMasks_data()
{
    QTest::addColumn<QSize>("oldSize");
    QTest::addColumn<QSize>("newSize");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QPoint>("corner");
    QTest::newRow("half width") << QSize(640, 480) << QSize(320, 999) << QPoint(51, 26) << QPoint(-4, -4);
    QTest::newRow("double") << QSize(320, 240) << QSize(640, 480) << QPoint(202, 102) << QPoint(-18, -18);
    QTest::newRow("from width 0") << QSize(0, 0) << QSize(640, 480) << QPoint(101, 51) << QPoint(-9, -9);
    QTest::newRow("to width 0") << QSize(640, 480) << QSize(0, 480) << QPoint(101, 51) << QPoint(-9, -9);
}

void TestNvCvManipMask::cameraResolutionScalesTheMasks()
{
    QFETCH(QSize, oldSize);
    QFETCH(QSize, newSize);
    QFETCH(QPoint, pos);
    QFETCH(QPoint, corner);
    storeMask(1, square(9), fourNodes(), QPoint(101, 51));
    const int before = stack->count();
    Q_EMIT NvTZSignalCenter::getInstance()->signalCurrentResChangedByCamera(oldSize, newSize);
    QCOMPARE(stored(1, "pos").toPoint(), pos);
    QCOMPARE(stored(1, "pts").value<QPolygon>().first(), corner);
    // The rescaling is not an undo step; it changes the stored values without pushing a command.
    QCOMPARE(stack->count(), before);
}

// Writes two masks to XML and loads them through the tool. The red one is visible and the blue one
// hidden, which separates what depends on visibility from what does not.
void TestNvCvManipMask::loadedMasksTakeNewIndexesAndTheLastColour()
{
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    QDomDocument document;
    QList<QDomElement> elements;
    for (const QColor& colour : {QColor(Qt::red), QColor(Qt::blue)}) {
        NvParamKeyframeVector values = descr->createKeyframeVector();
        descr->setValue(values, "vis", colour == Qt::red);
        descr->setValue(values, "col", colour);
        descr->setValue(values, "dispv", QString());
        descr->setValue(values, "cl", true);
        descr->setValue(values, "pts", QVariant::fromValue(square(10)));
        descr->setValue(values, "nst", fourNodes());
        descr->setValue(values, "pos", QPoint(60, 60));
        NvKernelObjectData data(values, descr->getKeyframeTypes(), 0);
        QDomElement element = document.createElement(QStringLiteral("Mask"));
        // Both elements are written with index 7. Loading must not reuse it: the masks become 1
        // and 2, and no object 7 appears.
        descr->createXMLFromObjectData(7, &data, document, element, nullptr);
        elements << element;
    }
    const int before = stack->count();
    for (const QDomElement& element : std::as_const(elements))
        tool->constructDataObject(element, nullptr);
    QCOMPARE(stack->count(), before + 2);
    QCOMPARE(stack->text(before), QString("Create object"));
    QVERIFY(!kernel->getObject(TYPE, 7));
    QCOMPARE(stored(2, "col").value<QColor>(), QColor(Qt::blue));
    QCOMPARE(outline(1)->getColor(), QColor(Qt::red));
    QVERIFY(outline(1)->isVisible());
    QVERIFY(!outline(2)->isVisible());
    // The tool takes the colour of the mask loaded last, even though that mask is hidden, while
    // the first outline keeps its red.
    QCOMPARE(tool->maskColor(), QColor(Qt::blue));
    const NvImage* mask = tool->maskImage();
    QVERIFY(mask);
    // The pixel (0, 0) is outside both masks and still holds the tool's colour; blue comes first
    // in memory.
    QCOMPARE(QList<int>({mask->data[0], mask->data[1], mask->data[2]}), QList<int>({255, 0, 0}));
    // A hidden mask is placed all the same: 60 - 10 is 50, and the 21 counts both end pixels, as
    // QPolygon's bounding rectangle does for 50 to 70.
    QCOMPARE(outline(2)->points.boundingRect(), QRect(50, 50, 21, 21));
    // A hidden mask must not become the object being edited.
    QVERIFY(view->getCurrentObject() != outline(2));
}

// Supplies main() with a QApplication, which the widgets here need. The generated .moc has to be
// included at the end because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestNvCvManipMask)
#include "tst_NvCvManipMask.moc"
