/*
 * Runs NvDeviceDirector against simulated camera and accessory plug-ins and checks its device
 * lists, display names, refreshes, hot-plug signals and ownership. A test first hands setups to
 * the plug-ins and then builds a director, which loads the same plug-ins from a folder and creates
 * its devices from those setups. The test steers the drivers through their control interfaces and
 * reads back call logs, signals and the error log. The plug-in instances outlive each director, so
 * the setups have to be replaced before the next one is built.
 */
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QWidget>

#include <functional>
#include <memory>

#include "DeviceTestKit.h"
#include "NvAppSettings.h"
#include "NvAutoDevice.h"
#include "NvDeviceDirector.h"
#include "NvPhotoDevice.h"
#include "NvPhotoDeviceDriver.h"
#include "NvVideoPreview.h"

using namespace DeviceTestKit;

// What a caller does that ends in a driver call, through the director or through the facade of
// the camera "Video" (whose live feed goes to `receiver`). `arm` makes the driver report from
// inside its next call of the operation under test; it is called just before that call.
typedef std::function<void(NvDeviceDirector&, NvPhotoDevice&, QWidget& receiver, const std::function<void()>& arm)>
    CallThrough;
// Lets a CallThrough travel in a QVariant, which a test table column needs.
Q_DECLARE_METATYPE(CallThrough)

class tst_NvDeviceDirector : public QObject
{
    Q_OBJECT

private:
    // Both are set once in initTestCase() and belong to their plug-ins, so nothing here deletes
    // them.
    SimCameraControl* cameras = nullptr;
    SimAccessoryControl* accessories = nullptr;

    // The setups must be in place before the constructor runs, since it already creates the
    // drivers and devices. Both lists are overwritten each time, so a test that passes no
    // accessories does not inherit those of the test before.
    std::unique_ptr<NvDeviceDirector> makeDirector(const QList<SimDriverSetup>& drivers,
                                                   const QList<SimAccessorySetup>& accessorySetups = {})
    {
        cameras->setDriverSetups(drivers);
        accessories->setAccessorySetups(accessorySetups);
        return std::make_unique<NvDeviceDirector>(nullptr, nullptr, driversFolder());
    }

    // The camera names behind the display names, in list order.
    static QStringList cameraNames(NvDeviceDirector& director)
    {
        QStringList names;
        const QStringList displayNames = director.getPhotoDeviceNameList();
        for (const QString& name : displayNames)
            names.append(director.getPhotoDevice(name)->theName);
        return names;
    }

    static SimAccessorySetup allKinds(const QString& driverName)
    {
        SimAccessorySetup setup;
        setup.driverName = driverName;
        setup.xyName = "Stage";
        setup.filterName = "Wheel";
        setup.zName = "Focus";
        setup.shutterName = "Shutter";
        return setup;
    }

    // Null unless the plug-in has exactly one driver, so callers check the result before they use
    // it.
    static SimCameraDriverControl* onlyDriver(SimCameraControl* plugin)
    {
        const QList<SimCameraDriverControl*> drivers = plugin->drivers();
        return drivers.size() == 1 ? drivers.first() : nullptr;
    }

private Q_SLOTS:
    // If a check fails here, Qt Test skips the test functions, which is why they use both pointers
    // without checking them again. The metatype registration lets QSignalSpy store the device
    // pointers that the signals carry.
    void initTestCase()
    {
        cameras = cameraPlugin();
        accessories = accessoryPlugin();
        QVERIFY(cameras);
        QVERIFY(accessories);
        qRegisterMetaType<NvPhotoDevice*>();
    }

    void displayNames_data()
    {
        QTest::addColumn<QStringList>("cameraNames");
        QTest::addColumn<QStringList>("expected");

        // The 17 letters are cut to the first 14 plus "..."; the next row shows that a name of
        // exactly 14 is left alone.
        QTest::newRow("long name cut") << QStringList{"ABCDEFGHIJKLMNOPQ"} << QStringList{"ABCDEFGHIJKLMN... (Drv)"};
        QTest::newRow("fourteen characters whole")
            << QStringList{"ABCDEFGHIJKLMN"} << QStringList{"ABCDEFGHIJKLMN (Drv)"};
        QStringList twelve;
        // "Camera model X" is 14 characters long, so all twelve names lose their digits and
        // collide on this one text.
        QStringList numbered{"Camera model X... (Drv)"};
        // Zero padding makes text order equal to number order; without it X10 would sort before X2
        // and the pairs would no longer match.
        for (int i = 1; i <= 12; ++i)
            twelve.append(QStringLiteral("Camera model X%1").arg(i, 2, 10, QLatin1Char('0')));
        for (int i = 1; i <= 9; ++i)
            numbered.append(QStringLiteral("Camera model X... (Drv)_%1").arg(i));
        // Names one to ten take the plain form and _1 to _9, the eleventh takes _10. The twelfth
        // is expected with its number appended to that, as _10_11.
        numbered << "Camera model X... (Drv)_10"
                 << "Camera model X... (Drv)_10_11";
        QTest::newRow("colliding long names numbered") << twelve << numbered;
    }

