/*
 * Draws regions, outlines made of Bezier nodes, on the image view with a pen or a pencil, and
 * measures them. Mouse handlers change the canvas item held in region; slotCanvasObjectChanged
 * then turns that item into a keyframe vector and pushes it as an undoable command. The kernel
 * slots go the other way and rebuild the canvas items from stored data. The handlers share region,
 * finished, append and pencilMode, which say whether an outline is being drawn, at which end and
 * how. The canvas works in view coordinates, stored positions are image coordinates, and
 * viewOffset lies between them. Measurements read stored data, not the canvas.
 */
#include "NvCvManipRegion.h"

#include <QAction>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

#include "NvAppSettings.h"
#include "NvCVSequence.h"
#include "NvCvEditor.h"
#include "NvCvRegion.h"
#include "NvImage.h"
#include "NvKernelObjectDataDescr.h"
#include "NvPixelCore.h"
#include "NvPixelCoreCv.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "ZrCvSplineOptymize.h"
#include "ZrCvSplineTryShape.h"

namespace {
const int TYPE_REGION = 1103;
// Positions in a keyframe vector, in the order in which initPattern receives the four parameters.
// Three more come before them: 0 is the visibility, 1 the colour and 2 the name of the displayed
// value. Adding or reordering parameters means changing these numbers too.
const int PARAM_CLOSED = 3;
const int PARAM_POINTS = 4;
const int PARAM_STATES = 5;
const int PARAM_POS = 6;
// The order must match the names appended to animatedValueNames in initManipulator, because
// getValues takes a name's position in that list as its Value. getAnimation relies on the first
// four being consecutive as well.
enum Value { VALUE_WIDTH, VALUE_HEIGHT, VALUE_LENGTH, VALUE_AREA, VALUE_LIGHTNESS, VALUE_SATURATION };
enum MenuId { MENU_SMOOTH = 0, MENU_AUTO_SHAPE = 1 };
const int kBezierSteps = 10;
const float kMaxError = 0.5f;
const float kMinDistance = 5.0f;

// A position beyond the vector or a null keyframe gives an invalid QVariant. The callers convert
// it directly and then get the type's default: false, the point (0, 0) or an empty polygon.
QVariant storedAt(const NvParamKeyframeVector& values, int param)
{
    return param < values.size() && !values.at(param).isNull() ? values.at(param).getValue() : QVariant();
}

// The sampled outline of stored values, in image coordinates.
struct SampledOutline
{
    explicit SampledOutline(const NvParamKeyframeVector& values)
    {
        // The closed flag has to be read first, since the sampling depends on it.
        closed = storedAt(values, PARAM_CLOSED).toBool();
        // Stored points are relative to the stored position, so the samples are shifted by it:
        // with a position of (100, 50) a sample at (-10, 5) ends up at (90, 55).
        polygon = NvPixelCore::divideBezierCurve(storedAt(values, PARAM_POINTS).value<QPolygon>(), kBezierSteps, closed)
                      .translated(storedAt(values, PARAM_POS).toPoint());
        box = polygon.boundingRect();
    }

    // The contour of the outline, relative to the top-left corner of its box.
    NvCVSequence contour() const
    {
        // Shifting to the box corner keeps the coordinates small and changes neither perimeter nor
        // area. With a box starting at x 90, a point at x 95 is entered as 5.
        NvCVSequence sequence(int(polygon.size()), 8);
        for (int i = 0; i < int(polygon.size()); ++i)
            sequence.putPoint(i, polygon.at(i).x() - box.left(), polygon.at(i).y() - box.top());
        return sequence;
    }

    QPolygon polygon;
    QRect box;
    bool closed = false;
};
} // namespace

// finished starts as false with no region, and in that state a press is accepted but draws
// nothing. The toggled slots of the two buttons set it to true, which is what makes the first
// press start a region.
NvCvManipRegion::NvCvManipRegion(QObject* parent)
    : NvCvPatternManipulator(parent), penCursor(QPixmap(QStringLiteral(":/RegionCursor.png")), 15, 6),
      pencilCursor(QPixmap(QStringLiteral(":/PencilCursor.png")), 11, 8), region(nullptr), finished(false),
      pencilMode(false), append(true), rubberLine(nullptr), optionMenu(nullptr), smoothAction(nullptr),
      autoShapeAction(nullptr), autoShape(false), smooth(false)
{
    typeId = TYPE_REGION;
}

NvCvManipRegion::NvCvManipRegion(QToolBar* bar, QObject* parent) : NvCvManipRegion(parent)
{
    // Within a constructor this virtual call reaches the version of this class, not an override in
    // a derived one.
    initManipulator(bar);
}

NvCvManipRegion::~NvCvManipRegion()
{
    // The line belongs to the view's canvas; without the view the canvas may be gone with it.
    if (editor)
        delete rubberLine;
    // A button placed on a toolbar has a parent widget that deletes it; only one without a parent
    // is left to this destructor.
    if (pencilButton && !pencilButton->parentWidget())
        delete pencilButton;
}

