#ifndef DEVICETESTKIT_H
#define DEVICETESTKIT_H

// What the device tests share: the folder of the simulated drivers of this build, their steering
// interfaces reached as the program reaches a plug-in, and a capture of the error log.

#include <QFileInfo>
#include <QPluginLoader>
#include <QString>
#include <QStringList>

#include "NvAppError.h"
#include "SimAccessoryControl.h"
#include "SimCameraControl.h"

namespace DeviceTestKit {

inline QString driversFolder()
{
    return QFileInfo(QStringLiteral(CORVANTA_TEST_DRIVERS_DIR)).canonicalFilePath();
}

inline QString pluginPath(const QString& name)
{
    return driversFolder() + QStringLiteral("/lib") + name + QStringLiteral(".so");
}

template <class Control> Control* pluginControl(const QString& name)
{
    QPluginLoader loader(pluginPath(name));
    return qobject_cast<Control*>(loader.instance());
}

inline SimCameraControl* cameraPlugin()
{
    return pluginControl<SimCameraControl>(QStringLiteral("SimCamera"));
}

inline SimAccessoryControl* accessoryPlugin()
{
    return pluginControl<SimAccessoryControl>(QStringLiteral("SimAccessory"));
}

inline SimCameraSetup camera(const QString& name, int id)
{
    SimCameraSetup setup;
    setup.name = name;
    setup.id = id;
    return setup;
}

inline SimDriverSetup driver(const QString& name, const QList<SimCameraSetup>& cameras)
{
    SimDriverSetup setup;
    setup.driverName = name;
    setup.cameras = cameras;
    return setup;
}

// Every line that reaches the error log while a LogCapture exists.
class LogCapture
{
public:
    LogCapture()
    {
        lines().clear();
        NvAppError::theLogCB = &append;
    }
    ~LogCapture() { NvAppError::theLogCB = nullptr; }

    QStringList entries() const { return lines(); }
    int count(const QString& part) const { return int(lines().filter(part).size()); }

private:
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }
    static void append(const QString& line) { lines().append(line); }
};

} // namespace DeviceTestKit

#endif
