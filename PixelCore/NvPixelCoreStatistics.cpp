// Extremes, histograms, Bezier evaluation and division, Goertzel and DFT magnitudes.

#include <cmath>
#include <complex>
#include <limits>
#include <opencv2/imgproc.hpp>

#include "NvContourCv.h"
#include "NvPixelCore.h"
#include "NvPixelCoreCv.h"
#include "NvPixelCoreWork.h"

namespace {

// The grey range of the histograms; its upper bound is exclusive, so 255 is never counted.
const float HISTOGRAM_RANGE[] = {0.0f, 255.0f};

// The extremes are searched in a block of the ROI's size at the image's first pixel.
cv::Mat extremesBlock(NvPixelCore* core, NvImage* image, const QString& where)
{
    const cv::Mat block = firstPixelBlock(image, image->roi.width, image->roi.height);
    // The block comes back empty when the image has no data, or when the ROI's size is not
    // positive or exceeds the image. Callers then only have to return, since the error is recorded
    // here.
    if (block.empty())
        core->createError(0, where, NvPixelCore::ERR_WRONG_SIZE);
    return block;
}

// floor(num / denom) for denom > 0.
qint64 floorQuotient(__int128 num, __int128 denom)
{
    __int128 quotient = num / denom;
    // Integer division truncates toward zero, so a negative quotient with a remainder is one too
    // high: -7 / 2 gives -3 with remainder -1, and the step down makes it -4.
    if (num % denom != 0 && num < 0)
        --quotient;
    return qint64(quotient);
}

// The point at s / n of the segment in integer arithmetic, rounded down: a point on a whole pixel,
// as every point of a straight horizontal or vertical segment is, comes out exact, and moving the
// controls by whole pixels moves every point by as much, on either side of zero. Coordinates and
// n up to 2^31 keep the sums below 2^126.
QPoint bezierPoint(const QPoint& p0, const QPoint& p1, const QPoint& p2, const QPoint& p3, qint64 s, qint64 n)
{
    const __int128 u = s, v = n - s;
    const __int128 a = v * v * v, b = 3 * u * v * v, c = 3 * u * u * v, d = u * u * u;
    // The weights add up to (u + v)^3 = n^3, so n must be positive. For ordinates 0, 0, 10, 10 at
    // s = 1, n = 2 the weights are 1, 3, 3, 1 and the result is 40 / 8 = 5.
    const __int128 denom = a + b + c + d;
    return QPoint(int(floorQuotient(a * p0.x() + b * p1.x() + c * p2.x() + d * p3.x(), denom)),
                  int(floorQuotient(a * p0.y() + b * p1.y() + c * p2.y() + d * p3.y(), denom)));
}

} // namespace

// The positions count from the image's first pixel, not from the ROI corner. A rejected argument
// leaves the four outputs as they were.
int NvPixelCore::findMinMax(NvImage* image, int channel, int& min, int& max, QPoint& minPos, QPoint& maxPos)
{
    record().reset();
    if (!validateImage(image, "findMinMax", true))
        return result();
    if (image->channels != 1 && image->channels != 3) {
        createError(0, "findMinMax", ERR_WRONG_CHANNEL);
        return result();
    }
    // A single-channel image ignores the channel argument, so it is checked only for three
    // channels.
    if (image->channels == 3 && (channel < 0 || channel > 2)) {
        createError(STS_BAD_ARG_ERR, "findMinMax()", 0);
        return result();
    }
    const cv::Mat block = extremesBlock(this, image, "findMinMax");
    if (block.empty())
        return result();
    runCv(this, "findMinMax()", [&] {
        // This header shares the image's pixels until extractChannel gives it a single-channel
        // buffer of its own, so the image is not overwritten.
        cv::Mat plane = block;
        if (block.channels() == 3)
            cv::extractChannel(block, plane, channel);
        double minValue = 0, maxValue = 0;
        cv::Point minLocation, maxLocation;
        cv::minMaxLoc(plane, &minValue, &maxValue, &minLocation, &maxLocation);
        min = int(minValue);
        max = int(maxValue);
        minPos = QPoint(minLocation.x, minLocation.y);
        maxPos = QPoint(maxLocation.x, maxLocation.y);
    });
    return result();
}

