#include "av/AVSound.h"

#include <SDL_sound.h>

#include <climits>
#include <cstring>
#include <iostream>

#include "av/MixerLock.h"

namespace
{
const int kDecodeBufferSize = 8192;
} // namespace

AV::Sound::Sound(AV& av)
    : m_av(av),
      m_rwops(nullptr),
      m_sample(nullptr),
      m_buffer(),
      m_loop_count(1),
      m_leftover(0),
      m_chunk_length(0),
      m_volume(1.0f)
{
}

AV::Sound::~Sound()
{
    if (m_sample != nullptr)
    {
        // Off the playing set first, so no mixer pass can reach it any more.
        m_av.stopSound(this);
        // Also closes the memory stream.
        Sound_FreeSample(m_sample);
        m_sample = nullptr;
    }
    // m_buffer goes last: the decoder read its bytes until now.
}

bool AV::Sound::load(FileLoader& loader, const FileLoader::Path& path)
{
    m_buffer = loader.load(path);
    if (m_buffer.size <= 0)
        return false;

    m_rwops = SDL_RWFromMem(m_buffer.data, m_buffer.size);
    Sound_AudioInfo desired;
    desired.format = AUDIO_S16SYS;
    desired.channels = AV::kChannels;
    desired.rate = AV::kFrequency;
    // No extension hint: every decoder gets a try on the data.
    m_sample = Sound_NewSample(m_rwops, nullptr, &desired, kDecodeBufferSize);
    if (m_sample != nullptr)
        return true;

    std::cerr << "Error loading sound ";
    if (!path.shortPath.empty())
        std::cerr << path.shortPath << ",";
    if (!path.fullPath.empty())
        std::cerr << path.fullPath;
    std::cerr << ": " << Sound_GetError() << std::endl;
    m_rwops = nullptr;
    return false;
}

void AV::Sound::play() { loop(1); }

void AV::Sound::loop(int count)
{
    if (m_sample == nullptr)
        return;
    {
        MixerLock lock(m_av.m_mixer_mutex);
        m_loop_count = count;
        Sound_Rewind(m_sample);
    }
    m_av.playSound(this);
}

void AV::Sound::resume()
{
    if (m_sample != nullptr)
        m_av.playSound(this);
}

void AV::Sound::stop()
{
    if (m_sample != nullptr)
        m_av.stopSound(this);
}

void AV::Sound::rewind()
{
    if (m_sample == nullptr)
        return;
    MixerLock lock(m_av.m_mixer_mutex);
    Sound_Rewind(m_sample);
}

void AV::Sound::setVolume(float volume)
{
    MixerLock lock(m_av.m_mixer_mutex);
    if (volume > 1.0f)
        m_volume = 1.0f;
    else if (volume >= 0.0f)
        m_volume = volume;
    else
        m_volume = 0.0f; // below 0, or not a number: the mixer never sees NaN
}

int AV::Sound::decode(Uint8* dest, int len)
{
    int delivered = 0;
    if (m_leftover > 0)
    {
        int n = m_leftover < len ? m_leftover : len;
        const Uint8* chunk = static_cast<const Uint8*>(m_sample->buffer);
        std::memcpy(dest, chunk + (m_chunk_length - m_leftover), static_cast<size_t>(n));
        m_leftover -= n;
        delivered = n;
    }
    while (delivered < len)
    {
        int d = static_cast<int>(Sound_Decode(m_sample));
        if (d == 0)
        {
            // The end of the data, or a decoding error: the next loop, if any.
            // The lowest count stays put instead of wrapping round to endless.
            if (m_loop_count != kEndless && m_loop_count != INT_MIN)
                --m_loop_count;
            if (m_loop_count > 0)
            {
                Sound_Rewind(m_sample);
                d = static_cast<int>(Sound_Decode(m_sample));
            }
        }
        if (d <= 0)
            break;
        int n = len - delivered < d ? len - delivered : d;
        std::memcpy(dest + delivered, m_sample->buffer, static_cast<size_t>(n));
        m_chunk_length = d;
        m_leftover = d - n;
        delivered += n;
    }
    return delivered;
}
