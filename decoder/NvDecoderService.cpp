#include "NvDecoderService.h"

#include <FreeImage.h>

#include <seccomp.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using NvDecoderProtocol::Reply;
using NvDecoderProtocol::Request;
using NvDecoderProtocol::SOCKET_FD;

namespace {

bool setLimit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit limit{soft, hard};
    return setrlimit(resource, &limit) == 0;
}

bool setLimits(int64_t maxImageBytes)
{
    if (!setLimit(RLIMIT_CORE, 0, 0) ||
        !setLimit(RLIMIT_CPU, NvDecoderProtocol::DECODE_CPU_SECONDS, NvDecoderProtocol::DECODER_CPU_SECONDS))
        return false;
    if (NvDecoderProtocol::SANITIZER_BUILD)
        return true;
    const rlim_t memory = rlim_t(NvDecoderProtocol::memoryLimitBytes(maxImageBytes));
    return setLimit(RLIMIT_AS, memory, memory) && setLimit(RLIMIT_DATA, memory, memory);
}

long cpuSecondsUsed()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1;
}

// What decoding needs and nothing more: memory, the socket it was handed, descriptors it is sent,
// its own signals and threads. Opening files, sockets and starting programs kill the process.
bool installFilter()
{
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!filter)
        return false;
    static const int allowed[] = {SCMP_SYS(read),
                                  SCMP_SYS(write),
                                  SCMP_SYS(close),
                                  SCMP_SYS(recvmsg),
                                  SCMP_SYS(sendmsg),
                                  SCMP_SYS(mmap),
                                  SCMP_SYS(munmap),
                                  SCMP_SYS(mremap),
                                  SCMP_SYS(mprotect),
                                  SCMP_SYS(madvise),
                                  SCMP_SYS(brk),
                                  SCMP_SYS(exit),
                                  SCMP_SYS(exit_group),
                                  SCMP_SYS(rt_sigreturn),
                                  SCMP_SYS(rt_sigprocmask),
                                  SCMP_SYS(rt_sigaction),
                                  SCMP_SYS(sigaltstack),
                                  SCMP_SYS(futex),
                                  SCMP_SYS(getpid),
                                  SCMP_SYS(gettid),
                                  SCMP_SYS(getrusage),
                                  SCMP_SYS(getrlimit),
                                  SCMP_SYS(clock_gettime),
                                  SCMP_SYS(clock_nanosleep),
                                  SCMP_SYS(nanosleep),
                                  SCMP_SYS(sched_yield),
                                  SCMP_SYS(fstat),
                                  SCMP_SYS(lseek),
                                  SCMP_SYS(getrandom),
                                  SCMP_SYS(set_robust_list),
                                  SCMP_SYS(rseq),
                                  SCMP_SYS(sched_getaffinity),
                                  SCMP_SYS(sysinfo)};
    bool built = true;
    for (int call : allowed)
        built = built && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
    // abort() signals its own thread; no other process may be signalled.
    built = built && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1,
                                      SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(getpid()))) == 0;
    // Its own limits only, and of those it changes only the CPU time it allots to each decode: a
    // decoder that runs as root could otherwise lift its memory limit, or another process's.
    built = built && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(setrlimit), 1,
                                      SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(RLIMIT_CPU))) == 0;
    built = built && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 2, SCMP_A0(SCMP_CMP_EQ, 0),
                                      SCMP_A1(SCMP_CMP_EQ, scmp_datum_t(RLIMIT_CPU))) == 0;
    built = built && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 2, SCMP_A0(SCMP_CMP_EQ, 0),
                                      SCMP_A2(SCMP_CMP_EQ, 0)) == 0;
    // fstat through fstatat on a descriptor, never on a path.
    built = built && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), 1,
                                      SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)) == 0;
    // Threads of this process only; clone3's flags lie in memory the filter cannot read, so the C
    // library is told it is missing and falls back to clone.
    built = built && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                                      SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)) == 0;
    built = built && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
    built = built && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return built;
}

