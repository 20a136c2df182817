#ifndef THREEWAYREADS_H
#define THREEWAYREADS_H

// An image file's bytes read the three ways the program reads outside images: from a file
// (NvImageFileIO::readFile, with its packet), from memory (readBuffer) and as a camera's transfer
// (NvPhotoDevice::slotTransferComplete), with the error messages of the first two.

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include "NvAppError.h"
#include "NvImage.h"
#include "NvImageFileIO.h"
#include "NvPhotoDevice.h"

struct ThreeWayReads
{
    std::unique_ptr<NvImage> fromFile;
    std::unique_ptr<NvImage> fromMemory;
    std::unique_ptr<NvImage> transferred;
    QByteArray packet;
    QString fileError;
    QString memoryError;
    QStringList log; // of the three reads
    bool written = false;

    // Whether the three reads gave the same pixels, or all three none.
    bool agree() const
    {
        auto same = [](const NvImage* a, const NvImage* b) {
            if (!a || !b)
                return a == b;
            if (a->width != b->width || a->height != b->height || a->channels != b->channels)
                return false;
            for (int y = 0; y < a->height; ++y) {
                if (std::memcmp(a->data + qint64(y) * a->step, b->data + qint64(y) * b->step,
                                size_t(a->width) * size_t(a->channels)) != 0)
                    return false;
            }
            return true;
        };
        return same(fromFile.get(), fromMemory.get()) && same(fromFile.get(), transferred.get());
    }
};

inline QStringList& threeWayLog()
{
    static QStringList lines;
    return lines;
}

// The bytes read three ways; the file is written as `name` in `dir`.
inline ThreeWayReads readThreeWays(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes,
                                   qint64 maxImageBytes = NvImageFileIO::MAX_IMAGE_BYTES)
{
    ThreeWayReads reads;
    QFile file(dir.filePath(name));
    reads.written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    file.close();
    threeWayLog().clear();
    NvAppError::theLogCB = [](const QString& line) { threeWayLog().append(line); };
    NvAppError fileError;
    reads.fromFile.reset(NvImageFileIO::readFile(file.fileName(), reads.packet, fileError, maxImageBytes));
    reads.fileError = fileError.message;
    NvAppError memoryError;
    reads.fromMemory.reset(NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), memoryError, maxImageBytes));
    reads.memoryError = memoryError.message;
    qRegisterMetaType<NvImage*>();
    NvPhotoDevice camera(nullptr, 1, "Cam");
    QSignalSpy complete(&camera, &NvPhotoDevice::signalPhotoDeviceTransferComplete);
    camera.slotTransferComplete(reinterpret_cast<const uchar*>(bytes.constData()), uint(bytes.size()));
    if (complete.count() == 1)
        reads.transferred.reset(complete.at(0).at(0).value<NvImage*>());
    NvAppError::theLogCB = nullptr;
    reads.log = threeWayLog();
    return reads;
}

#endif
