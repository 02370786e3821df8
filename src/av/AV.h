#ifndef VORLUNE_AV_AV_H
#define VORLUNE_AV_AV_H

#include <SDL.h>

#include <set>

#include "foundation/refptr.h"

// The one connection to the display and the sound card: SDL start-up, the
// OpenGL window with its initial GL state, the audio device and the mixer
// that plays sounds on SDL's audio thread.
class AV
{
public:
    class Sound;

    // Audio device format: 44100 Hz, AUDIO_S16SYS, 2 channels, 4096 frames a period.
    static const int kFrequency = 44100;
    static const int kChannels = 2;
    static const int kPeriodFrames = 4096;
    static const int kMixBufferSize = kPeriodFrames * kChannels * 2;

    // Starts SDL, SDL_sound and the (paused) audio device; ends the process
    // with status 3 when SDL or the device cannot be started.
    AV();
    ~AV();

    AV(const AV&) = delete;
    AV& operator=(const AV&) = delete;

    // Opens the window; a width or height of 0 takes the desktop's. True
    // when a window is open afterwards.
    bool start(int width, int height, bool fullscreen, bool grab, int samples);
    // Releases the display surface.
    void stop();

    int getWidth() { return m_width; }
    int getHeight() { return m_height; }
    SDL_Surface* getSurface() { return m_surface; }

    // A new sound bound to this AV, not yet loaded.
    refptr<Sound> createSound();
    // Adds the sound to the playing set and unpauses the device.
    void playSound(Sound* sound);
    // Takes the sound off the playing set; pauses the device when it empties.
    void stopSound(Sound* sound);
    // The mixer: fills len bytes of stream with one period of the playing
    // sounds. Runs on SDL's audio thread.
    void playCallback(Uint8* stream, int len);

    // Whether the sound is in the playing set (for tests and diagnostics).
    bool isPlaying(const Sound* sound);

    // The mixing step for one decoded chunk: out += volume * in per sample,
    // the product truncated toward zero, the sum clamped to 16 bits.
    static void mixSamples(Sint16* out, const Sint16* in, int count, double volume);

private:
    int m_default_width;
    int m_default_height;
    int m_width;
    int m_height;
    SDL_Surface* m_surface;
    std::set<Sound*> m_active_sounds;
    SDL_mutex* m_mixer_mutex;
    Uint8* m_mix_buffer;

    void mixSlice(Uint8* stream, int len);
};

// Registered with SDL_OpenAudio; userdata is the AV.
void AV_sound_callback(void* userdata, Uint8* stream, int len);

#include "av/AVSound.h"

#endif
