/*
 * Lets the user draw masks as outlines of nodes and keeps three forms of them in step: the
 * keyframes in the kernel's store, the outline items in objects, and the painted canvas mask.
 * Edits on the canvas change the outline first and then go through slotCanvasObjectChanged into an
 * undo command. Changes in the store come back as kernel signals and reach the outline through
 * placeOutline; those slots do nothing while busy is set. After either, refresh renews the
 * processed preview and the canvas mask. Stored positions count from the full image's corner,
 * outline coordinates from the region of interest, and regionOrigin converts between them.
 */
#include "NvCvManipMask.h"

#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPixmap>
#include <QSet>
#include <QToolButton>
#include <QUndoStack>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

#include "NvAppError.h"
#include "NvAppSettings.h"
#include "NvCVSequence.h"
#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvCvMask.h"
#include "NvImage.h"
#include "NvImageFilterPipe.h"
#include "NvKernelObjectDataDescr.h"
#include "NvPixelCoreCv.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace {
// Both the type id registered with the kernel and the rtti value that a canvas object must show
// before it is cast to NvCvMask.
const int TYPE_MASK = 1201;
const double kDegreesPerRadian = 57.29577951308232;

// A value of another type gives an empty polygon instead of a conversion, so a missing or odd
// "pts" entry ends up as an outline without points.
QPolygon polygonValue(const QVariant& value)
{
    return value.typeId() == QMetaType::QPolygon ? value.value<QPolygon>() : QPolygon();
}
} // namespace

NvCvManipMask::NvCvManipMask(QToolBar* toolBar, QObject* parent) : NvCvManipulator(toolBar, parent)
{
    initMembers();
    initManipulator(toolBar);
}

// Sets the members, typeId included, but registers no type or descriptor with the kernel, connects
// no signals and sets up no button; the constructor with the tool bar does that through
// initManipulator.
NvCvManipMask::NvCvManipMask(QObject* parent) : NvCvManipulator(parent)
{
    initMembers();
}

void NvCvManipMask::initMembers()
{
    theCursor = QCursor(QPixmap(QStringLiteral(":/MaskCursor.png")), 11, 8);
    theCurrentMask = nullptr;
    // Together with the null theCurrentMask this makes mousePressEvent return without drawing. The
    // first toggle of the tool button sets the flag, and from then on a press can start a mask.
    theDrawingDone = false;
    theAppendAtEnd = true;
    theRubberLine = nullptr;
    theRubberLineInScene = false;
    theMaskColor = NvAppSettings::theGridColor;
    theMaskItem = nullptr;
    typeId = TYPE_MASK;
}

// Both graphics items may belong to a scene, which deletes its items when it goes. The mask item
// is therefore deleted here only while its scene still exists, and deleteRubberLine makes the same
// distinction for the rubber line.
NvCvManipMask::~NvCvManipMask()
{
    deleteRubberLine();
    if (theMaskScene)
        delete theMaskItem;
}

void NvCvManipMask::initManipulator(QToolBar*)
{
    valid = kernelData->registerObjectType(this, TYPE_MASK);
    if (!valid)
        return;
    // The numbers are the positions of the values in a keyframe vector. The rest of the code reads
    // values by key, but setColorCvObject asks for the colour by its number 1, so a new order here
    // needs a change there as well. Points and position are declared as interpolated between
    // keyframes, node states as changing in steps.
    auto* descriptor = new NvKernelObjectDataDescr(TYPE_MASK, 7);
    descriptor->addParamDescr(0, QStringLiteral("vis"), QMetaType::Bool, ParamDescr::KF_CONSTANT);
    descriptor->addParamDescr(1, QStringLiteral("col"), QMetaType::QColor, ParamDescr::KF_CONSTANT);
    descriptor->addParamDescr(2, QStringLiteral("dispv"), QMetaType::QString, ParamDescr::KF_CONSTANT);
    descriptor->addParamDescr(3, QStringLiteral("cl"), QMetaType::Bool, ParamDescr::KF_CONSTANT);
    descriptor->addParamDescr(4, QStringLiteral("pts"), QMetaType::QPolygon, ParamDescr::KF_INTERPOLATED);
    descriptor->addParamDescr(5, QStringLiteral("nst"), QMetaType::QByteArray, ParamDescr::KF_STEP);
    descriptor->addParamDescr(6, QStringLiteral("pos"), QMetaType::QPoint, ParamDescr::KF_INTERPOLATED);
    valid = kernelData->registerDataDescriptor(descriptor, TYPE_MASK);
    if (!valid)
        return;

    // Reached only when both registrations succeeded. Otherwise no signal is connected, and the
    // button is left without its icon and tips.
    if (button)
        connect(button.data(), &QToolButton::toggled, this, &NvCvManipMask::slotToolButtonToggled);
    connect(signalCenter, &NvTZSignalCenter::signalCalibrationChanged, this,
            &NvCvManipulator::slotCalibrationChangedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalCalibrationCurrent, this,
            &NvCvManipulator::slotCalibrationChangedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectShow, this, &NvCvManipulator::slotObjectShowInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectCreated, this, &NvCvManipMask::slotObjectCreatedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectRemoved, this, &NvCvManipMask::slotObjectRemovedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectChanged, this, &NvCvManipMask::slotObjectChangedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectColorChanged, this,
            &NvCvManipMask::slotObjectColorChangedInKernel);
    // Both frame signals lead to the same slot, so the outlines are placed anew for the frame that
    // either of them names.
    connect(signalCenter, &NvTZSignalCenter::signalFrameReadyPlayout, this, &NvCvManipMask::slotFrameReadyStopInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalFrameReadyStop, this, &NvCvManipMask::slotFrameReadyStopInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalPreviewSettingsChanged, this,
            &NvCvManipMask::slotPreviewSettingsChangedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalCurrentResChangedByCamera, this,
            &NvCvManipMask::slotCurrentResChangedByCameraInKernel);

    theIcon.addFile(QStringLiteral(":/Mask.svg"), QSize(), QIcon::Normal, QIcon::Off);
    theIcon.addFile(QStringLiteral(":/Mask_d.svg"), QSize(), QIcon::Disabled, QIcon::Off);
    if (button) {
        button->setIcon(theIcon);
        button->setToolTip(tr("Mask tool"));
        button->setWhatsThis(tr("Pen tool for creating masks on the image view"));
    }
    theAutoCreationIcon.addFile(QStringLiteral(":/Mask auto.svg"), QSize(), QIcon::Normal, QIcon::Off);
}

