/*
 * Creates, reshapes and measures ellipses and rectangles, which share one geometry: a centre, half
 * of the first axis as a vector, and the length of the second axis. Items come from a mouse drag
 * or from a contour, which fitContour turns into axis ends for a new object, a changed one or a
 * bare keyframe. setItemGeometry and fillGeometry convert between canvas items and stored values.
 * Canvas items and stored data are both measured by calcValue, so they follow the same formulas.
 * shapeMode, set by the two tool buttons, gives drawn items their shape.
 */
#include "NvCvManipElipse.h"

#include <QMouseEvent>
#include <QMutexLocker>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

#include "NvAppSettings.h"
#include "NvCvEditor.h"
#include "NvCvElipse.h"
#include "NvCvItemGeometry.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"

namespace {
const int TYPE_ELLIPSE = 1104;
// Positions in the keyframe vector, in the order of the parameter list passed to initPattern; the
// list and these numbers have to change together.
const int PARAM_POS = 3;
const int PARAM_EP = 4;
const int PARAM_HEIGHT = 5;
const int PARAM_SHAPE = 6;
// Travels in calcValue's unit argument to report an unknown value name. measureItem and
// measureData clear it again, so their callers get an empty unit instead.
const QString kWrongUnit = QStringLiteral("wrong");
// A fitted ellipse is enlarged so that it encloses the outline it was fitted to.
const double kEllipseFitGrowth = 1.2;

double distance(const QPoint& a, const QPoint& b)
{
    return std::hypot(double(b.x()) - a.x(), double(b.y()) - a.y());
}
} // namespace

NvCvManipElipse::NvCvManipElipse(QObject* parent)
    : NvCvPatternManipulator(parent), ellipseCursor(QPixmap(QStringLiteral(":/EllipseCursor.png")), 7, 24),
      rectangleCursor(QPixmap(QStringLiteral(":/RectangleCursor.png")), 7, 24), rectangleButton(nullptr),
      shapeMode(NvCvElipse::SHAPE_ELLIPSE)
{
    typeId = TYPE_ELLIPSE;
}

NvCvManipElipse::~NvCvManipElipse()
{
    // A button that never reached a tool bar has nobody else to delete it.
    if (rectangleButton && !rectangleButton->parentWidget())
        delete rectangleButton;
}

void NvCvManipElipse::initManipulator(QToolBar* bar)
{
    if (!initPattern(bar, TYPE_ELLIPSE,
                     {{"pos", QMetaType::QPoint, ParamDescr::KF_INTERPOLATED},
                      {"ep", QMetaType::QPoint, ParamDescr::KF_INTERPOLATED},
                      {"h", QMetaType::Double, ParamDescr::KF_INTERPOLATED},
                      {"sh", QMetaType::Int, ParamDescr::KF_CONSTANT}},
                     QStringLiteral(":/Ellipse.svg")))
        return;
    connect(signalCenter, &NvTZSignalCenter::signalObjectShowValue, this,
            &NvCvManipulator::slotObjectShowValueInKernel);
    // Connected before the base's slotToolToggled, so the mode is set when the cursor is chosen.
    connect(button, &QToolButton::toggled, this, &NvCvManipElipse::slotToolButtonToggled);
    button->setToolTip(tr("Ellipse tool"));
    button->setWhatsThis(tr("Tool for create ellipses on the image view"));
    ellipseAutoIcon.addFile(QStringLiteral(":/Ellipse auto.svg"));
    rectangleAutoIcon.addFile(QStringLiteral(":/Rectangle auto.svg"));

    rectangleButton = new QToolButton();
    rectangleButton->setObjectName(QStringLiteral("manipulator button"));
    rectangleButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    rectangleButton->setFixedSize(35, 35);
    rectangleButton->setFocusPolicy(Qt::NoFocus);
    rectangleButton->setCheckable(true);
    rectangleButton->setChecked(false);
    rectangleButton->setIconSize(QSize(32, 32));
    rectangleButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    connect(rectangleButton, &QToolButton::toggled, this, &NvCvManipElipse::slotToolButtonRToggled);
    rectangleIcon.addFile(QStringLiteral(":/Rectangle.svg"));
    rectangleButton->setIcon(rectangleIcon);
    rectangleButton->setAutoRaise(true);
    rectangleButton->setToolTip(tr("Rectangle tool"));
    rectangleButton->setWhatsThis(tr("Tool for create rectangles on the image view"));
    if (toolBar)
        toolBar->addWidget(rectangleButton);
    // The position in this list is the number that measureItem and measureData take. The
    // translated texts serve as keys, so calcValue must spell them the same way.
    animatedValueNames << tr("Width") << tr("Height") << tr("Length/Perim.") << tr("Area") << tr("Angle");
}

