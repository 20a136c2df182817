// The pixel routines for every x86-64 processor, at the build's own instruction set.
#define NV_PIXEL_PATH baseline
#include "NvPixelKernelsImpl.h"
