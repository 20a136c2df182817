#include "NvFreeImageDecoding.h"

#include <FreeImage.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include "NvPacketTag.h"

using NvDecoderProtocol::exceedsCap;
using NvDecoderProtocol::Reply;
using NvDecoderProtocol::Request;

namespace {

std::string formatName(FREE_IMAGE_FORMAT format)
{
    const char* name = FreeImage_GetFormatFromFIF(format);
    return name ? name : std::to_string(int(format));
}

// libjpeg only warns when a scan ends before its blocks do, and FreeImage then shows the missing
// rows grey: in the JPEG of an MNG's JNG, which FreeImage's MNG reader hands to its JPEG reader.
// The warning comes through FreeImage's message handler, on the decoding thread.
thread_local bool jpegEndedEarly = false;

void noteDecoderMessage(FREE_IMAGE_FORMAT format, const char* message)
{
    if (format != FIF_JPEG || !message)
        return;
    std::string text(message);
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (text.find("premature end") != std::string::npos)
        jpegEndedEarly = true;
}

uint32_t be32(const unsigned char* at)
{
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

// Pixels as their file stores them where FreeImage reads them otherwise: a Photo CD's rows bottom
// up unless one header byte says otherwise, and a Sun raster's 1-bit pixels without a colour map
// with 1 as white, where the format takes 1 for black.
void showAsStored(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, const unsigned char* bytes, int64_t size)
{
    if (format == FIF_PCD && size >= 128 && (bytes[72] & 63) != 8)
        FreeImage_FlipVertical(bitmap);
    if (format == FIF_RAS && size >= 32 && be32(bytes + 12) == 1 && be32(bytes + 24) == 0 &&
        FreeImage_GetBPP(bitmap) == 1) {
        RGBQUAD* palette = FreeImage_GetPalette(bitmap);
        std::swap(palette[0], palette[1]);
    }
}

// The input bytes as a stream that reads, seeks and tells as FreeImage's memory stream does, but
// copies a read in one go: FreeImage's copies it an item at a time, and some readers (Targa's)
// read a block as that many items of one byte.
struct Stream
{
    const unsigned char* bytes;
    int64_t size;
    int64_t position = 0;

    // The whole items that remain, and the start of the next one, which leaves the position at
    // the end.
    static unsigned read(void* buffer, unsigned itemBytes, unsigned count, fi_handle handle)
    {
        Stream& stream = *static_cast<Stream*>(handle);
        const int64_t remaining = stream.size - stream.position;
        if (itemBytes == 0 || remaining < 0) {
            if (remaining < 0)
                stream.position = stream.size;
            return remaining < 0 ? 0 : count;
        }
        const uint64_t whole = std::min<uint64_t>(count, uint64_t(remaining) / itemBytes);
        if (whole > 0) {
            std::memcpy(buffer, stream.bytes + stream.position, size_t(whole * itemBytes));
            stream.position += int64_t(whole * itemBytes);
        }
        if (whole < count) {
            if (stream.size > stream.position)
                std::memcpy(static_cast<unsigned char*>(buffer) + whole * itemBytes, stream.bytes + stream.position,
                            size_t(stream.size - stream.position));
            stream.position = stream.size;
        }
        return unsigned(whole);
    }

    static unsigned write(void*, unsigned, unsigned, fi_handle) { return 0; }

    // Anywhere from the start on, past the end too.
    static int seek(fi_handle handle, long offset, int origin)
    {
        Stream& stream = *static_cast<Stream*>(handle);
        const int64_t from = origin == SEEK_CUR ? stream.position : origin == SEEK_END ? stream.size : 0;
        int64_t target = 0;
        if (__builtin_add_overflow(from, int64_t(offset), &target) || target < 0)
            return -1;
        stream.position = target;
        return 0;
    }

    static long tell(fi_handle handle) { return long(static_cast<Stream*>(handle)->position); }
};

struct Bitmap
{
    FIBITMAP* bitmap = nullptr;
    ~Bitmap() { FreeImage_Unload(bitmap); }
};

Reply ending(NvDecoderProtocol::Outcome outcome)
{
    Reply reply;
    reply.outcome = outcome;
    return reply;
}

// A failed load within the memory limit: glibc's and the sanitizers' allocators leave ENOMEM.
Reply failedLoad()
{
    return ending(errno == ENOMEM ? NvDecoderProtocol::OUT_OF_MEMORY : NvDecoderProtocol::FALLBACK);
}

// Whether the decoder reads the size that the checks read from a header they parse themselves
// (zero bits a pixel: any depth).
bool readAsChecked(const Request& request, unsigned width, unsigned height, unsigned bitsPerPixel, std::string& log)
{
    if (request.checkedWidth == 0 ||
        (request.checkedWidth == width && request.checkedHeight == height &&
         (request.checkedBitsPerPixel == 0 || bitsPerPixel == 0 || request.checkedBitsPerPixel == bitsPerPixel)))
        return true;
    log += formatName(FREE_IMAGE_FORMAT(request.format)) + " image refused: its decoder reads a size of " +
           std::to_string(width) + " x " + std::to_string(height) + " from its header, the checks one of " +
           std::to_string(request.checkedWidth) + " x " + std::to_string(request.checkedHeight) + ".\n";
    return false;
}

// Rows of the decoded bitmap in the reply's layout: 24-bit ones top row first, padded to 4 bytes
// as the document's images are, deeper ones as FreeImage holds them.
Reply layout(FIBITMAP* bitmap)
{
    Reply reply;
    reply.outcome = NvDecoderProtocol::DECODED;
    reply.width = FreeImage_GetWidth(bitmap);
    reply.height = FreeImage_GetHeight(bitmap);
    reply.imageType = FreeImage_GetImageType(bitmap);
    reply.pitch = reply.imageType == FIT_BITMAP ? (uint64_t(reply.width) * 3 + 3) / 4 * 4 : FreeImage_GetPitch(bitmap);
    reply.pixelBytes = reply.pitch * reply.height;
    return reply;
}

} // namespace

namespace NvFreeImageDecoding {

Reply decode(const Request& request, const unsigned char* input, const Output& output, std::string& log)
{
    const FREE_IMAGE_FORMAT format = FREE_IMAGE_FORMAT(request.format);
    if (request.inputBytes <= 0 || request.inputBytes > int64_t(0xffffffffu) || !FreeImage_FIFSupportsReading(format))
        return ending(NvDecoderProtocol::UNREADABLE);
    Stream stream{input, request.inputBytes};
    FreeImageIO io{Stream::read, Stream::write, Stream::seek, Stream::tell};
    auto load = [&](int flags) {
        stream.position = 0;
        return FreeImage_LoadFromHandle(format, &io, &stream, flags);
    };

    // FreeImage's header-only load of a JPEG starts the decompressor, which reads every scan of a
    // progressive JPEG (most of the decoding time) only to be thrown away.
    if (FreeImage_FIFSupportsNoPixels(format) && format != FIF_JPEG) {
        Bitmap header;
        errno = 0;
        header.bitmap = load(FIF_LOAD_NOPIXELS);
        if (!header.bitmap)
            return failedLoad();
        // The decoder's own buffer too: deep samples take up to 16 bytes a pixel before scaling.
        const unsigned width = FreeImage_GetWidth(header.bitmap);
        const unsigned height = FreeImage_GetHeight(header.bitmap);
        const unsigned bitsPerPixel = FreeImage_GetBPP(header.bitmap);
        if (!readAsChecked(request, width, height, bitsPerPixel, log))
            return ending(NvDecoderProtocol::UNREADABLE);
        if (exceedsCap(width, height, request.maxImageBytes) ||
            exceedsCap(width, height, request.maxImageBytes, bitsPerPixel))
            return ending(NvDecoderProtocol::TOO_LARGE);
    }

    static const bool handlerSet = (FreeImage_SetOutputMessage(noteDecoderMessage), true);
    (void)handlerSet;
    jpegEndedEarly = false;
    Bitmap loaded;
    errno = 0;
    loaded.bitmap = load(request.flags);
    if (jpegEndedEarly && loaded.bitmap) {
        log += formatName(format) + " image refused: a stated length or size runs past the end of the data.\n";
        return ending(NvDecoderProtocol::UNREADABLE);
    }
    if (!loaded.bitmap || !FreeImage_HasPixels(loaded.bitmap))
        return failedLoad();
    showAsStored(loaded.bitmap, format, input, request.inputBytes);
    const unsigned width = FreeImage_GetWidth(loaded.bitmap);
    const unsigned height = FreeImage_GetHeight(loaded.bitmap);
    if (width < 4)
        return ending(NvDecoderProtocol::TOO_NARROW);
    if (exceedsCap(width, height, request.maxImageBytes))
        return ending(NvDecoderProtocol::TOO_LARGE);
    const std::string packet = request.wantPacket ? NvPacketTag::find(loaded.bitmap) : std::string();

    // FreeImage's raw-bits copy converts rows of 1, 4, 8 and 32 bits to 24 itself, line by line
    // into the shared rows; only 16-bit rows go through a converted copy of the whole image.
    Bitmap converted;
    FIBITMAP* pixels = loaded.bitmap;
    if (FreeImage_GetImageType(pixels) == FIT_BITMAP && FreeImage_GetBPP(pixels) == 16) {
        converted.bitmap = FreeImage_ConvertTo24Bits(pixels);
        if (!converted.bitmap)
            return ending(errno == ENOMEM ? NvDecoderProtocol::OUT_OF_MEMORY : NvDecoderProtocol::NOT_CONVERTED);
        FreeImage_Unload(loaded.bitmap);
        loaded.bitmap = nullptr;
        pixels = converted.bitmap;
    }
    Reply reply = layout(pixels);
    reply.packetBytes = packet.size();
    unsigned char* target = output(reply);
    if (!target)
        return reply;
    if (reply.imageType == FIT_BITMAP)
        FreeImage_ConvertToRawBits(target, pixels, int(reply.pitch), 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                   FI_RGBA_BLUE_MASK, TRUE);
    else
        std::memcpy(target, FreeImage_GetBits(pixels), size_t(reply.pixelBytes));
    std::memcpy(target + reply.pixelBytes, packet.data(), packet.size());
    return reply;
}

} // namespace NvFreeImageDecoding
