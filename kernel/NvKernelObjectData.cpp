/*
 * Keeps one keyframe list per parameter and works out parameter values for a given frame. Entry 0
 * of a list is the default keyframe at frame -1, and the animation keyframes follow in ascending
 * frame order; the searches here depend on that order. Reading goes through getKeyframe, which
 * interpolates between two neighbours. Writing goes through setKeyframe, update, setAnimation and
 * updateAnimation, which give back what they replaced so that the same data can undo the change.
 * NvPresetData is separate and only names a preset by its type.
 */
#include "NvKernelObjectData.h"

#include <QCoreApplication>
#include <QPoint>
#include <QPolygon>

#include <algorithm>
#include <cmath>

NvKernelObjectData::NvKernelObjectData(const NvParamKeyframeVector& defaults,
                                       const QVector<ParamDescr::KeyframeType>& types, int reserved)
    : animated(false), animationVisible(true), objectType(defaults.objectType), paramCount(int(defaults.size())),
      reserved(reserved), d(new NvKernelObjectDataPrivate)
{
    d->animations.resize(paramCount);
    // Without a type for each default the lists stay empty, and reads then return
    // default-constructed keyframes.
    if (types.size() != defaults.size())
        return;
    for (int i = 0; i < paramCount; ++i) {
        NvParamKeyframe keyframe = defaults[i];
        keyframe.setFrame(-1);
        d->animations[i].keyframeType = types[i];
        d->animations[i].keyframes.append(keyframe);
    }
}

NvKernelObjectData::~NvKernelObjectData()
{
    delete d;
}

NvParamKeyframeVector NvKernelObjectData::getDefaultKeyframes() const
{
    NvParamKeyframeVector vector;
    vector.objectType = objectType;
    vector.reserve(paramCount);
    for (const NvKernelObjectDataPrivate::SingleAnimation& animation : d->animations)
        vector.append(animation.keyframes.isEmpty() ? NvParamKeyframe() : animation.keyframes.first());
    return vector;
}

NvParamKeyframeVector NvKernelObjectData::getKeyframesAt(qint64 frame) const
{
    // Frame -1 asks for the defaults even when the object is animated.
    if (!animated || frame == -1)
        return getDefaultKeyframes();
    NvParamKeyframeVector vector;
    vector.objectType = objectType;
    vector.reserve(paramCount);
    for (int i = 0; i < paramCount; ++i)
        vector.append(getKeyframe(unsigned(i), frame));
    return vector;
}

NvParamKeyframe NvKernelObjectData::getKeyframe(unsigned int index, qint64 frame) const
{
    if (!hasIndex(index))
        return NvParamKeyframe();
    const NvKernelObjectDataPrivate::SingleAnimation& animation = d->animations[int(index)];
    const QList<NvParamKeyframe>& list = animation.keyframes;
    if (list.isEmpty())
        return NvParamKeyframe();
    if (animation.keyframeType == ParamDescr::KF_CONSTANT)
        return list.first();

    // With keyframes at -1, 10 and 20: frame 5 stops at 10 and returns it unchanged, frame 15 lies
    // between 10 and 20, and frame 25 runs off the end and returns the one at 20. With the default
    // alone, frame 5 runs off the end and returns the default.
    qsizetype next = 0;
    while (next < list.size() && list[next].getFrame() < frame)
        ++next;
    if (next == list.size())
        return list.last();
    const NvParamKeyframe& after = list[next];
    // The default keyframe never takes part in interpolation.
    if (after.getFrame() == frame || next <= 1)
        return after;
    const NvParamKeyframe& before = list[next - 1];

    switch (animation.keyframeType) {
    case ParamDescr::KF_INTERPOLATED:
        // Values worked out between keyframes carry frame -2, not the frame asked for.
        return NvParamKeyframe(-2, interpolate(before, after, frame));
    case ParamDescr::KF_STEP:
        return NvParamKeyframe(-2, before.getValue());
    default:
        return NvParamKeyframe(-2, QVariant());
    }
}

namespace {

// Halves go upward (-2.5 gives -2), as keyframed positions have always moved; Qt 6's qRound
// rounds them away from zero instead.
int roundHalfUp(double value)
{
    return int(std::floor(value + 0.5));
}

QPoint pointBetween(const QPoint& from, const QPoint& to, double t)
{
    // The rounding applies to the offset, not to the final coordinate. Halfway from 0 to 5 the
    // offset 2.5 becomes 3; halfway from 5 to 0 the offset -2.5 becomes -2, which also gives 3.
    return QPoint(from.x() + roundHalfUp((to.x() - from.x()) * t), from.y() + roundHalfUp((to.y() - from.y()) * t));
}

} // namespace

