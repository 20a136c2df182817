#ifndef COLORFILTERPARAMETERS_H
#define COLORFILTERPARAMETERS_H

#include <QMutexLocker>
#include <QVariant>

#include "NvKernelObjectData.h"
#include "NvTZKernelData.h"

// The parameter values of a filter instance at a frame, copied out under the kernel data's
// objectsMutex so that the undo commands may change the object meanwhile; false when the store
// holds no object for the instance. Worker threads.
inline bool readFilterParameters(int type, int index, qint64 frame, NvParamKeyframeVector& values)
{
    NvTZKernelData* kernelData = NvTZKernelData::getInstance();
    QMutexLocker lock(&kernelData->objectsMutex);
    const NvKernelObjectData* data = kernelData->getObjectUnlocked(type, index);
    if (!data)
        return false;
    values = data->getKeyframesAt(frame);
    return true;
}

// The value at a parameter's slot; invalid for a slot the vector lacks.
inline QVariant parameterAt(const NvParamKeyframeVector& values, int slot)
{
    return slot < values.size() ? values.at(slot).getValue() : QVariant();
}

#endif
