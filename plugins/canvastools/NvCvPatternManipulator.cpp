/*
 * Keeps three views of the same objects in step: the stored kernel data, the canvas items in
 * `objects`, and the item being drawn in `newItem`. A drag runs press, move and release through
 * createItem, dragItem and storeNewItem, which puts the item into the table and then pushes a
 * create command. Later edits on the canvas go out through slotCanvasObjectChanged, while kernel
 * signals come back in through the InKernel slots, several of which return early while `busy` is
 * set. initPattern has to succeed first, because the storing and loading paths need the descriptor
 * it registers.
 */
#include "NvCvPatternManipulator.h"

#include <QDomElement>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPolygon>
#include <QToolButton>
#include <QUndoStack>

#include <cmath>

#include "NvAppSettings.h"
#include "NvCvEditor.h"
#include "NvCvItemGeometry.h"
#include "NvCvObject.h"
#include "NvImage.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"

namespace {
// The parameters every pattern type starts with.
const int PARAM_VISIBLE = 0;
const int PARAM_COLOR = 1;
const int PARAM_DISPLAYED_VALUE = 2;
const int COMMON_PARAMS = 3;

// Parameters of these two types hold image coordinates. The check decides which values are
// rescaled on a resolution change and which ones a loaded object must have.
bool isPointType(int type)
{
    return type == QMetaType::QPoint || type == QMetaType::QPolygon;
}

QPoint scaledPoint(const QPoint& point, double ratio)
{
    return QPoint(NvCvItemGeometry::roundHalfUp(point.x() * ratio), NvCvItemGeometry::roundHalfUp(point.y() * ratio));
}

// Expects a value that passed isPointType: whatever is not a QPoint is read as a polygon, so
// another type would come back as an empty one. The loop works on a detached copy and leaves the
// stored value untouched.
QVariant scaledValue(const QVariant& value, double ratio)
{
    if (value.typeId() == QMetaType::QPoint)
        return scaledPoint(value.toPoint(), ratio);
    QPolygon polygon = value.value<QPolygon>();
    for (QPoint& point : polygon)
        point = scaledPoint(point, ratio);
    return polygon;
}
} // namespace

NvCvPatternManipulator::NvCvPatternManipulator(QObject* parent) : NvCvManipulator(parent), newItem(nullptr) {}

bool NvCvPatternManipulator::initPattern(QToolBar* bar, int type, const QList<OwnParam>& ownParams,
                                         const QString& iconFile)
{
    NvCvManipulator::initManipulator(bar);
    typeId = type;
    // The type is registered before its descriptor, and the signals are connected after both
    // succeeded, so a tool that failed here receives no kernel signals through this method.
    valid = kernelData->registerObjectType(this, typeId);
    if (!valid)
        return false;
    auto* descr = new NvKernelObjectDataDescr(typeId, COMMON_PARAMS + int(ownParams.size()));
    descr->addParamDescr(PARAM_VISIBLE, "vis", QMetaType::Bool, ParamDescr::KF_CONSTANT);
    descr->addParamDescr(PARAM_COLOR, "col", QMetaType::QColor, ParamDescr::KF_CONSTANT);
    descr->addParamDescr(PARAM_DISPLAYED_VALUE, "dispv", QMetaType::QString, ParamDescr::KF_CONSTANT);
    // Own parameters follow the common ones without a gap, so the first entry of `ownParams` gets
    // slot 3, the second slot 4. Subclasses that read values by slot depend on this order.
    unsigned int index = COMMON_PARAMS;
    for (const OwnParam& param : ownParams)
        descr->addParamDescr(index++, QString::fromLatin1(param.name), param.type, param.keyframeType);
    valid = kernelData->registerDataDescriptor(descr, typeId);
    if (!valid) {
        // A descriptor that was refused still belongs to this method and is deleted here.
        delete descr;
        return false;
    }

    connect(signalCenter, &NvTZSignalCenter::signalCalibrationChanged, this,
            &NvCvManipulator::slotCalibrationChangedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalCalibrationCurrent, this,
            &NvCvManipulator::slotCalibrationChangedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalCurrentResChangedByCamera, this,
            &NvCvPatternManipulator::slotCurrentResChangedByCameraInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectShow, this, &NvCvManipulator::slotObjectShowInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectCreated, this,
            &NvCvPatternManipulator::slotObjectCreatedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectRemoved, this, &NvCvManipulator::slotObjectRemovedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectChanged, this,
            &NvCvPatternManipulator::slotObjectChangedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectColorChanged, this,
            &NvCvManipulator::slotObjectColorChangedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalFrameReadyStop, this,
            &NvCvPatternManipulator::slotFrameReadyStopInKernel);
    // Playout shares the slot of the stopped frame, so items follow their keyframes in both cases.
    connect(signalCenter, &NvTZSignalCenter::signalFrameReadyPlayout, this,
            &NvCvPatternManipulator::slotFrameReadyStopInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalCurrentView, this, &NvCvManipulator::slotCurrentViewInKernel);

    icon.addFile(iconFile);
    button->setIcon(icon);
    button->setAutoRaise(true);
    return true;
}

