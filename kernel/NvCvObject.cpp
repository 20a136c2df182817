/*
 * Holds the state that canvas overlay objects share and answers the scene's geometry and paint
 * calls from the outline a concrete class returns in areaPoints(). boundingRect() and shape() both
 * go through hasUsableArea(), so they agree on when an object has no extent. The bounds stay
 * cached until prepareGeometryChange(), which must run before the outline changes.
 */
#include "NvCvObject.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "NvCvEditor.h"
#include "NvPixelCore.h"

namespace {
int luvLightness(const QColor& color)
{
    unsigned char l = 0, u = 0, v = 0;
    NvPixelCore::getInstance()->calcLUV(uchar(color.red()), uchar(color.green()), uchar(color.blue()), l, u, v);
    return l;
}

// New objects copy these, so their pens share one pen record until recoloured or restyled: a
// canvas with thousands of objects then holds two pen records instead of two per object, and the
// items the view walks on every repaint lie closer together in memory.
const QPen& objectPen(bool highlight)
{
    // Width 0 makes a cosmetic pen, one device pixel wide at any zoom, while the highlight's 2.0
    // scales with the view.
    static const QPen normal(QBrush(QColor("black")), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    static const QPen highlighted(QBrush(QColor("black")), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    return highlight ? highlighted : normal;
}
} // namespace

int NvCvObject::theLiveCount = 0;

NvCvObject::NvCvObject(NvCvManipulator* manipulator, QGraphicsScene* canvas, const QString& name, NvCvEditor* view)
    : name(name), editor(view), step(0.0), highlightPen(objectPen(true)), normalPen(objectPen(false)),
      labelPen(QColor("white")), penStyle(Qt::SolidLine), active(false), locked(false), manipulator(manipulator),
      selected(false), boundsValid(false)
{
    ++theLiveCount;
    setVisible(false);
    if (canvas)
        canvas->addItem(this);
}

NvCvObject::~NvCvObject()
{
    // Derived destructors have already run, so areaPoints() and the other pure virtuals can no
    // longer be called through the pointer passed on below.
    --theLiveCount;
    if (editor)
        editor->objectDestroyed(this);
}

void NvCvObject::setSelected(bool select)
{
    if (select == selected)
        return;
    // An active object is also selected, so deselecting deactivates first; setActive(false) does
    // not call back here.
    if (!select)
        setActive(false);
    selected = select;
    update();
}

void NvCvObject::setActive(bool activate)
{
    if (activate == active)
        return;
    prepareGeometryChange();
    if (activate)
        setSelected(true);
    active = activate;
    update();
}

void NvCvObject::setPen(QPen pen)
{
    itemPen = pen;
    update();
}

void NvCvObject::setBrush(const QBrush& brush)
{
    itemBrush = brush;
    update();
}

void NvCvObject::setColor(const QColor& color)
{
    highlightPen.setColor(color);
    normalPen.setColor(color);
    labelPen = luvLightness(color) <= 128 ? QPen(QColor(255, 255, 255, 255)) : QPen(QColor(0, 0, 0, 255));
    update();
}

void NvCvObject::setPenStyle(Qt::PenStyle style)
{
    penStyle = style;
    highlightPen.setStyle(style);
    normalPen.setStyle(style);
    update();
}

void NvCvObject::setStep(double newStep, const QString& newUnit)
{
    prepareGeometryChange();
    step = newStep;
    unit = newUnit;
    update();
}

void NvCvObject::setName(const QString& newName)
{
    name = newName;
    updateLabel();
}

void NvCvObject::setDisplayValue(const QString& text)
{
    displayValue = text;
    updateLabel();
}

bool NvCvObject::hasUsableArea(QPolygon& points) const
{
    points = areaPoints();
    if (points.isEmpty())
        return false;
    // QRect counts pixels: a single point measures 1 by 1 and fails, a flat line from x 0 to 5
    // measures 6 by 1 and passes.
    const QRect bounds = points.boundingRect();
    return bounds.width() > 1 || bounds.height() > 1;
}

void NvCvObject::prepareGeometryChange()
{
    // The base call may ask for the old bounds, so the cache is dropped after it; in the reverse
    // order that call could cache the old outline again as valid.
    QGraphicsItem::prepareGeometryChange();
    boundsValid = false;
}

QRectF NvCvObject::boundingRect() const
{
    if (boundsValid)
        return bounds;
    QPolygon points;
    bounds = QRectF();
    if (hasUsableArea(points)) {
        const qreal width = std::isfinite(highlightPen.widthF()) ? highlightPen.widthF() : 0.0;
        // A width of 2 gives 2 / 2 + 0.5 = 1.5, so points from 10 to 20 span 8.5 to 22.5. Widths
        // above 64 count as 64.
        const qreal margin = qBound<qreal>(0.0, width, 64.0) / 2.0 + 0.5;
        bounds = QRectF(points.boundingRect()).adjusted(-margin, -margin, margin, margin);
    }
    boundsValid = true;
    return bounds;
}

QPainterPath NvCvObject::shape() const
{
    QPainterPath path;
    QPolygon points;
    if (hasUsableArea(points))
        path.addPolygon(QPolygonF(points));
    return path;
}

void NvCvObject::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setPen(itemPen);
    painter->setBrush(itemBrush);
    drawShape(*painter);
}
