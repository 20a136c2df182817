/*
 * Lets the user drag out rectangular views on the canvas, stores them as kernel objects, and can
 * make one of them the current view, whose rectangle becomes the image's region (roi). Stored
 * geometry is a centre, width and height in image coordinates, while canvas items are placed
 * relative to the region's corner, so a moved region means repositioned items. Canvas edits change
 * the item first and then push a command; kernel changes come in through slots, many of which
 * return at once while busy is set. The roi, theCurrentView and theCurrentViewAnimated have to
 * change together, followed by refreshFrame().
 */
#include "NvCvManipView.h"

#include <QCursor>
#include <QDomElement>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPixmap>
#include <QToolButton>

#include <cmath>

#include "NvAppError.h"
#include "NvAppSettings.h"
#include "NvCvEditor.h"
#include "NvCvView.h"
#include "NvFilterCommands.h"
#include "NvImage.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"

namespace {
// These numbers are both the ids registered in initManipulator() and the positions valueAt() reads
// in a keyframe vector, so the two uses must stay in step.
const int PARAM_VISIBLE = 0;
const int PARAM_COLOR = 1;
const int PARAM_POSITION = 2;
const int PARAM_WIDTH = 3;
const int PARAM_HEIGHT = 4;
// Counts the "offset" parameter too, which is registered with the literal id 5 and has no constant
// here.
const int PARAM_COUNT = 6;
// Lower limits for a view drawn with the mouse; views made from contours or loaded data are not
// held to them.
const int kMinWidth = 128;
const int kMinHeight = 64;
const int kWidthStep = 32;
// A smaller view is taken for a slip of the mouse or a speck of a contour.
const double kMinDiagonal = 20.0;

// A missing or null entry gives an invalid QVariant, which the callers' conversions turn into 0,
// false or the point (0, 0) instead of failing.
QVariant valueAt(const NvParamKeyframeVector& values, int param)
{
    return param < values.size() && !values.at(param).isNull() ? values.at(param).getValue() : QVariant();
}

// The view's rectangle in image coordinates: its centre, width and height.
QRect viewRegion(const NvParamKeyframeVector& values)
{
    // Halves are cut to whole pixels: centre (100, 80) with size 128 x 64 gives a rectangle
    // starting at (36, 48).
    const QPoint centre = valueAt(values, PARAM_POSITION).toPoint();
    const int width = valueAt(values, PARAM_WIDTH).toInt();
    const int height = valueAt(values, PARAM_HEIGHT).toInt();
    return QRect(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

// QRect::right() is left + width - 1, so this measures between the corner points. A rectangle
// built from two points therefore gets exactly the distance between them.
double diagonal(const QRect& rect)
{
    return std::hypot(double(rect.right() - rect.left()), double(rect.bottom() - rect.top()));
}

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2, where std::round() would give
// -3.
int roundHalfUp(double value)
{
    return int(std::floor(value + 0.5));
}

// Rounds towards minus infinity, so -1 divided by 32 gives -1, where plain integer division would
// give 0.
int floorDivide(int value, int divisor)
{
    return int(std::floor(double(value) / divisor));
}

void logWarning(const QString& location, const QString& message)
{
    NvAppError(NvAppError::CAT_WARNING, 0, -1, nullptr, location, QStringLiteral("NvCvManipView"), message);
}
} // namespace

NvCvManipView::NvCvManipView(QToolBar* toolBar, QObject* parent)
    : NvCvManipulator(toolBar, parent), theCursor(QPixmap(QStringLiteral(":/ViewCursor.png")), 15, 15),
      theNewView(nullptr), theCurrentView(nullptr)
{
    typeId = TYPE;
    initManipulator(toolBar);
}

// Leaves the type registration and the signal connections to a later call of initManipulator().
NvCvManipView::NvCvManipView(QObject* parent)
    : NvCvManipulator(parent), theCursor(QPixmap(QStringLiteral(":/ViewCursor.png")), 15, 15), theNewView(nullptr),
      theCurrentView(nullptr)
{
    typeId = TYPE;
}

void NvCvManipView::initManipulator(QToolBar* bar)
{
    // An existing button means the base part has been set up already, so only the kernel side
    // below is done.
    if (!button)
        NvCvManipulator::initManipulator(bar);
    // If the type or its descriptor is refused, valid stays false and the method ends before any
    // signal is connected, so the tool does not follow the kernel.
    valid = kernelData->registerObjectType(this, TYPE);
    if (!valid)
        return;
    auto* descr = new NvKernelObjectDataDescr(TYPE, PARAM_COUNT);
    descr->addParamDescr(PARAM_VISIBLE, "vis", QMetaType::Bool, ParamDescr::KF_CONSTANT);
    descr->addParamDescr(PARAM_COLOR, "col", QMetaType::QColor, ParamDescr::KF_CONSTANT);
    // Position is the one parameter registered as interpolated; size, colour and visibility are
    // registered as constant.
    descr->addParamDescr(PARAM_POSITION, "pos", QMetaType::QPoint, ParamDescr::KF_INTERPOLATED);
    descr->addParamDescr(PARAM_WIDTH, "width", QMetaType::Int, ParamDescr::KF_CONSTANT);
    descr->addParamDescr(PARAM_HEIGHT, "height", QMetaType::Int, ParamDescr::KF_CONSTANT);
    descr->addParamDescr(5, "offset", QMetaType::QPoint, ParamDescr::KF_CONSTANT);
    valid = kernelData->registerDataDescriptor(descr, TYPE);
    if (!valid) {
        // A refused descriptor still belongs to this method. After a successful registration it is
        // left to kernelData and must not be deleted here.
        delete descr;
        return;
    }

    connect(signalCenter, &NvTZSignalCenter::signalCalibrationChanged, this,
            &NvCvManipulator::slotCalibrationChangedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalCurrentResChangedByCamera, this,
            &NvCvManipView::slotCurrentResChangedByCameraInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalCalibrationCurrent, this,
            &NvCvManipulator::slotCalibrationChangedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectShow, this, &NvCvManipulator::slotObjectShowInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectShowValue, this,
            &NvCvManipulator::slotObjectShowValueInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectRemoved, this, &NvCvManipulator::slotObjectRemovedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectColorChanged, this,
            &NvCvManipulator::slotObjectColorChangedInKernel);
    // Playout and stop share one slot, so animated views follow their keyframes during playback as
    // well as on a still frame.
    connect(signalCenter, &NvTZSignalCenter::signalFrameReadyPlayout, this, &NvCvManipView::slotFrameReadyStopInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalFrameReadyStop, this, &NvCvManipView::slotFrameReadyStopInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalNewMediaReady, this, &NvCvManipView::slotNewMediaReadyInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectCreated, this, &NvCvManipView::slotObjectCreatedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectChanged, this, &NvCvManipView::slotObjectChangedInKernel);
    // This signal only moves the image region to the arriving frame; the canvas items follow with
    // the frame-ready signals above.
    connect(signalCenter, &NvTZSignalCenter::signalFrameArrived, this, &NvCvManipView::slotFrameArrivedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalCurrentView, this, &NvCvManipulator::slotCurrentViewInKernel);

    theIcon = QIcon(QStringLiteral(":/View.svg"));
    if (button) {
        button->setIcon(theIcon);
        button->setToolTip(tr("View tool"));
        button->setWhatsThis(tr("Tool for creating virtual views on the image view"));
    }
}

QList<QPair<QString, int>> NvCvManipView::getCustomActions()
{
    // The id 0 is the one action that actionOnCvObject() accepts; a new entry here needs a branch
    // there.
    return {qMakePair(tr("Set as current view"), 0)};
}

QStringList NvCvManipView::getObjectTypeNames()
{
    return {tr("Viewport")};
}

QString NvCvManipView::getObjectName(int)
{
    return tr("Viewport");
}

QString NvCvManipView::getObjectName(const NvCvObject*)
{
    return tr("Viewport");
}

void NvCvManipView::setCvEditor(NvCvEditor* view)
{
    NvCvManipulator::setCvEditor(view);
    // The unique connection keeps a repeated call with the same editor from connecting twice,
    // which would push two commands for one edit.
    if (editor)
        connect(editor, &NvCvEditor::signalCanvasObjectChanged, this, &NvCvManipView::slotCanvasObjectChanged,
                Qt::UniqueConnection);
}

// Conversions between items and stored data

qint64 NvCvManipView::currentFrame() const
{
    return qint64(kernelData->currentFrame);
}

// The offset between canvas and image coordinates. With the region at (200, 100), the image point
// (300, 180) lies at (100, 80) on the canvas.
QPoint NvCvManipView::regionOrigin() const
{
    const NvImage* image = kernelData->image;
    return image ? QPoint(image->roi.x, image->roi.y) : QPoint(0, 0);
}

// Reports false and leaves both the roi and origin untouched when there is no image, no data or no
// overlap, so callers can keep their old state. A partly outside view is clipped: on a 640 x 480
// image, centre (600, 240) with size 128 x 64 starts at x 536 and keeps a width of 104.
bool NvCvManipView::setRegionFromView(const NvKernelObjectData* data, qint64 frame, QPoint& origin)
{
    NvImage* image = kernelData->image;
    if (!image || !data)
        return false;
    NvParamKeyframeVector values;
    {
        // The lock covers just the copy of the keyframes; the clipping works on that copy.
        QMutexLocker lock(&kernelData->objectsMutex);
        values = data->getKeyframesAt(frame);
    }
    // The document cuts the region out of every frame: it must lie on the image.
    const QRect region = viewRegion(values).intersected(QRect(0, 0, image->width, image->height));
    if (region.isEmpty())
        return false;
    image->roi = NvImage::Roi{region.x(), region.y(), region.width(), region.height()};
    origin = region.topLeft();
    return true;
}

void NvCvManipView::resetRegion()
{
    if (NvImage* image = kernelData->image)
        image->roi = NvImage::Roi{0, 0, image->width, image->height};
}

// Takes the region's corner off the stored centre, then spreads half the size to each side: a
// centre at x 300 with origin 200 and width 128 gives the edges 36 and 164.
void NvCvManipView::placeItem(NvCvView* view, const NvParamKeyframeVector& values, const QPoint& origin)
{
    const QPoint centre = valueAt(values, PARAM_POSITION).toPoint() - origin;
    const int width = valueAt(values, PARAM_WIDTH).toInt();
    const int height = valueAt(values, PARAM_HEIGHT).toInt();
    view->setRect(QPoint(centre.x() - width / 2, centre.y() - height / 2),
                  QPoint(centre.x() + width / 2, centre.y() + height / 2));
}

// Adds the region's corner back, undoing the shift made by placeItem(): edges at 36 and 164 with
// the region at x 200 give a stored centre of x 300. The result is false as soon as the descriptor
// is missing or one value is refused.
bool NvCvManipView::fillGeometry(const NvCvView* view, NvParamKeyframeVector& vector) const
{
    const NvKernelObjectDataDescr* descr = kernelData->getDataDescriptor(TYPE);
    const QRect& rect = view->rect();
    const QPoint origin = regionOrigin();
    const QPoint centre((rect.left() + rect.right()) / 2 + origin.x(), (rect.top() + rect.bottom()) / 2 + origin.y());
    return descr && descr->setValue(vector, "pos", centre) &&
           descr->setValue(vector, "width", rect.right() - rect.left()) &&
           descr->setValue(vector, "height", rect.bottom() - rect.top() + 1);
}

// Works without an editor too; the item then gets no scene. The caller still has to set its
// rectangle and enter it in objects.
NvCvView* NvCvManipView::createItem(int index)
{
    return new NvCvView(this, editor ? editor->scene() : nullptr, QString::number(index), editor);
}

// One above the highest key, so gaps are not filled: keys 1 and 4 give 5. An index can come back
// once the highest one has been removed.
int NvCvManipView::nextIndex() const
{
    return objects.isEmpty() ? 1 : objects.lastKey() + 1;
}

void NvCvManipView::dressItem(NvCvView* view, const QColor& color)
{
    QString name;
    const NvCalibData calibration = kernelData->getCurrentCalibData(name);
    // Canvas pixels per calibration unit: an image 1000 wide at zoom 0.5 with a frame width of 50
    // gives 10. The guard avoids dividing by zero, and an uncalibrated image gets step 0.
    const double step = calibration.frameWidth > 0.001
                            ? kernelData->getCurrentImageSize().width() * kernelData->zoom / calibration.frameWidth
                            : 0.0;
    view->setColor(color);
    view->setStep(step, calibration.unit);
    view->adjustScale(editor ? editor->worldMatrix() : QTransform());
}

void NvCvManipView::activateItem(NvCvView* view)
{
    if (editor) {
        // The former object is switched off before setCurrentTrack() replaces it, as it could not
        // be fetched from the editor afterwards.
        if (NvCvObject* current = editor->getCurrentObject())
            current->setActive(false);
        editor->setCurrentTrack(view, false);
    }
    view->setActive(true);
}

void NvCvManipView::storeNewItem(NvCvView* view, int index)
{
    const NvKernelObjectDataDescr* descr = kernelData->getDataDescriptor(TYPE);
    if (!descr)
        return;
    // Entered before the command is pushed, so slotObjectCreatedInKernel() finds the index taken
    // and does not build a second item for the same view.
    objects.insert(index, view);
    NvParamKeyframeVector vector = descr->createKeyframeVector();
    const bool filled = descr->setValue(vector, "vis", true) &&
                        descr->setValue(vector, "col", NvAppSettings::theGridColor) && fillGeometry(view, vector);
    Q_UNUSED(filled);
    pushOwn(new CmdCreateObject(TYPE, index, new NvKernelObjectData(vector, descr->getKeyframeTypes(), 0)));
}

// Drawing a new view

void NvCvManipView::mousePressEvent(QMouseEvent* event)
{
    if (!editor) {
        event->ignore();
        return;
    }
    // A second press before the release starts over instead of leaving a stray view behind.
    if (theNewView)
        removeCvObject(theNewView);
    thePressPos = event->position().toPoint();
    // Until the button is released the item is held by theNewView alone and not by objects, so the
    // loops over objects pass it by and no command exists for it.
    theNewView = createItem(nextIndex());
    theNewView->setRect(thePressPos, thePressPos + QPoint(kMinWidth, kMinHeight));
    dressItem(theNewView, NvAppSettings::theGridColor);
    activateItem(theNewView);
    // Moves the pointer to the far corner of the minimum rectangle; otherwise the user would have
    // to drag across 128 x 64 pixels before the view began to grow.
    QCursor::setPos(editor->getGlobalPos(theNewView->rect().bottomRight()));
    theNewView->show();
    event->accept();
}

void NvCvManipView::mouseMoveEvent(QMouseEvent* event)
{
    if (!theNewView) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    // Width grows in steps of 32 and height by single pixels: a drag of (200, 90) gives 192 x 90.
    // Dragging left or up gives negative distances, which the minimum replaces.
    int width = qMax(kMinWidth, kWidthStep * floorDivide(point.x() - thePressPos.x(), kWidthStep));
    int height = qMax(kMinHeight, point.y() - thePressPos.y());
    // The square takes the larger side, so its width may leave the steps of 32: a drag of (100,
    // 200) gives 200 x 200.
    if (event->modifiers() & Qt::AltModifier)
        width = height = qMax(width, height);
    theNewView->setRect(thePressPos, thePressPos + QPoint(width, height));
    event->accept();
}

void NvCvManipView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!theNewView) {
        event->ignore();
        return;
    }
    NvCvView* view = theNewView;
    // Cleared before storing, because removeCvObject() deletes whatever theNewView points to
    // without an undo step.
    theNewView = nullptr;
    // Worked out again rather than kept from the press, since another view may have been created
    // meanwhile; the name is then brought into line.
    const int index = nextIndex();
    view->setName(QString::number(index));
    storeNewItem(view, index);
    event->accept();
}

