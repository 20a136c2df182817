#include "NvTiffReader.h"

#include <tiffio.h>

#include <QtEndian>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "NvImage.h"
#include "NvImageChecks.h"
#include "NvImageFileIO.h"

namespace {

// libtiff reads the bytes in place: they are handed over as a mapped file that cannot be written.
struct MemoryFile
{
    const uchar* data;
    qint64 size;
    qint64 at;
};

tmsize_t readMemory(thandle_t handle, void* buffer, tmsize_t count)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const qint64 available = qBound(qint64(0), file->size - file->at, qint64(count));
    std::memcpy(buffer, file->data + file->at, size_t(available));
    file->at += available;
    return tmsize_t(available);
}

tmsize_t writeMemory(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t seekMemory(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const qint64 base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->size : 0;
    if (offset > toff_t(std::numeric_limits<qint64>::max() - base))
        return toff_t(-1);
    file->at = base + qint64(offset);
    return toff_t(file->at);
}

int closeMemory(thandle_t)
{
    return 0;
}

toff_t memorySize(thandle_t handle)
{
    return toff_t(static_cast<MemoryFile*>(handle)->size);
}

int mapMemory(thandle_t handle, void** base, toff_t* size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    *base = const_cast<uchar*>(file->data);
    *size = toff_t(file->size);
    return 1;
}

void unmapMemory(thandle_t, void*, toff_t) {}

// libtiff's messages go to the reader, not to the process's standard error: the first error is
// kept for the log, warnings are dropped. Returning 1 keeps them from the global handlers that
// FreeImage installs.
int keepError(TIFF*, void* failure, const char* module, const char* format, va_list arguments)
{
    auto* text = static_cast<QString*>(failure);
    if (text->isEmpty()) {
        char message[512];
        std::vsnprintf(message, sizeof(message), format, arguments);
        *text = QString::fromLocal8Bit(message);
    }
    return 1;
}

int dropWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

QString photometricName(int photometric)
{
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
        return QStringLiteral("white-is-zero grey");
    case PHOTOMETRIC_MINISBLACK:
        return QStringLiteral("grey");
    case PHOTOMETRIC_RGB:
        return QStringLiteral("RGB");
    case PHOTOMETRIC_PALETTE:
        return QStringLiteral("palette");
    case PHOTOMETRIC_SEPARATED:
        return QStringLiteral("CMYK");
    case PHOTOMETRIC_YCBCR:
        return QStringLiteral("YCbCr");
    case PHOTOMETRIC_CIELAB:
        return QStringLiteral("CIE L*a*b*");
    case PHOTOMETRIC_CFA:
        return QStringLiteral("colour-filter-array");
    default:
        return QStringLiteral("photometric %1").arg(photometric);
    }
}

// Tiles of 1024 x 1024 pixels of four 64-bit samples, more than writers use.
const quint64 MAX_PIECE_BYTES = quint64(32) << 20;
// libtiff's own buffers hold one strip or tile at most (and the strip tables, below 8 MiB for any
// TIFF): the codecs that decode a piece at a time into a buffer of their own (LERC, PixarLog,
// JBIG) and the RGBA interface. Such a buffer is allocated before a byte is decoded, so a crafted
// strip could otherwise claim up to the size cap for nothing.
const qint64 MAX_LIBTIFF_ALLOCATION = qint64(256) << 20;

enum SampleKind { UNSIGNED = SAMPLEFORMAT_UINT, SIGNED = SAMPLEFORMAT_INT, FLOATING_POINT = SAMPLEFORMAT_IEEEFP };

// A 24-bit floating-point value (sign, 7 exponent bits biased by 63, 16 fraction bits) as a float.
float float24(quint32 value)
{
    const float sign = value & 0x800000 ? -1.0f : 1.0f;
    const int exponent = int(value >> 16 & 0x7f);
    const quint32 fraction = value & 0xffff;
    if (exponent == 0x7f)
        return fraction ? std::numeric_limits<float>::quiet_NaN() : sign * std::numeric_limits<float>::infinity();
    if (exponent == 0)
        return sign * std::ldexp(float(fraction), -62 - 16);
    return sign * std::ldexp(float(fraction | 0x10000), exponent - 63 - 16);
}

