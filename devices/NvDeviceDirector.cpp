/*
 * Loads the plug-ins of a driver folder and keeps what they create: camera drivers with a facade
 * for each named camera, and accessories listed by device and driver name. A camera's facade sits
 * in two maps, one by display name and one by driver name, which the create and remove functions
 * change together. A refresh or a report of a plugged or unplugged camera deletes the driver's
 * facades and enumerates anew, so pointers handed out earlier are dead afterwards. Reports that
 * arrive during a driver call are held and replayed later.
 */
#include "NvDeviceDirector.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>
#include <QSet>

#include <type_traits>
#include <utility>

#include "NvAppError.h"
#include "NvAppSettings.h"
#include "NvAutoDevice.h"
#include "NvDriverCall.h"
#include "NvPhotoDevice.h"
#include "NvPhotoDeviceDriver.h"
#include "NvVideoPreview.h"

NvDeviceDirector* NvDeviceDirector::theInstance = nullptr;

namespace {

const QString ORIGIN = QStringLiteral("NvDeviceDirector");
// Longer camera names are cut to this many characters in the display name.
const int DISPLAY_NAME_LENGTH = 14;

void logLoadFailure(const QString& location, const QString& errorText)
{
    // The entry's construction writes the log line; that is its only purpose.
    NvAppError(NvAppError::CAT_ERROR, 0, -1, nullptr, location, ORIGIN, errorText);
}

// The camera name, cut when long, with its driver's name; then a numbered suffix until it is free.
QString uniqueDisplayName(const QString& cameraName, const QString& driverName,
                          const QMap<QString, NvPhotoDevice*>& taken)
{
    // With the limit of 14, "ABCDEFGHIJKLMNOP" from driver "D" becomes "ABCDEFGHIJKLMN... (D)", so
    // the result is longer than the limit.
    QString name = cameraName.size() > DISPLAY_NAME_LENGTH
                       ? cameraName.left(DISPLAY_NAME_LENGTH) + QStringLiteral("...")
                       : cameraName;
    name += QStringLiteral(" (") + driverName + QLatin1Char(')');
    const QString wanted = name;
    for (int n = 1; taken.contains(name); ++n) {
        // When "Cam (D)" is taken, the first pass appends "_1"; if that is taken as well, the
        // second pass finds the underscore before the single digit and swaps the digit, giving
        // "Cam (D)_2".
        if (name.size() >= 2 && name.at(name.size() - 2) == QLatin1Char('_'))
            name.chop(1);
        else
            name += QLatin1Char('_');
        name += QString::number(n);
    }
    if (name != wanted)
        NvAppError::logError(QStringLiteral("Camera name %1 taken, listed as %2").arg(wanted, name));
    return name;
}

} // namespace

NvDeviceDirector::NvDeviceDirector(QObject* parent, const char* name, const QString& driverFolder)
    : QObject(parent), theVideoPreview(nullptr), theDriverFolder(driverFolder)
{
    setObjectName(QString::fromLatin1(name));
    // Cameras come first, then accessories; both passes go over the same files and share the
    // instances that pluginInstance() keeps.
    installPhotoDeviceDrivers();
    installAutoDevices();
    theVideoPreview = new NvWDMVideo(nullptr, nullptr);
}

NvDeviceDirector::~NvDeviceDirector()
{
    // The program never deletes its director; a test that does must not leave it reachable.
    if (theInstance == this)
        theInstance = nullptr;
    // The facades go before their driver, because removing them still asks the driver for its name
    // and tells it to release its devices.
    for (NvPhotoDeviceDriver* driver : std::as_const(theDrivers)) {
        removePhotoDevicesOfDriver(driver);
        delete driver;
    }
    delete theVideoPreview;
    // A driver may hand over the same object twice under different names, which leaves it in a map
    // twice; the set reduces that to one pointer and so to one delete.
    QSet<NvAutoDevice*> accessories;
    for (NvXYDevice* device : std::as_const(theXYDevices))
        accessories.insert(device);
    for (NvFilterDevice* device : std::as_const(theFilterDevices))
        accessories.insert(device);
    for (NvZDevice* device : std::as_const(theZDevices))
        accessories.insert(device);
    for (NvShutterDevice* device : std::as_const(theShutterDevices))
        accessories.insert(device);
    qDeleteAll(accessories);
}

