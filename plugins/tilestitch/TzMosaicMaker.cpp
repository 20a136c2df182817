/*
 * Joins overlapping image tiles into one canvas and keeps the result with a small preview for
 * other threads to copy. prepareMosaic drives a job: prepareStructure resets the state, one of two
 * searches links neighbouring tiles and sets the grid, prepareOffsets turns links into positions,
 * and mergeImages paints the tiles. A pair test passes through setUpTest, screenTest and
 * refineTest, from coarse grey levels to full size. result and preview have a mutex each, while
 * tiles, prepared and the grid fields are working data of the job. Long steps poll breakFlag, and
 * an interrupted job ends with KIND_STOPPED.
 */
#include "TzMosaicMaker.h"

#include <QMutexLocker>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>

#include "EdfRoutines.h"
#include "NvAppError.h"
#include "NvImage.h"
#include "NvKernelEvents.h"
#include "NvPixelCore.h"

namespace {

// Matches the 320 x 240 picture on which the dialog draws its crop outline.
const QSize FRAME_SIZE(320, 240);
// A link whose score is below this is free.
const float FREE_SCORE = -0.99f;
// A strip is searched over the whole region at the coarsest level of the grey pyramids at which
// it keeps this many pixels across and along the border, then followed down level by level
// within REFINE_MARGIN pixels of the place found above: a full-size search of a camera tile's
// strip correlates hundreds of thousands of positions.
const int STRIP_LEAST_ACROSS = 8;
const int STRIP_LEAST_ALONG = 24;
// The full-size level counts as one, so the coarsest possible level is reduced by 32.
const int PYRAMID_LEVELS = 6;
// Two pixels either way make at most 5 x 5 = 25 places per level. Doubling a shift leaves an
// uncertainty of about a pixel, which this margin covers.
const int REFINE_MARGIN = 2;
// The best places of a coarse search that are followed down; a coarse level can rank a false
// place first.
const int PEAKS_PER_TEST = 3;
// A found peak blanks the 5 x 5 block around it, so that the next peak is another place and not
// the shoulder of the same one.
const int PEAK_SPACING = 2;
// In unordered mode only the tests with the best coarse scores on a side of a tile are searched
// at full size.
const int CANDIDATES_PER_SIDE = 3;
// Two links agree on a tile's place when they differ by no more than this many pixels (or 1 %
// of the tile).
const int PLACE_TOLERANCE = 3;

typedef std::unique_ptr<NvImage> ImagePtr;

bool hasPixels(const NvImage* image)
{
    return image && image->data && image->width > 0 && image->height > 0;
}

ImagePtr blackImage(int width, int height, int channels)
{
    // Beyond the image size limit the image stays without pixels.
    ImagePtr image(new NvImage(width, height, channels, nullptr));
    // Callers get null instead of an image without pixels, so one test covers the failure.
    if (!image->data)
        return nullptr;
    image->cvMat().setTo(cv::Scalar::all(0));
    return image;
}

// A single-precision length or position as a pixel count: truncated, never negative.
int pixels(float value)
{
    // The comparison also turns NaN into 0, which a plain conversion to int would leave undefined.
    return value > 0.0f ? int(value) : 0;
}

// The rectangle of fractions in pixels, clipped to the image.
QRect pixelRect(const QRectF& rect, int width, int height)
{
    // Position and length are truncated separately: a span from 12.6 to 20.4 becomes x = 12 and
    // width = 7. The intersection below then keeps the rectangle usable as a cv::Mat region.
    const float left = float(rect.x()), top = float(rect.y());
    const QRect whole(pixels(left), pixels(top), pixels(float(rect.right()) - left),
                      pixels(float(rect.bottom()) - top));
    return whole & QRect(0, 0, width, height);
}

cv::Rect toCv(const QRect& rect)
{
    return cv::Rect(rect.x(), rect.y(), rect.width(), rect.height());
}

// The whole pixels of pyramid level `level` that the rectangle covers.
QRect scaledInside(const QRect& rect, int level)
{
    // The near edges round up and the far edges round down, so no coarse pixel mixes in content
    // from outside the rectangle. For x = 10, width = 21 and level 2 the left edge is 13 / 4 = 3
    // and the right one 31 / 4 = 7, which gives 4 pixels covering 12 to 27. A thin rectangle can
    // come out empty.
    const int factor = 1 << level;
    const int left = (rect.x() + factor - 1) / factor, top = (rect.y() + factor - 1) / factor;
    const int right = (rect.x() + rect.width()) / factor, bottom = (rect.y() + rect.height()) / factor;
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

std::vector<cv::Mat> greyPyramid(const cv::Mat& grey)
{
    // Level 0 shares its pixels with the given image and is present even for a tiny tile. Halving
    // stops once a side is shorter than 48 pixels: a 1000 x 100 tile gets 1000 x 100, 500 x 50 and
    // 250 x 25.
    std::vector<cv::Mat> levels{grey};
    while (int(levels.size()) < PYRAMID_LEVELS && levels.back().cols >= 2 * STRIP_LEAST_ALONG &&
           levels.back().rows >= 2 * STRIP_LEAST_ALONG) {
        cv::Mat half;
        cv::resize(levels.back(), half, cv::Size(levels.back().cols / 2, levels.back().rows / 2), 0, 0, cv::INTER_AREA);
        levels.push_back(half);
    }
    return levels;
}

bool isUniform(const cv::Mat& pixels)
{
    double least = 0, most = 0;
    cv::minMaxLoc(pixels, &least, &most);
    return least == most;
}

// The coarsest level at which the strip keeps enough pixels and fits in the region.
int startLevel(const std::vector<cv::Mat>& a, const QRect& strip, const std::vector<cv::Mat>& b, const QRect& region)
{
    // Walks from coarse to fine, starting at the coarsest level both tiles have. A 400 x 60 strip
    // at the origin is 50 x 7 at level 3, too thin, and 100 x 15 at level 2, which is taken. Level
    // 0 is returned without these checks, so the searches test the fit themselves.
    for (int level = int(std::min(a.size(), b.size())) - 1; level > 0; --level) {
        const QRect s = scaledInside(strip, level), r = scaledInside(region, level);
        if (std::min(s.width(), s.height()) >= STRIP_LEAST_ACROSS &&
            std::max(s.width(), s.height()) >= STRIP_LEAST_ALONG && s.width() <= r.width() && s.height() <= r.height())
            return level;
    }
    return 0;
}

// The whole-region search at one level: the shifts (a's pixel u on b's pixel u + shift) of the
// best separate places, best first, and the best score.
bool coarsePeaks(const cv::Mat& a, const QRect& strip, const cv::Mat& b, const QRect& region,
                 std::vector<QPoint>& peaks, float& best)
{
    peaks.clear();
    // matchTemplate needs a template no larger than the image. On this return peaks is empty and
    // best keeps its old value.
    if (strip.isEmpty() || strip.width() > region.width() || strip.height() > region.height())
        return false;
    cv::Mat map;
    try {
        // The region of b is the image and the strip of a the template, so a map position is the
        // strip's top left corner within the region.
        cv::matchTemplate(b(toCv(region)), a(toCv(strip)), map, cv::TM_CCOEFF_NORMED);
    } catch (const cv::Exception&) {
        return false;
    }
    for (int peak = 0; peak < PEAKS_PER_TEST; ++peak) {
        double value = 0;
        cv::Point at;
        cv::minMaxLoc(map, nullptr, &value, nullptr, &at);
        // Correlation does not go below -1, so a lower maximum means that the earlier peaks have
        // blanked the whole map. A small map can therefore give fewer than three peaks.
        if (value < -1.0)
            break;
        if (peak == 0)
            best = float(value);
        // Turns the map position into a shift between whole tiles. With the strip at (40, 10), the
        // region at (0, 0) and the peak at (5, 7) the shift is (-35, -3).
        peaks.push_back(region.topLeft() + QPoint(at.x, at.y) - strip.topLeft());
        const cv::Rect near(at.x - PEAK_SPACING, at.y - PEAK_SPACING, 2 * PEAK_SPACING + 1, 2 * PEAK_SPACING + 1);
        // Clipping to the map keeps the block valid for a peak at the border; -2 lies below any
        // real score.
        map(near & cv::Rect(0, 0, map.cols, map.rows)).setTo(-2.0);
    }
    return !peaks.empty();
}

// The normalised correlation with mean level (as cv::TM_CCOEFF_NORMED) of the strip at every
// shift within `margin` of `shift` that keeps it inside the region; `shift` and `score` take the
// best, the first in row-major order on ties. matchTemplate transforms the whole window whatever
// the number of places, which makes a few dozen places cost as much as a search of thousands.
bool refineShift(const cv::Mat& a, const QRect& strip, const cv::Mat& b, const QRect& region, int margin, QPoint& shift,
                 float& score)
{
    if (strip.isEmpty())
        return false;
    // The limits come from the margin around the given shift and from the region, whichever is
    // tighter, so the shifted strip stays in the region.
    const int minX = std::max(shift.x() - margin, region.x() - strip.x());
    const int maxX = std::min(shift.x() + margin, region.x() + region.width() - strip.x() - strip.width());
    const int minY = std::max(shift.y() - margin, region.y() - strip.y());
    const int maxY = std::min(shift.y() + margin, region.y() + region.height() - strip.y() - strip.height());
    // The proposed place lies too far outside the region; shift and score are left unchanged.
    if (minX > maxX || minY > maxY)
        return false;
    const cv::Mat templ = a(toCv(strip));
    // Covers just the pixels that the allowed shifts can touch: the strip's size plus the spread
    // of the shifts. Both matrices are views, not copies.
    const cv::Mat window =
        b(cv::Rect(strip.x() + minX, strip.y() + minY, strip.width() + maxX - minX, strip.height() + maxY - minY));
    cv::Mat sums, squares;
    // The integral images have one more row and column than the window, which is why reads at y +
    // h and x + w stay in range. They give the sum and the sum of squares under the strip from
    // four reads at each place.
    cv::integral(window, sums, squares, CV_64F, CV_64F);
    const double count = double(strip.width()) * strip.height();
    const double templSum = cv::sum(templ)[0];
    // This is the sum of squared deviations, not divided by the count; the window's variance below
    // is on the same scale, so the factor cancels in the quotient.
    const double templVariance = templ.dot(templ) - templSum * templSum / count;
    // A flat strip has no pattern to match, and its zero variance would end up under the square
    // root in the divisor.
    if (templVariance <= 0.0)
        return false;
    const int w = strip.width(), h = strip.height();
    double best = -2.0;
    for (int dy = minY; dy <= maxY; ++dy) {
        const int y = dy - minY;
        for (int dx = minX; dx <= maxX; ++dx) {
            const int x = dx - minX;
            // Sum over the w x h box by the four-corner rule: the bottom right entry minus the top
            // right and bottom left ones, plus the top left one, which was subtracted twice.
            const double s = sums.at<double>(y + h, x + w) - sums.at<double>(y, x + w) - sums.at<double>(y + h, x) +
                             sums.at<double>(y, x);
            const double q = squares.at<double>(y + h, x + w) - squares.at<double>(y, x + w) -
                             squares.at<double>(y + h, x) + squares.at<double>(y, x);
            const double variance = q - s * s / count;
            // The product sum less the part that the two mean levels explain, so a difference in
            // brightness between tiles does not lower the match.
            const double cross = window(cv::Rect(x, y, w, h)).dot(templ) - s * templSum / count;
            // A flat window correlates with nothing, as in OpenCV.
            const double value = variance <= std::min(0.5, 10 * FLT_EPSILON * q)
                                     ? 0.0
                                     : std::max(-1.0, std::min(1.0, cross / std::sqrt(variance * templVariance)));
            if (value > best) {
                best = value;
                // The loop limits were fixed from the old shift, so overwriting it here does not
                // move the search.
                shift = QPoint(dx, dy);
            }
        }
    }
    score = float(best);
    return true;
}

} // namespace

TzMosaicMaker::TzMosaicMaker(QObject* receiver, QMutex* loadMutex) : TzSeriesWorker(receiver, loadMutex) {}

TzMosaicMaker::~TzMosaicMaker()
{
    // The flag goes first so that a running job ends at its next check. The job must have stopped
    // before the data is freed, because it uses the tiles without a lock, and before this class's
    // members are destroyed.
    breakFlag = true;
    stopMaker();
    freeJobData();
}

void TzMosaicMaker::reportError(const QString& location, const QString& message)
{
    NvAppError(NvAppError::CAT_ERROR, 0, 0, nullptr, location, QStringLiteral("TzMosaicMaker"), message);
}

void TzMosaicMaker::postFrame(NvImage* image, qint64 index, int kind)
{
    // The image may be null for kinds that carry just an index. Callers pass a newly made image
    // and do not touch it afterwards.
    postEventFromThread(receiver, new FrameTransferEvent(new FrameData(image, index, kind)));
}

NvImage* TzMosaicMaker::fittedFrame(NvImage* image)
{
    // Frames carry their own small copies: the engine goes on changing its images meanwhile, and
    // the canvas can be large.
    ImagePtr frame = blackImage(FRAME_SIZE.width(), FRAME_SIZE.height(), 3);
    // The caller owns the returned frame, and null stands for any failure. The frame starts out
    // black, so parts that the resize does not write stay black.
    if (!frame || !hasPixels(image) ||
        NvPixelCore::getInstance()->resize(image, frame.get(), NvPixelCore::SCALE_FIT) != NvPixelCore::ERR_OK)
        return nullptr;
    return frame.release();
}

void TzMosaicMaker::postProgress(const NvImage* frame, qint64 index)
{
    // A fresh copy is posted because the same tile frame serves several steps; a null frame still
    // moves the progress bar.
    postFrame(frame ? new NvImage(*frame) : nullptr, index, KIND_PROGRESS);
}

void TzMosaicMaker::putFilesForMosaic(const QStringList& newFiles)
{
    breakMaker();
    std::lock_guard<std::mutex> jobLock(jobMutex);
    {
        // Where both mutexes are needed, resultMutex is taken before previewMutex, here as in
        // freeJobData and mergeImages. Another order in one of these places could deadlock.
        QMutexLocker resultLock(&resultMutex);
        QMutexLocker previewLock(&previewMutex);
        delete result;
        result = nullptr;
        delete preview;
        preview = nullptr;
    }
    // The list is replaced under jobMutex and the job announced last, so the new job finds its
    // files in place. With the old images gone, the getters report no mosaic until mergeImages
    // stores the next one.
    files = newFiles;
    jobStored();
}

void TzMosaicMaker::freeJobData()
{
    {
        // The block ends the image locks before the tiles are cleared, because the tiles are not
        // covered by them. Callers must either be the job itself, hold jobMutex or have stopped
        // the worker.
        QMutexLocker resultLock(&resultMutex);
        QMutexLocker previewLock(&previewMutex);
        delete result;
        result = nullptr;
        delete preview;
        preview = nullptr;
    }
    tiles.clear();
}

void TzMosaicMaker::clearData()
{
    // Unlike clear, this neither sets breakFlag nor drops a pending job.
    std::lock_guard<std::mutex> jobLock(jobMutex);
    freeJobData();
}

void TzMosaicMaker::clear()
{
    // Also a job that is about to start ends at its first check.
    breakFlag = true;
    // The flag is set before the lock is requested, so whoever holds jobMutex for a job can see it
    // and finish early.
    std::lock_guard<std::mutex> jobLock(jobMutex);
    dropPendingJob();
    freeJobData();
}

NvImage* TzMosaicMaker::getMosaicImageCopy()
{
    QMutexLocker locker(&resultMutex);
    // The caller owns the new image. Copying under the lock keeps mergeImages, the crop and the
    // scaling from replacing the image meanwhile.
    return hasPixels(result) ? new NvImage(*result) : nullptr;
}

NvImage* TzMosaicMaker::getMosaicPreviewImage()
{
    QMutexLocker locker(&previewMutex);
    return hasPixels(preview) ? new NvImage(*preview) : nullptr;
}

bool TzMosaicMaker::checkMosaicImage()
{
    QMutexLocker locker(&resultMutex);
    return hasPixels(result);
}

int TzMosaicMaker::getMosaicImageWidth()
{
    QMutexLocker locker(&resultMutex);
    return hasPixels(result) ? result->width : 0;
}

int TzMosaicMaker::getMosaicImageHeight()
{
    QMutexLocker locker(&resultMutex);
    return hasPixels(result) ? result->height : 0;
}

void TzMosaicMaker::cropResultImage()
{
    QMutexLocker locker(&resultMutex);
    if (!hasPixels(result) || !cropOn)
        return;
    const float width = float(result->width), height = float(result->height);
    // The right and bottom edges are computed from the far side and the left and top offsets then
    // taken off. For a width of 1000 with 10 % off the left and 20 % off the right, left is 100
    // and the width is 800 - 100 = 700.
    const int left = int(float(cropLeft) * width / 100.0f);
    const int top = int(float(cropTop) * height / 100.0f);
    const int croppedWidth = int(width * float(100 - cropRight) / 100.0f) - left;
    const int croppedHeight = int(height * float(100 - cropBottom) / 100.0f) - top;
    // When opposite percentages meet or cross, nothing would be left, so the mosaic stays
    // uncropped.
    if (croppedWidth <= 0 || croppedHeight <= 0)
        return;
    ImagePtr cropped(new NvImage(croppedWidth, croppedHeight, result->channels, nullptr));
    // The region of interest limits the copy to the kept part. It is set back to the full image
    // before the outcome is tested, since a failed copy leaves this same image in use.
    result->setQRoi(QRect(left, top, croppedWidth, croppedHeight));
    const int copied =
        cropped->data ? NvPixelCore::getInstance()->copy(result, cropped.get()) : NvPixelCore::ERR_NULL_IMAGE;
    result->setQRoi(QRect(0, 0, result->width, result->height));
    if (copied != NvPixelCore::ERR_OK)
        return;
    delete result;
    result = cropped.release();
    resultWidth = croppedWidth;
    resultHeight = croppedHeight;
}

void TzMosaicMaker::scaleResultImage()
{
    QMutexLocker locker(&resultMutex);
    if (!hasPixels(result) || !scaleOn)
        return;
    // At least one pixel is kept, however small the factor. The size is taken from the current
    // result, so a crop made before is included.
    const int width = std::max(1, int(float(result->width) * scaleFactor));
    const int height = std::max(1, int(float(result->height) * scaleFactor));
    ImagePtr scaled(new NvImage(width, height, result->channels, nullptr));
    if (!scaled->data ||
        NvPixelCore::getInstance()->resize(result, scaled.get(), NvPixelCore::SCALE_FIT) != NvPixelCore::ERR_OK)
        return;
    // The old image goes only after the resize has succeeded; on failure the unscaled mosaic
    // remains.
    delete result;
    result = scaled.release();
}

void TzMosaicMaker::runJob()
{
    prepareMosaic();
}

void TzMosaicMaker::prepareMosaic()
{
    // Makes the dialog clear the picture of the previous mosaic before the new search begins.
    postFrame(nullptr, 0, KIND_STOPPED);
    prepareStructure();
    if (preordered)
        findPreparedSquareConnections();
    else
        findUnpreparedSquareConnections();
    // The grey pyramids are no longer needed once the links are known, and dropping them makes
    // room before the canvas is allocated.
    prepared.clear();
    // Tested before the grid, because an interrupted search also leaves the grid empty and would
    // otherwise be reported as a failure.
    if (breakFlag) {
        postFrame(nullptr, 0, KIND_STOPPED);
        return;
    }
    if (gridColumns < 1 || gridRows < 1 || startTile == -1) {
        // Every failure reaches the user with its reason.
        postFrame(nullptr, 0, KIND_NO_GRID);
        // A search that set no reason counts as NO_GRID_IN_LINKS. The code follows KIND_NO_GRID
        // because the dialog refreshes its preview on that frame and would erase the error text.
        postFrame(nullptr, errorCode != 0 ? errorCode : int(NO_GRID_IN_LINKS), KIND_ERROR_CODE);
        return;
    }
    prepareOffsets(startTile);
    if (breakFlag) {
        postFrame(nullptr, 0, KIND_STOPPED);
        return;
    }
    const bool merged = mergeImages();
    // mergeImages returns true when interrupted, so the flag has to be looked at before the return
    // value.
    if (breakFlag) {
        postFrame(nullptr, 0, KIND_STOPPED);
    } else if (merged) {
        postFrame(nullptr, 0, KIND_DONE);
    } else {
        postFrame(nullptr, 0, KIND_NO_GRID);
        postFrame(nullptr, CANVAS_TOO_LARGE, KIND_ERROR_CODE);
    }
}

void TzMosaicMaker::prepareStructure()
{
    // Emptying tiles first makes the resize below build fresh entries, without links, positions or
    // sizes of the previous job; prepared is treated the same way.
    freeJobData();
    errorCode = 0;
    gridColumns = gridRows = 0;
    startTile = -1;
    resultWidth = resultHeight = 0;
    progressSteps = 0;
    insertedTiles = 0;
    tiles.resize(files.size());
    for (int index = 0; index < files.size(); ++index)
        tiles[index].path = files.at(index);
    prepared.clear();
    prepared.resize(files.size());
}

bool TzMosaicMaker::prepareTiles(const std::vector<int>& indexes)
{
    // Tiles prepared by an earlier call are skipped, which lets rows share work. An index must not
    // occur twice in one call, since two threads would then write the same entry.
    std::vector<int> missing;
    for (int index : indexes)
        if (!prepared[index].loaded && prepared[index].grey.empty())
            missing.push_back(index);
    // In batches, so that only a few colour tiles are held at once.
    const int batch = std::max(2, cv::getNumThreads());
    for (size_t first = 0; first < missing.size() && !breakFlag; first += batch) {
        const size_t end = std::min(missing.size(), first + batch);
        QStringList paths;
        for (size_t at = first; at < end; ++at)
            paths << tiles[missing[at]].path;
        std::vector<ImagePtr> colours = decodeFiles(paths);
        // A tile without three channels is dropped here and so ends up not loaded, the same as one
        // that failed to decode.
        for (ImagePtr& colour : colours)
            if (colour && colour->channels != 3)
                colour.reset();
        // Each position writes to its own entry of prepared, so the threads need no lock.
        cv::parallel_for_(cv::Range(0, int(end - first)), [&](const cv::Range& range) {
            for (int at = range.start; at < range.end && !breakFlag; ++at) {
                NvImage* colour = colours[at].get();
                PreparedTile& tile = prepared[missing[first + at]];
                cv::Mat grey;
                // loaded stays false, and the searches report that; the return value of this
                // method speaks of interruption alone.
                if (!colour || !EdfRoutines::rgbToGray(colour->cvMat(), grey))
                    continue;
                tile.grey = greyPyramid(grey);
                tile.frame.reset(fittedFrame(colour));
                tile.loaded = true;
            }
        });
        // setUpTest needs the sizes for its rectangles and findResolution needs them for the
        // canvas, long after the colour image is gone.
        for (size_t at = first; at < end; ++at) {
            if (colours[at - first]) {
                tiles[missing[at]].width = colours[at - first]->width;
                tiles[missing[at]].height = colours[at - first]->height;
            }
        }
    }
    return !breakFlag;
}

void TzMosaicMaker::findPreparedSquareConnections()
{
    const QString location = QStringLiteral("findPreparedSquareConnections()");
    gridColumns = gridRows = 0;
    startTile = -1;
    // The dialog writes these settings as its controls change. Local copies keep one grid shape
    // and one scan order for the whole search.
    const int gridR = rows, gridK = columns, n = tiles.size();
    const bool sOrder = sScan;
    if (gridR == 0 || gridK == 0) {
        errorCode = GRID_EMPTY;
        return;
    }
    if (gridR == 1 && gridK == 1) {
        errorCode = GRID_ONE_BY_ONE;
        return;
    }
    // Multiplying in 64 bits avoids overflow. A grid with fewer places than files passes this
    // test.
    if (qint64(gridR) * gridK > n) {
        errorCode = GRID_TOO_LARGE;
        return;
    }
    // In S order the odd rows run backwards: with 4 columns, row 1 and column 0 is tile 4 + 3 = 7,
    // while Z order gives tile 4.
    auto tileAt = [&](int r, int c) { return r * gridK + (sOrder && r % 2 == 1 ? gridK - 1 - c : c); };
    for (int r = 0; r < gridR; ++r) {
        // The row and the tile below its first one, decoded side by side; rows above are done.
        std::vector<int> needed;
        for (int c = 0; c < gridK; ++c)
            needed.push_back(tileAt(r, c));
        if (r + 1 < gridR)
            needed.push_back(tileAt(r + 1, 0));
        if (!prepareTiles(needed))
            return;
        // The row above has had its links to the right and down tested already, so its pyramids
        // can go and about two rows at most stay in memory.
        if (r > 0)
            for (int c = 0; c < gridK; ++c)
                prepared[tileAt(r - 1, c)] = PreparedTile();
        for (int c = 0; c < gridK; ++c) {
            if (breakFlag)
                return;
            const int m = tileAt(r, c);
            if (!prepared[m].loaded) {
                reportError(location, QStringLiteral("openImage failed"));
                errorCode = GRID_LOAD_FAILED;
                return;
            }
            bool failed = false;
            bool neighbourLoaded = true;
            // Vertical links are made in the first column alone; the other tiles get their place
            // through links to the right. A grid of 3 rows and 4 columns thus needs 2 + 9 = 11
            // tests, one less than its tiles.
            if (c == 0 && r < gridR - 1) {
                const int below = tileAt(r + 1, 0);
                postProgress(prepared[m].frame.get(), progressSteps++);
                neighbourLoaded = prepared[below].loaded;
                if (neighbourLoaded)
                    checkPair(m, below, SIDE_BOTTOM);
                // checkPair leaves the link free when it finds no place, which shows as a score
                // under FREE_SCORE. minScore is not applied in this mode, so a weak match is
                // accepted too.
                failed = tiles[m].bottom.score < FREE_SCORE;
            }
            if (neighbourLoaded && !failed && c < gridK - 1) {
                const int right = tileAt(r, c + 1);
                postProgress(prepared[m].frame.get(), progressSteps++);
                neighbourLoaded = prepared[right].loaded;
                if (neighbourLoaded)
                    checkPair(m, right, SIDE_RIGHT);
                failed = tiles[m].right.score < FREE_SCORE;
            }
            if (breakFlag)
                return;
            // A neighbour that does not decode is a file error, not a missing overlap.
            if (!neighbourLoaded) {
                reportError(location, QStringLiteral("openImage failed"));
                errorCode = GRID_LOAD_FAILED;
                return;
            }
            if (failed) {
                errorCode = GRID_LINK_MISSING;
                return;
            }
        }
    }
    // The grid is set after the last link has been found. An early return leaves it at zero, which
    // prepareMosaic takes as failure. Tile 0 is the top left one in both scan orders.
    gridColumns = gridK;
    gridRows = gridR;
    startTile = 0;
}

void TzMosaicMaker::checkPair(int a, int b, int side)
{
    PairTest test;
    // The steps run from cheap to costly, and a failed one leaves the links of both tiles
    // untouched.
    if (!setUpTest(a, b, side, test) || !screenTest(test) || !refineTest(test))
        return;
    setLink(test);
}

void TzMosaicMaker::findUnpreparedSquareConnections()
{
    const QString location = QStringLiteral("findUnpreparedSquareConnections()");
    gridColumns = gridRows = 0;
    startTile = -1;
    const int n = tiles.size();
    if (n == 0) {
        errorCode = NO_GRID_IN_LINKS;
        return;
    }
    // Every tile is decoded once; its grey pyramid serves all of its pair tests.
    std::vector<int> all(n);
    for (int i = 0; i < n; ++i)
        all[i] = i;
    if (!prepareTiles(all))
        return;
    // One tile that cannot be read fails the whole job before any pair is tested.
    for (int i = 0; i < n; ++i) {
        if (!prepared[i].loaded) {
            reportError(location, QStringLiteral("openImage failed"));
            errorCode = UNORDERED_LOAD_FAILED;
            return;
        }
    }

    // The coarse search of every pair in every direction, the pairs of one tile side by side.
    std::vector<PairTest> tests;
    for (int i = 0; i < n && !breakFlag; ++i) {
        // Four tests for each later tile, so a pair is taken once, with i as the first tile. For i
        // = 2, position 5 stands for tile 3 + 5 / 4 = 4 and side 5 % 4 = 1. The last tile has an
        // empty row.
        std::vector<PairTest> row(size_t(n - 1 - i) * 4);
        cv::parallel_for_(cv::Range(0, int(row.size())), [&](const cv::Range& range) {
            for (int at = range.start; at < range.end && !breakFlag; ++at) {
                PairTest& test = row[at];
                // Marks a test without a usable place, which the loop below leaves out.
                if (!setUpTest(i, i + 1 + at / 4, at % 4, test) || !screenTest(test))
                    test.coarseScore = -1.0f;
            }
        });
        // One step for each pair, n * (n - 1) / 2 in all, as the dialog's progress range expects
        // for this mode.
        for (int j = i + 1; j < n; ++j)
            postProgress(prepared[i].frame.get(), progressSteps++);
        for (PairTest& test : row)
            if (test.coarseScore > -1.0f)
                tests.push_back(std::move(test));
    }
    if (breakFlag)
        return;

    // Only the best few coarse places of each side of each tile go on to the full-size search:
    // a side keeps one link, and the true one is among them.
    std::vector<std::vector<int>> bySide(size_t(n) * 4);
    for (int index = 0; index < int(tests.size()); ++index) {
        const PairTest& test = tests[index];
        // A test competes on both sides it would join: the tested side of a and the facing side of
        // b. Being among the best on either one is enough to keep it.
        bySide[size_t(test.a) * 4 + test.side].push_back(index);
        bySide[size_t(test.b) * 4 + opposite(Side(test.side))].push_back(index);
    }
    std::vector<bool> kept(tests.size(), false);
    for (std::vector<int>& candidates : bySide) {
        // The limit keeps the partial sort inside short lists. For 30 tiles up to 1740 coarse
        // tests shrink to at most 30 * 4 * 3 = 360 full-size ones.
        const size_t count = std::min(candidates.size(), size_t(CANDIDATES_PER_SIDE));
        std::partial_sort(candidates.begin(), candidates.begin() + count, candidates.end(),
                          [&](int x, int y) { return tests[x].coarseScore > tests[y].coarseScore; });
        for (size_t at = 0; at < count; ++at)
            kept[candidates[at]] = true;
    }
    std::vector<PairTest> candidates;
    // Going by index keeps the original order of the tests, so the thread timing has no influence
    // on how equal scores are settled later.
    for (size_t index = 0; index < tests.size(); ++index)
        if (kept[index])
            candidates.push_back(std::move(tests[index]));
    tests.clear();
    // Each thread changes its own candidate and merely reads the shared pyramids.
    cv::parallel_for_(cv::Range(0, int(candidates.size())), [&](const cv::Range& range) {
        for (int at = range.start; at < range.end && !breakFlag; ++at)
            if (!refineTest(candidates[at]))
                candidates[at].score = -1.0f;
    });
    if (breakFlag)
        return;
    chooseLinks(candidates);
    deduceGrid();
}

void TzMosaicMaker::chooseLinks(std::vector<PairTest>& tests)
{
    const float least = minScore;
    // Written as a negated comparison so that a NaN score is removed as well and cannot upset the
    // sort. A score equal to the minimum does not pass.
    tests.erase(std::remove_if(tests.begin(), tests.end(), [&](const PairTest& test) { return !(test.score > least); }),
                tests.end());
    // Links are taken greedily from the best score down. The stable sort keeps equal scores in
    // test order, which makes the outcome repeatable.
    std::stable_sort(tests.begin(), tests.end(),
                     [](const PairTest& x, const PairTest& y) { return x.score > y.score; });

    // Groups of linked tiles with every tile's place relative to its group's first tile.
    const int n = tiles.size();
    std::vector<int> group(n);
    std::vector<QPoint> place(n);
    std::vector<std::vector<int>> members(n);
    for (int i = 0; i < n; ++i) {
        // At first every tile is a group of its own at place (0, 0). Accepted links merge groups,
        // and all places in a group share one origin.
        group[i] = i;
        members[i] = {i};
    }
    for (const PairTest& test : tests) {
        TileData& a = tiles[test.a];
        TileData& b = tiles[test.b];
        const Side side = Side(test.side);
        // A better link already holds this side of one of the tiles.
        if (link(a, side).neighbour >= 0 || link(b, opposite(side)).neighbour >= 0)
            continue;
        // Two tiles are joined once at most; a second link on another side would contradict the
        // first.
        if (a.top.neighbour == test.b || a.bottom.neighbour == test.b || a.left.neighbour == test.b ||
            a.right.neighbour == test.b)
            continue;
        // Where b lies relative to a by this link.
        const QPoint offset = test.strip.topLeft() - (test.region.topLeft() + test.point);
        const int ga = group[test.a], gb = group[test.b];
        if (ga == gb) {
            // The tiles are connected already, so this link closes a loop and has to confirm the
            // place that better links gave. That keeps out false matches between repeating
            // patterns.
            const QPoint disagreement = place[test.b] - place[test.a] - offset;
            // For tiles of 2000 x 1500 the limit is 15 pixels; for 200 x 200 the minimum of 3
            // applies.
            const int tolerance = std::max(PLACE_TOLERANCE, std::min(a.width, a.height) / 100);
            if (std::abs(disagreement.x()) > tolerance || std::abs(disagreement.y()) > tolerance)
                continue;
        } else {
            // Moves the whole group of b so that b lands where this link puts it; the places
            // within that group keep their distances.
            const QPoint shift = place[test.a] + offset - place[test.b];
            for (int member : members[gb]) {
                group[member] = ga;
                place[member] += shift;
            }
            members[ga].insert(members[ga].end(), members[gb].begin(), members[gb].end());
            members[gb].clear();
        }
        setLink(test);
    }
}

void TzMosaicMaker::setLink(const PairTest& test)
{
    const Side side = Side(test.side);
    LinkData& aLink = link(tiles[test.a], side);
    // The side was linked to another tile, whose matching link is freed so that it does not go on
    // pointing here.
    if (aLink.neighbour >= 0 && aLink.neighbour != test.b)
        link(tiles[aLink.neighbour], opposite(side)) = LinkData();
    // The point in pixels of b.
    const QPoint point = test.region.topLeft() + test.point;
    aLink.neighbour = test.b;
    aLink.point = point;
    aLink.strip = test.strip;
    aLink.score = test.score;
    LinkData& bLink = link(tiles[test.b], opposite(side));
    bLink.neighbour = test.a;
    bLink.point = point;
    // The empty strip marks b as the tile that was searched. Both ends store the point in pixels
    // of b, and the position steps use whichever end has a strip to tell the direction of the
    // offset.
    bLink.strip = QRect();
    bLink.score = test.score;
}

void TzMosaicMaker::deduceGrid()
{
    const int n = tiles.size();
    int ends = 0, corners = 0, inner = 0;
    int noTop = 0, noBottom = 0, noLeft = 0, noRight = 0;
    for (TileData& tile : tiles) {
        // The link counts classify the tiles: one link for the end of a line, two for a corner,
        // four for an inner tile.
        tile.linkCount = int(tile.top.neighbour >= 0) + int(tile.bottom.neighbour >= 0) +
                         int(tile.left.neighbour >= 0) + int(tile.right.neighbour >= 0);
        ends += tile.linkCount == 1;
        corners += tile.linkCount == 2;
        inner += tile.linkCount == 4;
        noTop += tile.top.neighbour < 0;
        noBottom += tile.bottom.neighbour < 0;
        noLeft += tile.left.neighbour < 0;
        noRight += tile.right.neighbour < 0;
    }
    // Failure is assumed first, so each return before the final check already carries its reason.
    errorCode = NO_GRID_IN_LINKS;
    // A row or column has exactly two ends; it is tested first, since a line of six tiles also
    // has four tiles of two links.
    if (ends == 2) {
        // In a single row no tile has a neighbour above or below. Two ends without such a straight
        // line, as in an L shape, are rejected.
        const bool row = noTop == n && noBottom == n;
        const bool column = noLeft == n && noRight == n;
        if (!row && !column)
            return;
        for (int index = 0; index < n && startTile < 0; ++index) {
            const TileData& tile = tiles[index];
            // The walk starts at the leftmost tile of a row or the topmost one of a column.
            if (row ? tile.left.neighbour < 0 : tile.top.neighbour < 0)
                startTile = index;
        }
        gridColumns = row ? n : 1;
        gridRows = row ? 1 : n;
    } else if (corners == 4) {
        for (int index = 0; index < n; ++index)
            if (tiles[index].top.neighbour < 0 && tiles[index].left.neighbour < 0)
                startTile = index;
        // The tiles without a top link count the columns, those without a left link the rows. For
        // 4 columns and 3 rows that is 4 and 3, 12 tiles, and (4 - 2) * (3 - 2) = 2 inner ones.
        if (noLeft == noRight && noTop == noBottom && n == noTop * noLeft && (noTop - 2) * (noLeft - 2) == inner) {
            gridColumns = noTop;
            gridRows = noLeft;
        }
    }
    if (startTile >= 0 && gridColumns > 0 && gridWalksEveryTile()) {
        errorCode = 0;
        return;
    }
    // startTile may have been set although the shape did not fit; it is reset together with the
    // grid so that prepareMosaic sees a failure.
    startTile = -1;
    gridColumns = gridRows = 0;
}

bool TzMosaicMaker::gridWalksEveryTile() const
{
    // Counts alone can match for a wrongly linked set, so the links are followed as the later
    // steps will follow them: down the first column and right along each row. Marking visited
    // tiles also ends the walk on links that form a ring.
    std::vector<bool> seen(tiles.size(), false);
    int rowsSeen = 0;
    for (int first = startTile; first >= 0; first = tiles[first].bottom.neighbour, ++rowsSeen) {
        int length = 0;
        for (int tile = first; tile >= 0; tile = tiles[tile].right.neighbour, ++length) {
            if (seen[tile])
                return false;
            seen[tile] = true;
        }
        if (length != gridColumns)
            return false;
    }
    return rowsSeen == gridRows && std::find(seen.begin(), seen.end(), false) == seen.end();
}

bool TzMosaicMaker::setUpTest(int a, int b, int side, PairTest& test) const
{
    // The strip lies in a, the fraction t away from the shared border, o deep and centred over the
    // fraction s of the border. The region is the part q of b on the facing side. For a 1000 x 800
    // tile with o = 0.1, t = 0.02 and s = 0.5, the strip for the right side spans about x 880 to
    // 980 and y 200 to 600.
    const float o = overlap, t = tolerance, s = stripFraction, q = searchFraction;
    const float w = float(tiles[a].width), h = float(tiles[a].height);
    const float wb = float(tiles[b].width), hb = float(tiles[b].height);
    QRectF strip, region;
    switch (side) {
    case SIDE_TOP:
        strip = QRectF(QPointF((1.0f - s) / 2.0f * w, t * h), QPointF((1.0f + s) / 2.0f * w, (t + o) * h));
        region = QRectF(0.0, (1.0f - q) * hb, wb, q * hb);
        break;
    case SIDE_BOTTOM:
        strip =
            QRectF(QPointF((1.0f - s) / 2.0f * w, (1.0f - o - t) * h), QPointF((1.0f + s) / 2.0f * w, (1.0f - t) * h));
        region = QRectF(0.0, 0.0, wb, q * hb);
        break;
    case SIDE_LEFT:
        strip = QRectF(QPointF(t * w, (1.0f - s) / 2.0f * h), QPointF((t + o) * w, (1.0f + s) / 2.0f * h));
        region = QRectF((1.0f - q) * wb, 0.0, q * wb, hb);
        break;
    default:
        strip =
            QRectF(QPointF((1.0f - o - t) * w, (1.0f - s) / 2.0f * h), QPointF((1.0f - t) * w, (1.0f + s) / 2.0f * h));
        region = QRectF(0.0, 0.0, q * wb, hb);
        break;
    }
    test.a = a;
    test.b = b;
    test.side = side;
    test.strip = pixelRect(strip, tiles[a].width, tiles[a].height);
    test.region = pixelRect(region, tiles[b].width, tiles[b].height);
    // Tiles of very different size can give a strip that does not fit in the region, and such a
    // pair has no test on this side.
    return !test.strip.isEmpty() && !test.region.isEmpty() && test.strip.width() <= test.region.width() &&
           test.strip.height() <= test.region.height();
}

bool TzMosaicMaker::screenTest(PairTest& test) const
{
    // The pyramids are shared and only read here; all output goes into test, which lets several
    // tests run in parallel.
    const GreyPyramid& a = prepared[test.a].grey;
    const GreyPyramid& b = prepared[test.b].grey;
    // A uniform strip correlates equally everywhere and would link at the region's corner. The
    // coarse strip is looked at first: the full-size one is far larger, and a strip is tested
    // against every other tile. A strip uniform only at the coarse level is searched at full size.
    test.level = startLevel(a, test.strip, b, test.region);
    if (isUniform(a[test.level](toCv(scaledInside(test.strip, test.level))))) {
        // At level 0 the strip just examined was the full-size one, so there is nothing finer to
        // look at.
        if (test.level == 0 || isUniform(a[0](toCv(test.strip))))
            return false;
        test.level = 0;
    }
    // The peaks are shifts in pixels of test.level, so refineTest has to start from that same
    // level.
    return coarsePeaks(a[test.level], scaledInside(test.strip, test.level), b[test.level],
                       scaledInside(test.region, test.level), test.peaks, test.coarseScore);
}

bool TzMosaicMaker::refineTest(PairTest& test) const
{
    const GreyPyramid& a = prepared[test.a].grey;
    const GreyPyramid& b = prepared[test.b].grey;
    test.score = -1.0f;
    if (test.peaks.empty())
        return false;
    // The coarse search already ran at full size, so its best peak is final and needs no
    // refinement.
    if (test.level == 0) {
        test.score = test.coarseScore;
        test.point = test.strip.topLeft() + test.peaks.front() - test.region.topLeft();
        return true;
    }
    // Each of the best coarse places is followed down to half size; only the best of them there
    // is searched at full size, the level that costs most.
    QPoint chosen;
    // Lies below any possible score, so it also tells afterwards whether a peak could be followed
    // at all.
    float chosenScore = -2.0f;
    for (size_t at = 0; at < test.peaks.size(); ++at) {
        QPoint shift = test.peaks[at];
        // The start level gives its places best first.
        float score = at == 0 ? test.coarseScore : -1.0f;
        bool followed = true;
        for (int level = test.level - 1; level >= 1 && followed; --level) {
            // The next level has twice the resolution: a shift of 50 at level 3 becomes 100 at
            // level 2 and is searched from 98 to 102.
            shift *= 2;
            followed = refineShift(a[level], scaledInside(test.strip, level), b[level],
                                   scaledInside(test.region, level), REFINE_MARGIN, shift, score);
        }
        if (followed && score > chosenScore) {
            chosenScore = score;
            chosen = shift;
        }
    }
    // The chosen shift is in half-size pixels, hence one more doubling before the full-size
    // search.
    QPoint shift = chosen * 2;
    float score = -1.0f;
    if (chosenScore < -1.0f || !refineShift(a[0], test.strip, b[0], test.region, REFINE_MARGIN, shift, score))
        return false;
    // The score comes from full size, so scores of tests that started at different levels can be
    // compared in chooseLinks.
    test.score = score;
    test.point = test.strip.topLeft() + shift - test.region.topLeft();
    return true;
}
TzMosaicMaker::LinkData& TzMosaicMaker::link(TileData& tile, Side side)
{
    // Returns a reference into the tile, so callers can write the link through it.
    switch (side) {
    case SIDE_TOP:
        return tile.top;
    case SIDE_BOTTOM:
        return tile.bottom;
    case SIDE_LEFT:
        return tile.left;
    default:
        return tile.right;
    }
}

TzMosaicMaker::Side TzMosaicMaker::opposite(Side side)
{
    switch (side) {
    case SIDE_TOP:
        return SIDE_BOTTOM;
    case SIDE_BOTTOM:
        return SIDE_TOP;
    case SIDE_LEFT:
        return SIDE_RIGHT;
    default:
        return SIDE_LEFT;
    }
}

bool TzMosaicMaker::enterTile(std::vector<bool>& visited, int tile, const QString& location)
{
    // A second visit means that the links lead back to a tile already reached. The false result
    // makes callers stop, which prevents an endless walk.
    if (visited[tile]) {
        reportError(location, QStringLiteral("Incorrect connection"));
        return false;
    }
    visited[tile] = true;
    return true;
}

void TzMosaicMaker::prepareOffsets(int start)
{
    positioned.assign(tiles.size(), false);
    // Positions are relative to the start tile, which counts as visited so that no link can place
    // it again.
    positioned[start] = true;
    int tile = start;
    // Goes down the first column and places each row to the right of it, along the same links that
    // the searches have checked.
    while (tile != -1 && !breakFlag) {
        if (gridColumns > 1)
            searchNextRight(tile);
        tile = searchNextBottom(tile);
    }
    findResolution();
}

void TzMosaicMaker::searchNextRight(int tile)
{
    const QString location = QStringLiteral("searchNextRight()");
    for (int next = tiles[tile].right.neighbour; next != -1; tile = next, next = tiles[tile].right.neighbour) {
        if (!enterTile(positioned, next, location))
            return;
        // With the strip on this end, the offset is strip minus point. Otherwise the strip lies in
        // next and the point in tile, so the sign turns: point (870, 40) and strip (15, 30) put
        // next at (855, 10) from tile.
        const LinkData& from = tiles[tile].right;
        const LinkData& to = tiles[next].left;
        if (!from.strip.isNull())
            tiles[next].position = tiles[tile].position + (from.strip.topLeft() - from.point);
        else if (!to.strip.isNull())
            tiles[next].position = tiles[tile].position + (to.point - to.strip.topLeft());
        else
            reportError(location, QStringLiteral("Incorrect connection"));
    }
}

int TzMosaicMaker::searchNextBottom(int tile)
{
    const QString location = QStringLiteral("searchNextBottom()");
    const int next = tiles[tile].bottom.neighbour;
    // Ends the walk of prepareOffsets both at the last row and on a repeated tile.
    if (next == -1 || !enterTile(positioned, next, location))
        return -1;
    const LinkData& from = tiles[tile].bottom;
    const LinkData& to = tiles[next].top;
    if (!from.strip.isNull())
        tiles[next].position = tiles[tile].position + (from.strip.topLeft() - from.point);
    else if (!to.strip.isNull())
        tiles[next].position = tiles[tile].position + (to.point - to.strip.topLeft());
    else
        reportError(location, QStringLiteral("Incorrect connection"));
    return next;
}

void TzMosaicMaker::findResolution()
{
    int minX = std::numeric_limits<int>::max(), minY = std::numeric_limits<int>::max();
    for (const TileData& tile : tiles) {
        minX = std::min(minX, tile.position.x());
        minY = std::min(minY, tile.position.y());
    }
    // Sums are made in 64 bits, since a position plus a tile size could pass the range of int.
    qint64 width = 0, height = 0;
    for (TileData& tile : tiles) {
        // Moves the top left of the mosaic to (0, 0), as tiles can lie above or left of the start
        // tile. Two 1000 x 800 tiles at (0, 0) and (880, -5) move to (0, 5) and (880, 0), and the
        // canvas becomes 1880 x 805.
        tile.position -= QPoint(minX, minY);
        width = std::max(width, qint64(tile.position.x()) + tile.width);
        height = std::max(height, qint64(tile.position.y()) + tile.height);
    }
    // A size past int is no canvas; mergeImages reports it.
    resultWidth = width > std::numeric_limits<int>::max() ? 0 : int(width);
    resultHeight = height > std::numeric_limits<int>::max() ? 0 : int(height);
}

bool TzMosaicMaker::mergeImages()
{
    ImagePtr canvas;
    if (resultWidth > 0 && resultHeight > 0)
        canvas = blackImage(resultWidth, resultHeight, 3);
    // Covers a size that findResolution set to 0 as well as one beyond the image limit. This is
    // the one case that returns false.
    if (!canvas) {
        reportError(QStringLiteral("mergeImages()"), QStringLiteral("Incorrect filnal resolution"));
        return false;
    }
    // Gives the dialog the number of tiles as the progress range for the painting phase.
    postFrame(nullptr, qint64(gridColumns) * gridRows, KIND_INSERTION);
    insertedTiles = 0;
    insertParts(startTile, canvas.get());
    // The unfinished canvas is dropped and nothing is stored; the caller sees breakFlag.
    if (breakFlag)
        return true;
    ImagePtr small(new NvImage(FRAME_SIZE.width(), FRAME_SIZE.height(), 3, nullptr));
    // Stretched, unlike the fitted progress frames, so that the mosaic fills the whole preview.
    // The dialog draws its crop percentages straight onto these 320 x 240 pixels, and borders
    // would shift the outline.
    if (!small->data || NvPixelCore::getInstance()->resize(canvas.get(), small.get(), NvPixelCore::SCALE_STRETCH) !=
                            NvPixelCore::ERR_OK)
        small.reset();
    // The frame needs its own copy because small itself becomes the stored preview.
    NvImage* frame = small ? new NvImage(*small) : nullptr;
    {
        // The mosaic and its preview are exchanged while both locks are held, and only when
        // complete, so other threads do not copy a half-painted canvas.
        QMutexLocker resultLock(&resultMutex);
        QMutexLocker previewLock(&previewMutex);
        delete result;
        result = canvas.release();
        delete preview;
        preview = small.release();
    }
    const qint64 n = tiles.size();
    postFrame(frame, n * (n - 1) / 2, KIND_PROGRESS);
    return true;
}

void TzMosaicMaker::insertParts(int tile, NvImage* canvas)
{
    if (gridColumns <= 0)
        return;
    const QString location = QStringLiteral("insertNextRight()");
    // Row by row from the top, each row from the left: a tile covers the right and bottom border
    // of the tiles before it.
    std::vector<int> order;
    std::vector<bool> inserted(tiles.size(), false);
    for (int row = tile; row != -1; row = tiles[row].bottom.neighbour) {
        // Stops on a column whose links lead back to a row already listed.
        if (inserted[row])
            break;
        for (int next = row; next != -1 && enterTile(inserted, next, location); next = tiles[next].right.neighbour)
            order.push_back(next);
    }
    // Tiles are decoded side by side, a few at a time, and copied in order.
    const size_t batch = size_t(std::max(2, cv::getNumThreads()));
    for (size_t first = 0; first < order.size() && !breakFlag; first += batch) {
        const size_t end = std::min(order.size(), first + batch);
        QStringList paths;
        for (size_t at = first; at < end; ++at)
            paths << tiles[order[at]].path;
        std::vector<ImagePtr> colours = decodeFiles(paths);
        // Copying stays in one thread and in list order, because the order decides which tile
        // shows where two overlap.
        for (size_t at = first; at < end && !breakFlag; ++at) {
            NvImage* colour = colours[at - first].get();
            const QPoint place = tiles[order[at]].position;
            // A tile that cannot be decoded this time is passed over, and its own area stays black
            // unless a neighbour covers it.
            if (colour && colour->channels == 3 &&
                NvPixelCore::getInstance()->copyTo(colour, canvas, place.x(), place.y()) != NvPixelCore::ERR_OK)
                reportError(location, QStringLiteral("Ipp::ippiCopy_8u_C3R failed"));
            // Frees the full-size tile right after the copy instead of at the end of the batch.
            colours[at - first].reset();
            // Shows the canvas as it grows; postProgress makes its own copy, so this frame is
            // freed here.
            const ImagePtr frame(fittedFrame(canvas));
            postProgress(frame.get(), ++insertedTiles);
        }
    }
}
