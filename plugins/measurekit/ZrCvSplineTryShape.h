#ifndef ZRCVSPLINETRYSHAPE_H
#define ZRCVSPLINETRYSHAPE_H

#include <QPoint>

class NvCvRegion;

// Recognises a closed freehand stroke as an ellipse, a rounded rectangle or a rectangle and
// replaces the region's outline by that exact shape, turned to the stroke's own angle.
// Shape codes: 0 none, 1 ellipse, 2 rectangle, 3 rounded rectangle. Angles in degrees.
class ZrCvSplineTryShape
{
public:
    // The shape found, 0 for none. Once the region has more than two nodes its outline is
    // flattened into corner nodes, and stays so when no shape is found.
    static int tryAssignShape(NvCvRegion* region);
    // Replaces the outline by corner nodes along its curve; the new node count.
    static int recreateSpline(NvCvRegion* region, int n);
    // Whether one of the last nodes meets, or the stroke passes by, one of the first nodes.
    static bool checkIfClose(NvCvRegion* region, int n);
    // The angle of the smallest bounding box; (cx, cy) receives the points' mean, which is
    // subtracted from every point.
    static double findBBoxAngle(double (*pts)[2], unsigned n, double& cx, double& cy);
    // Turns the points by -angle and writes the shape they fit, axis-parallel, into the region.
    static int findShape(double (*pts)[2], unsigned n, double angle, NvCvRegion* region);
    static bool testIfEllipse(double (*pts)[2], unsigned n, double minX, double maxX, double minY, double maxY,
                              double tolerance);
    static bool testIfRectangle(double (*pts)[2], unsigned n, double minX, double maxX, double minY, double maxY,
                                double tolerance);
    static bool testIfRoundedRectangle(double (*pts)[2], unsigned n, double minX, double maxX, double minY,
                                       double maxY, double tolerance);
    static void getEllipse(const QPoint& centre, double width, double height, NvCvRegion* region);
    static void getRectangle(const QPoint& centre, double width, double height, NvCvRegion* region);
    static void getRoundedRectangle(const QPoint& centre, double width, double height, NvCvRegion* region);
};

#endif
