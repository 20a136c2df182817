/*
 * Tests the canvas tool that draws and edits rectangular views, stores them in the kernel and can
 * make one of them the current view, which cuts the image's region of interest to its rectangle.
 * One kernel, document, editor, undo stack and tool are built once and shared by the tests; init
 * puts back image, zoom and stack, and cleanup empties the store. A test acts through mouse
 * events, tool calls, undo commands or kernel signals. It then compares what has to agree
 * afterwards: the canvas item, the stored values, the image's region and the undo steps.
 */
#include <QApplication>
#include <QDomDocument>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "NvAppError.h"
#include "NvAppSettings.h"
#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvCvManipView.h"
#include "NvCvView.h"
#include "NvFilterCommands.h"
#include "NvImage.h"
#include "NvKernelObjectDataDescr.h"
#include "NvPhotoEditor.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "NvPixelCore.h"
#include "NvTZSignalCenter.h"

namespace {
// Kernel type the tool stores its views under; descriptors, commands and the kernel's current-view
// fields are matched by this number, together with an index for a single view.
const int TYPE = 1202;
// Filled by collectLog and cleared in init, so that a test's size check counts its own lines.
QStringList logged;

// Installed as NvAppError::theLogCB in initTestCase; being a plain function without an object, it
// writes to the file-level list.
void collectLog(const QString& text)
{
    logged << text;
}

// Another canvas tool: records where the current view's origin puts its items.
class OriginRecorder : public NvCvManipulator
{
public:
    // Connects itself to the current-view signal; the base class slot then leads to
    // recreateCanvasObjects, through which the recorder learns the origin.
    OriginRecorder() : NvCvManipulator(nullptr)
    {
        connect(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalCurrentView, this,
                &NvCvManipulator::slotCurrentViewInKernel);
    }
    // Appends the origin it is given and recreates nothing, so origins.last() belongs to the
    // latest change of current view.
    void recreateCanvasObjects(QPoint origin, qint64, bool) override { origins << origin; }
    QList<QPoint> origins;
};

// Copies the region's four numbers into a QRect, so one QCOMPARE covers position and size and
// prints both on failure. The image must not be null.
QRect roiOf(const NvImage* image)
{
    return QRect(image->roi.x, image->roi.y, image->roi.width, image->roi.height);
}
} // namespace

// Qt Test calls initTestCase once, then the tests in the order declared, with init and cleanup
// around each. A slot ending in _data fills the table from which the test of the same name is run
// row by row.
class TestNvCvManipView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void registration();
    void drawing_data();
    void drawing();
    void undoAndEditsMirrorTheStore();
    void currentViewCutsTheImage();
    void currentViewIsKeptFromRemovalAndEdits();
    void regionIsClippedToTheImage();
    void removingTheCurrentViewEndsIt();
    void animatedCurrentViewFollowsFrames();
    void cameraResolutionRescalesDefaults_data();
    void cameraResolutionRescalesDefaults();
    void viewsFromContours();
    void loading();
    void newMediumEndsTheCurrentView();

private:
    // Stores a view through "Create object", as undo and other tools do.
    NvCvView* createView(int index, const QPoint& pos, int width, int height, bool visible = true);
    // Null when the tool has no item under the index, which the tests use to check removal. The
    // cast is unchecked and relies on the tool holding nothing but views.
    NvCvView* item(int index) { return static_cast<NvCvView*>(tool->getCvObject(index)); }
    // Frame -1 reads the default values, a frame of 0 or more the values in force at that frame.
    QVariant stored(int index, const char* name, qint64 frame = -1);
    void drag(const QPoint& from, const QList<QPoint>& path, Qt::KeyboardModifiers modifiers);

    NvTZKernelData* kernel = nullptr;
    NvPhotoEditor* document = nullptr;
    QToolBar* bar = nullptr;
    // Shared by the document, the editor and the tool, so its count shows a step whichever of them
    // pushed it.
    QUndoStack* stack = nullptr;
    NvCvEditor* view = nullptr;
    NvCvManipView* tool = nullptr;
};

