#ifndef NVCVMANIPANIMPATHS_H
#define NVCVMANIPANIMPATHS_H

#include <QColor>
#include <QMap>
#include <QPoint>

#include "NvCvManipulator.h"
#include "NvMediaInfo.h"

class NvCvAnimPath;

// Shows, for every animated object with a position, the path its position keyframes follow, and
// turns drags and deletions of path nodes into edits of those keyframes. It has no button and is
// never current: the canvas view offers it the keys the current tool leaves.
//
// GUI thread only. The tool's own pushes are flagged, and its kernel slots ignore their echo.
class NvCvManipAnimpaths : public NvCvManipulator
{
    Q_OBJECT

public:
    NvCvManipAnimpaths(QToolBar* toolBar, QObject* parent);
    explicit NvCvManipAnimpaths(QObject* parent);

    void initManipulator(QToolBar* toolBar) override;
    void setCvEditor(NvCvEditor* view) override;
    int getCvObjectFlags(NvCvObject*) override { return 1052; }
    void keyReleaseEvent(QKeyEvent* event) override;
    void showCvObject(NvCvObject* object, bool show) override;
    void setColorCvObject(NvCvObject* object, QColor color) override;
    void removeCvObject(NvCvObject* object) override;
    void recreateCanvasObjects(QPoint offset, qint64 frame, bool) override;

    NvCvAnimPath* findAnimPath(int type, int index) const;
    bool findTypeAndIdx(const NvCvAnimPath* path, int& type, int& index) const;
    void hideCurrentViewAnimation(bool hide);
    // Called by every path as it is deleted.
    void pathDestroyed(NvCvAnimPath* path);

public Q_SLOTS:
    void slotCanvasObjectChanged(NvCvObject* object);
    void slotObjectCreatedInKernel(int aType, int aIdx, const NvKernelObjectData* aData);
    void slotObjectChangedInKernel(int aType, int aIdx, const NvKernelObjectData* aData);
    void slotObjectRemovedInKernel(int aType, int aIdx) override;
    void slotObjectShowInKernel(int aType, int aIdx, bool aShow) override;
    void slotObjectColorChangedInKernel(int aType, int aIdx, const QColor& aColor) override;
    void slotCurrentViewInKernel(int aType, int aIdx) override;
    void slotFrameReadyStopInKernel(qint64 aFrame);
    void slotNewMediaReadyInKernel(const NvMediaInfo& anInfo, bool& aCleanedUp);

private:
    // The "pos" keyframes of an object, base entry first; empty when its type has no "pos".
    const QList<NvParamKeyframe>& positionKeyframes(int type, int index, int* parameter) const;
    void buildPoints(NvCvAnimPath* path, int type, int index, const QPoint& offset);
    QPoint regionOrigin() const;

    NvCvAnimPath* currentViewPath;
    QMap<int, QMap<int, NvCvAnimPath*>> animPaths;
};

#endif
