// The sound registry and the methods of sound handles, on a real engine in
// the test process. SDL's audio lock is held while a test looks at what
// plays, so the device's own thread never mixes in between; the mixer runs
// only when the test calls it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "av/SoundFixtures.h"
#include "script/EngineFixture.h"

namespace
{

// A whole period of sound.
const int kFull = AV::kPeriodFrames;

class SoundScriptTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (HasFatalFailure())
            return;
        // 100 frames of a constant, and a longer ramp.
        testsupport::writeFile(m_dir + "/short.wav", avtest::makeWav(avtest::constant(100, 1000, -1000)));
        testsupport::writeFile(m_dir + "/ramp.wav", avtest::makeWav(avtest::ramp(3000)));
    }

    void TearDown() override
    {
        if (m_locked)
            SDL_UnlockAudio();
        EngineFixture::TearDown();
    }

    // Loads the script and holds the audio lock from then on.
    void start(const std::string& script = "")
    {
        ASSERT_TRUE(load(testsupport::kLuaShow + script));
        SDL_LockAudio();
        m_locked = true;
    }

    // What a chunk prints on standard output.
    std::string out(const std::string& code)
    {
        LuaCapture capture;
        lua(code);
        return capture.text();
    }

    // Stops sound 1 and plays it once to its end, so that no undelivered
    // rest of an earlier chunk comes before its next start.
    void settle()
    {
        lua("s:stop() s:play()");
        for (int i = 0; i < 10 && playing(1); ++i)
            avtest::mixPeriod(*m_av);
        ASSERT_FALSE(playing(1));
    }

    AV::Sound* sound(int id) { return m_engine->getSound(id).get(); }
    bool playing(int id) { return m_av->isPlaying(sound(id)); }

    // Frames of one mixer period that are not silent.
    int soundingFrames()
    {
        std::vector<Sint16> p = avtest::mixPeriod(*m_av);
        int n = 0;
        for (size_t i = 0; i + 1 < p.size(); i += 2)
            n += (p[i] != 0 || p[i + 1] != 0) ? 1 : 0;
        return n;
    }

    // Redirects std::cout into a string while it lives.
    class LuaCapture : public testsupport::StreamCapture
    {
    public:
        LuaCapture() : StreamCapture(std::cout) {}
    };

    bool m_locked = false;
};

TEST_F(SoundScriptTest, IdsCountUpAndFailuresUseNone)
{
    start();
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, m_engine->loadSound("short.wav"));
    EXPECT_EQ(0, m_engine->loadSound("missing.wav"));
    EXPECT_EQ(0, m_engine->loadSound("short")); // no extension is added
    EXPECT_EQ(0, m_engine->loadSound("../x/short.wav"));
    EXPECT_EQ(2, m_engine->loadSound("short.wav"));
    EXPECT_EQ("error loading sound 'missing.wav'\nerror loading sound 'short'\n",
              testing::internal::GetCapturedStderr());
    // Two loads of one file are two sounds.
    ASSERT_NE(nullptr, sound(1));
    ASSERT_NE(nullptr, sound(2));
    EXPECT_NE(sound(1), sound(2));

    // An unknown id gives a reference holding no sound and creates no entry:
    // the next load still gets 3.
    for (int id : {0, -1, 3, 1000})
    {
        refptr<AV::Sound> s = m_engine->getSound(id);
        EXPECT_TRUE(s.isNull()) << id;
    }
    EXPECT_EQ(3, m_engine->loadSound("ramp.wav"));
    EXPECT_FALSE(m_engine->getSound(3).isNull());
    // The registry holds the one lasting reference.
    refptr<AV::Sound> copy = m_engine->getSound(3);
    EXPECT_EQ(2, *copy.refCount());
}

