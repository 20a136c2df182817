#ifndef NVAUTODEVICE_H
#define NVAUTODEVICE_H

#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QtPlugin>

#include "NvAppError.h"

// A motorised accessory that an accessory-driver plug-in creates. The device director keeps and
// finally deletes the devices; nothing in the program operates them, so the operations below are
// the drivers' contract with each other's users, not with the program.
//
// Threads: GUI thread; a driver may run timers of its own behind slotTimerElapsed().
class NvAutoDevice : public QObject
{
    Q_OBJECT

public:
    NvAutoDevice();

    virtual bool openDevice() = 0;
    virtual bool closeDevice() = 0;
    virtual bool isDeviceReady() = 0;
    virtual QString& getDeviceName();
    virtual QString& getDriverName();
    virtual bool isError();

    QString theDriverName;
    QString theDeviceName;
    NvAppError theLastError;

public Q_SLOTS:
    virtual void slotTimerElapsed() = 0;
};

// An XY stage; positions and speeds in the driver's units.
class NvXYDevice : public NvAutoDevice
{
    Q_OBJECT

public:
    NvXYDevice();

    virtual bool moveTo(double x, double y) = 0;
    virtual bool moveBy(double dx, double dy) = 0;
    virtual bool getPosition(double& x, double& y) = 0;
    virtual bool stop() = 0;
    virtual bool home() = 0;
    virtual bool setSpeed(double speed) = 0;
    virtual double getSpeed() = 0;
    virtual bool setLimits(const QRectF& limits) = 0;
    virtual QRectF getLimits() = 0;

    // The stage's rotation against the camera, for a driver that compensates it: the matrix maps
    // (x, y) to (x·cos − y·sin, x·sin + y·cos).
    void setCompensationAngle(double angle);

    double theCompensationAngle;
    QTransform theCompensationMatrix;

public Q_SLOTS:
    void slotTimerElapsed() override;

Q_SIGNALS:
    void signalXYPosition(double aX, double aY);
    void signalXYMoveFinished(double aX, double aY);
};

// A focus drive.
class NvZDevice : public NvAutoDevice
{
    Q_OBJECT

public:
    virtual bool moveTo(double z) = 0;
    virtual bool moveBy(double dz) = 0;
    virtual double getPosition() = 0;
    virtual bool stop() = 0;
    virtual bool home() = 0;
    virtual bool setSpeed(double speed) = 0;
    virtual bool setLimits(double minimum, double maximum) = 0;

public Q_SLOTS:
    void slotTimerElapsed() override;

Q_SIGNALS:
    void signalZPosition(double aZ);
    void signalZMoveFinished(double aZ);
};

// A filter wheel; filters are numbered from 0.
class NvFilterDevice : public NvAutoDevice
{
    Q_OBJECT

public:
    virtual int getFilterCount() = 0;
    virtual QStringList getFilterNames() = 0;
    virtual bool selectFilter(int filter) = 0;
    virtual int getSelectedFilter() = 0;

public Q_SLOTS:
    void slotTimerElapsed() override;
};

// One or more shutters, numbered from 0; the delay is in milliseconds.
class NvShutterDevice : public NvAutoDevice
{
    Q_OBJECT

public:
    virtual bool openShutter(int shutter) = 0;
    virtual bool closeShutter(int shutter) = 0;
    virtual bool isShutterOpen(int shutter) = 0;
    virtual bool setDelay(int shutter, int milliseconds) = 0;

public Q_SLOTS:
    void slotTimerElapsed() override;

Q_SIGNALS:
    void signalMoveFinished(int aShutter, bool anOpen);
};

// The root interface of an accessory-driver plug-in. On true, `device` holds a new device that
// the caller owns from then on.
class AutoDeviceDriverPluginInterface
{
public:
    virtual ~AutoDeviceDriverPluginInterface() = default;
    virtual QStringList keys() const = 0;
    virtual bool createXYDevice(NvXYDevice*& device, QString& text) = 0;
    virtual bool createZDevice(NvZDevice*& device, QString& text) = 0;
    virtual bool createShutterDevice(NvShutterDevice*& device, QString& text) = 0;
    virtual bool createFilterDevice(NvFilterDevice*& device, QString& text) = 0;
};

#define AutoDeviceDriverPluginInterface_iid "com.Vantorel.plugin.AutoDeviceDriverPluginInterface/1.0"
Q_DECLARE_INTERFACE(AutoDeviceDriverPluginInterface, AutoDeviceDriverPluginInterface_iid)

#endif