QVariant NvKernelObjectData::interpolate(const NvParamKeyframe& before, const NvParamKeyframe& after, qint64 frame)
{
    // getKeyframe calls this only for a frame strictly between the two keyframes, so dk is never
    // zero. For frame 15 between 10 and 20, df is 5 and dk is 10.
    const double df = double(frame - before.getFrame());
    const double dk = double(after.getFrame() - before.getFrame());
    const QVariant& p = before.getValue();
    const QVariant& n = after.getValue();
    // The later value's type picks the case, and the earlier value is converted to it.
    switch (n.metaType().id()) {
    case QMetaType::Double:
        return p.toDouble() + df * ((n.toDouble() - p.toDouble()) / dk);
    case QMetaType::Int:
        // Cuts towards zero, unlike the points below: halfway from 0 to 5 gives 2.
        return int(std::trunc(p.toInt() + df * ((n.toDouble() - p.toDouble()) / dk)));
    case QMetaType::UInt: {
        // The difference is taken in double, so falling from 10 to 4 gives 7 halfway, where an
        // unsigned subtraction would wrap. The clamp keeps the conversion back within range.
        const double v = p.toUInt() + df * ((n.toDouble() - p.toDouble()) / dk);
        return unsigned(std::trunc(std::clamp(v, 0.0, 4294967295.0)));
    }
    case QMetaType::QPoint: {
        const QPoint a = p.toPoint();
        const QPoint b = n.toPoint();
        return QPoint(a.x() + roundHalfUp((b.x() - a.x()) * df / dk), a.y() + roundHalfUp((b.y() - a.y()) * df / dk));
    }
    case QMetaType::QPolygon: {
        NvParamKeyframe first = before;
        NvParamKeyframe second = after;
        first.detach();
        second.detach();
        QPolygon a = first.getValue().value<QPolygon>();
        const QPolygon b = second.getValue().value<QPolygon>();
        // Points are paired by index, so with different counts the earlier polygon holds until the
        // next keyframe.
        if (a.size() != b.size())
            return first.getValue();
        const double t = df / dk;
        for (qsizetype i = 0; i < a.size(); ++i)
            a[i] = pointBetween(a[i], b[i], t);
        return QVariant::fromValue(a);
    }
    default:
        // Types with no interpolation hold the earlier value, as a step does.
        return p;
    }
}

QList<NvParamKeyframe>& NvKernelObjectData::getAnimationKeyframes(int index)
{
    // This is the stored list itself: a caller that changes it must keep the default first and the
    // frames ascending. The list returned for a bad index is shared by later bad calls, so it must
    // stay empty.
    return hasIndex(index) ? d->animations[index].keyframes : d->emptyList;
}

const QList<NvParamKeyframe>& NvKernelObjectData::getAnimationKeyframes(int index) const
{
    return hasIndex(index) ? d->animations[index].keyframes : d->emptyList;
}

bool NvKernelObjectData::isAnimationEmpty(int index) const
{
    if (!hasIndex(index))
        return true;
    if (d->animations[index].keyframeType == ParamDescr::KF_CONSTANT)
        return false;
    // The default keyframe alone is no animation.
    return d->animations[index].keyframes.size() <= 1;
}

QList<qint64> NvKernelObjectData::getKeyframedFrames() const
{
    // A merge over the parameters' ascending lists; the default keyframes are skipped.
    QVector<qsizetype> cursors(paramCount, 1);
    QList<qint64> frames;
    qint64 last = -1;
    for (;;) {
        int lowest = -1;
        qint64 lowestFrame = 0;
        for (int i = 0; i < paramCount; ++i) {
            const QList<NvParamKeyframe>& list = d->animations[i].keyframes;
            if (cursors[i] >= list.size())
                continue;
            const qint64 frame = list[cursors[i]].getFrame();
            if (lowest < 0 || frame < lowestFrame) {
                lowest = i;
                lowestFrame = frame;
            }
        }
        if (lowest < 0)
            return frames;
        ++cursors[lowest];
        if (lowestFrame > last) {
            frames.append(lowestFrame);
            last = lowestFrame;
        }
    }
}

// The returned keyframe, set again while the object's animated state is the same, undoes the
// change; a null one means that nothing changed.
NvParamKeyframe NvKernelObjectData::setKeyframe(unsigned int index, NvParamKeyframe keyframe)
{
    if (keyframe.isNull() || !hasIndex(index))
        return NvParamKeyframe();
    NvKernelObjectDataPrivate::SingleAnimation& animation = d->animations[int(index)];
    if (animated && animation.keyframeType != ParamDescr::KF_CONSTANT)
        return setAnimationKeyframe(animation.keyframes, keyframe);
    return setDefaultKeyframe(animation.keyframes, keyframe);
}

