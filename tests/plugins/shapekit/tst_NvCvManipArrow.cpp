/*
 * Drives the arrow and label tool of the shape plug-in with simulated mouse and key events and
 * checks what comes out of them: keyframes in the kernel, items on the canvas and steps on the
 * undo stack. A click or a typed text goes through the tool to an undo command, which changes the
 * kernel, and the canvas item follows the kernel. Where a test needs exact stored values it pushes
 * such a command itself. One tool, one view and the kernel singleton serve the whole run, so each
 * test starts from the state that init() sets and cleanup() has to empty it again.
 */
#include <QDir>
#include <QDomDocument>
#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include "CanvasToolPluginKit.h"
#include "NvAppSettings.h"
#include "NvCvArrow.h"
#include "NvCvManipArrow.h"
#include "NvImage.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace {
// Kernel type under which arrows and labels are stored. It does not identify this tool's items by
// itself: the counter's mark also reports this number from rtti(), although its data has another
// kernel type.
const int TYPE = 1105;
// Positions in the keyframe vector, in the order that registration() checks against the
// descriptor. The value list in createStored() follows the same order, so a new parameter has to
// be added in both places.
enum Param { VIS, COL, DISPV, POS, EP, TX, SHM, FNT };

// Reads the default value of one parameter straight from the kernel, past the canvas item. Without
// such an object the result is an invalid QVariant, which converts to (0, 0), 0 or an empty
// string, so a comparison with one of those values does not prove that the object exists.
QVariant stored(int index, int param)
{
    const NvKernelObjectData* data = NvTZKernelData::getInstance()->getObject(TYPE, index);
    return data ? data->getDefaultKeyframes().at(param).getValue() : QVariant();
}

// Size of the text as the tool is expected to measure it. No wrap flag is given, so lines break
// only at line feeds, and the rectangle of 1000 by 1000 merely has to be larger than the texts
// used here.
QRect textRect(const QFont& font, const QString& text)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, 1000, 1000), Qt::AlignLeft | Qt::AlignTop, text);
}
} // namespace

// QtTest runs the private slots in the order of their declaration, with init() and cleanup()
// around each of them. A slot ending in _data supplies the rows for the slot of the same name.
class TestNvCvManipArrow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void registration();
    void buttonsSetTheMode();
    void arrowByClick();
    void arrowByDrag();
    void typedLabels_data();
    void typedLabels();
    void labelAtZoomTwo();
    void boxFitsItsText();
    void boxEndsOnlyOnAPressOutside();
    void editingALabelInPlace();
    void undoWhileTheBoxIsOpen();
    void deleteIsOneStep();
    void mirroringAndBadValues();
    void loadingWithAnOffset();
    void drawsArrowsAndLabels();
    // Last: the kernel keeps the other plug-in's tool after it is deleted.
    void deleteWithTheCounterLoaded();

private:
    // The unchecked cast holds because initTestCase() creates the tool as "Label" from the shape
    // plug-in and no test replaces it.
    NvCvManipArrow* arrowTool() { return static_cast<NvCvManipArrow*>(tool); }
    // Null when the tool has no item of that index; the cast keeps null as null, so tests use it
    // to check that an item is gone.
    NvCvArrow* item(int index) { return static_cast<NvCvArrow*>(tool->getCvObject(index)); }
    // Mouse events go to the viewport, whose coordinates the tests' points are in. Keys and the
    // input box belong to the view around it.
    QWidget* port() { return kit->view->viewport(); }
    QTextEdit* boxField() { return arrowTool()->getInputBox()->findChild<QTextEdit*>(); }
    void click(const QPoint& point) { QTest::mouseClick(port(), Qt::LeftButton, Qt::NoModifier, point); }
    // Label mode: a click at `point`, the text typed, then a click far away ends the edit.
    void typeLabel(const QPoint& point, const QString& text);
    // Stores an object through the undo stack without any mouse event. `pos` is the tip in image
    // coordinates and `ep` the offset from there to the label end.
    int createStored(int index, const QPoint& pos, const QPoint& ep, const QString& text, int showMode,
                     const QVariant& font);

    // Owns the loaded library, the canvas, the view, the tool bar and the undo stack that the
    // tests reach through it.
    CanvasToolPluginKit* kit = nullptr;
    // The measurement plug-in, loaded beside this one as the program does.
    CanvasToolPluginKit* measureKit = nullptr;
    // Owned by this test and deleted in cleanupTestCase(), before the kit it came from.
    NvCvManipulator* tool = nullptr;
    NvTZKernelData* kernel = nullptr;
};

