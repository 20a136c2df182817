#ifndef NVCANVASIMAGE_H
#define NVCANVASIMAGE_H

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QImage>
#include <QRect>

class NvCvEditor;
class NvImage;

// The document's canvas: paints no background of its own, the image item covers it.
class MyQCanvas : public QGraphicsScene
{
    Q_OBJECT

public:
    using QGraphicsScene::QGraphicsScene;

protected:
    void drawBackground(QPainter*, const QRectF&) override {}
};

// The canvas item that draws an image under every overlay object, at the canvas origin.
//
// Only the visible part of the image is scaled, once per zoom and scroll position, and kept:
// repaints at the same zoom and position (while objects move) only copy pixels from it.
//
// GUI thread only; it reads the kernel data's images, which change only on the GUI thread.
class NvCanvasImage : public QGraphicsItem
{
public:
    enum ImageType { CURRENT_IMAGE = 0, PROCESSED_IMAGE = 1, OWN_IMAGE = 2 };
    static const int RTTI = 1024;

    // Starts hidden, like every canvas item; kind 2 keeps its own copy of the image.
    NvCanvasImage(ImageType type, QGraphicsScene* canvas, NvCvEditor* view, NvImage* image);
    ~NvCanvasImage() override;

    void setImage(ImageType type, NvImage* image);
    int rtti() const { return RTTI; }
    int type() const override { return QGraphicsItem::UserType + RTTI; }
    QRectF boundingRect() const override;
    bool collidesWithItem(const QGraphicsItem* other, Qt::ItemSelectionMode mode) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // How many times the visible part was scaled anew; the cache is reused in between.
    int rescaleCount() const { return rescales; }

private:
    NvImage* shownImage() const;
    // Scales the part `part` of the image (image-ROI coordinates) to `size` device pixels.
    bool rescale(NvImage* image, const QRect& part, const QSize& size);
    void dropCache();

    ImageType imageType;
    NvImage* ownImage;
    NvImage* scaledImage;
    double scaledZoom;
    QRect scaledVisibleRect;
    QRect scaledViewportRect;
    NvCvEditor* view;
    // scaledImage as Qt draws it, converted once per rescale.
    QImage scaledPixels;
    int rescales;
};

#endif
