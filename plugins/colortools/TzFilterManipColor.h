#ifndef TZFILTERMANIPCOLOR_H
#define TZFILTERMANIPCOLOR_H

#include "NvFilterManipulator.h"

// The filter tool of colour correction (type 2001): registers the type with its eight parameters,
// makes filter instances and their panels, writes a new instance's defaults, and moves values
// between an instance's panel and its parameters.
//
// Threads: GUI thread only.
class TzFilterManipColor : public NvFilterManipulator
{
    Q_OBJECT

public:
    explicit TzFilterManipColor(QObject* parent);

    bool initManipulator(QToolBox* box) override;
    QString getFilterTypeName() const override;
    QString getFilterName(int index) override;
    QString getFilterName(const NvImageFilter* filter) override;
    void guiControlsChanged(int index) override;
    NvImageFilter* createFilterInstance(int index) override;
    QWidget* createFilterGuiInstance(TzGuiImageFilter* host) override;
    bool fillDataVector(const NvKernelObjectDataDescr* descriptor, NvParamKeyframeVector& vector,
                        int position) override;
    void applyDataToWidget(int index, const NvKernelObjectData* data) override;

private:
    // The panel made next belongs to the filter made last: the kernel asks for both in a row.
    NvImageFilter* lastCreatedFilter = nullptr;
};

#endif
