/*
 * Checks a canvas object by itself: its defaults, its pens, the ties between active, selected and
 * current, and what the scene can find of it. Most tests leave out the tool and the view, and some
 * the scene too, so an object has to cope with null for each of them. Where a scene is used, it is
 * declared first and therefore destroyed last.
 */
#include <QTest>
#include <QToolBar>

#include "CanvasTestKit.h"
#include "NvCanvasImage.h"

class TestNvCvObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newObjectDefaults();
    void labelPenContrastsWithColor_data();
    void labelPenContrastsWithColor();
    void penStyleLeavesLabelPen();
    void activityImpliesSelection();
    void deletingSelectedObjectLeavesSelection();
    void degenerateGeometryStaysOutOfTheIndex_data();
    void degenerateGeometryStaysOutOfTheIndex();
    void hitListFindsObjectsByShape();
};

void TestNvCvObject::newObjectDefaults()
{
    // A graphics scene deletes the items it still holds when it goes. The object lives on the
    // stack, so it must be destroyed before the scene, which this order of declaration ensures.
    MyQCanvas scene;
    TestObject object(nullptr, &scene, nullptr, QRect(0, 0, 10, 10));
    QCOMPARE(object.step, 0.0);
    QVERIFY(object.unit.isEmpty() && object.displayValue.isEmpty());
    QVERIFY(!object.isActive() && !object.isLocked() && !object.isSelected());
    QVERIFY(object.getSelectedNodes().isEmpty());
    QCOMPARE(object.highlightPen.widthF(), 2.0);
    // Width 0 makes a cosmetic pen in Qt: one pixel wide at any zoom.
    QCOMPARE(object.normalPen.widthF(), 0.0);
    QCOMPARE(object.getColor(), QColor("black"));
    QCOMPARE(object.labelPen.color(), QColor("white"));
    QCOMPARE(object.type(), int(QGraphicsItem::UserType) + 1102);
    // Qt's own selecting and dragging are off. Qt ignores setSelected() on an item without the
    // flag, so the selected state tested further down is the object's own.
    QVERIFY(!(object.flags() & (QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsMovable)));

    object.setName("Distance 1");
    object.setDisplayValue("3.14mm");
    // The name and the value each refresh the label once, which makes 2.
    QCOMPARE(object.labelUpdates, 2);
    object.setStep(2.5, "mm");
    QCOMPARE(object.step, 2.5);
    QCOMPARE(object.unit, QString("mm"));
}

void TestNvCvObject::labelPenContrastsWithColor_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QColor>("label");
    // Grey 47 has the lightness byte 128, grey 48 has 129.
    QTest::newRow("grey with L 128") << QColor(47, 47, 47) << QColor(255, 255, 255);
    QTest::newRow("grey with L 129") << QColor(48, 48, 48) << QColor(0, 0, 0);
    QTest::newRow("black") << QColor(0, 0, 0) << QColor(255, 255, 255);
    QTest::newRow("white") << QColor(255, 255, 255) << QColor(0, 0, 0);
    // Blue and yellow have the same HSL lightness, halfway between 0 and 255, yet need opposite
    // labels. The rows fail if perceived lightness is replaced by such a simple mean.
    QTest::newRow("blue is dark") << QColor(0, 0, 255) << QColor(255, 255, 255);
    QTest::newRow("yellow is light") << QColor(255, 255, 0) << QColor(0, 0, 0);
}

void TestNvCvObject::labelPenContrastsWithColor()
{
    QFETCH(QColor, color);
    QFETCH(QColor, label);
    TestObject object(nullptr, nullptr, nullptr, QRect(0, 0, 10, 10));
    // The style is set before the colour, so that a setColor() which builds new pens and loses
    // style or width is noticed.
    object.setPenStyle(Qt::DotLine);
    object.setColor(color);
    QCOMPARE(object.labelPen.color(), label);
    QCOMPARE(object.getColor(), color);
    QCOMPARE(object.normalPen.color(), color);
    // Only colours change.
    QCOMPARE(object.highlightPen.widthF(), 2.0);
    QCOMPARE(object.highlightPen.style(), Qt::DotLine);
    QCOMPARE(object.normalPen.style(), Qt::DotLine);
}

void TestNvCvObject::penStyleLeavesLabelPen()
{
    TestObject object(nullptr, nullptr, nullptr, QRect(0, 0, 10, 10));
    object.setPenStyle(Qt::DashLine);
    QCOMPARE(object.penStyle, Qt::DashLine);
    QCOMPARE(object.highlightPen.style(), Qt::DashLine);
    QCOMPARE(object.normalPen.style(), Qt::DashLine);
    QCOMPARE(object.labelPen.style(), Qt::SolidLine);
}

