// Box and maximum filters, square and disc morphology, Canny edges.

#include <climits>
#include <opencv2/imgproc.hpp>

#include "NvPixelCore.h"
#include "NvPixelCoreCv.h"
#include "NvPixelCoreWork.h"

namespace {

bool isFilterChannelCount(int channels)
{
    return channels == 1 || channels == 3 || channels == 4;
}

// Resets the source's ROI to the whole image when the operation ends, on every path.
class RoiReset
{
public:
    explicit RoiReset(NvImage* image) : image(image) {}
    ~RoiReset() { resetRoi(image); }
    RoiReset(const RoiReset&) = delete;
    RoiReset& operator=(const RoiReset&) = delete;

private:
    NvImage* image;
};

// Runs a whole-pixel filter from `in` into `out`; with four channels the fourth channel of `out`
// keeps its values.
template <typename Filter> void filterKeepingAlpha(const cv::Mat& in, cv::Mat out, Filter filter)
{
    if (in.channels() != 4) {
        filter(in, out);
        return;
    }
    cv::Mat filtered;
    filter(in, filtered);
    const int pairs[] = {0, 0, 1, 1, 2, 2};
    cv::mixChannels(&filtered, 1, &out, 1, pairs, 3);
}

// Where an n x n filter over the inner rectangle of the source writes: at the destination's
// first pixel, or in place. Records code 8 or 5 and returns an empty Mat when the destination
// does not fit.
cv::Mat topLeftTarget(NvPixelCore* core, NvImage* src, NvImage* dst, const cv::Rect& inner, const QString& where)
{
    if (!dst)
        return src->cvMat()(inner);
    if (dst->channels != src->channels) {
        core->createError(0, where, NvPixelCore::ERR_WRONG_CHANNEL);
        return cv::Mat();
    }
    const cv::Mat target = firstPixelBlock(dst, inner.width, inner.height);
    if (target.empty())
        core->createError(0, where, NvPixelCore::ERR_WRONG_SIZE);
    return target;
}

// The shared run of blur and the square dilation and erosion: rectangle (c, c, W - n, H - n),
// anchor (c, c), c = n / 2.
template <typename Filter>
void squareFilter(NvPixelCore* core, NvImage* src, qint64 n, NvImage* dst, const QString& where,
                  const QString& statusWhere, Filter filter)
{
    RoiReset reset(src);
    if (!isFilterChannelCount(src->channels)) {
        core->createError(0, where, NvPixelCore::ERR_WRONG_CHANNEL);
        return;
    }
    if (n == 0) {
        core->createError(NvPixelCore::STS_MASK_SIZE_ERR, statusWhere, 0);
        return;
    }
    // A mask not smaller than the image leaves no pixel whose neighbourhood lies inside it.
    if (src->width <= n || src->height <= n)
        return;
    const int side = int(n);
    const int c = side / 2;
    const cv::Rect inner(c, c, src->width - side, src->height - side);
    cv::Mat target = topLeftTarget(core, src, dst, inner, where);
    if (target.empty())
        return;
    const cv::Mat source = src->cvMat()(inner);
    runCv(core, statusWhere,
          [&] { filterKeepingAlpha(source, target, [&](const cv::Mat& in, cv::Mat& out) { filter(in, out, side); }); });
}

cv::Mat squareElement(int side)
{
    return cv::getStructuringElement(cv::MORPH_RECT, cv::Size(side, side));
}

// Opening or closing of the source ROI with the cached disc, under the service's mutex.
void discMorphology(NvPixelCore* core, MorphologyAdvState& state, QMutex& mutex, NvImage* src, unsigned int r,
                    NvImage* dst, int operation, const QString& where)
{
    if (!core->validateImage(src, where, true) || !core->validateImage(dst, where, false))
        return;
    if (!isFilterChannelCount(src->channels) || (dst && dst->channels != src->channels)) {
        core->createError(0, where, NvPixelCore::ERR_WRONG_CHANNEL);
        return;
    }
    const cv::Mat source = insideRoiBlock(src);
    if (source.empty()) {
        core->createError(0, where, NvPixelCore::ERR_WRONG_SIZE);
        return;
    }
    // In place over the whole image the result simply replaces the pixels; a smaller ROI makes
    // the source an image of the ROI's size, through a temporary.
    const bool wholeImage =
        src->roi.x == 0 && src->roi.y == 0 && source.cols == src->width && source.rows == src->height;
    NvImage temporary;
    NvImage* target = dst ? dst : src;
    if (!dst && !wholeImage) {
        temporary.setImage(source.cols, source.rows, src->channels, nullptr);
        target = &temporary;
    }
    cv::Mat targetBlock = firstPixelBlock(target, source.cols, source.rows);
    if (targetBlock.empty()) {
        core->createError(0, where, dst ? NvPixelCore::ERR_WRONG_SIZE : NvPixelCore::ERR_NULL_POINTER);
        return;
    }
    QMutexLocker lock(&mutex);
    NvImage* element = state.getState(src, int(qMin<unsigned int>(r, INT_MAX)), true);
    if (!element) {
        core->createError(NvPixelCore::STS_MASK_SIZE_ERR, where, 0);
        return;
    }
    const cv::Point anchor{int(r), int(r)};
    // The ROI is the image to these operations: its edge is replicated, pixels beyond it unread.
    const bool done = runCv(core, where, [&] {
        cv::morphologyEx(source, targetBlock, operation, element->cvMat(), anchor, 1,
                         cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
    });
    if (done && target == &temporary)
        *src = temporary;
}

} // namespace

int NvPixelCore::blur(NvImage* src, unsigned int n, NvImage* dst)
{
    record().reset();
    if (!validateImage(src, "blur", true) || !validateImage(dst, "blur", false))
        return result();
    squareFilter(this, src, n, dst, "blur", "blur()", [](const cv::Mat& in, cv::Mat& out, int side) {
        cv::blur(in, out, cv::Size(side, side), cv::Point(side / 2, side / 2), cv::BORDER_REPLICATE);
    });
    return result();
}

int NvPixelCore::maxFilter(NvImage* src, unsigned int n, NvImage* dst)
{
    record().reset();
    if (!src)
        return result();
    if (!validateImage(src, "maxFilter", true) || !validateImage(dst, "maxFilter", false))
        return result();
    RoiReset reset(src);
    if (!isFilterChannelCount(src->channels) || (dst && dst->channels != src->channels)) {
        createError(0, "maxFilter", ERR_WRONG_CHANNEL);
        return result();
    }
    // The result lands at the source's own pixel positions in the destination.
    if (dst && (dst->width != src->width || dst->height != src->height)) {
        createError(0, "maxFilter", ERR_WRONG_SIZE);
        return result();
    }
    if (n == 0) {
        createError(STS_MASK_SIZE_ERR, "maxFilter()", 0);
        return result();
    }
    if (src->width <= 2 * qint64(n / 2) || src->height <= 2 * qint64(n / 2))
        return result();
    const int side = int(n);
    const int c = side / 2;
    const cv::Rect inner(c, c, src->width - 2 * c, src->height - 2 * c);
    const cv::Mat source = src->cvMat()(inner);
    cv::Mat target = (dst ? dst : src)->cvMat()(inner);
    runCv(this, "maxFilter()", [&] {
        filterKeepingAlpha(source, target, [&](const cv::Mat& in, cv::Mat& out) {
            cv::dilate(in, out, squareElement(side), cv::Point(c, c), 1, cv::BORDER_REPLICATE);
        });
    });
    return result();
}

int NvPixelCore::dilate_erode(NvImage* src, int n, NvImage* dst)
{
    record().reset();
    if (!validateImage(src, "dilate_erode", true) || !validateImage(dst, "dilate_erode", false))
        return result();
    const bool dilation = n < 0;
    const qint64 side = dilation ? -qint64(n) : qint64(n);
    squareFilter(this, src, side, dst, "dilate_erode", "dilate_erode",
                 [dilation](const cv::Mat& in, cv::Mat& out, int s) {
                     const cv::Point anchor(s / 2, s / 2);
                     if (dilation)
                         cv::dilate(in, out, squareElement(s), anchor, 1, cv::BORDER_REPLICATE);
                     else
                         cv::erode(in, out, squareElement(s), anchor, 1, cv::BORDER_REPLICATE);
                 });
    return result();
}

int NvPixelCore::open(NvImage* src, unsigned int r, NvImage* dst)
{
    record().reset();
    discMorphology(this, morphologyState, morphologyMutex, src, r, dst, cv::MORPH_OPEN, "open");
    return result();
}

int NvPixelCore::close(NvImage* src, unsigned int r, NvImage* dst)
{
    record().reset();
    discMorphology(this, morphologyState, morphologyMutex, src, r, dst, cv::MORPH_CLOSE, "close");
    return result();
}

int NvPixelCore::cannyEdges(NvImage* src, NvImage* dst, float low, float high)
{
    record().reset();
    if (!validateImage(src, "cannyEdges", true) || !validateImage(dst, "cannyEdges", true))
        return result();
    if (src->channels != 1 || dst->channels != 1) {
        createError(0, "cannyEdges", ERR_WRONG_CHANNEL);
        return result();
    }
    // Both blocks have the source ROI's size and start at their images' first pixels.
    const cv::Mat source = firstPixelBlock(src, src->roi.width, src->roi.height);
    cv::Mat target = firstPixelBlock(dst, src->roi.width, src->roi.height);
    if (source.empty() || target.empty()) {
        createError(0, "cannyEdges", ERR_WRONG_SIZE);
        return result();
    }
    runCv(this, "cannyEdges", [&] { cv::Canny(source, target, low, high, 3, false); });
    return result();
}
