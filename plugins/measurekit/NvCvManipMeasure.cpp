/*
 * Shows the measured values of objects in a docked table, one row per object and one column per
 * value name, with a tab of average, minimum, maximum and deviation for each listed object type.
 * Kernel signals drive it: a slot finds the tool with listedTool, the row with findRowInTable, and
 * lets updateDataInRow write what the tool returns. The statistics are then computed from the text
 * in those cells, so rows must be refreshed before them. columnList must stay in step with the
 * table's columns, and rowMap and rowNumbers with its row labels, because values are requested and
 * written by position. Selection runs both ways between table and canvas, with signal blockers and
 * the busy flag stopping the echo.
 */
#include "NvCvManipMeasure.h"

#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <utility>

#include "NvAppSettings.h"
#include "NvCvObject.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"
#include "NvTzMeasureWidget.h"
#include "QtColorPicker.h"

namespace {
// Label of a blank last column, which takes the spare width because the header stretches its last
// section. Code that loops to columnCount() - 1 counts on it being there, and removeEmptyColumn
// spares it although its cells are empty.
const QString FILLER = QStringLiteral(" ");

// Widens the columns from `first` to `last` whose label the header cannot show whole; the user may
// widen them further, and the table scrolls where the window is narrower than its columns.
void fitLabels(QHeaderView* header, int first, int last)
{
    for (int column = first; column <= last; ++column) {
        const int need = header->sectionSizeHint(column);
        if (header->sectionSize(column) < need)
            header->resizeSection(column, need);
    }
}

// Read-only, whole single rows, columns the user may drag and wide enough for their labels.
void setUpTable(QTableWidget* table)
{
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    QHeaderView* header = table->horizontalHeader();
    header->setSectionsMovable(true);
    header->setStretchLastSection(true);
    fitLabels(header, 0, header->count() - 1);
    // Labels are set again whenever columns are added or moved, so the widths are checked on each
    // change of a horizontal label. The header is the context object, which ends the connection
    // when the header is destroyed.
    QObject::connect(table->model(), &QAbstractItemModel::headerDataChanged, header,
                     [header](Qt::Orientation orientation, int first, int last) {
                         if (orientation == Qt::Horizontal)
                             fitLabels(header, first, last);
                     });
}

// Reuses the cell's item where there is one; a new item becomes the property of the table.
void setCell(QTableWidget* table, int row, int column, const QString& text)
{
    QTableWidgetItem* item = table->item(row, column);
    if (item)
        item->setText(text);
    else
        table->setItem(row, column, new QTableWidgetItem(text));
}

// A cell that was never written has no item and reads as empty, the same as a cell holding empty
// text.
QString cellText(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

QString rowLabel(const QTableWidget* table, int row)
{
    const QTableWidgetItem* item = table->verticalHeaderItem(row);
    return item ? item->text() : QString();
}

QString columnLabel(const QTableWidget* table, int column)
{
    const QTableWidgetItem* item = table->horizontalHeaderItem(column);
    return item ? item->text() : QString();
}
} // namespace

// The pair (-1, -1) in colorTarget means that no object is waiting for a colour.
NvCvManipMeasure::NvCvManipMeasure(QObject* parent) : NvCvManipulator(parent), colorTarget(-1, -1)
{
    // The cast gives null when the parent is not a main window; the dock then has no parent and
    // the destructor has to delete it.
    auto* mainWindow = qobject_cast<QMainWindow*>(parent);
    dock = new QDockWidget(tr("Measurements"), mainWindow);
    dock->setObjectName(tr("Measurements"));
    dock->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    dock->setGeometry(337, 455, 577, 351);
    widget = new NvTzMeasureWidget(dock);
    dock->setWidget(widget);
    connect(widget.data(), &NvTzMeasureWidget::signalContextMenu, this, &NvCvManipMeasure::slotContextMenu);
    dock->setAllowedAreas(Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
    if (mainWindow)
        mainWindow->addDockWidget(Qt::TopDockWidgetArea, dock);
    setUpTable(widget->theTable);
    // Deleting a page also takes its tab away. The tabs for the object types are added later, in
    // slotManipulatorsLoadedInKernel.
    delete widget->theTabType->widget(0);
}

NvCvManipMeasure::~NvCvManipMeasure()
{
    // Without a main window nobody else owns the dock.
    if (dock && !dock->parent())
        delete dock;
}

void NvCvManipMeasure::initManipulator(QToolBar* bar)
{
    toolBar = bar;
    valid = true;
    delete button;
    // These connections are not unique ones, so this method must run once per instance: a second
    // call would make every slot run twice per signal, and each created object would get two rows.
    connect(signalCenter, &NvTZSignalCenter::signalAfterCalibrationChanged, this,
            &NvCvManipMeasure::slotAfterCalibrationChangedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectShow, this, &NvCvManipMeasure::slotObjectShowInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectCreated, this, &NvCvManipMeasure::slotObjectCreatedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectBeforeRemove, this,
            &NvCvManipMeasure::slotObjectBeforeRemoveInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectRemoved, this, &NvCvManipMeasure::slotObjectRemovedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectChanged, this, &NvCvManipMeasure::slotObjectChangedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalObjectColorChanged, this,
            &NvCvManipulator::slotObjectColorChangedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalManipulatorsLoaded, this,
            &NvCvManipMeasure::slotManipulatorsLoadedInKernel);
    connect(signalCenter, &NvTZSignalCenter::signalFrameReadyStop, this, &NvCvManipMeasure::slotFrameReadyStopInKernel);
    if (!widget)
        return;
    // This is the path from a table click to the canvas. It hangs on a signal of the table itself,
    // so a QSignalBlocker on the table is enough to change rows without moving the canvas
    // selection.
    connect(widget->theTable, &QTableWidget::currentCellChanged, this,
            [this](int row, int column) { slotTableCurrentChanged(row, column); });
    connect(widget->theTbExport, &QToolButton::clicked, this, &NvCvManipMeasure::slotExportData);
    connect(widget->theTable->horizontalHeader(), &QHeaderView::sectionMoved, this, &NvCvManipMeasure::slotColumnMoved);
}

void NvCvManipMeasure::setCvEditor(NvCvEditor* view)
{
    NvCvManipulator::setCvEditor(view);
    if (view)
        connect(view, &NvCvEditor::signalCurrentObjectChanged, this, &NvCvManipMeasure::slotCanvasObjectCurrent);
}

// Cuts after two decimals without rounding: in "12.3456" the point is at 2, so the first 5
// characters remain, "12.34". Shorter text comes back whole.
QString NvCvManipMeasure::cutText(const QString& text)
{
    // Text with an exponent must stay whole: cutting "1.2345e+20" after two decimals would leave
    // "1.23" and lose the magnitude.
    if (text.contains(QLatin1Char('e')) || text.contains(QLatin1Char('E')))
        return text;
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? text : text.left(point + 3);
}

QString NvCvManipMeasure::valueText(const QVariant& value)
{
    if (!value.isValid())
        return QString();
    const int id = value.typeId();
    // Fifteen significant digits hide the binary rounding error before cutText truncates. The
    // double nearest 0.29 prints as "0.29" here, while 17 digits would give 0.28999999999999998
    // and be cut to "0.28".
    if (id == QMetaType::Double || id == QMetaType::Float)
        return cutText(QString::number(value.toDouble(), 'g', 15));
    return cutText(value.toString());
}

// Returns null both for an unknown type and for a tool without the measurement window flag, so
// callers need one test to ignore objects that have no place in the table.
NvCvManipulator* NvCvManipMeasure::listedTool(int type)
{
    NvCvManipulator* tool = kernelData->getCvManipulator(type);
    return tool && (tool->getCvObjectFlags(nullptr) & FLAG_MEASUREMENT_WINDOW) ? tool : nullptr;
}

void NvCvManipMeasure::slotManipulatorsLoadedInKernel()
{
    if (!widget)
        return;
    for (NvCvManipulator* tool : kernelData->getCvManipulatorList()) {
        if (!(tool->getCvObjectFlags(nullptr) & FLAG_MEASUREMENT_WINDOW))
            continue;
        // The tabs are keyed by type name, and the slots look them up by what getObjectName
        // returns, so both must give the same text for a type to have statistics.
        for (const QString& typeName : tool->getObjectTypeNames()) {
            auto* table = new QTableWidget(widget->theTabType);
            calcTables.insert(typeName, table);
            widget->theTabType->addTab(table, tool->getIconSet(typeName), typeName);
            const QStringList columns = tool->getValueNames() << FILLER;
            table->setColumnCount(int(columns.size()));
            table->setHorizontalHeaderLabels(columns);
            // The order of these four rows must match the statistics array in
            // updateDataInCalcTable, which fills them by number.
            table->setRowCount(4);
            table->setVerticalHeaderLabels({tr("Average"), tr("Min"), tr("Max"), tr("Std dev.")});
            // Called after the labels are set, since it fits the column widths to the labels
            // present at that moment.
            setUpTable(table);
        }
    }
}

void NvCvManipMeasure::setColumns()
{
    QTableWidget* table = widget->theTable;
    table->setColumnCount(int(columnList.size()));
    table->setHorizontalHeaderLabels(columnList);
}

void NvCvManipMeasure::slotObjectCreatedInKernel(int aType, int aIdx, const NvKernelObjectData* aData)
{
    NvCvManipulator* tool = listedTool(aType);
    if (!tool || !widget)
        return;
    QTableWidget* table = widget->theTable;
    // Without the blocker, selectRow below would emit currentCellChanged and make each new object
    // current on the canvas. Only the table's own signals are held back; its model and header keep
    // working.
    const QSignalBlocker blocker(table);
    QStringList newNames;
    for (const QString& name : tool->getValueNames()) {
        if (!name.isEmpty() && !columnList.contains(name) && !newNames.contains(name))
            newNames << name;
    }
    // The columns are rebuilt only when they change: each rebuild makes the header measure every
    // label again, which dominates loading a file with many objects.
    if (!newNames.isEmpty() || columnList.isEmpty() || columnList.last() != FILLER) {
        // The filler goes while the new value names join, and comes back at the end.
        const qsizetype filler = columnList.indexOf(FILLER);
        // The filler is looked up by label because the user may have dragged it away from the end;
        // this rebuild puts it last again.
        if (filler >= 0) {
            table->removeColumn(int(filler));
            columnList.removeAll(FILLER);
        }
        // With columns A, B and the filler, a tool that offers B and C adds just C, giving A, B,
        // C, filler. Existing columns keep their positions, so cells already filled stay under the
        // right label.
        columnList << newNames << FILLER;
        setColumns();
    }

    const QString name = tool->getObjectName(aIdx);
    // An object without a name gets no row, and findRowInTable answers -1 for it later, so its
    // changes and its removal pass by the table.
    if (name.isEmpty())
        return;
    const int row = table->rowCount();
    table->insertRow(row);
    // The label, such as "Distance 3", is both the visible row header and the key of rowMap and
    // rowNumbers. findRowInTable builds the same text again, so the format must change in both
    // places or not at all.
    const QString label = name + QLatin1Char(' ') + QString::number(aIdx);
    table->setVerticalHeaderItem(row, new QTableWidgetItem(label));
    rowMap.insert(label, qMakePair(aType, aIdx));
    rowNumbers.insert(label, row);
    // The row has to be registered in both maps by now, because refreshType finds rows through
    // them. It is meant for tools whose objects influence each other's values.
    if (tool->allObjectsNeedRecalc())
        refreshType(aType, tool, false);
    updateDataInRow(row, tool, aData);
    table->selectRow(row);
    if (calcTables.contains(name))
        statisticsChanged(name, true);
}

int NvCvManipMeasure::findRowInTable(int type, int index, NvCvManipulator* tool)
{
    if (!tool || !widget)
        return -1;
    const QString name = tool->getObjectName(index);
    if (name.isEmpty())
        return -1;
    const QString label = name + QLatin1Char(' ') + QString::number(index);
    // An unknown label yields the type -1, which fails the comparison below, as does a label that
    // belongs to another type.
    const QPair<int, int> key = rowMap.value(label, qMakePair(-1, -1));
    if (key.first != type)
        return -1;
    const int row = rowNumbers.value(label, -1);
    QTableWidget* table = widget->theTable;
    // The remembered number counts only while the header at that row still carries the label;
    // otherwise the loop below searches the rows one by one.
    if (row < 0 || (row < table->rowCount() && rowLabel(table, row) == label))
        return row;
    for (int other = 0; other < table->rowCount(); ++other) {
        if (rowLabel(table, other) == label)
            return other;
    }
    return -1;
}

int NvCvManipMeasure::findRowInTable(NvCvObject* object)
{
    if (!object)
        return -1;
    // The object's own tool: a counter's marks are items of another kind than the counter.
    NvCvManipulator* tool = object->manipulator;
    if (!tool)
        return -1;
    // A negative index means that the tool does not know the object, so there is no row to look
    // for.
    const int index = tool->getObjectIdx(object);
    return index < 0 ? -1 : findRowInTable(tool->getTypeId(), index, tool);
}

void NvCvManipMeasure::updateDataInRow(int row, NvCvManipulator* tool, const NvKernelObjectData* data)
{
    if (row < 0 || !tool || !widget)
        return;
    QTableWidget* table = widget->theTable;
    QStringList units;
    const QList<QVariant> values = tool->getValues(columnList, data, units);
    // A tool may return fewer or more values than there are columns; the smaller count keeps the
    // writes inside the table.
    const int count = std::min(int(values.size()), table->columnCount());
    for (int k = 0; k < count; ++k) {
        // An invalid value gives empty text, which also wipes what the cell showed before. With a
        // unit, 12.3456 becomes "12.34 mm"; updateDataInCalcTable splits number and unit at that
        // space.
        QString text = valueText(values.at(k));
        const QString unit = units.value(k);
        if (!unit.isEmpty())
            text += QLatin1Char(' ') + unit;
        setCell(table, row, k, text);
    }
}

// Works on the displayed text and not on the tools' values, so the statistics rest on numbers
// already cut to two decimals.
void NvCvManipMeasure::updateDataInCalcTable(QTableWidget* calcTable, NvCvManipulator*, const QString& typeName)
{
    if (!calcTable || !widget)
        return;
    QTableWidget* table = widget->theTable;
    QMap<QString, QList<double>> numbers;
    QMap<QString, QString> units;
    for (int row = 0; row < table->rowCount(); ++row) {
        // The first word of the row label is compared with the type name: "Distance 3" yields
        // "Distance".
        if (rowLabel(table, row).section(QLatin1Char(' '), 0, 0) != typeName)
            continue;
        for (int column = 0; column < table->columnCount() - 1; ++column) {
            const QString text = cellText(table, row, column);
            if (text.isEmpty())
                continue;
            const QString label = columnLabel(table, column);
            bool ok = false;
            // The cell "12.34 mm" gives the number 12.34 and the unit "mm". Text that does not
            // start with a number adds nothing to the figures.
            const double value = text.section(QLatin1Char(' '), 0, 0).toDouble(&ok);
            if (ok)
                numbers[label] << value;
            units[label] = text.section(QLatin1Char(' '), 1, 1);
        }
    }
    for (int column = 0; column < calcTable->columnCount() - 1; ++column) {
        const QString label = columnLabel(calcTable, column);
        const QList<double> values = numbers.value(label);
        // Old figures must be cleared when the last number of a column is gone. Leaving here also
        // keeps the division and minmax_element below away from an empty list.
        if (values.isEmpty()) {
            for (int row = 0; row < 4; ++row)
                setCell(calcTable, row, column, QString());
            continue;
        }
        double sum = 0.0;
        for (double value : values)
            sum += value;
        const double average = sum / double(values.size());
        double squares = 0.0;
        for (double value : values)
            squares += (value - average) * (value - average);
        const auto [smallest, largest] = std::minmax_element(values.cbegin(), values.cend());
        // The deviation divides by the number of values, not by one less, so a single value gives
        // 0. For 2, 4 and 6 the average is 4, the squares add up to 8, and the root of 8 / 3 is
        // shown as 1.63.
        const double statistics[4] = {average, *smallest, *largest, std::sqrt(squares / double(values.size()))};
        const QString unit = QLatin1Char(' ') + units.value(label);
        // Six significant digits turn 1234567 into "1.23457e+06", which cutText leaves whole
        // because of its exponent.
        for (int row = 0; row < 4; ++row)
            setCell(calcTable, row, column, cutText(QString::number(statistics[row], 'g', 6)) + unit);
    }
}

// Computes at once, unlike statisticsChanged, which postpones the work. A type name without a tab
// is ignored.
void NvCvManipMeasure::recomputeStatistics(const QString& typeName, bool makeCurrent)
{
    QTableWidget* calcTable = calcTables.value(typeName);
    if (!calcTable)
        return;
    updateDataInCalcTable(calcTable, nullptr, typeName);
    if (makeCurrent)
        widget->theTabType->setCurrentWidget(calcTable);
}

// Collects the types whose figures are out of date, so that many changes in a row cost one
// computation per type instead of one per change.
void NvCvManipMeasure::statisticsChanged(const QString& typeName, bool makeCurrent)
{
    if (!calcTables.contains(typeName))
        return;
    // An empty set means that no run is pending, so just the first change asks for one. The run
    // comes when the undo stack's index changes or when the event loop is reached, whichever is
    // first; the later trigger finds the set empty and does nothing.
    if (changedStatistics.isEmpty()) {
        if (undoStack)
            connect(undoStack.data(), &QUndoStack::indexChanged, this, &NvCvManipMeasure::recomputeChangedStatistics,
                    Qt::UniqueConnection);
        QMetaObject::invokeMethod(this, &NvCvManipMeasure::recomputeChangedStatistics, Qt::QueuedConnection);
    }
    changedStatistics.insert(typeName);
    // The last caller that asks for a tab wins; changes with makeCurrent false leave an earlier
    // request in place.
    if (makeCurrent)
        statisticsToShow = typeName;
}

void NvCvManipMeasure::recomputeChangedStatistics()
{
    // Both members are emptied before the work starts, so a change reported during the computation
    // schedules a new run instead of being lost.
    const QSet<QString> changed = std::exchange(changedStatistics, {});
    const QString shown = std::exchange(statisticsToShow, QString());
    for (const QString& typeName : changed)
        recomputeStatistics(typeName, typeName == shown);
}

void NvCvManipMeasure::refreshStatistics(NvCvManipulator* tool)
{
    for (const QString& typeName : tool->getObjectTypeNames())
        recomputeStatistics(typeName, false);
}

// Rewrites the rows of one type but not its statistics, which the caller must bring up to date
// afterwards.
void NvCvManipMeasure::refreshType(int type, NvCvManipulator* tool, bool animatedOnly)
{
    const NvTZKernelData::ObjectMap objects = kernelData->getObjectsOfType(type);
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        if (!it.value() || (animatedOnly && !it.value()->animated))
            continue;
        const int row = findRowInTable(type, it.key(), tool);
        if (row >= 0)
            updateDataInRow(row, tool, it.value());
    }
}

void NvCvManipMeasure::slotObjectChangedInKernel(int aType, int aIdx, const NvKernelObjectData* aData)
{
    NvCvManipulator* tool = listedTool(aType);
    // With a null tool findRowInTable returns -1, so past the test below the tool is known to be
    // valid.
    const int row = findRowInTable(aType, aIdx, tool);
    if (row < 0)
        return;
    // Where objects depend on each other, the full refresh covers the changed object's row too, so
    // it needs no update of its own.
    if (tool->allObjectsNeedRecalc())
        refreshType(aType, tool, false);
    else
        updateDataInRow(row, tool, aData);
    statisticsChanged(tool->getObjectName(aIdx), false);
}

void NvCvManipMeasure::slotObjectBeforeRemoveInKernel(int aType, int aIdx)
{
    NvCvManipulator* tool = listedTool(aType);
    const int row = findRowInTable(aType, aIdx, tool);
    if (row < 0)
        return;
    QTableWidget* table = widget->theTable;
    {
        // removeRow can shift the current cell and so select some object on the canvas; the
        // blocker leaves that choice to the code after the removal.
        const QSignalBlocker blocker(table);
        const QString label = rowLabel(table, row);
        rowMap.remove(label);
        rowNumbers.remove(label);
        // Rows below the removed one move up, and their remembered numbers with them: after row 2
        // goes, 3 becomes 2 and 4 becomes 3.
        for (int& later : rowNumbers) {
            if (later > row)
                --later;
        }
        table->removeRow(row);
    }
    statisticsChanged(tool->getObjectName(aIdx), false);
    if (table->rowCount() > 0) {
        // The row that moved up takes over the selection, or the new last row if the last one was
        // removed: taking row 4 of five leaves four rows and selects 3.
        const int next = std::min(row, table->rowCount() - 1);
        table->selectRow(next);
        // Called directly because selectRow emits no signal if the removal has already put the
        // current cell on this row.
        const QString nextName = makeRowObjectCurrent(next);
        if (!nextName.isEmpty())
            statisticsChanged(nextName, true);
    }
}

void NvCvManipMeasure::slotObjectRemovedInKernel(int aType, int)
{
    NvCvManipulator* tool = listedTool(aType);
    if (!tool || !widget)
        return;
    // The remaining objects are recomputed here and not before the removal, when the kernel could
    // still count the departing object among them.
    if (tool->allObjectsNeedRecalc())
        refreshType(aType, tool, false);
    removeEmptyColumn();
}

// Hiding or showing an object changes none of its values, so its row stays as it is.
void NvCvManipMeasure::slotObjectShowInKernel(int, int, bool) {}

void NvCvManipMeasure::removeEmptyColumn()
{
    QTableWidget* table = widget->theTable;
    // Neighbouring empty columns go in one step: each step makes the header measure every label
    // again.
    int lastEmpty = -1;
    // Going from right to left keeps the numbers of the columns still to be visited valid. The
    // extra pass at -1 removes a run that reaches column 0. If columns 2 and 3 of five are empty,
    // the run starts at 3 and is removed at column 1: two columns from 2 on.
    for (int column = table->columnCount() - 1; column >= -1; --column) {
        if (column >= 0) {
            const QString label = columnLabel(table, column);
            // Without rows, every column but the filler counts as empty and goes.
            bool empty = label != FILLER;
            for (int row = 0; row < table->rowCount() && empty; ++row)
                empty = cellText(table, row, column).isEmpty();
            if (empty) {
                // The name leaves the list together with the column, or later values would land
                // under the wrong label.
                columnList.removeAll(label);
                if (lastEmpty < 0)
                    lastEmpty = column;
                continue;
            }
        }
        if (lastEmpty >= 0) {
            table->model()->removeColumns(column + 1, lastEmpty - column);
            lastEmpty = -1;
        }
    }
}

void NvCvManipMeasure::slotAfterCalibrationChangedInKernel(const QString&, const NvCalibData&)
{
    for (auto it = kernelData->objects.cbegin(); it != kernelData->objects.cend(); ++it) {
        NvCvManipulator* tool = listedTool(it.key());
        if (!tool)
            continue;
        // Rows first, statistics second: the figures are read from the cells that this call
        // rewrites.
        refreshType(it.key(), tool, false);
        refreshStatistics(tool);
    }
}

void NvCvManipMeasure::slotFrameReadyStopInKernel(Int64)
{
    for (auto it = kernelData->objects.cbegin(); it != kernelData->objects.cend(); ++it) {
        NvCvManipulator* tool = listedTool(it.key());
        // Another frame matters here just to tools with animations, and the refresh below is
        // limited to their animated objects, which keeps stepping through frames cheap.
        if (!tool || !(tool->getCvObjectFlags(nullptr) & FLAG_ANIMATIONS))
            continue;
        refreshType(it.key(), tool, true);
        refreshStatistics(tool);
    }
}

// The three output arguments are meant for use only when this returns true. Row -1, which Qt
// reports when no cell is current, is refused.
bool NvCvManipMeasure::objectOfRow(int row, int& type, int& index, NvCvManipulator*& tool)
{
    if (!widget || row < 0 || row >= widget->theTable->rowCount())
        return false;
    const QString label = rowLabel(widget->theTable, row);
    if (!rowMap.contains(label))
        return false;
    type = rowMap.value(label).first;
    index = rowMap.value(label).second;
    tool = kernelData->getCvManipulator(type);
    return tool != nullptr;
}

void NvCvManipMeasure::slotTableCurrentChanged(int aRow, int)
{
    const QString typeName = makeRowObjectCurrent(aRow);
    if (!typeName.isEmpty())
        recomputeStatistics(typeName, true);
}

// Returns the type name of the row's object so that the caller can show its statistics, or an
// empty string when the row leads to no object.
QString NvCvManipMeasure::makeRowObjectCurrent(int row)
{
    int type = -1;
    int index = -1;
    NvCvManipulator* tool = nullptr;
    if (!objectOfRow(row, type, index, tool))
        return QString();
    NvCvObject* object = tool->getCvObject(index);
    if (!object)
        return QString();
    // While busy is set, slotCanvasObjectCurrent ignores the editor's signals, so the change made
    // here does not come back as a new table selection.
    busy = true;
    if (editor) {
        if (NvCvObject* current = editor->getCurrentObject())
            current->setActive(false);
        editor->setCurrentTrack(object, false);
        object->setActive(true);
        if (editor->scene())
            editor->scene()->update();
    }
    busy = false;
    return tool->getObjectName(object);
}

void NvCvManipMeasure::slotCanvasObjectCurrent(NvCvObject* object)
{
    if (busy || !widget)
        return;
    QTableWidget* table = widget->theTable;
    const int row = findRowInTable(object);
    // The object is null or has no row, for instance because its tool is not listed; the selection
    // goes so that the table does not point at a different object.
    if (row < 0) {
        table->clearSelection();
        return;
    }
    {
        // Otherwise currentCellChanged would send the selection back to the canvas through
        // makeRowObjectCurrent.
        const QSignalBlocker blocker(table);
        table->selectRow(row);
        table->setCurrentCell(row, 0);
    }
    // A row was found, so both the object and its tool are non-null here.
    NvCvManipulator* tool = object->manipulator;
    if (QTableWidget* calcTable = calcTables.value(tool->getObjectName(object)))
        widget->theTabType->setCurrentWidget(calcTable);
}

void NvCvManipMeasure::slotColumnMoved(int, int, int)
{
    // The header's moves are only visual: put the list, the labels and the cells in the shown
    // order, then undo the visual move, so that every later lookup by position agrees.
    QTableWidget* table = widget->theTable;
    QHeaderView* header = table->horizontalHeader();
    const int columns = table->columnCount();
    QList<int> order;
    QStringList labels;
    for (int visual = 0; visual < columns; ++visual) {
        // Dragging C to the front of A, B, C gives the order 2, 0, 1 and the labels C, A, B.
        const int logical = header->logicalIndex(visual);
        order << logical;
        const QString label = columnLabel(table, logical);
        if (!label.isNull())
            labels << label;
    }
    const QSignalBlocker tableBlocker(table);
    // moveSection below would emit sectionMoved and enter this slot again in the middle of the
    // reordering.
    const QSignalBlocker headerBlocker(header);
    for (int row = 0; row < table->rowCount(); ++row) {
        // The whole row is taken out before anything is put back, because setItem deletes an item
        // it replaces. Between the two loops the items belong to this list and not to the table.
        QList<QTableWidgetItem*> items;
        for (int logical : order)
            items << table->takeItem(row, logical);
        for (int column = 0; column < columns; ++column) {
            if (items.at(column))
                table->setItem(row, column, items.at(column));
        }
    }
    // Each step brings the section with logical number visual to the place of the same number.
    // Places to the left are already right and are not disturbed, so visual and logical order
    // agree at the end.
    for (int visual = 0; visual < columns; ++visual)
        header->moveSection(header->visualIndex(visual), visual);
    columnList = labels;
    table->setHorizontalHeaderLabels(columnList);
}

bool NvCvManipMeasure::saveDataAsText(const QString& path)
{
    // A temporary replaces the target only when it is complete, so a full disk never leaves a
    // truncated export behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QString unit;
    QString calibrationName;
    unit = kernelData->getCurrentCalibData(calibrationName).unit;
    QString text = tr("Media file:") + QLatin1Char('\t') + kernelData->mediaInfo.filePath + QLatin1Char('\n');
    text += tr("Base measurement unit:") + unit + QLatin1Char('\n');
    text += QLatin1Char('\n');
    text += tr("Object name") + QLatin1Char('\t');
    for (const QString& column : std::as_const(columnList))
        text += column + QLatin1Char('\t');
    text += QLatin1Char('\n');
    QTableWidget* table = widget ? widget->theTable : nullptr;
    for (int row = 0; table && row < table->rowCount(); ++row) {
        int type = -1;
        int index = -1;
        NvCvManipulator* tool = nullptr;
        if (!objectOfRow(row, type, index, tool))
            continue;
        QStringList units;
        // The values are asked from the tools again instead of being read from the cells. They are
        // written without units but pass through valueText, so they carry the same two decimals as
        // the table.
        const QList<QVariant> values = tool->getValues(columnList, kernelData->getObject(type, index), units);
        text += tool->getObjectName(index) + QLatin1Char(' ') + QString::number(index) + QLatin1Char('\t');
        for (const QVariant& value : values)
            text += valueText(value) + QLatin1Char('\t');
        text += QLatin1Char('\n');
    }
    const QByteArray bytes = text.toUtf8();
    // After a short write commit is skipped, and QSaveFile drops the temporary and leaves an
    // existing target as it was.
    return file.write(bytes) == bytes.size() && file.commit();
}

void NvCvManipMeasure::slotExportData()
{
    const QFileInfo last(NvAppSettings::theLastExcelFile);
    // baseName ends at the first dot, so a last file "run.a.csv" is proposed as "run.txt".
    QString answer = last.path() + QLatin1Char('/') + last.baseName() + QStringLiteral(".txt");
    QString target;
    for (;;) {
        // The dialog's own overwrite question is switched off because the name is still changed
        // below; the question has to concern the file that will really be written. Answering No
        // opens the dialog again with the same choice.
        answer = QFileDialog::getSaveFileName(widget, tr("Save text file"), answer, tr("text files (*.txt)"), nullptr,
                                              QFileDialog::DontConfirmOverwrite);
        if (answer.isEmpty())
            return;
        const QFileInfo chosen(answer);
        target = chosen.path() + QLatin1Char('/') + chosen.baseName() + QStringLiteral(".txt");
        if (!QFileInfo::exists(target))
            break;
        if (QMessageBox::warning(widget, tr("Save"), tr("File exists. Overwrite?"),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
            break;
    }
    NvAppSettings::theLastExcelFile = target;
    if (!saveDataAsText(target))
        QMessageBox::warning(widget, tr("Save error"), tr("The file cannot be opened for writing."), QMessageBox::Ok);
}

void NvCvManipMeasure::slotContextMenu(const QPoint& aGlobalPos, int aRow)
{
    int type = -1;
    int index = -1;
    NvCvManipulator* tool = nullptr;
    if (!objectOfRow(aRow, type, index, tool))
        return;
    NvCvObject* object = tool->getCvObject(index);
    if (!object)
        return;
    const int flags = tool->getCvObjectFlags(object);
    QMenu menu(widget);
    // The number stored with each action is what the switch below decides on, so the two must be
    // changed together.
    auto add = [&menu](const QString& text, int id) { menu.addAction(text)->setData(id); };
    if (flags & FLAG_SET_COLOR)
        add(tr("Set color"), 0);
    if (flags & FLAG_HIDE) {
        add(tr("Hide"), 1);
        add(tr("Show"), 2);
    }
    add(tr("Show all"), 4);
    if (flags & FLAG_PROPERTIES)
        add(tr("Properties"), 7);
    if (flags & FLAG_DELETE) {
        menu.addSeparator();
        add(tr("Delete"), 3);
    }
    if (flags & FLAG_CUSTOM_ACTIONS) {
        menu.addSeparator();
        // Custom actions are shifted by 8 to stay clear of the built-in numbers 0 to 7: a tool's
        // action 2 is stored as 10, and the default branch subtracts 8 before handing it back.
        for (const QPair<QString, int>& action : tool->getCustomActions())
            add(action.first, action.second + 8);
    }
    // The second argument opens the menu with its first entry at the pointer. There is a first
    // entry in any case, since "Show all" does not depend on a flag.
    const QAction* chosen = menu.exec(aGlobalPos, menu.actions().value(0));
    const int id = chosen ? chosen->data().toInt() : -1;
    switch (id) {
    case 0:
        // The colour grid answers later; the object is looked up again then, as it may be gone.
        if (!colorPicker) {
            colorPicker = new QtColorPicker(widget);
            colorPicker->setStandardColors();
            colorPicker->hide();
            connect(colorPicker.data(), &QtColorPicker::colorChanged, this, [this](const QColor& colour) {
                // The picker is created once and serves all objects, so the handler reads
                // colorTarget at the time of the answer instead of capturing the object.
                NvCvManipulator* owner = kernelData->getCvManipulator(colorTarget.first);
                NvCvObject* target = owner ? owner->getCvObject(colorTarget.second) : nullptr;
                if (target && colour.isValid())
                    owner->setColorCvObject(target, colour);
            });
        }
        // Set before the picker is touched: should setCurrentColor raise colorChanged, it then
        // reaches this object with the colour it already has, not the object chosen the time
        // before.
        colorTarget = qMakePair(type, index);
        colorPicker->setCurrentColor(object->getColor());
        // The picker is a child of the widget, so the global position must be converted to the
        // widget's coordinates.
        colorPicker->move(widget->mapFromGlobal(aGlobalPos));
        colorPicker->click();
        break;
    case 1:
    case 2:
        tool->showCvObject(object, id == 2);
        break;
    case 3:
        tool->removeCvObject(object);
        break;
    case 4:
        if (editor)
            editor->slotShowAllCvItems();
        break;
    case 7:
        tool->editCvObject(object, aGlobalPos);
        break;
    default:
        tool->actionOnCvObject(object, aGlobalPos, id - 8);
        break;
    }
}
