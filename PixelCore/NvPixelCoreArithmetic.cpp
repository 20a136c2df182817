// Arithmetic, logic, look-up tables and thresholds of the processing service.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "NvPixelBlocks.h"
#include "NvPixelCore.h"
#include "NvPixelCoreCv.h"
#include "NvPixelRoutines.h"

using namespace NvPixelBlocks;
using NvPixelRoutines::Table;

namespace {

// Ten support points make nine straight segments per gamma curve; the values between them are
// interpolated.
const int GAMMA_LEVELS = 10;

enum BinaryOperation { OP_OR, OP_AND, OP_ADD, OP_SUBTRACT };

// Maps each byte to itself: the starting point for chained band steps and the entry that leaves
// alpha alone.
Table identityTable()
{
    Table table;
    for (int value = 0; value < 256; ++value)
        table[value] = static_cast<unsigned char>(value);
    return table;
}

// generateGammaCurve takes values before levels, linearTable levels before values. All four are
// plain int arrays, so the compiler would not notice a swap.
Table gammaTable(double gamma)
{
    int values[GAMMA_LEVELS], levels[GAMMA_LEVELS];
    NvPixelCore::generateGammaCurve(values, levels, GAMMA_LEVELS, gamma);
    return NvPixelRoutines::linearTable(levels, values, GAMMA_LEVELS);
}

// Runs `map` from the ROI-sized block at the source's first pixel into the destination's first
// pixel, or back into the same block, after the checks every byte mapping shares.
template <typename Map>
void mapBlock(NvPixelCore* core, const QString& where, NvImage* src, NvImage* dst, const QString& failure, Map&& map)
{
    if (!checkChannels(core, where, !dst || dst->channels == src->channels))
        return;
    // Only the size of the ROI counts here; its position is ignored and the block begins at pixel
    // (0, 0) in source and destination alike.
    const cv::Rect area(cv::Point(), roiSize(src));
    if (!checkInside(core, where, src, area) || !checkInside(core, where, dst, area))
        return;
    runCv(core, failure, [&] {
        // Copying a cv::Mat copies the header, not the pixels, so without a destination out and in
        // are the same memory and map must cope with working in place. With matching size and type
        // OpenCV writes into that memory instead of allocating a new buffer.
        const cv::Mat in = block(src, area);
        cv::Mat out = dst ? block(dst, area) : in;
        map(in, out);
    });
}

// Maps the block through one table per colour channel. The alpha channel stays.
void applyTables(NvPixelCore* core, const QString& where, NvImage* src, NvImage* dst, const Table tables[3],
                 const QString& failure)
{
    mapBlock(core, where, src, dst, failure, [&](const cv::Mat& in, cv::Mat& out) {
        const int cn = src->channels;
        // cv::LUT wants one interleaved entry per byte value with as many channels as the image.
        // With four channels, the entry for value 10 in channel 2 is byte 10 * 4 + 2 = 42.
        cv::Mat lut(1, 256, CV_8UC(cn));
        const Table identity = identityTable();
        for (int value = 0; value < 256; ++value)
            for (int k = 0; k < cn; ++k)
                lut.ptr()[value * cn + k] = k < 3 ? tables[k][value] : identity[value];
        // In place the identity entries already leave alpha unchanged, so there is nothing to
        // save. With a destination its own alpha is put back after the look-up has written the
        // source's alpha over it.
        AlphaKeeper keeper(dst ? out : cv::Mat());
        cv::LUT(in, lut, out);
        keeper.restore();
    });
}

// Bounds of the band threshold for one channel.
struct Band
{
    // For a range starting above 0 this is one below the requested low, because the steps compare
    // strictly.
    int low;
    int high;
    // Set when the requested low is 0, where no smaller bound exists to compare against.
    bool zeroBand;
    // Replaces a pixel of 0 in colour images before the band steps run, so that it can count as
    // inside a band starting at 0.
    int fill;
};

// Turns inclusive limits into bounds for strict comparisons: 100 and 150 give 99 and 151. Equal
// limits mean a single cut, marked by low == high in the result. At the ends of the byte range the
// bounds stay at 0 and 255.
Band bandOf(unsigned char low, unsigned char high)
{
    if (low == high)
        return Band{low, low, false, 0};
    const bool zeroBand = low == 0;
    return Band{zeroBand ? 0 : low - 1, high < 255 ? high + 1 : 255, zeroBand, high / 2};
}

// Chains the strict value-threshold steps into one table per channel.
void bandTables(int channels, const Band bands[3], Table tables[3])
{
    for (int k = 0; k < 3; ++k)
        tables[k] = identityTable();
    // Each step works on the output of the one before, so the order of the apply calls is part of
    // the result.
    auto apply = [&](int k, auto&& step) {
        for (unsigned char& value : tables[k])
            value = static_cast<unsigned char>(step(int(value)));
    };
    if (channels == 1) {
        const Band& b = bands[0];
        // No value lies below 0, so one comparison against the upper bound suffices. Limits 0 and
        // 50 give b.high 51: 0 to 50 become 255, 51 stays 51 and the rest becomes 0.
        if (b.low == 0) {
            apply(0, [&](int x) { return x < b.high ? 255 : x > b.high ? 0 : x; });
        } else if (b.low == b.high) {
            apply(0, [&](int x) { return x < b.low ? 0 : x > b.low ? 255 : x; });
        } else {
            // With limits 100 and 150 the first step clears everything outside 99 to 151; the
            // second raises what is above 99 to 255. In the end 99 keeps its value, 100 to 151 are
            // 255 and all others 0. Reversing the steps would clear the band, since 255 lies above
            // b.high.
            apply(0, [&](int x) { return x < b.low || x > b.high ? 0 : x; });
            apply(0, [&](int x) { return x > b.low ? 255 : x; });
        }
        // Must return before the test below: for one channel, bands 1 and 2 are zero-filled and
        // would look like single cuts.
        return;
    }
    // One channel with equal limits switches all three to a single cut at their lower bound. If
    // another channel asked for 50 to 80, it is then cut at 49 and its upper limit has no effect.
    const bool anyPoint = std::any_of(bands, bands + 3, [](const Band& b) { return b.low == b.high; });
    for (int k = 0; k < 3; ++k) {
        const Band& b = bands[k];
        if (anyPoint) {
            apply(k, [&](int x) { return x < b.low ? 0 : x > b.low ? 255 : x; });
            continue;
        }
        // With limits 0 and 50 a pixel of 0 first becomes 25, which passes the range step and is
        // raised to 255 by the last one. Left at 0 it would fail the strict x > 0 and stay black.
        if (b.zeroBand)
            apply(k, [&](int x) { return x < 1 ? b.fill : x; });
        apply(k, [&](int x) { return x < b.low || x > b.high ? 0 : x; });
        apply(k, [&](int x) { return x > b.low ? 255 : x; });
    }
}

} // namespace

