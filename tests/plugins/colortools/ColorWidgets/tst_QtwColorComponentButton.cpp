/*
 * Drives a QtwColorComponentButton with simulated mouse and drag events and checks the resulting
 * colour, palette and signals. A vertical drag changes the shown component by 256 per step,
 * counted from the press position; hue wraps round, while the other components stop at their ends.
 * Slots change the state silently, whereas a drag announces its start with the first change, then
 * each change, and its stop at the release. Helpers count these signals, read the component under
 * test and supply a button that accepts drag enters.
 */
#include <QCursor>
#include <QDragLeaveEvent>
#include <QMimeData>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "QtwColorComponentButton.h"

namespace {
// The counts run from construction and are not reset, so later expectations within a test include
// the earlier signals. counts() lists them in the order changed, started, stopped.
struct Signals
{
    QSignalSpy changed;
    QSignalSpy started;
    QSignalSpy stopped;
    explicit Signals(QtwColorComponentButton* button)
        : changed(button, &QtwColorComponentButton::signalColorChanged),
          started(button, &QtwColorComponentButton::signalStartInteraction),
          stopped(button, &QtwColorComponentButton::signalStopInteraction)
    {
    }
    QList<int> counts() const { return {int(changed.count()), int(started.count()), int(stopped.count())}; }
};

int componentOf(const QtwColor& c, QtwColorComponentButton::Component component)
{
    switch (component) {
    case QtwColorComponentButton::Red:
        return c.getRed();
    case QtwColorComponentButton::Green:
        return c.getGreen();
    case QtwColorComponentButton::Blue:
        return c.getBlue();
    case QtwColorComponentButton::Hue:
        return c.getHue();
    case QtwColorComponentButton::Saturation:
        return c.getSaturation();
    case QtwColorComponentButton::Value:
        return c.getValue();
    }
    // Reached just for a number outside the enum. Components start at 0, so -1 cannot pass for a
    // real one.
    return -1;
}

// Half-way down the 80-pixel button that show() makes, which leaves room for a drag in both
// directions.
const QPoint kPress(10, 40);

// Qt delivers a drag's leave only to a widget that took its enter, as a drop target does.
class DropTargetButton : public QtwColorComponentButton
{
public:
    DropTargetButton() : QtwColorComponentButton(nullptr, "target") {}

protected:
    // Accepts whatever is dragged in, so a test can send an enter event with empty mime data.
    void dragEnterEvent(QDragEnterEvent* event) override { event->accept(); }
};
} // namespace

class tst_QtwColorComponentButton : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newButtonShowsRedLetter();
    void displayColours_data();
    void displayColours();
    void dragSteps_data();
    void dragSteps();
    void interactionSignals();
    void slotsNeverEmit();
    void redOfGreyChangesHueAndSaturation();
    void showDroppedLeavesColour();
    void dragLeaveShowsOwnColour();
    void pointerWrapsAtScreenEdges();

private:
    // A shown button tall enough for the drags of the tests.
    static void show(QtwColorComponentButton& button)
    {
        button.resize(40, 80);
        button.show();
        // Waits until the window is really on screen before events are sent to it. QVERIFY can
        // return from the enclosing function without a value, so this helper has to be void.
        QVERIFY(QTest::qWaitForWindowExposed(&button));
    }
};

