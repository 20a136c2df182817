#include "NvCvEditor.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsScene>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QUndoStack>
#include <QWheelEvent>
#include <cmath>

#include "NvCvManipulator.h"
#include "NvCvObject.h"
#include "NvFilterManipulator.h"
#include "NvImageFilterPipe.h"
#include "NvPanWindow.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"
#include "QtwRuler.h"

const QSize NvCvEditor::kPanMaxSize(160, 160);

namespace {
// Canvas items below this type id are no overlay objects (1024 is the canvas image).
const int FIRST_OBJECT_TYPE = 1026;
const int ANIMATION_PATH_TYPE = 1200;
const double MAX_SCALE = 32.0;
const int PAN_SHOW_DELAY_MS = 1500;
const int PAN_HIDE_DELAY_MS = 2000;
// The rulers' range reaches this far beyond the viewport on both sides.
const int RULER_MARGIN = 20;

int filterCount(NvImageFilterPipe* pipe)
{
    int count = 0;
    while (pipe->getFilter(count))
        ++count;
    return count;
}

bool isWhole(double value)
{
    return std::fabs(value - std::round(value)) < 1e-9;
}
} // namespace

NvCvEditor::NvCvEditor(QGraphicsScene* scene, QWidget* parent, const QString& name, Qt::WindowFlags flags)
    : NvCvEditor(parent, name, flags)
{
    setCanvas(scene);
}

NvCvEditor::NvCvEditor(QWidget* parent, const QString& name, Qt::WindowFlags flags)
    : QGraphicsView(parent), horizontalRuler(nullptr), verticalRuler(nullptr), unitLabel(nullptr),
      currentTool(nullptr), currentObject(nullptr), mouseGrabber(nullptr), previousTool(nullptr), panMode(false),
      dragAccepted(false), zoomInButton(nullptr), zoomOutButton(nullptr), zoomFitButton(nullptr),
      zoomOneButton(nullptr), maxWidth(32767), maxHeight(32767), canvas(nullptr), undoStack(nullptr),
      panWindow(nullptr), pendingRemoval(nullptr)
{
    setObjectName(name);
    setWindowFlags(flags);
    init();
}

NvCvEditor::~NvCvEditor() = default;

void NvCvEditor::init()
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAcceptDrops(true);
    // Contents positions then equal the scroll-bar values, and zooming keeps them.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setOptimizationFlags(QGraphicsView::DontSavePainterState);
    setWhatsThis(tr("The workspace area. Use for images view and manipulation."));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &NvCvEditor::slotUpdateRulersPos);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &NvCvEditor::slotUpdateRulersPos);
    connect(horizontalScrollBar(), &QScrollBar::sliderReleased, this, &NvCvEditor::slotUpdateRulersPos);
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, &NvCvEditor::slotUpdateRulersPos);
    panShowTimer.setSingleShot(true);
    panHideTimer.setSingleShot(true);
    connect(&panShowTimer, &QTimer::timeout, this, &NvCvEditor::slotShowPanWindow);
    connect(&panHideTimer, &QTimer::timeout, this, &NvCvEditor::slotHidePanWindow);
}

void NvCvEditor::setCanvas(QGraphicsScene* newCanvas)
{
    if (canvas)
        disconnect(canvas, nullptr, this, nullptr);
    setScene(newCanvas);
    canvas = newCanvas;
    if (!canvas)
        return;
    connect(canvas, &QGraphicsScene::sceneRectChanged, this, &NvCvEditor::slotCanvasResized);
    slotCanvasResized();
    NvTZSignalCenter* center = NvTZSignalCenter::getInstance();
    connect(center, &NvTZSignalCenter::signalCalibrationChanged, this, &NvCvEditor::slotCalibrationChangedInKernel,
            Qt::UniqueConnection);
    connect(center, &NvTZSignalCenter::signalCalibrationCurrent, this, &NvCvEditor::slotCalibrationChangedInKernel,
            Qt::UniqueConnection);
}

void NvCvEditor::setZoomButtons(const QToolButton* zoomIn, const QToolButton* zoomOut, const QToolButton* zoomFit,
                                const QToolButton* zoomOne)
{
    zoomInButton = const_cast<QToolButton*>(zoomIn);
    zoomOutButton = const_cast<QToolButton*>(zoomOut);
    zoomFitButton = const_cast<QToolButton*>(zoomFit);
    zoomOneButton = const_cast<QToolButton*>(zoomOne);
}

