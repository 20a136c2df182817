#ifndef SYNTHETICFOCUSSERIES_H
#define SYNTHETICFOCUSSERIES_H

// Synthetic focus series for the image-series tests and benchmarks: a textured scene, frames that
// are sharp only in their own depth band and shifted by a few pixels, written with the document's
// own file writer.

#include <QString>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "NvImage.h"
#include "NvImageFileIO.h"

namespace SyntheticFocusSeries {

// Noise drawn on a grid `cell` pixels apart and interpolated to the scene's size.
inline cv::Mat noiseLayer(cv::RNG& rng, const cv::Size& size, int cell)
{
    cv::Mat coarse(std::max(2, size.height / cell), std::max(2, size.width / cell), CV_8UC3);
    rng.fill(coarse, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(256));
    cv::Mat layer;
    cv::resize(coarse, layer, size, 0, 0, cv::INTER_CUBIC);
    return layer;
}

// A reproducible textured scene: noise at several scales plus some hard-edged shapes.
inline cv::Mat texturedScene(int width, int height, unsigned seed)
{
    cv::RNG rng(seed);
    const cv::Size size(width, height);
    cv::Mat scene;
    cv::addWeighted(noiseLayer(rng, size, 3), 0.6, noiseLayer(rng, size, 16), 0.4, 0.0, scene);
    const int shapes = std::max(4, width * height / 20000);
    for (int i = 0; i < shapes; ++i) {
        const cv::Point centre(rng.uniform(0, width), rng.uniform(0, height));
        const cv::Scalar colour(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256));
        cv::circle(scene, centre, rng.uniform(2, std::max(3, width / 20)), colour, cv::FILLED);
    }
    return scene;
}

// Frame `band` of `bands`: the scene blurred except in its own horizontal band, shifted so that
// the frame's content at (x + dx, y + dy) is the scene's at (x, y).
inline cv::Mat focusFrame(const cv::Mat& scene, int band, int bands, int dx, int dy)
{
    cv::Mat frame;
    cv::GaussianBlur(scene, frame, cv::Size(0, 0), 4.0);
    const int top = scene.rows * band / bands, bottom = scene.rows * (band + 1) / bands;
    scene.rowRange(top, bottom).copyTo(frame.rowRange(top, bottom));
    const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, dy);
    cv::Mat shifted;
    cv::warpAffine(frame, shifted, shift, frame.size(), cv::INTER_NEAREST, cv::BORDER_REFLECT);
    return shifted;
}

// The picture as an NvImage (same bytes, same order).
inline NvImage toImage(const cv::Mat& picture)
{
    NvImage image(picture.cols, picture.rows, picture.channels(), nullptr);
    picture.copyTo(image.cvMat());
    return image;
}

// Writes the picture in the format of the path's suffix; false on failure.
inline bool writePicture(const QString& path, const cv::Mat& picture)
{
    NvImage image = toImage(picture);
    FIBITMAP* bitmap = NvImageFileIO::bitmapFromImage(&image);
    if (!bitmap)
        return false;
    const bool written = NvImageFileIO::genericSaver(path, bitmap);
    NvImageFileIO::freeBitmap(bitmap);
    return written;
}

} // namespace SyntheticFocusSeries

#endif
