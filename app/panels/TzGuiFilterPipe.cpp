/*
 * Handles the mouse work on the filter pipe and calls the filter tools to make the changes. A drag
 * over the widget creates a zero-height placeholder, moves its page to the position under the
 * cursor and, on a drop, reads the insert position back from that page. A title drag takes the
 * same path but only records the position; a timer then moves or removes the filter after the drag
 * has ended. Pages and pipe filters must keep the same indices, since tools are looked up by page
 * index.
 */
#include "TzGuiFilterPipe.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QUndoStack>

#include "NvAppError.h"
#include "NvFilterManipulator.h"
#include "NvImage.h"
#include "NvImageFilter.h"
#include "NvImageFilterPipe.h"
#include "NvTZKernelData.h"
#include "TzGuiImageFilter.h"

namespace {

const int FONT_NORMAL = 50;
const int FONT_BOLD = 75;
// Context menu item ids: the two remove entries, and the offsets of the insert submenus' items
// above the filter type id.
const int ID_REMOVE_CURRENT = 1;
const int ID_REMOVE_ALL = 2;
// A menu id is the type id plus its submenu's offset: type 7 is 7 for append, 10007 for insert
// above and 20007 for insert below. Type ids must lie between 3 and 10000, or an id would be read
// as a remove entry or as another submenu's.
const int ID_INSERT_ABOVE = 10000;
const int ID_INSERT_BELOW = 20000;

// FONT_NORMAL and FONT_BOLD only select a QFont weight here and are not passed on as numbers;
// anything but FONT_BOLD gives the normal weight.
void setWeight(QWidget* widget, int weight)
{
    QFont font = widget->font();
    font.setWeight(QFont::Weight(weight == FONT_BOLD ? QFont::Bold : QFont::Normal));
    widget->setFont(font);
}

int pipeFilterCount()
{
    NvImageFilterPipe* pipe = NvTZKernelData::getInstance()->filterPipe;
    int count = 0;
    while (pipe->getFilter(count))
        ++count;
    return count;
}

// The tool of the filter at a pipe position: the pipe's filter at a page's index is that page's.
NvFilterManipulator* toolAt(int position)
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    // A negative position gives null, so callers can pass an indexOf() result that found nothing.
    const NvImageFilter* filter = position >= 0 ? kernel->filterPipe->getFilter(position) : nullptr;
    return filter ? kernel->getFilterManipulator(filter->rtti()) : nullptr;
}

} // namespace

TzGuiFilterPipe::TzGuiFilterPipe(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QToolBox(parent, flags), theUndoStack(nullptr), dragInside(false), placeholder(nullptr), placeholderPosition(-1),
      titlePressed(false), tracking(true), dropPosition(-1)
{
    setObjectName(QString::fromLatin1(name));
    setAcceptDrops(true);
    leaveTimer.setSingleShot(true);
    dropTimer.setSingleShot(true);
    connect(&leaveTimer, &QTimer::timeout, this, &TzGuiFilterPipe::slotDragLeaveTimout);
    connect(&dropTimer, &QTimer::timeout, this, &TzGuiFilterPipe::slotDragDropTimeout);
    connect(this, &QToolBox::currentChanged, this, &TzGuiFilterPipe::slotCurrentChanged);
}

TzGuiFilterPipe::~TzGuiFilterPipe()
{
    // The tool box's pages go with it; the title list must not be used by a late event.
    stopFilterButtonEvents();
    titleButtons.clear();
}

bool TzGuiFilterPipe::imageLoaded()
{
    // An image object whose data is null counts as not loaded; drops are then ignored and the
    // menu's filter entries disabled.
    const NvImage* image = NvTZKernelData::getInstance()->image;
    return image && image->data;
}

void TzGuiFilterPipe::setLayoutSpacing()
{
    if (layout())
        layout()->setSpacing(0);
}

TzGuiImageFilter* TzGuiFilterPipe::pageAt(int index) const
{
    return qobject_cast<TzGuiImageFilter*>(widget(index));
}

NvFilterManipulator* TzGuiFilterPipe::decodeDrag(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!data || !data->hasFormat(QStringLiteral("text/plain")))
        return nullptr;
    const QString name = data->text();
    // The name must match exactly and the first tool that has it wins; plain text from elsewhere
    // is refused unless it equals a filter type name.
    const QList<NvFilterManipulator*> tools = NvTZKernelData::getInstance()->getFilterManipulatorList();
    for (NvFilterManipulator* tool : tools) {
        if (tool && tool->getFilterTypeName() == name)
            return tool;
    }
    return nullptr;
}