// Mirroring the object store

void NvCvManipView::slotCanvasObjectChanged(NvCvObject* object)
{
    int index = -1;
    NvKernelObjectData* data = nullptr;
    const NvKernelObjectDataDescr* descr = kernelData->getDataDescriptor(TYPE);
    if (!descr || !lookUp(object, index, data))
        return;
    // Carries colour and geometry only; "vis" is not set by an edit on the canvas.
    NvParamKeyframeVector vector = descr->createKeyframeVector();
    const bool filled =
        descr->setValue(vector, "col", object->getColor()) && fillGeometry(static_cast<NvCvView*>(object), vector);
    Q_UNUSED(filled);
    // An animated view keeps the edit as a keyframe at the frame on show.
    if (data->animated)
        vector.setFrameNumber(currentFrame());
    pushOwn(new CmdChangeObject(TYPE, index, vector, false));
}

void NvCvManipView::slotObjectCreatedInKernel(int aType, int aIdx, const NvKernelObjectData* aData)
{
    // Ignores our own commands and indices that already have an item. What remains are views
    // created elsewhere, for which an item has to be built.
    if (busy || aType != TYPE || !aData || objects.contains(aIdx))
        return;
    NvCvView* view = createItem(aIdx);
    const NvParamKeyframeVector values = aData->getKeyframesAt(currentFrame());
    placeItem(view, values, regionOrigin());
    dressItem(view, valueAt(values, PARAM_COLOR).value<QColor>());
    view->setVisible(valueAt(values, PARAM_VISIBLE).toBool());
    objects.insert(aIdx, view);
    repaintCanvas();
}

