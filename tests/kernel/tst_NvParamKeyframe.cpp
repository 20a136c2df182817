/*
 * Checks a keyframe type whose copies share one record until a write or detach() splits them, and
 * the vector that holds such keyframes. init() runs before each test and routes the application's
 * log callback into one shared list, so a test can check what was reported as well as what was
 * returned. The cases lead from null access over writes to shared copies to four threads working
 * on one record, and end with the assignment rules of the vector.
 */
#include <QPolygon>
#include <QTest>
#include <QThread>

#include <atomic>
#include <vector>

#include "NvAppError.h"
#include "NvParamKeyframe.h"

namespace {
QStringList loggedLines;
void collectLog(const QString& text)
{
    loggedLines << text;
}
} // namespace

class TestNvParamKeyframe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The list outlives a test, so lines left from an earlier one would upset the counts
        // checked later.
        loggedLines.clear();
        NvAppError::theLogCB = collectLog;
        NvAppError::theLogLimit = NvAppError::CAT_ERROR;
    }
    void cleanup() { NvAppError::theLogCB = nullptr; }

    void nullAccessIsReportedNotThrown()
    {
        const NvParamKeyframe keyframe;
        QVERIFY(keyframe.isNull());
        QVERIFY(!keyframe.getValue().isValid());
        QCOMPARE(keyframe.getFrame(), qint64(-2));
        // isNull() logs nothing; getValue() and getFrame() add one line each, in call order, which
        // the index checks below rely on.
        QCOMPARE(loggedLines.size(), 2);
        for (const QString& line : loggedLines) {
            QVERIFY(line.startsWith(QStringLiteral("Fatal error!: 'Null keyframe access'")));
            QVERIFY(line.contains(QStringLiteral("from: NvTZKernelCommon::NvParamKeyframe")));
        }
        QVERIFY(loggedLines[0].contains(QStringLiteral("in: getValue()")));
        QVERIFY(loggedLines[1].contains(QStringLiteral("in: getFrame()")));
    }

    void setFrameOnNullGivesInvalidValue()
    {
        NvParamKeyframe keyframe;
        // Writing to a null keyframe creates a record instead of logging an error; only the frame
        // is set, so the value stays an invalid QVariant.
        keyframe.setFrame(5);
        QVERIFY(!keyframe.isNull());
        QCOMPARE(keyframe.getFrame(), qint64(5));
        QVERIFY(!keyframe.getValue().isValid());
        QVERIFY(loggedLines.isEmpty());
    }

    void changesNeverReachSharedCopies()
    {
        NvParamKeyframe a(1, QStringLiteral("one"));
        NvParamKeyframe b;
        b = a;
        // After the assignment b shares a's record, so this write has to give b its own one first;
        // a must still read 1 and "one".
        b.setKeyframe(3, 42);
        QCOMPARE(a.getFrame(), qint64(1));
        QCOMPARE(a.getValue(), QVariant(QStringLiteral("one")));
        QCOMPARE(b.getFrame(), qint64(3));
        QCOMPARE(b.getValue(), QVariant(42));

        NvParamKeyframe c(a);
        c.setFrame(9);
        QCOMPARE(a.getFrame(), qint64(1));
        QCOMPARE(c.getValue(), a.getValue());

        b = NvParamKeyframe();
        QVERIFY(b.isNull());
        // Self-assignment must not release the only reference before taking it again.
        a = a;
        QCOMPARE(a.getFrame(), qint64(1));
    }

    void detachCopiesOnlyWhenShared()
    {
        const QPolygon polygon({QPoint(1, 2), QPoint(3, 4)});
        NvParamKeyframe only(7, QVariant::fromValue(polygon));
        // The address of the stored value shows whether detach() made a copy: with a single owner
        // it must not change.
        const void* before = only.getValue().constData();
        only.detach();
        QCOMPARE(only.getValue().constData(), before);

        NvParamKeyframe shared = only;
        shared.detach();
        QVERIFY(shared.getValue().constData() != only.getValue().constData());
        QCOMPARE(shared.getFrame(), qint64(7));
        const QPolygon own = shared.getValue().value<QPolygon>();
        QCOMPARE(own, polygon);
        // A new record alone is not enough. QPolygon is implicitly shared itself, so detach() must
        // also give the points a buffer of their own.
        QVERIFY(own.constData() != only.getValue().value<QPolygon>().constData());

        NvParamKeyframe bytes(2, QByteArray("abc"));
        NvParamKeyframe bytesCopy = bytes;
        bytesCopy.detach();
        QVERIFY(bytesCopy.getValue().toByteArray().constData() != bytes.getValue().toByteArray().constData());
        QCOMPARE(bytesCopy.getValue(), bytes.getValue());

        NvParamKeyframe none;
        none.detach();
        QVERIFY(none.isNull());
    }

    // Copies, releases and detaches of shared records on many threads must neither leak nor free a
    // record twice (the sanitizer build checks both).
    void sharingAcrossThreads()
    {
        const NvParamKeyframe origin(4, QVariant::fromValue(QPolygon({QPoint(0, 0), QPoint(5, 5), QPoint(9, 1)})));
        std::atomic<int> mismatches(0);
        std::vector<QThread*> threads;
        for (int t = 0; t < 4; ++t) {
            // Captured by value, so each thread has its own keyframe object and only the record
            // behind it is shared.
            NvParamKeyframe mine = origin;
            threads.push_back(QThread::create([mine, &mismatches]() {
                for (int i = 0; i < 2000; ++i) {
                    NvParamKeyframe copy = mine;
                    NvParamKeyframe other;
                    other = copy;
                    // Now copy has its own record while other still shares the one of mine; both
                    // must read the same.
                    copy.detach();
                    if (copy.getFrame() != 4 || copy.getValue() != other.getValue())
                        ++mismatches;
                    // Every third round also writes to a keyframe whose record is still shared,
                    // which must not reach mine or origin.
                    if (i % 3 == 0)
                        other.setFrame(i);
                }
            }));
        }
        for (QThread* thread : threads)
            thread->start();
        for (QThread* thread : threads) {
            thread->wait();
            delete thread;
        }
        QCOMPARE(mismatches.load(), 0);
        QCOMPARE(origin.getFrame(), qint64(4));
    }

    void vectorAssignmentKeepsShape()
    {
        NvParamKeyframeVector distance;
        distance.objectType = 1102;
        distance << NvParamKeyframe(-1, true) << NvParamKeyframe(-1, 3);

        NvParamKeyframeVector other;
        other.objectType = 1201;
        other << NvParamKeyframe(-1, false) << NvParamKeyframe();
        // Type 1201 against 1102: the shapes differ, so the target keeps both its type and its
        // values.
        other = distance;
        QCOMPARE(other.objectType, 1201);
        QCOMPARE(other[0].getValue(), QVariant(false));

        NvParamKeyframeVector shorter;
        shorter.objectType = 1102;
        shorter << NvParamKeyframe(-1, false);
        // Same type but one slot against two: the target is left alone again.
        shorter = distance;
        QCOMPARE(shorter.size(), 1);

        NvParamKeyframeVector fresh;
        QCOMPARE(fresh.objectType, -1);
        // A fresh vector, with type -1 and no slots, takes over type, length and values.
        fresh = distance;
        QCOMPARE(fresh.objectType, 1102);
        QCOMPARE(fresh.size(), 2);
        QCOMPARE(fresh[1].getValue(), QVariant(3));

        NvParamKeyframeVector sameShape;
        sameShape.objectType = 1102;
        sameShape << NvParamKeyframe() << NvParamKeyframe();
        sameShape = distance;
        QCOMPARE(sameShape[0].getValue(), QVariant(true));

        const NvParamKeyframeVector copy(distance);
        QCOMPARE(copy.objectType, 1102);
        fresh.clear();
        QVERIFY(fresh.isEmpty());
        QCOMPARE(fresh.objectType, 1102);
    }

    void setFrameNumberSkipsNullSlots()
    {
        NvParamKeyframeVector vector;
        vector.objectType = 7;
        vector << NvParamKeyframe() << NvParamKeyframe(-1, 3);
        // setFrame() on a null keyframe would create a record, so the vector must pass over empty
        // slots to keep them null.
        vector.setFrameNumber(10);
        QVERIFY(vector[0].isNull());
        QCOMPARE(vector[1].getFrame(), qint64(10));
        QCOMPARE(vector[1].getValue(), QVariant(3));
    }
};

QTEST_GUILESS_MAIN(TestNvParamKeyframe)
#include "tst_NvParamKeyframe.moc"
