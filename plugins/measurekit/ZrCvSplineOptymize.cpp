/*
 * Replaces a region's many nodes by fewer cubic Bezier segments through a recursive least-squares
 * fit. optymizeSpline thins the nodes, copies them to floating point, has them fitted and writes
 * the result back as nodes with handles. The fit guesses a parameter per data point, solves for
 * the handles, refines the parameters and splits the data where the curve is still too far off.
 * Each segment takes four points in the output array. Results are a segment count, 0 when there is
 * nothing to fit and -1 on failure; a zero tangent means that the direction is free.
 */
#include "ZrCvSplineOptymize.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "NvCvRegion.h"

namespace {
// Stands for infinity beside the real floating-point one; normalize tests for both.
const double kInfinity = 1e100;
// Beyond this segment budget the scratch arrays of a fit would not be addressable.
const unsigned kMaxBezierBudget = 1u << 25;

// A unit vector can't be mistaken for a free tangent, as at least one of its components is 0.7 or
// more in size.
bool isUnconstrained(const Point2D& tangent)
{
    return isZero(tangent, 1e-6);
}

bool hasNan(const Point2D& point)
{
    return std::isnan(point.x) || std::isnan(point.y);
}

// The four weights add up to 1 for every u; u = 0.5 gives 0.125, 0.375, 0.375 and 0.125.
void bernstein(double u, double b[4])
{
    const double s = 1.0 - u;
    b[0] = s * s * s;
    b[1] = 3.0 * u * s * s;
    b[2] = 3.0 * u * u * s;
    b[3] = u * u * u;
}

// The fitted coordinates become node coordinates; the outline refuses coordinates beyond its
// range, so those make the fit fail instead.
bool fitsOutline(const Point2D& point)
{
    const double limit = NvCvBezierOutline::kMaxCoordinate;
    return std::isfinite(point.x) && std::isfinite(point.y) && std::fabs(point.x) <= limit &&
           std::fabs(point.y) <= limit;
}

// Removes every node whose neighbours two apart, in the list as it shrinks, lie within
// minDistance (Manhattan length). The list is walked once: `kept` is the part before the node
// under test, so a removal drops its last entry and the test goes on two nodes further.
void thinNodes(NvCvRegion* region, float minDistance)
{
    const int count = region->nodeCount();
    auto node = [region](int i) { return region->points.at(3 * i + 1); };
    std::vector<int> kept{0, 1};
    kept.reserve(size_t(count));
    // Five nodes at x = 0, 1, 2, 3, 4 with minDistance 2 leave 0, 2 and 4. The first and last
    // nodes always survive. The starting list {0, 1} needs at least two nodes, which the caller
    // ensures.
    for (int next = 2; next < count;) {
        const QPoint a = node(kept[kept.size() - 2]), b = node(next);
        const float manhattan = float(std::abs(qint64(b.x()) - a.x()) + std::abs(qint64(b.y()) - a.y()));
        if (manhattan <= minDistance) {
            kept.back() = next++;
            if (next < count)
                kept.push_back(next++);
        } else {
            kept.push_back(next++);
        }
    }
    if (int(kept.size()) == count)
        return;
    QPolygon points;
    points.reserve(3 * qsizetype(kept.size()));
    QList<NvNodeState> states;
    states.reserve(qsizetype(kept.size()));
    for (int index : kept) {
        // A surviving node takes both its handles and its state along, so points and states stay
        // in step.
        points << region->points.mid(3 * index, 3);
        states << region->nodeStates.at(index);
    }
    region->setPoints(QPoint(0, 0), points, states);
}

// Rounds toward zero, so 3.9 becomes 3 and -3.9 becomes -3. Converting a double beyond the int
// range is undefined, so fitsOutline has to be checked first.
QPoint truncated(const Point2D& point)
{
    return QPoint(int(point.x), int(point.y));
}
} // namespace

// Point2D

