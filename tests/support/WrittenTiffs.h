#ifndef WRITTENTIFFS_H
#define WRITTENTIFFS_H

// TIFFs as other programs write them (ImageMagick, python3-PIL, tiffcp, exiftool), each with the
// 8-bit levels the image reader must make of it: samples of up to 8 bits as their levels, deeper
// ones scaled linearly from the image's own range over its colour channels. For the tests of the
// image reader and of camera transfers.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMetaType>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "FileContents.h"
#include "NvImage.h"

namespace WrittenTiffs {

struct Written
{
    QString name;
    QByteArray bytes;
    int width;
    int height;
    std::vector<double> levels; // blue, green, red of each pixel, row after row, exact (not rounded)
};

// The colour samples of the pixel at (x, y): one for grey, red, green and blue for colour.
using Sample = std::function<double(int x, int y, int channel)>;

// The exact levels of the samples: `top` is the level of white, 0 where the image's own range is
// scaled to 0 to 255.
inline std::vector<double> levelsOf(int width, int height, int channels, const Sample& sample, double top)
{
    double low = 0.0, high = top;
    if (top == 0.0) {
        low = high = sample(0, 0, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c) {
                    low = std::min(low, sample(x, y, c));
                    high = std::max(high, sample(x, y, c));
                }
    }
    std::vector<double> levels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 2; c >= 0; --c)
                levels.push_back((sample(x, y, channels == 1 ? 0 : c) - low) * 255.0 / (high - low));
    return levels;
}

// The largest difference between the image's levels and the exact ones; -1 when the sizes differ.
inline double largestDifference(const NvImage& image, const Written& written)
{
    if (image.width != written.width || image.height != written.height || image.channels != 3)
        return -1.0;
    double largest = 0.0;
    for (int y = 0; y < image.height; ++y)
        for (int i = 0; i < image.width * 3; ++i)
            largest = std::max(
                largest, std::fabs(image.data[y * image.step + i] - written.levels[size_t(y * image.width * 3 + i)]));
    return largest;
}

