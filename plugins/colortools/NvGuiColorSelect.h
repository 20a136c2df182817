#ifndef NVGUICOLORSELECT_H
#define NVGUICOLORSELECT_H

#include <QHash>
#include <QWidget>

#include "ColorEyeDropper.h"
#include "NvGuiColorSelectData.h"

class NvCvEditor;
class NvImageFilter;
class NvTZKernelData;
class QButtonGroup;

// The parameter panel of the colour selector: the colour model and automatic threshold, the
// source ranges on colour lines, the destination and background colours, the opening/closing and
// smoothing strengths, and two eye-droppers that take the source range (with the pipe stopped in
// front of the panel's filter) or the destination colour from the canvas. The filter takes the
// values over when signalColorSelect() reaches the tool through the host panel.
//
// A line keeps its range as pixel offsets from its marker; the panel keeps the exact bounds it
// set, so that values pass through the lines unchanged until the user drags one.
//
// Threads: GUI thread only.
class NvGuiColorSelect : public QWidget, public Ui::NvGuiColorSelectData
{
    Q_OBJECT

public:
    NvGuiColorSelect(NvImageFilter* filter, QWidget* parent, const char* name, Qt::WindowFlags flags);
    ~NvGuiColorSelect() override;

    void setCanvasView(NvCvEditor* view);
    QButtonGroup* modelGroup() const { return modelButtons; }

    void resetWidgets(bool keepDest, bool notify);
    void setSlidersToColor(const QtwColor& hsvLo, const QtwColor& hsvHi, const QtwColor& rgbLo, const QtwColor& rgbHi);
    // The line's centre and bounds in its component, with its signals blocked; the bounds are
    // kept inside the axis and on their side of the centre, as the line can show them.
    void setLineValues(QtwColorLine* line, int centre, int lower, int upper);
    void getLineValues(const QtwColorLine* line, int& centre, int& lower, int& upper) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    void signalColorSelect();

public Q_SLOTS:
    void slotResetAdjust();
    void slotSourceColorPickerChanged(const QColor& aColor);
    void slotSourceColorLineChanged(const QtwColor& aColor);
    void slotSourceColorLineReleased();
    void slotSourceEyeToggled(bool aToggled);
    void slotDestEyeToggled(bool aToggled);
    void slotModelSelected(int aModel);
    void slotAutoThresh(bool aOn);

private:
    struct Bounds
    {
        int lower;
        int upper;
    };

    // The drag bounds of hue, saturation, value, red, green and blue, in that order.
    enum { DragHue, DragSaturation, DragValue, DragRed, DragGreen, DragBlue, DragCount };

    QList<QtwColorLine*> rangeLines() const;
    void showSourceColor();
    void emptyDragBounds();
    void widenDragBounds(const QColor& picked);
    void setSlidersToDragBounds();
    void pressSourceRange(const QColor& picked);
    // The ends of the two picks, without telling the tool.
    void endSourcePick();
    void endDestPick();
    // The filter left the pipe (removed, or its insertion undone) while the panel stays for undo:
    // a pick ends at once, without storing anything from inside the undo command.
    void slotFilterRemoved(const NvImageFilter* removed);

    NvTZKernelData* kernelData;
    NvImageFilter* filter;
    QButtonGroup* modelButtons;
    ColorEyeDropper eyeDropper;
    bool savedUseBkgr = false;
    Bounds dragBounds[DragCount];
    // The bounds the panel set, per line, until the user drags that line.
    QHash<const QtwColorLine*, Bounds> exactBounds;
};

#endif