// The `bits` bits of a sample at bit `at` of a row, most significant bit first as TIFF packs them.
quint64 packedValue(const uchar* row, qint64 at, int bits)
{
    quint64 value = 0;
    for (int taken = 0; taken < bits;) {
        const int inByte = int(at % 8);
        const int count = qMin(8 - inByte, bits - taken);
        const quint64 part = quint64(row[at / 8]) >> (8 - inByte - count) & ((1u << count) - 1);
        value = value << count | part;
        taken += count;
        at += count;
    }
    return value;
}

class Reader
{
public:
    Reader(const uchar* data, qint64 size, qint64 maxImageBytes);
    ~Reader()
    {
        if (handle)
            TIFFClose(handle);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    NvDecodedImage read();

private:
    // How the samples reach the image: as stored (grey, RGB or palette indices), or converted by
    // libtiff's RGBA interface.
    bool readsAsStored() const;
    int colourChannels() const { return photometric == PHOTOMETRIC_RGB ? 3 : 1; }
    int matrixDepth() const;
    QString kind() const;
    QString refusal() const;
    NvDecodedImage failed(NvDecodedImage::Outcome outcome, const QString& why) const;
    bool decodesFirstPiece();
    cv::Mat storedSamples(int type) const;
    bool readSamples(cv::Mat& target, bool blueFirst = false);
    void storeRow(const uchar* row, int plane, cv::Mat target) const;
    NvDecodedImage converted();
    void finishSamples(cv::Mat& samples) const;
    NvDecodedImage paletteImage(const cv::Mat& indices) const;

    MemoryFile file;
    QString libtiffError;
    int compression = COMPRESSION_NONE;
    TIFF* handle = nullptr;
    qint64 cap = 0;
    quint32 columns = 0;
    quint32 rows = 0;
    int bits = 0;
    int samplesPerPixel = 0;
    int photometric = -1;
    int sampleFormat = UNSIGNED;
    bool planes = false;
    bool tiled = false;
    // A decoded row, or tile, before its samples go to the image.
    std::vector<uchar> rowBuffer;
    std::unique_ptr<uchar[]> tileBuffer;
    tmsize_t tileBytes = 0;
};

Reader::Reader(const uchar* data, qint64 size, qint64 maxImageBytes) : file{data, size, 0}, cap(maxImageBytes)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(qMin(maxImageBytes, MAX_LIBTIFF_ALLOCATION)));
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepError, &libtiffError);
    TIFFOpenOptionsSetWarningHandlerExtR(options, dropWarning, nullptr);
    handle = TIFFClientOpenExt("memory", "r", &file, readMemory, writeMemory, seekMemory, closeMemory, memorySize,
                               mapMemory, unmapMemory, options);
    TIFFOpenOptionsFree(options);
    if (!handle)
        return;
    quint16 bitsPerSample = 1, samples = 1, format = SAMPLEFORMAT_UINT, planarConfig = PLANARCONFIG_CONTIG;
    quint16 photometricValue = 0, compressionValue = COMPRESSION_NONE;
    TIFFGetField(handle, TIFFTAG_IMAGEWIDTH, &columns);
    TIFFGetField(handle, TIFFTAG_IMAGELENGTH, &rows);
    TIFFGetFieldDefaulted(handle, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(handle, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(handle, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(handle, TIFFTAG_PLANARCONFIG, &planarConfig);
    TIFFGetFieldDefaulted(handle, TIFFTAG_COMPRESSION, &compressionValue);
    compression = compressionValue;
    if (TIFFGetField(handle, TIFFTAG_PHOTOMETRIC, &photometricValue))
        photometric = photometricValue;
    bits = bitsPerSample;
    samplesPerPixel = samples;
    // Untyped samples are read as unsigned integers.
    sampleFormat = format == SAMPLEFORMAT_VOID ? int(UNSIGNED) : int(format);
    planes = planarConfig == PLANARCONFIG_SEPARATE && samples > 1;
    tiled = TIFFIsTiled(handle) != 0;
    // libjpeg turns JPEG-coded YCbCr into RGB itself, upsampling the chroma as the RGBA interface
    // would have it do.
    if (photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG && !planes && bits == 8 &&
        TIFFSetField(handle, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
        photometric = PHOTOMETRIC_RGB;
}

bool Reader::readsAsStored() const
{
    return photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE ||
           photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_PALETTE;
}

// The narrowest matrix depth that holds the samples; 8 bits for fewer, which come out as levels.
// Integers of more than 32 bits, which no other depth holds, come as doubles.
int Reader::matrixDepth() const
{
    if (sampleFormat == FLOATING_POINT)
        return bits == 64 ? CV_64F : CV_32F;
    if (bits > 32)
        return CV_64F;
    if (sampleFormat == SIGNED)
        return bits <= 8 ? CV_8S : bits <= 16 ? CV_16S : CV_32S;
    return bits <= 8 ? CV_8U : bits <= 16 ? CV_16U : CV_32S;
}

QString Reader::kind() const
{
    const QString format = sampleFormat == SIGNED           ? QStringLiteral("signed ")
                           : sampleFormat == FLOATING_POINT ? QStringLiteral("floating-point ")
                                                            : QString();
    return QStringLiteral("%1-bit %2%3%4%5")
        .arg(bits)
        .arg(format, photometricName(photometric), planes ? QStringLiteral(" in planes") : QString(),
             tiled ? QStringLiteral(" in tiles") : QString());
}

QString Reader::refusal() const
{
    if (readsAsStored()) {
        if (samplesPerPixel < colourChannels())
            return QStringLiteral("its %1 samples a pixel are fewer than its colours").arg(samplesPerPixel);
        const bool readable =
            sampleFormat == UNSIGNED || sampleFormat == SIGNED
                ? bits >= 1 && bits <= 64
                : sampleFormat == FLOATING_POINT && (bits == 16 || bits == 24 || bits == 32 || bits == 64);
        if (!readable)
            return QStringLiteral("no image type holds such samples");
        if (photometric == PHOTOMETRIC_PALETTE && (sampleFormat != UNSIGNED || bits > 16))
            return QStringLiteral("palette indices must be unsigned integers of up to 16 bits");
    } else {
        char message[1024] = "";
        if (!TIFFRGBAImageOK(handle, message))
            return QStringLiteral("libtiff does not convert it to RGB (%1)").arg(QString::fromLocal8Bit(message));
    }
    // A strip or tile is read whole: a few bytes must not make the reader allocate gigabytes, nor
    // its buffer pass the cap.
    const quint64 pieceBytes = tiled ? TIFFTileSize64(handle) : TIFFStripSize64(handle);
    const quint64 imageBytes = TIFFScanlineSize64(handle) * quint64(rows) * quint64(planes ? samplesPerPixel : 1);
    if (pieceBytes == 0 || pieceBytes > qMax(MAX_PIECE_BYTES, imageBytes) || pieceBytes + 8 >= quint64(cap))
        return QStringLiteral("its strips or tiles are far larger than the image");
    // A row is decoded whole, extra samples and all.
    if (TIFFScanlineSize64(handle) + 8 >= quint64(cap))
        return QStringLiteral("a row of its samples reaches the size cap");
    return QString();
}

NvDecodedImage Reader::failed(NvDecodedImage::Outcome outcome, const QString& why) const
{
    NvDecodedImage decoded;
    decoded.outcome = outcome;
    decoded.failure = why;
    return decoded;
}

NvDecodedImage Reader::read()
{
    if (!handle)
        return failed(NvDecodedImage::UNREADABLE, QStringLiteral("TIFF image not decoded: %1").arg(libtiffError));
    const QString why = refusal();
    if (!why.isEmpty())
        return failed(NvDecodedImage::UNREADABLE, QStringLiteral("TIFF image refused: %1: %2.").arg(kind(), why));
    const int channels = photometric == PHOTOMETRIC_PALETTE ? 1 : colourChannels();
    const unsigned sampleBits = unsigned(CV_ELEM_SIZE(CV_MAKETYPE(matrixDepth(), channels)) * 8);
    if (NvImageChecks::exceedsCap(columns, rows, cap) ||
        (readsAsStored() && NvImageChecks::exceedsCap(columns, rows, cap, sampleBits)))
        return failed(NvDecodedImage::TOO_LARGE, QString());
    if (columns < 4)
        return failed(NvDecodedImage::TOO_NARROW, QString());

    NvDecodedImage decoded;
    quint32 packetLength = 0;
    const void* packet = nullptr;
    if (TIFFGetField(handle, TIFFTAG_XMLPACKET, &packetLength, &packet))
        decoded.packet = NvImageFileIO::packetOfTag(static_cast<const char*>(packet), qint64(packetLength));

    decoded.kind = kind();
    if (!readsAsStored()) {
        NvDecodedImage image = converted();
        image.packet = decoded.packet;
        image.kind = decoded.kind;
        return image;
    }
    const int type = CV_MAKETYPE(matrixDepth(), channels);
    if (CV_MAT_DEPTH(type) != CV_8U) {
        const cv::Mat stored = storedSamples(type);
        if (!stored.empty()) {
            decoded.samples = stored;
            decoded.unsigned32 = sampleFormat == UNSIGNED && bits == 32;
            decoded.outcome = NvDecodedImage::DECODED;
            return decoded;
        }
    }
    // Data that fails at once is refused before the image is allocated.
    if (!decodesFirstPiece())
        return failed(NvDecodedImage::UNREADABLE, QStringLiteral("TIFF image not decoded: %1").arg(libtiffError));
    if (photometric == PHOTOMETRIC_RGB && bits == 8 && sampleFormat == UNSIGNED) {
        decoded.image.reset(new NvImage(int(columns), int(rows), 3, nullptr));
        if (!decoded.image->data)
            return failed(NvDecodedImage::TOO_LARGE, QString());
        cv::Mat pixels = decoded.image->cvMat();
        if (!readSamples(pixels, true))
            return failed(NvDecodedImage::UNREADABLE, QStringLiteral("TIFF image not decoded: %1").arg(libtiffError));
        decoded.outcome = NvDecodedImage::DECODED;
        return decoded;
    }

    cv::Mat samples;
    samples.allocator = NvDecodedImage::sampleAllocator();
    samples.create(int(rows), int(columns), type);
    if (!readSamples(samples))
        return failed(NvDecodedImage::UNREADABLE, QStringLiteral("TIFF image not decoded: %1").arg(libtiffError));
    if (photometric == PHOTOMETRIC_PALETTE) {
        NvDecodedImage coloured = paletteImage(samples);
        coloured.packet = decoded.packet;
        coloured.kind = decoded.kind;
        return coloured;
    }
    finishSamples(samples);
    decoded.outcome = NvDecodedImage::DECODED;
    if (samples.depth() != CV_8U) {
        decoded.samples = samples;
        decoded.unsigned32 = sampleFormat == UNSIGNED && bits == 32;
        return decoded;
    }
    decoded.image.reset(new NvImage(int(columns), int(rows), 3, nullptr));
    if (!decoded.image->data)
        return failed(NvDecodedImage::TOO_LARGE, QString());
    cv::Mat pixels = decoded.image->cvMat();
    cv::cvtColor(samples, pixels, cv::COLOR_GRAY2BGR);
    return decoded;
}

// Deep samples that the file holds uncompressed, in the machine's byte order, in strips one after
// the other and as the samples matrix of `type` holds them (no extra samples, nothing to convert
// or turn round), as a matrix over the file's bytes; empty for any other layout, which is
// decoded. Decoding them would copy them, which takes as long as scaling them does.
cv::Mat Reader::storedSamples(int type) const
{
    quint16 fillOrder = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(handle, TIFFTAG_FILLORDER, &fillOrder);
    const int sampleBytes = int(CV_ELEM_SIZE1(type));
    if (compression != COMPRESSION_NONE || fillOrder != FILLORDER_MSB2LSB || TIFFIsByteSwapped(handle) || tiled ||
        planes || photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_PALETTE ||
        samplesPerPixel != CV_MAT_CN(type) || bits != sampleBytes * 8 ||
        (sampleFormat == FLOATING_POINT && bits == 16) || (sampleFormat != FLOATING_POINT && bits == 64))
        return cv::Mat();
    const quint64 rowBytes = quint64(columns) * quint64(CV_ELEM_SIZE(type));
    quint32 rowsPerStrip = rows;
    TIFFGetFieldDefaulted(handle, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = qBound<quint32>(1, rowsPerStrip, rows);
    const quint32 strips = (rows - 1) / rowsPerStrip + 1;
    if (TIFFScanlineSize64(handle) != rowBytes || TIFFNumberOfStrips(handle) != strips)
        return cv::Mat();
    const quint64 first = TIFFGetStrileOffset(handle, 0);
    const quint64 stripBytes = rowBytes * rowsPerStrip;
    for (quint32 strip = 0; strip < strips; ++strip) {
        const quint64 stripRows = qMin<quint64>(rowsPerStrip, rows - quint64(strip) * rowsPerStrip);
        const quint64 offset = TIFFGetStrileOffset(handle, strip);
        if (offset != first + strip * stripBytes || TIFFGetStrileByteCount(handle, strip) < stripRows * rowBytes)
            return cv::Mat();
    }
    if (first % quint64(sampleBytes) != 0 || first > quint64(file.size) || quint64(file.size) - first < rowBytes * rows)
        return cv::Mat();
    return cv::Mat(int(rows), int(columns), type, const_cast<uchar*>(file.data) + first, size_t(rowBytes));
}

// Samples of fewer than 8 bits as levels over the full range, and min-is-white samples turned
// round so that their white comes out white: unsigned ones from the largest value their bits
// hold, signed and floating-point ones negated (the scaling to 8 bits takes the image's range).
void Reader::finishSamples(cv::Mat& samples) const
{
    const bool levels = sampleFormat == UNSIGNED && bits < 8;
    if (levels)
        samples.convertTo(samples, CV_8U, 255.0 / double((1 << bits) - 1));
    if (photometric != PHOTOMETRIC_MINISWHITE)
        return;
    if (levels || (sampleFormat == UNSIGNED && bits == 8) || (sampleFormat == SIGNED && bits <= 32) ||
        (sampleFormat == UNSIGNED && bits == 32))
        cv::bitwise_not(samples, samples); // all bits set is white; for signed ones -1 - v
    else if (samples.depth() == CV_16U || samples.depth() == CV_32S)
        cv::subtract(cv::Scalar(double((quint64(1) << bits) - 1)), samples, samples);
    else
        cv::subtract(cv::Scalar(0.0), samples, samples);
}

// The colours of palette indices; an index past the map's entries is black.
NvDecodedImage Reader::paletteImage(const cv::Mat& indices) const
{
    NvDecodedImage decoded;
    quint16* red = nullptr;
    quint16* green = nullptr;
    quint16* blue = nullptr;
    if (!TIFFGetField(handle, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
        return failed(NvDecodedImage::UNREADABLE,
                      QStringLiteral("TIFF image refused: %1: it has no colour map.").arg(kind()));
    decoded.image.reset(new NvImage(int(columns), int(rows), 3, nullptr));
    if (!decoded.image->data)
        return failed(NvDecodedImage::TOO_LARGE, QString());
    // The map holds 16-bit levels; their high bytes are the 8-bit ones.
    const int entries = 1 << bits;
    cv::Mat pixels = decoded.image->cvMat();
    if (indices.depth() == CV_8U) {
        cv::Mat table(1, 256, CV_8UC3, cv::Scalar::all(0));
        for (int i = 0; i < qMin(entries, 256); ++i)
            table.at<cv::Vec3b>(i) = cv::Vec3b(uchar(blue[i] >> 8), uchar(green[i] >> 8), uchar(red[i] >> 8));
        cv::Mat grey;
        cv::cvtColor(indices, grey, cv::COLOR_GRAY2BGR);
        cv::LUT(grey, table, pixels);
    } else {
        // OpenCV's look-up tables take 8-bit indices only.
        for (int y = 0; y < indices.rows; ++y) {
            const auto* index = indices.ptr<quint16>(y);
            auto* pixel = pixels.ptr<cv::Vec3b>(y);
            for (int x = 0; x < indices.cols; ++x)
                pixel[x] = index[x] < entries ? cv::Vec3b(uchar(blue[index[x]] >> 8), uchar(green[index[x]] >> 8),
                                                          uchar(red[index[x]] >> 8))
                                              : cv::Vec3b(0, 0, 0);
        }
    }
    decoded.outcome = NvDecodedImage::DECODED;
    return decoded;
}

// The colour samples of a decoded row of `target.cols` pixels (of one plane where they come in
// planes) into the row `target`, extra samples dropped.
void Reader::storeRow(const uchar* row, int plane, cv::Mat target) const
{
    const int channels = target.channels();
    const int group = planes ? 1 : samplesPerPixel;
    const int depth = target.depth();
    const bool wholeBytes = bits == 8 || bits == 16 || bits == 32 || bits == 64;
    const bool sameDepth = wholeBytes && !(sampleFormat == FLOATING_POINT && bits == 16) &&
                           !(sampleFormat != FLOATING_POINT && bits == 64);
    if (wholeBytes) {
        // libtiff has put the samples in the machine's byte order.
        const int sourceDepth = sameDepth ? depth : bits == 16 ? CV_16F : CV_64F;
        const cv::Mat source(1, target.cols, CV_MAKETYPE(sourceDepth, group), const_cast<uchar*>(row));
        if (sourceDepth == CV_64F && !sameDepth) { // 64-bit integers: no matrix depth holds them
            for (int x = 0; x < target.cols; ++x)
                for (int k = 0; k < group; ++k) {
                    const int channel = planes ? plane : k;
                    if (channel >= channels)
                        continue;
                    quint64 value = 0;
                    std::memcpy(&value, row + (qint64(x) * group + k) * 8, 8);
                    target.ptr<double>()[x * channels + channel] =
                        sampleFormat == SIGNED ? double(qint64(value)) : double(value);
                }
            return;
        }
        std::vector<int> pairs;
        for (int k = 0; k < group; ++k) {
            const int channel = planes ? plane : k;
            if (channel < channels)
                pairs.insert(pairs.end(), {k, channel});
        }
        if (sameDepth) {
            cv::mixChannels(&source, 1, &target, 1, pairs.data(), pairs.size() / 2);
            return;
        }
        // Half floats: OpenCV converts them but mixes no channels of them.
        cv::Mat floats;
        source.convertTo(floats, CV_32F);
        cv::mixChannels(&floats, 1, &target, 1, pairs.data(), pairs.size() / 2);
        return;
    }
    // Samples packed across bytes. libtiff hands 24-bit ones in the machine's byte order, the
    // others as stored, most significant bit first.
    for (int x = 0; x < target.cols; ++x) {
        for (int k = 0; k < group; ++k) {
            const int channel = planes ? plane : k;
            if (channel >= channels)
                continue;
            const qint64 at = (qint64(x) * group + k) * bits;
            const quint64 value =
                bits == 24 ? qFromLittleEndian<quint32>(row + at / 8) & 0xffffff : packedValue(row, at, bits);
            const int index = x * channels + channel;
            if (sampleFormat == FLOATING_POINT) {
                target.ptr<float>()[index] = float24(quint32(value));
                continue;
            }
            const qint64 number = sampleFormat == SIGNED && value >> (bits - 1) & 1
                                      ? qint64(value) - qint64(quint64(1) << bits >> 1 << 1)
                                      : qint64(value);
            switch (depth) {
            case CV_8U:
                target.ptr<uchar>()[index] = uchar(number);
                break;
            case CV_8S:
                target.ptr<schar>()[index] = schar(number);
                break;
            case CV_16U:
                target.ptr<quint16>()[index] = quint16(number);
                break;
            case CV_16S:
                target.ptr<qint16>()[index] = qint16(number);
                break;
            case CV_32S:
                target.ptr<qint32>()[index] = qint32(number);
                break;
            default:
                target.ptr<double>()[index] = double(number);
                break;
            }
        }
    }
}

// Whether the first row of the first strip, or the first tile, decodes; the buffer for the rows
// or tiles is made here.
bool Reader::decodesFirstPiece()
{
    if (!tiled) {
        // Packed samples are read a few bytes at a time, which may look past a row's end.
        rowBuffer.resize(size_t(TIFFScanlineSize64(handle)) + 8);
        if (TIFFReadScanline(handle, rowBuffer.data(), 0, 0) >= 0)
            return true;
        libtiffError = QStringLiteral("strip 0 (row 0): %1")
                           .arg(libtiffError.isEmpty() ? QStringLiteral("decoding failed") : libtiffError);
        return false;
    }
    tileBytes = TIFFTileSize(handle);
    if (tileBytes <= 0) {
        libtiffError = QStringLiteral("its tiles have no size");
        return false;
    }
    tileBuffer.reset(new uchar[size_t(tileBytes) + 8]);
    if (TIFFReadEncodedTile(handle, 0, tileBuffer.get(), tileBytes) == tileBytes)
        return true;
    libtiffError =
        QStringLiteral("tile 0: %1").arg(libtiffError.isEmpty() ? QStringLiteral("it decodes short") : libtiffError);
    return false;
}

// The stored samples of every strip or tile into `target`, a row at a time (a tile at a time in
// tiles), so that a piece that fails stops the reading before the next is touched. `blueFirst`
// turns RGB into blue-green-red, each row while it is fresh in the cache.
bool Reader::readSamples(cv::Mat& target, bool blueFirst)
{
    const int planeCount = planes ? qMin(samplesPerPixel, target.channels()) : 1;
    // Rows whose samples are stored as the target holds them, with no extra samples, decode
    // straight into it (half floats and 64-bit integers are converted).
    const bool inPlace =
        !planes && !tiled && samplesPerPixel == target.channels() && bits == int(CV_ELEM_SIZE1(target.depth())) * 8 &&
        !(sampleFormat == FLOATING_POINT && bits == 16) && !(sampleFormat != FLOATING_POINT && bits == 64);
    if (!tiled) {
        for (int plane = 0; plane < planeCount; ++plane)
            for (quint32 y = 0; y < rows; ++y) {
                uchar* row = inPlace ? target.ptr(int(y)) : rowBuffer.data();
                if (TIFFReadScanline(handle, row, y, quint16(plane)) < 0) {
                    libtiffError = QStringLiteral("strip %1 (row %2): %3")
                                       .arg(TIFFComputeStrip(handle, y, quint16(plane)))
                                       .arg(y)
                                       .arg(libtiffError.isEmpty() ? QStringLiteral("decoding failed") : libtiffError);
                    return false;
                }
                cv::Mat targetRow = target.row(int(y));
                if (!inPlace)
                    storeRow(row, plane, targetRow);
                if (blueFirst)
                    cv::cvtColor(targetRow, targetRow, cv::COLOR_RGB2BGR);
            }
        return true;
    }
    quint32 tileColumns = 0, tileRows = 0;
    TIFFGetField(handle, TIFFTAG_TILEWIDTH, &tileColumns);
    TIFFGetField(handle, TIFFTAG_TILELENGTH, &tileRows);
    const tmsize_t rowBytes = TIFFTileRowSize(handle);
    if (tileColumns == 0 || tileRows == 0 || rowBytes <= 0) {
        libtiffError = QStringLiteral("its tiles have no size");
        return false;
    }
    uchar* buffer = tileBuffer.get();
    for (int plane = 0; plane < planeCount; ++plane)
        for (quint32 top = 0; top < rows; top += tileRows)
            for (quint32 left = 0; left < columns; left += tileColumns) {
                const quint32 tile = TIFFComputeTile(handle, left, top, 0, quint16(plane));
                if (TIFFReadEncodedTile(handle, tile, buffer, tileBytes) != tileBytes) {
                    libtiffError = QStringLiteral("tile %1: %2")
                                       .arg(tile)
                                       .arg(libtiffError.isEmpty() ? QStringLiteral("it decodes short") : libtiffError);
                    return false;
                }
                const int visibleColumns = int(qMin(tileColumns, columns - left));
                const int visibleRows = int(qMin(tileRows, rows - top));
                for (int y = 0; y < visibleRows; ++y)
                    storeRow(buffer + y * rowBytes, plane,
                             target.row(int(top) + y).colRange(int(left), int(left) + visibleColumns));
            }
    if (blueFirst)
        cv::cvtColor(target, target, cv::COLOR_RGB2BGR);
    return true;
}

// Photometric kinds that libtiff's RGBA interface converts, a band of strips or tiles at a time;
// the image is allocated once the first band has decoded. The interface hands packed ABGR words,
// red in the lowest byte, and turns the rows top side up when asked to.
NvDecodedImage Reader::converted()
{
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the RGBA words are read as bytes red first");
    char message[1024] = "";
    TIFFRGBAImage converter;
    if (!TIFFRGBAImageBegin(&converter, handle, 0, message))
        return failed(NvDecodedImage::UNREADABLE,
                      QStringLiteral("TIFF image not decoded: %1").arg(QString::fromLocal8Bit(message)));
    converter.req_orientation = ORIENTATION_TOPLEFT;
    quint32 pieceRows = 0;
    if (tiled)
        TIFFGetField(handle, TIFFTAG_TILELENGTH, &pieceRows);
    else
        TIFFGetFieldDefaulted(handle, TIFFTAG_ROWSPERSTRIP, &pieceRows);
    // Bands of whole strips or tiles, so that none is decoded twice, as long as the band stays
    // well within the cap; a cap that small takes fewer rows.
    const qint64 rowBytes = qint64(columns) * 4;
    const quint32 capRows = quint32(qMax<qint64>(1, cap / 4 / rowBytes));
    const quint32 bandRows = qBound<quint32>(1, qMin(pieceRows, rows), capRows);
    NvDecodedImage decoded;
    cv::Mat band(int(bandRows), int(columns), CV_8UC4);
    cv::Mat pixels;
    for (quint32 top = 0; top < rows; top += bandRows) {
        const quint32 count = qMin(bandRows, rows - top);
        converter.row_offset = int(top);
        converter.col_offset = 0;
        if (!TIFFRGBAImageGet(&converter, reinterpret_cast<uint32_t*>(band.data), columns, count)) {
            TIFFRGBAImageEnd(&converter);
            return failed(NvDecodedImage::UNREADABLE,
                          QStringLiteral("TIFF image not decoded: rows %1 to %2: %3")
                              .arg(top)
                              .arg(top + count - 1)
                              .arg(libtiffError.isEmpty() ? QStringLiteral("decoding failed") : libtiffError));
        }
        if (!decoded.image) {
            decoded.image.reset(new NvImage(int(columns), int(rows), 3, nullptr));
            if (!decoded.image->data) {
                TIFFRGBAImageEnd(&converter);
                return failed(NvDecodedImage::TOO_LARGE, QString());
            }
            pixels = decoded.image->cvMat();
        }
        cv::cvtColor(band.rowRange(0, int(count)), pixels.rowRange(int(top), int(top + count)), cv::COLOR_RGBA2BGR);
    }
    TIFFRGBAImageEnd(&converter);
    decoded.outcome = NvDecodedImage::DECODED;
    return decoded;
}

} // namespace

namespace NvTiffReader {

NvDecodedImage read(const NvImageChecks::Bytes& bytes, qint64 maxImageBytes)
{
    try {
        Reader reader(bytes.data, bytes.size, maxImageBytes);
        return reader.read();
    } catch (const cv::Exception&) {
        // OpenCV throws when memory for the samples runs out.
        NvDecodedImage decoded;
        decoded.outcome = NvDecodedImage::TOO_LARGE;
        return decoded;
    }
}

} // namespace NvTiffReader
