/*
 * Implements keyframes as handles on reference-counted records, which are shared on copy and
 * replaced rather than edited on change. Each handle owns one reference, taken through share() or
 * by creating the record, and given back through release(). Reading a null keyframe reports a
 * fatal error and then yields a substitute, so callers test isNull() first. The vector part guards
 * the shape of whole parameter sets on assignment.
 */
#include "NvParamKeyframe.h"

#include <QPolygon>

#include "NvAppError.h"

const QVariant NvParamKeyframe::nullValue;
QMutex NvParamKeyframe::theDetachMutex;

NvParamKeyframeData* NvParamKeyframe::share() const
{
    if (!d)
        return nullptr;
    // A count that was already 0 belongs to a record another holder is deleting.
    return d->ref.fetchAndAddOrdered(1) > 0 ? d : nullptr;
}

void NvParamKeyframe::release(NvParamKeyframeData* record)
{
    if (record && !record->ref.deref())
        delete record;
}

NvParamKeyframe& NvParamKeyframe::operator=(const NvParamKeyframe& other)
{
    if (this == &other)
        return *this;
    NvParamKeyframeData* shared = other.share();
    release(d);
    d = shared;
    return *this;
}

void NvParamKeyframe::setKeyframe(qint64 frame, const QVariant& value)
{
    // The new record is built before the old one is released because value may refer into the old
    // one, as when a caller passes this keyframe's own getValue().
    NvParamKeyframeData* old = d;
    d = new NvParamKeyframeData(frame, value);
    release(old);
}

const QVariant& NvParamKeyframe::getValue() const
{
    if (!d) {
        goFatal(QStringLiteral("getValue()"));
        return nullValue;
    }
    return d->value;
}

qint64 NvParamKeyframe::getFrame() const
{
    if (!d) {
        goFatal(QStringLiteral("getFrame()"));
        return -2;
    }
    return d->frame;
}

void NvParamKeyframe::setFrame(qint64 frame)
{
    NvParamKeyframeData* old = d;
    QVariant value;
    if (old) {
        value = old->value;
        // Byte arrays are the one value a caller may change in place after a re-frame.
        if (value.metaType().id() == QMetaType::QByteArray) {
            QByteArray bytes = value.toByteArray();
            bytes.detach();
            value = bytes;
        }
    }
    d = new NvParamKeyframeData(frame, value);
    release(old);
}

void NvParamKeyframe::detach()
{
    if (!d)
        return;
    NvParamKeyframeData* old = d;
    // The temporary reference keeps the record alive while it is read.
    if (old->ref.fetchAndAddOrdered(1) == 1) {
        // A previous count of 1 means this keyframe is the sole holder, so no copy is made and the
        // temporary reference is taken back.
        old->ref.deref();
        return;
    }
    NvParamKeyframeData* copy;
    {
        QMutexLocker lock(&theDetachMutex);
        QVariant value;
        switch (old->value.metaType().id()) {
        case QMetaType::QByteArray: {
            QByteArray bytes = old->value.toByteArray();
            bytes.detach();
            value = bytes;
            break;
        }
        case QMetaType::QPolygon: {
            QPolygon polygon = old->value.value<QPolygon>();
            polygon.detach();
            value = QVariant::fromValue(polygon);
            break;
        }
        default:
            value = old->value;
            break;
        }
        copy = new NvParamKeyframeData(old->frame, value);
    }
    // One release drops the temporary reference, the other this keyframe's own. A record shared by
    // two keyframes goes from 2 to 3 and then back to 1, held by the other keyframe.
    release(old);
    release(old);
    d = copy;
}

void NvParamKeyframe::goFatal(const QString& location) const
{
    NvAppError error;
    error.setError(NvAppError::CAT_FATAL, 0, 0, nullptr, location, QStringLiteral("NvTZKernelCommon::NvParamKeyframe"),
                   QStringLiteral("Null keyframe access"));
}

NvParamKeyframeVector& NvParamKeyframeVector::operator=(const NvParamKeyframeVector& other)
{
    if (this == &other)
        return *this;
    // A fresh vector takes on the type and size of the other. After that a mismatch leaves the
    // target unchanged without a report: 3 slots do not accept 4.
    if (objectType < 0 && isEmpty())
        objectType = other.objectType;
    else if (objectType != other.objectType || size() != other.size())
        return *this;
    QVector<NvParamKeyframe>::operator=(other);
    return *this;
}

void NvParamKeyframeVector::setFrameNumber(qint64 frame)
{
    for (NvParamKeyframe& keyframe : *this) {
        // setFrame() would turn a null slot into a real keyframe with an invalid value, so null
        // slots are skipped.
        if (!keyframe.isNull())
            keyframe.setFrame(frame);
    }
}
