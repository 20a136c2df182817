/*
 * Checks the undo commands that create, remove, change, show and recolour objects in the kernel's
 * shared store, mostly through a QUndoStack. A test puts objects in slots, pushes a command, then
 * undoes and redoes it, comparing the stored values, the signals logged and the number of data
 * objects still alive. That count carries the ownership rule: data belongs either to the store or
 * to the command holding it, and is deleted once. The store is a singleton shared by the tests, so
 * its flags are reset before each test and its objects cleared after it.
 */
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include <functional>
#include <memory>

#include "KernelSignalLog.h"
#include "KernelTestObjects.h"
#include "NvFilterCommands.h"
#include "NvTZKernelCommand.h"

using namespace KernelTestObjects;

typedef std::function<QUndoCommand*()> CommandFactory;
// Lets a factory be a column of QTest's data table, which keeps its values by meta type.
Q_DECLARE_METATYPE(CommandFactory)

class TestNvTZKernelCommand : public QObject
{
    Q_OBJECT

    NvTZKernelData* kernelData = nullptr;
    // The expected log lines spell this value out as 1301.
    const int type = OBJECT_TYPE;

private Q_SLOTS:
    void initTestCase()
    {
        kernelData = NvTZKernelData::getInstance();
        registerType();
    }

    void init()
    {
        // Starts from saved, so that a command clearing the flag shows. QTest calls this before
        // every data row, not just once per test function.
        kernelData->saved = true;
        kernelData->currentFrame = 0;
    }

    void cleanup()
    {
        // The test's own undo stacks and commands are already destroyed here, so once the store is
        // empty any data still counted has leaked.
        clearStore();
        QCOMPARE(CountedObjectData::alive, 0);
    }

    // The rows hold factories, not commands, because this function runs before init(): a command
    // built here would clear the flag before init() sets it again, and would look at the store
    // before slot 1 is filled.
    void makingACommandMarksTheDocumentUnsaved_data()
    {
        QTest::addColumn<CommandFactory>("make");
        QTest::addColumn<bool>("savedAfter");

        // A local copy lets the lambdas capture the number and not the test object.
        const int t = type;
        QTest::newRow("create") << CommandFactory([t] { return new CmdCreateObject(t, 9, makeObject()); }) << false;
        QTest::newRow("create on a taken slot")
            << CommandFactory([t] { return new CmdCreateObject(t, 1, makeObject()); }) << false;
        QTest::newRow("remove") << CommandFactory([t] { return new CmdRemoveObject(t, 1); }) << false;
        // Slot 9 is empty, so there is nothing to remove, yet constructing the command still marks
        // the document unsaved, as does the create on the taken slot 1.
        QTest::newRow("remove a missing object") << CommandFactory([t] { return new CmdRemoveObject(t, 9); }) << false;
        QTest::newRow("change") << CommandFactory([t] {
            return new CmdChangeObject(t, 1, descriptor()->createKeyframeVector(), false);
        }) << false;
        QTest::newRow("show") << CommandFactory([t] { return new CmdShowObject(t, 1, false); }) << false;
        QTest::newRow("displayed value") << CommandFactory([t] {
            return new CmdShowObjectValue(t, 1, QStringLiteral("area"));
        }) << false;
        QTest::newRow("colour") << CommandFactory([t] { return new CmdChangeObjectColor(t, 1, Qt::blue); }) << false;
        // Moving to another frame edits no object, so the flag stays true.
        QTest::newRow("frame change") << CommandFactory([] { return new CmdChangeFrame(7); }) << true;
    }

    void makingACommandMarksTheDocumentUnsaved()
    {
        QFETCH(CommandFactory, make);
        QFETCH(bool, savedAfter);

        storeObject(1);
        // The command is never pushed, so redo() does not run and the constructor alone must
        // account for the flag. Destroying the unapplied create commands must also delete their
        // data, or the count in cleanup() fails.
        std::unique_ptr<QUndoCommand> command(make());
        QCOMPARE(kernelData->saved, savedAfter);
    }

