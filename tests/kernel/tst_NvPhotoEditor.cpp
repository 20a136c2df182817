/*
 * Runs the photo editor against a real canvas, undo stack and filter pipe, with small test tools
 * in place of the real ones. Load, save and export requests go out as signals of the signal centre
 * and come back filled in through reference arguments, while filtered frames arrive later and are
 * waited for. Pictures come from knownFrame(), whose pixel values can be computed, so files,
 * canvas and filter results are compared pixel by pixel. The editor, the kernel data and the tools
 * are created once and shared by the tests, which therefore load their own picture and put back
 * the settings they change.
 */
#include <QApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBox>
#include <QUndoStack>

#include <opencv2/core.hpp>

#include <cstring>
#include <memory>

#include "FileContents.h"
#include "HostileXml.h"
#include "NvAppSettings.h"
#include "NvCalibrationCommands.h"
#include "NvCanvasImage.h"
#include "NvCvManipulator.h"
#include "NvCvObject.h"
#include "NvFilterCommands.h"
#include "NvFilterManipulator.h"
#include "NvImage.h"
#include "NvImageFileIO.h"
#include "NvImageFilter.h"
#include "NvImageFilterPipe.h"
#include "NvKernelObjectDataDescr.h"
#include "NvPhotoEditor.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace {

// These ids tie things together: tools, descriptors, commands and stored data are all looked up by
// them, and OBJECT_TYPE is also written as the Type of a family in a packet.
const int OBJECT_TYPE = 1102;
const int FILTER_TYPE = 2003;

// A filled square at "pos" with side "size" in colour "col".
class TestObject : public NvCvObject
{
public:
    // Area and colour are fixed here and the mouse handlers do nothing, so what the canvas shows
    // depends only on the data the item was made from.
    TestObject(NvCvManipulator* tool, QGraphicsScene* canvas, const QRect& area, const QColor& colour)
        : NvCvObject(tool, canvas, QStringLiteral("test"), nullptr), area(area), colour(colour)
    {
        show();
    }
    int rtti() const override { return OBJECT_TYPE; }
    QPolygon areaPoints() const override { return QPolygon(area); }
    void drawShape(QPainter& painter) override { painter.fillRect(area, colour); }
    bool isPointOnObject(const QPoint& point, int&, int) override { return area.contains(point); }
    void mousePressEvent(QMouseEvent*, QPoint&) override {}
    void mouseReleaseEvent(QMouseEvent*, QPoint&) override {}
    void mouseMoveEvent(QMouseEvent*, QPoint&) override {}
    bool isNodesChanged() override { return false; }

    QRect area;
    QColor colour;
};

// Registers itself and its three-parameter descriptor under one type id, which lets the editor
// hand XML elements of that type back to constructDataObject() when a file is opened.
class TestCanvasTool : public NvCvManipulator
{
public:
    TestCanvasTool() : NvCvManipulator(nullptr), descriptor(OBJECT_TYPE, 3)
    {
        typeId = OBJECT_TYPE;
        // The slot numbers matter: addObject() reads the values back by index 0, 1 and 2, while
        // newData() sets them by name.
        descriptor.addParamDescr(0, "pos", QMetaType::QPoint, ParamDescr::KF_INTERPOLATED);
        descriptor.addParamDescr(1, "size", QMetaType::Int, ParamDescr::KF_STEP);
        descriptor.addParamDescr(2, "col", QMetaType::QColor, ParamDescr::KF_CONSTANT);
        kernelData->registerObjectType(this, OBJECT_TYPE);
        kernelData->registerDataDescriptor(&descriptor, OBJECT_TYPE);
    }

    // Returns a new object that no test deletes; it is meant for addObject(), whose command takes
    // the pointer.
    NvKernelObjectData* newData(const QPoint& pos, int size, const QColor& colour)
    {
        NvParamKeyframeVector vector = descriptor.createKeyframeVector();
        descriptor.setValue(vector, "pos", pos);
        descriptor.setValue(vector, "size", size);
        descriptor.setValue(vector, "col", colour);
        return new NvKernelObjectData(vector, descriptor.getKeyframeTypes(), 0);
    }

    // Stores the data through a command and shows its item, as a tool does for a new object.
    void addObject(int index, NvKernelObjectData* data)
    {
        // QUndoStack::push() runs the command at once, so the data is stored before its item
        // appears. Item and data must use the same index.
        pushOwn(new CmdCreateObject(typeId, index, data));
        const NvParamKeyframeVector values = data->getDefaultKeyframes();
        const QPoint pos = values[0].getValue().toPoint();
        const int size = values[1].getValue().toInt();
        objects.insert(index, new TestObject(this, NvPhotoEditor::theInstance->canvas, QRect(pos, QSize(size, size)),
                                             values[2].getValue().value<QColor>()));
    }