void tst_QtwColorComponentButton::newButtonShowsRedLetter()
{
    QtwColorComponentButton button(nullptr, "hueButton");
    QCOMPARE(button.objectName(), QStringLiteral("hueButton"));
    QCOMPARE(button.text(), QStringLiteral("R"));
    QCOMPARE(button.getComponent(), QtwColorComponentButton::Red);
    QCOMPARE(button.getPixelsPerStep(), 5);
    // Hue 65535 lies 4095 past blue's 61440 on the way to magenta, so red is 4095 x 65535 / 15360,
    // about 17472.
    QVERIFY(button.getColor() == QtwColor(65535, 65535, 65535, 0));
    // Only the red of the colour shows: 17472, the high byte 68.
    QCOMPARE(button.palette().color(button.backgroundRole()), QColor(68, 0, 0));
    QCOMPARE(button.palette().color(button.foregroundRole()), QColor("white"));
    QVERIFY(button.acceptDrops());
    QCOMPARE(button.focusPolicy(), Qt::NoFocus);
    QVERIFY(button.autoRaise());
    const QImage image = button.grab().toImage();
    // The sample is taken next to the left edge, away from the letter, so it reads the painted
    // background.
    QCOMPARE(QColor(image.pixel(1, image.height() / 2)), QColor(68, 0, 0));

    // setProperty returns false for an undeclared name or a value it cannot convert. These checks
    // therefore prove that the properties can be set by name, the enum even as a string.
    QVERIFY(button.setProperty("showComponent", QStringLiteral("Hue")));
    QCOMPARE(button.text(), QStringLiteral("H"));
    QVERIFY(button.setProperty("pixelsPerStep", 3));
    QCOMPARE(button.getPixelsPerStep(), 3);
    QVERIFY(button.setProperty("color", QColor(0, 0, 255)));
    QCOMPARE(button.property("color").value<QColor>(), QColor(0, 0, 255));
}

// Red, green and blue each show their own channel alone, for example 40000 / 256 = 156 for red.
// The hue row shows the hue at full saturation and value. The saturation row keeps hue and
// saturation but uses full value, and the value row keeps hue and value but uses full saturation,
// which is why its blue is 0.
void tst_QtwColorComponentButton::displayColours_data()
{
    QTest::addColumn<int>("component");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("text");
    // The colour is a half-dark orange-red: hue 5120 (20 degrees), half saturation, value 40000.
    QTest::newRow("red") << int(QtwColorComponentButton::Red) << "R" << QColor(156, 0, 0) << QColor("white");
    QTest::newRow("green") << int(QtwColorComponentButton::Green) << "G" << QColor(0, 104, 0) << QColor("white");
    QTest::newRow("blue") << int(QtwColorComponentButton::Blue) << "B" << QColor(0, 0, 78) << QColor("white");
    // 0.3 x 65535 + 0.6 x 21845 lies just above half: black text.
    QTest::newRow("hue") << int(QtwColorComponentButton::Hue) << "H" << QColor(255, 85, 0) << QColor("black");
    // With the same weights the brightness is 0.3 x 65535 + 0.6 x 43690, about 45870 and well
    // above half, so the text is black.
    QTest::newRow("saturation") << int(QtwColorComponentButton::Saturation) << "S" << QColor(255, 170, 127)
                                << QColor("black");
    QTest::newRow("value") << int(QtwColorComponentButton::Value) << "V" << QColor(156, 52, 0) << QColor("white");
}

void tst_QtwColorComponentButton::displayColours()
{
    QFETCH(int, component);
    QtwColorComponentButton button(nullptr, "button");
    // The colour is set before the component, so slotShowComponent has to work out the letter and
    // the palette again from the stored colour.
    button.slotColor(QtwColor(5120, 32768, 40000, 65535));
    button.slotShowComponent(QtwColorComponentButton::Component(component));
    QTEST(button.text(), "letter");
    QTEST(button.palette().color(button.backgroundRole()), "background");
    QTEST(button.palette().color(button.foregroundRole()), "text");
}

