/*
 * Exercises the shared point buffer of NvCVSequence and the measures computed from it. Most tests
 * build a small sequence through sequenceOf, call one method and compare the result with numbers
 * worked out by hand. Copies share one reference-counted buffer until detach is called, so several
 * tests watch refCount as well as the points. Some measures are also stored in public fields and
 * some are only returned, and the tests pin down which is which.
 */
#include <QTest>

#include <opencv2/imgproc.hpp>

#include "NvPixelCore"

namespace {
// Each element takes 8 bytes, two 4-byte coordinates, which is the element size the point
// accessors expect; the test of 1-byte elements below shows them refusing another size.
NvCVSequence sequenceOf(const QList<QPoint>& points)
{
    NvCVSequence sequence(int(points.size()), 8);
    for (int i = 0; i < points.size(); ++i)
        sequence.putPoint(i, points[i].x(), points[i].y());
    return sequence;
}
} // namespace

class TestNvCVSequence : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults()
    {
        NvCVSequence sequence;
        QVERIFY(sequence.empty);
        QCOMPARE(sequence.count, 0);
        QVERIFY(!sequence.getData());
        QVERIFY(sequence.getPointArray(true).isEmpty());
        // The default ellipse size is the invalid QSize(-1, -1), not zero, so an ellipse that was
        // not computed can be told from a degenerate one.
        QCOMPARE(sequence.ellipseSize, QSize(-1, -1));
        QVERIFY(sequence.boundingRect.isNull());
        QCOMPARE(sequence.calculateArea(), 0.0);
        QCOMPARE(sequence.calculateCoG(), QPoint(0, 0));
    }

    void copiesShareUntilDetached()
    {
        NvCVSequence first = sequenceOf({{1, 2}, {3, 4}});
        NvCVSequence copy(first);
        QCOMPARE(first.buffer->refCount, 2);
        // There is no copy on write: a point put through one owner shows up in the other until
        // detach is called.
        copy.putPoint(0, 10, 20);
        int x = 0, y = 0;
        first.getPoint(0, x, y);
        QCOMPARE(QPoint(x, y), QPoint(10, 20));

        // Detaching moves this owner to a buffer of its own, so the shared count of 2 becomes 1
        // and 1.
        copy.detach();
        QCOMPARE(first.buffer->refCount, 1);
        QCOMPARE(copy.buffer->refCount, 1);
        copy.putPoint(0, 5, 6);
        first.getPoint(0, x, y);
        QCOMPARE(QPoint(x, y), QPoint(10, 20));
        // Point 1 was not written after the detach, so finding (3, 4) here proves that the
        // contents were copied along.
        copy.getPoint(1, x, y);
        QCOMPARE(QPoint(x, y), QPoint(3, 4));

        NvCVSequence assigned;
        assigned = first;
        QCOMPARE(first.buffer->refCount, 2);
        QVERIFY(!assigned.empty);
        // Self-assignment must leave the count at 2, held by first and assigned.
        assigned = assigned;
        QCOMPARE(first.buffer->refCount, 2);
        // Assigning a sequence its own buffer's other owner keeps the buffer alive.
        NvCVSequence alias(first);
        alias = first;
        QCOMPARE(first.buffer->refCount, 3);
        // Assigning an empty sequence gives up one share, 3 to 2, and leaves the other owners
        // their data.
        alias = NvCVSequence();
        QVERIFY(alias.empty);
        QCOMPARE(first.buffer->refCount, 2);
    }

    void clearTwice()
    {
        NvCVSequence sequence = sequenceOf({{1, 2}, {3, 4}, {5, 6}});
        NvCVSequence other(sequence);
        sequence.clear();
        // The second call must not release again: other still holds the buffer, and a second
        // decrement would take its count from 1 to 0.
        sequence.clear();
        QVERIFY(sequence.empty);
        // The count survives clear, so code that asks whether there are points has to look at
        // empty, not at count.
        QCOMPARE(sequence.count, 3);
        QCOMPARE(other.buffer->refCount, 1);
        // The -1 values are markers: getPoint on a cleared sequence leaves its output arguments
        // untouched.
        int x = -1, y = -1;
        sequence.getPoint(0, x, y);
        QCOMPARE(QPoint(x, y), QPoint(-1, -1));
        QVERIFY(!sequence.getElement(0));
        QVERIFY(sequence.getPointArray(false).isEmpty());
    }

    void accessorsCheckIndexAndElementSize()
    {
        NvCVSequence sequence = sequenceOf({{1, 2}, {3, 4}});
        // The origin is added only when getPointArray gets true: (1, 2) becomes (101, 202), while
        // the stored points stay as they were.
        sequence.originX = 100;
        sequence.originY = 200;
        QCOMPARE(sequence.getPointArray(true), (QList<QPoint>{{101, 202}, {103, 204}}));
        QCOMPARE(sequence.getPointArray(false), (QList<QPoint>{{1, 2}, {3, 4}}));
        QVERIFY(!sequence.getElement(2));
        QVERIFY(!sequence.getElement(-1));
        QCOMPARE(sequence.getElement(1), sequence.getData() + 8);
        // Index 2 is one past the last point, so this exercises the index check on writing; a
        // write that went through would land beyond the 16 bytes of two points.
        sequence.putPoint(2, 9, 9);
        // One-byte elements cannot hold a point, so reading leaves the markers alone and the point
        // array comes back empty.
        NvCVSequence bytes(4, 1);
        int x = -1, y = -1;
        bytes.putPoint(0, 7, 7);
        bytes.getPoint(0, x, y);
        QCOMPARE(QPoint(x, y), QPoint(-1, -1));
        QVERIFY(bytes.getPointArray(false).isEmpty());
    }

    void measures()
    {
        NvCVSequence square = sequenceOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
        // An open outline counts three sides of 10; the closed one adds the side from the last
        // point back to the first.
        QCOMPARE(square.calculatePerimeter(false), 30.0);
        QCOMPARE(square.calculatePerimeter(true), 40.0);
        // The field holds the result of the latest call, here the closed 40, so the order of the
        // two calls above matters.
        QCOMPARE(square.perimeter, 40.0);
        QCOMPARE(square.calculateArea(), 100.0);
        // The same square in the opposite direction must not give a negative area.
        NvCVSequence reversed = sequenceOf({{0, 10}, {10, 10}, {10, 0}, {0, 0}});
        QCOMPARE(reversed.calculateArea(), 100.0);
        // The rectangle counts pixels with both ends included, so coordinates 0 to 10 make a width
        // of 11.
        QCOMPARE(square.calculateBoundingRect(), QRect(0, 0, 11, 11));
        QCOMPARE(square.calculateCoG(), QPoint(5, 5));
        // Unlike the perimeter, the centre of gravity is only returned; the field keeps its
        // initial value.
        QCOMPARE(square.cog, QPoint(0, 0));
        // Points on one line enclose no area to divide by, so the centre falls back to (0, 0).
        NvCVSequence line = sequenceOf({{0, 0}, {5, 5}, {9, 9}});
        QCOMPARE(line.calculateCoG(), QPoint(0, 0));
    }

    void boundingEllipse()
    {
        // Up to five points the stored rectangle gives the ellipse; it is not recomputed.
        NvCVSequence few = sequenceOf({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
        // The corners are inclusive: width 14 - 10 + 1 = 5, height 29 - 20 + 1 = 10, and the
        // centre (12, 24.5) is cut to (12, 24). The points themselves would give a centre near (2,
        // 2), which shows that the stored rectangle is used.
        few.boundingRect = QRect(QPoint(10, 20), QPoint(14, 29));
        few.calculateBoundingEllipse();
        QCOMPARE(few.ellipseCenter, QPoint(12, 24));
        QCOMPARE(few.ellipseSize, QSize(5, 10));
        QCOMPARE(few.ellipseAngle, 0.0);

        // Six points on an ellipse of semi-axes 300 and 100 centred beyond 255.
        QList<QPoint> points;
        for (int i = 0; i < 6; ++i) {
            const double angle = i * M_PI / 3;
            // Rounding to whole pixels moves the points slightly off the ellipse, for example 700
            // + 86.6 to 787, hence the tolerances below.
            points.append(QPoint(qRound(1000 + 300 * std::cos(angle)), qRound(700 + 100 * std::sin(angle))));
        }
        NvCVSequence many = sequenceOf(points);
        many.calculateBoundingEllipse();
        QVERIFY(qAbs(many.ellipseCenter.x() - 1000) <= 1);
        QVERIFY(qAbs(many.ellipseCenter.y() - 700) <= 1);
        // The order of the two axes is OpenCV's choice.
        const int longer = qMax(many.ellipseSize.width(), many.ellipseSize.height());
        const int shorter = qMin(many.ellipseSize.width(), many.ellipseSize.height());
        // The size holds full axes, twice the semi-axes: 600 and 200.
        QVERIFY2(qAbs(longer - 600) <= 3, qPrintable(QString::number(longer)));
        QVERIFY2(qAbs(shorter - 200) <= 3, qPrintable(QString::number(shorter)));
    }

    void setBoundingEllipseTruncates()
    {
        NvCVSequence sequence;
        // The values tell truncation from rounding and from flooring: 3.9 gives 3, not 4, and -2.7
        // gives -2, not -3. The angle keeps its fraction.
        sequence.setBoundingEllipse(cv::RotatedRect(cv::Point2f(3.9f, -2.7f), cv::Size2f(5.99f, 7.5f), 12.5f));
        QCOMPARE(sequence.ellipseCenter, QPoint(3, -2));
        QCOMPARE(sequence.ellipseSize, QSize(5, 7));
        QCOMPARE(sequence.ellipseAngle, 12.5);
    }
};

QTEST_GUILESS_MAIN(TestNvCVSequence)
#include "tst_NvCVSequence.moc"
