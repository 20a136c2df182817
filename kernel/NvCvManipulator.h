#ifndef NVCVMANIPULATOR_H
#define NVCVMANIPULATOR_H

#include <QCursor>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QVariant>
#include <QtPlugin>

#include "NvKernelObjectData.h"
#include "NvParamKeyframe.h"
#include "NvCVSequence.h"
#include "NvCalibData.h"
#include "NvCvEditor.h"

class NvCvObject;
class NvPhotoEditor;
class NvTZKernelData;
class NvTZSignalCenter;
class QDropEvent;
class QUndoCommand;
class QContextMenuEvent;
class QDomElement;
class QEvent;
class QKeyEvent;
class QMenu;
class QMouseEvent;
class QProgressDialog;
class TzGuiMainWindow;

// Base of every canvas tool. A tool owns one object type id, keeps the canvas items of its
// objects by object index, gets the view's mouse, key and context-menu events (in canvas
// coordinates) while it is current, and changes object data only through undo commands.
//
// GUI thread only: tools are driven by the view's events, their buttons and the signal centre.
class NvCvManipulator : public QObject
{
    Q_OBJECT

public:
    // Capability bits of getCvObjectFlags.
    enum CvObjectFlag {
        FLAG_PROPERTIES = 0x1,
        FLAG_SET_COLOR = 0x4,
        FLAG_HIDE = 0x8,
        FLAG_DELETE = 0x10,
        FLAG_CUSTOM_ACTIONS = 0x20,
        FLAG_DISPLAY_VALUE = 0x40,
        FLAG_ANIMATIONS = 0x80,
        FLAG_AUTO_CREATION = 0x100,
        FLAG_MEASUREMENT_WINDOW = 0x200,
        FLAG_SELECTED_ALONE = 0x400
    };

    explicit NvCvManipulator(QObject* parent = nullptr);
    NvCvManipulator(QToolBar* toolBar, QObject* parent);
    ~NvCvManipulator() override;

    virtual void initManipulator(QToolBar* toolBar);
    virtual void setUndoStack(QUndoStack* stack) { undoStack = stack; }
    virtual int getSwitchModifier() { return 0; }
    virtual int getCvObjectFlags(NvCvObject*) { return 157; }
    virtual QList<QPair<QString, int>> getCustomActions() { return {}; }
    virtual QStringList getAnimatedValueNames() { return animatedValueNames; }
    virtual QStringList getObjectTypeNames() { return {}; }
    virtual const QIcon& getIconSet(const QString&) { return icon; }
    virtual const QIcon& getAutoCreationIconSet(const QString&) { return icon; }
    virtual QVariant getValue(const QString& name, const NvCvObject* object, QString& unit);
    virtual QList<QVariant> getValues(const QStringList& names, int index, QStringList& units);
    virtual QList<QVariant> getValues(const QStringList& names, const NvKernelObjectData* data, QStringList& units);
    virtual QList<NvParamKeyframe> getAnimation(const QString&, int, QString&) { return {}; }
    virtual bool allObjectsNeedRecalc() { return false; }
    virtual QString getObjectName(int) { return QString(); }
    virtual QString getObjectName(const NvCvObject*) { return QString(); }
    virtual NvCvObject* getCvObject(int index) { return objects.value(index, nullptr); }
    virtual void setCvEditor(NvCvEditor* view);
    virtual void makeCurrent();
    virtual void mouseLeaveEvent(QEvent*) {}
    virtual void mousePressEvent(QMouseEvent* event);
    virtual void mouseReleaseEvent(QMouseEvent* event);
    virtual void mouseMoveEvent(QMouseEvent* event);
    virtual void contextMenuEvent(QContextMenuEvent* event);
    virtual void mouseDoubleClickEvent(QMouseEvent* event);
    virtual void keyPressEvent(QKeyEvent* event);
    virtual void keyReleaseEvent(QKeyEvent* event);
    virtual bool drop(QDropEvent*) { return false; }
    virtual void recreateCanvasObjects(QPoint, qint64, bool) {}
    virtual void updateDisplayValue(NvCvObject* object, const QString& name, bool fromStoredData, bool repaint);
    virtual void removeCvObject(NvCvObject* object);
    virtual void setColorCvObject(NvCvObject* object, QColor color);
    virtual void showCvObject(NvCvObject* object, bool show);
    virtual void changeAnimationCvObject(NvCvObject* object, bool animate, bool reset, bool showPath);
    virtual void editCvObject(NvCvObject*, QPoint) {}
    virtual void actionOnCvObject(NvCvObject*, QPoint, int) {}
    virtual NvParamKeyframeVector createKeyframesFromContour(NvCvObject* object, const NvCVSequence& sequence,
                                                             qint64 frame);
    virtual int createObjectFromContour(const NvCVSequence&, QString) { return -1; }
    virtual void modifyObjectFromContour(const NvCVSequence&, int) {}
    virtual void constructDataObject(const QDomElement&, QProgressDialog*) {}
    virtual void copyAnimKeyframes(const NvCvObject* object, const QPoint& point);
    virtual void pasteAnimKeyframes(const NvCvObject* object, const QPoint& point);
    virtual const QCursor& getCursor() const { return cursor; }
    // Virtual so that a tool whose items stand for parts of one object answers for its own items.
    virtual int getObjectIdx(const NvCvObject* object) const;

