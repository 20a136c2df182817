/*
 * Keeps the one service object and what its operations share: per-thread error reporting, image
 * checks and the processor report written at construction. An operation resets its thread's
 * record, reports problems through createError, createCvError or validateImage, and returns the
 * code that result reads back. A failure in an underlying library is nested as a cause under one
 * of the service's own codes. The processor data runs from readProcessor as a type number and a
 * feature mask into processorReport, which turns both into text through the tables below.
 */
#include "NvPixelCore.h"
#include "NvPixelRoutines.h"

#include <opencv2/core.hpp>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

NvPixelCore* NvPixelCore::theInstance = nullptr;
const int NvPixelCore::MODULE_ID = 200;
const QString NvPixelCore::MODULE_NAME = QStringLiteral("Pixel Core");
const int NvPixelCore::MODULE_IPP_ID = 201;
const QString NvPixelCore::MODULE_IPP_NAME = QStringLiteral("Intel IPP");
const int NvPixelCore::MODULE_CV_ID = 202;
const QString NvPixelCore::MODULE_CV_NAME = QStringLiteral("OpenCV");

// The texts are compared by their users; "CV errror" is spelt as it always was.
const char* const NvPixelCore::ErrorMsg[ERR_COUNT] = {
    "PXCORE OK",    "PXCORE error",     "PXCORE warning",     "IPP warning",   "IPP error",
    "Wrong image size", "Null image", "Null image pointer", "Wrong channel", "CV errror"};

namespace {

// Guards the check and creation in getInstance, so two threads making the first call cannot both
// construct the service.
QMutex instanceMutex;

struct ProcessorName
{
    int type;
    const char* name;
};

// Looked up by type number, so the order of entries is free. readProcessor yields 0 or 64 to 70;
// the other rows serve callers that pass processorReport a type of their own.
const ProcessorName processorNames[] = {
    {1, "Intel® Pentium® processor"},
    {2, "Intel® Pentium® processor with MMXTM technology"},
    {3, "Intel® Pentium® Pro processor"},
    {4, " Intel® Pentium® II processor"},
    {5, " Intel® Pentium® III processor"},
    {6, "Intel® Pentium®4 processor"},
    {7, "Intel® Pentium®4 processor with Hyper-Threading Technology"},
    {8, "Intel® Pentium®4 processor with Intel® Streaming SIMD Extensions 3"},
    {9, "Intel® CentrinoTM mobile technology"},
    {10, "Intel® CoreTM Solo processor"},
    {11, "Intel® CoreTM Duo processor"},
    {16, "Intel® Itanium® processor"},
    {17, "Intel® Itanium®2 processor"},
    {32, "Intel® 64 instruction set architecture"},
    {33, "Intel® CoreTM2 Duo processor"},
    {34, "Intel® CoreTM2 Quad processor"},
    {35, "Intel® CoreTM2 processor with Intel® Streaming SIMD Extensions 4.1"},
    {36, "Intel® AtomTM processor"},
    {37, "Intel® CoreTM i7 processor"},
    {64, "Processor with Intel® Streaming SIMD Extensions instruction set"},
    {65, "Processor with Intel® Streaming SIMD Extensions 2 instruction set"},
    {66, "Processor with Intel® Streaming SIMD Extensions 3 instruction set"},
    {67, "Processor with Supplemental Intel® Streaming SIMD Extensions 3 instruction set"},
    {68, "Processor with Intel® Streaming SIMD Extensions 4.1 instruction set"},
    {69, "Processor with Intel® Streaming SIMD Extensions 4.2 instruction set"},
    {70, "Processor supports Intel® Advanced Vector Extensions instruction set"},
    {96, "Processor supports 64 bit extension"},
};

// The index of a line is its bit number in the feature mask: MOVBE is at index 5 and belongs to
// 0x20. Inserting or reordering a line means renumbering the bits in readProcessor too.
const char* const featureLines[] = {
    "MMXTM technology\n",
    "Intel® Streaming SIMD Extensions\n",
    "Intel® Streaming SIMD Extensions 2\n",
    "Intel® Streaming SIMD Extensions 3\n",
    "Supplemental Intel® Streaming SIMD Extensions\n",
    "MOVBE instruction\n",
    "Intel® Streaming SIMD Extensions 4.1\n",
    "Intel® Streaming SIMD Extensions 4.2\n",
    "Intel® Advanced Vector Extensions (Intel® AVX) instruction set\n",
    "Intel® Advanced Vector Extensions (Intel® AVX) by operating system\n",
    "AES instruction\n",
    "PCLMULQDQ instruction\n",
};

struct StatusText
{
    int status;
    const char* text;
};

// Searched by value in vendorStatusString. A status added to VendorStatus without a row here gets
// the generic text for its sign.
const StatusText statusTexts[] = {
    {NvPixelCore::STS_NO_ERR, "No error"},
    {NvPixelCore::STS_NO_OPERATION, "No operation has been executed"},
    {NvPixelCore::STS_DIV_BY_ZERO, "Zero value(s) of the divisor in the function Div"},
    {NvPixelCore::STS_DOUBLE_SIZE, "Sizes of image are not multiples of 2"},
    {NvPixelCore::STS_ERR, "Unknown/unspecified error"},
    {NvPixelCore::STS_NO_MEM_ERR, "Not enough memory for the operation"},
    {NvPixelCore::STS_BAD_ARG_ERR, "Incorrect arg/param of the function"},
    {NvPixelCore::STS_SIZE_ERR, "Incorrect value for data size"},
    {NvPixelCore::STS_NULL_PTR_ERR, "Null pointer error"},
    {NvPixelCore::STS_DIV_BY_ZERO_ERR, "An attempt to divide by zero"},
    {NvPixelCore::STS_STEP_ERR, "Step value is not valid"},
    {NvPixelCore::STS_MASK_SIZE_ERR, "Invalid mask size"},
    {NvPixelCore::STS_ANCHOR_ERR, "Anchor point is outside the mask"},
};

} // namespace

