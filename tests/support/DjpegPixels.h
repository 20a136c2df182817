#ifndef DJPEGPIXELS_H
#define DJPEGPIXELS_H

// What libjpeg's own decoder, djpeg (libjpeg-turbo-progs), reads from a JPEG: the values analysis
// programs measure, which the document's readers must give byte for byte.

#include <QByteArray>
#include <QImage>
#include <QProcess>

#include <cstdlib>

#include "NvImage.h"

namespace DjpegPixels {

// djpeg's picture of `jpeg` as 8-bit RGB, top row first; null when djpeg fails or is missing.
inline QImage decoded(const QByteArray& jpeg)
{
    QProcess djpeg;
    djpeg.start(QStringLiteral("djpeg"), {QStringLiteral("-pnm")});
    if (!djpeg.waitForStarted(30000))
        return QImage();
    djpeg.write(jpeg);
    djpeg.closeWriteChannel();
    if (!djpeg.waitForFinished(60000) || djpeg.exitStatus() != QProcess::NormalExit || djpeg.exitCode() != 0)
        return QImage();
    return QImage::fromData(djpeg.readAllStandardOutput()).convertToFormat(QImage::Format_RGB888);
}

// The largest difference of a sample between the document's blue-green-red image and djpeg's
// picture; -1 when their sizes differ.
inline int largestDifference(const NvImage& image, const QImage& picture)
{
    if (image.channels != 3 || image.width != picture.width() || image.height != picture.height())
        return -1;
    int largest = 0;
    for (int y = 0; y < image.height; ++y) {
        const uchar* ours = image.data + qint64(y) * image.step;
        const uchar* theirs = picture.constScanLine(y);
        for (int x = 0; x < image.width; ++x)
            for (int k = 0; k < 3; ++k)
                largest = qMax(largest, std::abs(int(ours[3 * x + k]) - int(theirs[3 * x + 2 - k])));
    }
    return largest;
}

} // namespace DjpegPixels

#endif
