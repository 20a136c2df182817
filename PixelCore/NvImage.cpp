/*
 * Owns 8-bit pixel buffers and converts them to and from float, 16-bit, QImage and OpenCV forms.
 * New geometry goes through allocate, which releases the old buffer, computes the padded step and
 * asks obtainBuffer for memory; releaseBuffer takes buffers back. Those two consult the
 * process-wide pool under its mutex, keyed by width, height and channels, so these fields must
 * still describe the buffer when it is released. Several operations work on a block of the ROI's
 * size at the image origin, not at the ROI's position.
 */
#include "NvImage.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "NvPixelCore.h"
#include "NvPixelRoutines.h"

bool NvImage::theUseMemPool = false;
qint64 NvImage::theMemPoolLimit = 0;
qint64 NvImage::theMemPoolSize = 0;
QMutex NvImage::thePoolMutex;
// A multimap, because several free buffers of one geometry can wait at the same time.
std::multimap<NvImage::PoolKey, unsigned char*> NvImage::theMemPool;

namespace {

const size_t BUFFER_ALIGNMENT = 64;

qint64 bufferBytes(int width, int height, int channels)
{
    return qint64(height) * NvImage::correctStep(width, channels);
}

// The pool counts pixels times channels, not the padded size.
qint64 poolBytes(int width, int height, int channels)
{
    return qint64(width) * height * channels;
}

// Float rows handed to or taken from the 32f helpers are padded to a multiple of 32 bytes.
size_t floatRowBytes(int width, int channels)
{
    // Ten pixels of three channels take 120 bytes and are padded to 128.
    return (size_t(width) * channels * sizeof(float) + 31) / 32 * 32;
}

const qint64 HUGE_PAGE_BYTES = qint64(2) << 20;
const qint64 HUGE_BUFFER_BYTES = qint64(32) << 20;

} // namespace

// Buffers of at least HUGE_BUFFER_BYTES start on a huge page boundary and ask for huge pages, which the
// system grants where it can: the kernel then maps and clears a fresh buffer 2 MiB at a time
// instead of 4 KiB, which on a virtual machine makes writing a photograph-sized image as it is
// decoded several times faster. The C library maps every buffer this large afresh anyway; smaller
// ones it reuses, unless they are aligned to huge pages: it then maps each anew, and a 1200 x 900
// image opened again and again pays the page faults every time.
unsigned char* NvImage::allocateBuffer(qint64 bytes)
{
    const qint64 alignment = bytes >= HUGE_BUFFER_BYTES ? HUGE_PAGE_BYTES : qint64(BUFFER_ALIGNMENT);
    // aligned_alloc expects a size that is a multiple of the alignment: 100 bytes at alignment 64
    // become 128.
    const qint64 rounded = (bytes + alignment - 1) / alignment * alignment;
    void* buffer = std::aligned_alloc(size_t(alignment), size_t(rounded));
    // Only the whole huge pages the pixels fill: the rest keeps small pages, so that no buffer
    // holds more memory than it uses.
    if (buffer && alignment == HUGE_PAGE_BYTES)
        madvise(buffer, size_t(bytes / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES), MADV_HUGEPAGE);
    return static_cast<unsigned char*>(buffer);
}

NvImage::NvImage() : data(nullptr), step(0), channels(0), width(0), height(0) {}

NvImage::NvImage(int width, int height, int channels, unsigned char* src, unsigned int)
    : data(nullptr), step(0), channels(0), width(0), height(0)
{
    // src must have the padded row layout of this class, since whole rows of step bytes are
    // copied: a row of 5 three-channel pixels occupies 16 bytes, not 15. A null src leaves the
    // pixels uninitialised.
    if (channels >= 1 && channels <= 4 && allocate(width, height, channels) && src)
        std::memcpy(data, src, size_t(height) * step);
}

NvImage::NvImage(const NvImage& other) : NvImage(other.width, other.height, other.channels, other.data)
{
    // The delegated constructor has set a whole-image ROI, so the source's ROI is copied
    // afterwards.
    roi = other.roi;
}

NvImage::~NvImage()
{
    reset();
}

NvImage& NvImage::operator=(const NvImage& other)
{
    if (this == &other)
        return *this;
    if (data && width == other.width && height == other.height && channels == other.channels)
        setImage(unsigned(height * step), other.data);
    else
        setImage(other.width, other.height, other.channels, other.data);
    roi = other.roi;
    return *this;
}

