/*
 * Keeps numbered counters, each a list of arrow marks on the canvas matched by one kernel object.
 * Edits on the canvas change the marks first and then reach the kernel as commands through
 * pushOwn. Changes from the kernel arrive in the slots, which rebuild or restyle the marks; the
 * object slots return at once while `busy` is set. The kernel stores a counter's marks as one flat
 * polygon, two points per mark, in image coordinates, so the view offset is added when storing and
 * subtracted when drawing. A counter's name is not kept separately on the canvas but read back
 * from its first mark's label.
 */
#include "NvCvManipCounter.h"

#include <QMouseEvent>
#include <QMutexLocker>
#include <QPixmap>
#include <QPolygon>
#include <QToolButton>
#include <QUndoStack>

#include "NvAppSettings.h"
#include "NvCvArrow.h"
#include "NvCvEditor.h"
#include "NvCvItemGeometry.h"
#include "NvCvPatternManipulator.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"

namespace {
const int TYPE_COUNTER = 1107;
const int PARAM_VISIBLE = 0;
const int PARAM_COLOR = 1;
const int PARAM_POS = 3;
const int PARAM_NAME = 4;
const int PARAM_FONT = 5;
const QString kMarkName = QStringLiteral("Counter");
// markText joins with this text and counterName splits at it, so both must go on using the same
// one.
const QString kNumberSeparator = QStringLiteral(" #");
// A mark's label sits above and right of the counted point.
const QPoint kLabelOffset(20, -20);

QVariant valueAt(const NvParamKeyframeVector& values, int param)
{
    // A parameter beyond the vector or without a keyframe gives an invalid QVariant, which reads
    // as false, an empty string or an empty polygon in the callers.
    return param < values.size() && !values.at(param).isNull() ? values.at(param).getValue() : QVariant();
}

QString markText(const QString& counterName, int place)
{
    return counterName + kNumberSeparator + QString::number(place);
}

// The counter's name as its marks show it: the text of the first mark before " #".
QString counterName(const QList<NvCvArrow*>& marks)
{
    // The list must not be empty, which callers check first. A first label of "3 #1" gives "3".
    return marks.first()->getText().section(kNumberSeparator, 0, 0);
}
} // namespace

NvCvManipCounter::NvCvManipCounter(QObject* parent) : NvCvManipulator(parent)
{
    typeId = TYPE_COUNTER;
    cursor = QCursor(QPixmap(QStringLiteral(":/CounterCursor.png")), 16, 16);
}

void NvCvManipCounter::initManipulator(QToolBar* bar)
{
    NvCvManipulator::initManipulator(bar);
    valid = kernelData->registerObjectType(this, typeId);
    if (!valid)
        return;
    // Six parameters, indices 0 to 5; the constants above and the short names here must stay in
    // step, because values are written by name but read by index.
    auto* descr = new NvKernelObjectDataDescr(typeId, 6);
    descr->addParamDescr(PARAM_VISIBLE, "vis", QMetaType::Bool, ParamDescr::KF_CONSTANT);
    descr->addParamDescr(PARAM_COLOR, "col", QMetaType::QColor, ParamDescr::KF_CONSTANT);
    descr->addParamDescr(2, "dispv", QMetaType::QString, ParamDescr::KF_CONSTANT);
    // The whole point list is one value that changes in steps, as lists of different length could
    // not be blended point by point.
    descr->addParamDescr(PARAM_POS, "pos", QMetaType::QPolygon, ParamDescr::KF_STEP);
    descr->addParamDescr(PARAM_NAME, "nm", QMetaType::QString, ParamDescr::KF_CONSTANT);
    descr->addParamDescr(PARAM_FONT, "fnt", QMetaType::QFont, ParamDescr::KF_CONSTANT);
    valid = kernelData->registerDataDescriptor(descr, typeId);
    if (!valid) {
        // The descriptor is still owned here when its registration fails. No signals are connected
        // in that case.
        delete descr;
        return;
    }

    connect(signalCenter, &NvTZSignalCenter::signalCalibrationChanged, this,
            &NvCvManipCounter::slotCalibrationChangedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalCalibrationCurrent, this,
            &NvCvManipCounter::slotCalibrationChangedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalCurrentResChangedByCamera, this,
            &NvCvManipCounter::slotCurrentResChangedByCameraInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectShow, this, &NvCvManipCounter::slotObjectShowInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectCreated, this, &NvCvManipCounter::slotObjectCreatedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectRemoved, this, &NvCvManipCounter::slotObjectRemovedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectChanged, this, &NvCvManipCounter::slotObjectChangedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectColorChanged, this,
            &NvCvManipCounter::slotObjectColorChangedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalFrameReadyStop, this, &NvCvManipCounter::slotFrameReadyStopInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalFrameReadyPlayout, this,
            &NvCvManipCounter::slotFrameReadyStopInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalCurrentView, this, &NvCvManipulator::slotCurrentViewInKernel);

    icon.addFile(QStringLiteral(":/Counter.svg"));
    autoCreationIcon.addFile(QStringLiteral(":/Counter auto.svg"));
    button->setIcon(icon);
    button->setAutoRaise(true);
    button->setToolTip(tr("Counter tool"));
    button->setWhatsThis(tr("Tool for counting objects on the image view"));
    animatedValueNames << tr("Count") << tr("% Of Total");
}

