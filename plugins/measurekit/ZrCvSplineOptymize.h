#ifndef ZRCVSPLINEOPTYMIZE_H
#define ZRCVSPLINEOPTYMIZE_H

class NvCvRegion;

// A 2-D vector of doubles for the curve fit.
struct Point2D
{
    double x = 0.0;
    double y = 0.0;

    Point2D() = default;
    Point2D(double px, double py) : x(px), y(py) {}

    bool operator==(const Point2D& other) const { return x == other.x && y == other.y; }
    bool operator!=(const Point2D& other) const { return !(*this == other); }
    Point2D operator+(const Point2D& other) const { return Point2D(x + other.x, y + other.y); }
    Point2D operator-(const Point2D& other) const { return Point2D(x - other.x, y - other.y); }
    Point2D operator-() const { return Point2D(-x, -y); }
    Point2D operator/(double divisor) const { return Point2D(x / divisor, y / divisor); }
    // Divides by the length; a zero or NaN length leaves the point as it is.
    void normalize();
};

inline Point2D operator*(double factor, const Point2D& point)
{
    return Point2D(factor * point.x, factor * point.y);
}

inline double dot(const Point2D& a, const Point2D& b)
{
    return a.x * b.x + a.y * b.y;
}

inline double lensq(const Point2D& point)
{
    return dot(point, point);
}

double lenPower(const Point2D& point);
bool isZero(const Point2D& point, double eps);
Point2D rot90(const Point2D& point);
Point2D unitVector(const Point2D& point);

// Least-squares fitting of a chain of cubic Bezier segments to a sequence of points, with
// chord-length parameters refined by Newton-Raphson steps, splitting at the worst point.
// A segment is four points: start, two control points, end.
class SplineOptymizeInternal
{
public:
    // A zero tangent lets the fit estimate that tangent itself.
    static const Point2D theUnconstrainedTangent;

    static int bezierFitCubicConst(Point2D* bez, const Point2D* data, int len, const Point2D& tHat1, double error,
                                   unsigned maxBeziers);
    static int bezierFitCubicFull(Point2D* bez, int* splitPoints, const Point2D* data, int len, const Point2D& tHat1,
                                  const Point2D& tHat2, double error, unsigned maxBeziers);
    static unsigned copyWithoutNansOrAdjacentDuplicates(const Point2D* src, unsigned len, Point2D* dest);
    static void chordLengthParameterize(const Point2D* d, double* u, unsigned len);
    static void generateBezier(Point2D* bez, const Point2D* d, const double* u, unsigned len, const Point2D& tHat1,
                               const Point2D& tHat2, double toleranceSq);
    static void estimateLengths(Point2D* bez, const Point2D* d, const double* u, unsigned len, const Point2D& tHat1,
                                const Point2D& tHat2);
    static void estimateBi(Point2D* bez, unsigned ei, const Point2D* d, const double* u, unsigned len);
    static void reparameterize(const Point2D* d, unsigned len, double* u, const Point2D* bez);
    static double newtonRaphsonRootFind(const Point2D* Q, const Point2D& P, double u);
    static double computeMaxErrorRatio(const Point2D* d, const double* u, unsigned len, const Point2D* bez,
                                       double tolerance, unsigned* splitPoint);
    static double computeHook(const Point2D& a, const Point2D& b, double u, const Point2D* bez, double tolerance);
    static Point2D estimateLeftTangent(const Point2D* d, unsigned len);
    static Point2D estimateLeftTangent(const Point2D* d, unsigned len, double toleranceSq);
    static Point2D estimateRightTangent(const Point2D* d, unsigned len);
    static Point2D estimateRightTangent(const Point2D* d, unsigned len, double toleranceSq);
    static Point2D estimateCenterTangent(const Point2D* d, unsigned center, unsigned len);
    static Point2D bezierPnt(unsigned degree, const Point2D* V, double t);
};

// Turns a freehand outline of many close corner nodes into a few smooth Bezier nodes, in place.
class ZrCvSplineOptymize
{
public:
    // The number of segments of the new outline; 0 for no region, too few nodes after thinning
    // or no segment found; negative when the fit failed. Failures are reported on standard
    // output and leave the thinned outline.
    static int optymizeSpline(NvCvRegion* region, float maxError, float minDistance);
};

#endif
