#ifndef NVPIXELCORE_H
#define NVPIXELCORE_H

#include <QList>
#include <QMutex>
#include <QPoint>
#include <QPolygon>
#include <QString>

#include "MorphologyAdvState.h"
#include "NvAppError.h"
#include "NvCVSequence.h"
#include "NvImage.h"

namespace cv {
class Exception;
}

// The image-processing service: one process-wide object whose operations work on NvImage and
// return an error code (0 = success).
//
// Threads: operations are called from the GUI thread, the pipe's workers and the series plug-ins
// at once. Each calling thread has its own error record, which an operation resets, fills and
// whose code it returns; getErrorObj returns the calling thread's record. Operations share no
// mutable state except where a member says so and holds the service's mutex.
class NvPixelCore
{
public:
    enum ErrorCode {
        ERR_OK = 0,
        ERR_PXCORE = 1,
        ERR_PXCORE_WARNING = 2,
        ERR_VENDOR_WARNING = 3,
        ERR_VENDOR = 4,
        ERR_WRONG_SIZE = 5,
        ERR_NULL_IMAGE = 6,
        ERR_NULL_POINTER = 7,
        ERR_WRONG_CHANNEL = 8,
        ERR_CV = 9,
        ERR_COUNT = 10
    };

    // Status numbers that the routines written in place of the vendor kit report in a cause of
    // module MODULE_IPP_ID: negative numbers are errors, positive ones warnings.
    enum VendorStatus {
        STS_NO_ERR = 0,
        STS_NO_OPERATION = 1,
        STS_DIV_BY_ZERO = 6,
        STS_DOUBLE_SIZE = 35,
        STS_ERR = -2,
        STS_NO_MEM_ERR = -4,
        STS_BAD_ARG_ERR = -5,
        STS_SIZE_ERR = -6,
        STS_NULL_PTR_ERR = -8,
        STS_DIV_BY_ZERO_ERR = -10,
        STS_STEP_ERR = -14,
        STS_MASK_SIZE_ERR = -33,
        STS_ANCHOR_ERR = -34
    };

    typedef void (*LogCallback)(const QString&);

    static NvPixelCore* getInstance(LogCallback logCallback = nullptr);

    explicit NvPixelCore(LogCallback logCallback);
    NvPixelCore(const NvPixelCore&);
    NvPixelCore& operator=(const NvPixelCore&);
    ~NvPixelCore();

    void createError(int status, QString where, int code);
    // Records a caught OpenCV exception as ERR_CV, with the exception's text in the cause.
    void createCvError(const cv::Exception& exception, QString where);
    bool validateImage(NvImage* image, QString where, bool mustExist);
    bool isError(int code);
    NvAppError getErrorObj();
    void swapBuffers(NvImage* a, NvImage* b);

    // The processor report written to the log at start-up, from a processor type number and a
    // feature mask in the numbering of the vendor kit's CPU query.
    static QString processorReport(int processorType, unsigned int featureMask);
    static void readProcessor(int& processorType, unsigned int& featureMask);
    static QString vendorStatusString(int status);

    // Colour conversion and channel operations
    // Channel 0 is red, 1 green, 2 blue, 3 alpha. Results go to the destination's first pixel over
    // the source ROI's size unless an operation says otherwise; a null destination means in place.

    // Compositing operators of alphaCombine (S the second operand, F the first); the last six take
    // premultiplied colours.
    enum AlphaCompType : int {
        ALPHA_OVER = 0,
        ALPHA_IN = 1,
        ALPHA_OUT = 2,
        ALPHA_ATOP = 3,
        ALPHA_XOR = 4,
        ALPHA_PLUS = 5,
        ALPHA_OVER_PREMUL = 6,
        ALPHA_IN_PREMUL = 7,
        ALPHA_OUT_PREMUL = 8,
        ALPHA_ATOP_PREMUL = 9,
        ALPHA_XOR_PREMUL = 10,
        ALPHA_PLUS_PREMUL = 11
    };

    int alphaCombine(NvImage* first, NvImage* second, AlphaCompType type, NvImage* dst = nullptr);
    int copyChannel(NvImage* src, int srcChannel, NvImage* dst, int dstChannel);
    int convertChannelNum(NvImage* src, NvImage* dst);
    int convertChannelNum(NvImage* image, int channelCount);
    // Channel k becomes m[k][0]*c0 + m[k][1]*c1 + m[k][2]*c2 + m[k][3]; alpha is kept.
    int colorTwist(NvImage* src, const float matrix[3][4], NvImage* dst = nullptr);
    // An I420 frame (Y, U, V planes, unpadded) of the destination's size into a three-channel image.
    int YUV420toRGB(unsigned char* frame, unsigned int length, NvImage* dst);
    int YUV422toRGB(NvImage* src, NvImage* dst);
    int YUVtoRGB(NvImage* src, NvImage* dst = nullptr);
    int RGBtoYUV(NvImage* src, NvImage* dst = nullptr);
    int LUVtoRGB(NvImage* src, NvImage* dst = nullptr);
    int RGBtoLUV(NvImage* src, NvImage* dst = nullptr);
    int HLStoRGB(NvImage* src, NvImage* dst = nullptr);
    int RGBtoHLS(NvImage* src, NvImage* dst = nullptr);
    int HSVtoRGB(NvImage* src, NvImage* dst = nullptr);
    int RGBtoHSV(NvImage* src, NvImage* dst = nullptr);
    int calcRGB(unsigned char l, unsigned char u, unsigned char v, unsigned char& r, unsigned char& g,
                unsigned char& b);
    int calcLUV(unsigned char r, unsigned char g, unsigned char b, unsigned char& l, unsigned char& u,
                unsigned char& v);
    int RGBtoGrayscale(NvImage* src, NvImage* dst = nullptr);
    int swapRB(NvImage* src, NvImage* dst = nullptr);

