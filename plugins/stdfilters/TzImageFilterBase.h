#ifndef TZIMAGEFILTERBASE_H
#define TZIMAGEFILTERBASE_H

#include <QVariant>

#include "NvImageFilter.h"
#include "NvParamKeyframe.h"

// What every filter of the plug-in does before its own work: a null frame stays null, and a frame
// passes untouched when the instance has no stored parameters or is switched off at that frame.
// The parameters are read by position: 0 "Enabled", then the filter's own.
//
// Threads: processImage runs on the pipe's workers, several at once on one instance; the
// parameters are copied out under the kernel data's objectsMutex.
class TzImageFilterBase : public NvImageFilter
{
public:
    explicit TzImageFilterBase(int index);

    NvImage* processImage(NvImage* image, qint64 frame) final;

    // The value at `position`; invalid when the vector has no such entry.
    static QVariant parameter(const NvParamKeyframeVector& values, int position);

protected:
    // The filter's own work on a frame that it is switched on for. Returns the frame to pass on,
    // as processImage does.
    virtual NvImage* filterImage(NvImage* image, const NvParamKeyframeVector& values) = 0;
};

#endif
