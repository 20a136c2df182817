/*
 * Keeps contour points in a reference-counted byte buffer and derives measures from them through
 * OpenCV. Copies share the buffer; clear drops one reference and the last holder frees the bytes.
 * Point access checks holdsPoints and the index first, and the measures view the same bytes
 * through sequencePoints without copying. They are computed in the buffer's coordinates, without
 * the origin. For short contours the ellipse is taken from the stored boundingRect, so
 * calculateBoundingRect has to run before calculateBoundingEllipse.
 */
#include "NvCVSequence.h"

#include <cstring>
#include <opencv2/imgproc.hpp>

#include "NvContourCv.h"

namespace {
const int POINT_SIZE = 8;
} // namespace

NvCVSequence::NvCVSequence()
    : originX(0), originY(0), boundingRect(), cog(0, 0), area(0), perimeter(0), ellipseCenter(0, 0),
      ellipseSize(-1, -1), ellipseAngle(0), buffer(nullptr), count(0), elemSize(0), empty(true)
{
}

NvCVSequence::NvCVSequence(int count, int elemSize) : NvCVSequence()
{
    this->count = count;
    this->elemSize = elemSize;
    buffer = new PointBuffer;
    // Negative sizes count as zero, and resize clears the new bytes, so a new point sequence
    // starts with (0, 0) everywhere.
    buffer->data.resize(size_t(qMax(0, count)) * size_t(qMax(0, elemSize)));
    empty = false;
}

NvCVSequence::NvCVSequence(const NvCVSequence& other)
    : originX(other.originX), originY(other.originY), boundingRect(other.boundingRect), cog(other.cog),
      area(other.area), perimeter(other.perimeter), ellipseCenter(other.ellipseCenter), ellipseSize(other.ellipseSize),
      ellipseAngle(other.ellipseAngle), buffer(other.buffer), count(other.count), elemSize(other.elemSize),
      empty(other.empty)
{
    if (buffer)
        ++buffer->refCount;
}

NvCVSequence& NvCVSequence::operator=(const NvCVSequence& other)
{
    if (this == &other)
        return *this;
    originX = other.originX;
    originY = other.originY;
    boundingRect = other.boundingRect;
    cog = other.cog;
    area = other.area;
    perimeter = other.perimeter;
    ellipseCenter = other.ellipseCenter;
    ellipseSize = other.ellipseSize;
    ellipseAngle = other.ellipseAngle;
    count = other.count;
    elemSize = other.elemSize;
    // Take the reference before dropping ours: both may share one buffer.
    PointBuffer* shared = other.buffer;
    if (shared)
        ++shared->refCount;
    clear();
    buffer = shared;
    // Copied after clear, which sets the flag to true when it drops a buffer.
    empty = other.empty;
    return *this;
}

NvCVSequence::~NvCVSequence()
{
    clear();
}

void NvCVSequence::clear()
{
    if (!buffer)
        return;
    if (--buffer->refCount <= 0)
        delete buffer;
    buffer = nullptr;
    empty = true;
}

void NvCVSequence::detach()
{
    if (!buffer || buffer->refCount <= 1)
        return;
    PointBuffer* own = new PointBuffer;
    own->data = buffer->data;
    // Another holder remains, as the check above ensured, so this cannot bring the count to zero.
    --buffer->refCount;
    buffer = own;
}

unsigned char* NvCVSequence::getData()
{
    return buffer ? buffer->data.data() : nullptr;
}

unsigned char* NvCVSequence::getElement(int index)
{
    // The byte check covers a count larger than the buffer. With 8-byte elements and 24 bytes,
    // index 2 ends at 24 and passes, while index 3 would end at 32 and gives null.
    if (!buffer || index < 0 || index >= count || size_t(index + 1) * size_t(qMax(0, elemSize)) > buffer->data.size())
        return nullptr;
    return buffer->data.data() + size_t(index) * size_t(elemSize);
}