void NvCvManipView::slotObjectChangedInKernel(int aType, int aIdx, const NvKernelObjectData* aData)
{
    NvCvObject* item = busy || aType != TYPE || !aData ? nullptr : objects.value(aIdx, nullptr);
    if (!item)
        return;
    // Updates the geometry only; colour and visibility have their own signals.
    placeItem(static_cast<NvCvView*>(item), aData->getKeyframesAt(currentFrame()), regionOrigin());
    repaintCanvas();
}

void NvCvManipView::slotObjectRemovedInKernel(int aType, int aIdx)
{
    // Has to be worked out before the base slot runs, as that may take the item out of objects.
    // Afterwards theCurrentView may point to a deleted item, so it is simply set to null here
    // instead of going through clearCurrentView(), which would still use it.
    const bool wasCurrent = !busy && aType == TYPE && theCurrentView && objects.value(aIdx, nullptr) == theCurrentView;
    NvCvManipulator::slotObjectRemovedInKernel(aType, aIdx);
    if (!wasCurrent)
        return;
    // The view under the region is gone: the whole image comes back, for every tool.
    theCurrentView = nullptr;
    theCurrentViewAnimated = false;
    resetRegion();
    // The kernel's fields are set before the signal goes out, so receivers that read them already
    // see that no view is current.
    kernelData->currentViewType = -1;
    kernelData->currentViewIndex = -1;
    // Keeps slotCurrentViewInKernel() from reacting to our own signal.
    busy = true;
    Q_EMIT signalCenter->signalCurrentView(-1, -1);
    busy = false;
    refreshFrame(QPoint(0, 0));
}

