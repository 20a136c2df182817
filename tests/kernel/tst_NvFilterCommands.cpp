/*
 * Drives the undoable kernel commands for filters, animation, preview, view and frame against the
 * real kernel data singleton, then checks the state and signal lines that applying and undoing
 * them leave behind. Many tests build a pipe of fake filters, start a signal log, push a command
 * on an undo stack and compare the chain text before and after undo. A count of living fakes shows
 * who owns a filter: the pipe, a command or a running worker. init() and cleanup() run around
 * every data row, so kernel state shared between tests starts from a known point and a leaked or
 * doubly deleted filter fails the test that caused it.
 */
#include <QSemaphore>
#include <QTest>
#include <QUndoStack>

#include <atomic>
#include <memory>

#include "KernelSignalLog.h"
#include "NvFilterCommands.h"
#include "NvImage.h"
#include "NvImageFilterPipe.h"
#include "NvKernelObjectData.h"
#include "NvKernelObjectDataDescr.h"

namespace {
// The kernel type number under which the test filters and their data are registered; it comes back
// in the signal lines, as in "changed 2090 1".
const int FILTER_TYPE = 2090;

// A filter that passes frames through and counts its instances; its dataIndex names it in the
// chain texts and signal lines.
class FakeFilter : public NvImageFilter
{
public:
    // Counting in the constructor and destructor lets a test see the exact moment of deletion. A
    // filter deleted twice would push the count below zero instead of leaving it at the expected
    // value.
    explicit FakeFilter(int index) : NvImageFilter(index) { ++alive; }
    ~FakeFilter() override { --alive; }
    int rtti() const override { return FILTER_TYPE; }
    NvImage* processImage(NvImage* image, qint64) override { return image; }

    // Atomic because the pipe runs filters on worker threads, so the count may be read while one
    // of them is still busy.
    static inline std::atomic<int> alive{0};
};

// A filter that outlives the tests, left out of their count.
class UncountedFilter : public NvImageFilter
{
public:
    using NvImageFilter::NvImageFilter;
    int rtti() const override { return FILTER_TYPE; }
    NvImage* processImage(NvImage* image, qint64) override { return image; }
};

// Holds the worker inside processImage until the test lets it go.
class BlockingFilter : public FakeFilter
{
public:
    using FakeFilter::FakeFilter;
    // The order matters: entered tells the test that the worker is inside, and proceed then blocks
    // because it starts at zero. With the two swapped, the worker would block before announcing
    // itself and the test would wait in vain.
    NvImage* processImage(NvImage* image, qint64) override
    {
        entered.release();
        proceed.acquire();
        return image;
    }

    QSemaphore entered;
    QSemaphore proceed;
};

// Built once, on the first call, and shared afterwards, so the data objects and each registration
// with the kernel use the same descriptor. Parameter 0 is the switch that the enable command
// changes; parameter 1 is the one the animation tests give keyframes.
NvKernelObjectDataDescr* filterDescriptor()
{
    static NvKernelObjectDataDescr* descr = [] {
        auto* d = new NvKernelObjectDataDescr(FILTER_TYPE, 2);
        d->addParamDescr(0, QStringLiteral("Enabled"), QMetaType::Int, ParamDescr::KF_CONSTANT);
        d->addParamDescr(1, QStringLiteral("Level"), QMetaType::Int, ParamDescr::KF_INTERPOLATED);
        return d;
    }();
    return descr;
}

// The history of a window that goes at exit, after the static objects of the libraries: made
// before any filter command, so that it is destroyed after whatever those commands made static.
QUndoStack& historyDestroyedAtExit()
{
    // Function statics are destroyed in the reverse order of their construction. This one
    // therefore has to be made before the kernel singleton and the first command, which
    // initTestCase() sees to.
    static QUndoStack stack;
    return stack;
}

// Returns a new object that the caller owns. Frame -1 marks a default value rather than a point in
// time, which is why -1 leads the frame lists in the animation tests. The switch is a QVariant so
// that a test can check that its exact former value returns.
NvKernelObjectData* makeFilterData(const QVariant& enabled = 1, int level = 10)
{
    NvParamKeyframeVector values = filterDescriptor()->createKeyframeVector();
    values[0] = NvParamKeyframe(-1, enabled);
    values[1] = NvParamKeyframe(-1, level);
    return new NvKernelObjectData(values, filterDescriptor()->getKeyframeTypes(), 0);
}
} // namespace