    // `expected` pairs with `cameraNames` in order: the display name each camera gets.
    void displayNames()
    {
        QFETCH(QStringList, cameraNames);
        QFETCH(QStringList, expected);
        QList<SimCameraSetup> setups;
        // Plugged in reverse, so the numbering must come from the sorted camera names.
        for (qsizetype i = cameraNames.size() - 1; i >= 0; --i)
            setups.append(camera(cameraNames.at(i), int(i) + 1));
        auto director = makeDirector({driver("Drv", setups)});

        for (qsizetype i = 0; i < cameraNames.size(); ++i) {
            NvPhotoDevice* device = director->getPhotoDevice(expected.at(i));
            QVERIFY2(device, qPrintable(expected.at(i)));
            QCOMPARE(device->theName, cameraNames.at(i));
        }
        // The director lists display names in text order, which differs from the numbering: _10
        // and _10_11 come before _2.
        QStringList sorted = expected;
        sorted.sort();
        QCOMPARE(director->getPhotoDeviceNameList(), sorted);
    }

    void listsEveryDriverSortedAndLooksUpWithoutAdding()
    {
        // The order follows the display name and not the driver: "Alpha (Zeta)" comes before
        // "Gamma (Beta)" although Beta sorts before Zeta.
        auto director = makeDirector(
            {driver("Zeta", {camera("Alpha", 1)}), driver("Beta", {camera("Gamma", 7)}), driver("Empty", {})});
        QCOMPARE(director->getPhotoDeviceNameList(), (QStringList{"Alpha (Zeta)", "Gamma (Beta)"}));
        // An unknown name must give null and leave the list as it was; a lookup that inserts a
        // missing key would raise the size to 3.
        QVERIFY(!director->getPhotoDevice("Nothing (Zeta)"));
        QCOMPARE(director->getPhotoDeviceNameList().size(), 2);
        QVERIFY(director->theVideoPreview);
        QVERIFY(director->theVideoPreview->enumerateVideoDevices().isEmpty());
    }

    void driversSharingANameGetCamerasOnce()
    {
        SimDriverSetup refused = driver("Refused", {camera("Never", 1)});
        refused.createFails = true;
        SimDriverSetup nothing = driver("Nothing", {});
        nothing.createsNothing = true;
        LogCapture log;
        // The flag is on only while the director is being built, so the check further down shows
        // that the drivers took it over during installation.
        NvAppSettings::theDebugMessages = true;
        auto director =
            makeDirector({driver("Drv", {camera("First", 1)}), refused, nothing, driver("Drv", {camera("Second", 2)})});
        NvAppSettings::theDebugMessages = false;
        QCOMPARE(log.count("handed over no new driver"), 1);

        QCOMPARE(director->getPhotoDeviceNameList(), QStringList{"First (Drv)"});
        const QList<SimCameraDriverControl*> drivers = cameras->drivers();
        // The two drivers named Drv exist, while the refused one and the one that creates nothing
        // left none behind.
        QCOMPARE(drivers.size(), 2);
        // The control interface and the driver class are separate bases of one object, so the cast
        // goes across at run time.
        for (SimCameraDriverControl* control : drivers)
            QVERIFY(dynamic_cast<NvPhotoDeviceDriver*>(control)->theDebugMessages);
        // The second driver was never asked for its cameras.
        QVERIFY(!drivers.at(1)->callLog().contains("enumerateDevices()"));
    }

