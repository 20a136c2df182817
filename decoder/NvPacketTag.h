#ifndef NVPACKETTAG_H
#define NVPACKETTAG_H

// The document's packet as FreeImage holds it: the "XMLPacket" XMP tag. One rule for the program
// and its decoder process, which links neither Qt nor the kernel; include it from sources only
// (FreeImage.h defines BOOL, BYTE and TRUE).

#include <FreeImage.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace NvPacketTag {

const char* const KEY = "XMLPacket";

// The text of a packet the document reads at most.
const int64_t MAX_TEXT_BYTES = int64_t(16) << 20;

// The length of the packet a tag value of `length` bytes at `value` holds, up to its first zero
// byte; -1 when there is no value or the text is longer than MAX_TEXT_BYTES. TIFF counts the
// closing zero byte in the tag's length.
inline int64_t textLength(const char* value, int64_t length)
{
    if (!value || length < 0 || length > MAX_TEXT_BYTES + 1)
        return -1;
    const void* end = std::memchr(value, 0, size_t(length));
    const int64_t text = end ? static_cast<const char*>(end) - value : length;
    return text <= MAX_TEXT_BYTES ? text : -1;
}

// The packet of the bitmap's first non-empty "XMLPacket" tag; empty when there is none or it is
// too long.
inline std::string find(FIBITMAP* bitmap)
{
    if (FreeImage_GetMetadataCount(FIMD_XMP, bitmap) == 0)
        return std::string();
    std::string packet;
    FITAG* tag = nullptr;
    FIMETADATA* search = FreeImage_FindFirstMetadata(FIMD_XMP, bitmap, &tag);
    for (bool more = search != nullptr; more; more = FreeImage_FindNextMetadata(search, &tag)) {
        const char* key = FreeImage_GetTagKey(tag);
        if (!key || std::strcmp(key, KEY) != 0 || FreeImage_GetTagType(tag) != FIDT_ASCII ||
            FreeImage_GetTagCount(tag) == 0)
            continue;
        const char* value = static_cast<const char*>(FreeImage_GetTagValue(tag));
        const int64_t length = textLength(value, FreeImage_GetTagLength(tag));
        if (length >= 0)
            packet.assign(value, size_t(length));
        break;
    }
    if (search)
        FreeImage_FindCloseMetadata(search);
    return packet;
}

} // namespace NvPacketTag

#endif
