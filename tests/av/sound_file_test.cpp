// Sounds loaded from real files through a FileLoader. The files are made
// with sox at test time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include "SoundFixtures.h"
#include "support/TestSupport.h"

namespace
{

class SoundFileTest : public avtest::SoundFileFixture
{
protected:
    // Makes a file with sox; its arguments follow the output name.
    std::string sox(const std::string& name, const std::string& args)
    {
        const std::string path = dir + "/" + name;
        // args stands before the output name, so sox reads it as the output's format options,
        // while the file's extension picks the format. The shell splits args into words, but the
        // quoted path stays one word.
        testsupport::RunResult r = testsupport::runProcess(
            {"sh", "-c", "sox -n " + args + " '" + path + "' synth 0.5 sine 440 gain -3"});
        EXPECT_EQ(0, r.status) << r.err;
        return path;
    }

    // Everything the sound delivers until the mixer takes it off.
    std::vector<Sint16> playAll(AV::Sound* s)
    {
        s->play();
        std::vector<Sint16> out = mixUntilStopped(s, 100);
        // Drop the silence after the end.
        while (!out.empty() && out.back() == 0)
            out.pop_back();
        return out;
    }
};

// The PCM bytes of a WAV file's data chunk.
std::vector<Sint16> wavData(const std::string& bytes)
{
    // The first chunk follows the 12 bytes of RIFF, file size and WAVE.
    size_t pos = 12;
    while (pos + 8 <= bytes.size())
    {
        Uint32 len;
        // Copied rather than cast, as the offset need not be aligned. WAV lengths are
        // little-endian, so this counts on a little-endian host.
        std::memcpy(&len, bytes.data() + pos + 4, 4);
        if (bytes.compare(pos, 4, "data") == 0)
        {
            std::vector<Sint16> v(len / 2);
            std::memcpy(v.data(), bytes.data() + pos + 8, v.size() * 2);
            return v;
        }
        // A chunk is padded to an even size, and its length leaves the padding out: a length of 5
        // moves pos by 8 + 5 + 1 = 14.
        pos += 8 + len + (len & 1);
    }
    return {};
}

TEST_F(SoundFileTest, WavInTheDeviceFormatPlaysSampleForSample)
{
    const std::string path = sox("tone.wav", "-r 44100 -c 2 -b 16 -e signed-integer");
    std::vector<Sint16> pcm = wavData(testsupport::readFile(path));
    // 22050 frames of two samples each. The check also keeps an empty reference from matching an
    // empty output.
    ASSERT_EQ(44100u, pcm.size()); // 0.5 s of stereo
    refptr<AV::Sound> s = av->createSound();
    ASSERT_TRUE(s->load(disk, FileLoader::Path(path, "")));
    std::vector<Sint16> out = playAll(s.get());
    // playAll also strips zeros that belong to the file itself, so the reference must lose its own
    // or the sizes could differ.
    while (!pcm.empty() && pcm.back() == 0)
        pcm.pop_back();
    EXPECT_TRUE(out == pcm) << "decoded " << out.size() << " samples of " << pcm.size();
}

// Mono at the device rate needs no resampling, only each sample copied to
// left and right, and so plays bit-exact: SDL's float converter would scale
// it by 32767/32768. Compared with sox's own decode of the file.
TEST_F(SoundFileTest, MonoAtTheDeviceRateIsCopiedToBothChannelsExactly)
{
    const struct
    {
        const char* file;
        const char* soxArgs;
    } cases[] = {{"mono.wav", "-r 44100 -c 1 -b 16"}, {"mono.ogg", "-r 44100 -c 1"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string path = sox(c.file, c.soxArgs);
        const std::string refPath = dir + "/ref.raw";
        testsupport::RunResult r = testsupport::runProcess(
            {"sox", "-D", path, "-t", "raw", "-e", "signed", "-b", "16", "-c", "1", refPath});
        ASSERT_EQ(0, r.status) << r.err;
        const std::string bytes = testsupport::readFile(refPath);
        std::vector<Sint16> ref(bytes.size() / 2);
        std::memcpy(ref.data(), bytes.data(), ref.size() * 2);
        ASSERT_NEAR(0.5 * 44100, static_cast<double>(ref.size()), 1000.0);

        refptr<AV::Sound> s = av->createSound();
        ASSERT_TRUE(s->load(disk, FileLoader::Path(path, "")));
        s->play();
        const std::vector<Sint16> out = mixUntilStopped(s.get(), 100);
        ASSERT_GE(out.size(), 2 * ref.size());
        size_t wrong = 0, first = 0;
        for (size_t i = 0; i < ref.size(); ++i)
        {
            if (out[2 * i] != ref[i] || out[2 * i + 1] != ref[i])
            {
                if (wrong++ == 0)
                    first = i;
            }
        }
        EXPECT_EQ(0u, wrong) << "frames off, the first at " << first << ": " << out[2 * first]
                             << "/" << out[2 * first + 1] << " for " << ref[first];
        EXPECT_TRUE(std::all_of(out.begin() + 2 * ref.size(), out.end(), [](Sint16 v) { return v == 0; }))
            << "more frames than the file holds";
    }
}

struct FormatCase
{
    // Ends up in the test's name, so it must be unique and use only letters, digits and
    // underscores.
    const char* name;
    const char* file;
    const char* soxArgs;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class SoundFormatTest : public SoundFileTest, public ::testing::WithParamInterface<FormatCase>
{
};

// Compressed and foreign formats arrive converted to 44100 Hz stereo: about
// 0.5 s of a loud tone, left and right alike.
TEST_P(SoundFormatTest, DecodesIntoTheDeviceFormat)
{
    const FormatCase c = GetParam();
    const std::string path = sox(c.file, c.soxArgs);
    refptr<AV::Sound> s = av->createSound();
    testing::internal::CaptureStderr();
    // Held in a variable so that the capture is ended before an assertion can leave the test.
    const bool ok = s->load(disk, FileLoader::Path(path, ""));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    ASSERT_TRUE(ok);
    ASSERT_TRUE(s->isLoaded());
    std::vector<Sint16> out = playAll(s.get());
    const double seconds = out.size() / 2 / 44100.0;
    EXPECT_GT(seconds, 0.45);
    EXPECT_LT(seconds, 0.6); // codec padding at most
    // Dither and lossy coding make left and right differ a little, never
    // like two unrelated halves of a misread frame.
    int peak = 0;
    int maxDiff = 0;
    // Zeros are stripped sample by sample, so the last frame may have lost its right half; testing
    // i + 1 skips such a frame.
    for (size_t i = 0; i + 1 < out.size(); i += 2)
    {
        peak = std::max(peak, std::abs(static_cast<int>(out[i])));
        maxDiff = std::max(maxDiff, std::abs(out[i] - out[i + 1]));
    }
    // A gain of -3 dB puts the peak near 0.708 * 32767, about 23200, so 16000 leaves room for
    // coding losses, and an eighth of the peak is about 2900.
    EXPECT_GT(peak, 16000);
    EXPECT_LT(maxDiff, peak / 8) << "left and right of one tone";
}

INSTANTIATE_TEST_SUITE_P(Formats, SoundFormatTest,
                         ::testing::Values(FormatCase{"ogg", "tone.ogg", "-r 44100 -c 2"},
                                           FormatCase{"mp3", "tone.mp3", "-r 44100 -c 2"},
                                           FormatCase{"monoWav22k", "mono.wav", "-r 22050 -c 1 -b 16"},
                                           FormatCase{"wav8bit", "u8.wav", "-r 44100 -c 2 -b 8"}),
                         [](const ::testing::TestParamInfo<FormatCase>& i) {
                             return std::string(i.param.name);
                         });

// The decoder library takes FLAC of any width but reads only 8 and 16 bits
// right (24 bits come out as noise half as long again), so wider files are
// refused with a line that says why.
TEST_F(SoundFileTest, FlacLoadsInTheWidthsTheDecoderReadsRight)
{
    struct Case
    {
        int bits;
        bool loads;
    };
    for (const Case c : {Case{8, true}, Case{16, true}, Case{24, false}})
    {
        const std::string name = "w" + std::to_string(c.bits) + ".flac";
        const std::string path = sox(name, "-r 44100 -c 1 -b " + std::to_string(c.bits));
        refptr<AV::Sound> s = av->createSound();
        testing::internal::CaptureStderr();
        const bool ok = s->load(disk, FileLoader::Path(path, ""));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.loads, ok) << name;
        EXPECT_EQ(c.loads, s->isLoaded()) << name;
        if (!c.loads)
        {
            EXPECT_EQ("Error loading sound " + path + ": FLAC with " + std::to_string(c.bits) +
                          " bits per sample is not supported, only 8 and 16 bits\n",
                      err);
            s->play();
            EXPECT_FALSE(av->isPlaying(s.get()));
            continue;
        }
        EXPECT_EQ("", err) << name;
        std::vector<Sint16> out = playAll(s.get());
        EXPECT_EQ(22050u, out.size() / 2) << name;
        int peak = 0;
        for (Sint16 v : out)
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        EXPECT_GT(peak, 16000) << name;
        EXPECT_LT(peak, 24000) << name;
    }
}

TEST_F(SoundFileTest, UndecodableDataGivesOneLineNamingThePath)
{
    struct Case
    {
        std::string full, shortName, prefix;
    };
    // The label is the short name, a comma and the full path. The comma stays when the full path
    // is empty and goes when the short name is.
    const Case cases[] = {
        {"", "junk.ogg", "Error loading sound junk.ogg,: "},
        {"dir/junk.ogg", "", "Error loading sound dir/junk.ogg: "},
        {"dir/junk.ogg", "junk.ogg", "Error loading sound junk.ogg,dir/junk.ogg: "},
    };
    avtest::MemoryLoader mem;
    for (const Case& c : cases)
    {
        mem.add(c.shortName.empty() ? c.full : c.shortName, "plain text, no decoder takes this\n");
        refptr<AV::Sound> s = av->createSound();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(s->load(mem, FileLoader::Path(c.full, c.shortName)));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(s->isLoaded());
        // More than the prefix and a newline must be there, as the checks below cut off the prefix
        // and index the character after it.
        ASSERT_GT(err.size(), c.prefix.size() + 1) << err;
        EXPECT_EQ(c.prefix, err.substr(0, c.prefix.size()));
        EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
        EXPECT_EQ('\n', err.back());
        // The rest is the decoder library's own error text.
        EXPECT_NE('\n', err[c.prefix.size()]) << err;
    }
}

TEST_F(SoundFileTest, EmptyOrMissingFileFailsWithoutALine)
{
    testsupport::writeFile(dir + "/empty.wav", "");
    for (const std::string& path : {dir + "/empty.wav", dir + "/missing.wav"})
    {
        refptr<AV::Sound> s = av->createSound();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(s->load(disk, FileLoader::Path(path, "")));
        EXPECT_EQ("", testing::internal::GetCapturedStderr()) << path;
        EXPECT_FALSE(s->isLoaded());
        // Playing a sound that failed to load must not start anything, so the device is still
        // paused after both rounds.
        s->play();
        EXPECT_FALSE(av->isPlaying(s.get()));
    }
    EXPECT_TRUE(avtest::devicePaused());
}

TEST_F(SoundFileTest, TheSoundKeepsItsBytesAfterTheLoaderIsGone)
{
    const std::string path = sox("kept.wav", "-r 44100 -c 2 -b 16");
    refptr<AV::Sound> s = av->createSound();
    {
        avtest::DiskLoader own;
        ASSERT_TRUE(s->load(own, FileLoader::Path(path, "")));
    }
    testsupport::writeFile(path, "overwritten");
    // The loader is gone and the file holds other bytes by now. Since playAll strips zeros, a
    // non-empty result means that something audible came from the bytes the sound kept.
    EXPECT_FALSE(playAll(s.get()).empty());
}

} // namespace