QStringList NvCvManipElipse::getAnimatedValueNames()
{
    // These two need the whole run of keyframes and are worked out in getAnimation, so
    // animatedValueNames lacks them. Positions differ between the lists: Width is 2 here and 0
    // there.
    return QStringList{tr("Way dist."), tr("Position")} + animatedValueNames;
}

const QIcon& NvCvManipElipse::getIconSet(const QString& name)
{
    return name == tr("Ellipse") ? icon : rectangleIcon;
}

const QIcon& NvCvManipElipse::getAutoCreationIconSet(const QString& name)
{
    return name == tr("Ellipse") ? ellipseAutoIcon : rectangleAutoIcon;
}

QString NvCvManipElipse::getObjectName(int index)
{
    const NvKernelObjectData* data = kernelData->getObject(typeId, index);
    if (!data)
        return QString();
    return storedValue(data, PARAM_SHAPE).toInt() == NvCvElipse::SHAPE_ELLIPSE ? tr("Ellipse") : tr("Rectangle");
}

QString NvCvManipElipse::getObjectName(const NvCvObject* object)
{
    if (!object || object->rtti() != typeId)
        return QString();
    return static_cast<const NvCvElipse*>(object)->shape == NvCvElipse::SHAPE_ELLIPSE ? tr("Ellipse") : tr("Rectangle");
}

const QCursor& NvCvManipElipse::getCursor() const
{
    return shapeMode == NvCvElipse::SHAPE_RECTANGLE ? rectangleCursor : ellipseCursor;
}

void NvCvManipElipse::slotToolButtonToggled(bool)
{
    shapeMode = NvCvElipse::SHAPE_ELLIPSE;
}

void NvCvManipElipse::slotToolButtonRToggled(bool aToggled)
{
    shapeMode = NvCvElipse::SHAPE_RECTANGLE;
    if (!aToggled) {
        // A checked tool button is left only by checking another one.
        QSignalBlocker blocker(rectangleButton);
        rectangleButton->setChecked(true);
        return;
    }
    if (!editor)
        return;
    // A tool change is refused while the mouse is grabbed. Unchecking with signals on would enter
    // this slot again with false, and the branch above would check the button.
    if (editor->getMouseGrabber()) {
        QSignalBlocker blocker(rectangleButton);
        rectangleButton->setChecked(false);
        return;
    }
    if (toolBar) {
        const QList<QToolButton*> buttons = toolBar->findChildren<QToolButton*>(QStringLiteral("manipulator button"));
        for (QToolButton* other : buttons) {
            if (other == rectangleButton)
                continue;
            // The ellipse button's toggled signal would set shapeMode back to the ellipse, so it
            // has to stay silent here.
            QSignalBlocker blocker(other);
            other->setChecked(false);
        }
    }
    editor->setCurrentTool(this);
    editor->viewport()->setCursor(getCursor());
}

void NvCvManipElipse::makeCurrent()
{
    QToolButton* target = shapeMode == NvCvElipse::SHAPE_RECTANGLE ? rectangleButton.data() : button.data();
    if (target)
        target->animateClick();
}

NvCvObject* NvCvManipElipse::createItem(int index)
{
    auto* item = new NvCvElipse(this, editor ? editor->getCanvas() : nullptr, QString::number(index), editor);
    item->shape = shapeMode;
    return item;
}

double NvCvManipElipse::storedHeight(const NvParamKeyframeVector& values)
{
    // A broken stored length reads as 0.
    const double height = valueAt(values, PARAM_HEIGHT).toDouble();
    return std::isfinite(height) ? height : 0.0;
}