// The arrays need one entry for a grey image and three for an image of three or four channels.
int NvPixelCore::minMax(NvImage* image, int* mins, int* maxs)
{
    record().reset();
    if (!validateImage(image, "minMax", true))
        return result();
    if (image->channels != 1 && image->channels != 3 && image->channels != 4) {
        createError(0, "minMax", ERR_WRONG_CHANNEL);
        return result();
    }
    const cv::Mat block = extremesBlock(this, image, "minMax");
    if (block.empty())
        return result();
    // Four-channel images are measured without their fourth channel.
    const int measured = qMin(image->channels, 3);
    runCv(this, "minMax()", [&] {
        for (int k = 0; k < measured; ++k) {
            cv::Mat plane = block;
            if (block.channels() > 1)
                cv::extractChannel(block, plane, k);
            double minValue = 0, maxValue = 0;
            cv::minMaxLoc(plane, &minValue, &maxValue);
            mins[k] = int(minValue);
            maxs[k] = int(maxValue);
        }
    });
    return result();
}

int NvPixelCore::createHistogram(unsigned int* hist, double* mean, NvImage* image, NvImage* mask, int factor, int bins)
{
    record().reset();
    // Tested here because the channel count is read before validateImage runs.
    if (!image) {
        createError(0, "createHistogram", ERR_NULL_POINTER);
        return result();
    }
    if (image->channels != 1) {
        createError(0, "createHistogram", ERR_WRONG_CHANNEL);
        return result();
    }
    if (!validateImage(image, "createHistogram", true) || !validateImage(mask, "createHistogram", false))
        return result();
    // ROI parts outside the image are 0 in this copy and count as grey 0 unless the mask excludes
    // them.
    const cv::Mat pixels = roiWorkingCopy(image);
    if (pixels.empty()) {
        createError(STS_SIZE_ERR, "copy", 0);
        return result();
    }
    // Left empty without a mask, which makes calcHist count the whole copy.
    cv::Mat maskBlock;
    if (mask) {
        // The mask covers the ROI pixel for pixel.
        maskBlock = firstPixelBlock(mask, pixels.cols, pixels.rows);
        // firstPixelBlock accepts a larger mask, so the sizes are also compared for equality.
        if (mask->channels != 1 || maskBlock.empty() || mask->width != pixels.cols || mask->height != pixels.rows) {
            createError(0, "createHistogram", mask->channels != 1 ? ERR_WRONG_CHANNEL : ERR_WRONG_SIZE);
            return result();
        }
    }
    runCv(this, "createHistogram", [&] {
        cv::Mat counts;
        const float* ranges[] = {HISTOGRAM_RANGE};
        const int channel = 0;
        cv::calcHist(&pixels, 1, &channel, maskBlock, counts, 1, &bins, ranges, true, false);
        // Scales the bins to add up to factor: counts 1 and 3 with factor 100 become 25 and 75. An
        // empty histogram is divided by 1 instead of 0 and stays 0.
        if (factor != 0) {
            const double total = cv::sum(counts)[0];
            counts *= factor / (std::abs(total) < DBL_EPSILON ? 1.0 : total);
        }
        float sum = 0;
        for (int i = 0; i < bins; ++i) {
            const float v = counts.at<float>(i);
            // The fraction is dropped, so the stored bins can add up to less than factor: three
            // equal bins at factor 100 give 33 each. A negative factor makes v negative, which
            // must not be converted to unsigned.
            hist[i] = v > 0 ? static_cast<unsigned int>(v) : 0u;
            // The mean is weighted by bin index and uses the unrounded values; it is in bins, not
            // grey levels.
            sum += float(i) * v;
        }
        *mean = factor != 0 ? double(sum / float(factor)) : 0.0;
    });
    return result();
}

