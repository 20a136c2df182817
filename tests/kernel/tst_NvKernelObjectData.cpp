/*
 * Checks how animated parameters are stored, read and edited. A descriptor turns names into typed
 * slots and builds keyframe vectors; a vector seeds a data object, which holds a keyframe list per
 * parameter with the default first, at frame -1. Reads pick, hold or interpolate a value for a
 * frame. The edit calls hand back what reverses them, as a returned keyframe or through the
 * caller's own list, so several tests apply the same edit repeatedly and expect the state to
 * toggle. The animated flag decides whether keyframes or defaults take effect.
 */
#include <QColor>
#include <QPolygon>
#include <QTest>

#include <memory>

#include "NvKernelObjectDataDescr.h"

// QTest passes table columns through the meta-type system, so the enum must be registered before
// addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(ParamDescr::KeyframeType)

namespace {

// Object data with one parameter of the given type whose animation keyframes are the pairs given,
// animated.
std::unique_ptr<NvKernelObjectData> animatedData(ParamDescr::KeyframeType keyframeType, const QVariant& defaultValue,
                                                 const QList<QPair<qint64, QVariant>>& keyframes)
{
    NvParamKeyframeVector defaults;
    defaults.objectType = 2001;
    // The default sits at frame -1, ahead of real frames, and becomes entry 0 of the parameter's
    // list.
    defaults << NvParamKeyframe(-1, defaultValue);
    auto data = std::make_unique<NvKernelObjectData>(defaults, QVector<ParamDescr::KeyframeType>{keyframeType}, 0);
    data->animated = true;
    // These are appended straight to the list and bypass setKeyframe, so callers must give them in
    // ascending frame order.
    for (const auto& keyframe : keyframes)
        data->getAnimationKeyframes(0).append(NvParamKeyframe(keyframe.first, keyframe.second));
    return data;
}

// Keeps the list's order and any duplicates, so a comparison also shows a misplaced keyframe. The
// default shows up as a leading -1.
QList<qint64> framesOf(const QList<NvParamKeyframe>& list)
{
    QList<qint64> frames;
    for (const NvParamKeyframe& keyframe : list)
        frames << keyframe.getFrame();
    return frames;
}

// The distance tool's parameters.
std::unique_ptr<NvKernelObjectDataDescr> distanceDescr()
{
    // Slots 0 to 4 must all be described, because setValue refuses to work with a descriptor that
    // still has gaps.
    auto descr = std::make_unique<NvKernelObjectDataDescr>(1102, 5);
    descr->addParamDescr(0, QStringLiteral("vis"), QMetaType::Bool, ParamDescr::KF_CONSTANT);
    descr->addParamDescr(1, QStringLiteral("col"), QMetaType::QColor, ParamDescr::KF_CONSTANT);
    descr->addParamDescr(2, QStringLiteral("dispv"), QMetaType::QString, ParamDescr::KF_CONSTANT);
    descr->addParamDescr(3, QStringLiteral("pos"), QMetaType::QPoint, ParamDescr::KF_INTERPOLATED);
    descr->addParamDescr(4, QStringLiteral("ep"), QMetaType::QPoint, ParamDescr::KF_INTERPOLATED);
    return descr;
}

} // namespace