void NvCvManipElipse::setItemGeometry(NvCvObject* object, const NvParamKeyframeVector& values, const QPoint& offset)
{
    auto* item = static_cast<NvCvElipse*>(object);
    const QPoint pos = valueAt(values, PARAM_POS).toPoint();
    const QPoint ep = valueAt(values, PARAM_EP).toPoint();
    // Stored points may lie anywhere; the ends are kept inside the int range.
    const auto bounded = [](qint64 value) { return int(qBound(qint64(-1000000000), value, qint64(1000000000))); };
    const qint64 cx = qint64(pos.x()) - offset.x();
    const qint64 cy = qint64(pos.y()) - offset.y();
    // The stored vector reaches from the centre to one end, so it is applied both ways: pos (100,
    // 50) and ep (30, 0) without an offset give the ends (70, 50) and (130, 50). If the new axis
    // is shorter than 10 units, setAxis keeps the old geometry.
    item->setAxis(QPoint(bounded(cx - ep.x()), bounded(cy - ep.y())),
                  QPoint(bounded(cx + ep.x()), bounded(cy + ep.y())), storedHeight(values));
    item->shape = valueAt(values, PARAM_SHAPE).toInt();
    item->update();
}

bool NvCvManipElipse::fillGeometry(const NvCvObject* object, NvParamKeyframeVector& vector, const QPoint& offset)
{
    const auto* item = static_cast<const NvCvElipse*>(object);
    // The vector is measured from the rounded middle, so pos plus ep gives point2 exactly. With an
    // axis of odd length, the other end may come back one unit away.
    const QPoint middle = NvCvItemGeometry::roundedMidpoint(item->point1(), item->point2());
    const NvKernelObjectDataDescr* descr = descriptor();
    return descr->setValue(vector, "pos", middle + offset) && descr->setValue(vector, "ep", item->point2() - middle) &&
           descr->setValue(vector, "h", item->secondAxisLength()) && descr->setValue(vector, "sh", item->shape);
}

void NvCvManipElipse::dragItem(NvCvObject* object, const QPoint& press, const QPoint& pointer,
                               Qt::KeyboardModifiers modifiers)
{
    auto* item = static_cast<NvCvElipse*>(object);
    const double dx = double(pointer.x()) - press.x();
    const double dy = double(pointer.y()) - press.y();
    // Vertically both shapes span from the press to the pointer. A drag from (100, 100) to (130,
    // 120) gives height 20 and a centre line at y = 110; the ellipse runs from x = 70 to 130, the
    // rectangle from 100 to 130.
    double height = std::fabs(dy);
    // An ellipse is centred on the press point, a rectangle spans from it to the pointer.
    double width = item->shape != NvCvElipse::SHAPE_ELLIPSE ? std::fabs(dx) : 2.0 * std::fabs(dx);
    // Alt makes a circle or a square from the larger side. The ellipse's width is doubled by then,
    // so the same drag gives 60 x 60, and 30 x 30 for a rectangle.
    if (modifiers & Qt::AltModifier)
        width = height = qMax(width, height);
    int x1 = 0;
    int x2 = 0;
    if (item->shape != NvCvElipse::SHAPE_ELLIPSE) {
        x1 = dx >= 0 ? press.x() : int(press.x() - width);
        x2 = dx >= 0 ? int(press.x() + width) : press.x();
    } else if (dx >= 0) {
        x1 = int(press.x() - width / 2);
        x2 = int(x1 + width);
    } else {
        x1 = int(press.x() + width / 2);
        x2 = int(x1 - width);
    }
    const int y = dy >= 0 ? int(press.y() + height / 2) : int(press.y() - height / 2);
    item->setAxis(QPoint(x1, y), QPoint(x2, y), height);
}

void NvCvManipElipse::mouseMoveEvent(QMouseEvent* event)
{
    NvCvPatternManipulator::mouseMoveEvent(event);
    event->accept();
}

void NvCvManipElipse::mouseReleaseEvent(QMouseEvent* event)
{
    auto* item = static_cast<NvCvElipse*>(newItem);
    // An item that never got a first axis of 10 units leaves no trace.
    if (item && distance(item->point1(), item->point2()) < 10.0) {
        // The editor must let go of the item before it is abandoned, or it would keep a pointer to
        // it.
        if (editor && editor->getCurrentObject() == item)
            editor->setCurrentTrack(nullptr, false);
        abandonNewItem();
        return;
    }
    NvCvPatternManipulator::mouseReleaseEvent(event);
}

