#include "NvImageFileIO.h"

#include <FreeImage.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "NvDecodedImage.h"
#include "NvDecoderInput.h"
#include "NvDecoderProcess.h"
#include "NvImage.h"
#include "NvImageChecks.h"
#include "NvJpegReader.h"
#include "NvMetadataPacket.h"
#include "NvPacketTag.h"
#include "NvPngReader.h"
#include "NvTiffReader.h"

namespace {

using NvImageChecks::Bytes;
using NvImageChecks::exceedsCap;

static_assert(NvPacketTag::MAX_TEXT_BYTES == NvMetadataPacket::MAX_PACKET_BYTES,
              "the decoder process and the document read packets of the same length");

QString tr(const char* text)
{
    return QCoreApplication::translate("NvPhotoEditor", text);
}

void fillError(NvAppError& error, const QString& location, const QString& message, int code = 0)
{
    error.setError(NvAppError::CAT_ERROR, 0, code, nullptr, location, QStringLiteral("NvPhotoEditor"), message);
}

// FreeImage 3.18's Photoshop reader writes and reads outside its buffers on crafted files (found
// by fuzzing): such files are refused before they reach it.
bool decoderIsSafe(FREE_IMAGE_FORMAT format)
{
    return format != FIF_PSD;
}

// Whether the document decodes the format: those of its extension table, where the plain-text
// forms of PBM and PPM count with their binary forms (the same extension and decoder).
bool isDocumentFormat(FREE_IMAGE_FORMAT format)
{
    switch (format) {
    case FIF_BMP:
    case FIF_EXR:
    case FIF_HDR:
    case FIF_JP2:
    case FIF_JPEG:
    case FIF_MNG:
    case FIF_PBM:
    case FIF_PBMRAW:
    case FIF_PCD:
    case FIF_PCX:
    case FIF_PICT:
    case FIF_PNG:
    case FIF_PPM:
    case FIF_PPMRAW:
    case FIF_PSD:
    case FIF_RAS:
    case FIF_RAW:
    case FIF_SGI:
    case FIF_TARGA:
    case FIF_TIFF:
        return true;
    default:
        return false;
    }
}

QString formatName(FREE_IMAGE_FORMAT format)
{
    const char* name = FreeImage_GetFormatFromFIF(format);
    return name ? QString::fromLatin1(name) : QString::number(int(format));
}

// FreeImage registers one check for all six portable-anymap kinds: the second byte tells them apart.
FREE_IMAGE_FORMAT pnmKind(const Bytes& bytes)
{
    static const FREE_IMAGE_FORMAT kinds[] = {FIF_PBM, FIF_PGM, FIF_PPM, FIF_PBMRAW, FIF_PGMRAW, FIF_PPMRAW};
    const int kind = bytes.has(0, 2) ? bytes.data[1] - '1' : -1;
    return kind >= 0 && kind < 6 ? kinds[kind] : FIF_UNKNOWN;
}

// The format by the contents: FreeImage's own signature checks, in its order, except the raw
// decoder's, which builds a decoder object. That one runs only for TIFF data naming a camera (as
// most camera formats are TIFF inside) and is replaced by the raw formats' signatures otherwise.
// PCX files of packed pixels, which FreeImage's check does not take, are found as PCX, so that
// their refusal names their kind.
FREE_IMAGE_FORMAT detectContent(FIMEMORY* stream, const Bytes& bytes)
{
    const int count = FreeImage_GetFIFCount();
    for (int i = 0; i < count; ++i) {
        const FREE_IMAGE_FORMAT format = FREE_IMAGE_FORMAT(i);
        if (format == FIF_RAW)
            continue;
        FreeImage_SeekMemory(stream, 0, SEEK_SET);
        if (!FreeImage_ValidateFromMemory(format, stream))
            continue;
        if (format == FIF_PBM) // the first of the six takes them all
            return pnmKind(bytes);
        if (format == FIF_TIFF && NvImageChecks::tiffNamesCamera(bytes)) {
            FreeImage_SeekMemory(stream, 0, SEEK_SET);
            if (FreeImage_ValidateFromMemory(FIF_RAW, stream))
                return FIF_RAW;
        }
        return format;
    }
    if (NvImageChecks::hasPackedPcxSignature(bytes))
        return FIF_PCX; // refused for its kind, with a log line naming it
    return NvImageChecks::hasRawSignature(bytes) ? FIF_RAW : FIF_UNKNOWN;
}

void logCutShort(FREE_IMAGE_FORMAT format)
{
    NvAppError::logError(QStringLiteral("%1 image refused: a stated length or size runs past the end of the data.")
                             .arg(formatName(format)));
}

// The format the document decodes the bytes with: by content, else by `byName`; FIF_UNKNOWN with
// a log line when the document must not decode them.
FREE_IMAGE_FORMAT chooseFormat(FIMEMORY* stream, const Bytes& bytes, FREE_IMAGE_FORMAT byName, bool& unknown)
{
    FREE_IMAGE_FORMAT format = detectContent(stream, bytes);
    if (format == FIF_UNKNOWN)
        format = byName;
    unknown = format == FIF_UNKNOWN;
    if (unknown)
        return FIF_UNKNOWN;
    if (!isDocumentFormat(format) || !decoderIsSafe(format)) {
        NvAppError::logError(
            QStringLiteral("%1 image refused: not a format the document opens.").arg(formatName(format)));
        return FIF_UNKNOWN;
    }
    if (const char* kind = NvImageChecks::unmeasuredKind(format, bytes)) {
        NvAppError::logError(QStringLiteral("%1 image refused: the checks do not measure %2.")
                                 .arg(formatName(format), QLatin1String(kind)));
        return FIF_UNKNOWN;
    }
    if (NvImageChecks::isCutShort(format, bytes)) {
        logCutShort(format);
        return FIF_UNKNOWN;
    }
    if (const char* kind = NvImageChecks::undecodableKind(format, bytes)) {
        NvAppError::logError(QStringLiteral("%1 image refused: its decoder does not read %2.")
                                 .arg(formatName(format), QLatin1String(kind)));
        return FIF_UNKNOWN;
    }
    return format;
}

// Pixels of deep images converted at a time: the conversion's copies stay this small, whatever the
// image's size, beside the decoded samples and the new image.
const int BAND_PIXELS = 1 << 20;

// An image of more than 8 bits per sample, or of floating-point samples, scaled to 8 bits linearly
// from its own minimum and maximum, one range over its colour channels (an alpha takes no part),
// as a new blue-green-red image. Not-a-number and infinite samples take no part in the range:
// positive infinity comes out white, negative infinity and not-a-number black. A flat image, whose
// range is empty, comes out black. The scaling and its range are logged, with `kind` naming the
// samples. `samples` holds grey, or red, green and blue and maybe an alpha, its bottom row first
// where `bottomUp`; unsigned 32-bit samples come in CV_32S with `unsigned32`.
NvImage* scaledSamples(const cv::Mat& samples, bool bottomUp, bool unsigned32, const QString& kind,
                       const QString& location, NvAppError& error)
{
    const int depth = samples.depth();
    const int channels = samples.channels();
    const int width = samples.cols;
    const int height = samples.rows;
    auto* image = new NvImage(width, height, 3, nullptr);
    if (!image->data) {
        delete image;
        fillError(error, location, tr("Image too large"));
        return nullptr;
    }
    const int colours = channels == 1 ? 1 : 3;
    const bool floating = depth == CV_32F || depth == CV_64F;
    const double largest =
        depth == CV_32F ? double(std::numeric_limits<float>::max()) : std::numeric_limits<double>::max();
    const int bandRows = qMax(1, BAND_PIXELS / qMax(width, 1));
    // The colour samples of the rows from `first` on, one per column: the alpha dropped, unsigned
    // 32-bit samples (which no matrix type holds) as doubles.
    auto colourBand = [&](int first) {
        const cv::Mat band = samples.rowRange(first, qMin(first + bandRows, height));
        cv::Mat colour = band;
        if (channels == 4)
            cv::cvtColor(band, colour, cv::COLOR_RGBA2RGB);
        cv::Mat flat = colour.reshape(1);
        if (unsigned32) {
            // One channel at a time: OpenCV takes masks of one channel only.
            cv::Mat wide;
            flat.convertTo(wide, CV_64F);
            cv::add(wide, cv::Scalar(4294967296.0), wide, flat < 0);
            return wide;
        }
        return flat;
    };

    double low = 0.0, high = 0.0;
    bool found = false;
    for (int first = 0; first < height; first += bandRows) {
        const cv::Mat flat = colourBand(first);
        cv::Mat finite;
        if (floating) {
            cv::inRange(flat, cv::Scalar(-largest), cv::Scalar(largest), finite);
            if (cv::countNonZero(finite) == 0)
                continue;
        }
        double bandLow = 0.0, bandHigh = 0.0;
        cv::minMaxLoc(flat, &bandLow, &bandHigh, nullptr, nullptr, finite);
        low = found ? qMin(low, bandLow) : bandLow;
        high = found ? qMax(high, bandHigh) : bandHigh;
        found = true;
    }
    const double factor = high > low ? 255.0 / (high - low) : 0.0;
    cv::Mat pixels = image->cvMat();
    for (int first = 0; first < height; first += bandRows) {
        const cv::Mat flat = colourBand(first);
        cv::Mat levels;
        flat.convertTo(levels, CV_8U, factor, -low * factor);
        if (floating) {
            levels.setTo(255, flat > largest);
            levels.setTo(0, flat < -largest);
            levels.setTo(0, flat != flat);
        }
        const int code = colours == 1 ? cv::COLOR_GRAY2BGR : cv::COLOR_RGB2BGR;
        if (bottomUp) {
            cv::Mat rows;
            cv::cvtColor(levels.reshape(colours), rows, code);
            cv::flip(rows, pixels.rowRange(height - first - rows.rows, height - first), 0);
        } else {
            cv::Mat target = pixels.rowRange(first, first + levels.rows);
            cv::cvtColor(levels.reshape(colours), target, code);
        }
    }
    NvAppError::logError(QStringLiteral("%1 image scaled to 8 bits from its range %2 to %3.")
                             .arg(kind, QString::number(low), QString::number(high)));
    return image;
}

// Deep samples of a FREE_IMAGE_TYPE, as the decoder hands them over (FreeImage's rows, bottom row
// first), scaled as above; null with `error` filled for sample types it does not know.
NvImage* scaledImage(int imageType, unsigned width, unsigned height, const uchar* pixels, size_t pitch,
                     const QString& location, NvAppError& error)
{
    int depth = -1;
    int channels = 1;
    bool unsigned32 = false;
    const char* kind = "";
    switch (imageType) {
    case FIT_UINT32:
        depth = CV_32S, unsigned32 = true, kind = "32-bit grey";
        break;
    case FIT_UINT16:
        depth = CV_16U, kind = "16-bit grey";
        break;
    case FIT_INT16:
        depth = CV_16S, kind = "16-bit signed grey";
        break;
    case FIT_INT32:
        depth = CV_32S, kind = "32-bit signed grey";
        break;
    case FIT_FLOAT:
        depth = CV_32F, kind = "floating-point grey";
        break;
    case FIT_DOUBLE:
        depth = CV_64F, kind = "double-precision grey";
        break;
    case FIT_RGB16:
        depth = CV_16U, channels = 3, kind = "16-bit RGB";
        break;
    case FIT_RGBA16:
        depth = CV_16U, channels = 4, kind = "16-bit RGBA";
        break;
    case FIT_RGBF:
        depth = CV_32F, channels = 3, kind = "floating-point RGB";
        break;
    case FIT_RGBAF:
        depth = CV_32F, channels = 4, kind = "floating-point RGBA";
        break;
    default:
        break;
    }
    if (depth < 0 || width > unsigned(INT_MAX) || pitch < size_t(width) * CV_ELEM_SIZE(CV_MAKETYPE(depth, channels))) {
        fillError(error, location, tr("Error during conversion"));
        return nullptr;
    }
    // FreeImage keeps the bottom row first, and red first in its RGB types.
    const cv::Mat samples(int(height), int(width), CV_MAKETYPE(depth, channels), const_cast<uchar*>(pixels), pitch);
    return scaledSamples(samples, true, unsigned32, QLatin1String(kind), location, error);
}

// Qt's reader for the formats of which FreeImage 3.18 refuses valid files: BMPs with a V4, V5 or
// OS/2 2.x header, run-length BMPs that end their last row before the end-of-bitmap code, and
// plain PBM and PPM files whose last number ends the data. Null for the other formats.
const char* qtReaderFormat(FREE_IMAGE_FORMAT format)
{
    switch (format) {
    case FIF_BMP:
        return "bmp";
    case FIF_PBM:
    case FIF_PBMRAW:
        return "pbm";
    case FIF_PPM:
    case FIF_PPMRAW:
        return "ppm";
    default:
        return nullptr;
    }
}

// A decoded Qt image as a new three-channel image in blue-green-red order; null when memory runs
// out. An alpha channel is dropped, as FreeImage's 24-bit conversion does.
NvImage* imageFromQt(QImage decoded)
{
    decoded.convertTo(QImage::Format_BGR888);
    if (decoded.isNull())
        return nullptr;
    auto* image = new NvImage(decoded.width(), decoded.height(), 3, nullptr);
    if (!image->data) {
        delete image;
        return nullptr;
    }
    for (int y = 0; y < image->height; ++y)
        std::memcpy(image->data + qint64(y) * image->step, decoded.constScanLine(y), size_t(image->width) * 3);
    return image;
}

Bytes streamBytes(FIMEMORY* stream)
{
    BYTE* data = nullptr;
    DWORD length = 0;
    return FreeImage_AcquireMemory(stream, &data, &length) ? Bytes{data, qint64(length)} : Bytes{nullptr, 0};
}

// Whether a decoder reads the size that the checks read from a header they parse themselves (zero
// bits a pixel: any depth). Where the two read a header apart, the checks would measure the data
// against one size while the decoder allocates another.
bool readAsChecked(FIMEMORY* stream, FREE_IMAGE_FORMAT format, unsigned width, unsigned height, unsigned bitsPerPixel)
{
    const NvImageChecks::StatedSize checked = NvImageChecks::statedSize(format, streamBytes(stream));
    if (checked.width == 0 ||
        (checked.width == width && checked.height == height &&
         (checked.bitsPerPixel == 0 || bitsPerPixel == 0 || checked.bitsPerPixel == bitsPerPixel)))
        return true;
    NvAppError::logError(QStringLiteral("%1 image refused: its decoder reads a size of %2 x %3 from its header, "
                                        "the checks one of %4 x %5.")
                             .arg(formatName(format))
                             .arg(width)
                             .arg(height)
                             .arg(checked.width)
                             .arg(checked.height));
    return false;
}

// A colour-mapped Sun raster whose map holds all 2^depth entries, which FreeImage's reader refuses
// (as writers store the map), read here: 1 or 8 bits a pixel, plain or run-length coded (0x80, a
// count and a value stand for count + 1 of the value, 0x80 and 0 for one 0x80), rows padded to 16
// bits. Qt's indexed image takes the rows, and Qt converts them through the map.
NvImage* decodeColourMappedRaster(const Bytes& bytes, const QString& location, qint64 maxImageBytes, NvAppError& error)
{
    auto readFailed = [&]() {
        fillError(error, location, tr("File read error"));
        NvAppError::logError(QStringLiteral("FreeImage_Load() failed."));
        return nullptr;
    };
    if (!bytes.has(0, 32))
        return readFailed();
    const quint32 width = bytes.be32(4);
    const quint32 height = bytes.be32(8);
    const quint32 depth = bytes.be32(12);
    const quint32 coding = bytes.be32(20);
    const quint32 colours = depth == 1 || depth == 8 ? 1u << depth : 0;
    if (colours == 0 || coding > 2 || bytes.be32(24) != 1 || bytes.be32(28) != 3 * colours ||
        !bytes.has(32, 3 * colours) || width == 0 || height == 0)
        return readFailed();
    if (exceedsCap(width, height, maxImageBytes) || width > quint32(INT_MAX) || height > quint32(INT_MAX)) {
        fillError(error, location, tr("Image too large"));
        return nullptr;
    }
    if (width < 4) {
        fillError(error, location, tr("Image too narrow (less than 4 pixels)"));
        return nullptr;
    }
    QImage indexed(int(width), int(height), depth == 1 ? QImage::Format_Mono : QImage::Format_Indexed8);
    if (indexed.isNull()) {
        fillError(error, location, tr("Image too large"));
        return nullptr;
    }
    const uchar* map = bytes.data + 32;
    QList<QRgb> table;
    for (quint32 i = 0; i < colours; ++i)
        table.append(qRgb(map[i], map[colours + i], map[2 * colours + i]));
    indexed.setColorTable(table);
    qint64 at = 32 + 3 * colours;
    uchar run = 0;
    int repeats = 0;
    auto next = [&](uchar& value) {
        if (repeats > 0) {
            --repeats;
            value = run;
            return true;
        }
        if (!bytes.has(at, 1))
            return false;
        value = bytes.data[at++];
        if (coding != 2 || value != 0x80)
            return true;
        if (!bytes.has(at, 1))
            return false;
        repeats = bytes.data[at++];
        if (repeats == 0)
            return true;
        if (!bytes.has(at, 1))
            return false;
        run = value = bytes.data[at++];
        return true;
    };
    const qint64 used = (qint64(width) * depth + 7) / 8;
    const qint64 padded = (qint64(width) * depth + 15) / 16 * 2;
    for (int y = 0; y < int(height); ++y) {
        uchar* row = indexed.scanLine(y);
        uchar padding = 0;
        for (qint64 i = 0; i < padded; ++i) {
            if (!next(i < used ? row[i] : padding))
                return readFailed();
        }
    }
    NvImage* image = imageFromQt(std::move(indexed));
    if (!image)
        fillError(error, location, tr("Error during conversion"));
    return image;
}

// The image of bytes that passed the checks and that FreeImage failed to decode, read by Qt's
// reader for the format, or null with `error` filled. The size cap is checked against the header
// before any pixel is decoded, for the new image and Qt's own. Qt's image is allocated here and
// filled with colour 0, as FreeImage's are: Qt leaves the pixels that run-length codes skip as
// they are. Its handlers decode into a given image of the size and format they state without
// allocating another, so Qt's process-wide allocation limit, which this reader leaves alone, does
// not refuse images under the cap. Sun rasters go to decodeColourMappedRaster instead.
NvImage* decodeWithQt(FIMEMORY* stream, FREE_IMAGE_FORMAT format, const QString& location, qint64 maxImageBytes,
                      NvAppError& error)
{
    auto readFailed = [&]() {
        fillError(error, location, tr("File read error"));
        NvAppError::logError(QStringLiteral("FreeImage_Load() failed."));
        return nullptr;
    };
    if (format == FIF_RAS)
        return decodeColourMappedRaster(streamBytes(stream), location, maxImageBytes, error);
    BYTE* data = nullptr;
    DWORD length = 0;
    const char* readerFormat = qtReaderFormat(format);
    if (!readerFormat || !FreeImage_AcquireMemory(stream, &data, &length))
        return readFailed();
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(length));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, readerFormat);
    const QSize stated = reader.size();
    const QImage::Format pixelFormat = reader.imageFormat();
    const int decoderBits = QImage::toPixelFormat(pixelFormat).bitsPerPixel();
    // A BMP states a top-down image by a negative height.
    if (stated.width() <= 0 || stated.height() == 0 || stated.height() == INT_MIN || decoderBits <= 0)
        return readFailed();
    const int width = stated.width();
    const int height = qAbs(stated.height());
    if (!readAsChecked(stream, format, unsigned(width), unsigned(height), 0))
        return readFailed();
    if (exceedsCap(unsigned(width), unsigned(height), maxImageBytes) ||
        exceedsCap(unsigned(width), unsigned(height), maxImageBytes, unsigned(decoderBits))) {
        fillError(error, location, tr("Image too large"));
        return nullptr;
    }
    if (width < 4) {
        fillError(error, location, tr("Image too narrow (less than 4 pixels)"));
        return nullptr;
    }
    const QSize size{width, height};
    QImage decoded(size, pixelFormat);
    if (decoded.isNull()) {
        fillError(error, location, tr("Image too large"));
        return nullptr;
    }
    decoded.fill(0);
    if (!reader.read(&decoded) || decoded.size() != size)
        return readFailed();
    NvImage* image = imageFromQt(std::move(decoded));
    if (!image)
        fillError(error, location, tr("Error during conversion"));
    return image;
}

