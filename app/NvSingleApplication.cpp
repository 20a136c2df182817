/*
 * Keeps one running instance per user and id, and passes text from a later instance to the first.
 * The NvInstanceChannel constructor probes the socket once: an answer marks this instance as the
 * later one, otherwise it tries to become the listener. sendMessage() works only on the later side
 * and blocks until the reply or the timeout, while slotNewConnection() needs the listener's event
 * loop. NvSingleApplication owns one channel and forwards to it.
 */
#include "NvSingleApplication.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <unistd.h>

namespace {

// The one byte the listener writes back after reading a whole message; sendMessage() counts any
// other byte as failure.
const char kAcknowledge = '\x06';

// How long a check for a running instance may take before this one counts as the first.
constexpr int kProbeTimeout = 1000;

} // namespace

QString NvInstanceChannel::socketPath(const QString& id)
{
    // Qt hands out the folder only when it belongs to the user and is private (0700).
    const QString runtimeFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtimeFolder.isEmpty())
        return QString();
    // Hashing gives 16 hex digits for any id, so a "/" or great length in the id cannot change the
    // shape of the path.
    const QByteArray key = QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return runtimeFolder + QStringLiteral("/Vantorel-%1-%2").arg(QString::fromLatin1(key)).arg(uint(getuid()));
}

NvInstanceChannel::NvInstanceChannel(const QString& id, QObject* parent)
    : QObject(parent), path(socketPath(id)), server(nullptr), peerRunning(false)
{
    // Without a private folder there is no safe place for the channel: the instance runs alone.
    if (path.isEmpty())
        return;
    // Two instances starting at once take turns, so only one of them replaces a stale socket.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.tryLock(5000);

    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(kProbeTimeout)) {
        peerRunning = true;
        // The probe sends nothing, so on the listener readyRead does not fire and the disconnect
        // deletes its socket.
        probe.disconnectFromServer();
        return;
    }
    // A leftover socket file would make listen() fail, so it goes first, and only after the probe
    // found nobody behind it.
    QLocalServer::removeServer(path);
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        delete server;
        server = nullptr;
        return;
    }
    connect(server, &QLocalServer::newConnection, this, &NvInstanceChannel::slotNewConnection);
}

NvInstanceChannel::~NvInstanceChannel()
{
    if (server)
        server->close();
}

bool NvInstanceChannel::isListening() const
{
    return server && server->isListening();
}

bool NvInstanceChannel::sendMessage(const QString& message, int timeout)
{
    if (!peerRunning)
        return false;
    // One deadline covers connecting, writing and waiting: of 5000 ms, 1200 spent connecting leave
    // 3800 for the rest.
    QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    QDataStream stream(&socket);
    stream << message;
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    while (socket.bytesAvailable() < 1) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == kAcknowledge;
}

void NvInstanceChannel::slotNewConnection()
{
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() {
            QDataStream stream(socket);
            // A message may arrive in pieces. A failed commit rewinds the stream, and the next
            // readyRead reads it again from its start.
            stream.startTransaction();
            QString message;
            stream >> message;
            if (!stream.commitTransaction())
                return;
            // Acknowledged before the signal, so a slow receiver does not let the sender time out.
            socket->putChar(kAcknowledge);
            socket->flush();
            Q_EMIT messageReceived(message);
        });
    }
}

NvSingleApplication::NvSingleApplication(const QString& id, int& argc, char** argv)
    : QApplication(argc, argv), instanceChannel(new NvInstanceChannel(id, this))
{
}

NvSingleApplication::~NvSingleApplication() = default;

bool NvSingleApplication::isRunning() const
{
    return instanceChannel->isRunning();
}

bool NvSingleApplication::sendMessage(const QString& message, int timeout)
{
    return instanceChannel->sendMessage(message, timeout);
}
