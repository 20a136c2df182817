/*
 * Builds a structuring element as a one-channel image and hands the same one out for as long as
 * requests match the stored fields. getState compares and calls createState on a mismatch; the
 * object keeps ownership, so a rebuild ends the life of pointers returned before.
 */
#include "MorphologyAdvState.h"

#include <limits>
#include <opencv2/imgproc.hpp>

#include "NvImage.h"

MorphologyAdvState::MorphologyAdvState() : channels(1), disc(false), kernel(nullptr), roiSize(0, 0), kernelSize(0, 0) {}

MorphologyAdvState::~MorphologyAdvState()
{
    delete kernel;
}

bool MorphologyAdvState::createState(NvImage* image, int r, bool disc)
{
    if (!image)
        return false;
    roiSize = QSize(image->roi.width, image->roi.height);
    delete kernel;
    kernel = nullptr;
    // The bound on r keeps 2 * r + 1 within int; radius 2 gives side 5.
    if (r < 0 || r > (std::numeric_limits<int>::max() - 1) / 2 ||
        (image->channels != 1 && image->channels != 3 && image->channels != 4))
        return false;
    const int side = 2 * r + 1;
    kernelSize = QSize(side, side);
    this->disc = disc;
    channels = image->channels;
    kernel = new NvImage(side, side, 1, nullptr);
    if (!kernel->data) {
        delete kernel;
        kernel = nullptr;
        return false;
    }
    // A header over the kernel's own pixels, so the drawing below fills the kernel directly.
    cv::Mat mask = kernel->cvMat();
    if (disc) {
        mask.setTo(0);
        cv::circle(mask, cv::Point(r, r), r, cv::Scalar(1), cv::FILLED, cv::LINE_8, 0);
    } else {
        mask.setTo(1);
    }
    return true;
}

NvImage* MorphologyAdvState::getState(NvImage* image, int r, bool disc)
{
    if (!image)
        return nullptr;
    if (!kernel || image->roi.width != roiSize.width() || image->roi.height != roiSize.height() ||
        2 * r + 1 != kernelSize.width() || disc != this->disc || image->channels != channels)
        createState(image, r, disc);
    return kernel;
}
