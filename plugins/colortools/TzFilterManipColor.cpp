#include "TzFilterManipColor.h"

#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelData.h"
#include "TzGuiImageFilter.h"
#include "TzImageFilterColor.h"

namespace {
struct ParamInfo
{
    const char* name;
    QMetaType::Type type;
    ParamDescr::KeyframeType keyframeType;
};

// Registration order: "TargB" comes last.
const ParamInfo kParams[TzImageFilterColor::Count] = {{"Enabled", QMetaType::Int, ParamDescr::KF_CONSTANT},
                                                      {"VGamma", QMetaType::Double, ParamDescr::KF_INTERPOLATED},
                                                      {"SGamma", QMetaType::Double, ParamDescr::KF_INTERPOLATED},
                                                      {"TargR", QMetaType::Int, ParamDescr::KF_INTERPOLATED},
                                                      {"TargG", QMetaType::Int, ParamDescr::KF_INTERPOLATED},
                                                      {"AutoC", QMetaType::Int, ParamDescr::KF_STEP},
                                                      {"AutoS", QMetaType::Int, ParamDescr::KF_STEP},
                                                      {"TargB", QMetaType::Int, ParamDescr::KF_INTERPOLATED}};
} // namespace

TzFilterManipColor::TzFilterManipColor(QObject* parent) : NvFilterManipulator(parent)
{
    typeId = TzImageFilterColor::TYPE;
    icon = QIcon(QStringLiteral(":/Icon_ColorCorr.svg"));
}

bool TzFilterManipColor::initManipulator(QToolBox* box)
{
    NvFilterManipulator::initManipulator(box);
    valid = kernelData->registerFilterType(this, typeId);
    if (!valid)
        return false;
    auto* descriptor = new NvKernelObjectDataDescr(typeId, TzImageFilterColor::Count);
    for (int k = 0; k < TzImageFilterColor::Count; ++k)
        descriptor->addParamDescr(k, QLatin1String(kParams[k].name), kParams[k].type, kParams[k].keyframeType);
    valid = kernelData->registerDataDescriptor(descriptor, typeId);
    if (!valid)
        delete descriptor;
    return valid;
}

QString TzFilterManipColor::getFilterTypeName() const
{
    return tr("Color correction");
}

QString TzFilterManipColor::getFilterName(int)
{
    return tr("Color");
}

QString TzFilterManipColor::getFilterName(const NvImageFilter*)
{
    return tr("Color");
}

// The parameter panel comes with its own issue; until then edits have nothing to read.
void TzFilterManipColor::guiControlsChanged(int) {}

void TzFilterManipColor::applyDataToWidget(int, const NvKernelObjectData*) {}

NvImageFilter* TzFilterManipColor::createFilterInstance(int index)
{
    return new TzImageFilterColor(index);
}

// A bare page: the kernel inserts no filter without one.
QWidget* TzFilterManipColor::createFilterGuiInstance(TzGuiImageFilter* host)
{
    return new QWidget(host);
}

bool TzFilterManipColor::fillDataVector(const NvKernelObjectDataDescr* descriptor, NvParamKeyframeVector& vector, int)
{
    return descriptor->setValue(vector, QStringLiteral("Enabled"), 1) &&
           descriptor->setValue(vector, QStringLiteral("VGamma"), 1.0) &&
           descriptor->setValue(vector, QStringLiteral("SGamma"), 1.0) &&
           descriptor->setValue(vector, QStringLiteral("TargR"), 65535) &&
           descriptor->setValue(vector, QStringLiteral("TargG"), 65535) &&
           descriptor->setValue(vector, QStringLiteral("TargB"), 65535) &&
           descriptor->setValue(vector, QStringLiteral("AutoC"), 0) &&
           descriptor->setValue(vector, QStringLiteral("AutoS"), 0);
}
