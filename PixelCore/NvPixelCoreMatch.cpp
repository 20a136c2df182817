// Template matching, the stitch search and dense Lucas-Kanade optical flow.

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "NvPixelCore.h"
#include "NvPixelCoreCv.h"
#include "NvPixelCoreWork.h"

namespace {

// Velocities are stored in 8-bit images with this value added, so 128 means no motion, 131 means
// +3, and the range is -128 to 127 pixels.
const int STORED_ZERO_VELOCITY = 128;
// Averaging window, in pixels, for the flow that findPatternOF computes itself.
const QPoint OF_WINDOW(5, 5);

// The two normalised correlations score best at their maximum, the squared distance at its
// minimum; bestMatch depends on that. A method outside the three gives -1, which matchMap reports
// as an error.
int cvMatchMethod(int method)
{
    switch (method) {
    case NvPixelCore::MATCH_SQDIST_NORM:
        return cv::TM_SQDIFF_NORMED;
    case NvPixelCore::MATCH_CORR_NORM:
        return cv::TM_CCORR_NORMED;
    case NvPixelCore::MATCH_CORR_NORM_LEVEL:
        return cv::TM_CCOEFF_NORMED;
    default:
        return -1;
    }
}

// The map of every placement of the template wholly inside the block.
bool matchMap(NvPixelCore* core, const cv::Mat& block, const cv::Mat& pattern, int method, const QString& where,
              cv::Mat& map)
{
    const int cvMethod = cvMatchMethod(method);
    if (cvMethod < 0) {
        core->createError(0, where, NvPixelCore::ERR_PXCORE);
        return false;
    }
    // Callers pass blocks on without testing them, so an empty block ends here as a size error,
    // just like a pattern larger than the searched block.
    if (block.empty() || pattern.empty() || pattern.cols > block.cols || pattern.rows > block.rows) {
        core->createError(0, where, NvPixelCore::ERR_WRONG_SIZE);
        return false;
    }
    // Entry (i, j) scores the pattern with its first pixel on block pixel (i, j). A 100 x 80 block
    // and a 20 x 10 pattern give a map of 81 x 71 entries.
    return runCv(core, where, [&] { cv::matchTemplate(block, pattern, map, cvMethod); });
}

// The best entry of a map: the smallest distance or the largest correlation, the first in
// row-major order on ties.
bool bestMatch(NvPixelCore* core, const cv::Mat& map, int method, const QString& where, QPoint& pos, float& score)
{
    double minValue = 0, maxValue = 0;
    cv::Point minLocation, maxLocation;
    // If the search fails, pos and score keep what the caller put there.
    if (!runCv(core, where, [&] { cv::minMaxLoc(map, &minValue, &maxValue, &minLocation, &maxLocation); }))
        return false;
    const bool smallest = method == NvPixelCore::MATCH_SQDIST_NORM;
    const cv::Point best = smallest ? minLocation : maxLocation;
    pos = QPoint(best.x, best.y);
    score = float(smallest ? minValue : maxValue);
    return true;
}

// A one-channel view of the block: gray (standard luminance weights, channel 0 red) for colour.
cv::Mat grayBlock(const cv::Mat& block)
{
    // A one-channel block comes back as a header on the same pixels, so the result must only be
    // read; colour gets a new image.
    if (block.channels() == 1)
        return block;
    cv::Mat gray;
    cv::cvtColor(block, gray, block.channels() == 4 ? cv::COLOR_RGBA2GRAY : cv::COLOR_RGB2GRAY);
    return gray;
}

// One pass of the stitch search: the second image's rectangle matched inside the first's (both
// clipped to their images); offset is the second image's corner in the first's coordinates.
bool stitchPass(NvPixelCore* core, NvImage* first, NvImage* second, const cv::Rect& firstRect,
                const cv::Rect& secondRect, QPoint& offset, float& score)
{
    const QString where = QStringLiteral("findStichPoint");
    const cv::Rect searched = firstRect & cv::Rect(0, 0, first->width, first->height);
    const cv::Rect pattern = secondRect & cv::Rect(0, 0, second->width, second->height);
    if (searched.empty() || pattern.empty()) {
        core->createError(0, where, NvPixelCore::ERR_WRONG_SIZE);
        return false;
    }
    cv::Mat block, templ;
    if (!runCv(core, where, [&] {
            block = grayBlock(first->cvMat()(searched));
            templ = grayBlock(second->cvMat()(pattern));
        }))
        return false;
    cv::Mat map;
    QPoint pos;
    if (!matchMap(core, block, templ, NvPixelCore::MATCH_CORR_NORM_LEVEL, where, map) ||
        !bestMatch(core, map, NvPixelCore::MATCH_CORR_NORM_LEVEL, where, pos, score))
        return false;
    // The pattern's first pixel, at pattern.x in the second image, lies on searched.x + pos.x of
    // the first; the difference is where the second image's own corner falls. A strip from x = 800
    // matched with one from x = 0 gives 800, and the reverse gives -800. Using the clipped
    // rectangles keeps this right when clipping moved a corner.
    offset = QPoint(searched.x + pos.x() - pattern.x, searched.y + pos.y() - pattern.y);
    return true;
}

// Dense Lucas-Kanade: per pixel the least-squares velocity of the brightness-constancy equations
// over the window; where the gradients leave that system singular the velocity is 0.
void lucasKanade(const cv::Mat& prev, const cv::Mat& curr, cv::Size window, cv::Mat& velX, cv::Mat& velY)
{
    cv::Mat ix, iy, it;
    // The 3 x 3 Sobel kernel answers a ramp of one grey level per pixel with 8, so the scale of
    // 1/8 yields true gradients per pixel and thus velocities in pixels.
    cv::Sobel(prev, ix, CV_32F, 1, 0, 3, 1.0 / 8, 0, cv::BORDER_REPLICATE);
    cv::Sobel(prev, iy, CV_32F, 0, 1, 3, 1.0 / 8, 0, cv::BORDER_REPLICATE);
    // The float result keeps negative differences, which an unsigned 8-bit one would cut to 0.
    cv::subtract(curr, prev, it, cv::noArray(), CV_32F);
    // Means serve as well as sums, because the window's area cancels in the quotients below; they
    // also make the threshold on the determinant independent of the window's size.
    auto windowMean = [&](const cv::Mat& product) {
        cv::Mat mean;
        cv::boxFilter(product, mean, CV_32F, window, cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
        return mean;
    };
    const cv::Mat sxx = windowMean(ix.mul(ix)), sxy = windowMean(ix.mul(iy)), syy = windowMean(iy.mul(iy));
    const cv::Mat sxt = windowMean(ix.mul(it)), syt = windowMean(iy.mul(it));
    const cv::Mat det = sxx.mul(syy) - sxy.mul(sxy);
    // The determinant is close to 0 where the window is flat or its gradients all share one
    // direction, so that motion along the edge cannot be told.
    const cv::Mat singular = det < 1e-6;
    cv::Mat safeDet = det.clone();
    // A divisor of 1 keeps the divisions defined at singular pixels; their quotients mean nothing
    // and are replaced by 0 afterwards.
    safeDet.setTo(1, singular);
    // Cramer's rule for sxx * vx + sxy * vy = -sxt and sxy * vx + syy * vy = -syt. With sxx = syy
    // = 1, sxy = 0, sxt = -2 and syt = 0, vx is 2: the content moved two pixels to the right.
    velX = (sxy.mul(syt) - syy.mul(sxt)) / safeDet;
    velY = (sxy.mul(sxt) - sxx.mul(syt)) / safeDet;
    velX.setTo(0, singular);
    velY.setTo(0, singular);
}

// Compares whole image sizes; the ROIs do not count.
bool sameSize(NvImage* a, NvImage* b)
{
    return a->width == b->width && a->height == b->height;
}

// Flow of whole images; the caller has checked one channel and equal sizes.
bool flowOf(NvPixelCore* core, NvImage* prev, NvImage* curr, QPoint window, const QString& where, cv::Mat& velX,
            cv::Mat& velY)
{
    return runCv(core, where,
                 [&] { lucasKanade(prev->cvMat(), curr->cvMat(), cv::Size(window.x(), window.y()), velX, velY); });
}

} // namespace

// Finds the best placement of the pattern in the image's ROI; both need one channel. The position
// counts from the first pixel of the searched block, not of the image.
int NvPixelCore::findPattern(NvImage* image, NvImage* pattern, MatchMethod method, QPoint& pos, float& score)
{
    record().reset();
    if (!validateImage(image, "findPatern", true) || !validateImage(pattern, "findPattern", true))
        return result();
    if (image->channels != 1 || pattern->channels != 1) {
        createError(0, "findPattern", ERR_WRONG_CHANNEL);
        return result();
    }
    // The pattern's block starts at its first pixel: its ROI gives only the size.
    const cv::Mat block = insideRoiBlock(image);
    const cv::Mat templ = firstPixelBlock(pattern, pattern->roi.width, pattern->roi.height);
    cv::Mat map;
    // pos and score are written only when both the map and the search for its best entry succeed.
    if (matchMap(this, block, templ, method, "findPattern", map))
        bestMatch(this, map, method, "findPattern", pos, score);
    return result();
}

// Finds where the second image's corner lies in the first's coordinates when the two join at the
// given side with roughly the given overlap. The expected overlap is scored first and taken at
// once above 0.95; otherwise a wider search runs and the two results are weighed against each
// other.
int NvPixelCore::findStitchPoint(NvImage* first, NvImage* second, StitchSide side, int overlapPercent, QPoint& offset)
{
    record().reset();
    const QString where = QStringLiteral("findStichPoint");
    if (!validateImage(first, where, true) || !validateImage(second, where, true))
        return result();
    for (NvImage* image : {first, second}) {
        if (image->channels != 1 && image->channels != 3 && image->channels != 4) {
            createError(0, where, ERR_WRONG_CHANNEL);
            return result();
        }
    }
    const int w1 = first->width, h1 = first->height, w2 = second->width, h2 = second->height;
    const bool vertical = side == SIDE_BOTTOM || side == SIDE_TOP;
    // Images joined top to bottom must share their width, those joined left to right their height.
    if ((vertical && w1 != w2) || ((side == SIDE_RIGHT || side == SIDE_LEFT) && h1 != h2)) {
        createError(0, where, ERR_WRONG_SIZE);
        return result();
    }
    // The product is formed in 64 bits so that it cannot overflow before the division. Both
    // overlaps are needed whichever side is joined: one sets the strips, the other the sideways
    // play of the second pass.
    const int dx = int(qint64(overlapPercent) * w1 / 100);
    const int dy = int(qint64(overlapPercent) * h1 / 100);

    // First pass: strips of exactly the expected overlap, so a single placement.
    cv::Rect firstStrip(w1 - dx, 0, dx, h1), secondStrip(0, 0, dx, h2);
    // The initial rectangles serve SIDE_RIGHT: the right edge of the first image against the left
    // edge of the second. The branches replace them for the other sides.
    if (side == SIDE_LEFT) {
        firstStrip = cv::Rect(0, 0, dx, h1);
        secondStrip = cv::Rect(w2 - dx, 0, dx, h2);
    } else if (side == SIDE_BOTTOM) {
        firstStrip = cv::Rect(0, h1 - dy, w1, dy);
        secondStrip = cv::Rect(0, 0, w2, dy);
    } else if (side == SIDE_TOP) {
        firstStrip = cv::Rect(0, 0, w1, dy);
        secondStrip = cv::Rect(0, h2 - dy, w2, dy);
    }
    QPoint firstOffset;
    float firstScore = 0;
    if (!stitchPass(this, first, second, firstStrip, secondStrip, firstOffset, firstScore) || firstScore > 0.95f) {
        // A failed pass arrives here with an error recorded and gives a zero offset; a score above
        // 0.95 arrives without one and keeps the offset found.
        offset = result() == ERR_OK ? firstOffset : QPoint(0, 0);
        return result();
    }

    // Second pass: a thinner template searched over 0.5 to 1.5 times the overlap, shifted across
    // by up to the overlap in the other direction.
    const int wide = int(1.5 * dx), thin = int(0.5 * dx), tall = int(1.5 * dy), flat = int(0.5 * dy);
    // For 1000 x 600 images and 20 percent, dx is 200 and dy is 120: the searched strip covers
    // columns 700 to 999, and the template is 100 wide and 360 high from row 120. That allows 201
    // x 241 placements, so the offset runs from 700 to 900 across and from -120 to 120 down.
    cv::Rect searched(int(w1 - 1.5 * dx), 0, wide, h1), templ(0, dy, thin, h2 - 2 * dy);
    // On the left the template comes from the second image's right edge, so with the same numbers
    // the horizontal offset runs from -900 to -700.
    if (side == SIDE_LEFT) {
        searched = cv::Rect(0, 0, wide, h1);
        templ = cv::Rect(int(w2 - 0.5 * dx), dy, thin, h2 - 2 * dy);
    } else if (side == SIDE_BOTTOM) {
        searched = cv::Rect(0, int(h1 - 1.5 * dy), w1, tall);
        templ = cv::Rect(dx, 0, w2 - 2 * dx, flat);
    } else if (side == SIDE_TOP) {
        searched = cv::Rect(0, 0, w1, tall);
        templ = cv::Rect(dx, int(h2 - 0.5 * dy), w2 - 2 * dx, flat);
    }
    QPoint secondOffset;
    float secondScore = 0;
    // The template loses the cross overlap at both ends, so at 50 percent of an even size nothing
    // remains and the pass fails with a size error. On failure offset is not written.
    if (!stitchPass(this, first, second, searched, templ, secondOffset, secondScore))
        return result();
    // The wider search wins only if it beats the first score and also exceeds 0.8. Scores of 0.6
    // and then 0.75 keep the expected overlap's offset.
    offset = secondScore > firstScore && secondScore > 0.8f ? secondOffset : firstOffset;
    return result();
}

// Writes the flow from prev to curr into two 8-bit images, one for each component. All four images
// need one channel and the same size; the flow covers whole images, whatever their ROIs.
int NvPixelCore::findOpticalFlowLK(NvImage* prev, NvImage* curr, NvImage* velX, NvImage* velY, QPoint window)
{
    record().reset();
    const QString where = QStringLiteral("findOpticalFlowLK");
    for (NvImage* image : {prev, curr, velX, velY})
        if (!validateImage(image, where, true))
            return result();
    for (NvImage* image : {prev, curr, velX, velY}) {
        if (image->channels != 1) {
            createError(0, where, ERR_WRONG_CHANNEL);
            return result();
        }
    }
    if (!sameSize(prev, curr) || !sameSize(prev, velX) || !sameSize(prev, velY)) {
        createError(0, where, ERR_WRONG_SIZE);
        return result();
    }
    cv::Mat flowX, flowY;
    if (!flowOf(this, prev, curr, window, where, flowX, flowY))
        return result();
    cv::Mat targetX = velX->cvMat(), targetY = velY->cvMat();
    runCv(this, where, [&] {
        // The conversion rounds and saturates: a velocity of 3.4 is stored as 131, one of -200 as
        // 0.
        flowX.convertTo(targetX, CV_8U, 1, STORED_ZERO_VELOCITY);
        flowY.convertTo(targetY, CV_8U, 1, STORED_ZERO_VELOCITY);
    });
    return result();
}

// Averages the stored 8-bit flow, so each pixel's velocity has been rounded and limited to -128 to
// 127 before it enters the mean. The means are written only after the flow has succeeded.
int NvPixelCore::findMeanOpticalFlowLK(NvImage* prev, NvImage* curr, double& meanX, double& meanY, QPoint window)
{
    record().reset();
    const QString where = QStringLiteral("findMeanOpticalFlowLK");
    if (!validateImage(prev, where, true) || !validateImage(curr, where, true))
        return result();
    if (prev->channels != 1 || curr->channels != 1) {
        createError(0, where, ERR_WRONG_CHANNEL);
        return result();
    }
    NvImage velX(prev->width, prev->height, 1, nullptr), velY(prev->width, prev->height, 1, nullptr);
    // The nested call resets the record and checks that the sizes match; an error it records stays
    // in place and is returned from here.
    if (findOpticalFlowLK(prev, curr, &velX, &velY, window) != ERR_OK)
        return result();
    runCv(this, where, [&] {
        // The stored offset comes off after averaging: a mean of 130.5 stands for 2.5 pixels.
        meanX = cv::mean(velX.cvMat())[0] - STORED_ZERO_VELOCITY;
        meanY = cv::mean(velY.cvMat())[0] - STORED_ZERO_VELOCITY;
    });
    return result();
}

// Finds the pattern in curr and, among the placements that meet the threshold, picks the one whose
// shift from prevPos agrees best with the optical flow. This tells similar objects apart by their
// motion, even when another placement scores higher.
int NvPixelCore::findPatternOF(NvImage* prev, NvImage* curr, NvImage* pattern, MatchMethod method, float threshold,
                               QPoint& prevPos, QPoint& pos, float& score)
{
    record().reset();
    const QString where = QStringLiteral("findPatternOF");
    if (!validateImage(prev, "findPaternOF", true) || !validateImage(curr, "findPaternOF", true) ||
        !validateImage(pattern, where, true))
        return result();
    if (prev->channels != 1 || curr->channels != 1 || pattern->channels != 1) {
        createError(0, where, ERR_WRONG_CHANNEL);
        return result();
    }
    if (!sameSize(prev, curr)) {
        createError(0, where, ERR_WRONG_SIZE);
        return result();
    }
    const int patternWidth = pattern->roi.width, patternHeight = pattern->roi.height;
    cv::Mat map, flowX, flowY;
    // The searched block starts at the first pixel of curr and takes only its size from the ROI,
    // so map positions are image coordinates and can be compared with prevPos directly.
    if (!matchMap(this, firstPixelBlock(curr, curr->roi.width, curr->roi.height),
                  firstPixelBlock(pattern, patternWidth, patternHeight), method, where, map) ||
        !flowOf(this, prev, curr, OF_WINDOW, where, flowX, flowY))
        return result();
    QPoint bestPos;
    float bestScore = 0;
    // The best score overall is fetched first as the fallback for when the flow cannot be read or
    // no placement meets the threshold.
    if (!bestMatch(this, map, method, where, bestPos, bestScore))
        return result();

    const int centreX = prevPos.x() + patternWidth / 2, centreY = prevPos.y() + patternHeight / 2;
    // Without flow at the pattern's previous centre no candidate can be judged.
    if (centreX >= 0 && centreY >= 0 && centreX < flowX.cols && centreY < flowX.rows) {
        const double vx = flowX.at<float>(centreY, centreX), vy = flowY.at<float>(centreY, centreX);
        const bool smallest = method == MATCH_SQDIST_NORM;
        // A negative value means that no candidate has been accepted yet; real distances are never
        // below 0.
        double closest = -1;
        for (int j = 0; j < map.rows; ++j) {
            const float* row = map.ptr<float>(j);
            for (int i = 0; i < map.cols; ++i) {
                // The comparison is negated instead of reversed so that a NaN score, which fails
                // every comparison, is skipped.
                if (smallest ? !(row[i] <= threshold) : !(row[i] >= threshold))
                    continue;
                // Distance in pixels between the candidate's shift and the flow. With prevPos (40,
                // 30) and velocity (3, -1), the candidate (43, 29) gives 0 and (50, 30) gives
                // hypot(7, 1), about 7.07.
                const double disagreement = std::hypot(i - prevPos.x() - vx, j - prevPos.y() - vy);
                // The strict comparison keeps the first candidate in row-major order when two
                // agree equally well.
                if (closest < 0 || disagreement < closest) {
                    closest = disagreement;
                    bestPos = QPoint(i, j);
                    bestScore = row[i];
                }
            }
        }
    }
    // A missed threshold is not reported as an error, so the caller has to compare score with it
    // to know whether the pattern was really found.
    pos = bestPos;
    score = bestScore;
    return result();
}
