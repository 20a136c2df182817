#ifndef NVPIXELCORE_H
#define NVPIXELCORE_H

#include <QString>

#include "NvAppError.h"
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

    // Arithmetic, logic, look-up tables and thresholds

    // Geometry and painting

    // Filters and morphology

    // Template matching, optical flow and stitch search

    // Statistics, histograms, Bezier division, DFT and tone mapping

    // Flood fill and contour searches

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
};

#endif
