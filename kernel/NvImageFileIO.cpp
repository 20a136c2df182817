#include "NvImageFileIO.h"

#include <FreeImage.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstring>
#include <functional>

#include "NvImage.h"
#include "NvMetadataPacket.h"

namespace {

const char* const PACKET_KEY = "XMLPacket";

QString tr(const char* text)
{
    return QCoreApplication::translate("NvPhotoEditor", text);
}

void fillError(NvAppError& error, const QString& location, const QString& message)
{
    error.setError(NvAppError::CAT_ERROR, 0, 0, nullptr, location, QStringLiteral("NvPhotoEditor"), message);
}

// Whether the decoded image's buffer (rows of 24-bit pixels padded to 4 bytes) reaches the cap.
// A header may claim up to 2^32 - 1 in each direction, whose product no 64-bit integer holds: the
// row is compared with the cap divided by the height instead.
bool exceedsCap(unsigned width, unsigned height)
{
    const qint64 row = (qint64(width) * 3 + 3) / 4 * 4;
    return height != 0 && row > (NvImageFileIO::MAX_IMAGE_BYTES - 1) / qint64(height);
}

// FreeImage 3.18's Photoshop reader writes and reads outside its buffers on crafted files (found
// by fuzzing): such files are refused before they reach it.
bool decoderIsSafe(FREE_IMAGE_FORMAT format)
{
    return format != FIF_PSD;
}

FREE_IMAGE_FORMAT detectFormat(const QByteArray& name)
{
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(name.constData(), 0);
    if (format == FIF_UNKNOWN)
        format = FreeImage_GetFIFFromFilename(name.constData());
    return format;
}

// The decoding steps that files and memory images share. `load` reads the bitmap with the given
// FreeImage flags; it is asked for the header alone first when the format can give it, so that
// the size is checked before FreeImage allocates the pixels.
NvImage* decode(FREE_IMAGE_FORMAT format, const std::function<FIBITMAP*(int)>& load, const QString& location,
                QByteArray* metadata, NvAppError& error)
{
    auto readFailed = [&]() {
        fillError(error, location, tr("File read error"));
        NvAppError::logError(QStringLiteral("FreeImage_Load() failed."));
        return nullptr;
    };
    if (!FreeImage_FIFSupportsReading(format) || !decoderIsSafe(format))
        return readFailed();

    if (FreeImage_FIFSupportsNoPixels(format)) {
        FIBITMAP* header = load(FIF_LOAD_NOPIXELS);
        if (!header)
            return readFailed();
        const bool refused = exceedsCap(FreeImage_GetWidth(header), FreeImage_GetHeight(header));
        FreeImage_Unload(header);
        if (refused) {
            fillError(error, location, tr("Image too large"));
            return nullptr;
        }
    }

    FIBITMAP* bitmap = load(0);
    if (!bitmap || !FreeImage_HasPixels(bitmap)) {
        FreeImage_Unload(bitmap);
        return readFailed();
    }
    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    if (width < 4) {
        FreeImage_Unload(bitmap);
        fillError(error, location, tr("Image too narrow (less than 4 pixels)"));
        return nullptr;
    }
    if (exceedsCap(width, height)) {
        FreeImage_Unload(bitmap);
        fillError(error, location, tr("Image too large"));
        return nullptr;
    }
    if (metadata)
        *metadata = NvImageFileIO::findPacket(bitmap);

    FIBITMAP* converted = FreeImage_ConvertTo24Bits(bitmap);
    FreeImage_Unload(bitmap);
    if (!converted) {
        fillError(error, location, tr("Error during conversion"));
        return nullptr;
    }
    // The image's rows are padded to 4 bytes like FreeImage's 24-bit pitch, so FreeImage writes
    // the pixels straight into the image's buffer.
    NvImage* image = new NvImage(int(width), int(height), 3, nullptr);
    if (!image->data) {
        delete image;
        FreeImage_Unload(converted);
        fillError(error, location, tr("Image too large"));
        return nullptr;
    }
    FreeImage_ConvertToRawBits(image->data, converted, image->step, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                               FI_RGBA_BLUE_MASK, TRUE);
    FreeImage_Unload(converted);
    return image;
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
    const QByteArray name = QFile::encodeName(path);
    const FREE_IMAGE_FORMAT format = detectFormat(name);
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format))
        return nullptr;
    return FreeImage_Load(format, name.constData(), flags);
}