void Point2D::normalize()
{
    const double length = std::hypot(x, y);
    // A zero vector stays zero, so the direction between two equal points later reads as a free
    // tangent.
    if (length == 0.0 || std::isnan(length))
        return;
    if (length == kInfinity || std::isinf(length)) {
        auto axis = [](double value) {
            return value == kInfinity || value == HUGE_VAL ? 1.0 : (value == -kInfinity || value == -HUGE_VAL ? -1.0 : 0.0);
        };
        const double ax = axis(x), ay = axis(y);
        const int infinite = (ax != 0.0) + (ay != 0.0);
        // One infinite axis wins outright: (infinity, 5) becomes (1, 0). Two give a diagonal, with
        // 0.707 as one over the square root of two.
        if (infinite == 1) {
            x = ax;
            y = ay;
        } else if (infinite == 2) {
            x = ax * 0.7071067811865476;
            y = ay * 0.7071067811865476;
        } else {
            // Both components are finite here but their length may have overflowed; a quarter of
            // each keeps hypot in range.
            x *= 0.25;
            y *= 0.25;
            const double scaled = std::hypot(x, y);
            x /= scaled;
            y /= scaled;
        }
        return;
    }
    x /= length;
    y /= length;
}

double lenPower(const Point2D& point)
{
    return std::hypot(point.x, point.y);
}

bool isZero(const Point2D& point, double eps)
{
    return std::fabs(point.x) <= eps && std::fabs(point.y) <= eps;
}

// (1, 0) becomes (0, 1): a quarter turn that keeps the length.
Point2D rot90(const Point2D& point)
{
    return Point2D(-point.y, point.x);
}

Point2D unitVector(const Point2D& point)
{
    Point2D unit = point;
    unit.normalize();
    return unit;
}

// SplineOptymizeInternal

const Point2D SplineOptymizeInternal::theUnconstrainedTangent(0.0, 0.0);

// Fits with a free end tangent. The array bez needs room for 4 * maxBeziers points, since the fit
// may use the whole budget.
int SplineOptymizeInternal::bezierFitCubicConst(Point2D* bez, const Point2D* data, int len, const Point2D& tHat1,
                                                double error, unsigned maxBeziers)
{
    if (!bez || !data || len <= 0 || maxBeziers >= kMaxBezierBudget)
        return -1;
    // The fit works on a filtered copy, as the input is const and neighbouring points must differ
    // for the tangent estimates.
    std::vector<Point2D> copy(static_cast<size_t>(len));
    const unsigned kept = copyWithoutNansOrAdjacentDuplicates(data, unsigned(len), copy.data());
    if (kept < 2)
        return 0;
    return bezierFitCubicFull(bez, nullptr, copy.data(), int(kept), tHat1, theUnconstrainedTangent, error,
                              maxBeziers);
}

unsigned SplineOptymizeInternal::copyWithoutNansOrAdjacentDuplicates(const Point2D* src, unsigned len, Point2D* dest)
{
    unsigned kept = 0;
    for (unsigned i = 0; i < len; ++i) {
        // Comparing with the last point kept, not the last one read, also catches equal points
        // with a NaN between them. A point that the path revisits later stays.
        if (hasNan(src[i]) || (kept > 0 && src[i] == dest[kept - 1]))
            continue;
        dest[kept++] = src[i];
    }
    return kept;
}

