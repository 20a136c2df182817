/*
 * Canvas rectangles and their kernel records are kept in step in both directions. A drag goes from
 * the mouse press through moveObjectBy, which shifts the rectangle and marks it changed; when the
 * editor emits signalCanvasObjectChanged, the tool pushes the new corner as a command and clears
 * the mark. The other way, signalObjectChanged makes the tool read the corner at the current frame
 * and place the rectangle with moveTo, which sets no mark. An editor has to be set before
 * createObject, since the new item takes its canvas from it.
 */
#ifndef TESTCANVASTOOL_H
#define TESTCANVASTOOL_H

// A small canvas tool for driving the built-in tools: its objects are rectangles of a fixed size
// whose top-left corner is stored as "pos", and it answers the object flags it is given, so that
// every entry of the object menu can be reached. Moves of its objects on the canvas are stored
// through CmdChangeObject, and undo puts the rectangles back.

#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>

#include "NvCvEditor.h"
#include "NvCvManipulator.h"
#include "NvCvObject.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

class TestCanvasObject : public NvCvObject
{
public:
    TestCanvasObject(NvCvManipulator* tool, int type, NvCvEditor* view, const QRect& rect)
        : NvCvObject(tool, view->getCanvas(), QStringLiteral("test"), view), rect(rect), objectType(type)
    {
        show();
    }

    int rtti() const override { return objectType; }
    // QRect's right and bottom edges are inclusive, so a 10 by 10 rectangle at (0, 0) gives the
    // corners (0, 0), (9, 0), (9, 9) and (0, 9).
    QPolygon areaPoints() const override
    {
        return QPolygon({rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()});
    }
    void drawShape(QPainter& painter) override
    {
        painter.setPen(isSelected() ? highlightPen : normalPen);
        painter.drawRect(rect);
    }
    // A hit may lie up to tolerance pixels outside the edges: with tolerance 3, a 20 by 20
    // rectangle at (10, 10) accepts x and y from 7 to 32. The part is set to 0 even on a miss.
    bool isPointOnObject(const QPoint& point, int& part, int tolerance) override
    {
        part = 0;
        return rect.adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(point);
    }
    // Unlike isPointOnObject, a press gets no tolerance: outside the rectangle it is left
    // unaccepted, and the moves that follow are ignored.
    void mousePressEvent(QMouseEvent* event, QPoint& point) override
    {
        pressed = isVisible() && rect.contains(point);
        anchor = point;
        event->setAccepted(pressed);
    }
    void mouseMoveEvent(QMouseEvent* event, QPoint& point) override
    {
        if (!pressed) {
            event->ignore();
            return;
        }
        moveObjectBy(point - anchor);
        // The anchor follows the mouse because each step adds to the last: pressed at x = 5 and
        // moved to 8, then 10, the shift is 3 + 2 = 5. A fixed anchor would give 3 + 5 = 8.
        anchor = point;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event, QPoint&) override
    {
        pressed = false;
        event->accept();
    }
    void moveObjectBy(const QPoint& delta) override
    {
        // The scene must be told before the rectangle changes, or its index would keep the old
        // bounds.
        prepareGeometryChange();
        rect.translate(delta);
        changed = true;
    }
    void moveTo(const QPoint& topLeft)
    {
        prepareGeometryChange();
        rect.moveTopLeft(topLeft);
    }
    bool isNodesChanged() override { return changed; }
    bool isRectContainsObject(const QRect& band) override { return band.contains(rect); }
    // The top-left corner is the sole node, number 0; a band that misses it leaves the selection
    // empty.
    void selectNodes(const QPoint& corner, const QSize& size) override
    {
        nodes.clear();
        if (QRect(corner, size).contains(rect.topLeft()))
            nodes << 0;
    }
    QList<int> getSelectedNodes() override { return nodes; }

    QRect rect;
    bool pressed = false;
    bool changed = false;
    QPoint anchor;
    QList<int> nodes;
    int objectType;
};

class TestCanvasTool : public NvCvManipulator
{
public:
    // Every bit the object menu reads.
    static const int kAllMenuFlags = FLAG_PROPERTIES | FLAG_SET_COLOR | FLAG_HIDE | FLAG_DELETE | FLAG_CUSTOM_ACTIONS |
                                     FLAG_DISPLAY_VALUE | FLAG_ANIMATIONS;

