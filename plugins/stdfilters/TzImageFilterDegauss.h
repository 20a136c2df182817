#ifndef TZIMAGEFILTERDEGAUSS_H
#define TZIMAGEFILTERDEGAUSS_H

#include <opencv2/core.hpp>

#include <memory>
#include <mutex>

#include "Deconvolution.h"
#include "TzImageFilterBase.h"

// Sharpens a frame by deconvolving it with a fixed blur kernel: "Threshold" is the strength a,
// "Method" 0 FFT deconvolution, 1 Lucy-Richardson. Grey frames are worked on directly, colour
// frames on their luma only; the chroma stays.
//
// The deconvolution state and the two float buffers are kept from frame to frame and rebuilt only
// when the strength, the method or the frame size changes.
//
// Threads: several workers may run one instance at once. `mutex` guards every member below it; the
// colour conversions run outside it on data of the call alone.
class TzImageFilterDegauss : public TzImageFilterBase
{
public:
    static const int TYPE = 2010;

    explicit TzImageFilterDegauss(int index);
    int rtti() const override { return TYPE; }

    // A copy of what the working state holds, for inspection.
    struct WorkingState
    {
        float amount;
        int method;
        int width;
        int height;
        const void* sourceBuffer;
        const void* resultBuffer;
        int fftOrder; // 0 without an FFT state
        bool hasLrState;
    };
    WorkingState workingState()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return {cachedAmount, cachedMethod,           bufferWidth,  bufferHeight, source.data,
                result.data,  fft ? fft->order() : 0, lr != nullptr};
    }

protected:
    NvImage* filterImage(NvImage* image, const NvParamKeyframeVector& values) override;

private:
    // Deconvolves the one-channel `working` in place; false, and `working` untouched, when it
    // cannot run. mutex held.
    bool deconvolve(NvImage* working, int amount, int method);
    void rebuildState(int width, int height, int amount, int method);
    void ensureBuffers(int width, int height);

    std::mutex mutex;
    float cachedAmount;
    int cachedMethod;
    int bufferWidth;
    int bufferHeight;
    // One float per pixel, rows padded to 32 bytes as NvImage's float copies lay them out.
    cv::Mat source;
    cv::Mat result;
    std::unique_ptr<Deconvolution::LrState> lr;
    std::unique_ptr<Deconvolution::FftState> fft;
};

#endif
