#ifndef NVDECODEDIMAGE_H
#define NVDECODEDIMAGE_H

// What a format's reader hands the document. The file's bytes and the size cap go in; out come
// the finished image, or samples the document still scales to 8 bits, with the packet, or why
// the bytes were not read. Readers only decode: NvImageFileIO picks the reader for a format,
// checks the bytes before it and scales deep samples after it.

#include <QByteArray>
#include <QString>

#include <opencv2/core.hpp>

#include <memory>

#include "NvImage.h"

struct NvDecodedImage
{
    // The allocator readers give `samples` before they create them: buffers as images have them.
    static cv::MatAllocator* sampleAllocator();

    enum Outcome {
        DECODED,
        UNREADABLE, // "File read error"; `failure` is the log line saying why
        CUT_SHORT,  // "File read error": the data or a scan ends before the pixels it states
        TOO_LARGE,  // "Image too large": the stated size or a decoder buffer reaches the cap
        TOO_NARROW  // "Image too narrow (less than 4 pixels)"
    };

    Outcome outcome = UNREADABLE;
    // When decoded, either the image itself, 8-bit blue-green-red, top row first ...
    std::unique_ptr<NvImage> image;
    // ... or samples of more than 8 bits or of floating point: grey, or red, green and blue and
    // maybe an alpha (which takes no part in the scaling), top row first, which the document
    // scales to 8 bits. They may lie in the bytes the reader was given, and last as long as those.
    cv::Mat samples;
    // The samples are unsigned 32-bit values held in CV_32S.
    bool unsigned32 = false;
    // The kind of samples for the scaling's log line, such as "16-bit grey".
    QString kind;
    // The bytes of the "XMLPacket" metadata, empty when the file has none.
    QByteArray packet;
    QString failure;
};

#endif