void NvCvManipMask::setCvEditor(NvCvEditor* view)
{
    NvCvManipulator::setCvEditor(view);
    // With Qt::UniqueConnection, setting the same editor again adds no second connection. A second
    // one would run slotCanvasObjectChanged twice for one edit and push two undo commands.
    if (editor)
        connect(editor.data(), &NvCvEditor::signalCanvasObjectChanged, this, &NvCvManipMask::slotCanvasObjectChanged,
                Qt::UniqueConnection);
}

// Runs when the button goes on and when it goes off. A drawing in progress is dropped as it
// stands, neither closed nor stored here, and the next press starts from the editor's current
// object or with a new mask.
void NvCvManipMask::slotToolButtonToggled(bool)
{
    theDrawingDone = true;
    theCurrentMask = nullptr;
}

// Geometry helpers

QPoint NvCvManipMask::regionOrigin() const
{
    // Subtracted from a stored position to place an outline and added again to store one. With the
    // region at (100, 50), a mask stored at (300, 200) is placed at (200, 150).
    const NvImage* image = kernelData->image;
    return image ? QPoint(image->roi.x, image->roi.y) : QPoint(0, 0);
}

// Makes the item only. The caller has to insert it into objects under the same index, since that
// is where the kernel slots look for the outline of a stored mask.
NvCvMask* NvCvManipMask::createOutline(int index)
{
    return new NvCvMask(this, editor ? editor->getCanvas() : nullptr, QString::number(index), editor);
}

void NvCvManipMask::setCalibrationStep(NvCvMask* outline)
{
    QString name;
    const NvCalibData calibration = kernelData->getCurrentCalibData(name);
    const int width = kernelData->image ? kernelData->image->width : kernelData->getCurrentImageSize().width();
    // The length of one calibration unit in zoomed pixels: an image 1000 pixels wide, at zoom 2
    // and calibrated as 50 units wide, gives 1000 * 2 / 50 = 40. A frame width of 0.001 or less
    // counts as no calibration and gives a step of 0, which also avoids a division by zero.
    const double step = calibration.frameWidth > 0.001 ? width * kernelData->zoom / calibration.frameWidth : 0.0;
    outline->setStep(step, calibration.unit);
    if (editor)
        outline->adjustScale(editor->worldMatrix());
}

// Brings stored values onto the outline and pushes no command. Colour and visibility are not
// touched, so a caller that makes a new outline sets them itself.
void NvCvManipMask::placeOutline(NvCvMask* outline, int index, const NvParamKeyframeVector& values)
{
    const NvKernelObjectDataDescr* descriptor = kernelData->getDataDescriptor(typeId);
    if (!descriptor)
        return;
    const QList<NvNodeState> states = BaToSv(descriptor->getValue(values, QStringLiteral("nst")).toByteArray());
    const QPolygon points = polygonValue(descriptor->getValue(values, QStringLiteral("pts")));
    const QPoint pos = descriptor->getValue(values, QStringLiteral("pos")).toPoint();
    // Stored points are offsets from the stored position, so the position alone carries the
    // region's origin. If the outline refuses the points, that is logged and the closed state is
    // still taken over.
    if (!outline->setPoints(pos - regionOrigin(), points, states))
        NvAppError::logError(
            QStringLiteral("Mask ") + QString::number(index) +
            QStringLiteral(": the stored outline lies beyond the coordinate range and was not placed."));
    outline->closed = descriptor->getValue(values, QStringLiteral("cl")).toBool();
    outline->nodesChanged = true;
    outline->update();
}

// Returns the node that the next one will be joined to: the last when drawing goes on at the end,
// the first when it goes on at the start. Without a current mask the result is a default point, so
// callers test valid before they use it.
NvBezierPoint NvCvManipMask::anchorNode() const
{
    if (!theCurrentMask)
        return NvBezierPoint();
    return theCurrentMask->getNode(theAppendAtEnd ? theCurrentMask->nodeCount() - 1 : 0);
}

// Turns the pointer into an end that lies level with the anchor, straight above or below it, or on
// a diagonal. From the anchor (100, 100), the pointer (150, 110) is at about 11 degrees and gives
// (150, 100). The pointer (140, 130) is at about 37 degrees, so y follows the width and the end is
// (140, 140). The pointer (130, 140) is at about 53 degrees, so x follows the height, again giving
// (140, 140).
QPoint NvCvManipMask::snappedEnd(const QPoint& anchor, const QPoint& pointer)
{
    const int dx = pointer.x() - anchor.x(), dy = pointer.y() - anchor.y();
    // Without this, a pointer on the anchor would give 0 / 0 below and an angle that is not a
    // number.
    if (dx == 0 && dy == 0)
        return pointer;
    // The arcsine gives -90 to 90 degrees and tells up from down but not left from right. That is
    // why the diagonal for steep angles looks at the sign of dx, while the flat one needs only the
    // sign of the angle.
    const double angle = std::asin(dy / std::hypot(double(dx), double(dy))) * kDegreesPerRadian;
    QPoint end = pointer;
    if (angle > 72.0 || angle < -72.0)
        end.setX(anchor.x());
    else if (angle > -18.0 && angle < 18.0)
        end.setY(anchor.y());
    else if (std::fabs(angle) >= 45.0)
        end.setX(dx > 0 ? anchor.x() + std::abs(dy) : anchor.x() - std::abs(dy));
    else
        end.setY(angle > 0.0 ? anchor.y() + std::abs(dx) : anchor.y() - std::abs(dx));
    return end;
}

// Mouse and keys