bool NvImage::isValidGeometry(int width, int height, int channels)
{
    // The strict comparison refuses exactly 2 GiB, so the largest size let through, 2^31 - 1
    // bytes, still fits an int.
    return width > 0 && height > 0 && channels > 0 && bufferBytes(width, height, channels) < MAX_BUFFER_BYTES;
}

bool NvImage::hasGeometry(int width, int height, int channels) const
{
    return data && width == this->width && height == this->height && channels == this->channels;
}

bool NvImage::allocate(int width, int height, int channels)
{
    // Giving the old buffer back first means that both need not exist at once, and with the pool
    // on it can be handed straight out again for the same geometry.
    reset();
    if (isValidGeometry(width, height, channels)) {
        this->width = width;
        this->height = height;
        this->channels = channels;
        step = correctStep(width, channels);
        roi = Roi{0, 0, width, height};
        data = obtainBuffer(width, height, channels);
    }
    // Covers refused geometry as well as failed allocation; clearing the fields keeps an image
    // without pixels from claiming a size.
    if (!data)
        this->width = this->height = this->channels = step = 0;
    return data != nullptr;
}

void NvImage::releaseData()
{
    // The three fields form the pool key, so call this before changing any of them; otherwise the
    // buffer would be filed under a geometry it does not have.
    releaseBuffer(data, width, height, channels);
    data = nullptr;
}

void NvImage::setImage(int width, int height, int channels, unsigned char* src, unsigned int)
{
    if (channels != 1 && channels != 3 && channels != 4)
        return;
    // A buffer of the same geometry is reused and keeps its ROI.
    if (!hasGeometry(width, height, channels) && !allocate(width, height, channels))
        return;
    if (src)
        std::memcpy(data, src, size_t(height) * step);
}

void NvImage::setImage(unsigned int len, unsigned char* src)
{
    // len has to include the row padding; with any other length the image stays unchanged.
    if (data && src && qint64(len) == qint64(height) * step)
        std::memcpy(data, src, len);
}

void NvImage::setImage32f(int width, int height, int channels, float* src, float min, float max)
{
    if (!src || (channels != 1 && channels != 3 && channels != 4))
        return;
    if (!hasGeometry(width, height, channels) && !allocate(width, height, channels))
        return;
    // Unlike setImage, this resets the ROI even when the buffer is reused.
    roi = Roi{0, 0, width, height};
    // With min 100 and max 200 the scale is 2.55 and the offset -255, so 120 becomes 51. An empty
    // range gives scale 0, which turns every converted value into 0 instead of dividing by zero.
    const double scale = max != min ? 255.0 / (double(max) - min) : 0.0;
    const cv::Mat source(height, width, CV_32FC(channels), src, floatRowBytes(width, channels));
    // The header already has the size and type convertTo needs, so the result lands in this
    // image's buffer and no new one is allocated.
    cv::Mat target = cvMat();
    if (channels == 4) {
        // The fourth byte of each pixel is left as it was.
        cv::Mat scaled;
        source.convertTo(scaled, CV_8UC4, scale, -min * scale);
        const int pairs[] = {0, 0, 1, 1, 2, 2};
        cv::mixChannels(&scaled, 1, &target, 1, pairs, 3);
    } else {
        source.convertTo(target, target.type(), scale, -min * scale);
    }
}

void NvImage::setImage16(int width, int height, int channels, unsigned short* src)
{
    if (!src || (channels != 1 && channels != 3 && channels != 4))
        return;
    // Always a fresh buffer, also for the same geometry.
    if (!allocate(width, height, channels))
        return;
    const cv::Mat source(height, width, CV_16UC(channels), src, size_t(width) * channels * 2);
    cv::Mat target = cvMat();
    // 65535 maps to 255 and 257 to 1.
    source.convertTo(target, target.type(), 255.0 / 65535.0);
}

bool NvImage::getBufferCopy(unsigned char* dst, unsigned int len)
{
    if (!data || !dst || qint64(len) != qint64(height) * step)
        return false;
    std::memcpy(dst, data, len);
    return true;
}

