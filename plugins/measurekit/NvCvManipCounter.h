#ifndef NVCVMANIPCOUNTER_H
#define NVCVMANIPCOUNTER_H

#include "NvCvManipulator.h"

// The object counter: so far only its bare tool button.
class NvCvManipCounter : public NvCvManipulator
{
    Q_OBJECT

public:
    explicit NvCvManipCounter(QObject* parent) : NvCvManipulator(parent) {}
};

#endif