void NvCvManipCounter::setCvEditor(NvCvEditor* view)
{
    NvCvManipulator::setCvEditor(view);
    // UniqueConnection keeps a repeated call with the same editor from connecting twice, which
    // would push two changes for one edit.
    if (editor)
        connect(editor, &NvCvEditor::signalCanvasObjectChanged, this, &NvCvManipCounter::slotCanvasObjectChanged,
                Qt::UniqueConnection);
}

NvKernelObjectDataDescr* NvCvManipCounter::descriptor() const
{
    return kernelData->getDataDescriptor(typeId);
}

QList<QPair<QString, int>> NvCvManipCounter::getCustomActions()
{
    // The numbers are the ids that actionOnCvObject receives: 1 hides, 2 shows and 0 removes.
    return {{tr("Hide whole counter"), 1}, {tr("Show whole counter"), 2}, {tr("Remove whole counter"), 0}};
}

NvCvObject* NvCvManipCounter::getCvObject(int index)
{
    const QList<NvCvArrow*> marks = counters.value(index);
    // The first mark stands for the whole counter; an unknown number gives null.
    return marks.isEmpty() ? nullptr : marks.first();
}

int NvCvManipCounter::getObjectIdx(const NvCvObject* object) const
{
    int count = 0;
    int largest = 0;
    return findCounterIndex(object, count, largest, nullptr);
}

// Searches the counters for a mark and returns its counter's number, or -1. `largest` is set even
// when nothing is found, because createCounterElement derives the next free number from it;
// `count` is then 0, and `position` is written only on a hit.
int NvCvManipCounter::findCounterIndex(const NvCvObject* mark, int& count, int& largest, int* position) const
{
    largest = counters.isEmpty() ? 0 : counters.lastKey();
    count = 0;
    if (!mark)
        return -1;
    for (auto it = counters.constBegin(); it != counters.constEnd(); ++it) {
        const QList<NvCvArrow*>& marks = it.value();
        for (qsizetype place = 0; place < marks.size(); ++place) {
            if (marks.at(place) != mark)
                continue;
            count = int(marks.size());
            if (position)
                *position = int(place);
            return it.key();
        }
    }
    return -1;
}

NvCvArrow* NvCvManipCounter::findCounterElementAt(const QPoint& point, int& counter, int& position)
{
    // Counters are searched by ascending number and their marks in list order, so where marks
    // overlap the earliest one wins. On a miss `position` keeps its old value.
    for (auto it = counters.constBegin(); it != counters.constEnd(); ++it) {
        const QList<NvCvArrow*>& marks = it.value();
        for (qsizetype place = 0; place < marks.size(); ++place) {
            NvCvArrow* mark = marks.at(place);
            int part = 0;
            QPoint tip;
            if (mark->isPointOnObject(point, part, 4) || mark->isPointOnArrow(point, tip, 6)) {
                counter = it.key();
                position = int(place);
                return mark;
            }
        }
    }
    counter = -1;
    return nullptr;
}