// The base call comes first because `editor` is read right after it. The unique connections allow
// the same editor to be set again without edits being handled twice.
void NvCvPatternManipulator::setCvEditor(NvCvEditor* view)
{
    NvCvManipulator::setCvEditor(view);
    if (!editor)
        return;
    connect(editor, &NvCvEditor::signalCanvasObjectChanged, this, &NvCvPatternManipulator::slotCanvasObjectChanged,
            Qt::UniqueConnection);
    watchCanvas(editor->scene());
}

// Called for each item that is kept, so many calls name the same scene; the unique connection
// leaves one. An item that is on no scene yet passes null and is not watched.
void NvCvPatternManipulator::watchCanvas(QGraphicsScene* canvas)
{
    if (canvas)
        connect(canvas, &QObject::destroyed, this, &NvCvPatternManipulator::slotCanvasDestroyed, Qt::UniqueConnection);
}

void NvCvPatternManipulator::keepItem(int index, NvCvObject* item)
{
    objects.insert(index, item);
    watchCanvas(item->scene());
}

// QObject emits destroyed() from its own destructor, after the scene's destructor has already
// deleted the items. The pointers are therefore dangling here and may only be dropped, not used or
// deleted.
void NvCvPatternManipulator::slotCanvasDestroyed()
{
    // The document deletes its canvas with every item on it, and kernel signals may still come.
    objects.clear();
    newItem = nullptr;
}

NvKernelObjectDataDescr* NvCvPatternManipulator::descriptor() const
{
    return kernelData->getDataDescriptor(typeId);
}

// The table is sorted by index, so the last key is the largest. Keys 1, 2 and 5 give 6, and the
// gap at 3 stays unused; once 5 is removed the next index is 3.
int NvCvPatternManipulator::nextIndex() const
{
    return objects.isEmpty() ? 1 : objects.lastKey() + 1;
}

QPoint NvCvPatternManipulator::viewOffset()
{
    const NvImage* image = NvTZKernelData::getInstance()->image;
    return image ? QPoint(image->roi.x, image->roi.y) : QPoint(0, 0);
}

// `unit` is filled in even when the result is 0. An image 1000 pixels wide at zoom 1 with a
// calibrated frame width of 50 gives 20 pixels per unit; a width of 0.001 or less returns 0
// instead of dividing by almost nothing.
double NvCvPatternManipulator::calibrationScale(QString& unit)
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    QString calibrationName;
    const NvCalibData calibration = kernel->getCurrentCalibData(calibrationName);
    unit = calibration.unit;
    if (calibration.frameWidth <= 0.001)
        return 0.0;
    return kernel->getCurrentImageSize().width() * kernel->zoom / calibration.frameWidth;
}

QString NvCvPatternManipulator::angleUnit()
{
    return QString(QChar(0xB0));
}

// Appends a superscript two, so "mm" becomes "mm²".
QString NvCvPatternManipulator::areaUnit(const QString& lengthUnit)
{
    return lengthUnit + QChar(0xB2);
}

// The added 0.1 is in hundredths of a degree and keeps values just below a tenth from dropping a
// whole step: 89.99999 gives floor(900.0999) / 10 = 90.0, while 12.37 gives floor(123.8) / 10 =
// 12.3.
double NvCvPatternManipulator::cutToTenths(double degrees)
{
    return std::floor(10.0 * degrees + 0.1) / 10.0;
}

// Callers convert the result directly, so an empty slot reads as an empty string, as false or as
// an invalid colour, depending on the conversion. `param` must not be negative, as only the upper
// bound is checked.
QVariant NvCvPatternManipulator::valueAt(const NvParamKeyframeVector& values, int param)
{
    return param < values.size() && !values.at(param).isNull() ? values.at(param).getValue() : QVariant();
}

QString NvCvPatternManipulator::storedValueName(const NvParamKeyframeVector& values)
{
    return valueAt(values, PARAM_DISPLAYED_VALUE).toString();
}

