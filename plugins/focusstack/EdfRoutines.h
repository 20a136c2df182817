#ifndef EDFROUTINES_H
#define EDFROUTINES_H

// The pixel routines of the focus-stacking engine that the processing service does not offer,
// each a single step on OpenCV, testable on a small image. All take 8-bit images.

namespace cv {
class Mat;
}

namespace EdfRoutines {

// Grey with the weights 0.299, 0.587 and 0.114 on the first, second and third byte of each
// three-channel pixel, in storage order. False when OpenCV refuses the images.
bool rgbToGray(const cv::Mat& rgb, cv::Mat& grey);

// `deviation` (8-bit, the size of `luminance`) takes at (x, y) the population standard deviation,
// truncated, of the n x n window of `luminance` whose top-left corner is (x, y), for every corner
// whose window lies inside; other pixels become 0. `luminance` is the first channel of a
// one- or three-channel image.
bool windowDeviation(const cv::Mat& luminance, int n, cv::Mat& deviation);

// mask &= valid, in place.
bool andInPlace(cv::Mat& mask, const cv::Mat& valid);

// The three channels of `rgb` into the first three of `rgba`, which keeps its fourth.
bool copyThreeToFour(const cv::Mat& rgb, cv::Mat& rgba);

} // namespace EdfRoutines

#endif
