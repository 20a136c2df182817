#ifndef NVCANVASIMAGE_H
#define NVCANVASIMAGE_H

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QImage>
#include <QRect>
#include <memory>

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
    // Kind 2 without a copy: the item keeps the image alive and draws the region of interest that
    // the image has now. Whoever changes its pixels hands it in again, which drops the scaled part
    // drawn from the old ones; a later change of its region of interest alone is not seen.
    void shareImage(std::shared_ptr<NvImage> image);
    int rtti() const { return RTTI; }
    int type() const override { return QGraphicsItem::UserType + RTTI; }
    QRectF boundingRect() const override;
    bool collidesWithItem(const QGraphicsItem* other, Qt::ItemSelectionMode mode) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // How many times the visible part was scaled anew; the cache is reused in between.
    int rescaleCount() const { return rescales; }

private:
    // The image drawn and its part shown, in image coordinates; null when there is nothing.
    NvImage* shownImage(QRect& region) const;
    // Scales the part `part` of the shown region (region coordinates) to `size` device pixels.
    bool rescale(NvImage* image, const QRect& region, const QRect& part, const QSize& size);
    void dropCache();

    ImageType imageType;
    std::shared_ptr<NvImage> ownImage;
    // The region of interest ownImage had when it was handed in.
    QRect ownRegion;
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