// FreeImage's memory streams count in 32 bits; nothing that long decodes within the size cap.
const qint64 MAX_STREAM_BYTES = qint64(0xffffffffu);

// Whether the image that the bytes state reaches the cap, at 24 bits or at its decoder's depth,
// for the formats whose size the checks read from their bytes (see NvImageChecks::statedSize).
bool statedSizeReachesCap(const Bytes& bytes, FREE_IMAGE_FORMAT format, qint64 maxImageBytes)
{
    const NvImageChecks::StatedSize size = NvImageChecks::statedSize(format, bytes);
    return exceedsCap(size.width, size.height, maxImageBytes) ||
           exceedsCap(size.width, size.height, maxImageBytes, size.bitsPerPixel) ||
           size.workBytes >= quint64(maxImageBytes);
}

// The flags the document decodes a format with, so that it keeps the values stored in the file as
// other analysis programs read them (see NvJpegReader and NvPngReader): an MNG's image, a PNG or a
// JNG (a JPEG and a PNG alpha plane), is decoded with JPEG's accurate DCT and smooth chroma
// upsampling (libjpeg's own defaults, which FreeImage's default load trades for speed) and without
// the correction for the gamma a gAMA chunk states.
int loadFlags(FREE_IMAGE_FORMAT format)
{
    return format == FIF_MNG ? JPEG_ACCURATE | PNG_IGNOREGAMMA : 0;
}

