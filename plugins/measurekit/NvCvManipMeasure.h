#ifndef NVCVMANIPMEASURE_H
#define NVCVMANIPMEASURE_H

#include "NvCvManipulator.h"

// The measurement window: so far only its bare tool button.
class NvCvManipMeasure : public NvCvManipulator
{
    Q_OBJECT

public:
    explicit NvCvManipMeasure(QObject* parent) : NvCvManipulator(parent) {}
};

#endif
