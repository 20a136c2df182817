/*
 * Tests the camera facade NvPhotoDevice from both sides. Towards the driver, a simulated plug-in
 * builds a camera and logs the calls that reach it. Towards the receiver, bytes are passed to
 * slotTransferComplete or decodePicture, and the resulting image, flag, log entries, time and
 * memory are checked. Helper functions build pictures byte by byte, many stating far more pixels
 * than they hold. Live video runs through a widget that takes frames from posted events. The
 * plug-in pointers are set once in initTestCase and shared by the tests that need a driver.
 */
#include <QBuffer>
#include <QDataStream>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <sys/resource.h>

#include <cstring>
#include <functional>
#include <memory>

#include "CraftedThumbnails.h"
#include "CraftedTiff.h"
#include "DeviceTestKit.h"
#include "DjpegPixels.h"
#include "NvDeviceDirector.h"
#include "NvDeviceEvents.h"
#include "NvImage.h"
#include "NvPhotoDevice.h"
#include "NvPhotoDeviceDriver.h"
#include "WrittenTiffs.h"

using namespace DeviceTestKit;

typedef std::function<void(NvPhotoDevice&)> FacadeCall;
// QFETCH and addColumn keep table values in QVariants, which needs the type declared. The
// declaration has to stand at global scope, ahead of the code that uses the type in a table.
Q_DECLARE_METATYPE(FacadeCall)

namespace {

// What a camera hands on for a transferred picture: the image (null when it is refused), whether
// it says one was decoded, and how many completions it signalled.
struct Transfer
{
    // The signal carries a bare pointer whose ownership passes to the receiver. Holding it here
    // frees the image when the test's Transfer goes out of scope.
    std::unique_ptr<NvImage> image;
    bool decoded = false;
    int completions = 0;
};

Transfer transfer(const QByteArray& bytes)
{
    // Decoding needs no driver, so null is enough. The spy is read straight after the slot
    // returns, so the completion has to be signalled within the call. Only the first completion's
    // image is taken over; callers check that the count is 1.
    NvPhotoDevice device(nullptr, 1, "Cam");
    QSignalSpy complete(&device, &NvPhotoDevice::signalPhotoDeviceTransferComplete);
    device.slotTransferComplete(reinterpret_cast<const uchar*>(bytes.constData()), uint(bytes.size()));
    Transfer result;
    result.completions = int(complete.count());
    if (!complete.isEmpty()) {
        result.image.reset(complete.at(0).at(0).value<NvImage*>());
        result.decoded = complete.at(0).at(1).toBool();
    }
    return result;
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage gradient(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    // The picture is painted as RGB32 because setPixel takes a palette index in indexed formats.
    // qRgb keeps the low eight bits, so red wraps from 250 at x = 25 to 260 - 256 = 4 at x = 26
    // and leaves a sharp edge in wider pictures.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(10 * x, 10 * y, 100));
    return image.convertToFormat(format);
}

// The JPEG with its frame header stating `height` rows: its scans hold fewer than that.
QByteArray statingMoreRows(QByteArray jpeg, quint16 height)
{
    // Looks for the baseline frame marker. Two marker bytes, two length bytes and one precision
    // byte come before the height, which is therefore at offsets 5 and 6, high byte first. For
    // 26000 the bytes become 0x65 and 0x90. Without such a marker the JPEG is returned unchanged.
    const int frame = int(jpeg.indexOf("\xff\xc0"));
    if (frame > 0) {
        jpeg[frame + 5] = char(height >> 8);
        jpeg[frame + 6] = char(height & 0xff);
    }
    return jpeg;
}

// An uncompressed 8-bit grey TIFF of side x side pixels stated in one strip of `stripBytes` bytes,
// all present.
QByteArray greyTiff(quint32 side, quint32 stripBytes)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint16 entries = 9;
    out.writeRawData("II", 2);
    out << quint16(42) << quint32(8) << entries;
    // The pixels follow the 8-byte file header, the 2-byte entry count, nine 12-byte entries and
    // the 4-byte link to a next directory: 8 + 2 + 108 + 4 = 122. Adding an entry has to change
    // `entries` too, or this offset points into the directory.
    const quint32 pixels = 8 + 2 + entries * 12 + 4;
    // Each row is tag, type and value; the count is written as 1 for all of them. Tags stay in
    // ascending order, as TIFF asks. Type 3 is a 16-bit value, but writing it as 32 bits works
    // because little-endian order puts the low half first in the four-byte field.
    const quint32 fields[entries][3] = {{256, 4, side}, {257, 4, side}, {258, 3, 8},
                                        {259, 3, 1},    {262, 3, 1},    {273, 4, pixels},
                                        {277, 3, 1},    {278, 4, side}, {279, 4, stripBytes}};
    for (const auto& field : fields)
        out << quint16(field[0]) << quint16(field[1]) << quint32(1) << quint32(field[2]);
    // A zero link says that no further directory follows.
    out << quint32(0);
    return bytes + QByteArray(int(stripBytes), '\x40');
}

// A run-length PCX of 8-bit pixels stating width x height, holding 50 runs of black.
QByteArray pcxStating(quint16 width, quint16 height)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // The window is stated by its first and last pixel, hence the minus one. These fields take 12
    // bytes.
    out << quint8(0x0a) << quint8(5) << quint8(1) << quint8(8) << quint16(0) << quint16(0) << quint16(width - 1)
        << quint16(height - 1);
    bytes += QByteArray(65 - bytes.size(), '\0');
    // Padding the array directly does not move the stream, which still stands at 12. Without the
    // seek the plane count and row length would land in the padding instead of at offset 65.
    out.device()->seek(65);
    // The row length is rounded up to an even number, so a width of 5 gives 6 bytes.
    out << quint8(1) << quint16(width + (width & 1)) << quint16(1);
    bytes += QByteArray(128 - bytes.size(), '\0');
    // The top two bits of 0xff mark a run and the low six give its length, 63. Fifty runs hold
    // 3150 pixels, while 4000 x 4000 needs 16,000,000. With the 128-byte header the file has 228
    // bytes.
    for (int i = 0; i < 50; ++i)
        bytes += QByteArray("\xff\x00", 2);
    return bytes;
}

// A run-length grey SGI of side x side pixels whose rows all point to one row's runs.
QByteArray sgiSharingRuns(quint16 side)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // SGI numbers are big-endian, which is QDataStream's default, so no byte order is set here.
    // The 12 bytes written are then padded to the fixed 512-byte header.
    out << quint16(474) << quint8(1) << quint8(1) << quint16(2) << side << side << quint16(1);
    bytes += QByteArray(512 - bytes.size(), '\0');
    out.device()->seek(512);
    // Rounds up so that the runs cover the row: for 4000 pixels (4000 + 126) / 127 = 32 runs,
    // which hold 4064.
    const int runs = (side + 126) / 127;
    // All rows get the same offset, just past the two tables of four bytes a row. For 4000 rows
    // that is 512 + 32000 = 32512, where the 64 bytes of shared runs begin.
    for (int row = 0; row < side; ++row)
        out << quint32(512 + side * 8);
    for (int row = 0; row < side; ++row)
        out << quint32(runs * 2);
    // A count byte without its high bit repeats the next byte, here 127 times. With the high bit
    // set it would announce literal pixels instead.
    for (int run = 0; run < runs; ++run)
        out << quint8(127) << quint8(0x80);
    return bytes;
}

// A PICT of side x side 32-bit direct pixels whose rows are missing.
QByteArray pictWithoutRows(quint16 side)
{
    QByteArray bytes(512 + 10, '\0');
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // A stream opened on a filled array starts at position 0. Without the seek the opcodes would
    // overwrite the 512-byte preamble and the 10 bytes of size and frame.
    out.device()->seek(bytes.size());
    out << quint16(0x0011) << quint16(0x02ff) << quint16(0x0c00);
    out.writeRawData(QByteArray(24, '\0').constData(), 24);
    // The high bit marks a pixel map, so the row length has only the low 15 bits. For 2000 pixels
    // it is 8000, stored as 0x9f40. A side of 8192 or more would no longer fit.
    const quint16 rowBytes = 0x8000 | ((side * 4) & 0x7fff);
    out << quint16(0x9a) << quint32(0xff) << rowBytes << quint32(0) << side << side;
    // The two 0x480000 values are the resolution, 72 in 16.16 fixed point. After them come the
    // direct pixel type, 32 bits a pixel and three components of 8 bits.
    out << quint16(0) << quint16(4) << quint32(0) << quint32(0x480000) << quint32(0x480000) << quint16(16)
        << quint16(32) << quint16(3) << quint16(8) << quint32(0) << quint32(0) << quint32(0);
    out << quint32(0) << side << side << quint32(0) << side << side << quint16(0);
    // A hundred zero bytes stand where the packed rows should begin, against the 2000 * 2000 * 4 =
    // 16,000,000 bytes that the stated size needs.
    out.writeRawData(QByteArray(100, '\0').constData(), 100);
    return bytes;
}