// a and b are the full axis lengths and c is the difference in y along the first axis. scale is
// canvas units per unit of measure, and 0 counts as 1. unit comes in as the calibration unit,
// which lengths keep and Angle and Area replace.
double NvCvManipElipse::calcValue(const QString& name, int shape, double a, double b, double c, double scale,
                                  QString& unit) const
{
    const double divisor = scale != 0.0 ? scale : 1.0;
    if (name == tr("Width"))
        return a / divisor;
    if (name == tr("Height"))
        return b / divisor;
    if (name == tr("Angle")) {
        unit = angleUnit();
        // An axis of no length has no slope.
        if (a == 0.0)
            return 0.0;
        // The arcsine of rise over length gives degrees from -90 to 90, cut down to tenths. The
        // added 0.1 catches results just under a whole tenth: c / a = 0.5 comes out slightly below
        // 30, because the conversion factor is rounded, and would otherwise read 29.9. The bound
        // keeps a ratio pushed past 1 by rounding from giving NaN.
        return std::floor(std::asin(qBound(-1.0, c / a, 1.0)) * 57.29577951 * 10.0 + 0.1) / 10.0;
    }
    if (name == tr("Area")) {
        unit = areaUnit(unit);
        // The factor is a quarter of pi, as a and b are full axes. Axes of 20 and 10 give 157.08
        // for an ellipse and 200 for a rectangle; at scale 2 both shrink to a quarter, as area
        // goes with the square.
        const double area = shape == NvCvElipse::SHAPE_ELLIPSE ? a * b * 0.78539816339744 : a * b;
        return area / (divisor * divisor);
    }
    if (name == tr("Length/Perim.")) {
        const double length =
            shape == NvCvElipse::SHAPE_ELLIPSE ? M_PI * std::sqrt((a * a + b * b) / 2.0) : 2.0 * a + 2.0 * b;
        return length / divisor;
    }
    unit = kWrongUnit;
    return 0.0;
}

QVariant NvCvManipElipse::measureItem(int which, const NvCvObject* object, double scale, QString& unit)
{
    const auto* item = static_cast<const NvCvElipse*>(object);
    // which must be a valid position, as at() does not accept others; measureData uses value(),
    // which turns one out of range into an empty, hence unknown, name.
    const double value =
        calcValue(animatedValueNames.at(which), item->shape, distance(item->point1(), item->point2()),
                  item->secondAxisLength(), double(item->point2().y()) - item->point1().y(), scale, unit);
    if (unit == kWrongUnit) {
        unit.clear();
        return QVariant();
    }
    return value;
}

QVariant NvCvManipElipse::measureData(int which, const NvParamKeyframeVector& values, double scale, QString& unit)
{
    const QPoint ep = valueAt(values, PARAM_EP).toPoint();
    // ep is half the axis, so its length and rise are doubled: (30, 40) gives an axis of 100 with
    // a rise of 80, and an angle of 53.1.
    const double value =
        calcValue(animatedValueNames.value(which), valueAt(values, PARAM_SHAPE).toInt(),
                  2.0 * std::hypot(double(ep.x()), double(ep.y())), storedHeight(values), 2.0 * ep.y(), scale, unit);
    if (unit == kWrongUnit) {
        unit.clear();
        return 0;
    }
    return value;
}

QList<QVariant> NvCvManipElipse::getValues(const QStringList& names, const NvKernelObjectData* data, QStringList& units)
{
    units.clear();
    if (names.isEmpty() || (names.size() == 1 && names.first().isEmpty()) || !data) {
        units.append(QString());
        return {QVariant()};
    }
    QString calibrationUnit;
    const double scale = calibrationScale(calibrationUnit);
    const NvParamKeyframeVector values = data->getKeyframesAt(qint64(kernelData->currentFrame));
    QList<QVariant> result;
    for (const QString& name : names) {
        // Taken afresh for each name, since measureData overwrites it for areas and angles.
        QString unit = calibrationUnit;
        // Unknown names measure as 0 without a unit.
        result.append(measureData(int(animatedValueNames.indexOf(name)), values, scale, unit));
        units.append(unit);
    }
    return result;
}