// FreeImage's decoding of the stream's bytes, behind the wall of the decoder process.
std::unique_ptr<NvDecoderProcess::Decoded> decodeBehindWall(FIMEMORY* stream, FREE_IMAGE_FORMAT format, int flags,
                                                            bool wantPacket, qint64 maxImageBytes, int file)
{
    const Bytes bytes = streamBytes(stream);
    const NvImageChecks::StatedSize checked = NvImageChecks::statedSize(format, bytes);
    NvDecoderProtocol::Request request;
    request.format = format;
    request.flags = flags;
    request.wantPacket = wantPacket;
    request.inputBytes = bytes.size;
    request.maxImageBytes = maxImageBytes;
    request.checkedWidth = checked.width;
    request.checkedHeight = checked.height;
    request.checkedBitsPerPixel = checked.bitsPerPixel;
    std::unique_ptr<NvDecoderProcess::Decoded> decoded = NvDecoderProcess::decode(request, bytes.data, file);
    for (const QString& line : std::as_const(decoded->log))
        NvAppError::logError(line);
    if (!decoded->failure.isEmpty())
        NvAppError::logError(QStringLiteral("The %1 decoder %2.").arg(formatName(format), decoded->failure));
    else if (decoded->reply.outcome == NvDecoderProtocol::OUT_OF_MEMORY)
        NvAppError::logError(QStringLiteral("The %1 decoder passed its memory limit.").arg(formatName(format)));
    return decoded;
}

