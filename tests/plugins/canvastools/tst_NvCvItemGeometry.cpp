/*
 * Checks the integer geometry behind canvas items against fixed values: rounding, midpoints,
 * segment intersection, hit squares, the constraint to axes and diagonals, and the label text. The
 * functions under test are called with plain values and judged by what they return, so the tests
 * share no state and need no order. The midpoints build on the rounding rule tested first, and the
 * hit test on the square's extent.
 */
#include <QTest>

#include "NvCvItemGeometry.h"

using namespace NvCvItemGeometry;

class TestNvCvItemGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundsHalvesUp_data();
    void roundsHalvesUp();
    void midpoints();
    void segments_data();
    void segments();
    void hitSquareAndItsDiagonals();
    void shiftConstraint_data();
    void shiftConstraint();
    void label();
};

void TestNvCvItemGeometry::roundsHalvesUp_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("rounded");
    QTest::newRow("1.5") << 1.5 << 2;
    QTest::newRow("2.5") << 2.5 << 3;
    // A half goes towards plus infinity below zero too, where std::round() would give -2.
    QTest::newRow("-1.5") << -1.5 << -1;
    QTest::newRow("-2.5") << -2.5 << -2;
    // Adding 0.5 gives -2.1, which has to be floored to -3; a plain cast to int would give -2.
    QTest::newRow("-2.6") << -2.6 << -3;
    QTest::newRow("0.49") << 0.49 << 0;
}

void TestNvCvItemGeometry::roundsHalvesUp()
{
    QFETCH(double, value);
    QFETCH(int, rounded);
    QCOMPARE(roundHalfUp(value), rounded);
}

void TestNvCvItemGeometry::midpoints()
{
    QCOMPARE(roundedMidpoint(QPoint(0, 0), QPoint(3, 5)), QPoint(2, 3));
    // The exact middle is (-1.5, -2.5). Halves go up, so the result is not the mirror image of the
    // one above.
    QCOMPARE(roundedMidpoint(QPoint(0, 0), QPoint(-3, -5)), QPoint(-1, -2));
    QCOMPARE(roundedMidpoint(QPoint(-7, 4), QPoint(-2, 9)), QPoint(-4, 7));
}

void TestNvCvItemGeometry::segments_data()
{
    QTest::addColumn<QPoint>("a1");
    QTest::addColumn<QPoint>("a2");
    QTest::addColumn<QPoint>("b1");
    QTest::addColumn<QPoint>("b2");
    QTest::addColumn<bool>("meet");
    QTest::newRow("crossing") << QPoint(0, 0) << QPoint(10, 10) << QPoint(0, 10) << QPoint(10, 0) << true;
    QTest::newRow("apart") << QPoint(0, 0) << QPoint(10, 0) << QPoint(0, 5) << QPoint(10, 5) << false;
    // The infinite lines would cross at (5, 0), but the second segment begins at y = 1.
    QTest::newRow("short of the line") << QPoint(0, 0) << QPoint(10, 0) << QPoint(5, 1) << QPoint(5, 8) << false;
    QTest::newRow("touching at an end") << QPoint(0, 0) << QPoint(10, 0) << QPoint(10, 0) << QPoint(20, 7) << true;
    QTest::newRow("end on the other") << QPoint(0, 0) << QPoint(10, 0) << QPoint(5, 0) << QPoint(5, 9) << true;
    // All four points lie on one line, so asking on which side a point lies cannot decide; the
    // overlap along the line does.
    QTest::newRow("collinear overlapping") << QPoint(0, 0) << QPoint(10, 10) << QPoint(5, 5) << QPoint(20, 20) << true;
    // On one line but far apart: no hit anywhere along the line.
    QTest::newRow("collinear apart") << QPoint(0, 0) << QPoint(10, 10) << QPoint(196, 196) << QPoint(203, 203) << false;
    // The x difference of 4,000,000,000 does not fit a 32-bit int, and the cross product of the
    // two directions, 1.6e19, exceeds a signed 64-bit integer as well.
    QTest::newRow("large coordinates") << QPoint(-2000000000, 0) << QPoint(2000000000, 0) << QPoint(0, -2000000000)
                                       << QPoint(1, 2000000000) << true;
}

