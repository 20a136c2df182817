/*
 * Carries a filter type's parameters between its type description, the kernel data and the panel.
 * initManipulator registers the type and then its descriptor, whose parameter names fillDataVector
 * uses for the initial values. Panel edits go through readPanel into an undo command, and stored
 * values come back through showValues, so a subclass supplies only those two mappings.
 */
#include "TzFilterToolBase.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QUndoStack>

#include <memory>

#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "TzGuiImageFilter.h"

TzFilterToolBase::TzFilterToolBase(const TzFilterTypeInfo& info, QObject* parent)
    : NvFilterManipulator(parent), info(info)
{
    typeId = info.type;
    icon.addFile(QString::fromLatin1(info.iconResource), QSize(), QIcon::Normal, QIcon::Off);
}

bool TzFilterToolBase::initManipulator(QToolBox* box)
{
    NvFilterManipulator::initManipulator(box);
    valid = kernelData->registerFilterType(this, typeId);
    if (!valid)
        return false;
    // Position 0 belongs to "Enabled", so parameter i of the type sits at i + 1: a type with two
    // parameters gets three entries, 0 to 2. The filters read their values by these positions, so
    // reordering the list changes what they read.
    auto descr = std::make_unique<NvKernelObjectDataDescr>(typeId, 1 + int(info.params.size()));
    descr->addParamDescr(0, QStringLiteral("Enabled"), QMetaType::Int, ParamDescr::KF_CONSTANT);
    for (int i = 0; i < info.params.size(); ++i) {
        const TzFilterParam& param = info.params.at(i);
        descr->addParamDescr(unsigned(i + 1), QString::fromLatin1(param.name), param.type, param.keyframeType);
    }
    // The descriptor is given up by the unique_ptr only when registration succeeds; after a
    // refusal it is deleted on return.
    valid = kernelData->registerDataDescriptor(descr.get(), typeId);
    if (valid)
        descr.release();
    return valid;
}

QString TzFilterToolBase::getFilterTypeName() const
{
    return QCoreApplication::translate(info.context, info.longName);
}

QString TzFilterToolBase::getFilterName(int)
{
    return QCoreApplication::translate(info.context, info.shortName);
}

QString TzFilterToolBase::getFilterName(const NvImageFilter*)
{
    return QCoreApplication::translate(info.context, info.shortName);
}

bool TzFilterToolBase::fillDataVector(const NvKernelObjectDataDescr* descr, NvParamKeyframeVector& values, int)
{
    if (!descr->setValue(values, QStringLiteral("Enabled"), QVariant(1)))
        return false;
    for (const TzFilterParam& param : info.params) {
        if (!descr->setValue(values, QString::fromLatin1(param.name), param.initial))
            return false;
    }
    return true;
}

QWidget* TzFilterToolBase::panelOf(int index)
{
    TzGuiImageFilter* host = getFilterGui(index);
    return host ? host->getChildGui() : nullptr;
}

void TzFilterToolBase::guiControlsChanged(int index)
{
    QWidget* panel = panelOf(index);
    const NvKernelObjectData* data = kernelData->getObject(typeId, index);
    const NvKernelObjectDataDescr* descr = kernelData->getDataDescriptor(typeId);
    if (!panel || !data || !descr || !undoStack)
        return;
    NvParamKeyframeVector values = descr->createKeyframeVector();
    readPanel(panel, descr, values);
    if (data->animated)
        values.setFrameNumber(currentFrame());
    // The command's own change signal must not rewrite the panel under the user's hand.
    const bool wasBusy = busy;
    // QUndoStack::push runs the command's redo at once, so the flag has to be set before it. The
    // earlier value is restored rather than false, so that a caller that was already busy stays
    // so.
    busy = true;
    undoStack->push(new CmdChangeObject(typeId, index, values, info.mergeableChanges));
    busy = wasBusy;
}

void TzFilterToolBase::applyDataToWidget(int index, const NvKernelObjectData* data)
{
    QWidget* panel = panelOf(index);
    if (!panel || !data)
        return;
    NvParamKeyframeVector values;
    {
        // The lock covers only the copy. The panel is filled after its release, so slow widget
        // work does not hold up the pipe's workers, which take the same mutex.
        QMutexLocker lock(&kernelData->objectsMutex);
        values = data->getKeyframesAt(currentFrame());
    }
    showValues(panel, values);
}
