// Writes a few small valid inputs per fuzz target with the project's own writers, so that the
// fuzzers start from what real files hold:  make_seeds <folder>  fills <folder>/<target>/.
#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFont>
#include <QMap>
#include <QPolygon>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <QUndoStack>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "MaskOutlineInput.h"
#include "MeasureKitFixture.h"
#include "NvAppSettings.h"
#include "NvBezierPoint.h"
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

// The folder every seed goes under. main sets it once, before the first writer runs; the functions
// here resolve their paths against it, while appSeeds and imageStructureSeeds are handed it as an
// argument.
QDir seedRoot;

// Creates the target's folder on first use and replaces a seed of the same name, so a second run
// over the same folder works. A folder that cannot be made, a file that cannot be opened and a
// short write all give false.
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
    // Values are set by parameter name, so the descriptor passed in must know all nine names. Both
    // callers depend on this: objectDataSeeds passes a descriptor of its own, documentPackets the
    // document's.
    NvParamKeyframeVector defaults = descr.createKeyframeVector();
    descr.setValue(defaults, QStringLiteral("vis"), true);
    descr.setValue(defaults, QStringLiteral("num"), -7);
    descr.setValue(defaults, QStringLiteral("val"), 2.5);
    // The angle brackets, ampersand and quotes make the XML writer escape something.
    descr.setValue(defaults, QStringLiteral("dispv"), QStringLiteral("length <mm> & \"more\""));
    // The length is given because the last byte is zero: without it the array would end before
    // that byte, with two bytes instead of three.
    descr.setValue(defaults, QStringLiteral("raw"), QByteArray("\x41\xFF\x00", 3));
    descr.setValue(defaults, QStringLiteral("pos"), QPoint(-5, 7));
    descr.setValue(defaults, QStringLiteral("font"), QFont(QStringLiteral("Sans"), 11));
    descr.setValue(defaults, QStringLiteral("col"), QColor(Qt::red));
    descr.setValue(defaults, QStringLiteral("ep"), QVariant::fromValue(QPolygon({QPoint(1, 2), QPoint(-3, 4)})));
    std::vector<std::unique_ptr<NvKernelObjectData>> objects;
    objects.push_back(std::make_unique<NvKernelObjectData>(defaults, descr.getKeyframeTypes(), 0));

    auto animated = std::make_unique<NvKernelObjectData>(defaults, descr.getKeyframeTypes(), 0);
    animated->animated = true;
    // Keyframes are added by parameter index, not by name: 1, 2, 5 and 8 take an int, doubles, a
    // point and a polygon, which fits num, val, pos and ep in the order set above. Frames must be
    // appended in rising order, as 3 then 40 for index 2, since the ObjectDataXml target checks
    // that the frames it reads back strictly rise.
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
    // The same call with the same argument as in the ObjectDataXml target, so the seeds have the
    // parameters its reader expects.
    const auto descr = fuzzEveryTypeDescr(1500);
    int n = 0;
    for (const auto& object : sampleObjects(*descr)) {
        QDomDocument doc;
        QDomElement element = doc.createElement(QStringLiteral("Object"));
        doc.appendChild(element);
        descr->createXMLFromObjectData(n + 1, object.get(), doc, element, nullptr);
        // The counter moves on only here, after the object was written with index n + 1, so index
        // and file name agree: the first object has index 1 and goes to object1.xml.
        if (!writeSeed(QStringLiteral("ObjectDataXml"), QStringLiteral("object%1.xml").arg(++n), doc.toByteArray(1)))
            return false;
    }
    return true;
}

bool calibrationSeeds()
{
    QMap<QString, NvCalibData> calibrations;
    // The values span very small to large, and one unit has a character outside ASCII, which makes
    // the UTF-8 conversion below matter.
    calibrations[QStringLiteral("A")] = NvCalibData{25.4, QStringLiteral("mm"), 0.0};
    calibrations[QStringLiteral("B")] = NvCalibData{1e-07, QStringLiteral("m"), 0.0};
    calibrations[QStringLiteral("Objective 40x")] = NvCalibData{1234567.0, QStringLiteral("µm"), 2.0};
    NvAppSettings::setCalibrations(calibrations);
    // Taken before the next setCalibrations call, because both lists pass through the same
    // settings text.
    const QByteArray three = NvAppSettings::theCalibrations.toUtf8();
    NvAppSettings::setCalibrations({{QStringLiteral("only"), NvCalibData{}}});
    const QByteArray one = NvAppSettings::theCalibrations.toUtf8();
    return writeSeed(QStringLiteral("Calibrations"), QStringLiteral("three"), three) &&
           writeSeed(QStringLiteral("Calibrations"), QStringLiteral("one"), one);
}