NvCvArrow* NvCvManipCounter::createMark()
{
    return new NvCvArrow(this, editor ? editor->getCanvas() : nullptr, kMarkName, editor);
}

void NvCvManipCounter::applyWorldMatrix(NvCvArrow* mark)
{
    mark->adjustScale(editor ? editor->worldMatrix() : QTransform());
}

void NvCvManipCounter::setCurrentMark(NvCvArrow* mark)
{
    if (!editor)
        return;
    // The old object is deactivated before the new mark becomes current, so two objects are not
    // shown active together. A null mark just clears the selection.
    if (editor->getCurrentObject())
        editor->getCurrentObject()->setActive(false);
    editor->setCurrentTrack(mark, false);
    if (mark)
        mark->setActive(true);
}

void NvCvManipCounter::mousePressEvent(QMouseEvent* event)
{
    createCounterElement(event->position().toPoint(), true);
    event->accept();
}

// Adds a mark at the point to the current counter, or starts a new counter if the current object
// is not a mark. With removeOnHit, a point on a mark of the current counter removes that mark
// instead. Returns the number of the counter concerned.
int NvCvManipCounter::createCounterElement(const QPoint& point, bool removeOnHit)
{
    int count = 0;
    int largest = 0;
    const NvCvObject* current = editor ? editor->getCurrentObject() : nullptr;
    const int currentCounter = findCounterIndex(current, count, largest, nullptr);
    if (removeOnHit) {
        int hitCounter = -1;
        int hitPlace = -1;
        NvCvArrow* hit = findCounterElementAt(point, hitCounter, hitPlace);
        // Marks of other counters do not count as hits, so a new mark can be set on top of them.
        if (hit && hitCounter == currentCounter) {
            removeMark(hit, hitCounter, hitPlace);
            return currentCounter;
        }
    }
    // A new counter goes past the highest number and leaves gaps alone: with 1, 2 and 5 in use it
    // becomes 6.
    const int counter = currentCounter >= 0 ? currentCounter : largest + 1;
    NvCvArrow* mark = createMark();
    // The number serves as the name of a new counter, so the first label of counter 6 is "6 #1".
    // For an existing counter updateKernelCounter rewrites the label below with the name its first
    // mark carries.
    mark->setText(markText(QString::number(counter), count + 1));
    // The arrow runs from the label to the counted point: a click at (100, 80) puts the start at
    // (120, 60) and the tip at (100, 80).
    mark->setStartPoint(point + kLabelOffset);
    mark->setEndPoint(point);
    const QList<NvCvArrow*> marks = counters.value(counter);
    mark->setColor(marks.isEmpty() ? NvAppSettings::theGridColor : marks.first()->getColor());
    // Because the new mark becomes current, the next click continues the same counter.
    setCurrentMark(mark);
    QString unit;
    mark->setStep(NvCvPatternManipulator::calibrationScale(unit), unit);
    applyWorldMatrix(mark);
    mark->show();
    // The mark has to be in the list before the kernel update, which builds the stored points from
    // that list.
    counters[counter].append(mark);
    updateKernelCounter(counter, currentCounter < 0);
    return counter;
}

// Removes one mark, which must be the one at `position` in the counter's list. The last mark takes
// the whole counter with it.
void NvCvManipCounter::removeMark(NvCvArrow* mark, int counter, int position)
{
    QList<NvCvArrow*>& marks = counters[counter];
    if (editor && editor->getCurrentObject() == mark) {
        // The neighbour before the mark takes over, or the one after the first mark.
        NvCvArrow* neighbour = position >= 1 ? marks.at(position - 1) : marks.value(1, nullptr);
        if (neighbour)
            neighbour->setActive(true);
        // The editor has to move on to the neighbour, or to nothing, before the mark is deleted,
        // or it would keep a pointer to a deleted object.
        editor->setCurrentTrack(neighbour, false);
    }
    marks.removeAt(position);
    delete mark;
    if (marks.isEmpty()) {
        // This ends the life of the list that `marks` refers to, so the reference must not be used
        // from here on.
        counters.remove(counter);
        pushOwn(new CmdRemoveObject(typeId, counter));
        return;
    }
    // Labels stay without gaps: after removing the second of four marks, the former #3 and #4
    // become #2 and #3.
    renumberCanvasCounter(counter);
    updateKernelCounter(counter, false);
}