// Without an editor the item gets the identity matrix, which means no zoom.
void NvCvPatternManipulator::applyWorldMatrix(NvCvObject* item)
{
    item->adjustScale(editor ? editor->worldMatrix() : QTransform());
}

void NvCvPatternManipulator::beginNewItem(NvCvObject* item)
{
    QString unit;
    const double scale = calibrationScale(unit);
    item->setColor(NvAppSettings::theGridColor);
    item->setStep(scale, unit);
    applyWorldMatrix(item);
    if (editor) {
        // The previous current object is deactivated before the editor is given the new one;
        // afterwards getCurrentObject() could no longer be relied on to return it.
        if (editor->getCurrentObject())
            editor->getCurrentObject()->setActive(false);
        editor->setCurrentTrack(item, false);
    }
    item->setActive(true);
    item->show();
    watchCanvas(item->scene());
}

// Takes the colour from the stored values, unlike beginNewItem, which uses the grid colour of the
// settings. It neither shows nor selects the item; callers set the visibility themselves.
void NvCvPatternManipulator::dressItem(NvCvObject* item, const NvParamKeyframeVector& values)
{
    QString unit;
    const double scale = calibrationScale(unit);
    item->setColor(valueAt(values, PARAM_COLOR).value<QColor>());
    item->setStep(scale, unit);
    applyWorldMatrix(item);
}

void NvCvPatternManipulator::storeNewItem(NvCvObject* item, int index, const QString& valueName)
{
    const NvKernelObjectDataDescr* descr = descriptor();
    if (!descr || !undoStack)
        return;
    // The item enters the table before the command is pushed. A creation signal for this index
    // then finds it there, and slotObjectCreatedInKernel does not build a second item for the same
    // object.
    keepItem(index, item);
    NvParamKeyframeVector vector = descr->createKeyframeVector();
    // The geometry is written with the view offset added, since the item is in canvas coordinates
    // and the store in image coordinates. An item at (10, 20) in a view starting at (100, 50) is
    // stored at (110, 70).
    const bool filled = fillGeometry(item, vector, viewOffset()) && descr->setValue(vector, "dispv", valueName) &&
                        descr->setValue(vector, "col", NvAppSettings::theGridColor) &&
                        descr->setValue(vector, "vis", true);
    Q_UNUSED(filled);
    pushOwn(new CmdCreateObject(typeId, index, new NvKernelObjectData(vector, descr->getKeyframeTypes(), 0)));
    updateDisplayValue(item, valueName, true, true);
}

void NvCvPatternManipulator::abandonNewItem()
{
    delete newItem;
    newItem = nullptr;
    repaintCanvas();
}

// Tells three cases apart: an unstored item under construction is just deleted, a stored one that
// is being extended is first released from `newItem`, and everything else goes straight to the
// base class.
void NvCvPatternManipulator::removeCvObject(NvCvObject* object)
{
    if (object && object == newItem) {
        // An item that is not stored yet has nothing to undo; a stored one being extended goes
        // the usual way.
        if (getObjectIdx(object) < 0) {
            abandonNewItem();
            return;
        }
        // Cleared before the base class removes the object, so that a later move or release does
        // not work on it.
        newItem = nullptr;
    }
    NvCvManipulator::removeCvObject(object);
}

void NvCvPatternManipulator::mousePressEvent(QMouseEvent* event)
{
    // A second press before the release starts over instead of leaving a stray item behind.
    delete newItem;
    const int index = nextIndex();
    pressPoint = event->position().toPoint();
    newItem = createItem(index);
    // Press point and pointer are the same here, which gives the item a defined geometry before
    // beginNewItem shows it.
    dragItem(newItem, pressPoint, pressPoint, Qt::NoModifier);
    beginNewItem(newItem);
    event->accept();
}

void NvCvPatternManipulator::mouseMoveEvent(QMouseEvent* event)
{
    // Moves without a drag in progress are passed on, so other handlers can use them.
    if (!newItem) {
        event->ignore();
        return;
    }
    dragItem(newItem, pressPoint, event->position().toPoint(), event->modifiers());
    updateDisplayValue(newItem, newObjectValueName(), false, true);
    event->accept();
}

void NvCvPatternManipulator::mouseReleaseEvent(QMouseEvent* event)
{
    if (!newItem)
        return;
    NvCvObject* item = newItem;
    // The tool is idle again before the item is stored, so code reached from the push no longer
    // sees an item under construction.
    newItem = nullptr;
    storeNewItem(item, nextIndex(), newObjectValueName());
    event->accept();
}