QList<NvParamKeyframe> NvCvManipElipse::getAnimation(const QString& name, int index, QString& unit)
{
    unit.clear();
    const NvKernelObjectData* data = kernelData->getObject(typeId, index);
    if (!data || !getAnimatedValueNames().contains(name))
        return {};
    const QList<qint64> frames = data->getKeyframedFrames();
    if (frames.isEmpty())
        return {};
    QString calibrationUnit;
    const double scale = calibrationScale(calibrationUnit);
    const double divisor = scale != 0.0 ? scale : 1.0;
    // Position is the straight distance from the first keyframe, Way dist. the length of the path
    // so far. Stops at (0, 0), (30, 40) and (0, 0) give 0, 50, 0 for the first and 0, 50, 100 for
    // the second, at scale 1.
    const QPoint first = valueAt(data->getKeyframesAt(frames.first()), PARAM_POS).toPoint();
    QPoint last = first;
    double way = 0.0;
    QList<NvParamKeyframe> course;
    for (qint64 frame : frames) {
        const NvParamKeyframeVector values = data->getKeyframesAt(frame);
        const QPoint pos = valueAt(values, PARAM_POS).toPoint();
        QString valueUnit = calibrationUnit;
        QVariant value;
        if (name == tr("Position")) {
            value = distance(first, pos) / divisor;
        } else if (name == tr("Way dist.")) {
            way += distance(last, pos);
            last = pos;
            value = way / divisor;
        } else {
            value = measureData(int(animatedValueNames.indexOf(name)), values, scale, valueUnit);
        }
        course.append(NvParamKeyframe(frame, value));
        unit = valueUnit;
    }
    return course;
}

NvCvManipElipse::Fit NvCvManipElipse::fitContour(const NvCVSequence& contour, int shape)
{
    Fit fit;
    if (shape == NvCvElipse::SHAPE_RECTANGLE) {
        const QRect box = contour.boundingRect;
        // QRect's right and bottom are the last pixels inside, hence the 1. A box from 10 to 19
        // with origin 100 is 10 wide and gives the ends 110 and 120 with the centre at 115.
        const int width = box.right() - box.left() + 1;
        const int height = box.bottom() - box.top() + 1;
        fit.centre = QPoint(box.left() + contour.originX + width / 2, box.top() + contour.originY + height / 2);
        fit.end1 = QPoint(box.left() + contour.originX, fit.centre.y());
        fit.end2 = QPoint(box.left() + contour.originX + width, fit.centre.y());
        fit.height = height;
        return fit;
    }
    const int width = qRound(kEllipseFitGrowth * contour.ellipseSize.width());
    fit.height = qRound(kEllipseFitGrowth * contour.ellipseSize.height());
    const double angle = contour.ellipseAngle * 0.017453292519943295;
    fit.centre = contour.ellipseCenter + QPoint(contour.originX, contour.originY);
    // angle is in radians by now. This end is truncated to whole units and the other is mirrored
    // from it, so the centre remains their exact midpoint: width 120 at angle 0 around (50, 50)
    // gives (110, 50) and (-10, 50).
    fit.end2 = QPoint(int(fit.centre.x() + std::cos(angle) * width / 2.0),
                      int(fit.centre.y() + std::sin(angle) * width / 2.0));
    fit.end1 = 2 * fit.centre - fit.end2;
    return fit;
}

bool NvCvManipElipse::fillFitted(const NvCvElipse* item, const Fit& fit, NvParamKeyframeVector& vector)
{
    const NvKernelObjectDataDescr* descr = descriptor();
    const QPoint offset = viewOffset();
    // The vector is taken from the item after setAxis, relative to the fitted centre. Visibility,
    // colour and the shown value's name are written as well, for a modified object just as for a
    // new one.
    return descr->setValue(vector, "vis", true) && descr->setValue(vector, "col", NvAppSettings::theGridColor) &&
           descr->setValue(vector, "dispv", theLastUsedValueName) &&
           descr->setValue(vector, "pos", fit.centre + offset) &&
           descr->setValue(vector, "ep", item->point2() - fit.centre) &&
           descr->setValue(vector, "h", item->secondAxisLength()) && descr->setValue(vector, "sh", item->shape);
}