// Builds the chain in order of dependency: the document supplies the canvas the editor shows, and
// the tool gets the stack and the editor before its button is clicked. The click makes it the
// editor's current tool, which the mouse events sent by drag() depend on.
void TestNvCvManipView::initTestCase()
{
    kernel = NvTZKernelData::getInstance();
    NvAppError::theLogCB = collectLog;
    NvAppError::theLogLimit = 1;
    // The processing service logs its processor report once, when a frame first reaches it: that
    // is now, not in the middle of a test that counts log lines.
    NvPixelCore::getInstance();
    NvPhotoEditor::theInstance = new NvPhotoEditor(nullptr, nullptr);
    document = NvPhotoEditor::theInstance;
    stack = new QUndoStack();
    document->setUndoStack(stack);
    view = new NvCvEditor(document->canvas);
    view->resize(700, 540);
    view->setUndoStack(stack);
    document->cvEditor = view;
    bar = new QToolBar();
    tool = new NvCvManipView(bar, nullptr);
    tool->setUndoStack(stack);
    tool->setCvEditor(view);
    // Validity shows that the tool got its type; registration() shows the other case with a second
    // tool.
    QVERIFY(tool->isValid());
    tool->getButton()->click();
    QCOMPARE(view->getCurrentTool(), tool);
}

void TestNvCvManipView::cleanupTestCase()
{
    delete stack;
    // The tool goes before the editor and the tool bar it was given.
    delete tool;
    delete view;
    delete bar;
}

void TestNvCvManipView::init()
{
    // The expected regions below are worked out from this 640 x 480 size.
    auto* image = new NvImage(640, 480, 3, nullptr);
    image->fillColor(40, 80, 120, false);
    document->setCapturedPhoto(image, 1.0, "Empty");
    // Fitting the new image limits the view's size; the tests work at zoom 1 on the whole image.
    view->setMaximumSize(2000, 2000);
    view->resize(700, 540);
    view->setWorldMatrix(QTransform());
    view->setContentsPos(0, 0);
    kernel->currentFrame = 0;
    NvCvManipulator::theCurrentViewAnimated = false;
    // Cleared last, so that log lines and undo steps caused by the preparation do not count in the
    // test.
    logged.clear();
    stack->clear();
}

void TestNvCvManipView::cleanup()
{
    // The reset comes first, while the current view still exists; the step it may push is then
    // dropped with the rest of the stack.
    tool->slotResetView();
    stack->clear();
    // Drops the canvas items by calling the slot directly. The range 0 to 20 covers the indices
    // used here, the highest being 6, and the slot has to accept an index without an item.
    for (int index = 0; index <= 20; ++index)
        tool->slotObjectRemovedInKernel(TYPE, index);
    kernel->clearObjects(false);
}

// Fills a fresh set of values and pushes the command. QUndoStack::push runs redo at once, so the
// object is in the kernel and the tool has made its item by the time item(index) is read. The
// offset parameter stays as the descriptor supplies it.
NvCvView* TestNvCvManipView::createView(int index, const QPoint& pos, int width, int height, bool visible)
{
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    NvParamKeyframeVector values = descr->createKeyframeVector();
    descr->setValue(values, "vis", visible);
    descr->setValue(values, "col", QColor(Qt::green));
    descr->setValue(values, "pos", pos);
    descr->setValue(values, "width", width);
    descr->setValue(values, "height", height);
    stack->push(new CmdCreateObject(TYPE, index, new NvKernelObjectData(values, descr->getKeyframeTypes(), 0)));
    return item(index);
}

// Gives an invalid QVariant when the object is missing; toInt() or toPoint() then yields 0 or (0,
// 0).
QVariant TestNvCvManipView::stored(int index, const char* name, qint64 frame)
{
    const NvKernelObjectData* data = kernel->getObject(TYPE, index);
    return data ? kernel->getDataDescriptor(TYPE)->getValue(data->getKeyframesAt(frame), name) : QVariant();
}

