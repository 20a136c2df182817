#ifndef NVCVMANIPREGION_H
#define NVCVMANIPREGION_H

#include <QCursor>
#include <QIcon>
#include <QPointer>

#include "NvBezierPoint.h"
#include "NvCvPatternManipulator.h"

class NvCvRegion;
class QAction;
class QGraphicsLineItem;
class QMenu;
class QToolButton;

// The region tool: draws keyframed outlines of Bezier nodes with the Pen (nodes with handles)
// or the Pencil (clicked vertices and freehand strokes, optionally smoothed or recognised as a
// shape), stores every finished edit as one undo command and measures regions on stored data.
// GUI thread only.
class NvCvManipRegion : public NvCvPatternManipulator
{
    Q_OBJECT

public:
    explicit NvCvManipRegion(QObject* parent);
    NvCvManipRegion(QToolBar* bar, QObject* parent);
    ~NvCvManipRegion() override;

    void initManipulator(QToolBar* bar) override;
    int getCvObjectFlags(NvCvObject*) override { return 988; }
    QStringList getObjectTypeNames() override;
    QString getObjectName(int) override;
    QString getObjectName(const NvCvObject*) override;
    const QIcon& getAutoCreationIconSet(const QString&) override { return autoCreationIcon; }
    const QCursor& getCursor() const override { return pencilMode ? pencilCursor : penCursor; }
    void makeCurrent() override;
    // Regions are measured on stored data only.
    QVariant getValue(const QString& name, const NvCvObject* object, QString& unit) override;
    QList<QVariant> getValues(const QStringList& names, const NvKernelObjectData* data, QStringList& units) override;
    using NvCvPatternManipulator::getValues;
    QStringList getAnimatedValueNames() override;
    QList<NvParamKeyframe> getAnimation(const QString& name, int index, QString& unit) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseLeaveEvent(QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    NvParamKeyframeVector createKeyframesFromContour(NvCvObject* object, const NvCVSequence& contour,
                                                     qint64 frame) override;
    int createObjectFromContour(const NvCVSequence& contour, QString typeName) override;
    void modifyObjectFromContour(const NvCVSequence& contour, int index) override;

    void startRubberLine(bool on, const QPoint& point);
    static QByteArray SvToBa(const QList<NvNodeState>& states);
    static QList<NvNodeState> BaToSv(const QByteArray& bytes);

    QToolButton* getPencilButton() const { return pencilButton; }
    QMenu* getOptionMenu() const { return optionMenu; }
    QGraphicsLineItem* getRubberLine() const { return rubberLine; }
    NvCvRegion* getRegionUnderConstruction() const { return region; }

public Q_SLOTS:
    void slotCanvasObjectChanged(NvCvObject* item) override;
    void slotObjectCreatedInKernel(int aType, int aIdx, const NvKernelObjectData* aData) override;
    void slotObjectChangedInKernel(int aType, int aIdx, const NvKernelObjectData* aData) override;
    void slotToolButtonToggled(bool aToggled);
    void slotToolButtonPToggled(bool);
    void slotMenuItemActivated(int aId);

protected:
    NvCvObject* createItem(int index) override;
    void setItemGeometry(NvCvObject* item, const NvParamKeyframeVector& values, const QPoint& offset) override;
    bool fillGeometry(const NvCvObject* item, NvParamKeyframeVector& vector, const QPoint& offset) override;
    void dragItem(NvCvObject* item, const QPoint& fixed, const QPoint& pointer,
                  Qt::KeyboardModifiers modifiers) override;
    QVariant measureItem(int which, const NvCvObject* item, double scale, QString& unit) override;
    QVariant measureData(int which, const NvParamKeyframeVector& values, double scale, QString& unit) override;

private:
    // Forgets the region under construction once its item is gone (an undo, a removal).
    void dropVanishedRegion();
    // The open end node of the region under construction, where the outline grows.
    NvBezierPoint openEnd() const;
    // Ends a pencil stroke: recognition or smoothing as the options say.
    void finishStroke(bool onRelease);
    void startNewRegion(const QPoint& point);
    // Makes the item the view's current object, dressed with calibration and zoom.
    void makeItemCurrent(NvCvObject* item);
    // The outline of a contour, relative to its centre of gravity G (image coordinates).
    static QPolygon contourOutline(const NvCVSequence& contour, QPoint& centre);
    // Fills "pts", "nst", "cl", "dispv", "col", "vis", "pos", each only after the previous one.
    void fillContourVector(NvParamKeyframeVector& vector, const QPolygon& outline, int nodes, const QPoint& pos) const;
    // Pins the complete old outline on the frames around `frame` before its node count changes.
    void pinNeighbours(int index, const NvKernelObjectData* data, qint64 frame, qsizetype newPointCount);

    QCursor penCursor;
    QCursor pencilCursor;
    NvCvRegion* region;
    QPointer<QToolButton> pencilButton;
    bool finished;
    bool pencilMode;
    bool append;
    QIcon autoCreationIcon;
    QIcon pencilIcon;
    QGraphicsLineItem* rubberLine;
    QMenu* optionMenu;
    QAction* smoothAction;
    QAction* autoShapeAction;
    bool autoShape;
    bool smooth;
};

#endif