QStringList NvDeviceDirector::getPhotoDeviceNameList()
{
    return thePhotoDevices.keys();
}

NvPhotoDevice* NvDeviceDirector::getPhotoDevice(const QString& name)
{
    // Null for an unknown name. The director keeps ownership, and the pointer holds only until the
    // driver's facades are next rebuilt.
    return thePhotoDevices.value(name, nullptr);
}

void NvDeviceDirector::refreshAllPhotoDevices()
{
    // No signal tells of this rebuild, so the caller has to fetch its facades again by name.
    for (NvPhotoDeviceDriver* driver : std::as_const(theDrivers)) {
        removePhotoDevicesOfDriver(driver);
        createPhotoDevicesOfDriver(driver);
    }
}

void NvDeviceDirector::refreshPhotoDevices(const QString& driverName)
{
    for (NvPhotoDeviceDriver* driver : std::as_const(theDrivers)) {
        // The first driver of that name is the one refreshed; an unknown name changes nothing.
        if (nameOf(driver) == driverName) {
            removePhotoDevicesOfDriver(driver);
            createPhotoDevicesOfDriver(driver);
            return;
        }
    }
}

QStringList NvDeviceDirector::driverFilePaths() const
{
    QDir folder(theDriverFolder);
    if (theDriverFolder.isEmpty()) {
        folder.setPath(QCoreApplication::applicationDirPath());
        folder.cd(QStringLiteral("drivers"));
    }
    QStringList paths;
    const QFileInfoList files = folder.entryInfoList(QDir::Files, QDir::Unsorted);
    for (const QFileInfo& file : files) {
        // The canonical path resolves links, so a plug-in reachable under two names in the folder
        // is listed once; it is empty for a link whose target is gone.
        const QString path = file.canonicalFilePath();
        if (!path.isEmpty() && !paths.contains(path))
            paths.append(path);
    }
    return paths;
}

QObject* NvDeviceDirector::pluginInstance(const QString& path, QString& errorText)
{
    // A failure is remembered like a success: the second install pass gets the stored error text
    // without another attempt to load the file. The loader may go out of scope here, since
    // QPluginLoader's destructor does not unload the plug-in.
    auto known = theDriverFiles.constFind(path);
    if (known == theDriverFiles.constEnd()) {
        QPluginLoader loader(path);
        QObject* instance = loader.instance();
        known = theDriverFiles.insert(path, DriverFile{instance, instance ? QString() : loader.errorString()});
    }
    errorText = known->errorText;
    return known->instance;
}

void NvDeviceDirector::installPhotoDeviceDrivers()
{
    const QStringList paths = driverFilePaths();
    for (const QString& path : paths) {
        QString errorText;
        QObject* instance = pluginInstance(path, errorText);
        if (!instance) {
            logLoadFailure(QStringLiteral("installPhotoDeviceDrivers()"), errorText);
            continue;
        }
        // A loaded plug-in of another kind is no error, as accessory plug-ins lie in the same
        // folder; it is passed over without a log line.
        auto* plugin = qobject_cast<PhotoDeviceDriverPluginInterface*>(instance);
        if (!plugin)
            continue;
        // Just the number of keys counts: a plug-in with two keys is asked twice for a driver, and
        // the key itself is not passed on.
        const qsizetype keyCount = plugin->keys().size();
        for (qsizetype key = 0; key < keyCount; ++key) {
            NvPhotoDeviceDriver* driver = nullptr;
            QString text;
            if (!plugin->create(driver, text))
                continue;
            // A driver listed twice would be deleted twice in the destructor, and a null one would
            // be called at once below.
            if (!driver || theDrivers.contains(driver)) {
                NvAppError::logError(QStringLiteral("Camera driver plug-in %1 handed over no new driver").arg(path));
                continue;
            }
            theDrivers.append(driver);
            driver->theDebugMessages = NvAppSettings::theDebugMessages;
            // The first enumeration runs before the signals are connected, so a report sent during
            // it does not start a rebuild.
            createPhotoDevicesOfDriver(driver);
            connect(driver, &NvPhotoDeviceDriver::signalPhotoDeviceConnected, this,
                    &NvDeviceDirector::slotPhotoDeviceConnected);
            connect(driver, &NvPhotoDeviceDriver::signalPhotoDeviceDisconnected, this,
                    &NvDeviceDirector::slotPhotoDeviceDisconnected);
        }
    }
}

