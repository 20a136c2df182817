#ifndef NVTZSIGNALCENTER_H
#define NVTZSIGNALCENTER_H

#include <QColor>
#include <QDomDocument>
#include <QDomElement>
#include <QMap>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include "NvAppError.h"
#include "NvCalibData.h"
#include "NvKernelObjectData.h"
#include "NvMediaInfo.h"

class NvImageFilter;

// Signed 64-bit frame numbers travel under this type name; connections name it so.
typedef qint64 Int64;

// The kernel-wide broadcast hub: components announce changes by emitting its signals and listen by
// connecting their own slots. It holds no state.
//
// Request signals (extension lists, load, save, export, new medium) pass reference parameters that
// the receivers fill: they reach the receivers in connection order, and a receiver that takes a
// file request sets the handled flag, which later receivers respect.
//
// Threads: every signal is emitted on the GUI thread; the request signals only work with direct
// delivery and must never be emitted from another thread. The first getInstance() happens on the
// GUI thread before any other thread could call it.
class NvTZSignalCenter : public QObject
{
    Q_OBJECT

public:
    static NvTZSignalCenter* getInstance();
    ~NvTZSignalCenter() override;

Q_SIGNALS:
    void signalMediaLoaded();
    void signalCalibrationCreated(const QString&, const NvCalibData&);
    void signalCalibrationChanged(const QString&, const NvCalibData&);
    void signalAfterCalibrationChanged(const QString&, const NvCalibData&);
    void signalCalibrationCurrent(const QString&, const NvCalibData& aData);
    void signalCalibrationRemoved(const QString&);
    void signalCalibrationRenamed(const QString&, const QString&);
    void signalObjectShow(int, int, bool);
    void signalObjectShowValue(int aType, int aIdx, const QString& aValName);
    void signalObjectCreated(int, int, const NvKernelObjectData*);
    void signalObjectRemoved(int, int);
    void signalObjectBeforeRemove(int, int);
    void signalObjectChanged(int, int, const NvKernelObjectData*);
    void signalObjectColorChanged(int, int, const QColor&);
    void signalGetLoadExtensions(QMap<QString, QStringList>& aMap);
    void signalGetSaveExtensions(QMap<QString, QStringList>& aMap);
    void signalGetExportExtensions(QMap<QString, QStringList>& aMap);
    void signalMediaLoadRequest(const QString& aName, bool anActivate, bool& isHandled, NvAppError& anError);
    void signalNewMediaReady(const NvMediaInfo& anInfo, bool& aCleanedUp);
    void signalMediaSaveRequest(const QString& aName, bool& isHandled, NvAppError& anError);
    void signalMediaExportRequest(const QString& aName, bool& isHandled, NvAppError& anError);
    void signalMetadataAboutToSave(QDomDocument& doc, QDomElement& rootElem);
    void signalMetadataAboutToLoad(QDomElement& rootElem);
    void signalCanvasEditorPressed();
    void signalPlayoutStarted(Int64 aFrame);
    void signalFrameChanged(Int64 aFrame);
    void signalFrameReadyPlayout(Int64 aFrame);
    void signalFrameReadyStop(Int64 aFrame);
    void signalProcessedFrameReady(Int64 aFrame);
    void signalFrameArrived(Int64 aFrame);
    void signalFilterInserted(const NvImageFilter* aFilter, int aPosition);
    void signalFilterRemoved(const NvImageFilter* aFilter, int aPosition);
    void signalFilterMoved(const NvImageFilter* aFilter, int aFrom, int aTo);
    void signalManipulatorsLoaded();
    void signalPreviewSettingsChanged(PreviewStyle aStyle, const QColor& anOvrColor);
    void signalCurrentView(int aType, int aIdx);
    void signalExclusiveCameraAccess(void* aRequester, bool anAccess);
    void signalAppAboutToClose();
    void signalCurrentResChangedByCamera(QSize oldRes, QSize newRes);

private:
    NvTZSignalCenter();

    static NvTZSignalCenter* theCenter;
};

#endif
