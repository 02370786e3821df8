#include "av/AVSound.h"

#include <SDL_sound.h>

#include <climits>
#include <cstring>
#include <iostream>
#include <sstream>

#include "av/FlacStreamInfo.h"
#include "av/MixerLock.h"
#include "av/OggHeaderPages.h"
#include "av/SoundConverter.h"

namespace
{
const int kDecodeBufferSize = 8192;
} // namespace

AV::Sound::Sound(AV& av)
    : m_av(av),
      m_sample(nullptr),
      m_buffer(),
      m_loop_count(1),
      m_leftover(0),
      m_chunk(nullptr),
      m_chunk_length(0),
      m_volume(1.0f),
      m_fresh(false),
      m_broken(false),
      m_hint(),
      m_rewinds(false),
      m_held(),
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
    m_converter.reset();
    m_leftover = 0;
    m_chunk = nullptr;
    m_chunk_length = 0;
    m_fresh = false;
    m_broken = false;
    m_hint.clear();
    m_rewinds = false;
}

Sound_Sample* AV::Sound::openDecoder(const char* hint)
{
    // The sample closes the stream when it is freed, or when no decoder
    // takes the data.
    SDL_RWops* rwops = SDL_RWFromConstMem(m_buffer.data, m_buffer.size);
    if (rwops == nullptr)
        return nullptr;
    // 16-bit samples at the file's own rate and channel count: the decoder
    // library's own resampling mixes up stereo channels, so a file in
    // another format is converted here instead (SoundConverter).
    Sound_AudioInfo desired;
    desired.format = AUDIO_S16SYS;
    desired.channels = 0;
    desired.rate = 0;
    return Sound_NewSample(rwops, hint, &desired, kDecodeBufferSize);
}

bool AV::Sound::load(FileLoader& loader, const FileLoader::Path& path)
{
    close();
    m_buffer = loader.load(path);
    if (m_buffer.size <= 0)
        return false;

    // No extension hint: every decoder gets a try on the data.
    m_sample = openDecoder(nullptr);
    std::string error;
    if (m_sample == nullptr)
    {
        const char* e = Sound_GetError();
        error = e != nullptr ? e : "";
    }
    else
    {
        const char* const* names = m_sample->decoder != nullptr ? m_sample->decoder->extensions : nullptr;
        if (names != nullptr && names[0] != nullptr)
            m_hint = names[0];
        if (SDL_strcasecmp(m_hint.c_str(), "FLAC") == 0)
        {
            // The decoder takes FLAC of any width but reads only 8 and 16
            // bits right; wider samples would play as loud noise.
            const int bits = FlacStreamInfo::bitsPerSample(reinterpret_cast<const unsigned char*>(m_buffer.data),
                                                           m_buffer.size);
            if (!FlacStreamInfo::decodable(bits))
            {
                std::ostringstream m;
                if (bits > 0)
                    m << "FLAC with " << bits << " bits per sample is not supported, only 8 and 16 bits";
                else
                    m << "FLAC stream information unreadable";
                error = m.str();
            }
        }
        if (error.empty() && SoundConverter::needed(m_sample))
        {
            m_converter.reset(new SoundConverter(m_sample));
            if (!m_converter->ok())
                error = m_converter->error();
        }
        if (error.empty())
        {
            // Opening an Ogg decoder anew costs as much as decoding a few
            // thousand frames; rewinding it, next to nothing.
            m_rewinds = SDL_strcasecmp(m_hint.c_str(), "OGG") == 0 &&
                        OggHeaderPages::headersEndTheirPage(
                            reinterpret_cast<const unsigned char*>(m_buffer.data), m_buffer.size);
            // Converted chunks stay in the converter's buffer over a restart.
            m_held.assign(m_converter ? 0 : kDecodeBufferSize, 0);
            m_fresh = true;
            return true;
        }
    }

    std::cerr << "Error loading sound ";
    if (!path.shortPath.empty())
        std::cerr << path.shortPath << ",";
    if (!path.fullPath.empty())
        std::cerr << path.fullPath;
    std::cerr << ": " << error << std::endl;
    close();
    return false;
}

int AV::Sound::nextChunk(const Uint8** data)
{
    if (m_broken)
        return 0;
    m_fresh = false;
    if (m_converter)
        return m_converter->next(m_sample, data);
    int d = static_cast<int>(Sound_Decode(m_sample));
    *data = static_cast<const Uint8*>(m_sample->buffer);
    return d;
}

bool AV::Sound::restart()
{
    if (m_converter)
        m_converter->restart();
    // A decoder that has given nothing yet stands at the first sample.
    if (m_fresh)
        return true;
    if (m_rewinds && !m_broken && Sound_Rewind(m_sample) != 0)
        return true;
    // Rewinding the decoder does not always give the first samples back as
    // opening does: FLAC loses its first block, and an Ogg stream whose setup
    // header shares a page with audio gains that page's samples. So the
    // decoder is opened anew on the same bytes.
    Sound_Sample* sample = openDecoder(m_hint.c_str());
    if (sample == nullptr)
    {
        m_broken = true;
        return false;
    }
    // Without a converter the undelivered rest of the last chunk lies in the
    // old decoder's buffer, which goes with it.
    if (!m_converter && m_leftover > 0)
    {
        const int n = m_leftover < static_cast<int>(m_held.size()) ? m_leftover : static_cast<int>(m_held.size());
        std::memmove(m_held.data(), m_chunk + (m_chunk_length - m_leftover), static_cast<size_t>(n));
        m_chunk = m_held.data();
        m_chunk_length = n;
        m_leftover = n;
    }
    Sound_FreeSample(m_sample);
    m_sample = sample;
    m_fresh = true;
    m_broken = false;
    return true;
}

void AV::Sound::play() { loop(1); }

void AV::Sound::loop(int count)
{
    if (m_sample == nullptr)
        return;
    bool ok = false;
    {
        MixerLock lock(m_av.m_mixer_mutex);
        m_loop_count = count;
        ok = restart();
    }
    if (ok)
        m_av.playSound(this);
    else
        m_av.stopSound(this);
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
    bool ok = false;
    {
        MixerLock lock(m_av.m_mixer_mutex);
        ok = restart();
    }
    if (!ok)
        m_av.stopSound(this);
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
            if (m_loop_count > 0 && restart())
                d = nextChunk(&chunk);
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