void NvCvManipView::slotObjectShowInKernel(int aType, int aIdx, bool aShow)
{
    // The current view's rectangle stays hidden; its "vis" shows again when it stops being current.
    if (aType == TYPE && theCurrentView && objects.value(aIdx, nullptr) == theCurrentView)
        return;
    NvCvManipulator::slotObjectShowInKernel(aType, aIdx, aShow);
}

void NvCvManipView::recreateCanvasObjects(QPoint, qint64 frame, bool all)
{
    // The origin comes from the image's roi and not from the unnamed point argument, so the region
    // must be set before this call. Without all, only animated views are moved.
    const QPoint origin = regionOrigin();
    for (auto it = objects.constBegin(); it != objects.constEnd(); ++it) {
        const NvKernelObjectData* data = kernelData->getObject(TYPE, it.key());
        if (!data || !(data->animated || all))
            continue;
        placeItem(static_cast<NvCvView*>(it.value()), data->getKeyframesAt(frame), origin);
    }
    repaintCanvas();
}

void NvCvManipView::removeCvObject(NvCvObject* object)
{
    // The current view cannot be removed this way; it has to stop being current first.
    if (!object || object == theCurrentView)
        return;
    if (object == theNewView) {
        // Not stored yet: nothing to undo.
        delete theNewView;
        theNewView = nullptr;
        repaintCanvas();
        return;
    }
    NvCvManipulator::removeCvObject(object);
}

