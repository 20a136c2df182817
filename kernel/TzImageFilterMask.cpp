#include "TzImageFilterMask.h"

#include <QColor>
#include <QMutexLocker>
#include <QPoint>
#include <QPolygon>

#include <opencv2/imgproc.hpp>

#include <vector>

#include "NvAppError.h"
#include "NvAppSettings.h"
#include "NvImage.h"
#include "NvKernelObjectData.h"
#include "NvKernelObjectDataDescr.h"
#include "NvPixelCoreCv.h"
#include "NvTZKernelData.h"

namespace {
const QString WHERE = QStringLiteral("TzImageFilterMask::processImage");

// A parameter's value in `vector`; invalid without a descriptor of the type.
QVariant valueOf(const NvKernelObjectDataDescr* descr, const NvParamKeyframeVector& vector, const char* name)
{
    return descr ? descr->getValue(vector, QString::fromLatin1(name)) : QVariant();
}

bool fitsFrame(const NvImage* mask, const NvImage* frameImage)
{
    return mask->data && mask->channels == 4 && mask->width == frameImage->width && mask->height == frameImage->height;
}
} // namespace

TzImageFilterMask::TzImageFilterMask(int index) : NvImageFilter(index) {}

int TzImageFilterMask::rtti() const
{
    return FILTER_TYPE;
}

NvImage* TzImageFilterMask::processImage(NvImage* image, qint64 frame)
{
    if (!image || !image->data)
        return image;
    NvTZKernelData* kernelData = NvTZKernelData::getInstance();
    if (!kernelData->showMasks)
        return image;
    QMutexLocker locker(&kernelData->maskMutex);
    NvImage* mask = kernelData->cachedMask;
    if (!mask)
        return image;
    // A mask of another size than the frame (the camera changed its resolution) is rebuilt, so the
    // compositing never reads past either buffer.
    if (!kernelData->cachedMaskValid || !fitsFrame(mask, image)) {
        bool viewAnimated = false;
        kernelData->cachedMaskValid = false;
        if (!buildMask(kernelData, image, frame, viewAnimated))
            return image;
        kernelData->cachedMaskValid = !kernelData->masksAnimated && !viewAnimated;
    }
    composite(mask, image);
    locker.unlock();
    if (NvAppSettings::theDebugMessages)
        NvAppError::logError(QStringLiteral("Mask applied for frame ") + QString::number(frame));
    return image;
}

QPoint TzImageFilterMask::viewOrigin(NvTZKernelData* kernelData, qint64 frame, bool& animated)
{
    animated = false;
    const int type = kernelData->currentViewType, index = kernelData->currentViewIndex;
    if (type < 0 || index < 0)
        return QPoint();
    const NvKernelObjectData* view = kernelData->getObjectUnlocked(type, index);
    if (!view)
        return QPoint();
    animated = view->animated;
    const NvKernelObjectDataDescr* descr = kernelData->getDataDescriptor(type);
    const NvParamKeyframeVector values = view->getKeyframesAt(frame);
    const QPoint centre = valueOf(descr, values, "pos").toPoint();
    // The frame is the view's region clipped to the image: past the top or left edge it starts at 0.
    return QPoint(qMax(0, centre.x() - valueOf(descr, values, "width").toInt() / 2),
                  qMax(0, centre.y() - valueOf(descr, values, "height").toInt() / 2));
}

bool TzImageFilterMask::buildMask(NvTZKernelData* kernelData, NvImage* frameImage, qint64 frame, bool& animated)
{
    NvImage* mask = kernelData->cachedMask;
    QMutexLocker locker(&kernelData->objectsMutex);
    const QPoint origin = viewOrigin(kernelData, frame, animated);
    const NvTZKernelData::ObjectMap& masks = kernelData->getObjectsOfTypeUnlocked(MASK_TYPE);
    if (kernelData->isNullMap(masks) || masks.isEmpty())
        return false;
    const NvKernelObjectDataDescr* descr = kernelData->getDataDescriptor(MASK_TYPE);

    if (!fitsFrame(mask, frameImage)) {
        const NvKernelObjectData* first = masks.first();
        const QColor colour = first ? valueOf(descr, first->getKeyframesAt(frame), "col").value<QColor>() : QColor();
        mask->setImage(frameImage->width, frameImage->height, 4, nullptr);
        if (!mask->data)
            return false;
        mask->fillColor(colour.red(), colour.green(), colour.blue(), false);
    }

    std::vector<std::vector<cv::Point>> outlines;
    for (const NvKernelObjectData* object : masks) {
        if (!object)
            continue;
        const NvParamKeyframeVector values = object->getKeyframesAt(frame);
        const QPolygon outline = valueOf(descr, values, "pts").value<QPolygon>();
        const QPoint shift = valueOf(descr, values, "pos").toPoint() - origin;
        std::vector<cv::Point> points;
        points.reserve(size_t(outline.size()));
        for (const QPoint& point : outline)
            points.emplace_back(point.x() + shift.x(), point.y() + shift.y());
        if (!points.empty())
            outlines.push_back(std::move(points));
    }
    locker.unlock();

    NvPixelCore* core = NvPixelCore::getInstance();
    const bool invert = kernelData->invertMasks;
    cv::Mat target = mask->cvMat();
    return runCv(core, WHERE, [&] {
        cv::Mat shape = cv::Mat::zeros(frameImage->height, frameImage->width, CV_8UC1);
        // Each mask is filled on its own, so overlapping masks add up.
        for (const std::vector<cv::Point>& points : outlines)
            cv::fillPoly(shape, std::vector<std::vector<cv::Point>>{points}, cv::Scalar(255), cv::LINE_8, 0);
        if (invert)
            cv::bitwise_not(shape, shape);
        cv::insertChannel(shape, target, 3);
    });
}

void TzImageFilterMask::composite(NvImage* mask, NvImage* frameImage)
{
    if (frameImage->channels != 1 && frameImage->channels != 3 && frameImage->channels != 4)
        return;
    NvPixelCore* core = NvPixelCore::getInstance();
    maskAlpha.setImage(mask->width, mask->height, 1, nullptr);
    maskColour.setImage(mask->width, mask->height, frameImage->channels, nullptr);
    if (!maskAlpha.data || !maskColour.data)
        return;
    cv::Mat source = mask->cvMat();
    cv::Mat target = frameImage->cvMat();
    cv::Mat alpha = maskAlpha.cvMat();
    cv::Mat colour = maskColour.cvMat();
    // The mask's alpha is 0 or 255 (filled polygons, possibly inverted), so laying its colour "over"
    // the frame is a copy of the colour where the alpha is set; the frame's own alpha stays.
    runCv(core, WHERE, [&] {
        cv::extractChannel(source, alpha, 3);
        if (frameImage->channels == 1) {
            // A grey frame takes the mask colour's grey value; the cached mask holds red first, as the
            // frames in the pipe do.
            cv::cvtColor(source, colour, cv::COLOR_RGBA2GRAY);
        } else if (frameImage->channels == 3) {
            cv::cvtColor(source, colour, cv::COLOR_BGRA2BGR);
        } else {
            const cv::Mat sources[] = {source, target};
            const int pairs[] = {0, 0, 1, 1, 2, 2, 7, 3};
            cv::mixChannels(sources, 2, &colour, 1, pairs, 4);
        }
        colour.copyTo(target, alpha);
    });
}
