// Every play, every loop and every round of a loop starts at the first
// sample, as a fresh decode of the file gives it. Checked end to end through
// SDL's disk audio driver against sox's decode of the same file, on files
// where rewinding the decoder gives something else: FLAC (it loses its first
// block) and an Ogg file whose last header page also carries audio (a
// rewind plays that page's samples, which a fresh decode skips).
#include <gtest/gtest.h>

#include <SDL_sound.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SoundFixtures.h"
#include "av/AVSound.h"
#include "av/OggHeaderPages.h"
#include "support/TestSupport.h"

namespace
{

Uint32 oggCrc(const std::string& page)
{
    Uint32 crc = 0;
    for (unsigned char c : page)
    {
        crc ^= static_cast<Uint32>(c) << 24;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

void put32(std::string& page, size_t at, Uint32 v)
{
    for (int i = 0; i < 4; ++i)
        page[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// The pages of an Ogg stream; empty when the bytes are not one.
std::vector<std::string> oggPages(const std::string& bytes)
{
    std::vector<std::string> pages;
    size_t pos = 0;
    while (pos < bytes.size())
    {
        if (bytes.compare(pos, 4, "OggS") != 0 || pos + 27 > bytes.size())
            return {};
        const size_t segments = static_cast<unsigned char>(bytes[pos + 26]);
        size_t body = 0;
        for (size_t i = 0; i < segments && pos + 27 + i < bytes.size(); ++i)
            body += static_cast<unsigned char>(bytes[pos + 27 + i]);
        const size_t length = 27 + segments + body;
        if (pos + length > bytes.size())
            return {};
        pages.push_back(bytes.substr(pos, length));
        pos += length;
    }
    return pages;
}

// A Vorbis file as some encoders write it: the page that ends the codec
// headers also holds the first audio packets, and its granule position is
// theirs. Made from an ordinary file by joining its header page (the second)
// with the first audio page; the rest stays, renumbered.
std::string withAudioOnTheHeaderPage(const std::string& ogg)
{
    std::vector<std::string> pages = oggPages(ogg);
    if (pages.size() < 4)
        return "";
    const std::string& head = pages[1];
    const std::string& audio = pages[2];
    const size_t headSegs = static_cast<unsigned char>(head[26]);
    const size_t audioSegs = static_cast<unsigned char>(audio[26]);
    if (headSegs + audioSegs > 255)
        return "";
    std::string joined = audio.substr(0, 27);
    joined[5] = head[5]; // not a continued page
    joined[26] = static_cast<char>(headSegs + audioSegs);
    joined += head.substr(27, headSegs) + audio.substr(27, audioSegs);
    joined += head.substr(27 + headSegs) + audio.substr(27 + audioSegs);
    pages.erase(pages.begin() + 1, pages.begin() + 3);
    pages.insert(pages.begin() + 1, joined);
    std::string out;
    for (size_t i = 0; i < pages.size(); ++i)
    {
        put32(pages[i], 18, static_cast<Uint32>(i)); // page sequence number
        put32(pages[i], 22, 0);
        put32(pages[i], 22, oggCrc(pages[i]));
        out += pages[i];
    }
    return out;
}

// Frames the decoder library gives for the file when just opened, and after
// a rewind: the fixture shows the fault only when they differ.
void framesFreshAndRewound(const std::string& bytes, long* fresh, long* rewound)
{
    Sound_AudioInfo desired = {AUDIO_S16SYS, 0, 0};
    Sound_Sample* s = Sound_NewSample(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())),
                                      nullptr, &desired, 8192);
    *fresh = *rewound = -1;
    if (s == nullptr)
        return;
    long* counts[] = {fresh, rewound};
    for (long* count : counts)
    {
        long total = 0;
        Uint32 d;
        while ((d = Sound_Decode(s)) > 0)
            total += static_cast<long>(d);
        *count = total / (2 * s->actual.channels);
        Sound_Rewind(s);
    }
    Sound_FreeSample(s);
}

// Checks that the device's output is silence and copies of ref, in groups
// played back to back ({1, 1, 2}: once, once more, then twice without a
// gap), with nothing else in between. "" when it is, else what is wrong.
std::string copiesIn(const std::string& written, const std::string& ref, const std::vector<int>& groups)
{
    const size_t lead = ref.find_first_not_of('\0');
    if (lead == std::string::npos)
        return "the reference is silent";
    size_t pos = 0;
    for (size_t g = 0; g < groups.size(); ++g)
    {
        const size_t sound = written.find_first_not_of('\0', pos);
        if (sound == std::string::npos || sound < pos + lead)
            return "group " + std::to_string(g) + " missing";
        pos = sound - lead;
        for (int c = 0; c < groups[g]; ++c)
        {
            if (written.compare(pos, ref.size(), ref) != 0)
            {
                size_t i = 0;
                while (pos + i < written.size() && i < ref.size() && written[pos + i] == ref[i])
                    ++i;
                return "group " + std::to_string(g) + ", copy " + std::to_string(c) +
                       ": differs from byte " + std::to_string(i) + " of " + std::to_string(ref.size());
            }
            pos += ref.size();
        }
    }
    if (written.find_first_not_of('\0', pos) != std::string::npos)
        return "sound after the last copy";
    return "";
}

bool headersEndTheirPage(const std::string& bytes)
{
    // A copy of exactly that size, so the sanitizers see any read beyond it.
    std::vector<unsigned char> copy(bytes.begin(), bytes.end());
    return OggHeaderPages::headersEndTheirPage(copy.empty() ? nullptr : copy.data(),
                                               static_cast<long>(copy.size()));
}

// Which Ogg files a restart may rewind: those whose last codec header ends
// its page alone, as sox writes them, and nothing cut short or foreign.
TEST(OggHeaderPages, OnlyHeadersEndingTheirPageAreRewound)
{
    const std::string dir = testsupport::makeTempDir();
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/t.ogg";
    testsupport::RunResult r = testsupport::runProcess(
        {"sox", "-n", "-r", "44100", "-c", "2", path, "synth", "3", "sine", "300-900", "gain", "-3"});
    ASSERT_EQ(0, r.status) << r.err;
    const std::string ogg = testsupport::readFile(path);
    const std::vector<std::string> pages = oggPages(ogg);
    ASSERT_GE(pages.size(), 4u);
    const size_t headersEnd = pages[0].size() + pages[1].size();

    EXPECT_TRUE(headersEndTheirPage(ogg));
    EXPECT_TRUE(headersEndTheirPage(ogg.substr(0, headersEnd)));
    EXPECT_FALSE(headersEndTheirPage(withAudioOnTheHeaderPage(ogg)));
    std::string granule = ogg;
    granule[pages[0].size() + 6] = 1; // the header page claims a sample position
    EXPECT_FALSE(headersEndTheirPage(granule));
    for (size_t cut : {size_t(0), size_t(4), size_t(26), size_t(27), pages[0].size(), pages[0].size() + 27,
                       headersEnd - 1})
        EXPECT_FALSE(headersEndTheirPage(ogg.substr(0, cut))) << "cut at " << cut;
    EXPECT_FALSE(headersEndTheirPage("OggT" + ogg.substr(4)));
    EXPECT_FALSE(headersEndTheirPage(avtest::makeWav(avtest::ramp(100))));
}

struct RestartCase
{
    const char* name;
    const char* file;
    const char* format; // sox's options for the file
    const char* synth;  // and what it writes into it
    bool leadIn;         // rewrite its pages so that rewinding adds a lead-in
    bool rewindFault;    // rewinding the decoder would not give the first samples back
    int channels;
};

void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

class SoundFirstSampleTest : public ::testing::TestWithParam<RestartCase>
{
protected:
    void SetUp() override
    {
        dir = testsupport::makeTempDir();
        ASSERT_FALSE(dir.empty());
    }

    void run(const std::vector<std::string>& argv)
    {
        testsupport::RunResult r = testsupport::runProcess(argv);
        ASSERT_EQ(0, r.status) << r.err;
    }

    std::string dir;
};

// Played, played again, then looped twice: each time the file from its first
// sample to its last, as sox decodes it.
TEST_P(SoundFirstSampleTest, EachPlayAndEachRoundIsTheWholeFile)
{
    const RestartCase c = GetParam();
    const std::string path = dir + "/" + c.file;
    ASSERT_NO_FATAL_FAILURE(run({"sh", "-c", std::string("sox -n ") + c.format + " '" + path + "' " + c.synth}));
    if (c.leadIn)
    {
        const std::string joined = withAudioOnTheHeaderPage(testsupport::readFile(path));
        ASSERT_FALSE(joined.empty()) << "sox wrote too few pages";
        testsupport::writeFile(path, joined);
    }
    const std::string refPath = dir + "/ref.raw";
    ASSERT_NO_FATAL_FAILURE(run({"sox", "-D", path, "-t", "raw", "-e", "signed", "-b", "16", "-r", "44100",
                                 "-c", std::to_string(c.channels), refPath}));
    std::string ref = testsupport::readFile(refPath);
    if (c.channels == 1)
    {
        std::string stereo;
        for (size_t i = 0; i + 1 < ref.size(); i += 2)
            stereo += ref.substr(i, 2) + ref.substr(i, 2);
        ref = stereo;
    }
    ASSERT_GT(ref.size(), 1000u);

    const std::string device = dir + "/device.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", device.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "5", 1);
    {
        AV av;
        long fresh = 0, rewound = 0;
        framesFreshAndRewound(testsupport::readFile(path), &fresh, &rewound);
        EXPECT_EQ(static_cast<long>(ref.size() / 4), fresh) << "sox and a fresh decode agree";
        if (c.rewindFault)
            EXPECT_NE(fresh, rewound) << "the fixture shows no fault of rewinding";
        else
            EXPECT_EQ(fresh, rewound);

        avtest::DiskLoader disk;
        refptr<AV::Sound> s = av.createSound();
        ASSERT_TRUE(s->load(disk, FileLoader::Path(path, "")));
        for (int count : {1, 1, 2})
        {
            if (count == 1)
                s->play();
            else
                s->loop(count);
            for (int i = 0; i < 5000 && (av.isPlaying(s.get()) || !avtest::devicePaused()); ++i)
                SDL_Delay(2);
            ASSERT_FALSE(av.isPlaying(s.get()));
        }
        // Closing the device writes out what it still holds.
    }
    EXPECT_EQ("", copiesIn(testsupport::readFile(device), ref, {1, 1, 2}));
}

INSTANTIATE_TEST_SUITE_P(
    Files, SoundFirstSampleTest,
    ::testing::Values(
        RestartCase{"flac16", "tone.flac", "-r 44100 -b 16 -c 1", "synth 0.2 sine 440", false, true, 1},
        // Shorter than one FLAC block: after a rewind nothing at all.
        RestartCase{"flacShort", "short.flac", "-r 44100 -b 16 -c 2", "synth 0.05 sine 440 gain -3", false, true,
                    2},
        RestartCase{"oggLeadIn", "lead.ogg", "-r 44100 -c 2", "synth 3 sine 300-900 gain -3", true, true, 2},
        // Rewound rather than opened anew, since that gives the same.
        RestartCase{"oggPlain", "plain.ogg", "-r 44100 -c 2", "synth 3 sine 300-900 gain -3", false, false, 2},
        RestartCase{"wav", "tone.wav", "-r 44100 -c 2 -b 16", "synth 0.3 sine 440 gain -3", false, false, 2}),
    [](const ::testing::TestParamInfo<RestartCase>& i) { return std::string(i.param.name); });

} // namespace