QList<QWidget*> TzGuiFilterPipe::createButtonList()
{
    // QToolBoxButton is private to Qt, so the titles are recognised by class name. Child order
    // need not be page order, so each title is inserted by its y coordinate, which ties the result
    // to the current layout.
    QList<QWidget*> buttons;
    const QList<QWidget*> children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (qstrcmp(child->metaObject()->className(), "QToolBoxButton") != 0)
            continue;
        qsizetype at = 0;
        while (at < buttons.size() && buttons.at(at)->y() < child->y())
            ++at;
        buttons.insert(at, child);
    }
    return buttons;
}

// A title's vertical middle is the border between inserting above and below it. With titles at y
// 0, 30 and 60, each 30 high, a point at y 40 lies past the first middle (15) but before the
// second (45) and gives 1; y 80 gives 3, the end. An empty list gives 0.
int TzGuiFilterPipe::findPosition(const QPoint& point)
{
    for (qsizetype i = 0; i < titleButtons.size(); ++i) {
        const QWidget* button = titleButtons.at(i);
        if (button->y() + button->height() / 2 > point.y())
            return int(i);
    }
    return int(titleButtons.size());
}

void TzGuiFilterPipe::startFilterButtonEvents()
{
    for (QWidget* button : std::as_const(titleButtons))
        button->installEventFilter(this);
}

void TzGuiFilterPipe::stopFilterButtonEvents()
{
    for (QWidget* button : std::as_const(titleButtons))
        button->removeEventFilter(this);
}

void TzGuiFilterPipe::removePlaceholderPage()
{
    if (!placeholder)
        return;
    const int page = indexOf(placeholder);
    if (page < 0)
        return;
    tracking = false;
    // removeItem() takes the page out but does not delete the label, so dragMoveEvent() can insert
    // it again elsewhere.
    removeItem(page);
    tracking = true;
}

void TzGuiFilterPipe::deletePlaceholder()
{
    removePlaceholderPage();
    delete placeholder;
    placeholder = nullptr;
    connect(this, &QToolBox::currentChanged, this, &TzGuiFilterPipe::slotCurrentChanged, Qt::UniqueConnection);
}

void TzGuiFilterPipe::dragEnterEvent(QDragEnterEvent* event)
{
    dropPosition = -1;
    if (placeholder) {
        dragInside = true;
        event->acceptProposedAction();
        return;
    }
    if (!imageLoaded() || !decodeDrag(event)) {
        event->ignore();
        return;
    }
    // The placeholder must not make its page's title bold.
    disconnect(this, &QToolBox::currentChanged, this, &TzGuiFilterPipe::slotCurrentChanged);
    dragInside = true;
    placeholder = new QLabel(this);
    placeholder->setFixedHeight(0);
    placeholder->hide();
    titleButtons = createButtonList();
    for (QWidget* button : std::as_const(titleButtons))
        setWeight(button, FONT_NORMAL);
    event->acceptProposedAction();
}

void TzGuiFilterPipe::dragMoveEvent(QDragMoveEvent* event)
{
    NvFilterManipulator* tool = imageLoaded() ? decodeDrag(event) : nullptr;
    if (!tool || !placeholder) {
        event->ignore();
        return;
    }
    dragInside = true;
    leaveTimer.start(DRAG_LEAVE_MS);
    const int position = findPosition(event->position().toPoint());
    if (position == placeholderPosition) {
        event->acceptProposedAction();
        return;
    }
    // The position counts the real pages alone, so the old placeholder page has to go before the
    // label is inserted at it.
    removePlaceholderPage();
    // With tracking off, itemInserted() leaves titleButtons alone, so the placeholder's own title
    // does not shift the positions that findPosition() returns.
    tracking = false;
    insertItem(position, placeholder, tool->getFilterIconSet(), tool->getFilterTypeName());
    tracking = true;
    const QList<QWidget*> buttons = createButtonList();
    if (position < buttons.size())
        setWeight(buttons.at(position), FONT_BOLD);
    placeholderPosition = position;
    setLayoutSpacing();
    event->acceptProposedAction();
}

void TzGuiFilterPipe::dragLeaveEvent(QDragLeaveEvent*)
{
    dragInside = false;
    leaveTimer.start(DRAG_LEAVE_MS);
}

