#ifndef NVCVMANIPDIST_H
#define NVCVMANIPDIST_H

#include "NvCvPatternManipulator.h"

class NvCvDistance;

// The distance tool: draws distances by one drag, measures their length, its x and y parts and
// the elevation angle, and copies an end point's track or the whole path between distances.
// GUI thread only.
class NvCvManipDist : public NvCvPatternManipulator
{
    Q_OBJECT

public:
    explicit NvCvManipDist(QObject* parent);

    void initManipulator(QToolBar* bar) override;
    int getCvObjectFlags(NvCvObject*) override { return 732; }
    QStringList getObjectTypeNames() override { return {tr("Distance")}; }
    QString getObjectName(int) override { return tr("Distance"); }
    QString getObjectName(const NvCvObject*) override { return tr("Distance"); }
    void copyAnimKeyframes(const NvCvObject* object, const QPoint& point) override;
    void pasteAnimKeyframes(const NvCvObject* object, const QPoint& point) override;

protected:
    NvCvObject* createItem(int index) override;
    void setItemGeometry(NvCvObject* item, const NvParamKeyframeVector& values, const QPoint& offset) override;
    bool fillGeometry(const NvCvObject* item, NvParamKeyframeVector& vector, const QPoint& offset) override;
    void dragItem(NvCvObject* item, const QPoint& fixed, const QPoint& pointer,
                  Qt::KeyboardModifiers modifiers) override;
    QVariant measureItem(int which, const NvCvObject* item, double scale, QString& unit) override;
    QVariant measureData(int which, const NvParamKeyframeVector& values, double scale, QString& unit) override;

private:
    enum EndHit { HIT_NONE, HIT_START, HIT_END, HIT_LINE };

    // Which part of the distance the clipboard forms act on.
    EndHit hitPart(const NvCvDistance* item, const QPoint& point) const;
    static QVariant measure(int which, const QPoint& start, const QPoint& end, double scale, QString& unit);
};

#endif
