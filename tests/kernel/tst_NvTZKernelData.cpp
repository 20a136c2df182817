/*
 * Checks the one shared kernel data store: registration of tools and descriptors by type number,
 * object lookups, clearing, locking, image replacement, the cached mask and calibrations. Each
 * test fetches the store through getInstance and works on its public maps and members directly;
 * cleanup then deletes it, so the next test or data row starts from a new one. Registration comes
 * first in the tests that look objects up, because a type without a tool yields the null map.
 * Objects put into the store belong to it, while tools and descriptors are borrowed from the test.
 */
#include <QTest>

#include <atomic>
#include <functional>
#include <thread>

#include "NvCvManipulator.h"
#include "NvFilterManipulator.h"
#include "NvImage.h"
#include "NvKernelObjectData.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelData.h"

namespace {
// The smallest filter tool: the store only keeps its pointer.
class FilterTool : public NvFilterManipulator
{
public:
    QString getFilterTypeName() const override { return QString(); }
    void guiControlsChanged(int) override {}
    NvImageFilter* createFilterInstance(int) override { return nullptr; }
    QWidget* createFilterGuiInstance(TzGuiImageFilter*) override { return nullptr; }
    bool fillDataVector(const NvKernelObjectDataDescr*, NvParamKeyframeVector&, int) override { return false; }
    void applyDataToWidget(int, const NvKernelObjectData*) override {}
};

// Object data that reports its deletion.
class TrackedData : public NvKernelObjectData
{
public:
    // The type travels to the base class inside a keyframe vector. A null counter is allowed, for
    // tests that do not watch deletions.
    TrackedData(int type, std::atomic<int>* deletions) : NvKernelObjectData(vectorOf(type), {}, 0), deletions(deletions)
    {
    }
    ~TrackedData() override
    {
        if (deletions)
            ++*deletions;
    }

private:
    // Static because it runs while the base class is still to be constructed, when no member may
    // be used.
    static NvParamKeyframeVector vectorOf(int type)
    {
        NvParamKeyframeVector vector;
        vector.objectType = type;
        return vector;
    }
    // Borrowed, so a counter has to outlive the object that reports to it.
    std::atomic<int>* deletions;
};

typedef std::function<void(NvTZKernelData*)> StoreCall;
} // namespace

// Stands at global scope, outside the unnamed namespace, as the macro specialises a Qt template;
// the column of calls below relies on it.
Q_DECLARE_METATYPE(StoreCall)

