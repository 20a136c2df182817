/*
 * Paints an image's region of interest on the graphics scene, taken from the kernel's current or
 * segmented image or from one the item holds. paint scales just the visible part to device size,
 * keeps the result and copies from it while zoom, viewport size and exposed area still fit. That
 * test does not look at the source pixels, so new content shows only after dropCache, which
 * setImage and shareImage call.
 */
#include "NvCanvasImage.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "NvImage.h"
#include "NvPixelCoreCv.h"
#include "NvTZKernelData.h"

namespace {
QRect roiRect(const NvImage& image)
{
    return QRect(image.roi.x, image.roi.y, image.roi.width, image.roi.height);
}
} // namespace

NvCanvasImage::NvCanvasImage(ImageType type, QGraphicsScene* canvas, NvCvEditor* view, NvImage* image)
    : imageType(type), scaledImage(nullptr), scaledZoom(0.0), view(view), rescales(0)
{
    // Without this flag exposedRect covers the whole item, and a small repaint would copy the
    // entire visible part.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    setVisible(false);
    if (type == OWN_IMAGE && image) {
        ownImage = std::make_shared<NvImage>(*image);
        ownRegion = roiRect(*image);
    }
    // The scene owns an item added to it; without a canvas the creator keeps ownership.
    if (canvas)
        canvas->addItem(this);
}

NvCanvasImage::~NvCanvasImage()
{
    delete scaledImage;
}

void NvCanvasImage::setImage(ImageType type, NvImage* image)
{
    // Has to precede the changes below, as boundingRect depends on them and the scene would
    // otherwise keep an outdated index.
    prepareGeometryChange();
    imageType = type;
    dropCache();
    // A fresh copy: the image held so far may be shared with its maker, who still writes into it.
    ownImage = type == OWN_IMAGE && image ? std::make_shared<NvImage>(*image) : nullptr;
    ownRegion = ownImage ? roiRect(*ownImage) : QRect();
    update();
}

void NvCanvasImage::shareImage(std::shared_ptr<NvImage> image)
{
    prepareGeometryChange();
    imageType = OWN_IMAGE;
    dropCache();
    // Read before the move, which leaves the parameter empty.
    ownRegion = image ? roiRect(*image) : QRect();
    ownImage = std::move(image);
    update();
}

void NvCanvasImage::dropCache()
{
    delete scaledImage;
    scaledImage = nullptr;
    scaledPixels = QImage();
    scaledZoom = 0.0;
    scaledVisibleRect = QRect();
    scaledViewportRect = QRect();
}

NvImage* NvCanvasImage::shownImage(QRect& region) const
{
    NvImage* image = ownImage.get();
    if (imageType == CURRENT_IMAGE)
        image = NvTZKernelData::getInstance()->image;
    else if (imageType == PROCESSED_IMAGE)
        image = NvTZKernelData::getInstance()->imageSegmented;
    if (!image || !image->data)
        return nullptr;
    // An own image keeps the region noted when it was set, while the kernel images' regions are
    // read afresh on each call.
    region = imageType == OWN_IMAGE ? ownRegion : roiRect(*image);
    return region.width() > 0 && region.height() > 0 ? image : nullptr;
}

QRectF NvCanvasImage::boundingRect() const
{
    // Item coordinates start at the region's corner: a region of 640 x 480 at (100, 50) has the
    // bounds (0, 0, 640, 480).
    QRect region;
    return shownImage(region) ? QRectF(0, 0, region.width(), region.height()) : QRectF();
}

bool NvCanvasImage::collidesWithItem(const QGraphicsItem* other, Qt::ItemSelectionMode) const
{
    // Compares plain rectangles, whatever the selection mode. These bounds are in item coordinates
    // and the other's in the scene's, so the item must lie untransformed at the scene origin.
    const QRectF bounds = boundingRect();
    return !bounds.isEmpty() && other && bounds.intersects(other->sceneBoundingRect());
}

