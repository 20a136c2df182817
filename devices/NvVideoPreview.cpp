/*
 * Refuses every request at once, without touching the widget, and keeps no state beyond the object
 * name.
 */
#include "NvVideoPreview.h"

NvWDMVideo::NvWDMVideo(QObject* parent, const char* name) : NvVideoPreview(parent)
{
    setObjectName(QString::fromLatin1(name));
}

QMap<QString, int> NvWDMVideo::enumerateVideoDevices()
{
    return QMap<QString, int>();
}

void NvWDMVideo::releaseVideoDevices() {}

bool NvWDMVideo::startVideo(int, bool, QWidget*)
{
    return false;
}

void NvWDMVideo::initPreviewGraph() {}
