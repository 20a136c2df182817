#ifndef NVCVMANIPELIPSE_H
#define NVCVMANIPELIPSE_H

#include <QCursor>
#include <QIcon>
#include <QPointer>

#include "NvCvPatternManipulator.h"

class NvCvElipse;
class QToolButton;

// The ellipse and rectangle tool: draws either shape by one drag (the second button switches to
// rectangles), measures width, height, perimeter, area and angle, and makes shapes from image
// contours for the automatic creation. GUI thread only.
class NvCvManipElipse : public NvCvPatternManipulator
{
    Q_OBJECT

public:
    explicit NvCvManipElipse(QObject* parent);
    ~NvCvManipElipse() override;

    void initManipulator(QToolBar* bar) override;
    int getCvObjectFlags(NvCvObject*) override { return 988; }
    QStringList getAnimatedValueNames() override;
    QStringList getObjectTypeNames() override { return {tr("Rectangle"), tr("Ellipse")}; }
    const QIcon& getIconSet(const QString& name) override;
    const QIcon& getAutoCreationIconSet(const QString& name) override;
    QList<QVariant> getValues(const QStringList& names, const NvKernelObjectData* data, QStringList& units) override;
    using NvCvManipulator::getValues;
    QList<NvParamKeyframe> getAnimation(const QString& name, int index, QString& unit) override;
    QString getObjectName(int index) override;
    QString getObjectName(const NvCvObject* object) override;
    void makeCurrent() override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    NvParamKeyframeVector createKeyframesFromContour(NvCvObject* object, const NvCVSequence& contour,
                                                     qint64 frame) override;
    int createObjectFromContour(const NvCVSequence& contour, QString typeName) override;
    void modifyObjectFromContour(const NvCVSequence& contour, int index) override;
    const QCursor& getCursor() const override;

    // A value of a shape with axes `a` and `b` whose first axis falls by `c`; lengths divided by
    // `scale` unless it is 0. `unit` holds the calibration unit; "wrong" for an unknown name.
    double calcValue(const QString& name, int shape, double a, double b, double c, double scale, QString& unit) const;

    int getShapeMode() const { return shapeMode; }
    QToolButton* getRectangleButton() const { return rectangleButton; }

public Q_SLOTS:
    void slotCurrentResChangedByCameraInKernel(QSize oldSize, QSize newSize) override;
    void slotToolButtonToggled(bool aToggled);
    void slotToolButtonRToggled(bool aToggled);

protected:
    NvCvObject* createItem(int index) override;
    void setItemGeometry(NvCvObject* item, const NvParamKeyframeVector& values, const QPoint& offset) override;
    bool fillGeometry(const NvCvObject* item, NvParamKeyframeVector& vector, const QPoint& offset) override;
    void dragItem(NvCvObject* item, const QPoint& fixed, const QPoint& pointer,
                  Qt::KeyboardModifiers modifiers) override;
    QVariant measureItem(int which, const NvCvObject* item, double scale, QString& unit) override;
    QVariant measureData(int which, const NvParamKeyframeVector& values, double scale, QString& unit) override;

private:
    // An axis fitted to a contour: the first axis's ends, the second axis's length and the centre.
    struct Fit
    {
        QPoint end1;
        QPoint end2;
        double height;
        QPoint centre;
    };
    static Fit fitContour(const NvCVSequence& contour, int shape);
    static double storedHeight(const NvParamKeyframeVector& values);
    // Stores a fitted item's geometry: "pos" is the fit's centre.
    bool fillFitted(const NvCvElipse* item, const Fit& fit, NvParamKeyframeVector& vector);

    QCursor ellipseCursor;
    QCursor rectangleCursor;
    // The tool bar may delete the button before the tool.
    QPointer<QToolButton> rectangleButton;
    int shapeMode;
    QIcon rectangleIcon;
    QIcon ellipseAutoIcon;
    QIcon rectangleAutoIcon;
};

#endif