// Qt's BMP of the image (a 40-byte header) made a V5 one: 84 more bytes of header, no colour
// space, the offsets moved on. FreeImage's reader refuses such headers.
QByteArray withV5Header(QByteArray bmp)
{
    // Reading the value moves the stream on by four bytes, so it has to seek back before writing.
    // ReadWrite keeps the bytes already in the array.
    auto addTo = [&bmp](int at, quint32 more) {
        QDataStream stream(&bmp, QIODevice::ReadWrite);
        stream.setByteOrder(QDataStream::LittleEndian);
        stream.device()->seek(at);
        quint32 value = 0;
        stream >> value;
        stream.device()->seek(at);
        stream << value + more;
    };
    // The new bytes go in at offset 54, the end of the 14-byte file header and the 40-byte
    // information header. The three fields changed afterwards lie before it and keep their places.
    // A stated header size of 40 becomes 124.
    bmp.insert(14 + 40, QByteArray(84, '\0'));
    addTo(2, 84);  // file size
    addTo(10, 84); // pixel offset
    addTo(14, 84); // header size
    return bmp;
}

// A run-length BMP of 8 bits stating side x side pixels, with an information header of
// `headerSize` bytes, whose codes end the bitmap at once: 1,080 bytes for a 40-byte header.
QByteArray runLengthBmpEndingAtOnce(quint32 headerSize, quint32 side)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // File header, information header and a palette of 256 four-byte entries come before the
    // codes. With a 40-byte header that is 14 + 40 + 1024 = 1078, and the two code bytes make
    // 1080.
    const quint32 offset = 14 + headerSize + 1024;
    out.writeRawData("BM", 2);
    out << offset + 2 << quint32(0) << offset;
    out << headerSize << side << side << quint16(1) << quint16(8) << quint32(1) << quint32(2);
    // The fields written so far end at byte 38. Zeros fill the rest of the header up to the size
    // it states, so the same code serves for 40 and 124 bytes.
    bytes += QByteArray(int(14 + headerSize) - bytes.size(), '\0');
    for (int i = 0; i < 256; ++i)
        bytes += QByteArray(3, char(i)) + '\0';
    // In 8-bit run-length data a zero byte starts an escape, and a one after it ends the bitmap.
    // No pixel is set, whatever the header states.
    return bytes + QByteArray("\0\1", 2);
}

// A GIF of 6 x 4 red pixels with a blue one at (1, 1), as ImageMagick writes it (Qt writes no GIF).
QByteArray smallGif()
{
    // The length is given because the data contains zero bytes, and a QByteArray made from the
    // literal alone would stop at the first of them.
    return QByteArray("GIF89a\x06\0\x04\0\xf0\0\0\xff\0\0\0\0\xff\x21\xf9\x04\0\0\0\0\0\x2c\0\0\0\0\x06\0"
                      "\x04\0\0\x02\x05\x84\x0f\x81\xcb\x50\0\x3b",
                      46);
}

// `bytes` as a gzip stream: qCompress's deflate data between gzip's header and trailer.
QByteArray gzipped(const QByteArray& bytes)
{
    const QByteArray zlib = qCompress(bytes, 9);
    // The checksum covers the bytes before compression. It starts with all bits set, runs through
    // the reflected CRC-32 bit by bit and is inverted when it is written to the trailer, as gzip
    // requires.
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
    }
    QByteArray trailer;
    QDataStream out(&trailer, QIODevice::WriteOnly);
    // Gzip stores its checksum and length in little-endian order, unlike QDataStream's default.
    // The `mid` call below drops 6 bytes in front and 4 behind, so `zlib.size() - 10` bytes of
    // deflate data are left.
    out.setByteOrder(QDataStream::LittleEndian);
    out << ~crc << quint32(bytes.size());
    // qCompress: 4 bytes of length, a 2-byte zlib header, the deflate data, a 4-byte checksum.
    return QByteArray("\x1f\x8b\x08\0\0\0\0\0\x02\x03", 10) + zlib.mid(6, zlib.size() - 10) + trailer;
}

// An SVG drawing of the given size whose comment holds `padding` spaces.
QByteArray svgDrawing(int width, int height, int padding)
{
    // The padding sits inside an XML comment, so it adds to the text without changing the drawing.
    // It is appended after toLatin1 and therefore never passes through a 16-bit QString.
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\"><!--")
               .arg(width)
               .arg(height)
               .toLatin1() +
           QByteArray(padding, ' ') + "--><rect width=\"10\" height=\"10\" fill=\"red\"/></svg>";
}

// The header of an OpenEXR of side x side half RGB pixels, with neither the offset table nor
// the chunks that must follow it; a multi-part file's, of one part, where `multiPart`.
QByteArray exrWithoutOffsetTable(quint32 side, bool multiPart = false)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // Packs 32-bit values in little-endian order into the value of one attribute. Floats are
    // passed as their bit pattern; 0x3f800000 is 1.0.
    auto words = [](std::initializer_list<quint32> values) {
        QByteArray value;
        QDataStream stream(&value, QIODevice::WriteOnly);
        stream.setByteOrder(QDataStream::LittleEndian);
        for (const quint32 word : values)
            stream << word;
        return value;
    };
    // An attribute is its name and type, each with its terminating zero, followed by the value's
    // length and the value. The `+ 1` is what writes the zero; without it a reader would run the
    // strings together.
    auto attribute = [&](const char* name, const char* type, const QByteArray& value) {
        out.writeRawData(name, int(std::strlen(name)) + 1);
        out.writeRawData(type, int(std::strlen(type)) + 1);
        out << quint32(value.size());
        out.writeRawData(value.constData(), int(value.size()));
    };
    // The first word is the OpenEXR magic number. The second holds format version 2, and 0x1000 is
    // added to it for a multi-part file.
    out << quint32(20000630) << quint32(multiPart ? 0x1002 : 2);
    QByteArray channels;
    // Channels are listed in alphabetical order. Each has a pixel type (1 is half), a linearity
    // flag and horizontal and vertical sampling of 1. A zero byte after the last one ends the
    // list.
    for (const char* name : {"B", "G", "R"})
        channels += QByteArray(name) + '\0' + words({1, 0, 1, 1});
    attribute("channels", "chlist", channels + '\0');
    attribute("compression", "compression", QByteArray(1, '\0'));
    // The window corners are inclusive, so a side of 13000 is stated as 0 to 12999. Such a picture
    // would need 13000 * 13000 * 6 = 1,014,000,000 bytes.
    attribute("dataWindow", "box2i", words({0, 0, side - 1, side - 1}));
    attribute("displayWindow", "box2i", words({0, 0, side - 1, side - 1}));
    attribute("lineOrder", "lineOrder", QByteArray(1, '\0'));
    attribute("pixelAspectRatio", "float", words({0x3f800000}));
    attribute("screenWindowCenter", "v2f", words({0, 0}));
    attribute("screenWindowWidth", "float", words({0x3f800000}));
    if (multiPart) {
        attribute("name", "string", "part");
        attribute("type", "string", "scanlineimage");
        // The first zero ends the part's header and the second ends the list of headers. A
        // single-part file has no such list and ends with one zero.
        return bytes + QByteArray(2, '\0');
    }
    return bytes + '\0';
}

// Receives live frames the way the camera panel does: flags the camera busy, copies the frame
// into its own image and notes the frame number; in drop mode it leaves every frame to its event.
class FrameReceiver : public QWidget
{
public:
    FrameReceiver(NvPhotoDevice* device, SimFrameKind kind) : device(device), kind(kind) {}

