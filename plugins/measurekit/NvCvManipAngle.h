#ifndef NVCVMANIPANGLE_H
#define NVCVMANIPANGLE_H

#include "NvCvPatternManipulator.h"

class NvCvAngle;
class NvMediaInfo;

// The angle tool. An angle is made in two stages: a drag from the vertex places the second arm's
// end, then, with the mouse grabbed, the first arm follows the pointer until the next release.
// GUI thread only.
class NvCvManipAngle : public NvCvPatternManipulator
{
    Q_OBJECT

public:
    explicit NvCvManipAngle(QObject* parent);

    void initManipulator(QToolBar* bar) override;
    int getCvObjectFlags(NvCvObject*) override { return 732; }
    QStringList getObjectTypeNames() override { return {tr("Angle")}; }
    QString getObjectName(int) override { return tr("Angle"); }
    QString getObjectName(const NvCvObject*) override { return tr("Angle"); }
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void copyAnimKeyframes(const NvCvObject* object, const QPoint& point) override;
    void pasteAnimKeyframes(const NvCvObject* object, const QPoint& point) override;

    // The angle turned counter-clockwise on the screen from the ray to ep2 to the ray to ep1,
    // in radians, 0 <= angle < 2 pi.
    static double calcAngle(const QPoint& vertex, const QPoint& ep1, const QPoint& ep2);

public Q_SLOTS:
    void slotNewMediaReadyInKernel(const NvMediaInfo& anInfo, bool& aCleanedUp);

protected:
    NvCvObject* createItem(int index) override;
    void setItemGeometry(NvCvObject* item, const NvParamKeyframeVector& values, const QPoint& offset) override;
    bool fillGeometry(const NvCvObject* item, NvParamKeyframeVector& vector, const QPoint& offset) override;
    void dragItem(NvCvObject* item, const QPoint& fixed, const QPoint& pointer,
                  Qt::KeyboardModifiers modifiers) override;
    QVariant measureItem(int which, const NvCvObject* item, double scale, QString& unit) override;
    QVariant measureData(int which, const NvParamKeyframeVector& values, double scale, QString& unit) override;
    void abandonNewItem() override;

private:
    // 0: idle or dragging out both arms; 1: placing the first arm with the mouse grabbed.
    int stage;
};

#endif
