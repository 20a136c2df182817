#include "TzFilterManipColorSelect.h"

#include <QColor>

#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelData.h"
#include "TzGuiImageFilter.h"
#include "TzImageFilterColorSelect.h"

namespace {
struct ParamInfo
{
    const char* name;
    QMetaType::Type type;
    ParamDescr::KeyframeType keyframeType;
    QVariant initial;
};

// Registration order. The "Source" values are the centres of the panel's colour lines; the filter
// reads only the bounds.
const QList<ParamInfo>& params()
{
    const auto I = ParamDescr::KF_INTERPOLATED;
    const auto S = ParamDescr::KF_STEP;
    static const QList<ParamInfo> list = {
        {"Enabled", QMetaType::Int, ParamDescr::KF_CONSTANT, 1},
        {"LSource", QMetaType::Int, I, 0},
        {"SSource", QMetaType::Int, I, 0},
        {"HSource", QMetaType::Int, I, 0},
        {"DestColor", QMetaType::QColor, S, QColor(255, 255, 255)},
        {"LLo", QMetaType::Int, I, 0},
        {"LHi", QMetaType::Int, I, 4095},
        {"SLo", QMetaType::Int, I, 0},
        {"SHi", QMetaType::Int, I, 4095},
        {"HLo", QMetaType::Int, I, 0},
        {"HHi", QMetaType::Int, I, 4095},
        {"Smooth", QMetaType::Int, I, 0},
        {"Open", QMetaType::Int, I, 0},
        {"UseBkgr", QMetaType::Bool, S, true},
        {"BkgrColor", QMetaType::QColor, S, QColor(0, 0, 0)},
        {"AThr", QMetaType::Bool, S, true},
        {"Model", QMetaType::Int, ParamDescr::KF_CONSTANT, 0},
        {"GrSource", QMetaType::Int, I, 49151},
        {"RSource", QMetaType::Int, I, 49151},
        {"GSource", QMetaType::Int, I, 49151},
        {"BSource", QMetaType::Int, I, 49151},
        {"GrLo", QMetaType::Int, I, 32767},
        {"GrHi", QMetaType::Int, I, 65535},
        {"RLo", QMetaType::Int, I, 32767},
        {"RHi", QMetaType::Int, I, 65535},
        {"GLo", QMetaType::Int, I, 32767},
        {"GHi", QMetaType::Int, I, 65535},
        {"BLo", QMetaType::Int, I, 32767},
        {"BHi", QMetaType::Int, I, 65535},
    };
    return list;
}
} // namespace

TzFilterManipColorSelect::TzFilterManipColorSelect(QObject* parent) : NvFilterManipulator(parent)
{
    typeId = TzImageFilterColorSelect::TYPE;
    icon = QIcon(QStringLiteral(":/Icon_ColorSel.svg"));
}

bool TzFilterManipColorSelect::initManipulator(QToolBox* box)
{
    NvFilterManipulator::initManipulator(box);
    valid = kernelData->registerFilterType(this, typeId);
    if (!valid)
        return false;
    auto* descriptor = new NvKernelObjectDataDescr(typeId, TzImageFilterColorSelect::Count);
    for (int k = 0; k < params().size(); ++k) {
        const ParamInfo& param = params().at(k);
        descriptor->addParamDescr(k, QLatin1String(param.name), param.type, param.keyframeType);
    }
    valid = kernelData->registerDataDescriptor(descriptor, typeId);
    if (!valid)
        delete descriptor;
    return valid;
}

QString TzFilterManipColorSelect::getFilterTypeName() const
{
    return tr("Color threshold");
}

QString TzFilterManipColorSelect::getFilterName(int)
{
    return tr("Color threshold");
}

QString TzFilterManipColorSelect::getFilterName(const NvImageFilter*)
{
    return tr("Color threshold");
}

// The parameter panel comes with its own issue; until then edits have nothing to read.
void TzFilterManipColorSelect::guiControlsChanged(int) {}

void TzFilterManipColorSelect::applyDataToWidget(int, const NvKernelObjectData*) {}

NvImageFilter* TzFilterManipColorSelect::createFilterInstance(int index)
{
    return new TzImageFilterColorSelect(index);
}

// A bare page: the kernel inserts no filter without one.
QWidget* TzFilterManipColorSelect::createFilterGuiInstance(TzGuiImageFilter* host)
{
    return new QWidget(host);
}

bool TzFilterManipColorSelect::fillDataVector(const NvKernelObjectDataDescr* descriptor, NvParamKeyframeVector& vector,
                                              int)
{
    for (const ParamInfo& param : params()) {
        if (!descriptor->setValue(vector, QLatin1String(param.name), param.initial))
            return false;
    }
    return true;
}
