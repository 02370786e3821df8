// libFuzzer target: each input is the start of a FLAC file, read for its
// stream information. The reader must never look past the input's bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "av/FlacStreamInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An allocation of exactly the input's size, so a read beyond it is seen.
    std::unique_ptr<unsigned char[]> copy(new unsigned char[size > 0 ? size : 1]);
    if (size > 0)
        std::memcpy(copy.get(), data, size);
    const int bits = FlacStreamInfo::bitsPerSample(size > 0 ? copy.get() : nullptr, static_cast<long>(size));
    if (bits < 0 || bits > 32)
        __builtin_trap();
    return 0;
}
