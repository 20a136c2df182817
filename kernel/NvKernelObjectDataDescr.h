#ifndef NVKERNELOBJECTDATADESCR_H
#define NVKERNELOBJECTDATADESCR_H

#include <QMap>

#include "NvKernelObjectData.h"

class QDomDocument;
class QDomElement;
class QProgressDialog;

// The parameter descriptor of one object or filter type: per parameter a lower-case name, a value
// type, a keyframe type and a fixed slot index. Built once by the tool that registers the type and
// read-only afterwards, so any thread may read it.
class NvKernelObjectDataDescr
{
public:
    NvKernelObjectDataDescr(int objectType, int paramCount);

    bool addParamDescr(unsigned int index, const QString& name, QMetaType::Type type,
                       ParamDescr::KeyframeType keyframeType);
    bool getParamDescr(const QString& name, ParamDescr& out) const;
    const QString& getParamName(int index) const;
    QVector<ParamDescr::KeyframeType> getKeyframeTypes() const;
    NvParamKeyframeVector createKeyframeVector() const;

    const QVariant& getValue(const NvParamKeyframeVector& vector, const QString& name) const;
    bool setValue(NvParamKeyframeVector& vector, const QString& name, const QVariant& value) const;
    bool setKeyframe(NvParamKeyframeVector& vector, const QString& name, qint64 frame, const QVariant& value) const;
    const QList<NvParamKeyframe>& getAnimation(const NvKernelObjectData* data, const QString& name) const;

    // XML form of one object's data, inside an element that the caller names and places.
    // GUI thread: with a progress dialog, pending events are processed once per keyframe, so the
    // caller keeps the data alive and unchanged until the call returns.
    void createXMLFromObjectData(int index, NvKernelObjectData* data, QDomDocument& doc, QDomElement& element,
                                 QProgressDialog* progress) const;
    // A new object data owned by the caller, or null when the element's index is negative.
    NvKernelObjectData* createObjectDataFromXML(const QDomElement& element, int& index,
                                                QProgressDialog* progress) const;

    int objectType;
    int paramCount;
    const QVariant nullValue;
    const QString emptyName;
    const QList<NvParamKeyframe> emptyAnimation;
    QMap<QString, ParamDescr> params;

private:
    bool isComplete() const { return params.size() == paramCount; }
};

#endif
