// Games run by the built vorlune with SDL's disk audio driver: the samples
// that reach the device are compared with what the script asked for,
// aligned on the first sound. Each game's timed steps only need to fall
// somewhere inside a sound that lasts well beyond them; where they fall
// exactly is read from the capture.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "av/SoundFixtures.h"
#include "support/TestSupport.h"

namespace
{

const int kChunkFrames = 2048; // one decode chunk of a 44.1 kHz stereo file

// 1.5 s of stereo frames, no sample 0 and none that halves to 0, left and
// right told apart.
std::vector<Sint16> tone()
{
    std::vector<Sint16> v;
    for (int i = 0; i < 66150; ++i)
    {
        v.push_back(static_cast<Sint16>(2 + i % 20000));
        v.push_back(static_cast<Sint16>(-(3 + (i * 7) % 15000)));
    }
    return v;
}

struct Capture
{
    testsupport::RunResult run;
    std::vector<Sint16> samples; // from the first sounding frame on
};

// Runs the game with a.wav (the tone) beside it and returns what the device got.
Capture play(const std::string& script)
{
    const std::string dir = testsupport::makeTempDir();
    testsupport::writeFile(dir + "/a.wav", avtest::makeWav(tone()));
    testsupport::writeFile(dir + "/game.lua", script);
    Capture c;
    c.run = testsupport::runProcess(
        {testsupport::buildDir() + "/vorlune", "-f", "-g", "-w160", "-h120", dir + "/game.lua"},
        {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + dir + "/out.raw"}, dir, 60000);
    const std::string bytes = testsupport::readFile(dir + "/out.raw");
    size_t start = bytes.find_first_not_of('\0');
    if (start == std::string::npos)
        return c;
    EXPECT_EQ(0u, start % 4) << "not on a frame boundary";
    start -= start % 4;
    c.samples.resize((bytes.size() - start) / 2);
    std::memcpy(c.samples.data(), bytes.data() + start, c.samples.size() * 2);
    return c;
}

// The game's update handler runs the steps at their times (ms after the
// first frame) and ends the game at the last one.
std::string game(const std::string& top, const std::string& steps, int endMs = 3000)
{
    return top + "\nlocal t0 = nil\n"
                 "function update_event()\n"
                 "  local now = vl.elapsedTime()\n"
                 "  if t0 == nil then t0 = now end\n"
                 "  local t = now - t0\n" +
           steps + "\n  if t >= " + std::to_string(endMs) + " then vl.exit() end\nend\n";
}

bool silentFrom(const std::vector<Sint16>& v, size_t from)
{
    return std::all_of(v.begin() + static_cast<long>(std::min(from, v.size())), v.end(),
                       [](Sint16 s) { return s == 0; });
}

// v holds want from its start, then only silence.
void expectAloneThenSilence(const std::vector<Sint16>& v, const std::vector<Sint16>& want)
{
    ASSERT_GE(v.size(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), v.begin())) << "the sound itself";
    EXPECT_TRUE(silentFrom(v, want.size())) << "sound after the end";
}

TEST(SoundPlay, OnePlayIsTheFileSampleForSample)
{
    Capture c = play(game("local s = vl.loadSound('a.wav') s:play()", "", 2500));
    EXPECT_EQ(0, c.run.status) << c.run.err;
    // The disk driver announces itself; nothing else is written.
    EXPECT_EQ(std::string::npos, c.run.err.find("rror")) << c.run.err;
    expectAloneThenSilence(c.samples, tone());
}

TEST(SoundPlay, LoopThreeTimesPlaysThreeCopiesWithoutAGap)
{
    Capture c = play(game("local s = vl.loadSound('a.wav') s:loop(3)", "", 5500));
    EXPECT_EQ(0, c.run.status) << c.run.err;
    const std::vector<Sint16> once = tone();
    std::vector<Sint16> three;
    for (int i = 0; i < 3; ++i)
        three.insert(three.end(), once.begin(), once.end());
    expectAloneThenSilence(c.samples, three);
}

TEST(SoundPlay, LoopZeroPlaysOnce)
{
    Capture c = play(game("local s = vl.loadSound('a.wav') s:loop(0)", "", 2500));
    EXPECT_EQ(0, c.run.status) << c.run.err;
    expectAloneThenSilence(c.samples, tone());
}

TEST(SoundPlay, HalfVolumeTruncatesEverySampleTowardZero)
{
    Capture c = play(game("local s = vl.loadSound('a.wav') s:setVolume(0.5) s:play()", "", 2500));
    EXPECT_EQ(0, c.run.status) << c.run.err;
    std::vector<Sint16> half;
    for (Sint16 s : tone())
        half.push_back(static_cast<Sint16>(s / 2)); // integer division truncates toward zero
    expectAloneThenSilence(c.samples, half);
}

