/*
 * Records a medium's properties and derives its format code from the file's extension. The
 * constructor starts with code 100 and passes the path to setMediaFilePath, which for an existing
 * file stores path and name and lets setFileFormat search the table. An empty path or a missing
 * file leaves path, name and code as they were.
 */
#include "NvMediaInfo.h"

#include <QFileInfo>

namespace {

struct FormatEntry
{
    const char* extension;
    int code;
};

const FormatEntry FORMAT_TABLE[] = {
    {"jpg", 1},    {"jpeg", 1}, {"jp2", 2},  {"tif", 3},  {"tiff", 3}, {"png", 4},  {"mng", 5},   {"bmp", 6},
    {"exr", 7},    {"hdr", 8},  {"pbm", 9},  {"pcd", 10}, {"pcx", 11}, {"pct", 12}, {"pict", 12}, {"pic", 12},
    {"ppm", 13},   {"psd", 14}, {"ras", 15}, {"raw", 16}, {"cr2", 16}, {"sgi", 18}, {"rgb", 18},  {"tga", 20},
    {"targa", 20}, {"avi", 51}, {"mpg", 52}, {"mov", 53}, {"mkv", 54},
};

} // namespace

NvMediaInfo::NvMediaInfo() : NvMediaInfo(QSize(1, 1), 0, 1.0, 24, QString(), PF_RGB2) {}

NvMediaInfo::NvMediaInfo(const QSize& size, qint64 frameCount, double fps, int bitDepth, const QString& path,
                         NvMediaInfo::PixelFormat pixelFormat)
    : size(size), frameCount(frameCount), fps(fps), bitDepth(bitDepth), formatCode(100), pixelFormat(pixelFormat)
{
    setMediaFilePath(path);
}

void NvMediaInfo::setMediaFilePath(const QString& path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (!info.exists())
        return;
    filePath = info.absoluteFilePath();
    // The base name ends at the first dot but the suffix starts after the last: "clip.v2.avi"
    // gives the name "clip" and the suffix "avi", code 51.
    name = info.baseName();
    setFileFormat(info.suffix());
}

int NvMediaInfo::setFileFormat(const QString& extension)
{
    QString ext = extension.toLower();
    // Both ".PNG" and "png" end up as "png", code 4.
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    formatCode = 100; // any extension not in the table
    for (const FormatEntry& entry : FORMAT_TABLE) {
        if (ext == QLatin1String(entry.extension)) {
            formatCode = entry.code;
            break;
        }
    }
    return formatCode;
}

bool NvMediaInfo::isMediaFileExists() const
{
    return !filePath.isEmpty() && QFileInfo::exists(filePath);
}