void NvCvManipRegion::initManipulator(QToolBar* bar)
{
    // The order of this list fixes the PARAM_ positions. Outline and position are interpolated
    // between keyframes, whereas the node states are an encoded byte array and therefore change in
    // steps. When initPattern fails, the pencil button and the menu are not created, which is why
    // other methods test them for null.
    if (!initPattern(bar, TYPE_REGION,
                     {{"cl", QMetaType::Bool, ParamDescr::KF_CONSTANT},
                      {"pts", QMetaType::QPolygon, ParamDescr::KF_INTERPOLATED},
                      {"nst", QMetaType::QByteArray, ParamDescr::KF_STEP},
                      {"pos", QMetaType::QPoint, ParamDescr::KF_INTERPOLATED}},
                     QStringLiteral(":/Region.svg")))
        return;
    connect(button.data(), &QToolButton::toggled, this, &NvCvManipRegion::slotToolButtonToggled);
    button->setToolTip(tr("Pen tool"));
    button->setWhatsThis(tr("Pen tool for creating regions on the image view"));

    pencilButton = new QToolButton();
    // slotToolButtonPToggled searches the toolbar for this object name to find the buttons it has
    // to uncheck.
    pencilButton->setObjectName("manipulator button");
    pencilButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pencilButton->setMinimumSize(35, 35);
    pencilButton->setMaximumSize(35, 35);
    pencilButton->setFocusPolicy(Qt::NoFocus);
    pencilButton->setCheckable(true);
    pencilButton->setChecked(false);
    pencilButton->setIconSize(QSize(32, 32));
    pencilButton->setToolButtonStyle(button->toolButtonStyle());
    connect(pencilButton.data(), &QToolButton::toggled, this, &NvCvManipRegion::slotToolButtonPToggled);
    pencilIcon.addFile(QStringLiteral(":/RegionPoly.svg"));
    pencilButton->setIcon(pencilIcon);
    pencilButton->setAutoRaise(true);
    pencilButton->setToolTip(tr("Pencil tool"));
    pencilButton->setWhatsThis(tr("Pencil tool for creating regions on the image view"));
    if (toolBar)
        toolBar->addWidget(pencilButton);
    autoCreationIcon.addFile(QStringLiteral(":/RegionPoly auto.svg"));

    optionMenu = new QMenu(pencilButton);
    smoothAction = optionMenu->addAction(tr("Smooth"));
    // The id travels in the action's data, so the one triggered handler can pass it on to
    // slotMenuItemActivated.
    smoothAction->setData(MENU_SMOOTH);
    autoShapeAction = optionMenu->addAction(tr("Auto Shape"));
    autoShapeAction->setData(MENU_AUTO_SHAPE);
    for (QAction* action : {smoothAction, autoShapeAction}) {
        action->setCheckable(true);
        action->setChecked(false);
    }
    // Matches smooth being false at the start; slotMenuItemActivated enables the entry together
    // with Smooth.
    autoShapeAction->setEnabled(false);
    connect(optionMenu, &QMenu::triggered, this,
            [this](QAction* action) { slotMenuItemActivated(action->data().toInt()); });
    pencilButton->setMenu(optionMenu);

    // Same order as the Value enum. A name inserted in the middle without a matching enum entry
    // would make getValues return the wrong measurement.
    animatedValueNames << tr("Width") << tr("Height") << tr("Length/Perim.") << tr("Area") << tr("Avg. lightness")
                       << tr("Avg. saturation");
}

QStringList NvCvManipRegion::getObjectTypeNames()
{
    return {tr("Region")};
}

QString NvCvManipRegion::getObjectName(int)
{
    return tr("Region");
}

QString NvCvManipRegion::getObjectName(const NvCvObject*)
{
    return tr("Region");
}

void NvCvManipRegion::makeCurrent()
{
    // Clicks the button of the mode used last, so that the tool is chosen through the button's
    // toggled slot, just as by the user.
    QToolButton* target = pencilMode ? pencilButton.data() : button.data();
    if (target)
        target->animateClick();
}

QByteArray NvCvManipRegion::SvToBa(const QList<NvNodeState>& states)
{
    // The node states are stored in the "nst" parameter in this encoded form; BaToSv turns them
    // back when an item is rebuilt.
    return NvNodeStateCodec::toBytes(states);
}

QList<NvNodeState> NvCvManipRegion::BaToSv(const QByteArray& bytes)
{
    return NvNodeStateCodec::fromBytes(bytes);
}

// Modes and options

void NvCvManipRegion::slotToolButtonToggled(bool)
{
    // Runs for checking and unchecking alike. Dropping the region and setting finished means that
    // the next press picks up the current object or starts a new one instead of extending the
    // outline drawn before.
    finished = true;
    pencilMode = false;
    region = nullptr;
}

void NvCvManipRegion::slotToolButtonPToggled(bool on)
{
    finished = true;
    pencilMode = true;
    region = nullptr;
    if (!pencilButton)
        return;
    if (!on) {
        // A checked mode button is left only by choosing another tool.
        QSignalBlocker blocker(pencilButton);
        pencilButton->setChecked(true);
        return;
    }
    if (!editor)
        return;
    if (editor->getMouseGrabber()) {
        // An unblocked change would enter this slot again with false, and the branch above would
        // check the button once more.
        QSignalBlocker blocker(pencilButton);
        pencilButton->setChecked(false);
        return;
    }
    if (toolBar) {
        const QList<QToolButton*> buttons = toolBar->findChildren<QToolButton*>("manipulator button");
        for (QToolButton* other : buttons) {
            if (other == pencilButton)
                continue;
            // A pen button found here would otherwise run slotToolButtonToggled, which sets
            // pencilMode back to false.
            QSignalBlocker blocker(other);
            other->setChecked(false);
        }
    }
    editor->setCurrentTool(this);
    editor->viewport()->setCursor(getCursor());
}

void NvCvManipRegion::slotMenuItemActivated(int aId)
{
    // The two flags are what the mouse handlers read; the check marks are only set from them.
    // autoShape keeps its value while Smooth is off and takes effect again when Smooth is switched
    // on.
    if (aId == MENU_SMOOTH)
        smooth = !smooth;
    else if (aId == MENU_AUTO_SHAPE)
        autoShape = !autoShape;
    if (smoothAction) {
        smoothAction->setChecked(smooth);
        autoShapeAction->setChecked(autoShape);
        // Auto Shape acts only together with Smooth.
        autoShapeAction->setEnabled(smooth);
    }
    // Choosing an option also selects the pencil tool. If the button is checked already, no
    // toggled signal is sent and the drawing state stays as it is.
    if (pencilButton)
        pencilButton->setChecked(true);
}

