#include "NvPngReader.h"

#include <png.h>

#include <QtEndian>

#include <cstring>
#include <vector>

#include "NvImageFileIO.h"
#include "NvMetadataPacket.h"

namespace {

using NvImageChecks::Bytes;

// FreeImage writes the packet as an iTXt chunk of this keyword, and reads any text chunk of it.
const char XMP_KEYWORD[] = "XML:com.adobe.xmp";

// What libpng's callbacks reach: the bytes and where it reads, the first error, and the row
// pointers, which live here so that no jump out of libpng leaves them behind.
struct Client
{
    const uchar* data;
    qint64 size;
    qint64 at;
    char message[256];
    std::vector<png_bytep> rows;
};

Client& clientOf(png_structp png)
{
    return *static_cast<Client*>(png_get_io_ptr(png));
}

void readData(png_structp png, png_bytep out, size_t count)
{
    Client& client = clientOf(png);
    if (qint64(count) > client.size - client.at)
        png_error(png, "Read past the end of the data");
    std::memcpy(out, client.data + client.at, count);
    client.at += qint64(count);
}

[[noreturn]] void leaveDecoding(png_structp png, png_const_charp message)
{
    Client& client = *static_cast<Client*>(png_get_error_ptr(png));
    if (client.message[0] == '\0')
        std::snprintf(client.message, sizeof(client.message), "%s", message);
    png_longjmp(png, 1);
}

void dropWarning(png_structp, png_const_charp) {}

// The packet of the last text chunk of the XMP keyword before the pixels.
QByteArray xmpPacket(png_structp png, png_infop info)
{
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    QByteArray packet;
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(texts[i].key, XMP_KEYWORD) == 0)
            packet =
                NvImageFileIO::packetOfTag(texts[i].text, qint64(qMax(texts[i].text_length, texts[i].itxt_length)));
    }
    return packet;
}

// The channels of a 16-bit image's samples: grey, RGB, or RGB with alpha, to which grey with an
// alpha and images with a transparent level grow, as FreeImage's decoder reads them.
int deepChannels(int colourType, bool transparent)
{
    if ((colourType & PNG_COLOR_MASK_ALPHA) || transparent)
        return 4;
    return colourType == PNG_COLOR_TYPE_GRAY ? 1 : 3;
}

// The decoding, from the header to the last row. libpng leaves it by a jump on an error: nothing
// here owns what a jump would leak, the image or samples are held by `decoded`.
void decode(png_structp png, png_infop info, Client& client, qint64 maxImageBytes, NvDecodedImage& decoded)
{
    if (setjmp(png_jmpbuf(png))) {
        decoded.image.reset();
        decoded.samples.release();
        decoded.outcome = NvDecodedImage::UNREADABLE;
        decoded.failure = QStringLiteral("PNG image not decoded: %1").arg(QString::fromLocal8Bit(client.message));
        return;
    }
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    const bool deep = png_get_bit_depth(png, info) == 16;
    const bool transparent = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const int channels = deep ? deepChannels(colourType, transparent) : 3;
    if (NvImageChecks::exceedsCap(width, height, maxImageBytes) ||
        (deep && NvImageChecks::exceedsCap(width, height, maxImageBytes, unsigned(16 * channels)))) {
        decoded.outcome = NvDecodedImage::TOO_LARGE;
        return;
    }
    if (width < 4) {
        decoded.outcome = NvDecodedImage::TOO_NARROW;
        return;
    }
    decoded.packet = xmpPacket(png, info);

    // The values as stored: no gamma correction is asked for.
    if (deep) {
        if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
            png_set_swap(png);
        if (channels == 4) {
            png_set_tRNS_to_alpha(png);
            png_set_gray_to_rgb(png);
        }
        const char* kinds[] = {"16-bit grey", "", "", "16-bit RGB", "16-bit RGBA"};
        decoded.kind = QLatin1String(kinds[channels]);
    } else {
        png_set_expand(png); // palettes to RGB, grey of fewer than 8 bits to 8
        png_set_strip_alpha(png);
        png_set_gray_to_rgb(png);
        png_set_bgr(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    uchar* pixels = nullptr;
    size_t step = 0;
    if (deep) {
        try {
            decoded.samples.allocator = NvDecodedImage::sampleAllocator();
            decoded.samples.create(int(height), int(width), CV_16UC(channels));
        } catch (const cv::Exception&) {
            decoded.outcome = NvDecodedImage::TOO_LARGE;
            return;
        }
        pixels = decoded.samples.data;
        step = decoded.samples.step;
    } else {
        decoded.image.reset(new NvImage(int(width), int(height), 3, nullptr));
        pixels = decoded.image->data;
        step = size_t(decoded.image->step);
    }
    if (!pixels) {
        decoded.image.reset();
        decoded.outcome = NvDecodedImage::TOO_LARGE;
        return;
    }
    if (png_get_rowbytes(png, info) != size_t(width) * channels * (deep ? 2 : 1))
        png_error(png, "Unexpected row size after the transformations");
    client.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        client.rows[y] = pixels + y * step;
    png_read_image(png, client.rows.data());
    decoded.outcome = NvDecodedImage::DECODED;
}

} // namespace

namespace NvPngReader {

NvDecodedImage read(const Bytes& bytes, qint64 maxImageBytes)
{
    NvDecodedImage decoded;
    Client client{bytes.data, qMax<qint64>(bytes.size, 0), 0, {}, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &client, leaveDecoding, dropWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        decoded.failure = QStringLiteral("PNG image not decoded: libpng could not start");
        return decoded;
    }
    png_set_read_fn(png, &client, readData);
    // libpng's own limits follow the cap: no row longer than the image's (3 bytes a pixel at the
    // least), and no ancillary chunk larger than the largest packet, nor than the cap.
    const qint64 longestSide = qMin<qint64>(PNG_UINT_31_MAX, maxImageBytes / 3);
    png_set_user_limits(png, png_uint_32(longestSide), png_uint_32(longestSide));
    png_set_chunk_malloc_max(png, png_alloc_size_t(qMin<qint64>(maxImageBytes, NvMetadataPacket::MAX_PACKET_BYTES +
                                                                                   sizeof(XMP_KEYWORD) + 64)));
    decode(png, info, client, maxImageBytes, decoded);
    png_destroy_read_struct(&png, &info, nullptr);
    return decoded;
}

} // namespace NvPngReader
