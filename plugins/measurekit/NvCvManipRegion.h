#ifndef NVCVMANIPREGION_H
#define NVCVMANIPREGION_H

#include "NvCvManipulator.h"

// The region tool: so far only its bare tool button.
class NvCvManipRegion : public NvCvManipulator
{
    Q_OBJECT

public:
    explicit NvCvManipRegion(QObject* parent) : NvCvManipulator(parent) {}
};

#endif
