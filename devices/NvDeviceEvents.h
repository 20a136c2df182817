#ifndef NVDEVICEEVENTS_H
#define NVDEVICEEVENTS_H

#include <QEvent>

class NvImage;
class QImage;

// One transferred picture or preview frame. What `data` points to depends on `size`:
//   NV_IMAGE (0): an NvImage, made with new;
//   Q_IMAGE (1):  a QImage, made with new;
//   2 or more:    that many bytes, made with new uchar[] (encoded image bytes, or raw 3-channel
//                 rows of a video frame, padded to a multiple of 4 bytes).
// The record owns `data` and frees it by that kind. A receiver that keeps the image object takes
// it with takeNvImage() or takeQImage(); what is not taken is freed with the record, whether the
// frame was shown or dropped. Drivers may derive their own records, for instance to recycle
// their buffers: such a destructor reclaims `data` and clears it before this one runs.
class TransferData
{
public:
    static const unsigned int NV_IMAGE = 0;
    static const unsigned int Q_IMAGE = 1;

    TransferData(void* data = nullptr, unsigned int size = 0);
    TransferData(const TransferData&) = delete;
    TransferData& operator=(const TransferData&) = delete;
    virtual ~TransferData();

    // The image object and its ownership, or null when the record holds another kind.
    NvImage* takeNvImage();
    QImage* takeQImage();

    // Copies raw rows of width × height 3-channel pixels into `target`, reusing its buffer when
    // the geometry is unchanged. A record without bytes, a geometry that is not positive or too
    // large, or fewer bytes than the geometry needs is refused with a log entry; nothing is read
    // past `size` bytes.
    bool copyRawFrame(int width, int height, NvImage& target) const;

    // Copies a QImage into `target` as 4-channel (32-bit, bytes in memory order: blue, green, red,
    // alpha) or 1-channel grey pixels. 32-bit images keep 4 channels, grey images 1; indexed and
    // 1-bit images with a grey colour table become grey, every other format 32-bit. False, and
    // `target` unchanged, for a null image or one that cannot be converted or held.
    static bool copyQImage(const QImage& source, NvImage& target);

    void* data;
    unsigned int size;
};

enum NvDeviceEventType { TRANSFER_COMPLETE_EVENT = 1101, PREVIEW_READY_EVENT = 1103 };

// Defined for drivers; nothing in the program handles it. Owns its record when `ownsData` is set.
class TransferCompleteEvent : public QEvent
{
public:
    TransferCompleteEvent(TransferData* transferData, bool owns);
    ~TransferCompleteEvent() override;

    bool ownsData;
    TransferData* transferData;
};

// A live-preview frame that a driver posts to the receiver given in setLiveVideo. The driver
// sets the geometry of raw frames and its measured rate after construction.
class PreviewReadyEvent : public QEvent
{
public:
    PreviewReadyEvent(TransferData* transferData, bool owns);
    ~PreviewReadyEvent() override;

    int width;
    int height;
    // Negative when the driver measures no rate.
    float fps;
    bool ownsData;
    TransferData* transferData;
};

#endif