// The view is really shown and waited for, because a child widget such as the input box reports
// isVisible() only when its parents are visible too.
void TestNvCvManipArrow::initTestCase()
{
    kernel = NvTZKernelData::getInstance();
    kit = new CanvasToolPluginKit("libShapeKit.so");
    QVERIFY2(kit->root(), qPrintable(kit->errorString()));
    measureKit = new CanvasToolPluginKit("libMeasureKit.so");
    kit->createCanvas(QSize(400, 300));
    tool = kit->createTool("Label");
    QVERIFY(tool && tool->isValid());
    kit->view->show();
    QVERIFY(QTest::qWaitForWindowExposed(kit->view));
}

// The tool goes first, while its canvas and the library holding its code are still there.
void TestNvCvManipArrow::cleanupTestCase()
{
    delete tool;
    kit->destroyCanvas();
    delete kit;
    delete measureKit;
}

// Undoes what a test may have left in shared state: the image offset, the zoom, the grid colour
// and the mode. Clicking the arrow button matters most, since a test that ended in label mode
// would make the next one open a text box instead of drawing an arrow.
void TestNvCvManipArrow::init()
{
    kernel->setImage(new NvImage(400, 300, 3, nullptr));
    kernel->currentFrame = 0;
    NvAppSettings::theGridColor = QColor(Qt::blue);
    kit->view->setWorldMatrix(QTransform());
    tool->getButton()->click();
}

void TestNvCvManipArrow::cleanup()
{
    // An open edit is ended before the stack is cleared, since ending it can push one more
    // command.
    if (arrowTool()->getInputBox()->isVisible())
        click(QPoint(395, 295));
    // The selection is dropped before the items go, so the view has no current object while they
    // are removed.
    kit->view->setCurrentTrack(nullptr, false);
    kit->stack->clear();
    // Removes the canvas items through the slot that answers a kernel removal. Only indices 0 to
    // 20 are covered, so a test that stores a higher index would leave its item to the next test.
    for (int index = 0; index <= 20; ++index)
        tool->slotObjectRemovedInKernel(TYPE, index);
    kernel->clearObjects(false);
}

// The closing click at (395, 295) must fall outside the box, so `point` and the text have to keep
// the box away from the lower right corner. A failed check returns from this helper only; the
// calling test runs on with the failure recorded.
void TestNvCvManipArrow::typeLabel(const QPoint& point, const QString& text)
{
    click(point);
    QVERIFY(arrowTool()->getInputBox()->isVisible());
    boxField()->setPlainText(text);
    click(QPoint(395, 295));
}

int TestNvCvManipArrow::createStored(int index, const QPoint& pos, const QPoint& ep, const QString& text, int showMode,
                                     const QVariant& font)
{
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    NvParamKeyframeVector values = descr->createKeyframeVector();
    // One value per entry of Param, in that order. The colour is deliberately not the grid colour,
    // so a test can tell a stored colour from the tool's default.
    const QList<QVariant> content{true, QColor(Qt::darkGreen), QString(), pos, ep, text, showMode, font};
    for (int param = 0; param < content.size(); ++param)
        values[param] = NvParamKeyframe(-1, content.at(param));
    // Pushing runs the command at once, so the object is in the kernel and on the canvas when this
    // returns. The stack owns the command from here on.
    kit->stack->push(new CmdCreateObject(TYPE, index, new NvKernelObjectData(values, descr->getKeyframeTypes(), 0)));
    return index;
}

