// The merge of three exposures into one tone-mapped image through FreeImage's float bitmaps and
// its Drago operator.

#include <FreeImage.h>
#include <opencv2/core.hpp>

#include "NvPixelCore.h"

namespace {

// Sum over all pixels of the truncated mean of the three channels. The per-pixel truncation
// decides ties between exposures, so it is summed here rather than from channel totals; 64 bits
// hold the sum of any image the image type allows.
quint64 brightness(const NvImage* image)
{
    quint64 sum = 0;
    for (int y = 0; y < image->height; ++y) {
        const unsigned char* pixel = image->data + qint64(y) * image->step;
        quint64 rowSum = 0;
        for (int x = 0; x < image->width; ++x, pixel += 3)
            rowSum += (unsigned(pixel[0]) + pixel[1] + pixel[2]) / 3;
        sum += rowSum;
    }
    return sum;
}

struct BitmapDeleter
{
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
typedef std::unique_ptr<FIBITMAP, BitmapDeleter> Bitmap;

} // namespace

bool NvPixelCore::checkConcordance(NvImage* a, NvImage* b, NvImage* c)
{
    if (!a || !b || !c)
        return false;
    for (const NvImage* image : {a, b, c})
        if (image->channels != 3 || !image->data)
            return false;
    return a->width == b->width && a->width == c->width && a->height == b->height && a->height == c->height &&
           a->step == b->step && a->step == c->step;
}

bool NvPixelCore::findOrder(NvImage* a, NvImage* b, NvImage* c, unsigned char*& darkest, unsigned char*& middle,
                            unsigned char*& brightest)
{
    darkest = middle = brightest = nullptr;
    if (!a || !b || !c)
        return false;
    const quint64 sa = brightness(a), sb = brightness(b), sc = brightness(c);
    if (sa > sb && sa > sc) {
        brightest = a->data;
        middle = sc >= sb ? c->data : b->data;
        darkest = sc >= sb ? b->data : c->data;
    } else if (sb > sa && sb > sc) {
        brightest = b->data;
        darkest = sc < sa ? c->data : a->data;
        middle = sc < sa ? a->data : c->data;
    } else if (sc > sa && sc > sb) {
        brightest = c->data;
        darkest = sb < sa ? b->data : a->data;
        middle = sb < sa ? a->data : b->data;
    } else {
        return false;
    }
    return true;
}

NvImage* NvPixelCore::applyToneMapping(NvImage* a, NvImage* b, NvImage* c, float ratio, float gamma, float exposure)
{
    unsigned char *darkest = nullptr, *middle = nullptr, *brightest = nullptr;
    if (!checkConcordance(a, b, c) || !findOrder(a, b, c, darkest, middle, brightest))
        return nullptr;
    const int width = a->width, height = a->height, step = a->step;
    try {
        Bitmap radiance(FreeImage_AllocateT(FIT_RGBF, width, height, 96));
        if (!radiance)
            return nullptr;
        // FreeImage keeps red, green, blue per float pixel; our channel 0 is its blue.
        const cv::Mat dark(height, width, CV_8UC3, darkest, size_t(step));
        const cv::Mat mid(height, width, CV_8UC3, middle, size_t(step));
        const cv::Mat bright(height, width, CV_8UC3, brightest, size_t(step));
        cv::Mat sum;
        dark.convertTo(sum, CV_32FC3, double(ratio * ratio));
        cv::scaleAdd(cv::Mat_<cv::Vec3f>(mid), ratio, cv::Mat_<cv::Vec3f>(bright), sum);
        cv::Mat floats(height, width, CV_32FC3, FreeImage_GetBits(radiance.get()), FreeImage_GetPitch(radiance.get()));
        const int reversed[] = {0, 2, 1, 1, 2, 0};
        cv::mixChannels(&sum, 1, &floats, 1, reversed, 3);

        Bitmap mapped(FreeImage_TmoDrago03(radiance.get(), double(gamma), double(exposure)));
        radiance.reset();
        if (!mapped || FreeImage_GetBPP(mapped.get()) != 24)
            return nullptr;
        // Rows of the 24-bit result hold blue, green, red bytes: our channel order as it stands.
        NvImage* image = new NvImage(width, height, 3, nullptr);
        const cv::Mat pixels(height, width, CV_8UC3, FreeImage_GetBits(mapped.get()), FreeImage_GetPitch(mapped.get()));
        cv::Mat target = image->cvMat();
        pixels.copyTo(target);
        return image;
    } catch (const cv::Exception&) {
        return nullptr;
    }
}
