/*
 * Changes the editor's world matrix in answer to the mouse, the keys and the zoom slots, while one
 * canvas point keeps its place in the viewport. zoomOut() and zoomIn() pick that point and a
 * target scale, and animate() goes there in steps, calling reposition() after each new matrix to
 * scroll the point back. mouseMoveEvent() creates the band and zoomOut() consumes it, so a
 * non-null theBandOuter tells a drag from a click. The key handlers keep theAltMode, which sets
 * the direction of a left release.
 */
#include "NvCvManipZoom.h"

#include <QCoreApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>

#include <cmath>

#include "NvCvEditor.h"

namespace {
// From scale 1 to 2 the steps are 1.25, 1.5, 1.75 and 2.
const int ANIMATION_STEPS = 4;
} // namespace

NvCvManipZoom::NvCvManipZoom(QToolBar* toolBar, QObject* parent)
    : NvCvManipulator(toolBar, parent), theAltMode(false), theArmed(false), theBandOuter(nullptr),
      theBandInner(nullptr), theCursor(QPixmap(QStringLiteral(":/ZoomCursor.png")), 12, 13),
      theAltCursor(QPixmap(QStringLiteral(":/UnzoomCursor.png")), 12, 13)
{
    setObjectName(QStringLiteral("NvCvManipZoom"));
    if (button) {
        button->setIcon(QIcon(QStringLiteral(":/Zoom.svg")));
        button->setToolTip(tr("Zoom tool"));
        button->setWhatsThis(tr("Tool for zoom in/zoom out the image view"));
    }
}

NvCvManipZoom::~NvCvManipZoom()
{
    deleteBand();
}

void NvCvManipZoom::deleteBand()
{
    // The scene owns the rectangles; when it is gone, so are they.
    if (editor && editor->getCanvas()) {
        // Deleting a graphics item also takes it out of its scene, and deleting null does nothing,
        // so this may run with no band present.
        delete theBandOuter;
        delete theBandInner;
    }
    // Cleared in either case, since mouseMoveEvent() and zoomOut() read null as "no band".
    theBandOuter = nullptr;
    theBandInner = nullptr;
}

// Must run before the scale changes. A given point yields its present offset in the viewport; (0,
// 0) instead takes the viewport's middle as the offset and maps it back through the inverse matrix
// to the point under it. A viewport of 801 by 601 gives the offset (400, 300).
void NvCvManipZoom::anchor(QPoint& point, QPoint& offset) const
{
    const QPoint contents(editor->contentsX(), editor->contentsY());
    if (point == QPoint(0, 0)) {
        offset = QPoint((editor->viewport()->width() - 1) / 2, (editor->viewport()->height() - 1) / 2);
        point = editor->worldMatrix().inverted().map(contents + offset);
    } else {
        offset = editor->worldMatrix().map(point) - contents;
    }
}

void NvCvManipZoom::reposition(const QPoint& point, const QPoint& offset)
{
    // At scale 2 the point (300, 200) maps to (600, 400); with the offset (100, 50) the contents
    // then start at (500, 350). Near the left or top border the difference can be negative and is
    // held at 0, so the point shifts on the screen there.
    const QPoint position = editor->worldMatrix().map(point) - offset;
    editor->setFixedSize(editor->contentsWidth(), editor->contentsHeight());
    editor->setContentsPos(qMax(0, position.x()), qMax(0, position.y()));
}

void NvCvManipZoom::animate(double from, double to, const QPoint& point, const QPoint& offset)
{
    bool painting = true;
    for (int step = 1; step <= ANIMATION_STEPS; ++step) {
        // Measured at the scale of the step before. Once the whole image fits the viewport, the
        // remaining steps are no longer painted one by one.
        if (painting && editor->contentsWidth() <= editor->viewport()->width() &&
            editor->contentsHeight() <= editor->viewport()->height())
            painting = false;
        // The last step lands on the target exactly.
        const double scale = step == ANIMATION_STEPS ? to : from + (to - from) * step / ANIMATION_STEPS;
        editor->setWorldMatrix(QTransform::fromScale(scale, scale));
        reposition(point, offset);
        // Paints the step; the user's input waits, so that no second zoom starts inside this one.
        if (painting)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // Handlers run by processEvents() may have taken the editor away.
        if (!editor)
            return;
    }
}

void NvCvManipZoom::zoomOut(QPoint aPos)
{
    if (!editor || !editor->getCanvas())
        return;
    const double scale = editor->worldMatrix().m11();
    QPoint offset;
    double target = 2.0 * scale;
    if (theBandOuter) {
        const QPointF end(theBandEnd);
        aPos = QPoint(qMin(theBandOrigin.x(), theBandEnd.x()), qMin(theBandOrigin.y(), theBandEnd.y()));
        // Puts the band's top-left corner at the viewport's top-left corner.
        offset = QPoint(0, 0);
        const QRectF mapped = editor->worldMatrix().mapRect(QRectF(QPointF(theBandOrigin), end).normalized());
        // A side of zero length gives an unbounded factor, which the cap refuses.
        const double byWidth = editor->viewport()->width() / std::fabs(mapped.width());
        const double byHeight = editor->viewport()->height() / std::fabs(mapped.height());
        // The smaller factor keeps the whole band in sight. An 800 by 600 viewport at scale 2 with
        // a band of 100 by 50 gives 800 / 200 = 4 and 600 / 100 = 6, so the target is 8.
        target = scale * qMin(byWidth, byHeight);
        deleteBand();
    } else {
        anchor(aPos, offset);
    }
    // The negated form refuses NaN as well. A target above the cap is not trimmed to it: a click
    // at scale 20 asks for 40 and leaves the view as it is.
    if (!(target <= kMaxScale))
        return;
    animate(scale, target, aPos, offset);
}

