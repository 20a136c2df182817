/*
 * Makes two filter tools that differ only in type id, name and parameter. The descriptor built in
 * the tool's constructor fixes the order of values: 0 is "Enabled", 1 the parameter. Values travel
 * both ways: guiControlsChanged() turns the spin box's value into an undo command, and
 * applyDataToWidget() puts the stored value of the current frame back into the box.
 */
#include "TestFilterKit.h"

#include <QSignalBlocker>
#include <QSpinBox>

#include "NvFilterCommands.h"
#include "NvImageFilter.h"
#include "NvKernelObjectData.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelData.h"
#include "TestKitIds.h"

namespace {

// Passes frames through unchanged: the tests look at the pipe, not at pixels.
class PassFilter : public NvImageFilter
{
public:
    PassFilter(int index, int type) : NvImageFilter(index), type(type) {}
    int rtti() const override { return type; }
    NvImage* processImage(NvImage* image, qint64) override { return image; }

private:
    int type;
};

class TestFilterTool : public NvFilterManipulator
{
public:
    TestFilterTool(int type, const QString& name, const QString& parameter, QObject* parent)
        : NvFilterManipulator(parent), name(name), parameter(parameter)
    {
        typeId = type;
        descriptor = new NvKernelObjectDataDescr(type, 2);
        descriptor->addParamDescr(0, QStringLiteral("Enabled"), QMetaType::Int, ParamDescr::KF_STEP);
        descriptor->addParamDescr(1, parameter, QMetaType::Int, ParamDescr::KF_INTERPOLATED);
    }
    ~TestFilterTool() override
    {
        // Once registered, the descriptor is left to the kernel data. It is deleted here only if
        // registration failed or never took place.
        if (kernelData->getDataDescriptor(typeId) != descriptor)
            delete descriptor;
    }

    bool initManipulator(QToolBox* box) override
    {
        NvFilterManipulator::initManipulator(box);
        // If the type id is refused, the descriptor is not registered either and stays with the
        // tool.
        valid = kernelData->registerFilterType(this, typeId) && kernelData->registerDataDescriptor(descriptor, typeId);
        return valid;
    }
    QString getFilterTypeName() const override { return name; }
    QString getFilterName(int) override { return name; }
    NvImageFilter* createFilterInstance(int index) override { return new PassFilter(index, typeId); }
    QWidget* createFilterGuiInstance(TzGuiImageFilter* host) override
    {
        // The host is the parent and so deletes the spin box.
        auto* value = new QSpinBox(host);
        value->setObjectName(parameter);
        value->setRange(0, 1000);
        connect(value, &QSpinBox::valueChanged, host, &TzGuiImageFilter::slotGuiControlsChanged);
        return value;
    }
    bool fillDataVector(const NvKernelObjectDataDescr* descr, NvParamKeyframeVector& values, int) override
    {
        // A new filter starts enabled, with its parameter at 10.
        return descr->setValue(values, QStringLiteral("enabled"), 1) &&
               descr->setValue(values, parameter.toLower(), 10);
    }
    void applyDataToWidget(int index, const NvKernelObjectData* data) override
    {
        TzGuiImageFilter* panel = getFilterGui(index);
        if (!panel)
            return;
        auto* value = static_cast<QSpinBox*>(panel->getChildGui());
        // Without the blocker, setValue() would emit valueChanged and report stored data to the
        // panel as if the user had edited it.
        const QSignalBlocker blocker(value);
        value->setValue(data->getKeyframesAt(qint64(kernelData->currentFrame)).at(1).getValue().toInt());
    }
    void guiControlsChanged(int index) override
    {
        NvParamKeyframeVector values = descriptor->createKeyframeVector();
        descriptor->setValue(values, parameter.toLower(),
                             static_cast<QSpinBox*>(getFilterGui(index)->getChildGui())->value());
        // push() runs the command's redo() at once, so busy covers exactly the time in which the
        // tool's own change is applied.
        busy = true;
        undoStack->push(new CmdChangeObject(typeId, index, values, true));
        busy = false;
    }

private:
    NvKernelObjectDataDescr* descriptor;
    QString name;
    QString parameter;
};

} // namespace

QStringList TestFilterKit::featureList() const
{
    return {QStringLiteral("Test level"), QStringLiteral("Test gain")};
}

bool TestFilterKit::createManipulator(const QString& feature, NvFilterManipulator** out, QObject* parent)
{
    *out = nullptr;
    if (feature == QLatin1String("Test level"))
        *out = new TestFilterTool(TestKitIds::LEVEL_FILTER, feature, QStringLiteral("Level"), parent);
    else if (feature == QLatin1String("Test gain"))
        *out = new TestFilterTool(TestKitIds::GAIN_FILTER, feature, QStringLiteral("Gain"), parent);
    // An unknown feature name leaves the output null and gives false.
    return *out != nullptr;
}