// Fits one segment to all the data, or splits the data and fits each part by recursion. The error
// is a squared distance: 4 allows a deviation of about 2. Tangents point from their end into the
// curve.
int SplineOptymizeInternal::bezierFitCubicFull(Point2D* bez, int* splitPoints, const Point2D* d, int len,
                                               const Point2D& tHat1, const Point2D& tHat2, double error,
                                               unsigned maxBeziers)
{
    if (!bez || !d || len < 1 || maxBeziers == 0 || error < 0.0)
        return -1;
    if (len == 1)
        return 0;
    if (len == 2) {
        bez[0] = d[0];
        bez[3] = d[1];
        // Handles are a third of the chord long: (0, 0) and (9, 0) with free tangents get (3, 0)
        // and (6, 0).
        const double dist = lenPower(bez[3] - bez[0]) / 3.0;
        if (std::isnan(dist)) {
            bez[1] = bez[0];
            bez[2] = bez[3];
        } else {
            bez[1] = isUnconstrained(tHat1) ? (2.0 * bez[0] + bez[3]) / 3.0 : bez[0] + dist * tHat1;
            bez[2] = isUnconstrained(tHat2) ? (bez[0] + 2.0 * bez[3]) / 3.0 : bez[3] + dist * tHat2;
        }
        return 1;
    }

    const unsigned count = unsigned(len);
    std::vector<double> u(count);
    chordLengthParameterize(d, u.data(), count);
    // A total length of zero means that all points coincide.
    if (u[count - 1] == 0.0)
        return 0;

    generateBezier(bez, d, u.data(), count, tHat1, tHat2, error);
    reparameterize(d, count, u.data(), bez);
    // The small addend keeps the tolerance above zero when error is 0, as the ratios divide by it.
    const double tolerance = std::sqrt(error + 1e-9);
    unsigned splitPoint = 0;
    double ratio = computeMaxErrorRatio(d, u.data(), count, bez, tolerance, &splitPoint);
    if (std::fabs(ratio) <= 1.0)
        return 1;

    // Only a near miss, up to three times the tolerance, is worth more rounds. Each one solves the
    // handles again with the parameters improved by the last.
    if (ratio >= 0.0 && ratio <= 3.0) {
        for (int trial = 0; trial < 4; ++trial) {
            generateBezier(bez, d, u.data(), count, tHat1, tHat2, error);
            reparameterize(d, count, u.data(), bez);
            ratio = computeMaxErrorRatio(d, u.data(), count, bez, tolerance, &splitPoint);
            if (std::fabs(ratio) <= 1.0)
                return 1;
        }
    }

    // A negative ratio reports a hook in the curve rather than distant data, so the split becomes
    // a corner.
    const bool corner = ratio < 0.0;
    if (corner) {
        // A hook in the first interval may come from the imposed tangent, so the fit is retried
        // without it. The retry passes a free tangent and can't take this branch again.
        if (splitPoint == 0) {
            if (!isUnconstrained(tHat1))
                return bezierFitCubicFull(bez, splitPoints, d, len, theUnconstrainedTangent, tHat2, error,
                                          maxBeziers);
            splitPoint = 1;
        } else if (splitPoint == count - 1) {
            if (!isUnconstrained(tHat2))
                return bezierFitCubicFull(bez, splitPoints, d, len, tHat1, theUnconstrainedTangent, error,
                                          maxBeziers);
            splitPoint = count - 2;
        }
    }
    if (maxBeziers < 2)
        return -1;
    // The split point must leave data on both sides, also for the centre tangent's neighbours.
    if (splitPoint == 0 || splitPoint >= count - 1)
        return -1;
    // At a corner both halves choose their own direction. Elsewhere they get opposite tangents at
    // the shared point, so the outline passes through it without a kink.
    Point2D t1 = theUnconstrainedTangent, t2 = theUnconstrainedTangent;
    if (!corner) {
        t2 = estimateCenterTangent(d, splitPoint, count);
        t1 = -t2;
    }

    // Holding back one segment of the budget leaves at least one for the right half.
    const int s1 = bezierFitCubicFull(bez, splitPoints, d, int(splitPoint) + 1, tHat1, t2, error, maxBeziers - 1);
    if (s1 < 0)
        return -1;
    if (splitPoints && s1 > 0)
        splitPoints[s1 - 1] = int(splitPoint);
    // Both halves include the split point: ten points split at 4 give 0 to 4 and 4 to 9. The right
    // half's segments follow the s1 already written.
    const int s2 = bezierFitCubicFull(bez + 4 * s1, splitPoints ? splitPoints + s1 : nullptr, d + splitPoint,
                                      len - int(splitPoint), t1, tHat2, error, maxBeziers - unsigned(s1));
    if (s2 < 0)
        return -1;
    return s1 + s2;
}

// Gives each point its share of the travelled length: (0, 0), (3, 0), (3, 1) get 0, 0.75 and 1. If
// the length is not finite, the parameters are spaced evenly.
void SplineOptymizeInternal::chordLengthParameterize(const Point2D* d, double* u, unsigned len)
{
    if (len <= 1)
        return;
    u[0] = 0.0;
    for (unsigned i = 1; i < len; ++i)
        u[i] = u[i - 1] + lenPower(d[i] - d[i - 1]);
    const double total = u[len - 1];
    if (total == 0.0)
        return;
    if (std::isfinite(total)) {
        for (unsigned i = 1; i < len; ++i)
            u[i] /= total;
    } else {
        for (unsigned i = 1; i < len; ++i)
            u[i] = double(i) / double(len - 1);
    }
    u[len - 1] = 1.0;
}

