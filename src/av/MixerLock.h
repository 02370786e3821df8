#ifndef VORLUNE_AV_MIXERLOCK_H
#define VORLUNE_AV_MIXERLOCK_H

#include <SDL.h>

// Holds the mixer mutex for one scope (internal to the av library).
class MixerLock
{
public:
    explicit MixerLock(SDL_mutex* m) : m_mutex(m) { SDL_mutexP(m_mutex); }
    ~MixerLock() { SDL_mutexV(m_mutex); }
    MixerLock(const MixerLock&) = delete;
    MixerLock& operator=(const MixerLock&) = delete;

private:
    SDL_mutex* m_mutex;
};

#endif
