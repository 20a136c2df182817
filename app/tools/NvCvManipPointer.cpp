/*
 * Turns mouse and keyboard input on the canvas into selecting, dragging and editing overlay
 * objects. A press either picks an object or starts a rubber band, and a non-null theBandOuter
 * tells the following moves and the release which of the two is under way. Moves shift the objects
 * at once, while the undo step is made only on release, where a signal for each changed object is
 * emitted inside one macro. Double clicks and context menus find their object by sending it a
 * trial press, then hand the work to the tool that owns it.
 */
#include "NvCvManipPointer.h"

#include <QContextMenuEvent>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QUndoStack>

#include "NvCvEditor.h"
#include "NvCvObject.h"
#include "NvTZKernelData.h"
#include "QtColorPicker.h"

namespace {
// Canvas items from this type id on are overlay objects; 1024 is the canvas image.
const int FIRST_OBJECT_TYPE = 1026;
// Compared with rtti(), which carries no QGraphicsItem::UserType offset, unlike the type() values
// checked against FIRST_OBJECT_TYPE. The rubber band passes over objects of this type; a click can
// still pick them.
const int ANIMATION_PATH_TYPE = 1200;
// Half the side of the square in which a click looks for objects.
const int HIT_RADIUS = 4;

// The ids travel as action data and come back from runMenu. Two ranges are open: custom actions
// take 14 to 99, so a tool's own codes must stay within 0 to 85, and display values start at 101.
// ID_DISPLAY_VALUE itself belongs to the submenu's title entry and selects no value.
enum MenuId {
    ID_SET_COLOR = 0,
    ID_HIDE = 1,
    ID_LOCK = 2,
    ID_DELETE = 3,
    ID_SHOW_ALL = 4,
    ID_HIDE_ALL = 5,
    ID_DELETE_ALL = 6,
    ID_PROPERTIES = 7,
    ID_ANIMATIONS = 8,
    ID_ANIM_ON = 9,
    ID_ANIM_CLEAR = 10,
    ID_ANIM_HIDE = 11,
    ID_ANIM_COPY = 12,
    ID_ANIM_PASTE = 13,
    ID_CUSTOM_BASE = 14,
    ID_DISPLAY_VALUE = 100
};

// The menu owns the returned action; callers use the pointer only to set its checked or enabled
// state.
QAction* addEntry(QMenu& menu, const QString& text, int id)
{
    QAction* action = menu.addAction(text);
    action->setData(id);
    return action;
}

// Setting a cursor reaches the window system every time, even for the one already shown.
void showCursor(QWidget* widget, const QCursor& cursor)
{
    // Without its own cursor a widget reports the one inherited from its parent, so an equal
    // cursor() alone does not prove that this widget has it set. The attribute tells the two cases
    // apart.
    if (!widget->testAttribute(Qt::WA_SetCursor) || widget->cursor() != cursor)
        widget->setCursor(cursor);
}

// Both ends count: 50 and 99 are movies, 49 and 100 are not. Only movies get the Animations
// submenu.
bool isMovie(const NvTZKernelData* kernel)
{
    return kernel->mediaInfo.formatCode >= 50 && kernel->mediaInfo.formatCode <= 99;
}
} // namespace

// The cursor's hot spot is pixel (11, 8) of the pixmap, the point that clicks refer to.
NvCvManipPointer::NvCvManipPointer(QToolBar* toolBar, QObject* parent)
    : NvCvManipulator(toolBar, parent), theCursor(QPixmap(QStringLiteral(":/PtrCursor.png")), 11, 8),
      theBandOuter(nullptr), theBandInner(nullptr)
{
    setObjectName(QStringLiteral("NvCvManipPointer"));
    if (button) {
        button->setIcon(QIcon(QStringLiteral(":/Ptr.svg")));
        button->setToolTip(tr("Object manipulation tool"));
        button->setWhatsThis(tr("Object manipulation tool"));
    }
}

NvCvManipPointer::~NvCvManipPointer()
{
    deleteBand();
}

