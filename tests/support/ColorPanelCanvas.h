#ifndef COLORPANELCANVAS_H
#define COLORPANELCANVAS_H

// The document side that the colour panels' eye-droppers work on: a canvas view over a scene at
// zoom 1, the kernel's current image in the document's channel order (blue, green, red), and
// mouse events on the view's viewport at canvas points. The pipe's threads are stopped, so that
// a frame the eye-dropper pushes waits in the input queue.

#include <QApplication>
#include <QMouseEvent>

#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvImage.h"
#include "NvImageFilterPipe.h"
#include "NvTZKernelData.h"

class ColorPanelCanvas
{
public:
    ColorPanelCanvas() : view(&scene)
    {
        scene.setSceneRect(0, 0, 16, 16);
        view.resize(120, 120);
    }

    // A `width` x `height` document image filled with `fill`; the caller owns it.
    static NvImage* documentImage(int width, int height, const QColor& fill)
    {
        auto* image = new NvImage(width, height, 3, nullptr);
        image->fillColor(fill.blue(), fill.green(), fill.red(), false);
        return image;
    }

    static void setPixel(NvImage* image, int x, int y, const QColor& colour)
    {
        unsigned char* pixel = image->data + y * image->step + x * image->channels;
        pixel[0] = static_cast<unsigned char>(colour.blue());
        pixel[1] = static_cast<unsigned char>(colour.green());
        pixel[2] = static_cast<unsigned char>(colour.red());
    }

    // The kernel data takes the image.
    static void setCurrentImage(NvImage* image) { NvTZKernelData::getInstance()->setImage(image); }

    // Stops the kernel pipe's threads for the rest of the process; false when one still runs.
    static bool holdPushedFrames() { return !NvTZKernelData::getInstance()->filterPipe->stopThreads(); }

    // The one frame pushed since the last take, with its frame number and parameter-change flag;
    // the caller owns it. Only for a frame that was pushed: the queue is waited on.
    static NvImage* takePushedFrame(qint64& frame, bool& parameterChange)
    {
        NvImageFilterPipe* pipe = NvTZKernelData::getInstance()->filterPipe;
        quint64 sequence = 0;
        NvImage* image = pipe->popImageFromInput(frame, sequence);
        if (!image)
            return nullptr;
        // Through the output side, which reports the flag.
        if (!pipe->pushImageToOutput(new NvImage(*image), frame, sequence)) {
            delete image;
            return nullptr;
        }
        delete pipe->getNextImageFromOutput(frame, parameterChange);
        return image;
    }

    static void dropPushedFrame()
    {
        qint64 frame = 0;
        bool parameterChange = false;
        delete takePushedFrame(frame, parameterChange);
    }

    void press(const QPoint& point) { send(QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton); }
    void move(const QPoint& point) { send(QEvent::MouseMove, point, Qt::NoButton, Qt::LeftButton); }
    void release(const QPoint& point) { send(QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton); }

    MyQCanvas scene;
    NvCvEditor view;

private:
    void send(QEvent::Type type, const QPoint& point, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QWidget* viewport = view.viewport();
        QMouseEvent event(type, QPointF(point), QPointF(viewport->mapToGlobal(point)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
};

#endif
