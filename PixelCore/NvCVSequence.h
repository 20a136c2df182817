#ifndef NVCVSEQUENCE_H
#define NVCVSEQUENCE_H

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

namespace cv {
class RotatedRect;
}

// The contour type: an implicitly shared array of points (8-byte elements: signed 32-bit x, then
// y) with the measures the tools show and store. Point i lies at (originX + x, originY + y) in
// the image. The fields are public: the tools read them directly.
//
// Threads: the reference count is a plain integer, so a sequence and every sequence sharing its
// buffer belong to one thread at a time.
class NvCVSequence
{
public:
    struct PointBuffer
    {
        std::vector<unsigned char> data;
        int refCount = 1;
    };

    NvCVSequence();
    NvCVSequence(int count, int elemSize);
    NvCVSequence(const NvCVSequence& other);
    NvCVSequence& operator=(const NvCVSequence& other);
    ~NvCVSequence();

    // Drops this sequence's reference; count, elemSize and the measures keep their values.
    void clear();
    // Gives this sequence a buffer of its own when it shares one.
    void detach();

    // No copy on write: putPoint writes into the buffer that copies share.
    unsigned char* getData();
    unsigned char* getElement(int index);
    void getPoint(int index, int& x, int& y) const;
    void putPoint(int index, int x, int y);
    QList<QPoint> getPointArray(bool addOrigin) const;

    QRect calculateBoundingRect();
    QPoint calculateCoG() const;
    double calculateArea();
    double calculatePerimeter(bool closed);
    // Up to 5 points the ellipse is taken from the stored boundingRect.
    void calculateBoundingEllipse();
    void setBoundingEllipse(const cv::RotatedRect& box);

    int originX;
    int originY;
    QRect boundingRect;
    QPoint cog;
    double area;
    double perimeter;
    QPoint ellipseCenter;
    QSize ellipseSize;
    double ellipseAngle;
    PointBuffer* buffer;
    int count;
    int elemSize;
    bool empty;

    // Whether the buffer can be read as points (there is one and elemSize is 8).
    bool holdsPoints() const;
};

#endif
