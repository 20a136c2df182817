/*
 * Builds the measurement form in code and turns context menu events over the table into a signal.
 * The constructor runs setupUi first, because the event handler uses the table pointer set there.
 */
#include "NvTzMeasureWidget.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QSpacerItem>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

void Ui_NvTzMeasureWidgetData::setupUi(QWidget* widget)
{
    if (widget->objectName().isEmpty())
        widget->setObjectName(QStringLiteral("NvTzMeasureWidgetData"));
    widget->resize(600, 374);
    widget->setWindowTitle(QStringLiteral("NvTzMeasureWidgetData"));

    gridLayout = new QGridLayout(widget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    // The expanding spacer takes the spare width of the bottom row, so the export button stays at
    // the left.
    gridLayout->addItem(new QSpacerItem(520, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 1);

    theTbExport = new QToolButton(widget);
    theTbExport->setObjectName(QStringLiteral("theTbExport"));
    theTbExport->setMinimumSize(25, 25);
    theTbExport->setIcon(widget->style()->standardIcon(QStyle::SP_DialogSaveButton));
    theTbExport->setToolTip(QCoreApplication::translate("NvTzMeasureWidgetData", "Export data to a spreadsheet"));
    theTbExport->setWhatsThis(QCoreApplication::translate("NvTzMeasureWidgetData", 
        "Saves data from the table in a text file. The file can be imported into most spreadsheet programs."));
    gridLayout->addWidget(theTbExport, 1, 0);

    splitter1 = new QSplitter(Qt::Vertical, widget);
    splitter1->setObjectName(QStringLiteral("splitter1"));
    theTabType = new QTabWidget(splitter1);
    theTabType->setObjectName(QStringLiteral("theTabType"));
    // The Maximum height policy makes the tabs' size hint their upper limit, while the table's
    // stretch factor below claims the remaining height.
    theTabType->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Maximum);
    theTabType->setMaximumSize(32767, 32767);
    auto* placeholder = new QWidget();
    placeholder->setObjectName(QStringLiteral("tab"));
    theTabType->addTab(placeholder, QCoreApplication::translate("NvTzMeasureWidgetData", "Tab 1"));
    theTable = new QTableWidget(0, 0, splitter1);
    theTable->setObjectName(QStringLiteral("theTable"));
    QSizePolicy tablePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    tablePolicy.setVerticalStretch(1);
    theTable->setSizePolicy(tablePolicy);
    // Both widgets already have the splitter as parent; adding them again settles their order,
    // tabs above table.
    splitter1->addWidget(theTabType);
    splitter1->addWidget(theTable);
    gridLayout->addWidget(splitter1, 0, 0, 1, 2);
}

NvTzMeasureWidget::NvTzMeasureWidget(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
}

void NvTzMeasureWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QWidget* port = theTable->viewport();
    // The position is mapped to the viewport, so headers, tabs and the export button emit nothing,
    // nor does an empty table. The row sent is the current one, not the one under the pointer, and
    // is -1 if the table has no current cell.
    if (port->rect().contains(port->mapFromGlobal(event->globalPos())) && theTable->rowCount() > 0)
        emit signalContextMenu(event->globalPos(), theTable->currentRow());
}