// The rubber line

void NvCvManipRegion::startRubberLine(bool on, const QPoint& point)
{
    // The old line is removed whether a new one is wanted or not, so at most one exists. Without
    // the view the pointer is only cleared, because the canvas that owned the line may have
    // deleted it.
    if (editor)
        delete rubberLine;
    rubberLine = nullptr;
    if (!editor)
        return;
    if (!on) {
        // Gives the mouse back only if this tool holds it, so that a grab by another tool is not
        // ended here.
        if (editor->getMouseGrabber() == this)
            editor->setMouseGrabber(nullptr, false);
        if (editor->getCanvas())
            editor->getCanvas()->update();
        return;
    }
    // The tool keeps the mouse while the line is shown; the call with on set to false releases it
    // again.
    editor->setMouseGrabber(this, true);
    if (!editor->getCanvas())
        return;
    // The line starts with no length, and mouseMoveEvent stretches it from the open end to the
    // pointer. A pen of width 0 is cosmetic, so it stays one pixel wide at any zoom.
    rubberLine = new QGraphicsLineItem(QLineF(point, point));
    rubberLine->setPen(QPen(QBrush(NvAppSettings::theGridColor, Qt::SolidPattern), 0, Qt::DotLine, Qt::SquareCap,
                            Qt::BevelJoin));
    editor->getCanvas()->addItem(rubberLine);
    rubberLine->show();
}

// Drawing

void NvCvManipRegion::dropVanishedRegion()
{
    // region is a plain pointer, and its object can be removed between two mouse events, for
    // example by an undo. Only the pointer value is compared, so nothing is read through it. The
    // mouse handlers call this before they use region.
    if (region && std::find(objects.cbegin(), objects.cend(), region) == objects.cend())
        region = nullptr;
}

NvBezierPoint NvCvManipRegion::openEnd() const
{
    // The node where drawing goes on: the last one when appending, otherwise the first. An empty
    // region has no such node, so mouseMoveEvent uses the result only when nodeCount() is above 0.
    return region->getNode(append ? region->nodeCount() - 1 : 0);
}

void NvCvManipRegion::makeItemCurrent(NvCvObject* item)
{
    // The previous object has to be deactivated before the track changes, because afterwards
    // getCurrentObject no longer leads to it. The item itself must not be null.
    if (editor) {
        if (editor->getCurrentObject())
            editor->getCurrentObject()->setActive(false);
        editor->setCurrentTrack(item, false);
    }
    item->setActive(true);
}

void NvCvManipRegion::startNewRegion(const QPoint& point)
{
    // Checked before anything is created, so a failure leaves neither a canvas item without a
    // stored object nor an open macro.
    const NvKernelObjectDataDescr* descr = descriptor();
    if (!descr || !undoStack || !editor)
        return;
    append = true;
    const int index = nextIndex();
    region = static_cast<NvCvRegion*>(createItem(index));
    region->setColor(NvAppSettings::theGridColor);
    region->nodesShown = !pencilMode;
    region->drawMode = !pencilMode;
    QString unit;
    const double scale = calibrationScale(unit);
    region->setStep(scale, unit);
    applyWorldMatrix(region);
    makeItemCurrent(region);
    region->show();
    // Entered before the create command is pushed: slotObjectCreatedInKernel skips an index it
    // finds here, so the region does not get a second canvas item.
    objects.insert(index, region);
    finished = false;

    NvParamKeyframeVector vector = descr->createKeyframeVector();
    // The item has no nodes yet, so a polygon of three points, the size of one node, holds the
    // place. The real outline is written by slotCanvasObjectChanged a few lines below.
    const bool filled = descr->setValue(vector, "pts", QPolygon(3)) &&
                        descr->setValue(vector, "nst", SvToBa(region->nodeStates)) &&
                        descr->setValue(vector, "cl", region->closed) &&
                        descr->setValue(vector, "dispv", theLastUsedValueName) &&
                        descr->setValue(vector, "col", NvAppSettings::theGridColor) &&
                        descr->setValue(vector, "vis", true) && descr->setValue(vector, "pos", viewOffset());
    Q_UNUSED(filled);
    // The macro joins the creation and the first outline into one undo step. The order inside
    // matters: slotCanvasObjectChanged needs the object's stored data and at least one node, so
    // the command comes first, then the node, then the write.
    undoStack->beginMacro(tr("Create object"));
    pushOwn(new CmdCreateObject(typeId, index, new NvKernelObjectData(vector, descr->getKeyframeTypes(), 0)));
    region->enterDrawMode(point, true);
    slotCanvasObjectChanged(region);
    undoStack->endMacro();
}

