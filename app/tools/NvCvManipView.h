#ifndef NVCVMANIPVIEW_H
#define NVCVMANIPVIEW_H

#include <QCursor>
#include <QIcon>
#include <QPoint>
#include <QRect>
#include <QSize>

#include "NvCvManipulator.h"
#include "NvMediaInfo.h"
#include "NvTZSignalCenter.h"

class NvCvView;

// The canvas tool of virtual views (object type 1202). A press and drag draws a view, which is
// stored as its centre "pos" in image coordinates, "width" and "height". Any view can be made the
// current view: the kernel's current image then gets the view's rectangle as its region of
// interest, so the document shows and processes only that part, and every tool places its items
// relative to the region's origin. The current view's own rectangle is hidden meanwhile.
//
// GUI thread only: driven by the canvas view's events, the pointer tool's actions and the signal
// centre. The own-command flag keeps the tool from handling the echo of its own commands.
class NvCvManipView : public NvCvManipulator
{
    Q_OBJECT

public:
    static const int TYPE = 1202;

    NvCvManipView(QToolBar* toolBar, QObject* parent);
    explicit NvCvManipView(QObject* parent);

    void initManipulator(QToolBar* toolBar) override;
    int getCvObjectFlags(NvCvObject*) override { return 189; }
    QList<QPair<QString, int>> getCustomActions() override;
    QStringList getObjectTypeNames() override;
    const QIcon& getIconSet(const QString&) override { return theIcon; }
    const QIcon& getAutoCreationIconSet(const QString&) override { return theAutoCreationIcon; }
    QString getObjectName(int) override;
    QString getObjectName(const NvCvObject*) override;
    void setCvEditor(NvCvEditor* view) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void recreateCanvasObjects(QPoint offset, qint64 frame, bool all) override;
    void removeCvObject(NvCvObject* object) override;
    void showCvObject(NvCvObject* object, bool show) override;
    void editCvObject(NvCvObject* object, QPoint globalPos) override;
    void actionOnCvObject(NvCvObject* object, QPoint globalPos, int action) override;
    NvParamKeyframeVector createKeyframesFromContour(NvCvObject* object, const NvCVSequence& contour,
                                                     qint64 frame) override;
    int createObjectFromContour(const NvCVSequence& contour, QString name) override;
    void modifyObjectFromContour(const NvCVSequence& contour, int index) override;
    void constructDataObject(const QDomElement& element, QProgressDialog* progress) override;
    const QCursor& getCursor() const override { return theCursor; }

    // Shows or hides the current view's item; a view that the user hid stays hidden.
    void setCurrentViewVisible(bool visible);
    NvCvObject* currentView() const { return theCurrentView; }

public Q_SLOTS:
    void slotResetView();
    void slotCanvasObjectChanged(NvCvObject* object);
    void slotCurrentResChangedByCameraInKernel(QSize oldSize, QSize newSize);
    void slotObjectCreatedInKernel(int aType, int aIdx, const NvKernelObjectData* aData);
    void slotObjectChangedInKernel(int aType, int aIdx, const NvKernelObjectData* aData);
    void slotFrameReadyStopInKernel(Int64 aFrame);
    void slotFrameArrivedInKernel(Int64 aFrame);
    void slotCurrentViewInKernel(int aType, int aIdx) override;
    void slotNewMediaReadyInKernel(const NvMediaInfo& anInfo, bool& aCleanedUp);
    void slotObjectRemovedInKernel(int aType, int aIdx) override;
    void slotObjectShowInKernel(int aType, int aIdx, bool aShow) override;

private:
    // The top-left corner of the current image's region of interest.
    QPoint regionOrigin() const;
    // Sets the region of interest to a view's rectangle at `frame`, clipped to the image; the
    // region's origin, or false when the view lies wholly outside the image.
    bool setRegionFromView(const NvKernelObjectData* data, qint64 frame, QPoint& origin);
    void resetRegion();
    void placeItem(NvCvView* view, const NvParamKeyframeVector& values, const QPoint& origin);
    bool fillGeometry(const NvCvView* view, NvParamKeyframeVector& vector) const;
    // Colour, calibration step and zoom of a new item.
    void dressItem(NvCvView* view, const QColor& color);
    // Makes a new item the canvas view's current, active object.
    void activateItem(NvCvView* view);
    // Stores a new item under `index` with "Create object".
    void storeNewItem(NvCvView* view, int index);
    NvCvView* createItem(int index);
    int nextIndex() const;
    // Leaves the current view: its item shows again, the region covers the whole image.
    void clearCurrentView();
    // Re-places every item for the new origin and has the document show the frame again.
    void refreshFrame(const QPoint& origin);
    qint64 currentFrame() const;

    QCursor theCursor;
    NvCvView* theNewView;
    NvCvObject* theCurrentView;
    QPoint thePressPos;
    QIcon theIcon;
    QIcon theAutoCreationIcon;
};

#endif
