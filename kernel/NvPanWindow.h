#ifndef NVPANWINDOW_H
#define NVPANWINDOW_H

#include <QFrame>

class NvCvEditor;
class NvImage;

// The overview that the canvas view shows while panning: a thumbnail of the current image with
// the visible area lightened. A child of the view. GUI thread only.
class NvPanWindow : public QFrame
{
    Q_OBJECT

public:
    explicit NvPanWindow(NvCvEditor* view, Qt::WindowFlags flags = {});
    ~NvPanWindow() override;

    void updatePan();
    // The visible area in thumbnail pixels, as last marked.
    QRect visibleArea() const { return area; }
    const NvImage* getComposite() const { return composite; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NvImage* thumbnail;
    NvImage* composite;
    NvCvEditor* view;
    QRect area;
};

#endif