    void emptyAndCollidingCameraNamesAreLogged()
    {
        LogCapture log;
        // Names A and B both shorten to "Long camera na...", so the second gets _1 and a log line.
        // The nameless camera is left out of the list but is logged with its driver and id, so it
        // can still be found.
        auto director = makeDirector({driver("Drv", {camera("", 1), camera("Named", 2), camera("Long camera name A", 3),
                                                     camera("Long camera name B", 4)})});
        QCOMPARE(director->getPhotoDeviceNameList(),
                 (QStringList{"Long camera na... (Drv)", "Long camera na... (Drv)_1", "Named (Drv)"}));
        QCOMPARE(log.count("Camera without a name passed over: driver Drv, device id 1"), 1);
        QCOMPARE(log.count("Camera name Long camera na... (Drv) taken, listed as Long camera na... (Drv)_1"), 1);
    }

    void refreshRebuildsSilentlyAfterReleasingTheDevices()
    {
        auto director = makeDirector({driver("Drv", {camera("Cam", 1)})});
        SimCameraDriverControl* control = onlyDriver(cameras);
        QVERIFY(control);
        // A QPointer turns null when its object is deleted, which proves that the refresh replaced
        // the facade even though the display name stays the same.
        QPointer<NvPhotoDevice> before = director->getPhotoDevice("Cam (Drv)");
        QSignalSpy connected(director.get(), &NvDeviceDirector::signalNewPhotoDeviceConnected);
        // Drops the calls made while the director was built, so that the log holds the refresh
        // alone.
        control->clearCallLog();

        director->refreshAllPhotoDevices();
        QVERIFY(before.isNull());
        QVERIFY(director->getPhotoDevice("Cam (Drv)"));
        QCOMPARE(control->callLog(), (QStringList{"releaseDevices()", "enumerateDevices()"}));
        // A driver name that is not known must reach no driver: the log stays at the two calls of
        // the refresh before.
        director->refreshPhotoDevices("Unknown");
        QCOMPARE(control->callLog().size(), 2);
        QCOMPARE(connected.count(), 0);
    }

    void hotPlugRebuildsAndSignals()
    {
        auto director = makeDirector({driver("Drv", {camera("Camera model X01", 1), camera("Camera model X02", 2)})});
        SimCameraDriverControl* control = onlyDriver(cameras);
        QVERIFY(control);
        QSignalSpy connected(director.get(), &NvDeviceDirector::signalNewPhotoDeviceConnected);
        QSignalSpy disconnected(director.get(), &NvDeviceDirector::signalPhotoDeviceDisconnected);

        // The signal is counted straight after the call, with no event loop in between: outside a
        // driver call the director handles the report at once.
        control->plugCamera(camera("Another", 3));
        QCOMPARE(connected.count(), 1);
        QCOMPARE(cameraNames(*director), (QStringList{"Another", "Camera model X01", "Camera model X02"}));

        // The first camera goes: the second inherits the unnumbered name.
        NvPhotoDevice* first = director->getPhotoDevice("Camera model X... (Drv)");
        QCOMPARE(first->theName, QString("Camera model X01"));
        control->unplugCamera(1);
        QCOMPARE(disconnected.count(), 1);
        // The facade is deleted: compare the stored address, never cast the object.
        QVERIFY(*static_cast<NvPhotoDevice* const*>(disconnected.at(0).at(0).constData()) == first);
        // The camera name travels as a signal argument of its own, because receivers can no longer
        // ask the deleted facade for it.
        QCOMPARE(disconnected.at(0).at(1).toString(), QString("Camera model X01"));
        QCOMPARE(director->getPhotoDevice("Camera model X... (Drv)")->theName, QString("Camera model X02"));
        QVERIFY(!director->getPhotoDevice("Camera model X... (Drv)_1"));

        // An id the director never listed changes nothing, so no holder keeps a deleted facade.
        NvPhotoDevice* kept = director->getPhotoDevice("Another (Drv)");
        control->unplugCamera(99);
        QCOMPARE(disconnected.count(), 1);
        QCOMPARE(director->getPhotoDevice("Another (Drv)"), kept);
    }

    // Crosses 11 calls with plugging and unplugging, which gives 22 rows. `operation` names the
    // driver call that reports from inside, and `throughFacade` tells the test whether the caller
    // still holds a camera and whether an unplugging has to be signalled.
    void hotPlugFromInsideADriverCall_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<CallThrough>("call");
        QTest::addColumn<bool>("throughFacade");
        QTest::addColumn<bool>("plug");

