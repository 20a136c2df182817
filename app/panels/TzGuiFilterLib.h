#ifndef TZGUIFILTERLIB_H
#define TZGUIFILTERLIB_H

#include <QWidget>

class QIcon;
class TzGuiFilterListView;

// The filter library dock's panel: the list of filter types that plug-in loading fills, from which
// filters are dragged into the filter pipe.
//
// GUI thread only.
class TzGuiFilterLib : public QWidget
{
    Q_OBJECT

public:
    explicit TzGuiFilterLib(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

    // Adds a drag-enabled entry at the list's end.
    void addFilterEntry(const QIcon& icon, const QString& filterTypeName);

    TzGuiFilterListView* theListView;
};

#endif