TEST_F(SoundScriptTest, LoadFailuresWriteTheirLines)
{
    testsupport::writeFile(m_dir + "/empty.wav", "");
    testsupport::writeFile(m_dir + "/text.wav", "not a sound at all\n");
    start();
    testing::internal::CaptureStderr();
    EXPECT_EQ("1: nil\n", out("show(vl.loadSound('empty.wav'))"));
    EXPECT_EQ("error loading sound 'empty.wav'\n", testing::internal::GetCapturedStderr());

    testing::internal::CaptureStderr();
    EXPECT_EQ("1: nil\n", out("show(vl.loadSound('text.wav'))"));
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string first = "Error loading sound text.wav,: ";
    EXPECT_EQ(first, err.substr(0, first.size())) << err;
    const std::string last = "\nerror loading sound 'text.wav'\n";
    ASSERT_GT(err.size(), first.size() + last.size()) << err;
    EXPECT_EQ(last, err.substr(err.size() - last.size())) << err;

    // Refused names and wrong arguments: nil and no line.
    testing::internal::CaptureStderr();
    EXPECT_EQ("1: nil\n1: nil\n1: nil\n1: nil\n1: nil\n1: nil\n",
              out("show(vl.loadSound('a/short.wav')) show(vl.loadSound('short wav'))"
                  " show(vl.loadSound()) show(vl.loadSound('short.wav', 1))"
                  " show(vl.loadSound({})) show(vl.loadSound(true))"));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_TRUE(m_engine->getSound(1).isNull());
}

TEST_F(SoundScriptTest, HandleHoldsTheIdAndSevenMethods)
{
    start("s = vl.loadSound('short.wav') t = vl.loadSound('short.wav')\n");
    EXPECT_EQ(1, number("s.id"));
    EXPECT_EQ(2, number("t.id"));
    EXPECT_EQ("8\n", out("local n = 0 for k, v in pairs(s) do n = n + 1 end vl.println(n)"));
    EXPECT_EQ("1: function\n1: function\n1: function\n1: function\n1: function\n1: function\n"
              "1: function\n",
              out("show(s.play) show(s.resume) show(s.stop) show(s.loop) show(s.loopForever)"
                  " show(s.getVolume) show(s.setVolume)"));
    // A number as the name is taken as its string form: the file "5".
    testsupport::writeFile(m_dir + "/5", avtest::makeWav(avtest::constant(10, 1, 1)));
    EXPECT_EQ(3, number("vl.loadSound(5).id"));
}

TEST_F(SoundScriptTest, PlayStopResumeAndLoopThroughTheHandle)
{
    start("s = vl.loadSound('short.wav')\n");
    lua("s:play()");
    EXPECT_TRUE(playing(1));
    EXPECT_EQ(100, soundingFrames());
    lua("s:loop(3)");
    EXPECT_EQ(300, soundingFrames());
    lua("s:loop(0)");
    EXPECT_EQ(100, soundingFrames());
    lua("s:loopForever()");
    EXPECT_EQ(kFull, soundingFrames());
    lua("s:stop()");
    EXPECT_FALSE(playing(1));
    EXPECT_EQ(0, soundingFrames());
    lua("s:resume()");
    EXPECT_EQ(kFull, soundingFrames());
    settle();
    // Any table whose id names the sound works the same.
    lua("s.play({id = 1})");
    EXPECT_EQ(100, soundingFrames());
}

TEST_F(SoundScriptTest, LoopCountsOfEveryKind)
{
    start("s = vl.loadSound('short.wav')\n");
    struct Case
    {
        const char* call;
        int frames; // sounding frames in the first period; 0: nothing started
    };
    const Case cases[] = {
        {"s:loop('2')", 200},       // numeric string
        {"s:loop(2.9)", 200},       // truncated
        {"s:loop(-3)", 100},
        {"s:loop(0/0)", 100},       // NaN: the lowest count, once
        {"s:loop(1e300)", AV::kPeriodFrames},    // beyond int: endless, not wrapped round
        {"s:loop(4294967297)", AV::kPeriodFrames}, // 2^32 + 1 would wrap round to 1
        {"s:loop(-1e300)", 100},
        {"s:loop(2147483647)", AV::kPeriodFrames},
        {"s:loop()", 0},
        {"s:loop('x')", 0},
        {"s:loop({})", 0},
        {"s:loop(3, 1)", 0},
        {"s.loop(3)", 0},
        {"s.loop('s', 3)", 0},
        {"s.loop({id = 99}, 3)", 0},
        {"s.loop({id = 0/0}, 3)", 0},
        {"s.loop({id = 1e300}, 3)", 0},
        {"s.loop({id = 4294967297}, 3)", 0},
        {"s.loop({id = '1'}, 3)", 300}, // a numeric id
    };
    for (const Case& c : cases)
    {
        settle();
        lua(c.call);
        EXPECT_EQ(c.frames, soundingFrames()) << c.call;
    }
}

