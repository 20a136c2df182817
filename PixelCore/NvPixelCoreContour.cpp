// Flood-fill outlines, contour searches and finding a reference contour again.

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "NvContourCv.h"
#include "NvPixelCore.h"
#include "NvPixelCoreCv.h"
#include "NvPixelCoreWork.h"

namespace {

// Points count from the corner of the searched matrix, not of the image; toSequence stores the
// offset between them as the origin.
typedef std::vector<cv::Point> Contour;

// Up to 5 points the box is the bounding rectangle's; more are fitted.
cv::RotatedRect boundingEllipse(const Contour& contour)
{
    if (contour.size() <= 5) {
        const cv::Rect rect = cv::boundingRect(contour);
        // The centre uses integer division: a box at x = 10 with width 4 covers columns 10 to 13,
        // and (20 + 4 - 1) / 2 gives 11, not 11.5.
        return cv::RotatedRect(
            cv::Point2f(float((2 * rect.x + rect.width - 1) / 2), float((2 * rect.y + rect.height - 1) / 2)),
            cv::Size2f(float(rect.width), float(rect.height)), 0);
    }
    return cv::fitEllipse(contour);
}

// Both sides must lie within the limits, which are inclusive. A negative limit switches that test
// off: with 10 and -1, everything from 10 x 10 upwards passes.
bool sizeAccepted(double width, double height, int minSize, int maxSize)
{
    if (minSize >= 0 && (width < minSize || height < minSize))
        return false;
    return !(maxSize >= 0 && (width > maxSize || height > maxSize));
}

// A sequence holding the contour's points and measures; the perimeter is left at 0.
NvCVSequence toSequence(const Contour& contour, const cv::RotatedRect& box, const cv::Rect& rect, double area,
                        int originX, int originY)
{
    NvCVSequence sequence(int(contour.size()), 8);
    sequence.originX = originX;
    sequence.originY = originY;
    sequence.setBoundingEllipse(box);
    sequence.boundingRect = QRect(rect.x, rect.y, rect.width, rect.height);
    sequence.area = area;
    const cv::Moments moments = cv::moments(contour, false);
    // A contour without area has m00 = 0 and would divide by zero, so cog then keeps its initial
    // value. Like the points, cog is relative to the origin.
    if (moments.m00 != 0)
        sequence.cog = QPoint(truncatedInt(moments.m10 / moments.m00), truncatedInt(moments.m01 / moments.m00));
    cv::Mat(contour).copyTo(sequencePoints(sequence));
    return sequence;
}

// The flood-filled component as foreground: within the component's rectangle, the pixels whose
// every channel lies within one of the fill value (the band closes on the side of 0 or 255).
// Empty when the whole working copy lies on one side of the band, which leaves no outline.
cv::Mat componentMask(const cv::Mat& filled, const cv::Scalar& seedValue, const cv::Rect& component)
{
    // A value of 100 gives the band 99 to 101, and 0 gives only 0. All four Scalar entries are
    // set, though inRange uses just as many as the image has channels.
    cv::Scalar low, high;
    for (int k = 0; k < 4; ++k) {
        const double v = seedValue[k];
        low[k] = v == 0 || v == 255 ? v : v - 1;
        high[k] = v == 0 || v == 255 ? v : v + 1;
    }
    cv::Mat band;
    cv::inRange(filled, low, high, band);
    double minValue = 0, maxValue = 0;
    cv::minMaxLoc(band, &minValue, &maxValue);
    // The seed pixel is always inside the band, so equal extremes mean that every pixel is.
    if (minValue == maxValue)
        return cv::Mat();
    // The crop makes later contour points count from the component's corner, which the caller has
    // to add back.
    return band(component);
}

} // namespace

