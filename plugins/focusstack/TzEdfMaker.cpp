/*
 * Merges a series of photos with different focus into one image that favours, at each place, the
 * frame with the most local contrast. For an opened file, runJob first measures the shift against
 * the previous frame and appends it to chain; updateEdf then samples the frame at the summed
 * shifts, compares its contrast with focusMap and blends the winning pixels into result. The shift
 * has to be found first, because updateEdf replaces previousImage. Callers share result with the
 * job under resultMutex, and breakFlag ends a job between steps.
 */
#include "TzEdfMaker.h"

#include <QMutexLocker>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>

#include "EdfRoutines.h"
#include "NvAppError.h"
#include "NvImage.h"
#include "NvKernelEvents.h"
#include "NvPhotoEditor.h"
#include "NvPixelCore.h"

namespace {

const double CENTRE_FACTOR = 0.5;
const double IDENTITY_TOLERANCE = 1e-6;
const float SMALLEST_CANDIDATE = 0.99f;
const float LARGEST_CANDIDATE = 1.01f;
// Templates wider than this are searched coarse to fine: the candidate search at full size would
// correlate millions of positions per candidate.
const int COARSE_TEMPLATE_LIMIT = 400;
// Width of the reduced images of the coarse search, at most.
const int COARSE_WIDTH = 640;
// Side of the full-size part of the template that places the coarse answer exactly.
const int FINE_PATCH = 256;

typedef std::unique_ptr<NvImage> ImagePtr;

bool hasPixels(const NvImage* image)
{
    return image && image->data && image->width > 0 && image->height > 0;
}

// The constructor gets no pixel data, so the buffer is filled explicitly. Returns null when the
// image has no buffer.
ImagePtr blackImage(int width, int height, int channels)
{
    ImagePtr image(new NvImage(width, height, channels, nullptr));
    if (!image->data)
        return nullptr;
    image->cvMat().setTo(cv::Scalar::all(0));
    return image;
}

} // namespace

TzEdfMaker::TzEdfMaker(QObject* receiver, QMutex* loadMutex) : TzSeriesWorker(receiver, loadMutex) {}

TzEdfMaker::~TzEdfMaker()
{
    // The job works on the buffers and on result, so it has to be stopped before they are deleted;
    // result is deleted here without its lock.
    stopMaker();
    freeWorkBuffers();
    delete result;
}

void TzEdfMaker::putFilesForEdf(const QStringList& files, const QSize& size, int window, int smoothness)
{
    // Locks are taken in the order jobMutex, then resultMutex, as in clear(); reversing it in one
    // of the two could deadlock. The old result goes at once, so getEdfImage() returns null until
    // the new job has stacked its first frame. jobStored() comes last, when all the job's fields
    // are set.
    std::lock_guard<std::mutex> jobLock(jobMutex);
    this->window = window;
    this->smoothness = smoothness;
    {
        QMutexLocker resultLock(&resultMutex);
        delete result;
        result = nullptr;
    }
    requestedSize = size;
    this->files = files;
    jobStored();
}

// The caller owns the returned image. Null means that there is no result yet or that it was
// cleared.
NvImage* TzEdfMaker::getEdfImage()
{
    QMutexLocker locker(&resultMutex);
    if (!hasPixels(result))
        return nullptr;
    return new NvImage(*result);
}

void TzEdfMaker::clear()
{
    // Also a job that is about to start ends at its first check.
    breakFlag = true;
    std::lock_guard<std::mutex> jobLock(jobMutex);
    dropPendingJob();
    freeWorkBuffers();
    chain.clear();
    QMutexLocker resultLock(&resultMutex);
    delete result;
    result = nullptr;
}

// Pointers are reset after deletion, so repeated calls do no harm, and edf() recognises missing
// buffers by the null. previousImage goes too, so a frame still needed for the shift search must
// have been used before this call.
void TzEdfMaker::freeWorkBuffers()
{
    delete luvImage;
    luvImage = nullptr;
    delete maskImage;
    maskImage = nullptr;
    delete validImage;
    validImage = nullptr;
    delete restoredImage;
    restoredImage = nullptr;
    delete overlayImage;
    overlayImage = nullptr;
    delete previousImage;
    previousImage = nullptr;
    focusMap.clear();
    focusMap.shrink_to_fit();
}

void TzEdfMaker::reportError(const QString& location, const QString& message)
{
    NvAppError(NvAppError::CAT_ERROR, 0, 0, nullptr, location, QStringLiteral("TzEdfMaker"), message);
}

