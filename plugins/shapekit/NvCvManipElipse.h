#ifndef NVCVMANIPELIPSE_H
#define NVCVMANIPELIPSE_H

#include "NvCvManipulator.h"

// The ellipse and rectangle tool: so far only its bare tool button.
class NvCvManipElipse : public NvCvManipulator
{
    Q_OBJECT

public:
    explicit NvCvManipElipse(QObject* parent) : NvCvManipulator(parent) {}
};

#endif