TEST_F(SoundScriptTest, MethodsWithWrongArgumentsDoNothing)
{
    start("s = vl.loadSound('short.wav')\n");
    const char* const calls[] = {
        "s.play()", "s:play(1)", "s.play(5)", "s.play('x')", "s.play(true)", "s.play({})",
        "s.play({id = 'x'})", "s.play({id = 2})", "s.play({id = -1})", "s.resume()",
        "s:resume(1)", "s.resume(1)", "s.loopForever()", "s:loopForever(1)", "s.loopForever(1)",
    };
    for (const char* call : calls)
    {
        EXPECT_EQ("0:\n", out(std::string("show(") + call + ")")) << call;
        EXPECT_FALSE(playing(1)) << call;
    }
    lua("s:play()");
    for (const char* call : {"s.stop()", "s:stop(1)", "s.stop(1)", "s.stop({id = 2})"})
    {
        EXPECT_EQ("0:\n", out(std::string("show(") + call + ")")) << call;
        EXPECT_TRUE(playing(1)) << call;
    }
    // Each call gave its reference back.
    EXPECT_EQ(2, *m_engine->getSound(1).refCount());
}

TEST_F(SoundScriptTest, VolumeIsClampedAndReadBack)
{
    start("s = vl.loadSound('short.wav')\n");
    EXPECT_EQ("1: 1\n", out("show(s:getVolume())"));
    struct Case
    {
        const char* call;
        const char* volume;
    };
    const Case cases[] = {
        {"s:setVolume(0.5)", "0.5"},   {"s:setVolume(2)", "1"},
        {"s:setVolume(-1)", "0"},      {"s:setVolume('0.25')", "0.25"},
        {"s:setVolume(0/0)", "0"},     {"s:setVolume(1e300)", "1"},
        {"s:setVolume(0.75)", "0.75"}, {"s:setVolume(-1e300)", "0"},
        {"s:setVolume(0.75)", "0.75"}, {"s:setVolume('x')", "0.75"},
        {"s:setVolume()", "0.75"},     {"s:setVolume(0.1, 2)", "0.75"},
        {"s.setVolume(0.1)", "0.75"},  {"s.setVolume({id = 7}, 0.1)", "0.75"},
        {"s.setVolume({id = 1}, 0.125)", "0.125"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ("0:\n", out(std::string("show(") + c.call + ")")) << c.call;
        EXPECT_EQ(std::string("1: ") + c.volume + "\n", out("show(s:getVolume())")) << c.call;
    }
    // No result at all, not even nil, where the handle names no sound or
    // the arguments do not check.
    for (const char* call : {"s.getVolume({id = 2})", "s.getVolume()", "s:getVolume(1)",
                             "s.getVolume('s')", "s.getVolume(3)", "s.getVolume({id = 0/0})"})
        EXPECT_EQ("0:\n", out(std::string("show(") + call + ")")) << call;
    EXPECT_EQ("1: nil\n", out("local v = s.getVolume({id = 2}) show(v)"));

    // Volume 0 keeps the sound playing silently.
    lua("s:setVolume(0) s:play()");
    EXPECT_EQ(0, soundingFrames());
    EXPECT_TRUE(playing(1));
}

TEST_F(SoundScriptTest, AHandleThatLuaCannotIndexRaisesLuasError)
{
    start("s = vl.loadSound('short.wav')\n");
    // A table whose "id" lookup fails: Lua's error unwinds through the
    // method, which has taken no reference yet; the engine is unharmed.
    lua_State* L = m_engine->getLuaState();
    lua_getglobal(L, "s");
    lua_getfield(L, -1, "play");
    lua_newtable(L);
    lua_newtable(L);
    lua_pushcfunction(L, [](lua_State* S) -> int {
        lua_pushstring(S, "no id here");
        return lua_error(S);
    });
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    EXPECT_NE(0, lua_pcall(L, 1, 0, 0));
    lua_settop(L, 0);
    EXPECT_EQ(2, *m_engine->getSound(1).refCount());
    lua("s:play()");
    EXPECT_TRUE(playing(1));
}

TEST_F(SoundScriptTest, ReloadKeepsSoundsAndTheCounter)
{
    start("if s == nil then s = vl.loadSound('short.wav') end\n");
    m_engine->reloadProgram();
    EXPECT_EQ(2, m_engine->loadSound("ramp.wav"));
    lua("s:play()");
    EXPECT_TRUE(playing(1));
}

// Destroyed while a sound loops endlessly with the device running: the
// engine stops it before the registry frees it, so the mixer is left with
// nothing to play. Under the sanitizers a sound reached after it was freed
// shows up here.
TEST_F(SoundScriptTest, DestroyingTheEngineStopsEverySound)
{
    ASSERT_TRUE(load("a = vl.loadSound('ramp.wav') b = vl.loadSound('short.wav')\n"
                     "a:loopForever() b:loopForever()\n"));
    AV::Sound* a = sound(1);
    AV::Sound* b = sound(2);
    EXPECT_TRUE(m_av->isPlaying(a));
    SDL_Delay(150); // a few device periods
    delete m_engine;
    m_engine = nullptr;
    g_engine = nullptr;
    EXPECT_FALSE(m_av->isPlaying(a));
    EXPECT_FALSE(m_av->isPlaying(b));
    EXPECT_TRUE(avtest::devicePaused());
    SDL_Delay(150);
}

} // namespace