    void constructDataObject(const QDomElement& element, QProgressDialog* progress) override
    {
        // The reader fills the index in from the element. Without usable data it returns null, and
        // then neither a command nor an item is made.
        int index = -1;
        NvKernelObjectData* data = descriptor.createObjectDataFromXML(element, index, progress);
        if (data)
            addObject(index, data);
    }

    NvKernelObjectDataDescr descriptor;
};

// Inverts the frame and remembers the first pixel it saw.
class TestFilter : public NvImageFilter
{
public:
    explicit TestFilter(int index) : NvImageFilter(index) {}
    int rtti() const override { return FILTER_TYPE; }
    // Works in place and returns the image it was given, so no second buffer has to be owned or
    // freed.
    NvImage* processImage(NvImage* image, qint64) override
    {
        // The empty start image is sent when a filter is inserted before any image was loaded.
        if (!image->data)
            return image;
        // Packs the first three bytes into one number, the first byte lowest: 100, 10, 0 becomes
        // 100 + 10 * 256 = 2660. It has to be read before the inversion below overwrites it.
        firstPixel = image->data[0] | image->data[1] << 8 | image->data[2] << 16;
        // The matrix refers to the image's own pixels, which is why inverting it changes the image
        // that is returned.
        cv::Mat pixels = image->cvMat();
        cv::bitwise_not(pixels, pixels);
        return image;
    }
    // Static because the tool creates the filter instances and the test never holds one; atomic
    // because a frame may be processed on another thread than the one that reads this.
    static std::atomic<int> firstPixel;
};
// A packed pixel lies between 0 and 0xffffff, so -1 can only mean that no frame was seen yet.
std::atomic<int> TestFilter::firstPixel{-1};

class TestFilterTool : public NvFilterManipulator
{
public:
    TestFilterTool() : descriptor(FILTER_TYPE, 2)
    {
        typeId = FILTER_TYPE;
        descriptor.addParamDescr(0, "enabled", QMetaType::Bool, ParamDescr::KF_STEP);
        descriptor.addParamDescr(1, "level", QMetaType::Int, ParamDescr::KF_INTERPOLATED);
        kernelData->registerFilterType(this, FILTER_TYPE);
        kernelData->registerDataDescriptor(&descriptor, FILTER_TYPE);
    }
    QString getFilterTypeName() const override { return QStringLiteral("Test filter"); }
    void guiControlsChanged(int) override {}
    NvImageFilter* createFilterInstance(int index) override { return new TestFilter(index); }
    QWidget* createFilterGuiInstance(TzGuiImageFilter*) override { return new QWidget; }
    // Gives fixed values instead of reading the widget, so a filter's data is the same on every
    // run and its XML can be compared as text.
    bool fillDataVector(const NvKernelObjectDataDescr* descr, NvParamKeyframeVector& vector, int) override
    {
        descr->setValue(vector, "enabled", true);
        descr->setValue(vector, "level", 7);
        return true;
    }
    void applyDataToWidget(int, const NvKernelObjectData*) override {}

    NvKernelObjectDataDescr descriptor;
};

// A blue-green-red image: the left half has blue 0, the right half blue 255.
NvImage* knownFrame(int width, int height)
{
    NvImage* image = new NvImage(width, height, 3, nullptr);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows are addressed through step, not width * 3, because a row may be padded at its
            // end.
            unsigned char* pixel = image->data + y * image->step + x * 3;
            pixel[0] = x < width / 2 ? 0 : 255;
            // Green counts columns and red counts rows, so shifted, mirrored or swapped pixels do
            // not match. At width 8 the pixel x 5, y 1 is blue 255, green 15, red 101. The cast
            // wraps in large frames: column 246 gives 256, stored as 0.
            pixel[1] = static_cast<unsigned char>(10 + x);
            pixel[2] = static_cast<unsigned char>(100 + y);
        }
    }
    return image;
}

// Turns an object with its keyframes into text, so that two states can be compared in one step,
// even after the first object has been deleted.
QString xmlOf(NvKernelObjectDataDescr& descriptor, int index, NvKernelObjectData* data)
{
    QDomDocument document;
    QDomElement element = document.createElement("Object");
    descriptor.createXMLFromObjectData(index, data, document, element, nullptr);
    document.appendChild(element);
    return document.toString();
}

// The two fields are independent. A save into a missing folder is handled and has an error, a file
// that cannot be read is not handled but has an error, and a movie name is not handled and has
// none.
struct Request
{
    bool handled = false;
    NvAppError error;
};

Request load(const QString& path)
{
    Request request;
    // The slots write to both references before the emit returns, so the result is complete when
    // the function hands it back.
    Q_EMIT NvTZSignalCenter::getInstance()->signalMediaLoadRequest(path, true, request.handled, request.error);
    return request;
}

QStringList logLines;

void keepLogLine(const QString& line)
{
    logLines << line;
}

