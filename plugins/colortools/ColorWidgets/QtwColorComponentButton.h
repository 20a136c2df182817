#ifndef QTWCOLORCOMPONENTBUTTON_H
#define QTWCOLORCOMPONENTBUTTON_H

#include <QPoint>
#include <QToolButton>

#include "QtwColor.h"

// A small button that shows one component of a colour, painted in a colour that stands for it,
// with the component's letter. Dragging up from a press raises the component by 256 per step of
// pixelsPerStep pixels, dragging down lowers it; the hue wraps around, the others clamp. Where the
// platform can move the pointer, it wraps at the top and bottom of the screen so the drag can go on.
// Signals come only from the mouse handling, never from the slots.
//
// Threads: GUI thread only.
class QtwColorComponentButton : public QToolButton
{
    Q_OBJECT
    Q_PROPERTY(Component showComponent READ getComponent WRITE slotShowComponent)
    Q_PROPERTY(QColor color READ getQColor WRITE slotColor)
    Q_PROPERTY(int pixelsPerStep READ getPixelsPerStep WRITE setPixelsPerStep)

public:
    enum Component { Red = 0, Green = 1, Blue = 2, Hue = 3, Saturation = 4, Value = 5 };
    Q_ENUM(Component)

    QtwColorComponentButton(QWidget* parent, const char* name);

    QtwColor getColor() const { return color; }
    QColor getQColor() const { return color.getColor(); }
    Component getComponent() const { return component; }
    int getPixelsPerStep() const { return pixelsPerStep; }
    // Values below 1 count as 1.
    void setPixelsPerStep(const int& pixels) { pixelsPerStep = pixels; }

    // Shows the button's colour with its component taken from dropped and returns that colour;
    // the button's own colour stays.
    QtwColor showDropped(const QtwColor& dropped);

public Q_SLOTS:
    // Takes the RGB of aColor, keeping the alpha.
    void slotColor(const QColor& aColor);
    void slotColor(const QtwColor& aColor);
    void slotShowComponent(QtwColorComponentButton::Component aComponent);
    // 0.0..1.0 each.
    void slotRed(float aRed);
    void slotGreen(float aGreen);
    void slotBlue(float aBlue);

Q_SIGNALS:
    void signalStartInteraction();
    void signalStopInteraction();
    void signalColorChanged(const QtwColor& aColor);
    void signalPreviewColor(const QtwColor& aColor);

protected Q_SLOTS:
    // Paints the button in the colour that shows the component of aColor.
    virtual void slotShowColor(const QtwColor& aColor);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;

private:
    // Moves the pointer to the other edge when it reaches the top or the bottom of its screen.
    void wrapPointer(const QPoint& globalPos);
    int screenTravel(const QPoint& globalPos) const;
    QtwColor withComponentChangedBy(int delta) const;

    QtwColor color{65535, 65535, 65535, 0};
    Component component = Red;
    int pixelsPerStep = 5;
    QPoint pressPos;
    int wraps = 0;
    int lastSteps = 0;
    // Set until a press starts a drag, so that a stray release stops nothing.
    bool waitingForFirstChange = true;
};

#endif