inline bool run(const QString& program, const QStringList& arguments, const QByteArray& input = QByteArray())
{
    QProcess process;
    process.start(program, arguments);
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

using ::contents;

inline QByteArray littleEndian(quint64 value, int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(value >> (8 * i));
    return bytes;
}

// The samples of a row packed most significant bit first, as TIFF stores samples that are not
// whole bytes, padded to a byte.
inline QByteArray packed(const std::vector<quint32>& values, int bits)
{
    QByteArray bytes(int((values.size() * size_t(bits) + 7) / 8), '\0');
    size_t at = 0;
    for (quint32 value : values)
        for (int bit = bits - 1; bit >= 0; --bit, ++at)
            if (value >> bit & 1)
                bytes[int(at / 8)] = char(bytes[int(at / 8)] | 0x80 >> (at % 8));
    return bytes;
}

// An uncompressed little-endian TIFF in one strip per plane, as a scientific program writes it:
// `planes` holds each plane's rows (one plane unless `planar`), `sampleFormat` 1 unsigned, 3
// floating point.
inline QByteArray uncompressedTiff(int width, int height, int bits, int samples, int photometric, int sampleFormat,
                                   bool planar, const QList<QByteArray>& planes)
{
    const int entries = 11;
    const quint32 arrays = quint32(8 + 2 + entries * 12 + 4);
    const quint32 strips = quint32(planes.size());
    quint32 pixels = arrays + 8 * strips + 2 * quint32(samples);
    QByteArray offsets, counts, data;
    for (const QByteArray& plane : planes) {
        offsets += littleEndian(pixels + quint32(data.size()), 4);
        counts += littleEndian(quint32(plane.size()), 4);
        data += plane;
    }
    auto entry = [](quint16 tag, quint16 type, quint32 count, quint32 value) {
        return littleEndian(tag, 2) + littleEndian(type, 2) + littleEndian(count, 4) + littleEndian(value, 4);
    };
    const bool one = strips == 1;
    const quint32 bitsAt = arrays + 8 * strips;
    QByteArray bitsArray;
    for (int i = 0; i < samples; ++i)
        bitsArray += littleEndian(quint32(bits), 2);
    QByteArray directory =
        littleEndian(entries, 2) + entry(256, 4, 1, quint32(width)) + entry(257, 4, 1, quint32(height)) +
        entry(258, 3, quint32(samples),
              samples == 1   ? quint32(bits)
              : samples == 2 ? quint32(bits) | quint32(bits) << 16
                             : bitsAt) +
        entry(259, 3, 1, 1) + entry(262, 3, 1, quint32(photometric)) + entry(273, 4, strips, one ? pixels : arrays) +
        entry(277, 3, 1, quint32(samples)) + entry(278, 4, 1, quint32(height)) +
        entry(279, 4, strips, one ? quint32(data.size()) : arrays + 4 * strips) + entry(284, 3, 1, planar ? 2 : 1) +
        entry(339, 3, 1, quint32(sampleFormat)) + littleEndian(0, 4);
    return QByteArray("II*\0", 4) + littleEndian(8, 4) + directory + offsets + counts + bitsArray + data;
}

// The pixels of the sample function as the rows of a TIFF of `bits`-bit samples: interleaved,
// or in one plane per channel where `planar`.
inline QList<QByteArray> tiffRows(int width, int height, int channels, int bits, bool floating, bool planar,
                                  const Sample& sample)
{
    QList<QByteArray> planes;
    for (int plane = 0; plane < (planar ? channels : 1); ++plane) {
        QByteArray rows;
        for (int y = 0; y < height; ++y) {
            std::vector<quint32> values;
            QByteArray wide;
            for (int x = 0; x < width; ++x)
                for (int c = planar ? plane : 0; c < (planar ? plane + 1 : channels); ++c) {
                    const double value = sample(x, y, c);
                    if (floating) {
                        quint64 pattern = 0;
                        std::memcpy(&pattern, &value, 8);
                        wide += littleEndian(pattern, 8);
                    } else {
                        values.push_back(quint32(value));
                    }
                }
            // Samples of whole bytes stand in the file's (little-endian) byte order.
            const bool wholeBytes = bits == 16 || bits == 24;
            rows += floating ? wide : wholeBytes ? QByteArray() : packed(values, bits);
            for (size_t i = 0; wholeBytes && i < values.size(); ++i)
                rows += littleEndian(values[i], bits / 8);
        }
        planes.append(rows);
    }
    return planes;
}

// `path` rewritten by tiffcp with `arguments`, empty when tiffcp fails.
inline QByteArray rewritten(const QString& path, const QStringList& arguments)
{
    const QString output = path + ".tiffcp.tif";
    QFile::remove(output);
    return run("tiffcp", arguments + QStringList{path, output}) ? contents(output) : QByteArray();
}

// Single-channel 16-bit, 8-bit and floating-point and 16-bit RGB TIFFs written by ImageMagick,
// python3-PIL and tiffcp, given a camera maker's name by exiftool, as scientific cameras and their
// programs write them: 67 x 45 pixels, which the raw decoder takes for a camera's picture. Empty
// when a program is missing.
inline QList<Written> cameraTagged(const QTemporaryDir& dir)
{
    const int width = 67, height = 45;
    const Sample grey16 = [](int x, int y, int) { return 1000.0 + 37 * x + 211 * y; };
    const Sample grey8 = [](int x, int y, int) { return double((3 * x + 2 * y) % 256); };
    const Sample floating = [](int x, int y, int) { return double(float(0.5 * x - 0.25 * y - 3.0)); };
    const Sample rgb16 = [](int x, int y, int c) { return 1000.0 + 37 * x + 211 * y + 3000 * c; };
    auto netpbm = [&](const char* magic, int maxval, int channels, const Sample& sample) {
        QByteArray bytes = QByteArray(magic) + "\n" + QByteArray::number(width) + " " + QByteArray::number(height) +
                           "\n" + QByteArray::number(maxval) + "\n";
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c) {
                    const int value = int(sample(x, y, c));
                    if (maxval > 255)
                        bytes += char(value >> 8);
                    bytes += char(value & 0xff);
                }
        return bytes;
    };
    // PIL's writer from Python's own integers and floats.
    auto pil = [&](const char* mode, const char* format, const Sample& sample) {
        QByteArray values;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                values += QByteArray::number(sample(x, y, 0), 'g', 17) + ",";
        return QByteArray("import struct, sys\nfrom PIL import Image\nv = [") + values + "]\n" + "Image.frombytes('" +
               mode + "', (" + QByteArray::number(width) + ", " + QByteArray::number(height) + "), struct.pack('<%d" +
               format + "' % len(v), *v)).save(sys.argv[1])\n";
    };
    struct Source
    {
        const char* name;
        std::function<bool(const QString&)> write;
        int channels;
        Sample sample;
        double top;
    };
    auto convert = [&](const QByteArray& netpbmBytes, int depth) {
        return [=](const QString& path) {
            return writeFile(path + ".pnm", netpbmBytes) &&
                   run("convert", {path + ".pnm", "-depth", QString::number(depth), "-compress", "none", path});
        };
    };
    auto python = [&](const QByteArray& script) {
        return [=](const QString& path) { return run("/usr/bin/python3", {"-", path}, script); };
    };
    const QList<Source> sources = {
        {"16-bit grey by ImageMagick", convert(netpbm("P5", 65535, 1, grey16), 16), 1, grey16, 0.0},
        {"16-bit grey by PIL", python(pil("I;16", "H", grey16)), 1, grey16, 0.0},
        {"8-bit grey by ImageMagick", convert(netpbm("P5", 255, 1, grey8), 8), 1, grey8, 255.0},
        {"floating-point grey by PIL", python(pil("F", "f", floating)), 1, floating, 0.0},
        {"16-bit RGB by ImageMagick", convert(netpbm("P6", 65535, 3, rgb16), 16), 3, rgb16, 0.0},
    };
    const QList<std::pair<const char*, QStringList>> makers = {
        {"NIKON", {"-Make=NIKON"}},
        {"a scientific camera", {"-Make=Lumera Scientific", "-Model=Lumera sCMOS 4.2"}},
        {"a Canon EXIF block", {"-Make=Canon", "-Model=Canon EOS 5D Mark IV", "-ExposureTime=0.01", "-ISO=400"}},
    };
    // One exiftool run a maker for all the files: each run costs Perl's start.
    QStringList paths;
    for (const Source& source : sources) {
        paths.append(dir.filePath(QString(source.name).replace(' ', '_') + ".tif"));
        if (!source.write(paths.last()))
            return {};
    }
    QList<Written> written;
    for (const auto& [maker, tags] : makers) {
        const QString suffix = QString(maker).replace(' ', '_');
        for (const QString& path : paths)
            QFile::remove(path.chopped(4) + "." + suffix + ".tif");
        if (!run("exiftool", QStringList{"-q", "-o", "%d%f." + suffix + ".%e"} + tags + paths))
            return {};
        for (int i = 0; i < sources.size(); ++i) {
            const Source& source = sources[i];
            const QString tagged = paths[i].chopped(4) + "." + suffix + ".tif";
            const std::vector<double> levels = levelsOf(width, height, source.channels, source.sample, source.top);
            written.append({QString("%1, naming %2").arg(source.name, maker), contents(tagged), width, height, levels});
            // tiffcp, libtiff's own copier, keeps the maker's name in its copy.
            if (i == 0)
                written.append({QString("%1, naming %2, LZW by tiffcp").arg(source.name, maker),
                                rewritten(tagged, {"-c", "lzw"}), width, height, levels});
        }
    }
    return written;
}