template <class Device> void NvDeviceDirector::storeAccessory(QMap<QString, Device*>& map, Device* device)
{
    const QString name = device->getDeviceName() + QStringLiteral(" (") + device->getDriverName() + QLatin1Char(')');
    // The earlier device is looked up before the insert overwrites its entry. It is deleted unless
    // the driver handed over the very same object again, which the map then still holds.
    Device* replaced = map.value(name, nullptr);
    map.insert(name, device);
    if (replaced && replaced != device) {
        NvAppError::logError(QStringLiteral("Accessory %1 replaced by a later one of the same name").arg(name));
        delete replaced;
    }
}

void NvDeviceDirector::installAutoDevices()
{
    const QStringList paths = driverFilePaths();
    for (const QString& path : paths) {
        QString errorText;
        QObject* instance = pluginInstance(path, errorText);
        if (!instance) {
            logLoadFailure(QStringLiteral("installAutoDevices()"), errorText);
            continue;
        }
        auto* plugin = qobject_cast<AutoDeviceDriverPluginInterface*>(instance);
        if (!plugin)
            continue;
        // The four creates of one key share one message string.
        QString text;
        // A create that reports success without a device is passed over like a failed one.
        auto create = [&](auto createDevice, auto& map) {
            // The map's value type gives the pointer type that the create function takes by
            // reference, for instance NvXYDevice* for theXYDevices.
            std::remove_reference_t<decltype(*map.begin())> device = nullptr;
            if ((plugin->*createDevice)(device, text) && device)
                storeAccessory(map, device);
        };
        const qsizetype keyCount = plugin->keys().size();
        for (qsizetype key = 0; key < keyCount; ++key) {
            text.clear();
            create(&AutoDeviceDriverPluginInterface::createXYDevice, theXYDevices);
            create(&AutoDeviceDriverPluginInterface::createFilterDevice, theFilterDevices);
            create(&AutoDeviceDriverPluginInterface::createZDevice, theZDevices);
            create(&AutoDeviceDriverPluginInterface::createShutterDevice, theShutterDevices);
        }
    }
}

QString NvDeviceDirector::nameOf(NvPhotoDeviceDriver* driver)
{
    // Marks the driver call for as long as the name is being fetched, so that a report sent from
    // inside it is held by handleReport().
    const NvDriverCall call;
    return driver->getDriverName();
}

void NvDeviceDirector::createPhotoDevicesOfDriver(NvPhotoDeviceDriver* driver)
{
    const QString driverName = nameOf(driver);
    // Entries go by driver name, so a second driver of the same name gets no facades while the
    // first one's entry stands. To enumerate again, the entry must first be removed.
    if (theDriverDevices.contains(driverName))
        return;
    QMap<QString, int> cameras;
    {
        // The block ends the driver call before the facades are built and the maps change.
        const NvDriverCall call;
        cameras = driver->enumerateDevices();
    }
    QList<NvPhotoDevice*> devices;
    for (auto camera = cameras.cbegin(); camera != cameras.cend(); ++camera) {
        if (camera.key().isEmpty()) {
            NvAppError::logError(QStringLiteral("Camera without a name passed over: driver %1, device id %2")
                                     .arg(driverName)
                                     .arg(camera.value()));
            continue;
        }
        auto* device = new NvPhotoDevice(driver, camera.value(), camera.key());
        devices.append(device);
        // The map is passed as filled so far, so two cameras of one driver whose names share their
        // first 14 characters and are both cut still get different display names.
        thePhotoDevices.insert(uniqueDisplayName(camera.key(), driverName, thePhotoDevices), device);
    }
    // A driver without cameras gets an entry too, with an empty list; without it, the next removal
    // would return before releaseDevices().
    theDriverDevices.insert(driverName, devices);
}

