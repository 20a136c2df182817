#ifndef NVFREEIMAGEDECODING_H
#define NVFREEIMAGEDECODING_H

// FreeImage's decoding of a file's bytes, as the decoder process runs it and as the fuzz targets
// run it in their own process. The program's checks have judged the bytes and chosen the format
// before they come here; this code only decodes, checks the size its decoder reads against the
// cap and writes the pixels where it is told to.
//
// Threads: any thread; FreeImage is re-entrant for separate bitmaps.

#include <functional>
#include <string>

#include "NvDecoderProtocol.h"

namespace NvFreeImageDecoding {

// Memory for the decoded pixels and the packet after them (reply.pixelBytes + reply.packetBytes
// bytes), or null where the caller does not take them.
using Output = std::function<unsigned char*(const NvDecoderProtocol::Reply& reply)>;

// Decodes `request.inputBytes` bytes at `input` and hands the pixels to `output`. The reply
// says what came of it; `log` receives lines for the program's log, each ending in a line feed.
NvDecoderProtocol::Reply decode(const NvDecoderProtocol::Request& request, const unsigned char* input,
                                const Output& output, std::string& log);

} // namespace NvFreeImageDecoding

#endif
