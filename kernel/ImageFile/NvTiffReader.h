#ifndef NVTIFFREADER_H
#define NVTIFFREADER_H

// libtiff's reader for the TIFFs FreeImage 3.18 refuses or must not see: grey and RGB of any
// sample size libtiff hands out (2-bit, 12-bit, 64-bit floating-point samples, ...), in strips or
// tiles, interleaved or in planes. It reads the first directory's samples as they are stored; the
// caller scales deep ones to 8 bits. The bytes have passed the TIFF checks (NvImageChecks) before.
//
// Threads: one reader per thread; libtiff keeps no shared state for it.

#include <QString>

#include <opencv2/core.hpp>

#include <memory>
#include <vector>

struct tiff;

class NvTiffReader
{
public:
    // Opens the first directory of the TIFF in `size` bytes at `data`, which must outlive the
    // reader; no libtiff allocation may reach `maxAllocation` bytes.
    NvTiffReader(const uchar* data, qint64 size, qint64 maxAllocation);
    ~NvTiffReader();
    NvTiffReader(const NvTiffReader&) = delete;
    NvTiffReader& operator=(const NvTiffReader&) = delete;

    // Whether libtiff read the directory.
    bool isOpen() const { return handle != nullptr; }
    unsigned width() const { return columns; }
    unsigned height() const { return rows; }
    // The bits a pixel of the samples read() makes.
    int decodedBitsPerPixel() const;
    // The kind of samples, such as "12-bit grey" or "64-bit floating-point RGB in planes".
    QString kind() const;
    // Why the samples cannot be read, empty when they can.
    QString refusal() const;

    // The colour samples (grey, or red, green and blue) of an image within the size cap, top row
    // first, extra samples dropped: samples of fewer than 8 bits as 8-bit levels over the full
    // range, the others as stored in the matrix depth that holds them (unsigned 32-bit ones in
    // CV_32S, see holdsUnsigned32). False when libtiff fails to decode a strip or tile (see
    // failure); OpenCV's exceptions (no memory) pass on.
    bool read(cv::Mat& samples);
    // libtiff's first error message, or why a piece came out short.
    QString failure() const;
    bool holdsUnsigned32() const { return sampleFormat == UNSIGNED && bits == 32; }

private:
    enum { UNSIGNED = 1, SIGNED = 2, FLOATING_POINT = 3 };

    int colourChannels() const;
    int matrixDepth() const;
    bool readPiece(quint32 piece, int plane, int left, int top, int pieceColumns, int pieceRows,
                   std::vector<uchar>& buffer, cv::Mat& samples);

    struct Client;
    std::unique_ptr<Client> client;
    struct tiff* handle = nullptr;
    qint64 allocationCap = 0;
    quint32 columns = 0;
    quint32 rows = 0;
    int bits = 0;
    int samplesPerPixel = 0;
    int extraSamples = 0;
    int photometric = 0;
    int sampleFormat = UNSIGNED;
    bool planes = false;
    bool tiled = false;
};

#endif
