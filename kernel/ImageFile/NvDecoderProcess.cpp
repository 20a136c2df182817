#include "NvDecoderProcess.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <FreeImage.h>

#include "NvMetadataPacket.h"

extern char** environ;

using NvDecoderProtocol::Reply;
using NvDecoderProtocol::Request;
using Clock = std::chrono::steady_clock;

namespace NvDecoderProcess {

namespace {

const char* const DEFAULT_PROGRAM = "CorvantaDecoder";
// A decode that takes longer than this is stopped; the CPU-time limit ends one that computes.
const int DEFAULT_DEADLINE_MS = 180000;
// Decoders kept warm beyond the callers decoding at the moment.
const size_t MAX_IDLE_DECODERS = 4;

struct Settings
{
    std::mutex mutex;
    QString program = QLatin1String(DEFAULT_PROGRAM);
    int deadlineMs = DEFAULT_DEADLINE_MS;
    DecodeFunction inProcess;
};

Settings& settings()
{
    static Settings instance;
    return instance;
}

// The folder of the kernel library, wherever it was loaded from: the decoder program lies beside it.
QString libraryFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&libraryFolder), &info) || !info.dli_fname)
        return QString();
    return QFileInfo(QFile::decodeName(info.dli_fname)).canonicalPath();
}

// The decoder's environment: the program's, with the sanitizer runtimes told not to open or start
// anything (symbolizers, leak checks at exit, which the filter forbids), to leave a crash's signal
// to end the process as it would without them, to reuse freed memory at once (no quarantine), so
// that a decoder's memory is what its decoding holds, and to answer an allocation over the memory
// limit with null, as an address-space limit would. The C library's allocator asks for huge pages
// for the blocks it maps: FreeImage's bitmap, cleared and filled afresh at every decode, then takes
// a page fault every 2 MiB instead of every 4 KiB, which on a virtual machine is most of the
// decoding time of a photograph-sized image.
std::vector<std::string> decoderEnvironment(qint64 maxImageBytes)
{
    // The options each runtime reads, the program's own first, which later ones override.
    const std::string names[] = {"ASAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS", "GLIBC_TUNABLES"};
    std::string options[4];
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        bool runtimeOptions = false;
        for (int i = 0; i < 4; ++i) {
            if (text.rfind(names[i] + "=", 0) == 0) {
                options[i] = text.substr(names[i].size() + 1);
                runtimeOptions = true;
            }
        }
        if (!runtimeOptions)
            environment.push_back(text);
    }
    if (NvDecoderProtocol::SANITIZER_BUILD) {
        const std::string common =
            "symbolize=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:allocator_may_return_null=1:"
            "max_allocation_size_mb=" +
            std::to_string(NvDecoderProtocol::memoryLimitBytes(maxImageBytes) >> 20);
        const std::string added[] = {common + ":detect_leaks=0:quarantine_size_mb=0", common,
                                     "symbolize=0:print_stacktrace=0"};
        for (int i = 0; i < 3; ++i)
            options[i] += (options[i].empty() ? "" : ":") + added[i];
    }
    options[3] += (options[3].empty() ? "" : ":") + std::string("glibc.malloc.hugetlb=1");
    for (int i = 0; i < 4; ++i) {
        if (!options[i].empty())
            environment.push_back(names[i] + "=" + options[i]);
    }
    return environment;
}

struct Decoder
{
    pid_t pid = -1;
    int socket = -1;
    qint64 maxImageBytes = 0;
    QString program;
};

// Starts decoders from one thread that lives as long as the program: a decoder's parent-death
// signal follows the thread that started it, and callers' threads come and go.
class Launcher
{
public:
    Decoder start(const QString& program, qint64 maxImageBytes)
    {
        std::unique_lock<std::mutex> lock(mutex);
        const auto job = std::make_shared<Job>();
        job->program = program;
        job->maxImageBytes = maxImageBytes;
        if (!thread.joinable())
            thread = std::thread([this] { run(); });
        jobs.push_back(job);
        wake.notify_all();
        wake.wait(lock, [&] { return job->done; });
        return job->decoder;
    }