void NvCvEditor::getZoomButtons(QToolButton** zoomIn, QToolButton** zoomOut, QToolButton** zoomFit,
                                QToolButton** zoomOne)
{
    *zoomIn = zoomInButton;
    *zoomOut = zoomOutButton;
    *zoomFit = zoomFitButton;
    *zoomOne = zoomOneButton;
}

void NvCvEditor::setFixedSize(int w, int h)
{
    // Never below the minimum: a layout centres a view that is held at its minimum on the smaller
    // maximum, which moves the view away from the rulers beside it.
    setMaximumWidth(qMax(minimumWidth(), qMin(w, maxWidth)));
    setMaximumHeight(qMax(minimumHeight(), qMin(h, maxHeight)));
}

bool NvCvEditor::setWorldMatrix(const QTransform& newMatrix)
{
    if (!newMatrix.isInvertible())
        return false;
    matrix = newMatrix;
    setTransform(matrix);
    scaleObjects();
    return true;
}

void NvCvEditor::scaleObjects()
{
    const QList<NvCvObject*> objects = overlayObjects();
    for (NvCvObject* object : objects)
        object->adjustScale(matrix);
}

int NvCvEditor::contentsX() const
{
    return horizontalScrollBar()->value();
}

int NvCvEditor::contentsY() const
{
    return verticalScrollBar()->value();
}

int NvCvEditor::contentsWidth() const
{
    return canvas ? int(std::lround(canvas->sceneRect().width() * matrix.m11())) : 0;
}

int NvCvEditor::contentsHeight() const
{
    return canvas ? int(std::lround(canvas->sceneRect().height() * matrix.m22())) : 0;
}

QPoint NvCvEditor::viewportToContents(const QPoint& point) const
{
    return point + QPoint(contentsX(), contentsY());
}

QPoint NvCvEditor::toCanvas(const QPoint& contentsPoint) const
{
    return matrix.inverted().map(contentsPoint);
}

void NvCvEditor::fitToMainWindow()
{
    if (!canvas || canvas->width() <= 0 || canvas->height() <= 0)
        return;
    const QTransform before = matrix;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    double scale = qMin(screen.width() / canvas->width(), screen.height() / canvas->height());
    // The screen's scale only sizes the view for the layout; the objects, each of which lays out
    // its label again at a new scale, are scaled once, for the scale that stays.
    const QTransform screenFit = QTransform::fromScale(scale, scale);
    const bool screenFitted = screenFit.isInvertible();
    if (screenFitted) {
        matrix = screenFit;
        setTransform(matrix);
    }
    setFixedSize(contentsWidth(), contentsHeight());
    // Lets the layout give the view its new size before the second fit.
    QCoreApplication::processEvents();
    scale = qMin(viewport()->width() / canvas->width(), viewport()->height() / canvas->height());
    const QTransform fitted = QTransform::fromScale(scale, scale);
    if (fitted == before) {
        // The objects are laid out for this scale already; a reopened project would lay out
        // thousands of labels again for nothing.
        matrix = fitted;
        setTransform(matrix);
    } else if (!setWorldMatrix(fitted) && screenFitted) {
        scaleObjects();
    }
    setFixedSize(contentsWidth(), contentsHeight());
}

void NvCvEditor::setRulersVisible(bool visible)
{
    if (horizontalRuler)
        horizontalRuler->setVisible(visible);
    if (verticalRuler)
        verticalRuler->setVisible(visible);
    if (unitLabel)
        unitLabel->setVisible(visible);
}

QPoint NvCvEditor::getGlobalPos(QPoint canvasPoint)
{
    return viewport()->mapToGlobal(matrix.map(canvasPoint) - QPoint(contentsX(), contentsY()));
}

void NvCvEditor::setMouseGrabber(NvCvManipulator* tool, bool grab)
{
    mouseGrabber = grab ? tool : nullptr;
    viewport()->setMouseTracking(grab);
}

NvCvManipulator* NvCvEditor::getMouseGrabber() const
{
    return mouseGrabber;
}

void NvCvEditor::setCurrentTool(NvCvManipulator* tool)
{
    currentTool = tool;
}

NvCvManipulator* NvCvEditor::getCurrentTool() const
{
    return currentTool;
}

