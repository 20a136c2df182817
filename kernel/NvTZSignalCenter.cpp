#include "NvTZSignalCenter.h"

NvTZSignalCenter* NvTZSignalCenter::theCenter = nullptr;

NvTZSignalCenter::NvTZSignalCenter() : QObject(nullptr)
{
    // Frame numbers also cross threads in queued connections, which look the type up by name.
    qRegisterMetaType<Int64>("Int64");
}

NvTZSignalCenter::~NvTZSignalCenter()
{
    if (theCenter == this)
        theCenter = nullptr;
}

NvTZSignalCenter* NvTZSignalCenter::getInstance()
{
    if (!theCenter)
        theCenter = new NvTZSignalCenter;
    return theCenter;
}
