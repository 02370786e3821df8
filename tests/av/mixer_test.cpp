// The mixer driven directly on a buffer. SDL's own audio lock is held for
// the whole test so the device's thread never runs a pass of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <sstream>

#include "SoundFixtures.h"

using avtest::constant;
using avtest::devicePaused;
using avtest::loadWav;
using avtest::mixPeriod;
using avtest::ramp;

namespace
{
const size_t kPeriodSamples = AV::kMixBufferSize / 2;

class MixerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        av.reset(new AV());
        SDL_LockAudio();
    }
    void TearDown() override
    {
        SDL_UnlockAudio();
        av.reset();
    }

    refptr<AV::Sound> wav(const std::string& name, const std::vector<Sint16>& samples)
    {
        return loadWav(*av, loader, name, samples);
    }

    // Every period up to and including the one in which the sound leaves the set.
    std::vector<Sint16> drain(AV::Sound* sound, int maxPeriods = 200)
    {
        std::vector<Sint16> out;
        for (int i = 0; i < maxPeriods && av->isPlaying(sound); ++i)
        {
            std::vector<Sint16> p = mixPeriod(*av);
            out.insert(out.end(), p.begin(), p.end());
        }
        EXPECT_FALSE(av->isPlaying(sound)) << "still playing after " << maxPeriods << " periods";
        return out;
    }

    std::unique_ptr<AV> av;
    avtest::MemoryLoader loader;
};

// What a sound played alone produces through drain(): its samples, silence to
// the end of that period, and the silent period in which it leaves the set.
std::vector<Sint16> aloneThenSilence(const std::vector<Sint16>& samples)
{
    std::vector<Sint16> out = samples;
    // A sound ending exactly at a period boundary leaves in the next pass too.
    size_t periods = (samples.size() + kPeriodSamples - 1) / kPeriodSamples;
    out.resize((periods + 1) * kPeriodSamples, 0);
    return out;
}

std::vector<Sint16> repeat(const std::vector<Sint16>& v, int times)
{
    std::vector<Sint16> out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), v.begin(), v.end());
    return out;
}

std::vector<Sint16> slice(const std::vector<Sint16>& v, size_t fromFrame, size_t toFrame)
{
    return std::vector<Sint16>(v.begin() + 2 * fromFrame, v.begin() + 2 * toFrame);
}

