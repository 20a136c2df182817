#ifndef NVCVMANIPDIM_H
#define NVCVMANIPDIM_H

#include "NvCvManipulator.h"

// The dimension tool: so far only its bare tool button.
class NvCvManipDim : public NvCvManipulator
{
    Q_OBJECT

public:
    explicit NvCvManipDim(QObject* parent) : NvCvManipulator(parent) {}
};

#endif