void TestNvCvManipArrow::registration()
{
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    QVERIFY(descr);
    QCOMPARE(descr->paramCount, 8);
    // The index in this list is the expected parameter index. Stored files and changes address
    // parameters by name, while stored() and createStored() rely on the positions.
    const QList<std::tuple<QString, QMetaType::Type, ParamDescr::KeyframeType>> expected{
        {"vis", QMetaType::Bool, ParamDescr::KF_CONSTANT},      {"col", QMetaType::QColor, ParamDescr::KF_CONSTANT},
        {"dispv", QMetaType::QString, ParamDescr::KF_CONSTANT}, {"pos", QMetaType::QPoint, ParamDescr::KF_INTERPOLATED},
        {"ep", QMetaType::QPoint, ParamDescr::KF_INTERPOLATED}, {"tx", QMetaType::QString, ParamDescr::KF_STEP},
        {"shm", QMetaType::Int, ParamDescr::KF_CONSTANT},       {"fnt", QMetaType::QFont, ParamDescr::KF_CONSTANT}};
    for (qsizetype i = 0; i < expected.size(); ++i) {
        ParamDescr param;
        QVERIFY(descr->getParamDescr(std::get<0>(expected[i]), param));
        QCOMPARE(param.index, unsigned(i));
        QCOMPARE(param.type, std::get<1>(expected[i]));
        QCOMPARE(param.keyframeType, std::get<2>(expected[i]));
    }
    QCOMPARE(tool->getCvObjectFlags(nullptr), 157);
    QVERIFY(tool->getAnimatedValueNames().isEmpty());
    QVERIFY(tool->getObjectTypeNames().isEmpty());
    QVERIFY(tool->getObjectName(1).isEmpty());
    QStringList units;
    // A name the tool does not offer still yields an entry, so the result keeps the length of the
    // request.
    QCOMPARE(tool->getValues({"Distance"}, nullptr, units).size(), 1);

    QToolButton* arrowButton = tool->getButton();
    QToolButton* labelButton = arrowTool()->getLabelButton();
    QCOMPARE(arrowButton->toolTip(), QString("Arrow tool"));
    QCOMPARE(arrowButton->whatsThis(), QString("Tool for create arrows on the image view"));
    QCOMPARE(labelButton->objectName(), QString("manipulator button"));
    QCOMPARE(labelButton->minimumSize(), QSize(35, 35));
    QCOMPARE(labelButton->maximumSize(), QSize(35, 35));
    QCOMPARE(labelButton->toolTip(), QString("Label tool"));
    QCOMPARE(labelButton->whatsThis(), QString("Tool for create text labels on the image view"));
    QVERIFY(labelButton->isCheckable());
    QVERIFY(!labelButton->icon().isNull() && !arrowButton->icon().isNull());
    // Both buttons carry the same object name. The count is 2 only while the counter has not put
    // its own button into this tool bar, which the last test does.
    QCOMPARE(kit->toolBar->findChildren<QToolButton*>("manipulator button").size(), 2);
    QCOMPARE(arrowTool()->getToolFont(), QFont("MS Shell Dlg", 12));
}

// The mode numbers are also what a new object stores as "shm": 1 for an arrow, 2 for a label.
// Stored objects can hold 3 as well, an arrow with a label.
void TestNvCvManipArrow::buttonsSetTheMode()
{
    QCOMPARE(arrowTool()->getMode(), 1);
    QCOMPARE(tool->getCursor().hotSpot(), QPoint(7, 24));
    QCOMPARE(port()->cursor().hotSpot(), QPoint(7, 24));
    arrowTool()->getLabelButton()->click();
    QCOMPARE(arrowTool()->getMode(), 2);
    QVERIFY(arrowTool()->getLabelButton()->isChecked());
    QVERIFY(!tool->getButton()->isChecked());
    QCOMPARE(port()->cursor().hotSpot(), QPoint(18, 10));
    // Both buttons belong to one tool, so the view keeps its current tool and only the mode and
    // the cursor change.
    QCOMPARE(kit->view->getCurrentTool(), tool);
    // Clicking a checked button does not uncheck it.
    arrowTool()->getLabelButton()->click();
    QVERIFY(arrowTool()->getLabelButton()->isChecked());
    tool->getButton()->click();
    QVERIFY(!arrowTool()->getLabelButton()->isChecked());
    QCOMPARE(port()->cursor().hotSpot(), QPoint(7, 24));
}

