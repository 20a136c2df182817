// Start-up time of the program under Xvfb: from starting the process to its main window shown and
// its event loop answering, against a bare Qt program that shows one empty QMainWindow ("raw").
// Both are asked through a local socket, which each answers once its event loop runs. Without a
// DISPLAY the benchmark starts its own Xvfb.

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

#include "BenchRatio.h"
#include "NvSingleApplication.h"

namespace {

const QString kProgramId = QStringLiteral("Vantorel 2,0,1");

// Asks the socket until the program answers; false after 30 s.
bool waitForAnswer(const QString& path)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(100)) {
            QDataStream stream(&socket);
            stream << kProgramId;
            socket.flush();
            if (socket.waitForReadyRead(30000) && socket.bytesAvailable() > 0)
                return true;
        }
        QThread::usleep(500);
    }
    return false;
}

// Seconds from starting the program to its answer.
double timeStart(const QString& program, const QStringList& arguments, const QString& socketPath)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    const bool answered = process.waitForStarted() && waitForAnswer(socketPath);
    const double seconds = clock.nsecsElapsed() / 1e9;
    process.kill();
    process.waitForFinished();
    return answered ? seconds : -1.0;
}

QString binFolder()
{
    return QCoreApplication::applicationDirPath();
}

void programStart(benchmark::State& state)
{
    const QString program = binFolder() + "/../bin/Corvanta";
    const QString socketPath = NvInstanceChannel::socketPath(kProgramId);
    for (auto _ : state) {
        const double seconds = timeStart(program, {}, socketPath);
        if (seconds < 0) {
            state.SkipWithError("the program did not answer");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void bareStart(benchmark::State& state)
{
    const QString socketPath = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + "/bare-window";
    for (auto _ : state) {
        const double seconds = timeStart(binFolder() + "/BareMainWindow", {socketPath}, socketPath);
        if (seconds < 0) {
            state.SkipWithError("the bare program did not answer");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

BENCHMARK(programStart)->Name("ProgramStart/ours")->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(bareStart)->Name("ProgramStart/raw")->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The programs get a private runtime folder and home, so that neither the user's running
    // program nor stored settings take part.
    QTemporaryDir home;
    QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    QCoreApplication application(argc, argv);

    QProcess xvfb;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        if (!xvfb.waitForStarted() || !xvfb.waitForReadyRead(10000)) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return 1;
        }
        qputenv("DISPLAY", ":" + xvfb.readLine().trimmed());
    }

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    xvfb.terminate();
    xvfb.waitForFinished();
    return 0;
}
