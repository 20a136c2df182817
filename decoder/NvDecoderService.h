#ifndef NVDECODERSERVICE_H
#define NVDECODERSERVICE_H

// The decoder program's life: its limits and its system-call filter, set before it reads a byte,
// then one request after another from the program on NvDecoderProtocol::SOCKET_FD until the
// program closes its end. Arguments: the caller's size cap in bytes, the program's process id.

#include "NvFreeImageDecoding.h"

using NvDecodeFunction = NvDecoderProtocol::Reply (*)(const NvDecoderProtocol::Request& request,
                                                      const unsigned char* input,
                                                      const NvFreeImageDecoding::Output& output, std::string& log);

int serveDecoder(int argc, char** argv, NvDecodeFunction decode);

#endif
