#include "av/FlacStreamInfo.h"

#include <cstring>

namespace
{
const long kMarkerBytes = 4;
const long kBlockHeaderBytes = 4;
const long kStreamInfoBytes = 34;
} // namespace

int FlacStreamInfo::bitsPerSample(const unsigned char* data, long size)
{
    if (data == nullptr || size < kMarkerBytes + kBlockHeaderBytes + kStreamInfoBytes)
        return 0;
    if (std::memcmp(data, "fLaC", 4) != 0)
        return 0;
    const unsigned char* header = data + kMarkerBytes;
    // The low 7 bits give the block's type; stream information is type 0
    // and always comes first.
    if ((header[0] & 0x7f) != 0)
        return 0;
    const long length = (static_cast<long>(header[1]) << 16) | (header[2] << 8) | header[3];
    if (length < kStreamInfoBytes)
        return 0;
    const unsigned char* info = data + kMarkerBytes + kBlockHeaderBytes;
    // Bits 103 to 107 of the block hold the bits per sample minus one, after
    // the block sizes (32 bits), frame sizes (48), sample rate (20) and
    // channel count (3).
    return (((info[12] & 0x01) << 4) | (info[13] >> 4)) + 1;
}
