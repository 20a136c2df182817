#ifndef TZGUIIMAGEFILTER_H
#define TZGUIIMAGEFILTER_H

#include <QPointer>
#include <QWidget>

#include "NvTZSignalCenter.h"
#include "ui_TzGuiImageFilterData.h"

class NvFilterManipulator;

// The page of one filter instance in the filter pipe panel's tool box: the switches every filter
// shares (filter on, animation on, animation reset) above the filter's own parameter widget. What
// the user does here goes to the filter tool only; the tool sets the check boxes itself with
// their signals blocked, so only the user's clicks reach the slots.
//
// Threads: GUI thread only.
class TzGuiImageFilter : public QWidget, public Ui_TzGuiImageFilterData
{
    Q_OBJECT

public:
    explicit TzGuiImageFilter(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

    // Both are set once; later calls are ignored.
    void setChildGui(QWidget* child);
    void setFilterManipulator(NvFilterManipulator* tool, int index);

    QWidget* getChildGui() const { return childGui; }
    int getIndex() const { return index; }

public Q_SLOTS:
    void slotGuiControlsChanged();

protected Q_SLOTS:
    void slotFilterOnToggled(bool on);
    void slotAnimOnToggled(bool on);
    void slotAnimResetClicked();
    void slotPlayoutStartedInKernel(Int64 frame);
    void slotFrameReadyStopInKernel(Int64 frame);
    void slotMediaLoadedInKernel();

protected:
    void changeEvent(QEvent* event) override;
    virtual void languageChange();

private:
    void enableAnimationForMovies();

    QWidget* childGui;
    // The tool may be deleted while its panels still sit in the tool box.
    QPointer<NvFilterManipulator> manipulator;
    int index;
};

#endif
