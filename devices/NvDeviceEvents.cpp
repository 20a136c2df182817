/*
 * Frees, hands over or copies the picture data a driver delivers, choosing by the record's size
 * field, which doubles as its kind. An event that owns its record deletes it on destruction, and
 * the record then frees whatever was not taken from it. The two copy functions leave their source
 * as it was and report failure by returning false.
 */
#include "NvDeviceEvents.h"

#include <QImage>

#include <cstring>

#include "NvAppError.h"
#include "NvImage.h"

TransferData::TransferData(void* data, unsigned int size) : data(data), size(size) {}

TransferData::~TransferData()
{
    if (!data)
        return;
    // Deleting through a void pointer is undefined, so the kind picks the type whose destructor
    // runs.
    if (size == NV_IMAGE)
        delete static_cast<NvImage*>(data);
    else if (size == Q_IMAGE)
        delete static_cast<QImage*>(data);
    else
        delete[] static_cast<unsigned char*>(data);
}

NvImage* TransferData::takeNvImage()
{
    if (size != NV_IMAGE)
        return nullptr;
    NvImage* image = static_cast<NvImage*>(data);
    // Clearing the pointer passes ownership on: the destructor then returns early, and a second
    // take yields null.
    data = nullptr;
    return image;
}

QImage* TransferData::takeQImage()
{
    if (size != Q_IMAGE)
        return nullptr;
    QImage* image = static_cast<QImage*>(data);
    data = nullptr;
    return image;
}

bool TransferData::copyRawFrame(int width, int height, NvImage& target) const
{
    const bool hasBytes = data && size > Q_IMAGE;
    // Computed in 64 bits so that large dimensions do not overflow an int; -1 marks a geometry
    // that is not positive and fails the check below. With rows padded to 4 bytes, 5 x 10 pixels
    // need 16 * 10 = 160 bytes, although a row holds only 15 bytes of pixels.
    const qint64 needed = width > 0 && height > 0 ? qint64(height) * NvImage::correctStep(width, 3) : -1;
    if (!hasBytes || needed <= 0 || needed >= NvImage::MAX_BUFFER_BYTES || needed > qint64(size)) {
        NvAppError::logError(QStringLiteral("Raw preview frame refused: %1 bytes for %2 x %3 pixels")
                                 .arg(hasBytes ? size : 0)
                                 .arg(width)
                                 .arg(height));
        return false;
    }
    target.setImage(width, height, 3, static_cast<unsigned char*>(data), 4);
    // Success is read from the target itself, which must now have a buffer of the requested
    // geometry.
    return target.data && target.width == width && target.height == height && target.channels == 3;
}

namespace {

QImage::Format targetFormat(const QImage& source)
{
    switch (source.format()) {
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        return source.format();
    case QImage::Format_Grayscale16:
        return QImage::Format_Grayscale8;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        // For these formats allGray() reads the colour table only.
        if (source.allGray())
            return QImage::Format_Grayscale8;
        break;
    default:
        break;
    }
    return source.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
}

} // namespace

bool TransferData::copyQImage(const QImage& source, NvImage& target)
{
    if (source.isNull())
        return false;
    const QImage::Format format = targetFormat(source);
    const QImage converted = source.format() == format ? source : source.convertToFormat(format);
    if (converted.isNull())
        return false;
    // The depth is 8 or 32 bits after conversion, which gives 1 or 4 channels.
    const int channels = converted.depth() / 8;
    target.setImage(converted.width(), converted.height(), channels, nullptr, 4);
    if (!target.data || target.width != converted.width() || target.height != converted.height() ||
        target.channels != channels)
        return false;
    const size_t rowBytes = size_t(converted.width()) * channels;
    // Rows are copied one by one because the two images may pad theirs differently; only pixel
    // bytes are moved.
    for (int y = 0; y < converted.height(); ++y)
        std::memcpy(target.data + qint64(y) * target.step, converted.constScanLine(y), rowBytes);
    return true;
}

TransferCompleteEvent::TransferCompleteEvent(TransferData* transferData, bool owns)
    : QEvent(QEvent::Type(TRANSFER_COMPLETE_EVENT)), ownsData(owns), transferData(transferData)
{
}

TransferCompleteEvent::~TransferCompleteEvent()
{
    if (ownsData)
        delete transferData;
}

PreviewReadyEvent::PreviewReadyEvent(TransferData* transferData, bool owns)
    : QEvent(QEvent::Type(PREVIEW_READY_EVENT)), width(0), height(0), fps(-1.0f), ownsData(owns),
      transferData(transferData)
{
}

PreviewReadyEvent::~PreviewReadyEvent()
{
    if (ownsData)
        delete transferData;
}
