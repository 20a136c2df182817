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
    NvMetadataPacket::Content content;
    if (!NvMetadataPacket::parse(text, content))
        FUZZ_CHECK(!content.hasCommon && !content.hasObjects && content.families.isEmpty());
    int objects = 0;
    int allObjects = 0;
    for (const NvMetadataPacket::Family& family : content.families) {
        objects += family.type == FUZZ_OBJECT_TYPE ? int(family.objects.size()) : 0;
        allObjects += int(family.objects.size());
    }

    FuzzDocument& fuzz = fuzzDocument();
    // The filter question is the same parse as above and a walk over the families that hold
    // objects; without such families its answer is known, so the parse is not run a third time.
    if (allObjects > 0)
        FUZZ_CHECK(!fuzz.document->areFiltersInMetadata(text)); // no filter tool is registered
    fuzz.document->decodeMetadata(text);
    FUZZ_CHECK(fuzz.objectsRead == objects);
    FUZZ_CHECK(std::isfinite(fuzz.kernelData->zoom) && fuzz.kernelData->zoom > 0.0);
    for (const NvCalibData& calibration : fuzz.kernelData->calibrations)
        FUZZ_CHECK(std::isfinite(calibration.frameWidth));
    fuzzResetDocument();
    return 0;
}