// Returns the objects topmost first, an order that the click cycling and the menu's hit test
// depend on. The cast is valid only while every item type from UserType + 1026 on derives from
// NvCvObject. The canvas image, at UserType + 1024, falls below that limit, as do the plain
// rectangles of the band. Without an editor or a scene the list is empty.
QList<NvCvObject*> NvCvManipPointer::objectsIn(const QRectF& rect) const
{
    QList<NvCvObject*> found;
    QGraphicsScene* scene = editor ? editor->getCanvas() : nullptr;
    if (!scene)
        return found;
    const QList<QGraphicsItem*> items = scene->items(rect, Qt::IntersectsItemShape, Qt::DescendingOrder);
    for (QGraphicsItem* item : items) {
        if (item->type() >= QGraphicsItem::UserType + FIRST_OBJECT_TYPE)
            found.append(static_cast<NvCvObject*>(item));
    }
    return found;
}

// Asks an object whether it is hit by sending it a made-up right button press and looking at
// whether it accepts. A new QMouseEvent starts out accepted, so the flag must be cleared first or
// every object would count as hit. The object gets a copy of the point, which keeps the caller's
// position unchanged.
bool NvCvManipPointer::probe(NvCvObject* object, const QPoint& point) const
{
    QPoint at(point);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(point), QPointF(point), QPointF(point), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    press.setAccepted(false);
    object->mousePressEvent(&press, at);
    return press.isAccepted();
}

// The tool is looked up by the object's type in the kernel data, not through object->manipulator.
// A type without a tool is passed over.
void NvCvManipPointer::refreshDisplayValue(NvCvObject* object)
{
    NvCvManipulator* owner = kernelData->getCvManipulator(object->rtti());
    if (owner)
        owner->updateDisplayValue(object, owner->getValueNameToDisplay(object), false, true);
}

// Press

void NvCvManipPointer::mousePressEvent(QMouseEvent* event)
{
    // A right press is left unaccepted; contextMenuEvent does its own hit test for it.
    if (!editor || !editor->getCanvas() || event->button() == Qt::RightButton) {
        event->ignore();
        return;
    }
    QPoint point = event->position().toPoint();
    theLastPos = point;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    NvCvObject* current = editor->getCurrentObject();

    // Every unlocked object at the point is offered the press; repeated clicks step from the
    // current object to the next one below it.
    const QList<NvCvObject*> candidates =
        objectsIn(QRectF(point.x() - HIT_RADIUS, point.y() - HIT_RADIUS, 2 * HIT_RADIUS + 1, 2 * HIT_RADIUS + 1));
    // Example with A above B above C, all hit. If A is current, B follows it and is taken. If B is
    // current, A is noted first but C replaces it. If C is current, nothing follows, so the noted
    // A stays and the cycle starts again at the top. If the current object is the only one hit,
    // candidate stays null although hit is true.
    NvCvObject* candidate = nullptr;
    bool hit = false;
    bool previousWasCurrent = false;
    for (NvCvObject* object : candidates) {
        if (object->isLocked())
            continue;
        // Cleared for each object, because the acceptance left by the previous one would otherwise
        // count as a hit for this one.
        event->setAccepted(false);
        object->mousePressEvent(event, point);
        if (!event->isAccepted())
            continue;
        hit = true;
        if (previousWasCurrent) {
            candidate = object;
            break;
        }
        previousWasCurrent = object == current;
        if (!previousWasCurrent && !candidate)
            candidate = object;
    }

    if (hit && event->button() == Qt::LeftButton) {
        showCursor(editor->viewport(), Qt::SizeAllCursor);
        // A plain click on a member of a multiple selection only makes it current, so that the
        // group can be dragged; with Shift it leaves the selection. A null candidate means that
        // just the current object was hit: Shift deselects it, and a plain click changes nothing
        // and leaves it ready to drag.
        const QList<NvCvObject*>& selection = editor->getSelection();
        if (candidate && selection.contains(candidate) && selection.size() > 1) {
            if (shift)
                editor->removeFromSelection(candidate);
            else
                editor->setCurrentTrack(candidate, true);
        } else if (candidate) {
            editor->setCurrentTrack(candidate, shift);
        } else if (shift && current) {
            editor->removeFromSelection(current);
        }
        repaintCanvas();
    } else {
        // Copied, since removing objects changes the editor's own list. A plain press beside the
        // objects cuts the selection down to the current one, which is the state mouseReleaseEvent
        // needs to let the band select that object's nodes.
        const QList<NvCvObject*> selection = editor->getSelection();
        current = editor->getCurrentObject();
        if (!selection.isEmpty() && current && !shift) {
            QList<NvCvObject*> others = selection;
            others.removeAll(current);
            editor->removeFromSelection(others);
        }
        startBand(point);
    }
    event->accept();
}

