#ifndef VORLUNE_AV_AVSOUND_H
#define VORLUNE_AV_AVSOUND_H

#include "av/AV.h"
#include "foundation/FileLoader.h"

#include <SDL_sound.h>

#include <memory>
#include <string>
#include <vector>

class SoundConverter;

// One sound file held whole in memory, decoded on demand into the device
// format. Created only by AV::createSound; the audio thread reaches it only
// through the AV's playing set, under the AV's mixer mutex.
class AV::Sound
{
public:
    // The loop count that never runs out.
    static const int kEndless = 2147483647;

    ~Sound();

    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Reads the file and opens a decoder on its bytes; false on a missing
    // or empty file (silently) or on data no decoder accepts or decodes
    // right, such as FLAC of 24 bits (with a line).
    // Loading again first closes the decoder the sound had (taking the
    // sound off the mixer), since it reads the bytes being replaced.
    bool load(FileLoader& loader, const FileLoader::Path& path);
    // Plays from the first sample; so do loop and each of its rounds, on a
    // new decoder where rewinding the old one would not give the same.
    void play();
    // Plays from the beginning, count times in all (1 or less: once).
    void loop(int count);
    // Continues where the sound stopped.
    void resume();
    // Takes the sound off the mixer, keeping its position.
    void stop();
    // Back to the first sample; the rest of the current chunk still plays.
    void rewind();
    void setVolume(float volume);
    float getVolume() { return m_volume; }

    // The mixer's request for the next len bytes; audio thread only, with
    // the mixer mutex held. 0 exactly when nothing is left to play.
    int decode(Uint8* dest, int len);

    // Whether a decoder is open (load succeeded).
    bool isLoaded() const { return m_sample != nullptr; }

private:
    friend class AV;
    explicit Sound(AV& av);

    // A new decoder on the held bytes; null when none accepts them.
    Sound_Sample* openDecoder(const char* hint);
    // The next decoded chunk in the device format, at *data; 0 at the end.
    int nextChunk(const Uint8** data);
    // Back to the beginning of the data, with the mixer mutex held; false
    // when no decoder opens again, and the sound then plays nothing more.
    bool restart();
    void close();

    AV& m_av;
    Sound_Sample* m_sample;
    FileLoader::Buffer m_buffer;
    int m_loop_count;
    int m_leftover;
    // The chunk the latest successful decode produced; the undelivered
    // bytes are its last m_leftover bytes.
    const Uint8* m_chunk;
    int m_chunk_length;
    float m_volume;
    // The decoder has given nothing yet since it was opened.
    bool m_fresh;
    // A restart found no decoder: nothing more to decode until a restart
    // succeeds.
    bool m_broken;
    // The name of the decoder that accepted the file, tried first on a restart.
    std::string m_hint;
    // Rewinding the decoder gives the first samples back exactly, so a
    // restart needs no new decoder (Ogg Vorbis whose headers end their page).
    bool m_rewinds;
    // A restart that replaces the decoder first moves the undelivered rest
    // of the last chunk here from the decoder's buffer (without a converter,
    // whose own buffer stays).
    std::vector<Uint8> m_held;
    // Converts to the device format when the file has another rate or
    // channel count; null when the decoder's chunks are ready as they are.
    std::unique_ptr<SoundConverter> m_converter;
};

#endif