// TIFF kinds FreeImage 3.18 refuses that libtiff reads, as scientific programs and tiffcp write
// them: 2-bit, 12-bit and 24-bit grey, 64-bit floating-point RGB in planes, and 8-bit RGB in
// uncompressed tiles in planes (as GDAL writes them), 37 x 23 pixels; each also rewritten by tiffcp
// in other codings and layouts. Empty when tiffcp is missing.
inline QList<Written> libtiffKinds(const QTemporaryDir& dir)
{
    const int width = 37, height = 23;
    struct Kind
    {
        const char* name;
        int bits;
        int channels;
        bool floating;
        bool planar;
        Sample sample;
        double top;
        QList<QStringList> rewrites;
    };
    const QList<QStringList> codings = {{"-c", "lzw"}, {"-c", "zip"}, {"-t", "-w", "16", "-l", "16"}};
    const QList<Kind> kinds = {
        {"2-bit grey", 2, 1, false, false, [](int x, int y, int) { return double((x + y) % 4); }, 3.0, codings},
        {"12-bit grey", 12, 1, false, false, [](int x, int y, int) { return double(x * 97 + y * 13); }, 0.0, codings},
        {"24-bit grey", 24, 1, false, false, [](int x, int y, int) { return double(x * 300007 + y * 9973); }, 0.0,
         codings},
        {"64-bit floating-point RGB in planes",
         64,
         3,
         true,
         true,
         [](int x, int y, int c) { return 0.25 * x - 1.5 * y + 2.0 * c + 0.125; },
         0.0,
         // tiffcp writes tiles of these planes as zeros; zip:3 predicts floating-point samples.
         {{"-c", "lzw"}, {"-c", "zip:3"}}},
        {"8-bit RGB",
         8,
         3,
         false,
         false,
         [](int x, int y, int c) { return double((x * 17 + y * 29 + c * 70) & 0xff); },
         255.0,
         {{"-p", "separate", "-t", "-w", "16", "-l", "16"}}},
    };
    QList<Written> written;
    for (const Kind& kind : kinds) {
        const QByteArray bytes = uncompressedTiff(
            width, height, kind.bits, kind.channels, kind.channels == 1 ? 1 : 2, kind.floating ? 3 : 1, kind.planar,
            tiffRows(width, height, kind.channels, kind.bits, kind.floating, kind.planar, kind.sample));
        const std::vector<double> levels = levelsOf(width, height, kind.channels, kind.sample, kind.top);
        if (kind.bits != 8)
            written.append({kind.name, bytes, width, height, levels});
        const QString path = dir.filePath(QString(kind.name).replace(' ', '_') + ".tif");
        if (!writeFile(path, bytes))
            return {};
        for (const QStringList& arguments : kind.rewrites) {
            const QByteArray copy = rewritten(path, arguments);
            if (copy.isEmpty())
                return {};
            written.append({QString("%1, tiffcp %2").arg(kind.name, arguments.join(' ')), copy, width, height, levels});
        }
    }
    return written;
}

} // namespace WrittenTiffs

Q_DECLARE_METATYPE(WrittenTiffs::Written)

#endif
