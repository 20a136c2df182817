// Colour conversion and channel operations of the processing service.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <functional>

#include "NvPixelBlocks.h"
#include "NvPixelCore.h"
#include "NvPixelCoreCv.h"
#include "NvPixelRoutines.h"

using namespace NvPixelBlocks;

namespace {

// Converts the colour channels of `in` into those of `out` (same size and channel count, 3 or 4);
// out's alpha is not written and out may be the same block as in.
typedef std::function<void(const cv::Mat& in, cv::Mat& out)> ColourConversion;

// Builds a conversion around one cvtColor code. A three-channel input with a separate output is
// converted straight into it. In-place calls and four-channel images go through temporaries,
// because cvtColor would reallocate an output whose type differs from its result, and the image
// would never receive the pixels.
ColourConversion openCvConversion(int code)
{
    return [code](const cv::Mat& in, cv::Mat& out) {
        // Equal data pointers mean an in-place call. The direct path relies on out already having
        // the input's size and type: cvtColor then keeps out's buffer and writes through to the
        // image.
        if (in.channels() == 3 && out.data != in.data) {
            cv::cvtColor(in, out, code);
            return;
        }
        // This only copies the header. For four channels the next cvtColor needs a three-channel
        // output, so rgb gets a buffer of its own and the input pixels stay as they are.
        cv::Mat rgb = in;
        if (in.channels() == 4)
            cv::cvtColor(in, rgb, cv::COLOR_RGBA2RGB);
        cv::Mat converted;
        cv::cvtColor(rgb, converted, code);
        const int pairs[] = {0, 0, 1, 1, 2, 2};
        // mixChannels writes into the existing buffer of out and touches only the listed channels,
        // which is how a fourth channel keeps its values.
        cv::mixChannels(&converted, 1, &out, 1, pairs, 3);
    };
}

// Model and direction are captured by value, so the returned function stays usable after this call
// ends. Unlike openCvConversion it adds no temporaries: in and out reach the routine as they are,
// so the routine itself has to meet the ColourConversion rules on alpha and shared pixels.
ColourConversion ownConversion(NvPixelRoutines::ColourModel model, bool toRgb)
{
    return [model, toRgb](const cv::Mat& in, cv::Mat& out) {
        if (toRgb)
            NvPixelRoutines::modelToRgb(in, out, model);
        else
            NvPixelRoutines::rgbToModel(in, out, model);
    };
}

// The whole of a colour-model operation after its record is reset: source ROI into the
// destination's first pixel; without a destination the image is converted only when its ROI
// covers it, as the result would otherwise have no place to go.
void convertColours(NvPixelCore* core, const QString& name, NvImage* src, NvImage* dst,
                    const ColourConversion& conversion)
{
    // A null dst passes this step and selects in-place work; a null src does not.
    if (!core->validateImage(src, name, true) || !core->validateImage(dst, name, false))
        return;
    if (!checkChannels(core, name, (src->channels == 3 || src->channels == 4) && (!dst || dst->channels == src->channels)))
        return;
    const cv::Rect area = roiRect(src);
    // The ROI of dst is not consulted. A source ROI of 100 x 50 at (20, 10) needs a destination of
    // at least 100 x 50 and fills it from (0, 0).
    if (!checkInside(core, name, src, area) || !checkInside(core, name, dst, cv::Rect(cv::Point(), area.size())))
        return;
    // No error is created here, so the caller gets the result of the freshly reset record although
    // no pixel has changed.
    if (!dst && !roiCoversImage(src))
        return;
    runCv(core, name + "()", [&] {
        const cv::Mat in = block(src, area);
        // Without a destination, out is a second header on the same pixels, which the conversion
        // recognises by its data pointer.
        cv::Mat out = dst ? originBlock(dst, area.size()) : in;
        conversion(in, out);
    });
}

} // namespace

