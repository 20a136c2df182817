#ifndef NVSINGLEAPPLICATION_H
#define NVSINGLEAPPLICATION_H

#include <QApplication>
#include <QObject>
#include <QString>

class QLocalServer;

// The single-instance channel: a local socket named after the application id and the user, in the
// user's private runtime folder, so other users can neither reach nor pre-create it. The first
// instance listens on it; a later one finds it answered and may send the running one a message.
// A socket left behind by a crashed instance answers nobody and is replaced.
//
// GUI thread.
class NvInstanceChannel : public QObject
{
    Q_OBJECT

public:
    explicit NvInstanceChannel(const QString& id, QObject* parent = nullptr);
    ~NvInstanceChannel() override;

    // Another instance held the channel when this one was made.
    bool isRunning() const { return peerRunning; }
    // This instance listens on the channel.
    bool isListening() const;
    // Sends `message` to the running instance; true when it acknowledged within `timeout` ms.
    bool sendMessage(const QString& message, int timeout);
    // The socket's full path for an id, for the current user; empty when the user has no private
    // runtime folder.
    static QString socketPath(const QString& id);

Q_SIGNALS:
    void messageReceived(const QString& message);

private Q_SLOTS:
    void slotNewConnection();

private:
    QString path;
    QLocalServer* server;
    bool peerRunning;
};

// The program's application object with its single-instance channel.
class NvSingleApplication : public QApplication
{
    Q_OBJECT

public:
    NvSingleApplication(const QString& id, int& argc, char** argv);
    ~NvSingleApplication() override;

    bool isRunning() const;
    // True when another instance runs and acknowledged the message within `timeout` ms.
    bool sendMessage(const QString& message, int timeout = 5000);
    NvInstanceChannel* channel() const { return instanceChannel; }

private:
    NvInstanceChannel* instanceChannel;
};

#endif
