#ifndef NVIMAGE_H
#define NVIMAGE_H

#include <QImage>
#include <QMutex>
#include <QRect>
#include <QString>
#include <map>
#include <tuple>

#include "NvAppError.h"

namespace cv {
class Mat;
}

// The image type of the whole system: 8-bit interleaved pixels with 1, 3 or 4 channels (2 only
// as packed 4:2:2 video input), rows padded to a multiple of 4 bytes, and a region of interest
// that the processing operations honour. Copies are deep.
//
// Threads: an image is changed by one thread at a time. The buffer pool is process-wide and
// every access to it, including the keep-or-free decision on release, holds thePoolMutex.
class NvImage
{
public:
    struct Roi
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    // Pooled buffers are keyed by their exact geometry: width, height, channels.
    typedef std::tuple<int, int, int> PoolKey;

    NvImage();
    NvImage(int width, int height, int channels, unsigned char* src, unsigned int ignored = 4);
    NvImage(const NvImage& other);
    ~NvImage();
    NvImage& operator=(const NvImage& other);

    void setImage(int width, int height, int channels, unsigned char* src, unsigned int ignored = 4);
    void setImage(unsigned int len, unsigned char* src);
    // Float rows are padded to a multiple of 32 bytes; min maps to 0, max to 255.
    void setImage32f(int width, int height, int channels, float* src, float min, float max);
    // 16-bit rows are packed; the full 16-bit range maps onto 0..255.
    void setImage16(int width, int height, int channels, unsigned short* src);

    bool getBufferCopy(unsigned char* dst, unsigned int len);
    // Converts the ROI-sized block at the buffer's start; false when nothing was copied.
    bool getBufferCopy32f(float* dst, float min, float max);
    void getDataAt(int x, int y, unsigned char& c0, unsigned char& c1, unsigned char& c2, unsigned int radius);
    QImage getQImage(QRect rect = QRect());

    // Headers over the pixel buffer without copying, valid while the image keeps its buffer:
    // the whole image, and the ROI clipped to the image.
    cv::Mat cvMat();
    cv::Mat cvRoiMat();

    void setQRoi(const QRect& r);
    void setInnerRoi(unsigned int x, unsigned int y, unsigned int w, unsigned int h);
    bool isRoiInside();

    void fillColor(int c0, int c1, int c2, bool roiOnly);
    void swapRB();
    NvAppError grayToRGB();
    NvAppError convertToRGB();

    void reset();
    static void setUseMemPool(bool on, qint64 limit);
    static void clearMemPool();
    static int correctStep(int width, int channels, int ignored = 0);

    unsigned char* data;
    int step;
    int channels;
    Roi roi;
    int width;
    int height;

    static bool theUseMemPool;
    static qint64 theMemPoolLimit;
    static qint64 theMemPoolSize;
    static QMutex thePoolMutex;
    static std::multimap<PoolKey, unsigned char*> theMemPool;

    // A buffer of `bytes` as images have them (huge pages for photograph-sized ones), for other
    // buffers of such sizes; freed with std::free, null when there is no memory.
    static unsigned char* allocateBuffer(qint64 bytes);

    // Largest buffer an image may have; larger geometries give an empty image.
    static const qint64 MAX_BUFFER_BYTES = qint64(1) << 31;

private:
    static unsigned char* obtainBuffer(int width, int height, int channels);
    static void releaseBuffer(unsigned char* buffer, int width, int height, int channels);
    static bool isValidGeometry(int width, int height, int channels);
    void releaseData();
    bool hasGeometry(int width, int height, int channels) const;
    // Releases the present buffer and attaches one of the given geometry with a whole-image ROI;
    // false, and an empty image, when the geometry is refused or nothing could be allocated.
    bool allocate(int width, int height, int channels);
    NvAppError imageError(int code, const char* location);
    bool attachRgbBuffer(NvAppError& error, const char* location, unsigned char*& rgb);
};

#endif