// The image of the decoder's 8-bit rows, which are laid out as the image's own (blue, green, red,
// top row first, rows padded to 4 bytes).
NvImage* imageFromRows(const NvDecoderProcess::Decoded& decoded, const QString& location, NvAppError& error)
{
    const NvDecoderProtocol::Reply& reply = decoded.reply;
    auto* image = new NvImage(int(reply.width), int(reply.height), 3, nullptr);
    if (!image->data || quint64(image->step) != reply.pitch) {
        delete image;
        fillError(error, location, tr("Image too large"));
        return nullptr;
    }
    if (!decoded.copyPixels(image->data)) {
        delete image;
        fillError(error, location, tr("File read error"));
        return nullptr;
    }
    return image;
}

// The decoding steps that files and memory images share, on a stream over their bytes. The size
// is checked before the decoder allocates the pixels: from the bytes where the checks read it
// (statedSize), by the decoder from the header where it can read that cheaply.
NvImage* decode(FIMEMORY* stream, FREE_IMAGE_FORMAT format, int file, const QString& location, QByteArray* metadata,
                qint64 maxImageBytes, NvAppError& error)
{
    auto readFailed = [&]() {
        fillError(error, location, tr("File read error"));
        NvAppError::logError(QStringLiteral("FreeImage_Load() failed."));
        return nullptr;
    };
    const std::unique_ptr<NvDecoderProcess::Decoded> decoded =
        decodeBehindWall(stream, format, loadFlags(format), metadata != nullptr, maxImageBytes, file);
    if (!decoded->failure.isEmpty())
        return readFailed();
    switch (decoded->reply.outcome) {
    case NvDecoderProtocol::DECODED:
        break;
    case NvDecoderProtocol::FALLBACK:
        return decodeWithQt(stream, format, location, maxImageBytes, error);
    case NvDecoderProtocol::TOO_LARGE:
        fillError(error, location, tr("Image too large"));
        return nullptr;
    case NvDecoderProtocol::TOO_NARROW:
        fillError(error, location, tr("Image too narrow (less than 4 pixels)"));
        return nullptr;
    case NvDecoderProtocol::NOT_CONVERTED:
        fillError(error, location, tr("Error during conversion"));
        return nullptr;
    default:
        return readFailed();
    }
    if (metadata)
        *metadata = decoded->packet;
    const NvDecoderProtocol::Reply& reply = decoded->reply;
    if (reply.imageType == FIT_BITMAP)
        return imageFromRows(*decoded, location, error);
    return scaledImage(reply.imageType, reply.width, reply.height, decoded->pixels, size_t(reply.pitch), location,
                       error);
}