void TzEdfMaker::postFrame(NvImage* image, qint64 index, int kind)
{
    postEventFromThread(receiver, new FrameTransferEvent(new FrameData(image, index, kind)));
}

void TzEdfMaker::runJob()
{
    // A requested size of 0 x 0 means full size: the receiver then gets a notice without an image
    // per stacked frame, while a preview job sends it a copy of the result so far.
    const bool preview = requestedSize.width() != 0 && requestedSize.height() != 0;
    jobSize = QSize();
    bool first = true;
    for (int index = 0; index < files.size(); ++index) {
        NvImage* image = nullptr;
        const int opened = openImage(files.at(index), &image, requestedSize);
        if (opened == OPEN_WRONG_SIZE)
            postFrame(nullptr, index, KIND_WRONG_SIZE);
        // A file that cannot be opened or has the wrong size is skipped and the series goes on,
        // unless a break was requested meanwhile.
        if (opened != OPEN_OK) {
            if (breakFlag)
                break;
            continue;
        }
        const bool last = index == files.size() - 1;
        // updateEdf() takes ownership of the image, also when it fails, so image must not be used
        // after this line.
        const bool stacked = imageRestoration(image, first, last) && updateEdf(image, first, last);
        // Cleared only once an image was opened: if file 0 is skipped, file 1 still counts as
        // first and sets up the buffers, the result and the coordinate system.
        first = false;
        if (!stacked) {
            breakFlag = true;
        } else if (preview) {
            NvImage* copy = getEdfImage();
            if (copy)
                postFrame(copy, index, KIND_PREVIEW);
        } else {
            postFrame(nullptr, index, KIND_FULL_SIZE);
        }
        if (breakFlag)
            break;
    }
    // A job that breaks off, or whose last file was skipped, still holds the previous frame here.
    delete previousImage;
    previousImage = nullptr;
}

int TzEdfMaker::openImage(const QString& path, NvImage** image, const QSize& size)
{
    *image = nullptr;
    // Held to the end of the function, so decoding and fitting both run under the load lock.
    QMutexLocker locker(loadMutex);
    NvAppError error;
    ImagePtr decoded(NvPhotoEditor::loadPhoto(path, error));
    if (!hasPixels(decoded.get()))
        return OPEN_FAILED;
    QSize target = size;
    // In a full-size job the first decoded photo fixes the size for the rest: after one of 4000 x
    // 3000, another of 4000 x 2999 is refused as wrong size. The target then equals the decoded
    // size, so only jobs with a requested size reach the fitting below.
    if (size.width() == 0 && size.height() == 0) {
        const QSize decodedSize(decoded->width, decoded->height);
        if (!jobSize.isValid())
            jobSize = decodedSize;
        else if (decodedSize != jobSize)
            return OPEN_WRONG_SIZE;
        target = jobSize;
    }
    if (decoded->width == target.width() && decoded->height == target.height()) {
        *image = decoded.release();
        return OPEN_OK;
    }
    // SCALE_FIT may leave part of the target uncovered; starting from black gives such pixels a
    // defined value.
    ImagePtr fitted = blackImage(target.width(), target.height(), decoded->channels);
    if (!fitted ||
        NvPixelCore::getInstance()->resize(decoded.get(), fitted.get(), NvPixelCore::SCALE_FIT) != NvPixelCore::ERR_OK)
        return OPEN_FAILED;
    *image = fitted.release();
    return OPEN_OK;
}

bool TzEdfMaker::imageRestoration(NvImage* image, bool first, bool last)
{
    if (!image) {
        reportError(QStringLiteral("imageRestoration()"), QStringLiteral("Bad arguments"));
        return false;
    }
    // With an empty chain the first frame gets no shift, so the result lies in its coordinates.
    // Each later frame adds one step relative to the frame stacked before it.
    if (first) {
        chain.clear();
        delete previousImage;
        previousImage = nullptr;
    }
    if (previousImage)
        findTransform(previousImage, image);
    return true;
}

