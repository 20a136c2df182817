#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include "NvCvTracker.h"

// The tracker item's areas, handles and drags on a canvas of its own.
class TestNvCvTracker : public QObject
{
    Q_OBJECT

    QGraphicsScene* canvas = nullptr;
    NvCvTracker* tracker = nullptr;

    void press(const QPoint& at)
    {
        QPoint point = at;
        QMouseEvent event(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        tracker->mousePressEvent(&event, point);
    }

    void moveTo(const QPoint& at)
    {
        QPoint point = at;
        QMouseEvent event(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        tracker->mouseMoveEvent(&event, point);
    }

private Q_SLOTS:
    void init()
    {
        canvas = new QGraphicsScene(0, 0, 200, 100);
        tracker = new NvCvTracker(nullptr, canvas, QString(), nullptr);
        tracker->show();
    }

    void cleanup()
    {
        delete tracker;
        delete canvas;
    }

    void freshAndConstrainedAreas()
    {
        QCOMPARE(tracker->rtti(), 1109);
        QCOMPARE(tracker->outerRect, QRect(QPoint(0, 0), QPoint(63, 63)));
        QCOMPARE(tracker->innerRect, QRect(QPoint(16, 16), QPoint(47, 47)));
        QCOMPARE(tracker->circleCentre, QPoint(31, 31));
        QCOMPARE(tracker->circleRadius, 16.0);
        QCOMPARE(tracker->areaPoints().boundingRect(), QRect(QPoint(-3, -3), QPoint(66, 66)));

        // A 10-wide search area shrinks the circle to fit and pulls its centre inside.
        tracker->setOuterRect(QRect(QPoint(40, 0), QPoint(49, 63)));
        QCOMPARE(tracker->circleRadius, 5.0);
        QCOMPARE(tracker->circleCentre, QPoint(44, 31));

        // A circle larger than the search area widens it.
        tracker->setCircle(QPoint(44, 31), 12.0);
        QCOMPARE(tracker->outerRect.width(), 24);
        QCOMPARE(tracker->outerRect.right(), 56);
    }

    void insideAndHandles()
    {
        QCOMPARE(tracker->inRect(QPoint(30, 30)), 1);
        QCOMPARE(tracker->inRect(QPoint(16, 30)), 0); // the inner edge is not inside it
        QCOMPARE(tracker->inRect(QPoint(5, 5)), 0);
        QCOMPARE(tracker->inRect(QPoint(63, 5)), -1); // nor the outer edge
        tracker->setInnerToRect(false);
        QCOMPARE(tracker->inRect(QPoint(31, 46)), 1);
        QCOMPARE(tracker->inRect(QPoint(31, 47)), 0);

        QCOMPARE(tracker->pointOnNode(QPoint(0, 0)), -1); // only an active item offers handles
        tracker->setActive(true);
        QCOMPARE(tracker->pointOnNode(QPoint(0, 0)), 0);
        QCOMPARE(tracker->pointOnNode(QPoint(63, 63)), 2);
        QCOMPARE(tracker->pointOnNode(QPoint(2, 0)), -1); // the handle square's edge
        QCOMPARE(tracker->pointOnNode(QPoint(31, 47)), 8);
        tracker->setInnerToRect(true);
        QCOMPARE(tracker->pointOnNode(QPoint(47, 16)), 5);
        tracker->contourMode = true;
        QCOMPARE(tracker->pointOnNode(QPoint(47, 16)), -1);
        QCOMPARE(tracker->pointOnNode(QPoint(0, 63)), 3);
    }

    void outerDragPushesTheInnerAreaToTheCanvasEdge()
    {
        tracker->setOuterRect(QRect(QPoint(0, 0), QPoint(63, 63)));
        press(QPoint(5, 30));
        // The search area moves alone until its left edge meets the pattern's (16)...
        moveTo(QPoint(15, 30));
        QCOMPARE(tracker->outerRect.left(), 10);
        QCOMPARE(tracker->innerRect.left(), 16);
        // ...then pushes it along.
        moveTo(QPoint(35, 30));
        QCOMPARE(tracker->outerRect.left(), 30);
        QCOMPARE(tracker->innerRect.left(), 30);
        QVERIFY(tracker->isNodesChanged());
        // Both stop at the canvas's edge.
        moveTo(QPoint(400, 30));
        QCOMPARE(tracker->outerRect.right(), 200);
        QCOMPARE(tracker->innerRect.left(), tracker->outerRect.left());
    }

    void cornerDragsStayOutsideThePattern()
    {
        tracker->setActive(true);
        press(QPoint(0, 0));
        moveTo(QPoint(40, 40));
        QCOMPARE(tracker->outerRect.topLeft(), QPoint(16, 16));
        press(QPoint(47, 47));
        moveTo(QPoint(100, 100));
        QCOMPARE(tracker->innerRect.bottomRight(), QPoint(63, 63));
    }

    void palePen()
    {
        tracker->setColor(Qt::black);
        tracker->setActive(false);
        QImage picture(100, 100, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        tracker->drawShape(painter);
        painter.end();
        QCOMPARE(picture.pixel(0, 30), QColor::fromHsv(0, 0, 85).rgb());
        tracker->setColor(QColor::fromHsv(120, 200, 180));
        QCOMPARE(tracker->getActivePen().color(), QColor::fromHsv(120, 200, 180));
    }

    // A pale tracker with its inner rectangle, an active one with its circle and handles, and an
    // active one in contour mode; CORVANTA_SCREENSHOTS names a folder to keep the picture in.
    void paintsOnAView()
    {
        canvas->setSceneRect(0, 0, 260, 100);
        canvas->setBackgroundBrush(Qt::white);
        tracker->setColor(Qt::blue);
        tracker->setOuterRect(QRect(QPoint(10, 10), QPoint(73, 73)));
        tracker->setInnerRect(QRect(QPoint(26, 26), QPoint(57, 57)));
        NvCvTracker circle(nullptr, canvas, QString(), nullptr);
        circle.setColor(Qt::red);
        circle.setInnerToRect(false);
        circle.setOuterRect(QRect(QPoint(95, 10), QPoint(158, 73)));
        circle.setCircle(QPoint(126, 41), 16);
        circle.setActive(true);
        circle.show();
        NvCvTracker contour(nullptr, canvas, QString(), nullptr);
        contour.setColor(QColor(0, 140, 0));
        contour.contourMode = true;
        contour.setOuterRect(QRect(QPoint(180, 10), QPoint(243, 73)));
        contour.setActive(true);
        contour.show();
        QGraphicsView view(canvas);
        view.resize(280, 120);
        const QImage picture = view.grab().toImage();
        QVERIFY(!picture.isNull());
        const QString keep = qEnvironmentVariable("CORVANTA_SCREENSHOTS");
        if (!keep.isEmpty())
            picture.save(keep + "/trackers.png");
    }
};

QTEST_MAIN(TestNvCvTracker)
#include "tst_NvCvTracker.moc"