std::vector<Sint16> cat(std::vector<Sint16> a, const std::vector<Sint16>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

int firstMismatch(const std::vector<Sint16>& a, const std::vector<Sint16>& b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<int>(i);
    return a.size() == b.size() ? -1 : static_cast<int>(n);
}

#define EXPECT_SAMPLES_EQ(expected, actual)                                                   \
    EXPECT_EQ(-1, firstMismatch(expected, actual))                                            \
        << "sizes " << (expected).size() << " / " << (actual).size()

TEST_F(MixerTest, VolumeScalesEachSampleAndTruncatesTowardZero)
{
    struct Case
    {
        float volume;
        Sint16 left, right;
        Sint16 outLeft, outRight;
    };
    const Case cases[] = {
        {0.5f, 1001, -1001, 500, -500}, // neither rounded nor floored
        {0.5f, 3, -3, 1, -1},
        {0.25f, 32767, -32768, 8191, -8192},
        {1.0f, 32767, -32768, 32767, -32768},
        {0.0f, 1000, -1000, 0, 0},
        // Not a number is kept out of the mixer: silence, not full-scale noise.
        {std::numeric_limits<float>::quiet_NaN(), 1000, -1000, 0, 0},
    };
    for (const Case& c : cases)
    {
        std::ostringstream name;
        name << "volume " << c.volume << " on " << c.left << "/" << c.right;
        SCOPED_TRACE(name.str());
        refptr<AV::Sound> s = wav(name.str(), constant(AV::kPeriodFrames * 2, c.left, c.right));
        s->setVolume(c.volume);
        s->play();
        std::vector<Sint16> out = mixPeriod(*av);
        EXPECT_SAMPLES_EQ(constant(AV::kPeriodFrames, c.outLeft, c.outRight), out);
        // A silent sound still plays.
        EXPECT_TRUE(av->isPlaying(s.get()));
        s->stop();
    }
}

TEST_F(MixerTest, SetVolumeKeepsTheVolumeWithinZeroAndOne)
{
    refptr<AV::Sound> s = wav("v", ramp(10));
    EXPECT_FLOAT_EQ(1.0f, s->getVolume());
    const float inf = std::numeric_limits<float>::infinity();
    const float cases[][2] = {{2.0f, 1.0f},  {-1.0f, 0.0f}, {0.3f, 0.3f},  {1.0f, 1.0f},
                              {0.0f, 0.0f},  {inf, 1.0f},   {-inf, 0.0f},
                              {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& c : cases)
    {
        s->setVolume(c[0]);
        EXPECT_EQ(c[1], s->getVolume()) << "setVolume(" << c[0] << ")";
    }
}

TEST_F(MixerTest, SumsSaturateInsteadOfWrapping)
{
    refptr<AV::Sound> a = wav("a", constant(AV::kPeriodFrames, 30000, -30000));
    refptr<AV::Sound> b = wav("b", constant(AV::kPeriodFrames, 30000, -30000));
    a->play();
    b->play();
    EXPECT_SAMPLES_EQ(constant(AV::kPeriodFrames, 32767, -32768), mixPeriod(*av));
}

TEST_F(MixerTest, EachContributionIsClampedAsItIsAdded)
{
    // +30000, +30000 and -30000: clamped after every addition the result
    // depends on the walk order (the set's pointer order); one final clamp
    // would always give 30000.
    refptr<AV::Sound> s[3] = {wav("p1", constant(AV::kPeriodFrames, 30000, 0)),
                              wav("p2", constant(AV::kPeriodFrames, 30000, 0)),
                              wav("n", constant(AV::kPeriodFrames, -30000, 0))};
    std::vector<std::pair<AV::Sound*, int>> order = {
        {s[0].get(), 30000}, {s[1].get(), 30000}, {s[2].get(), -30000}};
    std::sort(order.begin(), order.end());
    int expected = 0;
    for (const auto& o : order)
        expected = std::max(-32768, std::min(32767, expected + o.second));
    for (auto& x : s)
        x->play();
    std::vector<Sint16> out = mixPeriod(*av);
    EXPECT_SAMPLES_EQ(constant(AV::kPeriodFrames, static_cast<Sint16>(expected), 0), out);
}

TEST_F(MixerTest, SoundEndingInsideAPeriodAddsOnlyItsSamples)
{
    const std::vector<Sint16> shortOne = ramp(1000);
    refptr<AV::Sound> longOne = wav("long", constant(3 * AV::kPeriodFrames, 7, -7));
    refptr<AV::Sound> s = wav("short", shortOne);
    longOne->play();
    s->play();

    std::vector<Sint16> first = mixPeriod(*av);
    std::vector<Sint16> expected = constant(AV::kPeriodFrames, 7, -7);
    for (size_t i = 0; i < shortOne.size(); ++i)
        expected[i] = static_cast<Sint16>(expected[i] + shortOne[i]);
    EXPECT_SAMPLES_EQ(expected, first);
    // It leaves the set only when the next pass finds its end.
    EXPECT_TRUE(av->isPlaying(s.get()));

    EXPECT_SAMPLES_EQ(constant(AV::kPeriodFrames, 7, -7), mixPeriod(*av));
    EXPECT_FALSE(av->isPlaying(s.get()));
    EXPECT_FALSE(devicePaused()) << "another sound still plays";

    longOne->stop();
    refptr<AV::Sound> last = wav("last", shortOne);
    last->play();
    mixPeriod(*av);
    EXPECT_FALSE(devicePaused());
    EXPECT_SAMPLES_EQ(std::vector<Sint16>(kPeriodSamples, 0), mixPeriod(*av));
    EXPECT_FALSE(av->isPlaying(last.get()));
    EXPECT_TRUE(devicePaused()) << "the last sound left the set";
}

TEST_F(MixerTest, LoopCountsPlayTheSoundBackToBack)
{
    // 3000 frames: every restart falls inside a period and inside a chunk.
    const std::vector<Sint16> samples = ramp(3000);
    struct Case
    {
        int count;
        int plays;
    };
    // The lowest count must not wrap round to the endless one when the end
    // takes one more play off it.
    const Case cases[] = {{0, 1}, {-3, 1}, {1, 1}, {3, 3}, {2, 2}, {std::numeric_limits<int>::min(), 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("loop(" + std::to_string(c.count) + ")");
        refptr<AV::Sound> s = wav("loop" + std::to_string(c.count), samples);
        s->loop(c.count);
        EXPECT_SAMPLES_EQ(aloneThenSilence(repeat(samples, c.plays)), drain(s.get()));
    }
    refptr<AV::Sound> p = wav("play", samples);
    p->play();
    EXPECT_SAMPLES_EQ(aloneThenSilence(samples), drain(p.get()));
}

TEST_F(MixerTest, EndlessLoopNeverRunsOut)
{
    const std::vector<Sint16> samples = ramp(3000);
    refptr<AV::Sound> s = wav("endless", samples);
    s->loop(AV::Sound::kEndless);
    const int periods = 60; // about 80 plays
    std::vector<Sint16> out;
    for (int i = 0; i < periods; ++i)
    {
        std::vector<Sint16> p = mixPeriod(*av);
        out.insert(out.end(), p.begin(), p.end());
    }
    std::vector<Sint16> expected = repeat(samples, static_cast<int>(out.size() / samples.size()) + 1);
    expected.resize(out.size());
    EXPECT_SAMPLES_EQ(expected, out);
    EXPECT_TRUE(av->isPlaying(s.get()));
    s->stop();
    EXPECT_FALSE(av->isPlaying(s.get()));
    EXPECT_TRUE(devicePaused());
}

TEST_F(MixerTest, PlayWhilePlayingFinishesTheChunkThenRestarts)
{
    const std::vector<Sint16> samples = ramp(3000);
    refptr<AV::Sound> s = wav("restart", samples);
    s->loop(AV::Sound::kEndless);
    // The second play's first chunk (2048 frames) is decoded and 1096 of its
    // frames are delivered: 952 remain undelivered.
    EXPECT_SAMPLES_EQ(cat(samples, slice(samples, 0, 1096)), mixPeriod(*av));
    s->play();
    std::vector<Sint16> expected = cat(slice(samples, 1096, 2048), samples);
    std::vector<Sint16> out = drain(s.get());
    expected.resize(out.size(), 0);
    EXPECT_SAMPLES_EQ(expected, out);
}

TEST_F(MixerTest, StopAndResumeContinueAtTheExactSample)
{
    const std::vector<Sint16> samples = ramp(3000);
    refptr<AV::Sound> s = wav("pause", samples);
    s->loop(3);
    // Stop with undelivered bytes left in the chunk of the second play.
    std::vector<Sint16> heard = mixPeriod(*av);
    s->stop();
    EXPECT_FALSE(av->isPlaying(s.get()));
    EXPECT_TRUE(devicePaused());
    EXPECT_SAMPLES_EQ(std::vector<Sint16>(kPeriodSamples, 0), mixPeriod(*av));
    s->resume();
    EXPECT_FALSE(devicePaused());
    heard = cat(heard, drain(s.get()));
    EXPECT_SAMPLES_EQ(aloneThenSilence(repeat(samples, 3)), heard);
}

TEST_F(MixerTest, ResumeBeforeAnyPlayPlaysOnceFromTheStart)
{
    const std::vector<Sint16> samples = ramp(5000);
    refptr<AV::Sound> s = wav("fresh", samples);
    s->resume();
    EXPECT_SAMPLES_EQ(aloneThenSilence(samples), drain(s.get()));
}

TEST_F(MixerTest, ResumeAfterTheEndAddsNothingAndLeavesAgain)
{
    const std::vector<Sint16> samples = ramp(1000);
    refptr<AV::Sound> s = wav("ended", samples);
    s->loop(2);
    drain(s.get());
    EXPECT_TRUE(devicePaused());
    s->resume();
    EXPECT_TRUE(av->isPlaying(s.get()));
    EXPECT_FALSE(devicePaused());
    EXPECT_SAMPLES_EQ(std::vector<Sint16>(kPeriodSamples, 0), mixPeriod(*av));
    EXPECT_FALSE(av->isPlaying(s.get()));
    EXPECT_TRUE(devicePaused());
    // play starts over with a fresh count.
    s->play();
    EXPECT_SAMPLES_EQ(aloneThenSilence(samples), drain(s.get()));
}

TEST_F(MixerTest, DestroyingAPlayingSoundTakesItOffTheMixer)
{
    refptr<AV::Sound> stays = wav("stays", constant(4 * AV::kPeriodFrames, 5, -5));
    refptr<AV::Sound> goes = wav("goes", constant(4 * AV::kPeriodFrames, 100, -100));
    stays->play();
    goes->play();
    mixPeriod(*av);
    goes = refptr<AV::Sound>();
    EXPECT_FALSE(devicePaused());
    EXPECT_SAMPLES_EQ(constant(AV::kPeriodFrames, 5, -5), mixPeriod(*av));
    stays = refptr<AV::Sound>();
    EXPECT_TRUE(devicePaused()) << "no sound is left";
    EXPECT_SAMPLES_EQ(std::vector<Sint16>(kPeriodSamples, 0), mixPeriod(*av));
}

TEST_F(MixerTest, DeviceIsPausedExactlyWhenNoSoundPlays)
{
    EXPECT_TRUE(devicePaused()) << "after construction";
    refptr<AV::Sound> a = wav("a", ramp(20000));
    refptr<AV::Sound> b = wav("b", ramp(1000));
    EXPECT_TRUE(devicePaused()) << "loading plays nothing";
    a->play();
    EXPECT_FALSE(devicePaused());
    b->play();
    a->stop();
    EXPECT_FALSE(devicePaused()) << "b still plays";
    a->stop();
    EXPECT_FALSE(devicePaused());
    b->stop();
    EXPECT_TRUE(devicePaused());
    b->stop();
    EXPECT_TRUE(devicePaused());
    b->resume();
    a->resume();
    EXPECT_FALSE(devicePaused());
    mixPeriod(*av);
    mixPeriod(*av); // b leaves
    EXPECT_FALSE(av->isPlaying(b.get()));
    EXPECT_FALSE(devicePaused()) << "a still plays";
    a->stop();
    EXPECT_TRUE(devicePaused());
}

TEST_F(MixerTest, SoundWithoutDecoderIgnoresPlayingOperations)
{
    loader.add("junk", "this is not a sound file at all\n");
    refptr<AV::Sound> s = av->createSound();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s->load(loader, FileLoader::Path("", "junk")));
    testing::internal::GetCapturedStderr();
    refptr<AV::Sound> never = av->createSound();
    for (AV::Sound* x : {s.get(), never.get()})
    {
        EXPECT_FALSE(x->isLoaded());
        x->play();
        x->loop(3);
        x->resume();
        EXPECT_FALSE(av->isPlaying(x));
        EXPECT_TRUE(devicePaused());
        x->stop();
        x->rewind();
        EXPECT_TRUE(devicePaused());
    }
    EXPECT_SAMPLES_EQ(std::vector<Sint16>(kPeriodSamples, 0), mixPeriod(*av));
}

TEST_F(MixerTest, LargerRequestIsMixedLikeConsecutivePeriods)
{
    const std::vector<Sint16> samples = ramp(9000);
    refptr<AV::Sound> s = wav("big", samples);
    s->play();
    std::vector<Sint16> out = mixPeriod(*av, 2 * AV::kMixBufferSize + 100);
    std::vector<Sint16> expected = samples;
    expected.resize(out.size(), 0);
    EXPECT_SAMPLES_EQ(expected, out);
}

TEST_F(MixerTest, EmptySetGivesSilence)
{
    EXPECT_SAMPLES_EQ(std::vector<Sint16>(kPeriodSamples, 0), mixPeriod(*av));
    EXPECT_TRUE(devicePaused());
}

} // namespace

namespace
{

// A second load closes the decoder over the old bytes before they go: the
// sound leaves the mixer and plays the new file from then on. Under the
// sanitizers a decoder left reading the freed bytes shows up here.
TEST_F(MixerTest, LoadingAgainReplacesTheDecoderAndItsBytes)
{
    refptr<AV::Sound> s = wav("first", ramp(9000, 1));
    s->loop(AV::Sound::kEndless);
    mixPeriod(*av);
    loader.add("second", avtest::makeWav(constant(100, 7, -7)));
    ASSERT_TRUE(s->load(loader, FileLoader::Path("", "second")));
    EXPECT_FALSE(av->isPlaying(s.get()));
    EXPECT_TRUE(devicePaused());
    s->play();
    std::vector<Sint16> out = mixPeriod(*av);
    EXPECT_EQ(std::vector<Sint16>(out.begin(), out.begin() + 200), constant(100, 7, -7));
    EXPECT_EQ(0, out[200]);

    // A failed second load leaves a sound without a decoder.
    EXPECT_FALSE(s->load(loader, FileLoader::Path("", "missing")));
    EXPECT_FALSE(s->isLoaded());
    EXPECT_FALSE(av->isPlaying(s.get()));
}

} // namespace
