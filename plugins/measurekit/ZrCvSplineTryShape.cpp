/*
 * Flattens a stroke to corner nodes, checks that its ends meet, finds the angle of its tightest
 * box and judges the shape by where the nodes lie in that box. tryAssignShape runs these steps in
 * order on one point buffer that changes on the way: findBBoxAngle moves the points to their mean,
 * then findShape turns them upright. The new outline is therefore written upright and near the
 * origin, and tryAssignShape turns it back and adds the mean. In an outline, node i takes three
 * points (left handle, node, right handle), so the node itself is at 3 * i + 1.
 */
#include "ZrCvSplineTryShape.h"

#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "NvCvRegion.h"

namespace {
const double kPi = 3.1415926536;

// The frame in which the box of the points becomes a square.
struct ScaledSquare
{
    // Stretches the shorter side to the longer one: a box 200 wide and 100 high gets ys = 2 and
    // size = 200. Neither side may be 0, as the shorter one is the divisor; findShape returns
    // before that.
    ScaledSquare(double minX, double maxX, double minY, double maxY)
    {
        const double w = maxX - minX, h = maxY - minY;
        size = std::max(w, h);
        if (h < w)
            ys = w / h;
        else
            xs = h / w;
        left = xs * minX;
        right = xs * maxX;
        top = ys * minY;
        bottom = ys * maxY;
    }