void NvCvEditor::addTool(NvCvManipulator* tool)
{
    if (!tool || tools.contains(tool))
        return;
    tools.append(tool);
    connect(tool, &QObject::destroyed, this, [this, tool] { tools.removeAll(tool); });
}

// Mouse

bool NvCvEditor::dispatchMouse(QMouseEvent* event)
{
    const QPoint contents = viewportToContents(event->position().toPoint());
    const QPointF canvasPoint(toCanvas(contents));
    // The event's own device spares the lookup of the primary pointing device on every event.
    QMouseEvent mapped(event->type(), canvasPoint, canvasPoint, event->globalPosition(), event->button(),
                       event->buttons(), event->modifiers(), event->pointingDevice());
    mapped.setAccepted(false);
    if (event->type() == QEvent::MouseButtonRelease) {
        if (horizontalRuler)
            horizontalRuler->slotNewValue(-1);
        if (verticalRuler)
            verticalRuler->slotNewValue(-1);
    }
    NvCvManipulator* target = mouseGrabber ? mouseGrabber : currentTool;
    if (target) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            target->mousePressEvent(&mapped);
            break;
        case QEvent::MouseButtonRelease:
            target->mouseReleaseEvent(&mapped);
            break;
        case QEvent::MouseButtonDblClick:
            target->mouseDoubleClickEvent(&mapped);
            break;
        default:
            target->mouseMoveEvent(&mapped);
            break;
        }
    }
    if (event->type() == QEvent::MouseMove) {
        if (horizontalRuler)
            horizontalRuler->slotNewValue(contents.x() - contentsX());
        if (verticalRuler)
            verticalRuler->slotNewValue(contents.y() - contentsY());
    }
    return target && mapped.isAccepted();
}

void NvCvEditor::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::OtherFocusReason);
    event->ignore();
    if (!canvas)
        return;
    if (panMode) {
        panPress(event);
        return;
    }
    Q_EMIT NvTZSignalCenter::getInstance()->signalCanvasEditorPressed();
    if (dispatchMouse(event)) {
        canvas->update();
        event->accept();
    }
}

void NvCvEditor::mouseReleaseEvent(QMouseEvent* event)
{
    event->ignore();
    if (!canvas)
        return;
    if (panMode) {
        panRelease(event);
        return;
    }
    if (dispatchMouse(event)) {
        canvas->update();
        event->accept();
    }
}

void NvCvEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->ignore();
    if (!canvas || panMode)
        return;
    if (dispatchMouse(event)) {
        if (previousTool) {
            previousTool->makeCurrent();
            previousTool = nullptr;
        }
        canvas->update();
        event->accept();
    }
}

void NvCvEditor::mouseMoveEvent(QMouseEvent* event)
{
    event->ignore();
    if (!canvas)
        return;
    if (panMode) {
        panMove(event);
        return;
    }
    if (dispatchMouse(event)) {
        canvas->update();
        event->accept();
    }
}

void NvCvEditor::contextMenuEvent(QContextMenuEvent* event)
{
    event->ignore();
    if (panMode)
        return;
    const QPoint canvasPoint = toCanvas(viewportToContents(event->pos()));
    QContextMenuEvent mapped(event->reason(), canvasPoint, event->globalPos(), event->modifiers());
    mapped.setAccepted(false);
    NvCvManipulator* target = mouseGrabber ? mouseGrabber : currentTool;
    if (!target)
        return;
    target->contextMenuEvent(&mapped);
    if (!mapped.isAccepted())
        return;
    if (previousTool) {
        previousTool->makeCurrent();
        previousTool = nullptr;
    }
    if (canvas)
        canvas->update();
    event->accept();
}

// Pan mode

void NvCvEditor::panPress(QMouseEvent* event)
{
    viewport()->setCursor(Qt::ClosedHandCursor);
    panLastPos = event->globalPosition().toPoint();
    if (!panWindow)
        panShowTimer.start(PAN_SHOW_DELAY_MS);
    else
        panHideTimer.stop();
    event->accept();
}

