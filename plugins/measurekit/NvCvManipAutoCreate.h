#ifndef NVCVMANIPAUTOCREATE_H
#define NVCVMANIPAUTOCREATE_H

#include <QGraphicsRectItem>
#include <QMap>
#include <QMenu>
#include <QPointer>

#include "NvCvManipulator.h"

class NvImage;

// Creates objects of other tools from what the image shows. Single mode floods the area of
// similar colour around a click (Alt reshapes the current object instead); group mode makes one
// object for every separate non-black area inside a dragged rectangle. The outlines go to the
// tool that offers the chosen type (FLAG_AUTO_CREATION).
class NvCvManipAutoCreate : public NvCvManipulator
{
    Q_OBJECT

public:
    explicit NvCvManipAutoCreate(QObject* parent);
    ~NvCvManipAutoCreate() override;

    void initManipulator(QToolBar* toolBar) override;
    const QCursor& getCursor() const override { return groupMode ? groupCursor : singleCursor; }
    const QIcon& getIconSet(const QString&) override { return emptyIcon; }
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    QMenu* getMenu() const { return menu; }
    QString getChosenTypeName() const { return chosenTypeName; }
    bool isGroupMode() const { return groupMode; }

public Q_SLOTS:
    void slotManipulatorsLoaded();
    void slotMenuItemActivated(int id);

private:
    // The image the canvas shows: the processed one while the preview shows it.
    NvImage* examinedImage() const;
    void readPixel(NvImage* image, const QPoint& point, unsigned char colour[3]) const;
    void deleteRubberBands();
    void releaseGroup(QMouseEvent* event, NvImage* image, NvCvManipulator* tool);
    void releaseSingle(QMouseEvent* event, NvCvManipulator* tool);

    // The scene deletes its items when it goes, so the bands are looked up through it.
    QGraphicsRectItem* rubberBands[2];
    QPointer<QGraphicsScene> rubberBandScene;
    QCursor singleCursor;
    QCursor groupCursor;
    QIcon emptyIcon;
    QPoint pressPoint;
    QString chosenTypeName;
    bool groupMode;
    QPointer<QMenu> menu;
    QMap<int, QString> itemMap;
    QMap<QString, int> typeMap;
    unsigned char pressColour[3];
    unsigned char minimum[3];
    unsigned char maximum[3];
};

#endif