    void createStoresAndUndoTakesItBack()
    {
        KernelSignalLog log;
        QStringList storedDuringBeforeRemove;
        QObject receiver;
        // Records whether the object can still be found while the signal is being sent: listeners
        // rely on reading it before it goes. The receiver ends the connection when it leaves
        // scope, before the list the lambda refers to is destroyed.
        connect(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalObjectBeforeRemove, &receiver,
                [&](int t, int i) { storedDuringBeforeRemove << (kernelData->getObject(t, i) ? "stored" : "gone"); });
        QUndoStack stack;
        CountedObjectData* data = makeObject();

        stack.push(new CmdCreateObject(type, 5, data));
        QCOMPARE(kernelData->getObject(type, 5), data);
        stack.undo();
        QCOMPARE(kernelData->getObject(type, 5), nullptr);
        QCOMPARE(CountedObjectData::alive, 1); // held by the undone command
        stack.redo();
        QCOMPARE(kernelData->getObject(type, 5), data);
        QCOMPARE(log.lines, QStringList({"created 1301 5", "beforeRemove 1301 5", "removed 1301 5", "created 1301 5"}));
        QCOMPARE(storedDuringBeforeRemove, QStringList{"stored"});

        // A push after an undo discards the undone command, and with it the data it held.
        stack.undo();
        // Slot 5 is empty by now; this command serves only to push the undone create off the
        // stack.
        stack.push(new CmdShowObjectValue(type, 5, QStringLiteral("area")));
        QCOMPARE(CountedObjectData::alive, 0);
    }

    void createThatCannotStoreDoesNothingAndDeletesItsData_data()
    {
        QTest::addColumn<int>("commandType");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("valid");

        QTest::newRow("slot taken") << int(OBJECT_TYPE) << 1 << false;
        // isValid() is true here because slot 1 of type 1399 is free; that the type cannot be
        // stored shows only when the command runs.
        QTest::newRow("type no tool registered") << 1399 << 1 << true;
    }

    void createThatCannotStoreDoesNothingAndDeletesItsData()
    {
        QFETCH(int, commandType);
        QFETCH(int, index);
        QFETCH(bool, valid);

        CountedObjectData* existing = storeObject(1);
        KernelSignalLog log;
        {
            QUndoStack stack;
            auto* command = new CmdCreateObject(commandType, index, makeObject());
            QCOMPARE(command->isValid(), valid);
            stack.push(command);
            stack.undo();
            stack.redo();
            // The object already stored plus the refused one, which the command keeps through undo
            // and redo. Leaving this scope destroys the stack and brings the count to 1.
            QCOMPARE(CountedObjectData::alive, 2);
        }
        QCOMPARE(log.lines, QStringList());
        QCOMPARE(kernelData->getObject(type, 1), existing);
        QVERIFY(kernelData->isNullMap(kernelData->getObjectsOfType(1399)));
        QCOMPARE(CountedObjectData::alive, 1);
    }

    void removeTakesOutAndUndoPutsTheSameDataBack()
    {
        CountedObjectData* data = storeObject(4);
        KernelSignalLog log;
        QUndoStack stack;

        auto* missing = new CmdRemoveObject(type, 8);
        QVERIFY(!missing->isValid());
        // An invalid command may be pushed: it adds no line to the log, which starts with the
        // removal from slot 4.
        stack.push(missing);
        stack.push(new CmdRemoveObject(type, 4));
        QCOMPARE(kernelData->getObject(type, 4), nullptr);
        stack.undo();
        QCOMPARE(kernelData->getObject(type, 4), data);
        stack.redo();
        QCOMPARE(log.lines, QStringList({"beforeRemove 1301 4", "removed 1301 4", "created 1301 4",
                                         "beforeRemove 1301 4", "removed 1301 4"}));

        // Applied and then cleared away: the command deletes what it took out.
        stack.clear();
        QCOMPARE(CountedObjectData::alive, 0);
        QCOMPARE(kernelData->getObjectIdx(data), -1);
    }

    void storeAndHistoryClearedInEitherOrderDeleteEachDataOnce_data()
    {
        QTest::addColumn<bool>("storeFirst");
        QTest::newRow("store cleared first") << true;
        QTest::newRow("history cleared first") << false;
    }

