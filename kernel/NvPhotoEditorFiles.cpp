// The file side of the document: image files, the export and print forms, the metadata packet
// and the signal centre's file requests.

#include "NvPhotoEditor.h"

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QUndoStack>

#include <cmath>
#include <memory>

#include "NvAppSettings.h"
#include "NvCalibrationCommands.h"
#include "NvCanvasImage.h"
#include "NvCvObject.h"
#include "NvImage.h"
#include "NvImageFileIO.h"
#include "NvImageFilter.h"
#include "NvImageFilterPipe.h"
#include "NvMetadataPacket.h"
#include "NvPixelCore.h"
#include "NvTZKernelData.h"

namespace {

// An export or print larger than this is refused with a warning box.
const qint64 MAX_EXPORT_BYTES = 50000000;

// Frees the FreeImage bitmap on each way out of saveImageFile, including the early returns after a
// packet that could not be attached.
struct BitmapDeleter
{
    void operator()(FIBITMAP* bitmap) const { NvImageFileIO::freeBitmap(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

void fillError(NvAppError& error, const QString& location, const QString& message)
{
    error.setError(NvAppError::CAT_ERROR, 0, 0, nullptr, location, QStringLiteral("NvPhotoEditor"), message);
}

} // namespace

FIBITMAP* NvPhotoEditor::genericLoader(const QString& path, int flags)
{
    return NvImageFileIO::genericLoader(path, flags);
}

// `metadata` is set on both outcomes: a failed read empties it, so a caller that reuses its string
// does not keep the packet of an earlier file.
NvImage* NvPhotoEditor::loadImageFile(const QString& path, QString& metadata, NvAppError& error)
{
    QByteArray packet;
    NvImage* image = NvImageFileIO::readFile(path, packet, error);
    metadata = image ? NvMetadataPacket::textFromBytes(packet) : QString();
    return image;
}

NvImage* NvPhotoEditor::loadPhoto(const QString& path, NvAppError& error)
{
    QString packet;
    return loadImageFile(path, packet, error);
}

NvImage* NvPhotoEditor::loadImageBuffer(const void* buffer, qint64 length, NvAppError& error)
{
    return NvImageFileIO::readBuffer(buffer, length, error);
}

NvImage* NvPhotoEditor::loadPhoto(const void* buffer, qint64 length, NvAppError& error)
{
    return loadImageBuffer(buffer, length, error);
}

bool NvPhotoEditor::genericSaver(const QString& path, FIBITMAP* bitmap)
{
    return NvImageFileIO::genericSaver(path, bitmap);
}

// A plain save writes the current image as it is and attaches the metadata packet, so the overlays
// can be read back as objects. An export or print paints the visible overlays into the pixels and
// carries no packet. False stands for a missing image, a refused size, a failed conversion or a
// failed write.
bool NvPhotoEditor::saveImageFile(const QString& path, bool forExport)
{
    NvImage* source = kernelData->image;
    // With the preview on, an export takes the segmented image; a plain save takes the current
    // image whatever the preview style is.
    if (forExport && kernelData->previewStyle == PREVIEW_ON)
        source = kernelData->imageSegmented;
    if (!source || !source->data)
        return false;

    Bitmap bitmap;
    if (forExport) {
        // The product is formed in 64 bits so that large dimensions cannot wrap below the limit.
        // 3000 rows of 12000 bytes give 36000000 and pass; 4000 rows of 15000 bytes give 60000000
        // and are refused.
        if (quint64(source->height) * quint64(source->step) > quint64(MAX_EXPORT_BYTES)) {
            QMessageBox::warning(nullptr, tr("Warning"), tr("The image is too big for export or print."),
                                 QMessageBox::Ok);
            return false;
        }
        QImage picture = source->getQImage(QRect());
        drawCalibObjectsOnPhoto(picture);
        // drawCalibObjectsOnPhoto leaves 32-bit pixels, so depth() / 8 gives 4 channels and the
        // rows have no padding. The conversion to 3 channels then brings the picture to the layout
        // that is saved.
        NvImage pixels(picture.width(), picture.height(), picture.depth() / 8, picture.bits());
        if (!pixels.data || NvPixelCore::getInstance()->convertChannelNum(&pixels, 3) != NvPixelCore::ERR_OK)
            return false;
        bitmap.reset(NvImageFileIO::bitmapFromImage(&pixels));
    } else {
        bitmap.reset(NvImageFileIO::bitmapFromImage(source));
    }
    if (!bitmap)
        return false;

    if (!forExport) {
        const QString packet = codeMetadata();
        // A JPEG stores a longer packet split over several segments, of which only the first is
        // read back: the overlays would be lost without notice.
        if (findImageFormat(path) == NvImageFileIO::FORMAT_JPEG &&
            NvMetadataPacket::bytesFromText(packet).size() + 1 > NvImageFileIO::MAX_JPEG_PACKET_BYTES)
            return false;
        // If the packet cannot be attached, nothing is written: the caller gets a failure instead
        // of a file without its overlays.
        if (!saveMetadata(bitmap.get(), packet))
            return false;
    }
    return genericSaver(path, bitmap.get());
}

// The result goes straight into the saved flag, so a failed save also marks the document as
// unsaved. The path is taken over only for format codes below 50: saving a frame of a movie (50 to
// 99) leaves the movie's own path in place.
bool NvPhotoEditor::savePhoto(const QString& path)
{
    kernelData->saved = saveImageFile(path, false);
    if (kernelData->saved && kernelData->mediaInfo.formatCode < 50)
        kernelData->mediaInfo.setMediaFilePath(path);
    return kernelData->saved;
}

bool NvPhotoEditor::exportPhoto(const QString& path)
{
    return saveImageFile(path, true);
}

// The print form goes through the export branch of saveImageFile, so the size limit and its
// warning box apply here too.
bool NvPhotoEditor::printPhoto()
{
    if (isImageNull())
        return false;
    const QString name =
        QDir::toNativeSeparators(QFileInfo(NvAppSettings::theAppSettingsPath + "/PrintTmp.bmp").absoluteFilePath());
    return saveImageFile(name, true);
}

// Replaces `image` with a copy that has the overlays painted on, always in 32-bit RGB whatever
// format came in; saveImageFile relies on that when it works out the channel count.
void NvPhotoEditor::drawCalibObjectsOnPhoto(QImage& image)
{
    QPixmap pixmap = QPixmap::fromImage(image);
    {
        // The painter lives in its own block because it must have finished with the pixmap before
        // the pixmap is turned back into an image.
        QPainter painter(&pixmap);
        // Ascending order paints the lowest item first, so overlapping objects cover each other as
        // they do on the canvas.
        const QList<QGraphicsItem*> items = canvas->items(Qt::AscendingOrder);
        for (QGraphicsItem* item : items) {
            NvCvObject* object = overlayObject(item);
            if (object && object->isVisible())
                object->drawShape(painter);
        }
    }
    image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}

QString NvPhotoEditor::codeMetadata()
{
    QDomDocument document(QStringLiteral("Vantorel_doc"));
    buildMetadata(document);
    return document.toString(1);
}

// Canvas objects can be written straight from the store, whose map runs in ascending type id.
// Filters must keep their pipe order, so they are first sorted into one slot per pipe position and
// written in a second pass.
void NvPhotoEditor::buildMetadata(QDomDocument& document, const std::function<void(int, int)>& beforeObject)
{
    QDomElement root = document.createElement(QStringLiteral("Vantorel_data"));
    QString calibrationName(QLatin1String(""));
    const NvCalibData calibration = kernelData->getCurrentCalibData(calibrationName);

    QDomElement common = document.createElement(QStringLiteral("Common"));
    common.setAttribute(QStringLiteral("Zoom"), kernelData->zoom);
    common.setAttribute(QStringLiteral("Calibration"), calibrationName);
    common.setAttribute(QStringLiteral("CalibFrW"), calibration.frameWidth);
    common.setAttribute(QStringLiteral("Unit"), calibration.unit);
    root.appendChild(common);

    QDomElement objects = document.createElement(QStringLiteral("Objects"));
    NvImageFilterPipe* pipe = kernelData->filterPipe;
    QList<NvKernelObjectData*> filterSlots;
    // The pipe is walked until getFilter returns null, which gives one empty slot for each filter.
    for (int position = 0; pipe->getFilter(position); ++position)
        filterSlots.append(nullptr);

    // The store is copied under its mutex; writing the XML then runs without it, since the
    // descriptors may take it themselves.
    QMap<int, NvTZKernelData::ObjectMap> store;
    {
        // Only the maps are copied; the data pointers are shared with the store, so the objects
        // must stay alive until the XML is written.
        QMutexLocker lock(&kernelData->objectsMutex);
        store = kernelData->objects;
    }
    // An upper bound for the progress number, since a filter counts both as a slot and as a stored
    // object. With 2 filters and 3 canvas objects, all stored, the total is 7 while the numbers
    // run to 5.
    int total = int(filterSlots.size());
    for (const NvTZKernelData::ObjectMap& type : std::as_const(store))
        total += int(type.size());
    int written = 0;
    const auto writeObject = [&](int index, NvKernelObjectData* data) {
        if (beforeObject)
            beforeObject(++written, total);
        QDomElement object = document.createElement(QStringLiteral("Object"));
        kernelData->createXMLFromObjectData(index, data, document, object, nullptr);
        return object;
    };
    for (auto type = store.cbegin(); type != store.cend(); ++type) {
        // A type without a filter manipulator is a canvas-object type. Its family is appended even
        // when it has no objects.
        if (!kernelData->getFilterManipulator(type.key())) {
            QDomElement family = document.createElement(QStringLiteral("Family"));
            family.setAttribute(QStringLiteral("Type"), type.key());
            for (auto entry = type->cbegin(); entry != type->cend(); ++entry) {
                QDomElement object = writeObject(entry.key(), entry.value());
                if (!object.isNull())
                    family.appendChild(object);
            }
            objects.appendChild(family);
            continue;
        }
        // Stored data belongs to a pipe filter when both type and data index agree. If the pipe
        // holds type 9 and then type 4, the store yields 4 first; it lands in slot 1, then 9 in
        // slot 0, and the second pass writes 9 before 4. Stored filter data that matches no pipe
        // filter is not written.
        for (auto entry = type->cbegin(); entry != type->cend(); ++entry) {
            for (int position = 0; position < filterSlots.size(); ++position) {
                const NvImageFilter* filter = pipe->getFilter(position);
                if (filter && filter->rtti() == type.key() && filter->dataIndex == entry.key())
                    filterSlots[position] = entry.value();
            }
        }
    }
    // A pipe filter without stored data is left out.
    for (int position = 0; position < filterSlots.size(); ++position) {
        NvKernelObjectData* data = filterSlots[position];
        if (!data)
            continue;
        const NvImageFilter* filter = pipe->getFilter(position);
        QDomElement family = document.createElement(QStringLiteral("Family"));
        family.setAttribute(QStringLiteral("Type"), filter->rtti());
        QDomElement object = writeObject(filter->dataIndex, data);
        // Unlike the canvas types, a filter whose object comes back null leaves no empty family
        // behind.
        if (object.isNull())
            continue;
        family.appendChild(object);
        objects.appendChild(family);
    }

    root.appendChild(objects);
    document.appendChild(root);
}

bool NvPhotoEditor::saveMetadata(FIBITMAP* bitmap, const QString& text)
{
    return NvImageFileIO::attachPacket(bitmap, NvMetadataPacket::bytesFromText(text));
}

QString NvPhotoEditor::findMetadata(FIBITMAP* bitmap)
{
    return NvMetadataPacket::textFromBytes(NvImageFileIO::findPacket(bitmap));
}

// Text that does not parse changes nothing: zoom, calibration and objects stay as they are.
void NvPhotoEditor::decodeMetadata(const QString& text)
{
    NvMetadataPacket::Content content;
    if (NvMetadataPacket::parse(text, content))
        decodeMetadata(content);
}

// Without a "Common" part the zoom and calibration are kept and only the objects are created.
// Families are taken in packet order, which for filters is the pipe order that buildMetadata
// wrote.
void NvPhotoEditor::decodeMetadata(const NvMetadataPacket::Content& content)
{
    if (content.hasCommon) {
        kernelData->zoom = content.zoom;
        NvCalibData read;
        read.frameWidth = content.calibrationFrameWidth;
        read.unit = content.unit;
        applyCalibration(content.calibrationName, read);
    }
    for (const NvMetadataPacket::Family& family : std::as_const(content.families)) {
        for (const QDomElement& object : family.objects)
            kernelData->createObjectDataFromXML(family.type, object, nullptr);
    }
}

void NvPhotoEditor::applyCalibration(const QString& name, const NvCalibData& read)
{
    // Frame widths are compared to a thousandth, so a value that went through text still matches.
    // Truncated as doubles: a width from a file may lie beyond any integer type.
    const double readWidth = std::trunc(read.frameWidth * 1000);
    bool found = false;
    for (auto known = kernelData->calibrations.cbegin(); known != kernelData->calibrations.cend(); ++known) {
        // All three must agree. Widths 12.3456 and 12.3459 both truncate to 12345 and count as the
        // same; 12.3466 gives 12346 and does not.
        if (known.key() == name && std::trunc(known->frameWidth * 1000) == readWidth && known->unit == read.unit) {
            found = true;
            break;
        }
    }
    // The change is made only through commands, so without an undo stack the calibration is
    // ignored.
    if (!undoStack)
        return;
    if (found) {
        undoStack->push(new CmdCurrentCalibration(name));
    } else if (read.frameWidth != 0.0 && !read.unit.isEmpty()) {
        // Creation is pushed first because the second command refers to the calibration by name,
        // and push runs each command at once. A zero width or an empty unit describes no
        // calibration, so the current one stays.
        undoStack->push(new CmdCreateCalibration(name, read));
        undoStack->push(new CmdCurrentCalibration(name));
    }
}

bool NvPhotoEditor::areFiltersInMetadata(const QString& text)
{
    NvMetadataPacket::Content content;
    return NvMetadataPacket::parse(text, content) && areFiltersInMetadata(content);
}

bool NvPhotoEditor::areFiltersInMetadata(const NvMetadataPacket::Content& content) const
{
    for (const NvMetadataPacket::Family& family : std::as_const(content.families)) {
        // A family without objects does not count, so a filter type that is merely named in the
        // packet gives false.
        if (!family.objects.isEmpty() && kernelData->getFilterManipulator(family.type))
            return true;
    }
    return false;
}

void NvPhotoEditor::slotGetLoadExtensions(QMap<QString, QStringList>& aMap)
{
    // The list is appended to, so extensions that another component entered under the same key are
    // kept.
    aMap[tr("Images")] += loadExtensions;
}

void NvPhotoEditor::slotGetSaveExtensions(QMap<QString, QStringList>& aMap)
{
    if (kernelData->mediaInfo.formatCode <= 49)
        aMap[tr("Images")] += saveExtensions;
}

// The request goes to each component in turn; one already handled, arriving while the document is
// busy, or with a foreign extension is left alone. A failed read leaves `isHandled` false, with
// the reader's error in `anErr`.
void NvPhotoEditor::slotMediaLoadRequest(const QString& aFile, bool, bool& isHandled, NvAppError& anErr)
{
    if (isHandled || busy || !loadExtensions.contains(QFileInfo(aFile).suffix().toLower()))
        return;
    QString packet;
    NvImage* image = loadImageFile(aFile, packet, anErr);
    if (!image)
        return;
    isHandled = true;
    installLoadedImage(image, aFile, packet);
}

void NvPhotoEditor::slotMediaSaveRequest(const QString& aFile, bool& isHandled, NvAppError& anErr)
{
    if (isHandled || busy || findImageFormat(aFile) == NvImageFileIO::FORMAT_UNKNOWN)
        return;
    if (!savePhoto(aFile))
        fillError(anErr, QStringLiteral("slotMediaSaveRequest()"), tr("Image format not supported or file save error"));
    // Set after a failure as well: the format was recognised here, so the request counts as
    // handled and the error tells the outcome.
    isHandled = true;
}

void NvPhotoEditor::slotMediaExportRequest(const QString& aFile, bool& isHandled, NvAppError& anErr)
{
    if (isHandled || busy || findImageFormat(aFile) == NvImageFileIO::FORMAT_UNKNOWN)
        return;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // A failure fills the error and falls through instead of returning, so the override cursor set
    // above is removed on both paths.
    if (!exportPhoto(aFile))
        fillError(anErr, QStringLiteral("slotMediaExportRequest()"),
                  tr("Image format not supported or file save error"));
    QApplication::restoreOverrideCursor();
    isHandled = true;
}
