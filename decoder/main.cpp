// The decoder program: FreeImage's decoding behind the program's wall (see NvDecoderService.h).
#include "NvDecoderService.h"

int main(int argc, char** argv)
{
    return serveDecoder(argc, argv, NvFreeImageDecoding::decode);
}
