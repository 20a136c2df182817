/*
 * Checks that the position keyframes of an animated object appear as a path on the canvas, and
 * that edits to the path return to the keyframes through the undo stack. The kernel, the canvas
 * and the tools last for the whole run, while init() gives each test a fresh mask with three
 * keyframes and cleanup() takes it out of the tools and the kernel again. The tests act through
 * the view, the tool or the application's signals, then compare the path, the stored keyframes and
 * the number of commands.
 */
#include <QKeyEvent>
#include <QTest>
#include <QToolBar>
#include <QUndoStack>

#include "NvCanvasImage.h"
#include "NvCvAnimPath.h"
#include "NvCvEditor.h"
#include "NvCvManipAnimpaths.h"
#include "NvCvManipMask.h"
#include "NvImage.h"
#include "NvImageFilterPipe.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace {
// Masks are animated objects with a position: the paths follow them.
const int TYPE = 1201;
// The test registers this type itself, with viewTool as its tool.
const int VIEW_TYPE = 1500;
} // namespace

class TestNvCvManipAnimpaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void toolHasNoButtonAndJoinsTheView();
    void keyframesMakeAPath();
    void draggingANodeUpdatesItsKeyframe();
    void deleteRemovesTheSelectedKeyframes();
    void modifiedDeleteRemovesNothing_data();
    void modifiedDeleteRemovesNothing();
    void removingTheObjectDeletesItsPath();
    void animationOffHidesThePath();
    void pathsFollowTheCurrentView();

private:
    QPoint storedPosition(qint64 frame);
    // Looked up anew on each call, so a test sees null as soon as the path is gone.
    NvCvAnimPath* path() { return tool->findAnimPath(TYPE, 1); }

    NvTZKernelData* kernel = nullptr;
    QToolBar* toolBar = nullptr;
    QUndoStack* stack = nullptr;
    MyQCanvas* scene = nullptr;
    NvCvEditor* view = nullptr;
    NvCvManipMask* masks = nullptr;
    NvCvManipAnimpaths* tool = nullptr;
    // A view-like type: animated, with a visibility first, a position and a size.
    NvCvManipulator viewTool;
};

void TestNvCvManipAnimpaths::initTestCase()
{
    kernel = NvTZKernelData::getInstance();
    kernel->filterPipe->blockInput(true);
    toolBar = new QToolBar();
    stack = new QUndoStack();
    scene = new MyQCanvas();
    scene->setSceneRect(0, 0, 400, 300);
    view = new NvCvEditor(scene);
    view->setUndoStack(stack);
    masks = new NvCvManipMask(toolBar, nullptr);
    masks->setUndoStack(stack);
    masks->setCvEditor(view);
    // The number given to each parameter is the index that setKeyframe() takes later: "pos" is 1.
    // It is the only interpolated parameter; the others keep their value until the next keyframe.
    auto* viewDescr = new NvKernelObjectDataDescr(VIEW_TYPE, 4);
    viewDescr->addParamDescr(0, "vis", QMetaType::Bool, ParamDescr::KF_CONSTANT);
    viewDescr->addParamDescr(1, "pos", QMetaType::QPoint, ParamDescr::KF_INTERPOLATED);
    viewDescr->addParamDescr(2, "width", QMetaType::Int, ParamDescr::KF_CONSTANT);
    viewDescr->addParamDescr(3, "height", QMetaType::Int, ParamDescr::KF_CONSTANT);
    QVERIFY(kernel->registerObjectType(&viewTool, VIEW_TYPE));
    QVERIFY(kernel->registerDataDescriptor(viewDescr, VIEW_TYPE));
    tool = new NvCvManipAnimpaths(toolBar, nullptr);
    tool->setUndoStack(stack);
    tool->setCvEditor(view);
}

void TestNvCvManipAnimpaths::cleanupTestCase()
{
    // The tools go before the view they were given, the view before the scene it shows, and the
    // tool bar last.
    delete stack;
    delete tool;
    delete masks;
    delete view;
    delete scene;
    delete toolBar;
}