TEST(SoundPlay, StopThenResumeContinuesAtTheSamePosition)
{
    Capture c = play(game("local s = vl.loadSound('a.wav') s:play() local step = 0",
                          "  if step == 0 and t >= 300 then s:stop() step = 1 end\n"
                          "  if step == 1 and t >= 800 then s:resume() step = 2 end",
                          3500));
    EXPECT_EQ(0, c.run.status) << c.run.err;
    const std::vector<Sint16> want = tone();
    // The frames up to the stop, silence, then the rest from the same frame.
    size_t stop = 0;
    while (stop < c.samples.size() && c.samples[stop] != 0)
        ++stop;
    ASSERT_GT(stop, 0u);
    ASSERT_LT(stop, want.size()) << "the sound ended before the stop";
    EXPECT_TRUE(std::equal(want.begin(), want.begin() + static_cast<long>(stop), c.samples.begin()));
    size_t resume = stop;
    while (resume < c.samples.size() && c.samples[resume] == 0)
        ++resume;
    EXPECT_GE(resume - stop, static_cast<size_t>(AV::kMixBufferSize / 2)) << "a gap of a period at least";
    ASSERT_GE(c.samples.size() - resume, want.size() - stop);
    EXPECT_TRUE(std::equal(want.begin() + static_cast<long>(stop), want.end(),
                           c.samples.begin() + static_cast<long>(resume)))
        << "resumed elsewhere than where it stopped";
    EXPECT_TRUE(silentFrom(c.samples, resume + want.size() - stop));
}

TEST(SoundPlay, PlayWhilePlayingRestartsFromTheBeginning)
{
    Capture c = play(game("local s = vl.loadSound('a.wav') s:play() local again = false",
                          "  if not again and t >= 400 then s:play() again = true end", 3000));
    EXPECT_EQ(0, c.run.status) << c.run.err;
    const std::vector<Sint16> want = tone();
    size_t k = 0;
    while (k < want.size() && k < c.samples.size() && c.samples[k] == want[k])
        ++k;
    ASSERT_GT(k, 0u);
    ASSERT_LT(k, want.size()) << "the sound ended before the restart";
    // The restart comes after whole chunks, without a gap.
    EXPECT_EQ(0u, (k / 2) % kChunkFrames);
    std::vector<Sint16> rest(c.samples.begin() + static_cast<long>(k), c.samples.end());
    expectAloneThenSilence(rest, want);
}

TEST(SoundPlay, TwoHandlesOfOneFilePlayIndependently)
{
    // a plays at full volume from the start and stops; b, the same file
    // loaded again, starts later at half volume and plays to its end.
    Capture c = play(game("local a = vl.loadSound('a.wav') local b = vl.loadSound('a.wav')\n"
                          "b:setVolume(0.5) a:play() local step = 0",
                          "  if step == 0 and t >= 300 then b:play() step = 1 end\n"
                          "  if step == 1 and t >= 700 then a:stop() step = 2 end",
                          3500));
    EXPECT_EQ(0, c.run.status) << c.run.err;
    const std::vector<Sint16> want = tone();
    const std::vector<Sint16>& out = c.samples;
    // b starts where the output first differs from a alone.
    size_t kb = 0;
    while (kb < want.size() && kb < out.size() && out[kb] == want[kb])
        ++kb;
    ASSERT_LT(kb, want.size()) << "a ended before b started";
    auto bAt = [&](size_t i) { return i >= kb && i - kb < want.size() ? want[i - kb] / 2 : 0; };
    // a stops where the output first differs from both playing.
    size_t ka = kb;
    while (ka < want.size() && ka < out.size() && out[ka] == want[ka] + bAt(ka))
        ++ka;
    ASSERT_LT(ka, want.size()) << "a ended before it was stopped";
    EXPECT_GT(ka, kb);
    EXPECT_EQ(0u, (kb / 2) % kChunkFrames);
    EXPECT_EQ(0u, (ka / 2) % kChunkFrames);
    ASSERT_GE(out.size(), kb + want.size());
    bool bAlone = true;
    for (size_t i = ka; i < kb + want.size(); ++i)
        bAlone = bAlone && out[i] == bAt(i);
    EXPECT_TRUE(bAlone) << "b alone after a stopped";
    EXPECT_TRUE(silentFrom(out, kb + want.size()));
}

} // namespace

namespace
{

// The demo's own sounds load and play: a short thud and an 8 s loop, both
// in the device format, so that they play without conversion.
TEST(SoundPlay, TheDemoSoundsLoad)
{
    const std::string dir = testsupport::makeTempDir();
    const std::string examples = testsupport::sourceDir() + "/examples";
    for (const char* name : {"thud.wav", "ambience.ogg"})
        ASSERT_EQ(0, symlink((examples + "/" + name).c_str(), (dir + "/" + name).c_str()));
    testsupport::writeFile(dir + "/game.lua",
                           "local t = vl.loadSound('thud.wav') local a = vl.loadSound('ambience.ogg')\n"
                           "vl.println(t.id, ' ', a.id, ' ', t:getVolume(), ' ', a:getVolume())\n"
                           "t:play() a:loopForever() vl.exit()\n");
    testsupport::RunResult r = testsupport::runProcess(
        {testsupport::buildDir() + "/vorlune", "-f", "-g", "-w160", "-h120", dir + "/game.lua"}, {},
        dir, 30000);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("1 2 1 1\n", r.out);
    EXPECT_EQ("", r.err);
    for (const char* name : {"thud.wav", "ambience.ogg"})
    {
        const std::string file = "'" + examples + "/" + name + "'";
        EXPECT_EQ("44100", testsupport::shell("soxi -r " + file)) << name;
        EXPECT_EQ("2", testsupport::shell("soxi -c " + file)) << name;
    }
}

} // namespace
