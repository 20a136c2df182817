#ifndef TZGUIFILTERPIPE_H
#define TZGUIFILTERPIPE_H

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QToolBox>

class NvFilterManipulator;
class QDropEvent;
class QLabel;
class QUndoStack;
class TzGuiImageFilter;

// The filter pipe as a tool box: one page per filter, in pipe order (the filter tools insert and
// remove the pages). It adds what the mouse does to the pipe: a library entry dropped on it
// inserts a filter where a placeholder page shows it would go, a page title dragged to another
// place moves its filter and one dragged out of the widget removes it, and a context menu
// appends, inserts and removes filters. Every change goes through the filter tools' undo steps.
//
// GUI thread only.
class TzGuiFilterPipe : public QToolBox
{
    Q_OBJECT

public:
    // How long a drag may be away before its placeholder goes, and how long after a title drag
    // its outcome is applied (the drop lands first).
    static const int DRAG_LEAVE_MS = 250;
    static const int DRAG_DROP_MS = 250;
    static const int DRAG_DISTANCE = 20;

    explicit TzGuiFilterPipe(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});
    ~TzGuiFilterPipe() override;

    // The filter tool whose long name the drag carries, or null.
    NvFilterManipulator* decodeDrag(QDropEvent* event);
    // The pipe position at which a drop at `point` inserts.
    int findPosition(const QPoint& point);
    // The page title buttons, top to bottom: button i belongs to page i.
    QList<QWidget*> createButtonList();
    void startFilterButtonEvents();
    void stopFilterButtonEvents();

    QUndoStack* theUndoStack;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void itemInserted(int index) override;
    void itemRemoved(int index) override;

protected Q_SLOTS:
    void slotDragLeaveTimout();
    void slotDragDropTimeout();
    void slotCurrentChanged(int index);

private:
    static bool imageLoaded();
    void setLayoutSpacing();
    // Takes the placeholder's page out without rebuilding the title list.
    void removePlaceholderPage();
    void deletePlaceholder();
    void startTitleDrag(QWidget* button);
    TzGuiImageFilter* pageAt(int index) const;
    // Removes every filter in one undo step; what the tools leave is taken out directly.
    void removeAllFilters();

    bool dragInside;
    QLabel* placeholder;
    QList<QWidget*> titleButtons;
    QPointer<TzGuiImageFilter> draggedPage;
    int placeholderPosition;
    QTimer leaveTimer;
    QTimer dropTimer;
    bool titlePressed;
    QPoint titlePressPosition;
    bool tracking;
    int dropPosition;
};

#endif