    // The receiver does not own the device. The pointer is used for each frame it takes, so the
    // device has to be there while events are delivered.
    NvPhotoDevice* device;
    SimFrameKind kind;
    bool dropping = false;
    NvImage image;
    // Numbers of the frames copied successfully, in order of arrival. `rates` also gets an entry
    // for a frame that could not be copied.
    QList<quint32> numbers;
    QList<float> rates;

protected:
    void customEvent(QEvent* event) override
    {
        // Returning early leaves the record inside the event. In drop mode the event's destructor
        // is then what frees the frame.
        if (int(event->type()) != PREVIEW_READY_EVENT || dropping)
            return;
        auto* preview = static_cast<PreviewReadyEvent*>(event);
        device->setPreviewIsProcessing(true);
        // JPEG compression does not preserve a number written into the pixels, so encoded frames
        // are counted as they arrive. For them a lost frame shows up in the comparison with the
        // driver's count of posted frames, not in this list.
        if (take(preview))
            numbers.append(kind == SimFrameKind::Encoded ? quint32(numbers.size()) : firstWord());
        rates.append(preview->fps);
        device->setPreviewIsProcessing(false);
    }

private:
    // Gets the frame into `image` in the way its kind needs. Raw and encoded frames are read from
    // the record, which stays responsible for the bytes. Image objects are taken out of it and
    // freed here at the end of their case.
    bool take(PreviewReadyEvent* preview)
    {
        TransferData* frame = preview->transferData;
        switch (kind) {
        case SimFrameKind::Raw:
            return frame->copyRawFrame(preview->width, preview->height, image);
        case SimFrameKind::NvImageFrame: {
            std::unique_ptr<NvImage> taken(frame->takeNvImage());
            // `taken` deletes its image when the case ends, so the assignment has to give `image`
            // pixels of its own. A null result means that the record held another kind.
            if (taken)
                image = *taken;
            return taken != nullptr;
        }
        case SimFrameKind::QImageFrame: {
            std::unique_ptr<QImage> taken(frame->takeQImage());
            return taken && TransferData::copyQImage(*taken, image);
        }
        case SimFrameKind::Encoded:
            // Undecodable bytes give a null QImage, which copyQImage refuses, so the frame counts
            // as not taken.
            return TransferData::copyQImage(QImage::fromData(static_cast<const uchar*>(frame->data), int(frame->size)),
                                            image);
        }
        return false;
    }

    quint32 firstWord() const
    {
        // Call this only after a successful take, since it reads image.data without a check. The
        // tests expect the frame number in the first four bytes of the pixels. In a three-channel
        // image these reach into the second pixel, so the word is copied as plain bytes.
        quint32 number;
        std::memcpy(&number, image.data, sizeof(number));
        return number;
    }
};

} // namespace

class tst_NvPhotoDevice : public QObject
{
    Q_OBJECT

private:
    // The simulated plug-in seen through two interfaces: `plugin` describes the cameras that
    // drivers will have, and `driverPlugin` creates the drivers. Both are found in initTestCase
    // and are not deleted here.
    SimCameraControl* plugin = nullptr;
    PhotoDeviceDriverPluginInterface* driverPlugin = nullptr;

    // A driver made by the simulated plug-in, with one camera of id 5 and full settings tables.
    std::unique_ptr<NvPhotoDeviceDriver> makeDriver()
    {
        SimCameraSetup setup = camera("Cam", 5);
        setup.resolutionTypes = {{"Small", 10}, {"Large", 11}};
        setup.resolutionSizes = {{10, QSize(320, 240)}, {11, QSize(2592, 1944)}};
        setup.qualityModes = {{"Fine", 0}, {"Economy", 1}};
        // Choosing quality 1 moves the camera to resolution 10. settingsReadBack relies on this
        // pair and on the two sizes above.
        setup.qualityForcesResolution = {{1, 10}};
        setup.isoValues = {{"100", 100}, {"400", 400}};
        setup.flashModes = {{"Off", 0}, {"On", 1}};
        setup.focusModes = {{"Auto", 0}};
        setup.zoomRange = 40;
        // The description has to be set before create() is called, because the driver is built
        // from it.
        plugin->setDriverSetups({driver("Drv", {setup})});
        driverPlugin->keys();
        NvPhotoDeviceDriver* made = nullptr;
        QString text;
        // The driver comes back through the first argument. On failure the caller gets null; on
        // success it owns the driver and has to keep it longer than the calls it makes through a
        // facade.
        if (!driverPlugin->create(made, text))
            return nullptr;
        return std::unique_ptr<NvPhotoDeviceDriver>(made);
    }

    static SimCameraDriverControl* control(NvPhotoDeviceDriver* driver)
    {
        return qobject_cast<SimCameraDriverControl*>(driver);
    }

private Q_SLOTS:
    void initTestCase()
    {
        plugin = cameraPlugin();
        driverPlugin = pluginControl<PhotoDeviceDriverPluginInterface>("SimCamera");
        QVERIFY(plugin && driverPlugin);
        // Registers the pointer type so that QSignalSpy can keep the image argument of the
        // completion signal and value<NvImage*>() can read it back.
        qRegisterMetaType<NvImage*>();
    }

    void forwarding_data()
    {
        QTest::addColumn<FacadeCall>("call");
        QTest::addColumn<QString>("expected");

        // The row's name is also the expected log entry, so it has to match the driver's text to
        // the letter, spaces and number format included.
        auto row = [](const char* name, FacadeCall call) { QTest::newRow(name) << call << QString::fromLatin1(name); };
        // The render file, the canvas size and the error text belong to the driver and not to one
        // camera. Their expected entries therefore lack the leading 5 that the others have.
        row("setRenderFile(/tmp/capture.avi,null)",
            [](NvPhotoDevice& d) { d.setRenderFile("/tmp/capture.avi", nullptr); });
        row("getImageSize(5)", [](NvPhotoDevice& d) { d.getImageSize(); });
        row("setExpTime(5,0.25)", [](NvPhotoDevice& d) { d.setExpTime(0.25); });
        row("getExpTime(5)", [](NvPhotoDevice& d) { d.getExpTime(); });
        row("getDevicePossibilities(5)", [](NvPhotoDevice& d) { d.getDevicePossibilities(); });
        row("activateDevice(5,true)", [](NvPhotoDevice& d) { d.activateDevice(true); });
        row("setFlashMode(5,1)", [](NvPhotoDevice& d) { d.setFlashMode(1); });
        row("getFlashMode(5)", [](NvPhotoDevice& d) { d.getFlashMode(); });
        row("setFocusMode(5,2)", [](NvPhotoDevice& d) { d.setFocusMode(2); });
        row("getFocusMode(5)", [](NvPhotoDevice& d) { d.getFocusMode(); });
        row("setISO(5,400)", [](NvPhotoDevice& d) { d.setISO(400); });
        row("getISO(5)", [](NvPhotoDevice& d) { d.getISO(); });
        row("setQualityMode(5,1)", [](NvPhotoDevice& d) { d.setQualityMode(1); });
        row("getQualityMode(5)", [](NvPhotoDevice& d) { d.getQualityMode(); });
        row("getBatteryStatus(5)", [](NvPhotoDevice& d) { d.getBatteryStatus(); });
        row("setZoom(5,12)", [](NvPhotoDevice& d) { d.setZoom(12); });
        row("getZoom(5)", [](NvPhotoDevice& d) { d.getZoom(); });
        row("getZoomRange(5)", [](NvPhotoDevice& d) { d.getZoomRange(); });
        row("setResolution(5,11)", [](NvPhotoDevice& d) { d.setResolution(11); });
        row("getResolution(5)", [](NvPhotoDevice& d) { d.getResolution(); });
        row("getResolutionTypes(5)", [](NvPhotoDevice& d) { d.getResolutionTypes(); });
        row("getFlashModes(5)", [](NvPhotoDevice& d) { d.getFlashModes(); });
        row("getFocusModes(5)", [](NvPhotoDevice& d) { d.getFocusModes(); });
        row("getISOValues(5)", [](NvPhotoDevice& d) { d.getISOValues(); });
        row("getQualityModes(5)", [](NvPhotoDevice& d) { d.getQualityModes(); });
        row("takePicture(5,true)", [](NvPhotoDevice& d) { d.takePicture(true); });
        row("dummyShot(5)", [](NvPhotoDevice& d) { d.dummyShot(); });
        row("setLiveVideo(5,false,null,null)", [](NvPhotoDevice& d) { d.setLiveVideo(false, nullptr, nullptr); });
        row("holdLiveVideo(5,true)", [](NvPhotoDevice& d) { d.holdLiveVideo(true); });
        row("startVideoRecording(5)", [](NvPhotoDevice& d) { d.startVideoRecording(); });
        row("switchLCD(5,true)", [](NvPhotoDevice& d) { d.switchLCD(true); });
        row("switchVideo(5,false)", [](NvPhotoDevice& d) { d.switchVideo(false); });
        row("isLCDOn(5)", [](NvPhotoDevice& d) { d.isLCDOn(); });
        row("execCrossbarPropertyDialog(5,null)", [](NvPhotoDevice& d) { d.execCrossbarPropertyDialog(nullptr); });
        row("execFilterPropertyDialog(5,null)", [](NvPhotoDevice& d) { d.execFilterPropertyDialog(nullptr); });
        row("execCapturePropertyDialog(5,null)", [](NvPhotoDevice& d) { d.execCapturePropertyDialog(nullptr); });
        row("isVideoDevice(5)", [](NvPhotoDevice& d) { d.isVideoDevice(); });
        row("isRecording(5)", [](NvPhotoDevice& d) { d.isRecording(); });
        row("canvasWindowResized(640,480)", [](NvPhotoDevice& d) { d.canvasWindowResized(640, 480); });
        row("isError()", [](NvPhotoDevice& d) {
            QString text;
            d.isError(text);
        });
    }