// Combines two images, at least one of which carries alpha, and writes to dst, or over first when
// dst is null. All arguments are checked before any pixel is written.
int NvPixelCore::alphaCombine(NvImage* first, NvImage* second, AlphaCompType type, NvImage* dst)
{
    const QString where = QStringLiteral("alphaCombine");
    // The reset comes before the first check, so that result() speaks for this call and not for an
    // earlier one.
    record().reset();
    if (!validateImage(first, where, true) || !validateImage(second, where, true) || !validateImage(dst, where, false))
        return result();
    // Three with four channels, four with three and four with four pass; three with three fails,
    // as neither operand would supply alpha.
    const bool operandsOk = first->channels >= 3 && first->channels <= 4 && second->channels >= 3 &&
                            second->channels <= 4 && (first->channels == 4 || second->channels == 4);
    if (!checkChannels(this, where, operandsOk && (!dst || dst->channels == 3 || dst->channels == 4)))
        return result();
    // Only the size of the ROI counts, not its position: a 40 x 30 ROI at (10, 10) gives the
    // rectangle (0, 0, 40, 30) in all the images.
    cv::Rect area(cv::Point(), roiSize(first));
    // A three-channel destination takes only the part that its own ROI covers.
    if (dst && dst->channels == 3)
        area &= cv::Rect(cv::Point(), roiSize(dst));
    // This has to follow the narrowing above. With a first ROI of 40 x 30 and a three-channel
    // destination ROI of 20 x 20, the operands need to cover only 20 x 20.
    if (!checkInside(this, where, first, area) || !checkInside(this, where, second, area) ||
        !checkInside(this, where, dst, area))
        return result();
    // An enum parameter can hold a value outside its enumerators, so it is tested before the
    // routine acts on it.
    if (!NvPixelRoutines::isAlphaCompType(type)) {
        createError(STS_BAD_ARG_ERR, where + "()", 0);
        return result();
    }
    runCv(this, where + "()", [&] {
        cv::Mat out = block(dst ? dst : first, area);
        NvPixelRoutines::alphaComposite(block(first, area), block(second, area), out, type, dst != nullptr);
    });
    return result();
}

// Copies one channel of the source ROI into one channel of dst. A ROI reaching beyond the source
// is clipped instead of rejected. Two-channel images are refused on either side.
int NvPixelCore::copyChannel(NvImage* src, int srcChannel, NvImage* dst, int dstChannel)
{
    const QString where = QStringLiteral("copyChannel");
    record().reset();
    if (!validateImage(src, where, true) || !validateImage(dst, where, true))
        return result();
    if (!checkChannels(this, where,
                       src->channels != 2 && dst->channels != 2 && srcChannel >= 0 && srcChannel < src->channels &&
                           dstChannel >= 0 && dstChannel < dst->channels))
        return result();
    const cv::Rect roi = roiRect(src);
    const bool clipped = !isInside(src, roi);
    // For a ROI starting at x = -5 with width 20 on a source 100 wide, from starts at 0 with width
    // 15 and to starts at 5. The destination therefore needs 20 columns.
    const cv::Rect from = roi & cv::Rect(0, 0, src->width, src->height);
    // Every pixel keeps its place relative to the ROI's corner.
    const cv::Rect to(std::max(0, -roi.x), std::max(0, -roi.y), from.width, from.height);
    // Checked before the fill below, so a destination that is too small is refused with its old
    // content intact.
    if (!from.empty() && !checkInside(this, where, dst, to))
        return result();
    // The fill covers places for which the clipped ROI has no source pixel. It must precede the
    // copy, which it would otherwise erase.
    if (clipped)
        dst->fillColor(0, 0, 0, false);
    // A ROI entirely outside the source still gets the fill above, and then ends with a size
    // error.
    if (from.empty()) {
        createError(STS_SIZE_ERR, where + "()", 0);
        return result();
    }
    runCv(this, where + "()", [&] {
        const cv::Mat in = block(src, from);
        cv::Mat out = block(dst, to);
        // A pair is source channel, then destination channel; the other channels of dst are not
        // written by this step.
        const int pair[] = {srcChannel, dstChannel};
        cv::mixChannels(&in, 1, &out, 1, pair, 1);
    });
    return result();
}

// Converts whole images and ignores both ROIs, hence the comparison of full widths and heights.
// The pixels go into the existing buffer of dst.
int NvPixelCore::convertChannelNum(NvImage* src, NvImage* dst)
{
    const QString where = QStringLiteral("convertChannelNum");
    record().reset();
    if (!validateImage(src, where, true) || !validateImage(dst, where, true))
        return result();
    if (src->width != dst->width || src->height != dst->height) {
        createError(0, where, ERR_WRONG_SIZE);
        return result();
    }
    if (!checkChannels(this, where, isPlainChannelCount(src->channels) && isPlainChannelCount(dst->channels)))
        return result();
    runCv(this, where + "()", [&] {
        const cv::Mat in = src->cvMat();
        cv::Mat out = dst->cvMat();
        const int from = src->channels, to = dst->channels;
        // The branches that use mixChannels leave a fourth destination channel unwritten, so a
        // caller wanting defined alpha has to set it beforehand, as the in-place overload does.
        if (from == to) {
            in.copyTo(out);
        } else if (from == 1 && to == 3) {
            cv::cvtColor(in, out, cv::COLOR_GRAY2RGB);
        } else if (from == 1 && to == 4) {
            const int pairs[] = {0, 0, 0, 1, 0, 2};
            cv::mixChannels(&in, 1, &out, 1, pairs, 3);
        } else if (to == 1) {
            // Uses the usual luminance weights, not an average: pure red (255, 0, 0) becomes 76.
            // Alpha has no influence.
            cv::cvtColor(in, out, from == 3 ? cv::COLOR_RGB2GRAY : cv::COLOR_RGBA2GRAY);
        } else {
            // Three to four keeps the destination's alpha; four to three drops the source's.
            const int pairs[] = {0, 0, 1, 1, 2, 2};
            cv::mixChannels(&in, 1, &out, 1, pairs, 3);
        }
    });
    return result();
}

