#ifndef NVGUICOLORADJUST_H
#define NVGUICOLORADJUST_H

#include <QWidget>

#include "ColorEyeDropper.h"
#include "NvGuiColorAdjustData.h"

class NvCvEditor;
class NvImageFilter;
class NvTZKernelData;

// The parameter panel of colour correction: both gammas as positions on colour lines, the
// white-balance target on a colour balance line with the hue of its right colour, the automatic
// contrast buttons, the automatic white balance from the current image's brightest pixel, and an
// eye-dropper that picks a reference colour from the canvas while the pipe stops in front of the
// panel's filter. The tool reads the widgets when signalColorAdjust() reaches it through the host
// panel, and sets them with their signals blocked.
//
// Threads: GUI thread only.
class NvGuiColorAdjust : public QWidget, public Ui::NvGuiColorAdjustData
{
    Q_OBJECT

public:
    NvGuiColorAdjust(NvImageFilter* filter, QWidget* parent, const char* name, Qt::WindowFlags flags);
    ~NvGuiColorAdjust() override;

    void setCanvasView(NvCvEditor* view);
    void resetWidgets(bool emitSignal);
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    void signalColorAdjust();

public Q_SLOTS:
    void slotResetAdjust();
    void slotSourceEyeToggled(bool aToggled);

protected Q_SLOTS:
    void slotRightColorChanged(const QtwColor& aColor);
    void slotWBAdjust();

private:
    // The filter left the pipe (removed, or its insertion undone) while the panel stays for undo:
    // the pick ends at once, without storing anything from inside the undo command.
    void slotFilterRemoved(const NvImageFilter* removed);

    NvTZKernelData* kernelData;
    NvImageFilter* filter;
    ColorEyeDropper eyeDropper;
};

#endif