void SplineOptymizeInternal::generateBezier(Point2D* bez, const Point2D* d, const double* u, unsigned len,
                                            const Point2D& tHat1, const Point2D& tHat2, double toleranceSq)
{
    const bool est1 = isUnconstrained(tHat1), est2 = isUnconstrained(tHat2);
    Point2D t1 = est1 ? estimateLeftTangent(d, len, toleranceSq) : tHat1;
    const Point2D t2 = est2 ? estimateRightTangent(d, len, toleranceSq) : tHat2;
    estimateLengths(bez, d, u, len, t1, t2);
    // A free start tangent is refined: the first handle is solved without a direction, its
    // direction is taken over, and both lengths are computed again. The end tangent keeps its
    // first estimate.
    if (est1) {
        estimateBi(bez, 1, d, u, len);
        if (bez[1] != bez[0])
            t1 = unitVector(bez[1] - bez[0]);
        estimateLengths(bez, d, u, len, t1, t2);
    }
}

// Finds the two handle lengths along fixed tangents by least squares, through a system of two
// linear equations.
void SplineOptymizeInternal::estimateLengths(Point2D* bez, const Point2D* d, const double* u, unsigned len,
                                             const Point2D& tHat1, const Point2D& tHat2)
{
    bez[0] = d[0];
    bez[3] = d[len - 1];
    double c00 = 0.0, c01 = 0.0, c11 = 0.0, x0 = 0.0, x1 = 0.0;
    for (unsigned i = 0; i < len; ++i) {
        double b[4];
        bernstein(u[i], b);
        const Point2D a1 = b[1] * tHat1, a2 = b[2] * tHat2;
        // What is left of the data point once both handles are laid on their end points; the
        // handle lengths have to make up for it.
        const Point2D shortfall = d[i] - (b[0] + b[1]) * bez[0] - (b[2] + b[3]) * bez[3];
        c00 += dot(a1, a1);
        c01 += dot(a1, a2);
        c11 += dot(a2, a2);
        x0 += dot(a1, shortfall);
        x1 += dot(a2, shortfall);
    }
    const double det = c00 * c11 - c01 * c01;
    double alphaL = 0.0, alphaR = 0.0;
    // Without a unique solution, one common length serves both handles.
    if (det != 0.0) {
        alphaL = (x0 * c11 - x1 * c01) / det;
        alphaR = (c00 * x1 - x0 * c01) / det;
    } else {
        double alpha = 0.0;
        if (c00 + c01 != 0.0)
            alpha = x0 / (c00 + c01);
        else if (c01 + c11 != 0.0)
            alpha = x1 / (c01 + c11);
        else
            alpha = lenPower(d[len - 1] - d[0]) / 3.0;
        alphaL = alphaR = alpha;
    }
    // A tiny or negative length would collapse a handle or turn it backwards, so both fall back to
    // a third of the chord.
    if (alphaL < 1e-6 || alphaR < 1e-6)
        alphaL = alphaR = lenPower(d[len - 1] - d[0]) / 3.0;
    bez[1] = bez[0] + alphaL * tHat1;
    bez[2] = bez[3] + alphaR * tHat2;
}

// Solves one inner control point by least squares while the other three stay fixed. The sums for
// num and den both carry a reversed sign, which cancels in the quotient.
void SplineOptymizeInternal::estimateBi(Point2D* bez, unsigned ei, const Point2D* d, const double* u, unsigned len)
{
    if (ei != 1 && ei != 2)
        return;
    const unsigned oi = 3 - ei;
    Point2D num;
    double den = 0.0;
    for (unsigned i = 0; i < len; ++i) {
        double b[4];
        bernstein(u[i], b);
        num = num + b[ei] * (b[0] * bez[0] + b[oi] * bez[oi] + b[3] * bez[3] - d[i]);
        den -= b[ei] * b[ei];
    }
    if (den != 0.0)
        bez[ei] = num / den;
    else
        bez[ei] = (double(oi) * bez[0] + double(ei) * bez[3]) / 3.0;
}

void SplineOptymizeInternal::reparameterize(const Point2D* d, unsigned len, double* u, const Point2D* bez)
{
    // The end points keep 0 and 1, because the curve starts and ends exactly on them.
    for (unsigned i = 1; i + 1 < len; ++i)
        u[i] = newtonRaphsonRootFind(bez, d[i], u[i]);
}

