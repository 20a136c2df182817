// Any bytes, handed straight to a decoder process without the readers' checks, in the format their
// signature names (else one picked from their length): whatever FreeImage does with them, the
// answer is an error or pixels of the size announced within the cap, never the end of this
// process. Seeds are ImageBuffer's.
#include <memory>

#include "FuzzSupport.h"
#include "NvDecoderProcess.h"
#include "NvImageFileIO.h"

namespace {

// As in fuzz_ImageBuffer: larger images are refused by the cap, whatever decodes them.
const qint64 PIXEL_BUDGET_BYTES = qint64(1) << 20;

// FREE_IMAGE_FORMAT values of the formats FreeImage decodes for the document.
const int FORMATS[] = {0 /* BMP */,
                       29 /* EXR */,
                       26 /* HDR */,
                       31 /* JP2 */,
                       2 /* JPEG */,
                       6 /* MNG */,
                       8 /* PBMRAW */,
                       9 /* PCD */,
                       10 /* PCX */,
                       33 /* PICT */,
                       13 /* PNG */,
                       15 /* PPMRAW */,
                       16 /* RAS */,
                       34 /* RAW */,
                       28 /* SGI */,
                       17 /* TARGA */,
                       18 /* TIFF */};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzInitQt(argc, argv, false);
    // A decoder that never ends is stopped well before libFuzzer's own timeout.
    NvDecoderProcess::setDeadline(5000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    NvDecoderProtocol::Request request;
    request.format = NvImageFileIO::contentFormat(data, qint64(size));
    if (request.format < 0)
        request.format = FORMATS[size % (sizeof(FORMATS) / sizeof(FORMATS[0]))];
    request.inputBytes = qint64(size);
    request.maxImageBytes = PIXEL_BUDGET_BYTES;
    request.wantPacket = 1;
    const std::unique_ptr<NvDecoderProcess::Decoded> decoded = NvDecoderProcess::decode(request, data);
    const NvDecoderProtocol::Reply& reply = decoded->reply;
    if (!decoded->failure.isEmpty() || reply.outcome != NvDecoderProtocol::DECODED) {
        FUZZ_CHECK(!decoded->pixels);
        return 0;
    }
    FUZZ_CHECK(decoded->pixels && reply.pixelBytes == reply.pitch * reply.height);
    FUZZ_CHECK(qint64(reply.pixelBytes) < PIXEL_BUDGET_BYTES && reply.width >= 4);
    unsigned sum = 0;
    for (quint64 y = 0; y < reply.height; ++y)
        sum += decoded->pixels[y * reply.pitch + reply.pitch - 1];
    (void)sum;
    return 0;
}
