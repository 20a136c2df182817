#ifndef NVCVEDITOR_H
#define NVCVEDITOR_H

#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QList>
#include <QSet>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QTransform>
#include <QUndoStack>

#include "NvCalibData.h"
#include "QtwRuler.h"

class NvCvManipulator;
class NvCvObject;
class NvPanWindow;

// The canvas view: shows the document's scene with its image item and overlay objects, zooms by
// a uniform scale, drives the rulers, pans with a small overview window, keeps the selection
// and the current object, and hands mouse, key and context-menu events, in canvas coordinates,
// to the current canvas tool or to the tool that grabbed the mouse.
//
// The contents are aligned top-left, so a contents position equals the scroll-bar values. The
// view handles every input event itself and never lets QGraphicsView pass one to the scene.
//
// GUI thread only.
class NvCvEditor : public QGraphicsView
{
    Q_OBJECT

public:
    NvCvEditor(QGraphicsScene* canvas, QWidget* parent = nullptr, const QString& name = QString(),
               Qt::WindowFlags flags = {});
    explicit NvCvEditor(QWidget* parent = nullptr, const QString& name = QString(), Qt::WindowFlags flags = {});
    ~NvCvEditor() override;

    void setCanvas(QGraphicsScene* newCanvas);
    QGraphicsScene* getCanvas() const { return canvas; }
    void setUndoStack(QUndoStack* stack) { undoStack = stack; }
    void setZoomButtons(const QToolButton* zoomIn, const QToolButton* zoomOut, const QToolButton* zoomFit,
                        const QToolButton* zoomOne);
    void getZoomButtons(QToolButton** zoomIn, QToolButton** zoomOut, QToolButton** zoomFit, QToolButton** zoomOne);
    // Limits the maximum size to the given one and the stored maximum, never below the minimum size.
    void setFixedSize(int w, int h);
    void setFixedSize(const QSize& size) { setFixedSize(size.width(), size.height()); }
    bool setWorldMatrix(const QTransform& matrix);
    const QTransform& worldMatrix() const { return matrix; }
    void fitToMainWindow();
    void setRulersVisible(bool visible);
    QPoint getGlobalPos(QPoint canvasPoint);
    void setMouseGrabber(NvCvManipulator* tool, bool grab);
    NvCvManipulator* getMouseGrabber() const;

    // Set by a tool when it becomes current.
    void setCurrentTool(NvCvManipulator* tool);
    NvCvManipulator* getCurrentTool() const;
    // A tool with a button joins the tools that may be switched to and offered keys.
    void addTool(NvCvManipulator* tool);
    const QList<NvCvManipulator*>& getTools() const { return tools; }

    void setCurrentTrack(NvCvObject* object, bool addToCurrentSelection);
    NvCvObject* getCurrentObject() const { return currentObject; }
    const QList<NvCvObject*>& getSelection() const { return selection; }
    void clearSelection();
    void addToSelection(NvCvObject* object);
    void addToSelection(const QList<NvCvObject*>& objects);
    void removeFromSelection(NvCvObject* object);
    void removeFromSelection(const QList<NvCvObject*>& objects);
    // Called by every object's destructor, so that the view never holds a deleted object.
    void objectDestroyed(NvCvObject* object);
    bool isPanMode() const { return panMode; }
    NvPanWindow* getPanWindow() const { return panWindow; }

    // The contents: the scene scaled by the zoom, scrolled by the scroll bars.
    int contentsX() const;
    int contentsY() const;
    int contentsWidth() const;
    int contentsHeight() const;
    QPoint viewportToContents(const QPoint& point) const;

    // Placed by the main window beside the view, which may delete them first.
    QPointer<QtwRuler> horizontalRuler;
    QPointer<QtwRuler> verticalRuler;
    QPointer<QLabel> unitLabel;

    static const QSize kPanMaxSize;

Q_SIGNALS:
    void signalEditorClosed();
    void signalCanvasObjectChanged(NvCvObject* object);
    void signalCurrentObjectChanged(NvCvObject* object);
    void signalCanvasWindowResized(int width, int height);
    void signalCanvasWindowScrolledOff(QPoint point);
    void signalCanvasWindowWheelEvent(int delta, bool& handled);

public Q_SLOTS:
    void slotUpdateRulersPos();
    void slotUpdateRulersUnits();
    void resizeContents(int w, int h);
    void setContentsPos(int x, int y);
    void scrollBy(int dx, int dy);
    void slotShowAllCvItems();
    void slotHideAllCvItems();
    void slotDeleteAllCvItems();
    void slotCanvasResized();
    void slotCalibrationChangedInKernel(const QString& aName, const NvCalibData& aData);
    void slotShowPanWindow();
    void slotHidePanWindow();

protected:
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void init();
    QPoint toCanvas(const QPoint& contentsPoint) const;
    bool isExclusive(NvCvObject* object) const;
    // The overlay objects on the canvas (type ids 1026 and above), in the scene's order.
    QList<NvCvObject*> overlayObjects() const;
    // Lets every overlay object adapt to the world matrix.
    void scaleObjects();
    // Hands a mouse event to the grabbing or the current tool; whether that tool accepted it.
    bool dispatchMouse(QMouseEvent* event);
    void panPress(QMouseEvent* event);
    void panMove(QMouseEvent* event);
    void panRelease(QMouseEvent* event);
    bool handleShortcutOverride(QKeyEvent* event);
    void handleKeyRelease(QKeyEvent* event);
    // Offers a key to the current tool first, then to the others; whether one accepted it.
    bool offerKey(QKeyEvent* event, bool press);
    void updateRuler(QtwRuler* ruler, double pixelsPerUnit);
    // Removes the objects through their tools, skipping those that an earlier removal deleted.
    void removeAll(const QList<NvCvObject*>& objects);

    QTimer panShowTimer;
    QTimer panHideTimer;
    // Tools may be deleted before the view: the list drops a tool when it is destroyed.
    QPointer<NvCvManipulator> currentTool;
    NvCvObject* currentObject;
    QList<NvCvObject*> selection;
    QList<NvCvManipulator*> tools;
    QPointer<NvCvManipulator> mouseGrabber;
    QPointer<NvCvManipulator> previousTool;
    bool panMode;
    bool dragAccepted;
    QPoint panLastPos;
    QCursor savedCursor;
    QPointer<QToolButton> zoomInButton;
    QPointer<QToolButton> zoomOutButton;
    QPointer<QToolButton> zoomFitButton;
    QPointer<QToolButton> zoomOneButton;
    NvCalibData calibration;
    int maxWidth;
    int maxHeight;
    QPointer<QGraphicsScene> canvas;
    QPointer<QUndoStack> undoStack;
    NvPanWindow* panWindow;
    QTransform matrix;
    // The objects that slotDeleteAllCvItems still has to remove while it runs.
    QSet<NvCvObject*>* pendingRemoval;
};

#endif