void TzGuiFilterPipe::slotDragLeaveTimout()
{
    // dragMoveEvent() also starts the timer, so a drag resting inside the widget gets here with
    // dragInside set and keeps its placeholder.
    if (dragInside)
        return;
    placeholderPosition = -1;
    if (placeholder)
        deletePlaceholder();
}

void TzGuiFilterPipe::dropEvent(QDropEvent* event)
{
    NvFilterManipulator* tool = imageLoaded() ? decodeDrag(event) : nullptr;
    if (!tool) {
        event->ignore();
        return;
    }
    if (!placeholder)
        return;
    dragInside = false;
    leaveTimer.stop();
    // Read before deletePlaceholder(), after which the page has no index. With two pages above the
    // placeholder this is 2, the pipe position of the new filter.
    const int at = indexOf(placeholder);
    deletePlaceholder();
    placeholderPosition = -1;
    // A title drag is still inside startTitleDrag()'s exec() here, so its position is only stored
    // for slotDragDropTimeout(); a library entry becomes a filter at once.
    if (draggedPage) {
        dropPosition = at;
    } else {
        tool->createFilter(at);
        setLayoutSpacing();
    }
    event->acceptProposedAction();
}

// Watches the titles without consuming anything: every path returns false, so a plain click still
// reaches the button and switches pages.
bool TzGuiFilterPipe::eventFilter(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<QWidget*>(watched);
    if (!button || !titleButtons.contains(button))
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            titlePressed = true;
            titlePressPosition = mouse->globalPosition().toPoint();
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            titlePressed = false;
        break;
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (titlePressed && (mouse->globalPosition().toPoint() - titlePressPosition).manhattanLength() >= DRAG_DISTANCE)
            startTitleDrag(button);
        break;
    }
    default:
        break;
    }
    return false;
}

void TzGuiFilterPipe::startTitleDrag(QWidget* button)
{
    // Cleared here because the drag may take the mouse release that would otherwise clear it.
    titlePressed = false;
    const int index = int(titleButtons.indexOf(button));
    TzGuiImageFilter* page = pageAt(index);
    NvFilterManipulator* tool = toolAt(index);
    if (!page || !tool)
        return;
    draggedPage = page;
    // Only a drop of this drag may move the filter.
    dropPosition = -1;
    button->hide();
    page->hide();
    auto* data = new QMimeData;
    data->setText(tool->getFilterTypeName());
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(tool->getFilterIconSet().pixmap(QSize(32, 32)));
    // Blocks until the drag ends; a drop on this widget runs dropEvent() meanwhile and sets
    // dropPosition. If the drag is released elsewhere or cancelled, dropPosition stays -1 and the
    // filter is removed.
    drag->exec(Qt::MoveAction);
    dropTimer.start(DRAG_DROP_MS);
}

void TzGuiFilterPipe::slotDragDropTimeout()
{
    if (!draggedPage)
        return;
    TzGuiImageFilter* page = draggedPage;
    draggedPage = nullptr;
    const int at = dropPosition;
    NvFilterManipulator* tool = toolAt(indexOf(page));
    if (at < 0) {
        if (tool)
            tool->removeFilter(page);
        return;
    }
    // The drop position counts the dragged page too, as it is hidden but not removed. Dragging A
    // in A, B, C to between B and C gives 2, so A goes below page 1, B; a drop at 1 finds A itself
    // above. At 0 there is no page above and null is passed.
    TzGuiImageFilter* above = at > 0 ? pageAt(at - 1) : nullptr;
    if (above == page || !tool) {
        // Dropped right below itself: nothing moves.
        const int index = indexOf(page);
        titleButtons = createButtonList();
        if (index >= 0 && index < titleButtons.size())
            titleButtons.at(index)->show();
        page->show();
        setCurrentWidget(page);
    } else {
        tool->moveFilter(page, above);
    }
    setLayoutSpacing();
}

void TzGuiFilterPipe::slotCurrentChanged(int index)
{
    const QList<QWidget*> buttons = createButtonList();
    for (QWidget* button : buttons)
        setWeight(button, FONT_NORMAL);
    if (index >= 0 && index < buttons.size())
        setWeight(buttons.at(index), FONT_BOLD);
}

void TzGuiFilterPipe::itemInserted(int index)
{
    QToolBox::itemInserted(index);
    setLayoutSpacing();
    if (!tracking)
        return;
    stopFilterButtonEvents();
    titleButtons = createButtonList();
    startFilterButtonEvents();
}