// Both pointers are borrowed from the singleton and go stale when it is deleted; useKernelData()
// fetches them again.
class TestNvFilterCommands : public QObject
{
    Q_OBJECT

    NvTZKernelData* kernelData = nullptr;
    NvImageFilterPipe* pipe = nullptr;

    // The chain as the dataIndex of each filter, front first.
    QString chain() const
    {
        QStringList names;
        // The first null filter ends the walk, so an empty pipe gives an empty string.
        for (int position = 0; NvImageFilter* filter = pipe->getFilter(position); ++position)
            names << QString::number(filter->dataIndex);
        return names.join(QLatin1Char(' '));
    }

    // Numbers start at 1 while positions start at 0, so in a fresh chain the filter at position p
    // is named p + 1. The removal test relies on this to build its expected lines.
    void buildChain(int count)
    {
        for (int index = 1; index <= count; ++index)
            pipe->appendFilter(new FakeFilter(index));
    }

    // The default argument is evaluated anew for each call, so every call without data stores an
    // object of its own. The map holds it until cleanup() deletes it; the returned pointer is for
    // looking at it during the test.
    NvKernelObjectData* storeFilterData(int index, NvKernelObjectData* data = makeFilterData())
    {
        kernelData->objects[FILTER_TYPE].insert(index, data);
        return data;
    }

    // Called at the start and again after a test has deleted the singleton, so it repeats the
    // whole set-up: new pointers, an empty object map for the test type and the descriptor.
    void useKernelData()
    {
        kernelData = NvTZKernelData::getInstance();
        pipe = kernelData->filterPipe;
        kernelData->objects.insert(FILTER_TYPE, NvTZKernelData::ObjectMap());
        kernelData->registerDataDescriptor(filterDescriptor(), FILTER_TYPE);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Has to come before useKernelData(), or the stack would be destroyed ahead of statics
        // made there and the exit test would no longer cover the late order.
        historyDestroyedAtExit();
        useKernelData();
    }

    void init()
    {
        // Starting from true lets a test tell whether a command cleared the flag.
        kernelData->saved = true;
        kernelData->currentFrame = 0;
    }

    void cleanup()
    {
        // Deletes from the front until the pipe is empty. The undo stacks local to a test are
        // already gone here, so filters held by their commands have been dealt with before the
        // count is checked.
        while (NvImageFilter* filter = pipe->getFilter(0))
            pipe->deleteFilter(filter);
        qDeleteAll(kernelData->objects[FILTER_TYPE]);
        // qDeleteAll() leaves the dead pointers in the map, so it has to be emptied before the
        // next test looks objects up.
        kernelData->objects[FILTER_TYPE].clear();
        QCOMPARE(FakeFilter::alive.load(), 0);
    }

    void insertPutsTheFilterAtItsPosition_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("applied");