// Turns an edit made on the canvas into one change command. The displayed value is read from the
// stored data at the current frame and written back unchanged, because the new vector starts out
// without it; "vis" is not set, as an edit does not concern visibility.
void NvCvPatternManipulator::slotCanvasObjectChanged(NvCvObject* item)
{
    int index = -1;
    NvKernelObjectData* data = nullptr;
    const NvKernelObjectDataDescr* descr = descriptor();
    if (!descr || !lookUp(item, index, data))
        return;
    const QString valueName = storedValueName(data->getKeyframesAt(qint64(kernelData->currentFrame)));
    NvParamKeyframeVector vector = descr->createKeyframeVector();
    const bool filled = fillGeometry(item, vector, viewOffset()) && descr->setValue(vector, "col", item->getColor()) &&
                        descr->setValue(vector, "dispv", valueName);
    Q_UNUSED(filled);
    // An animated object keeps the edit as a keyframe at the frame on show.
    if (data->animated)
        vector.setFrameNumber(qint64(kernelData->currentFrame));
    pushOwn(new CmdChangeObject(typeId, index, vector, false));
    updateDisplayValue(item, valueName, true, true);
}

void NvCvPatternManipulator::slotObjectCreatedInKernel(int aType, int aIdx, const NvKernelObjectData* aData)
{
    // `busy` and the table lookup keep the tool from answering for objects it already shows.
    // Signals for other object types arrive here too and are dropped by the type check.
    if (busy || aType != typeId || !aData || objects.contains(aIdx))
        return;
    NvCvObject* item = createItem(aIdx);
    const NvParamKeyframeVector values = aData->getKeyframesAt(qint64(kernelData->currentFrame));
    setItemGeometry(item, values, viewOffset());
    dressItem(item, values);
    // An object whose removal is undone comes back as it was, hidden ones hidden.
    item->setVisible(valueAt(values, PARAM_VISIBLE).toBool());
    keepItem(aIdx, item);
    repaintCanvas();
}

// Refreshes geometry and displayed value only. Colour and visibility have signals of their own,
// which initPattern connects to slots of the base class.
void NvCvPatternManipulator::slotObjectChangedInKernel(int aType, int aIdx, const NvKernelObjectData* aData)
{
    NvCvObject* item = busy || aType != typeId || !aData ? nullptr : objects.value(aIdx, nullptr);
    if (!item)
        return;
    const NvParamKeyframeVector values = aData->getKeyframesAt(qint64(kernelData->currentFrame));
    setItemGeometry(item, values, viewOffset());
    updateDisplayValue(item, storedValueName(values), true, true);
}

void NvCvPatternManipulator::recreateCanvasObjects(QPoint offset, qint64 frame, bool all)
{
    const qint64 currentFrame = qint64(kernelData->currentFrame);
    for (auto it = objects.constBegin(); it != objects.constEnd(); ++it) {
        const NvKernelObjectData* data = kernelData->getObject(typeId, it.key());
        // Objects without keyframes look the same on every frame, so they are placed again only
        // when `all` asks for it, for instance because the offset has changed.
        if (!data || !(data->animated || all))
            continue;
        const NvParamKeyframeVector values = data->getKeyframesAt(frame);
        setItemGeometry(it.value(), values, offset);
        // The displayed value is renewed only when the frame being placed is also the current one.
        if (frame == currentFrame)
            updateDisplayValue(it.value(), storedValueName(values), true, false);
    }
    repaintCanvas();
}

void NvCvPatternManipulator::slotFrameReadyStopInKernel(Int64 aFrame)
{
    if (busy)
        return;
    // With an animated view the flag is passed as `all`, so objects without keyframes are also
    // placed again, against the offset just read from the image.
    recreateCanvasObjects(viewOffset(), aFrame, theCurrentViewAnimated);
}

