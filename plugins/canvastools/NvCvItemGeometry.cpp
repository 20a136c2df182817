/*
 * Hit-tests lines on integer points and computes how they snap and how their labels lie. A hit
 * test goes from segmentHitsSquare through hitSquare to linesIntersect, which decides by the signs
 * of cross products and so needs no division or rounding. Nothing is stored between calls.
 */
#include "NvCvItemGeometry.h"

#include <QtGlobal>

namespace NvCvItemGeometry {
namespace {
const double kDegreesPerRadian = 57.295779513260925;

// The side of p against the line through a and b: positive, negative or 0 on the line.
qint64 sideOf(const QPoint& a, const QPoint& b, const QPoint& p)
{
    // Widened before subtracting, so far-apart coordinates do not wrap in int. With a (0,0) and b
    // (10,0), p (5,3) gives 0 * 5 - 10 * 3 = -30 and p (5,-3) gives 30.
    return qint64(b.y() - qint64(a.y())) * (p.x() - qint64(a.x())) -
           qint64(b.x() - qint64(a.x())) * (p.y() - qint64(a.y()));
}

bool sameSide(qint64 r1, qint64 r2)
{
    // Zero is on neither side, so a touching end does not rule out a meeting.
    return r1 != 0 && r2 != 0 && (r1 > 0) == (r2 > 0);
}

bool spansOverlap(int a1, int a2, int b1, int b2)
{
    return qMax(qMin(a1, a2), qMin(b1, b2)) <= qMin(qMax(a1, a2), qMax(b1, b2));
}
} // namespace

QRect hitSquare(const QPoint& point, int size)
{
    const QPoint corner(point.x() - size / 2, point.y() - size / 2);
    // QRect includes its second corner, hence size - 1: size 5 at (10,10) spans 8 to 12 on both
    // axes.
    return QRect(corner, corner + QPoint(size - 1, size - 1));
}

bool linesIntersect(QPoint a1, QPoint a2, QPoint b1, QPoint b2)
{
    const qint64 r3 = sideOf(a1, a2, b1);
    const qint64 r4 = sideOf(a1, a2, b2);
    if (sameSide(r3, r4))
        return false;
    const qint64 r1 = sideOf(b1, b2, a1);
    const qint64 r2 = sideOf(b1, b2, a2);
    if (sameSide(r1, r2))
        return false;
    // Segments on one line meet only where they overlap, not anywhere along that line.
    if (r1 == 0 && r2 == 0 && r3 == 0 && r4 == 0)
        return spansOverlap(a1.x(), a2.x(), b1.x(), b2.x()) && spansOverlap(a1.y(), a2.y(), b1.y(), b2.y());
    return true;
}

bool segmentHitsSquare(const QPoint& a, const QPoint& b, const QPoint& point, int size)
{
    const QRect square = hitSquare(point, size);
    return linesIntersect(a, b, square.topLeft(), square.bottomRight()) ||
           linesIntersect(a, b, square.topRight(), square.bottomLeft());
}

QPoint constrainToAxes(const QPoint& fixed, const QPoint& pointer)
{
    const int dx = pointer.x() - fixed.x();
    const int dy = pointer.y() - fixed.y();
    if (dx == 0 && dy == 0)
        return pointer;
    // The angle lies between -90 and 90 and does not tell left from right, so the diagonal
    // branches test dx. Diagonals take 18 to 72 degrees: from (0,0), (10,2) at 11.3 degrees
    // becomes (10,0), while (10,8) at 38.7 becomes (10,10).
    const double g = std::asin(dy / std::hypot(double(dx), double(dy))) * kDegreesPerRadian;
    QPoint result = pointer;
    if (g > 72.0 || g < -72.0) {
        result.setX(fixed.x());
    } else if (g > -18.0 && g < 18.0) {
        result.setY(fixed.y());
    } else if (g >= 45.0) {
        result.setX(dx >= 1 ? fixed.x() + dy : fixed.x() - dy);
    } else if (g <= -45.0) {
        result.setX(dx >= 1 ? fixed.x() - dy : fixed.x() + dy);
    } else {
        const bool sameTurn = (dx >= 1 && g > 0.0) || (dx < 1 && g <= 0.0);
        result.setY(sameTurn ? fixed.y() + dx : fixed.y() - dx);
    }
    return result;
}

double labelTurn(const QPoint& from, const QPoint& to)
{
    const int dx = to.x() - from.x();
    const int dy = to.y() - from.y();
    if (dy == 0)
        return 0.0;
    if (dx == 0)
        return dy > 0 ? 90.0 : -90.0;
    // The arctangent stays between -90 and 90, which keeps the text upright: from (0,0), both
    // (-10,10) and (10,-10) give -45.
    return std::atan(double(dy) / double(dx)) * kDegreesPerRadian;
}

QString labelText(const QString& name, const QString& displayValue)
{
    QString text = QLatin1Char(' ') + name + QLatin1Char(' ');
    if (!displayValue.isEmpty())
        text += QLatin1Char('<') + displayValue + QLatin1String("> ");
    return text;
}

} // namespace NvCvItemGeometry