void NvCvManipRegion::mousePressEvent(QMouseEvent* event)
{
    // A press has one of three results: it extends the unfinished outline, it picks up the current
    // region at an end node or redraws it with Alt, or it starts a new region.
    dropVanishedRegion();
    pressPoint = event->position().toPoint();
    // The end of the rubber line must be read now, since startRubberLine deletes the line just
    // below.
    const bool hadRubberLine = rubberLine != nullptr;
    const QPoint rubberEnd = hadRubberLine ? rubberLine->line().p2().toPoint() : QPoint(0, 0);
    startRubberLine(false, pressPoint);
    const Qt::KeyboardModifiers modifiers = event->modifiers();

    if (!finished) {
        if (region) {
            const bool wasClosed = region->closed;
            // The right button closes a pencil outline without adding a node.
            if (event->button() == Qt::RightButton && pencilMode) {
                region->closed = true;
                region->nodesChanged = true;
                region->update();
                finished = true;
            } else if ((modifiers & Qt::ShiftModifier) && pencilMode) {
                // With Shift the node goes to the end of the rubber line, which mouseMoveEvent has
                // already snapped, and not to the raw pointer position.
                region->nodesShown = false;
                region->drawMode = false;
                // Without a rubber line there is no snapped point; the press point serves.
                region->enterDrawMode(hadRubberLine ? rubberEnd : pressPoint, append);
            } else {
                region->nodesShown = !pencilMode;
                region->drawMode = !pencilMode;
                region->enterDrawMode(pressPoint, append);
            }
            // enterDrawMode can close the outline by itself, so closing is recognised by comparing
            // the flag before and after.
            if (!wasClosed && region->closed)
                finished = true;
        }
        event->accept();
        return;
    }

    NvCvObject* current = editor ? editor->getCurrentObject() : nullptr;
    // The type alone is not enough for picking up the object; it must also be one this tool has in
    // objects.
    if (current && current->rtti() == typeId && std::find(objects.cbegin(), objects.cend(), current) != objects.cend()) {
        region = static_cast<NvCvRegion*>(current);
        const int k = region->pointOnNode(pressPoint);
        const int last = region->nodeCount() - 1;
        // Only the two end nodes can be continued. In a region of five nodes these are 0 and 4; a
        // press on node 2 goes on to start a new region. Node 0 sets append to false, so new nodes
        // are added in front.
        if (!(modifiers & Qt::AltModifier) && k >= 0 && (k == 0 || k == last)) {
            if (pencilMode && region->drawMode) {
                NvBezierPoint node = region->getNode(k);
                // In relative form a handle of (0, 0) lies on its anchor. For an anchor at (40,
                // 30) the handle becomes (40, 30) once the node is switched back to absolute form.
                node.setRelativeHandles(true);
                node[append ? 2 : 0] = QPoint(0, 0);
                node.setRelativeHandles(false);
                region->setNode(k, node);
            }
            region->setNodeSelected(k, true);
            region->nodesShown = !pencilMode;
            region->drawMode = !pencilMode;
            finished = false;
            append = k != 0;
            event->accept();
            return;
        }
        // Alt empties the current region and draws its outline anew. The object keeps its index,
        // so no create command is pushed.
        if (modifiers & Qt::AltModifier) {
            region->setPoints(QPoint(0, 0), QPolygon(), {});
            region->closed = false;
            region->nodesChanged = true;
            region->updateLabel();
            region->enterDrawMode(pressPoint, append);
            slotCanvasObjectChanged(region);
            finished = false;
            append = true;
            event->accept();
            return;
        }
    }
    startNewRegion(pressPoint);
    event->accept();
}

void NvCvManipRegion::mouseMoveEvent(QMouseEvent* event)
{
    dropVanishedRegion();
    if (!region) {
        event->accept();
        return;
    }
    QPoint pos = event->position().toPoint();
    // With the pen the item itself handles the move; the rest of this method is for the pencil.
    if (!pencilMode) {
        region->mouseMoveEvent(event, pos);
        event->accept();
        return;
    }
    const NvBezierPoint end = openEnd();
    // The middle one of a node's three points is the anchor, the outer two are its handles. An
    // empty region has no anchor, so the pointer stands in and the distance is zero.
    const QPoint anchor = region->nodeCount() > 0 ? end.at(1) : pos;
    const QPoint d = region->nodeCount() > 0 ? pos - anchor : QPoint(0, 0);
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const Qt::MouseButtons buttons = event->buttons();
    if (buttons == Qt::LeftButton && modifiers == Qt::NoModifier) {
        const float r = NvCvRegion::kDefNodeRadius;
        // Squared lengths are compared, so a node is set only at two node radii or more from the
        // last one. With a radius of 3, a move by (3, 4) gives 25, less than 36, and sets none.
        if (float(d.x()) * float(d.x()) + float(d.y()) * float(d.y()) >= 4.0f * r * r) {
            const bool wasClosed = region->closed;
            region->enterDrawMode(pos, append);
            if (!wasClosed && region->closed) {
                // The spline is simplified unless Auto Shape is on and finds a matching shape.
                // Both options need Smooth.
                if (smooth && !(autoShape && ZrCvSplineTryShape::tryAssignShape(region)))
                    ZrCvSplineOptymize::optymizeSpline(region, kMaxError, kMinDistance);
                region->nodesShown = true;
                region->drawMode = true;
                region->update();
                // The outline must be written before region is cleared. Clearing it then makes the
                // following release return early, so the outline is not smoothed twice.
                slotCanvasObjectChanged(region);
                finished = true;
                region = nullptr;
            }
        }
    } else if ((buttons != Qt::NoButton || modifiers != Qt::NoModifier) && !(modifiers & Qt::ShiftModifier)) {
        event->accept();
        return;
    } else if (rubberLine) {
        // Shift shows the snapped position, which the next press with Shift takes over from the
        // line.
        const QPoint target = (modifiers & Qt::ShiftModifier) ? NvCvRegion::snapToNode(anchor, pos) : pos;
        rubberLine->setLine(QLineF(anchor, target));
    }
    event->accept();
}

void NvCvManipRegion::mouseReleaseEvent(QMouseEvent* event)
{
    dropVanishedRegion();
    QPoint pos = event->position().toPoint();
    // Runs for a stroke that was not closed during the move. A recognised shape closes and
    // finishes the region; otherwise the spline is simplified and the outline can be continued.
    if (pencilMode && smooth && region) {
        if (autoShape && ZrCvSplineTryShape::tryAssignShape(region)) {
            region->closed = true;
            region->nodesChanged = true;
            region->update();
            finished = true;
        } else {
            ZrCvSplineOptymize::optymizeSpline(region, kMaxError, kMinDistance);
        }
    }
    if (!region)
        return;
    if (pencilMode) {
        region->nodesShown = true;
        region->drawMode = true;
        region->update();
        // An unfinished pencil outline can go on with single clicks, and the line previews the
        // next segment until the next press removes it.
        if (!finished)
            startRubberLine(true, pos);
    }
    // Read before the item handles the release, so that the decision to store rests on the changes
    // made by the stroke itself.
    const bool changed = region->isNodesChanged();
    region->mouseReleaseEvent(event, pos);
    if (changed)
        slotCanvasObjectChanged(region);
    event->accept();
}