    ~Launcher()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }

private:
    struct Job
    {
        QString program;
        qint64 maxImageBytes = 0;
        Decoder decoder;
        bool done = false;
    };

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || !jobs.empty(); });
            if (stopping)
                return;
            const std::shared_ptr<Job> job = jobs.front();
            jobs.pop_front();
            const QString program = job->program;
            const qint64 maxImageBytes = job->maxImageBytes;
            lock.unlock();
            const Decoder decoder = spawn(program, maxImageBytes);
            lock.lock();
            job->decoder = decoder;
            job->done = true;
            wake.notify_all();
        }
    }

    static Decoder spawn(const QString& program, qint64 maxImageBytes)
    {
        Decoder decoder;
        decoder.maxImageBytes = maxImageBytes;
        decoder.program = program;
        const std::string path = QFile::encodeName(libraryFolder() + QLatin1Char('/') + program).toStdString();
        const std::string cap = std::to_string(maxImageBytes);
        const std::string parent = std::to_string(getpid());
        char* const arguments[] = {const_cast<char*>(path.c_str()), const_cast<char*>(cap.c_str()),
                                   const_cast<char*>(parent.c_str()), nullptr};
        const std::vector<std::string> environment = decoderEnvironment(maxImageBytes);
        std::vector<char*> variables;
        for (const std::string& entry : environment)
            variables.push_back(const_cast<char*>(entry.c_str()));
        variables.push_back(nullptr);

        int sockets[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0)
            return decoder;
        const pid_t parentPid = getpid();
        const pid_t pid = fork();
        if (pid == 0) {
            // Only async-signal-safe calls until the program runs.
            const int socket = sockets[1];
            if (socket == NvDecoderProtocol::SOCKET_FD)
                fcntl(socket, F_SETFD, 0);
            else if (dup2(socket, NvDecoderProtocol::SOCKET_FD) < 0)
                _exit(127);
            // The program's other descriptors must not reach the decoder: no start without that.
            if (syscall(SYS_close_range, NvDecoderProtocol::SOCKET_FD + 1, ~0u, 0) != 0)
                _exit(127);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parentPid)
                _exit(127);
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            execve(arguments[0], arguments, variables.data());
            _exit(127);
        }
        close(sockets[1]);
        if (pid < 0) {
            close(sockets[0]);
            return decoder;
        }
        decoder.pid = pid;
        decoder.socket = sockets[0];
        return decoder;
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<Job>> jobs;
    std::thread thread;
    bool stopping = false;
};

// How a decoder that gave no answer ended; it is reaped here.
QString ending(Decoder& decoder, bool stopped, int deadlineMs)
{
    // A decoder that answered out of turn may still run; one that ended keeps its status.
    kill(decoder.pid, SIGKILL);
    close(decoder.socket);
    int status = 0;
    pid_t reaped;
    do
        reaped = waitpid(decoder.pid, &status, 0);
    while (reaped < 0 && errno == EINTR);
    decoder.pid = -1;
    decoder.socket = -1;
    if (stopped)
        return QStringLiteral("missed its deadline of %1 ms and was stopped").arg(deadlineMs);
    if (reaped < 0)
        return QStringLiteral("ended");
    if (WIFSIGNALED(status)) {
        switch (WTERMSIG(status)) {
        case SIGXCPU:
            return QStringLiteral("passed its CPU-time limit");
        case SIGSYS:
            return QStringLiteral("was stopped by its system-call filter");
        default:
            return QStringLiteral("ended on signal %1").arg(WTERMSIG(status));
        }
    }
    if (WEXITSTATUS(status) == 127)
        return QStringLiteral("could not be started");
    return QStringLiteral("ended with status %1").arg(WEXITSTATUS(status));
}

