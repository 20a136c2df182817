#ifndef NVTZKERNELDATA_H
#define NVTZKERNELDATA_H

#include <QColor>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QSize>
#include <QString>

#include <atomic>
#include <mutex>

#include "NvCalibData.h"
#include "NvMediaInfo.h"

class NvCvManipulator;
class NvFilterManipulator;
class NvImage;
class NvImageFilterPipe;
class NvKernelObjectData;
class NvKernelObjectDataDescr;
class QDomDocument;
class QDomElement;
class QProgressDialog;

// The kernel's process-wide store: the type registry, the object store (type id -> object index
// -> object data), the calibrations, the zoom, the current, processed and mask images, the
// preview settings, the saved flag, the media description and the filter pipe.
//
// Threads: the GUI thread creates the instance, registers the types, runs the undo commands and
// replaces the images. The pipe's workers read the store and the mask settings.
// - objectsMutex guards `objects` with every inner map and the keyframes of the stored data. The
//   lookups below take it themselves; a caller that reads keyframes takes it around its reads and
//   uses the ...Unlocked forms inside (the mutex is not recursive).
// - maskMutex guards `cachedMask` and `cachedMaskValid`; the mask filter holds it while it builds
//   and composites the mask, the setters below take it. It is taken before objectsMutex.
// - The mask switches and the current view are atomics, read by the workers once per frame.
// - Everything else is used on the GUI thread only.
class NvTZKernelData
{
public:
    typedef QMap<int, NvKernelObjectData*> ObjectMap;

    static NvTZKernelData* getInstance();
    ~NvTZKernelData();
    NvTZKernelData(const NvTZKernelData&) = delete;
    NvTZKernelData& operator=(const NvTZKernelData&) = delete;

    // Blocks the pipe's input and stops its threads for good, letting the frames in a filter finish.
    // Runs by itself when the application object goes, and when the kernel data is destroyed.
    void stopPipe();

    // Registration: a type id belongs to one canvas tool or one filter tool.
    bool registerObjectType(NvCvManipulator* tool, int type);
    bool registerFilterType(NvFilterManipulator* tool, int type);
    bool registerDataDescriptor(NvKernelObjectDataDescr* descr, int type);
    NvKernelObjectDataDescr* getDataDescriptor(int type);
    NvCvManipulator* getCvManipulator(int type);
    NvFilterManipulator* getFilterManipulator(int type);
    // The tool of the type under which `data` is stored.
    NvCvManipulator* getCvManipulator(NvKernelObjectData* data);
    NvFilterManipulator* getFilterManipulator(NvKernelObjectData* data);
    // The registered tools in ascending order of type id, each once.
    QList<NvCvManipulator*> getCvManipulatorList();
    QList<NvFilterManipulator*> getFilterManipulatorList();

    // The objects of a type; nullMap for a type that no tool registered. Valid as long as the
    // store: entries are never removed.
    ObjectMap& getObjectsOfType(int type);
    bool isNullMap(const ObjectMap& map);
    NvKernelObjectData* getObject(int type, int index);
    int getObjectIdx(NvKernelObjectData* data);
    // The same lookups for a caller that holds objectsMutex.
    ObjectMap& getObjectsOfTypeUnlocked(int type);
    NvKernelObjectData* getObjectUnlocked(int type, int index);
    // Deletes the objects of every type, those of filter types only with `withFilters`; empties the
    // cached mask and clears the current view. Emits nothing.
    void clearObjects(bool withFilters);
    void createXMLFromObjectData(int index, NvKernelObjectData* data, QDomDocument& doc, QDomElement& element,
                                 QProgressDialog* progress);
    void createObjectDataFromXML(int type, const QDomElement& element, QProgressDialog* progress);

    // The setters take the given image and delete the one held before, unless it is the same.
    void setImage(NvImage* image);
    void setImageSegmented(NvImage* image);
    void setCachedMask(NvImage* image);
    // Marks the cached mask for rebuilding; a valid colour also becomes its colour.
    void invalidateCachedMask(QColor colour);
    QSize getCurrentImageSize();

    // The current calibration's record; sets a non-null `name` to its name.
    NvCalibData getCurrentCalibData(QString& name);

    double zoom;
    bool saved;
    QString currentCalibration;
    QMap<QString, NvCalibData> calibrations;
    QMap<int, ObjectMap> objects;
    // Returned for unregistered types; holds only -1 -> null and never changes.
    ObjectMap nullMap;
    // Tools are deleted with the main window while the kernel data lives on.
    QMap<int, QPointer<NvCvManipulator>> cvManipulators;
    QMap<int, QPointer<NvFilterManipulator>> filterManipulators;
    QMap<int, NvKernelObjectDataDescr*> dataDescriptors;
    // Readers widen it to a signed 64-bit frame number without sign extension.
    quint32 currentFrame;
    PreviewStyle previewStyle;
    QColor overlayColor;
    NvMediaInfo mediaInfo;
    NvImage* image;
    // Four channels: the mask colour and, in the alpha channel, the mask shape.
    NvImage* cachedMask;
    bool cachedMaskValid;
    std::atomic<bool> showMasks;
    std::atomic<bool> masksAnimated;
    std::atomic<bool> invertMasks;
    NvImage* imageSegmented;
    NvImageFilterPipe* filterPipe;
    std::atomic<int> currentViewType;
    std::atomic<int> currentViewIndex;
    QMutex objectsMutex;
    std::mutex maskMutex;

    static NvTZKernelData* theKernelData;

private:
    NvTZKernelData();
    int typeOfData(NvKernelObjectData* data);
};

#endif
