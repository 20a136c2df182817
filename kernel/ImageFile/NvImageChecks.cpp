#include "NvImageChecksFamilies.h"

#include <FreeImage.h>

#include <climits>

#include "NvImageFileIO.h"

namespace NvImageChecks {

// Whether `present` bytes can hold the `needed` bytes of pixels of an image of the given size.
// Images over the size cap pass: they are refused for their size, which says more.
bool holdsPixels(quint64 width, quint64 height, double needed, double present)
{
    if (width <= UINT_MAX && height <= UINT_MAX &&
        exceedsCap(unsigned(width), unsigned(height), NvImageFileIO::MAX_IMAGE_BYTES))
        return true;
    return present >= needed;
}

// Camera formats of the raw decoder that announce themselves in their first bytes; the others are
// TIFF inside (see detectContent) or known by their name only.
bool hasRawSignature(const Bytes& bytes)
{
    static const struct
    {
        const char* signature;
        qint64 length;
    } signatures[] = {
        {"II\x1a\0\0\0HEAPCCDR", 14},                    // Canon CRW
        {"\0MRM", 4},                                    // Minolta MRW
        {"IIRS\x08\0\0\0", 8},                           // Olympus ORF
        {"IIRO\x08\0\0\0", 8},                           //
        {"MMOR\0\0\0\x08", 8},                           //
        {"FUJIFILMCCD-RAW ", 16},                        // Fujifilm RAF
        {"IIU\0\x18\0\0\0\x88\xe7\x74\xd8", 12},         // Panasonic and Leica RW2/RWL
        {"IIU\0\x08\0\0\0\x22\0\x01\0\x07\0\x04\0", 16}, // Panasonic and Leica RAW
        {"FOVb", 4},                                     // Sigma X3F
    };
    for (const auto& entry : signatures) {
        if (bytes.startsWith(entry.signature, entry.length))
            return true;
    }
    return false;
}

// Formats not listed have no such lengths or their decoders check them.
bool isCutShort(int format, const Bytes& bytes)
{
    switch (FREE_IMAGE_FORMAT(format)) {
    case FIF_PNG:
        return !pngChunksFit(bytes);
    case FIF_MNG:
        return !mngChunksFit(bytes);
    case FIF_JPEG:
        return !jpegSegmentsFit(bytes);
    case FIF_TIFF:
        return !tiffFits(bytes);
    case FIF_BMP:
        return !bmpFits(bytes);
    case FIF_PBM:
    case FIF_PBMRAW:
    case FIF_PPM:
    case FIF_PPMRAW:
        return !pnmFits(bytes);
    case FIF_TARGA:
        return !targaFits(bytes);
    case FIF_RAS:
        return !rasterFits(bytes);
    case FIF_SGI:
        return !sgiFits(bytes);
    case FIF_JP2:
        return !jp2BoxesFit(bytes);
    case FIF_PICT:
        return !pictVersionPresent(bytes) || !pictFits(bytes);
    case FIF_PCX:
        return !pcxFits(bytes);
    case FIF_HDR:
        return !hdrFits(bytes);
    case FIF_PCD:
        return !pcdFits(bytes);
    case FIF_EXR:
        return !exrAttributesFit(bytes) || !exrFits(bytes);
    default:
        return false;
    }
}

StatedSize statedSize(int format, const Bytes& bytes)
{
    switch (FREE_IMAGE_FORMAT(format)) {
    case FIF_MNG:
        return mngStatedSize(bytes);
    case FIF_SGI:
        return sgiStatedSize(bytes);
    case FIF_JP2:
        return jp2StatedSize(bytes);
    case FIF_PICT:
        return pictStatedSize(bytes);
    case FIF_PBM:
    case FIF_PBMRAW:
    case FIF_PPM:
    case FIF_PPMRAW:
        return pnmStatedSize(bytes);
    case FIF_EXR:
        return exrStatedSize(bytes);
    case FIF_JPEG:
        return jpegStatedSize(bytes);
    case FIF_HDR:
        return hdrStatedSize(bytes);
    default:
        return StatedSize();
    }
}

const char* undecodableKind(int format, const Bytes& bytes)
{
    switch (FREE_IMAGE_FORMAT(format)) {
    case FIF_PBM:
        return pnmUndecodable(bytes);
    case FIF_SGI:
        return sgiUndecodable(bytes);
    case FIF_PCX:
        return pcxUndecodable(bytes);
    case FIF_TARGA:
        return targaUndecodable(bytes);
    case FIF_RAS:
        return rasterUndecodable(bytes);
    case FIF_EXR:
        return exrUndecodable(bytes);
    default:
        return nullptr;
    }
}

const char* unmeasuredKind(int format, const Bytes& bytes)
{
    return FREE_IMAGE_FORMAT(format) == FIF_EXR ? exrUnmeasured(bytes) : nullptr;
}

} // namespace NvImageChecks
