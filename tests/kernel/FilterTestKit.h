/*
 * Provides a filter that passes images through and a tool that creates it, gives it a spin box and
 * moves values between that box and the kernel data. The tool builds its descriptor at
 * construction and registers it in initManipulator, which has to succeed before the type is
 * usable. Edits in the box become undoable commands through guiControlsChanged, while
 * applyDataToWidget carries stored values back to the box with its signals blocked. Public
 * switches and logs let a test force a factory step to fail and see which calls arrived.
 */
#ifndef FILTERTESTKIT_H
#define FILTERTESTKIT_H

// A filter and a filter tool for the filter-tool tests.

#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolBox>
#include <QUndoStack>
#include <atomic>

#include "NvFilterCommands.h"
#include "NvFilterManipulator.h"
#include "NvImageFilter.h"
#include "NvKernelObjectData.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelData.h"
#include "TzGuiImageFilter.h"

// Counts its living instances across all tools, so a test can check that filters are deleted; the
// counter is atomic and stays right if they are made and destroyed on different threads.
class TestFilter : public NvImageFilter
{
public:
    TestFilter(int index, int type) : NvImageFilter(index), type(type) { ++alive; }
    ~TestFilter() override { --alive; }
    int rtti() const override { return type; }
    // Returns the very image it was given, so no second image appears for anyone to free.
    NvImage* processImage(NvImage* image, qint64) override { return image; }

    int type;
    static inline std::atomic<int> alive{0};
};

// A filter tool as a plug-in writes one: a spin box for "Level", the pipe position folded into the
// initial level, and switches to make each of its factory steps fail.
class TestFilterTool : public NvFilterManipulator
{
public:
    TestFilterTool(int type, QObject* parent) : NvFilterManipulator(parent)
    {
        typeId = type;
        descriptor = new NvKernelObjectDataDescr(type, 3);
        descriptor->addParamDescr(0, QStringLiteral("Enabled"), QMetaType::Int, ParamDescr::KF_STEP);
        descriptor->addParamDescr(1, QStringLiteral("Level"), QMetaType::Int, ParamDescr::KF_INTERPOLATED);
        descriptor->addParamDescr(2, QStringLiteral("Shape"), QMetaType::Int, ParamDescr::KF_CONSTANT);
    }

    ~TestFilterTool() override
    {
        // Once registered, the descriptor belongs to the kernel data and must outlive this tool.
        // If registration never happened or was refused, the kernel does not hold this pointer and
        // the tool has to delete it.
        if (kernelData->getDataDescriptor(typeId) != descriptor)
            delete descriptor;
    }

    bool initManipulator(QToolBox* box) override
    {
        NvFilterManipulator::initManipulator(box);
        // The base class's result is ignored; validity depends on both registrations, and the
        // descriptor is tried only after the type was accepted.
        valid = kernelData->registerFilterType(this, typeId) && kernelData->registerDataDescriptor(descriptor, typeId);
        return valid;
    }
    QString getFilterTypeName() const override { return QStringLiteral("Test filter"); }
    QString getFilterName(int) override { return QStringLiteral("Test"); }

    NvImageFilter* createFilterInstance(int index) override
    {
        return failFilter ? nullptr : new TestFilter(index, typeId);
    }
    QWidget* createFilterGuiInstance(TzGuiImageFilter* host) override
    {
        if (failWidget)
            return nullptr;
        // The host is the parent, so Qt deletes the spin box along with it.
        auto* level = new QSpinBox(host);
        level->setRange(0, 1000);
        connect(level, &QSpinBox::valueChanged, host, &TzGuiImageFilter::slotGuiControlsChanged);
        return level;
    }
    bool fillDataVector(const NvKernelObjectDataDescr* descr, NvParamKeyframeVector& values, int position) override
    {
        if (failValues)
            return false;
        // The position makes initial levels tell filters apart: position 0 gives 10, position 2
        // gives 12. The chain stops at the first value the descriptor refuses and reports false.
        return descr->setValue(values, QStringLiteral("enabled"), 1) &&
               descr->setValue(values, QStringLiteral("level"), 10 + position) &&
               descr->setValue(values, QStringLiteral("shape"), 3);
    }
    void applyDataToWidget(int index, const NvKernelObjectData* data) override
    {
        shown << index;
        // The cast is unchecked and relies on createFilterGuiInstance having made the child a
        // QSpinBox.
        auto* level = static_cast<QSpinBox*>(getFilterGui(index)->getChildGui());
        // Without the blocker, setValue would emit valueChanged and showing stored data would be
        // taken for a user's edit.
        const QSignalBlocker blocker(level);
        // Parameter 1 is "Level" in the descriptor's order; the value shown is the one for the
        // current frame.
        level->setValue(data->getKeyframesAt(qint64(kernelData->currentFrame)).at(1).getValue().toInt());
    }
    void guiControlsChanged(int index) override
    {
        // A fresh vector in which only the level is set; the other parameters stay as
        // createKeyframeVector leaves them.
        NvParamKeyframeVector values = descriptor->createKeyframeVector();
        descriptor->setValue(values, QStringLiteral("level"),
                             static_cast<QSpinBox*>(getFilterGui(index)->getChildGui())->value());
        // push executes the command at once, so busy has to be set before it and cleared after it
        // to cover everything the command triggers.
        busy = true;
        undoStack->push(new CmdChangeObject(typeId, index, values, true));
        busy = false;
    }
    void changeFilterAnimationState(int index, bool animationOn, bool reset) override
    {
        // Logged before the base class acts, with flags as digits: index 2, animation on, no reset
        // gives "2 1 0".
        animationRequests << QStringLiteral("%1 %2 %3").arg(index).arg(animationOn).arg(reset);
        NvFilterManipulator::changeFilterAnimationState(index, animationOn, reset);
    }

    NvKernelObjectDataDescr* descriptor;
    bool failFilter = false;
    bool failWidget = false;
    bool failValues = false;
    QList<int> shown;
    QStringList animationRequests;
};

#endif