int NvCvManipElipse::createObjectFromContour(const NvCVSequence& contour, QString typeName)
{
    const NvKernelObjectDataDescr* descr = descriptor();
    if (!descr)
        return -1;
    const int shape = typeName == tr("Rectangle") ? NvCvElipse::SHAPE_RECTANGLE : NvCvElipse::SHAPE_ELLIPSE;
    const Fit fit = fitContour(contour, shape);
    // Tested before an item is made, because setAxis would ignore so short an axis and leave the
    // new item without this geometry.
    if (distance(fit.end1, fit.end2) < 10.0)
        return -1;
    const int index = nextIndex();
    auto* item = static_cast<NvCvElipse*>(createItem(index));
    item->shape = shape;
    item->setAxis(fit.end1, fit.end2, fit.height);
    beginNewItem(item);
    objects.insert(index, item);
    repaintCanvas();
    NvParamKeyframeVector vector = descr->createKeyframeVector();
    fillFitted(item, fit, vector);
    pushOwn(new CmdCreateObject(typeId, index, new NvKernelObjectData(vector, descr->getKeyframeTypes(), 0)));
    updateDisplayValue(item, theLastUsedValueName, true, true);
    return index;
}

void NvCvManipElipse::modifyObjectFromContour(const NvCVSequence& contour, int index)
{
    auto* item = static_cast<NvCvElipse*>(objects.value(index, nullptr));
    const NvKernelObjectDataDescr* descr = descriptor();
    // Other shapes are turned away, as fitContour would treat them as an ellipse.
    if (!item || !descr || (item->shape != NvCvElipse::SHAPE_ELLIPSE && item->shape != NvCvElipse::SHAPE_RECTANGLE))
        return;
    const Fit fit = fitContour(contour, item->shape);
    item->setAxis(fit.end1, fit.end2, fit.height);
    repaintCanvas();
    NvParamKeyframeVector vector = descr->createKeyframeVector();
    fillFitted(item, fit, vector);
    const NvKernelObjectData* data = kernelData->getObject(typeId, index);
    if (data && data->animated)
        vector.setFrameNumber(qint64(kernelData->currentFrame));
    pushOwn(new CmdChangeObject(typeId, index, vector, false));
    updateDisplayValue(item, theLastUsedValueName, true, true);
}

// Neither the item nor the kernel is changed; the keyframe is only returned. So ep comes straight
// from the fit here, not from the item as in fillFitted.
NvParamKeyframeVector NvCvManipElipse::createKeyframesFromContour(NvCvObject* object, const NvCVSequence& contour,
                                                                  qint64 frame)
{
    const NvKernelObjectDataDescr* descr = descriptor();
    if (!descr)
        return NvParamKeyframeVector();
    NvParamKeyframeVector vector = descr->createKeyframeVector();
    if (getObjectIdx(object) < 0)
        return vector;
    const int shape = static_cast<const NvCvElipse*>(object)->shape;
    const QPoint offset = viewOffset();
    bool filled = false;
    if (shape == NvCvElipse::SHAPE_ELLIPSE || shape == NvCvElipse::SHAPE_RECTANGLE) {
        const Fit fit = fitContour(contour, shape);
        filled = descr->setValue(vector, "pos", fit.centre + offset) &&
                 descr->setValue(vector, "ep", fit.end2 - fit.centre) && descr->setValue(vector, "h", fit.height);
    } else {
        filled = descr->setValue(vector, "pos", offset) && descr->setValue(vector, "ep", QPoint(0, 0)) &&
                 descr->setValue(vector, "h", -1.0);
    }
    Q_UNUSED(filled);
    vector.setFrameNumber(frame);
    return vector;
}

void NvCvManipElipse::slotCurrentResChangedByCameraInKernel(QSize oldSize, QSize newSize)
{
    const NvKernelObjectDataDescr* descr = descriptor();
    if (busy || !descr || oldSize.width() <= 0 || newSize.width() <= 0)
        return;
    // The pattern scales the points; the second axis's length follows the same ratio, unrounded.
    const double ratio = double(newSize.width()) / double(oldSize.width());
    // Lengths follow the width ratio alone: going from 640 to 1280 turns 45 into 90. The values go
    // straight into the data, without a command.
    for (auto it = objects.constBegin(); it != objects.constEnd(); ++it) {
        NvKernelObjectData* data = kernelData->getObject(typeId, it.key());
        if (!data)
            continue;
        NvParamKeyframeVector vector = descr->createKeyframeVector();
        descr->setValue(vector, "h", storedHeight(data->getDefaultKeyframes()) * ratio);
        // Held for one object's update at a time and released before the base handler runs.
        QMutexLocker lock(&kernelData->objectsMutex);
        data->update(vector);
    }
    NvCvPatternManipulator::slotCurrentResChangedByCameraInKernel(oldSize, newSize);
}