    // Of the three objects, the store owns the one in slot 1 and the commands own those of slots 2
    // and 3. Clearing the history must leave the first alone, and clearing the store must leave
    // the other two, so that either order ends at 0 without a second deletion.
    void storeAndHistoryClearedInEitherOrderDeleteEachDataOnce()
    {
        QFETCH(bool, storeFirst);

        storeObject(2);
        QUndoStack stack;
        stack.push(new CmdCreateObject(type, 1, makeObject())); // applied: the store holds it
        stack.push(new CmdRemoveObject(type, 2));               // applied: the command holds it
        stack.push(new CmdCreateObject(type, 3, makeObject())); // undone: the command holds it
        stack.undo();
        QCOMPARE(CountedObjectData::alive, 3);

        if (storeFirst) {
            kernelData->clearObjects(false);
            stack.clear();
        } else {
            stack.clear();
            kernelData->clearObjects(false);
        }
        QCOMPARE(CountedObjectData::alive, 0);
    }

    void changeAlternatesBetweenNewAndOldValues()
    {
        storeObject(1);
        KernelSignalLog log;
        QUndoStack stack;
        NvParamKeyframeVector values = descriptor()->createKeyframeVector();
        descriptor()->setValue(values, QStringLiteral("pos"), QPoint(30, 40));
        descriptor()->setValue(values, QStringLiteral("dispv"), QStringLiteral("area"));

        // The vector is written whole, so one command moves both the position (index 3) and the
        // displayed value (index 2), and each step sends a single signal.
        stack.push(new CmdChangeObject(type, 1, values, false));
        QCOMPARE(storedValue(1, 3).toPoint(), QPoint(30, 40));
        QCOMPARE(storedValue(1, 2).toString(), QStringLiteral("area"));
        stack.undo();
        QCOMPARE(storedValue(1, 3).toPoint(), QPoint(1, 1));
        QCOMPARE(storedValue(1, 2).toString(), QStringLiteral("length"));
        stack.redo();
        QCOMPARE(storedValue(1, 3).toPoint(), QPoint(30, 40));
        QCOMPARE(log.lines, QStringList({"changed 1301 1", "changed 1301 1", "changed 1301 1"}));
    }

    void changeWithAnotherTypesVectorDoesNothing()
    {
        storeObject(1);
        KernelSignalLog log;
        NvKernelObjectDataDescr other(1302, 4);
        other.addParamDescr(3, QStringLiteral("pos"), QMetaType::QPoint, ParamDescr::KF_INTERPOLATED);
        NvParamKeyframeVector values = other.createKeyframeVector();
        // Index 3 is also the position in the stored type, so a command that wrote without
        // comparing types would turn (1, 1) into (9, 9).
        values[3] = NvParamKeyframe(-1, QPoint(9, 9));

        CmdChangeObject command(type, 1, values, true);
        // Validity depends on the object being there, not on the vector, so the mismatch has to be
        // caught in redo() and undo().
        QVERIFY(command.isValid());
        QVERIFY(command.isMergeable());
        command.redo();
        command.undo();
        QCOMPARE(storedValue(1, 3).toPoint(), QPoint(1, 1));
        QCOMPARE(log.lines, QStringList());
    }

    void mergeableOnlyWhenValid()
    {
        storeObject(1);
        const NvParamKeyframeVector values = descriptor()->createKeyframeVector();
        CmdChangeObject missing(type, 7, values, true);
        CmdChangeObject first(type, 1, values, true);
        CmdChangeObject second(type, 1, values, false);
        CmdShowObject show(type, 1, true);

        QVERIFY(!missing.isMergeable());
        // The command merged in was made with false and is still accepted: the flag of the
        // receiving command decides.
        QVERIFY(first.mergeMeWith(&second));
        QVERIFY(!first.mergeMeWith(&show));
        // The missing command is invalid and also aims at slot 7, not 1; merging is refused in
        // both directions.
        QVERIFY(!first.mergeMeWith(&missing));
        QVERIFY(!missing.mergeMeWith(&first));
    }

    void showRestoresTheFormerVisibility_data()
    {
        QTest::addColumn<bool>("visibleBefore");
        QTest::addColumn<bool>("show");

        QTest::newRow("hide a shown object") << true << false;
        QTest::newRow("show a hidden object") << false << true;
        // Tells restoring from inverting: with the object hidden before and show false, undo must
        // write false again, where the opposite of show would give true.
        QTest::newRow("hide a hidden object") << false << false;
    }

