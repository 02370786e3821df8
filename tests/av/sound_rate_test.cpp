// Files at other rates and channel counts than the device's reach the mixer
// converted frame by frame: left stays left, right stays right, and the
// result follows what sox makes of the same file at 44100 Hz.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "SoundFixtures.h"
#include "support/TestSupport.h"

namespace
{

struct RateCase
{
    int rate;
    int channels;
    int seconds = 1; // of the tone
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.rate << "Hz x" << c.channels; }

class SoundRateFixture : public avtest::SoundFileFixture
{
protected:
    void sh(const std::string& command)
    {
        testsupport::RunResult r = testsupport::runProcess({"sh", "-c", command});
        ASSERT_EQ(0, r.status) << command << "\n" << r.err;
    }

    // Every sample the sound delivers from its start until the mixer takes it off.
    std::vector<Sint16> playAll(AV::Sound* s)
    {
        s->play();
        return drain(s);
    }

    std::vector<Sint16> drain(AV::Sound* s) { return mixUntilStopped(s, 200); }
};

class SoundRateTest : public SoundRateFixture, public ::testing::WithParamInterface<RateCase>
{
};

// Raw 16-bit samples of a file.
std::vector<Sint16> raw(const std::string& path)
{
    const std::string bytes = testsupport::readFile(path);
    std::vector<Sint16> v(bytes.size() / 2);
    std::memcpy(v.data(), bytes.data(), v.size() * 2);
    return v;
}

// A 440 Hz tone at half scale, 1 s long unless the case says otherwise: on
// the left only for stereo (the right is digital silence), the only channel
// for mono. Played, the sound is compared with sox's own conversion of the
// file to 44100 Hz without dither. A 440 Hz tone lies deep in the pass band
// of both resamplers, so both give the tone itself and differ only by their
// filters' ripple and rounding (measured: at most 0.2% of the signal). A
// channel mix-up, or frames lost or doubled between blocks of the
// conversion, gives errors of the order of the signal itself; the decoder
// library's own conversion gave 70% for stereo and 4% to 50% for mono at
// these rates. Silence must stay silence within SDL's rounding.
TEST_P(SoundRateTest, ConvertsLikeSoxFrameByFrame)
{
    const RateCase c = GetParam();
    const std::string src = dir + "/src.wav";
    const std::string length = std::to_string(c.seconds);
    const std::string tone = "synth " + length + " sine 440 gain -6";
    if (c.channels == 1)
    {
        sh("sox -n -r " + std::to_string(c.rate) + " -c 1 -b 16 '" + src + "' " + tone);
    }
    else
    {
        sh("cd '" + dir + "' && sox -n -r " + std::to_string(c.rate) + " -c 1 -b 16 l.wav " + tone +
           " && sox -n -r " + std::to_string(c.rate) + " -c 1 -b 16 z.wav trim 0 " + length +
           " && sox -M l.wav z.wav src.wav");
    }
    // One channel of the reference per channel of the source.
    sh("sox -D '" + src + "' -r 44100 -e signed-integer -b 16 -t raw '" + dir + "/ref.raw'");
    const std::vector<Sint16> ref = raw(dir + "/ref.raw");
    const size_t refFrames = ref.size() / c.channels;
    ASSERT_NEAR(44100.0 * c.seconds, static_cast<double>(refFrames), 2.0);

    refptr<AV::Sound> s = av->createSound();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(s->load(disk, FileLoader::Path(src, "")));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    std::vector<Sint16> out = playAll(s.get());
    // Whole frames, then silence after the end.
    ASSERT_EQ(0u, out.size() % 2);
    size_t frames = out.size() / 2;
    while (frames > 0 && out[2 * frames - 2] == 0 && out[2 * frames - 1] == 0)
        --frames;
    EXPECT_NEAR(static_cast<double>(refFrames), static_cast<double>(frames), 2.0);

    const size_t n = std::min(frames, refFrames);
    double err = 0, signal = 0, peakErr = 0;
    int silentPeak = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const double want = ref[i * c.channels];
        for (int side = 0; side < 2; ++side)
        {
            const int got = out[2 * i + side];
            if (c.channels == 2 && side == 1)
            {
                silentPeak = std::max(silentPeak, std::abs(got));
                continue;
            }
            err += (got - want) * (got - want);
            signal += want * want;
            peakErr = std::max(peakErr, std::fabs(got - want));
        }
    }
    const double relRms = std::sqrt(err / signal);
    EXPECT_LT(relRms, 0.01) << "rms error relative to the signal";
    EXPECT_LT(peakErr, 0.03 * 16384) << "largest error";
    EXPECT_LE(silentPeak, 4) << "the silent right channel";
    RecordProperty("relative_rms_error", std::to_string(relRms));
}

// Test names such as 11127Hz_mono.
std::string rateCaseName(const ::testing::TestParamInfo<RateCase>& i)
{
    return std::to_string(i.param.rate) + "Hz_" + (i.param.channels == 1 ? "mono" : "stereo");
}

INSTANTIATE_TEST_SUITE_P(Rates, SoundRateTest,
                         ::testing::Values(RateCase{8000, 1}, RateCase{8000, 2},
                                           RateCase{11127, 1}, RateCase{11127, 2},
                                           RateCase{22050, 1}, RateCase{22050, 2},
                                           RateCase{44056, 1}, RateCase{44056, 2},
                                           RateCase{44100, 1}, RateCase{44100, 2},
                                           RateCase{48000, 1}, RateCase{48000, 2},
                                           RateCase{96000, 1}, RateCase{96000, 2},
                                           // The highest rate taken that shares no
                                           // factor with 44100: the longest block
                                           // (65533 frames), several of them joined.
                                           RateCase{65533, 1, 3}, RateCase{65533, 2, 3}),
                         rateCaseName);

