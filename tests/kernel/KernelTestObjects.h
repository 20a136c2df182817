#ifndef KERNELTESTOBJECTS_H
#define KERNELTESTOBJECTS_H

#include <QColor>
#include <QPoint>

#include "NvKernelObjectData.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelData.h"

// A canvas-object type as the tools declare one: "vis", "col" and "dispv" at 0, 1 and 2, and an
// interpolated position. Its entry in the store is made directly, without a tool.
namespace KernelTestObjects {

const int OBJECT_TYPE = 1301;

// Object data that counts its instances, so tests see who deleted what and that nothing leaks.
class CountedObjectData : public NvKernelObjectData
{
public:
    CountedObjectData(const NvParamKeyframeVector& defaults, const QVector<ParamDescr::KeyframeType>& types)
        : NvKernelObjectData(defaults, types, 0)
    {
        ++alive;
    }
    ~CountedObjectData() override { --alive; }

    static inline int alive = 0;
};

inline NvKernelObjectDataDescr* descriptor()
{
    static NvKernelObjectDataDescr* descr = [] {
        auto* d = new NvKernelObjectDataDescr(OBJECT_TYPE, 4);
        d->addParamDescr(0, QStringLiteral("vis"), QMetaType::Bool, ParamDescr::KF_CONSTANT);
        d->addParamDescr(1, QStringLiteral("col"), QMetaType::QColor, ParamDescr::KF_CONSTANT);
        d->addParamDescr(2, QStringLiteral("dispv"), QMetaType::QString, ParamDescr::KF_CONSTANT);
        d->addParamDescr(3, QStringLiteral("pos"), QMetaType::QPoint, ParamDescr::KF_INTERPOLATED);
        return d;
    }();
    return descr;
}

inline void registerType()
{
    NvTZKernelData* kernelData = NvTZKernelData::getInstance();
    if (!kernelData->objects.contains(OBJECT_TYPE))
        kernelData->objects.insert(OBJECT_TYPE, NvTZKernelData::ObjectMap());
    kernelData->registerDataDescriptor(descriptor(), OBJECT_TYPE);
}

inline CountedObjectData* makeObject(const QVariant& colour = QColor(Qt::red), bool visible = true,
                                     const QString& shown = QStringLiteral("length"))
{
    NvParamKeyframeVector values = descriptor()->createKeyframeVector();
    values[0] = NvParamKeyframe(-1, visible);
    values[1] = NvParamKeyframe(-1, colour);
    values[2] = NvParamKeyframe(-1, shown);
    values[3] = NvParamKeyframe(-1, QPoint(1, 1));
    return new CountedObjectData(values, descriptor()->getKeyframeTypes());
}

// Puts data into the store as a tool's earlier, purged history would have left it.
inline CountedObjectData* storeObject(int index, CountedObjectData* data = makeObject())
{
    NvTZKernelData::getInstance()->objects[OBJECT_TYPE].insert(index, data);
    return data;
}

inline QVariant storedValue(int index, int param, qint64 frame = -1)
{
    NvKernelObjectData* data = NvTZKernelData::getInstance()->getObject(OBJECT_TYPE, index);
    return data ? data->getKeyframesAt(frame).at(param).getValue() : QVariant();
}

inline void clearStore()
{
    NvTZKernelData* kernelData = NvTZKernelData::getInstance();
    qDeleteAll(kernelData->objects[OBJECT_TYPE]);
    kernelData->objects[OBJECT_TYPE].clear();
}

} // namespace KernelTestObjects

#endif