void TzEdfMaker::findTransform(NvImage* previous, NvImage* current)
{
    // Every failure still records a step, so that later images keep their place in the chain.
    RestorationInfo step{0.0, 0.0, 1.0};
    // Rounded down to a multiple of 4, so that the quarter and half sizes used by the search are
    // whole: a width of 1023 becomes 1020, with a template of 510 starting at 255.
    const int w4 = previous->width / 4 * 4, h4 = previous->height / 4 * 4;
    if (w4 < 4 || h4 < 4 || current->width < w4 || current->height < h4) {
        chain.append(step);
        return;
    }
    NvImage previousGrey(w4, h4, 1, nullptr), currentGrey(w4, h4, 1, nullptr);
    if (!previousGrey.data || !currentGrey.data) {
        chain.append(step);
        return;
    }
    const cv::Rect area(0, 0, w4, h4);
    cv::Mat previousOut = previousGrey.cvMat(), currentOut = currentGrey.cvMat();
    if (!EdfRoutines::rgbToGray(previous->cvMat()(area), previousOut) ||
        !EdfRoutines::rgbToGray(current->cvMat()(area), currentOut)) {
        reportError(QStringLiteral("findTransform()"), QStringLiteral("Ipp::RGBToGray failed"));
        chain.append(step);
        return;
    }
    // Decided by template width: frames more than 800 pixels wide go through the reduced search
    // first.
    const SearchResult found = w4 / 2 > COARSE_TEMPLATE_LIMIT ? searchCoarseToFine(&previousGrey, &currentGrey, step)
                                                              : searchCandidates(&previousGrey, &currentGrey, step);
    // A break records no step; updateEdf() checks the same flag before it stacks anything.
    if (found == SEARCH_BROKEN)
        return;
    chain.append(found == SEARCH_FOUND ? step : RestorationInfo{0.0, 0.0, 1.0});
}

TzEdfMaker::SearchResult TzEdfMaker::searchCandidates(NvImage* previous, NvImage* current, RestorationInfo& step)
{
    NvPixelCore* core = NvPixelCore::getInstance();
    const int w4 = previous->width, h4 = previous->height;
    const int half = w4 / 2, halfHeight = h4 / 2;
    NvImage templ(half, halfHeight, 1, nullptr);
    // The template is the middle half of the previous frame. The quarter left on each side is the
    // room for shifts: with w4 = 640 it starts at 160, so a match at 165 in the current frame
    // gives dx = 5.
    previous->setInnerRoi(unsigned(w4 / 4), unsigned(h4 / 4), unsigned(half), unsigned(halfHeight));
    const int copied = templ.data ? core->copy(previous, &templ) : NvPixelCore::ERR_NULL_IMAGE;
    // The full region is set again before the copy is checked, so the image is whole for later
    // readers on the failure path too.
    previous->setInnerRoi(0, 0, unsigned(w4), unsigned(h4));
    if (copied != NvPixelCore::ERR_OK)
        return SEARCH_FAILED;
    // A flat template matches everywhere alike; its scores are rounding noise.
    cv::Scalar mean, deviation;
    cv::meanStdDev(templ.cvMat()(cv::Rect(0, 0, half, halfHeight)), mean, deviation);
    if (deviation[0] == 0.0)
        return SEARCH_FAILED;

    float bestScore = 0.0f;
    bool found = false;
    // The template is stretched to each candidate width and searched for in the whole current
    // frame, which makes this loop the costly part; hence the break check on each round.
    for (const int candidateWidth : candidateWidths(half)) {
        if (breakFlag)
            return SEARCH_BROKEN;
        const float g = float(candidateWidth) / float(half);
        const int width = int(g * float(half)), height = int(float(halfHeight) * g);
        NvImage candidate(width, height, 1, nullptr);
        if (!candidate.data || core->resize(&templ, &candidate, NvPixelCore::SCALE_STRETCH) != NvPixelCore::ERR_OK) {
            reportError(QStringLiteral("findTransform()"), QStringLiteral("NvPixelCore::resize() failed"));
            return SEARCH_FAILED;
        }
        QPoint position;
        float score = 0.0f;
        if (core->findPattern(current, &candidate, NvPixelCore::MATCH_CORR_NORM_LEVEL, position, score) !=
            NvPixelCore::ERR_OK) {
            reportError(QStringLiteral("findTransform()"), QStringLiteral("NvPixelCore::findPattern() failed"));
            return SEARCH_FAILED;
        }
        // Starting from 0, a candidate needs a positive score to count at all, and on a tie the
        // earlier, narrower one stays.
        if (score > bestScore) {
            bestScore = score;
            step = RestorationInfo{double(position.x() - w4 / 4), double(position.y() - h4 / 4), 1.0};
            found = true;
        }
    }
    return found ? SEARCH_FOUND : SEARCH_FAILED;
}