// A keyframe with an invalid value asks for removal. An insertion therefore returns the new frame
// with an invalid value, and a replacement or removal returns the old keyframe.
NvParamKeyframe NvKernelObjectData::setAnimationKeyframe(QList<NvParamKeyframe>& list, const NvParamKeyframe& keyframe)
{
    const qint64 frame = keyframe.getFrame();
    const QVariant& value = keyframe.getValue();
    qsizetype next = 0;
    while (next < list.size() && list[next].getFrame() < frame)
        ++next;

    if (next == list.size()) {
        if (!value.isValid())
            return NvParamKeyframe();
        // The last keyframe's value already holds from there on, so with 5 at frame 10 a 5 at
        // frame 20 adds nothing. After the default alone it is still stored, as the first
        // animation keyframe.
        if (list.size() > 1 && list.last().getValue() == value)
            return NvParamKeyframe();
        list.append(keyframe);
        return NvParamKeyframe(frame, QVariant());
    }
    if (list[next].getFrame() > frame) {
        if (!value.isValid())
            return NvParamKeyframe();
        list.insert(next, keyframe);
        return NvParamKeyframe(frame, QVariant());
    }

    const NvParamKeyframe existing = list[next];
    const QVariant& existingValue = existing.getValue();
    // Two invalid values, or two equal valid ones, leave nothing to do.
    if (value.isValid() == existingValue.isValid() && (!value.isValid() || value == existingValue))
        return NvParamKeyframe();
    if (value.isValid()) {
        list[next] = keyframe;
        return existing;
    }
    // The default keyframe is never removed.
    if (next == 0)
        return NvParamKeyframe();
    list.removeAt(next);
    return existing;
}

NvParamKeyframe NvKernelObjectData::setDefaultKeyframe(QList<NvParamKeyframe>& list, const NvParamKeyframe& keyframe)
{
    const QVariant& value = keyframe.getValue();
    if (!value.isValid() || list.isEmpty() || value == list.first().getValue())
        return NvParamKeyframe();
    NvParamKeyframe replacement = keyframe;
    // Whatever frame the caller was on, entry 0 must stay at -1 to remain the default.
    replacement.setFrame(-1);
    const NvParamKeyframe old = list.first();
    list.first() = replacement;
    return old;
}

bool NvKernelObjectData::update(NvParamKeyframeVector& vector)
{
    // Checked before the first write, so a vector that does not fit changes nothing.
    if (vector.objectType != objectType || vector.size() < paramCount)
        return false;
    for (int i = 0; i < paramCount; ++i) {
        if (!vector[i].isNull())
            vector[i] = setKeyframe(unsigned(i), vector[i]);
    }
    return true;
}

void NvKernelObjectData::setAnimation(unsigned int index, QList<NvParamKeyframe>& keyframes)
{
    if (!hasIndex(index))
        return;
    QList<NvParamKeyframe>& list = d->animations[int(index)].keyframes;
    const qsizetype start = list.isEmpty() ? 0 : 1;
    // Copied before the resize drops them. The default stays in place, and the caller's list and
    // the stored animation trade places, so a second call swaps them back.
    QList<NvParamKeyframe> old = list.mid(start);
    list.resize(start);
    list.append(keyframes);
    keyframes = old;
}

// Merges keyframes in ascending frame order; the cursor never moves back. Merging 10:7 and 20:2
// into 10:1 and 30:3 gives 10:7, 20:2, 30:3 and leaves 10:1 and 20:2 with the caller. A second
// call with that list swaps the first value back and takes the 20 out.
bool NvKernelObjectData::updateAnimation(unsigned int index, QList<NvParamKeyframe>& keyframes)
{
    if (!hasIndex(index))
        return false;
    QList<NvParamKeyframe>& list = d->animations[int(index)].keyframes;
    qsizetype cursor = list.isEmpty() ? 0 : 1;
    for (NvParamKeyframe& keyframe : keyframes) {
        const qint64 frame = keyframe.getFrame();
        while (cursor < list.size() && list[cursor].getFrame() < frame)
            ++cursor;
        if (cursor == list.size()) {
            list.append(keyframe);
            cursor = list.size();
            continue;
        }
        NvParamKeyframe& current = list[cursor];
        if (current.d == keyframe.d) {
            // The very keyframe an earlier call inserted: taking it out undoes that call.
            list.removeAt(cursor);
        } else if (current.getFrame() == frame && current.getValue() != keyframe.getValue()) {
            // Saved first, because the next statement overwrites it and the caller's keyframe must
            // receive the old value.
            const QVariant currentValue = current.getValue();
            current.setKeyframe(frame, keyframe.getValue());
            keyframe.setKeyframe(frame, currentValue);
            ++cursor;
        } else {
            list.insert(cursor, keyframe);
        }
    }
    return true;
}

// The name is translated once, at construction, so a later change of language does not reach it.
NvPresetData::NvPresetData(PresetType presetType) : presetType(presetType)
{
    switch (presetType) {
    case PRESET_CALIBRATION:
        name = QCoreApplication::translate("NvPresetData", "Calibration");
        break;
    case PRESET_IMAGE_PROCESSING:
        name = QCoreApplication::translate("NvPresetData", "Image processing");
        break;
    default:
        name = QString("");
        break;
    }
}

NvPresetData::~NvPresetData() {}