// Fills from the seed in a working copy, takes the outline with the largest area and returns it if
// its size is accepted. When no outline qualifies, no error is created and the result parameter
// stays unchanged. That parameter hides the method of the same name, hence this->result().
int NvPixelCore::findFloodFillSeq(NvCVSequence& result, NvImage* image, QPoint seed, int minSize, int maxSize,
                                  int* loDiff, int* upDiff, bool sizeByEllipse)
{
    record().reset();
    const QString where = QStringLiteral("findFloodFillSeq");
    if (!image) {
        createError(0, where, ERR_NULL_POINTER);
        return this->result();
    }
    if (image->channels > 3) {
        createError(0, where, ERR_WRONG_CHANNEL);
        return this->result();
    }
    if (!validateImage(image, where, true))
        return this->result();
    // OpenCV fills one- and three-channel images only; packed two-channel video has no band.
    if (image->channels != 1 && image->channels != 3) {
        createError(0, where, ERR_WRONG_CHANNEL);
        return this->result();
    }
    cv::Mat work = roiWorkingCopy(image);
    if (work.empty()) {
        createError(STS_SIZE_ERR, where, 0);
        return this->result();
    }
    // The seed is given in image coordinates: with the ROI at (20, 10), the seed (25, 12) becomes
    // (5, 2) in the working copy.
    const cv::Point seedPoint(seed.x() - image->roi.x, seed.y() - image->roi.y);
    if (!cv::Rect(0, 0, work.cols, work.rows).contains(seedPoint)) {
        createError(0, where, ERR_PXCORE);
        return this->result();
    }
    static const int defaultDiff[3] = {4, 4, 4};
    const int* lo = loDiff ? loDiff : defaultDiff;
    const int* up = upDiff ? upDiff : defaultDiff;
    const bool colour = work.channels() == 3;
    // One-channel images use only the first tolerance; for colour, caller-supplied arrays must
    // hold three entries.
    const cv::Scalar loScalar = colour ? cv::Scalar(lo[0], lo[1], lo[2]) : cv::Scalar::all(lo[0]);
    const cv::Scalar upScalar = colour ? cv::Scalar(up[0], up[1], up[2]) : cv::Scalar::all(up[0]);

    cv::Mat mask;
    cv::Rect component;
    Contour best;
    double bestArea = 0;
    if (!runCv(this, where, [&] {
            // The seed's value is both the fill colour and the centre of the mask's band. Painting
            // the region with it flattens the tolerated variation, so the narrow band finds the
            // region again.
            const cv::Scalar seedValue =
                colour ? cv::Scalar(work.at<cv::Vec3b>(seedPoint)) : cv::Scalar::all(work.at<uchar>(seedPoint));
            // Fixed range: the tolerance is measured against the seed, and the region takes
            // exactly the seed's value.
            cv::floodFill(work, seedPoint, seedValue, &component, loScalar, upScalar, 4 | cv::FLOODFILL_FIXED_RANGE);
            mask = componentMask(work, seedValue, component);
            if (mask.empty())
                return;
            std::vector<Contour> contours;
            cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_TC89_KCOS);
            for (Contour& contour : contours) {
                const double area = std::abs(cv::contourArea(contour));
                // Starting from 0 with a strict comparison, outlines without area never win and
                // the first of equal ones is kept. Moving the winner is possible because contours
                // is not read again.
                if (area > bestArea) {
                    bestArea = area;
                    best = std::move(contour);
                }
            }
        }))
        return this->result();
    if (bestArea == 0 || best.size() <= 2)
        return this->result();
    cv::RotatedRect box;
    cv::Rect rect;
    if (!runCv(this, where, [&] {
            box = boundingEllipse(best);
            rect = cv::boundingRect(best);
        }))
        return this->result();
    // The two measures differ for slanted shapes: a thin diagonal outline can have a nearly square
    // bounding rectangle but a long, narrow ellipse, and so fail a minimum size only by the
    // latter.
    const bool accepted = sizeByEllipse ? sizeAccepted(box.size.width, box.size.height, minSize, maxSize)
                                        : sizeAccepted(rect.width, rect.height, minSize, maxSize);
    if (!accepted)
        return this->result();
    // The points count from the component inside the ROI, so both offsets are added: a ROI at (20,
    // 10) and a component at (5, 3) give the origin (25, 13).
    result = toSequence(best, box, rect, bestArea, image->roi.x + component.x, image->roi.y + component.y);
    return this->result();
}

// Appends accepted contours to list without clearing it, so earlier entries remain. Sizes are
// judged by the ellipse box.
int NvPixelCore::findContourSeq(QList<NvCVSequence>& list, NvImage* image, int minSize, int maxSize,
                                bool keepBorderContours, bool allContours)
{
    record().reset();
    const QString where = QStringLiteral("findContourSeq");
    if (!image) {
        createError(0, where, ERR_NULL_POINTER);
        return result();
    }
    if (image->channels != 1) {
        createError(0, where, ERR_WRONG_CHANNEL);
        return result();
    }
    if (!validateImage(image, where, true))
        return result();
    // The search leaves its input alone: a ROI inside the image is searched where it lies.
    const cv::Mat pixels = image->isRoiInside() ? insideRoiBlock(image) : roiWorkingCopy(image);
    if (pixels.empty()) {
        createError(STS_SIZE_ERR, where, 0);
        return result();
    }
    std::vector<Contour> contours;
    // RETR_LIST also returns the borders of holes as entries of their own, while RETR_EXTERNAL
    // gives outermost outlines only.
    const int mode = allContours ? cv::RETR_LIST : cv::RETR_EXTERNAL;
    const int approximation = allContours ? cv::CHAIN_APPROX_SIMPLE : cv::CHAIN_APPROX_TC89_KCOS;
    if (!runCv(this, where + "()", [&] { cv::findContours(pixels, contours, mode, approximation); }))
        return result();
    runCv(this, where + "()", [&] {
        for (const Contour& contour : contours) {
            // Points and lines enclose no area and are dropped. The sign only reflects the
            // direction of travel, so the absolute value is stored.
            const double signedArea = contour.size() > 2 ? cv::contourArea(contour, true) : 0.0;
            if (signedArea == 0)
                continue;
            // This rectangle also decides the border test below. In a ROI 100 wide, a contour must
            // start at column 2 or later and end at column 97 or earlier.
            const cv::Rect rect = cv::boundingRect(contour);
            const cv::RotatedRect box = boundingEllipse(contour);
            if (!sizeAccepted(box.size.width, box.size.height, minSize, maxSize))
                continue;
            // Contours keep two pixels of clearance from every edge of the ROI.
            if (!keepBorderContours && (rect.x <= 1 || rect.y <= 1 || rect.x + rect.width + 1 >= pixels.cols ||
                                        rect.y + rect.height + 1 >= pixels.rows))
                continue;
            list.append(toSequence(contour, box, rect, std::abs(signedArea), image->roi.x, image->roi.y));
        }
    });
    return result();
}

