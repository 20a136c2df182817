#ifndef NVCVMANIPMASK_H
#define NVCVMANIPMASK_H

#include <QColor>
#include <QCursor>
#include <QIcon>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QPolygon>
#include <QRect>

#include <memory>

#include "NvBezierPoint.h"
#include "NvCalibData.h"
#include "NvCvManipulator.h"
#include "NvImage.h"

class NvCanvasImage;
class NvCvMask;
class QGraphicsLineItem;
class QGraphicsScene;

// The mask tool: draws mask outlines node by node with the pen, resumes, redraws and deletes
// them, and stores every change as one undo step of object type 1201. All masks share one colour.
//
// Drawing: the first press makes a mask with one node; after each release a dotted rubber line
// runs from the node at the drawing end to the pointer (Shift snaps it to 45 degree steps); each
// press adds a node, a left drag lays nodes every 6 units, and a press on the far end node, the
// right button or leaving the canvas closes the outline.
//
// The canvas mask shows the area the masks cover as a translucent layer in the mask colour while
// the canvas shows the unprocessed image; every change also queues the current image in the
// filter pipe again, so that the mask filter's result follows.
//
// GUI thread only. The tool's own pushes are flagged, and its kernel slots ignore their echo.
class NvCvManipMask : public NvCvManipulator
{
    Q_OBJECT

public:
    NvCvManipMask(QToolBar* toolBar, QObject* parent);
    explicit NvCvManipMask(QObject* parent);
    ~NvCvManipMask() override;

    void initManipulator(QToolBar* toolBar) override;
    int getCvObjectFlags(NvCvObject*) override { return 404; }
    QStringList getObjectTypeNames() override { return {tr("Mask")}; }
    const QIcon& getIconSet(const QString&) override { return theIcon; }
    const QIcon& getAutoCreationIconSet(const QString&) override { return theAutoCreationIcon; }
    QString getObjectName(int) override { return tr("Mask"); }
    QString getObjectName(const NvCvObject*) override { return tr("Mask"); }
    void setCvEditor(NvCvEditor* view) override;
    void mouseLeaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void removeCvObject(NvCvObject* object) override;
    void setColorCvObject(NvCvObject* object, QColor color) override;
    void showCvObject(NvCvObject*, bool) override {}
    const QCursor& getCursor() const override { return theCursor; }
    NvParamKeyframeVector createKeyframesFromContour(NvCvObject* object, const NvCVSequence& contour,
                                                     qint64 frame) override;
    int createObjectFromContour(const NvCVSequence& contour, QString name) override;
    void modifyObjectFromContour(const NvCVSequence& contour, int index) override;
    void constructDataObject(const QDomElement& element, QProgressDialog* progress) override;

    void createCanvasMask();
    void updateMaskOnPreview();
    void setMaskVisible(bool visible);
    // The tool that becomes current when the preview style leaves the unprocessed image.
    void setPointerManipulator(NvCvManipulator* pointer) { thePointerManipulator = pointer; }

    void startRubberLine(bool on, const QPoint& point);
    // Called by every mask outline as it is deleted.
    void outlineDestroyed(NvCvMask* outline);

    NvCvMask* currentMask() const { return theCurrentMask; }
    bool isDrawingDone() const { return theDrawingDone; }
    QGraphicsLineItem* rubberLine() const { return theRubberLineInScene && !theRubberScene ? nullptr : theRubberLine; }
    QColor maskColor() const { return theMaskColor; }
    // The canvas mask item; null until the canvas mask was first shown.
    NvCanvasImage* maskItem() const { return theMaskScene ? theMaskItem : nullptr; }
    const NvImage* maskImage() const { return theMaskImage.get(); }