// Ends a decoder and reaps it. An idle one would end by itself once its socket closes, but one that
// misbehaved may never read it again, and nothing a decoder holds is worth waiting for.
void retire(Decoder& decoder)
{
    kill(decoder.pid, SIGKILL);
    close(decoder.socket);
    while (waitpid(decoder.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Warm decoders, one for each caller decoding at the same time.
class Pool
{
public:
    Decoder acquire(const QString& program, qint64 maxImageBytes)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            while (!idle.empty()) {
                Decoder decoder = idle.back();
                idle.pop_back();
                if (decoder.program == program && decoder.maxImageBytes == maxImageBytes && isWaiting(decoder))
                    return decoder;
                retired.push_back(decoder);
            }
        }
        reapRetired();
        return launcher.start(program, maxImageBytes);
    }

    void release(const Decoder& decoder)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (idle.size() < MAX_IDLE_DECODERS) {
                idle.push_back(decoder);
                return;
            }
            retired.push_back(decoder);
        }
        reapRetired();
    }

    void retireIdle()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            retired.insert(retired.end(), idle.begin(), idle.end());
            idle.clear();
        }
        reapRetired();
    }

    // Decoders end with the program, which reaps them, so that their peak memory shows in its own
    // accounting.
    ~Pool() { retireIdle(); }

private:
    // An idle decoder has nothing to say: anything to read means that it ended.
    static bool isWaiting(const Decoder& decoder)
    {
        pollfd socket{decoder.socket, POLLIN, 0};
        return poll(&socket, 1, 0) == 0;
    }

    void reapRetired()
    {
        std::vector<Decoder> ending;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ending.swap(retired);
        }
        for (Decoder& decoder : ending)
            retire(decoder);
    }

    std::mutex mutex;
    std::vector<Decoder> idle;
    std::vector<Decoder> retired;
    Launcher launcher;
};

Pool& pool()
{
    static Pool instance;
    return instance;
}

