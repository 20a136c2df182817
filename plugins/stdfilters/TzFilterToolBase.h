#ifndef TZFILTERTOOLBASE_H
#define TZFILTERTOOLBASE_H

#include <QList>
#include <QVariant>

#include "NvFilterManipulator.h"
#include "NvKernelObjectData.h"

// One parameter of a filter type after "Enabled": its name, value type, keyframe type and the
// value a new pipe instance starts with.
struct TzFilterParam
{
    const char* name;
    QMetaType::Type type;
    ParamDescr::KeyframeType keyframeType;
    QVariant initial;
};

// The fixed facts of one filter type.
struct TzFilterTypeInfo
{
    int type;
    // The tool's class name: the context its names are translated in.
    const char* context;
    const char* shortName;
    const char* longName;
    const char* iconResource;
    QList<TzFilterParam> params;
    // The last argument of the "Change object" commands that panel edits push.
    bool mergeableChanges;
};

// The part of a filter tool that is the same for every filter type: registering the type with its
// parameters ("Enabled" first), the names and icon, the initial values of a new instance, and the
// way between a panel and the stored values (one "Change object" per edit: a keyframe at the
// current frame while the instance is animated, new defaults otherwise). A tool adds the filter,
// the panel and the mapping between the panel's controls and the parameters.
//
// Threads: GUI thread only.
class TzFilterToolBase : public NvFilterManipulator
{
public:
    bool initManipulator(QToolBox* box) override;
    QString getFilterTypeName() const override;
    QString getFilterName(int index) override;
    QString getFilterName(const NvImageFilter* filter) override;
    void guiControlsChanged(int index) override;
    bool fillDataVector(const NvKernelObjectDataDescr* descr, NvParamKeyframeVector& values, int position) override;
    void applyDataToWidget(int index, const NvKernelObjectData* data) override;

protected:
    TzFilterToolBase(const TzFilterTypeInfo& info, QObject* parent);

    // Writes the panel's controls into `values` through the descriptor.
    virtual void readPanel(QWidget* panel, const NvKernelObjectDataDescr* descr, NvParamKeyframeVector& values) = 0;
    // Shows `values` (entries by position) in the panel without the controls reporting it as an edit.
    virtual void showValues(QWidget* panel, const NvParamKeyframeVector& values) = 0;

    // The parameter panel of a pipe slot, or null.
    QWidget* panelOf(int index);

private:
    const TzFilterTypeInfo info;
};

#endif
