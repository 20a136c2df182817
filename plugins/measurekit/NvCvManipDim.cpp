/*
 * Draws dimensions, stores them and measures them, keeping the points in one flat polygon: pair 0
 * is the height, pairs 1 to 3 are widths, and pair k sits at indices 2k and 2k + 1. A mouse press
 * chooses between a new dimension and a further width by setting pairUnderConstruction, which
 * dragItem, the release and abandonNewItem then follow. A new dimension is left to the base class,
 * while a finished width is passed on as a change of an existing object. Canvas items and stored
 * keyframes are measured by the same measure(), and updateDisplayValue turns the result into the
 * label.
 */
#include "NvCvManipDim.h"

#include <QMouseEvent>
#include <QPixmap>
#include <QToolButton>

#include <cmath>

#include "NvCvDimension.h"
#include "NvCvEditor.h"
#include "NvCvItemGeometry.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelData.h"

namespace {
const int TYPE_DIMENSION = 1112;
const int PARAM_POINTS = 4;
// The order matches the names appended in initManipulator, and measure() relies on VALUE_WIDTH1 to
// VALUE_WIDTH3 being 1 to 3.
enum Value { VALUE_HEIGHT, VALUE_WIDTH1, VALUE_WIDTH2, VALUE_WIDTH3, VALUE_AVERAGE_WIDTH };
// The height pair and two widths: one more width fits.
const int kMostPointsToExtend = 7;

// Doubles get two decimals, so 12.5 becomes "12.50"; a type not listed gives an empty string.
QString formatValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
        return QString::number(value.toInt());
    case QMetaType::UInt:
        return QString::number(value.toUInt());
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'f', 2);
    default:
        return QString();
    }
}

// A scale of 0 leaves the length undivided. The vector (3, 4) gives 5 at scale 0 and 2.5 at scale
// 2.
double vectorLength(const QPoint& vector, double scale)
{
    const double length = std::hypot(double(vector.x()), double(vector.y()));
    return scale != 0.0 ? length / scale : length;
}
} // namespace

NvCvManipDim::NvCvManipDim(QObject* parent) : NvCvPatternManipulator(parent), pairUnderConstruction(0)
{
    typeId = TYPE_DIMENSION;
    cursor = QCursor(QPixmap(QStringLiteral(":/DimCursor.png")), 7, 24);
}

void NvCvManipDim::initManipulator(QToolBar* bar)
{
    if (!initPattern(bar, TYPE_DIMENSION,
                     {{"pos", QMetaType::QPoint, ParamDescr::KF_INTERPOLATED},
                      {"points", QMetaType::QPolygon, ParamDescr::KF_INTERPOLATED}},
                     QStringLiteral(":/Dimension.svg")))
        return;
    button->setToolTip(tr("Dimension tool"));
    button->setWhatsThis(tr("Tool for create dimensions on the image view"));
    animatedValueNames << tr("Height");
    // The digit at the end of each name is what updateDisplayValue later copies into the label.
    for (int width = 1; width <= 3; ++width)
        animatedValueNames << tr("Width") + QString::number(width);
    animatedValueNames << tr("Avg. Width");
}

QPolygon NvCvManipDim::offsetPoints(const QPolygon& points, const QPoint& offset)
{
    return points.translated(offset);
}

NvCvObject* NvCvManipDim::createItem(int index)
{
    return new NvCvDimension(this, editor ? editor->getCanvas() : nullptr, QString::number(index), editor);
}

void NvCvManipDim::setItemGeometry(NvCvObject* item, const NvParamKeyframeVector& values, const QPoint& offset)
{
    // Stored points include the view offset and canvas points do not, so it is subtracted here and
    // added back in fillGeometry.
    static_cast<NvCvDimension*>(item)->setPoints(
        offsetPoints(valueAt(values, PARAM_POINTS).value<QPolygon>(), -offset));
}

bool NvCvManipDim::fillGeometry(const NvCvObject* item, NvParamKeyframeVector& vector, const QPoint& offset)
{
    const QPolygon& points = static_cast<const NvCvDimension*>(item)->getPoints();
    const NvKernelObjectDataDescr* descr = descriptor();
    // "pos" is the middle of the height pair alone; widths do not move it. With fewer than two
    // points it falls back to the offset itself.
    const QPoint height = points.size() >= 2 ? NvCvItemGeometry::roundedMidpoint(points.at(0), points.at(1)) : QPoint();
    return descr->setValue(vector, "pos", height + offset) &&
           descr->setValue(vector, "points", offsetPoints(points, offset));
}

void NvCvManipDim::dragItem(NvCvObject* item, const QPoint& fixed, const QPoint& pointer,
                            Qt::KeyboardModifiers modifiers)
{
    auto* dimension = static_cast<NvCvDimension*>(item);
    const QPoint end = modifiers & Qt::ShiftModifier ? NvCvItemGeometry::constrainToAxes(fixed, pointer) : pointer;
    QPolygon points = dimension->getPoints();
    // The polygon grows only when the pair is not there yet: for the first width, first is 2 and
    // the size goes from 2 to 4. Later moves of the same drag overwrite that pair.
    const int first = 2 * pairUnderConstruction;
    if (points.size() < first + 2)
        points.resize(first + 2);
    points[first] = fixed;
    points[first + 1] = end;
    dimension->setPoints(points);
}

