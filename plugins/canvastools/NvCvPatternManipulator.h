#ifndef NVCVPATTERNMANIPULATOR_H
#define NVCVPATTERNMANIPULATOR_H

#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

#include "NvCvManipulator.h"
#include "NvKernelObjectData.h"
#include "NvTZSignalCenter.h"

class NvKernelObjectDataDescr;
class QGraphicsScene;

// A canvas tool that owns one kind of keyframed overlay object: it registers the object type
// ("vis", "col", "dispv", then its own parameters), creates objects by a mouse drag, stores every
// creation and edit as one undo command and mirrors the kernel's object signals into its items.
// Stored data are in image coordinates, items in canvas coordinates: canvas = image - view offset.
//
// A concrete tool supplies its items, how an item's geometry maps to its parameters, and what it
// measures. GUI thread only.
class NvCvPatternManipulator : public NvCvManipulator
{
    Q_OBJECT

public:
    explicit NvCvPatternManipulator(QObject* parent);

    void setCvEditor(NvCvEditor* view) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void recreateCanvasObjects(QPoint offset, qint64 frame, bool all) override;
    // The item under construction is dropped, unstored; stored objects are removed as usual.
    void removeCvObject(NvCvObject* object) override;
    void constructDataObject(const QDomElement& element, QProgressDialog* progress) override;
    QVariant getValue(const QString& name, const NvCvObject* object, QString& unit) override;
    QList<QVariant> getValues(const QStringList& names, const NvKernelObjectData* data, QStringList& units) override;
    using NvCvManipulator::getValues;

    // Pixels per calibration unit of the current calibration, 0 when it does not scale; `unit`
    // receives its unit. Static, so that tools outside the pattern share them.
    static double calibrationScale(QString& unit);
    // The top-left corner of the current view in image coordinates.
    static QPoint viewOffset();

    static QString angleUnit();
    static QString areaUnit(const QString& lengthUnit);
    // Angles are shown in tenths, cut rather than rounded.
    static double cutToTenths(double degrees);

public Q_SLOTS:
    virtual void slotCanvasObjectChanged(NvCvObject* item);
    virtual void slotObjectCreatedInKernel(int aType, int aIdx, const NvKernelObjectData* aData);
    virtual void slotObjectChangedInKernel(int aType, int aIdx, const NvKernelObjectData* aData);
    virtual void slotFrameReadyStopInKernel(Int64 aFrame);
    virtual void slotCurrentResChangedByCameraInKernel(QSize oldSize, QSize newSize);

protected:
    struct OwnParam
    {
        const char* name;
        QMetaType::Type type;
        ParamDescr::KeyframeType keyframeType;
    };

    // Registers the type with "vis", "col", "dispv" and `ownParams`, connects the kernel signals
    // and dresses the button with `iconFile`. False leaves the tool invalid with its bare button.
    bool initPattern(QToolBar* bar, int type, const QList<OwnParam>& ownParams, const QString& iconFile);

    // A new item of the tool's class, named by the index, on the view's canvas.
    virtual NvCvObject* createItem(int index) = 0;
    // Places the item after stored values, shifted by -offset into canvas coordinates.
    virtual void setItemGeometry(NvCvObject* item, const NvParamKeyframeVector& values, const QPoint& offset) = 0;
    // Writes the item's geometry, shifted by +offset into image coordinates, into a change vector.
    virtual bool fillGeometry(const NvCvObject* item, NvParamKeyframeVector& vector, const QPoint& offset) = 0;
    // The item under construction follows the pointer; `fixed` is the press point.
    virtual void dragItem(NvCvObject* item, const QPoint& fixed, const QPoint& pointer,
                          Qt::KeyboardModifiers modifiers) = 0;
    // Value `which` of the value-name list, measured on an item or on stored values; lengths are
    // divided by `scale` unless it is 0. `unit` holds the calibration unit and may be changed.
    virtual QVariant measureItem(int which, const NvCvObject* item, double scale, QString& unit) = 0;
    virtual QVariant measureData(int which, const NvParamKeyframeVector& values, double scale, QString& unit) = 0;

    // Deletes the item under construction without storing anything.
    virtual void abandonNewItem();
    // The value a new object shows: the one chosen last.
    virtual QString newObjectValueName() const { return theLastUsedValueName; }
    // The largest index of the item table plus one.
    int nextIndex() const;
    // Colour, calibration, zoom and selection of an item the user starts to draw.
    void beginNewItem(NvCvObject* item);
    // Puts an item into the item table, which empties when the item's canvas goes.
    void keepItem(int index, NvCvObject* item);
    // Stores a finished item under `index` as one "Create object" command.
    void storeNewItem(NvCvObject* item, int index, const QString& valueName);
    // Colour, calibration and zoom of an item made for stored data.
    void dressItem(NvCvObject* item, const NvParamKeyframeVector& values);
    void applyWorldMatrix(NvCvObject* item);
    // Whether stored data carry every point parameter of the type with a value of its type.
    bool hasGeometry(const NvKernelObjectData* data) const;
    NvKernelObjectDataDescr* descriptor() const;
    // A parameter's value in a vector; invalid for an empty slot.
    static QVariant valueAt(const NvParamKeyframeVector& values, int param);

    // The item under construction, null while the tool is idle.
    NvCvObject* newItem;
    QPoint pressPoint;

private Q_SLOTS:
    void slotCanvasDestroyed();

private:
    static QString storedValueName(const NvParamKeyframeVector& values);
    void watchCanvas(QGraphicsScene* canvas);
};

#endif