bool fileNameSeeds()
{
    // An upper-case extension, two dots, nothing before the dot, and no dot at all. The
    // MediaFileName target expects the base name up to the first dot and the suffix after the
    // last: "shot.final.tif" gives "shot" and "tif", ".avi" gives an empty base name.
    const QStringList names = {QStringLiteral("photo.JPG"), QStringLiteral("shot.final.tif"), QStringLiteral(".avi"),
                               QStringLiteral("movie.MKV"), QStringLiteral("noext")};
    for (const QString& name : names) {
        // The name is also the content, since the target reads its input bytes as the file name.
        if (!writeSeed(QStringLiteral("MediaFileName"), name, name.toUtf8()))
            return false;
    }
    return true;
}

// The document's packets: an empty document, and one with a zoom, a calibration and objects.
QList<QByteArray> documentPackets()
{
    FuzzDocument& fuzz = fuzzDocument();
    // The document is shared by the whole process, so it is reset before the first packet, which
    // has to come from an empty document, and again at the end for whoever uses it next.
    fuzzResetDocument();
    QList<QByteArray> packets = {NvMetadataPacket::bytesFromText(fuzz.document->codeMetadata())};

    fuzz.kernelData->zoom = 2.5;
    // Pushing onto an undo stack runs the command at once. The calibration therefore has to be
    // created before the next command can make it the current one.
    fuzz.undoStack->push(
        new CmdCreateCalibration(QStringLiteral("Objective 10x"), NvCalibData{0.85, QStringLiteral("mm"), 0.0}));
    fuzz.undoStack->push(new CmdCurrentCalibration(QStringLiteral("Objective 10x")));
    int index = 0;
    // release() gives up ownership here, so from this point the object belongs to the command.
    for (auto& object : sampleObjects(*fuzz.descr))
        fuzz.undoStack->push(new CmdCreateObject(FUZZ_OBJECT_TYPE, index++, object.release()));
    // The fuller packet has to stay last in the list: main passes packets.last() to imageSeeds.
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
    // genericSaver writes these files itself, without writeSeed, so the folder has to be made
    // here.
    if (!seedRoot.mkpath(QStringLiteral("ImageBuffer")))
        return false;
    int written = 0;
    for (int channels : {1, 3, 4}) {
        NvImage image(8, 6, channels, nullptr);
        // Rows start step bytes apart, which may be more than width * channels, so each row is
        // addressed through step and any padding is left alone. Levels wrap at 256: with three
        // channels the last byte, x = 23 and y = 5, is 391 + 145 = 536, stored as 24.
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width * channels; ++x)
                image.data[y * image.step + x] = static_cast<unsigned char>(17 * x + 29 * y);
        }
        FIBITMAP* bitmap = NvImageFileIO::bitmapFromImage(&image);
        if (!bitmap)
            return false;
        // Attached before the loop below, so that every save of this bitmap has the packet at
        // hand.
        if (channels == 3)
            NvImageFileIO::attachPacket(bitmap, packet);
        for (const char* suffix : {"jpg", "png", "tif", "bmp", "tga", "ppm", "jp2", "psd"}) {
            const QString name = QStringLiteral("image%1.%2").arg(channels).arg(QLatin1String(suffix));
            written += NvImageFileIO::genericSaver(folder.filePath(name), bitmap) ? 1 : 0;
        }
        NvImageFileIO::freeBitmap(bitmap);
    }
    // One saved file is enough for success: a pairing of format and channel count that the saver
    // turns down is only left uncounted.
    return written > 0;
}