// Bytes with the format the document decodes them with, and a read-only FreeImage stream over
// them. FreeImage's decoder reads a copy where the bytes hold structures the document does not
// read (see NvDecoderInput); the checks have judged the bytes themselves. `file`, a descriptor of
// the file mapped at `bytes`, is what the decoder process maps where it reads the bytes unchanged.
class Source
{
public:
    Source(const Bytes& bytes, FREE_IMAGE_FORMAT byName, int file = -1) : bytes(bytes)
    {
        if (bytes.size > 0 && bytes.size <= MAX_STREAM_BYTES)
            stream = FreeImage_OpenMemory(const_cast<BYTE*>(bytes.data), DWORD(bytes.size));
        if (stream)
            format = chooseFormat(stream, bytes, byName, unknown);
        if (format == FIF_UNKNOWN || format == FIF_TIFF)
            return;
        decoderCopy = NvDecoderInput::withUnreadStructuresHidden(format, bytes);
        if (!decoderCopy.isNull()) {
            FreeImage_CloseMemory(stream);
            stream = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(decoderCopy.data()), DWORD(decoderCopy.size()));
        } else {
            this->file = file;
        }
    }
    ~Source()
    {
        if (stream)
            FreeImage_CloseMemory(stream);
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    const Bytes bytes;
    FIMEMORY* stream = nullptr;
    FREE_IMAGE_FORMAT format = FIF_UNKNOWN;
    bool unknown = true; // no format at all, as opposed to one the document refuses
    int file = -1;

private:
    QByteArray decoderCopy;
};

