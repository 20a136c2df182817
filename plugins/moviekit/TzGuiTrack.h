#ifndef TZGUITRACK_H
#define TZGUITRACK_H

#include <QWidget>

#include "ui_TzGuiTrackData.h"

// The tracking options window: how an object is tracked through a movie, and the buttons that
// start or break a run. The tracking tool reads its controls and connects to its buttons; the
// widget itself only sizes itself and says when it is shown or hidden. GUI thread only.
class TzGuiTrack : public QWidget, public Ui_TzGuiTrackData
{
    Q_OBJECT

public:
    TzGuiTrack(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

Q_SIGNALS:
    void signalShow(bool shown);

protected Q_SLOTS:
    void slotUpdateSize(bool anAdvancedMode);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fillMethods();
    void fitSize();
    void placeOverParent();

    bool advancedMode = false;
};

#endif