void NvDeviceDirector::removePhotoDevicesOfDriver(NvPhotoDeviceDriver* driver)
{
    const QString driverName = nameOf(driver);
    if (!theDriverDevices.contains(driverName))
        return;
    // Taken out as a copy, so the list outlives its entry and the driver counts as not enumerated
    // from here on.
    const QList<NvPhotoDevice*> devices = theDriverDevices.take(driverName);
    {
        const NvDriverCall call;
        // The driver releases its devices while the facades still exist; they are deleted only
        // after the call has ended.
        driver->releaseDevices();
    }
    for (NvPhotoDevice* device : devices) {
        // Searched by value, since the display name may have been cut or numbered and cannot be
        // told from the facade's own name. The erase invalidates the iterator, hence the break.
        for (auto entry = thePhotoDevices.begin(); entry != thePhotoDevices.end(); ++entry) {
            if (entry.value() == device) {
                thePhotoDevices.erase(entry);
                break;
            }
        }
        delete device;
    }
}

NvPhotoDeviceDriver* NvDeviceDirector::senderDriver()
{
    // sender() is valid only while a slot runs for a signal, so this must be called straight from
    // the slots and not from a held report. A sender of another class casts to null, which the
    // list does not contain, and the report is dropped.
    auto* driver = qobject_cast<NvPhotoDeviceDriver*>(sender());
    return theDrivers.contains(driver) ? driver : nullptr;
}

void NvDeviceDirector::slotPhotoDeviceConnected()
{
    if (NvPhotoDeviceDriver* driver = senderDriver())
        handleReport({driver, true, 0});
}

void NvDeviceDirector::slotPhotoDeviceDisconnected(int anID)
{
    if (NvPhotoDeviceDriver* driver = senderDriver())
        handleReport({driver, false, anID});
}

void NvDeviceDirector::handleReport(const DriverReport& report)
{
    // A report from inside a driver call waits: the facades it would delete are still in use by
    // that call's caller.
    if (NvDriverCall::running()) {
        // Only the first held report books the replay; three reports during one call wait in the
        // list and are handled by a single handleHeldReports().
        if (theHeldReports.isEmpty())
            NvDriverCall::afterCalls(this, [this] { handleHeldReports(); });
        theHeldReports.append(report);
        return;
    }
    if (report.connected)
        rebuildAfterConnection(report.driver);
    else
        rebuildAfterDisconnection(report.driver, report.id);
}

void NvDeviceDirector::handleHeldReports()
{
    // The list is emptied before the replay, in order of arrival. Should a report have to wait
    // once more, it then finds an empty list and books a new replay.
    const QList<DriverReport> reports = std::exchange(theHeldReports, {});
    for (const DriverReport& report : reports)
        handleReport(report);
}

void NvDeviceDirector::rebuildAfterConnection(NvPhotoDeviceDriver* driver)
{
    removePhotoDevicesOfDriver(driver);
    createPhotoDevicesOfDriver(driver);
    // Sent after the rebuild, so receivers that ask for the name list see the new camera.
    Q_EMIT signalNewPhotoDeviceConnected();
}

void NvDeviceDirector::rebuildAfterDisconnection(NvPhotoDeviceDriver* driver, int anID)
{
    const auto devices = theDriverDevices.constFind(nameOf(driver));
    if (devices == theDriverDevices.constEnd())
        return;
    NvPhotoDevice* gone = nullptr;
    for (NvPhotoDevice* device : *devices) {
        // The driver is compared as well as the id, because drivers of the same name share one
        // entry: without it, id 3 of one could match camera 3 of the other.
        if (device->theDriver == driver && device->theID == anID) {
            gone = device;
            break;
        }
    }
    // An unknown camera changes nothing: rebuilding without a signal would leave holders of a
    // facade with a deleted one.
    if (!gone)
        return;
    // Copied now, because the next call deletes the facade. By the time of the signal, `gone` is
    // an address for receivers to compare with their own pointer, not an object to use.
    const QString name = gone->theName;
    removePhotoDevicesOfDriver(driver);
    createPhotoDevicesOfDriver(driver);
    Q_EMIT signalPhotoDeviceDisconnected(gone, name);
}
