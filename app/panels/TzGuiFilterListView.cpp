/*
 * Turns a left press followed by enough movement into a plain-text drag. The press arms the drag
 * and stores its position, moves are measured from there, and starting the drag or releasing a
 * button disarms it, so one press starts at most one drag.
 */
#include "TzGuiFilterListView.h"

#include <QDrag>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>

TzGuiFilterListView::TzGuiFilterListView(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QTreeWidget(parent), dragArmed(false)
{
    setObjectName(QString::fromLatin1(name));
    setWindowFlags(windowFlags() | flags);
    setColumnCount(1);
    setHeaderLabels({tr("Filter type")});
    header()->setStretchLastSection(true);
    setRootIsDecorated(false);
    setAllColumnsShowFocus(true);
    QPalette colours = palette();
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        colours.setColor(QPalette::ColorGroup(group), QPalette::Base, QColor(188, 204, 208));
    setPalette(colours);
}

void TzGuiFilterListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragArmed = true;
        pressPosition = event->position().toPoint();
    }
    // The base class makes the pressed entry current, which is the entry mouseMoveEvent() later
    // drags.
    QTreeWidget::mousePressEvent(event);
}

void TzGuiFilterListView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragArmed)
        return;
    if ((event->position().toPoint() - pressPosition).manhattanLength() < DRAG_DISTANCE)
        return;
    // Disarmed before exec(), which blocks until the drag ends and may take the release that would
    // otherwise do it.
    dragArmed = false;
    event->accept();
    QTreeWidgetItem* entry = currentItem();
    if (!entry)
        return;
    auto* data = new QMimeData;
    data->setText(entry->text(0));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const QIcon icon = entry->icon(0);
    if (!icon.isNull())
        drag->setPixmap(icon.pixmap(iconSize().isValid() ? iconSize() : QSize(16, 16)));
    drag->exec(Qt::MoveAction);
}

void TzGuiFilterListView::mouseReleaseEvent(QMouseEvent*)
{
    dragArmed = false;
}