void TestNvCvObject::activityImpliesSelection()
{
    TestObject object(nullptr, nullptr, nullptr, QRect(0, 0, 10, 10));
    object.setActive(true);
    QVERIFY(object.isSelected() && object.isActive());
    // The tie runs one way: activating also selects, deactivating leaves the selection, and
    // deselecting ends the activity too. An object is thus never active without being selected.
    object.setActive(false);
    QVERIFY(object.isSelected() && !object.isActive());
    object.setActive(true);
    object.setSelected(false);
    QVERIFY(!object.isSelected() && !object.isActive());
    object.setLocked(true);
    QVERIFY(object.isLocked());
}

void TestNvCvObject::deletingSelectedObjectLeavesSelection()
{
    MyQCanvas scene;
    NvCvEditor view(&scene);
    QToolBar bar;
    TestTool tool(&bar, 1102);
    auto* first = new TestObject(&tool, &scene, &view, QRect(0, 0, 10, 10));
    auto* second = new TestObject(&tool, &scene, &view, QRect(20, 0, 10, 10));
    view.addToSelection(first);
    // With true the earlier selection is kept, so both objects are selected and the second is
    // current.
    view.setCurrentTrack(second, true);
    // The view holds plain pointers, so an object has to take itself out of the selection and out
    // of the current place when it is destroyed; otherwise both would point to freed memory.
    delete second;
    QCOMPARE(view.getSelection(), QList<NvCvObject*>{first});
    QCOMPARE(view.getCurrentObject(), nullptr);
    delete first;
    QVERIFY(view.getSelection().isEmpty());
}

void TestNvCvObject::degenerateGeometryStaysOutOfTheIndex_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<bool>("indexed");
    QTest::newRow("rectangle") << QRect(10, 10, 30, 20) << true;
    // One pixel high is still a line that can be hit, so it stays findable; a rectangle of 1 by 1
    // has no extent left and counts as empty.
    QTest::newRow("horizontal line") << QRect(10, 10, 30, 1) << true;
    QTest::newRow("single point") << QRect(10, 10, 1, 1) << false;
    QTest::newRow("empty") << QRect() << false;
}

void TestNvCvObject::degenerateGeometryStaysOutOfTheIndex()
{
    QFETCH(QRect, rect);
    QFETCH(bool, indexed);
    MyQCanvas scene;
    auto* object = new TestObject(nullptr, &scene, nullptr, QRect(50, 50, 10, 10));
    // The object starts with a proper rectangle and shrinks afterwards, so the scene must also
    // drop what it had recorded before.
    object->setRect(rect);
    QCOMPARE(!object->boundingRect().isEmpty(), indexed);
    QCOMPARE(!object->shape().isEmpty(), indexed);
    // The search area is widened by 2 on each side, so that it has an area of its own even when
    // the rectangle has none.
    QCOMPARE(scene.items(QRectF(rect).adjusted(-2, -2, 2, 2), Qt::IntersectsItemShape).contains(object), indexed);
}

void TestNvCvObject::hitListFindsObjectsByShape()
{
    MyQCanvas scene;
    scene.setSceneRect(0, 0, 200, 200);
    auto* image = new NvCanvasImage(NvCanvasImage::OWN_IMAGE, &scene, nullptr, nullptr);
    image->show();
    auto* below = new TestObject(nullptr, &scene, nullptr, QRect(10, 10, 100, 100));
    auto* above = new TestObject(nullptr, &scene, nullptr, QRect(50, 50, 100, 100));
    above->setZValue(1);
    // The area from 58 to 62 lies inside both rectangles and far from their outlines, so the
    // interior counts as part of the shape. The higher Z value comes first, and the image item in
    // the same scene must not appear.
    const QList<QGraphicsItem*> hits = scene.items(QRectF(58, 58, 4, 4), Qt::IntersectsItemShape, Qt::DescendingOrder);
    QCOMPARE(hits, (QList<QGraphicsItem*>{above, below}));
    // The outline's bounds grow by half the highlight pen and a half pixel.
    QCOMPARE(below->boundingRect(), QRectF(8.5, 8.5, 103, 103));
}

QTEST_MAIN(TestNvCvObject)
#include "tst_NvCvObject.moc"
