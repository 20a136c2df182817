#ifndef NVCVMANIPZOOM_H
#define NVCVMANIPZOOM_H

#include <QCursor>
#include <QPoint>

#include "NvCvManipulator.h"

class QGraphicsRectItem;

// The canvas tool that changes the view's magnification: a click enlarges about the clicked
// point, Alt-click shrinks, a right click fits the image to the view, a rubber band enlarges so
// that the band fills the view. Its slots also serve the main window's zoom buttons.
//
// The slot names run against their usual sense: zoomOut() enlarges and zoomIn() shrinks.
// The scale never exceeds 32, and the image never becomes smaller than the view's minimum size.
//
// GUI thread only.
class NvCvManipZoom : public NvCvManipulator
{
    Q_OBJECT

public:
    static constexpr double kMaxScale = 32.0;

    NvCvManipZoom(QToolBar* toolBar, QObject* parent);
    ~NvCvManipZoom() override;

    int getSwitchModifier() override { return Qt::Key_Space; }
    const QCursor& getCursor() const override { return theCursor; }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

public Q_SLOTS:
    // Points in canvas coordinates; (0, 0) stands for the centre of the viewport.
    void zoomOut(QPoint aPos);
    void zoomOut() { zoomOut(QPoint(0, 0)); }
    void zoomIn(QPoint aPos);
    void zoomIn() { zoomIn(QPoint(0, 0)); }
    void zoom11(QPoint aPos);
    void zoom11() { zoom11(QPoint(0, 0)); }
    void zoomFit();

private:
    // The canvas point kept in place and its offset in the viewport.
    void anchor(QPoint& point, QPoint& offset) const;
    // Puts the anchor point back at its offset after a change of the scale.
    void reposition(const QPoint& point, const QPoint& offset);
    void animate(double from, double to, const QPoint& point, const QPoint& offset);
    void deleteBand();

    bool theAltMode;
    bool theArmed;
    QPoint theBandOrigin;
    QPoint theBandEnd;
    QGraphicsRectItem* theBandOuter;
    QGraphicsRectItem* theBandInner;
    QCursor theCursor;
    QCursor theAltCursor;
};

#endif