namespace
{

std::string lcgBytes(unsigned seed, size_t n)
{
    std::string s;
    unsigned x = seed;
    for (size_t i = 0; i < n; ++i)
    {
        x = x * 1103515245u + 12345u;
        s.push_back(static_cast<char>(x >> 16));
    }
    return s;
}

// The bytes of s with the 32-bit little-endian value at pos replaced.
std::string patch32(std::string s, size_t pos, Uint32 v)
{
    for (int i = 0; i < 4; ++i)
        s[pos + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
}

// Files no decoder takes, or that are no file: nil, the failure lines (the
// decoder library's when the file was found, then the engine's), and no id
// used. None may crash or hang (the sanitizer
// build runs the same).
TEST_F(SoundScriptTest, BadFilesGiveNilAndTheirLines)
{
    const std::string wav = avtest::makeWav(avtest::ramp(3000));
    testsupport::RunResult r = testsupport::runProcess(
        {"sox", "-n", "-r", "44100", "-c", "2", m_dir + "/tone.ogg", "synth", "3", "sine", "440"});
    ASSERT_EQ(0, r.status) << r.err;
    const std::string ogg = testsupport::readFile(m_dir + "/tone.ogg");
    ASSERT_GT(ogg.size(), 4000u);
    r = testsupport::runProcess({"sox", "-n", "-r", "44100", "-b", "24", "-c", "1", m_dir + "/wide.flac", "synth",
                                 "0.5", "sine", "440", "vol", "0.5"});
    ASSERT_EQ(0, r.status) << r.err;
    const std::string wide = testsupport::readFile(m_dir + "/wide.flac");

    struct Case
    {
        std::string name;
        std::string bytes;
        bool found; // found, so the decoder library's own line comes first
    };
    const Case cases[] = {
        {"empty.wav", "", false},
        {"random1.wav", lcgBytes(1, 5000), true},
        {"random2.ogg", lcgBytes(2, 3000), true},
        {"random3.mp3", lcgBytes(3, 20000), true},
        {"header.wav", wav.substr(0, 30), true},  // cut inside the format chunk
        {"riff.wav", wav.substr(0, 12), true},
        {"header.ogg", ogg.substr(0, 4000), true}, // cut inside the codec headers
        {"header2.ogg", ogg.substr(0, 60), true},
        {"wide.flac", wide, true}, // 24 bits, which the decoder would turn into noise
        {"dir.wav", "", false}, // a directory of that name
    };
    mkdir((m_dir + "/dir.wav").c_str(), 0755);
    for (const Case& c : cases)
        if (c.name != "dir.wav")
            testsupport::writeFile(m_dir + "/" + c.name, c.bytes);
    start();
    for (const Case& c : cases)
    {
        testing::internal::CaptureStderr();
        EXPECT_EQ("1: nil\n", out("show(vl.loadSound('" + c.name + "'))")) << c.name;
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string last = "error loading sound '" + c.name + "'\n";
        ASSERT_GE(err.size(), last.size()) << c.name;
        EXPECT_EQ(last, err.substr(err.size() - last.size())) << c.name;
        const std::string own = "Error loading sound " + c.name + ",: ";
        EXPECT_EQ(c.found, err.find(own) != std::string::npos) << c.name << ": " << err;
    }
    // No id was used.
    EXPECT_EQ(1, m_engine->loadSound("short.wav"));
}

// Files a decoder still takes, though they hold less than their headers
// claim: a WAV cut inside its samples, one whose data chunk claims nearly
// 4 GB, an Ogg cut inside its audio. They load and play the samples that
// are there, and then end; nothing is read beyond the file's bytes.
TEST_F(SoundScriptTest, FilesShorterThanTheirHeadersPlayWhatTheyHold)
{
    const std::vector<Sint16> samples = avtest::ramp(6000);
    const std::string wav = avtest::makeWav(samples);
    const size_t dataAt = wav.find("data") + 8;
    testsupport::writeFile(m_dir + "/cut.wav", wav.substr(0, dataAt + 4 * 2500));
    testsupport::writeFile(m_dir + "/huge.wav", patch32(wav, dataAt - 4, 0xfffffff0u));
    testsupport::writeFile(m_dir + "/hugeriff.wav", patch32(patch32(wav, 4, 0xfffffff0u), dataAt - 4, 0xfffffff0u));
    testsupport::RunResult r = testsupport::runProcess(
        {"sox", "-n", "-r", "44100", "-c", "2", m_dir + "/noise.ogg", "synth", "3", "pinknoise", "gain", "-10"});
    ASSERT_EQ(0, r.status) << r.err;
    // Noise: a tone would compress to little more than the codec headers.
    const std::string ogg = testsupport::readFile(m_dir + "/noise.ogg");
    testsupport::writeFile(m_dir + "/cut.ogg", ogg.substr(0, ogg.size() * 6 / 10));
    start("c = vl.loadSound('cut.wav') h = vl.loadSound('huge.wav') hr = vl.loadSound('hugeriff.wav')"
          " o = vl.loadSound('cut.ogg')\n");
    struct Case
    {
        const char* handle;
        int id;
        size_t frames; // 0: only checked to end
    };
    const Case cases[] = {{"c", 1, 2500}, {"h", 2, 6000}, {"hr", 3, 6000}, {"o", 4, 0}};
    for (const Case& c : cases)
    {
        ASSERT_EQ(c.id, number(std::string(c.handle) + ".id")) << c.handle;
        lua(std::string(c.handle) + ":play()");
        std::vector<Sint16> outSamples;
        for (int i = 0; i < 100 && playing(c.id); ++i)
        {
            std::vector<Sint16> p = avtest::mixPeriod(*m_av);
            outSamples.insert(outSamples.end(), p.begin(), p.end());
        }
        EXPECT_FALSE(playing(c.id)) << c.handle << " never ended";
        while (!outSamples.empty() && outSamples.back() == 0)
            outSamples.pop_back();
        if (c.frames > 0)
        {
            ASSERT_EQ(2 * c.frames, outSamples.size()) << c.handle;
            EXPECT_TRUE(std::equal(outSamples.begin(), outSamples.end(), samples.begin())) << c.handle;
        }
        else
        {
            // Some of the 3 s of noise, not all of it.
            EXPECT_GT(outSamples.size() / 2, 44100u / 2) << c.handle;
            EXPECT_LT(outSamples.size() / 2, 3u * 44100u) << c.handle;
        }
    }
}

} // namespace
