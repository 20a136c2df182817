#include "NvJpegReader.h"

#include <cstdio> // jpeglib.h needs FILE

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "NvImageFileIO.h"

namespace {

using NvImageChecks::Bytes;

const uchar JPEG_SCAN = 0xda;
const uchar JPEG_END = 0xd9;
const uchar JPEG_APP1 = 0xe1;
// An XMP segment's body starts with this name and a zero byte; the packet follows. As FreeImage
// reads it, the name alone tells the segment, and a segment holding no more than the name and its
// zero byte holds no packet.
const char XMP_SIGNATURE[] = "http://ns.adobe.com/xap/1.0/";
const qint64 XMP_NAME_BYTES = qint64(sizeof(XMP_SIGNATURE)); // the zero byte included

// The packet of the last XMP segment before the first scan, where FreeImage's writer puts it.
QByteArray xmpPacket(const Bytes& bytes)
{
    QByteArray packet;
    qint64 at = 2;
    for (uchar marker = NvImageChecks::nextJpegMarker(bytes, at);
         marker != 0 && marker != JPEG_SCAN && marker != JPEG_END; marker = NvImageChecks::nextJpegMarker(bytes, at)) {
        const qint64 length = bytes.has(at, 2) ? bytes.be16(at) : 0;
        if (length < 2 || !bytes.has(at, length))
            break;
        const qint64 body = at + 2;
        const qint64 bodyLength = length - 2;
        if (marker == JPEG_APP1 && bodyLength > XMP_NAME_BYTES &&
            bytes.startsWith(XMP_SIGNATURE, XMP_NAME_BYTES - 1, body))
            packet = NvImageFileIO::packetOfTag(reinterpret_cast<const char*>(bytes.data + body + XMP_NAME_BYTES),
                                                bodyLength - XMP_NAME_BYTES);
        at += length;
    }
    return packet;
}

// libjpeg reports through this manager: errors leave the decoding by a jump back to the reader,
// and so do the warnings of a scan or of the data that ends early, where libjpeg would show the
// missing rows grey. Other warnings (stray bytes between segments) are counted only.
struct ErrorManager
{
    jpeg_error_mgr manager; // first: libjpeg hands back a pointer to it
    std::jmp_buf leave;
    char message[JMSG_LENGTH_MAX];
    bool endedEarly;
};

ErrorManager& managerOf(j_common_ptr info)
{
    return *reinterpret_cast<ErrorManager*>(info->err);
}

[[noreturn]] void leaveDecoding(j_common_ptr info)
{
    ErrorManager& errors = managerOf(info);
    (*info->err->format_message)(info, errors.message);
    std::longjmp(errors.leave, 1);
}

void noteMessage(j_common_ptr info, int level)
{
    if (level >= 0) // trace messages
        return;
    ++info->err->num_warnings;
    const int code = info->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) {
        managerOf(info).endedEarly = true;
        leaveDecoding(info);
    }
}

// Rows handed to libjpeg at a time; it fills as many as its upsampling makes at once.
const int BAND_ROWS = 16;

// CMYK as djpeg shows it: each colour times black, as Adobe's writers store both inverted.
void cmykToBgr(const JSAMPLE* cmyk, uchar* bgr, JDIMENSION width)
{
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        const int black = cmyk[3];
        bgr[0] = uchar((cmyk[2] * black + 127) / 255);
        bgr[1] = uchar((cmyk[1] * black + 127) / 255);
        bgr[2] = uchar((cmyk[0] * black + 127) / 255);
    }
}

// The decoding, from the header to the end-of-image marker. libjpeg leaves it by a jump on an
// error: nothing here owns what a jump would leak, the image is held by `decoded`.
void decode(jpeg_decompress_struct& info, ErrorManager& errors, const Bytes& bytes, qint64 maxImageBytes,
            NvDecodedImage& decoded)
{
    if (setjmp(errors.leave)) {
        decoded.image.reset();
        decoded.outcome = NvDecodedImage::UNREADABLE;
        decoded.failure = QStringLiteral("JPEG image not decoded: %1").arg(QString::fromLocal8Bit(errors.message));
        return;
    }
    jpeg_mem_src(&info, bytes.data, static_cast<unsigned long>(bytes.size));
    jpeg_read_header(&info, TRUE);
    const JDIMENSION width = info.image_width;
    const JDIMENSION height = info.image_height;
    if (NvImageChecks::exceedsCap(width, height, maxImageBytes)) {
        decoded.outcome = NvDecodedImage::TOO_LARGE;
        return;
    }
    if (width < 4) {
        decoded.outcome = NvDecodedImage::TOO_NARROW;
        return;
    }
    const bool fourColours = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = fourColours ? JCS_CMYK : JCS_EXT_BGR;
    // The values as stored: libjpeg's defaults, which djpeg decodes with.
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&info);
    decoded.image.reset(new NvImage(int(width), int(height), 3, nullptr));
    NvImage& image = *decoded.image;
    if (!image.data) {
        decoded.image.reset();
        decoded.outcome = NvDecodedImage::TOO_LARGE;
        return;
    }
    JSAMPROW rows[BAND_ROWS];
    if (!fourColours) {
        while (info.output_scanline < height) {
            const JDIMENSION first = info.output_scanline;
            const int count = int(qMin<JDIMENSION>(BAND_ROWS, height - first));
            for (int i = 0; i < count; ++i)
                rows[i] = image.data + qint64(first + i) * image.step;
            jpeg_read_scanlines(&info, rows, JDIMENSION(count));
        }
    } else {
        // libjpeg owns the band: it goes with the decompressor, also after a jump.
        JSAMPARRAY band = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, width * 4,
                                                    JDIMENSION(BAND_ROWS));
        while (info.output_scanline < height) {
            const JDIMENSION first = info.output_scanline;
            const JDIMENSION read = jpeg_read_scanlines(&info, band, JDIMENSION(BAND_ROWS));
            for (JDIMENSION i = 0; i < read; ++i)
                cmykToBgr(band[i], image.data + qint64(first + i) * image.step, width);
        }
    }
    jpeg_finish_decompress(&info);
    decoded.outcome = NvDecodedImage::DECODED;
}

} // namespace

namespace NvJpegReader {

NvDecodedImage read(const Bytes& bytes, qint64 maxImageBytes)
{
    NvDecodedImage decoded;
    if (bytes.size <= 0) {
        decoded.failure = QStringLiteral("JPEG image not decoded: no data");
        return decoded;
    }
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = leaveDecoding;
    errors.manager.emit_message = noteMessage;
    errors.message[0] = '\0';
    errors.endedEarly = false;
    jpeg_create_decompress(&info);
    decode(info, errors, bytes, maxImageBytes, decoded);
    jpeg_destroy_decompress(&info);
    if (errors.endedEarly)
        decoded.outcome = NvDecodedImage::CUT_SHORT;
    if (decoded.outcome == NvDecodedImage::DECODED)
        decoded.packet = xmpPacket(bytes);
    return decoded;
}

} // namespace NvJpegReader