// The up column is the distance in pixels towards the top, and a full step is worth 256.
// Incomplete steps are cut towards zero in both directions, so 4 pixels out of 5 change nothing,
// while 5 pixels take 1000 to 1256 or 744.
void tst_QtwColorComponentButton::dragSteps_data()
{
    QTest::addColumn<int>("component");
    QTest::addColumn<int>("pixelsPerStep");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("up");
    QTest::addColumn<int>("expected");
    const int hue = QtwColorComponentButton::Hue;
    QTest::newRow("hue up one step") << hue << 5 << 1000 << 5 << 1256;
    QTest::newRow("hue up short of a step") << hue << 5 << 1000 << 4 << 1000;
    QTest::newRow("hue down one step") << hue << 5 << 1000 << -5 << 744;
    QTest::newRow("hue down short of a step") << hue << 5 << 1000 << -4 << 1000;
    // Hue is a circle of 92160: 0 - 256 + 92160 = 91904, and in the next row 92000 + 256 - 92160 =
    // 96.
    QTest::newRow("hue below 0 wraps") << hue << 5 << 0 << -5 << 91904;
    QTest::newRow("hue above the top wraps") << hue << 5 << 92000 << 5 << 96;
    // 30 x 256 = 7680. In the next row -400 x 256 = -102400 needs two turns of 92160 to arrive at
    // 81920, so adding one turn would not be enough.
    QTest::newRow("hue many steps") << hue << 1 << 0 << 30 << 7680;
    // Several turns of the hue circle in one move still land inside it.
    QTest::newRow("hue many steps down") << hue << 1 << 0 << -400 << 81920;
    // A step size below 1 is taken as 1. That avoids a division by zero and keeps a negative size
    // from reversing the drag.
    QTest::newRow("no step size counts as 1") << hue << 0 << 0 << 2 << 512;
    QTest::newRow("negative step size counts as 1") << hue << -3 << 0 << -1 << 91904;
    QTest::newRow("saturation clamps high") << int(QtwColorComponentButton::Saturation) << 5 << 65500 << 10 << 65535;
    QTest::newRow("value clamps low") << int(QtwColorComponentButton::Value) << 5 << 100 << -5 << 0;
    QTest::newRow("value up") << int(QtwColorComponentButton::Value) << 2 << 1000 << 6 << 1768;
    // Red and blue start at an end of their range and are pushed outwards, so the component has to
    // stay exactly where it is.
    QTest::newRow("red clamps high") << int(QtwColorComponentButton::Red) << 5 << 65535 << 5 << 65535;
    QTest::newRow("blue down") << int(QtwColorComponentButton::Blue) << 5 << 0 << -5 << 0;
}

void tst_QtwColorComponentButton::dragSteps()
{
    QFETCH(int, component);
    QFETCH(int, pixelsPerStep);
    QFETCH(int, start);
    QFETCH(int, up);
    const auto which = QtwColorComponentButton::Component(component);
    // The base components lie away from their ends; the switch then replaces the one under test
    // with the start value.
    QtwColor color(30000, 40000, 50000, 65535);
    switch (which) {
    case QtwColorComponentButton::Hue:
        color.setHue(start);
        break;
    case QtwColorComponentButton::Saturation:
        color.setSaturation(start);
        break;
    case QtwColorComponentButton::Value:
        color.setValue(start);
        break;
    case QtwColorComponentButton::Red:
        color.setRed(start);
        break;
    case QtwColorComponentButton::Green:
        color.setGreen(start);
        break;
    case QtwColorComponentButton::Blue:
        color.setBlue(start);
        break;
    }
    QtwColorComponentButton button(nullptr, "button");
    show(button);
    button.slotShowComponent(which);
    button.slotColor(color);
    button.setPixelsPerStep(pixelsPerStep);
    // Component, colour and step size are set before the press, because the drag counts from the
    // state at the press. Widget y grows downwards, so a move up is subtracted.
    QTest::mousePress(&button, Qt::LeftButton, {}, kPress);
    QTest::mouseMove(&button, kPress - QPoint(0, up));
    QTEST(componentOf(button.getColor(), which), "expected");
    QCOMPARE(button.getColor().getAlpha(), 65535);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, kPress - QPoint(0, up));
}

