#include "TzMosaicMaker.h"

#include <QMutexLocker>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "EdfRoutines.h"
#include "NvAppError.h"
#include "NvImage.h"
#include "NvKernelEvents.h"
#include "NvPhotoEditor.h"
#include "NvPixelCore.h"

namespace {

const QSize FRAME_SIZE(320, 240);
// A link whose score is below this is free.
const float FREE_SCORE = -0.99f;
// Strips of more pixels than this are searched on copies reduced by COARSE_FACTOR first, then at
// full size near the coarse answer: a full-size search of a camera tile's strip correlates
// hundreds of thousands of positions. Strips narrower than COARSE_SMALLEST_SIDE keep the full
// search, since their reduced copies would hold too little texture.
const qint64 COARSE_STRIP_PIXELS = 160 * 160;
const int COARSE_FACTOR = 4;
const int COARSE_SMALLEST_SIDE = 64;

typedef std::unique_ptr<NvImage> ImagePtr;

bool hasPixels(const NvImage* image)
{
    return image && image->data && image->width > 0 && image->height > 0;
}

ImagePtr blackImage(int width, int height, int channels)
{
    // Beyond the image size limit the image stays without pixels.
    ImagePtr image(new NvImage(width, height, channels, nullptr));
    if (!image->data)
        return nullptr;
    image->cvMat().setTo(cv::Scalar::all(0));
    return image;
}

// A single-precision length or position as a pixel count: truncated, never negative.
int pixels(float value)
{
    return value > 0.0f ? int(value) : 0;
}

// The rectangle of fractions in pixels, clipped to the image.
QRect pixelRect(const QRectF& rect, int width, int height)
{
    const float left = float(rect.x()), top = float(rect.y());
    const QRect whole(pixels(left), pixels(top), pixels(float(rect.right()) - left),
                      pixels(float(rect.bottom()) - top));
    return whole & QRect(0, 0, width, height);
}

} // namespace

TzMosaicMaker::TzMosaicMaker(QObject* receiver, QMutex* loadMutex) : TzSeriesWorker(receiver, loadMutex) {}

TzMosaicMaker::~TzMosaicMaker()
{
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
    postEventFromThread(receiver, new FrameTransferEvent(new FrameData(image, index, kind)));
}

NvImage* TzMosaicMaker::fittedFrame(NvImage* image)
{
    // Frames carry their own small copies: the engine goes on changing its images meanwhile, and
    // the canvas can be large.
    ImagePtr frame = blackImage(FRAME_SIZE.width(), FRAME_SIZE.height(), 3);
    if (!frame || !hasPixels(image) ||
        NvPixelCore::getInstance()->resize(image, frame.get(), NvPixelCore::SCALE_FIT) != NvPixelCore::ERR_OK)
        return nullptr;
    return frame.release();
}

void TzMosaicMaker::postProgress(const NvImage* frame, qint64 index)
{
    postFrame(frame ? new NvImage(*frame) : nullptr, index, KIND_PROGRESS);
}

void TzMosaicMaker::putFilesForMosaic(const QStringList& newFiles)
{
    breakMaker();
    std::lock_guard<std::mutex> jobLock(jobMutex);
    {
        QMutexLocker resultLock(&resultMutex);
        QMutexLocker previewLock(&previewMutex);
        delete result;
        result = nullptr;
        delete preview;
        preview = nullptr;
    }
    files = newFiles;
    jobStored();
}

