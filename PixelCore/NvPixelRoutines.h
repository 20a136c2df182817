#ifndef NVPIXELROUTINES_H
#define NVPIXELROUTINES_H

// Pixel routines written in place of the old vendor kit where its results differ from what
// OpenCV computes: the analog YUV frame decoders, LUV with its byte scaling, HLS and HSV with the
// hue over 0..255, alpha compositing, linear look-up tables over a few levels, the strict value
// thresholds and the image ramp. Each works on cv::Mat blocks (channel 0 red, 1 green, 2 blue,
// 3 alpha) and splits its rows over OpenCV's worker threads. None keeps state: they may run on
// any number of threads at once. The vector code is built for more than one instruction set and
// gives the same bytes on each (NvPixelKernels.h).

#include <opencv2/core.hpp>

#include <array>

namespace NvPixelRoutines {

typedef std::array<unsigned char, 256> Table;

enum ColourModel { MODEL_LUV, MODEL_HLS, MODEL_HSV };

// Colour channels of src (3 or 4 channels) into dst of the same size (3 or 4 channels); the
// fourth channel of dst is not written. src and dst may be the same block.
void rgbToModel(const cv::Mat& src, cv::Mat& dst, ColourModel model);
void modelToRgb(const cv::Mat& src, cv::Mat& dst, ColourModel model);

// Composites second over/in/... first (operators 0 to 11 of alphaCombine) into out. Three-channel
// operands count as opaque. out's colour channels are written, its alpha only with writeAlpha and
// a fourth channel; out may be the same block as first.
void alphaComposite(const cv::Mat& first, const cv::Mat& second, cv::Mat& out, int type, bool writeAlpha);
bool isAlphaCompType(int type);

// Analog YUV (R = Y + 1.140 (V-128), G = Y - 0.394 (U-128) - 0.581 (V-128), B = Y + 2.032 (U-128)).
// I420 planes: Y rows of `width` bytes, U and V rows of width / 2 bytes, one chroma sample per
// 2 x 2 block; dst (3 channels) gets the even-sized part.
void yuv420ToRgb(const unsigned char* y, const unsigned char* u, const unsigned char* v, int width, cv::Mat& dst);
// Packed Y0 U Y1 V (2 channels) into dst (3 channels); pairs of columns only.
void yuv422ToRgb(const cv::Mat& src, cv::Mat& dst);

// Exchanges channels 0 and 2 in place; a fourth channel stays.
void swapRedBlue(cv::Mat& block);

// A byte map of at most four runs: x < from gives below, x = from gives at, from < x <= to
// gives inside, x > to gives above (from <= to).
struct BandMap
{
    unsigned char from, to, below, at, inside, above;
};

// The four-run map that equals `table`, for a table of that shape (every band threshold's table
// is: values below the band, the lower bound, the band, values above it).
BandMap bandMapOf(const Table& table);

// Maps channel k of src (1, 3 or 4 channels) through maps[k] into dst of the same size and
// channel count; a fourth channel of dst is kept. src and dst may be the same block.
void applyBandMaps(const cv::Mat& src, cv::Mat& dst, const BandMap maps[3]);

// Piecewise linear table through (levels[k], values[k]), interpolated with truncation; values
// below the first level or from the last level up map to themselves.
Table linearTable(const int* levels, const int* values, int n);

// Ramp from a to b into the colour channels of block: along y (direction 0), along x (1, and
// any other value) or along x * y (2); with mirror the ramp is flipped left-right (mirror
// direction 0), top-bottom (1) or both (other values).
void imageRamp(cv::Mat& block, unsigned char a, unsigned char b, int direction, bool mirror, int mirrorDirection);

// The name of the compiled path that every routine above runs on in this process: the widest
// instruction set the processor has ("AVX2"), or "baseline" for the others and whenever the
// environment variable CORVANTA_PIXEL_BASELINE is set. Chosen once, at the first call.
const char* pathName();

} // namespace NvPixelRoutines

#endif