// The callback matters on the call that creates the object; later calls ignore their argument and
// return the existing instance.
NvPixelCore* NvPixelCore::getInstance(LogCallback logCallback)
{
    QMutexLocker lock(&instanceMutex);
    if (!theInstance)
        theInstance = new NvPixelCore(logCallback);
    return theInstance;
}

NvPixelCore::NvPixelCore(LogCallback logCallback)
{
    int processorType = 0;
    unsigned int featureMask = 0;
    readProcessor(processorType, featureMask);
    // The report says what the processor has; the last line, which of our routines' paths runs.
    NvAppError::logError(processorReport(processorType, featureMask) +
                         QStringLiteral("Pixel routines: %1 path\n").arg(QLatin1String(NvPixelRoutines::pathName())));
    // A callback that is already installed takes precedence over the one passed in.
    if (!NvAppError::theLogCB)
        NvAppError::theLogCB = logCallback;
}

// A QMutex cannot be copied, so a copy starts with a mutex and morphology state of its own and
// takes nothing from its source.
NvPixelCore::NvPixelCore(const NvPixelCore&) {}

// Keeps this object's own mutex and morphology state; nothing is transferred.
NvPixelCore& NvPixelCore::operator=(const NvPixelCore&)
{
    return *this;
}

NvPixelCore::~NvPixelCore() = default;

// One record per thread, built on the thread's first call and kept until the thread ends. Its
// contents outlive an operation, which is why each operation has to reset it before doing anything
// else.
NvAppError& NvPixelCore::record()
{
    static thread_local NvAppError threadRecord;
    return threadRecord;
}

int NvPixelCore::result()
{
    return record().code;
}

// A non-zero status takes precedence over code. Status -6 is stored as ERR_VENDOR with a cause
// reading "Incorrect value for data size"; status 1 becomes ERR_VENDOR_WARNING. With status 0 the
// service's own code is stored without a cause, and if that is 0 as well the record stays as it
// was.
void NvPixelCore::createError(int status, QString where, int code)
{
    NvAppError& error = record();
    if (status != 0) {
        const bool failed = status < 0;
        const NvAppError::ErrorCategory category = failed ? NvAppError::CAT_ERROR : NvAppError::CAT_WARNING;
        const int ownCode = failed ? ERR_VENDOR : ERR_VENDOR_WARNING;
        const NvAppError cause(category, MODULE_IPP_ID, status, nullptr, QString(), MODULE_IPP_NAME,
                               vendorStatusString(status));
        error.setError(category, MODULE_ID, ownCode, &cause, where, MODULE_NAME, QString::fromLatin1(ErrorMsg[ownCode]));
        return;
    }
    if (code == 0)
        return;
    // ErrorMsg is indexed by code, so a code outside 1 to ERR_COUNT - 1 gets an empty message
    // instead of a read past the table.
    const QString message = code > 0 && code < ERR_COUNT ? QString::fromLatin1(ErrorMsg[code]) : QString();
    error.setError(NvAppError::CAT_ERROR, MODULE_ID, code, nullptr, where, MODULE_NAME, message);
}