bool NvImage::getBufferCopy32f(float* dst, float min, float max)
{
    if (!data || !dst || channels == 2)
        return false;
    // Only the ROI's size is used, not its position, and it is clamped so that the block cannot
    // reach past the image.
    const int w = std::clamp(roi.width, 0, width);
    const int h = std::clamp(roi.height, 0, height);
    if (w == 0 || h == 0)
        return false;
    // The inverse of setImage32f: with min 0 and max 1, byte 51 becomes 0.2.
    const double scale = (double(max) - min) / 255.0;
    const cv::Mat source = cvMat()(cv::Rect(0, 0, w, h));
    // Rows of dst are spaced by the full image width even when the ROI is narrower: for a
    // three-channel image 10 pixels wide each row starts 128 bytes after the last.
    cv::Mat target(h, w, CV_32FC(channels), dst, floatRowBytes(width, channels));
    if (channels == 4) {
        // The fourth float of each pixel is left as it was.
        cv::Mat scaled;
        source.convertTo(scaled, CV_32FC4, scale, min);
        const int pairs[] = {0, 0, 1, 1, 2, 2};
        cv::mixChannels(&scaled, 1, &target, 1, pairs, 3);
    } else {
        source.convertTo(target, target.type(), scale, min);
    }
    return true;
}

void NvImage::getDataAt(int x, int y, unsigned char& c0, unsigned char& c1, unsigned char& c2, unsigned int radius)
{
    c0 = c1 = c2 = 0;
    if (!data || x < 0 || x >= width || y < 0 || y >= height)
        return;
    // Signed 64-bit arithmetic, because subtracting a large unsigned radius from x or y would wrap
    // around.
    const qint64 r = radius;
    // The window is clipped at the borders and the mean is taken over the pixels left: radius 1 at
    // (0, 0) averages 4 pixels, not 9. Channels the image lacks come out as 0.
    const qint64 top = std::max<qint64>(0, y - r), bottom = std::min<qint64>(height - 1, y + r);
    const qint64 left = std::max<qint64>(0, x - r), right = std::min<qint64>(width - 1, x + r);
    quint64 sum[3] = {0, 0, 0};
    quint64 count = 0;
    for (qint64 row = top; row <= bottom; ++row) {
        const unsigned char* pixel = data + row * step + left * channels;
        for (qint64 col = left; col <= right; ++col, pixel += channels) {
            sum[0] += pixel[0];
            if (channels >= 2)
                sum[1] += pixel[1];
            if (channels >= 3)
                sum[2] += pixel[2];
            ++count;
        }
    }
    if (count == 0)
        return;
    c0 = static_cast<unsigned char>(sum[0] / count);
    c1 = static_cast<unsigned char>(sum[1] / count);
    c2 = static_cast<unsigned char>(sum[2] / count);
}

QImage NvImage::getQImage(QRect rect)
{
    if (!data)
        return QImage();
    const QRect whole(0, 0, width, height);
    // The default QRect has width and height 0 and stands for the whole image; a rectangle that
    // misses the image gives a null QImage.
    const QRect region = (rect.width() == 0 && rect.height() == 0) ? whole : rect.intersected(whole);
    if (region.isEmpty())
        return QImage();

    const cv::Mat source = cvMat()(cv::Rect(region.x(), region.y(), region.width(), region.height()));
    // Bytes keep their order: byte k of a pixel is byte k of the QImage pixel in memory, so the
    // document's blue-green-red images show right in Qt's 32-bit formats.
    QImage::Format format = QImage::Format_Grayscale8;
    if (channels == 3)
        format = QImage::Format_RGB32;
    else if (channels == 4)
        format = QImage::Format_ARGB32;
    QImage image(region.width(), region.height(), format);
    if (image.isNull())
        return image;
    if (channels == 1 || channels == 2) {
        // Row by row, because the rows of a region lie a full image step apart while the QImage
        // has its own spacing.
        for (int row = 0; row < region.height(); ++row)
            std::memcpy(image.scanLine(row), source.ptr(row), size_t(region.width()));
    } else {
        // Wraps the QImage's memory in the right size and type, so both branches write straight
        // into it; BGR2BGRA fills the fourth byte with 255.
        cv::Mat target(region.height(), region.width(), CV_8UC4, image.bits(), size_t(image.bytesPerLine()));
        if (channels == 3)
            cv::cvtColor(source, target, cv::COLOR_BGR2BGRA);
        else
            source.copyTo(target);
    }
    return image;
}

cv::Mat NvImage::cvMat()
{
    if (!data)
        return cv::Mat();
    return cv::Mat(height, width, CV_8UC(channels), data, size_t(step));
}