void NvCvEditor::panMove(QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    const int dx = global.x() - panLastPos.x();
    const int dy = global.y() - panLastPos.y();
    panLastPos = global;

    // What part of the move would scroll past the contents.
    const int viewWidth = viewport()->width();
    const int viewHeight = viewport()->height();
    int overX = 0;
    if (dx > 0 && contentsX() < dx)
        overX = contentsX() - dx;
    else if (dx < 0 && viewWidth + contentsX() - dx > contentsWidth())
        overX = viewWidth + contentsX() - dx - contentsWidth();
    int overY = 0;
    if (dy > 0 && contentsY() < dy)
        overY = contentsY() - dy;
    else if (dy < 0 && viewHeight + contentsY() - dy > contentsHeight())
        overY = viewHeight + contentsY() - dy - contentsHeight();

    scrollBy(-dx, -dy);
    if (panWindow)
        panWindow->updatePan();
    if (overX != 0 || overY != 0)
        Q_EMIT signalCanvasWindowScrolledOff(toCanvas(QPoint(overX, overY)));
    event->accept();
}

void NvCvEditor::panRelease(QMouseEvent* event)
{
    viewport()->setCursor(Qt::OpenHandCursor);
    if (!panWindow)
        panShowTimer.stop();
    else
        panHideTimer.start(PAN_HIDE_DELAY_MS);
    event->accept();
}

void NvCvEditor::slotShowPanWindow()
{
    if (panWindow || !canvas || canvas->width() <= 0 || canvas->height() <= 0)
        return;
    const int viewWidth = viewport()->width();
    const int viewHeight = viewport()->height();
    if (contentsWidth() <= viewWidth && contentsHeight() <= viewHeight)
        return;
    double scale = kPanMaxSize.width() / canvas->width();
    double height = scale * canvas->height();
    if (height > kPanMaxSize.height()) {
        scale = kPanMaxSize.height() / canvas->height();
        height = scale * canvas->height();
    }
    const QSize size(int(scale * canvas->width()), int(height));
    if (size.width() > viewWidth / 1.5 || size.height() > viewHeight / 1.5)
        return;
    panWindow = new NvPanWindow(this);
    panWindow->setObjectName("pan");
    panWindow->setFrameStyle(QFrame::NoFrame);
    panWindow->setFixedSize(size);
    panWindow->move(viewWidth - 1 - size.width(), 0);
    panWindow->updatePan();
    panWindow->show();
}

void NvCvEditor::slotHidePanWindow()
{
    delete panWindow;
    panWindow = nullptr;
}

// Keys

bool NvCvEditor::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && !panMode) {
        if (handleShortcutOverride(static_cast<QKeyEvent*>(event)))
            return true;
    } else if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
        handleKeyRelease(static_cast<QKeyEvent*>(event));
    }
    // QGraphicsView's own handling would pass key events to the scene.
    if (event->type() == QEvent::ShortcutOverride)
        return QAbstractScrollArea::event(event);
    return QGraphicsView::event(event);
}

bool NvCvEditor::handleShortcutOverride(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers == Qt::AltModifier && event->key() == Qt::Key_Space) {
        savedCursor = viewport()->cursor();
        viewport()->setCursor(Qt::OpenHandCursor);
        panMode = true;
        event->accept();
        return true;
    }
    if (modifiers == Qt::ControlModifier && event->key() != Qt::Key_Control)
        return false;
    if (!previousTool) {
        for (NvCvManipulator* tool : std::as_const(tools)) {
            if (tool != currentTool && tool->getSwitchModifier() == event->key()) {
                previousTool = currentTool;
                tool->makeCurrent();
                return false;
            }
        }
    }
    event->setAccepted(false);
    if (offerKey(event, true) && canvas)
        canvas->update();
    return false;
}

void NvCvEditor::handleKeyRelease(QKeyEvent* event)
{
    if (panMode && (event->key() == Qt::Key_Alt || event->key() == Qt::Key_Space)) {
        panMode = false;
        viewport()->setCursor(savedCursor);
        event->accept();
    }
    if (previousTool && currentTool && event->key() == currentTool->getSwitchModifier()) {
        previousTool->makeCurrent();
        previousTool = nullptr;
        return;
    }
    event->setAccepted(false);
    if (offerKey(event, false) && canvas)
        canvas->update();
}

bool NvCvEditor::offerKey(QKeyEvent* event, bool press)
{
    auto offer = [event, press](NvCvManipulator* tool) {
        if (press)
            tool->keyPressEvent(event);
        else
            tool->keyReleaseEvent(event);
        return event->isAccepted();
    };
    if (currentTool && offer(currentTool))
        return true;
    for (NvCvManipulator* tool : std::as_const(tools)) {
        if (tool != currentTool && offer(tool))
            return true;
    }
    return false;
}