// One Newton step toward the parameter where the line from P to the curve is perpendicular to the
// curve, that is, where the distance is smallest.
double SplineOptymizeInternal::newtonRaphsonRootFind(const Point2D* Q, const Point2D& P, double u)
{
    Point2D q1[3], q2[2];
    for (int i = 0; i < 3; ++i)
        q1[i] = 3.0 * (Q[i + 1] - Q[i]);
    for (int i = 0; i < 2; ++i)
        q2[i] = 2.0 * (q1[i + 1] - q1[i]);
    const Point2D diff = bezierPnt(3, Q, u) - P;
    const Point2D first = bezierPnt(2, q1, u);
    const Point2D second = bezierPnt(1, q2, u);
    const double num = dot(diff, first);
    const double den = dot(first, first) + dot(diff, second);
    double improved = u;
    // Newton's step is used only where the distance curves upwards. Otherwise a small step goes
    // downhill: from 0.5 to 0.48 or to 0.521.
    if (den > 0.0)
        improved = u - num / den;
    else if (num > 0.0)
        improved = u * 0.98 - 0.01;
    else if (num < 0.0)
        improved = u * 0.98 + 0.031;
    if (!std::isfinite(improved))
        improved = u;
    else
        improved = std::clamp(improved, 0.0, 1.0);
    const double worst = lensq(diff);
    // A step that ends farther from P than the start is blended back toward u in growing shares,
    // so the result is never worse than the old parameter.
    for (double p = 0.125; lensq(bezierPnt(3, Q, improved) - P) > worst; p += 0.125) {
        if (p > 1.0)
            return u;
        improved = (1.0 - p) * improved + p * u;
    }
    return improved;
}

// Returns the largest distance over the tolerance, so 3 at tolerance 2 gives 1.5, or the negated
// hook ratio if that is larger. splitPoint is the farthest point, or the start of the hooked
// interval.
double SplineOptymizeInternal::computeMaxErrorRatio(const Point2D* d, const double* u, unsigned len,
                                                    const Point2D* bez, double tolerance, unsigned* splitPoint)
{
    double maxDistSq = 0.0, maxHook = 0.0;
    unsigned snap = 0;
    *splitPoint = 0;
    Point2D prev = bez[0];
    for (unsigned i = 1; i < len; ++i) {
        const Point2D curr = bezierPnt(3, bez, u[i]);
        const double distSq = lensq(curr - d[i]);
        if (distSq > maxDistSq) {
            maxDistSq = distSq;
            *splitPoint = i;
        }
        const double hook = computeHook(prev, curr, 0.5 * (u[i - 1] + u[i]), bez, tolerance);
        if (hook > maxHook) {
            maxHook = hook;
            snap = i;
        }
        prev = curr;
    }
    const double ratio = std::sqrt(maxDistSq) / tolerance;
    // Past this test maxHook is above zero, so snap is at least 1 and the subtraction can't wrap.
    if (maxHook <= ratio)
        return ratio;
    *splitPoint = snap - 1;
    return -maxHook;
}

// Measures how far the curve bulges between two neighbouring samples, where no data point would
// reveal it. A bulge of 10 over a chord of 4 at tolerance 1 gives 10 / 5 = 2.
double SplineOptymizeInternal::computeHook(const Point2D& a, const Point2D& b, double u, const Point2D* bez,
                                           double tolerance)
{
    const Point2D point = bezierPnt(3, bez, u);
    const double dist = lenPower(0.5 * (a + b) - point);
    if (dist < tolerance)
        return 0.0;
    return dist / (lenPower(b - a) + tolerance);
}

Point2D SplineOptymizeInternal::estimateLeftTangent(const Point2D* d, unsigned)
{
    return unitVector(d[1] - d[0]);
}

Point2D SplineOptymizeInternal::estimateLeftTangent(const Point2D* d, unsigned len, double toleranceSq)
{
    Point2D t;
    // Points within the tolerance are skipped, so jitter at the start doesn't set the direction:
    // with toleranceSq 4, from (0, 0), the point (1, 1) is passed over and (3, 0) gives (1, 0).
    for (unsigned i = 1; i < len; ++i) {
        t = d[i] - d[0];
        if (lensq(t) > toleranceSq)
            return unitVector(t);
    }
    // Here t leads to the last point. It is zero if the path ends where it began, and then the
    // second point decides.
    return lensq(t) == 0.0 ? estimateLeftTangent(d, len) : unitVector(t);
}

Point2D SplineOptymizeInternal::estimateRightTangent(const Point2D* d, unsigned len)
{
    return unitVector(d[len - 2] - d[len - 1]);
}