void TestNvCvManipArrow::arrowByClick()
{
    // The region of interest shifts the canvas against the image by (30, 20). Canvas point (100,
    // 80) must therefore be stored as (130, 100), while the item stays at (100, 80).
    kernel->image->setQRoi(QRect(30, 20, 300, 200));
    click(QPoint(100, 80));
    QCOMPARE(kit->stack->count(), 1);
    QCOMPARE(stored(1, POS).toPoint(), QPoint(130, 100));
    // A click without a drag gets a default shaft. The value is relative to the tip, so the offset
    // of the region does not enter it: (100 - 15, 80 + 15) gives the anchor (85, 95) below.
    QCOMPARE(stored(1, EP).toPoint(), QPoint(-15, 15));
    QCOMPARE(stored(1, SHM).toInt(), 1);
    // A plain arrow stores four blanks as its text, not an empty string.
    QCOMPARE(stored(1, TX).toString(), QString("    "));
    QCOMPARE(stored(1, FNT).value<QFont>(), QFont("MS Shell Dlg", 12));
    QCOMPARE(stored(1, VIS).toBool(), true);
    QCOMPARE(stored(1, DISPV).toString(), QString());
    QCOMPARE(stored(1, COL).value<QColor>(), QColor(Qt::blue));
    NvCvArrow* arrow = item(1);
    QCOMPARE(arrow->name, QString("Arrow"));
    QCOMPARE(arrow->endPoint(), QPoint(100, 80));
    QCOMPARE(arrow->anchorPoint(), QPoint(85, 95));
    QCOMPARE(kit->view->getCurrentObject(), arrow);
    QVERIFY(arrow->isActive() && arrow->isVisible());
}

// The press fixes the tip and the last position sets the other end: (200, 140) - (100, 80) is
// stored as (100, 60). The move to (150, 60) in between must leave no trace.
void TestNvCvManipArrow::arrowByDrag()
{
    QTest::mousePress(port(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 80));
    QTest::mouseMove(port(), QPoint(150, 60));
    QTest::mouseMove(port(), QPoint(200, 140));
    QTest::mouseRelease(port(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 140));
    QCOMPARE(stored(1, POS).toPoint(), QPoint(100, 80));
    QCOMPARE(stored(1, EP).toPoint(), QPoint(100, 60));
    QCOMPARE(item(1)->endPoint(), QPoint(100, 80));
    // A move in label mode is left to others.
    arrowTool()->getLabelButton()->click();
    // Qt events start out accepted, so the check below holds only if the tool itself calls
    // ignore().
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    tool->mouseMoveEvent(&move);
    QVERIFY(!move.isAccepted());
}

// `kept` tells whether the text makes a label. Blanks around real text are preserved, but a text
// of nothing except blanks and line breaks counts as empty.
void TestNvCvManipArrow::typedLabels_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("kept");
    QTest::newRow("plain") << "Cell wall" << true;
    QTest::newRow("blanks kept") << "  two\nlines " << true;
    QTest::newRow("markup stays text") << "<b>bold</b>" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks and breaks") << "  \n \n" << false;
}

void TestNvCvManipArrow::typedLabels()
{
    QFETCH(QString, text);
    QFETCH(bool, kept);
    arrowTool()->getLabelButton()->click();
    const QPoint press(60, 50);
    click(press);
    TzGuiInputBox* box = arrowTool()->getInputBox();
    QVERIFY(box->isVisible());
    // The box's corner is on the press point.
    QCOMPARE(box->pos(), kit->view->mapFromGlobal(port()->mapToGlobal(press)));
    QCOMPARE(boxField()->currentFont().pointSize(), 12);
    // Opening the box is no undo step; a new label reaches the stack only when its edit ends with
    // some text.
    QCOMPARE(kit->stack->count(), 0);
    boxField()->setPlainText(text);
    // Measured before the closing click, while the field still shows the font of this edit.
    const QRect typed = textRect(boxField()->currentFont(), text);
    click(QPoint(395, 295));
    QVERIFY(!box->isVisible());
    QCOMPARE(kit->stack->count(), kept ? 1 : 0);
    if (!kept) {
        QVERIFY(!item(1));
        // The item that waited for the text has to leave the canvas too, not only the kernel.
        QVERIFY(kit->scene->items().isEmpty());
        return;
    }
    QCOMPARE(stored(1, TX).toString(), text);
    QCOMPARE(stored(1, SHM).toInt(), 2);
    QCOMPARE(stored(1, EP).toPoint(), QPoint(0, -10));
    // The typed text stays where it was typed, and its anchor is the middle of its lower edge. A
    // text 40 wide and 16 high typed at (60, 50) has the anchor (80, 66); the tip is stored 10
    // below at (80, 76), and the offset (0, -10) leads back.
    const QPoint anchor = press + QPoint(typed.width() / 2, typed.height());
    QCOMPARE(stored(1, POS).toPoint(), anchor + QPoint(0, 10));
    QCOMPARE(item(1)->getText(), text);
    QVERIFY(item(1)->isVisible());
    QCOMPARE(kit->view->getCurrentObject(), item(1));
}