    // Arithmetic, logic, look-up tables and thresholds
    // Two-image operations need images of the same size; the second operand is read at the
    // first's ROI.

    // average := (average * (n - 1) + image) / n, rounded.
    int mean(NvImage* average, NvImage* image, unsigned int n);
    // A null destination puts the result into the second operand.
    int orLgc(NvImage* first, NvImage* second, NvImage* dst = nullptr);
    int andLgc(NvImage* first, NvImage* second, NvImage* dst = nullptr);
    // v * c[k] / 255 per channel; the alpha channel only with allChannels.
    int mulC(NvImage* src, const unsigned int constants[4], bool allChannels, NvImage* dst = nullptr);
    // A null destination puts the result into the first operand.
    int add(NvImage* first, NvImage* second, NvImage* dst = nullptr);
    // (first - second) / 2, negative differences give 0.
    int substract(NvImage* first, NvImage* second, NvImage* dst = nullptr);
    int contrast(NvImage* src, const int low[3], const int high[3], NvImage* dst = nullptr);
    int lut3(NvImage* src, const double gamma[3], NvImage* dst = nullptr);
    int lut(NvImage* src, double gamma, NvImage* dst = nullptr);
    static void generateGammaCurve(int* values, int* levels, int n, double gamma);
    // Otsu threshold of each colour channel.
    int computeTreshold(NvImage* image, unsigned char* thresholds);
    int treshold(NvImage* src, const unsigned char low[3], const unsigned char high[3], NvImage* dst = nullptr);
    int tresholdAuto(NvImage* src, unsigned char* thresholds = nullptr, NvImage* dst = nullptr);
    int invert(NvImage* src, NvImage* dst = nullptr);
    // Inverted binary threshold against the blockSize x blockSize mean minus offset.
    int adaptTreshold(NvImage* src, NvImage* dst, int blockSize, double offset);

    // Geometry and painting

    enum ScaleType : int {
        SCALE_STRETCH = 0,
        SCALE_FILL = 1,
        SCALE_FIT = 2
    };
    // Axis names: mirror(DIR_VERTICAL) flips left and right. Other values are accepted (as the
    // operations say), hence the fixed underlying type.
    enum Direction : int {
        DIR_VERTICAL = 0,
        DIR_HORIZONTAL = 1,
        DIR_BOTH = 2
    };

    // The source ROI into a destination of exactly the ROI's size; parts of the ROI outside the
    // source become 0.
    int copy(NvImage* src, NvImage* dst);
    // The source ROI into the destination ROI, bilinear.
    int resize(NvImage* src, NvImage* dst, ScaleType type);
    // A block of the source ROI's size from the source's first pixel, placed at (x, y) of the
    // destination and clipped; four channels onto three are blended through alpha.
    int copyTo(NvImage* src, NvImage* dst, int x, int y);
    int mirror(Direction direction, NvImage* src, NvImage* dst = nullptr);
    int paintGradient(NvImage* image, unsigned char from, unsigned char to, Direction direction, bool mirror,
                      Direction mirrorDirection);
    // Points are relative to the ROI's corner; the fill is clipped to the ROI.
    int paintPolygon(NvImage* image, const QPolygon& polygon, const unsigned char colour[4]);

    // Filters and morphology
    //
    // blur, maxFilter and dilate_erode work on the inner rectangle of the whole image that their
    // n x n neighbourhoods cover (the caller's ROI is ignored and reset to the whole image
    // afterwards); the outer border keeps its values. A null destination means in place.
    int blur(NvImage* src, unsigned int n, NvImage* dst);
    int maxFilter(NvImage* src, unsigned int n, NvImage* dst);
    // n < 0 dilates with a square of side -n, n >= 0 erodes with a square of side n.
    int dilate_erode(NvImage* src, int n, NvImage* dst);
    // Opening and closing of the source ROI with a disc of radius r, replicating the ROI's edge.
    // In place the source becomes an image of its former ROI's size. Both hold the service's
    // mutex while they use the cached structuring element.
    int open(NvImage* src, unsigned int r, NvImage* dst);
    int close(NvImage* src, unsigned int r, NvImage* dst);
    int cannyEdges(NvImage* src, NvImage* dst, float low, float high);