// Needs an editor with a scene. Once theBandOuter is set, moves and the release serve the band
// until deleteBand runs.
void NvCvManipPointer::startBand(const QPoint& point)
{
    deleteBand();
    QGraphicsScene* scene = editor->getCanvas();
    theBandOrigin = point;
    theBandOuter = new QGraphicsRectItem(QRectF(point, QSizeF(0, 0)));
    // Width 0 makes a cosmetic pen, which stays one pixel wide at any zoom.
    theBandOuter->setPen(QPen(QBrush(Qt::white), 0, Qt::SolidLine));
    theBandOuter->setBrush(Qt::NoBrush);
    theBandOuter->setZValue(100);
    // The dotted rectangle lies on the solid one as its child, which the scene's index then leaves
    // out: with thousands of objects every indexed band item costs each move and query.
    theBandOuter->setFlag(QGraphicsItem::ItemContainsChildrenInShape);
    theBandInner = new QGraphicsRectItem(QRectF(point, QSizeF(0, 0)), theBandOuter);
    theBandInner->setPen(QPen(QBrush(Qt::black), 0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    theBandInner->setBrush(Qt::NoBrush);
    theBandInner->setZValue(101);
    // Adding the outer rectangle brings its child along, and the scene then owns both.
    scene->addItem(theBandOuter);
}

// May be called with no band present; it then only resets the pointers.
void NvCvManipPointer::deleteBand()
{
    // The scene owns the rectangles; when it is gone, so are they. The solid one owns the dotted.
    // Taken out of the scene first, it leaves the index at once; an item deleted in the scene
    // makes the next query sweep the whole index.
    if (editor && editor->getCanvas() && theBandOuter) {
        if (QGraphicsScene* scene = theBandOuter->scene())
            scene->removeItem(theBandOuter);
        delete theBandOuter;
    }
    // Cleared even when nothing was deleted, because a non-null pointer would keep the tool in
    // band mode.
    theBandOuter = nullptr;
    theBandInner = nullptr;
}

// Move

void NvCvManipPointer::mouseMoveEvent(QMouseEvent* event)
{
    // This compares the whole set of held buttons, so only a lone right button without modifiers
    // is refused; left and right together still drag.
    if (!editor || (event->buttons() == Qt::RightButton && event->modifiers() == Qt::NoModifier)) {
        event->ignore();
        return;
    }
    QPoint point = event->position().toPoint();
    // Measured from the previous event, not from the press, because moveObjectBy adds to where the
    // object already is. From (100, 50) to (103, 48) the step is (3, -2).
    const QPoint delta = point - theLastPos;
    theLastPos = point;

    if (theBandOuter) {
        // Normalizing keeps the size positive when the drag goes up or left: from (50, 40) to (20,
        // 60) gives a rectangle at (20, 40), 30 wide and 20 high.
        const QRectF band = QRectF(QPointF(theBandOrigin), QPointF(point)).normalized();
        theBandOuter->setRect(band);
        theBandInner->setRect(band);
        event->accept();
        return;
    }
    NvCvObject* current = editor->getCurrentObject();
    if (!current) {
        event->ignore();
        return;
    }
    const QList<NvCvObject*> selection = editor->getSelection();
    // A single unlocked object handles the move itself and can tell, for instance, a node from the
    // whole shape. In every other case the selected objects are shifted as wholes and locked ones
    // stay put.
    if (!current->isLocked() && (selection.isEmpty() || (selection.size() == 1 && selection.first() == current))) {
        event->setAccepted(false);
        current->mouseMoveEvent(event, point);
        refreshDisplayValue(current);
    } else {
        for (NvCvObject* object : selection) {
            if (object->isLocked())
                continue;
            object->moveObjectBy(delta);
            refreshDisplayValue(object);
        }
        event->accept();
    }
    if (event->isAccepted())
        repaintCanvas();
}

// Release

void NvCvManipPointer::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (!editor)
        return;
    QPoint point = event->position().toPoint();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool alt = modifiers & Qt::AltModifier;

    if (theBandOuter) {
        const QRect band = theBandOuter->rect().toRect();
        QList<NvCvObject*> found;
        const QList<NvCvObject*> touched = objectsIn(QRectF(band));
        for (NvCvObject* object : touched) {
            // Touching the band is not enough; the object itself must confirm that the rectangle
            // contains it.
            if (object->rtti() != ANIMATION_PATH_TYPE && object->isRectContainsObject(band))
                found.append(object);
        }
        bool nodesSelected = false;
        if (!found.isEmpty()) {
            // A plain band replaces the selection, Shift adds to it and Shift with Alt removes
            // from it. Alt without Shift acts like a plain band.
            if (!shift) {
                editor->clearSelection();
                editor->addToSelection(found);
            } else if (alt) {
                editor->removeFromSelection(found);
            } else {
                editor->addToSelection(found);
            }
        } else if (editor->getSelection().size() == 1 && editor->getCurrentObject()) {
            // With no object enclosed, the band selects nodes of the one selected object. Finding
            // some keeps that object from being deselected below.
            NvCvObject* current = editor->getCurrentObject();
            current->selectNodes(band.topLeft(), band.size());
            nodesSelected = !current->getSelectedNodes().isEmpty();
        }
        if (found.isEmpty() && !shift && !nodesSelected)
            editor->clearSelection();
        // After a plain band the current object must not be one that the band left out.
        if (!found.isEmpty() && !found.contains(editor->getCurrentObject()) && !shift)
            editor->setCurrentTrack(nullptr, true);
        deleteBand();
        repaintCanvas();
        return;
    }

    // Undoes the move cursor that the press set.
    showCursor(editor->viewport(), theCursor);
    const QList<NvCvObject*> selection = editor->getSelection();
    bool anyChanged = false;
    for (NvCvObject* object : selection)
        anyChanged = anyChanged || object->isNodesChanged();
    // A click that changed nothing ends here, before a macro is opened.
    if (!anyChanged)
        return;
    // Compared after the macro closes to see whether it became a step of its own. Inside a macro
    // opened elsewhere the index does not move, and then there is no separate step to drop.
    const int stepsBefore = undoStack ? undoStack->index() : 0;
    if (undoStack)
        undoStack->beginMacro(tr("Change objects"));
    for (NvCvObject* object : selection) {
        // The object may be deleted by what an earlier one's change set off.
        if (!editor->getSelection().contains(object))
            continue;
        // Read before the release handler runs, so that the signal depends on what the drag did
        // and not on what the handler does to the flag.
        const bool changed = object->isNodesChanged();
        if (object == editor->getCurrentObject())
            object->mouseReleaseEvent(event, point);
        // Emitted while the macro is open, so commands pushed by directly connected slots become
        // part of this step.
        if (changed)
            Q_EMIT editor->signalCanvasObjectChanged(object);
    }
    if (undoStack) {
        undoStack->endMacro();
        if (undoStack->index() == stepsBefore + 1)
            dropEmptyStep();
    }
    event->accept();
}

// Items whose tools keep nothing in the document, such as the tracking tool's frames, change
// without a command: a step without one would undo nothing, so it leaves the history. The stack
// deletes an obsolete command when it is undone, without calling its undo.
void NvCvManipPointer::dropEmptyStep()
{
    // The stack hands out its commands as const, while setObsolete needs a mutable one. An index
    // out of range gives null, which the next check covers.
    auto* step = const_cast<QUndoCommand*>(undoStack->command(undoStack->index() - 1));
    if (!step || step->childCount() > 0)
        return;
    step->setObsolete(true);
    undoStack->undo();
}

// Double click

void NvCvManipPointer::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A current object is required, yet the one edited is the topmost visible object that accepts
    // the probe, which may be a different one.
    if (!editor || !editor->getCurrentObject() || !editor->getCanvas()) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    const QList<QGraphicsItem*> items = editor->getCanvas()->items(Qt::DescendingOrder);
    for (QGraphicsItem* item : items) {
        if (item->type() < QGraphicsItem::UserType + FIRST_OBJECT_TYPE || !item->isVisible())
            continue;
        auto* object = static_cast<NvCvObject*>(item);
        if (!probe(object, point))
            continue;
        if (object->manipulator) {
            object->manipulator->editCvObject(object, event->globalPosition().toPoint());
            event->accept();
            return;
        }
        // The topmost hit decides: if it has no tool, objects below it are not tried.
        break;
    }
    event->ignore();
}