cv::Mat NvImage::cvRoiMat()
{
    const cv::Rect area = cv::Rect(roi.x, roi.y, roi.width, roi.height) & cv::Rect(0, 0, width, height);
    if (!data || area.empty())
        return cv::Mat();
    return cvMat()(area);
}

void NvImage::setQRoi(const QRect& r)
{
    // The rectangle is stored unclipped and may reach outside the image; isRoiInside tests for
    // that, and cvRoiMat clips.
    roi = Roi{r.left(), r.top(), r.right() - r.left() + 1, r.bottom() - r.top() + 1};
}

void NvImage::setInnerRoi(unsigned int x, unsigned int y, unsigned int w, unsigned int h)
{
    // In 64 bits x + w cannot wrap. On an image 100 wide, x 90 and w 20 are cut to a width of 10;
    // a rectangle with nothing inside leaves the ROI as it was.
    const qint64 left = x, top = y;
    const qint64 right = std::min<qint64>(left + w, width), bottom = std::min<qint64>(top + h, height);
    if (left >= right || top >= bottom)
        return;
    roi = Roi{int(left), int(top), int(right - left), int(bottom - top)};
}

bool NvImage::isRoiInside()
{
    return roi.x >= 0 && roi.y >= 0 && qint64(roi.x) + roi.width <= width && qint64(roi.y) + roi.height <= height;
}

void NvImage::fillColor(int c0, int c1, int c2, bool roiOnly)
{
    if (!data || channels == 2)
        return;
    // Without roiOnly the block still has the ROI's size but starts at the origin; the whole image
    // is filled only when the ROI is as large as the image.
    const int x = roiOnly ? roi.x : 0, y = roiOnly ? roi.y : 0;
    const cv::Rect block = cv::Rect(x, y, roi.width, roi.height) & cv::Rect(0, 0, width, height);
    if (block.empty())
        return;
    cv::Mat target = cvMat()(block);
    // Here c0 is reduced to its low byte, so -1 writes 255, whereas in the colour branch a
    // negative value skips the channel.
    if (channels == 1) {
        target.setTo(cv::Scalar(c0 & 0xff));
        return;
    }
    // A negative value leaves its channel alone, and the fourth channel is never written,
    // which cv::Mat::setTo cannot express.
    const int values[3] = {c0, c1, c2};
    for (int row = 0; row < target.rows; ++row) {
        unsigned char* pixel = target.ptr(row);
        for (int col = 0; col < target.cols; ++col, pixel += channels)
            for (int k = 0; k < 3; ++k)
                if (values[k] >= 0)
                    pixel[k] = static_cast<unsigned char>(values[k]);
    }
}

void NvImage::swapRB()
{
    if (!data || channels != 3)
        return;
    const cv::Rect block = cv::Rect(0, 0, roi.width, roi.height) & cv::Rect(0, 0, width, height);
    // In place and without a temporary: this runs twice on every frame of the pipe.
    cv::Mat pixels = cvMat()(block);
    NvPixelRoutines::swapRedBlue(pixels);
}

NvAppError NvImage::imageError(int code, const char* location)
{
    // code also indexes the message table, so it must be one of its entries.
    return NvAppError(NvAppError::CAT_ERROR, 0, code, nullptr, QString::fromLatin1(location), QStringLiteral("NvImage"),
                      NvPixelCore::ErrorMsg[code]);
}

bool NvImage::attachRgbBuffer(NvAppError& error, const char* location, unsigned char*& rgb)
{
    // The image itself is not touched here: the caller owns rgb until it stores it in data, and
    // after a failure the old pixels are still in place.
    rgb = data ? obtainBuffer(width, height, 3) : nullptr;
    if (!rgb) {
        error = imageError(NvPixelCore::ERR_NULL_POINTER, location);
        return false;
    }
    return true;
}