void NvCvManipView::showCvObject(NvCvObject* object, bool show)
{
    NvCvManipulator::showCvObject(object, show);
    // "Show" changes what the view shows once it is no longer current; its rectangle stays hidden.
    if (object && object == theCurrentView)
        object->setVisible(false);
}

// The current view

void NvCvManipView::setCurrentViewVisible(bool visible)
{
    // Acts on theCurrentView, so callers show the old view before replacing the pointer and hide
    // the new one after. It is also called while no view is current and relies on lookUp() to end
    // it then.
    int index = -1;
    NvKernelObjectData* data = nullptr;
    if (!lookUp(theCurrentView, index, data))
        return;
    bool shown = false;
    {
        QMutexLocker lock(&kernelData->objectsMutex);
        shown = valueAt(data->getDefaultKeyframes(), PARAM_VISIBLE).toBool();
    }
    // A view whose stored "vis" is false is hidden anyway and must not appear just because it
    // stops being current.
    if (!shown)
        return;
    // A hidden rectangle must not stay selected, where a key could move or delete it unseen.
    if (!visible && editor)
        editor->removeFromSelection(theCurrentView);
    theCurrentView->setVisible(visible);
}

// Expects the roi to be set already. The items are moved first, then the signal tells the
// listeners that the frame has to be shown again.
void NvCvManipView::refreshFrame(const QPoint& origin)
{
    const qint64 frame = currentFrame();
    recreateCanvasObjects(origin, frame, true);
    Q_EMIT signalCenter->signalFrameReadyStop(frame);
}

