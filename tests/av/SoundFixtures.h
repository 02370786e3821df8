#ifndef VORLUNE_TESTS_AV_SOUNDFIXTURES_H
#define VORLUNE_TESTS_AV_SOUNDFIXTURES_H

#include <SDL.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "av/AV.h"
#include "foundation/FileLoader.h"

namespace avtest
{

// A 44100 Hz, 16-bit stereo PCM WAV file holding the interleaved samples.
std::string makeWav(const std::vector<Sint16>& samples);

// frames stereo frames whose left sample is base + frame and right sample is
// -(base + frame): every frame is told apart by its value.
std::vector<Sint16> ramp(int frames, int base = 1);

// The same frame repeated.
std::vector<Sint16> constant(int frames, Sint16 left, Sint16 right);

// Serves files from memory by shortPath, else fullPath; unknown names load
// as an empty buffer, like a missing file.
class MemoryLoader : public FileLoader
{
public:
    void add(const std::string& name, const std::string& bytes) { m_files[name] = bytes; }
    int getSize(const Path& path) override;
    Buffer load(const Path& path) override;

private:
    const std::string* find(const Path& path) const;
    std::map<std::string, std::string> m_files;
};

// Reads files from disk by fullPath.
class DiskLoader : public FileLoader
{
public:
    int getSize(const Path& path) override;
    Buffer load(const Path& path) override;
};

// One mixer pass over a fresh period, as 16-bit samples.
std::vector<Sint16> mixPeriod(AV& av, int bytes = AV::kMixBufferSize);

// A loaded sound over the given WAV samples (the test fails if it does not load).
refptr<AV::Sound> loadWav(AV& av, MemoryLoader& loader, const std::string& name,
                          const std::vector<Sint16>& samples);

bool devicePaused();

// Sounds from real files on a fresh device whose own thread is kept out of
// the way: the test runs the mixer passes itself. The files go in dir.
class SoundFileFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Every sample the mixer delivers from now until it takes the sound off;
    // the test fails if the sound still plays after max_periods periods.
    std::vector<Sint16> mixUntilStopped(AV::Sound* s, int max_periods);

    std::string dir;
    std::unique_ptr<AV> av;
    DiskLoader disk;
};

} // namespace avtest

#endif