    // Template matching, optical flow and stitch search
    enum MatchMethod { MATCH_SQDIST_NORM = 0, MATCH_CORR_NORM = 1, MATCH_CORR_NORM_LEVEL = 2 };
    // Where a second tile lies relative to the first.
    enum StitchSide { SIDE_BOTTOM = 1, SIDE_TOP = 2, SIDE_RIGHT = 4, SIDE_LEFT = 8 };

    // pos is the pattern's top-left corner relative to the image's ROI corner.
    int findPattern(NvImage* image, NvImage* pattern, MatchMethod method, QPoint& pos, float& score);
    // offset is the second tile's top-left corner in the first tile's coordinates.
    int findStitchPoint(NvImage* first, NvImage* second, StitchSide side, int overlapPercent, QPoint& offset);
    // Dense Lucas-Kanade flow of whole images. A velocity v (pixels per frame) is stored as
    // 128 + v, rounded and saturated to 0..255.
    int findOpticalFlowLK(NvImage* prev, NvImage* curr, NvImage* velX, NvImage* velY, QPoint window);
    int findMeanOpticalFlowLK(NvImage* prev, NvImage* curr, double& meanX, double& meanY, QPoint window);
    // The match of pattern in curr that agrees best with the flow at its previous position.
    int findPatternOF(NvImage* prev, NvImage* curr, NvImage* pattern, MatchMethod method, float threshold,
                      QPoint& prevPos, QPoint& pos, float& score);

    // Statistics, histograms, Bezier division, DFT and tone mapping
    //
    // The extremes are searched in a block of the ROI's size at the image's first pixel.
    int findMinMax(NvImage* image, int channel, int& min, int& max, QPoint& minPos, QPoint& maxPos);
    int minMax(NvImage* image, int* mins, int* maxs);
    // bins counts over [0, 255): a pixel of 255 is not counted. A non-zero factor normalises the
    // counts to sum to it and mean then receives the mean bin index.
    int createHistogram(unsigned int* hist, double* mean, NvImage* image, NvImage* mask, int factor, int bins);
    // The pixels inside the contour; the image keeps the contour's rectangle as its ROI.
    int createHistogram(unsigned int* hist, double* mean, NvImage* image, NvCVSequence* contour, int factor,
                        int bins);
    // Writes the point of the cubic Bezier curve at t into xs[3], ys[3].
    static void casteljau(double* xs, double* ys, double t);
    static QPoint casteljau(QPoint* points, double t);
    // controls holds in-handle, node, out-handle per node; steps points per segment, each the exact
    // curve point rounded down to integers.
    static QPolygon divideBezierCurve(QPolygon controls, int steps, bool closed);
    // data holds n complex samples (real and imaginary interleaved); frequency in cycles per sample.
    int dftGoertz(double* data, double& magnitude, double frequency, int n);
    // magnitudes receives the n / 2 + 1 moduli of the DFT of n real samples.
    int dft(double* data, double* magnitudes, int n);
    static bool checkConcordance(NvImage* a, NvImage* b, NvImage* c);
    static bool findOrder(NvImage* a, NvImage* b, NvImage* c, unsigned char*& darkest, unsigned char*& middle,
                          unsigned char*& brightest);
    // Merges three exposures and tone-maps them; a new image owned by the caller, or null.
    static NvImage* applyToneMapping(NvImage* a, NvImage* b, NvImage* c, float ratio, float gamma, float exposure);

    // Flood fill and contour searches
    //
    // minSize and maxSize bound a width and a height; a negative value switches that bound off.
    // Finding nothing suitable is no error: code 0 with result, list or outputs left as they were.
    int findFloodFillSeq(NvCVSequence& result, NvImage* image, QPoint seed, int minSize, int maxSize, int* loDiff,
                         int* upDiff, bool sizeByEllipse);
    int findContourSeq(QList<NvCVSequence>& list, NvImage* image, int minSize, int maxSize, bool keepBorderContours,
                       bool allContours);
    // The contour of the image most like the reference (whose area the caller has computed);
    // lower scores are better.
    int findContour(NvImage* image, NvCVSequence* reference, MatchMethod method, int minSize, int maxSize,
                    NvCVSequence& result, float& score);

    static NvPixelCore* theInstance;
    static const int MODULE_ID;
    static const QString MODULE_NAME;
    static const int MODULE_IPP_ID;
    static const QString MODULE_IPP_NAME;
    static const int MODULE_CV_ID;
    static const QString MODULE_CV_NAME;
    static const char* const ErrorMsg[ERR_COUNT];

private:
    // The calling thread's record: operations reset it first and return result() last.
    static NvAppError& record();
    int result();

    // Guarded by morphologyMutex: open and close hold it for their whole run.
    MorphologyAdvState morphologyState;
    QMutex morphologyMutex;
};

#endif
