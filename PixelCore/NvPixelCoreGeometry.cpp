// Geometry and painting operations of the processing service.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "NvPixelBlocks.h"
#include "NvPixelCore.h"
#include "NvPixelCoreCv.h"
#include "NvPixelRoutines.h"

using namespace NvPixelBlocks;

namespace {

// Scales src onto the part of dst that its image covers: a source pixel's square (u, u + 1)
// lands on (f u + shift, f (u + 1) + shift) in dst's coordinates, bilinear.
void scaleCentred(const cv::Mat& src, cv::Mat& dst, double factor, double shiftX, double shiftY)
{
    // A destination pixel i counts as covered when its centre i + 0.5 lies in the half-open span
    // from shift to shift + factor * srcLength, clipped to the destination. With shift 10, factor
    // 2 and 40 source pixels, the range runs from ceil(9.5) = 10 up to, but not including,
    // ceil(89.5) = 90.
    auto covered = [factor](double shift, int srcLength, int dstLength) {
        const int first = std::max(0, int(std::ceil(shift - 0.5)));
        const int end = std::min(dstLength, int(std::ceil(shift + factor * srcLength - 0.5)));
        return cv::Range(first, std::max(first, end));
    };
    const cv::Range cols = covered(shiftX, src.cols, dst.cols), rows = covered(shiftY, src.rows, dst.rows);
    if (cols.empty() || rows.empty())
        return;
    // This is a view into dst, so both branches below write straight into its pixels, and what
    // lies outside the covered part keeps its values.
    cv::Mat part = dst(rows, cols);
    // When the scaled image lands on whole pixels the mapping is the plain resize of the source
    // onto that part, which is much faster than the general warp.
    const bool whole = shiftX == std::floor(shiftX) && shiftY == std::floor(shiftY) &&
                       cols.start == int(shiftX) && rows.start == int(shiftY) &&
                       double(part.cols) == factor * src.cols && double(part.rows) == factor * src.rows;
    // A scaled image that overhangs dst fails the test: shift -50 gives start 0, not -50, and a
    // clipped end makes the part shorter than factor * length. Resizing would then squeeze the
    // full source into the visible part, so such cases go to the warp.
    if (whole) {
        cv::resize(src, part, part.size(), 0.0, 0.0, cv::INTER_LINEAR);
        return;
    }
    // Pixel centres sit at half-integer positions of the square model; warpAffine maps centres.
    const double offset = 0.5 * factor - 0.5;
    // Source index u has its centre at u + 0.5, which lands on factor * (u + 0.5) + shift; taking
    // off 0.5 gives an index again, and taking off the start makes it relative to the part. With
    // factor 2, shift 10 and start 10, u = 0 maps to 0.5, midway between the part's pixels 0 and
    // 1.
    const cv::Matx23d map(factor, 0.0, shiftX + offset - cols.start, 0.0, factor, shiftY + offset - rows.start);
    // When enlarging, the outermost pixels sample beyond the centres of the source's edge pixels;
    // replicating the border keeps them from mixing with a constant colour.
    cv::warpAffine(src, part, map, part.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
}

int flipCode(int direction)
{
    // Flip codes of OpenCV: 1 about the vertical axis, 0 about the horizontal one, -1 both.
    return direction == NvPixelCore::DIR_VERTICAL ? 1 : direction == NvPixelCore::DIR_BOTH ? -1 : 0;
}

} // namespace

// Copies the source's ROI over the whole of dst, whose width and height must equal the ROI's; the
// ROI of dst plays no part. The ROI may reach out of the source.
int NvPixelCore::copy(NvImage* src, NvImage* dst)
{
    const QString where = QStringLiteral("copy");
    record().reset();
    if (!validateImage(src, where, true) || !validateImage(dst, where, true))
        return result();
    if (!checkChannels(this, where, src->channels == dst->channels))
        return result();
    if (dst->width != src->roi.width || dst->height != src->roi.height) {
        createError(0, where, ERR_WRONG_SIZE);
        return result();
    }
    if (!checkChannels(this, where, isPlainChannelCount(src->channels)))
        return result();
    const cv::Rect roi = roiRect(src);
    if (isInside(src, roi)) {
        runCv(this, where, [&] {
            // The header already has the ROI's size and type, so copyTo fills the existing pixels
            // of dst instead of allocating new ones.
            cv::Mat out = dst->cvMat();
            block(src, roi).copyTo(out);
        });
        return result();
    }
    // Each pixel keeps its place relative to the ROI's corner; what lies outside the source is 0.
    dst->fillColor(0, 0, 0, false);
    const cv::Rect inside = roi & cv::Rect(0, 0, src->width, src->height);
    // An ROI wholly outside the source still leaves dst filled with zeros, because the fill comes
    // before this check, but the call reports a size status.
    if (inside.empty()) {
        createError(STS_SIZE_ERR, where, 0);
        return result();
    }
    runCv(this, where, [&] {
        // With an ROI at x = -10 and 50 wide, the part inside the source starts at 0 and is 40
        // wide, and it goes to column 0 - (-10) = 10 of dst.
        cv::Mat out = block(dst, cv::Rect(inside.tl() - roi.tl(), inside.size()));
        block(src, inside).copyTo(out);
    });
    return result();
}

// Scales the source's ROI into the destination's ROI. SCALE_FILL and SCALE_FIT keep the
// proportions and centre the result; another type stretches each axis on its own. Only the
// destination's ROI has to lie inside its image.
int NvPixelCore::resize(NvImage* src, NvImage* dst, ScaleType type)
{
    const QString where = QStringLiteral("resize");
    record().reset();
    if (!validateImage(src, where, true) || !validateImage(dst, where, true))
        return result();
    const cv::Rect srcArea = roiRect(src), dstArea = roiRect(dst);
    if (srcArea.width <= 0 || srcArea.height <= 0 || dstArea.width <= 0 || dstArea.height <= 0) {
        createError(0, where, ERR_WRONG_SIZE);
        return result();
    }
    if (!checkChannels(this, where, isPlainChannelCount(src->channels) && dst->channels == src->channels))
        return result();
    if (!checkInside(this, where, dst, dstArea))
        return result();

    // An ROI reaching out of the source is read through a copy in which the outside is 0.
    NvImage clipped;
    // For a clipped source this header points at the pixels of clipped, which therefore has to
    // stay alive until the scaling is done.
    cv::Mat in;
    if (isInside(src, srcArea)) {
        in = block(src, srcArea);
    } else {
        clipped.setImage(srcArea.width, srcArea.height, src->channels, nullptr);
        if (!clipped.data) {
            createError(0, where, ERR_NULL_POINTER);
            return result();
        }
        clipped.cvMat().setTo(cv::Scalar::all(0));
        // The nested call resets the record, which loses nothing because earlier errors have
        // already returned. A status it records stays in the result while scaling goes on, so an
        // ROI wholly outside the source scales zeros and still reports the size status.
        copy(src, &clipped);
        in = clipped.cvMat();
    }

    const double fx = double(dstArea.width) / srcArea.width, fy = double(dstArea.height) / srcArea.height;
    runCv(this, where + "()", [&] {
        cv::Mat out = block(dst, dstArea);
        if (type != SCALE_FILL && type != SCALE_FIT) {
            cv::resize(in, out, out.size(), 0.0, 0.0, cv::INTER_LINEAR);
            return;
        }
        // For a 200 x 100 source and a 100 x 100 area, fx is 0.5 and fy is 1. Filling takes 1 and
        // crops the width; fitting takes 0.5 and leaves bands above and below with their old
        // pixels.
        const double factor = type == SCALE_FILL ? std::max(fx, fy) : std::min(fx, fy);
        // The shift puts the centre of the scaled image on the centre of the area. In the fitting
        // example it is 50 - 25 = 25 vertically, so rows 25 to 74 are written.
        scaleCentred(in, out, factor, dstArea.width / 2.0 - factor * srcArea.width / 2.0,
                     dstArea.height / 2.0 - factor * srcArea.height / 2.0);
    });
    return result();
}

// Pastes a block of the source with its first pixel at (x, y) of dst, cut off at the borders of
// dst. A four-channel source onto a three-channel destination is composited by its alpha;
// otherwise the channel counts must match and the pixels are replaced.
int NvPixelCore::copyTo(NvImage* src, NvImage* dst, int x, int y)
{
    const QString where = QStringLiteral("copyTo");
    record().reset();
    if (!validateImage(src, where, true) || !validateImage(dst, where, true))
        return result();
    const bool blend = src->channels == 4 && dst->channels == 3;
    if (!checkChannels(this, where, blend || (src->channels == dst->channels && isPlainChannelCount(src->channels))))
        return result();
    // The ROI gives only the size here; the block itself starts at the source's first pixel,
    // wherever the ROI lies.
    const cv::Size size = roiSize(src);
    if (!checkInside(this, where, src, cv::Rect(cv::Point(), size)))
        return result();
    const cv::Rect placed = cv::Rect(cv::Point(x, y), size) & cv::Rect(0, 0, dst->width, dst->height);
    if (placed.empty()) {
        createError(STS_SIZE_ERR, where, 0);
        return result();
    }
    runCv(this, where, [&] {
        // What is cut off on the left or top is skipped in the source too: x = -20 with a 50-pixel
        // block leaves columns 0 to 29 of dst, read from source column 20 onwards.
        const cv::Mat in = block(src, cv::Rect(placed.x - x, placed.y - y, placed.width, placed.height));
        cv::Mat out = block(dst, placed);
        if (blend)
            NvPixelRoutines::alphaComposite(out, in, out, ALPHA_OVER, false);
        else
            in.copyTo(out);
    });
    return result();
}

// Flips a block that starts at the first pixel of each image. Its size comes from the ROI of dst,
// or from the source's ROI when dst is null and the flip is done in place.
int NvPixelCore::mirror(Direction direction, NvImage* src, NvImage* dst)
{
    const QString where = QStringLiteral("mirror");
    record().reset();
    if (!validateImage(src, where, true) || !validateImage(dst, where, false))
        return result();
    if (!checkChannels(this, where, isPlainChannelCount(src->channels) && (!dst || dst->channels == src->channels)))
        return result();
    const cv::Rect area(cv::Point(), dst ? roiSize(dst) : roiSize(src));
    if (!checkInside(this, where, src, area) || !checkInside(this, where, dst, area))
        return result();
    runCv(this, where + "()", [&] {
        const cv::Mat in = block(src, area);
        cv::Mat out = dst ? block(dst, area) : in;
        // The keeper has to be set up before the flip overwrites the output, and restored only
        // after it. Without dst, out and in are headers on the same pixels.
        AlphaKeeper keeper(out);
        cv::flip(in, out, flipCode(direction));
        keeper.restore();
    });
    return result();
}

int NvPixelCore::paintGradient(NvImage* image, unsigned char from, unsigned char to, Direction direction,
                               bool mirror, Direction mirrorDirection)
{
    const QString where = QStringLiteral("paintGradient");
    record().reset();
    if (!validateImage(image, where, true))
        return result();
    if (!checkChannels(this, where, isPlainChannelCount(image->channels)))
        return result();
    const cv::Rect area = roiRect(image);
    // The ramp is laid over exactly the block it is given, so an ROI reaching out of the image is
    // turned away here, not clipped.
    if (!checkInside(this, where, image, area))
        return result();
    runCv(this, where, [&] {
        cv::Mat out = block(image, area);
        NvPixelRoutines::imageRamp(out, from, to, direction, mirror, mirrorDirection);
    });
    return result();
}

// Fills the polygon within the part of the ROI that lies inside the image. Its points count from
// the ROI's corner; an empty polygon or an empty area paints nothing and is no error.
int NvPixelCore::paintPolygon(NvImage* image, const QPolygon& polygon, const unsigned char colour[4])
{
    const QString where = QStringLiteral("paintPolygon");
    record().reset();
    if (!validateImage(image, where, true))
        return result();
    const cv::Rect roi = roiRect(image);
    const cv::Rect area = roi & cv::Rect(0, 0, image->width, image->height);
    if (area.empty() || polygon.isEmpty())
        return result();
    std::vector<cv::Point> points;
    points.reserve(size_t(polygon.size()));
    for (const QPoint& point : polygon)
        points.emplace_back(point.x(), point.y());
    runCv(this, where, [&] {
        cv::Mat out = block(image, area);
        const std::vector<std::vector<cv::Point>> contours{points};
        // The offset turns coordinates relative to the ROI into coordinates of the clipped block.
        // With the ROI at x = -10 the block starts at 0 and the offset is -10, so a point at 15 is
        // drawn at column 5.
        cv::fillPoly(out, contours, cv::Scalar(colour[0], colour[1], colour[2], colour[3]), cv::LINE_8, 0,
                     roi.tl() - area.tl());
    });
    return result();
}