// A mask animated with position keyframes at frames 10, 20 and 30.
void TestNvCvManipAnimpaths::init()
{
    kernel->setImage(new NvImage(400, 300, 3, nullptr));
    // Frame 0 lies before the first keyframe, at 10.
    kernel->currentFrame = 0;
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    NvParamKeyframeVector values = descr->createKeyframeVector();
    descr->setValue(values, "vis", true);
    descr->setValue(values, "col", QColor(Qt::red));
    descr->setValue(values, "dispv", QString());
    descr->setValue(values, "cl", true);
    // One node takes three points and one state, so the polygon has three points, all at the
    // origin, and "nst" has a single entry.
    descr->setValue(values, "pts", QVariant::fromValue(QPolygon(3)));
    descr->setValue(values, "nst", NvCvManipMask::SvToBa({NvNodeState()}));
    descr->setValue(values, "pos", QPoint(100, 100));
    auto* data = new NvKernelObjectData(values, descr->getKeyframeTypes(), 0);
    data->animated = true;
    data->animationVisible = true;
    // Keyframes are stored by parameter index, so the index of "pos" is asked from the descriptor
    // instead of being assumed.
    ParamDescr position;
    QVERIFY(descr->getParamDescr("pos", position));
    // The first element names std::pair because the list's element type is deduced from it; the
    // bare braces after it then convert to that type.
    for (const auto& [frame, point] : {std::pair{10, QPoint(100, 100)}, {20, QPoint(150, 120)}, {30, QPoint(200, 100)}})
        data->setKeyframe(position.index, NvParamKeyframe(frame, point));
    // Pushing runs the command at once, so the mask is in the kernel before the test body starts.
    stack->push(new CmdCreateObject(TYPE, 1, data));
}

void TestNvCvManipAnimpaths::cleanup()
{
    // Clearing the stack deletes the commands without undoing them, so the objects would stay. The
    // tools are therefore told by hand that both possible objects are gone, and then the kernel is
    // emptied.
    stack->clear();
    masks->slotObjectRemovedInKernel(TYPE, 1);
    tool->slotObjectRemovedInKernel(TYPE, 1);
    tool->slotObjectRemovedInKernel(VIEW_TYPE, 0);
    kernel->clearObjects(false);
}

// Matches the exact frame and never interpolates: frame 20 gives its keyframe's point, frame 15
// would give (-1, -1). No position used here is negative, so that value can only mean "no
// keyframe".
QPoint TestNvCvManipAnimpaths::storedPosition(qint64 frame)
{
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    for (const NvParamKeyframe& keyframe : descr->getAnimation(kernel->getObject(TYPE, 1), "pos")) {
        if (keyframe.getFrame() == frame)
            return keyframe.getValue().toPoint();
    }
    return QPoint(-1, -1);
}

void TestNvCvManipAnimpaths::toolHasNoButtonAndJoinsTheView()
{
    QVERIFY(tool->isValid());
    QVERIFY(!tool->getButton());
    // 1200 is the type of the paths themselves, the same number their rtti() returns, not the type
    // of the objects they belong to.
    QCOMPARE(kernel->getCvManipulator(1200), tool);
    QVERIFY(view->getTools().contains(tool));
    QCOMPARE(tool->getCvObjectFlags(nullptr), 1052);
    QCOMPARE(tool->findAnimPath(-1, 1), nullptr);
    QCOMPARE(tool->findAnimPath(TYPE, -1), nullptr);
}