void NvCvEditor::keyPressEvent(QKeyEvent* event)
{
    event->ignore();
}

void NvCvEditor::keyReleaseEvent(QKeyEvent*)
{
    // The tools have had the key in event(); whether it was taken stays as they left it.
}

// Wheel zoom

void NvCvEditor::wheelEvent(QWheelEvent* event)
{
    event->ignore();
    if (!canvas || canvas->width() <= 0 || canvas->height() <= 0)
        return;
    const int delta = event->angleDelta().y();
    bool handled = false;
    Q_EMIT signalCanvasWindowWheelEvent(delta, handled);
    if (handled) {
        event->accept();
        return;
    }
    const QPoint mouse = event->position().toPoint();
    const QPoint oldContents(contentsX(), contentsY());
    const QPoint canvasPoint = toCanvas(mouse + oldContents);

    const double lowerBound = qMax(minimumWidth() / canvas->width(), minimumHeight() / canvas->height());
    const double wanted = (matrix.m11() * 100 + delta / 30) / 100;
    const double scale = wanted > MAX_SCALE ? MAX_SCALE : qMax(wanted, lowerBound);
    setWorldMatrix(QTransform::fromScale(scale, scale));

    // The canvas point under the mouse stays under the mouse.
    const QPoint newContents = matrix.map(canvasPoint) - mouse;
    setFixedSize(contentsWidth(), contentsHeight());
    setContentsPos(qMax(0, newContents.x()), qMax(0, newContents.y()));
    canvas->update();
    event->accept();
}

// Scrolling and rulers

void NvCvEditor::setContentsPos(int x, int y)
{
    if (!canvas)
        return;
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
    slotUpdateRulersPos();
}

void NvCvEditor::scrollBy(int dx, int dy)
{
    if (!canvas)
        return;
    horizontalScrollBar()->setValue(contentsX() + dx);
    verticalScrollBar()->setValue(contentsY() + dy);
    slotUpdateRulersPos();
}

void NvCvEditor::resizeContents(int, int)
{
    // The contents follow the scene's size and the zoom; only the rulers need to catch up.
    if (canvas)
        slotUpdateRulersUnits();
}

void NvCvEditor::slotUpdateRulersPos()
{
    if (horizontalRuler) {
        horizontalRuler->setMinValue(-RULER_MARGIN - contentsX());
        horizontalRuler->setMaxValue(viewport()->width() + RULER_MARGIN);
    }
    if (verticalRuler) {
        verticalRuler->setMinValue(-RULER_MARGIN - contentsY());
        verticalRuler->setMaxValue(viewport()->height() + RULER_MARGIN);
    }
}

void NvCvEditor::updateRuler(QtwRuler* ruler, double pixelsPerUnit)
{
    if (!ruler)
        return;
    const double v = pixelsPerUnit;
    if (v >= 100) {
        ruler->setScale(10.0);
        ruler->setPixelPerMark(v / 10.0);
    } else if (v >= 50) {
        ruler->setScale(2.0);
        ruler->setPixelPerMark(v / 2.0);
    } else if (v >= 2) {
        ruler->setScale(1.0);
        ruler->setPixelPerMark(v);
    } else {
        ruler->setScale(v * 0.5);
        ruler->setPixelPerMark(2.0);
    }
    const double m = ruler->pixelPerMark();
    double q = 1.0;
    if (m >= 30) {
        q = m / v;
    } else if (ruler->mediumMarkDistance() * m >= 30 || ruler->bigMarkDistance() * m >= 30) {
        const int distance =
            ruler->mediumMarkDistance() * m >= 30 ? ruler->mediumMarkDistance() : ruler->bigMarkDistance();
        q = m / v * distance;
    }
    ruler->setPrecision(isWhole(q) ? 0 : isWhole(q * 10) ? 1 : 2);
}

void NvCvEditor::slotUpdateRulersUnits()
{
    if (unitLabel)
        unitLabel->setText(calibration.unit);
    NvTZKernelData* kernelData = NvTZKernelData::getInstance();
    const double pixelsPerUnit = calibration.frameWidth > 0.01
                                     ? kernelData->zoom * kernelData->getCurrentImageSize().width() / calibration.frameWidth
                                     : 1.0;
    updateRuler(horizontalRuler, matrix.m11() * pixelsPerUnit);
    updateRuler(verticalRuler, matrix.m22() * pixelsPerUnit);
    slotUpdateRulersPos();
}