bool sendMessage(const void* data, size_t size, const std::string& tail = std::string())
{
    iovec parts[2] = {{const_cast<void*>(data), size}, {const_cast<char*>(tail.data()), tail.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = tail.empty() ? 1 : 2;
    return sendmsg(SOCKET_FD, &message, MSG_NOSIGNAL) == ssize_t(size + tail.size());
}

// A message of exactly `size` bytes and the one descriptor it carries (or -1); false at the end of
// the conversation or on anything else.
bool receiveMessage(void* data, size_t size, int& descriptor)
{
    descriptor = -1;
    iovec part{data, size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    const ssize_t received = recvmsg(SOCKET_FD, &message, MSG_CMSG_CLOEXEC);
    if (received < 0)
        return false; // the control buffer was not written
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (header && header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
        header->cmsg_len == CMSG_LEN(sizeof(int)))
        std::memcpy(&descriptor, CMSG_DATA(header), sizeof(int));
    if (received == ssize_t(size) && !(message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)))
        return true;
    if (descriptor >= 0)
        close(descriptor);
    descriptor = -1;
    return false;
}

// The caller's memory for the pixels: the reply goes out, a memfd of the size comes back. The
// pixels are written into this process's own memory and then into the memfd with write(): through
// a mapping of the memfd, the first write to each of its pages takes a fault of its own, which on
// a virtual machine costs more than the copy.
struct SharedOutput
{
    int descriptor = -1;
    std::unique_ptr<unsigned char, void (*)(void*)> pixels{nullptr, std::free};
    size_t bytes = 0;
    bool failed = false;

    unsigned char* take(const Reply& reply, const std::string& log)
    {
        if (!sendMessage(&reply, sizeof(reply), log)) {
            failed = true;
            return nullptr;
        }
        NvDecoderProtocol::Buffer buffer;
        int descriptor = -1;
        if (!receiveMessage(&buffer, sizeof(buffer), descriptor)) {
            failed = true;
            return nullptr;
        }
        if (!buffer.accepted || descriptor < 0) {
            if (descriptor >= 0)
                close(descriptor);
            return nullptr;
        }
        bytes = size_t(reply.pixelBytes + reply.packetBytes);
        // Cleared, so that no byte the decoding leaves unwritten (row padding) reaches the caller
        // uninitialised; fresh memory the C library maps comes cleared anyway.
        pixels.reset(static_cast<unsigned char*>(std::calloc(bytes, 1)));
        if (!pixels) {
            close(descriptor);
            failed = true;
            return nullptr;
        }
        this->descriptor = descriptor;
        return pixels.get();
    }

    // Whether the pixels went into the caller's memory.
    bool deliver()
    {
        for (size_t done = 0; done < bytes;) {
            const ssize_t written = write(descriptor, pixels.get() + done, std::min<size_t>(bytes - done, 1 << 30));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            done += size_t(written);
        }
        return true;
    }

    ~SharedOutput()
    {
        if (descriptor >= 0)
            close(descriptor);
    }
};

// One request; false when the conversation is over.
bool serveRequest(NvDecodeFunction decode)
{
    Request request;
    int input = -1;
    if (!receiveMessage(&request, sizeof(request), input))
        return false;
    if (request.version != NvDecoderProtocol::VERSION || input < 0 || request.inputBytes <= 0) {
        if (input >= 0)
            close(input);
        return false;
    }
    setLimit(RLIMIT_CPU,
             rlim_t(std::min<long>(cpuSecondsUsed() + NvDecoderProtocol::DECODE_CPU_SECONDS,
                                   NvDecoderProtocol::DECODER_CPU_SECONDS)),
             NvDecoderProtocol::DECODER_CPU_SECONDS);
    void* bytes = mmap(nullptr, size_t(request.inputBytes), PROT_READ, MAP_PRIVATE | MAP_POPULATE, input, 0);
    close(input);
    std::string log;
    if (bytes == MAP_FAILED) {
        Reply reply;
        reply.outcome = NvDecoderProtocol::OUT_OF_MEMORY;
        return sendMessage(&reply, sizeof(reply));
    }
    // Whether this decoder has used most of its CPU time, told in its first reply: it ends after
    // this request.
    bool retiring = false;
    auto announce = [&](Reply& reply) {
        retiring = retiring ||
                   cpuSecondsUsed() + NvDecoderProtocol::DECODE_CPU_SECONDS > NvDecoderProtocol::DECODER_CPU_SECONDS;
        reply.retiring = retiring;
        const std::string text = log.substr(0, NvDecoderProtocol::MAX_LOG_BYTES);
        reply.logBytes = uint32_t(text.size());
        log.clear();
        return text;
    };
    SharedOutput shared;
    bool asked = false;
    auto output = [&](const Reply& sized) -> unsigned char* {
        asked = true;
        Reply announced = sized;
        const std::string text = announce(announced);
        return shared.take(announced, text);
    };
    Reply reply = decode(request, static_cast<const unsigned char*>(bytes), output, log);
    munmap(bytes, size_t(request.inputBytes));
    if (shared.failed || (shared.pixels && !shared.deliver()))
        return false;
    if (asked && !shared.pixels)
        return !retiring; // the caller did not take the pixels: the exchange is over
    const std::string text = announce(reply);
    return sendMessage(&reply, sizeof(reply), text) && !retiring;
}

} // namespace

int serveDecoder(int argc, char** argv, NvDecodeFunction decode)
{
    if (argc != 3)
        return 2;
    const int64_t maxImageBytes = std::strtoll(argv[1], nullptr, 10);
    // The program set this before it started us; it is repeated in case the program died between.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (maxImageBytes <= 0 || getppid() != pid_t(std::strtol(argv[2], nullptr, 10)))
        return 2;
    if (!setLimits(maxImageBytes))
        return 3;
    // FreeImage registers its plug-ins when its library loads; this only makes sure nothing it
    // opens on the way comes after the filter.
    FreeImage_Initialise(FALSE);
    if (!installFilter())
        return 4;
    while (serveRequest(decode)) {
    }
    return 0;
}
