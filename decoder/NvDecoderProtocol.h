#ifndef NVDECODERPROTOCOL_H
#define NVDECODERPROTOCOL_H

// What crosses between the program and its decoder process, over a SOCK_SEQPACKET socket pair
// (one message each, descriptors as SCM_RIGHTS):
//  1. program → decoder: a Request, with a descriptor holding the file's bytes from its start (never
//     a path): a memfd, or the file itself opened read-only. The decoder maps only inputBytes of
//     it; a file cut shorter since then ends the decoder on SIGBUS;
//  2. decoder → program: a Reply with its log text after it. Unless its outcome is DECODED, the
//     exchange ends here;
//  3. program → decoder: a Buffer. Where the program accepts the size it carries a memfd of
//     Reply::pixelBytes + Reply::packetBytes bytes;
//  4. decoder → program: a Reply again, the pixels and then the packet written into that memfd.
// The decoder answers requests one at a time until the program closes its end. Plain types only:
// the decoder program links neither Qt nor the kernel.

#include <cstdint>

namespace NvDecoderProtocol {

const uint32_t VERSION = 1;

// Descriptor the decoder program finds its socket on.
const int SOCKET_FD = 3;

// Log text a reply carries at most.
const uint32_t MAX_LOG_BYTES = 4096;

// CPU time one decode may take, and a decoder in all; a decoder that has used most of the
// latter ends after its reply.
const int DECODE_CPU_SECONDS = 120;
const int DECODER_CPU_SECONDS = 600;

// Address space a decoder for the size cap may use: the input, FreeImage's bitmap, its 24-bit
// conversion (16-bit rows only) and the pixels for the caller, each within the cap, and the libraries' own.
inline int64_t memoryLimitBytes(int64_t maxImageBytes)
{
    return 4 * maxImageBytes + (int64_t(1) << 30);
}

// Whether a buffer of rows of `bitsPerPixel` pixels padded to 4 bytes reaches `cap` bytes: the size
// cap both sides apply. A header may claim up to 2^32 - 1 in each direction, whose product no
// 64-bit integer holds: the row is compared with the cap divided by the height instead.
inline bool exceedsCap(uint32_t width, uint32_t height, int64_t cap, unsigned bitsPerPixel = 24)
{
    const int64_t row = (int64_t(width) * bitsPerPixel + 31) / 32 * 4;
    return height != 0 && row > (cap - 1) / int64_t(height);
}

// Sanitizer builds reserve terabytes of address space for their shadow memory, where no address
// space or data limit can apply; their allocator's own limit stands in.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const bool SANITIZER_BUILD = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
const bool SANITIZER_BUILD = true;
#else
const bool SANITIZER_BUILD = false;
#endif
#else
const bool SANITIZER_BUILD = false;
#endif

struct Request
{
    uint32_t version = VERSION;
    int32_t format = -1; // FREE_IMAGE_FORMAT
    int32_t flags = 0;   // FreeImage's load flags
    int32_t wantPacket = 0;
    int64_t inputBytes = 0;
    int64_t maxImageBytes = 0;
    // The size the program's checks read from the header (all zero where they read none), which
    // the decoder's own reading of the header must match.
    uint32_t checkedWidth = 0;
    uint32_t checkedHeight = 0;
    uint32_t checkedBitsPerPixel = 0;
};

enum Outcome : int32_t {
    DECODED,
    FALLBACK,      // FreeImage did not decode the bytes: the program's own readers may
    UNREADABLE,    // refused; the log says why
    TOO_LARGE,     // the image or a decoder buffer reaches the cap
    TOO_NARROW,    // narrower than 4 pixels
    NOT_CONVERTED, // no 24-bit conversion
    OUT_OF_MEMORY  // an allocation failed within the decoder's memory limit
};

struct Reply
{
    int32_t outcome = UNREADABLE;
    uint32_t width = 0;
    uint32_t height = 0;
    // FREE_IMAGE_TYPE of the pixels: FIT_BITMAP for 8-bit blue-green-red rows, top row first;
    // deeper types as FreeImage holds them, bottom row first, red first.
    int32_t imageType = 0;
    uint64_t pitch = 0;
    uint64_t pixelBytes = 0;
    uint64_t packetBytes = 0;
    uint32_t logBytes = 0;
    // The decoder has used most of its CPU time and ends after this request.
    int32_t retiring = 0;
};

struct Buffer
{
    int32_t accepted = 0;
};

} // namespace NvDecoderProtocol

#endif
