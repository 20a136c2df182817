/*
 * Paints a small copy of the current kernel image with the part seen in the view's viewport
 * lightened. updatePan() scales the image into thumbnail, copies that into composite, lightens the
 * visible rectangle there and schedules a repaint. paintEvent() then draws composite, or a plain
 * frame as long as no update has succeeded.
 */
#include "NvPanWindow.h"

#include <QPainter>
#include <opencv2/imgproc.hpp>

#include "NvCvEditor.h"
#include "NvImage.h"
#include "NvPixelCoreCv.h"
#include "NvTZKernelData.h"

namespace {
// How strongly the visible area is lightened: white at this alpha over the thumbnail.
const int AREA_ALPHA = 128;
} // namespace

NvPanWindow::NvPanWindow(NvCvEditor* view, Qt::WindowFlags flags)
    : QFrame(view, flags), thumbnail(nullptr), composite(nullptr), view(view)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

NvPanWindow::~NvPanWindow()
{
    delete thumbnail;
    delete composite;
}

void NvPanWindow::updatePan()
{
    NvImage* image = NvTZKernelData::getInstance()->image;
    const int w = width();
    const int h = height();
    if (!image || !image->data || image->width <= 0 || w <= 0 || h <= 0)
        return;
    if (!thumbnail || thumbnail->channels != image->channels) {
        delete thumbnail;
        delete composite;
        thumbnail = new NvImage(w, h, image->channels, nullptr);
        composite = new NvImage(w, h, image->channels, nullptr);
    }

    // ratio takes image pixels to thumbnail pixels; the inverse world matrix takes view pixels to
    // image pixels. With an image 4000 wide, a widget 200 wide and a zoom of 2, ratio is 0.05 and
    // m11 is 0.5, so a viewport 800 wide marks 20 pixels.
    const double ratio = double(w) / image->width;
    const QTransform inverse = view->worldMatrix().inverted();
    const int visibleWidth = int(view->viewport()->width() * ratio * inverse.m11());
    const int visibleHeight = int(view->viewport()->height() * ratio * inverse.m11());
    const QPointF corner = inverse.map(QPointF(view->viewportToContents(QPoint(0, 0)))) * ratio;
    area = QRect(int(corner.x()), int(corner.y()), visibleWidth, visibleHeight);
    // When the viewport reaches beyond the image, the whole image counts as visible.
    if (area.x() + visibleWidth > w || area.y() + visibleHeight > h)
        area = QRect(0, 0, w, h);

    NvPixelCore* core = NvPixelCore::getInstance();
    runCv(core, "NvPanWindow::updatePan", [&] {
        cv::Mat small = thumbnail->cvMat();
        cv::resize(image->cvMat(), small, small.size(), 0, 0, cv::INTER_LINEAR);
        cv::Mat shown = composite->cvMat();
        small.copyTo(shown);
        // The corner can be negative, and OpenCV throws on a submatrix that reaches outside its
        // parent, hence the intersection.
        const cv::Rect marked = cv::Rect(area.x(), area.y(), area.width(), area.height()) &
                                cv::Rect(0, 0, shown.cols, shown.rows);
        const double alpha = AREA_ALPHA / 255.0;
        cv::Mat part = shown(marked);
        // part shares its pixels with shown, so the blend lands in composite: a channel value of
        // 100 becomes 100 * 127/255 + 128, about 178.
        part.convertTo(part, -1, 1.0 - alpha, 255.0 * alpha);
    });
    update();
}

void NvPanWindow::paintEvent(QPaintEvent* event)
{
    if (!composite) {
        QFrame::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.drawImage(0, 0, composite->getQImage());
}