    void showRestoresTheFormerVisibility()
    {
        QFETCH(bool, visibleBefore);
        QFETCH(bool, show);

        storeObject(1, makeObject(QColor(Qt::red), visibleBefore));
        QSignalSpy spy(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalObjectShow);
        QUndoStack stack;

        stack.push(new CmdShowObject(type, 1, show));
        QCOMPARE(storedValue(1, 0).toBool(), show);
        stack.undo();
        QCOMPARE(storedValue(1, 0).toBool(), visibleBefore);

        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0), QVariantList({type, 1, show}));
        QCOMPARE(spy.at(1), QVariantList({type, 1, visibleBefore}));
    }

    // Undo has no name passed to it, so the command must read "length" from the object before its
    // first redo overwrites it.
    void displayedValueUndoRestoresTheNameShownAtConstruction()
    {
        storeObject(1);
        KernelSignalLog log;
        QUndoStack stack;

        stack.push(new CmdShowObjectValue(type, 1, QStringLiteral("perimeter")));
        QCOMPARE(storedValue(1, 2).toString(), QStringLiteral("perimeter"));
        stack.undo();
        QCOMPARE(storedValue(1, 2).toString(), QStringLiteral("length"));
        QCOMPARE(log.lines, QStringList({"showValue 1301 1 perimeter", "showValue 1301 1 length"}));
    }

    void colourUndoWritesTheFormerColour_data()
    {
        QTest::addColumn<QVariant>("before");
        QTest::addColumn<QString>("undone");

        QTest::newRow("a colour") << QVariant(QColor(Qt::red)) << "#ff0000";
        QTest::newRow("a colour name converts") << QVariant(QStringLiteral("#00ff00")) << "#00ff00";
        // The number 5 does not convert to a colour, so undo writes an invalid QColor and does not
        // bring the 5 back.
        QTest::newRow("no colour gives the invalid colour") << QVariant(5) << "invalid";
    }

    void colourUndoWritesTheFormerColour()
    {
        QFETCH(QVariant, before);
        QFETCH(QString, undone);

        storeObject(1, makeObject(before));
        KernelSignalLog log;
        QUndoStack stack;

        stack.push(new CmdChangeObjectColor(type, 1, Qt::blue));
        QCOMPARE(storedValue(1, 1).value<QColor>(), QColor(Qt::blue));
        stack.undo();
        const QVariant restored = storedValue(1, 1);
        // Even where a string was stored before, undo leaves a QColor: "#00ff00" comes back as a
        // colour, not as text.
        QCOMPARE(restored.typeId(), int(QMetaType::QColor));
        // An invalid QColor also gives "#000000" as its name, so it is spelled "invalid" here to
        // keep it apart from black.
        QCOMPARE(restored.value<QColor>().isValid() ? restored.value<QColor>().name() : QStringLiteral("invalid"),
                 undone);
        QCOMPARE(log.lines, QStringList({"colour 1301 1 #0000ff", "colour 1301 1 " + undone}));
    }

    void editsOfAnObjectThatLeftTheStoreAreLeftOut()
    {
        storeObject(1);
        KernelSignalLog log;
        CmdShowObject show(type, 1, false);
        CmdShowObjectValue value(type, 1, QStringLiteral("area"));
        CmdChangeObjectColor colour(type, 1, Qt::green);
        CmdChangeObject change(type, 1, descriptor()->createKeyframeVector(), false);
        // The commands were built while the object existed, so they are valid; they must look it
        // up again on each run, since the data they first saw is now deleted.
        clearStore();

        for (QUndoCommand* command : std::initializer_list<QUndoCommand*>{&show, &value, &colour, &change}) {
            command->redo();
            command->undo();
        }
        QCOMPARE(log.lines, QStringList());
        QCOMPARE(kernelData->getObject(type, 1), nullptr);
        // getObject() returning null would not reveal an empty entry left under index 1 by a
        // lookup that inserts, so the map itself is checked.
        QVERIFY(!kernelData->getObjectsOfType(type).contains(1));
    }
};

QTEST_MAIN(TestNvTZKernelCommand)
#include "tst_NvTZKernelCommand.moc"