int NvPixelCore::mean(NvImage* average, NvImage* image, unsigned int n)
{
    const QString where = QStringLiteral("mean");
    record().reset();
    // With n = 1 the old average would have weight 0, and n = 0 would divide by zero; both are
    // refused before the images are looked at.
    if (n < 2) {
        createError(0, QStringLiteral("mean - aN<=0"), ERR_PXCORE);
        return result();
    }
    if (!validateImage(average, where, true) || !validateImage(image, where, true))
        return result();
    if (!checkChannels(this, where, average->channels == image->channels))
        return result();
    if (average->width != image->width || average->height != image->height) {
        createError(0, where, ERR_WRONG_SIZE);
        return result();
    }
    if (!checkChannels(this, where, average->channels == 1 || average->channels == 3))
        return result();
    runCv(this, where + "()", [&] {
        cv::Mat a = average->cvMat();
        // The result goes back into the average's own pixels. With n = 4, an average of 100 and a
        // new value of 200 give 75 + 50 = 125.
        cv::addWeighted(a, double(n - 1) / n, image->cvMat(), 1.0 / n, 0.0, a);
    });
    return result();
}

namespace {

// Shared body of the four two-image operations. Callers have already reset the record and
// validated the pointers; dst may be null.
void binaryOperation(NvPixelCore* core, const QString& where, NvImage* first, NvImage* second, NvImage* dst,
                     BinaryOperation operation)
{
    if (!checkChannels(core, where, first->channels == second->channels && isPlainChannelCount(first->channels) &&
                                        (!dst || dst->channels == first->channels)))
        return;
    if (first->width != second->width || first->height != second->height) {
        core->createError(0, where, NvPixelCore::ERR_WRONG_SIZE);
        return;
    }
    // The second image needs no check of its own: it has the first's dimensions, so a rectangle
    // inside the one is inside the other. The destination is written from its first pixel,
    // whatever its ROI.
    const cv::Rect area = roiRect(first);
    if (!checkInside(core, where, first, area) || !checkInside(core, where, dst, cv::Rect(cv::Point(), area.size())))
        return;
    runCv(core, where + "()", [&] {
        const cv::Mat p = block(first, area), q = block(second, area);
        // Without a destination OR and AND overwrite the second operand, while add and subtract
        // overwrite the first. Callers depend on which image survives.
        const bool intoSecond = operation == OP_OR || operation == OP_AND;
        cv::Mat out = dst ? originBlock(dst, area.size()) : intoSecond ? q : p;
        // Has to be taken before the operation, which also runs over alpha; restoring afterwards
        // leaves the output image with the alpha it had.
        AlphaKeeper keeper(out);
        switch (operation) {
        case OP_OR: cv::bitwise_or(p, q, out); break;
        case OP_AND: cv::bitwise_and(p, q, out); break;
        case OP_ADD: cv::add(p, q, out); break;
        // Halved difference, negative giving 0 and halves rounding to even.
        case OP_SUBTRACT: cv::addWeighted(p, 0.5, q, -0.5, 0.0, out); break;
        }
        keeper.restore();
    });
}

} // namespace