void TestNvCvManipAnimpaths::keyframesMakeAPath()
{
    QVERIFY(path());
    QCOMPARE(path()->rtti(), 1200);
    QCOMPARE(path()->name, QString("Anim Path"));
    QCOMPARE(path()->nodeCount(), 3);
    // Each keyframe gives a node of three equal points, so the segments between nodes are
    // straight: 3 keyframes make 9 points.
    QCOMPARE(path()->points,
             QPolygon({QPoint(100, 100), QPoint(100, 100), QPoint(100, 100), QPoint(150, 120), QPoint(150, 120),
                       QPoint(150, 120), QPoint(200, 100), QPoint(200, 100), QPoint(200, 100)}));
    QVERIFY(path()->isVisible());
    QVERIFY(!path()->closed);
    int type = -1, index = -1;
    // The reverse of findAnimPath(). Type and index are packed into a QPoint so that one
    // comparison reports both.
    QVERIFY(tool->findTypeAndIdx(path(), type, index));
    QCOMPARE(QPoint(type, index), QPoint(TYPE, 1));

    // Drawn dotted in the object's colour: red dots along the first segment, gaps between them.
    view->resize(404, 304);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    const QImage shot = view->viewport()->grab().toImage();
    shot.save(QStringLiteral("tst_NvCvManipAnimpaths_path.png"));
    view->hide();
    // The first segment runs from (100, 100) to (150, 120), so at x = 125 the row is 110. One row
    // on either side is read too, because of rounding. The loop covers 46 columns: a solid line
    // would give at least one red pixel in each, so a count between 6 and 45 means dots with gaps.
    int red = 0;
    for (int x = 102; x < 148; ++x) {
        const int y = 100 + (x - 100) * 20 / 50;
        for (int dy = -1; dy <= 1; ++dy)
            red += shot.pixelColor(x, y + dy) == QColor(Qt::red) ? 1 : 0;
    }
    QVERIFY(red > 5);
    QVERIFY(red < 46);
}

void TestNvCvManipAnimpaths::draggingANodeUpdatesItsKeyframe()
{
    NvCvAnimPath* animPath = path();
    // Only selected nodes are stored. Node 1 belongs to the second keyframe, at frame 20.
    animPath->setNodeSelected(1, true);
    NvBezierPoint node = animPath->getNode(1);
    node.translate(5, 0);
    animPath->setNode(1, node);
    const int before = stack->count();
    // Changing the node touches just the canvas item; this signal makes the tool write the new
    // position to the keyframe as one command.
    Q_EMIT view->signalCanvasObjectChanged(animPath);
    QCOMPARE(stack->count(), before + 1);
    QCOMPARE(stack->text(before), QString("Update animation"));
    QCOMPARE(storedPosition(20), QPoint(155, 120));
    QCOMPARE(storedPosition(10), QPoint(100, 100));
    QCOMPARE(storedPosition(30), QPoint(200, 100));

    stack->undo();
    QCOMPARE(storedPosition(20), QPoint(150, 120));
    // Undo has to bring back the path as well as the keyframe. Point 1 is the middle one of the
    // node's three.
    QCOMPARE(animPath->getNode(1).at(1), QPoint(150, 120));

    // Nothing selected: nothing to store.
    animPath->deselectAllNodes(-1);
    Q_EMIT view->signalCanvasObjectChanged(animPath);
    QCOMPARE(stack->count(), before + 1);
}

void TestNvCvManipAnimpaths::deleteRemovesTheSelectedKeyframes()
{
    view->setCurrentTrack(path(), false);
    path()->setNodeSelected(0, true);
    path()->setNodeSelected(2, true);
    const int before = stack->count();
    QTest::keyRelease(view, Qt::Key_Delete);
    // Both keyframes go in a single command, so one undo restores the two together.
    QCOMPARE(stack->count(), before + 1);
    QCOMPARE(storedPosition(10), QPoint(-1, -1));
    QCOMPARE(storedPosition(30), QPoint(-1, -1));
    QCOMPARE(storedPosition(20), QPoint(150, 120));
    QCOMPARE(path()->nodeCount(), 1);

    stack->undo();
    QCOMPARE(path()->nodeCount(), 3);
}

void TestNvCvManipAnimpaths::modifiedDeleteRemovesNothing_data()
{
    QTest::addColumn<int>("modifier");
    QTest::newRow("Alt") << int(Qt::AltModifier);
    QTest::newRow("Control") << int(Qt::ControlModifier);
}

void TestNvCvManipAnimpaths::modifiedDeleteRemovesNothing()
{
    QFETCH(int, modifier);
    view->setCurrentTrack(path(), false);
    path()->setNodeSelected(1, true);
    const int before = stack->count();
    QKeyEvent event(QEvent::KeyRelease, Qt::Key_Delete, Qt::KeyboardModifiers(modifier));
    // A new event starts out accepted. Ignoring it first makes the later check show that the tool
    // itself took the key, although it removes nothing.
    event.ignore();
    tool->keyReleaseEvent(&event);
    QVERIFY(event.isAccepted());
    // The same key once more, this time through the view; neither way may add a command.
    QTest::keyRelease(view, Qt::Key_Delete, Qt::KeyboardModifiers(modifier));
    QCOMPARE(stack->count(), before);
    QCOMPARE(path()->nodeCount(), 3);
    QCOMPARE(storedPosition(20), QPoint(150, 120));
}