void tst_QtwColorComponentButton::interactionSignals()
{
    QtwColorComponentButton button(nullptr, "button");
    show(button);
    button.slotShowComponent(QtwColorComponentButton::Value);
    button.slotColor(QtwColor(0, 0, 1000, 65535));
    Signals spies(&button);

    // A press and release without a change emit nothing.
    QTest::mousePress(&button, Qt::LeftButton, {}, kPress);
    QVERIFY(button.isDown());
    // Four pixels up fall short of the default step of 5, and the 3 pixels sideways have no
    // effect.
    QTest::mouseMove(&button, kPress + QPoint(3, -4));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, kPress + QPoint(3, -4));
    QVERIFY(!button.isDown());
    QCOMPARE(spies.counts(), QList<int>({0, 0, 0}));

    // Start with the first change, a change signal with every one, stop at the release.
    QTest::mousePress(&button, Qt::LeftButton, {}, kPress);
    // 5 pixels make one step (1256), 7 still make one, and 10 make two (1512). Three moves
    // therefore give two change signals and one start.
    QTest::mouseMove(&button, kPress - QPoint(0, 5));
    QTest::mouseMove(&button, kPress - QPoint(0, 7));
    QTest::mouseMove(&button, kPress - QPoint(0, 10));
    QCOMPARE(spies.counts(), QList<int>({2, 1, 0}));
    QCOMPARE(spies.changed.last().at(0).value<QtwColor>().getValue(), 1512);
    // Back to the press position: the steps count from the press, not from the last move.
    QTest::mouseMove(&button, kPress);
    QCOMPARE(button.getColor().getValue(), 1000);
    // The value is back where it began, but a change was announced during the drag, so the release
    // still has to report the stop.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, kPress);
    QCOMPARE(spies.counts(), QList<int>({3, 1, 1}));

    // Pushing a clamped component further changes nothing, so nothing is emitted.
    button.slotColor(QtwColor(0, 0, 65535, 65535));
    QTest::mousePress(&button, Qt::LeftButton, {}, kPress);
    QTest::mouseMove(&button, kPress - QPoint(0, 20));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, kPress - QPoint(0, 20));
    QCOMPARE(spies.counts(), QList<int>({3, 1, 1}));
    // A release without a press stops nothing.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, kPress);
    QCOMPARE(spies.counts(), QList<int>({3, 1, 1}));
}

void tst_QtwColorComponentButton::slotsNeverEmit()
{
    QtwColorComponentButton button(nullptr, "button");
    Signals spies(&button);
    QSignalSpy preview(&button, &QtwColorComponentButton::signalPreviewColor);
    button.slotColor(QtwColor(100, 200, 300, 400));
    // A QColor sets hue, saturation and value but not alpha, so the 400 from the call before
    // stays.
    button.slotColor(QColor(0, 0, 255));
    QCOMPARE(button.getColor().getAlpha(), 400);
    QCOMPARE(button.getQColor(), QColor(0, 0, 255));
    button.slotShowComponent(QtwColorComponentButton::Saturation);
    // These slots take channels from 0 to 1. Green ends up as the middle component, so it is
    // compared with a margin, while red and blue must be exact.
    button.slotRed(1.0f);
    button.slotGreen(0.5f);
    button.slotBlue(0.0f);
    int r, g, b;
    button.getColor().getRGB(r, g, b);
    QCOMPARE(r, 65535);
    QVERIFY(qAbs(g - 32768) <= 16);
    QCOMPARE(b, 0);
    QCOMPARE(spies.counts(), QList<int>({0, 0, 0}));
    QCOMPARE(preview.count(), 0);
}

void tst_QtwColorComponentButton::redOfGreyChangesHueAndSaturation()
{
    QtwColorComponentButton button(nullptr, "button");
    show(button);
    // A grey that remembers a green hue. 50 pixels are 10 steps, so red rises by 2560 and stands
    // alone above equal green and blue; that makes the hue 0 and discards the remembered one.
    button.slotColor(QtwColor(30720, 0, 32768, 65535));
    QTest::mousePress(&button, Qt::LeftButton, {}, kPress);
    QTest::mouseMove(&button, kPress - QPoint(0, 50));
    QCOMPARE(button.getColor().getRed(), 32768 + 2560);
    QCOMPARE(button.getColor().getHue(), 0);
    QVERIFY(button.getColor().getSaturation() > 0);
    QCOMPARE(button.getColor().getGreen(), 32768);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, kPress - QPoint(0, 50));
}

void tst_QtwColorComponentButton::showDroppedLeavesColour()
{
    QtwColorComponentButton button(nullptr, "button");
    const QtwColor own(10000, 20000, 30000, 40000);
    button.slotColor(own);
    button.slotShowComponent(QtwColorComponentButton::Hue);
    // showDropped returns the button's colour with just the shown component taken from the dropped
    // one, so the 1, 2 and 3 are ignored. The background previews the new hue, but the stored
    // colour must not change.
    const QtwColor shown = button.showDropped(QtwColor(61440, 1, 2, 3));
    QVERIFY(shown == QtwColor(61440, 20000, 30000, 40000));
    QVERIFY(button.getColor() == own);
    QCOMPARE(button.palette().color(button.backgroundRole()), QColor(0, 0, 255));

    button.slotShowComponent(QtwColorComponentButton::Value);
    QCOMPARE(button.showDropped(QtwColor(0, 0, 65535)).getValue(), 65535);
    QVERIFY(button.getColor() == own);
}