// The && chain stops at the first invalid image, so that one is what the record names and no
// pixels are touched.
int NvPixelCore::orLgc(NvImage* first, NvImage* second, NvImage* dst)
{
    const QString where = QStringLiteral("or");
    record().reset();
    if (validateImage(first, where, true) && validateImage(second, where, true) && validateImage(dst, where, false))
        binaryOperation(this, where, first, second, dst, OP_OR);
    return result();
}

int NvPixelCore::andLgc(NvImage* first, NvImage* second, NvImage* dst)
{
    const QString where = QStringLiteral("and");
    record().reset();
    if (validateImage(first, where, true) && validateImage(second, where, true) && validateImage(dst, where, false))
        binaryOperation(this, where, first, second, dst, OP_AND);
    return result();
}

// Sums saturate: 200 + 100 gives 255.
int NvPixelCore::add(NvImage* first, NvImage* second, NvImage* dst)
{
    const QString where = QStringLiteral("add");
    record().reset();
    if (validateImage(first, where, true) && validateImage(second, where, true) && validateImage(dst, where, false))
        binaryOperation(this, where, first, second, dst, OP_ADD);
    return result();
}

// Halving fits the difference to a byte's positive half: 200 and 50 give 75, while 50 and 200 give
// 0.
int NvPixelCore::substract(NvImage* first, NvImage* second, NvImage* dst)
{
    const QString where = QStringLiteral("substract");
    record().reset();
    if (validateImage(first, where, true) && validateImage(second, where, true) && validateImage(dst, where, false))
        binaryOperation(this, where, first, second, dst, OP_SUBTRACT);
    return result();
}

