#include "Deconvolution.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace Deconvolution {

int fftOrder(int width, int height)
{
    const int side = std::max(width, height);
    const int order = int(std::log(double(std::max(side, 1))) / std::log(2.0) + 1.0);
    return std::max(order, 10);
}

float fftThreshold(float amount)
{
    return float(1.0 / (double(amount) * 5.0));
}

int lrIterations(float amount)
{
    return int(amount + amount);
}

cv::Mat fftKernel()
{
    return (cv::Mat_<float>(3, 3) << 1, 2, 1, 2, 4, 2, 1, 2, 1) / 16.0f;
}

cv::Mat lrKernel()
{
    const float a = 0.0035026269f, b = 0.0122591946f, c = 0.0210157614f, d = 0.0542907193f, e = 0.0910682976f,
                f = 0.222416818f;
    return (cv::Mat_<float>(5, 5) << a, b, c, b, a, b, d, e, d, b, c, e, f, e, c, b, d, e, d, b, a, b, c, b, a);
}

FftState::FftState(int order, float threshold) : transformOrder(order)
{
    const int n = 1 << order;
    // The kernel centred on the origin of the periodic transform.
    const cv::Mat kernel = fftKernel();
    cv::Mat centred = cv::Mat::zeros(n, n, CV_32F);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            centred.at<float>((dy + n) % n, (dx + n) % n) = kernel.at<float>(dy + 1, dx + 1);
    // The centred kernel is real and even, so is its spectrum: its real part is all of it.
    cv::Mat kernelSpectrum, inverse;
    cv::dft(centred, kernelSpectrum, cv::DFT_COMPLEX_OUTPUT);
    cv::extractChannel(kernelSpectrum, inverse, 0);
    cv::max(inverse, threshold, inverse);
    cv::divide(1.0, inverse, inverse);
    // Packed like the spectra of the frames, so that one mulSpectrums divides a frame's spectrum.
    cv::Mat inverseComplex, inverseImpulse;
    cv::merge(std::vector<cv::Mat>{inverse, cv::Mat::zeros(n, n, CV_32F)}, inverseComplex);
    cv::dft(inverseComplex, inverseImpulse, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT);
    cv::dft(inverseImpulse, inverseSpectrum);
    padded.create(n, n, CV_32F);
}

void FftState::apply(const cv::Mat& src, cv::Mat& dst)
{
    const int n = padded.rows;
    CV_Assert(src.type() == CV_32FC1 && src.rows <= n && src.cols <= n);
    // Isolated: a frame that is a view into a larger buffer is padded from its own edge.
    cv::copyMakeBorder(src, padded, 0, n - src.rows, 0, n - src.cols, cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
    cv::dft(padded, spectrum);
    cv::mulSpectrums(spectrum, inverseSpectrum, spectrum, 0);
    cv::dft(spectrum, padded, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT);
    padded(cv::Rect(0, 0, src.cols, src.rows)).copyTo(dst);
}

LrState::LrState(cv::Size maxRoi) : maxRoi(maxRoi), kernel(lrKernel()) {}

namespace {
// ratio = observed / max(estimate, 1e-4), in one pass over the rows instead of OpenCV's two
// (max, then divide), on OpenCV's threads like the filters around it: the update runs on every
// pixel of every iteration.
void updateRatio(const cv::Mat& observed, const cv::Mat& estimate, cv::Mat& ratio)
{
    ratio.create(observed.size(), CV_32FC1);
    cv::parallel_for_(cv::Range(0, observed.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const float* d = observed.ptr<float>(y);
            const float* e = estimate.ptr<float>(y);
            float* r = ratio.ptr<float>(y);
            for (int x = 0; x < observed.cols; ++x)
                r[x] = d[x] / std::max(e[x], 1e-4f);
        }
    });
}

// dst = current * factor; OpenCV's multiply runs on one thread. current may be dst.
void multiplyRows(const cv::Mat& current, const cv::Mat& factor, cv::Mat& dst)
{
    dst.create(current.size(), CV_32FC1);
    cv::parallel_for_(cv::Range(0, current.rows), [&](const cv::Range& rows) {
        cv::Mat target = dst.rowRange(rows.start, rows.end);
        cv::multiply(current.rowRange(rows.start, rows.end), factor.rowRange(rows.start, rows.end), target);
    });
}
} // namespace

void LrState::apply(const cv::Mat& src, cv::Mat& dst, int iterations)
{
    CV_Assert(src.type() == CV_32FC1 && src.cols <= maxRoi.width && src.rows <= maxRoi.height);
    // The kernel is symmetric, so it is its own adjoint. Isolated borders: a frame that is a view
    // into a larger buffer replicates its own edge.
    const int border = cv::BORDER_REPLICATE | cv::BORDER_ISOLATED;
    if (iterations <= 0) {
        src.copyTo(dst);
        return;
    }
    // The estimate starts as the observed frame; the first update reads it from there.
    const cv::Mat* current = &src;
    for (int i = 0; i < iterations; ++i) {
        cv::filter2D(*current, estimate, CV_32F, kernel, cv::Point(-1, -1), 0, border);
        updateRatio(src, estimate, ratio);
        cv::filter2D(ratio, estimate, CV_32F, kernel, cv::Point(-1, -1), 0, border);
        multiplyRows(*current, estimate, dst);
        current = &dst;
    }
}

} // namespace Deconvolution