void NvCvManipCounter::renumberCanvasCounter(int counter)
{
    const QList<NvCvArrow*> marks = counters.value(counter);
    if (marks.isEmpty())
        return;
    // Taken from the mark that is first now. After the old first mark is removed this still works,
    // as the marks of a counter share one name.
    const QString name = counterName(marks);
    for (qsizetype place = 0; place < marks.size(); ++place)
        marks.at(place)->setText(markText(name, int(place) + 1));
    repaintCanvas();
}

// Writes the canvas state of a counter to the kernel, as a new object if `create` is set and as a
// change otherwise. The labels are renumbered on the way, so they match the order of the stored
// points.
void NvCvManipCounter::updateKernelCounter(int counter, bool create)
{
    const QList<NvCvArrow*> marks = counters.value(counter);
    const NvKernelObjectDataDescr* descr = descriptor();
    if (marks.isEmpty() || !descr)
        return;
    const QString name = counterName(marks);
    const QPoint offset = NvCvPatternManipulator::viewOffset();
    QPolygon points;
    for (qsizetype place = 0; place < marks.size(); ++place) {
        NvCvArrow* mark = marks.at(place);
        // Each mark adds its anchor and then its tip, the order updateCanvasCounter reads them in.
        // With an offset of (10, 0), anchor (120, 60) and tip (100, 80) are stored as (130, 60)
        // and (110, 80).
        points << mark->anchorPoint() + offset << mark->endPoint() + offset;
        mark->setText(markText(name, int(place) + 1));
    }
    NvParamKeyframeVector vector = descr->createKeyframeVector();
    descr->setValue(vector, "pos", points);
    descr->setValue(vector, "col", marks.first()->getColor());
    descr->setValue(vector, "nm", name);
    descr->setValue(vector, "fnt", QFont(QStringLiteral("MS Shell Dlg"), 10));
    descr->setValue(vector, "vis", true);
    if (create) {
        // Set only on creation; a later change carries no value for it.
        descr->setValue(vector, "dispv", QString());
        pushOwn(new CmdCreateObject(typeId, counter, new NvKernelObjectData(vector, descr->getKeyframeTypes(), 0)));
    } else {
        pushOwn(new CmdChangeObject(typeId, counter, vector, false));
    }
}

// Deletes a counter's marks but leaves its number in `counters` with an empty list.
// updateCanvasCounter refills that list, while the removing callers must drop the entry
// themselves.
void NvCvManipCounter::deleteMarks(int counter)
{
    auto it = counters.find(counter);
    if (it == counters.end())
        return;
    for (NvCvArrow* mark : std::as_const(it.value())) {
        // The selection is cleared first, so the editor does not hold a deleted mark.
        if (editor && editor->getCurrentObject() == mark)
            editor->setCurrentTrack(nullptr, false);
        delete mark;
    }
    it.value().clear();
}