void TzGuiFilterPipe::itemRemoved(int index)
{
    QToolBox::itemRemoved(index);
    if (!tracking)
        return;
    // The old list is not walked: it still holds the removed page's title, which the tool box may
    // have deleted by now. Installing the filter again on the remaining titles does not make it
    // run twice.
    titleButtons = createButtonList();
    startFilterButtonEvents();
}

void TzGuiFilterPipe::removeAllFilters()
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    theUndoStack->beginMacro(tr("Remove filters"));
    // The count is read once because each removal shrinks the tool box; the loop works on page 0
    // every time. A break leaves the rest to the fallback below, and endMacro() is still reached.
    const int pages = count();
    for (int i = 0; i < pages; ++i) {
        TzGuiImageFilter* page = pageAt(0);
        NvFilterManipulator* tool = toolAt(0);
        if (!page || !tool)
            break;
        tool->removeFilter(page);
    }
    if (pipeFilterCount() > 0) {
        NvAppError(NvAppError::CAT_ERROR, 0, -1, nullptr, QStringLiteral("contextMenuEvent()"),
                   QStringLiteral("TzGuiFilterPipe"), QStringLiteral("Not all filters removed!!!"));
        while (NvImageFilter* left = kernel->filterPipe->getFilter(0))
            kernel->filterPipe->deleteFilter(left);
    }
    theUndoStack->endMacro();
}

void TzGuiFilterPipe::contextMenuEvent(QContextMenuEvent* event)
{
    if (count() > 0) {
        // A right-click on a title first makes its page current. Only titles get the click: on a
        // page's own controls it would change a parameter.
        QWidget* child = childAt(event->pos());
        if (child && createButtonList().contains(child)) {
            // A press and a release together make a click for the button. Both also pass
            // eventFilter(), where the release clears the titlePressed that the press set.
            const QPoint local = child->mapFrom(this, event->pos());
            QMouseEvent press(QEvent::MouseButtonPress, local, child->mapToGlobal(local), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(child, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, local, child->mapToGlobal(local), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(child, &release);
        }
    }
    TzGuiImageFilter* current = count() > 0 ? pageAt(currentIndex()) : nullptr;
    const bool loaded = imageLoaded();
    const bool editable = loaded && current;
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    const QList<NvFilterManipulator*> tools = kernel->getFilterManipulatorList();

    QMenu menu(this);
    auto addSubmenu = [&](const QString& title, int offset, bool enabled) {
        QMenu* submenu = menu.addMenu(title);
        submenu->setEnabled(enabled);
        for (NvFilterManipulator* tool : tools) {
            if (tool)
                submenu->addAction(tool->getFilterTypeName())->setData(tool->getTypeId() + offset);
        }
    };
    addSubmenu(tr("Filter append"), 0, loaded);
    addSubmenu(tr("Filter insert above"), ID_INSERT_ABOVE, editable);
    addSubmenu(tr("Filter insert below"), ID_INSERT_BELOW, editable);
    menu.addSeparator();
    QAction* removeCurrent = menu.addAction(tr("Remove current filter"));
    removeCurrent->setData(ID_REMOVE_CURRENT);
    removeCurrent->setEnabled(editable);
    QAction* removeAll = menu.addAction(tr("Remove all filters"));
    removeAll->setData(ID_REMOVE_ALL);
    removeAll->setEnabled(editable);

    QAction* chosen = menu.exec(event->globalPos(), menu.actions().value(0));
    if (!chosen || !theUndoStack)
        return;
    const int id = chosen->data().toInt();
    const int currentPosition = current ? indexOf(current) : -1;
    if (id == ID_REMOVE_CURRENT) {
        NvFilterManipulator* tool = toolAt(currentPosition);
        if (tool && current)
            tool->removeFilter(current);
        return;
    }
    if (id == ID_REMOVE_ALL) {
        removeAllFilters();
        return;
    }
    // With the current page at 2 of 5, append creates at 5, insert above at 2 and insert below at
    // 3. The larger offset is tested first, since its ids also exceed the smaller one.
    int type = id;
    int position = count();
    if (id > ID_INSERT_BELOW) {
        type = id - ID_INSERT_BELOW;
        position = currentPosition + 1;
    } else if (id > ID_INSERT_ABOVE) {
        type = id - ID_INSERT_ABOVE;
        position = currentPosition;
    }
    if (NvFilterManipulator* tool = kernel->getFilterManipulator(type)) {
        tool->createFilter(position);
        setLayoutSpacing();
    }
}