// Turns the contour into a filled mask and hands over to the mask overload, which resets the
// record again and supplies the final result. The ROI set on the image here is not restored
// afterwards.
int NvPixelCore::createHistogram(unsigned int* hist, double* mean, NvImage* image, NvCVSequence* contour, int factor,
                                 int bins)
{
    record().reset();
    if (!image) {
        createError(0, "createHistogram", ERR_NULL_POINTER);
        return result();
    }
    if (image->channels != 1) {
        createError(0, "createHistogram", ERR_WRONG_CHANNEL);
        return result();
    }
    if (!validateImage(image, "createHistogram", true))
        return result();
    if (!contour) {
        createError(0, "createHistogram", ERR_NULL_POINTER);
        return result();
    }
    const QRect& rect = contour->boundingRect;
    // Both edges are inclusive: left 10 and right 14 make a width of 5.
    const int maskWidth = rect.right() - rect.left() + 1, maskHeight = rect.bottom() - rect.top() + 1;
    const cv::Mat points = sequencePoints(*contour);
    if (maskWidth <= 0 || maskHeight <= 0 || points.empty()) {
        createError(0, "createHistogram", ERR_WRONG_SIZE);
        return result();
    }
    NvImage mask(maskWidth, maskHeight, 1, nullptr);
    if (!mask.data) {
        createError(0, "createHistogram", ERR_NULL_POINTER);
        return result();
    }
    cv::Mat maskPixels = mask.cvMat();
    // The points are drawn at their own coordinates: contours start at their rectangle's corner.
    if (!runCv(this, "createHistogram", [&] {
            // Pixels the fill does not reach must be 0, since calcHist counts wherever the mask is
            // not 0.
            maskPixels.setTo(0);
            const std::vector<cv::Mat> outline{points};
            cv::drawContours(maskPixels, outline, 0, cv::Scalar::all(255), cv::FILLED, cv::LINE_8, cv::noArray(), 0);
        }))
        return result();
    // Must precede the call below, which takes its pixels from the ROI and rejects a mask of
    // another size.
    image->setInnerRoi(contour->originX, contour->originY, maskWidth, maskHeight);
    return createHistogram(hist, mean, image, &mask, factor, bins);
}

// The result replaces the fourth control in xs[3] and ys[3]; the other three are left alone.
void NvPixelCore::casteljau(double* xs, double* ys, double t)
{
    // With both inner controls on their end points the curve is a straight segment, and t is taken
    // as the share of its length. From 0 to 100, t = 0.25 gives 25, where the cubic would give
    // 15.625.
    if (xs[0] == xs[1] && ys[0] == ys[1] && xs[2] == xs[3] && ys[2] == ys[3]) {
        xs[3] = xs[0] + (xs[3] - xs[0]) * t;
        ys[3] = ys[0] + (ys[3] - ys[0]) * t;
        return;
    }
    double x[4] = {xs[0], xs[1], xs[2], xs[3]}, y[4] = {ys[0], ys[1], ys[2], ys[3]};
    // Each pass replaces neighbours by the point at t between them. Ascending i keeps x[i + 1] at
    // its value from the previous pass. For 0, 4, 8, 8 at t = 0.5: 2, 6, 8, then 4, 7, then 5.5.
    for (int pass = 3; pass > 0; --pass) {
        for (int i = 0; i < pass; ++i) {
            x[i] += (x[i + 1] - x[i]) * t;
            y[i] += (y[i + 1] - y[i]) * t;
        }
    }
    xs[3] = x[0];
    ys[3] = y[0];
}

QPoint NvPixelCore::casteljau(QPoint* points, double t)
{
    double xs[4], ys[4];
    for (int i = 0; i < 4; ++i) {
        xs[i] = points[i].x();
        ys[i] = points[i].y();
    }
    casteljau(xs, ys, t);
    // Truncates toward zero, so -2.5 becomes -2, whereas bezierPoint rounds down to -3.
    return QPoint(int(xs[3]), int(ys[3]));
}