// Context menus

int NvCvManipPointer::runMenu(QMenu& menu, const QPoint& globalPos)
{
    // An entry of a submenu ends the whole menu; either way the chosen entry is recorded here.
    int chosen = -1;
    // Only the first entry with data counts. A choice in a submenu can be reported by the submenu
    // and again by its parent, and the check on chosen drops the repeat.
    auto record = [&chosen](QAction* action) {
        if (chosen < 0 && action->data().isValid())
            chosen = action->data().toInt();
    };
    connect(&menu, &QMenu::triggered, &menu, record);
    const QList<QMenu*> submenus = menu.findChildren<QMenu*>();
    for (QMenu* submenu : submenus)
        connect(submenu, &QMenu::triggered, &menu, record);
    const QList<QAction*> actions = menu.actions();
    // The first action is passed so that the menu opens with that entry at the pointer.
    QAction* chosenAction = menu.exec(globalPos, actions.isEmpty() ? nullptr : actions.first());
    if (chosen < 0 && chosenAction)
        record(chosenAction);
    // Stays -1 when the menu was dismissed.
    return chosen;
}

void NvCvManipPointer::contextMenuEvent(QContextMenuEvent* event)
{
    event->ignore();
    // A menu asked for by keyboard is refused, since its position need not be that of the pointer.
    if (!editor || !editor->getCanvas() || event->reason() != QContextMenuEvent::Mouse)
        return;
    const QPoint point = event->pos();
    const QList<NvCvObject*> near =
        objectsIn(QRectF(point.x() - HIT_RADIUS, point.y() - HIT_RADIUS, 2 * HIT_RADIUS + 1, 2 * HIT_RADIUS + 1));
    NvCvObject* current = editor->getCurrentObject();
    NvCvObject* clicked = nullptr;
    // The current object wins if it is hit, even with others above it, so the menu applies to what
    // the user has selected. Locked objects are not skipped here as they are on a press, because
    // this menu is where they get unlocked.
    if (current && near.contains(current) && probe(current, point)) {
        clicked = current;
    } else {
        for (NvCvObject* object : near) {
            if (probe(object, point)) {
                clicked = object;
                break;
            }
        }
    }
    if (!clicked) {
        emptySpotMenu(event);
        return;
    }
    // Done before the menu is built, because objectMenu reads the selection to decide what to
    // offer.
    editor->setCurrentTrack(clicked, editor->getSelection().contains(clicked));
    repaintCanvas();
    event->accept();
    if (!clicked->manipulator)
        return;
    objectMenu(event, clicked);
}

