#ifndef NVKERNELOBJECTDATA_H
#define NVKERNELOBJECTDATA_H

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVector>

#include "NvParamKeyframe.h"

// How one parameter of an object or filter type is described.
struct ParamDescr
{
    enum KeyframeType : int {
        KF_INTERPOLATED = 0, // linear between keyframes for numbers, points and polygons
        KF_STEP = 1,         // the earlier keyframe's value
        KF_CONSTANT = 2      // never animated: the default keyframe holds at every frame
    };

    QMetaType::Type type;
    KeyframeType keyframeType;
    unsigned int index;
};

struct NvKernelObjectDataPrivate
{
    struct SingleAnimation
    {
        ParamDescr::KeyframeType keyframeType = ParamDescr::KF_CONSTANT;
        QList<NvParamKeyframe> keyframes;
    };

    QVector<SingleAnimation> animations;
    QList<NvParamKeyframe> emptyList;
};

// The keyframed parameters of one canvas object or filter instance. Per parameter the list starts
// with the default keyframe (frame -1), followed by the animation keyframes in ascending frame
// order. The editing operations hand back exactly what undoes them.
//
// Threads: edited by undo commands on the GUI thread and read by the pipe's workers; both sides
// hold the kernel data's objectsMutex, since a keyframe list must not be read while it changes.
// Keyframes handed out share immutable records and stay valid after later edits.
class NvKernelObjectData
{
public:
    NvKernelObjectData(const NvParamKeyframeVector& defaults, const QVector<ParamDescr::KeyframeType>& types,
                       int reserved);
    NvKernelObjectData(const NvKernelObjectData&) = delete;
    NvKernelObjectData& operator=(const NvKernelObjectData&) = delete;
    virtual ~NvKernelObjectData();

    NvParamKeyframeVector getDefaultKeyframes() const;
    NvParamKeyframeVector getKeyframesAt(qint64 frame) const;
    NvParamKeyframe getKeyframe(unsigned int index, qint64 frame) const;
    QList<NvParamKeyframe>& getAnimationKeyframes(int index);
    const QList<NvParamKeyframe>& getAnimationKeyframes(int index) const;
    bool isAnimationEmpty(int index) const;
    QList<qint64> getKeyframedFrames() const;

    NvParamKeyframe setKeyframe(unsigned int index, NvParamKeyframe keyframe);
    bool update(NvParamKeyframeVector& vector);
    void setAnimation(unsigned int index, QList<NvParamKeyframe>& keyframes);
    bool updateAnimation(unsigned int index, QList<NvParamKeyframe>& keyframes);

    bool animated;
    bool animationVisible;
    int objectType;
    int paramCount;
    int reserved;

private:
    bool hasIndex(qint64 index) const { return index >= 0 && index < paramCount; }
    static QVariant interpolate(const NvParamKeyframe& before, const NvParamKeyframe& after, qint64 frame);
    NvParamKeyframe setAnimationKeyframe(QList<NvParamKeyframe>& list, const NvParamKeyframe& keyframe);
    NvParamKeyframe setDefaultKeyframe(QList<NvParamKeyframe>& list, const NvParamKeyframe& keyframe);

    NvKernelObjectDataPrivate* d;
};

// A named set of settings the user may keep. No kind of preset is implemented yet; the class
// fixes the record every kind shares.
class NvPresetData
{
public:
    enum PresetType : int { PRESET_CALIBRATION = 1, PRESET_IMAGE_PROCESSING = 2 };

    explicit NvPresetData(PresetType presetType);
    virtual ~NvPresetData() = 0;

    PresetType presetType;
    QString name;
};

#endif
