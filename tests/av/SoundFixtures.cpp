/*
 * Builds 16-bit stereo WAV files in memory, serves files to sounds from memory or disk, and runs
 * mixer passes by hand so that tests can compare the output sample by sample. Samples are
 * interleaved left, right throughout. SoundFileFixture holds SDL's audio lock from SetUp to
 * TearDown, which keeps the device's thread from mixing between the test's own passes.
 */
#include "SoundFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "support/TestSupport.h"

namespace avtest
{

namespace
{
// Low byte first, as WAV wants it, whatever the host's byte order: 44100 (0xAC44) becomes 44 AC 00
// 00.
void put32(std::string& s, Uint32 v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void put16(std::string& s, Uint16 v)
{
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>(v >> 8));
}
} // namespace

std::string makeWav(const std::vector<Sint16>& samples)
{
    const Uint32 dataBytes = static_cast<Uint32>(samples.size() * 2);
    std::string s = "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 bytes of "WAVE", 24 of the fmt chunk and 8
    // of the data header make 36. For 100 frames dataBytes is 400 and this is 436.
    put32(s, 36 + dataBytes);
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);         // PCM
    put16(s, 2);         // channels
    put32(s, 44100);     // rate
    put32(s, 44100 * 4); // bytes per second
    put16(s, 4);         // block align
    put16(s, 16);        // bits
    s += "data";
    put32(s, dataBytes);
    for (Sint16 v : samples)
        put16(s, static_cast<Uint16>(v));
    return s;
}

std::vector<Sint16> ramp(int frames, int base)
{
    std::vector<Sint16> v;
    for (int i = 0; i < frames; ++i)
    {
        v.push_back(static_cast<Sint16>(base + i));
        v.push_back(static_cast<Sint16>(-(base + i)));
    }
    return v;
}

std::vector<Sint16> constant(int frames, Sint16 left, Sint16 right)
{
    std::vector<Sint16> v;
    for (int i = 0; i < frames; ++i)
    {
        v.push_back(left);
        v.push_back(right);
    }
    return v;
}

const std::string* MemoryLoader::find(const Path& path) const
{
    auto it = m_files.find(path.shortPath);
    if (it == m_files.end())
        it = m_files.find(path.fullPath);
    return it == m_files.end() ? nullptr : &it->second;
}

int MemoryLoader::getSize(const Path& path)
{
    const std::string* f = find(path);
    // An unknown name gives -2 but an empty file 0; load returns an empty buffer for both.
    return f ? static_cast<int>(f->size()) : -2;
}

FileLoader::Buffer MemoryLoader::load(const Path& path)
{
    const std::string* f = find(path);
    if (f == nullptr || f->empty())
        return Buffer(0);
    Buffer b(static_cast<int>(f->size()));
    std::memcpy(b.data, f->data(), f->size());
    return b;
}

int DiskLoader::getSize(const Path& path)
{
    std::ifstream f(path.fullPath, std::ios::binary | std::ios::ate);
    // Opening at the end makes the first tellg the file's size.
    return f ? static_cast<int>(f.tellg()) : -2;
}

FileLoader::Buffer DiskLoader::load(const Path& path)
{
    std::ifstream f(path.fullPath, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    std::string s = ss.str();
    if (s.empty())
        return Buffer(0);
    Buffer b(static_cast<int>(s.size()));
    std::memcpy(b.data, s.data(), s.size());
    return b;
}

std::vector<Sint16> mixPeriod(AV& av, int bytes)
{
    // The filler is not zero, so samples the callback fails to write can't pass for silence. bytes
    // must be even, since out holds bytes / 2 samples.
    std::vector<Sint16> out(static_cast<size_t>(bytes / 2), 12345);
    av.playCallback(reinterpret_cast<Uint8*>(out.data()), bytes);
    return out;
}

refptr<AV::Sound> loadWav(AV& av, MemoryLoader& loader, const std::string& name,
                          const std::vector<Sint16>& samples)
{
    loader.add(name, makeWav(samples));
    refptr<AV::Sound> s = av.createSound();
    EXPECT_TRUE(s->load(loader, FileLoader::Path("", name))) << name;
    return s;
}

bool devicePaused() { return SDL_GetAudioStatus() == SDL_AUDIO_PAUSED; }

void SoundFileFixture::SetUp()
{
    dir = testsupport::makeTempDir();
    ASSERT_FALSE(dir.empty());
    av.reset(new AV());
    SDL_LockAudio();
}

void SoundFileFixture::TearDown()
{
    // The lock goes first: closing the device waits for its thread, which may itself be waiting
    // for this lock.
    SDL_UnlockAudio();
    av.reset();
}

std::vector<Sint16> SoundFileFixture::mixUntilStopped(AV::Sound* s, int max_periods)
{
    std::vector<Sint16> out;
    for (int i = 0; i < max_periods && av->isPlaying(s); ++i)
    {
        // The pass in which the sound leaves is kept too, so a 1000-frame sound yields two
        // periods, the second silent.
        std::vector<Sint16> p = mixPeriod(*av);
        out.insert(out.end(), p.begin(), p.end());
    }
    EXPECT_FALSE(av->isPlaying(s));
    return out;
}

} // namespace avtest