class SoundRestartTest : public SoundRateFixture, public ::testing::WithParamInterface<RateCase>
{
protected:
    // What the sound delivers of its next frames frames, straight from its decode.
    std::vector<Sint16> take(AV::Sound* s, int frames)
    {
        std::vector<Sint16> v(static_cast<size_t>(frames) * 2);
        const int d = s->decode(reinterpret_cast<Uint8*>(v.data()), frames * 4);
        v.resize(static_cast<size_t>(d) / 2);
        return v;
    }
};

// A play on a playing sound first delivers the rest of its current chunk,
// then the beginning. At some rates one converted block is far longer than
// a chunk (14700 frames at 11127 Hz, 11025 at 44056 Hz, 44100 at 65533
// Hz); it must still reach the mixer in chunks of at most 8192 bytes, or a
// restart keeps up to a second of the old sound.
//
// Replaying one frame past each chunk boundary keeps exactly the rest of
// that chunk, its length less one frame, so walking from boundary to
// boundary measures every chunk of the sound.
TEST_P(SoundRestartTest, EveryChunkIsAtMost8192BytesSoARestartIsPrompt)
{
    const RateCase c = GetParam();
    const std::string src = dir + "/noise.wav";
    // Noise: no stretch of the output looks like another.
    sh("sox -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " -b 16 '" +
       src + "' synth 0.8 whitenoise gain -6");
    const FileLoader::Path path(src, "");
    std::vector<Sint16> whole;
    {
        refptr<AV::Sound> s = av->createSound();
        ASSERT_TRUE(s->load(disk, path));
        s->play();
        whole = take(s.get(), 2 * AV::kFrequency);
    }
    const int total = static_cast<int>(whole.size() / 2);
    ASSERT_NEAR(0.8 * AV::kFrequency, total, 2.0);

    const int kMatch = 2048; // frames of the beginning that must follow
    const int kSearch = 16384; // beyond the longest block, to tell how long it is
    for (int boundary = 0; boundary < total;)
    {
        // A fresh sound each time: a replayed one still holds the rest of a chunk.
        refptr<AV::Sound> s = av->createSound();
        ASSERT_TRUE(s->load(disk, path));
        const int at = boundary + 1;
        s->play();
        ASSERT_EQ(static_cast<size_t>(at) * 2, take(s.get(), at).size());
        s->play();
        const std::vector<Sint16> out = take(s.get(), kSearch + kMatch);
        ASSERT_EQ(static_cast<size_t>(kSearch + kMatch) * 2, out.size());
        // kept: the frames of the old sound before the beginning starts again.
        int kept = -1;
        for (int k = 0; k <= kSearch && kept < 0; ++k)
            if (std::equal(whole.begin(), whole.begin() + 2 * kMatch, out.begin() + 2 * k))
                kept = k;
        ASSERT_GE(kept, 0) << "no beginning after a replay at frame " << at;
        ASSERT_LT(kept, 2048) << "the chunk from frame " << boundary;
        ASSERT_LE(at + kept, total);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2 * kept, whole.begin() + 2 * at))
            << "the old sound from frame " << at;
        boundary = at + kept;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, SoundRestartTest,
                         ::testing::Values(RateCase{8000, 2}, RateCase{11127, 1},
                                           RateCase{11127, 2}, RateCase{22050, 2},
                                           RateCase{44056, 1}, RateCase{44056, 2},
                                           RateCase{44100, 1}, RateCase{48000, 2},
                                           RateCase{65533, 1}),
                         rateCaseName);

// Through the conversion, loop(3) gives three plays back to back, and stop
// and resume continue at the exact sample, as without it.
TEST_F(SoundRateFixture, ConvertedSoundLoopsAndResumesExactly)
{
    const std::string src = dir + "/s.wav";
    sh("sox -n -r 22050 -c 2 -b 16 '" + src + "' synth 0.3 sine 440 sine 660 gain -6");
    refptr<AV::Sound> s = av->createSound();
    ASSERT_TRUE(s->load(disk, FileLoader::Path(src, "")));
    std::vector<Sint16> once = playAll(s.get());
    size_t frames = once.size() / 2;
    while (frames > 0 && once[2 * frames - 2] == 0 && once[2 * frames - 1] == 0)
        --frames;
    once.resize(frames * 2);
    ASSERT_NEAR(0.3 * 44100, static_cast<double>(frames), 2.0);

    s->loop(3);
    std::vector<Sint16> three = drain(s.get());
    ASSERT_GE(three.size(), 3 * once.size());
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(std::equal(once.begin(), once.end(), three.begin() + k * once.size()))
            << "play " << k + 1;

    s->play();
    std::vector<Sint16> played = avtest::mixPeriod(*av);
    s->stop();
    avtest::mixPeriod(*av);
    s->resume();
    std::vector<Sint16> rest = drain(s.get());
    played.insert(played.end(), rest.begin(), rest.end());
    ASSERT_GE(played.size(), once.size());
    EXPECT_TRUE(std::equal(once.begin(), once.end(), played.begin()));
}

} // namespace
