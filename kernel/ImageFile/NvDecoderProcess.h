#ifndef NVDECODERPROCESS_H
#define NVDECODERPROCESS_H

// The program's side of the wall around FreeImage's decoders: every decode by FreeImage's own
// code runs in a separate decoder process (the program "CorvantaDecoder" beside the kernel
// library), which gets the file's bytes and the caller's size cap, never a path, and answers with
// the pixels in memory shared with the caller (see NvDecoderProtocol.h). The decoder is limited
// before it reads a byte: address space from the cap (ASan's allocator limit in sanitizer builds,
// which reserve terabytes of address space), CPU time, no core files, and a seccomp filter that
// lets it open no file or socket and start no program. The caller holds a deadline and kills a
// decoder that passes it. A decoder that crashes or passes a limit is an error, never the
// program's end. Decoders start on first need from one long-lived thread (so that they end with
// the program, not with a caller's thread) and are kept warm, one for each caller decoding at the
// same time; a new one starts after a failure.
//
// Threads: decode may run on any thread at once; the pool is guarded by its own mutex.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

#include "NvDecoderProtocol.h"

namespace NvDecoderProcess {

// What came back from a decoder.
class Decoded
{
public:
    Decoded() = default;
    ~Decoded();
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;

    NvDecoderProtocol::Reply reply;
    // Why the decoder gave no answer ("ended on signal 6", "missed its deadline of 2 s"); empty
    // when it answered.
    QString failure;
    // The decoder's log lines.
    QStringList log;
    // reply.pixelBytes bytes of pixels where the outcome is DECODED, while this object lives.
    const uchar* pixels = nullptr;
    QByteArray packet;

    // Copies the reply.pixelBytes bytes of pixels to `target`; false where they cannot be read.
    // Memory shared with the decoder is read with pread(): the copy then touches no page of its
    // mapping here, each of which would take a fault of its own.
    bool copyPixels(uchar* target) const;

    // The memory `pixels` lies in: shared with the decoder (its memfd, and mapped here), or the
    // caller's own where the decoding ran in this process.
    int memory = -1;
    void* mapping = nullptr;
    size_t mappingBytes = 0;
    std::unique_ptr<uchar[]> owned;
};

// Decodes `request.inputBytes` bytes at `bytes` behind the wall. Never null. Where `file` is a
// descriptor of a file opened read-only that begins with those bytes, the decoder maps the file
// itself rather than a copy of them.
std::unique_ptr<Decoded> decode(const NvDecoderProtocol::Request& request, const uchar* bytes, int file = -1);

// The decoding code itself, for the fuzz targets, which run it in their own process so that a
// crash in it is still a finding.
using DecodeFunction = std::function<NvDecoderProtocol::Reply(
    const NvDecoderProtocol::Request&, const unsigned char*,
    const std::function<unsigned char*(const NvDecoderProtocol::Reply&)>&, std::string&)>;
void decodeInProcess(const DecodeFunction& function);

// For tests: the decoder program, a file name in the kernel library's folder (a program of the
// test tree that misbehaves on demand), and the deadline in milliseconds. Idle decoders of the
// former settings end.
void setProgramName(const QString& fileName);
void setDeadline(int milliseconds);

} // namespace NvDecoderProcess

#endif