// The exception's own code, function and text go into the cause, while the record itself carries
// ERR_CV, so callers see one code for whatever OpenCV raised.
void NvPixelCore::createCvError(const cv::Exception& exception, QString where)
{
    const NvAppError cause(NvAppError::CAT_ERROR, MODULE_CV_ID, exception.code, nullptr,
                           QString::fromStdString(exception.func), MODULE_CV_NAME,
                           QString::fromStdString(exception.err));
    record().setError(NvAppError::CAT_ERROR, MODULE_ID, ERR_CV, &cause, where, MODULE_NAME,
                      QString::fromLatin1(ErrorMsg[ERR_CV]));
}

// A null pointer passes when mustExist is false, which is how optional destinations are checked.
// An image object without pixel data is refused either way. The record is written on failure
// alone, so checks can be chained with && and the first failure is the one reported.
bool NvPixelCore::validateImage(NvImage* image, QString where, bool mustExist)
{
    if (!image) {
        if (!mustExist)
            return true;
        createError(0, where, ERR_NULL_POINTER);
        return false;
    }
    if (!image->data) {
        createError(0, where, ERR_NULL_IMAGE);
        return false;
    }
    return true;
}

bool NvPixelCore::isError(int code)
{
    return code > ERR_VENDOR_WARNING;
}

NvAppError NvPixelCore::getErrorObj()
{
    return record();
}

// Width, height and ROI stay where they are, so both images need the same dimensions for the
// exchanged buffers to fit their descriptions. Neither pointer may be null.
void NvPixelCore::swapBuffers(NvImage* a, NvImage* b)
{
    std::swap(a->data, b->data);
    std::swap(a->step, b->step);
    std::swap(a->channels, b->channels);
}

// An unlisted type, such as the 0 from readProcessor, leaves "Unknown processor". The table texts
// contain non-ASCII signs and are therefore decoded as UTF-8.
QString NvPixelCore::processorReport(int processorType, unsigned int featureMask)
{
    QString report = QStringLiteral("Unknown processor");
    for (const ProcessorName& entry : processorNames)
        if (entry.type == processorType)
            report = QString::fromUtf8(entry.name);
    report += QStringLiteral("\nProcessor supports:\n");
    for (unsigned int bit = 0; bit < sizeof(featureLines) / sizeof(featureLines[0]); ++bit)
        if (featureMask & (1u << bit))
            report += QString::fromUtf8(featureLines[bit]);
    return report;
}

// Both outputs are zeroed first, so on other architectures the report names an unknown processor
// without features.
void NvPixelCore::readProcessor(int& processorType, unsigned int& featureMask)
{
    processorType = 0;
    featureMask = 0;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    // Not every compiler's __builtin_cpu_supports knows MOVBE (clang 14 does not): ask the processor.
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    // __get_cpuid returns 0 when the leaf is not available; the && then keeps ecx from being
    // interpreted.
    const bool movbe = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_MOVBE);
    const struct
    {
        bool present;
        unsigned int bit;
    } features[] = {
        {bool(__builtin_cpu_supports("mmx")), 0x1},
        {bool(__builtin_cpu_supports("sse")), 0x2},
        {bool(__builtin_cpu_supports("sse2")), 0x4},
        {bool(__builtin_cpu_supports("sse3")), 0x8},
        {bool(__builtin_cpu_supports("ssse3")), 0x10},
        {movbe, 0x20},
        {bool(__builtin_cpu_supports("sse4.1")), 0x40},
        {bool(__builtin_cpu_supports("sse4.2")), 0x80},
        // The compiler's AVX test includes the operating system's support for the AVX state.
        {bool(__builtin_cpu_supports("avx")), 0x100},
        {bool(__builtin_cpu_supports("avx")), 0x200},
        {bool(__builtin_cpu_supports("aes")), 0x400},
        {bool(__builtin_cpu_supports("pclmul")), 0x800},
    };
    for (const auto& feature : features)
        if (feature.present)
            featureMask |= feature.bit;
    // The richest instruction-set name that the processor answers to.
    const struct
    {
        unsigned int bit;
        int type;
    } levels[] = {{0x100, 70}, {0x80, 69}, {0x40, 68}, {0x10, 67}, {0x8, 66}, {0x4, 65}, {0x2, 64}};
    // Levels run from richest to plainest and the first hit ends the search. A mask with 0x100,
    // 0x80 and 0x40 set gives type 70, although 69 and 68 would match too.
    for (const auto& level : levels) {
        if (featureMask & level.bit) {
            processorType = level.type;
            break;
        }
    }
#endif
}

// Unlisted numbers are told apart by sign: negative ones read as errors, positive ones as
// warnings.
QString NvPixelCore::vendorStatusString(int status)
{
    for (const StatusText& entry : statusTexts)
        if (entry.status == status)
            return QString::fromLatin1(entry.text);
    return status < 0 ? QStringLiteral("Unknown/unspecified error") : QStringLiteral("Unknown warning");
}
