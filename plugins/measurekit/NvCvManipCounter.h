#ifndef NVCVMANIPCOUNTER_H
#define NVCVMANIPCOUNTER_H

#include <QList>
#include <QMap>

#include "NvCvManipulator.h"
#include "NvTZSignalCenter.h"

class NvCvArrow;
class NvKernelObjectDataDescr;

// The object counter: every click puts a numbered mark on the image. A mark is an arrow item
// labelled "<counter> #<mark>"; the marks of one counter are one stored object whose polygon holds
// two points per mark, the label anchor and the tip. Clicking a mark of the current counter
// removes it. The counter number is the object index.
//
// The counter table takes the place of the base's item table, which stays empty. GUI thread only.
class NvCvManipCounter : public NvCvManipulator
{
    Q_OBJECT

public:
    explicit NvCvManipCounter(QObject* parent);

    void initManipulator(QToolBar* bar) override;
    int getCvObjectFlags(NvCvObject*) override { return 804; }
    QList<QPair<QString, int>> getCustomActions() override;
    QStringList getAnimatedValueNames() override { return {}; }
    QStringList getObjectTypeNames() override { return {tr("Counter")}; }
    const QIcon& getAutoCreationIconSet(const QString&) override { return autoCreationIcon; }
    QList<QVariant> getValues(const QStringList& names, const NvKernelObjectData* data, QStringList& units) override;
    using NvCvManipulator::getValues;
    bool allObjectsNeedRecalc() override { return true; }
    QString getObjectName(int) override { return tr("Counter"); }
    QString getObjectName(const NvCvObject*) override { return tr("Counter"); }
    NvCvObject* getCvObject(int index) override;
    void setCvEditor(NvCvEditor* view) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent*) override {}
    void mouseMoveEvent(QMouseEvent*) override {}
    void recreateCanvasObjects(QPoint offset, qint64 frame, bool all) override;
    void removeCvObject(NvCvObject* object) override;
    void setColorCvObject(NvCvObject* object, QColor color) override;
    void showCvObject(NvCvObject* object, bool show) override;
    void actionOnCvObject(NvCvObject* object, QPoint point, int id) override;
    int createObjectFromContour(const NvCVSequence& contour, QString typeName) override;
    void constructDataObject(const QDomElement& element, QProgressDialog* progress) override;
    // The counter number of a mark, -1 for anything else.
    int getObjectIdx(const NvCvObject* object) const override;

    // Adds a mark at `point` to the current counter, or starts a new one; with `removeOnHit` a
    // click on a mark of the current counter removes that mark instead. The counter's number.
    int createCounterElement(const QPoint& point, bool removeOnHit);
    // The counter that holds `mark`, -1 for none; `count` its marks, `largest` the largest
    // counter number (0 without counters), `position` the mark's place.
    int findCounterIndex(const NvCvObject* mark, int& count, int& largest, int* position) const;
    // The first mark hit at `point`, counters in ascending number; null and counter -1 for none.
    NvCvArrow* findCounterElementAt(const QPoint& point, int& counter, int& position);
    void renumberCanvasCounter(int counter);
    // Stores the counter's marks as one object, created or changed.
    void updateKernelCounter(int counter, bool create);
    // Rebuilds the counter's marks from stored values.
    void updateCanvasCounter(int counter, const NvParamKeyframeVector& values);
    void removeCounter(NvCvObject* mark);

public Q_SLOTS:
    void slotCanvasObjectChanged(NvCvObject* item);
    void slotCurrentResChangedByCameraInKernel(QSize oldSize, QSize newSize);
    void slotCalibrationChangedInKernel(const QString& aName, const NvCalibData& aData) override;
    void slotObjectShowInKernel(int aType, int aIdx, bool aShow) override;
    void slotObjectCreatedInKernel(int aType, int aIdx, const NvKernelObjectData* aData);
    void slotObjectRemovedInKernel(int aType, int aIdx) override;
    void slotObjectChangedInKernel(int aType, int aIdx, const NvKernelObjectData* aData);
    void slotObjectColorChangedInKernel(int aType, int aIdx, const QColor& aColor) override;
    void slotFrameReadyStopInKernel(Int64 aFrame);

private:
    NvCvArrow* createMark();
    // Removes a mark that a click or the Delete key hit; the last mark removes its counter.
    void removeMark(NvCvArrow* mark, int counter, int position);
    // Deletes a counter's marks, the view's current object cleared first when it is one of them.
    void deleteMarks(int counter);
    void setCurrentMark(NvCvArrow* mark);
    void applyWorldMatrix(NvCvArrow* mark);
    // The number of marks stored for a counter at the current frame.
    int storedMarkCount(const NvKernelObjectData* data) const;
    NvKernelObjectDataDescr* descriptor() const;

    QMap<int, QList<NvCvArrow*>> counters;
    QIcon autoCreationIcon;
};

#endif
