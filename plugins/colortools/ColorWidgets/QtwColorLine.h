#ifndef QTWCOLORLINE_H
#define QTWCOLORLINE_H

#include "QtwColorPicker.h"

// The colour slider: a sunken strip with the gradient of one component (or of the alpha) and a
// marker at the current colour. The gradient pixmap is 256 x 2 (2 x 256 when vertical) and is
// scaled to the contents. A MidSaturation line runs from the complementary hue of the right-bound
// colour at full saturation, through grey in the centre, to the right-bound hue at full
// saturation; a vertical one has the right-bound end at the top.
//
// Threads: GUI thread only.
class QtwColorLine : public QtwColorPicker
{
    Q_OBJECT
    Q_PROPERTY(Qt::Orientation orientation READ getOrientation WRITE slotOrientation)
    Q_PROPERTY(bool showAlpha READ getShowAlpha WRITE slotShowAlpha)

public:
    QtwColorLine(QWidget* parent, const char* name);

    Qt::Orientation getOrientation() const { return orientation; }
    bool getShowAlpha() const { return showAlpha; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QtwColor getHiRangeColor() const override;
    QtwColor getLoRangeColor() const override;
    QRect getPickerRect() const override;
    QRect getRectFromColor(QtwColor aColor) const override;
    QPoint getPointFromColor() const override;
    QPoint getPointFromColor(QtwColor aColor) const override;
    QtwColor getColorFromPoint(const QPoint& point) const override;
    QtwColor getColorFromPointH(const QPoint& point) const override;
    QtwColor getColorFromPointS(const QPoint& point) const override;
    QtwColor getColorFromPointMS(const QPoint& point) const override;
    QtwColor getColorFromPointV(const QPoint& point) const override;
    QtwColor getColorFromPointR(const QPoint& point) const override;
    QtwColor getColorFromPointG(const QPoint& point) const override;
    QtwColor getColorFromPointB(const QPoint& point) const override;
    void getLoRangePoints(QPoint& top, QPoint& bottom) const override;
    void getHiRangePoints(QPoint& top, QPoint& bottom) const override;
    QRect getLoRangeRect() const override;
    QRect getHiRangeRect() const override;
    bool shouldPreparePixmap(const QtwColor& aColor) const override;
    virtual QtwColor getColorFromPointA(const QPoint& point) const;

public Q_SLOTS:
    // Keeps the marker where it is: the colour becomes the MidSaturation colour under it.
    void slotRightBoundColor(const QtwColor& aColor);
    // Takes the RGB of aColor, keeping the right-bound alpha.
    void slotRightBoundColor(const QColor& aColor);
    void slotOrientation(Qt::Orientation anOrientation);
    void slotShowAlpha(bool on);

protected Q_SLOTS:
    void slotPreparePixmap() override;

private:
    // Contents width for a horizontal line, height for a vertical one.
    int length() const;
    // The component value under a point: the full range at the right (top) end, 0 at the other.
    int valueAt(const QPoint& point, int range) const;
    // The MidSaturation point of a colour along the line, 0 being the complementary end.
    int midSaturationPosition(const QtwColor& aColor) const;
    QtwColor midSaturationColor(int position, int lineLength) const;
    // The marker-sized rectangle around a contents point, in widget coordinates.
    QRect rectAround(const QPoint& point) const;
    QRgb gradientPixel(int x, int y, const QtwColor& background) const;

    QtwColor rightBoundColor{46080, 65535, 65535, 0};
    Qt::Orientation orientation = Qt::Horizontal;
    bool showAlpha = false;
};

#endif