    // Each facade call reaches the driver once, with the camera's id first where it concerns
    // the camera.
    void forwarding()
    {
        QFETCH(FacadeCall, call);
        QFETCH(QString, expected);
        std::unique_ptr<NvPhotoDeviceDriver> driver = makeDriver();
        QVERIFY(driver);
        control(driver.get())->setPicture(SimPicture::Null);
        NvPhotoDevice device(driver.get(), 5, "Cam");
        // Cleared after the facade is built, so that nothing logged during the set-up counts. The
        // comparison with a one-element list then fails on a missing call as well as on an extra
        // one.
        control(driver.get())->clearCallLog();
        call(device);
        QCOMPARE(control(driver.get())->callLog(), QStringList{expected});
    }

    void previewFlagReachesTheDriver()
    {
        std::unique_ptr<NvPhotoDeviceDriver> driver = makeDriver();
        // The facade and the driver share this flag: the test sets it through the one and reads it
        // from the other's public member. FrameReceiver uses the same call around each frame it
        // copies.
        NvPhotoDevice device(driver.get(), 5, "Cam");
        device.setPreviewIsProcessing(true);
        QVERIFY(driver->thePreviewIsProcessing);
        device.setPreviewIsProcessing(false);
        QVERIFY(!driver->thePreviewIsProcessing);
    }

    void withoutDriver()
    {
        NvPhotoDevice device(nullptr, 3, "Gone");
        // Settings read without a driver give -1, which keeps "unknown" apart from mode 0, a valid
        // mode in the tables of makeDriver.
        QCOMPARE(device.getFlashMode(), -1);
        QCOMPARE(device.getFocusMode(), -1);
        QCOMPARE(device.getISO(), -1);
        QCOMPARE(device.getQualityMode(), -1);
        QCOMPARE(device.getBatteryStatus(), -1);
        QCOMPARE(device.getZoom(), -1);
        QCOMPARE(device.getZoomRange(), -1);
        QCOMPARE(device.getResolution(), -1);
        QCOMPARE(device.getDevicePossibilities(), 0);
        QCOMPARE(device.getExpTime(), 0.0);
        QCOMPARE(device.getImageSize(), QSize(0, 0));
        QVERIFY(device.getResolutionTypes().isEmpty() && device.getFlashModes().isEmpty() &&
                device.getFocusModes().isEmpty() && device.getISOValues().isEmpty() &&
                device.getQualityModes().isEmpty());
        // The || chain stops at the first true result. All of these calls are therefore made only
        // when each of them returns false, which is also the one outcome that passes.
        const bool anyTrue =
            device.setRenderFile("x", nullptr) || device.setExpTime(1.0) || device.activateDevice(true) ||
            device.setFlashMode(0) || device.setFocusMode(0) || device.setISO(100) || device.setQualityMode(0) ||
            device.setZoom(1) || device.setResolution(0) || device.takePicture(false) ||
            device.setLiveVideo(true, nullptr, nullptr) || device.holdLiveVideo(true) || device.startVideoRecording() ||
            device.switchLCD(true) || device.switchVideo(true) || device.isLCDOn() ||
            device.execCrossbarPropertyDialog(nullptr) || device.execFilterPropertyDialog(nullptr) ||
            device.execCapturePropertyDialog(nullptr) || device.isVideoDevice() || device.isRecording();
        QVERIFY(!anyTrue);
        // These three return nothing, so the check is that they cope with a missing driver.
        device.dummyShot();
        device.canvasWindowResized(10, 10);
        device.setPreviewIsProcessing(true);
        QString text;
        // No error is reported, yet the text is filled in. A caller that looks only at the return
        // value will not learn that there is no driver.
        QVERIFY(!device.isError(text));
        QCOMPARE(text, QString("No driver"));
    }

    // The settings tables and read-back rules that the camera panel relies on.
    void settingsReadBack()
    {
        std::unique_ptr<NvPhotoDeviceDriver> driver = makeDriver();
        NvPhotoDevice device(driver.get(), 5, "Cam");
        // The camera starts at resolution 11, the larger entry. Setting quality 1 then moves it to
        // 10 and the image size follows from 2592 x 1944 to 320 x 240, without a call to
        // setResolution.
        QCOMPARE(device.getResolution(), 11);
        QCOMPARE(device.getImageSize(), QSize(2592, 1944));
        QVERIFY(device.setQualityMode(1));
        QCOMPARE(device.getResolution(), 10);
        QCOMPARE(device.getImageSize(), QSize(320, 240));
        // 300 is not in the table of 100 and 400, so the call fails and the former value stays.
        QVERIFY(!device.setISO(300));
        QCOMPARE(device.getISO(), 100);
        // The zoom range is an inclusive limit: 40 is accepted and 41 refused, and the refused
        // call leaves the zoom at 40.
        QVERIFY(device.setZoom(40));
        QVERIFY(!device.setZoom(41));
        QCOMPARE(device.getZoom(), 40);
        control(driver.get())->setBatteryStatus(5, 17);
        QCOMPARE(device.getBatteryStatus(), 17);
        QString text;
        // A second facade on the same driver, with an id that no camera has. The error it causes
        // is read through the first facade, since the driver keeps the text.
        NvPhotoDevice unknown(driver.get(), 9, "Unknown");
        QVERIFY(!unknown.activateDevice(true));
        QVERIFY(device.isError(text));
        QCOMPARE(text, QString("No camera with id 9"));
    }

    void transferDecoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decoded");
        QTest::addColumn<int>("channels");

