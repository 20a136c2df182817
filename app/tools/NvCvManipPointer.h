#ifndef NVCVMANIPPOINTER_H
#define NVCVMANIPPOINTER_H

#include <QCursor>
#include <QList>
#include <QPoint>

#include "NvCvManipulator.h"

class NvCvObject;
class QGraphicsRectItem;
class QMenu;

// The canvas tool that selects and handles the objects of every other tool: clicks step
// through stacked objects, a rubber band selects whole objects (or the nodes of the one selected
// object), drags move the current object or the selection, a double click opens an object's
// properties, and the context menu offers what the objects' tools allow. It owns no objects:
// every change goes through the object's tool or the canvas view, except the lock state.
//
// GUI thread only.
class NvCvManipPointer : public NvCvManipulator
{
    Q_OBJECT

public:
    NvCvManipPointer(QToolBar* toolBar, QObject* parent);
    ~NvCvManipPointer() override;

    int getSwitchModifier() override { return Qt::Key_Control; }
    const QCursor& getCursor() const override { return theCursor; }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // The overlay objects whose shapes meet the rectangle, topmost first.
    QList<NvCvObject*> objectsIn(const QRectF& rect) const;
    // Whether the object lies at the point: it is offered a plain right-button press there.
    bool probe(NvCvObject* object, const QPoint& point) const;
    void startBand(const QPoint& point);
    void deleteBand();
    void refreshDisplayValue(NvCvObject* object);
    // Takes the stack's newest step out of the history when it holds no command.
    void dropEmptyStep();
    void objectMenu(QContextMenuEvent* event, NvCvObject* clicked);
    void emptySpotMenu(QContextMenuEvent* event);
    // Runs the menu at the global position, its first entry under the cursor; the id chosen, in
    // the menu or one of its submenus, or -1 when it was dismissed.
    int runMenu(QMenu& menu, const QPoint& globalPos);

    QPoint theLastPos;
    QCursor theCursor;
    QPoint theBandOrigin;
    QGraphicsRectItem* theBandOuter;
    QGraphicsRectItem* theBandInner;
};

#endif