void TestNvCvManipAnimpaths::removingTheObjectDeletesItsPath()
{
    view->setCurrentTrack(path(), false);
    // "Delete" from the path's menu deletes the animated object itself.
    tool->removeCvObject(path());
    QVERIFY(!kernel->getObject(TYPE, 1));
    QCOMPARE(path(), nullptr);
    QCOMPARE(view->getCurrentObject(), nullptr);
}

void TestNvCvManipAnimpaths::animationOffHidesThePath()
{
    NvKernelObjectData* data = kernel->getObject(TYPE, 1);
    // The data is changed in place, without a command, so the signal has to be sent by hand for
    // the tool to notice. The path is only hidden, and path() still finds it.
    data->animated = false;
    Q_EMIT NvTZSignalCenter::getInstance()->signalObjectChanged(TYPE, 1, data);
    QVERIFY(!path()->isVisible());
    data->animated = true;
    Q_EMIT NvTZSignalCenter::getInstance()->signalObjectChanged(TYPE, 1, data);
    QVERIFY(path()->isVisible());
}

void TestNvCvManipAnimpaths::pathsFollowTheCurrentView()
{
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(VIEW_TYPE);
    NvParamKeyframeVector values = descr->createKeyframeVector();
    descr->setValue(values, "vis", true);
    descr->setValue(values, "pos", QPoint(150, 100));
    descr->setValue(values, "width", 100);
    descr->setValue(values, "height", 61);
    auto* data = new NvKernelObjectData(values, descr->getKeyframeTypes(), 0);
    data->animated = true;
    data->animationVisible = true;
    // Both keyframes hold the same point, so the view's rectangle stays in place over the whole
    // animation.
    for (int frame : {40, 50})
        data->setKeyframe(1, NvParamKeyframe(frame, QPoint(150, 100)));
    stack->push(new CmdCreateObject(VIEW_TYPE, 0, data));
    NvCvAnimPath* viewPath = tool->findAnimPath(VIEW_TYPE, 0);
    QVERIFY(viewPath);

    // The view's top-left corner is (100, 70).
    Q_EMIT NvTZSignalCenter::getInstance()->signalCurrentView(VIEW_TYPE, 0);
    QVERIFY(NvCvManipulator::theCurrentViewAnimated);
    // "pos" is the centre of the view: 150 - 100 / 2 = 100 and 100 - 61 / 2 = 70 in whole numbers.
    // Relative to that corner, the node at (150, 120) lies at (50, 50).
    QCOMPARE(path()->getNode(1).at(1), QPoint(50, 50));
    QVERIFY(!viewPath->isVisible());

    // The pair (-1, -1) means no current view: the paths return to image coordinates and the
    // view's own path shows again.
    Q_EMIT NvTZSignalCenter::getInstance()->signalCurrentView(-1, -1);
    QVERIFY(!NvCvManipulator::theCurrentViewAnimated);
    QCOMPARE(path()->getNode(1).at(1), QPoint(150, 120));
    QVERIFY(viewPath->isVisible());

    // New media discard the current view's path.
    Q_EMIT NvTZSignalCenter::getInstance()->signalCurrentView(VIEW_TYPE, 0);
    bool cleanedUp = false;
    Q_EMIT NvTZSignalCenter::getInstance()->signalNewMediaReady(NvMediaInfo(), cleanedUp);
    QCOMPARE(tool->findAnimPath(VIEW_TYPE, 0), nullptr);
    QVERIFY(path());
    // The current view is shared static state, so it is reset here and does not reach the next
    // test.
    Q_EMIT NvTZSignalCenter::getInstance()->signalCurrentView(-1, -1);
}

QTEST_MAIN(TestNvCvManipAnimpaths)
#include "tst_NvCvManipAnimpaths.moc"