void NvCvManipRegion::mouseLeaveEvent(QEvent*)
{
    // Leaving the view ends a pencil outline as an open path and, through startRubberLine, gives
    // up the mouse. Pen drawing goes on when the pointer returns.
    if (!pencilMode)
        return;
    startRubberLine(false, QPoint(0, 0));
    dropVanishedRegion();
    if (!finished && region) {
        region->closed = false;
        region->nodesChanged = true;
        region->update();
        finished = true;
    }
}

void NvCvManipRegion::keyReleaseEvent(QKeyEvent* event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        event->accept();
        return;
    }
    NvCvObject* current = editor ? editor->getCurrentObject() : nullptr;
    if (event->key() != Qt::Key_Delete || !current || current->rtti() != typeId)
        return;
    auto* item = static_cast<NvCvRegion*>(current);
    const qsizetype selected = item->getSelectedNodes().size();
    // With no node or all nodes selected the whole region is removed. With two of five selected
    // only those go, and the remaining three are stored as a changed outline.
    if (selected == 0 || selected == item->nodeCount()) {
        // Forgotten before the removal, so that region does not point to a removed object.
        if (item == region)
            region = nullptr;
        removeCvObject(item);
    } else {
        item->removeSelectedNodes();
        slotCanvasObjectChanged(item);
    }
    event->accept();
}

// Writing

void NvCvManipRegion::pinNeighbours(int index, const NvKernelObjectData* data, qint64 frame, qsizetype newPointCount)
{
    // Outlines with different node counts have no matching points to interpolate between. The
    // neighbouring frames therefore get keyframes with the outline they have now: a change at
    // frame 10 pins 9 and 11. Both are read before the first command is pushed, so neither
    // contains a change made here. The caller excludes frame 0, which has no frame before it.
    NvParamKeyframeVector before = data->getKeyframesAt(frame - 1);
    before.setFrameNumber(frame - 1);
    before[PARAM_STATES].setKeyframe(frame - 1, SvToBa(BaToSv(storedAt(before, PARAM_STATES).toByteArray())));
    // The last frame has no follower: with 100 frames, frame 99 fails this test and only frame 98
    // is pinned.
    if (frame + 1 < kernelData->mediaInfo.frameCount) {
        NvParamKeyframeVector after = data->getKeyframesAt(frame + 1);
        // The next frame keeps its own outline when it already has the new node count.
        if (storedAt(after, PARAM_POINTS).value<QPolygon>().size() != newPointCount) {
            after.setFrameNumber(frame + 1);
            after[PARAM_STATES].setKeyframe(frame + 1,
                                            SvToBa(BaToSv(storedAt(after, PARAM_STATES).toByteArray())));
            pushOwn(new CmdChangeObject(typeId, index, after, false));
        }
    }
    pushOwn(new CmdChangeObject(typeId, index, before, false));
}

void NvCvManipRegion::slotCanvasObjectChanged(NvCvObject* item)
{
    if (!item || item->rtti() != typeId)
        return;
    int index = -1;
    NvKernelObjectData* data = nullptr;
    const NvKernelObjectDataDescr* descr = descriptor();
    // An item without an index or stored data cannot be written. startNewRegion pushes its create
    // command first for this reason.
    if (!descr || !lookUp(item, index, data) || index < 0)
        return;
    auto* outline = static_cast<NvCvRegion*>(item);
    // A region without nodes has no outline to store.
    if (outline->nodeCount() == 0)
        return;
    NvParamKeyframeVector vector = descr->createKeyframeVector();
    const QPolygon points = outline->points;
    const qint64 frame = qint64(kernelData->currentFrame);
    // The stored state at the current frame is what the canvas outline is compared with.
    const NvParamKeyframeVector stored = data->getKeyframesAt(frame);
    const QPolygon storedPoints = storedAt(stored, PARAM_POINTS).value<QPolygon>();
    const QPoint storedPos = storedAt(stored, PARAM_POS).toPoint();
    const QPoint offset = viewOffset();

    QPoint centre;
    bool moved = true;
    bool reshaped = true;
    // Fewer than four points means a single node of three, whose anchor serves as the centre. The
    // check for zero nodes above makes reading point 1 possible.
    if (points.size() < 4) {
        centre = points.at(1);
    } else {
        // The centre is taken over all the points of the polygon, handles included, not only the
        // anchors.
        NvCVSequence sequence(int(points.size()), 8);
        for (int i = 0; i < int(points.size()); ++i)
            sequence.putPoint(i, points.at(i).x(), points.at(i).y());
        centre = sequence.calculateCoG();
        const QPoint d = centre - storedPos;
        moved = !d.isNull();
        if (storedPoints.size() == points.size()) {
            reshaped = false;
            for (qsizetype t = 1; t < points.size() && !reshaped; ++t)
                reshaped = points.at(t) - centre - storedPoints.at(t) != d;
        } else if (data->animated && frame != 0) {
            // Here the node count differs from the stored one on a frame after the first, so the
            // neighbours must be pinned before the new outline is pushed.
            pinNeighbours(index, data, frame, points.size());
        }
    }
    bool ok = true;
    // The canvas centre is moved into image coordinates: (30, 20) with a view offset of (100, 0)
    // is stored as (130, 20). setItemGeometry subtracts the offset again.
    if (moved)
        ok = descr->setValue(vector, "pos", centre + offset);
    // Points are stored relative to the centre: (35, 20) with a centre of (30, 20) becomes (5, 0).
    if (reshaped)
        ok = descr->setValue(vector, "pts", points.translated(-centre));
    // The name of the displayed value is carried over from the stored state, so editing the
    // outline does not change what the label shows.
    const QString valueName = storedAt(stored, 2).toString();
    if (ok) {
        const bool filled = descr->setValue(vector, "nst", SvToBa(outline->nodeStates)) &&
                            descr->setValue(vector, "cl", outline->closed) &&
                            descr->setValue(vector, "col", item->getColor()) &&
                            descr->setValue(vector, "dispv", valueName);
        Q_UNUSED(filled);
    }
    // Only an animated object gets the change at the current frame; otherwise the vector keeps the
    // frame number it was created with.
    if (data->animated)
        vector.setFrameNumber(frame);
    pushOwn(new CmdChangeObject(typeId, index, vector, false));
    updateDisplayValue(item, valueName, true, true);
}

