#ifndef NVCVARROW_H
#define NVCVARROW_H

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

#include "NvCvObject.h"

// A text label with an arrow whose shaft leaves the label's edge and ends in a filled head at the
// tip. The counter's marks and the drawing plug-in's arrows and labels are this one class; it only
// draws, hit-tests and drags itself, storing it is its tool's work.
//
// The label anchor is the middle of the label's bottom edge. Canvas coordinates; GUI thread only.
class NvCvArrow : public NvCvObject
{
public:
    // Bit 0 shows the arrow, bit 1 the label.
    enum ShowMode { SHOW_ARROW = 1, SHOW_LABEL = 2, SHOW_BOTH = 3 };

    NvCvArrow(NvCvManipulator* tool, QGraphicsScene* canvas, const QString& name, NvCvEditor* view);

    int rtti() const override { return 1105; }
    QPolygon areaPoints() const override;
    void drawShape(QPainter& painter) override;
    void adjustScale(const QTransform& matrix) override;
    bool isPointOnObject(const QPoint& point, int& part, int size) override;
    bool isRectContainsObject(const QRect& rect) override;
    void mousePressEvent(QMouseEvent* event, QPoint& point) override;
    void mouseReleaseEvent(QMouseEvent* event, QPoint& point) override;
    void mouseMoveEvent(QMouseEvent* event, QPoint& point) override;
    void moveObjectBy(const QPoint& delta) override;
    bool isNodesChanged() override { return nodesChanged; }

    // Places the label with the middle of its bottom edge on `anchor`.
    void setStartPoint(const QPoint& anchor);
    void setEndPoint(const QPoint& tip);
    // An empty text reads four blanks, so that an empty label can still be hit. The label is sized
    // only on an item with a view; it keeps its left and bottom edges.
    void setText(const QString& text);
    // Keeps the zoom in force: the label is drawn at the font's size times the current zoom ratio.
    void setFont(const QFont& font);
    void setShowMode(int mode);

    // Whether the hit square touches the head's side from the tip back to barb 2; `tip` receives
    // the tip then.
    bool isPointOnArrow(const QPoint& point, QPoint& tip, int size) const;
    // Whether the segments p1-p2 and p3-p4 meet (touching and overlapping ones do); `at` receives
    // their crossing point rounded to the nearest integer when they are not parallel.
    static bool linesIntersect(QPoint p1, QPoint p2, QPoint p3, QPoint p4, QPoint& at);

    const QPoint& anchorPoint() const { return anchor; }
    const QPoint& endPoint() const { return tip; }
    const QPoint& shaftStart() const { return shaftBegin; }
    const QRect& labelRect() const { return labelBox; }
    const QString& getText() const { return text; }
    const QFont& getLabelFont() const { return labelFont; }
    int getNominalFontSize() const { return nominalFontSize; }
    int getShowMode() const { return showMode; }
    double getHeadLength() const { return headLength; }
    int getHitSize() const { return hitSize; }
    const QPoint& barbVector1() const { return barb1; }
    const QPoint& barbVector2() const { return barb2; }
    // The label font at its nominal size, as tools store it.
    QFont nominalFont() const;

private:
    void moveAllBy(const QPoint& delta);

    QRect labelBox;
    QPoint tip;
    QPoint shaftBegin;
    QPoint dragOrigin;
    QPoint anchor;
    int showMode;
    bool movingAll;
    bool movingEnd;
    QFont labelFont;
    int nominalFontSize;
    QString text;
    bool nodesChanged;
    double headLength;
    QPoint barb1;
    QPoint barb2;
    double shaftLength;
    int hitSize;
};

#endif
