#ifndef NVCVMANIPAUTOCREATE_H
#define NVCVMANIPAUTOCREATE_H

#include "NvCvManipulator.h"

// The automatic object creation: so far only its bare tool button.
class NvCvManipAutoCreate : public NvCvManipulator
{
    Q_OBJECT

public:
    explicit NvCvManipAutoCreate(QObject* parent) : NvCvManipulator(parent) {}
};

#endif