TzEdfMaker::SearchResult TzEdfMaker::searchCoarseToFine(NvImage* previous, NvImage* current, RestorationInfo& step)
{
    const int w4 = previous->width, h4 = previous->height;
    // Rounds up so that the reduced width stays within COARSE_WIDTH. For 4000 x 3000 the factor is
    // 7, and the reduced size is 568 x 428 after rounding down to multiples of 4.
    const int factor = (w4 + COARSE_WIDTH - 1) / COARSE_WIDTH;
    const int coarseWidth = w4 / factor / 4 * 4, coarseHeight = h4 / factor / 4 * 4;
    NvImage coarsePrevious(coarseWidth, coarseHeight, 1, nullptr), coarseCurrent(coarseWidth, coarseHeight, 1, nullptr);
    if (!coarsePrevious.data || !coarseCurrent.data)
        return SEARCH_FAILED;
    try {
        // Only the area that is an exact multiple of the factor is reduced, 3976 x 2996 in that
        // example, so each coarse pixel averages a whole 7 x 7 block and coarse shifts convert by
        // plain multiplication.
        const cv::Rect covered(0, 0, coarseWidth * factor, coarseHeight * factor);
        cv::Mat previousOut = coarsePrevious.cvMat(), currentOut = coarseCurrent.cvMat();
        cv::resize(previous->cvMat()(covered), previousOut, previousOut.size(), 0, 0, cv::INTER_AREA);
        cv::resize(current->cvMat()(covered), currentOut, currentOut.size(), 0, 0, cv::INTER_AREA);
    } catch (const cv::Exception&) {
        reportError(QStringLiteral("findTransform()"), QStringLiteral("NvPixelCore::resize() failed"));
        return SEARCH_FAILED;
    }
    RestorationInfo coarse{0.0, 0.0, 1.0};
    const SearchResult found = searchCandidates(&coarsePrevious, &coarseCurrent, coarse);
    if (found != SEARCH_FOUND)
        return found;

    // The coarse answer in full-size pixels is exact to a few pixels: a full-size patch from the
    // template's middle, searched in that neighbourhood, places it exactly.
    NvPixelCore* core = NvPixelCore::getInstance();
    const int patchWidth = std::min(FINE_PATCH, w4 / 2), patchHeight = std::min(FINE_PATCH, h4 / 2);
    const int patchX = w4 / 2 - patchWidth / 2, patchY = h4 / 2 - patchHeight / 2;
    NvImage patch(patchWidth, patchHeight, 1, nullptr);
    previous->setInnerRoi(unsigned(patchX), unsigned(patchY), unsigned(patchWidth), unsigned(patchHeight));
    const int copied = patch.data ? core->copy(previous, &patch) : NvPixelCore::ERR_NULL_IMAGE;
    previous->setInnerRoi(0, 0, unsigned(w4), unsigned(h4));
    if (copied != NvPixelCore::ERR_OK)
        return SEARCH_FAILED;
    // Two coarse pixels of slack on each side. With factor 7 the radius is 14, so a patch of 256
    // is searched in an area of 284.
    const int radius = 2 * factor;
    const QRect near(patchX + int(coarse.dx) * factor - radius, patchY + int(coarse.dy) * factor - radius,
                     patchWidth + 2 * radius, patchHeight + 2 * radius);
    const QRect area = near.intersected(QRect(0, 0, current->width, current->height));
    // Near the frame's edge the area may be clipped below the patch size, where no match is
    // possible. The failure makes findTransform() record a zero shift.
    if (area.width() < patchWidth || area.height() < patchHeight)
        return SEARCH_FAILED;
    current->setInnerRoi(unsigned(area.x()), unsigned(area.y()), unsigned(area.width()), unsigned(area.height()));
    QPoint position;
    float score = 0.0f;
    const int searched = core->findPattern(current, &patch, NvPixelCore::MATCH_CORR_NORM_LEVEL, position, score);
    current->setInnerRoi(0, 0, unsigned(current->width), unsigned(current->height));
    if (searched != NvPixelCore::ERR_OK) {
        reportError(QStringLiteral("findTransform()"), QStringLiteral("NvPixelCore::findPattern() failed"));
        return SEARCH_FAILED;
    }
    if (!(score > 0.0f))
        return SEARCH_FAILED;
    // The match position counts from the corner of the search area, so that corner is added back.
    // With patchX = 1872 and a coarse dx of 3, the area starts at 1872 + 21 - 14 = 1879; a match
    // at 12 gives dx = 1879 + 12 - 1872 = 19.
    step = RestorationInfo{double(area.x() + position.x() - patchX), double(area.y() + position.y() - patchY), 1.0};
    return SEARCH_FOUND;
}