void NvCvEditor::slotCalibrationChangedInKernel(const QString&, const NvCalibData& aData)
{
    calibration = aData;
    slotUpdateRulersUnits();
}

void NvCvEditor::slotCanvasResized()
{
    if (!canvas)
        return;
    if (contentsWidth() < canvas->width())
        setFixedSize(contentsWidth(), contentsHeight());
    else
        setFixedSize(int(canvas->width()), int(canvas->height()));
    updateGeometry();
    slotUpdateRulersUnits();
}

void NvCvEditor::resizeEvent(QResizeEvent* event)
{
    if (panWindow) {
        panWindow->move(viewport()->width() - 1 - panWindow->width(), 0);
        panWindow->updatePan();
    }
    const QRect available = contentsRect();
    setHorizontalScrollBarPolicy(available.width() < contentsWidth() ? Qt::ScrollBarAsNeeded
                                                                     : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(available.height() < contentsHeight() ? Qt::ScrollBarAsNeeded
                                                                      : Qt::ScrollBarAlwaysOff);
    slotUpdateRulersUnits();
    QGraphicsView::resizeEvent(event);
    Q_EMIT signalCanvasWindowResized(width(), height());
}

void NvCvEditor::closeEvent(QCloseEvent* event)
{
    Q_EMIT signalEditorClosed();
    event->accept();
}

void NvCvEditor::enterEvent(QEnterEvent*)
{
    setFocus(Qt::OtherFocusReason);
}

void NvCvEditor::leaveEvent(QEvent* event)
{
    if (mouseGrabber)
        mouseGrabber->mouseLeaveEvent(event);
    else if (currentTool)
        currentTool->mouseLeaveEvent(event);
}

// Selection

bool NvCvEditor::isExclusive(NvCvObject* object) const
{
    return !object->manipulator ||
           (object->manipulator->getCvObjectFlags(object) & NvCvManipulator::FLAG_SELECTED_ALONE);
}

void NvCvEditor::setCurrentTrack(NvCvObject* object, bool addToCurrentSelection)
{
    if (object == currentObject)
        return;
    if (!addToCurrentSelection) {
        const QList<NvCvObject*> selected = selection;
        selection.clear();
        for (NvCvObject* other : selected)
            other->setSelected(false);
        currentObject = object;
        if (object) {
            selection.append(object);
            object->setActive(true);
        }
    } else if (!object) {
        if (currentObject)
            currentObject->setActive(false);
        currentObject = nullptr;
    } else {
        if ((!selection.isEmpty() && isExclusive(object)) || (currentObject && isExclusive(currentObject)))
            return;
        if (currentObject)
            currentObject->setActive(false);
        currentObject = object;
        if (!selection.contains(object))
            selection.append(object);
        object->setActive(true);
    }
    Q_EMIT signalCurrentObjectChanged(currentObject);
}

void NvCvEditor::clearSelection()
{
    const QList<NvCvObject*> selected = selection;
    selection.clear();
    for (NvCvObject* object : selected)
        object->setSelected(false);
    if (currentObject && selected.contains(currentObject))
        setCurrentTrack(nullptr, false);
}

void NvCvEditor::addToSelection(NvCvObject* object)
{
    if (!object || selection.contains(object) || !object->manipulator)
        return;
    if (isExclusive(object) && !selection.isEmpty())
        return;
    if (currentObject && isExclusive(currentObject))
        return;
    selection.append(object);
    object->setSelected(true);
}

void NvCvEditor::addToSelection(const QList<NvCvObject*>& objects)
{
    if (currentObject && isExclusive(currentObject))
        return;
    // A band may add thousands of objects: look them up in a set, not in the list.
    QSet<NvCvObject*> present(selection.cbegin(), selection.cend());
    for (NvCvObject* object : objects) {
        if (!object || present.contains(object) || !object->manipulator)
            continue;
        if (selection.isEmpty() || !isExclusive(object)) {
            selection.append(object);
            present.insert(object);
            object->setSelected(true);
        }
    }
}

void NvCvEditor::objectDestroyed(NvCvObject* object)
{
    if (pendingRemoval)
        pendingRemoval->remove(object);
    removeFromSelection(object);
}

void NvCvEditor::removeFromSelection(NvCvObject* object)
{
    if (!selection.removeOne(object))
        return;
    object->setSelected(false);
    if (object == currentObject)
        setCurrentTrack(nullptr, true);
}

void NvCvEditor::removeFromSelection(const QList<NvCvObject*>& objects)
{
    bool currentRemoved = false;
    // One pass over the selection, however many objects leave it.
    QSet<NvCvObject*> selected(selection.cbegin(), selection.cend());
    QSet<NvCvObject*> leaving;
    for (NvCvObject* object : objects) {
        if (!selected.remove(object))
            continue;
        leaving.insert(object);
        object->setSelected(false);
        currentRemoved = currentRemoved || object == currentObject;
    }
    if (leaving.isEmpty())
        return;
    selection.removeIf([&leaving](NvCvObject* object) { return leaving.contains(object); });
    if (currentRemoved)
        setCurrentTrack(nullptr, true);
}

// Show, hide and delete all

QList<NvCvObject*> NvCvEditor::overlayObjects() const
{
    QList<NvCvObject*> objects;
    if (!canvas)
        return objects;
    const QList<QGraphicsItem*> items = canvas->items();
    for (QGraphicsItem* item : items) {
        if (item->type() >= QGraphicsItem::UserType + FIRST_OBJECT_TYPE)
            objects.append(static_cast<NvCvObject*>(item));
    }
    return objects;
}

void NvCvEditor::slotShowAllCvItems()
{
    if (!undoStack)
        return;
    undoStack->beginMacro(tr("Show all items"));
    const QList<NvCvObject*> objects = overlayObjects();
    for (NvCvObject* object : objects) {
        if (object->manipulator && !object->isVisible())
            object->manipulator->showCvObject(object, true);
    }
    undoStack->endMacro();
}

void NvCvEditor::slotHideAllCvItems()
{
    if (!undoStack)
        return;
    undoStack->beginMacro(tr("Hide all items"));
    const QList<NvCvObject*> objects = overlayObjects();
    for (NvCvObject* object : objects) {
        if (object->manipulator)
            object->manipulator->showCvObject(object, false);
    }
    undoStack->endMacro();
}

void NvCvEditor::removeAll(const QList<NvCvObject*>& objects)
{
    // Removing one object may delete other items of its tool (the marks of a counter); the
    // destructor of each deleted item takes it out of the pending set.
    QSet<NvCvObject*> pending(objects.cbegin(), objects.cend());
    pendingRemoval = &pending;
    for (NvCvObject* object : objects) {
        if (pending.remove(object) && object->manipulator)
            object->manipulator->removeCvObject(object);
    }
    pendingRemoval = nullptr;
}

void NvCvEditor::slotDeleteAllCvItems()
{
    if (!undoStack)
        return;
    undoStack->beginMacro(tr("Delete all items"));
    QList<NvCvObject*> paths;
    const QList<NvCvObject*> objects = overlayObjects();
    for (NvCvObject* object : objects) {
        if (object->rtti() == ANIMATION_PATH_TYPE)
            paths.append(object);
    }
    removeAll(paths);
    removeAll(overlayObjects());
    undoStack->endMacro();
}

// Dropping a filter

void NvCvEditor::dragEnterEvent(QDragEnterEvent* event)
{
    dragAccepted = event->mimeData()->hasFormat("text/plain");
    if (dragAccepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

void NvCvEditor::dragMoveEvent(QDragMoveEvent* event)
{
    if (dragAccepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

void NvCvEditor::dragLeaveEvent(QDragLeaveEvent*) {}

void NvCvEditor::dropEvent(QDropEvent* event)
{
    event->ignore();
    if (!dragAccepted || !event->mimeData()->hasFormat("text/plain"))
        return;
    const QString name = event->mimeData()->text();
    NvTZKernelData* kernelData = NvTZKernelData::getInstance();
    const QList<NvFilterManipulator*> filterTools = kernelData->getFilterManipulatorList();
    for (NvFilterManipulator* tool : filterTools) {
        if (tool->getFilterTypeName() == name) {
            event->acceptProposedAction();
            tool->createFilter(filterCount(kernelData->filterPipe));
            return;
        }
    }
}
