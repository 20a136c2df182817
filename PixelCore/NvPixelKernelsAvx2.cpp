// The pixel routines at 256 bits: this file is compiled with -mavx2 (PixelCore/CMakeLists.txt)
// and runs only where the processor has AVX2. OpenCV's universal intrinsics then take their
// 256-bit form, in a namespace of their own so that they never meet the baseline ones. FMA stays
// off: a fused multiply-add rounds once where the other paths round twice.
#define CV_CPU_DISPATCH_MODE AVX2
#define CV_SSE3 1
#define CV_SSSE3 1
#define CV_SSE4_1 1
#define CV_SSE4_2 1
#define CV_AVX 1
#define CV_AVX2 1
#include <immintrin.h>

#define NV_PIXEL_PATH avx2
#include "NvPixelKernelsImpl.h"
