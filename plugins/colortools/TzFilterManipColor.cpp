/*
 * Registers the colour correction filter type and carries its values both ways between the panel
 * and the stored keyframes. Set-up registers the type first, then a descriptor built from the
 * table below. An edit in the panel is gathered into one keyframe vector and pushed as an undoable
 * command, while stored values travel back to the widgets with their signals blocked. The filter
 * has to be created before its panel, because the panel is built around the filter remembered
 * last.
 */
#include "TzFilterManipColor.h"

#include <QMutexLocker>
#include <QSignalBlocker>
#include <QUndoStack>

#include "ColorFilterParameters.h"
#include "NvGuiColorAdjust.h"
#include "NvKernelObjectData.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "QtwGammaScale.h"
#include "TzGuiImageFilter.h"
#include "TzImageFilterColor.h"

namespace {
// A row's position in the table is the slot number given to the descriptor. Values are later
// fetched by the slot constants of TzImageFilterColor, so rows and constants must keep the same
// order.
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

// Both steps have to succeed: the kernel data must accept the type and then its descriptor. The
// outcome is kept in valid as well as returned.
bool TzFilterManipColor::initManipulator(QToolBox* box)
{
    NvFilterManipulator::initManipulator(box);
    valid = kernelData->registerFilterType(this, typeId);
    // A refused type gets no descriptor, so there is nothing to release on this path.
    if (!valid)
        return false;
    auto* descriptor = new NvKernelObjectDataDescr(typeId, TzImageFilterColor::Count);
    for (int k = 0; k < TzImageFilterColor::Count; ++k)
        descriptor->addParamDescr(k, QLatin1String(kParams[k].name), kParams[k].type, kParams[k].keyframeType);
    valid = kernelData->registerDataDescriptor(descriptor, typeId);
    // A refused descriptor still belongs to this method and is deleted here; an accepted one must
    // not be, since the kernel data hands it out later through getDataDescriptor.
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

namespace {
// Gives null both for a missing host and for a child widget of another class, so callers need only
// one test before touching the panel.
NvGuiColorAdjust* panelOf(TzGuiImageFilter* host)
{
    return host ? qobject_cast<NvGuiColorAdjust*>(host->getChildGui()) : nullptr;
}
} // namespace

// Collects the whole state of the panel, not just the control that moved, so one command holds a
// complete set of control values. "Enabled" has no control here and stays as createKeyframeVector
// made it. Without a panel, object or descriptor nothing is pushed.
void TzFilterManipColor::guiControlsChanged(int index)
{
    NvGuiColorAdjust* panel = panelOf(getFilterGui(index));
    const NvKernelObjectData* data = kernelData->getObject(typeId, index);
    const NvKernelObjectDataDescr* descriptor = kernelData->getDataDescriptor(typeId);
    if (!panel || !data || !descriptor)
        return;
    NvParamKeyframeVector vector = descriptor->createKeyframeVector();
    const QtwColor target = panel->theCLHueAdjust->getColor();
    // The flags are registered as integers, and the descriptor takes only the registered type.
    descriptor->setValue(vector, QStringLiteral("AutoC"), int(panel->theTbAutoContrast->isChecked()));
    descriptor->setValue(vector, QStringLiteral("AutoS"), int(panel->theTbAutoSaturation->isChecked()));
    // The colour lines hold positions, not gammas. The conversion here must remain the inverse of
    // linePositionFromGamma in applyDataToWidget, or a value would drift each time it is shown and
    // edited.
    descriptor->setValue(vector, QStringLiteral("VGamma"),
                         gammaFromLinePosition(panel->theCLGamma->getColor().getValue()));
    descriptor->setValue(vector, QStringLiteral("SGamma"),
                         gammaFromLinePosition(panel->theCLSaturation->getColor().getSaturation()));
    descriptor->setValue(vector, QStringLiteral("TargR"), target.getRed());
    descriptor->setValue(vector, QStringLiteral("TargG"), target.getGreen());
    descriptor->setValue(vector, QStringLiteral("TargB"), target.getBlue());
    // An animated object gets the values as a keyframe at the current frame; otherwise the vector
    // keeps the frame number it was created with.
    if (data->animated)
        vector.setFrameNumber(currentFrame());
    // QUndoStack::push runs the command's redo at once, so busy has to be set before the push. The
    // former value is restored instead of false, so that a nested call does not clear the flag of
    // an outer one.
    const bool former = busy;
    busy = true;
    undoStack->push(new CmdChangeObject(typeId, index, vector, true));
    busy = former;
}

// Shows the values valid at the current frame, interpolated or stepped as the keyframes give them,
// and leaves the stored data alone.
void TzFilterManipColor::applyDataToWidget(int index, const NvKernelObjectData* data)
{
    NvGuiColorAdjust* panel = panelOf(getFilterGui(index));
    if (!panel || !data)
        return;
    NvParamKeyframeVector values;
    {
        // The mutex covers only the reading of the keyframes. It is released before the widgets
        // are updated, so painting and slots never run under it.
        QMutexLocker lock(&kernelData->objectsMutex);
        values = data->getKeyframesAt(currentFrame());
    }
    const auto value = [&values](int slot) { return parameterAt(values, slot); };

    {
        // Setting a widget from stored data must not look like a user's edit, which would push a
        // new undo command. Each blocker ends with its own scope.
        const QSignalBlocker blocker(panel->theTbAutoContrast);
        panel->theTbAutoContrast->setChecked(value(TzImageFilterColor::AutoC).toInt() != 0);
    }
    {
        const QSignalBlocker blocker(panel->theTbAutoSaturation);
        panel->theTbAutoSaturation->setChecked(value(TzImageFilterColor::AutoS).toInt() != 0);
    }
    {
        const QSignalBlocker blocker(panel->theCLGamma);
        // Starts from the line's present colour and replaces only the value component, so hue and
        // saturation of the line survive.
        QtwColor gamma = panel->theCLGamma->getColor();
        gamma.setValue(linePositionFromGamma(value(TzImageFilterColor::VGamma).toDouble()));
        panel->theCLGamma->slotColor(gamma);
    }
    {
        const QSignalBlocker blocker(panel->theCLSaturation);
        QtwColor saturation = panel->theCLSaturation->getColor();
        saturation.setSaturation(linePositionFromGamma(value(TzImageFilterColor::SGamma).toDouble()));
        panel->theCLSaturation->slotColor(saturation);
    }
    QtwColor target;
    target.setRGB(value(TzImageFilterColor::TargR).toInt(), value(TzImageFilterColor::TargG).toInt(),
                  value(TzImageFilterColor::TargB).toInt());
    // The right end of the hue line is the target's hue at full saturation and value: a dark red
    // target of 32768, 0, 0 gives pure red.
    const QtwColor right(target.getHue(), 65535, 65535);
    {
        const QSignalBlocker blocker(panel->theCCBRightColor);
        panel->theCCBRightColor->slotColor(right);
    }
    // This blocker lasts to the end of the method and so covers both the bound and the colour.
    const QSignalBlocker blocker(panel->theCLHueAdjust);
    panel->theCLHueAdjust->slotRightBoundColor(right);
    panel->theCLHueAdjust->slotColor(target);
}

NvImageFilter* TzFilterManipColor::createFilterInstance(int index)
{
    lastCreatedFilter = new TzImageFilterColor(index);
    return lastCreatedFilter;
}

// lastCreatedFilter is null until createFilterInstance has run, and a second filter made in
// between would bind this panel to the wrong one.
QWidget* TzFilterManipColor::createFilterGuiInstance(TzGuiImageFilter* host)
{
    auto* panel = new NvGuiColorAdjust(lastCreatedFilter, host, nullptr, {});
    panel->setCanvasView(editor);
    connect(panel, &NvGuiColorAdjust::signalColorAdjust, host, &TzGuiImageFilter::slotGuiControlsChanged);
    return panel;
}

// These defaults leave the picture unchanged: 65535 in each target channel is white, so
// whiteBalance finds no shift, and gammas of 1.0 with both automatic flags off make
// stretchAndCurve return early. The chain stops at the first refused value, leaving the later ones
// unset.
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