// Mirroring

NvCvObject* NvCvManipRegion::createItem(int index)
{
    // The item is not entered in objects here; the callers do that. Without a view it is created
    // without a canvas.
    return new NvCvRegion(this, editor ? editor->getCanvas() : nullptr, QString::number(index), editor);
}

void NvCvManipRegion::setItemGeometry(NvCvObject* item, const NvParamKeyframeVector& values, const QPoint& offset)
{
    auto* outline = static_cast<NvCvRegion*>(item);
    // The reverse of storing: the position goes back to view coordinates, while the points stay
    // relative to it.
    outline->setPoints(storedAt(values, PARAM_POS).toPoint() - offset, storedAt(values, PARAM_POINTS).value<QPolygon>(),
                       BaToSv(storedAt(values, PARAM_STATES).toByteArray()));
    outline->closed = storedAt(values, PARAM_CLOSED).toBool();
    outline->nodesChanged = true;
    outline->update();
}

bool NvCvManipRegion::fillGeometry(const NvCvObject* item, NvParamKeyframeVector& vector, const QPoint& offset)
{
    // Regions store their outline through slotCanvasObjectChanged, relative to its centre.
    const auto* outline = static_cast<const NvCvRegion*>(item);
    const NvKernelObjectDataDescr* descr = descriptor();
    // The points are left in view coordinates and the offset alone becomes the position, so
    // position plus point still gives the place in the image.
    return descr && descr->setValue(vector, "pts", outline->points) &&
           descr->setValue(vector, "nst", SvToBa(outline->nodeStates)) &&
           descr->setValue(vector, "cl", outline->closed) && descr->setValue(vector, "pos", offset);
}

void NvCvManipRegion::dragItem(NvCvObject*, const QPoint&, const QPoint&, Qt::KeyboardModifiers)
{
    // Regions are drawn node by node by the tool's own mouse handling.
}

void NvCvManipRegion::slotObjectCreatedInKernel(int aType, int aIdx, const NvKernelObjectData* aData)
{
    // An index already in objects is skipped. That covers regions drawn here or made from a
    // contour, which are entered before their command is pushed.
    if (busy || aType != typeId || !aData || objects.contains(aIdx))
        return;
    NvCvObject* item = createItem(aIdx);
    const NvParamKeyframeVector values = aData->getKeyframesAt(qint64(kernelData->currentFrame));
    setItemGeometry(item, values, viewOffset());
    item->setColor(storedAt(values, 1).value<QColor>());
    makeItemCurrent(item);
    QString unit;
    item->setStep(calibrationScale(unit), unit);
    applyWorldMatrix(item);
    // An object whose removal is undone comes back as it was, hidden ones hidden.
    item->setVisible(storedAt(values, 0).toBool());
    objects.insert(aIdx, item);
    repaintCanvas();
}

void NvCvManipRegion::slotObjectChangedInKernel(int aType, int aIdx, const NvKernelObjectData* aData)
{
    if (busy || aType != typeId || !aData || !objects.contains(aIdx))
        return;
    NvCvPatternManipulator::slotObjectChangedInKernel(aType, aIdx, aData);
    // The line starts at the old end node, which may have moved or gone with the change, so it is
    // removed.
    if (pencilMode)
        startRubberLine(false, QPoint(0, 0));
}

// Contours

QPolygon NvCvManipRegion::contourOutline(const NvCVSequence& contour, QPoint& centre)
{
    // The contour's centre of gravity is relative to its origin. An origin of (10, 20) and a
    // centre of gravity of (5, 5) give a centre of (15, 25), and the contour point (10, 20)
    // becomes (-5, -5). The centre is set even when the contour holds no points and the outline
    // stays empty.
    const QPoint origin(contour.originX, contour.originY);
    centre = origin + contour.cog;
    QPolygon outline;
    if (!contour.holdsPoints())
        return outline;
    const QList<QPoint> points = contour.getPointArray(true);
    outline.reserve(3 * points.size());
    for (const QPoint& point : points) {
        const QPoint relative = point - centre;
        // Both handles lie on the anchor, which makes the edges between nodes straight. Four
        // contour points give twelve polygon points and so four nodes.
        outline << relative << relative << relative;
    }
    return outline;
}

void NvCvManipRegion::fillContourVector(NvParamKeyframeVector& vector, const QPolygon& outline, int nodes,
                                        const QPoint& pos) const
{
    // nodes has to be a third of the outline's size, so that there is one state per node, and pos
    // must already be in image coordinates.
    const NvKernelObjectDataDescr* descr = descriptor();
    const bool filled = descr && descr->setValue(vector, "pts", outline) &&
                        descr->setValue(vector, "nst", SvToBa(QList<NvNodeState>(nodes))) &&
                        descr->setValue(vector, "cl", true) && descr->setValue(vector, "dispv", theLastUsedValueName) &&
                        descr->setValue(vector, "col", NvAppSettings::theGridColor) &&
                        descr->setValue(vector, "vis", true) && descr->setValue(vector, "pos", pos);
    Q_UNUSED(filled);
}

