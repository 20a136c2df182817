/*
 * Checks the undo commands that create, remove, change, select and rename calibrations. The
 * commands work on the one shared NvTZKernelData object, which init() sets back to the same two
 * calibrations before each test and data row. A test pushes a command on a QUndoStack, which runs
 * its redo() at once, then steps back and forth. After that it compares the stored records, the
 * name of the current calibration and the signals that KernelSignalLog wrote down, in their order.
 */
#include <QTest>
#include <QUndoStack>

#include "KernelSignalLog.h"
#include "NvCalibrationCommands.h"

namespace {
NvCalibData calib(double frameWidth, const QString& unit, double secondValue = 0.0)
{
    NvCalibData data;
    data.frameWidth = frameWidth;
    data.unit = unit;
    data.secondValue = secondValue;
    return data;
}
} // namespace

class TestNvCalibrationCommands : public QObject
{
    Q_OBJECT

    NvTZKernelData* kernelData = nullptr;

    QString stored(const QString& name) const
    {
        // The name is looked up first because value() would return a default record for an unknown
        // one, which could not be told from a stored record. A known one reads as width, unit and
        // second value, such as "40 cm 3".
        return kernelData->calibrations.contains(name) ? KernelSignalLog::record(kernelData->calibrations.value(name))
                                                       : QStringLiteral("none");
    }

private Q_SLOTS:
    void initTestCase() { kernelData = NvTZKernelData::getInstance(); }

    // Two calibrations, "Macro" current.
    void init()
    {
        kernelData->calibrations.clear();
        kernelData->calibrations.insert(QStringLiteral("Macro"), calib(2.5, QStringLiteral("mm")));
        kernelData->calibrations.insert(QStringLiteral("Wide"), calib(40, QStringLiteral("cm"), 3));
        kernelData->currentCalibration = QStringLiteral("Macro");
        // Set to true so that a test can see a command clear it.
        kernelData->saved = true;
    }

    void validityIsDecidedAtConstruction_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("valid");

