#ifndef NVDEVICEDIRECTOR_H
#define NVDEVICEDIRECTOR_H

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class NvFilterDevice;
class NvPhotoDevice;
class NvPhotoDeviceDriver;
class NvShutterDevice;
class NvVideoPreview;
class NvXYDevice;
class NvZDevice;

// The device manager: loads the camera- and accessory-driver plug-ins from the "drivers" folder
// beside the executable (the executable's folder itself when there is none), keeps the camera
// drivers and the accessories they create, and puts one NvPhotoDevice in front of every camera,
// listed under a unique display name. When a driver reports a camera coming or going it rebuilds
// that driver's facades and says so by a signal; facade pointers held elsewhere are invalid after
// every rebuild.
//
// A driver may report from inside any call made to it; the rebuild then waits for the event loop.
//
// Threads: GUI thread only. Drivers that emit from their own threads reach the slots queued.
class NvDeviceDirector : public QObject
{
    Q_OBJECT

public:
    // `driverFolder` empty: the program's drivers folder. A test build passes the folder that
    // holds its simulated drivers.
    NvDeviceDirector(QObject* parent = nullptr, const char* name = nullptr, const QString& driverFolder = QString());
    ~NvDeviceDirector() override;

    // Created by its first user, never deleted.
    static NvDeviceDirector* theInstance;

    // The display names, sorted.
    QStringList getPhotoDeviceNameList();
    // The facade of a display name, or null.
    NvPhotoDevice* getPhotoDevice(const QString& name);
    void refreshAllPhotoDevices();
    void refreshPhotoDevices(const QString& driverName);
    void installPhotoDeviceDrivers();
    void installAutoDevices();
    void createPhotoDevicesOfDriver(NvPhotoDeviceDriver* driver);
    void removePhotoDevicesOfDriver(NvPhotoDeviceDriver* driver);

    // The accessories by display name "<device> (<driver>)", owned by the director. Nothing in
    // the program operates them.
    QMap<QString, NvXYDevice*> theXYDevices;
    QMap<QString, NvFilterDevice*> theFilterDevices;
    QMap<QString, NvZDevice*> theZDevices;
    QMap<QString, NvShutterDevice*> theShutterDevices;
    NvVideoPreview* theVideoPreview;

Q_SIGNALS:
    void signalNewPhotoDeviceConnected();
    // anOldPointer is already deleted: compare it, never use it. aName is the camera's own name.
    void signalPhotoDeviceDisconnected(NvPhotoDevice* anOldPointer, const QString& aName);

public Q_SLOTS:
    void slotPhotoDeviceConnected();
    void slotPhotoDeviceDisconnected(int anID);

private:
    struct DriverFile
    {
        QObject* instance;
        QString errorText;
    };

    // The plug-in files to try, by canonical path, each once.
    QStringList driverFilePaths() const;
    // The file's root instance, loaded once for both passes; null with the loader's error text.
    QObject* pluginInstance(const QString& path, QString& errorText);
    // Stores an accessory under its display name; a device it replaces is deleted.
    template <class Device> void storeAccessory(QMap<QString, Device*>& map, Device* device);
    NvPhotoDeviceDriver* senderDriver();
    static QString nameOf(NvPhotoDeviceDriver* driver);

    // A driver's report that a camera came (`connected`) or that the camera `id` went.
    struct DriverReport
    {
        NvPhotoDeviceDriver* driver;
        bool connected;
        int id;
    };
    void handleReport(const DriverReport& report);
    void handleHeldReports();
    void rebuildAfterConnection(NvPhotoDeviceDriver* driver);
    void rebuildAfterDisconnection(NvPhotoDeviceDriver* driver, int anID);

    QList<NvPhotoDeviceDriver*> theDrivers;
    QMap<QString, QList<NvPhotoDevice*>> theDriverDevices;
    QMap<QString, NvPhotoDevice*> thePhotoDevices;
    QString theDriverFolder;
    QMap<QString, DriverFile> theDriverFiles;
    // Reports that arrived during a driver call, handled in order once no call runs.
    QList<DriverReport> theHeldReports;
};

#endif
