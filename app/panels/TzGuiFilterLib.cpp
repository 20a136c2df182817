/*
 * Places one TzGuiFilterListView in a grid without margins and adds entries to it one at a time;
 * the text set on an entry is what the list later puts into a drag.
 */
#include "TzGuiFilterLib.h"

#include <QGridLayout>
#include <QIcon>
#include <QStyle>

#include "TzGuiFilterListView.h"

TzGuiFilterLib::TzGuiFilterLib(QWidget* parent, const char* name, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("TzGuiFilterLibData"));
    resize(244, 314);
    setWindowTitle(tr("Filter library"));
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    theListView = new TzGuiFilterListView(this, "theListView", {});
    grid->addWidget(theListView, 0, 0);
}

void TzGuiFilterLib::addFilterEntry(const QIcon& icon, const QString& filterTypeName)
{
    auto* entry = new QTreeWidgetItem(theListView);
    const int small = style()->pixelMetric(QStyle::PM_SmallIconSize);
    // Only one pixmap of the icon is kept, its Normal, Off form at the style's small size, so the
    // drag picture that the list takes from the entry comes from it too.
    entry->setIcon(0, QIcon(icon.pixmap(QSize(small, small), QIcon::Normal, QIcon::Off)));
    entry->setText(0, filterTypeName);
    entry->setFlags(entry->flags() | Qt::ItemIsDragEnabled);
}