bool sendMessage(int socket, const void* data, size_t size, int descriptor)
{
    iovec part{const_cast<void*>(data), size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (descriptor >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
    }
    ssize_t sent;
    do
        sent = sendmsg(socket, &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == ssize_t(size);
}

enum Received { RECEIVED, ENDED, LATE };

// A reply and its log text, before the deadline. Descriptors the decoder sends are closed.
Received receiveReply(int socket, Reply& reply, QStringList& log, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return LATE;
        pollfd waiting{socket, POLLIN, 0};
        const int ready = poll(&waiting, 1, int(std::min<qint64>(left, INT_MAX)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return ENDED;
        if (ready == 0)
            return LATE;
        break;
    }
    char text[NvDecoderProtocol::MAX_LOG_BYTES];
    iovec parts[2] = {{&reply, sizeof(reply)}, {text, sizeof(text)}};
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    ssize_t received;
    do
        received = recvmsg(socket, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    while (received < 0 && errno == EINTR);
    // A failed receive leaves the control buffer as it was: there are no descriptors to close.
    if (received < 0)
        return ENDED;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int descriptor;
            std::memcpy(&descriptor, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
            close(descriptor);
        }
    }
    if (received < ssize_t(sizeof(reply)) || (message.msg_flags & MSG_TRUNC) ||
        reply.logBytes != size_t(received) - sizeof(reply))
        return ENDED;
    log += QString::fromUtf8(text, int(reply.logBytes)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return RECEIVED;
}

// A memfd of `size` bytes, or -1.
int sharedMemory(const char* name, qint64 size)
{
    const int memory = memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memory < 0)
        return -1;
    if (ftruncate(memory, size) != 0) {
        close(memory);
        return -1;
    }
    return memory;
}

int inputMemory(const uchar* bytes, qint64 size)
{
    const int memory = memfd_create("corvanta-decoder-input", MFD_CLOEXEC);
    if (memory < 0)
        return -1;
    for (qint64 done = 0; done < size;) {
        const ssize_t written = write(memory, bytes + done, size_t(std::min<qint64>(size - done, 1 << 30)));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            close(memory);
            return -1;
        }
        done += written;
    }
    return memory;
}

// Whether the pixels the decoder announces fit the caller's cap and their own rows: checked before
// any memory is shared. The decoder is not trusted with the arithmetic: its sizes must multiply
// without wrapping, and 8-bit rows must be laid out as the protocol says, since readers of them
// take that layout for granted.
bool acceptable(const Reply& reply, qint64 maxImageBytes)
{
    quint64 pixelBytes = 0;
    if (reply.width == 0 || reply.height == 0 || reply.width > quint32(INT_MAX) || reply.height > quint32(INT_MAX) ||
        reply.pitch == 0 || __builtin_mul_overflow(reply.pitch, quint64(reply.height), &pixelBytes) ||
        pixelBytes != reply.pixelBytes)
        return false;
    const bool rowsFit = reply.imageType == FIT_BITMAP ? reply.pitch == (quint64(reply.width) * 3 + 3) / 4 * 4
                                                       : reply.pitch >= reply.width;
    return rowsFit && reply.pixelBytes < quint64(maxImageBytes) &&
           reply.packetBytes <= quint64(NvMetadataPacket::MAX_PACKET_BYTES);
}

// The conversation of NvDecoderProtocol.h with a running decoder, `failure` or the outcome saying
// how it went; whether the decoder may serve again.
bool converse(Decoder& decoder, const Request& request, const uchar* bytes, int file, Decoded& decoded, int deadlineMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    const int input = file >= 0 ? file : inputMemory(bytes, request.inputBytes);
    if (input < 0) {
        decoded.reply.outcome = NvDecoderProtocol::OUT_OF_MEMORY;
        return true;
    }
    const bool sent = sendMessage(decoder.socket, &request, sizeof(request), input);
    if (input != file)
        close(input);
    Received received = sent ? receiveReply(decoder.socket, decoded.reply, decoded.log, deadline) : ENDED;
    if (received != RECEIVED) {
        decoded.failure = ending(decoder, received == LATE, deadlineMs);
        return false;
    }
    const bool retiring = decoded.reply.retiring;
    if (decoded.reply.outcome != NvDecoderProtocol::DECODED)
        return !retiring;
    const Reply announced = decoded.reply;
    NvDecoderProtocol::Buffer buffer;
    if (!acceptable(announced, request.maxImageBytes)) {
        decoded.reply.outcome = NvDecoderProtocol::TOO_LARGE;
        return sendMessage(decoder.socket, &buffer, sizeof(buffer), -1) && !retiring;
    }
    const size_t total = size_t(announced.pixelBytes + announced.packetBytes);
    const int output = sharedMemory("corvanta-decoded-image", qint64(total));
    if (output < 0) {
        decoded.reply.outcome = NvDecoderProtocol::OUT_OF_MEMORY;
        return sendMessage(decoder.socket, &buffer, sizeof(buffer), -1) && !retiring;
    }
    // The decoder can neither shrink the memory under the caller's mapping nor grow it.
    fcntl(output, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    buffer.accepted = 1;
    const bool bufferSent = sendMessage(decoder.socket, &buffer, sizeof(buffer), output);
    received = bufferSent ? receiveReply(decoder.socket, decoded.reply, decoded.log, deadline) : ENDED;
    if (received != RECEIVED) {
        close(output);
        decoded.failure = ending(decoder, received == LATE, deadlineMs);
        return false;
    }
    if (decoded.reply.outcome != NvDecoderProtocol::DECODED || decoded.reply.width != announced.width ||
        decoded.reply.height != announced.height || decoded.reply.imageType != announced.imageType ||
        decoded.reply.pitch != announced.pitch || decoded.reply.pixelBytes != announced.pixelBytes ||
        decoded.reply.packetBytes != announced.packetBytes) {
        close(output);
        decoded.failure = QStringLiteral("answered out of turn");
        ending(decoder, false, deadlineMs);
        return false;
    }
    // Mapped once the decoder has written it, in one go.
    void* mapping = mmap(nullptr, total, PROT_READ, MAP_SHARED | MAP_POPULATE, output, 0);
    if (mapping == MAP_FAILED) {
        close(output);
        decoded.reply.outcome = NvDecoderProtocol::OUT_OF_MEMORY;
        return !retiring && !decoded.reply.retiring;
    }
    decoded.memory = output;
    decoded.mapping = mapping;
    decoded.mappingBytes = total;
    decoded.pixels = static_cast<const uchar*>(mapping);
    decoded.packet = QByteArray(static_cast<const char*>(mapping) + announced.pixelBytes, int(announced.packetBytes));
    return !retiring && !decoded.reply.retiring;
}

std::unique_ptr<Decoded> decodeHere(const DecodeFunction& function, const Request& request, const uchar* bytes)
{
    auto decoded = std::make_unique<Decoded>();
    std::string log;
    bool refused = false;
    auto output = [&](const Reply& reply) -> unsigned char* {
        if (!acceptable(reply, request.maxImageBytes)) {
            refused = true;
            return nullptr;
        }
        decoded->owned.reset(new (std::nothrow) uchar[size_t(reply.pixelBytes + reply.packetBytes)]);
        return decoded->owned.get();
    };
    decoded->reply = function(request, bytes, output, log);
    decoded->log += QString::fromStdString(log).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (decoded->reply.outcome == NvDecoderProtocol::DECODED) {
        if (refused || !decoded->owned) {
            decoded->reply.outcome = refused ? NvDecoderProtocol::TOO_LARGE : NvDecoderProtocol::OUT_OF_MEMORY;
            return decoded;
        }
        decoded->pixels = decoded->owned.get();
        decoded->packet = QByteArray(reinterpret_cast<const char*>(decoded->pixels) + decoded->reply.pixelBytes,
                                     int(decoded->reply.packetBytes));
    }
    return decoded;
}

} // namespace

Decoded::~Decoded()
{
    if (mapping)
        munmap(mapping, mappingBytes);
    if (memory >= 0)
        close(memory);
}

bool Decoded::copyPixels(uchar* target) const
{
    const size_t bytes = size_t(reply.pixelBytes);
    if (memory < 0) {
        std::memcpy(target, pixels, bytes);
        return true;
    }
    for (size_t done = 0; done < bytes;) {
        const ssize_t read = pread(memory, target + done, std::min<size_t>(bytes - done, 1 << 30), off_t(done));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return false;
        done += size_t(read);
    }
    return true;
}

std::unique_ptr<Decoded> decode(const Request& request, const uchar* bytes, int file)
{
    QString program;
    int deadlineMs;
    DecodeFunction inProcess;
    {
        Settings& current = settings();
        std::lock_guard<std::mutex> lock(current.mutex);
        program = current.program;
        deadlineMs = current.deadlineMs;
        inProcess = current.inProcess;
    }
    if (inProcess)
        return decodeHere(inProcess, request, bytes);

    auto decoded = std::make_unique<Decoded>();
    Decoder decoder = pool().acquire(program, request.maxImageBytes);
    if (decoder.pid < 0) {
        decoded->failure = QStringLiteral("could not be started");
        return decoded;
    }
    const bool healthy = converse(decoder, request, bytes, file, *decoded, deadlineMs);
    if (decoder.pid < 0)
        return decoded;
    if (healthy)
        pool().release(decoder);
    else
        retire(decoder);
    return decoded;
}

void decodeInProcess(const DecodeFunction& function)
{
    Settings& current = settings();
    std::lock_guard<std::mutex> lock(current.mutex);
    current.inProcess = function;
}

void setProgramName(const QString& fileName)
{
    {
        Settings& current = settings();
        std::lock_guard<std::mutex> lock(current.mutex);
        // A name, never a path: only programs beside the kernel library run.
        current.program = fileName.contains(QLatin1Char('/')) || fileName.isEmpty() || fileName.startsWith('.')
                              ? QLatin1String(DEFAULT_PROGRAM)
                              : fileName;
    }
    pool().retireIdle();
}

void setDeadline(int milliseconds)
{
    {
        Settings& current = settings();
        std::lock_guard<std::mutex> lock(current.mutex);
        current.deadlineMs = milliseconds > 0 ? milliseconds : DEFAULT_DEADLINE_MS;
    }
    pool().retireIdle();
}

} // namespace NvDecoderProcess
