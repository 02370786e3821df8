// End to end through SDL's disk audio driver: what reaches the device file
// is exactly what the mixer computes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "SoundFixtures.h"
#include "support/TestSupport.h"

namespace
{

struct Playing
{
    refptr<AV::Sound> a, b;
};

// Two overlapping sounds, one at half volume looped twice. Both start before
// any mixer pass can run.
Playing startSounds(AV& av, avtest::MemoryLoader& loader)
{
    Playing p;
    p.a = avtest::loadWav(av, loader, "a", avtest::ramp(6000, 1));
    p.b = avtest::loadWav(av, loader, "b", avtest::constant(2500, 3001, -3001));
    p.b->setVolume(0.5f);
    SDL_LockAudio();
    p.a->play();
    p.b->loop(2);
    SDL_UnlockAudio();
    return p;
}

bool anyPlaying(AV& av, const Playing& p)
{
    return av.isPlaying(p.a.get()) || av.isPlaying(p.b.get());
}

TEST(AVDiskOutput, BytesReachingTheDeviceAreWhatTheMixerComputed)
{
    const std::string dir = testsupport::makeTempDir();
    ASSERT_FALSE(dir.empty());
    const std::string file = dir + "/device.raw";

    std::string expected;
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        AV av;
        avtest::MemoryLoader loader;
        SDL_LockAudio();
        Playing p = startSounds(av, loader);
        for (int i = 0; i < 50 && anyPlaying(av, p); ++i)
        {
            std::vector<Sint16> period = avtest::mixPeriod(av);
            expected.append(reinterpret_cast<const char*>(period.data()), period.size() * 2);
        }
        ASSERT_FALSE(anyPlaying(av, p));
        SDL_UnlockAudio();
    }

    {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        AV av;
        avtest::MemoryLoader loader;
        Playing p = startSounds(av, loader);
        for (int i = 0; i < 1000 && (anyPlaying(av, p) || !avtest::devicePaused()); ++i)
            SDL_Delay(10);
        ASSERT_FALSE(anyPlaying(av, p));
        EXPECT_TRUE(avtest::devicePaused());
        // Closing the device writes out what it still holds.
    }

    const std::string written = testsupport::readFile(file);
    ASSERT_FALSE(expected.empty());
    ASSERT_NE('\0', expected[0]);
    // The device writes silence while it is paused, before and after.
    const size_t start = written.find_first_not_of('\0');
    ASSERT_NE(std::string::npos, start) << "only silence reached the device";
    EXPECT_EQ(0u, start % 4) << "not on a frame boundary";
    ASSERT_GE(written.size(), start + expected.size());
    EXPECT_TRUE(written.compare(start, expected.size(), expected) == 0)
        << "the device got other bytes than the mixer computed";
    EXPECT_EQ(std::string::npos, written.find_first_not_of('\0', start + expected.size()))
        << "sound after the mixer's last period";
}

} // namespace

namespace
{

// The main thread starts, changes and destroys sounds while the device's
// thread mixes without pause (a disk device with no delay into /dev/null).
// Under the sanitizers this catches a sound reached after it was freed.
TEST(AVAudioThread, SoundsChangeWhileTheDeviceMixes)
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    AV av;
    avtest::MemoryLoader loader;
    loader.add("short", avtest::makeWav(avtest::ramp(700)));
    loader.add("long", avtest::makeWav(avtest::ramp(9000)));
    std::vector<refptr<AV::Sound>> sounds(4);
    unsigned x = 12345;
    for (int i = 0; i < 400; ++i)
    {
        x = x * 1103515245u + 12345u;
        refptr<AV::Sound>& s = sounds[(x >> 8) % sounds.size()];
        switch ((x >> 16) % 6)
        {
        case 0:
            s = av.createSound(); // destroys the one before, perhaps while it plays
            ASSERT_TRUE(s->load(loader, FileLoader::Path("", (x & 1) ? "short" : "long")));
            break;
        case 1:
            if (!s.isNull())
                s->loop(static_cast<int>((x >> 4) % 4));
            break;
        case 2:
            if (!s.isNull())
                s->stop();
            break;
        case 3:
            if (!s.isNull())
                s->resume();
            break;
        case 4:
            if (!s.isNull())
                s->setVolume(static_cast<float>((x >> 3) % 11) / 10.0f);
            break;
        default:
            if (!s.isNull())
                s->play();
            SDL_Delay(1);
            break;
        }
    }
    bool anyInSet = false;
    for (const refptr<AV::Sound>& s : sounds)
        anyInSet = anyInSet || (!s.isNull() && av.isPlaying(s.get()));
    EXPECT_EQ(!anyInSet, avtest::devicePaused());
    for (refptr<AV::Sound>& s : sounds)
        s = refptr<AV::Sound>();
    EXPECT_TRUE(avtest::devicePaused());
}

} // namespace
