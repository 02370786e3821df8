#include "av/SoundConverter.h"

#include <cstring>
#include <numeric>

#include "av/AV.h"

namespace
{
const int kDeviceFrameBytes = AV::kChannels * 2;
// The most device frames one block should give: one decode chunk's worth.
const int kBlockFrames = 8192 / kDeviceFrameBytes;
// The most bytes next() hands out at once. A restarted sound first plays
// the rest of its current piece, so this also bounds that delay, whatever
// length the rates force on a block.
const int kPieceBytes = kBlockFrames * kDeviceFrameBytes;
// SDL's resampler reaches about five input frames beyond each edge of what
// it converts; the margin covers that with room to spare.
const int kMinMargin = 16;
// Rates whose common period is longer than this would need windows of
// absurd size (a header with a nonsensical rate); they are refused.
const int kMaxPeriod = 1 << 16;
} // namespace

bool SoundConverter::needed(const Sound_Sample* sample)
{
    return sample->actual.channels != AV::kChannels ||
           static_cast<int>(sample->actual.rate) != AV::kFrequency;
}

SoundConverter::SoundConverter(const Sound_Sample* sample)
    : m_error(),
      m_cvt(),
      m_in_frame_bytes(0),
      m_in_period(1),
      m_out_period(1),
      m_block(0),
      m_margin(0),
      m_window(),
      m_filled(0),
      m_at_end(false),
      m_data_end(0),
      m_pending(nullptr),
      m_pending_bytes(0),
      m_double(false),
      m_work(),
      m_out(nullptr),
      m_out_bytes(0)
{
    const int channels = sample->desired.channels;
    const int rate = static_cast<int>(sample->desired.rate);
    if (channels < 1 || rate < 1)
    {
        m_error = "no channels or no sample rate";
        return;
    }
    const int g = std::gcd(rate, AV::kFrequency);
    m_in_period = rate / g;
    m_out_period = AV::kFrequency / g;
    if (m_in_period > kMaxPeriod)
    {
        m_error = "unsupported sample rate";
        return;
    }
    // SDL converts through floats, which scales every sample by 32767/32768;
    // with no change of rate, mono only needs each sample copied, exactly.
    m_double = channels == 1 && rate == AV::kFrequency;
    if (!m_double && SDL_BuildAudioCVT(&m_cvt, AUDIO_S16SYS, static_cast<Uint8>(channels), rate,
                                       AUDIO_S16SYS, AV::kChannels, AV::kFrequency) < 0)
    {
        m_error = SDL_GetError();
        return;
    }
    m_in_frame_bytes = 2 * channels;
    int periods = kBlockFrames / m_out_period;
    m_block = m_in_period * (periods > 0 ? periods : 1);
    // Without a change of rate there is no resampler and so no edge.
    if (m_in_period != m_out_period)
        m_margin = m_in_period * ((kMinMargin + m_in_period - 1) / m_in_period);
    const int windowFrames = m_margin + m_block + m_margin;
    m_window.assign(static_cast<size_t>(windowFrames) * m_in_frame_bytes, 0);
    const int lenMult = m_double ? AV::kChannels : m_cvt.len_mult;
    m_work.assign(static_cast<size_t>(windowFrames) * m_in_frame_bytes * lenMult +
                      kDeviceFrameBytes,
                  0);
    restart();
}

void SoundConverter::restart()
{
    // Before the beginning of the data there is silence.
    std::memset(m_window.data(), 0, static_cast<size_t>(m_margin) * m_in_frame_bytes);
    m_filled = m_margin * m_in_frame_bytes;
    m_at_end = false;
    m_data_end = 0;
    m_pending = nullptr;
    m_pending_bytes = 0;
    // The pieces of the block not yet handed out belong to the old position.
    // m_work itself stays: the caller may still be delivering the last piece.
    m_out = nullptr;
    m_out_bytes = 0;
}

void SoundConverter::fill(Sound_Sample* sample)
{
    const int size = static_cast<int>(m_window.size());
    while (m_filled < size && !m_at_end)
    {
        if (m_pending_bytes == 0)
        {
            int d = static_cast<int>(Sound_Decode(sample));
            if (d <= 0)
            {
                m_at_end = true;
                m_data_end = m_filled / m_in_frame_bytes;
                break;
            }
            m_pending = static_cast<const Uint8*>(sample->buffer);
            m_pending_bytes = d;
        }
        int n = size - m_filled < m_pending_bytes ? size - m_filled : m_pending_bytes;
        std::memcpy(m_window.data() + m_filled, m_pending, static_cast<size_t>(n));
        m_filled += n;
        m_pending += n;
        m_pending_bytes -= n;
    }
    if (m_filled < size)
    {
        std::memset(m_window.data() + m_filled, 0, static_cast<size_t>(size - m_filled));
        m_filled = size;
    }
}

int SoundConverter::next(Sound_Sample* sample, const Uint8** data)
{
    if (m_out_bytes == 0 && !convert(sample))
        return 0;
    const int n = m_out_bytes < kPieceBytes ? m_out_bytes : kPieceBytes;
    *data = m_out;
    m_out += n;
    m_out_bytes -= n;
    return n;
}

bool SoundConverter::convert(Sound_Sample* sample)
{
    fill(sample);
    // Input frames of the block that hold data rather than the silence after it.
    int frames = m_block;
    if (m_at_end)
    {
        frames = m_data_end - m_margin;
        if (frames > m_block)
            frames = m_block;
        if (frames <= 0)
            return false;
    }

    int converted = 0;
    if (m_double)
    {
        const int windowFrames = static_cast<int>(m_window.size()) / m_in_frame_bytes;
        for (int i = 0; i < windowFrames; ++i)
            for (int c = 0; c < AV::kChannels; ++c)
                std::memcpy(m_work.data() + static_cast<size_t>(i) * kDeviceFrameBytes + 2 * c,
                            m_window.data() + static_cast<size_t>(i) * 2, 2);
        converted = windowFrames * kDeviceFrameBytes;
    }
    else
    {
        std::memcpy(m_work.data(), m_window.data(), m_window.size());
        m_cvt.buf = m_work.data();
        m_cvt.len = static_cast<int>(m_window.size());
        if (SDL_ConvertAudio(&m_cvt) < 0)
            return false;
        converted = m_cvt.len_cvt;
    }

    // Input frame i lies at device frame i * out / in; the block starts at
    // the margin, a whole number of periods in.
    const int skip = m_margin / m_in_period * m_out_period;
    // Device frames up to the end of the data, the last one rounded up. In
    // 64 bits: at a rate that shares no factor with the device's, a block of
    // 48696 frames or more times the output period passes 2^31.
    const long long dataFrames =
        (static_cast<long long>(frames) * m_out_period + m_in_period - 1) / m_in_period;
    const int available = converted / kDeviceFrameBytes - skip;
    const int outFrames = dataFrames < available ? static_cast<int>(dataFrames) : available;
    if (outFrames <= 0)
        return false;

    // The next block's window starts a block later.
    const int shift = m_block * m_in_frame_bytes;
    std::memmove(m_window.data(), m_window.data() + shift, m_window.size() - shift);
    m_filled -= shift;
    if (m_at_end)
        m_data_end -= m_block;

    m_out = m_work.data() + static_cast<size_t>(skip) * kDeviceFrameBytes;
    m_out_bytes = outFrames * kDeviceFrameBytes;
    return true;
}