void freeBitmap(FIBITMAP* bitmap)
{
    FreeImage_Unload(bitmap);
}

NvImage* readFile(const QString& path, QByteArray& metadata, NvAppError& error)
{
    metadata.clear();
    const QByteArray name = QFile::encodeName(path);
    const FREE_IMAGE_FORMAT format = detectFormat(name);
    auto load = [&](int flags) { return FreeImage_Load(format, name.constData(), flags); };
    if (format == FIF_UNKNOWN) {
        fillError(error, QStringLiteral("loadImageFile()"), tr("File read error"));
        NvAppError::logError(QStringLiteral("FreeImage_Load() failed."));
        return nullptr;
    }
    return decode(format, load, QStringLiteral("loadImageFile()"), &metadata, error);
}

NvImage* readBuffer(const void* data, qint64 length, NvAppError& error)
{
    const QString location = QStringLiteral("loadImageBuffer()");
    // FreeImage's memory streams count in 32 bits; nothing that long decodes within the size cap.
    if (!data || length <= 0 || length > qint64(0xffffffffu)) {
        fillError(error, location, tr("Unknow image format"));
        NvAppError::logError(QStringLiteral("FreeImage_Load() failed."));
        return nullptr;
    }
    FIMEMORY* stream = FreeImage_OpenMemory(static_cast<BYTE*>(const_cast<void*>(data)), DWORD(length));
    if (!stream) {
        fillError(error, location, tr("File read error"));
        NvAppError::logError(QStringLiteral("FreeImage_Load() failed."));
        return nullptr;
    }
    NvImage* image = nullptr;
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(stream, 0);
    if (format == FIF_UNKNOWN) {
        fillError(error, location, tr("Unknow image format"));
        NvAppError::logError(QStringLiteral("FreeImage_Load() failed."));
    } else {
        auto load = [&](int flags) {
            FreeImage_SeekMemory(stream, 0, SEEK_SET);
            return FreeImage_LoadFromMemory(format, stream, flags);
        };
        image = decode(format, load, location, nullptr, error);
    }
    FreeImage_CloseMemory(stream);
    return image;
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
    bool attached = FreeImage_SetTagKey(tag, PACKET_KEY) && FreeImage_SetTagLength(tag, length) &&
                    FreeImage_SetTagCount(tag, length) && FreeImage_SetTagType(tag, FIDT_ASCII) &&
                    FreeImage_SetTagValue(tag, packet.constData()); // constData ends in a zero byte
    attached = attached && FreeImage_SetMetadata(FIMD_XMP, bitmap, PACKET_KEY, tag);
    FreeImage_DeleteTag(tag);
    return attached;
}

QByteArray findPacket(FIBITMAP* bitmap)
{
    if (FreeImage_GetMetadataCount(FIMD_XMP, bitmap) == 0)
        return QByteArray();
    QByteArray packet;
    FITAG* tag = nullptr;
    FIMETADATA* search = FreeImage_FindFirstMetadata(FIMD_XMP, bitmap, &tag);
    for (bool more = search != nullptr; more; more = FreeImage_FindNextMetadata(search, &tag)) {
        const char* key = FreeImage_GetTagKey(tag);
        if (!key || std::strcmp(key, PACKET_KEY) != 0 || FreeImage_GetTagType(tag) != FIDT_ASCII ||
            FreeImage_GetTagCount(tag) == 0)
            continue;
        const char* value = static_cast<const char*>(FreeImage_GetTagValue(tag));
        const qint64 length = FreeImage_GetTagLength(tag);
        // The cap is on the text; TIFF counts the closing zero byte in the tag's length.
        if (value && length <= NvMetadataPacket::MAX_PACKET_BYTES + 1) {
            const void* end = std::memchr(value, 0, size_t(length));
            const qint64 textLength = end ? static_cast<const char*>(end) - value : length;
            if (textLength <= NvMetadataPacket::MAX_PACKET_BYTES)
                packet = QByteArray(value, int(textLength));
        }
        break;
    }
    if (search)
        FreeImage_FindCloseMetadata(search);
    return packet;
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
