/*
 * Runs a frame through a cached deconvolution and writes the result back into the same image.
 * filterImage checks the parameters and picks the plane to work on, the grey frame itself or a
 * luma copy. deconvolve then brings the state and buffers up to date, converts to float, applies
 * the chosen method and stores the result, all under the mutex that its caller holds.
 */
#include "TzImageFilterDegauss.h"

#include <new>

#include "NvPixelCore.h"

namespace {
// The row length in floats of NvImage's float copies: rows padded to 32 bytes.
int paddedRowFloats(int width)
{
    // Rounds the row's bytes up to a multiple of 32: a width of 5 is 20 bytes, padded to 32,
    // giving 8 floats; a width of 9 is 36 bytes, padded to 64, giving 16.
    return (width * int(sizeof(float)) + 31) / 32 * 32 / int(sizeof(float));
}
} // namespace

TzImageFilterDegauss::TzImageFilterDegauss(int index)
    : TzImageFilterBase(index), cachedAmount(1.0f), cachedMethod(1), bufferWidth(0), bufferHeight(0)
{
}

NvImage* TzImageFilterDegauss::filterImage(NvImage* image, const NvParamKeyframeVector& values)
{
    if (image->channels == 2)
        return image;
    // Strengths above 15 act as 15, while those below 1 let the frame pass unchanged.
    const int amount = qMin(parameter(values, 1).toInt(), 15);
    const int method = parameter(values, 2).toInt();
    if (amount < 1 || (method != 0 && method != 1))
        return image;
    if (image->channels == 1) {
        std::lock_guard<std::mutex> lock(mutex);
        deconvolve(image, amount, method);
        return image;
    }
    // The luma is worked on apart, so that a frame whose deconvolution fails keeps its colours.
    NvPixelCore* core = NvPixelCore::getInstance(nullptr);
    NvImage yuv(image->width, image->height, image->channels, nullptr);
    NvImage luma(image->width, image->height, 1, nullptr);
    if (core->RGBtoYUV(image, &yuv) != NvPixelCore::ERR_OK ||
        core->copyChannel(&yuv, 0, &luma, 0) != NvPixelCore::ERR_OK)
        return image;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!deconvolve(&luma, amount, method))
            return image;
    }
    if (core->copyChannel(&luma, 0, &yuv, 0) == NvPixelCore::ERR_OK)
        core->YUVtoRGB(&yuv, image);
    return image;
}

bool TzImageFilterDegauss::deconvolve(NvImage* working, int amount, int method)
{
    const int width = working->width, height = working->height;
    try {
        // rebuildState stores the new strength and method before it allocates, so after a failed
        // allocation they already match. Testing for the state itself makes the next frame try
        // again instead of using a null pointer.
        const bool stateMissing = method == 0 ? !fft : !lr;
        if (float(amount) != cachedAmount || width != bufferWidth || height != bufferHeight || method != cachedMethod ||
            stateMissing)
            rebuildState(width, height, amount, method);
        // Has to follow the comparison above, because it overwrites the stored size that the
        // comparison uses to notice a new frame size.
        ensureBuffers(width, height);
        if (!working->getBufferCopy32f(source.ptr<float>(), 0.0f, 255.0f))
            return false;
        // These headers share the buffers' memory but leave out the padding columns, so the
        // deconvolution sees only real pixels.
        const cv::Mat in = source.colRange(0, width);
        cv::Mat out = result.colRange(0, width);
        if (method == 0)
            fft->apply(in, out);
        else
            lr->apply(in, out, Deconvolution::lrIterations(cachedAmount));
    } catch (const cv::Exception&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    working->setImage32f(width, height, 1, result.ptr<float>(), 0.0f, 255.0f);
    return true;
}

void TzImageFilterDegauss::rebuildState(int width, int height, int amount, int method)
{
    cachedAmount = float(amount);
    cachedMethod = method;
    // One state at a time: a 2^12 transform state alone holds 64 MB.
    lr.reset();
    // Both states are freed before either is built, so the old and the new one never occupy memory
    // together.
    fft.reset();
    if (method == 1)
        lr = std::make_unique<Deconvolution::LrState>(cv::Size(width + 5, height + 5));
    else
        fft = std::make_unique<Deconvolution::FftState>(Deconvolution::fftOrder(width, height),
                                                        Deconvolution::fftThreshold(cachedAmount));
}

void TzImageFilterDegauss::ensureBuffers(int width, int height)
{
    if (width != bufferWidth || height != bufferHeight) {
        bufferWidth = width;
        bufferHeight = height;
        source.release();
        result.release();
    }
    // Tested apart from the size, so that a buffer whose allocation failed earlier is created on
    // the next call even though the size already matches.
    if (source.empty())
        source.create(height, paddedRowFloats(width), CV_32FC1);
    if (result.empty())
        result.create(height, paddedRowFloats(width), CV_32FC1);
}
