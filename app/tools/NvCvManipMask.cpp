#include "NvCvManipMask.h"

#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QToolButton>
#include <QUndoStack>

#include <cmath>

#include "NvAppError.h"
#include "NvAppSettings.h"
#include "NvCVSequence.h"
#include "NvCvEditor.h"
#include "NvCvMask.h"
#include "NvImage.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace {
const int TYPE_MASK = 1201;
const double kDegreesPerRadian = 57.29577951308232;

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

NvCvManipMask::NvCvManipMask(QObject* parent) : NvCvManipulator(parent)
{
    initMembers();
}

void NvCvManipMask::initMembers()
{
    theCursor = QCursor(QPixmap(QStringLiteral(":/MaskCursor.png")), 11, 8);
    theCurrentMask = nullptr;
    theDrawingDone = false;
    theAppendAtEnd = true;
    theRubberLine = nullptr;
    theRubberLineInScene = false;
    theMaskColor = NvAppSettings::theGridColor;
    typeId = TYPE_MASK;
}

NvCvManipMask::~NvCvManipMask()
{
    deleteRubberLine();
}

void NvCvManipMask::initManipulator(QToolBar*)
{
    valid = kernelData->registerObjectType(this, TYPE_MASK);
    if (!valid)
        return;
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
    connect(signalCenter, &NvTZSignalCenter::signalFrameReadyPlayout, this, &NvCvManipMask::slotFrameReadyStopInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalFrameReadyStop, this, &NvCvManipMask::slotFrameReadyStopInKernel);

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
    if (editor)
        connect(editor.data(), &NvCvEditor::signalCanvasObjectChanged, this, &NvCvManipMask::slotCanvasObjectChanged,
                Qt::UniqueConnection);
}

void NvCvManipMask::slotToolButtonToggled(bool)
{
    theDrawingDone = true;
    theCurrentMask = nullptr;
}

// Geometry helpers

QPoint NvCvManipMask::regionOrigin() const
{
    const NvImage* image = kernelData->image;
    return image ? QPoint(image->roi.x, image->roi.y) : QPoint(0, 0);
}

NvCvMask* NvCvManipMask::createOutline(int index)
{
    return new NvCvMask(this, editor ? editor->getCanvas() : nullptr, QString::number(index), editor);
}

void NvCvManipMask::setCalibrationStep(NvCvMask* outline)
{
    QString name;
    const NvCalibData calibration = kernelData->getCurrentCalibData(name);
    const int width = kernelData->image ? kernelData->image->width : kernelData->getCurrentImageSize().width();
    const double step = calibration.frameWidth > 0.001 ? width * kernelData->zoom / calibration.frameWidth : 0.0;
    outline->setStep(step, calibration.unit);
    if (editor)
        outline->adjustScale(editor->worldMatrix());
}

void NvCvManipMask::placeOutline(NvCvMask* outline, int index, const NvParamKeyframeVector& values)
{
    const NvKernelObjectDataDescr* descriptor = kernelData->getDataDescriptor(typeId);
    if (!descriptor)
        return;
    const QList<NvNodeState> states = BaToSv(descriptor->getValue(values, QStringLiteral("nst")).toByteArray());
    const QPolygon points = polygonValue(descriptor->getValue(values, QStringLiteral("pts")));
    const QPoint pos = descriptor->getValue(values, QStringLiteral("pos")).toPoint();
    if (!outline->setPoints(pos - regionOrigin(), points, states))
        NvAppError::logError(
            QStringLiteral("Mask ") + QString::number(index) +
            QStringLiteral(": the stored outline lies beyond the coordinate range and was not placed."));
    outline->closed = descriptor->getValue(values, QStringLiteral("cl")).toBool();
    outline->nodesChanged = true;
    outline->update();
}

NvBezierPoint NvCvManipMask::anchorNode() const
{
    if (!theCurrentMask)
        return NvBezierPoint();
    return theCurrentMask->getNode(theAppendAtEnd ? theCurrentMask->nodeCount() - 1 : 0);
}