void NvCvManipMask::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    thePressPos = event->position().toPoint();
    // Has to come before theRubberLine is read: if the scene is gone, the pointer refers to a line
    // that was deleted with it.
    forgetRubberLineOfDeletedScene();
    const bool hadRubberLine = theRubberLine != nullptr;
    // Kept now because startRubberLine(false) deletes the line, and a press with Shift still needs
    // the end that it showed.
    const QPoint rubberEnd = hadRubberLine ? theRubberLine->line().p2().toPoint() : QPoint(0, 0);
    startRubberLine(false, thePressPos);

    if (!theDrawingDone) {
        if (!theCurrentMask)
            return;
        const bool wasClosed = theCurrentMask->closed;
        // The right button adds no node. closeOutline marks the outline as changed, and the
        // release that follows this press stores it.
        if (event->button() == Qt::RightButton) {
            closeOutline();
            return;
        }
        QPoint point = thePressPos;
        if (event->modifiers() & Qt::ShiftModifier) {
            // Without a rubber line the snapped end is taken from the press itself.
            const NvBezierPoint anchor = anchorNode();
            // With a rubber line the node lands on the end the line last showed, so what the user
            // saw is what is laid down.
            point = hadRubberLine ? rubberEnd : (anchor.valid ? snappedEnd(anchor.at(1), thePressPos) : thePressPos);
        }
        theCurrentMask->nodesShown = false;
        theCurrentMask->drawMode = false;
        theCurrentMask->enterDrawMode(point, theAppendAtEnd);
        // enterDrawMode may itself close the outline. The drawing is then over, but theCurrentMask
        // stays set, because mouseReleaseEvent needs it to store the change.
        if (!wasClosed && theCurrentMask->closed)
            theDrawingDone = true;
        return;
    }

    NvCvObject* current = editor ? editor->getCurrentObject() : nullptr;
    // Only a mask that this manipulator lists can be continued or redrawn. For anything else the
    // press falls through to startNewMask.
    if (current && current->rtti() == TYPE_MASK && getObjectIdx(current) >= 0) {
        theCurrentMask = static_cast<NvCvMask*>(current);
        const int node = theCurrentMask->pointOnNode(thePressPos);
        const int last = theCurrentMask->nodeCount() - 1;
        // A press on an end node takes up the drawing again at that end. In an outline of 5 nodes,
        // node 4 continues at the end and node 0 at the start, while a press on node 2 goes on to
        // startNewMask. Nothing is stored yet, as no node has been added.
        if (!(event->modifiers() & Qt::AltModifier) && node >= 0 && (node == 0 || node == last)) {
            theCurrentMask->setNodeSelected(node, true);
            theCurrentMask->nodesShown = false;
            theCurrentMask->drawMode = false;
            theDrawingDone = false;
            theAppendAtEnd = node != 0;
            return;
        }
        // Alt redraws the current mask from nothing: the old nodes go, the press becomes the first
        // new node, and the result is stored at once under the same index.
        if (event->modifiers() & Qt::AltModifier) {
            theCurrentMask->setPoints(QPoint(0, 0), QPolygon(), QList<NvNodeState>());
            theCurrentMask->closed = false;
            theCurrentMask->nodesChanged = true;
            theCurrentMask->enterDrawMode(thePressPos, true);
            slotCanvasObjectChanged(theCurrentMask);
            // Stored already: the release must not add a second, empty step.
            theCurrentMask->nodesChanged = false;
            theDrawingDone = false;
            theAppendAtEnd = true;
            return;
        }
    }
    startNewMask();
}

void NvCvManipMask::startNewMask()
{
    const NvKernelObjectDataDescr* descriptor = kernelData->getDataDescriptor(typeId);
    if (!editor || !descriptor)
        return;
    theAppendAtEnd = true;
    // One past the highest index in use, so masks 1 and 4 are followed by 5 and gaps are not
    // filled. The map is ordered by key, and lastKey may not be called on an empty map.
    const int index = objects.isEmpty() ? 1 : objects.lastKey() + 1;
    NvCvMask* outline = createOutline(index);
    theCurrentMask = outline;
    outline->setColor(theMaskColor);
    outline->nodesShown = false;
    outline->drawMode = false;
    outline->setZValue(-100);
    setCalibrationStep(outline);

    if (NvCvObject* previous = editor->getCurrentObject())
        previous->setActive(false);
    editor->setCurrentTrack(outline, false);
    outline->setActive(true);
    outline->show();
    // Listed before the create command is pushed: slotObjectCreatedInKernel leaves an index alone
    // that it finds in objects, so the mask does not get a second outline.
    objects.insert(index, outline);
    theDrawingDone = false;

    NvParamKeyframeVector values = descriptor->createKeyframeVector();
    // Stands in for one node, whose three points all lie at (0, 0). The real first node is written
    // by the change command that follows in the same macro.
    const QList<QPair<QString, QVariant>> initial = {{QStringLiteral("pts"), QVariant::fromValue(QPolygon(3))},
                                                     {QStringLiteral("nst"), SvToBa(outline->nodeStates)},
                                                     {QStringLiteral("cl"), outline->closed},
                                                     {QStringLiteral("dispv"), theLastUsedValueName},
                                                     {QStringLiteral("col"), theMaskColor},
                                                     {QStringLiteral("vis"), true},
                                                     {QStringLiteral("pos"), QPoint(0, 0)}};
    // A refused value ends the loop, and the values after it keep what createKeyframeVector gave
    // them.
    for (const auto& [key, value] : initial) {
        if (!descriptor->setValue(values, key, value))
            break;
    }
    auto* data = new NvKernelObjectData(values, descriptor->getKeyframeTypes(), 0);

    // The macro joins the create command and the change command with the first node, so a single
    // undo removes the new mask.
    if (undoStack)
        undoStack->beginMacro(tr("Create object"));
    pushOwn(new CmdCreateObject(typeId, index, data));
    // Comes after the create command because slotCanvasObjectChanged looks the mask up in the
    // store and returns if it is not there.
    outline->enterDrawMode(thePressPos, true);
    slotCanvasObjectChanged(outline);
    // The first node is stored by now. With the flag left on, the release would store it again,
    // outside the macro and as an undo step of its own.
    outline->nodesChanged = false;
    if (undoStack)
        undoStack->endMacro();
    updateMasksAnimated();
}

void NvCvManipMask::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!theCurrentMask)
        return;
    const QPoint pos = event->position().toPoint();
    const NvBezierPoint anchor = anchorNode();
    // Without a valid anchor the distance is 0, so the drag test below fails and no node is laid.
    const QPoint delta = anchor.valid ? pos - anchor.at(1) : QPoint(0, 0);
    // A drag lays a new node once the pointer is at least two node radii from the anchor; squares
    // are compared, which saves the root. For a radius of 5, a move by (6, 8) gives 36 + 64 = 100
    // = 4 * 25 and is just enough. The products are taken as double, so large distances cannot
    // overflow an int.
    const double radius = NvCvMask::kDefNodeRadius;
    const bool leftDragOnly = event->buttons() == Qt::LeftButton && event->modifiers() == Qt::NoModifier;

    // Only a drawing in progress lays nodes: the drag that follows a closing press must not.
    if (leftDragOnly && !theDrawingDone &&
        double(delta.x()) * delta.x() + double(delta.y()) * delta.y() >= 4.0 * radius * radius) {
        NvCvMask* outline = theCurrentMask;
        const bool wasClosed = outline->closed;
        outline->enterDrawMode(pos, theAppendAtEnd);
        // An outline closed by the drag is stored here and not on release: with theCurrentMask
        // cleared, mouseReleaseEvent ignores its event.
        if (!wasClosed && outline->closed) {
            outline->nodesShown = false;
            outline->drawMode = false;
            slotCanvasObjectChanged(outline);
            theDrawingDone = true;
            theCurrentMask = nullptr;
        }
        return;
    }
    // The line follows a move without buttons and modifiers, or one with Shift, which snaps its
    // end. During other moves it stays where it was.
    const bool plainMove = event->buttons() == Qt::NoButton && event->modifiers() == Qt::NoModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    forgetRubberLineOfDeletedScene();
    if (theRubberLine && anchor.valid && (plainMove || shift))
        setRubberLine(anchor.at(1), shift ? snappedEnd(anchor.at(1), pos) : pos);
}

