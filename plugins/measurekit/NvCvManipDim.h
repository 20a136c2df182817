#ifndef NVCVMANIPDIM_H
#define NVCVMANIPDIM_H

#include <QPolygon>

#include "NvCvPatternManipulator.h"

// The dimension tool: a drag draws a new dimension's height pair; a drag with Alt held adds a
// width pair to the current dimension, up to three. New dimensions show no value until one is
// chosen. GUI thread only.
class NvCvManipDim : public NvCvPatternManipulator
{
    Q_OBJECT

public:
    explicit NvCvManipDim(QObject* parent);

    void initManipulator(QToolBar* bar) override;
    int getCvObjectFlags(NvCvObject*) override { return 732; }
    QStringList getObjectTypeNames() override { return {tr("Dimension")}; }
    QString getObjectName(int) override { return tr("Dimension"); }
    QString getObjectName(const NvCvObject*) override { return tr("Dimension"); }
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void updateDisplayValue(NvCvObject* item, const QString& name, bool fromData, bool repaint) override;

    static QPolygon offsetPoints(const QPolygon& points, const QPoint& offset);

protected:
    NvCvObject* createItem(int index) override;
    void setItemGeometry(NvCvObject* item, const NvParamKeyframeVector& values, const QPoint& offset) override;
    bool fillGeometry(const NvCvObject* item, NvParamKeyframeVector& vector, const QPoint& offset) override;
    void dragItem(NvCvObject* item, const QPoint& fixed, const QPoint& pointer,
                  Qt::KeyboardModifiers modifiers) override;
    QVariant measureItem(int which, const NvCvObject* item, double scale, QString& unit) override;
    QVariant measureData(int which, const NvParamKeyframeVector& values, double scale, QString& unit) override;
    void abandonNewItem() override;
    QString newObjectValueName() const override { return emptyValueName; }

private:
    static QVariant measure(int which, const QPolygon& points, double scale);

    // 0 while a new dimension's height pair is drawn, k while the k-th width pair is added.
    int pairUnderConstruction;
    const QString emptyValueName;
};

#endif