void NvCvManipDim::mousePressEvent(QMouseEvent* event)
{
    // With pair 0 a leftover newItem is an unfinished drawing and is deleted. While a width is
    // added, newItem points to an existing dimension, so only the pointer may be dropped.
    if (pairUnderConstruction == 0)
        delete newItem;
    newItem = nullptr;
    pressPoint = event->position().toPoint();
    NvCvObject* current = editor ? editor->getCurrentObject() : nullptr;
    // The type check makes the cast valid, and a negative index rules out an item that has no
    // stored object to extend.
    auto* candidate = current && current->rtti() == TYPE_DIMENSION && getObjectIdx(current) >= 0
                          ? static_cast<NvCvDimension*>(current)
                          : nullptr;
    if (event->modifiers() & Qt::AltModifier && candidate && candidate->getPoints().size() <= kMostPointsToExtend) {
        newItem = candidate;
        // Pairs count from 0, so the present number of pairs is also the number of the next one: a
        // height and one width give 2. The base handler is skipped here because no new item is to
        // be created.
        pairUnderConstruction = candidate->pairCount();
        event->accept();
        return;
    }
    pairUnderConstruction = 0;
    NvCvPatternManipulator::mousePressEvent(event);
}

void NvCvManipDim::mouseReleaseEvent(QMouseEvent* event)
{
    if (!newItem)
        return;
    if (pairUnderConstruction == 0) {
        NvCvPatternManipulator::mouseReleaseEvent(event);
        return;
    }
    // A new width pair is a change of the stored dimension.
    NvCvObject* item = newItem;
    // The drag state is reset before the change is reported, so the slot already runs with no
    // construction in progress.
    newItem = nullptr;
    pairUnderConstruction = 0;
    slotCanvasObjectChanged(item);
    event->accept();
}

void NvCvManipDim::abandonNewItem()
{
    if (pairUnderConstruction == 0) {
        NvCvPatternManipulator::abandonNewItem();
        return;
    }
    // The stored dimension drops the pair being added and shows its stored points again.
    NvCvObject* item = newItem;
    newItem = nullptr;
    pairUnderConstruction = 0;
    // If the object is no longer stored, the item keeps its present points and only the repaint
    // follows.
    const NvKernelObjectData* data = kernelData->getObject(typeId, getObjectIdx(item));
    if (data)
        setItemGeometry(item, data->getKeyframesAt(qint64(kernelData->currentFrame)), viewOffset());
    repaintCanvas();
}

QVariant NvCvManipDim::measure(int which, const QPolygon& points, double scale)
{
    if (points.size() < 2)
        return QVariant();
    // Integer division ignores an odd point at the end.
    const int pairs = int(points.size() / 2);
    switch (which) {
    case VALUE_HEIGHT:
        return vectorLength(points.at(1) - points.at(0), scale);
    case VALUE_WIDTH1:
    case VALUE_WIDTH2:
    case VALUE_WIDTH3: {
        // The enum value doubles as the pair number: VALUE_WIDTH2 reads points 4 and 5 and needs
        // six points. A width not drawn yet measures 0, not null.
        const int pair = which - VALUE_HEIGHT;
        if (2 * pair + 2 > points.size())
            return 0.0;
        return vectorLength(points.at(2 * pair + 1) - points.at(2 * pair), scale);
    }
    case VALUE_AVERAGE_WIDTH: {
        // The length of the mean width vector, in whole units per coordinate.
        const int widths = pairs - 1;
        if (widths == 0)
            return 0.0;
        QPoint firsts(0, 0);
        QPoint seconds(0, 0);
        for (int pair = 1; pair < pairs; ++pair) {
            firsts += points.at(2 * pair);
            seconds += points.at(2 * pair + 1);
        }
        return vectorLength(
            QPoint(seconds.x() / widths - firsts.x() / widths, seconds.y() / widths - firsts.y() / widths), scale);
    }
    default:
        return QVariant();
    }
}

QVariant NvCvManipDim::measureItem(int which, const NvCvObject* item, double scale, QString&)
{
    return measure(which, static_cast<const NvCvDimension*>(item)->getPoints(), scale);
}

QVariant NvCvManipDim::measureData(int which, const NvParamKeyframeVector& values, double scale, QString&)
{
    return measure(which, valueAt(values, PARAM_POINTS).value<QPolygon>(), scale);
}

void NvCvManipDim::updateDisplayValue(NvCvObject* item, const QString& name, bool fromData, bool repaint)
{
    if (!item)
        return;
    QVariant value;
    QString unit;
    // Stored values are looked up by the object's index; otherwise the item's present points are
    // measured, which also works in the middle of a drag.
    if (fromData) {
        QStringList units;
        const QList<QVariant> values = getValues(QStringList{name}, getObjectIdx(item), units);
        value = values.value(0);
        unit = units.value(0);
    } else {
        value = getValue(name, item, unit);
    }
    QString text;
    // A null value leaves the text empty, which clears the label.
    if (!value.isNull()) {
        text = formatValue(value) + unit;
        // "Width2" with 12.5 and no unit becomes "W2: 12.50". "Avg. Width" matches neither test
        // below and gets no prefix.
        const QChar last = name.isEmpty() ? QChar() : name.back();
        const QString suffix = last.isDigit() ? QString(last) : QString();
        const QString height = tr("Height");
        const QString width = tr("Width");
        // Heights and widths say which pair they measure, so the label goes onto that pair.
        if (name == height || (name.size() == height.size() + 1 && name.startsWith(height)))
            text = QLatin1Char('H') + suffix + QLatin1String(": ") + text;
        else if (name == width || (name.size() == width.size() + 1 && name.startsWith(width)))
            text = QLatin1Char('W') + suffix + QLatin1String(": ") + text;
    }
    item->setDisplayValue(text);
    if (repaint)
        repaintCanvas();
}
