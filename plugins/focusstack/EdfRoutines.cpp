/*
 * Runs single image steps of focus stacking on OpenCV matrices and turns a cv::Exception into a
 * false return, so callers need no try blocks of their own. Local contrast is computed from
 * integral images, stripe by stripe in parallel. Nothing is kept between calls, and output goes
 * into matrices that the caller passes in.
 */
#include "EdfRoutines.h"

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace EdfRoutines {

namespace {

// Rows of window corners per parallel stripe; each stripe sums its own rows plus the window.
const int STRIPE_ROWS = 32;

template <typename Call> bool guarded(Call&& call)
{
    try {
        call();
        return true;
    } catch (const cv::Exception&) {
        return false;
    }
}

// Integral sums of one stripe: the stripe's rows of the first channel plus the n - 1 below.
void deviationStripe(const cv::Mat& luminance, int n, int firstRow, int lastRow, cv::Mat& deviation)
{
    const int width = luminance.cols;
    const int corners = width - n + 1;
    // With n = 3, a stripe for corners 0 to 31 reads rows 0 to 33, because the last corner's
    // window ends two rows further down. Neighbouring stripes share these input rows but write
    // separate output rows.
    cv::Mat rows = luminance.rowRange(firstRow, lastRow + n - 1);
    cv::Mat plane;
    if (rows.channels() == 1)
        plane = rows;
    else
        cv::extractChannel(rows, plane, 0);
    cv::Mat sum, squares;
    cv::integral(plane, sum, squares, CV_64F, CV_64F);
    const double count = double(n) * n;
    for (int y = firstRow; y < lastRow; ++y) {
        const int top = y - firstRow;
        const double* s0 = sum.ptr<double>(top);
        const double* s1 = sum.ptr<double>(top + n);
        const double* q0 = squares.ptr<double>(top);
        const double* q1 = squares.ptr<double>(top + n);
        unsigned char* out = deviation.ptr<unsigned char>(y);
        for (int x = 0; x < corners; ++x) {
            // The integral images have an extra zero row and column, so four look-ups give a
            // window's sum whatever n is. For n = 2 and the pixels 0, 0, 10, 10, s is 20 and q is
            // 200: the mean is 5, the variance 50 - 25 = 25 and the output 5.
            const double s = s1[x + n] - s1[x] - s0[x + n] + s0[x];
            const double q = q1[x + n] - q1[x] - q0[x + n] + q0[x];
            // The same arithmetic as cv::meanStdDev, so that both truncate alike.
            const double mean = s / count;
            // Rounding can push the variance of a uniform window just below zero, and sqrt would
            // then yield NaN.
            const double variance = std::max(q / count - mean * mean, 0.0);
            out[x] = static_cast<unsigned char>(std::sqrt(variance));
        }
    }
}

} // namespace

bool rgbToGray(const cv::Mat& rgb, cv::Mat& grey)
{
    return guarded([&] { cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY); });
}

bool windowDeviation(const cv::Mat& luminance, int n, cv::Mat& deviation)
{
    if (n < 1 || luminance.depth() != CV_8U)
        return false;
    return guarded([&] {
        deviation.create(luminance.size(), CV_8UC1);
        // Zero remains wherever no window fits; an image smaller than the window gives an all-zero
        // map and still returns true.
        deviation.setTo(0);
        const int cornerRows = luminance.rows - n + 1;
        if (cornerRows <= 0 || luminance.cols - n + 1 <= 0)
            return;
        // Rounds up: 70 corner rows make 3 stripes, the last one with 6 rows.
        const int stripes = (cornerRows + STRIPE_ROWS - 1) / STRIPE_ROWS;
        cv::parallel_for_(cv::Range(0, stripes), [&](const cv::Range& range) {
            for (int stripe = range.start; stripe < range.end; ++stripe) {
                const int first = stripe * STRIPE_ROWS;
                deviationStripe(luminance, n, first, std::min(first + STRIPE_ROWS, cornerRows), deviation);
            }
        });
    });
}

bool andInPlace(cv::Mat& mask, const cv::Mat& valid)
{
    return guarded([&] { cv::bitwise_and(mask, valid, mask); });
}

bool copyThreeToFour(const cv::Mat& rgb, cv::Mat& rgba)
{
    // mixChannels writes into an existing destination and does not allocate one, so the shapes
    // must agree beforehand.
    if (rgb.channels() != 3 || rgba.channels() != 4 || rgb.size() != rgba.size())
        return false;
    return guarded([&] {
        const int pairs[] = {0, 0, 1, 1, 2, 2};
        cv::parallel_for_(cv::Range(0, rgb.rows), [&](const cv::Range& rows) {
            const cv::Mat from = rgb.rowRange(rows.start, rows.end);
            cv::Mat to = rgba.rowRange(rows.start, rows.end);
            cv::mixChannels(&from, 1, &to, 1, pairs, 3);
        });
    });
}

} // namespace EdfRoutines