        QTest::newRow("JPEG") << encoded(gradient(40, 30), "JPG") << true << 3;
        QTest::newRow("PNG") << encoded(gradient(40, 30), "PNG") << true << 3;
        // The document refuses images narrower than 4 pixels; Qt's readers take them.
        QTest::newRow("narrow colour PNG") << encoded(gradient(3, 5), "PNG") << true << 4;
        QTest::newRow("narrow grey PNG") << encoded(gradient(3, 5, QImage::Format_Grayscale8), "PNG") << true << 1;
        QTest::newRow("narrow 1-bit PNG") << encoded(gradient(3, 5, QImage::Format_Mono), "PNG") << true << 1;
        QByteArray noise(4096, Qt::Uninitialized);
        // The fixed seed gives the same 4096 bytes on each run, so a failure can be repeated. They
        // are filled as 1024 words of 32 bits.
        QRandomGenerator random(7);
        random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        QTest::newRow("random bytes") << noise << false << 0;
        // A PNG's signature and header chunk take 8 + 25 = 33 bytes. Forty bytes therefore hold a
        // readable size but no pixels.
        QByteArray truncated = encoded(gradient(40, 30), "PNG").left(40);
        QTest::newRow("truncated PNG") << truncated << false << 0;
        // Formats the document does not decode, read by Qt's readers.
        QTest::newRow("GIF") << smallGif() << true << 4;
        QTest::newRow("narrow BMP") << encoded(gradient(3, 5), "BMP") << true << 4;
        QTest::newRow("narrow PGM") << encoded(gradient(3, 5, QImage::Format_Grayscale8), "PGM") << true << 1;
        // Drawings have no size to check before they are drawn.
        QTest::newRow("SVG") << svgDrawing(40, 30, 0) << false << 0;
        QTest::newRow("SVGZ") << gzipped(svgDrawing(40, 30, 0)) << false << 0;
    }

    void transferDecoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decoded);
        QFETCH(int, channels);
        const Transfer transferred = transfer(bytes);
        QCOMPARE(transferred.completions, 1);
        QCOMPARE(transferred.decoded, decoded);
        // The image and the flag have to agree here: refused bytes give a null image and false. An
        // empty transfer differs, as transferOfImageObjectAndOfNothing shows.
        QCOMPARE(transferred.image != nullptr, decoded);
        if (decoded) {
            QCOMPARE(transferred.image->channels, channels);
            QVERIFY(transferred.image->data && transferred.image->width > 0 && transferred.image->height > 0);
        }
    }

    // A transfer that does not hold the whole picture is refused with a log entry, whichever
    // decoder would take it: a picture with missing rows must not pass for a good one.
    void cutShortPicturesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        for (const char* format : {"BMP", "PNG", "JPG", "PPM"}) {
            const QByteArray whole = encoded(gradient(64, 48), format);
            QTest::addRow("%s cut to 60 %%", format) << whole.left(whole.size() * 6 / 10);
            // The missing byte belongs to the last pixel in BMP and PPM, but to the closing marker
            // or chunk in JPEG and PNG. It has to be noticed in either case.
            QTest::addRow("%s one byte short", format) << whole.left(whole.size() - 1);
        }
        // Whole files whose header states more pixels than their strips or scans hold.
        QTest::newRow("JPEG stating 26000 rows") << statingMoreRows(encoded(gradient(64, 48), "JPG"), 26000);
        // 64 x 64 grey pixels need 4096 bytes. The strip states 300 and has them all, so the file
        // itself is complete and only the comparison with the picture's size shows the shortage.
        QTest::newRow("TIFF of 64 x 64 in a 300-byte strip") << greyTiff(64, 300);
        // Formats whose reader fills what the data lacks: too little run-length data for the size.
        QTest::newRow("PCX of 4000 x 4000 in 228 bytes") << pcxStating(4000, 4000);
        QTest::newRow("SGI of 4000 x 4000 whose rows share one row of runs") << sgiSharingRuns(4000);
        QTest::newRow("PICT of 2000 x 2000 direct pixels without their rows") << pictWithoutRows(2000);
        // The document refuses these kinds whole or not; Qt's readers judge them.
        const QByteArray narrow = encoded(gradient(3, 48), "BMP");
        QTest::newRow("narrow BMP cut to 60 %") << narrow.left(narrow.size() * 6 / 10);
        const QByteArray grey = encoded(gradient(64, 48, QImage::Format_Grayscale8), "PGM");
        QTest::newRow("PGM cut to 60 %") << grey.left(grey.size() * 6 / 10);
    }

    void cutShortPicturesAreRefused()
    {
        // Two other tests call this function as well. QFETCH reads the row of the test that is
        // running, so their tables need a `bytes` column of the same type.
        QFETCH(QByteArray, bytes);
        LogCapture log;
        const Transfer transferred = transfer(bytes);
        QCOMPARE(transferred.completions, 1);
        QVERIFY(!transferred.image);
        QVERIFY(!transferred.decoded);
        // Exactly one entry is expected, so a refusal must be neither silent nor reported once per
        // decoder tried.
        QCOMPARE(log.count(QStringLiteral("Transferred picture not decoded")), 1);
    }

    // Crafted BMPs whose run-length codes set next to none of their stated pixels are refused at
    // once, also in headers that only Qt's reader reads.
    void craftedBmpTransfersAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // 26000 x 26000 is 676,000,000 pixels, stated by a file of 1,080 bytes. With the 124-byte
        // header of the next row the file has 1,164.
        QTest::newRow("run-length 26000 x 26000 ending at once") << runLengthBmpEndingAtOnce(40, 26000);
        QTest::newRow("V5 run-length 26000 x 26000 ending at once") << runLengthBmpEndingAtOnce(124, 26000);
    }

    void craftedBmpTransfersAreRefused()
    {
        QElapsedTimer timer;
        timer.start();
        cutShortPicturesAreRefused();
        // A failed check inside the called function returns from that function only. Without this
        // test the time would be checked as well and a second failure reported.
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed()) + " ms"));
    }

    // BMPs that FreeImage's reader refuses arrive as the document's images: blue, green and red.
    void v5BmpTransferArrivesAsADocumentImage()
    {
        // Thirteen pixels keep red at 120 or less, so nothing wraps. Green rises with y and red
        // with x, so a flipped or mirrored picture would fail the comparison.
        const QImage picture = gradient(13, 7);
        const QByteArray bytes = withV5Header(encoded(picture, "BMP"));
        std::unique_ptr<NvImage> image(
            NvPhotoDevice::decodePicture(reinterpret_cast<const uchar*>(bytes.constData()), uint(bytes.size())));
        QVERIFY(image);
        QCOMPARE(image->channels, 3);
        QCOMPARE(QSize(image->width, image->height), picture.size());
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                // Rows are found by `step` because they may be longer than 13 * 3 = 39 bytes.
                // Pixel (2, 3), for example, has to read 100, 30, 20.
                const uchar* pixel = image->data + y * image->step + x * 3;
                QCOMPARE(QList<int>({pixel[0], pixel[1], pixel[2]}), QList<int>({100, 10 * y, 10 * x}));
            }
        }
    }

    // TIFFs whose shared strips or tiles, LZW or JPEG strips state far more pixels than their bytes
    // hold: refused at once by the document's decoder and never handed to Qt's readers.
    void craftedTiffTransfersAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("strips sharing one row") << CraftedTiff::stripsSharingOneRow();
        QTest::newRow("deflate tiles sharing one blob") << CraftedTiff::tilesSharingOneBlob();
        QTest::newRow("subsampled YCbCr strips sharing one row") << CraftedTiff::subsampledStripsSharingOneRow();
        QTest::newRow("LZW strip far short") << CraftedTiff::lzwFarShort();
        QTest::newRow("JPEG strip far short") << CraftedTiff::jpegFarShort();
    }

    void craftedTiffTransfersAreRefused()
    {
        // craftedLibtiffKindTransfersAreRefused runs this body with its own table, so its files
        // have to produce the same two log entries.
        QFETCH(QByteArray, bytes);
        LogCapture log;
        QElapsedTimer timer;
        timer.start();
        const Transfer transferred = transfer(bytes);
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed()) + " ms"));
        QCOMPARE(transferred.completions, 1);
        QVERIFY(!transferred.image);
        // The first entry gives the cause found in the TIFF, the second the outcome of the whole
        // transfer. Both are expected once.
        QCOMPARE(
            log.count(QStringLiteral("TIFF image refused: a stated length or size runs past the end of the data.")), 1);
        QCOMPARE(log.count(QStringLiteral("Transferred picture not decoded")), 1);
    }

    // The cap holds for both decoders: an image whose buffer would reach it is refused with a log
    // entry, one just below it is decoded.
    void decodingUnderACap_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<bool>("decoded");

        // The document's decoder gives 3 channels in rows of 120 bytes, Qt's readers 4 in rows of 12.
        const QByteArray document = encoded(gradient(40, 30), "PNG");
        const QByteArray narrow = encoded(gradient(3, 5), "PNG");
        // The buffer takes 120 * 30 = 3600 bytes. A cap of 3601 lets it through and a cap of 3600
        // does not, so the cap itself is already too large a size.
        QTest::newRow("document's decoder below the cap") << document << qint64(120 * 30 + 1) << true;
        QTest::newRow("document's decoder at the cap") << document << qint64(120 * 30) << false;
        // Three pixels of four bytes make 12 bytes a row and 60 in all, so the limit lies between
        // caps of 60 and 61.
        QTest::newRow("Qt's readers below the cap") << narrow << qint64(12 * 5 + 1) << true;
        QTest::newRow("Qt's readers at the cap") << narrow << qint64(12 * 5) << false;
        // Its 6 x 4 pixels in 4 bytes each in Qt's image.
        QTest::newRow("GIF below the cap") << smallGif() << qint64(24 * 4 + 1) << true;
        QTest::newRow("GIF at the cap") << smallGif() << qint64(24 * 4) << false;
    }

    void decodingUnderACap()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, cap);
        QFETCH(bool, decoded);
        LogCapture log;
        std::unique_ptr<NvImage> image(
            NvPhotoDevice::decodePicture(reinterpret_cast<const uchar*>(bytes.constData()), uint(bytes.size()), cap));
        QCOMPARE(image != nullptr, decoded);
        // The size is worked out in 64 bits, so a large step times a large height cannot overflow
        // before it is compared with the cap.
        if (decoded)
            QVERIFY(image->data && qint64(image->step) * image->height < cap);
        QCOMPARE(log.count(QStringLiteral("Transferred picture not decoded")), decoded ? 0 : 1);
    }

    // Headers that the checks once read apart from the decoder are refused at once, without the
    // gigabytes their decoder would allocate.
    void craftedHeaderTransfersAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // A reader that ends the comment at the carriage return sees 4 x 4 pixels, whose 48 bytes
        // are covered by the 64 supplied. One that ends it at the line feed sees 26000 x 26000 and
        // would need 2,028,000,000 bytes. Checks and decoder have to agree on which it is.
        QTest::newRow("PPM whose comment hides 4 x 4 from its 26000 x 26000")
            << QByteArray("P6\n#\r4 4 255\n26000 26000 255\n") + QByteArray(64, '\0');
        QTest::newRow("PBM whose comment hides 4 x 4 from its 26000 x 26000")
            << QByteArray("P4\n#\r4 4\n26000 26000\n") + QByteArray(64, '\0');
        // If '#' ends the first number and the rest of the line is a comment, the size is 26000 x
        // 1. Its 26000 * 3 = 78000 bytes are all present, so under that reading the picture looks
        // complete.
        QTest::newRow("PPM of 26000 x 26000 that reads as 26000 x 1 when '#' ends a number")
            << QByteArray("P6\n26000#26000\n1 255\n") + QByteArray(78000, '\x01');
        QTest::newRow("EXR of 13000 x 13000 without its offset table") << exrWithoutOffsetTable(13000);
        QTest::newRow("multi-part EXR of 13000 x 13000 without its offset table") << exrWithoutOffsetTable(13000, true);
    }

    // Headers whose decoder writes or reads outside its buffers are refused by the checks, with
    // their log line, before it sees them.
    void headersItsDecoderOverrunsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("format");
        QTest::newRow("HDR of a negative width")
            << QByteArray("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X -6\n") + QByteArray(32, '\x02') << "HDR";
        // The eight words state 4 x 1 pixels of 24 bits, 12 bytes of data and a colour map of 3
        // bytes. The row below appends exactly 3 + 12 bytes, so what makes the file refusable is
        // the map, not a shortage of data.
        const QByteArray raster = QByteArray::fromHex("59a66a95000000040000000100000018"
                                                      "0000000c000000010000000100000003");
        QTest::newRow("Sun raster of 24 bits with a colour map") << raster + QByteArray(3 + 12, '\x40') << "RAS";
        // The single run packet 0xaf covers (0xaf & 0x7f) + 1 = 48 pixels, all of the 4 x 12
        // picture. The zeros after it are padding.
        QTest::newRow("run-length Targa of 2 bytes a row for 3-byte pixels")
            << QByteArray::fromHex("00000a00000000000000000004000c001820") + QByteArray("\xaf\x10\x20\x30", 4) +
                   QByteArray(20, '\0')
            << "TARGA";
    }

    void headersItsDecoderOverrunsAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, format);
        LogCapture log;
        const Transfer transferred = transfer(bytes);
        QCOMPARE(transferred.completions, 1);
        QVERIFY(!transferred.image);
        // The entry begins with the format's name, which shows that the check for this format made
        // the refusal and not a general failure further on.
        QCOMPARE(log.count(format + " image refused: a stated length or size runs past the end of the data."), 1);
        QCOMPARE(log.count(QStringLiteral("Transferred picture not decoded")), 1);
    }

    void craftedHeaderTransfersAreRefused()
    {
        // ru_maxrss is the highest memory use of the process so far, in kilobytes on Linux, and
        // never falls. The difference therefore shows how far this decoding raised the peak, and
        // 64 * 1024 allows 64 MB.
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        QElapsedTimer timer;
        timer.start();
        cutShortPicturesAreRefused();
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed()) + " ms"));
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        QVERIFY2(after.ru_maxrss - before.ru_maxrss < 64 * 1024,
                 qPrintable(QString::number(after.ru_maxrss - before.ru_maxrss) + " kB"));
    }

    // A camera raw's preview is decoded without its thumbnails: a DNG whose preview carries a
    // thumbnail stating a huge size arrives, or is refused, within a second and without the
    // memory the thumbnail would take.
    void rawPreviewThumbnailsCostNothing_data()
    {
        using namespace CraftedThumbnails;
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray picture = smallJpeg(16, false);
        QTest::newRow("DNG, preview whose EXIF thumbnail states 26000 x 26000")
            << CraftedTiff::dngWithPreview(with(picture, exif(hugeThumbnail(26000, true))), 16);
        QTest::newRow("DNG, preview whose JFXX thumbnail states 26000 x 26000")
            << CraftedTiff::dngWithPreview(with(picture, jfxx(hugeThumbnail(26000, true))), 16);
        // 16 * 16 * 3 = 768 bytes are the complete preview, stored without compression and without
        // an entry saying so.
        QTest::newRow("DNG, 16 x 16 RGB preview stating no compression")
            << CraftedTiff::dngWithPreview(QByteArray(16 * 16 * 3, '\x40'), 16, false);
        // 0xfffffff0 is 2^32 - 16, so with 80 added the sum is 2^32 + 64. Kept in 32 bits it would
        // wrap to 64 and look harmless.
        QTest::newRow("DNG, uncompressed preview whose strips' lengths add up past 4 GiB")
            << CraftedTiff::dngWithLaterStripPreview({80, 0xfffffff0u});
    }

    void rawPreviewThumbnailsCostNothing()
    {
        QFETCH(QByteArray, bytes);
        NvPhotoDevice device(nullptr, 1, "Cam");
        QSignalSpy complete(&device, &NvPhotoDevice::signalPhotoDeviceTransferComplete);
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        QElapsedTimer timer;
        timer.start();
        device.slotTransferComplete(reinterpret_cast<const uchar*>(bytes.constData()), uint(bytes.size()));
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed()) + " ms"));
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        QVERIFY2(after.ru_maxrss - before.ru_maxrss < 64 * 1024,
                 qPrintable(QString::number(after.ru_maxrss - before.ru_maxrss) + " kB"));
        // A decoded picture and a refusal are both accepted, as long as the transfer completes
        // once. The delete below works for either, since deleting null does nothing.
        QCOMPARE(complete.count(), 1);
        delete complete.at(0).at(0).value<NvImage*>();
    }

    // A compressed drawing that inflates to 64 MB is not handed to Qt's SVG reader: refused at
    // once, without the memory the inflated text would take.
    void compressedDrawingIsRefusedAtOnce()
    {
        // 64 << 20 is 67,108,864 spaces, which deflate shrinks to a small fraction. Drawn at its
        // stated size, the picture would also need 20000 * 20000 * 4 = 1,600,000,000 bytes.
        const QByteArray bomb = gzipped(svgDrawing(20000, 20000, 64 << 20));
        LogCapture log;
        // Measured after the stream is built, so that the memory used to build it is not counted
        // against the decoder. The limit of 32 MB is half the size of the inflated text.
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<NvImage> image(
            NvPhotoDevice::decodePicture(reinterpret_cast<const uchar*>(bomb.constData()), uint(bomb.size())));
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed()) + " ms"));
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        QVERIFY(!image);
        QVERIFY2(after.ru_maxrss - before.ru_maxrss < 32 * 1024,
                 qPrintable(QString::number(after.ru_maxrss - before.ru_maxrss) + " kB"));
        QCOMPARE(log.count(QStringLiteral("Transferred picture not decoded")), 1);
    }

    void transferOfImageObjectAndOfNothing()
    {
        NvPhotoDevice device(nullptr, 1, "Cam");
        QSignalSpy complete(&device, &NvPhotoDevice::signalPhotoDeviceTransferComplete);
        auto* made = new NvImage(8, 8, 3, nullptr);
        // The second argument is a kind here and not a length, which tells the slot that the
        // pointer is a finished NvImage. The same pointer comes out of the signal, so the receiver
        // owns it and the test deletes it.
        device.slotTransferComplete(reinterpret_cast<const uchar*>(made), TransferData::NV_IMAGE);
        // A null pointer completes the transfer without an image, whatever length comes with it.
        // The flag stays true, which lets a receiver tell "nothing came" from "could not be
        // decoded".
        device.slotTransferComplete(nullptr, 0);
        device.slotTransferComplete(nullptr, 4096);
        QCOMPARE(complete.count(), 3);
        QCOMPARE(complete.at(0).at(0).value<NvImage*>(), made);
        QVERIFY(complete.at(0).at(1).toBool());
        delete made;
        for (int i = 1; i < 3; ++i) {
            QVERIFY(!complete.at(i).at(0).value<NvImage*>());
            QVERIFY(complete.at(i).at(1).toBool());
        }
    }

    void takePictureThroughTheDirector_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("hasImage");
        QTest::addColumn<bool>("formatKnown");

        QTest::newRow("JPEG") << int(SimPicture::Jpeg) << QByteArray() << true << true;
        QTest::newRow("PNG") << int(SimPicture::Png) << QByteArray() << true << true;
        QTest::newRow("NvImage") << int(SimPicture::NvImageObject) << QByteArray() << true << true;
        // Garbage and nothing both end without an image; the last column keeps them apart. It is
        // false for bytes that no decoder takes and true when no bytes came.
        QTest::newRow("garbage") << int(SimPicture::Bytes) << QByteArray(300, 'x') << false << false;
        QTest::newRow("nothing") << int(SimPicture::Null) << QByteArray() << false << true;
    }

    // The picture's road from the camera to the receiver, in the order the panel expects.
    void takePictureThroughTheDirector()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, hasImage);
        QFETCH(bool, formatKnown);
        // The setup has to be in place before the director is made, because the director gets its
        // drivers from the plug-in folder. The camera is then looked up by its own name with the
        // driver's in brackets.
        plugin->setDriverSetups({driver("Drv", {camera("Cam", 4)})});
        NvDeviceDirector director(nullptr, nullptr, driversFolder());
        NvPhotoDevice* device = director.getPhotoDevice("Cam (Drv)");
        QVERIFY(device);
        // The plug-in's list gives access to the driver that the director created. The picture is
        // chosen before takePicture, which delivers it.
        plugin->drivers().first()->setPicture(SimPicture(kind), gradient(64, 48), bytes);

        QStringList order;
        connect(device, &NvPhotoDevice::signalShutterReleaseReady, this, [&] { order << "shutter"; });
        connect(device, &NvPhotoDevice::signalPhotoDeviceTransferStatus, this,
                [&](const QString&) { order << "status"; });
        connect(device, &NvPhotoDevice::signalPhotoDeviceTransferProgress, this,
                [&](int progress) { order << QString::number(progress); });
        QSignalSpy complete(device, &NvPhotoDevice::signalPhotoDeviceTransferComplete);
        QVERIFY(device->takePicture(false));
        // wait() succeeds only if the signal comes while it runs the event loop. The completion
        // therefore has to arrive after takePicture has returned and not from within it.
        QVERIFY(complete.wait(30000));
        // The shutter is released first, so the panel can act before the slower transfer begins.
        // The list is compared as a whole, so a repeated or missing step fails too.
        QCOMPARE(order, (QStringList{"shutter", "status", "0", "50", "100"}));
        std::unique_ptr<NvImage> image(complete.at(0).at(0).value<NvImage*>());
        QCOMPARE(image != nullptr, hasImage);
        QCOMPARE(complete.at(0).at(1).toBool(), formatKnown);
        if (image) {
            QCOMPARE(image->width, 64);
            QCOMPARE(image->height, 48);
        }
    }

    void liveFrames_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("channels");
        QTest::newRow("raw rows") << int(SimFrameKind::Raw) << 3;
        QTest::newRow("NvImage") << int(SimFrameKind::NvImageFrame) << 3;
        // QImage and JPEG frames go through copyQImage, which gives colour pictures four channels.
        // Raw rows and NvImages keep their three.
        QTest::newRow("QImage") << int(SimFrameKind::QImageFrame) << 4;
        QTest::newRow("JPEG") << int(SimFrameKind::Encoded) << 4;
    }

    // Frames arrive in order at no more than the chosen rate, with their pixels intact, and stop
    // with live video.
    void liveFrames()
    {
        QFETCH(int, kind);
        QFETCH(int, channels);
        std::unique_ptr<NvPhotoDeviceDriver> driver = makeDriver();
        SimCameraDriverControl* sim = control(driver.get());
        sim->setLiveFrames(SimFrameKind(kind), QSize(160, 120), 100.0);
        NvPhotoDevice device(driver.get(), 5, "Cam");
        FrameReceiver receiver(&device, SimFrameKind(kind));

        QElapsedTimer clock;
        clock.start();
        QVERIFY(device.setLiveVideo(true, &receiver, nullptr));
        QTRY_VERIFY_WITH_TIMEOUT(receiver.numbers.size() >= 10, 30000);
        // At 100 frames a second, ten frames span nine gaps of 10 ms, about 90 ms. The limit of 80
        // leaves some room for timer jitter and still catches frames sent without pacing.
        QVERIFY(clock.elapsed() >= 80);
        QVERIFY(device.setLiveVideo(false, &receiver, nullptr));
        // Frames posted before the stop may still be waiting in the event queue. They are
        // delivered now, so that the receiver's count can be compared with the number posted.
        QCoreApplication::sendPostedEvents();
        const int posted = sim->postedFrames();
        QCOMPARE(receiver.numbers.size(), posted);
        for (int i = 0; i < receiver.numbers.size(); ++i)
            QCOMPARE(receiver.numbers.at(i), quint32(i));
        QCOMPARE(receiver.rates.first(), 100.0f);

        QCOMPARE(receiver.image.width, 160);
        QCOMPARE(receiver.image.channels, channels);
        // Pixel (5, 7) of the pattern is blue 5, green 7, red 12.
        const unsigned char* pixel = receiver.image.data + 7 * receiver.image.step + 5 * channels;
        // JPEG changes values slightly, so encoded frames may differ by up to 6 levels. The other
        // kinds have to match exactly.
        const int tolerance = kind == int(SimFrameKind::Encoded) ? 6 : 0;
        QVERIFY(qAbs(pixel[0] - 5) <= tolerance && qAbs(pixel[1] - 7) <= tolerance && qAbs(pixel[2] - 12) <= tolerance);

        // Fifty milliseconds would be time for five more frames at this rate. The unchanged count
        // shows that live video has really stopped.
        QTest::qWait(50);
        QCOMPARE(sim->postedFrames(), posted);
    }

    // A receiver that takes nothing leaves each frame to its event, which frees it by its kind.
    void droppedFramesAreFreed_data() { liveFrames_data(); }

    void droppedFramesAreFreed()
    {
        QFETCH(int, kind);
        std::unique_ptr<NvPhotoDeviceDriver> driver = makeDriver();
        SimCameraDriverControl* sim = control(driver.get());
        sim->setLiveFrames(SimFrameKind(kind), QSize(64, 48), 0.0);
        NvPhotoDevice device(driver.get(), 5, "Cam");
        FrameReceiver receiver(&device, SimFrameKind(kind));
        // Set before live video starts, so that not even the first frame is taken and all of them
        // are left to their events.
        receiver.dropping = true;
        QVERIFY(device.setLiveVideo(true, &receiver, nullptr));
        QTRY_VERIFY_WITH_TIMEOUT(sim->postedFrames() >= 20, 30000);
        // Held: the camera stops sending.
        QVERIFY(device.holdLiveVideo(true));
        QCoreApplication::sendPostedEvents();
        const int held = sim->postedFrames();
        QTest::qWait(30);
        QCoreApplication::sendPostedEvents();
        // Two frames are allowed on top, for those already under way when the hold took effect.
        QVERIFY(sim->postedFrames() <= held + 2);
        // The driver goes before the device and the receiver, possibly with frames still queued.
        // Delivering them afterwards shows that an event can free its record without the driver.
        // The facade must not be called after this point.
        driver.reset();
        QCoreApplication::sendPostedEvents();
    }

    // Camera pictures carrying thumbnails, or both EXIF data and an ICC profile, arrive at once
    // with their own pixels: no thumbnail is decoded (each states a size FreeImage would allocate
    // in full), a damaged one does not refuse its picture, and no freed memory is read.
    void picturesWithThumbnailsArrive_data()
    {
        using namespace CraftedThumbnails;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("plain");
        // The same small JPEG is used with and without a thumbnail. The `plain` column holds the
        // version without one, which is what the decoded picture is compared with.
        const QByteArray picture = smallJpeg(16, false);
        const QByteArray grey = hugeThumbnail(26000, true);
        const QByteArray whole = smallJpeg(64, false);
        QTest::newRow("JPEG, EXIF thumbnail stating 26000 x 26000 RGB")
            << with(picture, exif(hugeThumbnail(26000, false))) << picture;
        QTest::newRow("JPEG, JFXX thumbnail stating 26000 x 26000 grey") << with(picture, jfxx(grey)) << picture;
        QTest::newRow("JPEG, EXIF thumbnail ending early")
            << with(picture, exif(whole.left(whole.size() * 6 / 10))) << picture;
        // Here the thumbnail is nested: the Photoshop block holds a JPEG that carries its own EXIF
        // thumbnail. The plain file keeps the outer JPEG and lacks only the inner thumbnail.
        QTest::newRow("TIFF, Photoshop thumbnail whose EXIF thumbnail states 26000 x 26000 grey")
            << tiffWithPhotoshopJpeg(with(picture, exif(grey))) << tiffWithPhotoshopJpeg(picture);
        QTest::newRow("MNG, JNG whose EXIF thumbnail states 26000 x 26000 grey")
            << mngWithJng(with(picture, exif(grey))) << mngWithJng(picture);
        // Builds a TIFF holding just the small page. The rows below share it as their expected
        // picture, since each of them must decode to that page and not to its thumbnail.
        CraftedTiff::Builder pageOnly;
        pageOnly.directory(CraftedTiff::smallPage(pageOnly));
        const QByteArray page = pageOnly.bytes();
        QTest::newRow("TIFF, thumbnail after the EXIF page") << CraftedTiff::exifThumbnail() << page;
        QTest::newRow("TIFF, thumbnail in a sub-directory") << CraftedTiff::subDirectoryThumbnail() << page;
        QTest::newRow("TIFF, thumbnail over the size cap") << CraftedTiff::thumbnailOverTheCap() << page;
        QTest::newRow("TIFF, Photoshop raw thumbnail rows longer than their bytes")
            << CraftedTiff::photoshopThumbnailRowsOverrun() << page;
        QTest::newRow("TIFF, Photoshop JPEG thumbnail far short") << CraftedTiff::photoshopThumbnailFarShort() << page;
        const QByteArray plainTiff = tiffWithExifAndIcc(false, false);
        QTest::newRow("TIFF, EXIF directory and ICC profile") << tiffWithExifAndIcc(true, true) << plainTiff;
        QTemporaryDir dir;
        const QByteArray exported = exiftoolTiff(dir);
        // The last row depends on external programs. If they give nothing, the test fails here
        // instead of running with an empty file.
        QVERIFY(!exported.isEmpty());
        QTest::newRow("TIFF, EXIF directory and ICC profile by tiffcp and exiftool") << exported << plainTiff;
    }

    void picturesWithThumbnailsArrive()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, plain);
        NvPhotoDevice device(nullptr, 1, "Cam");
        QSignalSpy complete(&device, &NvPhotoDevice::signalPhotoDeviceTransferComplete);
        // The plain picture is decoded first and outside the timing. Any one-time cost of the
        // decoders falls on it and not on the picture being measured.
        device.slotTransferComplete(reinterpret_cast<const uchar*>(plain.constData()), uint(plain.size()));
        QElapsedTimer timer;
        timer.start();
        device.slotTransferComplete(reinterpret_cast<const uchar*>(bytes.constData()), uint(bytes.size()));
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed()) + " ms"));
        QCOMPARE(complete.count(), 2);
        std::unique_ptr<NvImage> expected(complete.at(0).at(0).value<NvImage*>());
        std::unique_ptr<NvImage> image(complete.at(1).at(0).value<NvImage*>());
        QVERIFY(expected && image);
        QCOMPARE(complete.at(1).at(1).toBool(), true);
        QCOMPARE(image->width, expected->width);
        QCOMPARE(image->height, expected->height);
        QCOMPARE(image->channels, expected->channels);
        // Rows are compared one by one over width * channels bytes. The padding up to `step` is
        // left out, as it is not part of the picture.
        for (int y = 0; y < image->height; ++y)
            QVERIFY(std::memcmp(image->data + y * image->step, expected->data + y * expected->step,
                                size_t(image->width) * image->channels) == 0);
    }

    // TIFFs as scientific cameras and other programs write them arrive with the levels they store:
    // those naming a camera maker as TIFFs, not camera raws, and kinds that FreeImage refuses
    // (2-bit, 12-bit, 64-bit floating-point planes, tiles in planes) through libtiff.
    void writtenTiffTransfersArrive_data()
    {
        QTest::addColumn<WrittenTiffs::Written>("written");
        const QTemporaryDir dir;
        // The files are made by external tools in the temporary folder, which is removed when this
        // function returns. Each row therefore carries the bytes themselves and not a path.
        const QList<WrittenTiffs::Written> tagged = WrittenTiffs::cameraTagged(dir);
        const QList<WrittenTiffs::Written> kinds = WrittenTiffs::libtiffKinds(dir);
        QVERIFY2(!tagged.isEmpty() && !kinds.isEmpty(), "ImageMagick, python3-PIL, exiftool or tiffcp failed");
        for (const WrittenTiffs::Written& written : tagged + kinds)
            QTest::newRow(qPrintable(written.name)) << written;
    }

    void writtenTiffTransfersArrive()
    {
        QFETCH(WrittenTiffs::Written, written);
        std::unique_ptr<NvImage> image(NvPhotoDevice::decodePicture(
            reinterpret_cast<const uchar*>(written.bytes.constData()), uint(written.bytes.size())));
        QVERIFY(image);
        const double difference = WrittenTiffs::largestDifference(*image, written);
        // Half a level is what rounding to whole levels can cost, and the extra 0.001 covers
        // floating-point error. A negative result fails as well.
        QVERIFY2(difference >= 0.0 && difference <= 0.501, qPrintable(QString::number(difference)));
    }

    // Those kinds stating far more pixels than their bytes hold are refused at once.
    void craftedLibtiffKindTransfersAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // 26000 x 26000 pixels of 12 bits need 1,014,000,000 bytes. In the next row each plane of
        // 6000 x 6000 doubles needs 288,000,000. Both have 300.
        QTest::newRow("12-bit grey 26000 x 26000 in 300 bytes") << CraftedTiff::twelveBitFarShort();
        QTest::newRow("64-bit RGB planes of 6000 x 6000 in 300 bytes each") << CraftedTiff::planarDoublesFarShort();
        QTest::newRow("uncompressed tiles in planes sharing one blob") << CraftedTiff::tiledPlanesSharingOneBlob();
    }

    void craftedLibtiffKindTransfersAreRefused() { craftedTiffTransfersAreRefused(); }

    // A transferred JPEG keeps the values stored in it, byte for byte as libjpeg's own decoder
    // reads them; 4:2:0 at an odd size, with sharp colour edges where the gradient wraps.
    void transferredJpegAsDjpegReadsIt()
    {
        // With 37 columns red reaches 360 and wraps once, between x = 25 and x = 26, while 23 rows
        // keep green at 220 or less. Both sides are odd, so the halved colour planes end in the
        // middle of a pixel pair.
        const QByteArray bytes = encoded(gradient(37, 23), "JPG");
        const QImage expected = DjpegPixels::decoded(bytes);
        // A null image means that the external program failed, and the message names the package
        // it comes from. Without this check the cause would look like a decoding error.
        QVERIFY2(!expected.isNull(), "djpeg (libjpeg-turbo-progs) did not decode the picture");
        std::unique_ptr<NvImage> image(
            NvPhotoDevice::decodePicture(reinterpret_cast<const uchar*>(bytes.constData()), uint(bytes.size())));
        QVERIFY(image);
        // No tolerance is given: both sides decode the same JPEG, so a difference of one level
        // already means another way of decoding or scaling up the colour planes.
        QCOMPARE(DjpegPixels::largestDifference(*image, expected), 0);
    }
};

// FrameReceiver is a widget, so the main function has to set up an application with widget
// support. The moc file is included after the class because Q_OBJECT is used inside a .cpp file.
QTEST_MAIN(tst_NvPhotoDevice)
#include "tst_NvPhotoDevice.moc"
