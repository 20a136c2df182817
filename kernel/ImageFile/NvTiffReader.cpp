#include "NvTiffReader.h"

#include <tiffio.h>

#include <QtGlobal>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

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

} // namespace

// What libtiff's callbacks reach: the bytes and where it reads, and the message it fails with.
struct NvTiffReader::Client
{
    MemoryFile file;
    QString failure;
};

NvTiffReader::NvTiffReader(const uchar* data, qint64 size, qint64 maxAllocation)
    : client(new Client{{data, size, 0}, QString()}), allocationCap(maxAllocation)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(maxAllocation));
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepError, &client->failure);
    TIFFOpenOptionsSetWarningHandlerExtR(options, dropWarning, nullptr);
    handle = TIFFClientOpenExt("memory", "r", &client->file, readMemory, writeMemory, seekMemory, closeMemory,
                               memorySize, mapMemory, unmapMemory, options);
    TIFFOpenOptionsFree(options);
    if (!handle)
        return;
    quint32 width = 0, height = 0;
    quint16 bitsPerSample = 1, samples = 1, format = SAMPLEFORMAT_UINT, planarConfig = PLANARCONFIG_CONTIG;
    quint16 photometricValue = 0, extraCount = 0;
    quint16* extraKinds = nullptr;
    TIFFGetField(handle, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(handle, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(handle, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(handle, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(handle, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(handle, TIFFTAG_PLANARCONFIG, &planarConfig);
    TIFFGetFieldDefaulted(handle, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    if (!TIFFGetField(handle, TIFFTAG_PHOTOMETRIC, &photometricValue))
        photometricValue = quint16(-1);
    columns = width;
    rows = height;
    bits = bitsPerSample;
    samplesPerPixel = samples;
    extraSamples = extraCount;
    photometric = photometricValue;
    sampleFormat = format;
    planes = planarConfig == PLANARCONFIG_SEPARATE && samples > 1;
    tiled = TIFFIsTiled(handle) != 0;
}

NvTiffReader::~NvTiffReader()
{
    if (handle)
        TIFFClose(handle);
}

QString NvTiffReader::failure() const
{
    return client->failure;
}

int NvTiffReader::colourChannels() const
{
    return photometric == PHOTOMETRIC_RGB ? 3 : 1;
}

// The narrowest matrix depth that holds the samples; 8 bits for fewer, which come out as levels.
int NvTiffReader::matrixDepth() const
{
    if (sampleFormat == FLOATING_POINT)
        return bits == 64 ? CV_64F : CV_32F;
    if (sampleFormat == SIGNED)
        return bits == 8 ? CV_8S : bits == 16 ? CV_16S : CV_32S;
    return bits <= 8 ? CV_8U : bits <= 16 ? CV_16U : CV_32S;
}

int NvTiffReader::decodedBitsPerPixel() const
{
    return int(CV_ELEM_SIZE(CV_MAKETYPE(matrixDepth(), colourChannels()))) * 8;
}

QString NvTiffReader::kind() const
{
    const QString format = sampleFormat == SIGNED           ? QStringLiteral("signed ")
                           : sampleFormat == FLOATING_POINT ? QStringLiteral("floating-point ")
                                                            : QString();
    return QStringLiteral("%1-bit %2%3%4%5")
        .arg(bits)
        .arg(format, photometricName(photometric), planes ? QStringLiteral(" in planes") : QString(),
             tiled ? QStringLiteral(" in tiles") : QString());
}

QString NvTiffReader::refusal() const
{
    if (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK &&
        photometric != PHOTOMETRIC_RGB)
        return QStringLiteral("only grey and RGB samples are read through libtiff");
    if (samplesPerPixel != colourChannels() + extraSamples)
        return QStringLiteral("its %1 samples a pixel are not the %2 colour and %3 extra samples it states")
            .arg(samplesPerPixel)
            .arg(colourChannels())
            .arg(extraSamples);
    const bool readable = sampleFormat == UNSIGNED         ? (bits >= 1 && bits <= 16) || bits == 32
                          : sampleFormat == SIGNED         ? bits == 8 || bits == 16 || bits == 32
                          : sampleFormat == FLOATING_POINT ? bits == 32 || bits == 64
                                                           : false;
    if (!readable)
        return QStringLiteral("no image type holds such samples");
    if (photometric == PHOTOMETRIC_MINISWHITE && sampleFormat != UNSIGNED)
        return QStringLiteral("white-is-zero samples must be unsigned integers");
    // A strip or tile is read whole: a few bytes must not make the reader allocate gigabytes, nor
    // its buffer pass the cap that libtiff's own allocations keep.
    const quint64 pieceBytes = tiled ? TIFFTileSize64(handle) : TIFFStripSize64(handle);
    const quint64 imageBytes = TIFFScanlineSize64(handle) * quint64(rows) * quint64(planes ? samplesPerPixel : 1);
    if (pieceBytes > qMax(MAX_PIECE_BYTES, imageBytes) || pieceBytes + 2 >= quint64(allocationCap))
        return QStringLiteral("its strips or tiles are far larger than the image");
    return QString();
}

bool NvTiffReader::read(cv::Mat& samples)
{
    const int channels = colourChannels();
    samples.create(int(rows), int(columns), CV_MAKETYPE(matrixDepth(), channels));
    // Samples that straddle bytes are read three bytes at a time, which may look two past a row.
    std::vector<uchar> buffer(size_t(tiled ? TIFFTileSize(handle) : TIFFStripSize(handle)) + 2);
    const int planeCount = planes ? channels : 1;
    if (tiled) {
        quint32 tileColumns = 0, tileRows = 0;
        TIFFGetField(handle, TIFFTAG_TILEWIDTH, &tileColumns);
        TIFFGetField(handle, TIFFTAG_TILELENGTH, &tileRows);
        for (int plane = 0; plane < planeCount; ++plane)
            for (quint32 top = 0; top < rows; top += tileRows)
                for (quint32 left = 0; left < columns; left += tileColumns)
                    if (!readPiece(TIFFComputeTile(handle, left, top, 0, quint16(plane)), plane, int(left), int(top),
                                   int(tileColumns), int(tileRows), buffer, samples))
                        return false;
    } else {
        quint32 stripRows = 0;
        TIFFGetFieldDefaulted(handle, TIFFTAG_ROWSPERSTRIP, &stripRows);
        stripRows = qBound<quint32>(1, stripRows, rows);
        for (int plane = 0; plane < planeCount; ++plane)
            for (quint32 top = 0; top < rows; top += stripRows)
                if (!readPiece(TIFFComputeStrip(handle, top, quint16(plane)), plane, 0, int(top), int(columns),
                               int(stripRows), buffer, samples))
                    return false;
    }
    if (sampleFormat == UNSIGNED && bits < 8)
        samples.convertTo(samples, CV_8U, 255.0 / double((1 << bits) - 1));
    if (photometric == PHOTOMETRIC_MINISWHITE) {
        if (bits == 8 || bits == 32) // white has all bits set
            cv::bitwise_not(samples, samples);
        else
            cv::subtract(cv::Scalar(bits < 8 ? 255.0 : double((1 << bits) - 1)), samples, samples);
    }
    return true;
}

bool NvTiffReader::readPiece(quint32 piece, int plane, int left, int top, int pieceColumns, int pieceRows,
                             std::vector<uchar>& buffer, cv::Mat& samples)
{
    const tmsize_t decoded = tiled ? TIFFReadEncodedTile(handle, piece, buffer.data(), tmsize_t(buffer.size() - 2))
                                   : TIFFReadEncodedStrip(handle, piece, buffer.data(), tmsize_t(buffer.size() - 2));
    const int visibleColumns = qMin(pieceColumns, int(columns) - left);
    const int visibleRows = qMin(pieceRows, int(rows) - top);
    const tmsize_t rowBytes = tiled ? TIFFTileRowSize(handle) : TIFFScanlineSize(handle);
    if (decoded < 0 || decoded < rowBytes * (visibleRows - 1) +
                                     (tmsize_t(visibleColumns) * bits * (planes ? 1 : samplesPerPixel) + 7) / 8) {
        if (client->failure.isEmpty())
            client->failure = QStringLiteral("a strip or tile decodes to fewer bytes than its pixels need");
        return false;
    }
    const int channels = samples.channels();
    const int group = planes ? 1 : samplesPerPixel;
    cv::Mat target = samples(cv::Rect(left, top, visibleColumns, visibleRows));
    if (bits == 8 || bits == 16 || bits == 32 || bits == 64) {
        // libtiff has put the samples in the machine's byte order.
        const cv::Mat source(visibleRows, visibleColumns, CV_MAKETYPE(samples.depth(), group), buffer.data(),
                             size_t(rowBytes));
        std::vector<int> pairs;
        for (int k = 0; k < group; ++k) {
            const int channel = planes ? plane : k;
            if (channel < channels)
                pairs.insert(pairs.end(), {k, channel});
        }
        cv::mixChannels(&source, 1, &target, 1, pairs.data(), pairs.size() / 2);
        return true;
    }
    // Packed samples run across bytes, most significant bit first, each of at most 16 bits.
    const quint32 mask = (1u << bits) - 1;
    for (int y = 0; y < visibleRows; ++y) {
        const uchar* row = buffer.data() + y * rowBytes;
        uchar* levels8 = target.ptr<uchar>(y);
        auto* levels16 = target.ptr<quint16>(y);
        for (int x = 0; x < visibleColumns; ++x) {
            for (int k = 0; k < group; ++k) {
                const int channel = planes ? plane : k;
                if (channel >= channels)
                    continue;
                const qint64 at = (qint64(x) * group + k) * bits;
                const uchar* first = row + at / 8;
                const quint32 window = quint32(first[0]) << 16 | quint32(first[1]) << 8 | first[2];
                const quint32 value = window >> (24 - at % 8 - bits) & mask;
                if (bits < 8)
                    levels8[x * channels + channel] = uchar(value);
                else
                    levels16[x * channels + channel] = quint16(value);
            }
        }
    }
    return true;
}