// Files up to this size are read rather than mapped: unmapping a file flushes the processor's
// address translations, which on a virtual machine takes longer than copying a small file does (a
// tenth of opening a 1200 x 900 JPEG).
const qint64 MAX_READ_FILE_BYTES = qint64(32) << 20;

// Formats whose readers run in the document's process and walk every byte of the file: a file of
// theirs is read whatever its size. Walking a fresh mapping of a file costs a page fault or an
// address translation miss for each 4 KiB page, which on a virtual machine takes longer than
// reading the file into huge pages does (36 MB: 30 ms against 12).
bool readInProcess(FREE_IMAGE_FORMAT format)
{
    return format == FIF_JPEG || format == FIF_PNG || format == FIF_TIFF;
}

// A file's bytes, read, or mapped while the object lives (read all the same where the file cannot
// be mapped). A mapped file's descriptor lets the decoder process map it too: it reads the bytes
// the checks read, where a read file may have changed since. `byName` is the format the file's
// name gives.
class FileBytes
{
public:
    FileBytes(const QString& path, FREE_IMAGE_FORMAT byName) : file(path)
    {
        if (!file.open(QIODevice::ReadOnly))
            return;
        const qint64 size = file.size();
        if (size <= 0 || size > MAX_STREAM_BYTES)
            return;
        const uchar* data = size > MAX_READ_FILE_BYTES && !readInProcess(byName) ? file.map(0, size) : nullptr;
        if (data) {
            descriptor = file.handle();
        } else {
            copy.reset(NvImage::allocateBuffer(size));
            if (!copy || file.read(reinterpret_cast<char*>(copy.get()), size) != size)
                return;
            data = copy.get();
        }
        bytes = {data, size};
    }

    Bytes bytes{nullptr, 0};
    int descriptor = -1;

private:
    QFile file;
    std::unique_ptr<uchar, decltype(&std::free)> copy{nullptr, &std::free};
};