void NvCvManipPointer::emptySpotMenu(QContextMenuEvent* event)
{
    QMenu menu;
    addEntry(menu, tr("Hide all"), ID_HIDE_ALL);
    addEntry(menu, tr("Show all"), ID_SHOW_ALL);
    menu.addSeparator();
    addEntry(menu, tr("Delete all"), ID_DELETE_ALL);
    switch (runMenu(menu, event->globalPos())) {
    case ID_HIDE_ALL:
        editor->slotHideAllCvItems();
        break;
    case ID_SHOW_ALL:
        editor->slotShowAllCvItems();
        break;
    case ID_DELETE_ALL:
        editor->slotDeleteAllCvItems();
        break;
    default:
        // A dismissed menu leaves the event ignored.
        return;
    }
    event->accept();
}

void NvCvManipPointer::objectMenu(QContextMenuEvent* event, NvCvObject* clicked)
{
    NvCvManipulator* tool = clicked->manipulator;
    const QPoint globalPos = event->globalPos();
    const QPoint point = event->pos();

    // What every selected object with a tool allows.
    QList<NvCvObject*> selected;
    // Starts with every bit set, so that the AND leaves just the flags all the tools share: 404
    // and 388 give 388. With no tool at all the bits would remain set, hence the reset to 0 after
    // the loop.
    int flags = ~0;
    bool allAnimated = true;
    bool allHidden = true;
    bool allUnlocked = true;
    const QList<NvCvObject*> selection = editor->getSelection();
    for (NvCvObject* object : selection) {
        // Checked before objects without a tool are skipped, because locking works on the whole
        // selection and needs no tool.
        if (object->locked)
            allUnlocked = false;
        if (!object->manipulator)
            continue;
        selected.append(object);
        flags &= object->manipulator->getCvObjectFlags(object);
        allAnimated = allAnimated && object->manipulator->isObjectAnimated(object);
        allHidden = allHidden && !object->manipulator->isObjectAnimationVisible(object);
    }
    if (selected.isEmpty())
        flags = 0;
    // Entries that act on the clicked object alone are offered only when this holds.
    const bool single = selection.size() <= 1;

    QMenu menu;
    if (flags & FLAG_SET_COLOR)
        addEntry(menu, tr("Set color"), ID_SET_COLOR);
    const QStringList valueNames = tool->getAnimatedValueNames();
    if ((flags & FLAG_DISPLAY_VALUE) && single) {
        QMenu* values = menu.addMenu(tr("Display value"));
        values->menuAction()->setData(int(ID_DISPLAY_VALUE));
        const QString shown = tool->getValueNameToDisplay(clicked);
        for (int i = 0; i < valueNames.size(); ++i) {
            // The first name gets id 101, so id 102 leads back to valueNames.at(1) below.
            QAction* action = addEntry(*values, valueNames.at(i), ID_DISPLAY_VALUE + 1 + i);
            action->setCheckable(true);
            action->setChecked(valueNames.at(i) == shown);
        }
    }
    if ((flags & FLAG_ANIMATIONS) && isMovie(kernelData)) {
        QMenu* animations = menu.addMenu(tr("Animations"));
        animations->menuAction()->setData(int(ID_ANIMATIONS));
        QAction* on = addEntry(*animations, tr("On"), ID_ANIM_ON);
        on->setCheckable(true);
        // Checked only if all are animated, so in a mixed selection choosing it switches the rest
        // on.
        on->setChecked(allAnimated);
        addEntry(*animations, tr("Clear"), ID_ANIM_CLEAR)->setEnabled(allAnimated);
        QAction* hide = addEntry(*animations, tr("Hide"), ID_ANIM_HIDE);
        hide->setCheckable(true);
        hide->setChecked(allHidden);
        hide->setEnabled(allAnimated);
        animations->addSeparator();
        addEntry(*animations, tr("Copy"), ID_ANIM_COPY)->setEnabled(allAnimated && single);
        addEntry(*animations, tr("Paste"), ID_ANIM_PASTE)->setEnabled(!theClipboardKeyframes.isEmpty() && single);
    }
    QAction* lock = addEntry(menu, tr("Lock"), ID_LOCK);
    lock->setCheckable(true);
    // One locked object is enough for the check mark, and choosing the entry then unlocks all of
    // them.
    lock->setChecked(!allUnlocked);
    if (flags & FLAG_HIDE)
        addEntry(menu, tr("Hide"), ID_HIDE);
    addEntry(menu, tr("Show all"), ID_SHOW_ALL);
    if ((flags & FLAG_PROPERTIES) && single)
        addEntry(menu, tr("Properties"), ID_PROPERTIES);
    if (flags & FLAG_DELETE) {
        menu.addSeparator();
        addEntry(menu, tr("Delete"), ID_DELETE);
    }
    if ((flags & FLAG_CUSTOM_ACTIONS) && single) {
        const QList<QPair<QString, int>> custom = tool->getCustomActions();
        if (!custom.isEmpty())
            menu.addSeparator();
        for (const auto& entry : custom)
            addEntry(menu, entry.first, ID_CUSTOM_BASE + entry.second);
    }

    const int id = runMenu(menu, globalPos);
    if (id < 0)
        return;

    // Each entry that changes several objects is one undo step.
    auto forEachSelected = [this, &selected](const QString& macro, auto action) {
        if (undoStack)
            undoStack->beginMacro(macro);
        for (NvCvObject* object : selected) {
            // An earlier change may have deleted the object.
            if (editor && editor->getSelection().contains(object) && object->manipulator)
                action(object->manipulator.data(), object);
        }
        if (undoStack)
            undoStack->endMacro();
    };

    if (id > ID_DISPLAY_VALUE && id <= ID_DISPLAY_VALUE + valueNames.size()) {
        const QString name = valueNames.at(id - ID_DISPLAY_VALUE - 1);
        // Choosing the name already shown passes a null string instead, which makes the entry work
        // as a toggle.
        tool->setValueNameToDisplay(clicked, name == tool->getValueNameToDisplay(clicked) ? QString() : name);
        return;
    }
    if (id >= ID_CUSTOM_BASE && id < ID_DISPLAY_VALUE) {
        // Takes the base off again: a tool's code 3 was stored as 17 and returns as 3.
        tool->actionOnCvObject(clicked, globalPos, id - ID_CUSTOM_BASE);
        return;
    }
    switch (id) {
    case ID_SET_COLOR: {
        const QColor color = QtColorPicker::getColor(globalPos, true);
        // Returning here, before forEachSelected, keeps a cancelled color choice from opening an
        // undo step.
        if (!color.isValid())
            return;
        forEachSelected(tr("Change objects color"), [&color](NvCvManipulator* owner, NvCvObject* object) {
            owner->setColorCvObject(object, color);
        });
        break;
    }
    case ID_LOCK:
        // Runs over the selection rather than selected, so objects without a tool are included,
        // and opens no undo macro.
        for (NvCvObject* object : selection)
            object->setLocked(allUnlocked);
        break;
    case ID_HIDE:
        forEachSelected(tr("Hide objects"),
                        [](NvCvManipulator* owner, NvCvObject* object) { owner->showCvObject(object, false); });
        break;
    case ID_SHOW_ALL:
        editor->slotShowAllCvItems();
        break;
    case ID_PROPERTIES:
        tool->editCvObject(clicked, globalPos);
        break;
    case ID_DELETE:
        forEachSelected(tr("Delete objects"),
                        [](NvCvManipulator* owner, NvCvObject* object) { owner->removeCvObject(object); });
        break;
    case ID_ANIM_ON:
        forEachSelected(tr("Switch objects animations"), [allAnimated](NvCvManipulator* owner, NvCvObject* object) {
            // Only objects in the common starting state change. If one of two is animated,
            // allAnimated is false and just the other is switched on; if both are, both are
            // switched off.
            if (owner->isObjectAnimated(object) == allAnimated)
                owner->changeAnimationCvObject(object, !allAnimated, false, owner->isObjectAnimationVisible(object));
        });
        break;
    case ID_ANIM_CLEAR:
        forEachSelected(tr("Reset objects animations"), [](NvCvManipulator* owner, NvCvObject* object) {
            // On/off state and visibility are passed as they are now; the third argument, true
            // only in this call, asks for the clearing.
            owner->changeAnimationCvObject(object, owner->isObjectAnimated(object), true,
                                           owner->isObjectAnimationVisible(object));
        });
        break;
    case ID_ANIM_HIDE:
        forEachSelected(tr("Show/hide objects animations"), [allHidden](NvCvManipulator* owner, NvCvObject* object) {
            // If all are hidden, each is shown. Otherwise only the visible ones match and are
            // hidden, and those already hidden are left alone.
            if (!owner->isObjectAnimationVisible(object) == allHidden)
                owner->changeAnimationCvObject(object, owner->isObjectAnimated(object), false, allHidden);
        });
        break;
    case ID_ANIM_COPY:
        tool->copyAnimKeyframes(clicked, point);
        break;
    case ID_ANIM_PASTE:
        tool->pasteAnimKeyframes(clicked, point);
        break;
    default:
        break;
    }
    repaintCanvas();
}

// Keys

void NvCvManipPointer::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Ctrl must be the sole modifier, while Alt may be joined by others. Other key presses are
    // ignored and pass on to the parent widget.
    event->setAccepted(modifiers == Qt::ControlModifier || (modifiers & Qt::AltModifier));
}

void NvCvManipPointer::keyReleaseEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // The same combinations as in keyPressEvent stop here, so Delete released with Ctrl held does
    // not reach the base class and removes nothing.
    if (modifiers == Qt::ControlModifier || (modifiers & Qt::AltModifier)) {
        event->accept();
        return;
    }
    // Delete removes the selection through the objects' tools.
    NvCvManipulator::keyReleaseEvent(event);
}