// Camera transfers as the simulated camera sends them, each behind the header the DriverTransfer
// target reads: raw rows of the live pattern (one width with row padding), QImage frames of the
// formats drivers hand over, and encoded pictures from Qt's writers and the document's.
QByteArray transferHeader(uint8_t road, const QList<qint32>& fields)
{
    // One byte for the road (0 raw rows, 1 a QImage, 2 an encoded picture), then each field as
    // four little-endian bytes whatever the machine. A raw 16 x 12 transfer starts 00, 10 00 00
    // 00, 0C 00 00 00, nine bytes in all; road 2 has no fields and is the single byte 02.
    QByteArray header(1, char(road));
    for (qint32 field : fields) {
        char bytes[4];
        qToLittleEndian(field, bytes);
        header.append(bytes, 4);
    }
    return header;
}

QImage livePattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Green and blue hold the row and the column, so no two pixels are alike and a swapped channel
    // or shifted row shows: (3, 2) is red 5, green 2, blue 3. The largest sum, 39 + 29 = 68 at 40
    // x 30, stays within a byte.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x + y, y, x));
    return image;
}

bool transferSeeds()
{
    const QString target = QStringLiteral("DriverTransfer");
    // Results are gathered with &=, which still evaluates its right side, so one failed seed does
    // not keep the later ones from being written.
    bool written = true;
    for (const QSize& size : {QSize(16, 12), QSize(5, 3)}) {
        const QImage rows = livePattern(size.width(), size.height()).convertToFormat(QImage::Format_BGR888);
        const int step = NvImage::correctStep(size.width(), 3);
        QByteArray seed = transferHeader(0, {size.width(), size.height()});
        // Copies step bytes of each row, padding included. QImage aligns rows to four bytes, so
        // step must not exceed 48 for width 16 or 16 for width 5, where the pixels take only 15; a
        // longer step would read past the row.
        for (int y = 0; y < rows.height(); ++y)
            seed.append(reinterpret_cast<const char*>(rows.constScanLine(y)), step);
        written &= writeSeed(target, QStringLiteral("raw-%1x%2").arg(size.width()).arg(size.height()), seed);
    }

    const QImage pattern = livePattern(7, 5);
    const QList<QImage> frames = {
        pattern, pattern.convertToFormat(QImage::Format_Grayscale8), pattern.convertToFormat(QImage::Format_Indexed8),
        pattern.convertToFormat(QImage::Format_Mono), pattern.convertToFormat(QImage::Format_RGB888)};
    for (const QImage& frame : frames) {
        // The row length travels with the frame because it cannot be told from the width alone:
        // seven RGB888 pixels take 21 bytes in a row of 24.
        QByteArray seed = transferHeader(1, {frame.width(), frame.height(), int(frame.bytesPerLine())});
        seed.append(char(frame.format()));
        // The count has one byte, so it holds at most 255. Formats without a colour table state 0,
        // and no entries follow.
        seed.append(char(frame.colorCount()));
        for (QRgb colour : frame.colorTable()) {
            char bytes[4];
            // Entries are copied in the machine's own byte order, unlike the header's fields.
            std::memcpy(bytes, &colour, 4);
            seed.append(bytes, 4);
        }
        // The whole buffer with its row padding, 5 * 24 = 120 bytes for the RGB888 frame.
        seed.append(reinterpret_cast<const char*>(frame.constBits()), frame.sizeInBytes());
        written &= writeSeed(target, QStringLiteral("qimage-format%1").arg(int(frame.format())), seed);
    }

    const QImage picture = livePattern(40, 30);
    for (const char* format : {"JPG", "PNG", "BMP", "PPM"}) {
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        written &= picture.save(&buffer, format);
        written &= writeSeed(target, QStringLiteral("picture.") + QString::fromLatin1(format).toLower(),
                             transferHeader(2, {}) + encoded);
    }
    // genericSaver writes to a path, not into memory, so these pictures go through a temporary
    // folder that is deleted on return.
    QTemporaryDir folder;
    NvImage image(40, 30, 3, nullptr);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width * 3; ++x)
            image.data[y * image.step + x] = static_cast<unsigned char>(7 * x + 13 * y);
    FIBITMAP* bitmap = NvImageFileIO::bitmapFromImage(&image);
    if (!folder.isValid() || !bitmap)
        return false;
    for (const char* suffix : {"tif", "tga"}) {
        const QString path = folder.filePath(QStringLiteral("picture.") + QLatin1String(suffix));
        QFile file(path);
        // The order counts: the file is opened only once the saver has written it, and read only
        // once it is open.
        written &= NvImageFileIO::genericSaver(path, bitmap) && file.open(QIODevice::ReadOnly) &&
                   writeSeed(target, QStringLiteral("document-picture.") + QLatin1String(suffix),
                             transferHeader(2, {}) + file.readAll());
    }
    NvImageFileIO::freeBitmap(bitmap);
    return written;
}

