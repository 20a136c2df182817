// Writes a few small valid inputs per fuzz target with the project's own writers, so that the
// fuzzers start from what real files hold:  make_seeds <folder>  fills <folder>/<target>/.
#include <QColor>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFont>
#include <QMap>
#include <QPolygon>

#include <QUndoStack>

#include <cstdio>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "NvAppSettings.h"
#include "NvCalibrationCommands.h"
#include "NvImage.h"
#include "NvImageFileIO.h"
#include "NvKernelObjectData.h"
#include "NvKernelObjectDataDescr.h"
#include "NvMetadataPacket.h"
#include "NvPhotoEditor.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"

namespace {

QDir seedRoot;

bool writeSeed(const QString& target, const QString& name, const QByteArray& bytes)
{
    if (!seedRoot.mkpath(target))
        return false;
    QFile file(seedRoot.filePath(target + QLatin1Char('/') + name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A plain object with only defaults, and an animated one with keyframes of every type.
std::vector<std::unique_ptr<NvKernelObjectData>> sampleObjects(const NvKernelObjectDataDescr& descr)
{
    NvParamKeyframeVector defaults = descr.createKeyframeVector();
    descr.setValue(defaults, QStringLiteral("vis"), true);
    descr.setValue(defaults, QStringLiteral("num"), -7);
    descr.setValue(defaults, QStringLiteral("val"), 2.5);
    descr.setValue(defaults, QStringLiteral("dispv"), QStringLiteral("length <mm> & \"more\""));
    descr.setValue(defaults, QStringLiteral("raw"), QByteArray("\x41\xFF\x00", 3));
    descr.setValue(defaults, QStringLiteral("pos"), QPoint(-5, 7));
    descr.setValue(defaults, QStringLiteral("font"), QFont(QStringLiteral("Sans"), 11));
    descr.setValue(defaults, QStringLiteral("col"), QColor(Qt::red));
    descr.setValue(defaults, QStringLiteral("ep"), QVariant::fromValue(QPolygon({QPoint(1, 2), QPoint(-3, 4)})));
    std::vector<std::unique_ptr<NvKernelObjectData>> objects;
    objects.push_back(std::make_unique<NvKernelObjectData>(defaults, descr.getKeyframeTypes(), 0));

    auto animated = std::make_unique<NvKernelObjectData>(defaults, descr.getKeyframeTypes(), 0);
    animated->animated = true;
    animated->getAnimationKeyframes(1).append(NvParamKeyframe(3, 12));
    animated->getAnimationKeyframes(2).append(NvParamKeyframe(3, -0.125));
    animated->getAnimationKeyframes(2).append(NvParamKeyframe(40, 1e300));
    animated->getAnimationKeyframes(5).append(NvParamKeyframe(12, QPoint(3, 2)));
    animated->getAnimationKeyframes(8).append(
        NvParamKeyframe(12, QVariant::fromValue(QPolygon({QPoint(0, 0), QPoint(32767, -32768)}))));
    objects.push_back(std::move(animated));
    return objects;
}

bool objectDataSeeds()
{
    const auto descr = fuzzEveryTypeDescr(1500);
    int n = 0;
    for (const auto& object : sampleObjects(*descr)) {
        QDomDocument doc;
        QDomElement element = doc.createElement(QStringLiteral("Object"));
        doc.appendChild(element);
        descr->createXMLFromObjectData(n + 1, object.get(), doc, element, nullptr);
        if (!writeSeed(QStringLiteral("ObjectDataXml"), QStringLiteral("object%1.xml").arg(++n), doc.toByteArray(1)))
            return false;
    }
    return true;
}

bool calibrationSeeds()
{
    QMap<QString, NvCalibData> calibrations;
    calibrations[QStringLiteral("A")] = NvCalibData{25.4, QStringLiteral("mm"), 0.0};
    calibrations[QStringLiteral("B")] = NvCalibData{1e-07, QStringLiteral("m"), 0.0};
    calibrations[QStringLiteral("Objective 40x")] = NvCalibData{1234567.0, QStringLiteral("µm"), 2.0};
    NvAppSettings::setCalibrations(calibrations);
    const QByteArray three = NvAppSettings::theCalibrations.toUtf8();
    NvAppSettings::setCalibrations({{QStringLiteral("only"), NvCalibData{}}});
    const QByteArray one = NvAppSettings::theCalibrations.toUtf8();
    return writeSeed(QStringLiteral("Calibrations"), QStringLiteral("three"), three) &&
           writeSeed(QStringLiteral("Calibrations"), QStringLiteral("one"), one);
}

bool fileNameSeeds()
{
    const QStringList names = {QStringLiteral("photo.JPG"), QStringLiteral("shot.final.tif"), QStringLiteral(".avi"),
                               QStringLiteral("movie.MKV"), QStringLiteral("noext")};
    for (const QString& name : names) {
        if (!writeSeed(QStringLiteral("MediaFileName"), name, name.toUtf8()))
            return false;
    }
    return true;
}

// The document's packets: an empty document, and one with a zoom, a calibration and objects.
QList<QByteArray> documentPackets()
{
    FuzzDocument& fuzz = fuzzDocument();
    fuzzResetDocument();
    QList<QByteArray> packets = {NvMetadataPacket::bytesFromText(fuzz.document->codeMetadata())};

    fuzz.kernelData->zoom = 2.5;
    fuzz.undoStack->push(
        new CmdCreateCalibration(QStringLiteral("Objective 10x"), NvCalibData{0.85, QStringLiteral("mm"), 0.0}));
    fuzz.undoStack->push(new CmdCurrentCalibration(QStringLiteral("Objective 10x")));
    int index = 0;
    for (auto& object : sampleObjects(*fuzz.descr))
        fuzz.undoStack->push(new CmdCreateObject(FUZZ_OBJECT_TYPE, index++, object.release()));
    packets << NvMetadataPacket::bytesFromText(fuzz.document->codeMetadata());
    fuzzResetDocument();
    return packets;
}

bool packetSeeds(const QList<QByteArray>& packets)
{
    for (qsizetype i = 0; i < packets.size(); ++i) {
        if (!writeSeed(QStringLiteral("MetadataPacket"), QStringLiteral("packet%1.xml").arg(i + 1), packets[i]))
            return false;
    }
    return true;
}

// Small images in every format the document can write, in grey, colour and with alpha; the
// colour ones carry the larger packet in the formats that store one.
bool imageSeeds(const QByteArray& packet)
{
    const QDir folder(seedRoot.filePath(QStringLiteral("ImageBuffer")));
    if (!seedRoot.mkpath(QStringLiteral("ImageBuffer")))
        return false;
    int written = 0;
    for (int channels : {1, 3, 4}) {
        NvImage image(8, 6, channels, nullptr);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width * channels; ++x)
                image.data[y * image.step + x] = static_cast<unsigned char>(17 * x + 29 * y);
        }
        FIBITMAP* bitmap = NvImageFileIO::bitmapFromImage(&image);
        if (!bitmap)
            return false;
        if (channels == 3)
            NvImageFileIO::attachPacket(bitmap, packet);
        for (const char* suffix : {"jpg", "png", "tif", "bmp", "tga", "ppm", "jp2", "psd"}) {
            const QString name = QStringLiteral("image%1.%2").arg(channels).arg(QLatin1String(suffix));
            written += NvImageFileIO::genericSaver(folder.filePath(name), bitmap) ? 1 : 0;
        }
        NvImageFileIO::freeBitmap(bitmap);
    }
    return written > 0;
}

} // namespace

// The seeds of the program's own readers (make_seeds_app.cpp).
bool appSeeds(const QDir& root);

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <folder>\n");
        return 2;
    }
    fuzzInitQt(&argc, &argv, true);
    seedRoot = QDir(QString::fromLocal8Bit(argv[1]));
    const QList<QByteArray> packets = documentPackets();
    if (!objectDataSeeds() || !calibrationSeeds() || !fileNameSeeds() || !packetSeeds(packets) ||
        !imageSeeds(packets.last()) || !appSeeds(seedRoot)) {
        std::fprintf(stderr, "make_seeds: cannot write the seeds into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
