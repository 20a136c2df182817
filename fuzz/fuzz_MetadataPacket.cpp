// The metadata packet as it comes out of an image file, read by the document: zoom, calibration,
// objects. Any bytes must leave the document usable, with a zoom and calibrations that give
// finite measurements, and every object element must reach the tool of its type.
#include <QUndoStack>

#include <cmath>

#include "FuzzSupport.h"
#include "NvMetadataPacket.h"
#include "NvPhotoEditor.h"
#include "NvTZKernelData.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzInitQt(argc, argv, true);
    fuzzDocument();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = NvMetadataPacket::textFromBytes(fuzzBytes(data, size));
    // Parsed once, as a load does, and handed to both of the document's questions.
    NvMetadataPacket::Content content;
    const bool parsed = NvMetadataPacket::parse(text, content);
    if (!parsed)
        FUZZ_CHECK(!content.hasCommon && !content.hasObjects && content.families.isEmpty());
    int objects = 0;
    for (const NvMetadataPacket::Family& family : content.families)
        objects += family.type == FUZZ_OBJECT_TYPE ? int(family.objects.size()) : 0;

    FuzzDocument& fuzz = fuzzDocument();
    FUZZ_CHECK(!fuzz.document->areFiltersInMetadata(content)); // no filter tool is registered
    if (parsed)
        fuzz.document->decodeMetadata(content);
    FUZZ_CHECK(fuzz.objectsRead == objects);
    FUZZ_CHECK(std::isfinite(fuzz.kernelData->zoom) && fuzz.kernelData->zoom > 0.0);
    for (const NvCalibData& calibration : fuzz.kernelData->calibrations)
        FUZZ_CHECK(std::isfinite(calibration.frameWidth));
    fuzzResetDocument();
    return 0;
}