// Each slot builds its own objects, so tests do not depend on each other. A slot ending in _data
// fills the table for the slot of the same name, which then runs once per row.
class TestNvKernelObjectData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A name and a slot can each be used once. "Pos" is refused for the free slot 0 because "pos"
    // exists, and "other" is refused because slot 1 is taken. Neither refusal uses up slot 0, so
    // "Enabled" still fits there.
    void descriptorNamesIgnoreCase()
    {
        NvKernelObjectDataDescr descr(1300, 2);
        QVERIFY(descr.addParamDescr(1, QStringLiteral("pos"), QMetaType::QPoint, ParamDescr::KF_INTERPOLATED));
        QVERIFY(!descr.addParamDescr(0, QStringLiteral("Pos"), QMetaType::Int, ParamDescr::KF_STEP));
        QVERIFY(!descr.addParamDescr(1, QStringLiteral("other"), QMetaType::Int, ParamDescr::KF_STEP));
        QVERIFY(descr.addParamDescr(0, QStringLiteral("Enabled"), QMetaType::Int, ParamDescr::KF_CONSTANT));

        // The index starts at 99 so that a successful lookup visibly overwrites it. The failed
        // lookup further down must leave the result as it was, still 1.
        ParamDescr param{QMetaType::UnknownType, ParamDescr::KF_CONSTANT, 99};
        QVERIFY(descr.getParamDescr(QStringLiteral("POS"), param));
        QCOMPARE(param.type, QMetaType::QPoint);
        QCOMPARE(param.index, 1u);
        QVERIFY(!descr.getParamDescr(QStringLiteral("none"), param));
        QCOMPARE(param.index, 1u);
        // Names are stored in lower case, so "Enabled" comes back as "enabled".
        QCOMPARE(descr.getParamName(0), QStringLiteral("enabled"));
        QVERIFY(descr.getParamName(5).isEmpty());
        QCOMPARE(descr.getKeyframeTypes(),
                 (QVector<ParamDescr::KeyframeType>{ParamDescr::KF_CONSTANT, ParamDescr::KF_INTERPOLATED}));
    }

    // Writes and reads through the descriptor succeed when the name is known, the value has the
    // declared type and the vector fits the descriptor. Otherwise writes return false and reads
    // return an invalid QVariant.
    void descriptorValuesCheckTypeAndShape()
    {
        auto descr = distanceDescr();
        NvParamKeyframeVector vector = descr->createKeyframeVector();
        QCOMPARE(vector.objectType, 1102);
        QCOMPARE(vector.size(), 5);

        // An int is not converted to a colour. The refused write leaves the slot null, which later
        // means "no change" to update().
        QVERIFY(!descr->setValue(vector, QStringLiteral("col"), QVariant(5)));
        QVERIFY(vector[1].isNull());
        QVERIFY(!descr->setValue(vector, QStringLiteral("nope"), QVariant(true)));
        QVERIFY(descr->setValue(vector, QStringLiteral("VIS"), QVariant(true)));
        // setValue stamps frame -1, the default's frame, whereas setKeyframe below keeps the frame
        // it is given.
        QCOMPARE(vector[0].getFrame(), qint64(-1));
        QVERIFY(descr->setKeyframe(vector, QStringLiteral("pos"), 12, QPoint(3, 2)));
        QCOMPARE(vector[3].getFrame(), qint64(12));
        QCOMPARE(descr->getValue(vector, QStringLiteral("pos")), QVariant(QPoint(3, 2)));
        QVERIFY(!descr->getValue(vector, QStringLiteral("ep")).isValid());

        // A vector must match in both object type and length. Each copy breaks one of the two, and
        // "pos" can then no longer be read although its slot still holds a value.
        NvParamKeyframeVector otherType = vector;
        otherType.objectType = 1201;
        QVERIFY(!descr->getValue(otherType, QStringLiteral("pos")).isValid());
        NvParamKeyframeVector shorter = vector;
        shorter.removeLast();
        QVERIFY(!descr->getValue(shorter, QStringLiteral("pos")).isValid());

        // Slot 1 is never described here, so even a correct write to the described slot 0 is
        // refused.
        NvKernelObjectDataDescr incomplete(1103, 2);
        incomplete.addParamDescr(0, QStringLiteral("vis"), QMetaType::Bool, ParamDescr::KF_CONSTANT);
        NvParamKeyframeVector partial = incomplete.createKeyframeVector();
        QVERIFY(!incomplete.setValue(partial, QStringLiteral("vis"), QVariant(true)));
    }

    // The constructor makes one list per parameter and puts the vector's entry in it as the
    // default. Animation starts switched off.
    void constructionTakesDefaults()
    {
        auto descr = distanceDescr();
        NvParamKeyframeVector vector = descr->createKeyframeVector();
        // Frame 7 is given on purpose: the constructor must move the entry to frame -1, as the
        // check on list 3 shows.
        descr->setKeyframe(vector, QStringLiteral("pos"), 7, QPoint(1, 1));
        NvKernelObjectData data(vector, descr->getKeyframeTypes(), 0);
        QVERIFY(!data.animated);
        QVERIFY(data.animationVisible);
        QCOMPARE(data.objectType, 1102);
        QCOMPARE(data.paramCount, 5);
        QCOMPARE(framesOf(data.getAnimationKeyframes(3)), QList<qint64>{-1});
        // A slot left unset in the vector still gets a default entry. That keyframe is not null,
        // but its value is invalid; the two states mean different things.
        QVERIFY(!data.getAnimationKeyframes(0)[0].isNull());
        QVERIFY(!data.getAnimationKeyframes(0)[0].getValue().isValid());
        // Valid indexes are 0 to 4, so 5 yields an empty list instead of reaching past the end.
        QVERIFY(data.getAnimationKeyframes(5).isEmpty());
        QCOMPARE(descr->getAnimation(&data, QStringLiteral("POS")).size(), 1);
        QVERIFY(descr->getAnimation(nullptr, QStringLiteral("pos")).isEmpty());
        QVERIFY(descr->getAnimation(&data, QStringLiteral("xx")).isEmpty());
        QVERIFY(!data.isAnimationEmpty(0)); // constant parameters never count as empty
        // A list that holds just its default counts as empty, and so does an index out of range.
        QVERIFY(data.isAnimationEmpty(3));
        QVERIFY(data.isAnimationEmpty(5));
    }

    // The expected frame tells where a value came from: a keyframe's own frame when that keyframe
    // is used as it stands, -2 when the value is worked out between two keyframes, and -1 for the
    // default.
    void valueAtFrame_data()
    {
        QTest::addColumn<ParamDescr::KeyframeType>("keyframeType");
        QTest::addColumn<QVariant>("before");
        QTest::addColumn<QVariant>("after");
        QTest::addColumn<qint64>("firstFrame");
        QTest::addColumn<qint64>("lastFrame");
        QTest::addColumn<qint64>("frame");
        QTest::addColumn<qint64>("expectedFrame");
        QTest::addColumn<QVariant>("expected");

        const auto lin = ParamDescr::KF_INTERPOLATED;
        QTest::newRow("double between") << lin << QVariant(0.0) << QVariant(10.0) << 10LL << 20LL << 15LL << -2LL
                                        << QVariant(5.0);
        QTest::newRow("double at keyframe")
            << lin << QVariant(0.0) << QVariant(10.0) << 10LL << 20LL << 10LL << 10LL << QVariant(0.0);
        // Outside the keyframed range nothing is extrapolated: frame 5 takes the first keyframe,
        // and frame 30 in the next row takes the last.
        QTest::newRow("double before first")
            << lin << QVariant(0.0) << QVariant(10.0) << 10LL << 20LL << 5LL << 10LL << QVariant(0.0);
        QTest::newRow("double after last")
            << lin << QVariant(0.0) << QVariant(10.0) << 10LL << 20LL << 30LL << 20LL << QVariant(10.0);
        // Halfway from 0 to 9 is 4.5, which becomes 4. The next row gives -4.5 and expects -4, so
        // the fraction is dropped, not floored.
        QTest::newRow("int truncates") << lin << QVariant(0) << QVariant(9) << 0LL << 10LL << 5LL << -2LL
                                       << QVariant(4);
        QTest::newRow("int truncates toward zero")
            << lin << QVariant(0) << QVariant(-9) << 0LL << 10LL << 5LL << -2LL << QVariant(-4);
        // A falling unsigned pair: 10 - 10 * 1/4 = 7.5, truncated to 7. Subtracting the operands
        // as unsigned numbers would wrap around.
        QTest::newRow("uint") << lin << QVariant(10u) << QVariant(0u) << 0LL << 4LL << 1LL << -2LL << QVariant(7u);
        // Points round where plain ints truncate. A quarter of the way gives 2.5 and -2.5, and
        // halves go up, to 3 and -2.
        QTest::newRow("point rounds halves up") << lin << QVariant(QPoint(0, 0)) << QVariant(QPoint(10, -10)) << 0LL
                                                << 4LL << 1LL << -2LL << QVariant(QPoint(3, -2));
        // Polygons of equal length are interpolated point by point: (0,0) to (10,0) gives (5,0),
        // and (10,10) to (20,30) gives (15,20).
        QTest::newRow("polygon same size")
            << lin << QVariant::fromValue(QPolygon({QPoint(0, 0), QPoint(10, 10)}))
            << QVariant::fromValue(QPolygon({QPoint(10, 0), QPoint(20, 30)})) << 0LL << 10LL << 5LL << -2LL
            << QVariant::fromValue(QPolygon({QPoint(5, 0), QPoint(15, 20)}));
        // With 3 points against 4 there is no pairing, so the earlier polygon is held unchanged.
        QTest::newRow("polygon other size")
            << lin << QVariant::fromValue(QPolygon({QPoint(0, 0), QPoint(1, 1), QPoint(2, 2)}))
            << QVariant::fromValue(QPolygon({QPoint(9, 9), QPoint(1, 1), QPoint(2, 2), QPoint(3, 3)})) << 0LL << 10LL
            << 5LL << -2LL << QVariant::fromValue(QPolygon({QPoint(0, 0), QPoint(1, 1), QPoint(2, 2)}));
        // Colours are not blended even for an interpolated parameter. Frame 9 is nearer to blue at
        // 10, yet red holds until the next keyframe is reached.
        QTest::newRow("colour holds earlier") << lin << QVariant(QColor(Qt::red)) << QVariant(QColor(Qt::blue)) << 0LL
                                              << 10LL << 9LL << -2LL << QVariant(QColor(Qt::red));
        QTest::newRow("step") << ParamDescr::KF_STEP << QVariant(1.0) << QVariant(3.0) << 0LL << 10LL << 9LL << -2LL
                              << QVariant(1.0);
        // Constant parameters ignore the keyframes in their list, so the result is the default
        // -7.0 at frame -1.
        QTest::newRow("constant is the default") << ParamDescr::KF_CONSTANT << QVariant(1.0) << QVariant(3.0) << 0LL
                                                 << 10LL << 5LL << -1LL << QVariant(-7.0);
        // Far frames compare as 64-bit numbers.
        QTest::newRow("frames past 32 bits") << lin << QVariant(0.0) << QVariant(4.0) << 0x100000000LL << 0x100000004LL
                                             << 0x100000001LL << -2LL << QVariant(1.0);
    }

    void valueAtFrame()
    {
        QFETCH(ParamDescr::KeyframeType, keyframeType);
        QFETCH(QVariant, before);
        QFETCH(QVariant, after);
        QFETCH(qint64, firstFrame);
        QFETCH(qint64, lastFrame);
        QFETCH(qint64, frame);
        QFETCH(qint64, expectedFrame);
        QFETCH(QVariant, expected);

        // The default equals the expected value here, so it is the frame check, not the value
        // check, that tells a computed result (-2) from a fallback to the default (-1).
        QVariant defaultValue = expected;
        if (keyframeType == ParamDescr::KF_CONSTANT)
            defaultValue = QVariant(-7.0);
        auto data = animatedData(keyframeType, defaultValue, {{firstFrame, before}, {lastFrame, after}});
        const NvParamKeyframe keyframe = data->getKeyframe(0, frame);
        QCOMPARE(keyframe.getFrame(), expectedFrame);
        QCOMPARE(keyframe.getValue(), expected);
        QCOMPARE(data->getKeyframesAt(frame)[0].getValue(), expected);

        // With animation off, each row must yield the default at frame -1, whatever keyframes the
        // list holds.
        data->animated = false;
        QCOMPARE(data->getKeyframesAt(frame)[0].getFrame(), qint64(-1));
        QCOMPARE(data->getKeyframesAt(frame)[0].getValue(), defaultValue);
    }

    // Interpolating must build its result in a separate polygon. Writing into the stored one would
    // shift the keyframe a little on each read.
    void polygonInterpolationLeavesKeyframesAlone()
    {
        const QPolygon first({QPoint(0, 0), QPoint(10, 10)});
        auto data = animatedData(
            ParamDescr::KF_INTERPOLATED, QVariant::fromValue(QPolygon()),
            {{0, QVariant::fromValue(first)}, {10, QVariant::fromValue(QPolygon({QPoint(10, 0), QPoint(20, 30)}))}});
        data->getKeyframe(0, 5);
        // Entry 0 is the default, so the keyframe at frame 0 is entry 1.
        QCOMPARE(data->getAnimationKeyframes(0)[1].getValue().value<QPolygon>(), first);
    }

    // Each row edits a list with 0.0 at -1, 3.0 at 3 and 8.0 at 8. An invalid value asks for
    // removal. undoValue is what the returned keyframe must carry: invalid if the edit added a
    // keyframe, since undoing it means removal, or the old value if it replaced or removed one.
    void setKeyframeAnimated_data()
    {
        QTest::addColumn<qint64>("frame");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<QList<qint64>>("framesAfter");
        QTest::addColumn<QVariant>("undoValue");

        QTest::newRow("remove where none is") << 12LL << QVariant() << false << QList<qint64>{-1, 3, 8} << QVariant();
        // The last keyframe's value already holds after frame 8, so another 8.0 at 12 would change
        // nothing and is not stored.
        QTest::newRow("append equal to last")
            << 12LL << QVariant(8.0) << false << QList<qint64>{-1, 3, 8} << QVariant();
        QTest::newRow("append") << 12LL << QVariant(1.0) << true << QList<qint64>{-1, 3, 8, 12} << QVariant();
        QTest::newRow("insert") << 5LL << QVariant(1.0) << true << QList<qint64>{-1, 3, 5, 8} << QVariant();
        QTest::newRow("insert nothing to remove")
            << 5LL << QVariant() << false << QList<qint64>{-1, 3, 8} << QVariant();
        QTest::newRow("same value") << 3LL << QVariant(3.0) << false << QList<qint64>{-1, 3, 8} << QVariant();
        QTest::newRow("replace") << 3LL << QVariant(4.0) << true << QList<qint64>{-1, 3, 8} << QVariant(3.0);
        QTest::newRow("remove") << 8LL << QVariant() << true << QList<qint64>{-1, 3} << QVariant(8.0);
        // The default must stay at the head of the list, so a removal at frame -1 is refused.
        QTest::newRow("default never removed") << -1LL << QVariant() << false << QList<qint64>{-1, 3, 8} << QVariant();
    }

    void setKeyframeAnimated()
    {
        QFETCH(qint64, frame);
        QFETCH(QVariant, value);
        QFETCH(bool, changes);
        QFETCH(QList<qint64>, framesAfter);
        QFETCH(QVariant, undoValue);

        auto data = animatedData(ParamDescr::KF_INTERPOLATED, QVariant(0.0), {{3, QVariant(3.0)}, {8, QVariant(8.0)}});
        const NvParamKeyframe undo = data->setKeyframe(0, NvParamKeyframe(frame, value));
        QCOMPARE(framesOf(data->getAnimationKeyframes(0)), framesAfter);
        // A null return means that nothing changed, so callers can tell whether there is anything
        // to undo.
        QCOMPARE(undo.isNull(), !changes);
        if (changes) {
            QCOMPARE(undo.getFrame(), frame);
            QCOMPARE(undo.getValue(), undoValue);
            // The undo keyframe goes through the same call. After "append" it is frame 12 with an
            // invalid value, which removes 12; after "remove" it is frame 8 with 8.0, which puts
            // it back. Being a change itself, it returns a keyframe that is not null.
            QVERIFY(data->setKeyframe(0, undo).isNull() == false);
            QCOMPARE(framesOf(data->getAnimationKeyframes(0)), (QList<qint64>{-1, 3, 8}));
            QCOMPARE(data->getKeyframe(0, 3).getValue(), QVariant(3.0));
            QCOMPARE(data->getKeyframe(0, 8).getValue(), QVariant(8.0));
        }
        QVERIFY(data->setKeyframe(0, NvParamKeyframe()).isNull());
    }

    // With animation off, the frame passed in is ignored and the edit goes to the default. Frame
    // 50 therefore never enters the list, and the undo keyframe carries frame -1.
    void setKeyframeNotAnimatedChangesDefault()
    {
        auto data = animatedData(ParamDescr::KF_INTERPOLATED, QVariant(0.0), {{3, QVariant(3.0)}});
        data->animated = false;
        // Equal to the current default 0.0, so this is no change and the result is null.
        QVERIFY(data->setKeyframe(0, NvParamKeyframe(50, QVariant(0.0))).isNull());
        const NvParamKeyframe undo = data->setKeyframe(0, NvParamKeyframe(50, QVariant(2.0)));
        QCOMPARE(undo.getFrame(), qint64(-1));
        QCOMPARE(undo.getValue(), QVariant(0.0));
        QCOMPARE(framesOf(data->getAnimationKeyframes(0)), (QList<qint64>{-1, 3}));
        QCOMPARE(data->getKeyframe(0, -1).getValue(), QVariant(2.0));
        // Switching animation back on brings the kept keyframes back.
        data->animated = true;
        QCOMPARE(data->getKeyframe(0, 3).getValue(), QVariant(3.0));
    }

    // update() swaps the old state into the vector it is given, so applying the same vector again
    // undoes the edit, and a third time redoes it.
    void updateTogglesBetweenStates()
    {
        auto descr = distanceDescr();
        NvParamKeyframeVector defaults = descr->createKeyframeVector();
        descr->setValue(defaults, QStringLiteral("vis"), true);
        descr->setValue(defaults, QStringLiteral("pos"), QPoint(1, 1));
        NvKernelObjectData data(defaults, descr->getKeyframeTypes(), 0);
        data.animated = true;

        // Slots left null in this vector leave their parameters alone.
        NvParamKeyframeVector change = descr->createKeyframeVector();
        descr->setValue(change, QStringLiteral("vis"), false); // constant: replaces the default
        descr->setKeyframe(change, QStringLiteral("pos"), 4, QPoint(9, 9));

        // A vector of another object type is refused as a whole. A copy is used so that change
        // stays ready for the real update.
        NvParamKeyframeVector foreign = change;
        foreign.objectType = 1201;
        QVERIFY(!data.update(foreign));

        QVERIFY(data.update(change));
        QCOMPARE(data.getKeyframesAt(4)[0].getValue(), QVariant(false));
        QCOMPARE(data.getKeyframesAt(4)[3].getValue(), QVariant(QPoint(9, 9)));
        // A slot that was null on the way in stays null, so the next update skips it too.
        QVERIFY(change[1].isNull());

        // The vector now holds "vis" as true and a removal for "pos" at frame 4, so just the
        // default is left in list 3.
        QVERIFY(data.update(change));
        QCOMPARE(data.getKeyframesAt(4)[0].getValue(), QVariant(true));
        QCOMPARE(framesOf(data.getAnimationKeyframes(3)), QList<qint64>{-1});

        QVERIFY(data.update(change));
        QCOMPARE(data.getKeyframesAt(4)[0].getValue(), QVariant(false));
        QCOMPARE(framesOf(data.getAnimationKeyframes(3)), (QList<qint64>{-1, 4}));
    }

    // setAnimation swaps the caller's list with the keyframes after the default. The default stays
    // in place and is not handed out: 5 and 6 go in, 3 comes out, and a second call reverses that.
    void setAnimationExchanges()
    {
        auto data = animatedData(ParamDescr::KF_INTERPOLATED, QVariant(0.0), {{3, QVariant(3.0)}});
        QList<NvParamKeyframe> list{NvParamKeyframe(5, 5.0), NvParamKeyframe(6, 6.0)};
        data->setAnimation(0, list);
        QCOMPARE(framesOf(data->getAnimationKeyframes(0)), (QList<qint64>{-1, 5, 6}));
        QCOMPARE(framesOf(list), QList<qint64>{3});
        data->setAnimation(0, list);
        QCOMPARE(framesOf(data->getAnimationKeyframes(0)), (QList<qint64>{-1, 3}));
        QCOMPARE(framesOf(list), (QList<qint64>{5, 6}));
        // Parameter 7 does not exist, so the caller's list must keep its two entries.
        data->setAnimation(7, list);
        QCOMPARE(list.size(), 2);
    }

    // Unlike setAnimation, this merges: frames 1, 5 and 9 are added, 7 goes from 7.0 to 70.0, and
    // 3 is untouched. The list then holds the reverse edits, so the second call removes 1, 5 and 9
    // and restores 7.0.
    void updateAnimationUndoesItself()
    {
        auto data = animatedData(ParamDescr::KF_INTERPOLATED, QVariant(0.0), {{3, QVariant(3.0)}, {7, QVariant(7.0)}});
        QList<NvParamKeyframe> list{NvParamKeyframe(1, 1.0), NvParamKeyframe(5, 5.0), NvParamKeyframe(7, 70.0),
                                    NvParamKeyframe(9, 9.0)};
        QVERIFY(data->updateAnimation(0, list));
        QCOMPARE(framesOf(data->getAnimationKeyframes(0)), (QList<qint64>{-1, 1, 3, 5, 7, 9}));
        QCOMPARE(data->getKeyframe(0, 7).getValue(), QVariant(70.0));

        QVERIFY(data->updateAnimation(0, list));
        QCOMPARE(framesOf(data->getAnimationKeyframes(0)), (QList<qint64>{-1, 3, 7}));
        QCOMPARE(data->getKeyframe(0, 7).getValue(), QVariant(7.0));

        QVERIFY(data->updateAnimation(0, list));
        QCOMPARE(framesOf(data->getAnimationKeyframes(0)), (QList<qint64>{-1, 1, 3, 5, 7, 9}));
        // The object has one parameter, so index 1 is refused.
        QVERIFY(!data->updateAnimation(1, list));
    }

    // The result is the ascending union over all parameters. Frame 7 occurs in two lists but
    // appears once, and the defaults at -1 are left out. The largest frame needs more than 32
    // bits, so narrowing it would break the result.
    void keyframedFramesMerge()
    {
        NvParamKeyframeVector defaults;
        defaults.objectType = 5;
        defaults << NvParamKeyframe(-1, 0) << NvParamKeyframe(-1, 0) << NvParamKeyframe(-1, 0);
        NvKernelObjectData data(defaults, QVector<ParamDescr::KeyframeType>(3, ParamDescr::KF_STEP), 0);
        data.getAnimationKeyframes(0) << NvParamKeyframe(3, 1) << NvParamKeyframe(7, 1);
        data.getAnimationKeyframes(1) << NvParamKeyframe(7, 1) << NvParamKeyframe(9, 1)
                                      << NvParamKeyframe(0x7FFFFFFFFFLL, 1);
        QCOMPARE(data.getKeyframedFrames(), (QList<qint64>{3, 7, 9, 0x7FFFFFFFFFLL}));
    }

    void presetNames()
    {
        // The struct adds nothing but the inherited constructors, so the names checked are those
        // set by NvPresetData itself.
        struct Preset : NvPresetData
        {
            using NvPresetData::NvPresetData;
        };
        QCOMPARE(Preset(NvPresetData::PRESET_CALIBRATION).name, QStringLiteral("Calibration"));
        QCOMPARE(Preset(NvPresetData::PRESET_IMAGE_PROCESSING).name, QStringLiteral("Image processing"));
        // The cast forces in the value 7, for which no name is set.
        QCOMPARE(Preset(NvPresetData::PresetType(7)).name, QString());
    }
};

// No GUI application is needed, since QColor and QPolygon are plain value types. The moc include
// must follow because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestNvKernelObjectData)
#include "tst_NvKernelObjectData.moc"