// Masks as the mask tool stores them: node triples around the centre and the node state codec's
// bytes. A closed outline of three nodes, an open one, and one with every coupling mode, animated.
bool maskSeeds()
{
    using namespace MaskOutlineInput;
    const auto states = [](std::initializer_list<NvBezierPoint::Synchro> modes) {
        QList<NvNodeState> list;
        for (NvBezierPoint::Synchro mode : modes) {
            NvNodeState state;
            state.synchro = mode;
            list.append(state);
        }
        return NvNodeStateCodec::toBytes(list);
    };
    Mask triangle;
    triangle.flags = Closed | Visible;
    triangle.pos = QPoint(80, 60);
    // Nine points are three triples, each with its middle point halfway between the other two. The
    // states have to match, one per triple.
    triangle.points = {QPoint(-30, -20), QPoint(-20, -20), QPoint(-10, -20), QPoint(20, -15), QPoint(20, 0),
                       QPoint(20, 15),   QPoint(-10, 25),  QPoint(-20, 25),  QPoint(-30, 25)};
    triangle.states =
        states({NvBezierPoint::SmoothSynchro, NvBezierPoint::SmoothSynchro, NvBezierPoint::SmoothSynchro});

    Mask open = triangle;
    // Same points and states as the triangle; leaving out Closed is what opens the outline.
    open.flags = Visible | RemovedByDeletion;
    open.pos = QPoint(10, 100);

    Mask modes = triangle;
    modes.flags = Closed | Visible | Animated;
    // A fourth triple with all three points in one place. It makes twelve points, so the states
    // are replaced by four.
    modes.points << QPoint(-40, 0) << QPoint(-40, 0) << QPoint(-40, 0);
    modes.states = states({NvBezierPoint::NoSynchro, NvBezierPoint::SmoothSynchro, NvBezierPoint::SymmetricSynchro,
                           NvBezierPoint::NoSynchro});
    modes.laterFrame = 10;
    modes.shownFrame = 5;
    // Derived after the fourth triple was added, so both frames have twelve points. The first one,
    // (-30, -20), moves to (0, -30).
    modes.laterPoints = modes.points.translated(30, -10);

    return writeSeed(QStringLiteral("MaskOutline"), QStringLiteral("closed-three-nodes"), write(triangle)) &&
           writeSeed(QStringLiteral("MaskOutline"), QStringLiteral("open-three-nodes"), write(open)) &&
           writeSeed(QStringLiteral("MaskOutline"), QStringLiteral("every-coupling-mode-animated"), write(modes));
}

// The value of a measurement tool's parameter in the seeds: a plain value of its type, the
// points apart from each other and on the image.
QVariant measuredValue(QMetaType::Type type, int slot, int object)
{
    static const QPoint offsets[] = {QPoint(20, 15), QPoint(14, -9), QPoint(-6, 12), QPoint(9, 9)};
    // Moves a second object of the same tool off the first. Slot 5 of object 1 takes offsets[1],
    // (14, -9), plus (9, 7), giving (23, -2). Slots four apart share an offset.
    const QPoint shift(9 * object, 7 * object);
    switch (type) {
    case QMetaType::Bool:
        return true;
    case QMetaType::QColor:
        return QColor(object == 0 ? Qt::red : Qt::darkCyan);
    case QMetaType::QPoint:
        return offsets[slot % 4] + shift;
    case QMetaType::QPolygon:
        return QVariant::fromValue(
            QPolygon({QPoint(3, 4), QPoint(30, 6) + shift, QPoint(28, 25) + shift, QPoint(5, 22)}));
    case QMetaType::QFont:
        return QFont(QStringLiteral("Sans"), 9);
    default:
        // Any other type gets its default-constructed value, such as zero or an empty string.
        return QVariant(QMetaType(type));
    }
}

