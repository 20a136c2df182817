/*
 * Checks the three-point node and the byte form of node states as plain values, without a scene or
 * window. The node cases cover padding, validity and the switch between absolute and relative
 * control points. The codec cases first pin the written bytes, then feed handmade bytes to the
 * reader through a data table, short and unknown ones included. No state is shared between the
 * cases.
 */
#include <QTest>

#include "NvBezierPoint.h"

// Test columns store their values as QVariant, which needs the enum declared as a metatype.
Q_DECLARE_METATYPE(NvBezierPoint::Synchro)

class TestNvBezierPoint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void constructors();
    void relativeHandlesRoundTrip();
    void codecWritesOnlyTheCouplingMode();
    void codecReads_data();
    void codecReads();
};

void TestNvBezierPoint::constructors()
{
    const NvBezierPoint blank;
    QCOMPARE(blank.size(), 3);
    QVERIFY(!blank.valid);
    QCOMPARE(blank.synchro, NvBezierPoint::SmoothSynchro);

    const NvBezierPoint copied(QPolygon({QPoint(1, 2), QPoint(3, 4), QPoint(5, 6)}));
    QVERIFY(copied.valid);
    QCOMPARE(copied.at(2), QPoint(5, 6));

    // A short array is padded, so that every reader can take all three points.
    const NvBezierPoint shortOne(QPolygon({QPoint(7, 8)}));
    QCOMPARE(shortOne.size(), 3);
    QCOMPARE(shortOne.at(0), QPoint(7, 8));
    QCOMPARE(shortOne.at(2), QPoint(0, 0));
}

void TestNvBezierPoint::relativeHandlesRoundTrip()
{
    NvBezierPoint node(QPolygon({QPoint(5, 10), QPoint(20, 30), QPoint(40, 35)}));
    // Relative mode turns the two outer points into offsets from the middle one, which stays
    // absolute: (5, 10) - (20, 30) = (-15, -20).
    node.setRelativeHandles(true);
    QCOMPARE(node, QPolygon({QPoint(-15, -20), QPoint(20, 30), QPoint(20, 5)}));
    // Switching to the mode already in force must change nothing; a second subtraction would make
    // the left point (-35, -50).
    node.setRelativeHandles(true);
    QCOMPARE(node.at(0), QPoint(-15, -20));
    node.setRelativeHandles(false);
    QCOMPARE(node, QPolygon({QPoint(5, 10), QPoint(20, 30), QPoint(40, 35)}));
    QVERIFY(!node.relative);
}

void TestNvBezierPoint::codecWritesOnlyTheCouplingMode()
{
    NvNodeState symmetric;
    symmetric.synchro = NvBezierPoint::SymmetricSynchro;
    symmetric.selected = true;
    symmetric.dragged = NvNodeState::NodeDragged;
    NvNodeState free;
    free.synchro = NvBezierPoint::NoSynchro;
    // A state takes three bytes: dragged as a signed value, then selected, then the mode. The
    // selection and drag set above still come out as ff 00.
    QCOMPARE(NvNodeStateCodec::toBytes({symmetric, free}), QByteArray::fromHex("ff0002ff0000"));
    QVERIFY(NvNodeStateCodec::toBytes({}).isEmpty());

    const QList<NvNodeState> back = NvNodeStateCodec::fromBytes(NvNodeStateCodec::toBytes({symmetric, free}));
    QCOMPARE(back.size(), 2);
    QVERIFY(!back.at(0).selected);
    QCOMPARE(back.at(0).dragged, NvNodeState::NothingDragged);
    QCOMPARE(back.at(0).synchro, NvBezierPoint::SymmetricSynchro);
    QCOMPARE(back.at(1).synchro, NvBezierPoint::NoSynchro);
}

void TestNvBezierPoint::codecReads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<int>("dragged");
    QTest::addColumn<NvBezierPoint::Synchro>("synchro");

    // 7 / 3 gives two whole states, and the leftover byte is dropped.
    QTest::newRow("seven bytes give two states")
        << QByteArray::fromHex("ff0002ff000007") << 2 << false << -1 << NvBezierPoint::SymmetricSynchro;
    QTest::newRow("too short for a state")
        << QByteArray::fromHex("ff00") << 0 << false << -1 << NvBezierPoint::SmoothSynchro;
    QTest::newRow("selected and dragged come back")
        << QByteArray::fromHex("010100") << 1 << true << 1 << NvBezierPoint::NoSynchro;
    QTest::newRow("unknown mode reads smooth")
        << QByteArray::fromHex("ff0009") << 1 << false << -1 << NvBezierPoint::SmoothSynchro;
    QTest::newRow("negative mode reads smooth")
        << QByteArray::fromHex("ff00fe") << 1 << false << -1 << NvBezierPoint::SmoothSynchro;
    // A dragged value beyond the node's three points would index past them.
    QTest::newRow("unknown dragged point reads nothing")
        << QByteArray::fromHex("050002") << 1 << false << -1 << NvBezierPoint::SymmetricSynchro;
}

void TestNvBezierPoint::codecReads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    const QList<NvNodeState> states = NvNodeStateCodec::fromBytes(bytes);
    QCOMPARE(states.size(), count);
    // first() needs a non-empty list, so a row that expects no states ends here.
    if (count == 0)
        return;
    QTEST(states.first().selected, "selected");
    QTEST(int(states.first().dragged), "dragged");
    QTEST(states.first().synchro, "synchro");
}

QTEST_APPLESS_MAIN(TestNvBezierPoint)
#include "tst_NvBezierPoint.moc"
