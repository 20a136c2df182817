#ifndef NVTZMEASUREWIDGET_H
#define NVTZMEASUREWIDGET_H

#include <QWidget>

class QGridLayout;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QToolButton;

// The form of the measurement window: the statistics tabs over the main table, and the export
// button below them.
class Ui_NvTzMeasureWidgetData
{
public:
    void setupUi(QWidget* widget);

    QGridLayout* gridLayout = nullptr;
    QToolButton* theTbExport = nullptr;
    QSplitter* splitter1 = nullptr;
    QTabWidget* theTabType = nullptr;
    QTableWidget* theTable = nullptr;
};

// The measurement window's widget. A right click on the table's rows asks the window for the
// context menu of the current row.
class NvTzMeasureWidget : public QWidget, public Ui_NvTzMeasureWidgetData
{
    Q_OBJECT

public:
    explicit NvTzMeasureWidget(QWidget* parent = nullptr);

Q_SIGNALS:
    void signalContextMenu(const QPoint& aGlobalPos, const int aRow);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

#endif