// The document's image from what a format's reader decoded: its samples scaled to 8 bits where
// they are deeper, or the error its outcome names.
NvImage* finished(NvDecodedImage decoded, FREE_IMAGE_FORMAT format, const QString& location, QByteArray* metadata,
                  NvAppError& error)
{
    switch (decoded.outcome) {
    case NvDecodedImage::DECODED:
        break;
    case NvDecodedImage::TOO_LARGE:
        fillError(error, location, tr("Image too large"));
        return nullptr;
    case NvDecodedImage::TOO_NARROW:
        fillError(error, location, tr("Image too narrow (less than 4 pixels)"));
        return nullptr;
    case NvDecodedImage::CUT_SHORT:
        logCutShort(format);
        fillError(error, location, tr("File read error"), NvImageFileIO::ERROR_CUT_SHORT);
        NvAppError::logError(QStringLiteral("FreeImage_Load() failed."));
        return nullptr;
    case NvDecodedImage::UNREADABLE:
        NvAppError::logError(decoded.failure);
        fillError(error, location, tr("File read error"));
        NvAppError::logError(QStringLiteral("FreeImage_Load() failed."));
        return nullptr;
    }
    if (metadata)
        *metadata = decoded.packet;
    if (decoded.image)
        return decoded.image.release();
    return scaledSamples(decoded.samples, false, decoded.unsigned32, decoded.kind, location, error);
}

// The reader for the bytes' format, after the checks (Source) and before the scaling (finished):
// libjpeg-turbo's for JPEG, libpng's for PNG, libtiff's for the TIFFs FreeImage must not see, and
// FreeImage's for the others.
NvImage* read(const Source& source, const QString& location, const QString& unknownMessage, QByteArray* metadata,
              qint64 maxImageBytes, NvAppError& error)
{
    if (source.format == FIF_UNKNOWN) {
        fillError(error, location, source.unknown ? unknownMessage : tr("File read error"));
        NvAppError::logError(QStringLiteral("FreeImage_Load() failed."));
        return nullptr;
    }
    // Where the checks read the size themselves, the cap comes first: some decoders allocate by the
    // header while they read it (OpenEXR its line tables and compressor buffers, libjpeg the
    // coefficients of a progressive frame).
    if (statedSizeReachesCap(source.bytes, source.format, maxImageBytes)) {
        fillError(error, location, tr("Image too large"));
        return nullptr;
    }
    switch (source.format) {
    case FIF_JPEG:
        return finished(NvJpegReader::read(source.bytes, maxImageBytes), source.format, location, metadata, error);
    case FIF_PNG:
        return finished(NvPngReader::read(source.bytes, maxImageBytes), source.format, location, metadata, error);
    case FIF_TIFF:
        return finished(NvTiffReader::read(source.bytes, maxImageBytes), source.format, location, metadata, error);
    default:
        break;
    }
    return decode(source.stream, source.format, source.file, location, metadata, maxImageBytes, error);
}

} // namespace

int findImageFormat(const QString& path)
{
    static const struct
    {
        const char* extension;
        FREE_IMAGE_FORMAT format;
    } table[] = {{"bmp", FIF_BMP},   {"exr", FIF_EXR},   {"hdr", FIF_HDR},     {"jp2", FIF_JP2},  {"jpg", FIF_JPEG},
                 {"jpeg", FIF_JPEG}, {"mng", FIF_MNG},   {"pbm", FIF_PBMRAW},  {"pcd", FIF_PCD},  {"pcx", FIF_PCX},
                 {"pct", FIF_PICT},  {"pict", FIF_PICT}, {"pic", FIF_PICT},    {"png", FIF_PNG},  {"ppm", FIF_PPMRAW},
                 {"psd", FIF_PSD},   {"ras", FIF_RAS},   {"raw", FIF_RAW},     {"cr2", FIF_RAW},  {"sgi", FIF_SGI},
                 {"rgb", FIF_SGI},   {"tga", FIF_TARGA}, {"targa", FIF_TARGA}, {"tif", FIF_TIFF}, {"tiff", FIF_TIFF}};
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const auto& entry : table) {
        if (suffix == QLatin1String(entry.extension))
            return entry.format;
    }
    return FIF_UNKNOWN;
}