void tst_QtwColorComponentButton::dragLeaveShowsOwnColour()
{
    DropTargetButton button;
    button.slotShowComponent(QtwColorComponentButton::Hue);
    button.slotColor(QtwColor(30720, 65535, 65535, 65535));
    button.showDropped(QtwColor(0, 0, 0));
    QCOMPARE(button.palette().color(button.backgroundRole()), QColor(255, 0, 0));
    // Created after the preview call, so the single signal expected below comes from the drag
    // events.
    QSignalSpy preview(&button, &QtwColorComponentButton::signalPreviewColor);
    QMimeData data;
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&button, &enter);
    // The leave has to undo the preview in the button and send out its own colour, so that
    // listeners which followed the preview can go back too.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&button, &leave);
    QCOMPARE(button.palette().color(button.backgroundRole()), QColor(0, 255, 0));
    QCOMPARE(preview.count(), 1);
    QVERIFY(preview.at(0).at(0).value<QtwColor>() == button.getColor());
}

// Needs a platform that moves the pointer (run under Xvfb with QT_QPA_PLATFORM=xcb).
void tst_QtwColorComponentButton::pointerWrapsAtScreenEdges()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal") ||
        platform.startsWith(QLatin1String("wayland")))
        QSKIP("the platform cannot move the pointer");
    QtwColorComponentButton button(nullptr, "button");
    show(button);
    button.slotShowComponent(QtwColorComponentButton::Value);
    button.slotColor(QtwColor(0, 0, 0, 65535));
    button.setPixelsPerStep(1);
    // On reaching an edge the pointer jumps by travel: from the top row to the last but one, and
    // from the bottom row to the second. Landing one row short of the opposite edge keeps one jump
    // from setting off the next.
    const QRect area = button.screen()->geometry();
    const int travel = area.height() - 2;
    const QPoint pressGlobal(area.left() + 50, area.top() + 100);
    // The events carry explicit global positions, because the edges belong to the screen and not
    // to the button. For a release Qt reports the buttons still held afterwards, hence NoButton.
    auto send = [&button](QEvent::Type type, const QPoint& global) {
        QMouseEvent event(type, button.mapFromGlobal(global), global, Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&button, &event);
    };
    send(QEvent::MouseButtonPress, pressGlobal);
    // At the top edge the pointer jumps to the bottom and the count goes on from there.
    send(QEvent::MouseMove, QPoint(pressGlobal.x(), area.top()));
    QCOMPARE(button.getColor().getValue(), 100 * 256);
    // The window system moves the pointer asynchronously, so its position is polled instead of
    // read once.
    QTRY_COMPARE_WITH_TIMEOUT(QCursor::pos(button.screen()).y(), area.top() + travel, 30000);
    // The landing row has to count as the edge it was reached from. If the jump were not added in,
    // the value would drop by travel steps here and not stay at 100 x 256.
    send(QEvent::MouseMove, QPoint(pressGlobal.x(), area.top() + travel));
    QCOMPARE(button.getColor().getValue(), 100 * 256);
    send(QEvent::MouseMove, QPoint(pressGlobal.x(), area.top() + travel - 10));
    QCOMPARE(button.getColor().getValue(), 110 * 256);
    // At the bottom edge it jumps to the top and counts down again.
    send(QEvent::MouseMove, QPoint(pressGlobal.x(), area.bottom()));
    // bottom() is top() + height - 1, so the bracket is 1: the pointer is one pixel below the
    // landing row, and the value is 99 x 256.
    QCOMPARE(button.getColor().getValue(), 100 * 256 - (area.bottom() - area.top() - travel) * 256);
    QTRY_COMPARE_WITH_TIMEOUT(QCursor::pos(button.screen()).y(), area.top() + 1, 30000);
    send(QEvent::MouseButtonRelease, QPoint(pressGlobal.x(), area.top() + 1));
}

QTEST_MAIN(tst_QtwColorComponentButton)
#include "tst_QtwColorComponentButton.moc"
