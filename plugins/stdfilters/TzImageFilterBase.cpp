/*
 * Decides for each frame whether a filter runs at all: processImage copies the parameters valid at
 * that frame, checks the switch and hands image and copy to filterImage, which runs without the
 * lock.
 */
#include "TzImageFilterBase.h"

#include <QMutexLocker>

#include "NvKernelObjectData.h"
#include "NvTZKernelData.h"

TzImageFilterBase::TzImageFilterBase(int index) : NvImageFilter(index) {}

QVariant TzImageFilterBase::parameter(const NvParamKeyframeVector& values, int position)
{
    if (position < 0 || position >= values.size() || values.at(position).isNull())
        return QVariant();
    return values.at(position).getValue();
}

NvImage* TzImageFilterBase::processImage(NvImage* image, qint64 frame)
{
    if (!image)
        return nullptr;
    NvTZKernelData* kernelData = NvTZKernelData::getInstance();
    NvParamKeyframeVector values;
    {
        QMutexLocker lock(&kernelData->objectsMutex);
        const NvKernelObjectData* data = kernelData->getObjectUnlocked(rtti(), dataIndex);
        if (!data)
            return image;
        values = data->getKeyframesAt(frame);
    }
    // A missing or null entry yields an invalid QVariant, which converts to false and so counts as
    // switched off.
    if (!parameter(values, 0).toBool())
        return image;
    return filterImage(image, values);
}