        // The order matters: the test's switch uses the bare numbers 0 to 3 for the first four,
        // and Rename, 4, goes to its default branch.
        enum { Create, Remove, Change, Current, Rename };
        QTest::newRow("create a new name") << int(Create) << "Tele"
                                           << "" << true;
        QTest::newRow("create an existing name") << int(Create) << "Wide"
                                                 << "" << false;
        // Names are case-sensitive, so "wide" is free although "Wide" exists.
        QTest::newRow("names differ in case") << int(Create) << "wide"
                                              << "" << true;
        QTest::newRow("remove a known one") << int(Remove) << "Wide"
                                            << "" << true;
        QTest::newRow("remove an unknown one") << int(Remove) << "Tele"
                                               << "" << false;
        QTest::newRow("change a known one") << int(Change) << "Wide"
                                            << "" << true;
        QTest::newRow("change an unknown one") << int(Change) << "Tele"
                                               << "" << false;
        QTest::newRow("select a known one") << int(Current) << "Wide"
                                            << "" << true;
        // The empty name means that no calibration is current, so it is valid without being in the
        // map.
        QTest::newRow("select none") << int(Current) << ""
                                     << "" << true;
        QTest::newRow("select an unknown one") << int(Current) << "Tele"
                                               << "" << false;
        // A rename needs both a known old name and a free new one, and the two rows after this
        // break one condition each.
        QTest::newRow("rename to a free name") << int(Rename) << "Wide"
                                               << "Tele" << true;
        QTest::newRow("rename to a taken name") << int(Rename) << "Wide"
                                                << "Macro" << false;
        QTest::newRow("rename an unknown one") << int(Rename) << "Tele"
                                               << "Zoom" << false;
    }

    void validityIsDecidedAtConstruction()
    {
        QFETCH(int, kind);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, valid);

        KernelSignalLog log;
        // A copy rather than a reference, since the command changes the map itself.
        const auto before = kernelData->calibrations;
        QUndoStack stack;
        NvTZKernelCommand* command = nullptr;
        switch (kind) {
        case 0:
            command = new CmdCreateCalibration(first, calib(1, QStringLiteral("um")));
            break;
        case 1:
            command = new CmdRemoveCalibration(first);
            break;
        case 2:
            command = new CmdChangeCalibration(first, calib(1, QStringLiteral("um")));
            break;
        case 3:
            command = new CmdCurrentCalibration(first);
            break;
        default:
            command = new CmdRenameCalibration(first, second);
        }
        // Asked before the push, so the answer can only come from the state the constructor found.
        QCOMPARE(command->isValid(), valid);
        // Building a command is enough to mark the data as unsaved, even before it is pushed.
        QVERIFY(!kernelData->saved); // valid or not

        // The push runs the command and the undo takes it back, so a valid command has to end in
        // the starting state as well. An invalid one has to leave the data alone and send no
        // signal in push, undo and redo.
        stack.push(command);
        stack.undo();
        if (!valid) {
            stack.redo();
            QCOMPARE(log.lines, QStringList());
        }
        QCOMPARE(kernelData->calibrations.keys(), before.keys());
        QCOMPARE(kernelData->currentCalibration, QStringLiteral("Macro"));
    }

    void createAndRemoveAnnounceEachStep()
    {
        KernelSignalLog log;
        QUndoStack stack;

        stack.push(new CmdCreateCalibration(QStringLiteral("Tele"), calib(0.5, QStringLiteral("mm"), 1)));
        QCOMPARE(stored("Tele"), QStringLiteral("0.5 mm 1"));
        stack.undo();
        QCOMPARE(stored("Tele"), QStringLiteral("none"));
        stack.redo();
        stack.push(new CmdRemoveCalibration(QStringLiteral("Wide")));
        stack.undo();
        QCOMPARE(stored("Wide"), QStringLiteral("40 cm 3"));

        // The undo of a creation is announced as a removal, and the undo of a removal as a
        // creation with the full record. The push, undo and redo of "Tele" thus give the first
        // three lines, and the push and undo for "Wide" the last two.
        QCOMPARE(log.lines, QStringList({"calCreated Tele 0.5 mm 1", "calRemoved Tele", "calCreated Tele 0.5 mm 1",
                                         "calRemoved Wide", "calCreated Wide 40 cm 3"}));
    }

    void removingTheCurrentCalibrationLeavesItsName()
    {
        QUndoStack stack;
        stack.push(new CmdRemoveCalibration(QStringLiteral("Macro")));
        QCOMPARE(kernelData->currentCalibration, QStringLiteral("Macro"));
        QString name = QStringLiteral("");
        // The current name now points to no record, and the lookup falls back to width 0 in "pix".
        QCOMPARE(KernelSignalLog::record(kernelData->getCurrentCalibData(name)), QStringLiteral("0 pix 0"));
    }

    void changeSendsThePairAndUndoRestoresTheExactRecord()
    {
        KernelSignalLog log;
        QUndoStack stack;

        // The new record replaces the old one as a whole: its second value is 0, so the 3 of
        // "Wide" is gone until undo brings it back.
        stack.push(new CmdChangeCalibration(QStringLiteral("Wide"), calib(12.25, QStringLiteral("in"))));
        QCOMPARE(stored("Wide"), QStringLiteral("12.25 in 0"));
        stack.undo();
        QCOMPARE(stored("Wide"), QStringLiteral("40 cm 3"));
        // Each step sends two signals, first calChanged and then calAfter, both with the record
        // that is now in force. Undo sends the same pair with the old record.
        QCOMPARE(log.lines, QStringList({"calChanged Wide 12.25 in 0", "calAfter Wide 12.25 in 0",
                                         "calChanged Wide 40 cm 3", "calAfter Wide 40 cm 3"}));
    }

    void selectingSendsThePairWithTheSelectedRecord()
    {
        KernelSignalLog log;
        QUndoStack stack;

        stack.push(new CmdCurrentCalibration(QString()));
        QCOMPARE(kernelData->currentCalibration, QString());
        stack.undo();
        QCOMPARE(kernelData->currentCalibration, QStringLiteral("Macro"));
        stack.push(new CmdCurrentCalibration(QStringLiteral("Wide")));
        QCOMPARE(kernelData->currentCalibration, QStringLiteral("Wide"));

        QCOMPARE(log.lines,
                 QStringList({"calCurrent  0 pix 0", "calAfter  0 pix 0", "calCurrent Macro 2.5 mm 0",
                              "calAfter Macro 2.5 mm 0", "calCurrent Wide 40 cm 3", "calAfter Wide 40 cm 3"}));
    }

    void renameKeepsTheCurrentCalibrationCurrent_data()
    {
        QTest::addColumn<QString>("renamed");
        QTest::addColumn<QString>("currentAfter");

        // Only if the renamed calibration is the current one does the current name follow it.
        // Renaming "Wide" leaves "Macro" current.
        QTest::newRow("the current one") << "Macro"
                                         << "Close-up";
        QTest::newRow("another one") << "Wide"
                                     << "Macro";
    }

    void renameKeepsTheCurrentCalibrationCurrent()
    {
        QFETCH(QString, renamed);
        QFETCH(QString, currentAfter);

        KernelSignalLog log;
        QStringList currentSeenByReceiver;
        QObject receiver;
        // The lambda runs inside the emit, so it sees the data exactly as a receiver would at that
        // moment. The receiver object is declared after the list the lambda writes to, so it goes
        // first at the end of the test and takes the connection with it.
        connect(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalCalibrationRenamed, &receiver,
                [&] { currentSeenByReceiver << kernelData->currentCalibration; });
        // Read before the push, because afterwards the old name is no longer in the map and would
        // give "none".
        const QString record = stored(renamed);
        QUndoStack stack;

        stack.push(new CmdRenameCalibration(renamed, QStringLiteral("Close-up")));
        QCOMPARE(stored("Close-up"), record);
        QCOMPARE(stored(renamed), QStringLiteral("none"));
        QCOMPARE(kernelData->currentCalibration, currentAfter);
        stack.undo();
        QCOMPARE(stored(renamed), record);
        QCOMPARE(stored("Close-up"), QStringLiteral("none"));
        QCOMPARE(kernelData->currentCalibration, QStringLiteral("Macro"));

        // Undo is announced as a rename too, with the two names swapped.
        QCOMPARE(log.lines, QStringList({"calRenamed " + renamed + " Close-up", "calRenamed Close-up " + renamed}));
        // Renamed before the signal: receivers find the current calibration under its new name.
        QCOMPARE(currentSeenByReceiver, QStringList({currentAfter, QStringLiteral("Macro")}));
    }
};

QTEST_MAIN(TestNvCalibrationCommands)
#include "tst_NvCalibrationCommands.moc"