        const auto refreshAll = [](NvDeviceDirector& director, NvPhotoDevice&, QWidget&, const auto& arm) {
            arm();
            director.refreshAllPhotoDevices();
        };
        const struct
        {
            const char* row;
            const char* operation;
            bool throughFacade;
            CallThrough call;
        } calls[] = {
            {"refresh, enumerate", "enumerateDevices", false, refreshAll},
            {"refresh, release", "releaseDevices", false, refreshAll},
            {"refresh one driver", "enumerateDevices", false,
             [](NvDeviceDirector& director, NvPhotoDevice&, QWidget&, const auto& arm) {
                 arm();
                 director.refreshPhotoDevices("Drv");
             }},
            {"take picture", "takePicture", true,
             [](NvDeviceDirector&, NvPhotoDevice& device, QWidget&, const auto& arm) {
                 arm();
                 device.takePicture(false);
             }},
            {"live video on", "setLiveVideo", true,
             [](NvDeviceDirector&, NvPhotoDevice& device, QWidget& receiver, const auto& arm) {
                 arm();
                 device.setLiveVideo(true, &receiver, nullptr);
             }},
            {"live video off", "setLiveVideo", true,
             [](NvDeviceDirector&, NvPhotoDevice& device, QWidget& receiver, const auto& arm) {
                 // The feed is switched on before arming, so that the report comes from inside the
                 // call that switches it off. Arming first would let the preparing call trigger
                 // it, as both reach the same driver operation.
                 device.setLiveVideo(true, &receiver, nullptr);
                 arm();
                 device.setLiveVideo(false, &receiver, nullptr);
             }},
            {"hold live video", "holdLiveVideo", true,
             [](NvDeviceDirector&, NvPhotoDevice& device, QWidget&, const auto& arm) {
                 arm();
                 device.holdLiveVideo(true);
             }},
            {"activation", "activateDevice", true,
             [](NvDeviceDirector&, NvPhotoDevice& device, QWidget&, const auto& arm) {
                 arm();
                 device.activateDevice(true);
             }},
            {"setting", "setISO", true,
             [](NvDeviceDirector&, NvPhotoDevice& device, QWidget&, const auto& arm) {
                 arm();
                 device.setISO(400);
             }},
            {"setting table", "getResolutionTypes", true,
             [](NvDeviceDirector&, NvPhotoDevice& device, QWidget&, const auto& arm) {
                 arm();
                 device.getResolutionTypes();
             }},
            {"property dialog", "execCapturePropertyDialog", true,
             [](NvDeviceDirector&, NvPhotoDevice& device, QWidget& receiver, const auto& arm) {
                 arm();
                 device.execCapturePropertyDialog(&receiver);
             }},
        };
        // Each row name carries the kind of change, which keeps the two runs of one call apart.
        for (bool plug : {true, false})
            for (const auto& call : calls)
                QTest::addRow("%s, %s", call.row, plug ? "plugged" : "unplugged")
                    << call.operation << call.call << call.throughFacade << plug;
    }

    // The driver reports a camera coming or going while the director or a facade is calling it:
    // nothing that the caller still holds is deleted, every camera is listed once afterwards, and
    // the panel hears of the change (a refresh rebuilds everything itself; a camera already gone
    // from its new list is not reported again).
    void hotPlugFromInsideADriverCall()
    {
        QFETCH(QString, operation);
        QFETCH(CallThrough, call);
        QFETCH(bool, throughFacade);
        QFETCH(bool, plug);
        // The facade calls go to this camera, and its id 2 is the one that gets unplugged, so the
        // camera in use is the one that vanishes. "Still" is there to show that the others
        // survive.
        SimCameraSetup video = camera("Video", 2);
        video.video = true;
        auto director = makeDirector({driver("Drv", {camera("Still", 1), video})});
        SimCameraDriverControl* control = onlyDriver(cameras);
        QVERIFY(control);
        QPointer<NvPhotoDevice> device = director->getPhotoDevice("Video (Drv)");
        QVERIFY(device);
        // Kept for comparing addresses only: the QPointer will be null by the time the signal is
        // checked.
        NvPhotoDevice* const before = device;
        QSignalSpy connected(director.get(), &NvDeviceDirector::signalNewPhotoDeviceConnected);
        QSignalSpy disconnected(director.get(), &NvDeviceDirector::signalPhotoDeviceDisconnected);
        QWidget receiver;
        // Clearing the log here means that the operation found in it afterwards ran after arming
        // and not during the setup.
        const auto arm = [&] {
            control->clearCallLog();
            if (plug)
                control->plugCameraInside(operation, camera("Plugged", 3));
            else
                control->unplugCameraInside(operation, 2);
        };

        call(*director, *device, receiver, arm);
        // The log entries hold more than the bare name, such as "enumerateDevices()", so the name
        // is searched for in the joined text.
        QVERIFY(control->callLog().join(' ').contains(operation));
        if (throughFacade) {
            // The caller goes on with the camera it called, as the panel does after each call.
            QVERIFY(device);
            QString text;
            device->isError(text);
            device->setLiveVideo(false, &receiver, nullptr);
        }
        // A change reported from inside a driver call may be handled later, so the signal is
        // waited for. The conditional covers the whole `plug || throughFacade`: 1 for a plugged
        // camera or an unplugging during a facade call, 0 for an unplugging during a refresh. With
        // 0 the wait ends at once, and the next line gives queued work a chance to run before the
        // checks.
        QTRY_COMPARE_WITH_TIMEOUT(connected.count() + disconnected.count(), plug || throughFacade ? 1 : 0, 30000);
        QCoreApplication::processEvents();

        QCOMPARE(director->getPhotoDeviceNameList(),
                 plug ? (QStringList{"Plugged (Drv)", "Still (Drv)", "Video (Drv)"}) : QStringList{"Still (Drv)"});
        QCOMPARE(connected.count(), plug ? 1 : 0);
        if (!plug && throughFacade) {
            QCOMPARE(disconnected.count(), 1);
            QVERIFY(*static_cast<NvPhotoDevice* const*>(disconnected.at(0).at(0).constData()) == before);
            QCOMPARE(disconnected.at(0).at(1).toString(), QString("Video"));
        }
        // Holds in each row, even where "Video" is still listed: the rebuild replaces the facade,
        // so a holder has to fetch it again by name.
        QVERIFY(device.isNull());
    }

    void accessoriesByNameInCreateOrder()
    {
        SimAccessorySetup stageOnly;
        stageOnly.driverName = "Other";
        stageOnly.xyName = "Stage";
        auto director = makeDirector({}, {allKinds("Acc"), stageOnly});

        // Each accessory driver is asked for all four kinds in this order, including the kinds it
        // does not have: "Other" offers only a stage but gets four calls.
        QCOMPARE(accessories->createCalls(),
                 (QStringList{"XY", "Filter", "Z", "Shutter", "XY", "Filter", "Z", "Shutter"}));
        QCOMPARE(director->theXYDevices.keys(), (QStringList{"Stage (Acc)", "Stage (Other)"}));
        QCOMPARE(director->theFilterDevices.keys(), QStringList{"Wheel (Acc)"});
        QCOMPARE(director->theZDevices.keys(), QStringList{"Focus (Acc)"});
        QCOMPARE(director->theShutterDevices.keys(), QStringList{"Shutter (Acc)"});
        // Four devices from "Acc" and one from "Other". The director owns them, so the count must
        // fall to 0 when it is destroyed.
        QCOMPARE(accessories->liveDevices(), 5);
        director.reset();
        QCOMPARE(accessories->liveDevices(), 0);
    }

    void replacedAccessoryIsDeleted()
    {
        // Created before the director, because the lines of interest are logged while that is
        // being built.
        LogCapture log;
        SimAccessorySetup first;
        first.driverName = "Acc";
        first.xyName = "Stage";
        SimAccessorySetup empty = first;
        empty.trueWithoutDevice = true;
        auto director = makeDirector({}, {first, empty, first});

        // Three setups share one name, yet only one replacement is logged: the middle one brings
        // no device and so must not count as one. The third takes the place of the first, which
        // has to be deleted, leaving one live device.
        QCOMPARE(director->theXYDevices.size(), 1);
        QCOMPARE(accessories->liveDevices(), 1);
        QCOMPARE(log.count("Accessory Stage (Acc) replaced"), 1);
        director.reset();
        QCOMPARE(accessories->liveDevices(), 0);
    }

    void compensationAngle()
    {
        auto director = makeDirector({}, {allKinds("Acc")});
        NvXYDevice* stage = director->theXYDevices.value("Stage (Acc)");
        QVERIFY(stage);
        QVERIFY(stage->theCompensationMatrix.isIdentity());
        // A quarter turn takes (1, 0) to (0, 1). The x value comes out as a tiny remainder rather
        // than 0, and QCOMPARE on doubles is relative and useless against zero, hence the absolute
        // bound.
        stage->setCompensationAngle(M_PI / 2);
        const QPointF turned = stage->theCompensationMatrix.map(QPointF(1.0, 0.0));
        QVERIFY(qAbs(turned.x()) < 1e-12);
        QCOMPARE(turned.y(), 1.0);
        // The angle replaces the former one instead of adding to it, so 0 leads back to the
        // identity matrix.
        stage->setCompensationAngle(0.0);
        QVERIFY(stage->theCompensationMatrix.isIdentity());
        QCOMPARE(stage->theCompensationAngle, 0.0);
    }

    void accessoryDevicesWork()
    {
        auto director = makeDirector({}, {allKinds("Acc")});
        NvZDevice* focus = director->theZDevices.value("Focus (Acc)");
        NvShutterDevice* shutter = director->theShutterDevices.value("Shutter (Acc)");
        NvFilterDevice* wheel = director->theFilterDevices.value("Wheel (Acc)");
        QVERIFY(focus && shutter && wheel);
        QSignalSpy moved(focus, &NvZDevice::signalZMoveFinished);
        // The simulated focus reports the end of the move before moveTo() returns, so the count
        // can be read without waiting.
        QVERIFY(focus->moveTo(12.5));
        QCOMPARE(moved.count(), 1);
        // A refused target returns false, leaves the position at 12.5 and does not put the device
        // into an error state.
        QVERIFY(!focus->moveTo(1e6));
        QCOMPARE(focus->getPosition(), 12.5);
        QVERIFY(!focus->isError());
        QSignalSpy switched(shutter, &NvShutterDevice::signalMoveFinished);
        QVERIFY(shutter->openShutter(0));
        // The second signal argument holds the new state, true for open.
        QCOMPARE(switched.at(0).at(1).toBool(), true);
        QVERIFY(wheel->selectFilter(2));
        QCOMPARE(wheel->getFilterNames().at(wheel->getSelectedFilter()), QString("Blue"));
    }

    // A folder with a file that is no plug-in, a camera plug-in reached through two names and the
    // accessory plug-in: every file is tried once per pass, the bad one logged by both passes.
    void driverFolderScan()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QFile junk(folder.filePath("libJunk.so"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a plug-in");
        junk.close();
        QVERIFY(QFile::link(pluginPath("SimCamera"), folder.filePath("libSimCamera.so")));
        // A second file name for the same plug-in must not install its driver twice, which the
        // driver count of 1 below confirms.
        QVERIFY(QFile::link(pluginPath("SimCamera"), folder.filePath("libSimCamera.so.1")));
        QVERIFY(QFile::link(pluginPath("SimAccessory"), folder.filePath("libSimAccessory.so")));
        QVERIFY(QDir(folder.path()).mkdir("subfolder"));
        // makeDirector() is passed over here because it uses the regular drivers folder, so the
        // setups are handed over directly.
        cameras->setDriverSetups({driver("Drv", {camera("Cam", 1)})});
        accessories->setAccessorySetups({});

        LogCapture log;
        auto director = std::make_unique<NvDeviceDirector>(nullptr, nullptr, folder.path());
        QCOMPARE(director->getPhotoDeviceNameList(), QStringList{"Cam (Drv)"});
        QCOMPARE(cameras->drivers().size(), 1);
        // Two lines in total, both about libJunk.so: the doubled camera link, the accessory
        // plug-in in the camera pass and the subfolder must add nothing to the log.
        QCOMPARE(log.entries().size(), 2);
        QCOMPARE(log.count("libJunk.so"), 2);
        QCOMPARE(log.count("from: NvDeviceDirector in: installPhotoDeviceDrivers()"), 1);
        QCOMPARE(log.count("from: NvDeviceDirector in: installAutoDevices()"), 1);
    }

    // Without its own folder the director looks beside the executable; this test program's folder
    // has no "drivers", so it tries the programs there, none of which is a plug-in.
    void programFolderWithoutDriversFolder()
    {
        LogCapture log;
        NvDeviceDirector director;
        QVERIFY(director.getPhotoDeviceNameList().isEmpty());
        QVERIFY(!director.getPhotoDevice("Cam (Drv)"));
        // With no drivers installed a refresh has nothing to do and must simply return.
        director.refreshAllPhotoDevices();
        // The running program is itself one of the files tried, and it fails once in the camera
        // pass and once in the accessory pass.
        QVERIFY(log.count(QCoreApplication::applicationFilePath()) == 2);
    }
};

// Starts a widget application, which the QWidget used as live feed receiver needs.
QTEST_MAIN(tst_NvDeviceDirector)
#include "tst_NvDeviceDirector.moc"
