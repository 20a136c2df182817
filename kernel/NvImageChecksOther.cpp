#include "NvImageChecksFamilies.h"

#include <QtGlobal>

#include <cctype>
#include <cmath>

namespace NvImageChecks {

// PBM and PPM, plain and binary: the header's numbers, then at least one byte per sample.
bool pnmFits(const Bytes& bytes)
{
    const uchar kind = bytes.has(0, 2) ? bytes.data[1] : 0;
    qint64 at = 2;
    auto number = [&](quint64& value) {
        while (at < bytes.size && (std::isspace(bytes.data[at]) || bytes.data[at] == '#')) {
            if (bytes.data[at] == '#') {
                while (at < bytes.size && bytes.data[at] != '\n' && bytes.data[at] != '\r')
                    ++at;
            } else {
                ++at;
            }
        }
        value = 0;
        const qint64 start = at;
        while (at < bytes.size && std::isdigit(bytes.data[at]) && value < (quint64(1) << 40))
            value = value * 10 + quint64(bytes.data[at++] - '0');
        return at > start;
    };
    quint64 width = 0;
    quint64 height = 0;
    quint64 maximum = 1;
    if (!number(width) || !number(height) || ((kind == '3' || kind == '6') && !number(maximum)))
        return false;
    const double samples = double(width) * double(height) * (kind == '3' || kind == '6' ? 3.0 : 1.0);
    const double needed = kind == '4'   ? double(height) * double((width + 7) / 8)
                          : kind == '6' ? samples * (maximum > 255 ? 2 : 1)
                                        : samples;
    // The binary kinds' pixels start after the one white-space byte that ends the header.
    const qint64 separator = kind == '4' || kind == '6' ? 1 : 0;
    return holdsPixels(width, height, needed, double(bytes.size - at - separator));
}

namespace {

// Targa 2.0: the 26-byte footer after the image, the 495-byte extension area it may point to, and
// the thumbnail (a width and a height byte, then its pixels) that area may point to. FreeImage
// computes its reads from these offsets without checking them (found by fuzzing).
bool targaFooterFits(const Bytes& bytes, qint64 pixelBytes)
{
    const qint64 footer = bytes.size - 26;
    if (!bytes.startsWith("TRUEVISION-XFILE.", 18, bytes.size - 18))
        return true;
    if (footer < 18)
        return false;
    const qint64 extension = bytes.le32(footer);
    if (extension == 0)
        return true;
    if (extension < 18 || extension > footer - 495)
        return false;
    const qint64 thumbnail = bytes.le32(extension + 486);
    if (thumbnail == 0)
        return true;
    return thumbnail >= 18 && thumbnail <= footer - 2 &&
           qint64(bytes.data[thumbnail]) * bytes.data[thumbnail + 1] * pixelBytes <= footer - thumbnail - 2;
}

} // namespace

// Targa: identification, palette and pixels; run-length packets hold at most 128 pixels.
bool targaFits(const Bytes& bytes)
{
    if (!bytes.has(0, 18))
        return false;
    const qint64 paletteBytes = bytes.data[1] == 1 ? qint64(bytes.le16(5)) * ((bytes.data[7] + 7) / 8) : 0;
    const qint64 pixelBytes = (bytes.data[16] + 7) / 8;
    const quint64 width = bytes.le16(12);
    const quint64 height = bytes.le16(14);
    const qint64 pixels = qint64(width * height);
    const uchar type = bytes.data[2];
    const qint64 needed = type >= 1 && type <= 3    ? pixels * pixelBytes
                          : type >= 9 && type <= 11 ? (pixels + 127) / 128 * (1 + pixelBytes)
                                                    : 0;
    const qint64 start = 18 + bytes.data[0] + paletteBytes;
    return bytes.has(start, 0) && holdsPixels(width, height, double(needed), double(bytes.size - start)) &&
           targaFooterFits(bytes, pixelBytes);
}

// Sun raster: palette and, uncompressed, the rows (padded to 16 bits); a run holds 256 bytes in 3.
bool rasterFits(const Bytes& bytes)
{
    if (!bytes.has(0, 32))
        return false;
    const quint64 width = bytes.be32(4);
    const quint64 height = bytes.be32(8);
    const double rowBytes = std::floor((double(width) * bytes.be32(12) + 15.0) / 16.0) * 2.0;
    const qint64 palette = bytes.be32(28);
    if (!bytes.has(32, palette))
        return false;
    const double present = double(bytes.size - 32 - palette);
    return holdsPixels(width, height, rowBytes * double(height),
                       bytes.be32(20) == 2 ? present * 256.0 / 3.0 + 256.0 : present);
}

// SGI: run-length tables and the runs they point to, or the plain channel planes.
bool sgiFits(const Bytes& bytes)
{
    if (!bytes.has(0, 512))
        return false;
    const qint64 bytesPerSample = bytes.data[3];
    const qint64 width = bytes.be16(6);
    const qint64 rows = qint64(bytes.be16(8)) * qMax<quint32>(bytes.be16(10), 1);
    if (bytes.data[2] == 0)
        return holdsPixels(quint64(width), bytes.be16(8), double(width * rows * bytesPerSample),
                           double(bytes.size - 512));
    if (!bytes.has(512, rows * 8))
        return false;
    for (qint64 row = 0; row < rows; ++row) {
        const qint64 start = bytes.be32(512 + row * 4);
        const qint64 length = bytes.be32(512 + rows * 4 + row * 4);
        if (!bytes.has(start, length))
            return false;
    }
    return true;
}

// JPEG 2000: every top-level box inside the data.
bool jp2BoxesFit(const Bytes& bytes)
{
    qint64 at = 0;
    while (bytes.has(at, 8)) {
        quint64 length = bytes.be32(at);
        if (length == 0)
            return true; // the last box runs to the end
        if (length == 1) {
            if (!bytes.has(at, 16))
                return false;
            length = quint64(bytes.be32(at + 8)) << 32 | bytes.be32(at + 12);
        }
        if (length < 8 || length > quint64(bytes.size - at))
            return false;
        at += qint64(length);
    }
    return true;
}

// PICT: after its 522-byte header the decoder skips zero bytes up to the version opcode, and at
// the end of the data it would wait for one forever (found by fuzzing).
bool pictVersionPresent(const Bytes& bytes)
{
    for (qint64 at = 522; at < bytes.size; ++at) {
        if (bytes.data[at] != 0)
            return true;
    }
    return false;
}

} // namespace NvImageChecks
