// Encoded images as they arrive from a camera transfer (memory) and from a file, with the size
// cap: either a whole three-channel image within the cap, or null with an error, never a crash or
// an allocation beyond the cap. The file road also hands back the packet, which must read.
#include <FreeImage.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "FuzzSupport.h"
#include "NvImage.h"
#include "NvImageFileIO.h"
#include "NvMetadataPacket.h"
#include "NvPhotoEditor.h"

namespace {

QTemporaryDir* folder = nullptr;
QString scratchFile;

// Images that fit under the cap but are larger than this are skipped: decoding gigabytes of
// pixels per input would stall the fuzzer and fill the machine's memory, and the cap itself is
// covered by the readers' tests. Headers over the cap still run, so the refusal is fuzzed.
const qint64 PIXEL_BUDGET_BYTES = qint64(64) << 20;

bool overBudget(const uint8_t* data, size_t size)
{
    FIMEMORY* stream = FreeImage_OpenMemory(const_cast<BYTE*>(data), DWORD(size));
    if (!stream)
        return false;
    bool over = false;
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(stream, 0);
    if (format != FIF_UNKNOWN && format != FIF_PSD && FreeImage_FIFSupportsNoPixels(format)) {
        FreeImage_SeekMemory(stream, 0, SEEK_SET);
        if (FIBITMAP* header = FreeImage_LoadFromMemory(format, stream, FIF_LOAD_NOPIXELS)) {
            const double bytes = 3.0 * FreeImage_GetWidth(header) * FreeImage_GetHeight(header);
            over = bytes > double(PIXEL_BUDGET_BYTES) && bytes < double(NvImageFileIO::MAX_IMAGE_BYTES);
            FreeImage_Unload(header);
        }
    }
    FreeImage_CloseMemory(stream);
    return over;
}

void checkResult(const NvImage* image, const NvAppError& error, const char* location)
{
    if (!image) {
        FUZZ_CHECK(error.category == NvAppError::CAT_ERROR && !error.message.isEmpty());
        FUZZ_CHECK(error.location == QLatin1String(location));
        return;
    }
    FUZZ_CHECK(image->channels == 3 && image->width >= 4 && image->height >= 1 && image->data);
    FUZZ_CHECK(image->step >= image->width * 3);
    FUZZ_CHECK(qint64(image->step) * image->height <= NvImageFileIO::MAX_IMAGE_BYTES);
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
    folder = new QTemporaryDir;
    scratchFile = folder->filePath(QStringLiteral("transfer"));
    return folder->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (overBudget(data, size))
        return -1; // not worth keeping in the corpus
    NvAppError memoryError;
    std::unique_ptr<NvImage> fromMemory(NvPhotoEditor::loadPhoto(data, qint64(size), memoryError));
    checkResult(fromMemory.get(), memoryError, "loadImageBuffer()");

    QFile file(scratchFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        return 0;
    file.close();
    NvAppError fileError;
    QString packet;
    std::unique_ptr<NvImage> fromFile(NvPhotoEditor::loadImageFile(scratchFile, packet, fileError));
    checkResult(fromFile.get(), fileError, "loadImageFile()");
    if (fromFile) {
        NvMetadataPacket::Content content;
        NvMetadataPacket::parse(packet, content);
    } else {
        FUZZ_CHECK(packet.isEmpty());
    }
    return 0;
}
