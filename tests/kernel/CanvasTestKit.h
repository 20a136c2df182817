/*
 * Supplies canvas tests with a concrete canvas object and a concrete canvas tool that mostly
 * record what reaches them, plus helpers that set up the kernel data behind both. A test makes a
 * TestTool, calls registerTestType for its type, then calls createTestObject, which looks the
 * descriptor up again and so depends on that registration. createTestObject pushes a command for
 * the stored data, then builds the matching TestObject and enters it in the tool under the same
 * index. From there, signals of the signal centre reach the tool through the slots connected in
 * its constructor, and events end up in lists the test can read.
 */
#ifndef CANVASTESTKIT_H
#define CANVASTESTKIT_H

// A small canvas object and canvas tool for the canvas tests, and the kernel-data set-up they share.

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QUndoStack>

#include "NvCvEditor.h"
#include "NvCvManipulator.h"
#include "NvCvObject.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

// A rectangle on the canvas.
class TestObject : public NvCvObject
{
public:
    // The default type 1102 serves objects made without kernel data; createTestObject passes the
    // tool's own type instead, so that item and stored data agree.
    TestObject(NvCvManipulator* tool, QGraphicsScene* scene, NvCvEditor* view, const QRect& rect, int type = 1102)
        : NvCvObject(tool, scene, "test", view), rect(rect), typeId(type)
    {
        show();
    }

    int rtti() const override { return typeId; }
    QPolygon areaPoints() const override
    {
        // QRect corners are inclusive: a 5 by 5 rectangle at (10, 10) gives (10, 10), (14, 10),
        // (14, 14) and (10, 14). Only a null rectangle, with width and height both zero, gives an
        // empty polygon.
        return rect.isNull() ? QPolygon()
                             : QPolygon({rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()});
    }
    void drawShape(QPainter& painter) override
    {
        painter.setPen(isActive() ? highlightPen : normalPen);
        painter.drawRect(rect);
    }
    bool isPointOnObject(const QPoint& point, int& part, int tolerance) override
    {
        // The object is a single part, so part is 0 whether or not the point hits.
        part = 0;
        // Integer division halves the tolerance for each side: 4 and 5 both widen the rectangle by
        // 2 pixels all round. The whole interior counts as a hit, not just the drawn outline.
        return rect.adjusted(-tolerance / 2, -tolerance / 2, tolerance / 2, tolerance / 2).contains(point);
    }
    void mousePressEvent(QMouseEvent*, QPoint&) override {}
    void mouseReleaseEvent(QMouseEvent*, QPoint&) override {}
    void mouseMoveEvent(QMouseEvent*, QPoint&) override {}
    bool isNodesChanged() override { return false; }
    void updateLabel() override { ++labelUpdates; }
    // For a plain scaling m11 is the horizontal factor, so a view zoomed to 200% appends 2.0.
    void adjustScale(const QTransform& matrix) override { scales.append(matrix.m11()); }
    void setRect(const QRect& newRect)
    {
        // Must come before rect changes: the scene has to learn of the change while the item still
        // reports its old geometry, or its index and the area to repaint go stale.
        prepareGeometryChange();
        rect = newRect;
    }

    QRect rect;
    int typeId;
    int labelUpdates = 0;
    // The scale of every adjustScale call.
    QList<double> scales;
};

// A tool that records what the view hands it, in canvas coordinates.
class TestTool : public NvCvManipulator
{
public:
    struct Received
    {
        QEvent::Type type;
        QPoint position;
    };

    // The type goes into the inherited typeId, which the base constructor is not given, so it is
    // assigned in the body.
    TestTool(QToolBar* bar, int type, int switchKey = 0) : NvCvManipulator(bar, nullptr), switchKey(switchKey)
    {
        typeId = type;
        NvTZSignalCenter* center = NvTZSignalCenter::getInstance();
        // The receivers are the base class's own slots, so tests exercise the real reaction to
        // kernel signals. They must be connected before a test emits anything, hence in the
        // constructor.
        connect(center, &NvTZSignalCenter::signalObjectShow, this, &NvCvManipulator::slotObjectShowInKernel);
        connect(center, &NvTZSignalCenter::signalObjectColorChanged, this,
                &NvCvManipulator::slotObjectColorChangedInKernel);
        connect(center, &NvTZSignalCenter::signalObjectRemoved, this, &NvCvManipulator::slotObjectRemovedInKernel);
        connect(center, &NvTZSignalCenter::signalObjectShowValue, this,
                &NvCvManipulator::slotObjectShowValueInKernel);
        connect(center, &NvTZSignalCenter::signalCurrentView, this, &NvCvManipulator::slotCurrentViewInKernel);
        connect(center, &NvTZSignalCenter::signalCalibrationChanged, this,
                &NvCvManipulator::slotCalibrationChangedInKernel);
    }

