/*
 * Stores the given parameter index; the destructor has nothing to free.
 */
#include "NvImageFilter.h"

NvImageFilter::NvImageFilter(int index) : dataIndex(index) {}

NvImageFilter::~NvImageFilter() = default;
