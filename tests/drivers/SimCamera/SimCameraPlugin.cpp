/*
 * Creates simulated camera drivers from a list of setups, by default one driver with a still and a
 * video camera. keys() rewinds the position in the list, and each create() uses up one setup,
 * which may also ask for a refusal or for success without a driver. Drivers handed out are tracked
 * until they are destroyed, so a test can reach their control interface.
 */
#include "SimCameraPlugin.h"

#include "SimCameraDriver.h"

namespace {

SimCameraSetup defaultCamera(const QString& name, int id, bool video)
{
    SimCameraSetup camera;
    camera.name = name;
    camera.id = id;
    camera.video = video;
    // The driver tests two of these bits: 0x4 lets the still camera switch its LCD, 0x2 lets the
    // video camera switch video.
    camera.possibilities = video ? 0x1 | 0x2 : 0x1 | 0x4 | 0x8 | 0x20;
    camera.resolutionTypes = {{QStringLiteral("640 x 480"), 0}, {QStringLiteral("1280 x 960"), 1}};
    camera.resolutionSizes = {{0, QSize(640, 480)}, {1, QSize(1280, 960)}};
    camera.flashModes = {{QStringLiteral("Auto"), 0}, {QStringLiteral("Off"), 1}, {QStringLiteral("On"), 2}};
    camera.focusModes = {{QStringLiteral("Auto"), 0}, {QStringLiteral("Macro"), 1}};
    camera.isoValues = {{QStringLiteral("100"), 100}, {QStringLiteral("200"), 200}, {QStringLiteral("400"), 400}};
    camera.qualityModes = {{QStringLiteral("Fine"), 0}, {QStringLiteral("Normal"), 1}};
    // Quality 1 (Normal) forces resolution 0, which is 640 x 480.
    camera.qualityForcesResolution = {{1, 0}};
    return camera;
}

} // namespace

SimCameraPlugin::SimCameraPlugin() : nextSetup(0)
{
    SimDriverSetup setup;
    setup.driverName = QStringLiteral("SimCam");
    setup.cameras = {defaultCamera(QStringLiteral("Sim Still Camera"), 1, false),
                     defaultCamera(QStringLiteral("Sim Video Camera"), 2, true)};
    setups = {setup};
}

QStringList SimCameraPlugin::keys() const
{
    nextSetup = 0;
    QStringList keys;
    for (qsizetype i = 0; i < setups.size(); ++i)
        keys.append(QStringLiteral("SimCamera%1").arg(i));
    return keys;
}

bool SimCameraPlugin::create(NvPhotoDeviceDriver*& driver, QString& text)
{
    if (nextSetup >= setups.size())
        return false;
    // The position advances before the outcome is known, so a refused setup is not tried again in
    // this round.
    const SimDriverSetup& setup = setups.at(nextSetup++);
    if (setup.createFails) {
        text = QStringLiteral("Driver %1 refused").arg(setup.driverName);
        return false;
    }
    if (setup.createsNothing) {
        driver = nullptr;
        return true;
    }
    auto* simDriver = new SimCameraDriver(setup);
    liveDrivers.append(simDriver);
    // By the time destroyed is emitted the derived parts are gone, so the pointer is only
    // compared, not used. With this as context, the connection ends if the plug-in is deleted
    // first.
    connect(simDriver, &QObject::destroyed, this, [this, simDriver] { liveDrivers.removeOne(simDriver); });
    driver = simDriver;
    return true;
}

void SimCameraPlugin::setDriverSetups(const QList<SimDriverSetup>& setups)
{
    this->setups = setups;
    // Starts a new round; drivers already created stay alive and listed.
    nextSetup = 0;
}

QList<SimCameraDriverControl*> SimCameraPlugin::drivers() const
{
    QList<SimCameraDriverControl*> controls;
    for (SimCameraDriver* driver : liveDrivers)
        controls.append(driver);
    return controls;
}