void NvCvManipMask::mouseReleaseEvent(QMouseEvent* event)
{
    // An ignored event is passed on by Qt, so releases that belong to no mask are left to others.
    if (!theCurrentMask) {
        event->ignore();
        return;
    }
    NvCvMask* outline = theCurrentMask;
    QPoint pos = event->position().toPoint();
    outline->nodesShown = true;
    outline->drawMode = false;
    // While drawing goes on, a new rubber line starts at the release point. It has no length yet,
    // so setRubberLine keeps it out of the scene until the pointer moves.
    if (!theDrawingDone)
        startRubberLine(true, pos);
    // Read before the outline handles the release, so that storing depends on what the press and
    // the moves changed.
    const bool changed = outline->isNodesChanged();
    outline->mouseReleaseEvent(event, pos);
    if (changed)
        slotCanvasObjectChanged(outline);
    event->accept();
}

void NvCvManipMask::mouseLeaveEvent(QEvent*)
{
    startRubberLine(false, QPoint(0, 0));
    if (!theDrawingDone && theCurrentMask)
        closeOutline();
}

// Needs a current mask; both callers test for one. It pushes no command itself but leaves
// nodesChanged set, and theCurrentMask stays in place for the release.
void NvCvManipMask::closeOutline()
{
    theCurrentMask->closed = true;
    theCurrentMask->nodesChanged = true;
    theCurrentMask->update();
    theDrawingDone = true;
}

void NvCvManipMask::keyReleaseEvent(QKeyEvent* event)
{
    // Releases with Alt or Ctrl held are swallowed, so Ctrl+Delete or Alt+Delete removes nothing
    // here.
    if (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) {
        event->accept();
        return;
    }
    NvCvObject* current = editor ? editor->getCurrentObject() : nullptr;
    if (event->key() != Qt::Key_Delete || !current || current->rtti() != TYPE_MASK) {
        event->ignore();
        return;
    }
    auto* outline = static_cast<NvCvMask*>(current);
    const qsizetype selected = outline->getSelectedNodes().size();
    // Delete removes nodes only when some but not all are selected. Of 5 nodes, 2 selected ones
    // are taken out and the rest is stored; with 0 or 5 selected the whole mask goes, since no
    // outline would be left or no node was meant.
    if (selected > 0 && selected < outline->nodeCount()) {
        outline->removeSelectedNodes();
        slotCanvasObjectChanged(outline);
    } else {
        removeCvObject(outline);
    }
    event->accept();
}

// The rubber line