// Four constants are read whatever the channel count, so the array needs four entries even for a
// one-channel image.
int NvPixelCore::mulC(NvImage* src, const unsigned int constants[4], bool allChannels, NvImage* dst)
{
    const QString where = QStringLiteral("mulC");
    record().reset();
    if (!validateImage(src, where, true) || !validateImage(dst, where, false))
        return result();
    if (!checkChannels(this, where, (!dst || dst->channels == src->channels) && isPlainChannelCount(src->channels)))
        return result();
    const cv::Rect area = roiRect(src);
    // Unlike the table mappings, this writes at the destination's ROI corner, with the size taken
    // from the source ROI.
    const cv::Rect target = dst ? cv::Rect(cv::Point(dst->roi.x, dst->roi.y), area.size()) : area;
    if (!checkInside(this, where, src, area) || !checkInside(this, where, dst, target))
        return result();
    runCv(this, where + "()", [&] {
        const cv::Mat in = block(src, area);
        cv::Mat out = dst ? block(dst, target) : in;
        // Only the low byte of a constant is used, so 256 acts as 0. A factor of 255 leaves a
        // channel unchanged; 128 turns 200 into 100.
        const cv::Scalar factors(constants[0] & 0xff, constants[1] & 0xff, constants[2] & 0xff, constants[3] & 0xff);
        // An empty matrix means there is no alpha to put back, so with allChannels the fourth
        // constant takes effect.
        AlphaKeeper keeper(allChannels ? cv::Mat() : out);
        cv::multiply(in, factors, out, 1.0 / 255.0);
        keeper.restore();
    });
    return result();
}

// Three limits are read from each array even for one channel. With low 50 and high 150, values up
// to 50 become 0, values from 150 on become 255, and 100 lands halfway.
int NvPixelCore::contrast(NvImage* src, const int low[3], const int high[3], NvImage* dst)
{
    const QString where = QStringLiteral("contrast");
    record().reset();
    if (!validateImage(src, where, true) || !validateImage(dst, where, false))
        return result();
    if (!checkChannels(this, where, isPlainChannelCount(src->channels)))
        return result();
    // Between low and high the value is stretched over 0..255; a low above its high gives a step
    // at low, as the levels are then taken in their order.
    Table tables[3];
    for (int k = 0; k < 3; ++k) {
        const int levels[4] = {0, low[k], high[k], 255};
        const int values[4] = {0, 0, 255, 255};
        tables[k] = NvPixelRoutines::linearTable(levels, values, 4);
    }
    applyTables(this, where, src, dst, tables, where + "()");
    return result();
}

// Builds one curve per colour channel; one-channel images are refused here and belong to lut.
int NvPixelCore::lut3(NvImage* src, const double gamma[3], NvImage* dst)
{
    const QString where = QStringLiteral("lut");
    record().reset();
    if (!validateImage(src, where, true) || !validateImage(dst, where, false))
        return result();
    if (!checkChannels(this, QStringLiteral("lut3"), src->channels == 3 || src->channels == 4))
        return result();
    const Table tables[3] = {gammaTable(gamma[0]), gammaTable(gamma[1]), gammaTable(gamma[2])};
    applyTables(this, where, src, dst, tables, QStringLiteral("lut3"));
    return result();
}

// applyTables expects three tables, so the single curve is repeated, though a one-channel image
// uses just the first.
int NvPixelCore::lut(NvImage* src, double gamma, NvImage* dst)
{
    const QString where = QStringLiteral("lut");
    record().reset();
    if (!validateImage(src, where, true) || !validateImage(dst, where, false))
        return result();
    if (!checkChannels(this, where, src->channels == 1))
        return result();
    const Table curve = gammaTable(gamma);
    const Table tables[3] = {curve, curve, curve};
    applyTables(this, where, src, dst, tables, where);
    return result();
}