    int getSwitchModifier() override { return switchKey; }
    // The same flags answer for every object; a test changes the flags field to alter what all of
    // them allow.
    int getCvObjectFlags(NvCvObject*) override { return flags; }
    void mousePressEvent(QMouseEvent* event) override { record(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { record(event); }
    void mouseMoveEvent(QMouseEvent* event) override { record(event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { record(event); }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // A context-menu event is not a QMouseEvent, so it cannot go through record(), but it
        // lands in the same list and obeys acceptMouse too, which keeps its order among the mouse
        // events visible.
        received.append({event->type(), event->pos()});
        event->setAccepted(acceptMouse);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        keysPressed.append(event->key());
        // Without acceptKeys the event keeps the accepted state it came with and the base class is
        // not called, unlike in keyReleaseEvent, which then hands the event on.
        if (acceptKeys)
            event->accept();
    }
    void keyReleaseEvent(QKeyEvent* event) override
    {
        keysReleased.append(event->key());
        if (acceptKeys)
            event->accept();
        else
            NvCvManipulator::keyReleaseEvent(event);
    }
    QVariant getValue(const QString& name, const NvCvObject*, QString& unit) override
    {
        // The unit is written for any name, even when the value returned is invalid because the
        // name is not "live".
        unit = liveUnit;
        return name == "live" ? liveValue : QVariant();
    }
    QList<QVariant> getValues(const QStringList& names, const NvKernelObjectData* data, QStringList& units) override
    {
        // value(0) yields an empty string for an empty list, so that case goes to the base class
        // as well instead of failing on an index.
        if (names.value(0) != "stored")
            return NvCvManipulator::getValues(names, data, units);
        // Only the first name is looked at: asking for "stored" and two more names still returns
        // one value and one unit.
        units = QStringList{liveUnit};
        return {liveValue};
    }
    using NvCvManipulator::getValues;
    void recreateCanvasObjects(QPoint origin, qint64 frame, bool) override
    {
        // Origins pile up, one for each call, so their count is the number of calls; the frame is
        // only that of the latest call, and -1 until the first.
        recreatedAt.append(origin);
        recreatedFrame = frame;
    }

    int createObjectFromContour(const NvCVSequence& sequence, QString) override
    {
        // The sequence is only kept for the test to inspect; no object is made, and the result is
        // -1 for any contour.
        contours.append(sequence);
        return -1;
    }

    // Inserting at an index already in use replaces the pointer in the map and does not delete the
    // earlier object.
    void add(int index, NvCvObject* object) { objects.insert(index, object); }
    bool isBusy() const { return busy; }
    const QMap<int, NvCvObject*>& items() const { return objects; }

    int switchKey;
    int flags = 157;
    bool acceptMouse = true;
    bool acceptKeys = false;
    QList<Received> received;
    QList<int> keysPressed;
    QList<int> keysReleased;
    QVariant liveValue;
    QString liveUnit;
    QList<QPoint> recreatedAt;
    qint64 recreatedFrame = -1;
    QList<NvCVSequence> contours;

private:
    void record(QMouseEvent* event)
    {
        // position() is fractional and toPoint() rounds to the nearest pixel, so (10.6, 4.2) is
        // recorded as (11, 4).
        received.append({event->type(), event->position().toPoint()});
        event->setAccepted(acceptMouse);
    }
};

// Registers `type` for `tool` with the parameters every canvas-object type starts with, then "pos".
inline bool registerTestType(NvCvManipulator* tool, int type)
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    auto* descriptor = new NvKernelObjectDataDescr(type, 4);
    descriptor->addParamDescr(0, "vis", QMetaType::Bool, ParamDescr::KF_CONSTANT);
    descriptor->addParamDescr(1, "col", QMetaType::QColor, ParamDescr::KF_CONSTANT);
    descriptor->addParamDescr(2, "dispv", QMetaType::QString, ParamDescr::KF_CONSTANT);
    descriptor->addParamDescr(3, "pos", QMetaType::QPoint, ParamDescr::KF_INTERPOLATED);
    // The type comes first, and the descriptor is offered only if the type was accepted; true
    // means both succeeded.
    return kernel->registerObjectType(tool, type) && kernel->registerDataDescriptor(descriptor, type);
}

// Stores an object of the tool's type through the undo stack and gives it a canvas item.
inline TestObject* createTestObject(QUndoStack* stack, TestTool* tool, NvCvEditor* view, int index,
                                    const QRect& rect, const QColor& color = Qt::red)
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    // The descriptor is dereferenced right away, so the tool's type must already be registered,
    // for instance by registerTestType.
    const NvKernelObjectDataDescr* descriptor = kernel->getDataDescriptor(tool->getTypeId());
    NvParamKeyframeVector values = descriptor->createKeyframeVector();
    descriptor->setValue(values, "vis", true);
    descriptor->setValue(values, "col", color);
    descriptor->setValue(values, "dispv", QString());
    // The stored data holds just the centre, (12, 12) for a 5 by 5 rectangle at (10, 10); the size
    // exists only in the canvas item.
    descriptor->setValue(values, "pos", rect.center());
    // QUndoStack::push runs the command's redo before it returns, so the command has been carried
    // out by the time the canvas item is built.
    stack->push(new CmdCreateObject(tool->getTypeId(), index,
                                    new NvKernelObjectData(values, descriptor->getKeyframeTypes(), 0)));
    auto* object = new TestObject(tool, view->scene(), view, rect, tool->getTypeId());
    object->setColor(color);
    tool->add(index, object);
    return object;
}

#endif