void NvCvManipView::editCvObject(NvCvObject* object, QPoint globalPos)
{
    // Editing a view means making it current, so there is nothing to do for the one that already
    // is.
    if (object != theCurrentView)
        actionOnCvObject(object, globalPos, 0);
}

void NvCvManipView::actionOnCvObject(NvCvObject* object, QPoint, int action)
{
    int index = -1;
    NvKernelObjectData* data = nullptr;
    if (action != 0 || !lookUp(object, index, data))
        return;
    QPoint origin;
    // Comes first because it can fail: a view outside the image then leaves the old current view,
    // its region and the undo history as they were.
    if (!setRegionFromView(data, currentFrame(), origin)) {
        logWarning(QStringLiteral("actionOnCvObject()"),
                   tr("The view %1 lies outside the image and cannot be made current").arg(index));
        return;
    }
    theCurrentViewAnimated = data->animated;
    pushOwn(new CmdSetCurrentView(TYPE, index));
    // The order matters: show the former view's rectangle, switch the pointer, then hide the new
    // one, whose area now fills the canvas.
    setCurrentViewVisible(true);
    theCurrentView = object;
    setCurrentViewVisible(false);
    refreshFrame(origin);
}

void NvCvManipView::clearCurrentView()
{
    // Must run while theCurrentView is still set, as it is the item to be shown again.
    setCurrentViewVisible(true);
    theCurrentView = nullptr;
    theCurrentViewAnimated = false;
    resetRegion();
}

void NvCvManipView::slotResetView()
{
    // Without a current view there is nothing to undo, so no command is pushed.
    if (!theCurrentView)
        return;
    clearCurrentView();
    pushOwn(new CmdSetCurrentView(-1, -1));
    refreshFrame(QPoint(0, 0));
}

// Follows a change of the current view that was not made by this tool's own push. Negative numbers
// clear the view; another type or an unknown index is ignored.
void NvCvManipView::slotCurrentViewInKernel(int aType, int aIdx)
{
    if (busy)
        return;
    QPoint origin(0, 0);
    if (aType < 0 || aIdx < 0) {
        if (!theCurrentView)
            return;
        clearCurrentView();
    } else {
        NvCvObject* item = aType == TYPE ? objects.value(aIdx, nullptr) : nullptr;
        const NvKernelObjectData* data = item ? kernelData->getObject(TYPE, aIdx) : nullptr;
        if (!data)
            return;
        // Unlike actionOnCvObject(), a view outside the image still becomes current here, with the
        // whole image as region; origin then keeps its (0, 0).
        if (!setRegionFromView(data, currentFrame(), origin))
            resetRegion();
        setCurrentViewVisible(true);
        theCurrentViewAnimated = data->animated;
        theCurrentView = item;
        setCurrentViewVisible(false);
    }
    refreshFrame(origin);
}

