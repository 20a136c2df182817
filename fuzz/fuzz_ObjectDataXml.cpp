// Object data XML as it comes from a document's packet, a preset or a project file: the reader
// must survive any element, and what it makes of one must survive a save and a reload unchanged.
#include <QDomDocument>
#include <QDomElement>

#include <memory>

#include "FuzzSupport.h"
#include "NvKernelObjectData.h"
#include "NvKernelObjectDataDescr.h"
#include "NvMetadataPacket.h"

namespace {

const NvKernelObjectDataDescr* descr = nullptr;

QString written(int index, NvKernelObjectData* data)
{
    QDomDocument doc;
    QDomElement element = doc.createElement(QStringLiteral("Object"));
    doc.appendChild(element);
    descr->createXMLFromObjectData(index, data, doc, element, nullptr);
    return doc.toString(1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzInitQt(argc, argv, true);
    descr = fuzzEveryTypeDescr(1500).release();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Read as every reader of such files reads it.
    QDomDocument input;
    if (!NvMetadataPacket::setContent(input, fuzzBytes(data, size)))
        return 0;
    int index = 0;
    std::unique_ptr<NvKernelObjectData> read(descr->createObjectDataFromXML(input.documentElement(), index, nullptr));
    if (!read) {
        FUZZ_CHECK(index < 0);
        return 0;
    }
    FUZZ_CHECK(index >= 0);
    FUZZ_CHECK(read->paramCount == descr->paramCount);
    for (int i = 0; i < read->paramCount; ++i) {
        const QList<NvParamKeyframe>& keyframes = read->getAnimationKeyframes(i);
        FUZZ_CHECK(!keyframes.isEmpty() && keyframes.first().getFrame() == -1);
        for (qsizetype k = 1; k < keyframes.size(); ++k)
            FUZZ_CHECK(keyframes[k].getFrame() > keyframes[k - 1].getFrame());
    }

    // Whatever the reader accepted, the writer must write so that it reads back the same.
    const QString first = written(index, read.get());
    QDomDocument reloaded;
    FUZZ_CHECK(reloaded.setContent(first));
    int again = -1;
    std::unique_ptr<NvKernelObjectData> reread(
        descr->createObjectDataFromXML(reloaded.documentElement(), again, nullptr));
    FUZZ_CHECK(reread && again == index);
    FUZZ_CHECK(reread->animated == read->animated);
    FUZZ_CHECK(written(again, reread.get()) == first);
    return 0;
}