bool NvCanvasImage::rescale(NvImage* image, const QRect& region, const QRect& part, const QSize& size)
{
    if (!scaledImage || scaledImage->width != size.width() || scaledImage->height != size.height() ||
        scaledImage->channels != image->channels) {
        delete scaledImage;
        scaledImage = new NvImage(size.width(), size.height(), image->channels, nullptr);
    }
    if (!scaledImage->data)
        return false;
    NvPixelCore* core = NvPixelCore::getInstance();
    const bool scaled = runCv(core, "NvCanvasImage::paint", [&] {
        // part is relative to the region, so the offsets add: region (100, 50) and part (10, 20)
        // start at image pixel (110, 70).
        const cv::Mat source =
            image->cvMat()(cv::Rect(region.x() + part.x(), region.y() + part.y(), part.width(), part.height()));
        // The target already has the requested size, so resize writes into scaledImage's buffer; a
        // differing size or type would make it allocate another.
        cv::Mat target = scaledImage->cvMat();
        cv::resize(source, target, target.size(), 0, 0, cv::INTER_LINEAR);
    });
    // After a failed scaling the null image keeps paint from drawing, and makes the next paint try
    // again.
    scaledPixels = scaled ? scaledImage->getQImage() : QImage();
    ++rescales;
    return !scaledPixels.isNull();
}

void NvCanvasImage::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    QRect region;
    NvImage* image = shownImage(region);
    if (!image || !painter->device())
        return;
    const QTransform transform = painter->worldTransform();
    // The cached pixels are an upright rectangle, which cannot show rotation or shear, and the
    // mapping below needs an inverse.
    if (transform.isRotating() || !transform.isInvertible())
        return;
    const QRect itemRect(0, 0, region.width(), region.height());
    const QRect viewport(0, 0, painter->device()->width(), painter->device()->height());

    // The visible part of the item, widened to whole image pixels, and the part to paint now.
    const QRectF visible = transform.inverted().mapRect(QRectF(viewport)) & QRectF(itemRect);
    const QRect visiblePixels = visible.toAlignedRect() & itemRect;
    const QRect exposedPixels = (option->exposedRect & visible).toAlignedRect() & itemRect;
    if (visiblePixels.isEmpty() || exposedPixels.isEmpty())
        return;

    const bool reusable = scaledImage && !scaledPixels.isNull() &&
                          // Its pixels are copied one to one: any other zoom would misplace
                          // the image under the objects.
                          qFuzzyCompare(transform.m11(), scaledZoom) && viewport.size() == scaledViewportRect.size() &&
                          scaledVisibleRect.contains(exposedPixels);
    if (!reusable) {
        // The size is the distance between the rounded device edges: at zoom 1.5, pixels 0 to 101
        // end at 151.5, rounded to 152. Far zoomed out it could reach 0, which resize rejects,
        // hence the minimum of 1.
        const QRectF device = transform.mapRect(QRectF(visiblePixels));
        const QSize size(qMax(1, int(std::lround(device.right()) - std::lround(device.left()))),
                         qMax(1, int(std::lround(device.bottom()) - std::lround(device.top()))));
        scaledVisibleRect = visiblePixels;
        scaledViewportRect = viewport;
        scaledZoom = transform.m11();
        if (!rescale(image, region, visiblePixels, size))
            return;
    }

    // Device pixels are copied one to one, so the painter's transform is switched off.
    const QPointF origin = transform.map(QPointF(scaledVisibleRect.topLeft()));
    // Rounded like the edges that set the size, but from the current transform, so the cache stays
    // usable after scrolling.
    const QPoint cacheOrigin(int(std::lround(origin.x())), int(std::lround(origin.y())));
    const QRect target = transform.mapRect(QRectF(exposedPixels)).toAlignedRect() & viewport;
    // At zoom 2, scrolled by 5 device pixels, the first visible pixel is 2 and the cache starts at
    // 2 x 2 - 5 = -1. The target starts at 0, so copying begins at cache column 1 and lands on
    // device column 0. Clipping to the cache drops a column that outward rounding may add.
    const QRect source = target.translated(-cacheOrigin) & scaledPixels.rect();
    if (source.isEmpty())
        return;
    painter->save();
    painter->resetTransform();
    painter->drawImage(source.topLeft() + cacheOrigin, scaledPixels, source);
    painter->restore();
}