void TestNvCvManipView::drag(const QPoint& from, const QList<QPoint>& path, Qt::KeyboardModifiers modifiers)
{
    // Sent directly: QTest takes a press at (0, 0) for one at the widget's centre.
    QWidget* port = view->viewport();
    // A move names no button as its cause but reports the left one as held, which is how Qt
    // describes a drag; the release names the left button and holds none.
    const auto send = [port](QEvent::Type type, const QPoint& point, Qt::MouseButton button, Qt::MouseButtons buttons,
                             Qt::KeyboardModifiers keys) {
        QMouseEvent event(type, QPointF(point), QPointF(port->mapToGlobal(point)), button, buttons, keys);
        QApplication::sendEvent(port, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    for (const QPoint& point : path)
        send(QEvent::MouseMove, point, Qt::NoButton, Qt::LeftButton, modifiers);
    // With an empty path the release falls on the press point, which makes a plain click. It
    // carries no modifier, so a square drawn with Alt has to come from the moves.
    send(QEvent::MouseButtonRelease, path.isEmpty() ? from : path.last(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
}

void TestNvCvManipView::registration()
{
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    QVERIFY(descr);
    QCOMPARE(kernel->getCvManipulator(TYPE), tool);
    QCOMPARE(descr->paramCount, 6);
    // The place in the list is the parameter index checked below, and other tests rely on it:
    // setKeyframe(2, ...) and keys.at(2) mean pos. That is also the one interpolated parameter, so
    // a view can glide between keyframes but not grow gradually.
    const QList<std::tuple<QString, QMetaType::Type, ParamDescr::KeyframeType>> expected{
        {"vis", QMetaType::Bool, ParamDescr::KF_CONSTANT},
        {"col", QMetaType::QColor, ParamDescr::KF_CONSTANT},
        {"pos", QMetaType::QPoint, ParamDescr::KF_INTERPOLATED},
        {"width", QMetaType::Int, ParamDescr::KF_CONSTANT},
        {"height", QMetaType::Int, ParamDescr::KF_CONSTANT},
        {"offset", QMetaType::QPoint, ParamDescr::KF_CONSTANT}};
    for (qsizetype i = 0; i < expected.size(); ++i) {
        ParamDescr param;
        QVERIFY(descr->getParamDescr(std::get<0>(expected[i]), param));
        QCOMPARE(param.index, unsigned(i));
        QCOMPARE(param.type, std::get<1>(expected[i]));
        QCOMPARE(param.keyframeType, std::get<2>(expected[i]));
    }
    QCOMPARE(tool->getCvObjectFlags(nullptr), 189);
    const QList<QPair<QString, int>> actions = tool->getCustomActions();
    QCOMPARE(actions.size(), 1);
    QCOMPARE(actions.first(), qMakePair(QString("Set as current view"), 0));
    QCOMPARE(tool->getObjectTypeNames(), QStringList{"Viewport"});
    QCOMPARE(tool->getObjectName(3), QString("Viewport"));
    QCOMPARE(tool->getButton()->toolTip(), QString("View tool"));
    QCOMPARE(tool->getButton()->whatsThis(), QString("Tool for creating virtual views on the image view"));
    QVERIFY(!tool->getIconSet("any").pixmap(32, 32).isNull());
    QVERIFY(tool->getAutoCreationIconSet("any").isNull());
    QCOMPARE(tool->getCursor().hotSpot(), QPoint(15, 15));
    QVERIFY(!tool->getCursor().pixmap().isNull());

    // A second view tool cannot own the type.
    NvCvManipView second(bar, nullptr);
    QVERIFY(!second.isValid());
    // A tool that did not get the type leaves its button without a tooltip.
    QVERIFY(second.getButton()->toolTip().isEmpty());
}

// Views are stored as centre and size. The rectangle reaches width / 2 and height / 2, in integer
// division, to either side of pos: 128 x 65 around (104, 62) gives the corners (40, 30) and (168,
// 94). QRect counts both edges, so the click row's rectangle is 129 wide for a stored 128, while
// the odd height 65 matches.
void TestNvCvManipView::drawing_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QList<QPoint>>("path");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPoint>("regionOrigin");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    const int none = Qt::NoModifier;
    QTest::newRow("click") << QPoint(40, 30) << QList<QPoint>() << none << QPoint() << QRect(40, 30, 129, 65)
                           << QPoint(104, 62) << 128 << 65;
    // The mouse ends at (300, 100). The width is cut down to 288, while the height follows the
    // mouse: 0 to 100 is stored as 101.
    QTest::newRow("drag in width steps") << QPoint(0, 0) << QList<QPoint>{QPoint(150, 50), QPoint(300, 100)} << none
                                         << QPoint() << QRect(QPoint(0, 0), QPoint(288, 100)) << QPoint(144, 50) << 288
                                         << 101;
    // Alt takes the height from the stepped width: the bottom edge lands at 288 and is stored as
    // 289, although the mouse went down by just 100.
    QTest::newRow("Alt: a square") << QPoint(0, 0) << QList<QPoint>{QPoint(300, 100)} << int(Qt::AltModifier)
                                   << QPoint() << QRect(QPoint(0, 0), QPoint(288, 288)) << QPoint(144, 144) << 288
                                   << 289;
    // The mouse ends left of and above the press point, yet the rectangle keeps its top-left
    // corner there and falls back to the smallest size.
    QTest::newRow("up and left: the minimum") << QPoint(0, 0) << QList<QPoint>{QPoint(-50, -50)} << none << QPoint()
                                              << QRect(QPoint(0, 0), QPoint(128, 64)) << QPoint(64, 32) << 128 << 65;
    // The item is placed in region coordinates, the stored centre in image coordinates: (64, 32) +
    // (200, 100) = (264, 132).
    QTest::newRow("inside a current view") << QPoint(0, 0) << QList<QPoint>() << none << QPoint(200, 100)
                                           << QRect(QPoint(0, 0), QPoint(128, 64)) << QPoint(264, 132) << 128 << 65;
}

void TestNvCvManipView::drawing()
{
    QFETCH(QPoint, from);
    QFETCH(QList<QPoint>, path);
    QFETCH(int, modifiers);
    QFETCH(QPoint, regionOrigin);
    QFETCH(QRect, rect);
    QFETCH(QPoint, pos);
    QFETCH(int, width);
    QFETCH(int, height);

    // Takes index 5, so the drawn view must get 6 and not the first free index.
    createView(5, QPoint(500, 400), 128, 65);
    // Sets the region directly, without a current view, so that the shift by its origin is tested
    // on its own.
    kernel->image->roi = NvImage::Roi{regionOrigin.x(), regionOrigin.y(), 400, 300};
    stack->clear();
    drag(from, path, Qt::KeyboardModifiers(modifiers));

    // Stored at the release, under one more than the largest index, as the active object.
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->text(0), QString("Create object"));
    NvCvView* drawn = item(6);
    QVERIFY(drawn);
    QCOMPARE(drawn->name, QString("6"));
    QCOMPARE(drawn->rect(), rect);
    QVERIFY(drawn->isVisible());
    QCOMPARE(view->getCurrentObject(), drawn);
    QCOMPARE(stored(6, "pos").toPoint(), pos);
    QCOMPARE(stored(6, "width").toInt(), width);
    QCOMPARE(stored(6, "height").toInt(), height);
    QCOMPARE(stored(6, "vis").toBool(), true);
    QCOMPARE(stored(6, "col").value<QColor>(), NvAppSettings::theGridColor);
}

void TestNvCvManipView::undoAndEditsMirrorTheStore()
{
    drag(QPoint(40, 30), {}, Qt::NoModifier);
    QVERIFY(item(1));
    stack->undo();
    QVERIFY(!item(1));
    stack->redo();
    QVERIFY(item(1));
    // The click gave the smallest view, centred at (104, 62); the numbers below start from there.
    QCOMPARE(item(1)->rect(), QRect(QPoint(40, 30), QPoint(168, 94)));

    // An edit on the canvas (as the pointer tool reports it) becomes one "Change object".
    item(1)->moveObjectBy(QPoint(10, 20));
    Q_EMIT view->signalCanvasObjectChanged(item(1));
    QCOMPARE(stack->text(stack->count() - 1), QString("Change object"));
    QCOMPARE(stored(1, "pos").toPoint(), QPoint(114, 82));
    stack->undo();
    QCOMPARE(item(1)->rect(), QRect(QPoint(40, 30), QPoint(168, 94)));

    // On an animated view it becomes a keyframe at the frame on show.
    kernel->getObject(TYPE, 1)->animated = true;
    kernel->currentFrame = 7;
    item(1)->moveObjectBy(QPoint(-10, 0));
    Q_EMIT view->signalCanvasObjectChanged(item(1));
    // The key at frame 7 gets 104 - 10 = 94, while the default read with frame -1 keeps 104.
    QCOMPARE(stored(1, "pos", 7).toPoint(), QPoint(94, 62));
    QCOMPARE(stored(1, "pos", -1).toPoint(), QPoint(104, 62));
}

void TestNvCvManipView::currentViewCutsTheImage()
{
    NvCvView* current = createView(1, QPoint(300, 200), 160, 90);
    NvCvView* other = createView(2, QPoint(400, 300), 128, 65);
    stack->clear();
    QSignalSpy currentViews(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalCurrentView);
    QSignalSpy stops(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalFrameReadyStop);

    // Action 0 is the entry getCustomActions() offers. A 160 x 90 view around (300, 200) starts at
    // (300 - 80, 200 - 45) = (220, 155).
    tool->actionOnCvObject(current, QPoint(), 0);
    QCOMPARE(roiOf(kernel->image), QRect(220, 155, 160, 90));
    // The canvas shrinks to the region and starts at (0, 0) again, so canvas points now differ
    // from image points by (220, 155).
    QCOMPARE(document->canvas->sceneRect(), QRectF(0, 0, 160, 90));
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->text(0), QString("Set current view"));
    QCOMPARE(kernel->currentViewType.load(), TYPE);
    QCOMPARE(kernel->currentViewIndex.load(), 1);
    QCOMPARE(currentViews.count(), 1);
    QCOMPARE(stops.count(), 1);
    QVERIFY(!current->isVisible());
    // The other views are placed relative to the region's origin.
    QCOMPARE(other->rect().topLeft(), QPoint(400 - 64 - 220, 300 - 32 - 155));

    // The reset button ends it; with no current view it pushes nothing.
    tool->slotResetView();
    QCOMPARE(roiOf(kernel->image), QRect(0, 0, 640, 480));
    QCOMPARE(document->canvas->sceneRect(), QRectF(0, 0, 640, 480));
    QVERIFY(current->isVisible());
    QCOMPARE(other->rect().topLeft(), QPoint(336, 268));
    QCOMPARE(stack->count(), 2);
    tool->slotResetView();
    QCOMPARE(stack->count(), 2);

    // Undo and redo replay both steps.
    stack->undo();
    QCOMPARE(roiOf(kernel->image), QRect(220, 155, 160, 90));
    QCOMPARE(tool->currentView(), current);
    QVERIFY(!current->isVisible());
    stack->undo();
    QCOMPARE(roiOf(kernel->image), QRect(0, 0, 640, 480));
    QVERIFY(!tool->currentView());
    QVERIFY(current->isVisible());
    // Redoes one of the two steps, so view 1 is current when view 3 takes over below. Creating
    // view 3 drops the step still waiting for redo.
    stack->redo();
    QCOMPARE(roiOf(kernel->image), QRect(220, 155, 160, 90));
    QCOMPARE(document->canvas->sceneRect(), QRectF(0, 0, 160, 90));

    // A hidden view made current and reset stays hidden.
    NvCvView* hidden = createView(3, QPoint(100, 100), 128, 65, false);
    // Switches straight from view 1 to view 3 without a reset between them; view 1 has to reappear
    // by itself.
    tool->actionOnCvObject(hidden, QPoint(), 0);
    QVERIFY(current->isVisible());
    tool->slotResetView();
    QVERIFY(!hidden->isVisible());
}

void TestNvCvManipView::currentViewIsKeptFromRemovalAndEdits()
{
    NvCvView* current = createView(1, QPoint(300, 200), 160, 90);
    NvCvView* other = createView(2, QPoint(400, 300), 128, 65);
    tool->actionOnCvObject(current, QPoint(), 0);
    const int before = stack->count();

    // Double click and "Properties" do nothing on the current view; "Set as current view" repeats.
    tool->editCvObject(current, QPoint());
    QCOMPARE(stack->count(), before);
    tool->actionOnCvObject(current, QPoint(), 0);
    QCOMPARE(stack->count(), before + 1);
    tool->actionOnCvObject(current, QPoint(), 1);
    QCOMPARE(stack->count(), before + 1);

    // The tool refuses and pushes nothing, unlike a CmdRemoveObject pushed directly, which
    // removingTheCurrentViewEndsIt() covers.
    tool->removeCvObject(current);
    QCOMPARE(stack->count(), before + 1);
    QCOMPARE(item(1), current);
    tool->removeCvObject(other);
    QCOMPARE(stack->text(stack->count() - 1), QString("Remove object"));
    QVERIFY(!item(2));

    // Showing it again, directly or through undo of "Hide", keeps the current view's rectangle hidden.
    tool->showCvObject(current, false);
    // Two things decide whether the rectangle shows: the stored visibility and being current. Undo
    // makes the view visible in the store again, yet the item stays hidden until slotResetView()
    // ends the current view.
    stack->undo();
    QVERIFY(!current->isVisible());
    tool->showCvObject(current, false);
    tool->showCvObject(current, true);
    QVERIFY(!current->isVisible());
    tool->slotResetView();
    QVERIFY(current->isVisible());
}

void TestNvCvManipView::regionIsClippedToTheImage()
{
    OriginRecorder other;
    NvCvView* edge = createView(1, QPoint(620, 20), 160, 90);
    NvCvView* corner = createView(3, QPoint(20, 20), 160, 90);
    // The view spans x from 540 to 700 and y from -25 to 65; inside 640 x 480 that leaves 100 x 65
    // at (540, 0).
    tool->actionOnCvObject(edge, QPoint(), 0);
    QCOMPARE(roiOf(kernel->image), QRect(540, 0, 100, 65));
    QCOMPARE(document->canvas->sceneRect(), QRectF(0, 0, 100, 65));
    QCOMPARE(other.origins.last(), QPoint(540, 0));
    tool->slotResetView();

    // Past the top-left corner, every tool places its items from the image's corner.
    tool->actionOnCvObject(corner, QPoint(), 0);
    // Unclipped, the view would start at (20 - 80, 20 - 45) = (-60, -25). The origin handed to the
    // tools is the clipped one, so edge sits at its plain image position (540, -25).
    QCOMPARE(roiOf(kernel->image), QRect(0, 0, 100, 65));
    QCOMPARE(other.origins.last(), QPoint(0, 0));
    QCOMPARE(edge->rect().topLeft(), QPoint(540, -25));
    tool->slotResetView();

    // A view wholly outside the image cannot be made current.
    NvCvView* outside = createView(2, QPoint(900, 700), 160, 90);
    const int before = stack->count();
    // The view would start at (820, 655), beyond the 640 x 480 image, so there is nothing to cut
    // out. It is refused before a step is pushed, with one log line.
    tool->actionOnCvObject(outside, QPoint(), 0);
    QCOMPARE(stack->count(), before);
    QVERIFY(!tool->currentView());
    QCOMPARE(roiOf(kernel->image), QRect(0, 0, 640, 480));
    QCOMPARE(logged.size(), 1);
    QVERIFY(logged.first().contains("outside the image"));
}

void TestNvCvManipView::removingTheCurrentViewEndsIt()
{
    NvCvView* current = createView(1, QPoint(300, 200), 160, 90);
    tool->actionOnCvObject(current, QPoint(), 0);
    // Created after the view was made current, so that it counts the end alone.
    QSignalSpy currentViews(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalCurrentView);

    // Pushed directly, past the refusal in removeCvObject(). The tool has to react to the kernel's
    // removal by restoring the whole image and announcing -1 for both type and index.
    stack->push(new CmdRemoveObject(TYPE, 1));
    QVERIFY(!item(1));
    QVERIFY(!tool->currentView());
    QCOMPARE(roiOf(kernel->image), QRect(0, 0, 640, 480));
    QCOMPARE(document->canvas->sceneRect(), QRectF(0, 0, 640, 480));
    QCOMPARE(kernel->currentViewType.load(), -1);
    QCOMPARE(kernel->currentViewIndex.load(), -1);
    QCOMPARE(currentViews.count(), 1);
    QCOMPARE(currentViews.first(), QVariantList({-1, -1}));
}

void TestNvCvManipView::animatedCurrentViewFollowsFrames()
{
    NvCvView* moving = createView(1, QPoint(200, 200), 160, 90);
    NvCvView* still = createView(2, QPoint(500, 400), 128, 65);
    NvKernelObjectData* data = kernel->getObject(TYPE, 1);
    // Set before the view is made current, because theCurrentViewAnimated is expected to be true
    // right after that.
    data->animated = true;
    data->setKeyframe(2, NvParamKeyframe(0, QPoint(200, 200)));
    data->setKeyframe(2, NvParamKeyframe(10, QPoint(300, 250)));

    tool->actionOnCvObject(moving, QPoint(), 0);
    QVERIFY(NvCvManipulator::theCurrentViewAnimated);
    QCOMPARE(roiOf(kernel->image), QRect(120, 155, 160, 90));

    Q_EMIT NvTZSignalCenter::getInstance()->signalFrameArrived(5);
    // Halfway between the keys at 0 and 10 the centre is (250, 225), so the region starts at (250
    // - 80, 225 - 45) = (170, 180).
    QCOMPARE(roiOf(kernel->image), QRect(170, 180, 160, 90));
    // The items follow when the frame is shown, every one of them since the origin moved.
    Q_EMIT NvTZSignalCenter::getInstance()->signalFrameReadyPlayout(5);
    // That is (266, 188). This view has no keyframes of its own; it moves because the origin did.
    QCOMPARE(still->rect().topLeft(), QPoint(500 - 64 - 170, 400 - 32 - 180));

    tool->slotResetView();
    QVERIFY(!NvCvManipulator::theCurrentViewAnimated);
}

void TestNvCvManipView::cameraResolutionRescalesDefaults_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    QTest::newRow("doubled") << QSize(640, 480) << QSize(1280, 960) << QPoint(202, 126) << 256 << 130;
    // 101 x 1.5 = 151.5 becomes 152 and 63 x 1.5 = 94.5 becomes 95, but the height 65 x 1.5 = 97.5
    // is cut to 97.
    QTest::newRow("by 1.5: halves up, sizes cut") << QSize(640, 480) << QSize(960, 720) << QPoint(152, 95) << 192 << 97;
    QTest::newRow("from width 0: ignored") << QSize(0, 0) << QSize(640, 480) << QPoint(101, 63) << 128 << 65;
    // A width of 0 is enough for the change to be ignored, even with a height of 480.
    QTest::newRow("to width 0: ignored") << QSize(640, 480) << QSize(0, 480) << QPoint(101, 63) << 128 << 65;
}

