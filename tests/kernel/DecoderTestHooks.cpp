// A decoder program for the tests only, built into the test tree's bin/ beside the real one: the
// real decoder, which misbehaves as the variable CORVANTA_DECODER_TEST_HOOK says when it is
// started ("killed-halfway", "memory", "hang", "open-file", "lift-memory-limit", "wrapping-size",
// "short-rows", "reply-then-hang").
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "NvDecoderService.h"

using NvDecoderProtocol::Reply;
using NvDecoderProtocol::Request;

namespace {

Reply hookedDecode(const Request& request, const unsigned char* input, const NvFreeImageDecoding::Output& output,
                   std::string& log)
{
    const char* hook = std::getenv("CORVANTA_DECODER_TEST_HOOK");
    const std::string name = hook ? hook : "";
    Reply reply;
    if (name == "killed-halfway") {
        reply.outcome = NvDecoderProtocol::DECODED;
        reply.width = reply.height = 64;
        reply.imageType = 1; // FIT_BITMAP
        reply.pitch = 64 * 3;
        reply.pixelBytes = reply.pitch * reply.height;
        if (unsigned char* pixels = output(reply))
            std::memset(pixels, 0x55, reply.pixelBytes / 2);
        raise(SIGKILL);
    } else if (name == "memory") {
        // More than the limit allows in one piece: the limit, not the machine, must refuse it.
        errno = 0;
        void* block = std::malloc(size_t(NvDecoderProtocol::memoryLimitBytes(request.maxImageBytes) + (1 << 20)));
        if (!block && errno == ENOMEM) {
            reply.outcome = NvDecoderProtocol::OUT_OF_MEMORY;
            return reply;
        }
        std::free(block);
        log += "allocated past the memory limit\n";
        reply.outcome = NvDecoderProtocol::FALLBACK;
        return reply;
    } else if (name == "wrapping-size" || name == "short-rows") {
        // Pixels whose announced sizes do not add up: rows of 2^63 bytes, whose product with an
        // even height wraps to nothing, or 8-bit rows a third of their width long.
        const bool wrapping = name == "wrapping-size";
        reply.outcome = NvDecoderProtocol::DECODED;
        reply.width = 37;
        reply.height = wrapping ? 2 : 5;
        reply.imageType = wrapping ? 2 : 1; // FIT_UINT16, FIT_BITMAP
        reply.pitch = wrapping ? uint64_t(1) << 63 : 37;
        reply.pixelBytes = reply.pitch * reply.height;
        reply.packetBytes = 1;
        if (unsigned char* pixels = output(reply))
            std::memset(pixels, 0x55, reply.pixelBytes + reply.packetBytes);
        return reply;
    } else if (name == "reply-then-hang") {
        // Answers as a decoder that leaves the file to the program, then never reads its socket again.
        reply.outcome = NvDecoderProtocol::FALLBACK;
        iovec part{&reply, sizeof(reply)};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        sendmsg(NvDecoderProtocol::SOCKET_FD, &message, MSG_NOSIGNAL);
        for (;;) {
            const timespec second{1, 0};
            nanosleep(&second, nullptr);
        }
    } else if (name == "hang") {
        for (;;) {
            const timespec second{1, 0};
            nanosleep(&second, nullptr);
        }
    } else if (name == "lift-memory-limit") {
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        log += setrlimit(RLIMIT_DATA, &unlimited) == 0 ? "lifted its memory limit\n" : "kept its memory limit\n";
        reply.outcome = NvDecoderProtocol::FALLBACK;
        return reply;
    } else if (name == "open-file") {
        const int file = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
        log += file >= 0 ? "opened a file\n" : "could not open a file\n";
        reply.outcome = NvDecoderProtocol::FALLBACK;
        return reply;
    }
    return NvFreeImageDecoding::decode(request, input, output, log);
}

} // namespace

int main(int argc, char** argv)
{
    return serveDecoder(argc, argv, hookedDecode);
}