bool NvCVSequence::holdsPoints() const
{
    // count and elemSize are public and can be changed apart from the buffer, so its real size is
    // compared too; sequencePoints depends on this when it makes a header of count rows.
    return buffer && elemSize == POINT_SIZE && buffer->data.size() >= size_t(qMax(0, count)) * POINT_SIZE;
}

void NvCVSequence::getPoint(int index, int& x, int& y) const
{
    // On a refused index x and y keep the caller's values.
    if (!holdsPoints() || index < 0 || index >= count)
        return;
    const unsigned char* element = buffer->data.data() + size_t(index) * POINT_SIZE;
    std::memcpy(&x, element, sizeof(int));
    std::memcpy(&y, element + sizeof(int), sizeof(int));
}

void NvCVSequence::putPoint(int index, int x, int y)
{
    if (!holdsPoints() || index < 0 || index >= count)
        return;
    unsigned char* element = buffer->data.data() + size_t(index) * POINT_SIZE;
    std::memcpy(element, &x, sizeof(int));
    std::memcpy(element + sizeof(int), &y, sizeof(int));
}

QList<QPoint> NvCVSequence::getPointArray(bool addOrigin) const
{
    QList<QPoint> result;
    if (!holdsPoints())
        return result;
    const QPoint offset = addOrigin ? QPoint(originX, originY) : QPoint();
    result.reserve(count);
    for (int i = 0; i < count; ++i) {
        int x = 0, y = 0;
        getPoint(i, x, y);
        result.append(QPoint(x, y) + offset);
    }
    return result;
}

QRect NvCVSequence::calculateBoundingRect()
{
    const cv::Mat points = sequencePoints(*this);
    // OpenCV counts both end pixels: x values from 2 to 5 give left 2 and width 4.
    const cv::Rect rect = points.empty() ? cv::Rect() : cv::boundingRect(points);
    boundingRect = QRect(rect.x, rect.y, rect.width, rect.height);
    return boundingRect;
}

QPoint NvCVSequence::calculateCoG() const
{
    const cv::Mat points = sequencePoints(*this);
    if (points.empty())
        return QPoint(0, 0);
    const cv::Moments moments = cv::moments(points, false);
    // A contour that encloses no area, such as points on one line, has no m00 to divide by.
    if (moments.m00 == 0)
        return QPoint(0, 0);
    return QPoint(truncatedInt(moments.m10 / moments.m00), truncatedInt(moments.m01 / moments.m00));
}

double NvCVSequence::calculateArea()
{
    const cv::Mat points = sequencePoints(*this);
    area = points.empty() ? 0.0 : std::abs(cv::contourArea(points, false));
    return area;
}

double NvCVSequence::calculatePerimeter(bool closed)
{
    const cv::Mat points = sequencePoints(*this);
    // A closed contour adds the segment from the last point to the first: (0, 0), (3, 0), (3, 4)
    // measures 7 open and 12 closed.
    perimeter = points.empty() ? 0.0 : std::abs(cv::arcLength(points, closed));
    return perimeter;
}

void NvCVSequence::calculateBoundingEllipse()
{
    const cv::Mat points = sequencePoints(*this);
    if (points.rows > 5) {
        try {
            setBoundingEllipse(cv::fitEllipse(points));
            return;
        } catch (const cv::Exception&) {
            // A fit OpenCV refuses falls back to the rectangle, as short contours do.
        }
    }
    // QRect's right is left + width - 1, so left 2 and width 4 give right 5, centre 3 after
    // integer division, and size 4 again.
    ellipseCenter =
        QPoint((boundingRect.left() + boundingRect.right()) / 2, (boundingRect.top() + boundingRect.bottom()) / 2);
    ellipseSize = QSize(boundingRect.right() - boundingRect.left() + 1, boundingRect.bottom() - boundingRect.top() + 1);
    ellipseAngle = 0;
}

void NvCVSequence::setBoundingEllipse(const cv::RotatedRect& box)
{
    ellipseCenter = QPoint(truncatedInt(box.center.x), truncatedInt(box.center.y));
    ellipseSize = QSize(truncatedInt(box.size.width), truncatedInt(box.size.height));
    ellipseAngle = box.angle;
}