void TestNvCvManipView::cameraResolutionRescalesDefaults()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    QFETCH(QPoint, pos);
    QFETCH(int, width);
    QFETCH(int, height);

    NvCvView* view1 = createView(1, QPoint(101, 63), 128, 65);
    NvKernelObjectData* data = kernel->getObject(TYPE, 1);
    data->animated = true;
    // Shows that the rescaling touches the defaults but not the keyframes: this one must still
    // read (30, 30) afterwards.
    data->setKeyframe(2, NvParamKeyframe(10, QPoint(30, 30)));
    const int before = stack->count();

    Q_EMIT NvTZSignalCenter::getInstance()->signalCurrentResChangedByCamera(from, to);
    // The rescaling changes the store without an undo step.
    QCOMPARE(stack->count(), before);
    QCOMPARE(stored(1, "pos").toPoint(), pos);
    QCOMPARE(stored(1, "width").toInt(), width);
    QCOMPARE(stored(1, "height").toInt(), height);
    QCOMPARE(data->getKeyframe(2, 10).getValue().toPoint(), QPoint(30, 30));
    // The item follows the stored values; for the factor 1.5 it goes to (152 - 96, 95 - 48) = (56,
    // 47).
    QCOMPARE(view1->rect().topLeft(), pos - QPoint(width / 2, height / 2));
}

