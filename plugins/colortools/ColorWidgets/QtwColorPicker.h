#ifndef QTWCOLORPICKER_H
#define QTWCOLORPICKER_H

#include <QFrame>
#include <QPixmap>

#include "QtwColor.h"

// Base of the colour sliders: keeps the current and the start colour, the component shown, the
// range offsets and the cached gradient, handles the mouse and paints. Geometry and the gradient
// itself come from the subclass.
//
// Points given to and returned by getPointFromColor and the getColorFromPoint family are relative
// to the contents rectangle's top-left; marker and range rectangles and points are in widget
// coordinates. Signals come only from the mouse handling, never from the slots.
//
// Threads: GUI thread only.
class QtwColorPicker : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(Component showComponent READ getComponent WRITE slotShowComponent)
    Q_PROPERTY(QColor color READ getQColor WRITE slotColor)
    Q_PROPERTY(bool useRange READ rangeEnabled WRITE setRangeEnabled)

public:
    enum Component { Red = 0, Green = 1, Blue = 2, Hue = 3, Saturation = 4, MidSaturation = 5, Value = 6 };
    Q_ENUM(Component)

    QtwColorPicker(QWidget* parent, const char* name);

    QtwColor getColor() const { return color; }
    QtwColor getStartColor() const { return startColor; }
    QColor getQColor() const { return color.getColor(); }
    QColor getStartQColor() const { return startColor.getColor(); }
    Component getComponent() const { return component; }
    bool rangeEnabled() const { return rangeOn; }
    // No repaint: callers set the ranges next.
    void setRangeEnabled(bool on) { rangeOn = on; }
    int getLoRangeOffset() const { return loOffset; }
    int getHiRangeOffset() const { return hiOffset; }
    int getPixWidth() const { return pixWidth; }
    int getPixHeight() const { return pixHeight; }
    void setPixWidth(int width) { pixWidth = width; }
    void setPixHeight(int height) { pixHeight = height; }
    void setPix(const QPixmap& pixmap) { gradient = pixmap; }

    virtual QtwColor getHiRangeColor() const = 0;
    virtual QtwColor getLoRangeColor() const = 0;
    virtual QRect getPickerRect() const = 0;
    virtual QRect getRectFromColor(QtwColor aColor) const = 0;
    virtual QPoint getPointFromColor() const = 0;
    virtual QPoint getPointFromColor(QtwColor aColor) const = 0;
    // Dispatches to the component's mapping; a component without one gives QtwColor().
    virtual QtwColor getColorFromPoint(const QPoint& point) const;
    virtual QtwColor getColorFromPointH(const QPoint& point) const = 0;
    virtual QtwColor getColorFromPointS(const QPoint& point) const = 0;
    virtual QtwColor getColorFromPointMS(const QPoint& point) const = 0;
    virtual QtwColor getColorFromPointV(const QPoint& point) const = 0;
    virtual QtwColor getColorFromPointR(const QPoint& point) const = 0;
    virtual QtwColor getColorFromPointG(const QPoint& point) const = 0;
    virtual QtwColor getColorFromPointB(const QPoint& point) const = 0;
    virtual void getLoRangePoints(QPoint& top, QPoint& bottom) const = 0;
    virtual void getHiRangePoints(QPoint& top, QPoint& bottom) const = 0;
    virtual QRect getLoRangeRect() const = 0;
    virtual QRect getHiRangeRect() const = 0;
    // Whether the gradient depends on what differs between aColor and the current colour.
    virtual bool shouldPreparePixmap(const QtwColor& aColor) const = 0;

public Q_SLOTS:
    // Takes the RGB of aColor, keeping the alpha.
    void slotColor(const QColor& aColor);
    // An equal colour changes and repaints nothing.
    void slotColor(const QtwColor& aColor);
    void slotStartColor(const QColor& aColor);
    void slotStartColor(const QtwColor& aColor);
    void slotShowComponent(QtwColorPicker::Component aComponent);
    // The offsets become the distances in pixels between the bound's colour and the current one.
    void slotLoRange(const QtwColor& aColor);
    void slotHiRange(const QtwColor& aColor);

Q_SIGNALS:
    void signalColorChanged(const QtwColor& aColor);
    void signalStartInteraction();
    void signalStopInteraction();

protected Q_SLOTS:
    // Builds the gradient pixmap from the current state.
    virtual void slotPreparePixmap();
    void slotDirtyPixmap();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The painter is clipped to the contents rectangle.
    virtual void drawContents(QPainter* painter);

    // Marks the gradient for rebuilding and repaints at once.
    void markDirty();

private:
    void moveLoGrip(const QPoint& target, int x);
    void moveHiGrip(const QPoint& target, int x);
    void dragMarker(QPoint target);
    // Keeps both range triangles inside the contents.
    void keepRangesInside();
    void drawRangeTriangle(QPainter* painter, const QPoint& tip) const;

    QtwColor color{65535, 65535, 65535, 0};
    QtwColor startColor{65535, 0, 65535, 0};
    Component component = Value;
    int pixWidth = 256;
    int pixHeight = 256;
    QPixmap gradient;
    bool dirty = true;
    bool rangeOn = false;
    int loOffset = 20;
    int hiOffset = 20;
    bool dragging = false;
    bool startPending = false;
    bool loGrabbed = false;
    bool hiGrabbed = false;
    QPoint grabOffset;
};

#endif