    static QByteArray SvToBa(const QList<NvNodeState>& states) { return NvNodeStateCodec::toBytes(states); }
    static QList<NvNodeState> BaToSv(const QByteArray& bytes) { return NvNodeStateCodec::fromBytes(bytes); }
    // The end of a Shift-snapped rubber line from anchor to pointer: horizontal, vertical or
    // diagonal, whichever is nearest.
    static QPoint snappedEnd(const QPoint& anchor, const QPoint& pointer);

public Q_SLOTS:
    void slotCanvasObjectChanged(NvCvObject* object);
    void slotObjectCreatedInKernel(int aType, int aIdx, const NvKernelObjectData* aData);
    void slotObjectChangedInKernel(int aType, int aIdx, const NvKernelObjectData* aData);
    void slotObjectRemovedInKernel(int aType, int aIdx) override;
    void slotObjectColorChangedInKernel(int aType, int aIdx, const QColor& aColor) override;
    void slotToolButtonToggled(bool aToggled);
    void slotFrameReadyStopInKernel(qint64 aFrame);
    void slotShowMasks(bool aShow);
    void slotInvertMasks(bool aInvert);
    void slotPreviewSettingsChangedInKernel(PreviewStyle aStyle, const QColor& aColor);
    void slotCurrentResChangedByCameraInKernel(QSize anOldSize, QSize aNewSize);

private:
    void initMembers();
    // The origin of the current image's region of interest: canvas = image - origin.
    QPoint regionOrigin() const;
    NvCvMask* createOutline(int index);
    void setCalibrationStep(NvCvMask* outline);
    void placeOutline(NvCvMask* outline, int index, const NvParamKeyframeVector& values);
    // The node the drawing continues from; invalid when the outline has none.
    NvBezierPoint anchorNode() const;
    void closeOutline();
    void startNewMask();
    void updateMasksAnimated();
    void refresh();
    // A contour as an outline centred on its centre of gravity: the centre in canvas coordinates,
    // every node a corner (its control points on it), default node states.
    static void contourOutline(const NvCVSequence& contour, QPoint& centre, QPolygon& points,
                               QList<NvNodeState>& states);
    // "pts", "nst", "cl", "dispv", "col", "vis" and "pos" of a new mask, each set only while the
    // ones before it were accepted.
    NvParamKeyframeVector newMaskValues(const QPolygon& points, const QList<NvNodeState>& states, bool closed,
                                        const QPoint& pos) const;
    bool previewShowsProcessed() const;
    void releaseMaskImage();
    // Paints the masks into theMaskImage: around the masks that changed since the last time, or
    // everywhere after a change of colour or inversion.
    void paintMasks();
    // The rubber line joins the scene's index only while it has a length.
    void setRubberLine(const QPoint& from, const QPoint& to);
    void forgetRubberLineOfDeletedScene();
    void deleteRubberLine();

    QCursor theCursor;
    NvCvMask* theCurrentMask;
    bool theDrawingDone;
    QPoint thePressPos;
    bool theAppendAtEnd;
    QIcon theIcon;
    QIcon theAutoCreationIcon;
    QGraphicsLineItem* theRubberLine;
    // The scene that holds the rubber line; it deletes the line if it goes first.
    QPointer<QGraphicsScene> theRubberScene;
    bool theRubberLineInScene;
    QColor theMaskColor;
    // Shared with theMaskItem, which draws it without a copy.
    std::shared_ptr<NvImage> theMaskImage;
    // What theMaskImage holds: each mask's polygon in image coordinates and the pixels it may
    // cover, by object index, and the mask colour with the opacity outside the masks (invalid
    // while nothing is painted).
    struct PaintedMask
    {
        QPolygon polygon;
        QRect bounds;
    };
    QMap<int, PaintedMask> thePaintedMasks;
    QColor thePaintedBackground;
    NvCanvasImage* theMaskItem;
    // The scene that holds the mask item; it deletes the item if it goes first.
    QPointer<QGraphicsScene> theMaskScene;
    QPointer<NvCvManipulator> thePointerManipulator;
};

#endif