QPolygon NvPixelCore::divideBezierCurve(QPolygon controls, int steps, bool closed)
{
    // Each node is three points: the control before it, the node itself and the control after it.
    // Leftover points that do not fill a triple are ignored.
    const int nodes = int(controls.size() / 3);
    // Fewer than one step per segment has no points to hold.
    if (nodes < 1 || steps < 1)
        return QPolygon();
    // Three nodes at 10 steps give 30 points closed and 21 open, the extra one being the final
    // node. The product is formed in 64 bits so that the limit can be tested before narrowing.
    const qint64 size = closed ? qint64(steps) * nodes : qint64(steps) * (nodes - 1) + 1;
    if (size > std::numeric_limits<int>::max())
        return QPolygon();
    QPolygon polyline{int(size)};
    // Writes the segment's start and inner points but not its end, which the next segment writes
    // as its own start.
    auto segment = [&](int k, int next) {
        const QPoint p0 = controls[3 * k + 1];
        polyline[steps * k] = p0;
        for (int s = 1; s < steps; ++s)
            polyline[steps * k + s] =
                bezierPoint(p0, controls[3 * k + 2], controls[3 * next], controls[3 * next + 1], s, steps);
    };
    for (int k = 0; k + 1 < nodes; ++k)
        segment(k, k + 1);
    // The closing segment runs back to node 0, whose point is already first and is not repeated.
    if (closed)
        segment(nodes - 1, 0);
    else
        polyline[steps * (nodes - 1)] = controls[3 * (nodes - 1) + 1];
    return polyline;
}

// Expects n complex samples as interleaved real and imaginary parts, so 2n doubles, and a
// frequency in cycles per sample. The magnitude is not divided by n.
int NvPixelCore::dftGoertz(double* data, double& magnitude, double frequency, int n)
{
    record().reset();
    if (!data) {
        createError(STS_NULL_PTR_ERR, "dft", 0);
        return result();
    }
    if (n <= 0) {
        createError(STS_SIZE_ERR, "dft", 0);
        return result();
    }
    // Phrased as a negated range test so that NaN is rejected too.
    if (!(frequency >= 0.0 && frequency < 1.0)) {
        createError(STS_BAD_ARG_ERR, "dft", 0);
        return result();
    }
    // The Goertzel recurrence is linear, so it runs on complex samples as it does on real ones;
    // the last step's phase factor does not change the modulus.
    const double omega = 2 * M_PI * frequency;
    const double coefficient = 2 * std::cos(omega);
    std::complex<double> previous(0, 0), beforePrevious(0, 0);
    // At frequency 0 the coefficient is 2, and samples 1, 1, 1 give 1, 3, 6; the final 6 - 3 = 3
    // is their sum.
    for (int k = 0; k < n; ++k) {
        const std::complex<double> current =
            std::complex<double>(data[2 * k], data[2 * k + 1]) + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    magnitude = std::abs(previous - std::polar(1.0, -omega) * beforePrevious);
    return result();
}

// Takes n real samples and writes n / 2 + 1 magnitudes, which the caller's array must hold.
int NvPixelCore::dft(double* data, double* magnitudes, int n)
{
    record().reset();
    if (!data || !magnitudes) {
        createError(STS_NULL_PTR_ERR, "dft", 0);
        return result();
    }
    if (n <= 0) {
        createError(STS_SIZE_ERR, "dft", 0);
        return result();
    }
    runCv(this, "dft", [&] {
        const cv::Mat samples(1, n, CV_64F, data);
        cv::Mat spectrum;
        cv::dft(samples, spectrum, cv::DFT_COMPLEX_OUTPUT);
        // A real signal's spectrum is conjugate-symmetric, so the rest repeats these moduli: for n
        // = 8, bins 5 to 7 mirror 3 to 1.
        const int kept = n / 2 + 1;
        cv::Mat planes[2];
        cv::split(spectrum.colRange(0, kept), planes);
        // Wraps the caller's array. Its size and type must match the planes, or magnitude would
        // allocate a new buffer and leave the array unwritten.
        cv::Mat moduli(1, kept, CV_64F, magnitudes);
        cv::magnitude(planes[0], planes[1], moduli);
    });
    return result();
}