void TestNvCvManipArrow::labelAtZoomTwo()
{
    kit->view->setWorldMatrix(QTransform::fromScale(2, 2));
    arrowTool()->getLabelButton()->click();
    const QPoint press(60, 50);
    // At zoom 2 the canvas point (60, 50) lies at (120, 100) in the viewport.
    QTest::mouseClick(port(), Qt::LeftButton, Qt::NoModifier, press * 2);
    QCOMPARE(boxField()->currentFont().pointSizeF(), 24.0);
    boxField()->setPlainText("zoomed");
    const QRect typed = textRect(boxField()->currentFont(), "zoomed");
    click(QPoint(395, 295));
    // The text was measured on screen with the doubled font, so its canvas size is half of that.
    // Half the width for the anchor then makes a quarter: 80 by 30 on screen puts the anchor 20
    // right of and 15 below the press.
    QCOMPARE(item(1)->anchorPoint(), press + QPoint(int(typed.width() / 4.0), int(typed.height() / 2.0)));
}

void TestNvCvManipArrow::boxFitsItsText()
{
    arrowTool()->getLabelButton()->click();
    click(QPoint(40, 40));
    TzGuiInputBox* box = arrowTool()->getInputBox();
    QTextEdit* field = boxField();
    QTest::keyClicks(field, "first line that is rather long");
    const QRect one = textRect(field->currentFont(), field->toPlainText());
    // The box is the measured text plus a margin of 10 across and 5 down. Equal minimum and
    // maximum sizes mean that it is fixed to this size and grows only when the text changes.
    QCOMPARE(box->size(), one.size() + QSize(10, 5));
    QCOMPARE(box->minimumSize(), box->maximumSize());
    // A line break makes the box a line taller at once.
    QTest::keyClick(field, Qt::Key_Return);
    // The blank after the line feed gives the new, still empty line a height in the measurement.
    QCOMPARE(box->height(), textRect(field->currentFont(), "x\n ").height() + 5);
    QVERIFY(box->height() > one.height() + 5);
    QTest::keyClicks(field, "2");
    // The longest line decides the width, so a single digit on the second line leaves it as it
    // was.
    QCOMPARE(box->width(), one.width() + 10);
    QVERIFY(!field->verticalScrollBar()->isVisible() && !field->horizontalScrollBar()->isVisible());
    // All of the text is in view.
    QCOMPARE(field->verticalScrollBar()->value(), 0);
    QCOMPARE(field->horizontalScrollBar()->value(), 0);
    QCOMPARE(field->textColor(), QColor(Qt::blue));
}

void TestNvCvManipArrow::boxEndsOnlyOnAPressOutside()
{
    arrowTool()->getLabelButton()->click();
    click(QPoint(40, 40));
    TzGuiInputBox* box = arrowTool()->getInputBox();
    boxField()->setPlainText("text");
    // The box's own edge is inside: the edit goes on.
    const QPoint edge = box->geometry().bottomRight();
    QTest::mouseClick(kit->view, Qt::LeftButton, Qt::NoModifier, edge);
    QVERIFY(box->isVisible());
    // Wheel and keys sent to the view are swallowed while the box is open.
    QTest::keyClick(kit->view, Qt::Key_Delete);
    QVERIFY(box->isVisible());
    QCOMPARE(kit->stack->count(), 0);
    // A press outside ends the edit and starts nothing.
    click(QPoint(300, 200));
    QVERIFY(!box->isVisible());
    QCOMPARE(kit->stack->count(), 1);
    QVERIFY(!item(2));
}