NvParamKeyframeVector NvCvManipRegion::createKeyframesFromContour(NvCvObject*, const NvCVSequence& contour,
                                                                  qint64 frame)
{
    const NvKernelObjectDataDescr* descr = descriptor();
    if (!descr)
        return NvParamKeyframeVector();
    NvParamKeyframeVector vector = descr->createKeyframeVector();
    QPoint centre;
    const QPolygon outline = contourOutline(contour, centre);
    // Only outline, node states and position are filled in. The closed flag, colour and visibility
    // are not touched, and nothing is pushed or drawn; the vector is merely returned for the given
    // frame.
    const bool filled = descr->setValue(vector, "pts", outline) &&
                        descr->setValue(vector, "nst", SvToBa(QList<NvNodeState>(outline.size() / 3))) &&
                        descr->setValue(vector, "pos", centre + viewOffset());
    Q_UNUSED(filled);
    vector.setFrameNumber(frame);
    return vector;
}

int NvCvManipRegion::createObjectFromContour(const NvCVSequence& contour, QString)
{
    const NvKernelObjectDataDescr* descr = descriptor();
    const int index = nextIndex();
    // Tested before the item is created, so -1 means that neither canvas nor kernel has changed.
    if (!descr || !undoStack)
        return -1;
    QPoint centre;
    const QPolygon outline = contourOutline(contour, centre);
    const int nodes = int(outline.size() / 3);
    auto* item = static_cast<NvCvRegion*>(createItem(index));
    // The canvas item takes the centre in view coordinates, while the stored vector further down
    // gets it with the view offset added.
    item->setPoints(centre, outline, QList<NvNodeState>(nodes));
    item->closed = true;
    item->nodesChanged = true;
    item->setColor(NvAppSettings::theGridColor);
    makeItemCurrent(item);
    QString unit;
    item->setStep(calibrationScale(unit), unit);
    applyWorldMatrix(item);
    item->show();
    objects.insert(index, item);
    repaintCanvas();

    NvParamKeyframeVector vector = descr->createKeyframeVector();
    fillContourVector(vector, outline, nodes, centre + viewOffset());
    pushOwn(new CmdCreateObject(typeId, index, new NvKernelObjectData(vector, descr->getKeyframeTypes(), 0)));
    updateDisplayValue(item, theLastUsedValueName, true, true);
    return index;
}

void NvCvManipRegion::modifyObjectFromContour(const NvCVSequence& contour, int index)
{
    // An unknown index gives null, which the cast keeps and the test below catches.
    auto* item = static_cast<NvCvRegion*>(objects.value(index, nullptr));
    const NvKernelObjectDataDescr* descr = descriptor();
    const NvKernelObjectData* data = kernelData->getObject(typeId, index);
    if (!item || !descr || !data)
        return;
    QPoint centre;
    const QPolygon outline = contourOutline(contour, centre);
    const int nodes = int(outline.size() / 3);
    item->setPoints(centre, outline, QList<NvNodeState>(nodes));
    item->closed = true;
    item->nodesChanged = true;
    item->update();
    repaintCanvas();
    NvParamKeyframeVector vector = descr->createKeyframeVector();
    fillContourVector(vector, outline, nodes, centre + viewOffset());
    // An animated object takes the new outline at the current frame only; for any other the frame
    // number is -1.
    vector.setFrameNumber(data->animated ? qint64(kernelData->currentFrame) : -1);
    pushOwn(new CmdChangeObject(typeId, index, vector, false));
    updateDisplayValue(item, theLastUsedValueName, true, true);
}

// Values

QVariant NvCvManipRegion::getValue(const QString& name, const NvCvObject* object, QString& unit)
{
    return NvCvManipulator::getValue(name, object, unit);
}

QVariant NvCvManipRegion::measureItem(int, const NvCvObject*, double, QString&)
{
    // Regions are measured on stored data only.
    return QVariant();
}

QStringList NvCvManipRegion::getAnimatedValueNames()
{
    // Entries 2 to 5 correspond to the Value entries 0 to 3, which is why getAnimation subtracts
    // 2. Inserting a name before "Width" would break that.
    return {tr("Position"), tr("Way dist."), tr("Width"), tr("Height"), tr("Length/Perim."), tr("Area")};
}

namespace {
// The means of the HLS channels (lightness 1, saturation 2) under the outline, in percent; zeros
// when there is no image, no pixel inside or the image cannot be read. Grey images give their
// grey level in both.
cv::Scalar averagesUnderOutline(const SampledOutline& outline)
{
    NvImage* image = NvTZKernelData::getInstance()->image;
    if (!outline.closed || !image || !image->data || outline.polygon.size() < 3)
        return cv::Scalar::all(0);
    // Clipped to the image because a matrix section reaching beyond the border makes OpenCV throw.
    // A region that lies wholly outside gives zeros.
    const QRect box = outline.box.intersected(QRect(0, 0, image->width, image->height));
    if (box.isEmpty())
        return cv::Scalar::all(0);
    try {
        const cv::Mat part = image->cvMat()(cv::Rect(box.x(), box.y(), box.width(), box.height()));
        std::vector<cv::Point> points;
        points.reserve(size_t(outline.polygon.size()));
        // Relative to the clipped box, so points left of or above the image get negative
        // coordinates; fillPoly cuts them off at the mask's border.
        for (const QPoint& point : outline.polygon)
            points.emplace_back(point.x() - box.x(), point.y() - box.y());
        cv::Mat mask = cv::Mat::zeros(part.rows, part.cols, CV_8UC1);
        cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{points}, cv::Scalar(255));
        if (cv::countNonZero(mask) == 0)
            return cv::Scalar::all(0);
        if (part.channels() < 3) {
            // Dividing by 2.55 turns the 8-bit range into percent: 255 gives 100 and 51 gives 20.
            const double grey = cv::mean(part, mask)[0] / 2.55;
            return cv::Scalar(0, grey, grey);
        }
        cv::Mat rgb = part;
        if (part.channels() == 4)
            cv::cvtColor(part, rgb, cv::COLOR_RGBA2RGB);
        cv::Mat hls;
        cv::cvtColor(rgb, hls, cv::COLOR_RGB2HLS);
        // Channel 0 is the hue, for which this division gives no percentage; the callers read only
        // channels 1 and 2.
        return cv::mean(hls, mask) / 2.55;
    } catch (const cv::Exception&) {
        return cv::Scalar::all(0);
    }
}

