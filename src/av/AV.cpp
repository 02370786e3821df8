#include "av/AV.h"

#include <SDL_sound.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "av/MixerLock.h"

namespace
{
// out + volume * in, the product truncated toward zero (a float times a
// 16-bit sample is exact in double precision), clamped to 16 bits.
inline Sint16 mixSample(Sint16 out, Sint16 in, double volume)
{
    int s = out + static_cast<int>(volume * in);
    return static_cast<Sint16>(s > 32767 ? 32767 : (s < -32768 ? -32768 : s));
}

const int kBlock = 16;

inline void mixBlock(Sint16* __restrict out, const Sint16* __restrict in, double volume)
{
    for (int i = 0; i < kBlock; ++i)
        out[i] = mixSample(out[i], in[i], volume);
}

// At full volume the product is the sample itself, so the same result comes
// from a plain saturating add, which vectorises far better than the
// double-precision product.
void addSamples(Sint16* __restrict out, const Sint16* __restrict in, int count)
{
    for (int i = 0; i < count; ++i)
    {
        int s = out[i] + in[i];
        out[i] = static_cast<Sint16>(s > 32767 ? 32767 : (s < -32768 ? -32768 : s));
    }
}

} // namespace

void AV_sound_callback(void* userdata, Uint8* stream, int len)
{
    static_cast<AV*>(userdata)->playCallback(stream, len);
}

// Blocks of a fixed length let the compiler use vector instructions.
void AV::mixSamples(Sint16* out, const Sint16* in, int count, double volume)
{
    if (volume == 1.0)
    {
        addSamples(out, in, count);
        return;
    }
    int i = 0;
    for (; i + kBlock <= count; i += kBlock)
        mixBlock(out + i, in + i, volume);
    for (; i < count; ++i)
        out[i] = mixSample(out[i], in[i], volume);
}

AV::AV()
    : m_default_width(0),
      m_default_height(0),
      m_width(0),
      m_height(0),
      m_surface(nullptr),
      m_active_sounds(),
      m_mixer_mutex(nullptr),
      m_mix_buffer(nullptr)
{
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO) != 0)
    {
        std::cerr << "SDL_Init() returned error!" << std::endl;
        std::exit(3);
    }

    // Read before any mode is set, so this is the desktop's size.
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    if (info != nullptr)
    {
        m_default_width = info->current_w;
        m_default_height = info->current_h;
    }
    else
    {
        std::cerr << "Warning: SDL_GetVideoInfo() returned NULL!" << std::endl;
        m_default_width = 1024;
        m_default_height = 768;
    }

    m_surface = nullptr;
    m_width = 0;
    m_height = 0;

    // A failure here only means that every sound later fails to load.
    Sound_Init();

    // No obtained format: SDL converts for the hardware, so the mixer always
    // sees this exact format and period.
    SDL_AudioSpec desired;
    std::memset(&desired, 0, sizeof desired);
    desired.freq = kFrequency;
    desired.format = AUDIO_S16SYS;
    desired.channels = kChannels;
    desired.silence = 0;
    desired.samples = kPeriodFrames;
    desired.callback = AV_sound_callback;
    desired.userdata = this;
    if (SDL_OpenAudio(&desired, nullptr) < 0)
    {
        std::cerr << "SDL_OpenAudio() error." << std::endl;
        std::exit(3);
    }

    // The device opens paused and stays so until the first sound plays,
    // so no callback can see these before they exist.
    m_mix_buffer = new Uint8[kMixBufferSize];
    m_mixer_mutex = SDL_CreateMutex();
}

AV::~AV()
{
    SDL_PauseAudio(1);
    // Waits for a callback in progress; none runs afterwards.
    SDL_CloseAudio();
    SDL_DestroyMutex(m_mixer_mutex);
    Sound_Quit();
    SDL_Quit();
    delete[] m_mix_buffer;
    m_active_sounds.clear();
}

