#ifndef COLOREYEDROPPER_H
#define COLOREYEDROPPER_H

#include <QColor>
#include <QCursor>
#include <QPointer>

#include <functional>

#include "NvCvEditor.h"

class NvImageFilter;
class QWidget;

// The canvas side of the colour panels' eye-droppers: the eye-dropper cursor and the panel's
// event filter on the canvas view's viewport while on, the colour under a viewport position, and
// the pipe stopped in front of a filter with the current image sent through again.
//
// The canvas shows the current image's region of interest at (0, 0): a canvas point samples the
// processed image there and the current image at the point plus the region's origin.
//
// One eye-dropper is on at a time: each would save the other's cursor and eat the release that
// ends the other's pick.
//
// Threads: GUI thread only.
class ColorEyeDropper
{
public:
    // `eventFilter` receives the viewport's events while the eye-dropper is on; `endPick` ends the
    // owner's pick, down to switchOff(), when another eye-dropper switches on.
    ColorEyeDropper(QObject* eventFilter, std::function<void()> endPick);
    // Switches off, so that the viewport never keeps a filter that is gone.
    ~ColorEyeDropper();
    ColorEyeDropper(const ColorEyeDropper&) = delete;
    ColorEyeDropper& operator=(const ColorEyeDropper&) = delete;

    void setCanvasView(NvCvEditor* view);
    NvCvEditor* canvasView() const { return view; }

    // Ends the pick of any other eye-dropper that is on, then saves the viewport's cursor, shows
    // the eye-dropper cursor and installs the event filter; false, changing nothing, without a
    // canvas view.
    bool switchOn();
    // Removes the event filter and gives the viewport its saved cursor back; nothing when off.
    void switchOff();
    bool isOn() const { return on; }
    bool isViewport(const QObject* watched) const;

    // The colour under a viewport position: the mean over the (2 radius + 1)-square around the
    // canvas point, clipped to the image; opaque black outside the image or without one.
    QColor pick(const QPoint& viewportPos, unsigned int radius) const;

    // The pipe runs only the filters in front of `filter` (all of them when it is not in the pipe)
    // and gets a copy of the current image's region, so that the canvas shows what reaches the
    // filter. Without a current image, or when the pipe takes no more frames, nothing is sent.
    static void stopPipeAt(const NvImageFilter* filter);
    // The pipe runs every filter again.
    static void releasePipe();

private:
    static ColorEyeDropper* active;

    QObject* eventFilter;
    std::function<void()> endPick;
    QPointer<NvCvEditor> view;
    QPointer<QWidget> viewport;
    QCursor savedCursor;
    bool on = false;
};

#endif