// Looks for the candidate most like the reference, weighing closeness in area against similarity
// of shape. If none is chosen, result and score keep the caller's values.
int NvPixelCore::findContour(NvImage* image, NvCVSequence* reference, MatchMethod method, int minSize, int maxSize,
                             NvCVSequence& result, float& score)
{
    record().reset();
    const QString where = QStringLiteral("findContour");
    if (!validateImage(image, where, true))
        return this->result();
    if (image->channels != 1) {
        createError(0, where, ERR_WRONG_CHANNEL);
        return this->result();
    }
    if (!reference) {
        createError(0, where, ERR_NULL_POINTER);
        return this->result();
    }
    QList<NvCVSequence> candidates;
    if (findContourSeq(candidates, image, minSize, maxSize, false, false) != ERR_OK) {
        // Reported through the log callback; the record keeps the inner failure.
        const NvAppError failure(NvAppError::CAT_ERROR, MODULE_ID, ERR_PXCORE, &record(), "findContour()", MODULE_NAME,
                                 QString::fromLatin1(ErrorMsg[ERR_PXCORE]));
        Q_UNUSED(failure);
        // findContourSeq works on the same record, so the general code is returned directly while
        // the record still describes the inner cause.
        return ERR_PXCORE;
    }
    if (candidates.isEmpty())
        return this->result();
    const cv::Mat referencePoints = sequencePoints(*reference);
    int areaChoice = -1, shapeChoice = -1;
    // These start values are also limits: an area difference of 1000000 or more, or a match value
    // of 10 or more, never selects a candidate. Among equals the first wins.
    double bestDistance = 1000000.0, bestMatch = 10.0;
    // Shapes are always compared by Hu moments (I3), whichever method is passed.
    if (!runCv(this, where, [&] {
            for (int i = 0; i < candidates.size(); ++i) {
                const double distance = std::abs(reference->area - candidates[i].area);
                if (distance < bestDistance) {
                    bestDistance = distance;
                    areaChoice = i;
                }
                // Lower means more alike. Hu moments ignore position, scale and rotation, so
                // differing origins do not matter, but neither does size, which is why the areas
                // are compared afterwards.
                const double match =
                    cv::matchShapes(referencePoints, sequencePoints(candidates[i]), cv::CONTOURS_MATCH_I3, 0);
                if (match < bestMatch) {
                    bestMatch = match;
                    shapeChoice = i;
                }
            }
        }))
        return this->result();
    // The fixed score stands when the choice rests on area alone.
    float chosenScore = 0.1f;
    int chosen = areaChoice;
    if (shapeChoice >= 0 && shapeChoice == areaChoice) {
        chosenScore = float(bestMatch);
    } else if (shapeChoice >= 0) {
        // The best shape replaces the nearest area only if its size is plausible: for a reference
        // area of 1000, candidates strictly between 250 and 4000 qualify. A reference area of 0
        // makes the ratio infinite and leaves the area choice.
        const double ratio = candidates[shapeChoice].area / reference->area;
        if (ratio > 0.25 && ratio < 4.0) {
            chosen = shapeChoice;
            chosenScore = float(bestMatch);
        }
    }
    // Without a candidate near the reference's area there is nothing to return.
    if (chosen < 0)
        return this->result();
    result = candidates[chosen];
    // Match values stay below 10, so dividing those above 1 keeps the score from exceeding 1; 4.0
    // becomes 0.4.
    score = chosenScore > 1.0f ? chosenScore / 10 : chosenScore;
    return this->result();
}
