// The yardstick of the start-up benchmark: a bare Qt program that shows one empty QMainWindow.
// It answers one byte on the local socket named by its argument once its event loop runs, as the
// program's single-instance channel does, so that both are timed the same way.

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.show();
    QLocalServer server;
    QLocalServer::removeServer(QString::fromLocal8Bit(argv[1]));
    server.listen(QString::fromLocal8Bit(argv[1]));
    QObject::connect(&server, &QLocalServer::newConnection, [&server]() {
        QLocalSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket]() {
            socket->readAll();
            socket->putChar('\x06');
            socket->flush();
        });
    });
    return QApplication::exec();
}