void NvCvManipView::slotFrameArrivedInKernel(Int64 aFrame)
{
    int index = -1;
    NvKernelObjectData* data = nullptr;
    if (busy || !lookUp(theCurrentView, index, data))
        return;
    QPoint origin;
    // Uses the arriving frame, not currentFrame(), so an animated view is cut out at its place in
    // that very frame. If it lies off the image there, the previous region stays.
    setRegionFromView(data, aFrame, origin);
}

void NvCvManipView::slotFrameReadyStopInKernel(Int64 aFrame)
{
    if (busy)
        return;
    // An animated current view moves the region itself, which shifts every item on the canvas;
    // otherwise only the animated views need a new place.
    recreateCanvasObjects(regionOrigin(), aFrame, theCurrentViewAnimated);
}

void NvCvManipView::slotNewMediaReadyInKernel(const NvMediaInfo&, bool&)
{
    if (!theCurrentView)
        return;
    // The index has to be looked up while the item still exists. No command is pushed, so this
    // removal is not an undo step.
    objects.remove(getObjectIdx(theCurrentView));
    delete theCurrentView;
    theCurrentView = nullptr;
    theCurrentViewAnimated = false;
}

// Rescales the stored defaults in place, without a command. From width 1920 to 1280, a centre at x
// 961 becomes 641 by rounding, while a width of 200 becomes 133 because sizes are cut off.
void NvCvManipView::slotCurrentResChangedByCameraInKernel(QSize oldSize, QSize newSize)
{
    const NvKernelObjectDataDescr* descr = kernelData->getDataDescriptor(TYPE);
    if (busy || !descr || oldSize.width() <= 0 || newSize.width() <= 0)
        return;
    // Both axes follow the width, so the views keep their shape.
    const double scale = double(newSize.width()) / double(oldSize.width());
    for (auto it = objects.constBegin(); it != objects.constEnd(); ++it) {
        NvKernelObjectData* data = kernelData->getObject(TYPE, it.key());
        if (!data)
            continue;
        // Held for one object at a time and released before the items are placed again below.
        QMutexLocker lock(&kernelData->objectsMutex);
        const NvParamKeyframeVector defaults = data->getDefaultKeyframes();
        const QPoint centre = valueAt(defaults, PARAM_POSITION).toPoint();
        NvParamKeyframeVector vector = descr->createKeyframeVector();
        const bool filled =
            descr->setValue(vector, "pos", QPoint(roundHalfUp(centre.x() * scale), roundHalfUp(centre.y() * scale))) &&
            descr->setValue(vector, "width", int(valueAt(defaults, PARAM_WIDTH).toInt() * scale)) &&
            descr->setValue(vector, "height", int(valueAt(defaults, PARAM_HEIGHT).toInt() * scale));
        Q_UNUSED(filled);
        data->update(vector);
    }
    recreateCanvasObjects(regionOrigin(), -1, true);
}

// Views from contours and files

NvParamKeyframeVector NvCvManipView::createKeyframesFromContour(NvCvObject* object, const NvCVSequence& contour,
                                                                qint64 frame)
{
    const NvKernelObjectDataDescr* descr = kernelData->getDataDescriptor(TYPE);
    if (!descr)
        return NvParamKeyframeVector();
    NvParamKeyframeVector vector = descr->createKeyframeVector();
    // An object that is not one of this tool's views gets the fresh vector back, with no geometry
    // and no frame number set.
    if (getObjectIdx(object) < 0)
        return vector;
    const QRect box = contour.boundingRect.translated(contour.originX, contour.originY);
    const QPoint origin = regionOrigin();
    // Two shifts lead to image coordinates: a box at (10, 20) of size 40 x 30 with contour origin
    // (5, 5) has its centre at (35, 40), and a region at (100, 0) makes that (135, 40).
    const bool filled =
        descr->setValue(vector, "pos",
                        QPoint(box.x() + box.width() / 2 + origin.x(), box.y() + box.height() / 2 + origin.y())) &&
        descr->setValue(vector, "width", box.width()) && descr->setValue(vector, "height", box.height());
    Q_UNUSED(filled);
    vector.setFrameNumber(frame);
    return vector;
}