// Fills n support points of 255 * (i / (n - 1)) ^ (1 / gamma); both arrays need n entries. With n
// = 10 and gamma 2, point 4 is level 112 with value 170, as the root of 4/9 is 2/3. For n below 2
// the arrays stay untouched.
void NvPixelCore::generateGammaCurve(int* values, int* levels, int n, double gamma)
{
    if (n < 2)
        return;
    // Integer division: ten points give a step of 28, so the last level would be 252. The
    // assignment after the loop moves it to 255.
    const int levelStep = 255 / (n - 1);
    for (int i = 0; i < n; ++i) {
        levels[i] = i * levelStep;
        // Clamped so that an exponent at or below 0 cannot leave the byte range.
        const double value = 255.0 * std::pow(double(i) / (n - 1), 1.0 / gamma);
        // std::clamp passes NaN through and converting it to int is undefined, hence the separate
        // test.
        values[i] = std::isnan(value) ? 0 : int(std::clamp(std::floor(value), 0.0, 255.0));
    }
    // Pins both ends whatever gamma is, so the curve covers the whole byte range.
    levels[0] = values[0] = 0;
    levels[n - 1] = values[n - 1] = 255;
}

// Writes one threshold for a one-channel image and three otherwise, so the array must have room
// for that many. Entries beyond a failed channel are not written.
int NvPixelCore::computeTreshold(NvImage* image, unsigned char* thresholds)
{
    const QString where = QStringLiteral("computeTreshold");
    record().reset();
    if (!validateImage(image, where, true))
        return result();
    if (!checkChannels(this, where, isPlainChannelCount(image->channels)))
        return result();
    // One-channel images are measured in an ROI-sized block at the first pixel, the others in the
    // ROI at its actual position.
    const cv::Rect area = image->channels == 1 ? cv::Rect(cv::Point(), roiSize(image)) : roiRect(image);
    if (!checkInside(this, where, image, area))
        return result();
    const int colourChannels = image->channels == 1 ? 1 : 3;
    for (int k = 0; k < colourChannels; ++k) {
        const bool found = runCv(this, where, [&] {
            const cv::Mat region = block(image, area);
            // plane starts as a view of the image. For several channels extractChannel needs a
            // different type and allocates a new buffer, so the image is not overwritten.
            cv::Mat plane = region, binary;
            if (image->channels > 1)
                cv::extractChannel(region, plane, k);
            // With THRESH_OTSU the given threshold of 0 is ignored and the computed one is
            // returned. The binary image is a by-product that is dropped.
            thresholds[k] = cv::saturate_cast<unsigned char>(
                cv::threshold(plane, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU));
        });
        if (!found)
            break;
    }
    return result();
}

int NvPixelCore::treshold(NvImage* src, const unsigned char low[3], const unsigned char high[3], NvImage* dst)
{
    const QString where = QStringLiteral("threshold");
    record().reset();
    if (!validateImage(src, where, true) || !validateImage(dst, where, false))
        return result();
    if (!checkChannels(this, where, isPlainChannelCount(src->channels)))
        return result();
    // One-channel callers need to supply just one limit each; the remaining entries of low and
    // high are then not read.
    const int bandCount = src->channels == 1 ? 1 : 3;
    Band bands[3] = {bandOf(low[0], high[0]), {}, {}};
    for (int k = 1; k < bandCount; ++k)
        bands[k] = bandOf(low[k], high[k]);
    Table tables[3];
    bandTables(src->channels, bands, tables);
    // Band tables have at most four runs: compared byte by byte, not looked up.
    const NvPixelRoutines::BandMap maps[3] = {NvPixelRoutines::bandMapOf(tables[0]), NvPixelRoutines::bandMapOf(tables[1]),
                                              NvPixelRoutines::bandMapOf(tables[2])};
    mapBlock(this, where, src, dst, where,
             [&](const cv::Mat& in, cv::Mat& out) { NvPixelRoutines::applyBandMaps(in, out, maps); });
    return result();
}