// Changes the channel count of an image by converting into a temporary and exchanging buffers. An
// image that already has the requested count returns at once, before the count itself is checked.
int NvPixelCore::convertChannelNum(NvImage* image, int channelCount)
{
    const QString where = QStringLiteral("convertChannelNum");
    record().reset();
    if (!validateImage(image, where, true) || image->channels == channelCount)
        return result();
    if (!checkChannels(this, where, isPlainChannelCount(image->channels) && isPlainChannelCount(channelCount)))
        return result();
    NvImage converted(image->width, image->height, channelCount, nullptr);
    if (!converted.data) {
        createError(0, where, ERR_NULL_POINTER);
        return result();
    }
    // Neither one to four nor three to four writes alpha, so the new buffer is made opaque first;
    // without this its alpha would be whatever the allocation held.
    if (channelCount == 4)
        converted.cvMat().setTo(cv::Scalar::all(255));
    // The inner call resets the record and fills it again. Buffers are exchanged only on success,
    // so a failed conversion leaves the image as it was.
    if (convertChannelNum(image, &converted) == ERR_OK)
        swapBuffers(image, &converted);
    return result();
}

// Each new channel is a row's three factors times the old channels plus the row's fourth value,
// saturated to the pixel range: with the row {1, 0, 0, 10}, 100 becomes 110 and 250 becomes 255.
int NvPixelCore::colorTwist(NvImage* src, const float matrix[3][4], NvImage* dst)
{
    const QString where = QStringLiteral("colorTwist");
    record().reset();
    if (!validateImage(src, where, true) || !validateImage(dst, where, false))
        return result();
    if (!checkChannels(this, where, (src->channels == 3 || src->channels == 4) && (!dst || dst->channels == src->channels)))
        return result();
    const cv::Rect area = roiRect(src);
    if (!checkInside(this, where, src, area) || !checkInside(this, where, dst, cv::Rect(cv::Point(), area.size())))
        return result();
    runCv(this, where + "()", [&] {
        const cv::Mat in = block(src, area);
        cv::Mat out = dst ? originBlock(dst, area.size()) : in;
        if (src->channels == 3) {
            // The matrix is read as twelve consecutive floats, row by row.
            cv::transform(in, out, cv::Matx34f(&matrix[0][0]));
            return;
        }
        // The alpha channel is neither read nor written.
        cv::Matx<float, 3, 5> twist;
        // A four-channel source needs one more column. Matx starts at zero, so column 3, the
        // factor for alpha, stays 0 and the offset moves from index 3 to index 4.
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col)
                twist(row, col) = matrix[row][col];
            twist(row, 4) = matrix[row][3];
        }
        // Three rows yield a three-channel result, which does not fit a four-channel out; it is
        // collected here and its channels are copied over.
        cv::Mat colours;
        cv::transform(in, colours, twist);
        const int pairs[] = {0, 0, 1, 1, 2, 2};
        cv::mixChannels(&colours, 1, &out, 1, pairs, 3);
    });
    return result();
}

