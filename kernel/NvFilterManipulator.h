#ifndef NVFILTERMANIPULATOR_H
#define NVFILTERMANIPULATOR_H

#include <QIcon>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QToolBox>
#include <QUndoStack>
#include <QtPlugin>

#include "NvCvEditor.h"
#include "NvParamKeyframe.h"
#include "NvTZSignalCenter.h"
#include "TzGuiImageFilter.h"

class NvImageFilter;
class NvKernelObjectData;
class NvKernelObjectDataDescr;
class NvTZKernelData;
class QDomElement;
class QWidget;

// Base of every filter tool: the object behind one filter type. It creates filter instances with
// their parameter objects and host panels and puts them into the pipe as one undoable step,
// removes, moves, enables and animates them through undo commands, rebuilds saved instances from
// XML, and keeps the filter pipe panel's tool box (one page per instance, in pipe order) in step
// with the kernel's signals. A subclass supplies what depends on the filter type.
//
// An instance is known by its object index: the key of its parameter object in the store under
// typeId, its filter's dataIndex, and the key of its panel in `panels`.
//
// Threads: GUI thread only. The filters it makes run on the pipe's workers and are not touched
// again once handed to the insert command.
class NvFilterManipulator : public QObject
{
    Q_OBJECT

public:
    explicit NvFilterManipulator(QObject* parent = nullptr);
    ~NvFilterManipulator() override;

    bool isValid() const { return valid; }
    int getTypeId() const { return typeId; }

    virtual bool initManipulator(QToolBox* toolBox);
    virtual void setUndoStack(QUndoStack* stack);
    virtual void setCvEditor(NvCvEditor* editor);
    virtual QString getFilterTypeName() const = 0;
    virtual QIcon getFilterIconSet() const;
    virtual QString getFilterName(int index);
    virtual QString getFilterName(const NvImageFilter* filter);
    virtual TzGuiImageFilter* getFilterGui(int index);
    // The panel of that instance changed: the subclass reads it and pushes the change.
    virtual void guiControlsChanged(int index) = 0;
    virtual void removeFilter(TzGuiImageFilter* panel);
    // Places the panel's filter right behind the filter of `after`, at the front when it is null.
    virtual void moveFilter(TzGuiImageFilter* panel, TzGuiImageFilter* after);
    virtual void enableFilter(int index, bool on);
    virtual void changeFilterAnimationState(int index, bool animationOn, bool reset);
    virtual void constructDataObject(const QDomElement& element);
    // A new filter of the tool's type whose dataIndex is `index`.
    virtual NvImageFilter* createFilterInstance(int index) = 0;
    // A new parameter widget for the host panel, its change signals connected to the host's
    // slotGuiControlsChanged(); null when none can be made.
    virtual QWidget* createFilterGuiInstance(TzGuiImageFilter* host) = 0;
    // Writes the initial parameter values of a new instance.
    virtual bool fillDataVector(const NvKernelObjectDataDescr* descriptor, NvParamKeyframeVector& vector,
                                int position) = 0;
    // Shows the instance's values at the current frame in its panel.
    virtual void applyDataToWidget(int index, const NvKernelObjectData* data) = 0;

    bool createFilter(int position);
    bool createInitialKeyframes(int index, const NvKernelObjectData* object);
    int getFilterIdx(const TzGuiImageFilter* panel) const;

protected Q_SLOTS:
    void slotObjectRemovedInKernel(int type, int index);
    void slotFilterInsertedInKernel(const NvImageFilter* filter, int position);
    void slotObjectChangedInKernel(int type, int index, const NvKernelObjectData* data);
    void slotObjectCreatedInKernel(int type, int index, const NvKernelObjectData* data);
    void slotFilterRemovedInKernel(const NvImageFilter* filter, int position);
    void slotFilterMovedInKernel(const NvImageFilter* filter, int from, int to);
    void slotFrameReadyStopInKernel(Int64 frame);

protected:
    // A host panel with its parameter widget, set up for the instance; null (nothing left over)
    // when the subclass gives no widget.
    TzGuiImageFilter* createPanel(int index);
    // The first free object index: above every instance that has a panel or stored data.
    int nextFreeIndex() const;
    QString pageTitle(int index);
    void insertPage(TzGuiImageFilter* panel, int position);
    void takePage(TzGuiImageFilter* panel);
    // The check boxes show the instance's state without echoing it as a click.
    void setAnimationSwitch(TzGuiImageFilter* panel, const NvKernelObjectData* data);
    void setFilterSwitch(TzGuiImageFilter* panel, const NvKernelObjectData* data, qint64 frame);
    // The instance's "Enabled" switch, its first parameter, at a frame.
    bool isEnabledAt(const NvKernelObjectData* data, qint64 frame) const;
    qint64 currentFrame() const;
    // The number of filters in the pipe's chain.
    int filterCount() const;
    bool ignores(int type) const { return busy || type != typeId; }

    bool valid;
    // The main window may delete the tool box (with every panel), the undo stack and the view
    // before the tool: the tool then sees null, never a deleted widget.
    QPointer<QToolBox> toolBox;
    QPointer<QUndoStack> undoStack;
    NvTZSignalCenter* signalCenter;
    NvTZKernelData* kernelData;
    QPointer<NvCvEditor> editor;
    QIcon icon;
    int typeId;
    QMap<int, QPointer<TzGuiImageFilter>> panels;
    // Set while the tool pushes its own commands: it updates the tool box itself, so its slots
    // ignore the echo.
    bool busy;
};

// How the main program obtains filter tools from a filter plug-in.
class NvFilterManipulatorPluginInterface
{
public:
    virtual ~NvFilterManipulatorPluginInterface() {}
    virtual QStringList featureList() const = 0;
    // Creates the tool for `feature` with `parent`, stores it in *out and returns true; for a
    // feature it does not offer, stores null and returns false.
    virtual bool createManipulator(const QString& feature, NvFilterManipulator** out, QObject* parent) = 0;
};

#define NvFilterManipulatorPluginInterface_iid "com.Vantorel.plugin.FilterManipulatorPluginInterface/1.0"
Q_DECLARE_INTERFACE(NvFilterManipulatorPluginInterface, NvFilterManipulatorPluginInterface_iid)

#endif