void TestNvCvManipArrow::editingALabelInPlace()
{
    arrowTool()->getLabelButton()->click();
    typeLabel(QPoint(60, 50), "old");
    // Taken while the label is idle; later clicks aim at its centre, and the reopened box is
    // expected at its top left corner.
    const QRect label = item(1)->labelRect();
    // In arrow mode a press on the label starts a new arrow.
    tool->getButton()->click();
    click(label.center());
    QCOMPARE(kit->stack->count(), 2);
    QVERIFY(!arrowTool()->getInputBox()->isVisible());
    kit->stack->undo();

    arrowTool()->getLabelButton()->click();
    click(label.center());
    TzGuiInputBox* box = arrowTool()->getInputBox();
    QVERIFY(box->isVisible());
    QCOMPARE(boxField()->toPlainText(), QString("old"));
    QCOMPARE(box->pos(), kit->view->mapFromGlobal(port()->mapToGlobal(label.topLeft())));
    boxField()->setPlainText("a new text");
    click(QPoint(395, 295));
    // The undo above left the arrow's command on the stack for redo. Pushing the change drops it,
    // so the count is 2 again: the label's creation and its change.
    QCOMPARE(kit->stack->count(), 2);
    QCOMPARE(kit->stack->text(1), QString("Change object"));
    QCOMPARE(stored(1, TX).toString(), QString("a new text"));
    QCOMPARE(item(1)->getText(), QString("a new text"));
    kit->stack->undo();
    QCOMPARE(item(1)->getText(), QString("old"));

    // A press on the shaft of a labelled arrow opens the box and ends the edit at once.
    createStored(5, QPoint(200, 260), QPoint(0, -90), "arrow", 3, QFont("MS Shell Dlg", 12));
    const int steps = kit->stack->count();
    click(QPoint(200, 220));
    QVERIFY(!box->isVisible());
    QCOMPARE(item(5)->getText(), QString("arrow"));
    // Ending the edit pushes a change even though the text is the same as before.
    QCOMPARE(kit->stack->count(), steps + 1);
    QCOMPARE(kit->stack->text(steps), QString("Change object"));
}

void TestNvCvManipArrow::undoWhileTheBoxIsOpen()
{
    arrowTool()->getLabelButton()->click();
    typeLabel(QPoint(60, 50), "label");
    click(item(1)->labelRect().center());
    QVERIFY(arrowTool()->getInputBox()->isVisible());
    // Undoing the creation removes the label under the open box. The box has to close without
    // storing its text; an index of 0 shows that it pushed no command.
    kit->stack->undo();
    QVERIFY(!item(1));
    QVERIFY(!arrowTool()->getInputBox()->isVisible());
    QCOMPARE(kit->stack->index(), 0);

    // A new label waiting for its text goes with a cleared canvas.
    click(QPoint(100, 100));
    QVERIFY(arrowTool()->getInputBox()->isVisible());
    kit->view->slotDeleteAllCvItems();
    QVERIFY(!arrowTool()->getInputBox()->isVisible());
    QVERIFY(kit->scene->items().isEmpty());
    // The tool must still take a press after the canvas was cleared. The box is left open on
    // purpose here, for cleanup() to end.
    click(QPoint(100, 100));
    QVERIFY(arrowTool()->getInputBox()->isVisible());
}

void TestNvCvManipArrow::deleteIsOneStep()
{
    click(QPoint(100, 80));
    click(QPoint(200, 80));
    QCOMPARE(kit->stack->count(), 2);
    // The key event goes to the view, which passes it on for the selected object, here the arrow
    // made last.
    kit->view->setFocus();
    QTest::keyClick(kit->view, Qt::Key_Delete);
    QCOMPARE(kit->stack->count(), 3);
    QCOMPARE(kit->stack->text(2), QString("Remove object"));
    QVERIFY(!item(2));

    // Two selected arrows go together in one step.
    click(QPoint(300, 80));
    // With false the item replaces the selection, with true it is added to it.
    kit->view->setCurrentTrack(item(1), false);
    kit->view->setCurrentTrack(item(3), true);
    const int steps = kit->stack->count();
    QTest::keyClick(kit->view, Qt::Key_Delete);
    QCOMPARE(kit->stack->count(), steps + 1);
    QVERIFY(!item(1) && !item(3));
}

