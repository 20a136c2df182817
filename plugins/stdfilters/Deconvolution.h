#ifndef DECONVOLUTION_H
#define DECONVOLUTION_H

// The two deconvolutions of the deconvolution filter, on one-channel float images: FFT
// deconvolution with a 3x3 blur kernel and Lucy-Richardson with a 5x5 one. Each is a state built
// once for a strength and a size and then applied frame after frame. The calls may throw
// cv::Exception or std::bad_alloc; the filter catches them.

#include <opencv2/core.hpp>

namespace Deconvolution {

// The transform order for a frame: 2^order exceeds the frame's larger side, and is at least 2^10.
int fftOrder(int width, int height);
// Spectral values of the kernel below this are held at it, so that the inverse filter stays finite.
float fftThreshold(float amount);
int lrIterations(float amount);

// The 3x3 kernel {1 2 1; 2 4 2; 1 2 1} / 16 and the 5x5 one.
cv::Mat fftKernel();
cv::Mat lrKernel();

// Deconvolution by division in the frequency domain: the frame, replicate-padded to the 2^order
// square, is divided by the kernel's spectrum (values below the threshold held at it) and cropped
// back.
class FftState
{
public:
    FftState(int order, float threshold);

    // dst receives src's size; src must fit into the transform.
    void apply(const cv::Mat& src, cv::Mat& dst);
    int order() const { return transformOrder; }

private:
    int transformOrder;
    // The inverse filter as the spectrum of a real image, in OpenCV's packed layout.
    cv::Mat inverseSpectrum;
    cv::Mat padded;
    cv::Mat spectrum;
};

// Lucy-Richardson: from u = d, each iteration u <- u * K*(d / max(K*u, 1e-4)), with the border
// replicated. Its work images are kept for frames up to the size it was built for.
class LrState
{
public:
    explicit LrState(cv::Size maxRoi);

    void apply(const cv::Mat& src, cv::Mat& dst, int iterations);

private:
    cv::Size maxRoi;
    cv::Mat kernel;
    cv::Mat estimate;
    cv::Mat ratio;
};

} // namespace Deconvolution

#endif
