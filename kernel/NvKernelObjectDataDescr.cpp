/*
 * Keeps the table that ties a parameter's name to its slot, value type and keyframe type, and uses
 * it to read and fill keyframe vectors. addParamDescr builds the table first; afterwards lookups
 * lower-case the name they are given, find the entry and go to the slot it holds. Writing works
 * only once exactly paramCount parameters are described. Lookups that find nothing return
 * references to the empty members, so callers need no null check.
 */
#include "NvKernelObjectDataDescr.h"

NvKernelObjectDataDescr::NvKernelObjectDataDescr(int objectType, int paramCount)
    : objectType(objectType), paramCount(paramCount)
{
}

bool NvKernelObjectDataDescr::addParamDescr(unsigned int index, const QString& name, QMetaType::Type type,
                                            ParamDescr::KeyframeType keyframeType)
{
    const QString key = name.toLower();
    if (params.contains(key))
        return false;
    // A slot belongs to one name only; two names on the same slot would overwrite each other's
    // values.
    for (const ParamDescr& param : params) {
        if (param.index == index)
            return false;
    }
    params.insert(key, ParamDescr{type, keyframeType, index});
    return true;
}

bool NvKernelObjectDataDescr::getParamDescr(const QString& name, ParamDescr& out) const
{
    const auto it = params.constFind(name.toLower());
    if (it == params.constEnd())
        return false;
    out = it.value();
    return true;
}

const QString& NvKernelObjectDataDescr::getParamName(int index) const
{
    // The map is ordered by name, so finding a slot's name means scanning the values. The returned
    // reference points into the map or to emptyName and lives no longer than the descriptor.
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        if (index >= 0 && it.value().index == unsigned(index))
            return it.key();
    }
    return emptyName;
}

QVector<ParamDescr::KeyframeType> NvKernelObjectDataDescr::getKeyframeTypes() const
{
    // Slots that no parameter describes stay KF_CONSTANT.
    QVector<ParamDescr::KeyframeType> types(qMax(paramCount, 0), ParamDescr::KF_CONSTANT);
    for (const ParamDescr& param : params) {
        if (param.index < unsigned(types.size()))
            types[param.index] = param.keyframeType;
    }
    return types;
}

NvParamKeyframeVector NvKernelObjectDataDescr::createKeyframeVector() const
{
    NvParamKeyframeVector vector;
    vector.objectType = objectType;
    vector.resize(qMax(paramCount, 0));
    return vector;
}

const QVariant& NvKernelObjectDataDescr::getValue(const NvParamKeyframeVector& vector, const QString& name) const
{
    // A vector made for another type or with another slot count is not read at all, since its
    // slots would mean something else.
    if (vector.objectType != objectType || vector.size() != paramCount)
        return nullValue;
    const auto it = params.constFind(name.toLower());
    if (it == params.constEnd() || it.value().index >= unsigned(vector.size()))
        return nullValue;
    const NvParamKeyframe& slot = vector[it.value().index];
    return slot.isNull() ? nullValue : slot.getValue();
}

bool NvKernelObjectDataDescr::setValue(NvParamKeyframeVector& vector, const QString& name, const QVariant& value) const
{
    return setKeyframe(vector, name, -1, value);
}

bool NvKernelObjectDataDescr::setKeyframe(NvParamKeyframeVector& vector, const QString& name, qint64 frame,
                                          const QVariant& value) const
{
    if (!isComplete())
        return false;
    const auto it = params.constFind(name.toLower());
    // The type must match exactly, without conversion: an int offered to a Double parameter is
    // refused.
    if (it == params.constEnd() || value.metaType().id() != it.value().type)
        return false;
    if (it.value().index >= unsigned(vector.size()))
        return false;
    vector[it.value().index].setKeyframe(frame, value);
    return true;
}

const QList<NvParamKeyframe>& NvKernelObjectDataDescr::getAnimation(const NvKernelObjectData* data,
                                                                    const QString& name) const
{
    const auto it = params.constFind(name.toLower());
    if (!data || it == params.constEnd())
        return emptyAnimation;
    return data->getAnimationKeyframes(int(it.value().index));
}