    bool isObjectAnimated(const NvCvObject* object) const;
    bool isObjectAnimationVisible(const NvCvObject* object) const;
    QString getValueNameToDisplay(const NvCvObject* object);
    void setValueNameToDisplay(NvCvObject* object, const QString& name);
    NvCVSequence createContourSequence(QPoint seed, int* lowerDiff, int* upperDiff);
    void findAndCreate(QPoint seed, bool modify, int index, int* lowerDiff, int* upperDiff, QString name);
    bool createInitialKeyframes(int index, const NvKernelObjectData* data);

    bool isValid() const { return valid; }
    // The names of the values the tool measures, in the order the tool lists them.
    QStringList getValueNames() const { return animatedValueNames; }
    QToolButton* getButton() const { return button; }
    int getTypeId() const { return typeId; }

    static QString theLastUsedValueName;
    static bool theCurrentViewAnimated;
    static QList<NvParamKeyframe> theClipboardKeyframes;

public Q_SLOTS:
    void slotToolToggled(bool aToggled);
    virtual void slotCalibrationChangedInKernel(const QString& aName, const NvCalibData& aData);
    virtual void slotObjectRemovedInKernel(int aType, int aIdx);
    virtual void slotObjectShowValueInKernel(int aType, int aIdx, const QString& aName);
    virtual void slotObjectShowInKernel(int aType, int aIdx, bool aShow);
    virtual void slotObjectColorChangedInKernel(int aType, int aIdx, const QColor& aColor);
    virtual void slotCurrentViewInKernel(int aType, int aIdx);

protected:
    // The object's index and data when the object is one of this tool's and has stored data.
    bool lookUp(const NvCvObject* object, int& index, NvKernelObjectData*& data) const;
    // The value of a parameter at the kernel data's current frame.
    QVariant storedValue(const NvKernelObjectData* data, int parameter) const;
    void repaintCanvas();
    // Pushes one of the tool's own commands; the tool's slots ignore its echo.
    void pushOwn(QUndoCommand* command);

    bool valid;
    // The main window may delete the tool bar (and the button with it), the view and the undo
    // stack before the tool, or the tool before them: each side must survive the other.
    QPointer<QToolButton> button;
    QPointer<QToolBar> toolBar;
    QPointer<NvCvEditor> editor;
    QPointer<QUndoStack> undoStack;
    NvTZSignalCenter* signalCenter;
    NvTZKernelData* kernelData;
    QStringList animatedValueNames;
    QIcon icon;
    int typeId;
    QMap<int, NvCvObject*> objects;
    QCursor cursor;
    bool busy;

private:
    // Indices found by getObjectIdx, checked against `objects` on every use because tools change
    // the table directly: moving a selection looks up each moved object.
    mutable QHash<const NvCvObject*, int> theKnownIndices;
};

// Implemented by the root object of every canvas-tool plug-in (derived from QObject first).
class NvCvManipulatorPluginInterface
{
public:
    virtual ~NvCvManipulatorPluginInterface() {}
    virtual QStringList featureList() const = 0;
    virtual bool createManipulator(const QString& feature, NvCvManipulator** out, QObject* parent) = 0;
    virtual bool addFeatures(const QString& feature, TzGuiMainWindow* mainWindow, QMenu** toolsMenu,
                             QUndoStack* undoStack, NvPhotoEditor* document, NvCvEditor* view) = 0;
};

#define NvCvManipulatorPluginInterface_iid "com.Vantorel.plugin.CvManipulatorPluginInterface/1.0"
Q_DECLARE_INTERFACE(NvCvManipulatorPluginInterface, NvCvManipulatorPluginInterface_iid)

#endif
