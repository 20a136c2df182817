#ifndef NVCVMANIPANGLE_H
#define NVCVMANIPANGLE_H

#include "NvCvManipulator.h"

// The angle tool: so far only its bare tool button.
class NvCvManipAngle : public NvCvManipulator
{
    Q_OBJECT

public:
    explicit NvCvManipAngle(QObject* parent) : NvCvManipulator(parent) {}
};

#endif
