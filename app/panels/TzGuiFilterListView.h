#ifndef TZGUIFILTERLISTVIEW_H
#define TZGUIFILTERLISTVIEW_H

#include <QPoint>
#include <QTreeWidget>

// The filter library's list: one entry per filter type, its icon and long name. A left-button
// drag of 20 pixels or more (Manhattan) carries the current entry's name as plain text, which the
// filter pipe widget turns back into its filter tool.
//
// GUI thread only.
class TzGuiFilterListView : public QTreeWidget
{
    Q_OBJECT

public:
    // The distance, in Manhattan pixels, that a press must move before it becomes a drag.
    static const int DRAG_DISTANCE = 20;

    explicit TzGuiFilterListView(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPoint pressPosition;
    bool dragArmed;
};

#endif