NvAppError NvImage::grayToRGB()
{
    NvAppError error;
    if (channels >= 2) {
        error = imageError(NvPixelCore::ERR_WRONG_CHANNEL, "grayToRGB()");
        return error;
    }
    unsigned char* rgb = nullptr;
    if (!attachRgbBuffer(error, "grayToRGB()", rgb))
        return error;
    const int rgbStep = correctStep(width, 3);
    // Only the ROI-sized block at the origin is converted, while convertToRGB converts the whole
    // image.
    const cv::Rect block = cv::Rect(0, 0, roi.width, roi.height) & cv::Rect(0, 0, width, height);
    if (!block.empty()) {
        cv::Mat target(height, width, CV_8UC3, rgb, size_t(rgbStep));
        cv::Mat targetBlock = target(block);
        cv::cvtColor(cvMat()(block), targetBlock, cv::COLOR_GRAY2BGR);
    }
    // Released while channels still holds the old count, which is part of the pool key; only then
    // do the fields take on the new buffer.
    releaseData();
    data = rgb;
    channels = 3;
    step = rgbStep;
    return error;
}

NvAppError NvImage::convertToRGB()
{
    NvAppError error;
    // An image that already has three channels is a success and keeps its buffer.
    if (data && channels == 3)
        return error;
    if (data && channels != 1 && channels != 4) {
        error = imageError(NvPixelCore::ERR_WRONG_CHANNEL, "convertToRGB()");
        return error;
    }
    unsigned char* rgb = nullptr;
    if (!attachRgbBuffer(error, "convertToRGB()", rgb))
        return error;
    const int rgbStep = correctStep(width, 3);
    cv::Mat target(height, width, CV_8UC3, rgb, size_t(rgbStep));
    // A four-channel image loses its fourth channel here.
    cv::cvtColor(cvMat(), target, channels == 1 ? cv::COLOR_GRAY2BGR : cv::COLOR_BGRA2BGR);
    releaseData();
    data = rgb;
    channels = 3;
    step = rgbStep;
    return error;
}

void NvImage::reset()
{
    if (!data)
        return;
    releaseData();
    width = height = channels = step = 0;
}

unsigned char* NvImage::obtainBuffer(int width, int height, int channels)
{
    if (!isValidGeometry(width, height, channels))
        return nullptr;
    {
        // The lock ends with this block, so a slow allocation below does not hold up other
        // threads.
        QMutexLocker lock(&thePoolMutex);
        if (theUseMemPool) {
            const auto found = theMemPool.find(PoolKey(width, height, channels));
            if (found != theMemPool.end()) {
                unsigned char* buffer = found->second;
                // Taken out under the same lock as the lookup, so two images cannot receive one
                // buffer. Its old pixels are not cleared.
                theMemPool.erase(found);
                theMemPoolSize -= poolBytes(width, height, channels);
                return buffer;
            }
        }
    }
    return allocateBuffer(bufferBytes(width, height, channels));
}

void NvImage::releaseBuffer(unsigned char* buffer, int width, int height, int channels)
{
    if (!buffer)
        return;
    {
        QMutexLocker lock(&thePoolMutex);
        // The same count that obtainBuffer subtracts, so theMemPoolSize stays in balance: 5 x 10
        // pixels of three channels count 150, though the buffer takes 160 bytes.
        const qint64 bytes = poolBytes(width, height, channels);
        if (theUseMemPool && theMemPoolSize + bytes <= theMemPoolLimit) {
            theMemPool.emplace(PoolKey(width, height, channels), buffer);
            theMemPoolSize += bytes;
            return;
        }
    }
    std::free(buffer);
}

void NvImage::setUseMemPool(bool on, qint64 limit)
{
    bool wasOn;
    {
        // Released before clearMemPool, which locks the same non-recursive mutex and would
        // otherwise deadlock.
        QMutexLocker lock(&thePoolMutex);
        wasOn = theUseMemPool;
    }
    if (!on && wasOn)
        clearMemPool();
    QMutexLocker lock(&thePoolMutex);
    theUseMemPool = on;
    // A lower limit evicts nothing by itself; it applies to buffers released from now on.
    theMemPoolLimit = limit;
}

void NvImage::clearMemPool()
{
    QMutexLocker lock(&thePoolMutex);
    // Only waiting buffers are in the map; those attached to images were erased from it when
    // handed out.
    for (auto& entry : theMemPool)
        std::free(entry.second);
    theMemPool.clear();
    theMemPoolSize = 0;
}

int NvImage::correctStep(int width, int channels, int)
{
    const qint64 rowBytes = qint64(width) * channels;
    if (rowBytes <= 0)
        return 0;
    // Rounds up to a multiple of 4: width 5 with three channels gives 15 and becomes 16, while 12
    // stays 12. A row too long for int gives 0.
    const qint64 step = (rowBytes + 3) / 4 * 4;
    return step > INT_MAX ? 0 : int(step);
}