void TestNvCvItemGeometry::segments()
{
    QFETCH(QPoint, a1);
    QFETCH(QPoint, a2);
    QFETCH(QPoint, b1);
    QFETCH(QPoint, b2);
    QFETCH(bool, meet);
    QCOMPARE(linesIntersect(a1, a2, b1, b2), meet);
    // The answer must not depend on which segment comes first or on the direction in which one is
    // given.
    QCOMPARE(linesIntersect(b2, b1, a1, a2), meet);
}

void TestNvCvItemGeometry::hitSquareAndItsDiagonals()
{
    // QRect corners are inclusive. The even size 8 reaches 4 to the left but 3 to the right,
    // 6..13, while the odd size 5 is centred, 8..12.
    QCOMPARE(hitSquare(QPoint(10, 10), 8), QRect(QPoint(6, 6), QPoint(13, 13)));
    QCOMPARE(hitSquare(QPoint(10, 10), 5), QRect(QPoint(8, 8), QPoint(12, 12)));
    // A horizontal line through the square meets a diagonal; one beside it does not.
    QVERIFY(segmentHitsSquare(QPoint(0, 12), QPoint(100, 12), QPoint(50, 10), 8));
    // The square covers x 46..53 and y 6..13, so y = 14 is one row below it.
    QVERIFY(!segmentHitsSquare(QPoint(0, 14), QPoint(100, 14), QPoint(50, 10), 8));
    // The height fits, but the segment ends at x = 40, short of 46.
    QVERIFY(!segmentHitsSquare(QPoint(0, 10), QPoint(40, 10), QPoint(50, 10), 8));
}

void TestNvCvItemGeometry::shiftConstraint_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QPoint>("constrained");
    QTest::newRow("flat") << QPoint(10, 2) << QPoint(10, 0);
    QTest::newRow("steep") << QPoint(2, 10) << QPoint(0, 10);
    // The longer side, 10, is kept. The shorter one either drops to 0, as for (10, 2), or grows to
    // the same length, as here, and keeps its sign.
    QTest::newRow("below 45") << QPoint(10, 8) << QPoint(10, 10);
    QTest::newRow("above 45") << QPoint(8, 10) << QPoint(10, 10);
    QTest::newRow("left up") << QPoint(-8, -10) << QPoint(-10, -10);
    QTest::newRow("right up") << QPoint(8, -10) << QPoint(10, -10);
    QTest::newRow("left down") << QPoint(-10, 8) << QPoint(-10, 10);
    QTest::newRow("left flat up") << QPoint(-10, -8) << QPoint(-10, -10);
    QTest::newRow("left horizontal") << QPoint(-10, 1) << QPoint(-10, 0);
    QTest::newRow("straight down") << QPoint(1, -10) << QPoint(0, -10);
    // A pointer on the fixed point has no direction to choose from and stays where it is.
    QTest::newRow("on the point") << QPoint(0, 0) << QPoint(0, 0);
}

void TestNvCvItemGeometry::shiftConstraint()
{
    QFETCH(QPoint, pointer);
    QFETCH(QPoint, constrained);
    QCOMPARE(constrainToAxes(QPoint(0, 0), pointer), constrained);
    const QPoint fixed(40, -7);
    // Repeats the row around another fixed point, since the constraint applies to the difference:
    // (40, -7) + (10, 8) is (50, 1) and becomes (50, 3).
    QCOMPARE(constrainToAxes(fixed, fixed + pointer), fixed + constrained);
}

void TestNvCvItemGeometry::label()
{
    QCOMPARE(labelText("3", "12.50mm"), QString(" 3 <12.50mm> "));
    // Without a second text the angle brackets go too, while the spaces around the first one stay.
    QCOMPARE(labelText("3", QString()), QString(" 3 "));
}

QTEST_APPLESS_MAIN(TestNvCvItemGeometry)
#include "tst_NvCvItemGeometry.moc"