namespace NvImageFileIO {

FIBITMAP* genericLoader(const QString& path, int flags)
{
    const FREE_IMAGE_FORMAT byName = FREE_IMAGE_FORMAT(findImageFormat(path));
    const FileBytes file(path, byName);
    const Source source(file.bytes, byName, file.descriptor);
    if (source.format == FIF_UNKNOWN || source.format == FIF_JPEG || source.format == FIF_PNG ||
        source.format == FIF_TIFF)
        return nullptr;
    const std::unique_ptr<NvDecoderProcess::Decoded> decoded =
        decodeBehindWall(source.stream, source.format, flags, true, MAX_IMAGE_BYTES, source.file);
    const NvDecoderProtocol::Reply& reply = decoded->reply;
    if (!decoded->failure.isEmpty() || reply.outcome != NvDecoderProtocol::DECODED)
        return nullptr;
    FIBITMAP* bitmap = nullptr;
    if (reply.imageType == FIT_BITMAP) {
        bitmap = FreeImage_ConvertFromRawBits(const_cast<BYTE*>(decoded->pixels), int(reply.width), int(reply.height),
                                              int(reply.pitch), 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                              FI_RGBA_BLUE_MASK, TRUE);
    } else {
        bitmap = FreeImage_AllocateT(FREE_IMAGE_TYPE(reply.imageType), int(reply.width), int(reply.height));
        if (bitmap && FreeImage_GetPitch(bitmap) == reply.pitch) {
            std::memcpy(FreeImage_GetBits(bitmap), decoded->pixels, size_t(reply.pixelBytes));
        } else {
            FreeImage_Unload(bitmap);
            bitmap = nullptr;
        }
    }
    if (bitmap && !decoded->packet.isEmpty())
        attachPacket(bitmap, decoded->packet);
    return bitmap;
}

void freeBitmap(FIBITMAP* bitmap)
{
    FreeImage_Unload(bitmap);
}

int contentFormat(const void* data, qint64 length)
{
    const Bytes bytes{static_cast<const uchar*>(data), data ? length : 0};
    if (bytes.size <= 0 || bytes.size > MAX_STREAM_BYTES)
        return FIF_UNKNOWN;
    FIMEMORY* stream = FreeImage_OpenMemory(const_cast<BYTE*>(bytes.data), DWORD(bytes.size));
    const FREE_IMAGE_FORMAT format = stream ? detectContent(stream, bytes) : FIF_UNKNOWN;
    if (stream)
        FreeImage_CloseMemory(stream);
    return format;
}

bool isCutShort(const void* data, qint64 length)
{
    const FREE_IMAGE_FORMAT format = FREE_IMAGE_FORMAT(contentFormat(data, length));
    return format != FIF_UNKNOWN && isDocumentFormat(format) &&
           NvImageChecks::isCutShort(format, Bytes{static_cast<const uchar*>(data), length});
}

NvImage* readFile(const QString& path, QByteArray& metadata, NvAppError& error, qint64 maxImageBytes)
{
    metadata.clear();
    const FREE_IMAGE_FORMAT byName = FREE_IMAGE_FORMAT(findImageFormat(path));
    const FileBytes file(path, byName);
    const Source source(file.bytes, byName, file.descriptor);
    return read(source, QStringLiteral("loadImageFile()"), tr("File read error"), &metadata, maxImageBytes, error);
}

NvImage* readBuffer(const void* data, qint64 length, NvAppError& error, qint64 maxImageBytes)
{
    const Bytes bytes{static_cast<const uchar*>(data), data ? qMax<qint64>(length, 0) : 0};
    const Source source(bytes, FIF_UNKNOWN);
    return read(source, QStringLiteral("loadImageBuffer()"), tr("Unknow image format"), nullptr, maxImageBytes, error);
}

FIBITMAP* bitmapFromImage(NvImage* image)
{
    if (!image || !image->data || image->channels < 1)
        return nullptr;
    return FreeImage_ConvertFromRawBits(image->data, image->width, image->height, image->step,
                                        unsigned(8 * image->channels), FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                        FI_RGBA_BLUE_MASK, TRUE);
}

bool attachPacket(FIBITMAP* bitmap, const QByteArray& packet)
{
    FITAG* tag = FreeImage_CreateTag();
    if (!tag)
        return false;
    const DWORD length = DWORD(packet.size() + 1);
    bool attached = FreeImage_SetTagKey(tag, NvPacketTag::KEY) && FreeImage_SetTagLength(tag, length) &&
                    FreeImage_SetTagCount(tag, length) && FreeImage_SetTagType(tag, FIDT_ASCII) &&
                    FreeImage_SetTagValue(tag, packet.constData()); // constData ends in a zero byte
    attached = attached && FreeImage_SetMetadata(FIMD_XMP, bitmap, NvPacketTag::KEY, tag);
    FreeImage_DeleteTag(tag);
    return attached;
}

QByteArray packetOfTag(const char* value, qint64 length)
{
    const qint64 textLength = NvPacketTag::textLength(value, length);
    return textLength >= 0 ? QByteArray(value, qsizetype(textLength)) : QByteArray();
}

QByteArray findPacket(FIBITMAP* bitmap)
{
    const std::string packet = NvPacketTag::find(bitmap);
    return packet.empty() ? QByteArray() : QByteArray::fromStdString(packet);
}

bool genericSaver(const QString& path, FIBITMAP* bitmap)
{
    const int format = findImageFormat(path);
    if (format == FIF_UNKNOWN || !bitmap)
        return false;
    FIMEMORY* stream = FreeImage_OpenMemory();
    if (!stream)
        return false;
    bool saved = false;
    BYTE* bytes = nullptr;
    DWORD length = 0;
    if (FreeImage_SaveToMemory(FREE_IMAGE_FORMAT(format), bitmap, stream, 0) &&
        FreeImage_AcquireMemory(stream, &bytes, &length)) {
        QSaveFile file(path);
        saved = file.open(QIODevice::WriteOnly) &&
                file.write(reinterpret_cast<const char*>(bytes), qint64(length)) == qint64(length) && file.commit();
    }
    FreeImage_CloseMemory(stream);
    return saved;
}

} // namespace NvImageFileIO