double geometryValue(int which, const SampledOutline& outline, double scale)
{
    // A scale of 0 stands for no calibration and leaves the values in pixels. With a scale of 4, a
    // width of 200 pixels gives 50 and an area of 1600 gives 100, as areas are divided by the
    // square.
    const double length = scale != 0.0 ? scale : 1.0;
    switch (which) {
    case VALUE_WIDTH:
        // QRect counts both border pixels, so an outline reaching from x 10 to x 20 is 11 wide.
        // Open outlines have no width, height or area and give 0.
        return outline.closed ? outline.box.width() / length : 0.0;
    case VALUE_HEIGHT:
        return outline.closed ? outline.box.height() / length : 0.0;
    case VALUE_LENGTH: {
        NvCVSequence contour = outline.contour();
        // The closed flag is passed on so that an open outline is measured as a path and a closed
        // one as a perimeter.
        return contour.calculatePerimeter(outline.closed) / length;
    }
    case VALUE_AREA: {
        if (!outline.closed)
            return 0.0;
        NvCVSequence contour = outline.contour();
        return contour.calculateArea() / (length * length);
    }
    default:
        return 0.0;
    }
}
} // namespace

QVariant NvCvManipRegion::measureData(int which, const NvParamKeyframeVector& values, double scale, QString& unit)
{
    const SampledOutline outline(values);
    switch (which) {
    case VALUE_AREA:
        // unit comes in as the calibration unit. It is turned into an area unit here and replaced
        // by percent for the averages; lengths keep it as it is.
        unit = areaUnit(unit);
        return geometryValue(which, outline, scale);
    case VALUE_LIGHTNESS:
    case VALUE_SATURATION:
        unit = QStringLiteral("%");
        return averagesUnderOutline(outline)[which == VALUE_LIGHTNESS ? 1 : 2];
    default:
        return geometryValue(which, outline, scale);
    }
}

QList<QVariant> NvCvManipRegion::getValues(const QStringList& names, const NvKernelObjectData* data,
                                           QStringList& units)
{
    units.clear();
    // Even without a usable request one invalid value with one empty unit is returned, so both
    // lists have the same length and callers can read the first entry.
    if (names.isEmpty() || (names.size() == 1 && names.first().isEmpty()) || !data) {
        units.append(QString());
        return {QVariant()};
    }
    QString calibrationUnit;
    const double scale = calibrationScale(calibrationUnit);
    const NvParamKeyframeVector values = data->getKeyframesAt(qint64(kernelData->currentFrame));
    const SampledOutline outline(values);
    // Both averages come from one conversion of the region's box.
    std::optional<cv::Scalar> averages;
    QList<QVariant> result;
    for (const QString& name : names) {
        QString unit = calibrationUnit;
        // A name that is not in the list gives -1; its value stays invalid and its unit is left
        // empty, but it keeps its place in the result.
        const int which = int(animatedValueNames.indexOf(name));
        QVariant value;
        if (which == VALUE_LIGHTNESS || which == VALUE_SATURATION) {
            // Computed at the first average asked for and reused for the second. When neither is
            // requested, the image is not touched.
            if (!averages)
                averages = averagesUnderOutline(outline);
            value = (*averages)[which == VALUE_LIGHTNESS ? 1 : 2];
            unit = QStringLiteral("%");
        } else if (which >= 0) {
            value = measureData(which, values, scale, unit);
        }
        result.append(value);
        units.append(value.isValid() ? unit : QString());
    }
    return result;
}

QList<NvParamKeyframe> NvCvManipRegion::getAnimation(const QString& name, int index, QString& unit)
{
    unit.clear();
    const NvKernelObjectData* data = kernelData->getObject(typeId, index);
    const int which = int(getAnimatedValueNames().indexOf(name));
    if (!data || which < 0)
        return {};
    const QList<qint64> frames = data->getKeyframedFrames();
    if (frames.isEmpty())
        return {};
    const double scale = calibrationScale(unit);
    const double length = scale != 0.0 ? scale : 1.0;
    // Entry 5 is "Area", the only one of these values not measured as a length.
    if (which == 5)
        unit = areaUnit(unit);
    const QPoint start = storedAt(data->getKeyframesAt(frames.first()), PARAM_POS).toPoint();
    QPoint previous = start;
    double way = 0.0;
    QList<NvParamKeyframe> curve;
    for (qint64 frame : frames) {
        const NvParamKeyframeVector values = data->getKeyframesAt(frame);
        const QPoint pos = storedAt(values, PARAM_POS).toPoint();
        double value = 0.0;
        if (which == 0) {
            // The straight distance from the first keyframe, whereas the next branch adds up the
            // path. For the positions (0, 0), (3, 4) and (0, 0) without calibration, this one
            // gives 0, 5, 0 and the path 0, 5, 10.
            value = std::hypot(double(pos.x() - start.x()), double(pos.y() - start.y())) / length;
        } else if (which == 1) {
            // The sum is kept in pixels and scaled only for output, so calibration enters once.
            way += std::hypot(double(pos.x() - previous.x()), double(pos.y() - previous.y()));
            previous = pos;
            value = way / length;
        } else {
            // Sampled anew for each keyframed frame, since the outline may differ there. Frames
            // between keyframes get no entry in the curve.
            value = geometryValue(which - 2, SampledOutline(values), scale);
        }
        curve.append(NvParamKeyframe(frame, value));
    }
    return curve;
}