// A calibrated document with `count` objects of each of `types`, as the document writes it.
QByteArray measuredPacket(const QList<int>& types, int count)
{
    MeasureKitFixture& fixture = measureKitFixture();
    measureKitOpenImage();
    fixture.undoStack->push(
        new CmdCreateCalibration(QStringLiteral("Objective 40x"), NvCalibData{210.0, QStringLiteral("µm"), 0.0}));
    fixture.undoStack->push(new CmdCurrentCalibration(QStringLiteral("Objective 40x")));
    for (int type : types) {
        const NvKernelObjectDataDescr* descr = fixture.kernelData->getDataDescriptor(type);
        for (int object = 0; object < count; ++object) {
            NvParamKeyframeVector values = descr->createKeyframeVector();
            for (auto param = descr->params.cbegin(); param != descr->params.cend(); ++param)
                descr->setValue(values, param.key(),
                                measuredValue(QMetaType::Type(param->type), int(param->index), object));
            auto* data = new NvKernelObjectData(values, descr->getKeyframeTypes(), 0);
            ParamDescr position;
            // Only the first object is animated, and only if its tool has a "pos" parameter that
            // is a point; getParamDescr must succeed before position is looked at. This has to
            // come before the push, which hands the data to the command and runs it.
            if (object == 0 && descr->getParamDescr(QStringLiteral("pos"), position) &&
                position.type == QMetaType::QPoint) {
                data->animated = true;
                data->getAnimationKeyframes(int(position.index)).append(NvParamKeyframe(4, QPoint(40, 30)));
            }
            fixture.undoStack->push(new CmdCreateObject(type, object + 1, data));
        }
    }
    // Read before the reset, which readies the shared fixture for the next packet.
    const QByteArray packet = NvMetadataPacket::bytesFromText(fixture.document->codeMetadata());
    measureKitReset();
    return packet;
}

// Two objects of each tool on its own, and one of every tool together.
bool measurementRowsSeeds()
{
    // A copy of the list, since measuredPacket resets the fixture on each pass of the loop.
    const QList<int> types = measureKitFixture().listedTypes;
    for (int type : types) {
        if (!writeSeed(QStringLiteral("MeasurementRows"), QStringLiteral("type%1.xml").arg(type),
                       measuredPacket({type}, 2)))
            return false;
    }
    return writeSeed(QStringLiteral("MeasurementRows"), QStringLiteral("every-tool.xml"), measuredPacket(types, 1));
}

} // namespace

// The seeds of the program's own readers (make_seeds_app.cpp).
bool appSeeds(const QDir& root);
// One file of each structure the image decoders read (make_seeds_images.cpp).
bool imageStructureSeeds(const QDir& root);

int main(int argc, char** argv)
{
    // The measurement plug-in's tools take type ids that FuzzDocument's test tool takes too, and a
    // kernel registers a type once: their seeds are written by a process of their own.
    const char* measurementMode = "--measurement-rows";
    const bool measurementOnly = argc == 3 && std::strcmp(argv[2], measurementMode) == 0;
    if (argc != 2 && !measurementOnly) {
        std::fprintf(stderr, "usage: make_seeds <folder>\n");
        return 2;
    }
    fuzzInitQt(&argc, &argv, true);
    seedRoot = QDir(QString::fromLocal8Bit(argv[1]));
    // The child process ends here, so it neither starts another child nor touches FuzzDocument.
    if (measurementOnly)
        return measurementRowsSeeds() ? 0 : 1;
    // Runs this same program again with the mode argument and waits for it. The application path
    // is known only once Qt is initialised above. A child that cannot start, crashes or fails
    // gives a value other than 0.
    if (QProcess::execute(QCoreApplication::applicationFilePath(),
                          {seedRoot.path(), QString::fromLatin1(measurementMode)}) != 0) {
        std::fprintf(stderr, "make_seeds: cannot write the measurement seeds into %s\n", argv[1]);
        return 1;
    }
    const QList<QByteArray> packets = documentPackets();
    // Stops at the first group that fails; seeds already written stay in the folder.
    if (!objectDataSeeds() || !calibrationSeeds() || !fileNameSeeds() || !packetSeeds(packets) ||
        !imageSeeds(packets.last()) || !transferSeeds() || !maskSeeds() || !appSeeds(seedRoot) || !imageStructureSeeds(seedRoot)) {
        std::fprintf(stderr, "make_seeds: cannot write the seeds into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