QVector<int> TzEdfMaker::candidateWidths(int templateWidth)
{
    // Both bounds are truncated and both are included: a template width of 320 gives 316 to 323,
    // eight candidates.
    const int smallest = int(float(templateWidth) * SMALLEST_CANDIDATE);
    const int count = int(float(templateWidth) * LARGEST_CANDIDATE) - smallest;
    QVector<int> widths;
    for (int i = 0; i <= count; ++i)
        widths.append(smallest + i);
    return widths;
}

// Maps a point of the first frame to its place in the newest one by walking the chain. With scales
// of 1.0 the shifts simply add up: steps (5, -2) and (3, 1) move (x, y) to (x + 8, y - 1). An
// empty chain returns the point unchanged with scale 1.
void TzEdfMaker::findTransformCoeff(double x, double y, double& scale, double& x0, double& y0) const
{
    const int n = chain.size();
    scale = 1.0;
    x0 = x;
    y0 = y;
    for (int k = 0; k < n; ++k) {
        const RestorationInfo& step = chain.at(k);
        const double later = std::pow(step.scale, double(n - 1 - k));
        scale *= step.scale;
        x0 += step.dx * later;
        y0 += step.dy * later;
    }
}

bool TzEdfMaker::updateEdf(NvImage* image, bool first, bool last)
{
    // Takes ownership at once, so every early return frees the image; only a successful, non-last
    // frame is released into previousImage.
    ImagePtr owned(image);
    if (!image) {
        reportError(QStringLiteral("updateEdf()"), QStringLiteral("Bad arguments"));
        return false;
    }
    // The buffers take the size of the first frame, and edf() refuses later frames of another
    // size. The result starts as the first frame, onto which later ones are blended.
    if (first) {
        freeWorkBuffers();
        luvImage = new NvImage(*image);
        maskImage = new NvImage(image->width, image->height, 1, nullptr);
        validImage = new NvImage(image->width, image->height, 1, nullptr);
        restoredImage = new NvImage(image->width, image->height, 3, nullptr);
        overlayImage = new NvImage(image->width, image->height, 4, nullptr);
        focusMap.assign(size_t(image->width) * size_t(image->height), 0);
        QMutexLocker locker(&resultMutex);
        delete result;
        result = new NvImage(*image);
    }
    // The flag is checked again after the long edf() step, so a job cancelled meanwhile reports no
    // frame.
    if (breakFlag || !edf(image, first) || breakFlag)
        return false;
    delete previousImage;
    previousImage = nullptr;
    if (last)
        freeWorkBuffers();
    else
        previousImage = owned.release();
    return true;
}