void TzMosaicMaker::freeJobData()
{
    {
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
    std::lock_guard<std::mutex> jobLock(jobMutex);
    freeJobData();
}

void TzMosaicMaker::clear()
{
    // Also a job that is about to start ends at its first check.
    breakFlag = true;
    std::lock_guard<std::mutex> jobLock(jobMutex);
    dropPendingJob();
    freeJobData();
}

NvImage* TzMosaicMaker::getMosaicImageCopy()
{
    QMutexLocker locker(&resultMutex);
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
    const int left = int(float(cropLeft) * width / 100.0f);
    const int top = int(float(cropTop) * height / 100.0f);
    const int croppedWidth = int(width * float(100 - cropRight) / 100.0f) - left;
    const int croppedHeight = int(height * float(100 - cropBottom) / 100.0f) - top;
    if (croppedWidth <= 0 || croppedHeight <= 0)
        return;
    ImagePtr cropped(new NvImage(croppedWidth, croppedHeight, result->channels, nullptr));
    result->setQRoi(QRect(left, top, croppedWidth, croppedHeight));
    const int copied = cropped->data ? NvPixelCore::getInstance()->copy(result, cropped.get()) : NvPixelCore::ERR_NULL_IMAGE;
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
    const int width = std::max(1, int(float(result->width) * scaleFactor));
    const int height = std::max(1, int(float(result->height) * scaleFactor));
    ImagePtr scaled(new NvImage(width, height, result->channels, nullptr));
    if (!scaled->data ||
        NvPixelCore::getInstance()->resize(result, scaled.get(), NvPixelCore::SCALE_FIT) != NvPixelCore::ERR_OK)
        return;
    delete result;
    result = scaled.release();
}

int TzMosaicMaker::openImage(const QString& path, NvImage** image)
{
    QMutexLocker locker(loadMutex);
    NvAppError error;
    ImagePtr decoded(NvPhotoEditor::loadPhoto(path, error));
    if (!hasPixels(decoded.get()) || decoded->channels != 3)
        return 1;
    delete *image;
    *image = decoded.release();
    return 0;
}

bool TzMosaicMaker::makeGrey(NvImage* colour, NvImage** grey)
{
    ImagePtr made(new NvImage(colour->width, colour->height, 1, nullptr));
    cv::Mat greyPixels = made->data ? made->cvMat() : cv::Mat();
    if (greyPixels.empty() || !EdfRoutines::rgbToGray(colour->cvMat(), greyPixels))
        return false;
    *grey = made.release();
    return true;
}

void TzMosaicMaker::runJob()
{
    prepareMosaic();
}

void TzMosaicMaker::prepareMosaic()
{
    postFrame(nullptr, 0, KIND_STOPPED);
    prepareStructure();
    if (preordered)
        findPreparedSquareConnections();
    else
        findUnpreparedSquareConnections();
    if (breakFlag) {
        postFrame(nullptr, 0, KIND_STOPPED);
        return;
    }
    if (gridColumns < 1 || gridRows < 1 || startTile == -1) {
        postFrame(nullptr, 0, KIND_NO_GRID);
        if (errorCode != 0)
            postFrame(nullptr, errorCode, KIND_ERROR_CODE);
        return;
    }
    prepareOffsets(startTile);
    if (breakFlag) {
        postFrame(nullptr, 0, KIND_STOPPED);
        return;
    }
    const bool merged = mergeImages();
    if (breakFlag)
        postFrame(nullptr, 0, KIND_STOPPED);
    else
        postFrame(nullptr, 0, merged ? KIND_DONE : KIND_NO_GRID);
}

void TzMosaicMaker::prepareStructure()
{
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
}

void TzMosaicMaker::findPreparedSquareConnections()
{
    const QString location = QStringLiteral("findPreparedSquareConnections()");
    gridColumns = gridRows = 0;
    startTile = -1;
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
    if (qint64(gridR) * gridK > n) {
        errorCode = GRID_TOO_LARGE;
        return;
    }
    for (int r = 0; r < gridR; ++r) {
        for (int c = 0; c < gridK; ++c) {
            if (breakFlag)
                return;
            const bool reversedRow = sOrder && r % 2 == 1;
            const int m = r * gridK + (reversedRow ? gridK - 1 - c : c);
            NvImage* loaded = nullptr;
            if (openImage(tiles[m].path, &loaded) != 0) {
                reportError(location, QStringLiteral("openImage failed"));
                errorCode = GRID_LOAD_FAILED;
                return;
            }
            ImagePtr colour(loaded);
            if (breakFlag)
                return;
            tiles[m].width = colour->width;
            tiles[m].height = colour->height;
            NvImage* madeGrey = nullptr;
            if (!makeGrey(colour.get(), &madeGrey)) {
                reportError(location, QStringLiteral("Ipp::RGBToGray failed"));
                errorCode = GRID_LOAD_FAILED;
                return;
            }
            ImagePtr grey(madeGrey);
            const ImagePtr frame(fittedFrame(colour.get()));
            colour.reset();
            bool failed = false;
            bool neighbourLoaded = true;
            if (c == 0 && r < gridR - 1) {
                const int below = !sOrder ? m + gridK : (r % 2 == 0 ? m + 2 * gridK - 1 : m + 1);
                postProgress(frame.get(), progressSteps++);
                neighbourLoaded = checkPairImages(grey.get(), m, below, B_BELOW);
                failed = tiles[m].bottom.score < FREE_SCORE;
            }
            if (neighbourLoaded && !failed && c < gridK - 1) {
                const int right = reversedRow ? m - 1 : m + 1;
                postProgress(frame.get(), progressSteps++);
                neighbourLoaded = checkPairImages(grey.get(), m, right, B_RIGHT);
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
    gridColumns = gridK;
    gridRows = gridR;
    startTile = 0;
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
    for (int i = 0; i < n; ++i) {
        if (breakFlag)
            return;
        NvImage* loaded = nullptr;
        if (openImage(tiles[i].path, &loaded) != 0) {
            reportError(location, QStringLiteral("openImage failed"));
            errorCode = UNORDERED_LOAD_FAILED;
            return;
        }
        ImagePtr colour(loaded);
        tiles[i].width = colour->width;
        tiles[i].height = colour->height;
        NvImage* madeGrey = nullptr;
        if (!makeGrey(colour.get(), &madeGrey)) {
            reportError(location, QStringLiteral("Ipp::RGBToGray failed"));
            errorCode = UNORDERED_LOAD_FAILED;
            return;
        }
        ImagePtr grey(madeGrey);
        const ImagePtr frame(fittedFrame(colour.get()));
        colour.reset();
        for (int j = i + 1; j < n && !breakFlag; ++j) {
            postProgress(frame.get(), progressSteps++);
            checkPairImages(grey.get(), i, j, ALL_DIRECTIONS);
        }
    }
    if (breakFlag)
        return;

    int ends = 0, corners = 0, inner = 0;
    int noTop = 0, noBottom = 0, noLeft = 0, noRight = 0;
    for (TileData& tile : tiles) {
        tile.linkCount = int(tile.top.neighbour >= 0) + int(tile.bottom.neighbour >= 0) + int(tile.left.neighbour >= 0) +
                         int(tile.right.neighbour >= 0);
        ends += tile.linkCount == 1;
        corners += tile.linkCount == 2;
        inner += tile.linkCount == 4;
        noTop += tile.top.neighbour < 0;
        noBottom += tile.bottom.neighbour < 0;
        noLeft += tile.left.neighbour < 0;
        noRight += tile.right.neighbour < 0;
    }
    // A row or column has exactly two ends; it is tested first, since a line of six tiles also
    // has four tiles of two links.
    if (ends == 2) {
        const bool row = noTop == n && noBottom == n;
        const bool column = noLeft == n && noRight == n;
        if (!row && !column)
            return;
        for (int index = 0; index < n && startTile < 0; ++index) {
            const TileData& tile = tiles[index];
            const bool start = row ? tile.left.neighbour < 0 : tile.top.neighbour < 0;
            if (start)
                startTile = index;
        }
        if (startTile < 0) {
            errorCode = NO_GRID_IN_LINKS;
            return;
        }
        gridColumns = row ? n : 1;
        gridRows = row ? 1 : n;
    } else if (corners == 4) {
        for (int index = 0; index < n; ++index)
            if (tiles[index].top.neighbour < 0 && tiles[index].left.neighbour < 0)
                startTile = index;
        if (noLeft == noRight && noTop == noBottom && n == noTop * noLeft && (noTop - 2) * (noLeft - 2) == inner) {
            gridColumns = noTop;
            gridRows = noLeft;
        } else {
            startTile = -1;
            errorCode = NO_GRID_IN_LINKS;
        }
    } else {
        errorCode = NO_GRID_IN_LINKS;
    }
}

bool TzMosaicMaker::checkPairImages(NvImage* greyA, int a, int b, int directions)
{
    NvImage* loaded = nullptr;
    if (b < 0 || b >= tiles.size() || openImage(tiles[b].path, &loaded) != 0)
        return false;
    ImagePtr colour(loaded);
    if (breakFlag)
        return true;
    NvImage* madeGrey = nullptr;
    makeGrey(colour.get(), &madeGrey);
    ImagePtr greyB(madeGrey);
    colour.reset();
    if (!greyB)
        return true;
    auto gate = [&](const LinkData& bLink) { return bLink.score < FREE_SCORE || bLink.neighbour == a; };
    if ((directions & B_ABOVE) && gate(tiles[b].bottom))
        checkTopBottom(greyA, a, greyB.get(), b);
    if ((directions & B_BELOW) && gate(tiles[b].top))
        checkBottomTop(greyA, a, greyB.get(), b);
    if ((directions & B_LEFT) && gate(tiles[b].right))
        checkLeftRight(greyA, a, greyB.get(), b);
    if ((directions & B_RIGHT) && gate(tiles[b].left))
        checkRightLeft(greyA, a, greyB.get(), b);
    return true;
}

void TzMosaicMaker::checkTopBottom(NvImage* greyA, int a, NvImage* greyB, int b)
{
    const float o = overlap, t = tolerance, s = stripFraction, q = searchFraction;
    const float w = float(greyA->width), h = float(greyA->height), wb = float(greyB->width), hb = float(greyB->height);
    const float x = (1.0f - s) / 2.0f * w, y = t * h;
    checkDirection(greyA, a, greyB, b, SIDE_TOP, QRectF(QPointF(x, y), QPointF((1.0f + s) / 2.0f * w, (t + o) * h)),
                   QRectF(0.0, (1.0f - q) * hb, wb, q * hb));
}

void TzMosaicMaker::checkBottomTop(NvImage* greyA, int a, NvImage* greyB, int b)
{
    const float o = overlap, t = tolerance, s = stripFraction, q = searchFraction;
    const float w = float(greyA->width), h = float(greyA->height), wb = float(greyB->width), hb = float(greyB->height);
    const float x = (1.0f - s) / 2.0f * w, y = (1.0f - o - t) * h;
    checkDirection(greyA, a, greyB, b, SIDE_BOTTOM,
                   QRectF(QPointF(x, y), QPointF((1.0f + s) / 2.0f * w, (1.0f - t) * h)), QRectF(0.0, 0.0, wb, q * hb));
}

void TzMosaicMaker::checkLeftRight(NvImage* greyA, int a, NvImage* greyB, int b)
{
    const float o = overlap, t = tolerance, s = stripFraction, q = searchFraction;
    const float w = float(greyA->width), h = float(greyA->height), wb = float(greyB->width), hb = float(greyB->height);
    const float x = t * w, y = (1.0f - s) / 2.0f * h;
    checkDirection(greyA, a, greyB, b, SIDE_LEFT, QRectF(QPointF(x, y), QPointF((t + o) * w, (1.0f + s) / 2.0f * h)),
                   QRectF((1.0f - q) * wb, 0.0, q * wb, hb));
}

void TzMosaicMaker::checkRightLeft(NvImage* greyA, int a, NvImage* greyB, int b)
{
    const float o = overlap, t = tolerance, s = stripFraction, q = searchFraction;
    const float w = float(greyA->width), h = float(greyA->height), wb = float(greyB->width), hb = float(greyB->height);
    const float x = (1.0f - o - t) * w, y = (1.0f - s) / 2.0f * h;
    checkDirection(greyA, a, greyB, b, SIDE_RIGHT,
                   QRectF(QPointF(x, y), QPointF((1.0f - t) * w, (1.0f + s) / 2.0f * h)), QRectF(0.0, 0.0, q * wb, hb));
}

void TzMosaicMaker::checkDirection(NvImage* greyA, int a, NvImage* greyB, int b, Side side, const QRectF& strip,
                                   const QRectF& region)
{
    const QRect stripRect = pixelRect(strip, greyA->width, greyA->height);
    const QRect regionRect = pixelRect(region, greyB->width, greyB->height);
    greyA->setQRoi(stripRect);
    greyB->setQRoi(regionRect);
    QPoint point;
    float score = 0.0f;
    const bool found = !stripRect.isEmpty() && !regionRect.isEmpty() && checkArea(greyA, a, greyB, b, point, score);
    greyA->setQRoi(QRect(0, 0, greyA->width, greyA->height));
    greyB->setQRoi(QRect(0, 0, greyB->width, greyB->height));
    if (!found)
        return;
    // The point in pixels of b: the searched region of a top or left neighbour starts inside it.
    if (side == SIDE_TOP)
        point.setY(int(float(point.y()) + float(region.y())));
    else if (side == SIDE_LEFT)
        point.setX(int(float(point.x()) + float(region.x())));

    LinkData& aLink = link(tiles[a], side);
    if (aLink.score >= FREE_SCORE || !(score > minScore || preordered))
        return;
    if (aLink.neighbour >= 0 && aLink.neighbour != b)
        link(tiles[aLink.neighbour], opposite(side)) = LinkData();
    aLink.neighbour = b;
    aLink.point = point;
    aLink.strip = QRect(pixels(float(strip.x())), pixels(float(strip.y())), stripRect.width(), stripRect.height());
    aLink.score = score;
    LinkData& bLink = link(tiles[b], opposite(side));
    bLink.neighbour = a;
    bLink.point = point;
    bLink.strip = QRect();
    bLink.score = score;
}

bool TzMosaicMaker::checkArea(NvImage* greyA, int, NvImage* greyB, int, QPoint& point, float& score)
{
    const QString location = QStringLiteral("checkArea()");
    NvPixelCore* core = NvPixelCore::getInstance();
    ImagePtr strip(new NvImage(greyA->roi.width, greyA->roi.height, 1, nullptr));
    if (!strip->data || core->copy(greyA, strip.get()) != NvPixelCore::ERR_OK) {
        reportError(location, QStringLiteral("NvPixelCore::copy() failed"));
        return false;
    }
    // A uniform strip correlates equally everywhere and would link at the region's corner.
    cv::Scalar mean, deviation;
    cv::meanStdDev(strip->cvMat(), mean, deviation);
    if (deviation[0] == 0.0)
        return false;
    if (searchStrip(greyB, strip.get(), point, score) != NvPixelCore::ERR_OK) {
        reportError(location, QStringLiteral("NvPixelCore::findPattern() failed"));
        return false;
    }
    return true;
}

int TzMosaicMaker::searchStrip(NvImage* greyB, NvImage* strip, QPoint& point, float& score)
{
    NvPixelCore* core = NvPixelCore::getInstance();
    if (qint64(strip->width) * strip->height <= COARSE_STRIP_PIXELS || strip->width < COARSE_SMALLEST_SIDE ||
        strip->height < COARSE_SMALLEST_SIDE)
        return core->findPattern(greyB, strip, NvPixelCore::MATCH_CORR_NORM_LEVEL, point, score);

    const QRect region(greyB->roi.x, greyB->roi.y, greyB->roi.width, greyB->roi.height);
    const double reduction = 1.0 / COARSE_FACTOR;
    cv::Mat reducedStrip, reducedRegion;
    try {
        cv::resize(strip->cvMat(), reducedStrip, cv::Size(), reduction, reduction, cv::INTER_AREA);
        cv::resize(greyB->cvMat()(cv::Rect(region.x(), region.y(), region.width(), region.height())), reducedRegion,
                   cv::Size(), reduction, reduction, cv::INTER_AREA);
    } catch (const cv::Exception&) {
        return NvPixelCore::ERR_CV;
    }
    NvImage coarseStrip(reducedStrip.cols, reducedStrip.rows, 1, nullptr);
    NvImage coarseRegion(reducedRegion.cols, reducedRegion.rows, 1, nullptr);
    if (!coarseStrip.data || !coarseRegion.data)
        return NvPixelCore::ERR_NULL_IMAGE;
    reducedStrip.copyTo(coarseStrip.cvMat());
    reducedRegion.copyTo(coarseRegion.cvMat());
    QPoint coarse;
    float coarseScore = 0.0f;
    const int found = core->findPattern(&coarseRegion, &coarseStrip, NvPixelCore::MATCH_CORR_NORM_LEVEL, coarse,
                                        coarseScore);
    if (found != NvPixelCore::ERR_OK)
        return found;

    // The full-size search in a window around the coarse answer, which is off by less than a
    // reduced pixel.
    const int margin = COARSE_FACTOR + 1;
    const QRect window = QRect(region.x() + coarse.x() * COARSE_FACTOR - margin,
                               region.y() + coarse.y() * COARSE_FACTOR - margin, strip->width + 2 * margin,
                               strip->height + 2 * margin) &
                         region;
    greyB->setQRoi(window);
    const int refined = core->findPattern(greyB, strip, NvPixelCore::MATCH_CORR_NORM_LEVEL, point, score);
    greyB->setQRoi(region);
    point += window.topLeft() - region.topLeft();
    return refined;
}

TzMosaicMaker::LinkData& TzMosaicMaker::link(TileData& tile, Side side)
{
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
    positioned[start] = true;
    int tile = start;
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
    qint64 width = 0, height = 0;
    for (TileData& tile : tiles) {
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
    if (!canvas) {
        reportError(QStringLiteral("mergeImages()"), QStringLiteral("Incorrect filnal resolution"));
        return false;
    }
    postFrame(nullptr, qint64(gridColumns) * gridRows, KIND_INSERTION);
    insertedTiles = 0;
    insertParts(startTile, canvas.get());
    if (breakFlag)
        return true;
    ImagePtr small(new NvImage(FRAME_SIZE.width(), FRAME_SIZE.height(), 3, nullptr));
    if (!small->data ||
        NvPixelCore::getInstance()->resize(canvas.get(), small.get(), NvPixelCore::SCALE_STRETCH) != NvPixelCore::ERR_OK)
        small.reset();
    NvImage* frame = small ? new NvImage(*small) : nullptr;
    {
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
    inserted.assign(tiles.size(), false);
    for (int row = tile; row != -1 && !breakFlag; row = tiles[row].bottom.neighbour) {
        if (inserted[row])
            break;
        insertNextRight(row, canvas);
    }
}

void TzMosaicMaker::insertNextRight(int tile, NvImage* canvas)
{
    const QString location = QStringLiteral("insertNextRight()");
    for (int next = tile; next != -1; next = tiles[next].right.neighbour) {
        if (!enterTile(inserted, next, location))
            return;
        NvImage* loaded = nullptr;
        const bool opened = openImage(tiles[next].path, &loaded) == 0;
        ImagePtr colour(loaded);
        if (breakFlag)
            return;
        if (opened) {
            const QPoint at = tiles[next].position;
            if (NvPixelCore::getInstance()->copyTo(colour.get(), canvas, at.x(), at.y()) != NvPixelCore::ERR_OK)
                reportError(location, QStringLiteral("Ipp::ippiCopy_8u_C3R failed"));
        }
        colour.reset();
        const ImagePtr frame(fittedFrame(canvas));
        postProgress(frame.get(), ++insertedTiles);
    }
}