// Rescales the stored points directly in the kernel data, without an undo command. Going from
// width 640 to 1280 gives a ratio of 2 and moves (10, 15) to (20, 30), whatever the heights are.
// Widths of 0 or less are refused, since they would divide by zero or collapse all points.
void NvCvPatternManipulator::slotCurrentResChangedByCameraInKernel(QSize oldSize, QSize newSize)
{
    const NvKernelObjectDataDescr* descr = descriptor();
    if (busy || !descr || oldSize.width() <= 0 || newSize.width() <= 0)
        return;
    // Both coordinates follow the width, so the objects keep their shape.
    const double ratio = double(newSize.width()) / double(oldSize.width());
    for (auto it = objects.constBegin(); it != objects.constEnd(); ++it) {
        NvKernelObjectData* data = kernelData->getObject(typeId, it.key());
        if (!data)
            continue;
        const NvParamKeyframeVector defaults = data->getDefaultKeyframes();
        NvParamKeyframeVector vector = descr->createKeyframeVector();
        // Starts behind the common parameters. Own parameters that hold no points get no value in
        // the vector.
        for (int param = COMMON_PARAMS; param < descr->paramCount; ++param) {
            const QVariant value = valueAt(defaults, param);
            if (isPointType(value.typeId()))
                descr->setValue(vector, descr->getParamName(param), scaledValue(value, ratio));
        }
        // Held for the update alone and released at the end of each pass, so recreateCanvasObjects
        // looks up the objects afterwards without this lock held.
        QMutexLocker lock(&kernelData->objectsMutex);
        data->update(vector);
    }
    recreateCanvasObjects(viewOffset(), -1, true);
}

// Only point parameters count; a missing colour or number does not make an object unusable. A null
// `data` gives false, which lets constructDataObject handle a failed read and incomplete points in
// one branch.
bool NvCvPatternManipulator::hasGeometry(const NvKernelObjectData* data) const
{
    const NvKernelObjectDataDescr* descr = descriptor();
    if (!data || !descr)
        return false;
    const NvParamKeyframeVector defaults = data->getDefaultKeyframes();
    for (auto it = descr->params.constBegin(); it != descr->params.constEnd(); ++it) {
        if (isPointType(it.value().type) && valueAt(defaults, int(it.value().index)).typeId() != it.value().type)
            return false;
    }
    return true;
}

void NvCvPatternManipulator::constructDataObject(const QDomElement& element, QProgressDialog* progress)
{
    const NvKernelObjectDataDescr* descr = descriptor();
    if (!descr || !undoStack)
        return;
    int storedIndex = -1;
    NvKernelObjectData* data = descr->createObjectDataFromXML(element, storedIndex, progress);
    // An element without the object's points is skipped; loading goes on with the next one.
    if (!hasGeometry(data)) {
        delete data;
        return;
    }
    // The index read from the element is not used. The object gets the next free one, so it cannot
    // collide with objects already in the table.
    const int index = nextIndex();
    NvCvObject* item = createItem(index);
    const NvParamKeyframeVector defaults = data->getDefaultKeyframes();
    setItemGeometry(item, defaults, viewOffset());
    dressItem(item, defaults);
    item->setVisible(valueAt(defaults, PARAM_VISIBLE).toBool());
    // As in storeNewItem, the item is in the table before the command is pushed.
    keepItem(index, item);
    pushOwn(new CmdCreateObject(typeId, index, data));
    updateDisplayValue(item, storedValueName(defaults), true, false);
    repaintCanvas();
}

// An object of another type gives an invalid value and an empty unit. For an unknown name the
// value is invalid too, but `unit` already holds the calibration unit, so callers should test the
// value.
QVariant NvCvPatternManipulator::getValue(const QString& name, const NvCvObject* object, QString& unit)
{
    unit.clear();
    if (!object || object->rtti() != typeId)
        return QVariant();
    const double scale = calibrationScale(unit);
    const int which = int(animatedValueNames.indexOf(name));
    return which < 0 ? QVariant() : measureItem(which, object, scale, unit);
}

QList<QVariant> NvCvPatternManipulator::getValues(const QStringList& names, const NvKernelObjectData* data,
                                                  QStringList& units)
{
    units.clear();
    // With nothing to measure, one invalid value and one empty unit are returned, so both lists
    // still have the same length.
    if (names.isEmpty() || (names.size() == 1 && names.first().isEmpty()) || !data) {
        units.append(QString());
        return {QVariant()};
    }
    QString calibrationUnit;
    const double scale = calibrationScale(calibrationUnit);
    const NvParamKeyframeVector values = data->getKeyframesAt(qint64(kernelData->currentFrame));
    QList<QVariant> result;
    for (const QString& name : names) {
        // Each name starts from a fresh copy, because measureData may replace the unit, and an
        // angle's unit must not carry over to the length after it.
        QString unit = calibrationUnit;
        const int which = int(animatedValueNames.indexOf(name));
        const QVariant value = which < 0 ? QVariant() : measureData(which, values, scale, unit);
        result.append(value);
        units.append(value.isValid() ? unit : QString());
    }
    return result;
}