Request save(const QString& path)
{
    Request request;
    Q_EMIT NvTZSignalCenter::getInstance()->signalMediaSaveRequest(path, request.handled, request.error);
    return request;
}

Request exportTo(const QString& path)
{
    Request request;
    Q_EMIT NvTZSignalCenter::getInstance()->signalMediaExportRequest(path, request.handled, request.error);
    return request;
}

} // namespace

// One editor, undo stack and set of tools serve the whole run, in the order the tests are
// declared. Whatever a test leaves in the kernel data, such as zoom, filters or calibrations, is
// still there for the next.
class TestNvPhotoEditor : public QObject
{
    Q_OBJECT

private:
    // Holds the test pictures and doubles as the settings folder; it is deleted together with this
    // object.
    QTemporaryDir dir;
    QUndoStack* undoStack = nullptr;
    NvPhotoEditor* document = nullptr;
    NvTZKernelData* kernelData = nullptr;
    TestCanvasTool* canvasTool = nullptr;
    TestFilterTool* filterTool = nullptr;
    QToolBox* toolBox = nullptr;

    // The canvas as drawn at scale 1, as (blue, green, red) per pixel in the document's order.
    QImage shown()
    {
        const QRectF area = document->canvas->sceneRect();
        QImage picture(area.size().toSize(), QImage::Format_RGB32);
        // A new QImage has undefined content, and render() may leave pixels untouched where the
        // scene draws nothing.
        picture.fill(Qt::black);
        QPainter painter(&picture);
        // Source and target have the same size, so one scene unit falls on one pixel and colours
        // are not blended by scaling.
        document->canvas->render(&painter, QRectF(picture.rect()), area);
        return picture;
    }

    // Whether the canvas shows `image`, or its inverse.
    bool shows(const NvImage* image, bool inverted)
    {
        const QImage picture = shown();
        // A wrong canvas size counts as a mismatch and also keeps the loop below inside the
        // picture.
        if (picture.width() != image->width || picture.height() != image->height)
            return false;
        for (int y = 0; y < image->height; ++y) {
            for (int x = 0; x < image->width; ++x) {
                const unsigned char* pixel = image->data + y * image->step + x * 3;
                // The image stores blue first while qRgb() takes red first, hence the reversed
                // indexes.
                const QRgb expected = inverted ? qRgb(255 - pixel[2], 255 - pixel[1], 255 - pixel[0])
                                               : qRgb(pixel[2], pixel[1], pixel[0]);
                if (picture.pixel(x, y) != expected)
                    return false;
            }
        }
        return true;
    }

    // Saves a plain PNG of the known frame, as a file without a packet.
    QString plainFile(const QString& name, int width = 16, int height = 12)
    {
        std::unique_ptr<NvImage> image(knownFrame(width, height));
        FIBITMAP* bitmap = NvImageFileIO::bitmapFromImage(image.get());
        const QString path = dir.filePath(name);
        // The result is kept so that the bitmap can be freed whether or not the save worked. A
        // failed save gives an empty path, which then fails in the test that tries to use it.
        const bool saved = NvImageFileIO::genericSaver(path, bitmap);
        NvImageFileIO::freeBitmap(bitmap);
        return saved ? path : QString();
    }

    void setPreview(PreviewStyle style, const QColor& colour)
    {
        // Goes over the undo stack like a change made by the user; push() applies it at once, so
        // the canvas can be checked directly afterwards.
        undoStack->push(new CmdChangePreviewSettings(style, colour));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        NvAppSettings::theAppSettingsPath = dir.path();
        kernelData = NvTZKernelData::getInstance();
        document = new NvPhotoEditor(nullptr, "document");
        // Must be set before any object is added, because TestCanvasTool::addObject() finds the
        // canvas through it.
        NvPhotoEditor::theInstance = document;
        undoStack = new QUndoStack;
        document->setUndoStack(undoStack);
        canvasTool = new TestCanvasTool;
        canvasTool->setUndoStack(undoStack);
        toolBox = new QToolBox;
        filterTool = new TestFilterTool;
        filterTool->initManipulator(toolBox);
        filterTool->setUndoStack(undoStack);
    }

    void cleanupTestCase()
    {
        // Filters and objects go first, while the tools still exist: their descriptors are members
        // of the tools deleted below. The document goes last, after the pointer to it has been
        // cleared.
        document->clearFilters();
        document->makeCleanState();
        delete undoStack;
        delete filterTool;
        delete toolBox;
        delete canvasTool;
        NvPhotoEditor::theInstance = nullptr;
        delete document;
    }