    TestCanvasTool(int type, int flags) : flags(flags)
    {
        typeId = type;
        auto* descr = new NvKernelObjectDataDescr(type, 4);
        descr->addParamDescr(0, QStringLiteral("vis"), QMetaType::Bool, ParamDescr::KF_CONSTANT);
        descr->addParamDescr(1, QStringLiteral("col"), QMetaType::QColor, ParamDescr::KF_CONSTANT);
        descr->addParamDescr(2, QStringLiteral("dispv"), QMetaType::QString, ParamDescr::KF_CONSTANT);
        // The signalObjectChanged handler below reads this parameter by its number, at(3), so the
        // two must change together.
        descr->addParamDescr(3, QStringLiteral("pos"), QMetaType::QPoint, ParamDescr::KF_INTERPOLATED);
        // If the type is refused, the descriptor is not registered either, and valid becomes
        // false.
        valid = kernelData->registerObjectType(this, type) && kernelData->registerDataDescriptor(descr, type);
        animatedValueNames = QStringList{QStringLiteral("Area"), QStringLiteral("Width")};
        connect(signalCenter, &NvTZSignalCenter::signalObjectShow, this, &NvCvManipulator::slotObjectShowInKernel);
        connect(signalCenter, &NvTZSignalCenter::signalObjectColorChanged, this,
                &NvCvManipulator::slotObjectColorChangedInKernel);
        connect(signalCenter, &NvTZSignalCenter::signalObjectRemoved, this,
                &NvCvManipulator::slotObjectRemovedInKernel);
        connect(signalCenter, &NvTZSignalCenter::signalObjectChanged, this,
                [this](int aType, int aIdx, const NvKernelObjectData* data) {
                    auto* item = static_cast<TestCanvasObject*>(objects.value(aIdx, nullptr));
                    // The lookup above goes by index alone, so the type check keeps a change to
                    // another type's object with the same index from moving this rectangle.
                    if (busy || aType != typeId || !item || !data)
                        return;
                    item->moveTo(data->getKeyframesAt(qint64(kernelData->currentFrame)).at(3).getValue().toPoint());
                });
    }

    void setCvEditor(NvCvEditor* view) override
    {
        NvCvManipulator::setCvEditor(view);
        connect(view, &NvCvEditor::signalCanvasObjectChanged, this, [this](NvCvObject* object) {
            const int index = getObjectIdx(object);
            // The type must match before the static_cast below; a negative index would leave the
            // command without an object to change.
            if (object->rtti() != typeId || index < 0)
                return;
            auto* item = static_cast<TestCanvasObject*>(object);
            const NvKernelObjectDataDescr* descr = kernelData->getDataDescriptor(typeId);
            NvParamKeyframeVector values = descr->createKeyframeVector();
            descr->setValue(values, QStringLiteral("pos"), item->rect.topLeft());
            pushOwn(new CmdChangeObject(typeId, index, values, false));
            item->changed = false;
        });
    }

    TestCanvasObject* createObject(int index, const QRect& rect)
    {
        const NvKernelObjectDataDescr* descr = kernelData->getDataDescriptor(typeId);
        NvParamKeyframeVector values = descr->createKeyframeVector();
        descr->setValue(values, QStringLiteral("vis"), true);
        descr->setValue(values, QStringLiteral("col"), QColor(Qt::black));
        descr->setValue(values, QStringLiteral("dispv"), QString());
        descr->setValue(values, QStringLiteral("pos"), rect.topLeft());
        // The command runs before the item exists, so for a new index the change handler finds
        // nothing to move. It stores the corner but not the size, which the item alone holds.
        pushOwn(new CmdCreateObject(typeId, index, new NvKernelObjectData(values, descr->getKeyframeTypes(), 0)));
        auto* item = new TestCanvasObject(this, typeId, editor, rect);
        objects.insert(index, item);
        return item;
    }

    // The object is not looked at; flags is public, so a new value counts from the next call.
    int getCvObjectFlags(NvCvObject*) override { return flags; }
    QList<QPair<QString, int>> getCustomActions() override
    {
        return {{QStringLiteral("Action one"), 0}, {QStringLiteral("Action two"), 1}};
    }
    void editCvObject(NvCvObject* object, QPoint) override { edited << object; }
    void actionOnCvObject(NvCvObject* object, QPoint, int id) override { actions << qMakePair(object, id); }

    int flags;
    // Both lists keep the calls in order, repeats included, and do not own the objects.
    QList<NvCvObject*> edited;
    QList<QPair<NvCvObject*, int>> actions;
};

#endif