// Converts a planar frame, full-size luma followed directly by two quarter-size chroma planes,
// into the whole of a three-channel dst. The ROI plays no part.
int NvPixelCore::YUV420toRGB(unsigned char* frame, unsigned int length, NvImage* dst)
{
    const QString where = QStringLiteral("YUV420toRGB");
    record().reset();
    if (!frame) {
        createError(0, where, ERR_NULL_POINTER);
        return result();
    }
    if (!validateImage(dst, where, true) || !checkChannels(this, where, dst->channels == 3))
        return result();
    const int w = dst->width, h = dst->height;
    // A 640 x 480 frame needs 307200 + 2 * 76800 = 460800 bytes. Halves round down, so 5 x 3 needs
    // 15 + 2 * 2 = 19. The 64-bit arithmetic keeps large products from overflowing int.
    const qint64 lumaBytes = qint64(w) * h, chromaBytes = qint64(w / 2) * (h / 2);
    if (qint64(length) < lumaBytes + 2 * chromaBytes) {
        createError(0, where, ERR_WRONG_SIZE);
        return result();
    }
    // The outcome is kept so that the odd-size status below is raised only after a successful
    // conversion and does not cover an earlier failure.
    const bool converted = runCv(this, where + "()", [&] {
        cv::Mat out = dst->cvMat();
        NvPixelRoutines::yuv420ToRgb(frame, frame + lumaBytes, frame + lumaBytes + chromaBytes, w, out);
    });
    // An odd last column or row has no chroma of its own and is left as it was.
    if (converted && ((w | h) & 1))
        createError(STS_DOUBLE_SIZE, where + "()", 0);
    return result();
}

// Converts the source ROI of packed two-channel video into dst from its first pixel. The differing
// channel counts rule out in-place work, so dst is mandatory.
int NvPixelCore::YUV422toRGB(NvImage* src, NvImage* dst)
{
    const QString where = QStringLiteral("YUV422toRGB");
    record().reset();
    if (!validateImage(src, where, true) || !validateImage(dst, where, true))
        return result();
    if (!checkChannels(this, where, src->channels == 2 && dst->channels == 3))
        return result();
    const cv::Rect area = roiRect(src);
    if (!checkInside(this, where, src, area) || !checkInside(this, where, dst, cv::Rect(cv::Point(), area.size())))
        return result();
    const bool converted = runCv(this, where + "()", [&] {
        cv::Mat out = originBlock(dst, area.size());
        NvPixelRoutines::yuv422ToRgb(block(src, area), out);
    });
    // Chroma is shared by horizontal pairs of pixels, so only an odd width matters here, while
    // 4:2:0 also depends on the height. The status is raised after the pixels are written.
    if (converted && (area.width & 1))
        createError(STS_DOUBLE_SIZE, where + "()", 0);
    return result();
}

// convertColours returns nothing and leaves its outcome in the record, so the reset has to come
// before it and result() after it. The other model conversions follow the same order.
int NvPixelCore::YUVtoRGB(NvImage* src, NvImage* dst)
{
    record().reset();
    convertColours(this, QStringLiteral("YUVtoRGB"), src, dst, openCvConversion(cv::COLOR_YUV2RGB));
    return result();
}

// With 8-bit pixels OpenCV centres both chroma channels on 128, so white gives (255, 128, 128).
int NvPixelCore::RGBtoYUV(NvImage* src, NvImage* dst)
{
    record().reset();
    convertColours(this, QStringLiteral("RGBtoYUV"), src, dst, openCvConversion(cv::COLOR_RGB2YUV));
    return result();
}

int NvPixelCore::LUVtoRGB(NvImage* src, NvImage* dst)
{
    record().reset();
    convertColours(this, QStringLiteral("LUVtoRGB"), src, dst, ownConversion(NvPixelRoutines::MODEL_LUV, true));
    return result();
}

int NvPixelCore::RGBtoLUV(NvImage* src, NvImage* dst)
{
    record().reset();
    convertColours(this, QStringLiteral("RGBtoLUV"), src, dst, ownConversion(NvPixelRoutines::MODEL_LUV, false));
    return result();
}

int NvPixelCore::HLStoRGB(NvImage* src, NvImage* dst)
{
    record().reset();
    convertColours(this, QStringLiteral("HLStoRGB"), src, dst, ownConversion(NvPixelRoutines::MODEL_HLS, true));
    return result();
}

int NvPixelCore::RGBtoHLS(NvImage* src, NvImage* dst)
{
    record().reset();
    convertColours(this, QStringLiteral("RGBtoHLS"), src, dst, ownConversion(NvPixelRoutines::MODEL_HLS, false));
    return result();
}

int NvPixelCore::HSVtoRGB(NvImage* src, NvImage* dst)
{
    record().reset();
    convertColours(this, QStringLiteral("HSVtoRGB"), src, dst, ownConversion(NvPixelRoutines::MODEL_HSV, true));
    return result();
}

int NvPixelCore::RGBtoHSV(NvImage* src, NvImage* dst)
{
    record().reset();
    convertColours(this, QStringLiteral("RGBtoHSV"), src, dst, ownConversion(NvPixelRoutines::MODEL_HSV, false));
    return result();
}