// Rebuilds a counter's marks from stored values instead of adjusting the old ones, since their
// number may have changed. If one of the old marks was selected, the selection is lost.
void NvCvManipCounter::updateCanvasCounter(int counter, const NvParamKeyframeVector& values)
{
    deleteMarks(counter);
    // Adds an empty entry when the counter is new to the canvas, which is how objects created in
    // the kernel get their place.
    QList<NvCvArrow*>& marks = counters[counter];
    QString unit;
    const double scale = NvCvPatternManipulator::calibrationScale(unit);
    const QPoint offset = NvCvPatternManipulator::viewOffset();
    const QVariant storedPoints = valueAt(values, PARAM_POS);
    // The stored type is checked before the value is used: something other than a polygon gives no
    // points, and so a counter without marks.
    const QPolygon points = storedPoints.typeId() == QMetaType::QPolygon ? storedPoints.value<QPolygon>() : QPolygon();
    const QVariant storedColor = valueAt(values, PARAM_COLOR);
    const QColor color = storedColor.typeId() == QMetaType::QColor ? storedColor.value<QColor>() : QColor();
    const QVariant storedFont = valueAt(values, PARAM_FONT);
    const QFont font = storedFont.typeId() == QMetaType::QFont ? storedFont.value<QFont>() : QFont();
    const QString name = valueAt(values, PARAM_NAME).toString();
    const bool visible = valueAt(values, PARAM_VISIBLE).toBool();
    // A trailing single point has no tip and makes no mark.
    for (qsizetype pair = 0; pair + 1 < points.size(); pair += 2) {
        // Points 0 and 1 make mark #1, points 2 and 3 make #2. Five points give two marks.
        NvCvArrow* mark = createMark();
        mark->setText(markText(name, int(pair / 2) + 1));
        mark->setFont(font);
        mark->setStartPoint(points.at(pair) - offset);
        mark->setEndPoint(points.at(pair + 1) - offset);
        mark->setColor(color);
        mark->setStep(scale, unit);
        applyWorldMatrix(mark);
        marks.append(mark);
        // Marks of a hidden counter are created and listed all the same, so showing the counter
        // later needs no rebuild.
        if (visible)
            mark->show();
    }
    repaintCanvas();
}

// Redraws the counters for the kernel's current frame, and only when `all` is set. The offset and
// frame arguments go unused; both values are read afresh from the kernel data or the view.
void NvCvManipCounter::recreateCanvasObjects(QPoint, qint64, bool all)
{
    if (!all)
        return;
    const qint64 frame = qint64(kernelData->currentFrame);
    // The numbers are copied first because updateCanvasCounter works on `counters` itself during
    // the loop.
    const QList<int> numbers = counters.keys();
    for (int counter : numbers) {
        const NvKernelObjectData* data = kernelData->getObject(typeId, counter);
        if (!data)
            continue;
        const NvParamKeyframeVector values = data->getKeyframesAt(frame);
        if (valueAt(values, PARAM_VISIBLE).toBool())
            updateCanvasCounter(counter, values);
    }
}

void NvCvManipCounter::slotFrameReadyStopInKernel(Int64 aFrame)
{
    if (busy)
        return;
    // The last argument is the `all` flag, so a new frame rebuilds the marks only while the
    // current view is animated.
    recreateCanvasObjects(NvCvPatternManipulator::viewOffset(), aFrame, theCurrentViewAnimated);
}

void NvCvManipCounter::slotObjectCreatedInKernel(int aType, int aIdx, const NvKernelObjectData* aData)
{
    // A counter already on the canvas is left alone, so its marks are not built a second time.
    if (busy || aType != typeId || !aData || counters.contains(aIdx))
        return;
    updateCanvasCounter(aIdx, aData->getKeyframesAt(qint64(kernelData->currentFrame)));
}

void NvCvManipCounter::slotObjectChangedInKernel(int aType, int aIdx, const NvKernelObjectData* aData)
{
    if (busy || aType != typeId || !aData || !counters.contains(aIdx))
        return;
    updateCanvasCounter(aIdx, aData->getKeyframesAt(qint64(kernelData->currentFrame)));
}

void NvCvManipCounter::slotObjectRemovedInKernel(int aType, int aIdx)
{
    if (busy || aType != typeId || !counters.contains(aIdx))
        return;
    // Only the canvas side is cleaned up and no command is pushed, because the kernel object has
    // already been removed.
    deleteMarks(aIdx);
    counters.remove(aIdx);
    repaintCanvas();
}

void NvCvManipCounter::slotObjectShowInKernel(int aType, int aIdx, bool aShow)
{
    if (busy || aType != typeId)
        return;
    // An unknown number gives an empty list, so the loop does nothing.
    for (NvCvArrow* mark : counters.value(aIdx))
        mark->setVisible(aShow);
    repaintCanvas();
}

void NvCvManipCounter::slotObjectColorChangedInKernel(int aType, int aIdx, const QColor& aColor)
{
    if (busy || aType != typeId)
        return;
    for (NvCvArrow* mark : counters.value(aIdx))
        mark->setColor(aColor);
    repaintCanvas();
}