void NvCvManipZoom::zoomIn(QPoint aPos)
{
    if (!editor || !editor->getCanvas())
        return;
    QGraphicsScene* canvas = editor->getCanvas();
    // Both sizes are divisors below.
    if (canvas->width() <= 0 || canvas->height() <= 0)
        return;
    QPoint offset;
    anchor(aPos, offset);
    const double scale = editor->worldMatrix().m11();
    // Halves the scale down to a floor at which the image still covers the minimum size both ways.
    // With a minimum of 400 by 300 and a canvas of 1600 by 1000 the floor is 0.3, so scale 0.5
    // goes to 0.3 and not to 0.25.
    const double target =
        qMax(scale / 2.0, qMax(editor->minimumWidth() / canvas->width(), editor->minimumHeight() / canvas->height()));
    deleteBand();
    animate(scale, target, aPos, offset);
}

void NvCvManipZoom::zoom11(QPoint aPos)
{
    if (!editor || !editor->getCanvas())
        return;
    // Taken under the old matrix, hence before the reset. At scale 4 with contents at (1000, 700),
    // the point (300, 200) has the offset (200, 100), and the contents move to (100, 100).
    const QPoint offset = editor->worldMatrix().map(aPos) - QPoint(editor->contentsX(), editor->contentsY());
    editor->setWorldMatrix(QTransform());
    reposition(aPos, offset);
}

void NvCvManipZoom::zoomFit()
{
    if (editor)
        editor->fitToMainWindow();
}

void NvCvManipZoom::mousePressEvent(QMouseEvent* event)
{
    // The press merely arms the band; zooming waits for the release. A press of another button
    // disarms it.
    theArmed = event->button() == Qt::LeftButton;
    event->setAccepted(theArmed);
}

void NvCvManipZoom::mouseMoveEvent(QMouseEvent* event)
{
    if (!theArmed || !editor || !editor->getCanvas()) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    // The band starts at the first move, not at the press, so a click without movement leaves
    // theBandOuter null and zoomOut() doubles the scale.
    if (!theBandOuter) {
        theBandOrigin = point;
        theBandOuter = new QGraphicsRectItem();
        // Width 0 makes a cosmetic pen, one pixel wide at any zoom. Black dots over a white line
        // stay visible on dark and light images.
        theBandOuter->setPen(QPen(QBrush(Qt::white), 0, Qt::SolidLine));
        theBandOuter->setZValue(100);
        theBandInner = new QGraphicsRectItem();
        theBandInner->setPen(QPen(QBrush(Qt::black), 0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
        theBandInner->setZValue(101);
        editor->getCanvas()->addItem(theBandOuter);
        editor->getCanvas()->addItem(theBandInner);
    }
    // The band keeps its corner where it started and may be drawn in any direction.
    theBandEnd = point;
    const QRectF band = QRectF(QPointF(theBandOrigin), QPointF(point)).normalized();
    theBandOuter->setRect(band);
    theBandInner->setRect(band);
    event->accept();
}

void NvCvManipZoom::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (theAltMode)
            zoomIn(point);
        else
            zoomOut(point);
    } else if (event->button() == Qt::RightButton) {
        zoomFit();
    } else {
        event->ignore();
        return;
    }
    event->accept();
}

void NvCvManipZoom::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers == Qt::ControlModifier) {
        event->accept();
        return;
    }
    if (modifiers == Qt::AltModifier) {
        theAltMode = true;
        // Set directly on the viewport, because getCursor() returns the normal cursor in both
        // modes.
        if (editor)
            editor->viewport()->setCursor(theAltCursor);
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Slash:
        zoom11();
        break;
    // Plus enlarges and Minus shrinks, both about the viewport's centre.
    case Qt::Key_Plus:
        zoomOut();
        break;
    case Qt::Key_Minus:
        zoomIn();
        break;
    case Qt::Key_0:
        zoomFit();
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

void NvCvManipZoom::keyReleaseEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers == Qt::ControlModifier) {
        event->accept();
        return;
    }
    // Qt reports the press of Alt with the modifier and its release without it.
    if (modifiers == Qt::AltModifier || event->key() == Qt::Key_Alt) {
        theAltMode = false;
        if (editor)
            editor->viewport()->setCursor(theCursor);
        event->accept();
        return;
    }
    event->ignore();
}