void TestNvCvManipArrow::deleteWithTheCounterLoaded()
{
    NvCvManipulator* counter = nullptr;
    QVERIFY2(measureKit->root(), qPrintable(measureKit->errorString()));
    // The counter comes back through the pointer argument and belongs to this test. It is then
    // wired by hand to the same tool bar, stack and view as the arrow tool.
    QVERIFY(measureKit->root()->createManipulator("Counter", &counter, nullptr));
    counter->initManipulator(kit->toolBar);
    counter->setUndoStack(kit->stack);
    counter->setCvEditor(kit->view);
    counter->getButton()->click();
    click(QPoint(100, 100));
    NvCvObject* mark = kit->view->getCurrentObject();
    // The mark reports the same type number as an arrow, so the arrow tool has to look at more
    // than rtti() before it deletes anything.
    QVERIFY(mark && mark->rtti() == TYPE);
    tool->getButton()->click();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // Cleared first, so that an accepted event could only mean that the arrow tool took the key.
    press.ignore();
    tool->keyPressEvent(&press);
    QVERIFY(!press.isAccepted());
    QCOMPARE(kit->stack->count(), 1);
    QCOMPARE(kit->view->getCurrentObject(), mark);

    // With the counter current, an arrow goes in one step as well.
    click(QPoint(250, 100));
    NvCvObject* arrow = kit->view->getCurrentObject();
    // The item's manipulator names its owner, which is what tells an arrow from a mark here.
    QCOMPARE(arrow->manipulator, tool);
    counter->getButton()->click();
    const int steps = kit->stack->count();
    kit->view->setFocus();
    QTest::keyClick(kit->view, Qt::Key_Delete);
    QCOMPARE(kit->stack->count(), steps + 1);
    QCOMPARE(kit->stack->text(steps), QString("Remove object"));
    QVERIFY(!item(1));
    // cleanup() sweeps the arrow type only, so the counter's object is removed here, in the same
    // order: selection, stack, canvas item. The counter is deleted after that.
    kit->view->setCurrentTrack(nullptr, false);
    kit->stack->clear();
    counter->slotObjectRemovedInKernel(1107, 1);
    delete counter;
}

void TestNvCvManipArrow::mirroringAndBadValues()
{
    QFont pixelFont("MS Shell Dlg");
    // A font sized in pixels reports a point size of -1. The label is expected to fall back to 12
    // points.
    pixelFont.setPixelSize(20);
    createStored(1, QPoint(100, 100), QPoint(-20, -30), "one", 3, pixelFont);
    NvCvArrow* arrow = item(1);
    QVERIFY(arrow);
    QCOMPARE(arrow->endPoint(), QPoint(100, 100));
    QCOMPARE(arrow->anchorPoint(), QPoint(80, 70));
    QCOMPARE(arrow->getLabelFont().pointSizeF(), 12.0);
    QCOMPARE(arrow->getColor(), QColor(Qt::darkGreen));
    // A stored font of another type gives the default font.
    createStored(2, QPoint(50, 50), QPoint(0, -20), "two", 2, QString("not a font"));
    QCOMPARE(item(2)->getLabelFont().family(), QFont().family());

    // Changes and removals mirror; signals of other types change nothing.
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    // Only these two parameters are filled in. The offset keeps its old value, as the rescale
    // below shows by halving (-20, -30).
    NvParamKeyframeVector change = descr->createKeyframeVector();
    descr->setValue(change, "tx", QString("changed"));
    descr->setValue(change, "pos", QPoint(150, 120));
    kit->stack->push(new CmdChangeObject(TYPE, 1, change, false));
    QCOMPARE(arrow->getText(), QString("changed"));
    QCOMPARE(arrow->endPoint(), QPoint(150, 120));
    emit NvTZSignalCenter::getInstance()->signalObjectRemoved(1102, 1);
    QCOMPARE(item(1), arrow);

    // Camera rescale scales both points.
    emit NvTZSignalCenter::getInstance()->signalCurrentResChangedByCamera(QSize(400, 300), QSize(200, 150));
    QCOMPARE(stored(1, POS).toPoint(), QPoint(75, 60));
    QCOMPARE(stored(1, EP).toPoint(), QPoint(-10, -15));
    QCOMPARE(item(1)->anchorPoint(), QPoint(65, 45));

    // A pointer-tool drag is stored.
    item(1)->moveObjectBy(QPoint(5, 5));
    emit kit->view->signalCanvasObjectChanged(item(1));
    QCOMPARE(stored(1, POS).toPoint(), QPoint(80, 65));
    QCOMPARE(stored(1, EP).toPoint(), QPoint(-10, -15));
}

