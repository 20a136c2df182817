// What a camera driver hands the program: raw preview rows with the geometry the driver states, a
// QImage preview frame, and an encoded picture from a finished transfer. The first byte picks the
// road, the next bytes give the stated geometry, the rest is the driver's buffer.
//   raw:     width (int32), height (int32), rows                      -> TransferData::copyRawFrame
//   QImage:  width, height, bytes per line (int32), format, colours,
//            colour table (4 bytes each), pixels                       -> TransferData::copyQImage
//   encoded: the picture's bytes                                      -> NvPhotoDevice::decodePicture
// Whatever the input, a copied frame has exactly the stated geometry with every row present, and a
// refused one leaves the target as it was (raw frames with a log entry); a decoded picture is a
// whole image below the size cap, and a picture no reader takes is refused with a log entry.
// Nothing is read past the driver's buffer.
#include <QImage>
#include <QImageReader>

#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "NvDecoderProcess.h"
#include "NvFreeImageDecoding.h"
#include "NvAppError.h"
#include "NvDeviceEvents.h"
#include "NvImage.h"
#include "NvPhotoDevice.h"

namespace {

// The readers run with this cap instead of the document's 2 GiB, as in the ImageBuffer target: the
// decoders' code is the same at any size, and larger images meet the same refusal.
const qint64 PIXEL_BUDGET_BYTES = qint64(1) << 20;

enum Road { ROAD_RAW, ROAD_QIMAGE, ROAD_ENCODED, ROAD_COUNT };

int logEntries = 0;

void countLogEntry(const QString&)
{
    ++logEntries;
}

// Reads the stated header fields in order; fields past the input's end read as zero.
struct Header
{
    const uint8_t* data;
    size_t size;
    size_t used = 0;

    uint8_t byte() { return used < size ? data[used++] : 0; }
    qint32 int32()
    {
        quint32 value = 0;
        for (int shift = 0; shift < 32; shift += 8)
            value |= quint32(byte()) << shift;
        return qint32(value);
    }
    const uchar* rest() const { return data + used; }
    size_t restSize() const { return used < size ? size - used : 0; }
};

// The document's image that every preview frame is copied into, reused from frame to frame as in
// the program.
NvImage& frameTarget()
{
    static NvImage* target = new NvImage;
    return *target;
}

struct TargetState
{
    const unsigned char* data;
    int width, height, channels, step;

    explicit TargetState(const NvImage& image)
        : data(image.data), width(image.width), height(image.height), channels(image.channels), step(image.step)
    {
    }
    bool operator==(const TargetState& other) const
    {
        return data == other.data && width == other.width && height == other.height && channels == other.channels &&
               step == other.step;
    }
};

volatile unsigned rowSink;

// Reads the last byte of every row, so that a missing row is a finding.
void touchEveryRow(const NvImage& image)
{
    FUZZ_CHECK(image.data && image.width > 0 && image.height > 0);
    FUZZ_CHECK(image.step >= image.width * image.channels);
    unsigned sum = 0;
    for (int y = 0; y < image.height; ++y)
        sum += image.data[qint64(y) * image.step + image.width * image.channels - 1];
    rowSink = sum;
}

void rawFrame(Header& header)
{
    const int width = header.int32();
    const int height = header.int32();
    // The record borrows the rest of the input; a record of 0 or 1 bytes states an image object.
    TransferData record(const_cast<uchar*>(header.rest()), unsigned(header.restSize()));
    NvImage& target = frameTarget();
    const TargetState before(target);
    const int logged = logEntries;
    const qint64 rowBytes = NvImage::correctStep(width, 3);
    const bool fits = width > 0 && height > 0 && rowBytes > 0 && record.size > TransferData::Q_IMAGE &&
                      qint64(height) * rowBytes <= qint64(record.size);
    const bool copied = record.copyRawFrame(width, height, target);
    FUZZ_CHECK(copied == fits);
    if (copied) {
        FUZZ_CHECK(target.width == width && target.height == height && target.channels == 3);
        FUZZ_CHECK(target.step == rowBytes);
        FUZZ_CHECK(std::memcmp(target.data, header.rest(), size_t(height) * size_t(rowBytes)) == 0);
    } else {
        FUZZ_CHECK(logEntries > logged);
        FUZZ_CHECK(TargetState(target) == before);
    }
    record.data = nullptr;
}

void qimageFrame(Header& header)
{
    const int width = header.int32();
    const int height = header.int32();
    const int bytesPerLine = header.int32();
    const auto format = QImage::Format(header.byte() % QImage::NImageFormats);
    const int colours = header.byte();
    QList<QRgb> table;
    for (int i = 0; i < colours && header.restSize() >= 4; ++i) {
        QRgb colour;
        std::memcpy(&colour, header.rest(), 4);
        header.used += 4;
        table.append(colour);
    }
    // A driver's QImage holds whole rows: the rows the buffer does not hold are not in the frame.
    const int rows = bytesPerLine > 0 ? int(qMin<qint64>(height, qint64(header.restSize()) / bytesPerLine)) : 0;
    QImage source(header.rest(), width, rows, bytesPerLine, format);
    if (!table.isEmpty() && !source.isNull())
        source.setColorTable(table);

    NvImage& target = frameTarget();
    const TargetState before(target);
    if (!TransferData::copyQImage(source, target)) {
        FUZZ_CHECK(TargetState(target) == before);
        return;
    }
    FUZZ_CHECK(!source.isNull());
    FUZZ_CHECK(target.width == source.width() && target.height == source.height());
    FUZZ_CHECK(target.channels == 1 || target.channels == 4);
    touchEveryRow(target);
    // The formats the program keeps arrive byte for byte.
    if (format == QImage::Format_Grayscale8 || format == QImage::Format_RGB32 || format == QImage::Format_ARGB32) {
        FUZZ_CHECK(target.channels == source.depth() / 8);
        for (int y = 0; y < target.height; ++y)
            FUZZ_CHECK(std::memcmp(target.data + qint64(y) * target.step, source.constScanLine(y),
                                   size_t(target.width) * target.channels) == 0);
    }
}

void encodedPicture(Header& header)
{
    const int logged = logEntries;
    std::unique_ptr<NvImage> image(
        NvPhotoDevice::decodePicture(header.rest(), uint(header.restSize()), PIXEL_BUDGET_BYTES));
    if (!image) {
        FUZZ_CHECK(header.restSize() == 0 || logEntries > logged);
        return;
    }
    FUZZ_CHECK(image->channels == 1 || image->channels == 3 || image->channels == 4);
    FUZZ_CHECK(qint64(image->step) * image->height < PIXEL_BUDGET_BYTES);
    touchEveryRow(*image);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzInitQt(argc, argv, true);
    // FreeImage's decoding runs here, not behind the decoder process's wall: a crash in it is a
    // finding (fuzz_DecoderWall drives the wall itself).
    NvDecoderProcess::decodeInProcess(NvFreeImageDecoding::decode);
    // The decoder makes the document on first use; made here, it is not counted as an input's.
    fuzzDocument();
    QImageReader::setAllocationLimit(int(PIXEL_BUDGET_BYTES >> 20));
    NvAppError::theLogCB = countLogEntry;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Header header{data, size};
    switch (header.byte() % ROAD_COUNT) {
    case ROAD_RAW:
        rawFrame(header);
        break;
    case ROAD_QIMAGE:
        qimageFrame(header);
        break;
    case ROAD_ENCODED:
        encodedPicture(header);
        break;
    }
    return 0;
}
