#include "av/AVSound.h"

#include <SDL_sound.h>

#include <climits>
#include <cstring>
#include <iostream>

#include "av/MixerLock.h"
#include "av/SoundConverter.h"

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
      m_chunk(nullptr),
      m_chunk_length(0),
      m_volume(1.0f),
      m_converter()
{
}

AV::Sound::~Sound()
{
    close();
    // m_buffer goes last: the decoder read its bytes until now.
}

void AV::Sound::close()
{
    if (m_sample == nullptr)
        return;
    // Off the playing set first, so no mixer pass can reach it any more.
    m_av.stopSound(this);
    // Also closes the memory stream.
    Sound_FreeSample(m_sample);
    m_sample = nullptr;
    m_rwops = nullptr;
    m_converter.reset();
    m_leftover = 0;
    m_chunk = nullptr;
    m_chunk_length = 0;
}

bool AV::Sound::load(FileLoader& loader, const FileLoader::Path& path)
{
    close();
    m_buffer = loader.load(path);
    if (m_buffer.size <= 0)
        return false;

    m_rwops = SDL_RWFromMem(m_buffer.data, m_buffer.size);
    // 16-bit samples at the file's own rate and channel count: the decoder
    // library's own resampling mixes up stereo channels, so a file in
    // another format is converted here instead (SoundConverter).
    Sound_AudioInfo desired;
    desired.format = AUDIO_S16SYS;
    desired.channels = 0;
    desired.rate = 0;
    // No extension hint: every decoder gets a try on the data.
    m_sample = Sound_NewSample(m_rwops, nullptr, &desired, kDecodeBufferSize);
    const char* error = nullptr;
    if (m_sample == nullptr)
    {
        error = Sound_GetError();
    }
    else if (SoundConverter::needed(m_sample))
    {
        m_converter.reset(new SoundConverter(m_sample));
        if (m_converter->ok())
            return true;
        error = m_converter->error().c_str();
    }
    else
    {
        return true;
    }

    std::cerr << "Error loading sound ";
    if (!path.shortPath.empty())
        std::cerr << path.shortPath << ",";
    if (!path.fullPath.empty())
        std::cerr << path.fullPath;
    std::cerr << ": " << (error != nullptr ? error : "") << std::endl;
    close();
    m_rwops = nullptr;
    return false;
}

int AV::Sound::nextChunk(const Uint8** data)
{
    if (m_converter)
        return m_converter->next(m_sample, data);
    int d = static_cast<int>(Sound_Decode(m_sample));
    *data = static_cast<const Uint8*>(m_sample->buffer);
    return d;
}

void AV::Sound::restart()
{
    Sound_Rewind(m_sample);
    if (m_converter)
        m_converter->restart();
}

void AV::Sound::play() { loop(1); }

void AV::Sound::loop(int count)
{
    if (m_sample == nullptr)
        return;
    {
        MixerLock lock(m_av.m_mixer_mutex);
        m_loop_count = count;
        restart();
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
    restart();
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
        std::memcpy(dest, m_chunk + (m_chunk_length - m_leftover), static_cast<size_t>(n));
        m_leftover -= n;
        delivered = n;
    }
    while (delivered < len)
    {
        const Uint8* chunk = nullptr;
        int d = nextChunk(&chunk);
        if (d == 0)
        {
            // The end of the data, or a decoding error: the next loop, if any.
            // The lowest count stays put instead of wrapping round to endless.
            if (m_loop_count != kEndless && m_loop_count != INT_MIN)
                --m_loop_count;
            if (m_loop_count > 0)
            {
                restart();
                d = nextChunk(&chunk);
            }
        }
        if (d <= 0)
            break;
        int n = len - delivered < d ? len - delivered : d;
        std::memcpy(dest + delivered, chunk, static_cast<size_t>(n));
        m_chunk = chunk;
        m_chunk_length = d;
        m_leftover = d - n;
        delivered += n;
    }
    return delivered;
}