bool AV::start(int width, int height, bool fullscreen, bool grab, int samples)
{
    if (m_surface != nullptr)
        return true;

    if (width == 0)
        width = m_default_width;
    if (height == 0)
        height = m_default_height;

    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (samples > 1)
    {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
    }

    Uint32 flags = SDL_HWSURFACE | SDL_OPENGL;
    if (fullscreen)
        flags |= SDL_FULLSCREEN;
    m_surface = SDL_SetVideoMode(width, height, 32, flags);

    if (m_surface == nullptr && samples > 1)
    {
        std::cerr << "Error setting video mode, trying again without multisampling" << std::endl;
        // After a failed GL mode the SDL 1.2 layer over SDL 2 keeps asking for
        // the multisampled visual whatever is set now; a fresh video
        // subsystem forgets that request.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
        m_surface = SDL_SetVideoMode(width, height, 32, flags);
        if (m_surface != nullptr)
            std::cerr << "Successfully set video mode without multisampling" << std::endl;
    }

    if (m_surface == nullptr)
    {
        std::cerr << "Error setting SDL video mode." << std::endl;
        std::cerr << "Parameters:" << std::endl;
        std::cerr << "  width = " << width << std::endl;
        std::cerr << "  height = " << height << std::endl;
        std::cerr << "  fullscreen = " << (fullscreen ? 1 : 0) << std::endl;
        std::cerr << "  input grab = " << (grab ? 1 : 0) << std::endl;
        return false;
    }

    if (grab)
    {
        SDL_ShowCursor(SDL_DISABLE);
        SDL_WM_GrabInput(SDL_GRAB_ON);
    }

    SDL_WM_SetCaption("Vorlune", "Vorlune");

    m_width = width;
    m_height = height;

    // The state that all later drawing and picking assume.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glShadeModel(GL_SMOOTH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, static_cast<double>(width) / static_cast<double>(height), 0.01, 10000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    return true;
}

void AV::stop()
{
    if (m_surface != nullptr)
    {
        SDL_FreeSurface(m_surface);
        m_surface = nullptr;
    }
}

refptr<AV::Sound> AV::createSound() { return refptr<Sound>(new Sound(*this)); }

void AV::playSound(Sound* sound)
{
    MixerLock lock(m_mixer_mutex);
    m_active_sounds.insert(sound);
    SDL_PauseAudio(0);
}

void AV::stopSound(Sound* sound)
{
    MixerLock lock(m_mixer_mutex);
    m_active_sounds.erase(sound);
    // Changing the pause state only under the mutex keeps it in step with the set.
    if (m_active_sounds.empty())
        SDL_PauseAudio(1);
}

bool AV::isPlaying(const Sound* sound)
{
    MixerLock lock(m_mixer_mutex);
    return m_active_sounds.count(const_cast<Sound*>(sound)) != 0;
}

void AV::playCallback(Uint8* stream, int len)
{
    if (stream == nullptr || len <= 0)
        return;
    std::memset(stream, 0, static_cast<size_t>(len));
    MixerLock lock(m_mixer_mutex);
    // The device asks for one period, the size of the mix buffer; a larger
    // request is mixed a buffer at a time so the decode never overruns it.
    for (int offset = 0; offset < len; offset += kMixBufferSize)
    {
        int slice = len - offset < kMixBufferSize ? len - offset : kMixBufferSize;
        mixSlice(stream + offset, slice);
    }
    if (m_active_sounds.empty())
        SDL_PauseAudio(1);
}

void AV::mixSlice(Uint8* stream, int len)
{
    std::set<Sound*>::iterator it = m_active_sounds.begin();
    while (it != m_active_sounds.end())
    {
        Sound* sound = *it;
        int d = sound->decode(m_mix_buffer, len);
        if (d == 0)
        {
            it = m_active_sounds.erase(it);
            continue;
        }
        ++it;
        // The device's buffers and the mix buffer hold aligned 16-bit samples.
        mixSamples(reinterpret_cast<Sint16*>(stream), reinterpret_cast<const Sint16*>(m_mix_buffer),
                   d / 2, sound->m_volume);
    }
}