int NvPixelCore::tresholdAuto(NvImage* src, unsigned char* thresholds, NvImage* dst)
{
    const QString where = QStringLiteral("thresholdAuto");
    record().reset();
    if (!validateImage(src, where, true) || !validateImage(dst, where, false))
        return result();
    if (!checkChannels(this, where, isPlainChannelCount(src->channels)))
        return result();
    unsigned char found[3] = {0, 0, 0};
    // Works on the same thread record, so a failure recorded there is what result returns here.
    if (computeTreshold(src, found) != ERR_OK)
        return result();
    // Passing the same values as low and high selects the single cut: below the threshold 0, above
    // it 255, and a pixel equal to it keeps its value.
    treshold(src, found, found, dst);
    // Copies three entries even for one channel, where the last two are 0. The thresholds are
    // handed over even if applying them failed, but not if computing them did.
    if (thresholds)
        std::copy(found, found + 3, thresholds);
    return result();
}

int NvPixelCore::invert(NvImage* src, NvImage* dst)
{
    const QString where = QStringLiteral("invert");
    record().reset();
    if (!validateImage(src, where, true) || !validateImage(dst, where, false))
        return result();
    if (!checkChannels(this, where, src->channels == 1 && (!dst || dst->channels == 1)))
        return result();
    // With a destination its ROI sets the size, and the block starts at the first pixel of both
    // images.
    const cv::Rect area(cv::Point(), dst ? roiSize(dst) : roiSize(src));
    // Without a destination only an ROI covering the image has a place for the result.
    if (checkInside(this, where, src, area) && checkInside(this, where, dst, area) && (dst || roiCoversImage(src))) {
        runCv(this, where + "()", [&] {
            const cv::Mat in = block(src, area);
            cv::Mat out = dst ? block(dst, area) : in;
            cv::bitwise_not(in, out);
        });
    }
    // Reached also when nothing was inverted; the source ROI is the whole image from here on. The
    // earlier returns leave it alone.
    src->roi = NvImage::Roi{0, 0, src->width, src->height};
    return result();
}

// A pixel turns 255 when it is no brighter than its neighbourhood's mean minus offset, otherwise
// 0. With a mean of 120 and an offset of 5, 115 becomes 255 and 116 becomes 0.
int NvPixelCore::adaptTreshold(NvImage* src, NvImage* dst, int blockSize, double offset)
{
    const QString where = QStringLiteral("adaptTreshold");
    record().reset();
    if (!validateImage(src, where, true) || !validateImage(dst, where, false))
        return result();
    if (dst && (dst->width != src->width || dst->height != src->height)) {
        createError(0, where, ERR_WRONG_SIZE);
        return result();
    }
    if (!checkChannels(this, where, src->channels == 1 && (!dst || dst->channels == 1)))
        return result();
    // The neighbourhood needs a centre pixel, and OpenCV raises an exception for even sizes;
    // checking here reports ERR_PXCORE instead.
    if (blockSize < 3 || blockSize % 2 == 0) {
        createError(0, where, ERR_PXCORE);
        return result();
    }
    const cv::Rect area = roiRect(src);
    const cv::Rect target = dst ? roiRect(dst) : area;
    if (!checkInside(this, where, src, area) || !checkInside(this, where, dst, target))
        return result();
    // Equal image dimensions do not imply equal ROIs. A mismatch would make OpenCV allocate a new
    // output and leave the destination's pixels unwritten.
    if (target.size() != area.size()) {
        createError(0, where, ERR_WRONG_SIZE);
        return result();
    }
    // Without a destination the ROI is thresholded in place; OpenCV keeps its own mean buffer then.
    runCv(this, where + "()", [&] {
        const cv::Mat in = block(src, area);
        cv::Mat out = dst ? block(dst, target) : in;
        cv::adaptiveThreshold(in, out, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, blockSize, offset);
    });
    return result();
}