    double xs = 1.0;
    double ys = 1.0;
    double size = 0.0;
    double left = 0.0;
    double right = 0.0;
    double top = 0.0;
    double bottom = 0.0;
};

bool within(double value, double low, double high)
{
    return value >= low && value <= high;
}

QPoint cornerPoint(double x, double y)
{
    // The fraction is cut off toward zero: 10.9 gives 10 and -10.9 gives -10.
    return QPoint(int(x), int(y));
}

void appendNode(QPolygon& outline, const QPoint& left, const QPoint& node, const QPoint& right)
{
    outline << left << node << right;
}

void appendCorner(QPolygon& outline, const QPoint& node)
{
    appendNode(outline, node, node, node);
}

// A new outline of fresh nodes whose handles can be grabbed.
void replaceOutline(NvCvRegion* region, const QPolygon& outline)
{
    region->setPoints(QPoint(0, 0), outline, QList<NvNodeState>(outline.size() / 3));
    region->drawMode = true;
}

double boxArea(double (*pts)[2], unsigned n, double degrees)
{
    const double theta = degrees * kPi / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
    for (unsigned i = 0; i < n; ++i) {
        const double x = pts[i][0] * c + pts[i][1] * s, y = pts[i][1] * c - pts[i][0] * s;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    return (maxY - minY) * (maxX - minX);
}

qint64 manhattan(const QPoint& a, const QPoint& b)
{
    // Widened first, so that the difference of two distant ints cannot overflow.
    return std::abs(qint64(a.x()) - b.x()) + std::abs(qint64(a.y()) - b.y());
}
} // namespace

int ZrCvSplineTryShape::tryAssignShape(NvCvRegion* region)
{
    if (!region || region->nodeCount() <= 2)
        return 0;
    const int n = recreateSpline(region, region->nodeCount());
    if (!checkIfClose(region, n))
        return 0;
    // Holds the nodes as n pairs; the handles add nothing, since they lie on their nodes after the
    // flattening.
    std::vector<double> coordinates(2 * size_t(n));
    auto* pts = reinterpret_cast<double(*)[2]>(coordinates.data());
    for (int i = 0; i < n; ++i) {
        const QPoint node = region->points.at(3 * i + 1);
        pts[i][0] = node.x();
        pts[i][1] = node.y();
    }
    double cx = 0.0, cy = 0.0;
    const double angle = findBBoxAngle(pts, unsigned(n), cx, cy);
    const int code = findShape(pts, unsigned(n), angle, region);
    if (code == 0)
        return 0;
    const double a = angle * kPi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    // Handles are turned along with the nodes, so curves keep their form. This reverses the turn
    // in findShape and then the shift in findBBoxAngle, in that order.
    QPolygon turned(region->points.size());
    for (qsizetype i = 0; i < turned.size(); ++i) {
        const double x = region->points.at(i).x(), y = region->points.at(i).y();
        turned[i] = cornerPoint(x * c - y * s + cx, x * s + y * c + cy);
    }
    region->setPoints(QPoint(0, 0), turned, QList<NvNodeState>(turned.size() / 3));
    return code;
}

int ZrCvSplineTryShape::recreateSpline(NvCvRegion* region, int n)
{
    QPolygon outline;
    for (int i = 0; i + 1 < n; ++i) {
        const QPolygon curve = region->segmentCurve(i);
        // Leaves out each curve's last point, so that the join with the next segment is not
        // entered twice; the last node follows after the loop.
        for (qsizetype k = 0; k + 1 < curve.size(); ++k)
            appendCorner(outline, curve.at(k));
    }
    appendCorner(outline, region->points.at(3 * (n - 1) + 1));
    // The loop does not sample the segment from the last node to the first, so repeating node 0
    // closes it with a straight side. checkIfClose then succeeds at once, with a distance of 0.
    if (region->closed)
        appendCorner(outline, region->points.at(1));
    replaceOutline(region, outline);
    return region->nodeCount();
}

bool ZrCvSplineTryShape::checkIfClose(NvCvRegion* region, int n)
{
    // Compares a tenth of the nodes at either end, at least one: 57 nodes give k = 5. Node k is
    // read below, so n must be at least 2.
    const int k = std::max(1, n / 10);
    auto node = [region](int i) { return region->points.at(3 * i + 1); };
    // Both tests compare each of the last k nodes with the first k + 1 nodes; an end node far
    // from their box can pass neither, which keeps a long open stroke linear.
    QRect start(node(0), node(0));
    qint64 reach = 0;
    for (int i = 1; i <= k; ++i) {
        start |= QRect(node(i), node(i));
        reach = std::max(reach, manhattan(node(i), node(0)));
    }
    for (int p = n - 1; p >= n - k; --p) {
        const QPoint end = node(p);
        const qint64 away = std::max<qint64>({0, qint64(start.left()) - end.x(), qint64(end.x()) - start.right()}) +
                            std::max<qint64>({0, qint64(start.top()) - end.y(), qint64(end.y()) - start.bottom()});
        // Neither test can pass beyond this. A squared distance under 226 means a Manhattan
        // distance of at most 21; and around is at least 2 * away while direct is at most reach,
        // so their ratio would exceed 2.
        if (away > 22 && 2 * away > 2 * reach + 1)
            continue;
        for (int q = 0; q < k; ++q) {
            const qint64 dx = qint64(end.x()) - node(q).x(), dy = qint64(end.y()) - node(q).y();
            // Passes up to 15 pixels: (9, 12) gives 225, while (15, 1) gives 226 and fails.
            if (dx * dx + dy * dy < 226)
                return true;
        }
        for (int b = 0; b < k; ++b) {
            // For b = 0 this finds an end lying nearly between the first two nodes though close to
            // neither: with nodes at (0, 0) and (40, 0), an end at (20, 5) gives 50 / 40 = 1.25.
            const qint64 around = manhattan(node(b), end) + manhattan(node(b + 1), end);
            const qint64 direct = manhattan(node(b + 1), node(0));
            if (direct != 0 && float(around) / float(direct) <= 1.4f)
                return true;
        }
    }
    return false;
}

double ZrCvSplineTryShape::findBBoxAngle(double (*pts)[2], unsigned n, double& cx, double& cy)
{
    cx = 0.0;
    cy = 0.0;
    for (unsigned i = 0; i < n; ++i) {
        cx += pts[i][0];
        cy += pts[i][1];
    }
    cx /= n;
    cy /= n;
    for (unsigned i = 0; i < n; ++i) {
        pts[i][0] -= cx;
        pts[i][1] -= cy;
    }
    double best = boxArea(pts, n, 0.0);
    int coarse = 0;
    // Turning by 90 degrees merely swaps the box's sides, so steps up to 80 suffice; 85 equals -5,
    // which the fine search reaches. A tie keeps the earlier angle, so an upright box stays at 0.
    for (int degrees = 5; degrees <= 80; degrees += 5) {
        const double area = boxArea(pts, n, degrees);
        if (area < best) {
            best = area;
            coarse = degrees;
        }
    }
    int result = coarse;
    // Refines in steps of one degree: a coarse 25 is searched from 20 to 30. The result lies
    // between -5 and 85.
    for (int degrees = coarse - 5; degrees <= coarse + 5; ++degrees) {
        const double area = boxArea(pts, n, degrees);
        if (area < best) {
            best = area;
            result = degrees;
        }
    }
    return result;
}

int ZrCvSplineTryShape::findShape(double (*pts)[2], unsigned n, double angle, NvCvRegion* region)
{
    const double theta = angle * kPi / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
    for (unsigned i = 0; i < n; ++i) {
        const double x = pts[i][0] * c + pts[i][1] * s, y = pts[i][1] * c - pts[i][0] * s;
        pts[i][0] = x;
        pts[i][1] = y;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    const double width = float(maxX - minX), height = float(maxY - minY);
    // The tests scale the box to a square; a stroke without width or height has no shape.
    if (!(width >= 1.0 && height >= 1.0))
        return 0;
    const QPoint centre = cornerPoint((minX + maxX) / 2.0, (minY + maxY) / 2.0);
    if (testIfEllipse(pts, n, minX, maxX, minY, maxY, 0.25)) {
        getEllipse(centre, width, height, region);
        return 1;
    }
    // Comes before the plain rectangle, because it includes that test with the same tolerance; the
    // other order would never report a rounded one.
    if (testIfRoundedRectangle(pts, n, minX, maxX, minY, maxY, 0.2)) {
        getRoundedRectangle(centre, width, height, region);
        return 3;
    }
    if (testIfRectangle(pts, n, minX, maxX, minY, maxY, 0.2)) {
        getRectangle(centre, width, height, region);
        return 2;
    }
    return 0;
}

bool ZrCvSplineTryShape::testIfRectangle(double (*pts)[2], unsigned n, double minX, double maxX, double minY,
                                         double maxY, double tolerance)
{
    const ScaledSquare sq(minX, maxX, minY, maxY);
    // For a box of 200 by 100 and a tolerance of 0.2 the band is 40 in the square, which means 40
    // pixels along x but 20 along y.
    const double band = sq.size * tolerance;
    unsigned counts[4] = {0, 0, 0, 0};
    // A point counts for the first band that holds it, so corner points go to the top or bottom. A
    // single point in the middle rejects the stroke.
    for (unsigned i = 0; i < n; ++i) {
        const double x = sq.xs * pts[i][0], y = sq.ys * pts[i][1];
        const bool acrossX = within(x, sq.left, sq.right), acrossY = within(y, sq.top, sq.bottom);
        if (acrossX && within(y, sq.top, sq.top + band))
            ++counts[0];
        else if (acrossX && within(y, sq.bottom - band, sq.bottom))
            ++counts[1];
        else if (acrossY && within(x, sq.left, sq.left + band))
            ++counts[2];
        else if (acrossY && within(x, sq.right - band, sq.right))
            ++counts[3];
        else if (within(x, sq.left + band, sq.right - band) && within(y, sq.top + band, sq.bottom - band))
            return false;
    }
    // The left and right bands must be reached away from the corners, since corner points were
    // counted for the top or bottom.
    return counts[0] > 0 && counts[1] > 0 && counts[2] > 0 && counts[3] > 0;
}

bool ZrCvSplineTryShape::testIfRoundedRectangle(double (*pts)[2], unsigned n, double minX, double maxX,
                                                double minY, double maxY, double tolerance)
{
    if (!testIfRectangle(pts, n, minX, maxX, minY, maxY, tolerance))
        return false;
    const ScaledSquare sq(minX, maxX, minY, maxY);
    // The side of a small square in each corner, 8 for a size of 200 and a tolerance of 0.2. A
    // point inside one means that the stroke has a sharp corner there.
    const double q = sq.size * tolerance * 0.2;
    for (unsigned i = 0; i < n; ++i) {
        const double x = sq.xs * pts[i][0], y = sq.ys * pts[i][1];
        const bool nearLeft = within(x, sq.left, sq.left + q), nearRight = within(x, sq.right - q, sq.right);
        const bool nearTop = within(y, sq.top, sq.top + q), nearBottom = within(y, sq.bottom - q, sq.bottom);
        if ((nearLeft || nearRight) && (nearTop || nearBottom))
            return false;
    }
    return true;
}

bool ZrCvSplineTryShape::testIfEllipse(double (*pts)[2], unsigned n, double minX, double maxX, double minY,
                                       double maxY, double tolerance)
{
    const ScaledSquare sq(minX, maxX, minY, maxY);
    // In the square an ellipse becomes a circle of radius r0. With a size of 200 and a tolerance
    // of 0.25, points may lie 62.5 to 125 from the centre.
    const double r0 = sq.size / 2.0;
    const double mx = sq.xs * (minX + maxX) / 2.0, my = sq.ys * (minY + maxY) / 2.0;
    for (unsigned i = 0; i < n; ++i) {
        const double r = std::hypot(sq.xs * pts[i][0] - mx, sq.ys * pts[i][1] - my);
        if (!within(r, (1.0 - 1.5 * tolerance) * r0, (1.0 + tolerance) * r0))
            return false;
    }
    // At the tolerance findShape passes, the ring already keeps points out of the middle, so this
    // chiefly asks for points on all four sides.
    return testIfRectangle(pts, n, minX, maxX, minY, maxY, 0.35);
}

void ZrCvSplineTryShape::getRectangle(const QPoint& centre, double width, double height, NvCvRegion* region)
{
    const double x = centre.x(), y = centre.y();
    QPolygon outline;
    appendCorner(outline, cornerPoint(x - width / 2, y - height / 2));
    appendCorner(outline, cornerPoint(x + width / 2, y - height / 2));
    appendCorner(outline, cornerPoint(x + width / 2, y + height / 2));
    appendCorner(outline, cornerPoint(x - width / 2, y + height / 2));
    replaceOutline(region, outline);
}

void ZrCvSplineTryShape::getEllipse(const QPoint& centre, double width, double height, NvCvRegion* region)
{
    const double x = centre.x(), y = centre.y();
    // A cubic quarter ellipse needs handles of about 0.552 of the half axis; 0.275 of the full
    // width is 0.55 of it, or 55 for a width of 200.
    const double hw = 0.275 * width, hh = 0.275 * height;
    QPolygon outline;
    // Travels from the left node by the bottom to the right and the top. The left handle faces the
    // node before and the right handle the node after; swapping them would put loops into the
    // curve.
    appendNode(outline, cornerPoint(x - width / 2, y - hh), cornerPoint(x - width / 2, y),
               cornerPoint(x - width / 2, y + hh));
    appendNode(outline, cornerPoint(x - hw, y + height / 2), cornerPoint(x, y + height / 2),
               cornerPoint(x + hw, y + height / 2));
    appendNode(outline, cornerPoint(x + width / 2, y + hh), cornerPoint(x + width / 2, y),
               cornerPoint(x + width / 2, y - hh));
    appendNode(outline, cornerPoint(x + hw, y - height / 2), cornerPoint(x, y - height / 2),
               cornerPoint(x - hw, y - height / 2));
    replaceOutline(region, outline);
}

void ZrCvSplineTryShape::getRoundedRectangle(const QPoint& centre, double width, double height, NvCvRegion* region)
{
    // The shorter side sets the corner size: 200 by 100 gives r = 20 and e = 10. The two corners
    // on a side take at most 40 % of it and cannot overlap.
    const double r = 0.2 * std::min(width, height), e = r / 2.0;
    const double x = centre.x(), y = centre.y();
    const int left = int(x - width / 2), right = int(x + width / 2);
    const int top = int(y - height / 2), bottom = int(y + height / 2);
    const int xa = int(x - width / 2 + r), xb = int(x + width / 2 - r);
    const int ya = int(y - height / 2 + r), yb = int(y + height / 2 - r);
    // Each node's handles lie on its side, e before and after it in the order of travel.
    auto along = [e](QPolygon& out, double nx, double ny, double dx, double dy) {
        appendNode(out, cornerPoint(nx - e * dx, ny - e * dy), cornerPoint(nx, ny),
                   cornerPoint(nx + e * dx, ny + e * dy));
    };
    QPolygon outline;
    // Two nodes bound the straight part of each side, and the curve from one side's last node to
    // the next side's first forms the corner. The handle directions depend on this order.
    along(outline, xa, top, 1, 0);
    along(outline, xb, top, 1, 0);
    along(outline, right, ya, 0, 1);
    along(outline, right, yb, 0, 1);
    along(outline, xb, bottom, -1, 0);
    along(outline, xa, bottom, -1, 0);
    along(outline, left, yb, 0, -1);
    along(outline, left, ya, 0, -1);
    replaceOutline(region, outline);
}
