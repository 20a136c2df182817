// Colour, arithmetic, threshold and geometry operations on a 5 MP three-channel frame, each against
// the OpenCV call it wraps or, for our own routines, the nearest OpenCV primitive. One-channel
// operations run on the frame's gray plane. "bandwidth/raw" is a plain memcpy of the frame.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "BenchRatio.h"
#include "NvPixelCore.h"

namespace {
// Registers pairs of timing bodies while static objects are initialised, before main runs.
// registerAll hands registerPair two closures per family, and these run later, inside the loop in
// run. They work on one shared Frames object, built on first use, so a family that reads the out
// image starts from what earlier runs left there. The closures outlive registerAll, so whatever
// they need from its local variables has to be captured by value.
const int FRAME_WIDTH = 2592;
const int FRAME_HEIGHT = 1944;

// Inputs and destinations shared by the closures. Each destination has the size and channel count
// of the result it receives, because OpenCV writes into an existing buffer only if size and type
// already match; otherwise it allocates a new one and the NvImage would not get the pixels. The
// constructor fills the inputs and leaves out, half and grayOut alone.
struct Frames
{
    NvImage rgb{FRAME_WIDTH, FRAME_HEIGHT, 3, nullptr};
    NvImage rgb2{FRAME_WIDTH, FRAME_HEIGHT, 3, nullptr};
    NvImage out{FRAME_WIDTH, FRAME_HEIGHT, 3, nullptr};
    NvImage rgba{FRAME_WIDTH, FRAME_HEIGHT, 4, nullptr};
    NvImage gray{FRAME_WIDTH, FRAME_HEIGHT, 1, nullptr};
    NvImage grayOut{FRAME_WIDTH, FRAME_HEIGHT, 1, nullptr};
    NvImage half{FRAME_WIDTH / 2, FRAME_HEIGHT / 2, 3, nullptr};
    // One luma byte per pixel plus two quarter-size chroma planes: 5,038,848 + 2 x 1,259,712 =
    // 7,558,272 bytes.
    std::vector<unsigned char> i420 = std::vector<unsigned char>(size_t(FRAME_WIDTH) * FRAME_HEIGHT * 3 / 2);
    cv::Mat alphaWeights = cv::Mat(FRAME_HEIGHT, FRAME_WIDTH, CV_32F);
    cv::Mat otherWeights;

    Frames()
    {
        // Camera-like content: smooth ramps in every channel with some sensor noise, so that
        // data-dependent code meets the value patterns of real frames rather than pure noise.
        cv::Mat rampX(FRAME_HEIGHT, FRAME_WIDTH, CV_32F), rampY(FRAME_HEIGHT, FRAME_WIDTH, CV_32F);
        for (int row = 0; row < FRAME_HEIGHT; ++row)
            for (int col = 0; col < FRAME_WIDTH; ++col) {
                // The float factor comes first so that the whole expression is computed in float;
                // col / FRAME_WIDTH by itself would be an integer division giving 0. Column 1296
                // gets 127.5, and the last column stays just under 255.
                rampX.at<float>(row, col) = 255.0f * col / FRAME_WIDTH;
                rampY.at<float>(row, col) = 255.0f * row / FRAME_HEIGHT;
            }
        const cv::Mat diagonal = (rampX + rampY) * 0.5f, inverse = 255.0f - diagonal;
        int seed = 1;
        // Merges the planes, adds Gaussian noise with a standard deviation of 6 and converts to
        // bytes, which rounds and clips to 0..255. The result lands in the caller's image because
        // out already has the right size and channel count, so convertTo keeps its buffer.
        const auto noisy = [&seed](std::vector<cv::Mat> planes, cv::Mat& out) {
            cv::Mat merged, noise(planes[0].size(), CV_32FC(int(planes.size())));
            cv::merge(planes, merged);
            // Sets the generator to a known state, a different one per call, so the images get
            // different noise but the same noise in every run of the program.
            cv::theRNG().state = seed++;
            cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(6));
            cv::Mat(merged + noise).convertTo(out, CV_8U);
        };
        cv::Mat rgbMat = rgb.cvMat(), rgb2Mat = rgb2.cvMat(), rgbaMat = rgba.cvMat(), grayMat = gray.cvMat();
        noisy({rampX, rampY, diagonal}, rgbMat);
        noisy({inverse, rampX, rampY}, rgb2Mat);
        noisy({rampY, diagonal, rampX, inverse}, rgbaMat);
        noisy({diagonal}, grayMat);
        const int chromaRows = FRAME_HEIGHT / 2, chromaCols = FRAME_WIDTH / 2;
        cv::Mat luma(FRAME_HEIGHT, FRAME_WIDTH, CV_8U, i420.data());
        // The chroma planes follow the luma directly, without row padding. For one-byte elements
        // total() is also the plane's byte count, so U starts at 5,038,848 and V at 6,298,560.
        cv::Mat chromaU(chromaRows, chromaCols, CV_8U, i420.data() + luma.total());
        cv::Mat chromaV(chromaRows, chromaCols, CV_8U, chromaU.data + chromaU.total());
        cv::Mat halfX, halfY;
        // The chroma ramps are scaled down from the full-size ones, so they span the same value
        // range over 1296 x 972 samples.
        cv::resize(rampX, halfX, chromaU.size());
        cv::resize(rampY, halfY, chromaU.size());
        noisy({diagonal}, luma);
        noisy({halfX}, chromaU);
        noisy({255.0f - halfY}, chromaV);
        cv::randu(alphaWeights, 0.0f, 1.0f);
        // The two weights of a pixel add up to 1, so the blend stays within the range of its two
        // sources.
        otherWeights = 1.0f - alphaWeights;
    }
};

