/*
 * Registers the colour threshold filter type and links its panel to its stored keyframes. One
 * parameter list drives both the registration and the defaults, and two small tables tie each
 * colour line to the parameters of its centre and bounds. Edits go from the panel into a single
 * undoable command that writes by parameter name; display goes the other way and reads by slot. As
 * with colour correction, a panel is bound to the filter created last.
 */
#include "TzFilterManipColorSelect.h"

#include <QButtonGroup>
#include <QColor>
#include <QMutexLocker>
#include <QSignalBlocker>
#include <QUndoStack>

#include "ColorFilterParameters.h"
#include "NvGuiColorSelect.h"
#include "NvKernelObjectData.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "TzGuiImageFilter.h"
#include "TzImageFilterColorSelect.h"

namespace {
// Besides the registration data a row carries its default. The variant in initial has to hold the
// registered type, because fillDataVector passes it to the descriptor unconverted.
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
    // Numeric levels and bounds are interpolated between keyframes. Colours and switches step, as
    // a value halfway between two of them has no use here, and "Enabled" and "Model" are constant.
    const auto I = ParamDescr::KF_INTERPOLATED;
    const auto S = ParamDescr::KF_STEP;
    // Built on the first call and shared afterwards. Positions are slots, so a new row needs a
    // matching constant in TzImageFilterColorSelect. In the grey and RGB rows the source starts
    // midway between its bounds: (32767 + 65535) / 2 = 49151.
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

// The type is registered before its descriptor, and a failure of either makes the result false.
bool TzFilterManipColorSelect::initManipulator(QToolBox* box)
{
    NvFilterManipulator::initManipulator(box);
    valid = kernelData->registerFilterType(this, typeId);
    if (!valid)
        return false;
    auto* descriptor = new NvKernelObjectDataDescr(typeId, TzImageFilterColorSelect::Count);
    // The descriptor is sized by Count but filled from the list, so the list must have exactly
    // Count rows.
    for (int k = 0; k < params().size(); ++k) {
        const ParamInfo& param = params().at(k);
        descriptor->addParamDescr(k, QLatin1String(param.name), param.type, param.keyframeType);
    }
    valid = kernelData->registerDataDescriptor(descriptor, typeId);
    // Ownership stays here only if the registration was refused.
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

namespace {
// The cast yields null when the host's child is some other widget, which callers treat like a
// missing panel.
NvGuiColorSelect* panelOf(TzGuiImageFilter* host)
{
    return host ? qobject_cast<NvGuiColorSelect*>(host->getChildGui()) : nullptr;
}

// A colour line with the parameters of its centre and bounds.
struct LineParams
{
    // A pointer to member lets the constant tables name a widget before a panel exists; it is
    // resolved later with panel->*line.
    QtwColorLine* NvGuiColorSelect::*line;
    const char* source;
    const char* lower;
    const char* upper;
    // The names above serve writing in guiControlsChanged and these slots serve reading in
    // applyDataToWidget. Both must point at the same parameters, or a line would show values other
    // than those it stored.
    int sourceSlot;
    int lowerSlot;
    int upperSlot;
};

using F = TzImageFilterColorSelect;
// The HSV lines and the grey and RGB lines are kept in separate tables, but both are written and
// shown whichever model is chosen, so switching the model loses no bounds.
const LineParams kHsvLines[] = {{&NvGuiColorSelect::theClL, "LSource", "LLo", "LHi", F::LSource, F::LLo, F::LHi},
                                {&NvGuiColorSelect::theClS, "SSource", "SLo", "SHi", F::SSource, F::SLo, F::SHi},
                                {&NvGuiColorSelect::theClH, "HSource", "HLo", "HHi", F::HSource, F::HLo, F::HHi}};
const LineParams kGreyRgbLines[] = {
    {&NvGuiColorSelect::theClGray, "GrSource", "GrLo", "GrHi", F::GrSource, F::GrLo, F::GrHi},
    {&NvGuiColorSelect::theClR, "RSource", "RLo", "RHi", F::RSource, F::RLo, F::RHi},
    {&NvGuiColorSelect::theClG, "GSource", "GLo", "GHi", F::GSource, F::GLo, F::GHi},
    {&NvGuiColorSelect::theClB, "BSource", "BLo", "BHi", F::BSource, F::BLo, F::BHi}};
} // namespace

// Stores the full panel state in one command, so a single undo step brings back the values as a
// whole. "Model" is stored as the id of the checked button, which makes the ids in the button
// group part of the stored data: renumbering them would change the meaning of existing values.
void TzFilterManipColorSelect::guiControlsChanged(int index)
{
    NvGuiColorSelect* panel = panelOf(getFilterGui(index));
    const NvKernelObjectData* data = kernelData->getObject(typeId, index);
    const NvKernelObjectDataDescr* descriptor = kernelData->getDataDescriptor(typeId);
    if (!panel || !data || !descriptor)
        return;
    NvParamKeyframeVector vector = descriptor->createKeyframeVector();
    // Both helpers capture the vector by reference, so the calls below add up in the same
    // keyframe.
    const auto set = [&](const char* name, const QVariant& value) {
        descriptor->setValue(vector, QLatin1String(name), value);
    };
    const auto setLine = [&](const LineParams& params) {
        int centre = 0, lower = 0, upper = 0;
        // getLineValues reports through its last three arguments, in the order centre, lower,
        // upper; setLineValues expects the same order on the way back.
        panel->getLineValues(panel->*params.line, centre, lower, upper);
        set(params.source, centre);
        set(params.lower, lower);
        set(params.upper, upper);
    };
    for (const LineParams& params : kHsvLines)
        setLine(params);
    set("DestColor", panel->theCpDestColor->currentColor());
    set("UseBkgr", panel->theChBUseBkgr->isChecked());
    set("BkgrColor", panel->theCpBkgrColor->currentColor());
    set("Smooth", panel->theSlSmooth->value());
    set("Open", panel->theSlOpen->value());
    set("AThr", panel->theChbAutoThresh->isChecked());
    set("Model", panel->modelGroup()->checkedId());
    for (const LineParams& params : kGreyRgbLines)
        setLine(params);
    // Only an animated object ties the edit to the current frame.
    if (data->animated)
        vector.setFrameNumber(currentFrame());
    // The push carries out the command immediately, so the flag must already be up; restoring the
    // saved value keeps an enclosing busy state intact.
    const bool former = busy;
    busy = true;
    undoStack->push(new CmdChangeObject(typeId, index, vector, true));
    busy = former;
}

// Counterpart of guiControlsChanged: takes the values for the current frame and sets the widgets
// from them. A missing panel or object ends it before any widget is touched.
void TzFilterManipColorSelect::applyDataToWidget(int index, const NvKernelObjectData* data)
{
    NvGuiColorSelect* panel = panelOf(getFilterGui(index));
    if (!panel || !data)
        return;
    NvParamKeyframeVector values;
    {
        // Held just long enough to fetch the values; the widget updates below work on the local
        // vector.
        QMutexLocker lock(&kernelData->objectsMutex);
        values = data->getKeyframesAt(currentFrame());
    }
    const auto value = [&values](int slot) { return parameterAt(values, slot); };
    const auto showLine = [&](const LineParams& params) {
        panel->setLineValues(panel->*params.line, value(params.sourceSlot).toInt(), value(params.lowerSlot).toInt(),
                             value(params.upperSlot).toInt());
    };
    for (const LineParams& params : kHsvLines)
        showLine(params);
    {
        // The source swatch has no parameter of its own. Its colour is put together from the
        // centres of the hue, saturation and lightness lines, so it follows them and is not
        // written back by guiControlsChanged.
        const QSignalBlocker blocker(panel->theCpSourceColor);
        const QtwColor source(value(F::HSource).toInt(), value(F::SSource).toInt(), value(F::LSource).toInt());
        panel->theCpSourceColor->setCurrentColor(source.getColor());
    }
    {
        // From here on each widget is blocked while it is set, so that its change signal does not
        // turn the display of a stored value into an edit.
        const QSignalBlocker blocker(panel->theCpDestColor);
        panel->theCpDestColor->setCurrentColor(value(F::DestColor).value<QColor>());
    }
    {
        const QSignalBlocker blocker(panel->theChBUseBkgr);
        panel->theChBUseBkgr->setChecked(value(F::UseBkgr).toBool());
    }
    {
        const QSignalBlocker blocker(panel->theCpBkgrColor);
        panel->theCpBkgrColor->setCurrentColor(value(F::BkgrColor).value<QColor>());
    }
    {
        const QSignalBlocker blocker(panel->theSlSmooth);
        panel->theSlSmooth->setValue(value(F::Smooth).toInt());
    }
    {
        const QSignalBlocker blocker(panel->theSlOpen);
        panel->theSlOpen->setValue(value(F::Open).toInt());
    }
    {
        const QSignalBlocker blocker(panel->theChbAutoThresh);
        panel->theChbAutoThresh->setChecked(value(F::AThr).toBool());
    }
    // A model without a button leaves the choice as it is.
    if (QAbstractButton* button = panel->modelGroup()->button(value(F::Model).toInt())) {
        const QSignalBlocker blocker(button);
        button->setChecked(true);
    }
    for (const LineParams& params : kGreyRgbLines)
        showLine(params);
}

// Remembers the new filter for the createFilterGuiInstance call that follows.
NvImageFilter* TzFilterManipColorSelect::createFilterInstance(int index)
{
    lastCreatedFilter = new TzImageFilterColorSelect(index);
    return lastCreatedFilter;
}

// Needs a preceding createFilterInstance, whose filter goes to the panel. The connection passes
// the panel's edits on to the host.
QWidget* TzFilterManipColorSelect::createFilterGuiInstance(TzGuiImageFilter* host)
{
    auto* panel = new NvGuiColorSelect(lastCreatedFilter, host, nullptr, {});
    panel->setCanvasView(editor);
    connect(panel, &NvGuiColorSelect::signalColorSelect, host, &TzGuiImageFilter::slotGuiControlsChanged);
    return panel;
}

// Writes the default of each row by name. It gives up at the first value the descriptor refuses
// and returns false, with the earlier rows already written, so the vector is usable only after
// true.
bool TzFilterManipColorSelect::fillDataVector(const NvKernelObjectDataDescr* descriptor, NvParamKeyframeVector& vector,
                                              int)
{
    for (const ParamInfo& param : params()) {
        if (!descriptor->setValue(vector, QLatin1String(param.name), param.initial))
            return false;
    }
    return true;
}
