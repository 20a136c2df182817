/*
 * Turns vertical mouse drags into changes of one colour component and paints the button to match.
 * A press stores the start position, each move works out the total steps since then and applies
 * those not yet counted to the stored colour, and the release ends the interaction. Painting goes
 * through slotShowColor, which sets the palette and leaves the stored colour alone, so that a
 * dropped colour can be shown for a while and taken back.
 */
#include "QtwColorComponentButton.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

namespace {
const int kFull = 65535;
const int kHueCycle = 92160;
const int kStepUnits = 256;

// Platforms without a pointer the program may move: there the drag counts by position alone.
bool canMovePointer()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal") &&
           !platform.startsWith(QLatin1String("wayland"));
}

QScreen* screenUnder(const QPoint& globalPos, const QWidget* widget)
{
    // screenAt gives null for a point outside the screens, for instance in a gap between them.
    QScreen* screen = QGuiApplication::screenAt(globalPos);
    return screen ? screen : widget->screen();
}
} // namespace

QtwColorComponentButton::QtwColorComponentButton(QWidget* parent, const char* name) : QToolButton(parent)
{
    setObjectName(QString::fromLatin1(name));
    // The button's colour is its background, also where the style paints no panel.
    setAutoFillBackground(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    slotShowComponent(Red);
}

void QtwColorComponentButton::slotColor(const QColor& aColor)
{
    color.setColor(aColor);
    slotShowColor(color);
}

void QtwColorComponentButton::slotColor(const QtwColor& aColor)
{
    color = aColor;
    slotShowColor(color);
}

void QtwColorComponentButton::slotShowComponent(QtwColorComponentButton::Component aComponent)
{
    component = aComponent;
    switch (component) {
    case Red:
        setText(tr("R"));
        break;
    case Green:
        setText(tr("G"));
        break;
    case Blue:
        setText(tr("B"));
        break;
    case Hue:
        setText(tr("H"));
        break;
    case Saturation:
        setText(tr("S"));
        break;
    case Value:
        setText(tr("V"));
        break;
    }
    slotShowColor(color);
}

void QtwColorComponentButton::slotRed(float aRed)
{
    color.setRed(static_cast<int>(kFull * aRed + 0.5));
    slotShowColor(color);
}

void QtwColorComponentButton::slotGreen(float aGreen)
{
    color.setGreen(static_cast<int>(kFull * aGreen + 0.5));
    slotShowColor(color);
}

void QtwColorComponentButton::slotBlue(float aBlue)
{
    color.setBlue(static_cast<int>(kFull * aBlue + 0.5));
    slotShowColor(color);
}

QtwColor QtwColorComponentButton::showDropped(const QtwColor& dropped)
{
    // Works on a copy, so that dragLeaveEvent can restore the look from color.
    QtwColor shown = color;
    switch (component) {
    case Red:
        shown.setRed(dropped.getRed());
        break;
    case Green:
        shown.setGreen(dropped.getGreen());
        break;
    case Blue:
        shown.setBlue(dropped.getBlue());
        break;
    case Hue:
        shown.setHue(dropped.getHue());
        break;
    case Saturation:
        shown.setSaturation(dropped.getSaturation());
        break;
    case Value:
        shown.setValue(dropped.getValue());
        break;
    }
    slotShowColor(shown);
    return shown;
}

void QtwColorComponentButton::slotShowColor(const QtwColor& aColor)
{
    QtwColor display;
    switch (component) {
    case Red:
        display.setRGB(aColor.getRed(), 0, 0);
        break;
    case Green:
        display.setRGB(0, aColor.getGreen(), 0);
        break;
    case Blue:
        display.setRGB(0, 0, aColor.getBlue());
        break;
    case Hue:
        display.setHSV(aColor.getHue(), kFull, kFull);
        break;
    case Saturation:
        display.setHSV(aColor.getHue(), aColor.getSaturation(), kFull);
        break;
    case Value:
        display.setHSV(aColor.getHue(), kFull, aColor.getValue());
        break;
    }
    int r, g, b;
    display.getRGB(r, g, b);
    // The weights add up to 1, so the result is 0..65535 and the letter turns black above the
    // middle. Full red gives about 19660 and a white letter, full green about 39321 and a black
    // one.
    const double luminance = 0.3 * r + 0.6 * g + 0.1 * b;
    QPalette pal = palette();
    pal.setColor(backgroundRole(), display.getColor());
    pal.setColor(foregroundRole(), QColor(luminance > 32767 ? "black" : "white"));
    setPalette(pal);
    repaint();
}

void QtwColorComponentButton::mousePressEvent(QMouseEvent* event)
{
    pressPos = event->globalPosition().toPoint();
    wraps = 0;
    lastSteps = 0;
    // The base handler is not called, so setDown gives the pressed look here.
    setDown(true);
    waitingForFirstChange = true;
}

int QtwColorComponentButton::screenTravel(const QPoint& globalPos) const
{
    // Both jumps in wrapPointer cover this distance: on a screen 1080 high, 0 to 1078 and 1079 to
    // 1 are each 1078 pixels.
    return screenUnder(globalPos, this)->geometry().height() - 2;
}

void QtwColorComponentButton::wrapPointer(const QPoint& globalPos)
{
    if (!canMovePointer())
        return;
    QScreen* screen = screenUnder(globalPos, this);
    const QRect area = screen->geometry();
    if (globalPos.y() == area.top()) {
        ++wraps;
        // Lands one pixel short of the edge, so that the jump does not itself count as reaching
        // the other edge.
        QCursor::setPos(screen, globalPos.x(), area.top() + area.height() - 2);
    } else if (globalPos.y() == area.bottom()) {
        --wraps;
        QCursor::setPos(screen, globalPos.x(), area.top() + 1);
    }
}

void QtwColorComponentButton::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint globalPos = event->globalPosition().toPoint();
    // Must be computed before wrapPointer changes wraps, since this position is from before the
    // jump. With a press at 500 on a screen 1080 high, reaching 0 gives travel 500; after the jump
    // to 1078 it is 500 - 1078 + 1078, again 500.
    const int travel = pressPos.y() - globalPos.y() + screenTravel(globalPos) * wraps;
    // The division truncates towards zero: with 5 pixels per step, 12 pixels up are 2 steps and 4
    // pixels either way are none.
    const int steps = travel / qMax(1, pixelsPerStep);
    const int delta = steps - lastSteps;
    wrapPointer(globalPos);
    if (steps == lastSteps)
        return;
    // Recorded even when the component is at its limit, so that dragging back changes it at once
    // without first undoing the extra travel.
    lastSteps = steps;
    const QtwColor next = withComponentChangedBy(delta * kStepUnits);
    if (next == color)
        return;
    color = next;
    slotShowColor(color);
    Q_EMIT signalColorChanged(color);
    // The start signal follows the first colour change, so a press and release without a change
    // sends neither start nor stop.
    if (waitingForFirstChange) {
        waitingForFirstChange = false;
        Q_EMIT signalStartInteraction();
    }
}