void TestNvCvManipView::viewsFromContours()
{
    NvCVSequence contour(4, 8);
    contour.originX = 100;
    contour.originY = 50;
    // The rectangle is relative to the contour's origin: (10, 20) + (100, 50) = (110, 70). Adding
    // 60 x 40 gives the far corner (170, 110) and the centre (140, 90).
    contour.boundingRect = QRect(10, 20, 60, 40);

    QCOMPARE(tool->createObjectFromContour(contour, "ignored"), 1);
    QCOMPARE(item(1)->rect(), QRect(QPoint(110, 70), QPoint(170, 110)));
    QCOMPARE(view->getCurrentObject(), item(1));
    QCOMPARE(stored(1, "pos").toPoint(), QPoint(140, 90));
    // 60 is less than the 128 a mouse drag gives at least, so the drag's minimum does not hold for
    // contours.
    QCOMPARE(stored(1, "width").toInt(), 60);
    QCOMPARE(stored(1, "height").toInt(), 41);

    NvParamKeyframeVector keys = tool->createKeyframesFromContour(item(1), contour, 12);
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    QCOMPARE(keys.at(2).getFrame(), qint64(12));
    QCOMPARE(descr->getValue(keys, "pos").toPoint(), QPoint(140, 90));
    QCOMPARE(descr->getValue(keys, "width").toInt(), 60);
    // A null item is accepted and gives a set whose pos is invalid.
    QVERIFY(!descr->getValue(tool->createKeyframesFromContour(nullptr, contour, 12), "pos").isValid());

    // The width stays at 300 here, where a drag to 300 was cut to 288.
    contour.boundingRect = QRect(0, 0, 300, 200);
    tool->modifyObjectFromContour(contour, 1);
    QCOMPARE(item(1)->rect(), QRect(QPoint(100, 50), QPoint(400, 250)));
    QCOMPARE(stored(1, "pos").toPoint(), QPoint(250, 150));
    QCOMPARE(stack->text(stack->count() - 1), QString("Change object"));

    // A speck gives no view.
    contour.boundingRect = QRect(0, 0, 10, 10);
    const int before = stack->count();
    // The result -1 stands for no object made; nothing may reach the undo stack either.
    QCOMPARE(tool->createObjectFromContour(contour, QString()), -1);
    QCOMPARE(stack->count(), before);
    QVERIFY(!item(2));
}

