#ifndef NVMEDIAINFO_H
#define NVMEDIAINFO_H

#include <QSize>
#include <QString>

constexpr quint32 nvFourCC(char a, char b, char c, char d)
{
    return quint32(quint8(a)) | quint32(quint8(b)) << 8 | quint32(quint8(c)) << 16 | quint32(quint8(d)) << 24;
}

// Describes the medium that is the current document. The format code alone tells a movie (50 to
// 99) from a still image (below 50) or an unknown medium (100).
class NvMediaInfo
{
public:
    // Four characters in 32 bits, the first in the least significant byte; the movie plug-in may
    // also store a stream's own code.
    enum PixelFormat : quint32 {
        PF_RGB2 = nvFourCC('R', 'G', 'B', '2'),
        PF_RGBA = nvFourCC('R', 'G', 'B', 'A'),
        PF_UYVY = nvFourCC('U', 'Y', 'V', 'Y'),
        PF_I420 = nvFourCC('I', '4', '2', '0'),
        PF_Y800 = nvFourCC('Y', '8', '0', '0'),
        PF_YUV9 = nvFourCC('Y', 'U', 'V', '9')
    };

    // The kernel's default: 1 x 1, no frames, 1 fps, 24 bits, no file, unknown format, "RGB2".
    NvMediaInfo();
    NvMediaInfo(const QSize& size, qint64 frameCount, double fps, int bitDepth, const QString& path,
                NvMediaInfo::PixelFormat pixelFormat);

    void setMediaFilePath(const QString& path);
    int setFileFormat(const QString& extension);
    bool isMediaFileExists() const;

    QSize size;
    qint64 frameCount;
    double fps;
    int bitDepth;
    QString filePath;
    QString name;
    int formatCode;
    PixelFormat pixelFormat;
};

#endif