void NvCvManipCounter::slotCalibrationChangedInKernel(const QString&, const NvCalibData& aData)
{
    const double width = kernelData->getCurrentImageSize().width() * kernelData->zoom;
    // Canvas pixels per calibrated unit: an image 800 wide at zoom 0.5 with a frame width of 200
    // gives 400 / 200 = 2. A frame width near zero gives 0 instead of a huge scale.
    const double scale = aData.frameWidth > 0.001 ? width / aData.frameWidth : 0.0;
    for (const QList<NvCvArrow*>& marks : std::as_const(counters)) {
        for (NvCvArrow* mark : marks)
            mark->setStep(scale, aData.unit);
    }
    repaintCanvas();
}

void NvCvManipCounter::slotCanvasObjectChanged(NvCvObject* item)
{
    // The editor reports objects of other tools as well; those give -1 and are passed over.
    const int counter = getObjectIdx(item);
    if (counter >= 0)
        updateKernelCounter(counter, false);
}

void NvCvManipCounter::slotCurrentResChangedByCameraInKernel(QSize oldSize, QSize newSize)
{
    const NvKernelObjectDataDescr* descr = descriptor();
    if (busy || !descr || oldSize.width() <= 0 || newSize.width() <= 0)
        return;
    // The width ratio is applied to both axes: going from 640 to 1280 moves a point from (10, 15)
    // to (20, 30).
    const double ratio = double(newSize.width()) / double(oldSize.width());
    for (auto it = counters.constBegin(); it != counters.constEnd(); ++it) {
        NvKernelObjectData* data = kernelData->getObject(typeId, it.key());
        if (!data)
            continue;
        QPolygon points = valueAt(data->getDefaultKeyframes(), PARAM_POS).value<QPolygon>();
        for (QPoint& point : points)
            point = QPoint(NvCvItemGeometry::roundHalfUp(point.x() * ratio),
                           NvCvItemGeometry::roundHalfUp(point.y() * ratio));
        // Only the positions are filled in. They go straight into the kernel data without a
        // command, so the rescaling is not an undo step.
        NvParamKeyframeVector vector = descr->createKeyframeVector();
        descr->setValue(vector, "pos", points);
        // The lock is taken anew for each counter and is released before the canvas is redrawn
        // below.
        QMutexLocker lock(&kernelData->objectsMutex);
        data->update(vector);
    }
    recreateCanvasObjects(NvCvPatternManipulator::viewOffset(), -1, true);
}

int NvCvManipCounter::storedMarkCount(const NvKernelObjectData* data) const
{
    if (!data)
        return 0;
    const NvParamKeyframeVector values = data->getKeyframesAt(qint64(kernelData->currentFrame));
    // Two points make a mark, so a trailing single point is not counted, in line with what
    // updateCanvasCounter draws.
    return int(valueAt(values, PARAM_POS).value<QPolygon>().size() / 2);
}

// Fills `units` and the result with one entry per requested name, in the same order, so the two
// can be read side by side. An unknown name gets an empty unit and an invalid value.
QList<QVariant> NvCvManipCounter::getValues(const QStringList& names, const NvKernelObjectData* data,
                                            QStringList& units)
{
    units.clear();
    QList<QVariant> result;
    for (const QString& name : names) {
        // Names are compared in their translated form, the same one initManipulator puts into
        // animatedValueNames.
        if (name == tr("Count")) {
            units.append(tr("pcs"));
            result.append(storedMarkCount(data));
        } else if (name == tr("% Of Total")) {
            units.append(tr("%"));
            int total = 0;
            for (const NvKernelObjectData* counter : std::as_const(kernelData->getObjectsOfType(typeId)))
                total += storedMarkCount(counter);
            // A counter with 3 of 12 marks gives 25. When no counter has a mark there is no share
            // to state, and the invalid value also avoids a division by zero.
            result.append(total == 0 ? QVariant() : QVariant(100.0 * storedMarkCount(data) / total));
        } else {
            units.append(QString());
            result.append(QVariant());
        }
    }
    return result;
}

