#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "NvSingleApplication.h"

namespace {

const QString kProgramId = QStringLiteral("Vantorel 2,0,1");

// Leaves a socket file that nobody listens on, as a crashed instance does.
bool leaveStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (fd < 0 || size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(path);
}

} // namespace

class TestNvSingleApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstInstanceListensInThePrivateFolder();
    void secondInstanceReachesTheFirst();
    void otherIdsAreOtherChannels();
    void staleSocketIsReplaced();
    void runningProgramAnswersItsId();
};

void TestNvSingleApplication::firstInstanceListensInThePrivateFolder()
{
    NvInstanceChannel channel("first listens");
    QVERIFY(!channel.isRunning());
    QVERIFY(channel.isListening());
    QVERIFY(!channel.sendMessage("anyone?", 500));

    const QString path = NvInstanceChannel::socketPath("first listens");
    const QFileInfo socket(path);
    QVERIFY(socket.exists());
    QCOMPARE(socket.absolutePath(), QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    QCOMPARE(QFileInfo(socket.absolutePath()).ownerId(), uint(getuid()));
    QCOMPARE(QFile::permissions(socket.absolutePath()) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());
    QVERIFY(path.endsWith(QString("-%1").arg(getuid())));
}

void TestNvSingleApplication::secondInstanceReachesTheFirst()
{
    // The first instance answers from its own thread while the second waits for the answer.
    QThread firstThread;
    auto* first = new NvInstanceChannel(kProgramId);
    QVERIFY(first->isListening());
    first->moveToThread(&firstThread);
    connect(&firstThread, &QThread::finished, first, &QObject::deleteLater);
    // Queued to this thread, where the test reads what arrived.
    QStringList received;
    connect(first, &NvInstanceChannel::messageReceived, this,
            [&received](const QString& message) { received << message; });
    firstThread.start();

    {
        NvInstanceChannel second(kProgramId);
        QVERIFY(second.isRunning());
        QVERIFY(!second.isListening());
        QVERIFY(second.sendMessage(kProgramId, 30000));
    }
    QTRY_COMPARE_WITH_TIMEOUT(received, QStringList{kProgramId}, 30000);

    firstThread.quit();
    QVERIFY(firstThread.wait(30000));

    // Once the first instance has gone, a new one is the first again.
    NvInstanceChannel next(kProgramId);
    QVERIFY(!next.isRunning());
    QVERIFY(next.isListening());
}

void TestNvSingleApplication::otherIdsAreOtherChannels()
{
    NvInstanceChannel first("one program");
    NvInstanceChannel other("another program");
    QVERIFY(!other.isRunning());
    QVERIFY(other.isListening());
    QVERIFY(NvInstanceChannel::socketPath("one program") != NvInstanceChannel::socketPath("another program"));
}

void TestNvSingleApplication::staleSocketIsReplaced()
{
    const QString path = NvInstanceChannel::socketPath("crashed before");
    QFile::remove(path);
    QVERIFY(leaveStaleSocket(path));
    NvInstanceChannel channel("crashed before");
    QVERIFY(!channel.isRunning());
    QVERIFY(channel.isListening());
}

void TestNvSingleApplication::runningProgramAnswersItsId()
{
    const QString program = QCoreApplication::applicationDirPath() + "/../bin/Corvanta";
    QVERIFY(QFileInfo::exists(program));
    const QString path = NvInstanceChannel::socketPath(kProgramId);
    QFile::remove(path);

    QProcess running;
    running.start(program, {"-ns"});
    QVERIFY(running.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path), 30000);
    {
        NvInstanceChannel second(kProgramId);
        QVERIFY(second.isRunning());
        QVERIFY(second.sendMessage(kProgramId, 20000));
    }

    // Killed, the program leaves its socket behind; the next start is the first again.
    running.kill();
    QVERIFY(running.waitForFinished());
    QVERIFY(QFileInfo::exists(path));
    NvInstanceChannel next(kProgramId);
    QVERIFY(!next.isRunning());
    QVERIFY(next.isListening());
}

QTEST_GUILESS_MAIN(TestNvSingleApplication)
#include "tst_NvSingleApplication.moc"
