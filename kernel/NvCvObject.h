#ifndef NVCVOBJECT_H
#define NVCVOBJECT_H

#include <QBrush>
#include <QGraphicsItem>
#include <QList>
#include <QPen>
#include <QPointer>
#include <QPolygon>
#include <QString>
#include <QTransform>

#include "NvCvManipulator.h"

class NvCvEditor;
class QGraphicsScene;
class QMouseEvent;

// Base of every overlay object that a canvas tool draws on the document's canvas.
//
// The item stays at pos (0, 0) without an item transform, so its coordinates are image pixels;
// a concrete object keeps its own anchor. Selection, activity and lock are the object's own
// flags: the scene never selects or moves items (the view handles every event itself).
// Like every canvas item the object starts hidden; concrete objects call show().
//
// GUI thread only.
class NvCvObject : public QGraphicsItem
{
public:
    static const int kDefaultFntSize = 10;
    static const int kDefaultSelSize = 8;

    NvCvObject(NvCvManipulator* manipulator, QGraphicsScene* canvas, const QString& name, NvCvEditor* view);
    ~NvCvObject() override;

    virtual void setSelected(bool selected);
    bool isSelected() const { return selected; }
    virtual void setActive(bool active);
    virtual int rtti() const = 0;
    int type() const override { return QGraphicsItem::UserType + rtti(); }
    virtual void setPen(QPen pen);
    QPen pen() const { return itemPen; }
    void setBrush(const QBrush& brush);
    QBrush brush() const { return itemBrush; }
    // The outline in canvas coordinates; call prepareGeometryChange() before it changes.
    virtual QPolygon areaPoints() const = 0;
    virtual void drawShape(QPainter& painter) = 0;

    virtual void setColor(const QColor& color);
    virtual QColor getColor() { return highlightPen.color(); }
    virtual void setPenStyle(Qt::PenStyle style);
    virtual bool isActive() { return active; }
    virtual bool isLocked() { return locked; }
    virtual void setLocked(bool lock) { locked = lock; }
    virtual QList<int> getSelectedNodes() { return QList<int>(); }
    virtual void setStep(double step, const QString& unit);
    virtual void adjustScale(const QTransform&) {}
    virtual bool isPointOnObject(const QPoint& point, int& part, int tolerance) = 0;
    virtual bool isRectContainsObject(const QRect&) { return false; }
    virtual void mousePressEvent(QMouseEvent* event, QPoint& point) = 0;
    virtual void mouseReleaseEvent(QMouseEvent* event, QPoint& point) = 0;
    virtual void mouseMoveEvent(QMouseEvent* event, QPoint& point) = 0;
    virtual void moveObjectBy(const QPoint&) {}
    virtual bool isNodesChanged() = 0;
    virtual void selectNodes(const QPoint&, const QSize&) {}
    virtual void updateLabel() {}

    void setName(const QString& newName);
    void setDisplayValue(const QString& text);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    QString name;
    // The view may be destroyed before the scene deletes its items.
    QPointer<NvCvEditor> editor;
    QString unit;
    double step;
    QPen highlightPen;
    QPen normalPen;
    QPen labelPen;
    Qt::PenStyle penStyle;
    QString displayValue;
    bool active;
    bool locked;
    // The tool may be deleted before the canvas deletes its items.
    QPointer<NvCvManipulator> manipulator;

    // Objects alive in the process, so that a caller removing many can tell whether a removal
    // took others along.
    static int liveCount() { return theLiveCount; }

protected:
    // Hides QGraphicsItem's, so that the cached bounds of the outline are dropped as well.
    void prepareGeometryChange();

private:
    static int theLiveCount;
    // The outline when it can enter the scene's index: not empty, not a single point, finite.
    bool hasUsableArea(QPolygon& points) const;

    bool selected;
    // The scene asks for the bounds several times per paint; the outline is rebuilt only after
    // prepareGeometryChange().
    mutable bool boundsValid;
    mutable QRectF bounds;
    QPen itemPen;
    QBrush itemBrush;
};

#endif