// Removes just the given mark; the counter goes too only if this was its last one. Use
// removeCounter to drop all marks at once.
void NvCvManipCounter::removeCvObject(NvCvObject* object)
{
    int count = 0;
    int largest = 0;
    int position = -1;
    const int counter = findCounterIndex(object, count, largest, &position);
    if (counter < 0)
        return;
    removeMark(counters[counter].at(position), counter, position);
    repaintCanvas();
}

void NvCvManipCounter::removeCounter(NvCvObject* mark)
{
    const int counter = getObjectIdx(mark);
    if (counter < 0)
        return;
    // This deletes the passed mark too, so it must not be used afterwards. Its counter number was
    // looked up beforehand for that reason.
    deleteMarks(counter);
    counters.remove(counter);
    pushOwn(new CmdRemoveObject(typeId, counter));
    repaintCanvas();
}

void NvCvManipCounter::setColorCvObject(NvCvObject* object, QColor color)
{
    const int counter = getObjectIdx(object);
    if (counter < 0)
        return;
    for (NvCvArrow* mark : counters.value(counter))
        mark->setColor(color);
    // rgb() leaves out the alpha value, so the stored colour is opaque.
    pushOwn(new CmdChangeObjectColor(typeId, counter, QColor(color.rgb())));
    repaintCanvas();
}

void NvCvManipCounter::showCvObject(NvCvObject* object, bool show)
{
    const int counter = getObjectIdx(object);
    if (counter < 0)
        return;
    const QList<NvCvArrow*> marks = counters.value(counter);
    for (NvCvArrow* mark : marks)
        mark->setVisible(show);
    pushOwn(new CmdShowObject(typeId, counter, show));
    repaintCanvas();
    // The selection is cleared after showing as well as after hiding, so the next click on the
    // canvas starts a new counter.
    if (editor && getObjectIdx(editor->getCurrentObject()) == counter)
        editor->setCurrentTrack(nullptr, true);
}

void NvCvManipCounter::actionOnCvObject(NvCvObject* object, QPoint, int id)
{
    if (getObjectIdx(object) < 0)
        return;
    if (id == 0)
        removeCounter(object);
    else if (id == 1 || id == 2)
        showCvObject(object, id == 2);
}

int NvCvManipCounter::createObjectFromContour(const NvCVSequence& contour, QString)
{
    // The centre is relative to the outline's origin: origin (100, 50) and centre (7, 4) give
    // (107, 54). Removal is switched off, so an outline whose centre falls on an existing mark
    // still adds one. As each new mark becomes current, outlines created in a row end up in the
    // same counter.
    return createCounterElement(QPoint(contour.originX + contour.cog.x(), contour.originY + contour.cog.y()), false);
}

void NvCvManipCounter::constructDataObject(const QDomElement& element, QProgressDialog* progress)
{
    const NvKernelObjectDataDescr* descr = descriptor();
    if (!descr)
        return;
    int storedIndex = -1;
    NvKernelObjectData* data = descr->createObjectDataFromXML(element, storedIndex, progress);
    // An element without a whole mark (a pair of points) where the canvas shows it is skipped;
    // loading goes on with the next one. Such a counter would have nothing on the canvas to
    // select or remove it by, so its row in the measurement window would outlive the image.
    const QVariant points =
        data ? valueAt(data->getKeyframesAt(qint64(kernelData->currentFrame)), PARAM_POS) : QVariant();
    if (!data || points.typeId() != QMetaType::QPolygon || points.value<QPolygon>().size() < 2 || !undoStack) {
        // The data belongs to this method until a command receives it, so it is deleted on this
        // way out; a null pointer is harmless here.
        delete data;
        return;
    }
    // Numbers may have gaps, so the table's size would collide with a counter in use.
    const int counter = (counters.isEmpty() ? 0 : counters.lastKey()) + 1;
    // The index stored in the file is not used. No marks exist yet at this point:
    // slotObjectCreatedInKernel draws them when the kernel reports the new object.
    undoStack->push(new CmdCreateObject(typeId, counter, data));
}
