// libFuzzer target: each input is the start of a sound file, read for what
// the decoder library does not tell: a FLAC file's bits per sample, and
// whether an Ogg file's codec headers end their page. Neither reader may
// look past the input's bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "av/FlacStreamInfo.h"
#include "av/OggHeaderPages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An allocation of exactly the input's size, so a read beyond it is seen.
    std::unique_ptr<unsigned char[]> copy(new unsigned char[size > 0 ? size : 1]);
    if (size > 0)
        std::memcpy(copy.get(), data, size);
    const unsigned char* bytes = size > 0 ? copy.get() : nullptr;
    const int bits = FlacStreamInfo::bitsPerSample(bytes, static_cast<long>(size));
    if (bits < 0 || bits > 32)
        __builtin_trap();
    volatile bool rewinds = OggHeaderPages::headersEndTheirPage(bytes, static_cast<long>(size));
    (void)rewinds;
    return 0;
}