QtwColor QtwColorComponentButton::withComponentChangedBy(int delta) const
{
    QtwColor next = color;
    int r, g, b, h, s, v;
    color.getRGB(r, g, b);
    color.getHSV(h, s, v);
    // The setters clamp saturation, value and the RGB components to their range.
    switch (component) {
    case Red:
        next.setRGB(r + delta, g, b);
        break;
    case Green:
        next.setRGB(r, g + delta, b);
        break;
    case Blue:
        next.setRGB(r, g, b + delta);
        break;
    case Hue:
        // The remainder keeps the sign of its operand, so a cycle is added before the second one:
        // hue 100 lowered by 256 gives -156 and then 92004.
        next.setHSV(((h + delta) % kHueCycle + kHueCycle) % kHueCycle, s, v);
        break;
    case Saturation:
        next.setHSV(h, s + delta, v);
        break;
    case Value:
        next.setHSV(h, s, v + delta);
        break;
    }
    return next;
}

void QtwColorComponentButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (!waitingForFirstChange)
        Q_EMIT signalStopInteraction();
    waitingForFirstChange = true;
    wraps = 0;
    lastSteps = 0;
    setDown(false);
}

void QtwColorComponentButton::dragLeaveEvent(QDragLeaveEvent* event)
{
    // Undoes what showDropped painted and sends the button's own colour as the preview.
    slotShowColor(color);
    Q_EMIT signalPreviewColor(color);
}