bool TzEdfMaker::edf(NvImage* image, bool first)
{
    NvPixelCore* core = NvPixelCore::getInstance();
    const int width = image->width, height = image->height, n = window;
    for (NvImage* buffer : {luvImage, maskImage, validImage, restoredImage, overlayImage}) {
        if (!hasPixels(buffer) || buffer->width != width || buffer->height != height)
            return false;
    }
    if (focusMap.size() != size_t(width) * size_t(height))
        return false;

    const double cx = CENTRE_FACTOR * width, cy = CENTRE_FACTOR * height;
    double scale = 1.0, x0 = cx, y0 = cy;
    findTransformCoeff(cx, cy, scale, x0, y0);
    // The frame's centre is mapped through the chain; if it stays within the tolerance, contrast
    // is read at the pixel's own position.
    const bool shift = !(std::fabs(scale - 1.0) < IDENTITY_TOLERANCE && std::fabs(cx - x0) < IDENTITY_TOLERANCE &&
                         std::fabs(cy - y0) < IDENTITY_TOLERANCE);

    if (core->RGBtoLUV(image, luvImage) != NvPixelCore::ERR_OK)
        return false;
    cv::Mat deviation;
    if (!EdfRoutines::windowDeviation(luvImage->cvMat(), n, deviation))
        return false;

    std::vector<int> sourceColumns(static_cast<size_t>(width));
    // Sample columns depend only on j, so they are computed once for all rows. With scale 1 and a
    // summed dx of 8, column 10 reads from column 18.
    for (int j = 0; j < width; ++j)
        sourceColumns[size_t(j)] = int(j * scale + x0 - cx * scale);

    // Per pixel: where the aligned image is sampled, whether its window is measured, and whether
    // it beats the focus map. OpenCV has no single call for this decision.
    const cv::Mat source = image->cvMat();
    cv::Mat mask = maskImage->cvMat(), validMat = validImage->cvMat(), restoredMat = restoredImage->cvMat();
    unsigned char* focus = focusMap.data();
    // Each row writes only its own part of the mask, validity, restored and focus buffers, so the
    // stripes need no lock. Pixels are addressed as three bytes each.
    cv::parallel_for_(cv::Range(0, height), [&](const cv::Range& rows) {
        for (int i = rows.start; i < rows.end; ++i) {
            const int ys = int(i * scale + y0 - cy * scale);
            const bool rowInside = ys >= 0 && ys < height;
            const unsigned char* own = source.ptr<unsigned char>(i);
            const unsigned char* shifted = rowInside ? source.ptr<unsigned char>(ys) : nullptr;
            const unsigned char* contrast = (shift ? ys : i) >= 0 && (shift ? ys : i) < height - n
                                                ? deviation.ptr<unsigned char>(shift ? ys : i)
                                                : nullptr;
            unsigned char* maskRow = mask.ptr<unsigned char>(i);
            unsigned char* validRow = validMat.ptr<unsigned char>(i);
            unsigned char* out = restoredMat.ptr<unsigned char>(i);
            unsigned char* focusRow = focus + size_t(i) * size_t(width);
            for (int j = 0; j < width; ++j) {
                const int xs = sourceColumns[size_t(j)];
                const int x = shift ? xs : j;
                unsigned char* pixel = out + 3 * j;
                if (contrast && x >= 0 && x < width - n) {
                    const unsigned char* from = rowInside && xs >= 0 && xs < width ? shifted + 3 * xs : own + 3 * j;
                    // Copied even when the pixel loses the comparison below: blurring the mask can
                    // give it some weight later, and it then needs real colour.
                    pixel[0] = from[0];
                    pixel[1] = from[1];
                    pixel[2] = from[2];
                    validRow[j] = 255;
                    const unsigned char d = contrast[x];
                    // The comparison is strict, so equal contrast keeps the earlier frame. The
                    // first frame fills the map unconditionally, even with a contrast of 0.
                    if (d > focusRow[j] || first) {
                        focusRow[j] = d;
                        maskRow[j] = 255;
                    } else {
                        maskRow[j] = 0;
                    }
                } else if (first) {
                    // Where the first frame has no measured window, its own pixel is used and the
                    // focus map stays 0, so a later frame with any contrast there can still win.
                    pixel[0] = own[3 * j];
                    pixel[1] = own[3 * j + 1];
                    pixel[2] = own[3 * j + 2];
                    maskRow[j] = 255;
                    validRow[j] = 255;
                } else {
                    // A later frame without a measurement here gets no weight, and the result
                    // keeps what it has.
                    pixel[0] = pixel[1] = pixel[2] = 0;
                    maskRow[j] = 0;
                    validRow[j] = 0;
                }
            }
        }
    });

    // Softens the seams between frames: with a box of 3, a pixel just outside a straight winning
    // edge gets 85 of 255, a third of the new frame.
    if (smoothness > 0 && core->blur(maskImage, unsigned(smoothness), nullptr) != NvPixelCore::ERR_OK)
        return false;
    cv::Mat blurredMask = maskImage->cvMat();
    // Has to follow the blur, which spreads weight into pixels without valid content. These are
    // black in the restored image and would darken the result; the validity mask of 0 or 255
    // clears their weight and leaves the others as they are.
    if (!EdfRoutines::andInPlace(blurredMask, validImage->cvMat()))
        return false;
    cv::Mat overlay = overlayImage->cvMat();
    // The blurred mask becomes the overlay's alpha, so it decides how much of the new frame each
    // result pixel takes.
    if (!EdfRoutines::copyThreeToFour(restoredImage->cvMat(), overlay) ||
        core->copyChannel(maskImage, 0, overlayImage, 3) != NvPixelCore::ERR_OK)
        return false;
    // Locked only for the blend, so readers wait briefly and never see a half-blended frame. If
    // the result was deleted in the meantime, the check fails and the job ends.
    QMutexLocker locker(&resultMutex);
    return hasPixels(result) &&
           core->alphaCombine(result, overlayImage, NvPixelCore::ALPHA_OVER, nullptr) == NvPixelCore::ERR_OK;
}