    void extensionLists()
    {
        QMap<QString, QStringList> open;
        // The map arrives with an entry already in it, and the slot must add to the list instead
        // of replacing it: "gif" stays in front and is part of the 27.
        open["Images"] = QStringList{"gif"};
        Q_EMIT NvTZSignalCenter::getInstance()->signalGetLoadExtensions(open);
        QCOMPARE(open["Images"].size(), 27);
        QCOMPARE(open["Images"].mid(0, 4), (QStringList{"gif", "jpg", "jp2", "tif"}));
        QVERIFY(open["Images"].contains("jpf"));

        QMap<QString, QStringList> exported;
        Q_EMIT NvTZSignalCenter::getInstance()->signalGetExportExtensions(exported);
        QCOMPARE(exported["Images"].size(), 26);

        // The format code is shared kernel state that decides which extensions are offered, so it
        // is remembered here and put back at the end.
        const int formatCode = kernelData->mediaInfo.formatCode;
        kernelData->mediaInfo.formatCode = 4;
        QMap<QString, QStringList> saved;
        Q_EMIT NvTZSignalCenter::getInstance()->signalGetSaveExtensions(saved);
        QCOMPARE(saved["Images"], (QStringList{"jpg", "tif", "png"}));

        kernelData->mediaInfo.formatCode = 51;
        QMap<QString, QStringList> forMovie;
        Q_EMIT NvTZSignalCenter::getInstance()->signalGetSaveExtensions(forMovie);
        // With this code the slot adds nothing at all, not even an "Images" key with an empty
        // list.
        QVERIFY(forMovie.isEmpty());
        kernelData->mediaInfo.formatCode = formatCode;
    }

    void loadRequests_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("message");