class TestNvTZKernelData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each test function and each data row. The tools are mostly locals of
    // the test and already gone by then, so the store's destructor must not touch them.
    void cleanup() { delete NvTZKernelData::getInstance(); }

    void registration()
    {
        NvTZKernelData* store = NvTZKernelData::getInstance();
        NvCvManipulator tool, otherTool;
        FilterTool filterTool;
        QVERIFY(store->registerFilterType(&filterTool, 2002));
        QVERIFY(store->registerObjectType(&tool, 1102));
        // The first tool keeps the number; a second one is refused, not swapped in.
        QVERIFY(!store->registerObjectType(&otherTool, 1102));
        // A number held by one kind of tool is refused to the other kind as well, in both
        // directions.
        QVERIFY(!store->registerFilterType(&filterTool, 1102));
        QVERIFY(!store->registerObjectType(&tool, 2002));
        QVERIFY(!store->registerObjectType(nullptr, 1300));
        // The refused null tool left no trace: 1300 still counts as an unknown type.
        QVERIFY(store->isNullMap(store->getObjectsOfType(1300)));
        QCOMPARE(store->getCvManipulator(1102), &tool);
        // 2002 is registered, but to a filter, so asking for the other kind of tool gives null
        // instead of a wrongly cast pointer.
        QCOMPARE(store->getCvManipulator(2002), nullptr);
        QCOMPARE(store->getFilterManipulator(2002), &filterTool);

        // Descriptors are locals here, so the store may keep their addresses but never delete
        // them.
        NvKernelObjectDataDescr first(1102, 0), second(1102, 0);
        QVERIFY(store->registerDataDescriptor(&first, 1102));
        QVERIFY(!store->registerDataDescriptor(&second, 1102));
        QCOMPARE(store->getDataDescriptor(1102), &first);
        // Unlike a tool, a null descriptor is accepted and occupies its number, so the real one
        // offered next is refused. No tool is needed for 1300 either.
        QVERIFY(store->registerDataDescriptor(nullptr, 1300));
        QVERIFY(!store->registerDataDescriptor(&second, 1300));
        QCOMPARE(store->getDataDescriptor(1400), nullptr);
    }

    void toolListsNameEachToolOnce()
    {
        NvTZKernelData* store = NvTZKernelData::getInstance();
        NvCvManipulator low, high;
        FilterTool filterTool;
        QVERIFY(store->registerObjectType(&high, 1200));
        QVERIFY(store->registerObjectType(&low, 1103));
        QVERIFY(store->registerObjectType(&high, 1102));
        QVERIFY(store->registerFilterType(&filterTool, 2003));
        QVERIFY(store->registerFilterType(&filterTool, 2005));
        // By ascending number (1102, 1103, 1200) or by order of registration, the tools come as
        // high, low, high; dropping the repeat leaves high, low. The outer parentheses keep the
        // macro from splitting the list at its comma.
        QCOMPARE(store->getCvManipulatorList(), (QList<NvCvManipulator*>{&high, &low}));
        QCOMPARE(store->getFilterManipulatorList(),
                 QList<NvFilterManipulator*>{static_cast<NvFilterManipulator*>(&filterTool)});
    }

    void objectLookups()
    {
        NvTZKernelData* store = NvTZKernelData::getInstance();
        NvCvManipulator tool;
        FilterTool filterTool;
        QVERIFY(store->registerObjectType(&tool, 1102));
        QVERIFY(store->registerFilterType(&filterTool, 2003));
        // A registered type without objects gives an empty map, an unregistered one the null map;
        // callers tell them apart with isNullMap.
        QVERIFY(!store->isNullMap(store->getObjectsOfType(1102)));
        QVERIFY(store->getObjectsOfType(1102).isEmpty());
        QVERIFY(store->isNullMap(store->getObjectsOfType(1106)));
        QCOMPARE(store->getObject(1106, -1), nullptr);
        QCOMPARE(store->getObject(1106, 0), nullptr);

        auto* object = new TrackedData(1102, nullptr);
        auto* filterData = new TrackedData(2003, nullptr);
        // The index is the map's key, not a position: 4 is valid although 0 to 3 are absent. The
        // store owns the object from here on.
        store->objects[1102].insert(4, object);
        store->objects[2003].insert(0, filterData);
        // Has a registered type but is not in the store. Index and tool lookups go by the object's
        // presence, so they answer -1 and null despite the matching type.
        TrackedData stranger(1102, nullptr);
        QCOMPARE(store->getObject(1102, 4), object);
        QCOMPARE(store->getObject(1102, 3), nullptr);
        QCOMPARE(store->getObjectIdx(object), 4);
        QCOMPARE(store->getObjectIdx(&stranger), -1);
        QCOMPARE(store->getCvManipulator(object), &tool);
        QCOMPARE(store->getFilterManipulator(object), nullptr);
        QCOMPARE(store->getFilterManipulator(filterData), &filterTool);
        QCOMPARE(store->getCvManipulator(&stranger), nullptr);
    }

    // A new document clears the canvas objects; the filters keep their data.
    void clearObjectsKeepsFilterData()
    {
        NvTZKernelData* store = NvTZKernelData::getInstance();
        NvCvManipulator tool;
        FilterTool filterTool;
        QVERIFY(store->registerObjectType(&tool, 1102));
        QVERIFY(store->registerFilterType(&filterTool, 2003));
        std::atomic<int> objectDeletions(0), filterDeletions(0);
        store->objects[1102].insert(0, new TrackedData(1102, &objectDeletions));
        store->objects[1102].insert(1, new TrackedData(1102, &objectDeletions));
        store->objects[2003].insert(0, new TrackedData(2003, &filterDeletions));
        store->currentViewType = 1202;
        store->currentViewIndex = 3;
        store->setCachedMask(new NvImage(4, 4, 4, nullptr));

        // With false, only the canvas objects are deleted: both of type 1102 go, the one of type
        // 2003 stays.
        store->clearObjects(false);
        QCOMPARE(objectDeletions.load(), 2);
        QCOMPARE(filterDeletions.load(), 0);
        QVERIFY(store->getObjectsOfType(1102).isEmpty());
        // The type outlives its objects: its map is emptied, not removed, and its tool stays
        // registered.
        QVERIFY(!store->isNullMap(store->getObjectsOfType(1102)));
        QCOMPARE(store->getObjectsOfType(2003).size(), 1);
        QCOMPARE(store->getCvManipulator(1102), &tool);
        QCOMPARE(store->currentViewType.load(), -1);
        QCOMPARE(store->currentViewIndex.load(), -1);
        // The mask pointer stays usable after clearing, but the image behind it has no pixel data,
        // so data must be checked before it is read.
        QVERIFY(store->cachedMask && !store->cachedMask->data);
        QVERIFY(!store->cachedMaskValid);

        store->clearObjects(true);
        QCOMPARE(filterDeletions.load(), 1);
    }

    // Every store lookup and change waits for objectsMutex, and none of them takes it twice.
    void storeOperationsHoldTheMutex_data()
    {
        QTest::addColumn<StoreCall>("call");
        QTest::newRow("getObjectsOfType") << StoreCall([](NvTZKernelData* s) { s->getObjectsOfType(1102); });
        QTest::newRow("getObject") << StoreCall([](NvTZKernelData* s) { s->getObject(1102, 0); });
        QTest::newRow("getObjectIdx") << StoreCall([](NvTZKernelData* s) { s->getObjectIdx(nullptr); });
        QTest::newRow("getCvManipulator(data)")
            << StoreCall([](NvTZKernelData* s) { s->getCvManipulator(static_cast<NvKernelObjectData*>(nullptr)); });
        QTest::newRow("getFilterManipulator(data)")
            << StoreCall([](NvTZKernelData* s) { s->getFilterManipulator(static_cast<NvKernelObjectData*>(nullptr)); });
        // Static because the call runs after this function has returned. Number 1300 is free in
        // the test, which registers only 1102.
        static NvCvManipulator tool;
        QTest::newRow("registerObjectType") << StoreCall([](NvTZKernelData* s) { s->registerObjectType(&tool, 1300); });
        QTest::newRow("clearObjects") << StoreCall([](NvTZKernelData* s) { s->clearObjects(false); });
    }

    void storeOperationsHoldTheMutex()
    {
        QFETCH(StoreCall, call);
        NvTZKernelData* store = NvTZKernelData::getInstance();
        NvCvManipulator tool;
        QVERIFY(store->registerObjectType(&tool, 1102));
        store->objects[1102].insert(0, new TrackedData(1102, nullptr));

        std::atomic<bool> finished(false);
        // Held by the test's own thread, so the call in the other thread has to wait if it locks
        // as it should.
        store->objectsMutex.lock();
        std::thread other([&] {
            call(store);
            finished = true;
        });
        // Gives the other thread time to finish if it ignores the mutex. A thread that starts late
        // also reads as unfinished, so a slow machine cannot fail the test.
        QTest::qWait(20);
        // Copied before the unlock, after which the flag may change at any moment. The checks wait
        // until after the join, since a failing QVERIFY returns at once and would destroy a
        // running std::thread, which ends the program.
        const bool finishedWhileLocked = finished;
        store->objectsMutex.unlock();
        other.join();
        QVERIFY(!finishedWhileLocked);
        QVERIFY(finished);
        // Nothing may be left locked behind.
        QVERIFY(store->objectsMutex.tryLock());
        // Undoes the successful tryLock, as the store must not be deleted with its mutex locked.
        store->objectsMutex.unlock();
    }

    void unlockedFormsUnderTheMutex()
    {
        NvTZKernelData* store = NvTZKernelData::getInstance();
        NvCvManipulator tool;
        QVERIFY(store->registerObjectType(&tool, 1102));
        auto* object = new TrackedData(1102, nullptr);
        store->objects[1102].insert(2, object);
        // The unlocked forms expect the caller to hold this mutex. The locker lets go when the
        // test returns, also after a failed check, and so before cleanup deletes the store.
        QMutexLocker locker(&store->objectsMutex);
        QCOMPARE(store->getObjectUnlocked(1102, 2), object);
        QCOMPARE(store->getObjectsOfTypeUnlocked(1102).size(), 1);
        QVERIFY(store->isNullMap(store->getObjectsOfTypeUnlocked(1106)));
    }

    void imagesAreReplaced()
    {
        NvTZKernelData* store = NvTZKernelData::getInstance();
        NvImage* held = new NvImage(4, 4, 3, nullptr);
        store->setImage(held);
        // Setting the image already held must not delete it; the fill that follows would otherwise
        // write to freed memory.
        store->setImage(held);
        held->fillColor(1, 2, 3, false);
        QCOMPARE(store->image, held);
        QCOMPARE(store->getCurrentImageSize(), QSize(4, 4));
        // A default-constructed image reports 1 x 1, not an empty size. The earlier image is not
        // used past this point.
        store->setImage(new NvImage());
        QCOMPARE(store->getCurrentImageSize(), QSize(1, 1));

        NvImage* processed = new NvImage(2, 2, 3, nullptr);
        store->setImageSegmented(processed);
        store->setImageSegmented(processed);
        QCOMPARE(store->imageSegmented, processed);
    }

    void invalidateCachedMask_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QList<int>>("pixel");
        QTest::newRow("invalid colour keeps the pixels") << QColor() << QList<int>{1, 2, 3, 200};
        // Red, green and blue are overwritten in that byte order, while the alpha of 200 survives.
        QTest::newRow("colour kept with the alpha") << QColor(10, 20, 30) << QList<int>{10, 20, 30, 200};
    }

    void invalidateCachedMask()
    {
        QFETCH(QColor, colour);
        QFETCH(QList<int>, pixel);
        NvTZKernelData* store = NvTZKernelData::getInstance();
        // Starts out invalid, so the later true can only come from setCachedMask.
        QVERIFY(!store->cachedMaskValid);
        NvImage* mask = new NvImage(2, 2, 4, nullptr);
        // Fills just the first pixel, 4 of the mask's 16 bytes; the checks below read no others.
        for (int i = 0; i < 4; ++i)
            mask->data[i] = static_cast<unsigned char>(QList<int>{1, 2, 3, 200}[i]);
        store->setCachedMask(mask);
        QVERIFY(store->cachedMaskValid);
        // The flag drops for both rows, the pixels change only for a valid colour. The change is
        // read through mask, so the store must work on that very image, not on a copy.
        store->invalidateCachedMask(colour);
        QVERIFY(!store->cachedMaskValid);
        QCOMPARE((QList<int>{mask->data[0], mask->data[1], mask->data[2], mask->data[3]}), pixel);
    }

    void currentCalibration_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("nameIn");
        QTest::addColumn<double>("frameWidth");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("nameOut");
        // With no current calibration the result is the default, 0.0 and "pix", and the caller's
        // name is left as it was.
        QTest::newRow("none") << QString() << QStringLiteral("kept") << 0.0 << QStringLiteral("pix")
                              << QStringLiteral("kept");
        QTest::newRow("unknown name") << QStringLiteral("gone") << QStringLiteral("") << 0.0 << QStringLiteral("pix")
                                      << QStringLiteral("");
        QTest::newRow("current") << QStringLiteral("10x") << QStringLiteral("") << 2.5 << QStringLiteral("mm")
                                 << QStringLiteral("10x");
        // The calibration is still returned, but a null name is not filled in, whereas the row
        // before gets "10x".
        QTest::newRow("null name stays null")
            << QStringLiteral("10x") << QString() << 2.5 << QStringLiteral("mm") << QString();
    }

    void currentCalibration()
    {
        QFETCH(QString, current);
        QFETCH(QString, nameIn);
        QFETCH(double, frameWidth);
        QFETCH(QString, unit);
        QFETCH(QString, nameOut);
        NvTZKernelData* store = NvTZKernelData::getInstance();
        NvCalibData calibration;
        calibration.frameWidth = 2.5;
        calibration.unit = QStringLiteral("mm");
        store->calibrations.insert(QStringLiteral("10x"), calibration);
        store->currentCalibration = current;
        QString name = nameIn;
        const NvCalibData result = store->getCurrentCalibData(name);
        QCOMPARE(result.frameWidth, frameWidth);
        QCOMPARE(result.unit, unit);
        // Never set above, so it has to come back as zero.
        QCOMPARE(result.secondValue, 0.0);
        QCOMPARE(name, nameOut);
        // Needed besides the comparison above, because QString treats a null and an empty string
        // as equal.
        QCOMPARE(name.isNull(), nameOut.isNull());
    }

    void startsWithItsDefaults()
    {
        NvTZKernelData* store = NvTZKernelData::getInstance();
        QCOMPARE(store, NvTZKernelData::theKernelData);
        QCOMPARE(store->zoom, 1.0);
        QVERIFY(store->saved);
        QCOMPARE(store->overlayColor, QColor(Qt::red));
        QCOMPARE(store->previewStyle, PREVIEW_OFF);
        QVERIFY(store->showMasks);
        QCOMPARE(store->mediaInfo.formatCode, 100);
        QVERIFY(store->filterPipe);
        // The images exist from the start, before anything is set.
        QVERIFY(store->image && store->imageSegmented && store->cachedMask);
        // The null map holds one entry, so isEmpty cannot stand in for isNullMap.
        QCOMPARE(store->nullMap.size(), 1);
    }
};

QTEST_MAIN(TestNvTZKernelData)
#include "tst_NvTZKernelData.moc"
