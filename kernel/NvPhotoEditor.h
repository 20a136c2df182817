#ifndef NVPHOTOEDITOR_H
#define NVPHOTOEDITOR_H

#include <QColor>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUndoStack>
#include <functional>

#include "NvAppError.h"
#include "NvCalibData.h"
#include "NvCvEditor.h"
#include "NvMediaInfo.h"
#include "NvTZSignalCenter.h"

class MyQCanvas;
class NvCanvasImage;
class NvCvObject;
class NvImage;
class NvKernelObjectData;
class NvTZKernelData;
class QDomDocument;
namespace NvMetadataPacket {
struct Content;
}
class QGraphicsItem;
struct FIBITMAP;

// The image document: installs captured, computed and opened images as the current document,
// sends every frame to be shown through the filter pipe and shows the result in the preview
// style, reads and writes image files with the metadata packet, and answers the signal centre's
// extension, load, save and export requests for image files.
//
// Pixels: the document's images are blue-green-red, as FreeImage delivers them; the pipe works on
// red-green-blue, so the frame sent in has red and blue swapped and the pipe swaps them back.
//
// Threads: GUI thread, except the readers (genericLoader, loadImageFile, loadImageBuffer and both
// loadPhoto), which touch no member and may run on any thread.
class NvPhotoEditor : public QObject
{
    Q_OBJECT

public:
    NvPhotoEditor(QObject* parent = nullptr, const char* name = nullptr);
    ~NvPhotoEditor() override;

    // Created by its first user, never deleted.
    static NvPhotoEditor* theInstance;

    void setUndoStack(QUndoStack* stack);
    bool isImageNull();

    // Image files. The images returned belong to the caller.
    static FIBITMAP* genericLoader(const QString& path, int flags);
    static NvImage* loadImageFile(const QString& path, QString& metadata, NvAppError& error);
    static NvImage* loadPhoto(const QString& path, NvAppError& error);
    // An encoded image of `length` bytes held in memory (a camera transfer).
    static NvImage* loadImageBuffer(const void* buffer, qint64 length, NvAppError& error);
    static NvImage* loadPhoto(const void* buffer, qint64 length, NvAppError& error);
    static bool genericSaver(const QString& path, FIBITMAP* bitmap);
    bool saveImageFile(const QString& path, bool forExport);
    bool savePhoto(const QString& path);
    bool exportPhoto(const QString& path);
    // Writes the export form of the current image to "PrintTmp.bmp" in the settings folder;
    // whether it was written.
    bool printPhoto();
    void drawCalibObjectsOnPhoto(QImage& image);

    // The metadata packet.
    QString codeMetadata();
    // The packet as a document: "Common" with the zoom and the current calibration, and "Objects"
    // with one family per canvas-object type in ascending type id (empty ones too), then one per
    // pipe filter in pipe order. `beforeObject` runs before each object is written, with its
    // number from 1 and the number of pipe filters plus stored objects.
    void buildMetadata(QDomDocument& document, const std::function<void(int, int)>& beforeObject = {});
    // Makes the calibration of a packet or project current: a stored one of the same name, unit and
    // frame width to a thousandth, else a new one (undoable commands on the document's stack).
    void applyCalibration(const QString& name, const NvCalibData& read);
    static bool saveMetadata(FIBITMAP* bitmap, const QString& text);
    static QString findMetadata(FIBITMAP* bitmap);
    void decodeMetadata(const QString& text);
    bool areFiltersInMetadata(const QString& text);
    // The same for a packet already parsed: a load reads its packet once for both questions.
    void decodeMetadata(const NvMetadataPacket::Content& content);
    bool areFiltersInMetadata(const NvMetadataPacket::Content& content) const;

    // New media. `image` passes to the kernel data.
    void setCapturedPhoto(NvImage* image, double zoom, const QString& name);
    void makeCleanState();
    void clearCanvasObjects();
    void clearFilters();
    void connectFilterPipeSignals(bool on);

    // Processing and display.
    bool processMainImage(qint64 frame, bool parameterChange);
    void putImageOnCanvas(NvImage* image, bool update);

    MyQCanvas* canvas;
    // The main window's view; it may be deleted before the document.
    QPointer<NvCvEditor> cvEditor;

public Q_SLOTS:
    void slotGetLoadExtensions(QMap<QString, QStringList>& aMap);
    void slotGetSaveExtensions(QMap<QString, QStringList>& aMap);
    void slotMediaLoadRequest(const QString& aFile, bool anActivate, bool& isHandled, NvAppError& anErr);
    void slotMediaSaveRequest(const QString& aFile, bool& isHandled, NvAppError& anErr);
    void slotMediaExportRequest(const QString& aFile, bool& isHandled, NvAppError& anErr);
    void slotNewMediaReadyInKernel(const NvMediaInfo& anInfo, bool& aCleanedUp);

protected Q_SLOTS:
    void slotImageProcessed(NvImage* anImage, Int64 aFrame);
    void slotFrameReadyPlayoutInKernel(Int64 aFrame);
    void slotFrameReadyStopInKernel(Int64 aFrame);
    void slotPreviewSettingsChangedInKernel(PreviewStyle aStyle, const QColor& anOvrColor);
    void slotObjectChangedInKernel(int aType, int aIdx, const NvKernelObjectData* aData);
    void slotFilterChangedInKernel();

private:
    // The road of an opened file, after the request has read it.
    void installLoadedImage(NvImage* image, const QString& path, const QString& packet);
    // Announces a new medium to the other components, with `busy` set.
    void announceNewMedia(const NvMediaInfo& info);
    void announceMediaLoaded();
    // The processed image laid over the current image in the overlay colour; a new image, or null.
    NvImage* makeOverlay(NvImage* processed);
    // Canvas items at 1026 and above are the overlay objects and the calibration grid, ruler and
    // sight; below are the image items.
    static NvCvObject* overlayObject(QGraphicsItem* item);
    void removeCanvasObjects(bool pathsOnly);
    void removeFilterWithoutTool(int position);
    qint64 currentFrameNumber() const;

    NvCanvasImage* canvasImage;
    NvTZKernelData* kernelData;
    QStringList loadExtensions;
    QStringList saveExtensions;
    QPointer<QUndoStack> undoStack;
    bool busy;
    bool playoutRunning;
    // putImageOnCanvas is processing events. A frame shown from in there does not process them
    // again: with frames arriving all the time, each nested round would take in the frames posted
    // meanwhile, the stack would grow and the outer event loop, with user input, would wait for
    // seconds.
    bool processingShownEvents;
};

#endif