QPoint NvCvManipMask::snappedEnd(const QPoint& anchor, const QPoint& pointer)
{
    const int dx = pointer.x() - anchor.x(), dy = pointer.y() - anchor.y();
    if (dx == 0 && dy == 0)
        return pointer;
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
    forgetRubberLineOfDeletedScene();
    const bool hadRubberLine = theRubberLine != nullptr;
    const QPoint rubberEnd = hadRubberLine ? theRubberLine->line().p2().toPoint() : QPoint(0, 0);
    startRubberLine(false, thePressPos);

    if (!theDrawingDone) {
        if (!theCurrentMask)
            return;
        const bool wasClosed = theCurrentMask->closed;
        if (event->button() == Qt::RightButton) {
            closeOutline();
            return;
        }
        QPoint point = thePressPos;
        if (event->modifiers() & Qt::ShiftModifier) {
            // Without a rubber line the snapped end is taken from the press itself.
            const NvBezierPoint anchor = anchorNode();
            point = hadRubberLine ? rubberEnd : (anchor.valid ? snappedEnd(anchor.at(1), thePressPos) : thePressPos);
        }
        theCurrentMask->nodesShown = false;
        theCurrentMask->drawMode = false;
        theCurrentMask->enterDrawMode(point, theAppendAtEnd);
        if (!wasClosed && theCurrentMask->closed)
            theDrawingDone = true;
        return;
    }

    NvCvObject* current = editor ? editor->getCurrentObject() : nullptr;
    if (current && current->rtti() == TYPE_MASK && getObjectIdx(current) >= 0) {
        theCurrentMask = static_cast<NvCvMask*>(current);
        const int node = theCurrentMask->pointOnNode(thePressPos);
        const int last = theCurrentMask->nodeCount() - 1;
        if (!(event->modifiers() & Qt::AltModifier) && node >= 0 && (node == 0 || node == last)) {
            theCurrentMask->setNodeSelected(node, true);
            theCurrentMask->nodesShown = false;
            theCurrentMask->drawMode = false;
            theDrawingDone = false;
            theAppendAtEnd = node != 0;
            return;
        }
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
    objects.insert(index, outline);
    theDrawingDone = false;

    NvParamKeyframeVector values = descriptor->createKeyframeVector();
    const QList<QPair<QString, QVariant>> initial = {{QStringLiteral("pts"), QVariant::fromValue(QPolygon(3))},
                                                     {QStringLiteral("nst"), SvToBa(outline->nodeStates)},
                                                     {QStringLiteral("cl"), outline->closed},
                                                     {QStringLiteral("dispv"), theLastUsedValueName},
                                                     {QStringLiteral("col"), theMaskColor},
                                                     {QStringLiteral("vis"), true},
                                                     {QStringLiteral("pos"), QPoint(0, 0)}};
    for (const auto& [key, value] : initial) {
        if (!descriptor->setValue(values, key, value))
            break;
    }
    auto* data = new NvKernelObjectData(values, descriptor->getKeyframeTypes(), 0);

    if (undoStack)
        undoStack->beginMacro(tr("Create object"));
    pushOwn(new CmdCreateObject(typeId, index, data));
    outline->enterDrawMode(thePressPos, true);
    slotCanvasObjectChanged(outline);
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
    const QPoint delta = anchor.valid ? pos - anchor.at(1) : QPoint(0, 0);
    const double radius = NvCvMask::kDefNodeRadius;
    const bool leftDragOnly = event->buttons() == Qt::LeftButton && event->modifiers() == Qt::NoModifier;

    // Only a drawing in progress lays nodes: the drag that follows a closing press must not.
    if (leftDragOnly && !theDrawingDone &&
        double(delta.x()) * delta.x() + double(delta.y()) * delta.y() >= 4.0 * radius * radius) {
        NvCvMask* outline = theCurrentMask;
        const bool wasClosed = outline->closed;
        outline->enterDrawMode(pos, theAppendAtEnd);
        if (!wasClosed && outline->closed) {
            outline->nodesShown = false;
            outline->drawMode = false;
            slotCanvasObjectChanged(outline);
            theDrawingDone = true;
            theCurrentMask = nullptr;
        }
        return;
    }
    const bool plainMove = event->buttons() == Qt::NoButton && event->modifiers() == Qt::NoModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    forgetRubberLineOfDeletedScene();
    if (theRubberLine && anchor.valid && (plainMove || shift))
        setRubberLine(anchor.at(1), shift ? snappedEnd(anchor.at(1), pos) : pos);
}

void NvCvManipMask::mouseReleaseEvent(QMouseEvent* event)
{
    if (!theCurrentMask) {
        event->ignore();
        return;
    }
    NvCvMask* outline = theCurrentMask;
    QPoint pos = event->position().toPoint();
    outline->nodesShown = true;
    outline->drawMode = false;
    if (!theDrawingDone)
        startRubberLine(true, pos);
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

void NvCvManipMask::closeOutline()
{
    theCurrentMask->closed = true;
    theCurrentMask->nodesChanged = true;
    theCurrentMask->update();
    theDrawingDone = true;
}

void NvCvManipMask::keyReleaseEvent(QKeyEvent* event)
{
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
    if (!on) {
        editor->setMouseGrabber(nullptr, false);
        deleteRubberLine();
        repaintCanvas();
        return;
    }
    editor->setMouseGrabber(this, true);
    deleteRubberLine();
    theRubberLine = new QGraphicsLineItem();
    theRubberLine->setPen(QPen(QBrush(theMaskColor), 0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    setRubberLine(point, point);
    theRubberLine->show();
}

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
    const int index = getObjectIdx(object);
    NvKernelObjectData* data = index >= 0 ? kernelData->getObject(typeId, index) : nullptr;
    const NvKernelObjectDataDescr* descriptor = kernelData->getDataDescriptor(typeId);
    if (!data || !descriptor)
        return;
    auto* outline = static_cast<NvCvMask*>(object);
    const qint64 frame = qint64(kernelData->currentFrame);
    const NvParamKeyframeVector stored = data->getKeyframesAt(frame);
    NvParamKeyframeVector vector = descriptor->createKeyframeVector();
    const QPoint origin = regionOrigin();

    const QPolygon shape = outline->points;
    const QPolygon storedPoints = polygonValue(descriptor->getValue(stored, QStringLiteral("pts")));
    const QPoint placed = descriptor->getValue(stored, QStringLiteral("pos")).toPoint() - origin;
    QPoint centre = placed;
    bool writePos = true;
    bool changed = true;
    if (shape.size() > 3) {
        NvCVSequence sequence(int(shape.size()), 8);
        for (int i = 0; i < shape.size(); ++i)
            sequence.putPoint(i, shape.at(i).x(), shape.at(i).y());
        centre = sequence.calculateCoG();
        writePos = centre != placed;
        // Unchanged only when the stored points, placed at the new centre, give the outline back
        // exactly; anything less would store a shape that differs from the one shown.
        changed = storedPoints.size() != shape.size();
        for (qsizetype i = 0; i < shape.size() && !changed; ++i)
            changed = shape.at(i) - centre != storedPoints.at(i);
    } else if (shape.size() == 3) {
        centre = shape.at(1);
    }
    if (writePos)
        descriptor->setValue(vector, QStringLiteral("pos"), centre + origin);
    bool written = true;
    if (changed)
        written = descriptor->setValue(vector, QStringLiteral("pts"), QVariant::fromValue(shape.translated(-centre)));
    written = written && descriptor->setValue(vector, QStringLiteral("nst"), SvToBa(outline->nodeStates));
    written = written && descriptor->setValue(vector, QStringLiteral("cl"), outline->closed);
    written = written && descriptor->setValue(vector, QStringLiteral("col"), outline->getColor());
    written = written && descriptor->setValue(vector, QStringLiteral("dispv"),
                                              descriptor->getValue(stored, QStringLiteral("dispv")));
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
    updateMasksAnimated();
    refresh();
}

void NvCvManipMask::setColorCvObject(NvCvObject* object, QColor color)
{
    if (!object || object->rtti() != TYPE_MASK)
        return;
    if (undoStack)
        undoStack->beginMacro(tr("Change mask color"));
    for (auto it = objects.constBegin(); it != objects.constEnd(); ++it) {
        NvKernelObjectData* data = kernelData->getObject(typeId, it.key());
        if (!data)
            continue;
        if (storedValue(data, 1).value<QColor>().rgba() == color.rgba())
            continue;
        it.value()->setColor(color);
        pushOwn(new CmdChangeObjectColor(typeId, it.key(), QColor(color.rgb())));
    }
    if (undoStack)
        undoStack->endMacro();
    if (theMaskColor != color) {
        theMaskColor = color;
        kernelData->invalidateCachedMask(color);
        refresh();
    }
}

// Mirroring the object store

void NvCvManipMask::slotObjectCreatedInKernel(int aType, int aIdx, const NvKernelObjectData* aData)
{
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
        const NvKernelObjectData* data = kernelData->getObject(typeId, it.key());
        if (data)
            placeOutline(static_cast<NvCvMask*>(it.value()), it.key(), data->getKeyframesAt(aFrame));
    }
    repaintCanvas();
}

void NvCvManipMask::outlineDestroyed(NvCvMask* outline)
{
    const int index = getObjectIdx(outline);
    if (index >= 0)
        objects.remove(index);
    if (outline != theCurrentMask)
        return;
    theCurrentMask = nullptr;
    theDrawingDone = true;
    forgetRubberLineOfDeletedScene();
    if (theRubberLine)
        startRubberLine(false, QPoint(0, 0));
}

void NvCvManipMask::updateMasksAnimated()
{
    bool animated = false;
    for (NvCvObject* outline : std::as_const(objects))
        animated = animated || isObjectAnimated(outline);
    kernelData->masksAnimated = animated;
}

void NvCvManipMask::refresh()
{
    // The mask filter rebuilds its mask from the stored outlines; its colour stays.
    kernelData->invalidateCachedMask(QColor());
    repaintCanvas();
}