        QByteArray header("\x89PNG\r\n\x1a\n", 8);
        QTest::newRow("not an image") << "garbage.png" << QByteArray("no picture here") << false << "File read error";
        // The signature is right and only the content behind it is broken, so this row fails later
        // in the reader than the one above.
        QTest::newRow("truncated") << "cut.png" << header + QByteArray(20, 'x') << false << "File read error";
        // An empty message means the editor leaves the name alone without reporting an error.
        QTest::newRow("movie name") << "clip.avi" << QByteArray("RIFF") << false << "";
        QTest::newRow("jpf is offered but not readable as such")
            << "photo.jpf" << QByteArray("no picture") << false << "File read error";
    }

    void loadRequests()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, taken);
        QFETCH(QString, message);
        const QString path = dir.filePath(name);
        QVERIFY(writeFile(path, bytes));
        // Kept as a pointer: a load that fails must leave the very same image in place, not an
        // equal one.
        NvImage* before = kernelData->image;
        Request request = load(path);
        QCOMPARE(request.handled, taken);
        QCOMPARE(request.error.message, message);
        if (!message.isEmpty())
            QCOMPARE(request.error.location, QStringLiteral("loadImageFile()"));
        QCOMPARE(kernelData->image, before);
    }

    void oversizedFileIsRefused()
    {
        // Signature and a header chunk claiming 100000 x 100000 pixels (30 GB), nothing behind.
        const QString path = plainFile("huge.png", 4, 4);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // 0x000186a0 is 100000, stored high byte first, once for the width and once for the
        // height. The length is given because the literal contains zero bytes. The pair starts at
        // offset 16, after 8 bytes of signature, 4 of chunk length and 4 of chunk type.
        const QByteArray size("\x00\x01\x86\xa0\x00\x01\x86\xa0", 8);
        bytes.replace(16, 8, size);
        // The header's checksum: the chunk type and its 13 bytes.
        quint32 crc = 0xffffffffu;
        // Bytes 12 to 28 are the 4 of the type and the 13 of the content. The mask in the inner
        // loop is all ones when the lowest bit is set and zero otherwise, so the polynomial is
        // applied only then. With a wrong checksum the file could be refused as damaged before its
        // size is looked at.
        for (int i = 12; i < 29; ++i) {
            crc ^= quint8(bytes[i]);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        crc = ~crc;
        for (int i = 0; i < 4; ++i)
            bytes[29 + i] = char(crc >> (24 - 8 * i));
        // readAll() left the position at the end; the length is unchanged, so writing from the
        // start replaces the whole file.
        file.seek(0);
        file.write(bytes);
        file.close();

        Request request = load(path);
        QVERIFY(!request.handled);
        QCOMPARE(request.error.message, QStringLiteral("Image too large"));
    }

    void saveAndExportRequests()
    {
        QVERIFY(load(plainFile("base.png")).handled);

        Request bmp = save(dir.filePath("saved.bmp"));
        QVERIFY(bmp.handled);
        QVERIFY(bmp.error.isOk());
        QVERIFY(kernelData->saved);
        QCOMPARE(kernelData->mediaInfo.name, QStringLiteral("saved"));

        Request movie = save(dir.filePath("saved.avi"));
        QVERIFY(!movie.handled);

        // The extension is accepted, so the request counts as handled, and only the writing fails.
        // The saved flag, set by the BMP above, must drop to false again.
        Request nowhere = save(dir.filePath("no/such/folder/x.png"));
        QVERIFY(nowhere.handled);
        QCOMPARE(nowhere.error.message, QStringLiteral("Image format not supported or file save error"));
        QCOMPARE(nowhere.error.location, QStringLiteral("slotMediaSaveRequest()"));
        QVERIFY(!kernelData->saved);

        // This extension is offered for loading but not for export.
        Request jpf = exportTo(dir.filePath("x.jpf"));
        QVERIFY(!jpf.handled);
        Request badExport = exportTo(dir.filePath("no/such/folder/x.png"));
        QVERIFY(badExport.handled);
        QCOMPARE(badExport.error.location, QStringLiteral("slotMediaExportRequest()"));
    }

    // The export holds the picture as shown: the objects drawn into it, no packet.
    void exportDrawsTheObjects()
    {
        QVERIFY(load(plainFile("export-base.png")).handled);
        // Covers x 2 to 5 and y 3 to 6 of the 16 x 12 picture.
        canvasTool->addObject(0, canvasTool->newData(QPoint(2, 3), 4, QColor(0, 200, 0)));
        const QString path = dir.filePath("export.png");
        Request request = exportTo(path);
        QVERIFY(request.handled);
        QVERIFY(request.error.isOk());

        QByteArray packet;
        NvAppError error;
        std::unique_ptr<NvImage> exported(NvImageFileIO::readFile(path, packet, error));
        QVERIFY(exported);
        QVERIFY(packet.isEmpty());
        // Pixel x 3, y 4 lies inside the square: four rows down, then three pixels of three bytes.
        // Green 200 and blue 0 show the object's colour instead of the picture's.
        const unsigned char* inside = exported->data + 4 * exported->step + 3 * 3;
        QCOMPARE(int(inside[1]), 200);
        QCOMPARE(int(inside[0]), 0);
        std::unique_ptr<NvImage> original(knownFrame(16, 12));
        // Row 0 lies above the square, so it must still equal the source picture.
        QCOMPARE(std::memcmp(exported->data, original->data, size_t(original->step)), 0);
    }

    void printFile()
    {
        QVERIFY(load(plainFile("print-base.png")).handled);
        // Printing goes through a bitmap file in the settings folder, which is why the next check
        // looks for it there.
        QVERIFY(document->printPhoto());
        QVERIFY(QFile::exists(dir.filePath("PrintTmp.bmp")));

        // A folder that does not exist makes the temporary file fail. The path is put back
        // afterwards, as later tests use the same setting.
        NvAppSettings::theAppSettingsPath = dir.filePath("no/such/folder");
        QVERIFY(!document->printPhoto());
        NvAppSettings::theAppSettingsPath = dir.path();
    }

    void memoryImage()
    {
        QFile file(plainFile("memory.png", 9, 5));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        NvAppError error;
        std::unique_ptr<NvImage> image(NvPhotoEditor::loadPhoto(bytes.constData(), bytes.size(), error));
        QVERIFY(image);
        QCOMPARE(image->width, 9);
        // With a length of 0 the call must return null and fill in the error, even though the
        // pointer itself is valid.
        QVERIFY(!NvPhotoEditor::loadPhoto(bytes.constData(), 0, error));
        QCOMPARE(error.message, QStringLiteral("Unknow image format"));
    }

    // Objects, calibration, zoom and filters go into the file and come back from it exactly.
    void packetRoundTrip_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("png") << "png";
        QTest::newRow("tif") << "tif";
        QTest::newRow("jpg") << "jpg";
    }

    void packetRoundTrip()
    {
        QFETCH(QString, suffix);
        QVERIFY(load(plainFile("start.png")).handled);
        document->clearFilters();

        NvKernelObjectData* object = canvasTool->newData(QPoint(3, 2), 5, QColor(255, 0, 0));
        // Slot 0 is "pos". A keyframe at frame 12 with negative coordinates makes the file carry
        // more than the default values.
        object->setKeyframe(0, NvParamKeyframe(12, QPoint(-5, -7)));
        object->animated = true;
        canvasTool->addObject(4, object);
        // Taken as text now, because opening another picture removes the object from the kernel
        // data.
        const QString objectXml = xmlOf(canvasTool->descriptor, 4, object);
        QVERIFY(filterTool->createFilter(0));
        NvImageFilter* filter = kernelData->filterPipe->getFilter(0);
        QVERIFY(filter);
        // The position in the pipe and the index of the filter's data are separate numbers; the
        // data is looked up by the second.
        const int filterIndex = filter->dataIndex;
        QString filterXml = xmlOf(filterTool->descriptor, filterIndex, kernelData->getObject(FILTER_TYPE, filterIndex));
        // The micro sign is two bytes in UTF-8, so this name and the unit below also check that
        // text survives the packet's encoding.
        const QString calibration = QString::fromUtf8("obj 10x \xc2\xb5m");
        NvCalibData record;
        record.frameWidth = 812.5;
        record.unit = QString::fromUtf8("\xc2\xb5m");
        // The calibration has to exist before the second command can make it the current one.
        undoStack->push(new CmdCreateCalibration(calibration, record));
        undoStack->push(new CmdCurrentCalibration(calibration));
        kernelData->zoom = 2.5;

        const QString path = dir.filePath("document." + suffix);
        Request saved = save(path);
        QVERIFY(saved.handled);
        QVERIFY2(saved.error.isOk(), qPrintable(saved.error.message));

        // Another document in between, without any of it.
        QVERIFY(load(plainFile("other.png")).handled);
        document->clearFilters();
        // Undone in reverse: first no calibration is current, then the record is removed.
        undoStack->push(new CmdCurrentCalibration(QString()));
        undoStack->push(new CmdRemoveCalibration(calibration));
        kernelData->zoom = 1.0;
        // Proves that the old state is really gone, so whatever is found after reopening was read
        // from the file.
        QVERIFY(!kernelData->getObject(OBJECT_TYPE, 4));
        QVERIFY(!kernelData->filterPipe->getFilter(0));

        Request reopened = load(path);
        QVERIFY(reopened.handled);
        QCOMPARE(kernelData->zoom, 2.5);
        QCOMPARE(kernelData->currentCalibration, calibration);
        QString name("");
        const NvCalibData restored = kernelData->getCurrentCalibData(name);
        QCOMPARE(restored.frameWidth, 812.5);
        QCOMPARE(restored.unit, record.unit);
        // Unlike a filter, an object must come back under its old index, 4.
        NvKernelObjectData* restoredObject = kernelData->getObject(OBJECT_TYPE, 4);
        QVERIFY(restoredObject);
        QCOMPARE(xmlOf(canvasTool->descriptor, 4, restoredObject), objectXml);
        NvImageFilter* restoredFilter = kernelData->filterPipe->getFilter(0);
        QVERIFY(restoredFilter);
        QCOMPARE(restoredFilter->rtti(), FILTER_TYPE);
        // Exactly one filter was saved, so the next position must be empty.
        QVERIFY(!kernelData->filterPipe->getFilter(1));
        // The reopened filter may get another data index. The index attribute in the expected text
        // is therefore swapped for the new one, and everything else has to match exactly.
        QCOMPARE(xmlOf(filterTool->descriptor, restoredFilter->dataIndex,
                       kernelData->getObject(FILTER_TYPE, restoredFilter->dataIndex)),
                 filterXml.replace(QString("index=\"%1\"").arg(filterIndex),
                                   QString("index=\"%1\"").arg(restoredFilter->dataIndex)));
        QVERIFY(kernelData->saved);
    }

    // A width from a file may lie beyond any integer type; it still matches only a calibration
    // of the same width (a match pushes one command, a new calibration two).
    void hugeFrameWidthsAreCompared()
    {
        NvCalibData known;
        known.frameWidth = 1e300;
        known.unit = "mm";
        undoStack->push(new CmdCreateCalibration("huge", known));
        const QString packet =
            R"(<!DOCTYPE Vantorel_doc><Vantorel_data><Common Calibration="huge" CalibFrW="%1" Unit="mm"/></Vantorel_data>)";
        // The number of commands on the stack shows which path decodeMetadata() took, since both
        // paths end with "huge" as the current calibration.
        const int before = undoStack->count();
        document->decodeMetadata(packet.arg("1e300"));
        QCOMPARE(undoStack->count(), before + 1);
        document->decodeMetadata(packet.arg("2e300"));
        // One command from the first packet and two from the second, as 2e300 differs from the
        // known 1e300: three in all.
        QCOMPARE(undoStack->count(), before + 3);
        QCOMPARE(kernelData->currentCalibration, QStringLiteral("huge"));
        undoStack->push(new CmdCurrentCalibration(QString()));
        undoStack->push(new CmdRemoveCalibration("huge"));
    }

    // A packet whose nesting or attributes would hold the parser for minutes is refused at once:
    // the picture opens without the objects, and the log says why in one line.
    void hostilePacketCostsOnlyTheObjects_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("doctype");
        QTest::addColumn<QByteArray>("inside");
        QTest::addColumn<QByteArray>("attributes");
        const QByteArray plain = "<!DOCTYPE Vantorel_doc>";
        const QByteArray deep = nestedElements(100000);
        const QByteArray many = manyAttributes(1000000);
        // A small packet that grows in the parser: 1024 defaults on each of the 5000 elements
        // below would make 5,120,000 attributes.
        const QByteArray defaults = attributeDefaults("Vantorel_doc", "o", 1024);
        const QByteArray elements = QByteArray("<o/>").repeated(5000);
        // These defaults belong to an element the packet never uses, so the declarations alone are
        // the load.
        const QByteArray unused = attributeDefaults("Vantorel_doc", "zz", 50000);
        // PNG and TIFF store the packet in different ways, so each of the four packets is tried in
        // both.
        for (const char* suffix : {"png", "tif"}) {
            QTest::addRow("%s 100000 deep", suffix) << suffix << plain << deep << QByteArray();
            QTest::addRow("%s 1000000 attributes", suffix) << suffix << plain << QByteArray() << many;
            QTest::addRow("%s 1024 attribute defaults on 5000 elements", suffix)
                << suffix << defaults << elements << QByteArray();
            QTest::addRow("%s 50000 attribute defaults for no element", suffix)
                << suffix << unused << QByteArray() << QByteArray();
        }
    }

    void hostilePacketCostsOnlyTheObjects()
    {
        QFETCH(QString, suffix);
        QFETCH(QByteArray, doctype);
        QFETCH(QByteArray, inside);
        QFETCH(QByteArray, attributes);
        QVERIFY(load(plainFile("before.png")).handled);
        // Around the costly part the packet is ordinary: a zoom of 2 and an object with index 4.
        // If any of it were applied, the checks on zoom and object at the end would notice.
        const QByteArray packet = doctype + "<Vantorel_data><Common Zoom=\"2\"" + attributes +
                                  "/><Objects><Family Type=\"" + QByteArray::number(OBJECT_TYPE) +
                                  "\"><Object index=\"4\" anim=\"0\"/></Family><Family>" + inside +
                                  "</Family></Objects></Vantorel_data>";
        std::unique_ptr<NvImage> image(knownFrame(20, 10));
        FIBITMAP* bitmap = NvImageFileIO::bitmapFromImage(image.get());
        const bool attached = NvImageFileIO::attachPacket(bitmap, packet);
        const QString path = dir.filePath("hostile." + suffix);
        const bool saved = attached && NvImageFileIO::genericSaver(path, bitmap);
        // Freed before the check, because a failing QVERIFY leaves the function at once.
        NvImageFileIO::freeBitmap(bitmap);
        QVERIFY(saved);

        // Set to a value other than the packet's 2, so that an applied zoom can be told from an
        // ignored one.
        kernelData->zoom = 1.0;
        logLines.clear();
        NvAppError::theLogCB = keepLogLine;
        QElapsedTimer clock;
        clock.start();
        Request opened = load(path);
        const qint64 took = clock.elapsed();
        // Taken off before the first check that could leave the function, so that later tests do
        // not log into this list.
        NvAppError::theLogCB = nullptr;
        // Minutes before; under a second now on an idle machine. The bound leaves room for two busy
        // cores under the sanitizers, where the 1,000,000-attribute TIFF alone has taken 5 s.
        QVERIFY2(took < 20000, qPrintable(QString::number(took) + " ms"));
        QVERIFY(opened.handled);
        QVERIFY2(opened.error.isOk(), qPrintable(opened.error.message));
        // The picture must open in full: only the packet is dropped, and the request still ends
        // without an error.
        QVERIFY(shows(image.get(), false));
        QVERIFY(!kernelData->getObject(OBJECT_TYPE, 4));
        QCOMPARE(kernelData->zoom, 1.0);
        QCOMPARE(logLines.size(), 1);
        QVERIFY2(logLines.first().contains(path), qPrintable(logLines.first()));
    }

    // FreeImage would split a longer JPEG packet and read back only its first part.
    void jpegRefusesAPacketItCannotKeep()
    {
        QVERIFY(load(plainFile("many.png")).handled);
        // The descriptions of 700 objects add up to more than one JPEG packet can hold. The
        // remainders keep each one-pixel object inside the 16 x 12 picture.
        for (int index = 0; index < 700; ++index)
            canvasTool->addObject(index, canvasTool->newData(QPoint(index % 16, index % 12), 1, Qt::blue));
        const QString jpeg = dir.filePath("many.jpg");
        Request refused = save(jpeg);
        QVERIFY(refused.handled);
        QCOMPARE(refused.error.message, QStringLiteral("Image format not supported or file save error"));
        // Refusing must not leave a file behind that looks like a saved document.
        QVERIFY(!QFile::exists(jpeg));

        // The same document fits into a PNG, so the refusal above comes from the format and not
        // from the objects.
        const QString png = dir.filePath("many.png.png");
        QVERIFY(save(png).error.isOk());
        // Clears the objects from memory first; the 700 counted below then come from the file.
        QVERIFY(load(plainFile("empty.png")).handled);
        QVERIFY(load(png).handled);
        QCOMPARE(kernelData->getObjectsOfType(OBJECT_TYPE).size(), 700);
    }

    void previewStyles()
    {
        QSignalSpy processed(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalProcessedFrameReady);
        setPreview(PREVIEW_OFF, Qt::green);
        QVERIFY(load(plainFile("preview.png", 8, 2)).handled);
        document->clearFilters();
        QVERIFY(filterTool->createFilter(0));
        // The frame the insertion sent has come back; the loaded image's own frame may have been
        // cleared away with the filters.
        QTRY_VERIFY_WITH_TIMEOUT(processed.count() >= 1 && kernelData->filterPipe->framesInProgress() == 0, 30000);
        // From here on the spy counts only the frame requested below, and resetting the pixel
        // makes sure the value checked later belongs to that frame.
        processed.clear();
        TestFilter::firstPixel = -1;
        NvImage* current = kernelData->image;
        QVERIFY(document->processMainImage(0, false));
        // Style 0 shows the unprocessed image at once; the result is still computed and stored.
        QVERIFY(shows(current, false));
        QTRY_VERIFY_WITH_TIMEOUT(processed.count() >= 1, 30000);
        // The pipe got red and blue swapped: the first pixel is red 100, green 10, blue 0.
        QCOMPARE(TestFilter::firstPixel.load(), 100 | 10 << 8 | 0 << 16);
        // The stored result is back in blue, green, red order: blue 0 became 255 and red 100
        // became 155.
        NvImage* result = kernelData->imageSegmented;
        QVERIFY(result->data);
        QCOMPARE(int(result->data[0]), 255);
        QCOMPARE(int(result->data[2]), 155);
        // Checked again because the arrival of the result must not change what style 0 shows.
        QVERIFY(shows(current, false));

        // No new frame is requested: changing the style alone must bring up the stored result.
        setPreview(PREVIEW_ON, Qt::green);
        QVERIFY(shows(current, true));

        // The result's first channel is the overlay's opacity: 255 where the image's blue is 0
        // (the left half), 0 on the right, where the image stays as it is.
        setPreview(PREVIEW_OVERLAY, QColor(1, 2, 3));
        // Row 1 is checked. At x 2 the overlay colour 1, 2, 3 covers the image; at x 5 the image
        // shows through with red 101, green 15, blue 255.
        const QImage overlay = shown();
        for (int x = 0; x < 8; ++x) {
            const unsigned char* pixel = current->data + current->step + 3 * x;
            const QRgb expected = x < 4 ? qRgb(1, 2, 3) : qRgb(pixel[2], pixel[1], pixel[0]);
            QCOMPARE(overlay.pixel(x, 1), expected);
        }
        // Back to style 0: the unprocessed image again.
        setPreview(PREVIEW_OFF, Qt::green);
        QVERIFY(shows(current, false));
        document->clearFilters();
    }

    void newImageSizesTheCanvas_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("preview off") << int(PREVIEW_OFF);
        QTest::newRow("preview on") << int(PREVIEW_ON);
        QTest::newRow("overlay") << int(PREVIEW_OVERLAY);
    }

    // A new image gives the canvas its size at once, whatever the preview, so that the view is
    // fitted to it before its frame comes back from the pipe; a frame of the image it replaced,
    // still in the pipe, is never shown on it.
    void newImageSizesTheCanvas()
    {
        QFETCH(int, style);
        document->clearFilters();
        QVERIFY(filterTool->createFilter(0));
        setPreview(PreviewStyle(style), Qt::green);
        QList<QSizeF> sizes;
        // Serves as the context of the connection. It is declared after the list, so it is
        // destroyed first and the lambda can never write to a list that is gone.
        QObject watch;
        connect(document->canvas, &QGraphicsScene::sceneRectChanged, &watch,
                [&sizes](const QRectF& rect) { sizes << rect.size(); });
        // The large image is replaced while its frame is in the pipe.
        const QList<QPair<QSize, bool>> images{
            {{37, 29}, true}, {{1203, 901}, false}, {{37, 29}, true}, {{1203, 901}, true}};
        // The flag tells whether to wait for the frame. The second image is not waited for, so its
        // 1203 x 901 frame can still be under way when the third, 37 x 29, is set.
        for (const auto& [size, wait] : images) {
            sizes.clear();
            document->setCapturedPhoto(knownFrame(size.width(), size.height()), 1.0, QStringLiteral("test"));
            // Checked before the event loop runs again, so the size must come from setting the
            // image and not from its processed frame.
            QCOMPARE(document->canvas->sceneRect(), QRectF(QPointF(0, 0), QSizeF(size)));
            if (!wait)
                continue;
            // An empty pipe alone does not tell whose result is stored, so the width is compared
            // as well.
            QTRY_VERIFY_WITH_TIMEOUT(kernelData->filterPipe->framesInProgress() == 0 &&
                                         kernelData->imageSegmented->width == size.width(),
                                     30000);
            // A late frame of the replaced image would appear here as a change to its size, even
            // if the canvas was corrected afterwards.
            for (const QSizeF& shown : std::as_const(sizes))
                QCOMPARE(shown, QSizeF(size));
        }
        setPreview(PREVIEW_OFF, Qt::green);
        document->clearFilters();
    }
};

// The scene, the tool box and the filter widgets need a full application object, which this macro
// creates before the tests run.
QTEST_MAIN(TestNvPhotoEditor)
#include "tst_NvPhotoEditor.moc"