Point2D SplineOptymizeInternal::estimateRightTangent(const Point2D* d, unsigned len, double toleranceSq)
{
    Point2D t;
    // Counts from len - 2 down to 0 without the unsigned index wrapping inside the body.
    for (unsigned i = len - 1; i-- > 0;) {
        t = d[i] - d[len - 1];
        if (lensq(t) > toleranceSq)
            return unitVector(t);
    }
    return lensq(t) == 0.0 ? estimateRightTangent(d, len) : unitVector(t);
}

Point2D SplineOptymizeInternal::estimateCenterTangent(const Point2D* d, unsigned center, unsigned)
{
    // The tangent points back along the path, as the left half needs it at its end. If both
    // neighbours coincide, their difference has no direction, so the perpendicular to the spike is
    // used. The centre must have a neighbour on each side.
    Point2D tangent = d[center + 1] == d[center - 1] ? rot90(d[center] - d[center - 1]) : d[center - 1] - d[center + 1];
    tangent.normalize();
    return tangent;
}

// Takes degree + 1 control points, with degree at most 3 because of the table. Lower degrees
// evaluate the derivatives for the Newton step.
Point2D SplineOptymizeInternal::bezierPnt(unsigned degree, const Point2D* V, double t)
{
    static const int kBinomial[4][4] = {{1}, {1, 1}, {1, 2, 1}, {1, 3, 3, 1}};
    const double s = 1.0 - t;
    // Powers by multiplication: this runs for every data point of every trial fit.
    const double tPower[4] = {1.0, t, t * t, t * t * t};
    const double sPower[4] = {1.0, s, s * s, s * s * s};
    Point2D sum;
    for (unsigned i = 0; i <= degree; ++i) {
        const double weight = kBinomial[degree][i] * sPower[degree - i] * tPower[i];
        sum.x += weight * V[i].x;
        sum.y += weight * V[i].y;
    }
    return sum;
}

// ZrCvSplineOptymize

int ZrCvSplineOptymize::optymizeSpline(NvCvRegion* region, float maxError, float minDistance)
{
    if (!region)
        return 0;
    // The thinned outline is stored in the region at once, so it remains even if the fit below
    // returns 0 or -1.
    if (region->nodeCount() > 2)
        thinNodes(region, minDistance);
    const int n = region->nodeCount();
    if (n <= 3)
        return 0;
    std::vector<Point2D> data(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const QPoint node = region->points.at(3 * i + 1);
        data[size_t(i)] = Point2D(node.x(), node.y());
    }
    // The budget is one segment per node, and each segment takes four points.
    std::vector<Point2D> bez(4 * size_t(n));
    int count = SplineOptymizeInternal::bezierFitCubicConst(bez.data(), data.data(), n,
                                                            SplineOptymizeInternal::theUnconstrainedTangent, maxError,
                                                            unsigned(n));
    if (count > 0) {
        // One unusable coordinate rejects the whole fit before anything is converted to int.
        for (int j = 0; j < 4 * count; ++j) {
            if (!fitsOutline(bez[size_t(j)]))
                count = -1;
        }
    }
    if (count == 0)
        std::fputs("[SplineOptymize::optymizeSpline] Segment not found!\n", stdout);
    if (count < 0)
        std::fputs("[SplineOptymize::optymizeSpline] Error during optymize!\n", stdout);
    if (count <= 0) {
        std::fflush(stdout);
        return count;
    }

    QPolygon outline;
    outline.reserve(3 * (count + 1));
    // Two segments make three nodes from bez indices 0 0 1, 2 4 5 and 6 7 7. Index 3 is left out
    // because it repeats the join at 4. The outer handles lie on their nodes, so a closing segment
    // between them is straight.
    outline << truncated(bez[0]) << truncated(bez[0]) << truncated(bez[1]);
    for (int s = 1; s < count; ++s)
        outline << truncated(bez[size_t(4 * s - 2)]) << truncated(bez[size_t(4 * s)])
                << truncated(bez[size_t(4 * s + 1)]);
    outline << truncated(bez[size_t(4 * count - 2)]) << truncated(bez[size_t(4 * count - 1)])
            << truncated(bez[size_t(4 * count - 1)]);
    region->setPoints(QPoint(0, 0), outline, QList<NvNodeState>(count + 1));
    region->drawMode = true;
    return count;
}
