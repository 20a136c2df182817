#ifndef NVCVMANIPMEASURE_H
#define NVCVMANIPMEASURE_H

#include <QHash>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <QDockWidget>
#include <QTableWidget>

#include "NvCvManipulator.h"
#include "NvTZSignalCenter.h"
#include "NvTzMeasureWidget.h"

class QtColorPicker;

// The measurement window: a dock listing every object of the tools that take part
// (FLAG_MEASUREMENT_WINDOW) with its values, statistics per object type, and the export of the
// list as tab-separated text. It keeps no objects of its own; it follows the kernel's signals
// and asks each object's tool for names and values.
class NvCvManipMeasure : public NvCvManipulator
{
    Q_OBJECT

public:
    explicit NvCvManipMeasure(QObject* parent);
    ~NvCvManipMeasure() override;

    void initManipulator(QToolBar* toolBar) override;
    void setCvEditor(NvCvEditor* view) override;

    int findRowInTable(int type, int index, NvCvManipulator* tool);
    int findRowInTable(NvCvObject* object);
    void updateDataInRow(int row, NvCvManipulator* tool, const NvKernelObjectData* data);
    void updateDataInCalcTable(QTableWidget* table, NvCvManipulator* tool, const QString& typeName);
    void removeEmptyColumn();
    Q_INVOKABLE bool saveDataAsText(const QString& path);

    NvTzMeasureWidget* getWidget() const { return widget; }
    QDockWidget* getDock() const { return dock; }
    QStringList getColumnList() const { return columnList; }

    // A value as the table shows it: %.15g in the C locale, cut after two digits behind the
    // point; a text with an exponent is kept whole.
    static QString valueText(const QVariant& value);
    static QString cutText(const QString& text);

public Q_SLOTS:
    void slotAfterCalibrationChangedInKernel(const QString& aName, const NvCalibData& aData);
    void slotObjectShowInKernel(int aType, int aIdx, bool aShow) override;
    void slotObjectCreatedInKernel(int aType, int aIdx, const NvKernelObjectData* aData);
    void slotObjectBeforeRemoveInKernel(int aType, int aIdx);
    void slotObjectRemovedInKernel(int aType, int aIdx) override;
    void slotObjectChangedInKernel(int aType, int aIdx, const NvKernelObjectData* aData);
    void slotFrameReadyStopInKernel(Int64 aFrame);
    void slotManipulatorsLoadedInKernel();
    void slotCanvasObjectCurrent(NvCvObject* object);
    void slotTableCurrentChanged(int aRow, int aColumn);
    void slotColumnMoved(int aSection, int aFrom, int aTo);
    void slotExportData();
    void slotContextMenu(const QPoint& aGlobalPos, int aRow);

private:
    NvCvManipulator* listedTool(int type);
    void refreshType(int type, NvCvManipulator* tool, bool animatedOnly);
    void refreshStatistics(NvCvManipulator* tool);
    void recomputeStatistics(const QString& typeName, bool makeCurrent);
    // For the kernel's object signals: the statistics of the type are recomputed once the undo
    // stack's step has ended (a macro of many creations costs one recompute, not one per object),
    // or, for a change outside the stack, when the event loop next runs.
    void statisticsChanged(const QString& typeName, bool makeCurrent);
    void recomputeChangedStatistics();
    // Makes the object of the row the view's current one; the type name of its statistics, or an
    // empty text.
    QString makeRowObjectCurrent(int row);
    // The (type, index) and tool behind a row; false when any is missing.
    bool objectOfRow(int row, int& type, int& index, NvCvManipulator*& tool);
    void setColumns();

    // The dock belongs to the main window, which may delete it before or after the tool.
    QPointer<QDockWidget> dock;
    QPointer<NvTzMeasureWidget> widget;
    QPointer<QtColorPicker> colorPicker;
    QPair<int, int> colorTarget;
    QStringList columnList;
    QMap<QString, QPair<int, int>> rowMap;
    // The row of each label, so that finding a row needs no walk over the table; kept up to date
    // when a row is removed.
    QHash<QString, int> rowNumbers;
    QMap<QString, QPointer<QTableWidget>> calcTables;
    QSet<QString> changedStatistics;
    // The type whose statistics tab becomes current with the next recompute of the changed ones.
    QString statisticsToShow;
};

#endif