// Wraps the three bytes as a 1 x 1 image, so that a single colour goes through the same routine as
// LUVtoRGB and gives matching values.
int NvPixelCore::calcRGB(unsigned char l, unsigned char u, unsigned char v, unsigned char& r, unsigned char& g,
                         unsigned char& b)
{
    record().reset();
    unsigned char luv[3] = {l, u, v}, rgb[3] = {0, 0, 0};
    runCv(this, QStringLiteral("RGB()"), [&] {
        cv::Mat in(1, 1, CV_8UC3, luv), out(1, 1, CV_8UC3, rgb);
        NvPixelRoutines::modelToRgb(in, out, NvPixelRoutines::MODEL_LUV);
    });
    // The outputs are assigned even after a failure; rgb starts at zero, so a conversion that
    // stops before writing yields black.
    r = rgb[0], g = rgb[1], b = rgb[2];
    return result();
}

// The inputs are copied into a local array first, so the caller may pass the same variables as
// outputs.
int NvPixelCore::calcLUV(unsigned char r, unsigned char g, unsigned char b, unsigned char& l, unsigned char& u,
                         unsigned char& v)
{
    record().reset();
    unsigned char rgb[3] = {r, g, b}, luv[3] = {0, 0, 0};
    runCv(this, QStringLiteral("LUV()"), [&] {
        cv::Mat in(1, 1, CV_8UC3, rgb), out(1, 1, CV_8UC3, luv);
        NvPixelRoutines::rgbToModel(in, out, NvPixelRoutines::MODEL_LUV);
    });
    l = luv[0], u = luv[1], v = luv[2];
    return result();
}

// With a destination, the source ROI goes to its first pixel; without one, src itself becomes a
// one-channel image.
int NvPixelCore::RGBtoGrayscale(NvImage* src, NvImage* dst)
{
    const QString where = QStringLiteral("RGBtoGrayscale");
    record().reset();
    if (!validateImage(src, where, true) || !validateImage(dst, where, false))
        return result();
    if (!checkChannels(this, where, !dst || dst->channels == 1) ||
        !checkChannels(this, where, src->channels == 3 || src->channels == 4))
        return result();
    const int code = src->channels == 3 ? cv::COLOR_RGB2GRAY : cv::COLOR_RGBA2GRAY;
    if (dst) {
        const cv::Rect area = roiRect(src);
        if (!checkInside(this, where, src, area) || !checkInside(this, where, dst, cv::Rect(cv::Point(), area.size())))
            return result();
        runCv(this, where + "()", [&] {
            cv::Mat out = originBlock(dst, area.size());
            cv::cvtColor(block(src, area), out, code);
        });
        return result();
    }
    // The image turns into a one-channel image, so all of it is converted whatever its ROI.
    NvImage gray(src->width, src->height, 1, nullptr);
    if (!gray.data) {
        createError(0, where, ERR_NULL_POINTER);
        return result();
    }
    // The buffers are exchanged only after a successful conversion; otherwise src keeps its
    // colours and channel count.
    if (runCv(this, where + "()", [&] {
            cv::Mat out = gray.cvMat();
            cv::cvtColor(src->cvMat(), out, code);
        }))
        swapBuffers(src, &gray);
    return result();
}

// Exchanges the first and third channels, either in place or from the source ROI into dst's first
// pixel. In place, a three-channel image may have a partial ROI.
int NvPixelCore::swapRB(NvImage* src, NvImage* dst)
{
    const QString where = QStringLiteral("SwapRB");
    record().reset();
    if (!validateImage(src, where, true) || !validateImage(dst, where, false))
        return result();
    if (!checkChannels(this, where, (src->channels == 3 || src->channels == 4) && (!dst || dst->channels == src->channels)))
        return result();
    const cv::Rect area = roiRect(src);
    if (!checkInside(this, where, src, area) || !checkInside(this, where, dst, cv::Rect(cv::Point(), area.size())))
        return result();
    // A four-channel image is swapped in place only when its ROI covers it, like the other
    // conversions that go through a temporary.
    if (!dst && src->channels == 4 && !roiCoversImage(src))
        return result();
    runCv(this, where + "()", [&] {
        cv::Mat in = block(src, area);
        if (!dst) {
            NvPixelRoutines::swapRedBlue(in);
            return;
        }
        cv::Mat out = originBlock(dst, area.size());
        if (src->channels == 3) {
            cv::cvtColor(in, out, cv::COLOR_RGB2BGR);
        } else {
            // Alpha is not listed, so dst keeps its own; a four-channel cvtColor swap would copy
            // the source's instead.
            const int pairs[] = {0, 2, 1, 1, 2, 0};
            cv::mixChannels(&in, 1, &out, 1, pairs, 3);
        }
    });
    return result();
}
