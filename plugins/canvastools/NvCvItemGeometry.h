#ifndef NVCVITEMGEOMETRY_H
#define NVCVITEMGEOMETRY_H

#include <QPoint>
#include <QRect>
#include <QString>

#include <cmath>

// Integer geometry that the canvas items of the measurement and drawing tools share: the hit
// square, the segment test, the Shift constraint and the label text.
namespace NvCvItemGeometry {

// Rounds halves toward +infinity, negative values included (qRound rounds them away from zero).
inline int roundHalfUp(double value)
{
    return int(std::floor(value + 0.5));
}

// The midpoint of two points, each coordinate rounded half up.
inline QPoint roundedMidpoint(const QPoint& a, const QPoint& b)
{
    return QPoint(roundHalfUp((a.x() + double(b.x())) / 2.0), roundHalfUp((a.y() + double(b.y())) / 2.0));
}

// The square of side `size` around a point: its corner at point - size/2 (integer division), its
// far corner size - 1 further.
QRect hitSquare(const QPoint& point, int size);

// Whether the segments a1-a2 and b1-b2 meet; touching ones meet, and collinear ones when they
// overlap. Computed in 64 bits.
bool linesIntersect(QPoint a1, QPoint a2, QPoint b1, QPoint b2);

// Whether the segment a-b crosses a diagonal of the hit square of `point`.
bool segmentHitsSquare(const QPoint& a, const QPoint& b, const QPoint& point, int size);

// The Shift constraint: the pointer moved so that the line from `fixed` is horizontal, vertical
// or at 45 degrees, whichever is nearest.
QPoint constrainToAxes(const QPoint& fixed, const QPoint& pointer);

// The turn in degrees that lays a label along the line from `from` to `to`, never upside down;
// 0 for a point, which has no direction.
double labelTurn(const QPoint& from, const QPoint& to);

// What an item's label shows: its name and, when one is chosen, the value in angle brackets.
QString labelText(const QString& name, const QString& displayValue);

} // namespace NvCvItemGeometry

#endif
