#ifndef NVWINDOWPLACER_H
#define NVWINDOWPLACER_H

#include <QObject>
#include <QPointer>

class QWidget;

// Places the windows that plug-ins and panels open over the main window, the first time each is
// shown and only when nobody has placed it yet. Dialogs already get this from Qt; tool windows and
// plain windows would otherwise open wherever the window system puts them, which without a window
// manager is the top-left corner of the screen, over the main window's menu bar.
//
// Watches the application's show events; GUI thread only.
class NvWindowPlacer : public QObject
{
    Q_OBJECT

public:
    // Places the windows whose parent chain reaches `mainWindow`; a child of it.
    explicit NvWindowPlacer(QWidget* mainWindow);
    ~NvWindowPlacer() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> mainWindow;
};

#endif
