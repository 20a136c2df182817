#ifndef NVPARAMKEYFRAME_H
#define NVPARAMKEYFRAME_H

#include <QAtomicInt>
#include <QMutex>
#include <QVariant>
#include <QVector>

// The shared, immutable record behind keyframes. Owned jointly by the keyframes that point to it;
// the holder that drops the count to 0 deletes it.
struct NvParamKeyframeData
{
    NvParamKeyframeData(qint64 frame, const QVariant& value) : frame(frame), value(value), ref(1) {}

    qint64 frame;
    QVariant value;
    QAtomicInt ref;
};

// One value of one parameter at one frame. Frame -1 is a parameter's default keyframe, -2 a
// value computed between keyframes (or no frame at all on a null keyframe).
//
// Threads: a single keyframe is used by one thread at a time; keyframes that share a record may be
// copied and released on any thread, since records never change and counts are atomic. detach()
// serialises its deep copies on theDetachMutex and takes no other lock.
class NvParamKeyframe
{
public:
    NvParamKeyframe() : d(nullptr) {}
    NvParamKeyframe(qint64 frame, const QVariant& value) : d(new NvParamKeyframeData(frame, value)) {}
    NvParamKeyframe(const NvParamKeyframe& other) : d(other.share()) {}
    ~NvParamKeyframe() { release(d); }
    NvParamKeyframe& operator=(const NvParamKeyframe& other);

    bool isNull() const { return d == nullptr; }
    void setKeyframe(qint64 frame, const QVariant& value);
    const QVariant& getValue() const;
    qint64 getFrame() const;
    void setFrame(qint64 frame);
    // Gives this keyframe a record whose value shares no data with any other keyframe, so that
    // the value may be worked on in place.
    void detach();
    void goFatal(const QString& location) const;

    // What value access yields on a null keyframe: the invalid variant.
    static const QVariant nullValue;
    static QMutex theDetachMutex;

private:
    friend class NvKernelObjectData;

    NvParamKeyframeData* share() const;
    static void release(NvParamKeyframeData* record);

    NvParamKeyframeData* d;
};

// One keyframe slot per parameter of an object or filter type; slot i belongs to the parameter
// whose descriptor index is i. Assignment only works between vectors of the same shape.
class NvParamKeyframeVector : public QVector<NvParamKeyframe>
{
public:
    NvParamKeyframeVector() : objectType(-1) {}
    NvParamKeyframeVector(const NvParamKeyframeVector& other) = default;
    NvParamKeyframeVector& operator=(const NvParamKeyframeVector& other);

    // Turns every given value into a keyframe at this frame; null slots stay null.
    void setFrameNumber(qint64 frame);

    int objectType;
};

#endif
