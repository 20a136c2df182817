// Encoded images as they arrive from a camera transfer (memory) and from a file, with the size
// cap: either a whole three-channel image within the cap, or null with an error, never a crash or
// an allocation beyond the cap. The file road also hands back the packet, which must read. The
// file's name is picked from the input's length, so that every suffix of the document's table
// (and names outside it) lead the readers when no signature matches.
#include <QDir>
#include <QFile>

#include <memory>

#include "FuzzSupport.h"
#include "NvDecoderProcess.h"
#include "NvFreeImageDecoding.h"
#include "NvImage.h"
#include "NvImageFileIO.h"
#include "NvMetadataPacket.h"

namespace {

// The readers run with this cap instead of the document's 2 GiB: decoding hundreds of megabytes
// per input would stall the fuzzer, while the decoders' code is the same at any size. Everything
// up to the header still runs on every input, and larger images are refused by the same check
// that refuses them in the program, which is fuzzed as well.
const qint64 PIXEL_BUDGET_BYTES = qint64(1) << 20;

const char* const SUFFIXES[] = {"",    "bmp", "exr", "hdr", "jp2", "jpg", "mng", "pbm", "pcd", "pcx", "pct", "png",
                                "ppm", "psd", "ras", "cr2", "sgi", "tga", "tif", "gif", "ico", "jpf", "raw"};

void checkResult(const NvImage* image, const NvAppError& error, const char* location)
{
    if (!image) {
        FUZZ_CHECK(error.category == NvAppError::CAT_ERROR && !error.message.isEmpty());
        FUZZ_CHECK(error.location == QLatin1String(location));
        return;
    }
    FUZZ_CHECK(image->channels == 3 && image->width >= 4 && image->height >= 1 && image->data);
    FUZZ_CHECK(image->step >= image->width * 3);
    FUZZ_CHECK(qint64(image->step) * image->height <= PIXEL_BUDGET_BYTES);
    // Every row must be there: read the last byte of each.
    unsigned sum = 0;
    for (int y = 0; y < image->height; ++y)
        sum += image->data[qint64(y) * image->step + image->width * 3 - 1];
    (void)sum;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzInitQt(argc, argv, false);
    // FreeImage's decoding runs here, not behind the decoder process's wall: a crash in it is a
    // finding (fuzz_DecoderWall drives the wall itself).
    NvDecoderProcess::decodeInProcess(NvFreeImageDecoding::decode);
    return fuzzScratchFolder().isEmpty() ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NvAppError memoryError;
    std::unique_ptr<NvImage> fromMemory(NvImageFileIO::readBuffer(data, qint64(size), memoryError, PIXEL_BUDGET_BYTES));
    checkResult(fromMemory.get(), memoryError, "loadImageBuffer()");

    const char* suffix = SUFFIXES[size % (sizeof(SUFFIXES) / sizeof(SUFFIXES[0]))];
    // In memory where there is a memory file system: a file per input on disk costs more than the
    // decoders.
    const QString path = QDir(fuzzScratchFolder()).filePath(QStringLiteral("transfer.") + QLatin1String(suffix));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        return 0;
    file.close();
    NvAppError fileError;
    QByteArray packet;
    std::unique_ptr<NvImage> fromFile(NvImageFileIO::readFile(path, packet, fileError, PIXEL_BUDGET_BYTES));
    QFile::remove(path);
    checkResult(fromFile.get(), fileError, "loadImageFile()");
    if (fromFile) {
        NvMetadataPacket::Content content;
        NvMetadataPacket::parse(NvMetadataPacket::textFromBytes(packet), content);
    } else {
        FUZZ_CHECK(packet.isEmpty());
    }
    // Both roads see the same bytes; the name only speaks when no signature does. LibRaw reads
    // values it never sets from small crafted raws, so two reads of one raw may end apart.
    const int format = NvImageFileIO::contentFormat(data, qint64(size));
    if (format != NvImageFileIO::FORMAT_UNKNOWN && format != NvImageFileIO::FORMAT_RAW)
        FUZZ_CHECK(!fromFile == !fromMemory);
    return 0;
}