void NvCvManipMask::startRubberLine(bool on, const QPoint& point)
{
    if (!editor)
        return;
    // Switching the line off also gives back the mouse grab that switching it on takes, so the two
    // calls must stay paired. Without an editor neither happens.
    if (!on) {
        editor->setMouseGrabber(nullptr, false);
        deleteRubberLine();
        repaintCanvas();
        return;
    }
    editor->setMouseGrabber(this, true);
    deleteRubberLine();
    theRubberLine = new QGraphicsLineItem();
    // A pen of width 0 is cosmetic in Qt: the line stays one pixel wide whatever the zoom.
    theRubberLine->setPen(QPen(QBrush(theMaskColor), 0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    setRubberLine(point, point);
    theRubberLine->show();
}

// Needs an existing rubber line. The line is in the scene only while it has a length. addItem
// makes the scene its owner and removeItem hands it back, and theRubberScene and
// theRubberLineInScene record which of the two holds.
void NvCvManipMask::setRubberLine(const QPoint& from, const QPoint& to)
{
    QGraphicsScene* canvas = editor ? editor->getCanvas() : nullptr;
    theRubberLine->setLine(QLineF(from, to));
    const bool hasLength = from != to;
    if (hasLength && canvas && theRubberLine->scene() != canvas) {
        canvas->addItem(theRubberLine);
        theRubberScene = canvas;
        theRubberLineInScene = true;
    } else if (!hasLength && theRubberLine->scene()) {
        theRubberLine->scene()->removeItem(theRubberLine);
        theRubberScene = nullptr;
        theRubberLineInScene = false;
    }
}

void NvCvManipMask::forgetRubberLineOfDeletedScene()
{
    // A scene deletes the items on it: the line went with its scene.
    if (theRubberLineInScene && !theRubberScene) {
        theRubberLine = nullptr;
        theRubberLineInScene = false;
    }
}

void NvCvManipMask::deleteRubberLine()
{
    // Must run first: a line that went with its scene would otherwise be deleted a second time.
    // After it the pointer is null or points to a living line, and deleting null does nothing.
    forgetRubberLineOfDeletedScene();
    delete theRubberLine;
    theRubberLine = nullptr;
    theRubberScene = nullptr;
    theRubberLineInScene = false;
}

// Storing changes

void NvCvManipMask::slotCanvasObjectChanged(NvCvObject* object)
{
    if (!object || object->rtti() != TYPE_MASK)
        return;
    // This is where an edited outline becomes a change command for the current frame. A mask
    // without an index or without stored data is skipped, which is why a new mask has to be listed
    // and created first.
    const int index = getObjectIdx(object);
    NvKernelObjectData* data = index >= 0 ? kernelData->getObject(typeId, index) : nullptr;
    const NvKernelObjectDataDescr* descriptor = kernelData->getDataDescriptor(typeId);
    if (!data || !descriptor)
        return;
    auto* outline = static_cast<NvCvMask*>(object);
    const qint64 frame = qint64(kernelData->currentFrame);
    // The stored state at this frame is what the edited outline is compared with below, to find
    // out whether position and points need writing.
    const NvParamKeyframeVector stored = data->getKeyframesAt(frame);
    NvParamKeyframeVector vector = descriptor->createKeyframeVector();
    const QPoint origin = regionOrigin();

    const QPolygon shape = outline->points;
    const QPolygon storedPoints = polygonValue(descriptor->getValue(stored, QStringLiteral("pts")));
    const QPoint placed = descriptor->getValue(stored, QStringLiteral("pos")).toPoint() - origin;
    QPoint centre = placed;
    // These values hold for outlines of three points or fewer, where position and points are both
    // written. Only a larger outline is compared with what is stored.
    bool writePos = true;
    bool changed = true;
    if (shape.size() > 3) {
        NvCVSequence sequence(int(shape.size()), 8);
        for (int i = 0; i < shape.size(); ++i)
            sequence.putPoint(i, shape.at(i).x(), shape.at(i).y());
        // The centre of gravity becomes the position and the points are stored as offsets from it.
        // Moving a whole outline can thus change the position alone and leave the stored points as
        // they are.
        centre = sequence.calculateCoG();
        writePos = centre != placed;
        // Unchanged only when the stored points, placed at the new centre, give the outline back
        // exactly; anything less would store a shape that differs from the one shown.
        changed = storedPoints.size() != shape.size();
        for (qsizetype i = 0; i < shape.size() && !changed; ++i)
            changed = shape.at(i) - centre != storedPoints.at(i);
    } else if (shape.size() == 3) {
        // A single node has three points, and the middle one is the node itself, as in
        // anchor.at(1). It serves as the centre.
        centre = shape.at(1);
    }
    if (writePos)
        descriptor->setValue(vector, QStringLiteral("pos"), centre + origin);
    bool written = true;
    // With the centre at (50, 40) and the region's origin at (100, 0), the position is stored as
    // (150, 40), and an outline point at (60, 45) as the offset (10, 5).
    if (changed)
        written = descriptor->setValue(vector, QStringLiteral("pts"), QVariant::fromValue(shape.translated(-centre)));
    written = written && descriptor->setValue(vector, QStringLiteral("nst"), SvToBa(outline->nodeStates));
    written = written && descriptor->setValue(vector, QStringLiteral("cl"), outline->closed);
    written = written && descriptor->setValue(vector, QStringLiteral("col"), outline->getColor());
    // Carried over from the stored values, so that an edit of the shape keeps the display setting
    // of the mask.
    written = written && descriptor->setValue(vector, QStringLiteral("dispv"),
                                              descriptor->getValue(stored, QStringLiteral("dispv")));
    // Only an animated mask gets a frame number, which ties the change to the current frame.
    if (data->animated)
        vector.setFrameNumber(frame);
    pushOwn(new CmdChangeObject(typeId, index, vector, false));
    refresh();
}

void NvCvManipMask::removeCvObject(NvCvObject* object)
{
    if (!object || object->rtti() != TYPE_MASK)
        return;
    NvCvManipulator::removeCvObject(object);
    // The flag and the two images depend on which masks exist, so they are renewed once the base
    // class has dealt with the removal.
    updateMasksAnimated();
    refresh();
}

void NvCvManipMask::setColorCvObject(NvCvObject* object, QColor color)
{
    if (!object || object->rtti() != TYPE_MASK)
        return;
    // Masks share one colour: the loop below recolours the whole set, not just the given object,
    // and the macro makes that a single undo step.
    if (undoStack)
        undoStack->beginMacro(tr("Change mask color"));
    for (auto it = objects.constBegin(); it != objects.constEnd(); ++it) {
        NvKernelObjectData* data = kernelData->getObject(typeId, it.key());
        if (!data)
            continue;
        // Masks that already have the colour get no command, which keeps the undo step free of
        // changes without effect.
        if (storedValue(data, 1).value<QColor>().rgba() == color.rgba())
            continue;
        it.value()->setColor(color);
        // A QColor built from an rgb value is opaque, so transparency in the chosen colour does
        // not reach the store.
        pushOwn(new CmdChangeObjectColor(typeId, it.key(), QColor(color.rgb())));
    }
    if (undoStack)
        undoStack->endMacro();
    // theMaskColor also paints the canvas mask and is given to the next new mask, so it changes
    // along with the stored colours.
    if (theMaskColor != color) {
        theMaskColor = color;
        kernelData->invalidateCachedMask(color);
        refresh();
    }
}

// Mirroring the object store

void NvCvManipMask::slotObjectCreatedInKernel(int aType, int aIdx, const NvKernelObjectData* aData)
{
    // Makes outlines for masks that are in the store but not yet on the canvas; an index that is
    // already listed has one.
    if (busy || aType != typeId || !aData || objects.contains(aIdx))
        return;
    NvCvMask* outline = createOutline(aIdx);
    const NvKernelObjectDataDescr* descriptor = kernelData->getDataDescriptor(typeId);
    const NvParamKeyframeVector values = aData->getKeyframesAt(qint64(kernelData->currentFrame));
    placeOutline(outline, aIdx, values);
    const QVariant colour = descriptor ? descriptor->getValue(values, QStringLiteral("col")) : QVariant();
    outline->setColor(colour.typeId() == QMetaType::QColor ? colour.value<QColor>() : QColor());
    outline->setZValue(-100);
    if (editor) {
        if (NvCvObject* previous = editor->getCurrentObject())
            previous->setActive(false);
        editor->setCurrentTrack(outline, false);
    }
    outline->setActive(true);
    setCalibrationStep(outline);
    outline->show();
    objects.insert(aIdx, outline);
    updateMasksAnimated();
    refresh();
}

void NvCvManipMask::slotObjectChangedInKernel(int aType, int aIdx, const NvKernelObjectData* aData)
{
    if (busy || aType != typeId || !aData)
        return;
    auto* outline = static_cast<NvCvMask*>(objects.value(aIdx, nullptr));
    if (!outline)
        return;
    placeOutline(outline, aIdx, aData->getKeyframesAt(qint64(kernelData->currentFrame)));
    // The rubber line starts at a node that the new values may have moved or removed, so it is
    // taken away.
    startRubberLine(false, QPoint(0, 0));
    updateMasksAnimated();
    refresh();
}

void NvCvManipMask::slotObjectRemovedInKernel(int aType, int aIdx)
{
    if (busy || aType != typeId)
        return;
    NvCvObject* outline = getCvObject(aIdx);
    if (!outline)
        return;
    // The outline leaves objects and the editor before it is deleted, so neither is left with a
    // pointer to a deleted item.
    objects.remove(aIdx);
    if (editor && editor->getCurrentObject() == outline)
        editor->setCurrentTrack(nullptr, false);
    delete outline;
    updateMasksAnimated();
    refresh();
}

void NvCvManipMask::slotObjectColorChangedInKernel(int aType, int aIdx, const QColor& aColor)
{
    if (busy || aType != typeId)
        return;
    NvCvObject* outline = getCvObject(aIdx);
    if (!outline)
        return;
    outline->setColor(aColor);
    // When the same colour arrives for several masks in turn, only the first call renews the
    // images; the later ones find theMaskColor already set.
    if (theMaskColor != aColor) {
        theMaskColor = aColor;
        kernelData->invalidateCachedMask(aColor);
        refresh();
    }
}

void NvCvManipMask::slotFrameReadyStopInKernel(qint64 aFrame)
{
    if (busy)
        return;
    for (auto it = objects.constBegin(); it != objects.constEnd(); ++it) {
        // The keyframes are taken for the frame given by the signal, not for currentFrame as in
        // the other slots.
        const NvKernelObjectData* data = kernelData->getObject(typeId, it.key());
        if (data)
            placeOutline(static_cast<NvCvMask*>(it.value()), it.key(), data->getKeyframesAt(aFrame));
    }
    repaintCanvas();
}

void NvCvManipMask::outlineDestroyed(NvCvMask* outline)
{
    // Clears what still points to an outline that is going away. The index is below 0 if the
    // outline has already been taken out of objects, as slotObjectRemovedInKernel does.
    const int index = getObjectIdx(outline);
    if (index >= 0)
        objects.remove(index);
    if (outline != theCurrentMask)
        return;
    theCurrentMask = nullptr;
    // Ends the drawing too. Otherwise the next press would find a drawing in progress without a
    // mask and do nothing.
    theDrawingDone = true;
    forgetRubberLineOfDeletedScene();
    if (theRubberLine)
        startRubberLine(false, QPoint(0, 0));
}

void NvCvManipMask::updateMasksAnimated()
{
    // One animated mask is enough to set the kernel's flag. The result depends on the contents of
    // objects, so call this after masks are added, removed or changed.
    bool animated = false;
    for (NvCvObject* outline : std::as_const(objects))
        animated = animated || isObjectAnimated(outline);
    kernelData->masksAnimated = animated;
}

// Call it once the store holds the new values: the mask filter reads the stored outlines, while
// the canvas mask is painted from the outline items.
void NvCvManipMask::refresh()
{
    updateMaskOnPreview();
    createCanvasMask();
}

// The canvas mask and the processed preview

bool NvCvManipMask::previewShowsProcessed() const
{
    return kernelData->previewStyle == PREVIEW_ON || kernelData->previewStyle == PREVIEW_OVERLAY;
}

void NvCvManipMask::releaseMaskImage()
{
    // The image and the record of what is painted on it go together. An old record with a new
    // image would make paintMasks skip masks that are not there. The invalid colour differs from
    // any real background, so the next painting starts with a full clear.
    theMaskImage.reset();
    thePaintedMasks.clear();
    thePaintedBackground = QColor();
}

void NvCvManipMask::paintMasks()
{
    // The alpha values trade places on inversion: normally 0 outside and 128 - 0 = 128 inside the
    // masks, inverted 128 outside and 128 - 128 = 0 inside.
    const int outside = kernelData->invertMasks ? 128 : 0;
    const QColor background(theMaskColor.red(), theMaskColor.green(), theMaskColor.blue(), outside);
    // Blue comes first and alpha last, so a pure red background that is not inverted is the pixel
    // (0, 0, 255, 0).
    const cv::Scalar backgroundPixel(background.blue(), background.green(), background.red(), outside);
    const cv::Scalar maskPixel(background.blue(), background.green(), background.red(), 128 - outside);
    cv::Mat target = theMaskImage->cvMat();
    const QRect whole(0, 0, target.cols, target.rows);
    // A new colour or a switched inversion changes the pixels outside the masks as well, so
    // nothing painted before can be kept.
    const bool everywhere = background != thePaintedBackground;

    const QPoint origin = regionOrigin();
    QMap<int, PaintedMask> masks;
    QSet<int> changed;
    for (auto it = objects.constBegin(); it != objects.constEnd(); ++it) {
        const QPolygon& points = static_cast<NvCvMask*>(it.value())->points;
        if (points.isEmpty())
            continue;
        // The image covers the full frame, so the region's origin is added back to the outline's
        // points. A mask counts as unchanged only if this polygon equals the one painted last
        // time.
        PaintedMask mask{points.translated(origin), QRect()};
        const auto painted = thePaintedMasks.constFind(it.key());
        if (painted != thePaintedMasks.constEnd() && painted->polygon == mask.polygon) {
            mask.bounds = painted->bounds;
        } else {
            // A polygon fill touches no pixel outside its points' bounding rectangle.
            mask.bounds = mask.polygon.boundingRect() & whole;
            changed.insert(it.key());
        }
        masks.insert(it.key(), mask);
    }

    // Only the former bounds of changed or removed masks are cleared. The place a mask moves to
    // needs no clearing, because the masks share one pixel value and are simply filled over it.
    QList<QRect> cleared;
    qint64 clearedArea = 0;
    for (auto it = thePaintedMasks.constBegin(); it != thePaintedMasks.constEnd() && !everywhere; ++it) {
        if (!it->bounds.isEmpty() && (changed.contains(it.key()) || !masks.contains(it.key()))) {
            cleared.append(it->bounds);
            clearedArea += qint64(it->bounds.width()) * it->bounds.height();
        }
    }
    // Overlapping rectangles count twice in the sum. In an image of 1000 by 500, two of 600 by 500
    // add up to 600000, more than its 500000 pixels, so one clear of the whole image does less
    // work.
    if (everywhere || clearedArea >= qint64(whole.width()) * whole.height())
        cleared = {whole};
    for (const QRect& rect : std::as_const(cleared))
        target(cv::Rect(rect.x(), rect.y(), rect.width(), rect.height())).setTo(backgroundPixel);

    // Masks overlap: every mask that reaches into a cleared rectangle is painted again.
    std::vector<cv::Point> polygon;
    for (auto it = masks.constBegin(); it != masks.constEnd(); ++it) {
        bool repaint = changed.contains(it.key());
        for (qsizetype i = 0; i < cleared.size() && !repaint; ++i)
            repaint = cleared.at(i).intersects(it->bounds);
        if (!repaint)
            continue;
        // Corner nodes repeat their point three times; the repeats add empty edges that cost the
        // fill time and change no pixel.
        polygon.clear();
        for (const QPoint& point : it->polygon) {
            if (polygon.empty() || polygon.back() != cv::Point(point.x(), point.y()))
                polygon.emplace_back(point.x(), point.y());
        }
        // Each mask gets a call of its own. In a single call with several polygons, fillPoly would
        // fill by parity and leave the parts where two masks overlap empty.
        cv::fillPoly(target, std::vector<std::vector<cv::Point>>{polygon}, maskPixel);
    }
    // Recorded only after the painting is complete. If OpenCV throws before this, the record is
    // out of date, and createCanvasMask drops the image.
    thePaintedMasks = std::move(masks);
    thePaintedBackground = background;
}

void NvCvManipMask::createCanvasMask()
{
    QGraphicsScene* canvas = editor ? editor->getCanvas() : nullptr;
    // The scene deletes the items on it: an item of a deleted scene is gone.
    if (theMaskItem && (!theMaskScene || theMaskScene != canvas)) {
        if (theMaskScene)
            delete theMaskItem;
        theMaskItem = nullptr;
    }
    NvImage* current = kernelData->image;
    // The canvas mask is not drawn while the processed image is shown, even if masks are switched
    // on.
    const bool shown = !objects.isEmpty() && !previewShowsProcessed() && kernelData->showMasks;
    const QSize size = current ? QSize(current->width, current->height) : kernelData->getCurrentImageSize();
    // A new frame size (the camera changed its resolution) needs a new image: the item reads the
    // current image's region of interest from it.
    if (!shown || !canvas || (theMaskImage && QSize(theMaskImage->width, theMaskImage->height) != size))
        releaseMaskImage();
    if (shown && canvas && !theMaskImage) {
        theMaskImage = std::make_shared<NvImage>(size.width(), size.height(), 4, nullptr);
        // An image without pixel data is given up at once, and the code below then treats it like
        // a hidden mask.
        if (!theMaskImage->data)
            releaseMaskImage();
    }
    // A failed fill leaves pixels that no longer match thePaintedMasks.
    if (theMaskImage && !runCv(NvPixelCore::getInstance(), "NvCvManipMask::createCanvasMask", [&] { paintMasks(); }))
        releaseMaskImage();
    if (!theMaskImage) {
        // The item itself is kept for the next time; it only hides and lets go of its image.
        if (theMaskItem) {
            theMaskItem->hide();
            theMaskItem->setImage(NvCanvasImage::OWN_IMAGE, nullptr);
        }
        repaintCanvas();
        return;
    }

    if (!theMaskItem) {
        theMaskItem = new NvCanvasImage(NvCanvasImage::OWN_IMAGE, canvas, editor, nullptr);
        theMaskItem->setZValue(-100);
        theMaskScene = canvas;
    }
    theMaskItem->hide();
    // Set on each call, because the region of interest can change while the frame size, and with
    // it the mask image, stays the same.
    if (current)
        theMaskImage->roi = current->roi;
    // Handed in again after every fill: the item drops what it scaled from the former pixels.
    theMaskItem->shareImage(theMaskImage);
    theMaskItem->show();
    repaintCanvas();
}

void NvCvManipMask::updateMaskOnPreview()
{
    // The mask filter rebuilds its mask from the stored outlines at its next frame, also when no
    // frame can be queued now; its cached image keeps its colour.
    kernelData->invalidateCachedMask(QColor());
    NvImageFilterPipe* pipe = kernelData->filterPipe;
    NvImage* current = kernelData->image;
    if (!pipe || !current || !current->data || !pipe->canProcess())
        return;
    // The pipe gets a copy of its own, as large as the region of interest, so the colour swap
    // below leaves the displayed image alone.
    auto* copy = new NvImage(current->roi.width, current->roi.height, current->channels, nullptr);
    if (!copy->data || NvPixelCore::getInstance()->copy(current, copy) != 0) {
        delete copy;
        return;
    }
    copy->swapRB();
    // The pipe takes over the copy only if it accepts it; a refused copy is deleted here.
    if (!pipe->pushImageToInput(copy, qint64(kernelData->currentFrame), false))
        delete copy;
}

void NvCvManipMask::setMaskVisible(bool visible)
{
    for (NvCvObject* outline : std::as_const(objects)) {
        // A hidden mask must not stay the current object, or the Delete key would still remove it.
        // Showing the masks again does not select it anew.
        if (!visible && editor && editor->getCurrentObject() == outline) {
            outline->setActive(false);
            editor->setCurrentTrack(nullptr, false);
        }
        outline->setVisible(visible);
    }
    createCanvasMask();
}

void NvCvManipMask::slotShowMasks(bool aShow)
{
    // Kept even while the processed preview hides the masks: slotPreviewSettingsChangedInKernel
    // reads it when the preview is switched off.
    kernelData->showMasks = aShow;
    const bool shown = aShow && !previewShowsProcessed();
    if (button)
        button->setEnabled(shown);
    setMaskVisible(shown);
    updateMaskOnPreview();
}

void NvCvManipMask::slotInvertMasks(bool aInvert)
{
    // The background's alpha changes with this flag, so the refresh repaints the whole canvas mask
    // and not just single masks.
    kernelData->invertMasks = aInvert;
    refresh();
}

void NvCvManipMask::slotPreviewSettingsChangedInKernel(PreviewStyle aStyle, const QColor&)
{
    if (aStyle == PREVIEW_OFF) {
        const bool shown = kernelData->showMasks;
        if (button)
            button->setEnabled(shown);
        setMaskVisible(shown);
        return;
    }
    // Any style other than PREVIEW_OFF hides the masks, so a mask tool in use first hands over to
    // the pointer tool and is disabled after that.
    if (thePointerManipulator && button && button->isChecked())
        thePointerManipulator->makeCurrent();
    if (button)
        button->setEnabled(false);
    setMaskVisible(false);
}

// Masks from contours and from stored data

void NvCvManipMask::contourOutline(const NvCVSequence& contour, QPoint& centre, QPolygon& points,
                                   QList<NvNodeState>& states)
{
    // The contour's points and centre of gravity count from its origin. With the origin (100, 50)
    // and a centre of gravity of (20, 10), the centre is (120, 60), and a contour point (5, 0)
    // becomes the offset (105, 50) - (120, 60) = (-15, -10).
    centre = QPoint(contour.originX, contour.originY) + contour.cog;
    const QList<QPoint> relative = contour.getPointArray(false);
    points.clear();
    points.reserve(relative.size() * 3);
    for (const QPoint& point : relative) {
        const QPoint node = QPoint(contour.originX, contour.originY) + point - centre;
        // A node takes three points, all in one place here, which makes it a corner. The outline
        // thus has three times as many points as there are entries in states.
        points << node << node << node;
    }
    states = QList<NvNodeState>(relative.size(), NvNodeState());
}

// Expects the points as offsets and the position in full-image coordinates, so callers add
// regionOrigin first. Colour and display value come from the tool's current settings. Without a
// descriptor the result is an empty vector.
NvParamKeyframeVector NvCvManipMask::newMaskValues(const QPolygon& points, const QList<NvNodeState>& states,
                                                   bool closed, const QPoint& pos) const
{
    const NvKernelObjectDataDescr* descriptor = kernelData->getDataDescriptor(typeId);
    NvParamKeyframeVector values = descriptor ? descriptor->createKeyframeVector() : NvParamKeyframeVector();
    if (!descriptor)
        return values;
    const QList<QPair<QString, QVariant>> initial = {{QStringLiteral("pts"), QVariant::fromValue(points)},
                                                     {QStringLiteral("nst"), SvToBa(states)},
                                                     {QStringLiteral("cl"), closed},
                                                     {QStringLiteral("dispv"), theLastUsedValueName},
                                                     {QStringLiteral("col"), theMaskColor},
                                                     {QStringLiteral("vis"), true},
                                                     {QStringLiteral("pos"), pos}};
    for (const auto& [key, value] : initial) {
        if (!descriptor->setValue(values, key, value))
            break;
    }
    return values;
}

NvParamKeyframeVector NvCvManipMask::createKeyframesFromContour(NvCvObject*, const NvCVSequence& contour, qint64 frame)
{
    const NvKernelObjectDataDescr* descriptor = kernelData->getDataDescriptor(typeId);
    NvParamKeyframeVector values = descriptor ? descriptor->createKeyframeVector() : NvParamKeyframeVector();
    // Fills in the shape, the node states and the position only, and pushes no command; what
    // becomes of the keyframes is up to the caller.
    if (descriptor) {
        QPoint centre;
        QPolygon points;
        QList<NvNodeState> states;
        contourOutline(contour, centre, points, states);
        if (descriptor->setValue(values, QStringLiteral("pts"), QVariant::fromValue(points)) &&
            descriptor->setValue(values, QStringLiteral("nst"), SvToBa(states)))
            descriptor->setValue(values, QStringLiteral("pos"), centre + regionOrigin());
    }
    values.setFrameNumber(frame);
    return values;
}

int NvCvManipMask::createObjectFromContour(const NvCVSequence& contour, QString)
{
    const NvKernelObjectDataDescr* descriptor = kernelData->getDataDescriptor(typeId);
    // The result -1 means that no mask was made. Otherwise the caller gets the index of the new
    // one.
    if (!descriptor || !editor)
        return -1;
    QPoint centre;
    QPolygon points;
    QList<NvNodeState> states;
    contourOutline(contour, centre, points, states);
    const int index = objects.isEmpty() ? 1 : objects.lastKey() + 1;
    NvCvMask* outline = createOutline(index);
    outline->setPoints(centre, points, states);
    outline->closed = true;
    outline->nodesChanged = true;
    outline->setColor(theMaskColor);
    outline->setZValue(-100);
    if (NvCvObject* previous = editor->getCurrentObject())
        previous->setActive(false);
    editor->setCurrentTrack(outline, false);
    outline->setActive(true);
    setCalibrationStep(outline);
    outline->show();
    objects.insert(index, outline);
    repaintCanvas();

    // The shape is complete from the start, so a single create command holds it all and no macro
    // is needed, unlike in startNewMask.
    const NvParamKeyframeVector values = newMaskValues(points, states, true, centre + regionOrigin());
    pushOwn(new CmdCreateObject(typeId, index, new NvKernelObjectData(values, descriptor->getKeyframeTypes(), 0)));
    refresh();
    return index;
}

void NvCvManipMask::modifyObjectFromContour(const NvCVSequence& contour, int index)
{
    auto* outline = static_cast<NvCvMask*>(objects.value(index, nullptr));
    const NvKernelObjectData* data = kernelData->getObject(typeId, index);
    if (!outline || !data)
        return;
    QPoint centre;
    QPolygon points;
    QList<NvNodeState> states;
    contourOutline(contour, centre, points, states);
    outline->setPoints(centre, points, states);
    outline->closed = true;
    outline->nodesChanged = true;
    outline->update();
    NvParamKeyframeVector values = newMaskValues(points, states, true, centre + regionOrigin());
    // For an animated mask the new shape belongs to the current frame.
    if (data->animated)
        values.setFrameNumber(qint64(kernelData->currentFrame));
    pushOwn(new CmdChangeObject(typeId, index, values, false));
    refresh();
}

void NvCvManipMask::constructDataObject(const QDomElement& element, QProgressDialog* progress)
{
    const NvKernelObjectDataDescr* descriptor = kernelData->getDataDescriptor(typeId);
    if (!descriptor)
        return;
    // The index found in the element is not used further. The loaded mask gets the next one after
    // the highest, so it cannot displace a mask that is already there.
    int storedIndex = -1;
    NvKernelObjectData* data = descriptor->createObjectDataFromXML(element, storedIndex, progress);
    if (!data)
        return;
    const int index = objects.isEmpty() ? 1 : objects.lastKey() + 1;
    const NvParamKeyframeVector values = data->getDefaultKeyframes();
    NvCvMask* outline = createOutline(index);
    placeOutline(outline, index, values);
    const QVariant colour = descriptor->getValue(values, QStringLiteral("col"));
    const QColor maskColour = colour.typeId() == QMetaType::QColor ? colour.value<QColor>() : QColor();
    outline->setColor(maskColour);
    outline->setZValue(-100);
    // The canvas mask shows in the colour of all masks, the loaded one's from now on.
    if (theMaskColor != maskColour)
        theMaskColor = maskColour;
    setCalibrationStep(outline);
    outline->setVisible(descriptor->getValue(values, QStringLiteral("vis")).toBool());
    objects.insert(index, outline);
    // The command gets the data object as it was read, not just the default values that the
    // outline is placed with.
    pushOwn(new CmdCreateObject(typeId, index, data));
    updateMasksAnimated();
    refresh();
}

void NvCvManipMask::slotCurrentResChangedByCameraInKernel(QSize anOldSize, QSize aNewSize)
{
    const NvKernelObjectDataDescr* descriptor = kernelData->getDataDescriptor(typeId);
    // A width of 0 is no resolution: there is nothing to scale from or to.
    if (!descriptor || anOldSize.width() <= 0 || aNewSize.width() <= 0)
        return;
    // Both axes are scaled by the ratio of the widths, so outlines keep their proportions. From
    // 640 to 1280 the factor is 2, and (10, 5) becomes (20, 10).
    const double scale = double(aNewSize.width()) / anOldSize.width();
    const auto scaled = [scale](const QPoint& point) {
        // Adding 0.5 before floor rounds halves upwards on both sides of zero: 1.5 becomes 2 and
        // -1.5 becomes -1. Offsets from the centre are often negative, and std::round would take
        // -1.5 to -2.
        return QPoint(int(std::floor(point.x() * scale + 0.5)), int(std::floor(point.y() * scale + 0.5)));
    };
    for (auto it = objects.constBegin(); it != objects.constEnd(); ++it) {
        NvKernelObjectData* data = kernelData->getObject(typeId, it.key());
        if (!data)
            continue;
        NvParamKeyframeVector values = data->getDefaultKeyframes();
        QPolygon points = polygonValue(descriptor->getValue(values, QStringLiteral("pts")));
        for (QPoint& point : points)
            point = scaled(point);
        descriptor->setValue(values, QStringLiteral("pos"),
                             scaled(descriptor->getValue(values, QStringLiteral("pos")).toPoint()));
        descriptor->setValue(values, QStringLiteral("pts"), QVariant::fromValue(points));
        // The mask filter reads the stored values on the pipe's threads.
        QMutexLocker lock(&kernelData->objectsMutex);
        // Writes straight into the store and not through a command, so the rescaling adds no undo
        // step. The lock is taken anew for each mask and held only for this call.
        data->update(values);
    }
    kernelData->invalidateCachedMask(QColor());
    // The loop changed only the stored values; the outlines on the canvas still have the old size
    // until they are made again from them.
    recreateCanvasObjects(QPoint(0, 0), -1, true);
}