int NvCvManipView::createObjectFromContour(const NvCVSequence& contour, QString)
{
    const QRect box = contour.boundingRect.translated(contour.originX, contour.originY);
    const QRect rect(box.topLeft(), box.topLeft() + QPoint(box.width(), box.height()));
    // A box of 12 x 16 has a diagonal of exactly 20 and is accepted; 12 x 15 gives about 19.2 and
    // is refused. The caller sees -1 for a refusal as well as for a missing editor.
    if (diagonal(rect) < kMinDiagonal || !editor)
        return -1;
    const int index = nextIndex();
    NvCvView* view = createItem(index);
    view->setRect(rect.topLeft(), rect.bottomRight());
    dressItem(view, NvAppSettings::theGridColor);
    activateItem(view);
    view->show();
    storeNewItem(view, index);
    repaintCanvas();
    return index;
}

void NvCvManipView::modifyObjectFromContour(const NvCVSequence& contour, int index)
{
    int unused = -1;
    NvKernelObjectData* data = nullptr;
    NvCvObject* item = objects.value(index, nullptr);
    const NvKernelObjectDataDescr* descr = kernelData->getDataDescriptor(TYPE);
    if (!descr || !lookUp(item, unused, data))
        return;
    auto* view = static_cast<NvCvView*>(item);
    const QRect box = contour.boundingRect.translated(contour.originX, contour.originY);
    // The item is changed first because fillGeometry() reads the new values from its rectangle.
    // Unlike creation, no minimum size is checked.
    view->setRect(box.topLeft(), box.topLeft() + QPoint(box.width(), box.height()));
    repaintCanvas();
    NvParamKeyframeVector vector = descr->createKeyframeVector();
    // Besides the geometry, this makes the stored view visible and sets it back to the grid
    // colour.
    const bool filled = descr->setValue(vector, "vis", true) &&
                        descr->setValue(vector, "col", NvAppSettings::theGridColor) && fillGeometry(view, vector);
    Q_UNUSED(filled);
    // An animated view takes the change as a keyframe at the frame on show; any other view gets -1
    // as its frame number.
    vector.setFrameNumber(data->animated ? currentFrame() : -1);
    pushOwn(new CmdChangeObject(TYPE, index, vector, false));
}

void NvCvManipView::constructDataObject(const QDomElement& element, QProgressDialog* progress)
{
    const NvKernelObjectDataDescr* descr = kernelData->getDataDescriptor(TYPE);
    if (!descr)
        return;
    // The index read from the element is not used: the view gets the next free one, so loading
    // into a canvas with views cannot replace one of them.
    int storedIndex = -1;
    NvKernelObjectData* data = descr->createObjectDataFromXML(element, storedIndex, progress);
    if (!data)
        return;
    const NvParamKeyframeVector defaults = data->getDefaultKeyframes();
    const int width = valueAt(defaults, PARAM_WIDTH).toInt();
    const int height = valueAt(defaults, PARAM_HEIGHT).toInt();
    if (width <= 0 || height <= 0) {
        logWarning(QStringLiteral("constructDataObject()"),
                   tr("A view of width %1 and height %2 was not loaded").arg(width).arg(height));
        // Up to the push at the end the data belongs to this method, so a refused view has to be
        // deleted here.
        delete data;
        return;
    }
    const int index = nextIndex();
    NvCvView* view = createItem(index);
    placeItem(view, defaults, regionOrigin());
    dressItem(view, valueAt(defaults, PARAM_COLOR).value<QColor>());
    view->setVisible(valueAt(defaults, PARAM_VISIBLE).toBool());
    objects.insert(index, view);
    repaintCanvas();
    pushOwn(new CmdCreateObject(TYPE, index, data));
}
