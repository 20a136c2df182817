#ifndef NVCVCALIBOBJECTS_H
#define NVCVCALIBOBJECTS_H

#include <QFont>
#include <QPoint>
#include <QRect>

#include "NvCvObject.h"

// The three overlay items that show the current calibration: a grid of unit squares, a scale
// bar with unit marks and numbers, and a cross through the canvas centre. They hold no kernel
// data, keep no keyframes and are not saved with the image; the calibration tool sets their step
// (canvas pixels per unit), colour and visibility. A step of 0 leaves grid and ruler undrawn and
// untouchable.

// Grid lines every theGridSize units, starting at the offsets; dragged by its lines.
class NvCvCalibGrid : public NvCvObject
{
public:
    NvCvCalibGrid(NvCvManipulator* tool, QGraphicsScene* canvas, const QString& name, NvCvEditor* view);
    ~NvCvCalibGrid() override;

    int rtti() const override { return 1026; }
    QPolygon areaPoints() const override;
    void drawShape(QPainter& painter) override;
    void setColor(const QColor& color) override;
    bool isPointOnObject(const QPoint&, int&, int) override { return false; }
    void mousePressEvent(QMouseEvent* event, QPoint& point) override;
    void mouseReleaseEvent(QMouseEvent* event, QPoint& point) override;
    void mouseMoveEvent(QMouseEvent* event, QPoint& point) override;
    bool isNodesChanged() override { return false; }

    void setStep(double step);
    void setOffset(double x, double y);
    void setGridSize(int size);
    double getStep() const { return theStep; }
    double getOffsetX() const { return theOffsetX; }
    double getOffsetY() const { return theOffsetY; }
    int getGridSize() const { return theGridSize; }

private:
    double theStep;
    double theOffsetX;
    double theOffsetY;
    bool theDragging;
    QPoint theLastPos;
    int theGridSize;
};

// A bar of 1, 2, 5 or 10 times a power of ten units, between about 83 and 250 screen pixels
// long, with the unit at its left and numbered marks; its marks and texts keep their screen
// size at every zoom. Dragged anywhere in its box.
class NvCvCalibRuler : public NvCvObject
{
public:
    NvCvCalibRuler(NvCvManipulator* tool, QGraphicsScene* canvas, const QString& name, NvCvEditor* view);
    ~NvCvCalibRuler() override;

    int rtti() const override { return 1027; }
    QPolygon areaPoints() const override;
    void drawShape(QPainter& painter) override;
    void setStep(double step, const QString& unit) override;
    void adjustScale(const QTransform& matrix) override;
    bool isPointOnObject(const QPoint&, int&, int) override { return false; }
    void mousePressEvent(QMouseEvent* event, QPoint& point) override;
    void mouseReleaseEvent(QMouseEvent* event, QPoint& point) override;
    void mouseMoveEvent(QMouseEvent* event, QPoint& point) override;
    bool isNodesChanged() override { return false; }
    void updateLabel() override;

    void calculateRulerMarks();
    void setDrawMarks(bool draw);
    bool getDrawMarks() const { return theDrawMarks; }
    void resetPosition();

    // The bar's left end on its base line, in canvas coordinates.
    QPointF position() const { return QPointF(theX, theY); }
    double length() const { return theLength; }
    double markSpacing() const { return theMarkSpacing; }
    double labelSpacing() const { return theLabelSpacing; }
    double markUnits() const { return theMarkUnits; }
    const QFont& font() const { return theFont; }
    int bigMarkLen() const { return theBigMarkLen; }
    int mediumMarkLen() const { return theMediumMarkLen; }
    int smallMarkLen() const { return theSmallMarkLen; }
    // One unit mark: its x, its length in canvas pixels and the number written over it (empty
    // for none).
    struct Mark
    {
        int x;
        int length;
        QString number;
    };
    // The unit marks along the bar, left to right; drawn while marks are on.
    QList<Mark> marks() const;
    // The bar's length in units, written over its end while marks are off.
    QString totalText() const;

private:
    // Whether the step can be drawn: finite and above zero.
    bool hasStep() const;
    void moveBy(double dx, double dy);

    double theStep;
    QPoint theLastPos;
    bool theDragging;
    double theLength;
    int theBigMark;
    int theMediumMark;
    int theSmallMark;
    int theBigMarkLen;
    int theMediumMarkLen;
    int theSmallMarkLen;
    double theLabelSpacing;
    double theMarkSpacing;
    double theMarkUnits;
    QString theUnit;
    QFont theFont;
    QRect theUnitRect;
    QRect theNumberRect;
    bool theDrawMarks;
    double theZoom;
    double theX;
    double theY;
};

// A cross through the canvas centre; it takes presses but never moves.
class NvCvCalibSight : public NvCvObject
{
public:
    NvCvCalibSight(NvCvManipulator* tool, QGraphicsScene* canvas, const QString& name, NvCvEditor* view);
    ~NvCvCalibSight() override;

    int rtti() const override { return 1028; }
    QPolygon areaPoints() const override;
    void drawShape(QPainter& painter) override;
    void setColor(const QColor& color) override;
    bool isPointOnObject(const QPoint&, int&, int) override { return false; }
    void mousePressEvent(QMouseEvent* event, QPoint& point) override;
    void mouseReleaseEvent(QMouseEvent* event, QPoint&) override;
    void mouseMoveEvent(QMouseEvent* event, QPoint&) override;
    bool isNodesChanged() override { return false; }
};

#endif