        QTest::newRow("front") << 0 << "9 1 2 3";
        QTest::newRow("middle") << 1 << "1 9 2 3";
        // Position 3 equals the length of the chain and is still valid: it means append.
        QTest::newRow("end") << 3 << "1 2 3 9";
    }

    void insertPutsTheFilterAtItsPosition()
    {
        QFETCH(int, position);
        QFETCH(QString, applied);

        buildChain(3);
        // Started after the chain is built, so that the appends leave no lines in it.
        KernelSignalLog log;
        {
            // The inner scope destroys the stack, and with it the undone command, before the count
            // is taken again: 3 in the pipe plus 1 held makes 4, then 3.
            QUndoStack stack;
            stack.push(new CmdInsertFilter(new FakeFilter(9), position));
            QCOMPARE(chain(), applied);
            stack.undo();
            QCOMPARE(chain(), QStringLiteral("1 2 3"));
            QCOMPARE(FakeFilter::alive.load(), 4); // the undone command holds it
        }
        QCOMPARE(FakeFilter::alive.load(), 3);
        const QString p = QString::number(position);
        QCOMPARE(log.lines, QStringList({"filterInserted 9 " + p, "filterRemoved 9 " + p}));
    }

    void insertAtANegativePositionDisposesOfTheFilterAtOnce()
    {
        KernelSignalLog log;
        CmdInsertFilter command(new FakeFilter(9), -1);
        // The command still exists when the count is checked, so the filter must have gone in the
        // constructor, not with the command.
        QVERIFY(!command.isValid());
        QCOMPARE(FakeFilter::alive.load(), 0);
        command.redo();
        command.undo();
        QCOMPARE(log.lines, QStringList());
        // Even an invalid insert clears the saved flag, although it changes no chain and sends no
        // signal.
        QVERIFY(!kernelData->saved);
    }

    void insertDiscardedAfterUndoDeletesItsFilterAndAppliedOneLeavesItToThePipe()
    {
        QUndoStack stack;
        stack.push(new CmdInsertFilter(new FakeFilter(1), 0));
        stack.push(new CmdInsertFilter(new FakeFilter(2), 1));
        stack.undo();
        // Pushing onto a stack with an undone command deletes that command, so the count drops
        // from 2 to 1. A frame change serves here because it leaves the chain alone.
        stack.push(new CmdChangeFrame(3)); // discards the undone insert
        QCOMPARE(FakeFilter::alive.load(), 1);
        // Destroying an applied insert must not delete its filter, since the pipe owns it by then;
        // filter 1 stays in the chain.
        stack.clear();
        QCOMPARE(chain(), QStringLiteral("1"));
    }

    void removeTakesTheFilterOutAndUndoPutsItBack_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("applied");

        QTest::newRow("middle") << 1 << "1 3";
        QTest::newRow("last") << 2 << "1 2";
        QTest::newRow("first") << 0 << "2 3";
    }

    void removeTakesTheFilterOutAndUndoPutsItBack()
    {
        QFETCH(int, position);
        QFETCH(QString, applied);

        buildChain(3);
        KernelSignalLog log;
        QUndoStack stack;
        stack.push(new CmdRemoveFilter(position));
        QCOMPARE(chain(), applied);
        stack.undo();
        QCOMPARE(chain(), QStringLiteral("1 2 3"));
        // For position 1 this gives "2 1": the filter's name, then its position. Undo has to
        // report the same pair, as the filter returns to where it was.
        const QString line = QString::number(position + 1) + " " + QString::number(position);
        QCOMPARE(log.lines, QStringList({"filterRemoved " + line, "filterInserted " + line}));
    }

    void removeOfNoFilterIsInvalid_data()
    {
        QTest::addColumn<int>("position");
        QTest::newRow("negative") << -1;
        // With three filters the last position is 2. Position 3 is refused here, while an insert
        // accepts it.
        QTest::newRow("past the end") << 3;
    }

    void removeOfNoFilterIsInvalid()
    {
        QFETCH(int, position);
        buildChain(3);
        KernelSignalLog log;
        CmdRemoveFilter command(position);
        QVERIFY(!command.isValid());
        // Called directly, without a stack, to show that both are without effect on an invalid
        // command.
        command.redo();
        command.undo();
        QCOMPARE(chain(), QStringLiteral("1 2 3"));
        QCOMPARE(log.lines, QStringList());
    }

    // The history is purged while filters stay in the pipe (a new image, start-up); a filter removed
    // afterwards is held by the remove command alone.
    void aRemovedFilterIsDeletedOnceByItsLastHolder_data()
    {
        QTest::addColumn<bool>("purgeBetween");
        QTest::newRow("insert purged before the removal") << true;
        QTest::newRow("insert and removal on one stack") << false;
    }

    void aRemovedFilterIsDeletedOnceByItsLastHolder()
    {
        QFETCH(bool, purgeBetween);

        QUndoStack stack;
        stack.push(new CmdInsertFilter(new FakeFilter(1), 0));
        if (purgeBetween)
            stack.clear();
        stack.push(new CmdRemoveFilter(0));
        QCOMPARE(chain(), QString());
        QCOMPARE(FakeFilter::alive.load(), 1);
        stack.clear();
        // Without the purge, both the insert and the remove command have dealt with this filter.
        // Zero shows that one of them deleted it; two deletions would give -1.
        QCOMPARE(FakeFilter::alive.load(), 0);
    }

    // Commands destroyed after the kernel data: the filters in its pipe went with the pipe, the
    // others go with their last command, once each.
    void commandsOutliveTheKernelData()
    {
        // Held by pointers so that the test picks the moment each history dies, before or after
        // the kernel data.
        auto inPipe = std::make_unique<QUndoStack>();
        inPipe->push(new CmdInsertFilter(new FakeFilter(1), 0));
        inPipe->push(new CmdInsertFilter(new FakeFilter(2), 1));
        auto outOfPipe = std::make_unique<QUndoStack>();
        outOfPipe->push(new CmdInsertFilter(new FakeFilter(3), 2));
        outOfPipe->push(new CmdRemoveFilter(2));
        outOfPipe->push(new CmdInsertFilter(new FakeFilter(4), 2));
        // This stack now holds two filters outside the pipe in different ways: 3 through an
        // applied removal and 4 through an undone insert.
        outOfPipe->undo();
        QCOMPARE(chain(), QStringLiteral("1 2"));

        delete kernelData;
        // Filters 1 and 2 went with the pipe, leaving 3 and 4 to their commands.
        QCOMPARE(FakeFilter::alive.load(), 2);
        outOfPipe.reset();
        QCOMPARE(FakeFilter::alive.load(), 0);
        // These commands refer to filters that are already deleted, so their destruction must
        // leave the filters and the former pipe alone.
        inPipe.reset();
        // cleanup() reads the pipe right after this test, so a new kernel has to be in place
        // before it returns.
        useKernelData();
    }

    // The window's history goes at exit, holding a filter out of the pipe; a fault shows as the
    // program's crash after the last test, a filter never deleted as the leak checker's report.
    void aHistoryDestroyedAtExitDisposesOfItsFilter()
    {
        QUndoStack& history = historyDestroyedAtExit();
        // A counted filter would make cleanup() fail, because this one is still held by the
        // history when the count is checked.
        history.push(new CmdInsertFilter(new UncountedFilter(1), 0));
        history.undo();
        QCOMPARE(chain(), QString());
    }

    void aFilterStillRunningIsDeletedWhenItsRunEnds()
    {
        QUndoStack stack;
        auto* filter = new BlockingFilter(1);
        stack.push(new CmdInsertFilter(filter, 0));
        int processed = 0;
        QObject receiver;
        // The receiver lives in the test's thread, so a signal from a worker is queued and handled
        // while the test waits below. That lets processed be a plain int. The handler owns the
        // finished image and deletes it.
        connect(pipe, &NvImageFilterPipe::signalImageProcessed, &receiver, [&](NvImage* image, Int64) {
            delete image;
            ++processed;
        });
        QVERIFY(pipe->pushImageToInput(new NvImage(8, 8, 3, nullptr), 1, true));
        // Waits until the worker is really inside the filter; undoing earlier could take the
        // filter out before its run had begun.
        QVERIFY(filter->entered.tryAcquire(1, 30000));

        stack.undo();  // out of the pipe, while a worker is inside it
        stack.clear(); // the command lets go of it
        // Neither the pipe nor a command holds the filter now, yet it has to live on because the
        // worker is still running in it.
        QCOMPARE(FakeFilter::alive.load(), 1);
        // The last use of the filter by the test: once released, it may be deleted at any moment.
        filter->proceed.release();
        QTRY_COMPARE_WITH_TIMEOUT(processed, 1, 30000);
        QCOMPARE(FakeFilter::alive.load(), 0);
    }

    void moveReordersAndUndoRestores_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("applied");
        QTest::addColumn<QStringList>("signalLines");

        // The target counts positions before the move and names the filter to go in front of.
        // Moving 0 to 3 puts filter 1 in front of filter 4, giving "2 3 1 4", though it ends up at
        // position 2. The signal of the undo swaps the two numbers as given, "3 0", and does not
        // use the final position.
        QTest::newRow("toward the front")
            << 3 << 1 << "1 4 2 3" << QStringList({"filterMoved 4 3 1", "filterMoved 4 1 3"});
        QTest::newRow("toward the end") << 0 << 3 << "2 3 1 4"
                                        << QStringList({"filterMoved 1 0 3", "filterMoved 1 3 0"});
        // Target 4 is the length of the chain and means behind the last filter.
        QTest::newRow("to the end") << 1 << 4 << "1 3 4 2" << QStringList({"filterMoved 2 1 4", "filterMoved 2 4 1"});
        QTest::newRow("to the front") << 2 << 0 << "3 1 2 4" << QStringList({"filterMoved 3 2 0", "filterMoved 3 0 2"});
        // Targets equal to the source or one past it leave the order as it is, so no signal is
        // expected either way.
        QTest::newRow("in front of itself") << 1 << 1 << "1 2 3 4" << QStringList();
        QTest::newRow("right behind itself") << 1 << 2 << "1 2 3 4" << QStringList();
    }

    void moveReordersAndUndoRestores()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, applied);
        QFETCH(QStringList, signalLines);

        buildChain(4);
        KernelSignalLog log;
        QUndoStack stack;
        stack.push(new CmdMoveFilter(from, to));
        QCOMPARE(chain(), applied);
        stack.undo();
        QCOMPARE(chain(), QStringLiteral("1 2 3 4"));
        stack.redo();
        QCOMPARE(chain(), applied);
        // The redo adds a third line for a real move, so the comparison is limited to the first
        // move and its undo.
        QCOMPARE(log.lines.mid(0, 2), signalLines);
    }

    void moveOfNoFilterIsInvalid()
    {
        buildChain(2);
        // Two filters occupy positions 0 and 1, so 2 is just past the end as a source. The other
        // two cases are a negative source and a negative target.
        QVERIFY(!CmdMoveFilter(2, 0).isValid());
        QVERIFY(!CmdMoveFilter(-1, 0).isValid());
        QVERIFY(!CmdMoveFilter(0, -1).isValid());
    }

    void enableRestoresTheFormerSwitchValue_data()
    {
        QTest::addColumn<QVariant>("before");
        QTest::addColumn<bool>("on");

        QTest::newRow("switch off") << QVariant(1) << false;
        QTest::newRow("switch on") << QVariant(0) << true;
        // Unlike the animation switches, this command still applies when the value is already
        // right: both the push and the undo send a signal.
        QTest::newRow("already on") << QVariant(1) << true;
    }

    void enableRestoresTheFormerSwitchValue()
    {
        QFETCH(QVariant, before);
        QFETCH(bool, on);

        NvKernelObjectData* data = storeFilterData(1, makeFilterData(before));
        KernelSignalLog log;
        QUndoStack stack;
        stack.push(new CmdEnableFilter(FILTER_TYPE, 1, on));
        QCOMPARE(data->getDefaultKeyframes().at(0).getValue().toBool(), on);
        stack.undo();
        // Compares the whole variant rather than its truth value, so the number stored before has
        // to come back.
        QCOMPARE(data->getDefaultKeyframes().at(0).getValue(), before);
        QCOMPARE(log.lines, QStringList({"changed 2090 1", "changed 2090 1"}));
        // Data is stored under index 1 alone, so index 2 has nothing to switch.
        QVERIFY(!CmdEnableFilter(FILTER_TYPE, 2, on).isValid());
    }

    void previewSettingsRestoreTheFormerStyleAndColour_data()
    {
        QTest::addColumn<int>("styleBefore");
        QTest::addColumn<int>("style");
        QTest::addColumn<QStringList>("signalLines");

        QTest::newRow("overlay over no preview") << 0 << 2 << QStringList({"preview 2 #0000ff", "preview 0 #ff0000"});
        QTest::newRow("off over processed") << 1 << 0 << QStringList({"preview 0 #0000ff", "preview 1 #ff0000"});
        // Style 7 is not restored as it was: undo reports style 0.
        QTest::newRow("a style out of range counts as off")
            << 7 << 1 << QStringList({"preview 1 #0000ff", "preview 0 #ff0000"});
    }

    void previewSettingsRestoreTheFormerStyleAndColour()
    {
        QFETCH(int, styleBefore);
        QFETCH(int, style);
        QFETCH(QStringList, signalLines);

        // Set directly before the log starts, so that the two expected lines come from the command
        // and its undo.
        kernelData->previewStyle = PreviewStyle(styleBefore);
        kernelData->overlayColor = Qt::red;
        KernelSignalLog log;
        QUndoStack stack;
        stack.push(new CmdChangePreviewSettings(PreviewStyle(style), Qt::blue));
        QCOMPARE(int(kernelData->previewStyle), style);
        QCOMPARE(kernelData->overlayColor, QColor(Qt::blue));
        stack.undo();
        QCOMPARE(kernelData->overlayColor, QColor(Qt::red));
        QCOMPARE(log.lines, signalLines);
        // init() does not reset the preview style, so it is put back here for the tests that
        // follow.
        kernelData->previewStyle = PREVIEW_OFF;
    }

    void frameChangeKeepsTheSavedFlag_data()
    {
        QTest::addColumn<quint32>("current");
        QTest::addColumn<qint64>("frame");
        QTest::addColumn<quint32>("stored");
        QTest::addColumn<QStringList>("signalLines");

        QTest::newRow("forward") << quint32(10) << qint64(250) << quint32(250)
                                 << QStringList({"frame 250", "frame 10"});
        // The largest 32-bit frame has to come back as 4294967295; widened with its sign it would
        // be reported as -1.
        QTest::newRow("current frame widened without sign")
            << quint32(0xFFFFFFFF) << qint64(3) << quint32(3) << QStringList({"frame 3", "frame 4294967295"});
        // The frame is 4294967296 + 5. The signal carries the full 4294967301, while the kernel's
        // 32-bit field keeps 5.
        QTest::newRow("store keeps the low 32 bits")
            << quint32(0) << (qint64(1) << 32) + 5 << quint32(5) << QStringList({"frame 4294967301", "frame 0"});
    }

    void frameChangeKeepsTheSavedFlag()
    {
        QFETCH(quint32, current);
        QFETCH(qint64, frame);
        QFETCH(quint32, stored);
        QFETCH(QStringList, signalLines);

        kernelData->currentFrame = current;
        KernelSignalLog log;
        QUndoStack stack;
        auto* command = new CmdChangeFrame(frame);
        QVERIFY(command->isMergeable());
        stack.push(command);
        QCOMPARE(kernelData->currentFrame, stored);
        stack.undo();
        QCOMPARE(kernelData->currentFrame, current);
        QCOMPARE(log.lines, signalLines);
        QVERIFY(kernelData->saved);
        // Checks the other direction as well: a frame change neither clears a set flag nor sets a
        // cleared one.
        kernelData->saved = false;
        stack.redo();
        QVERIFY(!kernelData->saved);
    }

    void frameChangeTakesTheTargetOfAnotherFrameChange()
    {
        kernelData->currentFrame = 1;
        CmdChangeFrame first(5);
        CmdChangeFrame second(9);
        CmdSetCurrentView other(-1, -1);
        QVERIFY(!first.mergeMeWith(&other));
        // The first command takes over target 9 but keeps its own starting frame, so a single undo
        // goes from 9 straight back to 1. A command of another kind is refused and changes
        // nothing.
        QVERIFY(first.mergeMeWith(&second));
        first.redo();
        QCOMPARE(kernelData->currentFrame, 9u);
        first.undo();
        QCOMPARE(kernelData->currentFrame, 1u);
    }

    void currentViewNeedsAnExistingObject_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("valid");

        QTest::newRow("no such view") << 1202 << 5 << false;
        QTest::newRow("no view") << -1 << -1 << true;
        QTest::newRow("an existing object") << FILTER_TYPE << 1 << true;
        // An index of -1 needs no stored object, even when a type is given.
        QTest::newRow("half given") << 1202 << -1 << true;
    }

    void currentViewNeedsAnExistingObject()
    {
        QFETCH(int, type);
        QFETCH(int, index);
        QFETCH(bool, valid);

        storeFilterData(1);
        kernelData->currentViewType = 1202;
        kernelData->currentViewIndex = 2;
        KernelSignalLog log;
        QUndoStack stack;
        auto* command = new CmdSetCurrentView(type, index);
        // Checked before the push, because from then on the stack owns the command and decides how
        // long it lives.
        QCOMPARE(command->isValid(), valid);
        stack.push(command);
        if (valid) {
            QCOMPARE(kernelData->currentViewType.load(), type);
            QCOMPARE(kernelData->currentViewIndex.load(), index);
        }
        stack.undo();
        // Holds for the invalid row too, where nothing was changed. No object is stored for 1202
        // and 2, so undo restores the former view without asking whether it exists.
        QCOMPARE(kernelData->currentViewType.load(), 1202);
        QCOMPARE(kernelData->currentViewIndex.load(), 2);
        const QStringList expected =
            valid ? QStringList({QStringLiteral("view %1 %2").arg(type).arg(index), "view 1202 2"}) : QStringList();
        QCOMPARE(log.lines, expected);
    }

    void animationSwitchesApplyOnlyWhenTheyChangeTheFlag_data()
    {
        QTest::addColumn<bool>("showCommand");
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("argument");

        QTest::newRow("animation on") << false << false << true;
        QTest::newRow("animation off") << false << true << false;
        QTest::newRow("animation already on") << false << true << true;
        QTest::newRow("path hidden") << true << true << false;
        QTest::newRow("path already shown") << true << true << true;
    }

    void animationSwitchesApplyOnlyWhenTheyChangeTheFlag()
    {
        QFETCH(bool, showCommand);
        QFETCH(bool, before);
        QFETCH(bool, argument);

        NvKernelObjectData* data = storeFilterData(1);
        // A reference to whichever flag the row is about, so the same checks serve both commands.
        bool& flag = showCommand ? data->animationVisible : data->animated;
        flag = before;
        KernelSignalLog log;
        QUndoStack stack;
        NvTZKernelCommand* command =
            showCommand ? static_cast<NvTZKernelCommand*>(new CmdShowAnimation(FILTER_TYPE, 1, argument))
                        : new CmdSwitchAnimation(FILTER_TYPE, 1, argument);
        // A command that would leave the flag as it is counts as invalid and sends no signal. The
        // flag checks below hold in both cases, since before and argument are then equal.
        const bool valid = before != argument;
        QCOMPARE(command->isValid(), valid);
        stack.push(command);
        QCOMPARE(flag, argument);
        stack.undo();
        QCOMPARE(flag, before);
        QCOMPARE(log.lines.size(), valid ? 2 : 0);
    }

    void setAnimationExchangesTheKeyframes()
    {
        NvKernelObjectData* data = storeFilterData(1);
        data->animated = true;
        QList<NvParamKeyframe> old{NvParamKeyframe(3, 30)};
        data->setAnimation(1, old);
        KernelSignalLog log;
        QUndoStack stack;
        QList<NvParamKeyframe> keyframes{NvParamKeyframe(5, 50), NvParamKeyframe(8, 80)};

        // Reads the keyframes afresh at each call, so it shows the state after the latest step.
        auto frames = [data] {
            QList<qint64> result;
            for (const NvParamKeyframe& keyframe : data->getAnimationKeyframes(1))
                result << keyframe.getFrame();
            return result;
        };
        stack.push(new CmdSetAnimation(FILTER_TYPE, 1, 1, keyframes));
        // The old keyframe at 3 is gone, not merged with the new ones; the default at -1 stays
        // throughout.
        QCOMPARE(frames(), QList<qint64>({-1, 5, 8}));
        stack.undo();
        QCOMPARE(frames(), QList<qint64>({-1, 3}));
        stack.redo();
        QCOMPARE(frames(), QList<qint64>({-1, 5, 8}));
        QCOMPARE(log.lines, QStringList({"changed 2090 1", "changed 2090 1", "changed 2090 1"}));
    }

    void updateAnimationMergesAndTheSameMergeUndoes()
    {
        NvKernelObjectData* data = storeFilterData(1);
        data->animated = true;
        QList<NvParamKeyframe> old{NvParamKeyframe(3, 30)};
        data->setAnimation(1, old);
        QUndoStack stack;
        QList<NvParamKeyframe> keyframes{NvParamKeyframe(5, 50)};

        stack.push(new CmdUpdateAnimation(FILTER_TYPE, 1, 1, keyframes));
        QCOMPARE(data->getKeyframe(1, 5).getValue().toInt(), 50);
        // Here the old keyframe survives: the default, 3 and 5 make three. Undo takes out 5 and
        // leaves two.
        QCOMPARE(data->getAnimationKeyframes(1).size(), 3);
        stack.undo();
        QCOMPARE(data->getAnimationKeyframes(1).size(), 2);
        // No object is stored under index 7, so there is nothing to update.
        QVERIFY(!CmdUpdateAnimation(FILTER_TYPE, 7, 1, keyframes).isValid());
    }
};

// Supplies main() with an application object, whose event loop the queued image signal needs. The
// static history is destroyed after this main() returns.
QTEST_MAIN(TestNvFilterCommands)
#include "tst_NvFilterCommands.moc"