void TestNvCvManipArrow::loadingWithAnOffset()
{
    createStored(1, QPoint(130, 100), QPoint(-15, 15), "loaded", 3, QFont("MS Shell Dlg", 12));
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    QDomDocument doc;
    QDomElement element = doc.createElement("object");
    descr->createXMLFromObjectData(9, kernel->getObject(TYPE, 1), doc, element, nullptr);
    // Set after object 1 was stored and written, so only the loaded copy is placed with the
    // offset: (130, 100) - (30, 20) is (100, 80).
    kernel->image->setQRoi(QRect(30, 20, 300, 200));
    tool->constructDataObject(element, nullptr);
    // The copy takes the next free index beside the original, not the 9 passed when the element
    // was written.
    NvCvArrow* loaded = item(2);
    QVERIFY(loaded);
    QCOMPARE(loaded->endPoint(), QPoint(100, 80));
    QCOMPARE(loaded->anchorPoint(), QPoint(85, 95));
    QCOMPARE(loaded->getText(), QString("loaded"));
    // Repeating the same offset must not shift the item twice. The pointer is used again
    // afterwards, so the call has to keep the item.
    tool->recreateCanvasObjects(QPoint(30, 20), 0, true);
    QCOMPARE(loaded->anchorPoint(), QPoint(85, 95));
}

void TestNvCvManipArrow::drawsArrowsAndLabels()
{
    NvAppSettings::theGridColor = QColor(Qt::darkBlue);
    QTest::mousePress(port(), Qt::LeftButton, Qt::NoModifier, QPoint(90, 30));
    QTest::mouseMove(port(), QPoint(40, 90));
    QTest::mouseRelease(port(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 90));
    arrowTool()->getLabelButton()->click();
    typeLabel(QPoint(40, 180), "A plain label\n<b>not bold</b>");
    createStored(5, QPoint(220, 70), QPoint(-70, 60), "Labelled arrow", 3, QFont("MS Shell Dlg", 12));
    // createStored() stores dark green; the item is recoloured to match the colour that the pixel
    // test below looks for.
    tool->slotObjectColorChangedInKernel(TYPE, 5, QColor(Qt::darkBlue));
    // The box stays open so that it appears in the picture.
    click(QPoint(250, 220));
    QTest::keyClicks(boxField(), "Typing...");
    kit->view->setFixedSize(404, 304);
    // In this format each pixel has full alpha, so it can be compared directly with QColor::rgb().
    const QImage shot = kit->view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString path = QDir(QStringLiteral(CORVANTA_MANIPULATORS_DIR "/../..")).absoluteFilePath("labels.png");
    QVERIFY(shot.save(path));
    qInfo("screenshot: %s", qPrintable(path));
    // The dragged arrow's shaft runs from its label up to the tip.
    bool onShaft = false;
    // One exact match within 9 by 9 pixels is enough, which tolerates smoothed edges and small
    // shifts of the line.
    for (int y = 88; y <= 96; ++y) {
        for (int x = 181; x <= 189; ++x)
            onShaft = onShaft || shot.pixel(x, y) == QColor(Qt::darkBlue).rgb();
    }
    QVERIFY(onShaft);
}

// The class with Q_OBJECT is declared in this .cpp, so its .moc file has to be included at the
// end.
QTEST_MAIN(TestNvCvManipArrow)
#include "tst_NvCvManipArrow.moc"