void TestNvCvManipView::loading()
{
    createView(4, QPoint(300, 200), 160, 90, false);
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    QDomDocument doc;
    QDomElement good = doc.createElement("Object");
    descr->createXMLFromObjectData(4, kernel->getObject(TYPE, 4), doc, good, nullptr);

    // The stored index is not used: the view gets the next free one.
    tool->constructDataObject(good, nullptr);
    // Index 4 is still taken by the view that was saved, so its copy becomes 5.
    QVERIFY(item(5));
    QCOMPARE(item(5)->rect(), QRect(QPoint(220, 155), QPoint(380, 245)));
    QVERIFY(!item(5)->isVisible());
    QCOMPARE(stored(5, "pos").toPoint(), QPoint(300, 200));
    QCOMPARE(stack->text(stack->count() - 1), QString("Create object"));

    // A view without a size is refused with a log entry.
    NvParamKeyframeVector values = descr->createKeyframeVector();
    descr->setValue(values, "width", 0);
    // Changes object 4 in place, past the undo stack, so that its saved form has no width. The
    // element written earlier keeps the old size.
    kernel->getObject(TYPE, 4)->update(values);
    QDomElement empty = doc.createElement("Object");
    descr->createXMLFromObjectData(4, kernel->getObject(TYPE, 4), doc, empty, nullptr);
    const int before = stack->count();
    tool->constructDataObject(empty, nullptr);
    QCOMPARE(stack->count(), before);
    QVERIFY(!item(6));
    QCOMPARE(logged.size(), 1);
    QVERIFY(logged.first().contains("width 0"));
}

void TestNvCvManipView::newMediumEndsTheCurrentView()
{
    NvCvView* current = createView(1, QPoint(300, 200), 160, 90);
    createView(2, QPoint(100, 100), 128, 65);
    tool->actionOnCvObject(current, QPoint(), 0);

    // A new photo removes the stored views as well as ending the current one, and the region
    // becomes the whole 320 x 240 image instead of the old cut-out.
    document->setCapturedPhoto(new NvImage(320, 240, 3, nullptr), 1.0, "Next");
    QVERIFY(!tool->currentView());
    QVERIFY(!item(1));
    QVERIFY(!item(2));
    QVERIFY(!NvCvManipulator::theCurrentViewAnimated);
    QCOMPARE(roiOf(kernel->image), QRect(0, 0, 320, 240));
    QCOMPARE(kernel->currentViewIndex.load(), -1);
}

// Supplies main() with a QApplication, which widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestNvCvManipView)
#include "tst_NvCvManipView.moc"