// The function-local static delays the large allocations and the filling until the first call.
// Registration does not call this, so they do not happen during static initialisation.
Frames& frames()
{
    static Frames instance;
    return instance;
}

NvPixelCore* core()
{
    return NvPixelCore::getInstance();
}

// Both sides of a pair go through the same std::function call once per iteration, so its small
// cost falls on both alike.
void run(benchmark::State& state, const std::function<void()>& body)
{
    // Builds the shared frames before the loop starts; otherwise the first benchmark to run would
    // have their construction in its time.
    frames();
    for (auto _ : state)
        body();
}

// The two registrations differ in the suffix and the body and must otherwise keep the same
// settings to stay comparable. Wall-clock time is used because OpenCV may spread work over
// threads, whose share the main thread's CPU time would miss. The inner lambdas hold their own
// copies of the bodies, as the parameters are gone when the benchmarks run.
void registerPair(const char* family, std::function<void()> ours, std::function<void()> raw)
{
    benchmark::RegisterBenchmark((std::string(family) + "/ours").c_str(),
                                 [ours](benchmark::State& state) { run(state, ours); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string(family) + "/raw").c_str(),
                                 [raw](benchmark::State& state) { run(state, raw); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

cv::Mat mat(NvImage& image)
{
    return image.cvMat();
}

void registerAll()
{
    benchmark::RegisterBenchmark("bandwidth/raw", [](benchmark::State& state) {
        // The row step is used instead of width times channels, so any padding at the row ends is
        // copied too. This first call to frames() also builds them outside the loop, as this
        // benchmark does not go through run.
        const size_t bytes = size_t(frames().rgb.step) * frames().rgb.height;
        for (auto _ : state) {
            std::memcpy(frames().out.data, frames().rgb.data, bytes);
            // Makes the compiler treat the copied bytes as used, so that it cannot drop the
            // memcpy.
            benchmark::ClobberMemory();
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime();

    // Colour conversion and channel operations.
    registerPair(
        "alphaCombine", [&] { core()->alphaCombine(&frames().rgb, &frames().rgba, NvPixelCore::ALPHA_OVER, &frames().out); },
        [&] {
            cv::Mat out = mat(frames().out);
            cv::blendLinear(mat(frames().rgb), mat(frames().rgb2), frames().alphaWeights, frames().otherWeights, out);
        });
    registerPair(
        "copyChannel", [&] { core()->copyChannel(&frames().rgb, 1, &frames().out, 2); },
        [&] {
            // One from-to pair: source channel 1 goes to destination channel 2, and the other two
            // channels of out keep their values.
            const int pair[] = {1, 2};
            cv::Mat in = mat(frames().rgb), out = mat(frames().out);
            cv::mixChannels(&in, 1, &out, 1, pair, 1);
        });
    registerPair(
        "colorTwist",
        [&] {
            const float m[3][4] = {{0.5f, 0.2f, 0.1f, 3}, {0.1f, 0.8f, 0.1f, 0}, {0, 0.3f, 0.7f, -2}};
            core()->colorTwist(&frames().rgb, m, &frames().out);
        },
        [&] {
            // The same coefficients as on our side. The fourth column is added as an offset: a
            // pixel of (100, 100, 100) gives 50 + 20 + 10 + 3 = 83, then 100, then 30 + 70 - 2 =
            // 98.
            const cv::Matx34f m(0.5f, 0.2f, 0.1f, 3, 0.1f, 0.8f, 0.1f, 0, 0, 0.3f, 0.7f, -2);
            cv::Mat out = mat(frames().out);
            cv::transform(mat(frames().rgb), out, m);
        });
    registerPair(
        "YUV420toRGB", [&] { core()->YUV420toRGB(frames().i420.data(), unsigned(frames().i420.size()), &frames().out); },
        [&] {
            cv::Mat out = mat(frames().out);
            // OpenCV expects I420 as a one-channel image of one and a half times the height, here
            // 2916 rows of 2592 bytes, with the chroma planes in the last 972 rows.
            cv::cvtColor(cv::Mat(FRAME_HEIGHT * 3 / 2, FRAME_WIDTH, CV_8U, frames().i420.data()), out,
                         cv::COLOR_YUV2RGB_I420);
        });
    registerPair(
        "RGBtoYUV", [&] { core()->RGBtoYUV(&frames().rgb, &frames().out); },
        [&] {
            cv::Mat out = mat(frames().out);
            cv::cvtColor(mat(frames().rgb), out, cv::COLOR_RGB2YUV);
        });
    // Conversions with the same signature, each beside its OpenCV code. The _FULL codes spread the
    // hue over 0..255 instead of OpenCV's usual 0..179 for bytes. The conversions back to RGB also
    // read the rgb frame, so its bytes are simply taken as Luv, HLS or HSV values.
    const struct
    {
        const char* family;
        int (NvPixelCore::*ours)(NvImage*, NvImage*);
        int code;
    } models[] = {{"RGBtoLUV", &NvPixelCore::RGBtoLUV, cv::COLOR_RGB2Luv},
                  {"LUVtoRGB", &NvPixelCore::LUVtoRGB, cv::COLOR_Luv2RGB},
                  {"RGBtoHLS", &NvPixelCore::RGBtoHLS, cv::COLOR_RGB2HLS_FULL},
                  {"HLStoRGB", &NvPixelCore::HLStoRGB, cv::COLOR_HLS2RGB_FULL},
                  {"RGBtoHSV", &NvPixelCore::RGBtoHSV, cv::COLOR_RGB2HSV_FULL},
                  {"HSVtoRGB", &NvPixelCore::HSVtoRGB, cv::COLOR_HSV2RGB_FULL}};
    for (const auto& model : models) {
        // Copied out of the table because the closures run after the table has gone. The family
        // name needs no copy, as registerPair uses it up at once.
        const auto ours = model.ours;
        const int code = model.code;
        registerPair(
            model.family, [ours] { (core()->*ours)(&frames().rgb, &frames().out); },
            [code] {
                cv::Mat out = mat(frames().out);
                cv::cvtColor(mat(frames().rgb), out, code);
            });
    }
    registerPair(
        "RGBtoGrayscale", [&] { core()->RGBtoGrayscale(&frames().rgb, &frames().grayOut); },
        [&] {
            cv::Mat out = mat(frames().grayOut);
            cv::cvtColor(mat(frames().rgb), out, cv::COLOR_RGB2GRAY);
        });
    registerPair(
        "swapRB", [&] { core()->swapRB(&frames().rgb, &frames().out); },
        [&] {
            cv::Mat out = mat(frames().out);
            cv::cvtColor(mat(frames().rgb), out, cv::COLOR_RGB2BGR);
        });
    registerPair(
        "swapRBInPlace", [&] { core()->swapRB(&frames().out); },
        [&] {
            cv::Mat out = mat(frames().out);
            // Source and destination are headers on the same pixels, so the swap happens in place,
            // and every second iteration brings back the original channel order.
            cv::cvtColor(mat(frames().out), out, cv::COLOR_RGB2BGR);
        });

    // Arithmetic, logic, look-up tables and thresholds.
    registerPair(
        "mean", [&] { core()->mean(&frames().out, &frames().rgb, 5); },
        [&] {
            cv::Mat out = mat(frames().out);
            // The destination is also the first input: each iteration keeps 0.8 of it and adds 0.2
            // of the frame, one fifth, to match the 5 given to mean. The image therefore drifts
            // towards the frame as the loop runs.
            cv::addWeighted(out, 0.8, mat(frames().rgb), 0.2, 0.0, out);
        });
    registerPair(
        "add", [&] { core()->add(&frames().rgb, &frames().rgb2, &frames().out); },
        [&] {
            cv::Mat out = mat(frames().out);
            cv::add(mat(frames().rgb), mat(frames().rgb2), out);
        });
    registerPair(
        "substract", [&] { core()->substract(&frames().rgb, &frames().rgb2, &frames().out); },
        [&] {
            cv::Mat out = mat(frames().out);
            // Half the difference, with negative results clipped to 0: 200 and 100 give 50, while
            // 100 and 200 give 0.
            cv::addWeighted(mat(frames().rgb), 0.5, mat(frames().rgb2), -0.5, 0.0, out);
        });
    registerPair(
        "orLgc", [&] { core()->orLgc(&frames().rgb, &frames().rgb2, &frames().out); },
        [&] {
            cv::Mat out = mat(frames().out);
            cv::bitwise_or(mat(frames().rgb), mat(frames().rgb2), out);
        });
    registerPair(
        "mulC",
        [&] {
            const unsigned int k[4] = {128, 200, 90, 255};
            core()->mulC(&frames().rgb, k, false, &frames().out);
        },
        [&] {
            cv::Mat out = mat(frames().out);
            // The scale of 1/255 makes 255 the neutral factor: a value of 200 becomes 100, 157 and
            // 71 in the three channels.
            cv::multiply(mat(frames().rgb), cv::Scalar(128, 200, 90), out, 1.0 / 255.0);
        });
    // A separate 256-entry table for each channel, with random entries because the cost of a
    // look-up does not depend on them. The raw sides of contrast and lut3 thus measure the look-up
    // and do not reproduce our output. They capture the Mat by value, which keeps its
    // reference-counted data alive after this function returns.
    cv::Mat lut(1, 256, CV_8UC3);
    cv::randu(lut, cv::Scalar::all(0), cv::Scalar::all(256));
    registerPair(
        "contrast",
        [&] {
            const int low[3] = {20, 30, 40}, high[3] = {200, 210, 220};
            core()->contrast(&frames().rgb, low, high, &frames().out);
        },
        [lut] {
            cv::Mat out = mat(frames().out);
            cv::LUT(mat(frames().rgb), lut, out);
        });
    registerPair(
        "lut3",
        [&] {
            const double gamma[3] = {0.8, 1.2, 2.0};
            core()->lut3(&frames().rgb, gamma, &frames().out);
        },
        [lut] {
            cv::Mat out = mat(frames().out);
            cv::LUT(mat(frames().rgb), lut, out);
        });
    // The band threshold against plain OpenCV thresholding: inRange of the same bands (one mask
    // byte per pixel), and a binary threshold of every byte (the same output size).
    registerPair(
        "treshold",
        [&] {
            const unsigned char low[3] = {20, 30, 40}, high[3] = {200, 210, 220};
            core()->treshold(&frames().rgb, low, high, &frames().out);
        },
        [&] {
            cv::Mat out = mat(frames().grayOut);
            // Both bounds are inclusive and all three channels must lie in their band: (20, 100,
            // 220) gives 255, (19, 100, 220) gives 0.
            cv::inRange(mat(frames().rgb), cv::Scalar(20, 30, 40), cv::Scalar(200, 210, 220), out);
        });
    registerPair(
        "tresholdBinary",
        [&] {
            // The same call as in the treshold family, registered again so that the second
            // baseline has a partner under its own name.
            const unsigned char low[3] = {20, 30, 40}, high[3] = {200, 210, 220};
            core()->treshold(&frames().rgb, low, high, &frames().out);
        },
        [&] {
            cv::Mat out = mat(frames().out);
            cv::threshold(mat(frames().rgb), out, 127, 255, cv::THRESH_BINARY);
        });
    registerPair(
        "computeTreshold",
        [&] {
            unsigned char t[3];
            core()->computeTreshold(&frames().gray, t);
        },
        [&] {
            cv::Mat out = mat(frames().grayOut);
            // With the Otsu flag the given threshold of 0 is ignored and the level comes from the
            // histogram, which needs a one-channel image. This side also writes the binary image.
            cv::threshold(mat(frames().gray), out, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        });
    registerPair(
        "invert", [&] { core()->invert(&frames().gray, &frames().grayOut); },
        [&] {
            cv::Mat out = mat(frames().grayOut);
            cv::bitwise_not(mat(frames().gray), out);
        });
    registerPair(
        "adaptTreshold", [&] { core()->adaptTreshold(&frames().gray, &frames().grayOut, 15, 3.0); },
        [&] {
            cv::Mat out = mat(frames().grayOut);
            // A pixel turns 255 when it is at least 3 below the mean of its 15 x 15 neighbourhood:
            // with a mean of 100, 97 becomes 255 and 98 becomes 0. The block size must be odd.
            cv::adaptiveThreshold(mat(frames().gray), out, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, 15, 3.0);
        });

    // Geometry and painting.
    registerPair(
        "copy", [&] { core()->copy(&frames().rgb, &frames().out); },
        [&] {
            cv::Mat out = mat(frames().out);
            mat(frames().rgb).copyTo(out);
        });
    registerPair(
        "copyTo", [&] { core()->copyTo(&frames().rgb, &frames().out, 0, 0); },
        [&] {
            cv::Mat out = mat(frames().out);
            mat(frames().rgb).copyTo(out);
        });
    registerPair(
        "resize", [&] { core()->resize(&frames().rgb, &frames().half, NvPixelCore::SCALE_STRETCH); },
        [&] {
            cv::Mat out = mat(frames().half);
            // The zero factors tell OpenCV to derive the scale from the target size, here one half
            // in both directions.
            cv::resize(mat(frames().rgb), out, out.size(), 0, 0, cv::INTER_LINEAR);
        });
    registerPair(
        "resizeFit", [&] { core()->resize(&frames().rgb, &frames().half, NvPixelCore::SCALE_FIT); },
        [&] {
            cv::Mat out = mat(frames().half);
            // The target has the frame's 4:3 proportions, so fitting needs no margins and the
            // plain resize covers the same area.
            cv::resize(mat(frames().rgb), out, out.size(), 0, 0, cv::INTER_LINEAR);
        });
    registerPair(
        "mirror", [&] { core()->mirror(NvPixelCore::DIR_VERTICAL, &frames().rgb, &frames().out); },
        [&] {
            cv::Mat out = mat(frames().out);
            // Flip code 1 reverses the columns, exchanging left and right.
            cv::flip(mat(frames().rgb), out, 1);
        });
    registerPair(
        "paintGradient",
        [&] { core()->paintGradient(&frames().out, 0, 255, NvPixelCore::DIR_HORIZONTAL, false, NvPixelCore::DIR_VERTICAL); },
        [&] { mat(frames().out).setTo(cv::Scalar(1, 2, 3)); });
    // The corners lie inside the 2592 x 1944 frame, so no clipping is involved; the raw side
    // repeats the same three points.
    const QPolygon triangle({QPoint(10, 10), QPoint(2500, 100), QPoint(300, 1900)});
    registerPair(
        "paintPolygon",
        [triangle] {
            const unsigned char colour[4] = {1, 2, 3, 4};
            core()->paintPolygon(&frames().out, triangle, colour);
        },
        [] {
            const std::vector<std::vector<cv::Point>> contours{{{10, 10}, {2500, 100}, {300, 1900}}};
            cv::Mat out = mat(frames().out);
            cv::fillPoly(out, contours, cv::Scalar(1, 2, 3, 4));
        });
}

// The comma expression runs registerAll for its side effect and yields true, which gives the call
// a place in static initialisation.
const bool registered = (registerAll(), true);
} // namespace

CORVANTA_BENCH_MAIN()
