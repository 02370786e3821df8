// Sounds as scripts use them, through the vl table of a real engine (a
// 160x120 window under the display in DISPLAY).
//
// Mixing: 32 sounds loaded with vl.loadSound and started with loopForever,
// then one mixer pass per iteration, as the audio thread runs it once per
// period; against a plain loop that adds the same amount of already-decoded
// samples with saturation. Three kinds of file: WAV at the device's rate,
// WAV at 48 kHz (converted on the way) and Ogg Vorbis; and Ogg Vorbis of
// 0.05 s, which restarts on a new decoder twice in every period. Goal: the
// pass of 32 sounds at the device's rate under 1% of the 92.9 ms period.
//
// Loading: vl.loadSound of a 5 MB Ogg file against reading the same file
// into memory, alternating in the same loop. Goal: at most 2x, which holds
// only if opening the decoder does not decode the file.
//
// Restarting: s:play() of a sound that has played a period against
// vl.loadSound of the same file, alternating, for WAV, FLAC and Ogg files of
// 0.5 s. play() opens a new decoder on the bytes the sound holds. Goal: at
// most 1x for each.

#include <benchmark/benchmark.h>
#include <lua.hpp>
#include <ode/ode.h>
#include <SDL.h>

#include "MixBench.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "av/AV.h"
#include "engine/Engine.h"

namespace
{

const int kSounds = 32;
const int kSamples = AV::kPeriodFrames * AV::kChannels;
const double kPeriodNs = 1e9 * AV::kPeriodFrames / AV::kFrequency;

std::string g_dir;

void writeFile(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

bool runLua(const std::string& code)
{
    lua_State* L = g_engine->getLuaState();
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0)
    {
        std::fprintf(stderr, "script failed: %s\n", lua_tostring(L, -1));
        lua_pop(L, 1);
        return false;
    }
    return true;
}

AV* g_av = nullptr;

// range(0): 0 WAV at 44.1 kHz, 1 WAV at 48 kHz, 2 Ogg at 44.1 kHz, 3 short
// Ogg restarting.
void BM_MixPass(benchmark::State& state)
{
    static const char* const files[] = {"w44_", "w48_", "ogg_", "short_"};
    static const char* const exts[] = {".wav", ".wav", ".ogg", ".ogg"};
    const int kind = static_cast<int>(state.range(0));
    const std::string start = "playing = {} for i = 1, " + std::to_string(kSounds) +
                              " do local s = vl.loadSound('" + files[kind] + "' .. i .. '" +
                              exts[kind] + "') if s == nil then error('no sound') end" +
                              " s:loopForever() playing[i] = s end";
    if (!runLua(start))
    {
        state.SkipWithError("sounds did not load");
        return;
    }
    std::vector<Sint16> stream(kSamples);
    for (auto _ : state)
    {
        g_av->playCallback(reinterpret_cast<Uint8*>(stream.data()), AV::kMixBufferSize);
        benchmark::DoNotOptimize(stream.data());
        benchmark::ClobberMemory();
    }
    runLua("for i, s in ipairs(playing) do s:stop() end");
}

// The baseline: the first period of each sound, already decoded, added with
// saturation.
void BM_PlainLoop(benchmark::State& state)
{
    const std::vector<std::vector<Sint16>> decoded = decodedPeriods(kSounds);
    std::vector<Sint16> stream(kSamples);
    for (auto _ : state)
    {
        plainMix(stream, decoded);
        benchmark::DoNotOptimize(stream.data());
        benchmark::ClobberMemory();
    }
}

double g_load_ns = 0;
double g_read_ns = 0;
double g_play_ns[3] = {0, 0, 0};
double g_restart_load_ns[3] = {0, 0, 0};
long g_big_size = 0;

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Reads the whole file into a fresh allocation, as the engine's loader does.
bool readWhole(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    std::unique_ptr<char[]> bytes(new char[static_cast<size_t>(g_big_size)]);
    size_t n = std::fread(bytes.get(), static_cast<size_t>(g_big_size), 1, f);
    std::fclose(f);
    benchmark::DoNotOptimize(bytes.get());
    return n == 1;
}

// Every vl.loadSound stays registered for the engine's life, so a fixed
// small number of iterations keeps the memory in bounds.
void BM_LoadVsRead(benchmark::State& state)
{
    lua_State* L = g_engine->getLuaState();
    luaL_loadstring(L, "big = vl.loadSound('big.ogg')");
    int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    const std::string path = g_dir + "/big.ogg";
    double load = 0, read = 0;
    bool ok = true;
    int round = 0;
    for (auto _ : state)
    {
        // Each goes first in every other round, so neither gains from the other.
        double r = 0, l = 0;
        for (int part = 0; part < 2; ++part)
        {
            auto t0 = std::chrono::steady_clock::now();
            if ((part + round) % 2 == 0)
            {
                ok = readWhole(path) && ok;
                r = seconds(t0, std::chrono::steady_clock::now());
            }
            else
            {
                lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
                ok = lua_pcall(L, 0, 0, 0) == 0 && ok;
                l = seconds(t0, std::chrono::steady_clock::now());
                lua_getglobal(L, "big");
                ok = lua_type(L, -1) == LUA_TTABLE && ok;
                lua_pop(L, 1);
            }
        }
        ++round;
        read += r;
        load += l;
        state.SetIterationTime(r + l);
    }
    luaL_unref(L, LUA_REGISTRYINDEX, chunk);
    if (!ok)
    {
        state.SkipWithError("the file did not load");
        return;
    }
    g_load_ns = load / static_cast<double>(state.iterations()) * 1e9;
    g_read_ns = read / static_cast<double>(state.iterations()) * 1e9;
    state.counters["load_ms"] = g_load_ns / 1e6;
    state.counters["read_ms"] = g_read_ns / 1e6;
    state.counters["ratio"] = g_load_ns / g_read_ns;
}

// Each round loads the file once more and keeps it (the registry never lets
// go), so the number of rounds is fixed.
void BM_PlayVsLoad(benchmark::State& state)
{
    static const char* const names[] = {"restart.wav", "restart.flac", "restart.ogg"};
    const int kind = static_cast<int>(state.range(0));
    const std::string name = names[kind];
    lua_State* L = g_engine->getLuaState();
    if (!runLua("restarting = vl.loadSound('" + name + "') if restarting == nil then error('no sound') end"))
    {
        state.SkipWithError("the file did not load");
        return;
    }
    luaL_loadstring(L, ("loaded = vl.loadSound('" + name + "')").c_str());
    const int load = luaL_ref(L, LUA_REGISTRYINDEX);
    luaL_loadstring(L, "restarting:play()");
    const int play = luaL_ref(L, LUA_REGISTRYINDEX);
    std::vector<Sint16> stream(kSamples);
    double loadTime = 0, playTime = 0;
    bool ok = true;
    int round = 0;
    for (auto _ : state)
    {
        // One period decoded, so that the decoder is no longer at its start.
        g_av->playCallback(reinterpret_cast<Uint8*>(stream.data()), AV::kMixBufferSize);
        double p = 0, l = 0;
        for (int part = 0; part < 2; ++part)
        {
            const bool playing = (part + round) % 2 == 0;
            lua_rawgeti(L, LUA_REGISTRYINDEX, playing ? play : load);
            auto t0 = std::chrono::steady_clock::now();
            ok = lua_pcall(L, 0, 0, 0) == 0 && ok;
            (playing ? p : l) = seconds(t0, std::chrono::steady_clock::now());
        }
        lua_getglobal(L, "loaded");
        ok = lua_type(L, -1) == LUA_TTABLE && ok;
        lua_pop(L, 1);
        ++round;
        playTime += p;
        loadTime += l;
        state.SetIterationTime(p + l);
    }
    runLua("restarting:stop()");
    luaL_unref(L, LUA_REGISTRYINDEX, load);
    luaL_unref(L, LUA_REGISTRYINDEX, play);
    if (!ok)
    {
        state.SkipWithError("a call failed");
        return;
    }
    const double n = static_cast<double>(state.iterations());
    g_play_ns[kind] = playTime / n * 1e9;
    g_restart_load_ns[kind] = loadTime / n * 1e9;
    state.counters["play_us"] = g_play_ns[kind] / 1e3;
    state.counters["load_us"] = g_restart_load_ns[kind] / 1e3;
    state.counters["ratio"] = g_play_ns[kind] / g_restart_load_ns[kind];
}

BENCHMARK(BM_MixPass)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadVsRead)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayVsLoad)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// The files of the run: 32 WAVs of 2 s at each rate, an Ogg of 2 s and one
// of 0.05 s made with sox under 32 names each, a WAV, a FLAC and an Ogg of
// 0.5 s, and the 5 MB Ogg, made once and kept in the build tree
// because encoding it takes a few seconds.
bool makeFiles()
{
    char tmpl[] = "/tmp/vorlune-sound-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        return false;
    g_dir = tmpl;
    writeFile(g_dir + "/game.lua", "x = 1\n");
    for (int i = 1; i <= kSounds; ++i)
    {
        writeFile(g_dir + "/w44_" + std::to_string(i) + ".wav",
                  wavFile(quietNoise(static_cast<unsigned>(i), 2 * 44100), 44100));
        writeFile(g_dir + "/w48_" + std::to_string(i) + ".wav",
                  wavFile(quietNoise(static_cast<unsigned>(i), 2 * 48000), 48000));
    }
    const std::string ogg = g_dir + "/ogg_1.ogg";
    const std::string shortOgg = g_dir + "/short_1.ogg";
    std::string cmd = "sox -n -r 44100 -c 2 '" + ogg + "' synth 2 pinknoise gain -10";
    cmd += " && sox -n -r 44100 -c 2 '" + shortOgg + "' synth 0.05 pinknoise gain -10";
    for (int i = 2; i <= kSounds; ++i)
        cmd += " && cp '" + ogg + "' '" + g_dir + "/ogg_" + std::to_string(i) + ".ogg'" + " && cp '" +
               shortOgg + "' '" + g_dir + "/short_" + std::to_string(i) + ".ogg'";
    static const char* const restartFiles[][2] = {{"-b 16", "restart.wav"}, {"-b 16", "restart.flac"}, {"", "restart.ogg"}};
    for (const auto& f : restartFiles)
        cmd += std::string(" && sox -n -r 44100 -c 2 ") + f[0] + " '" + g_dir + "/" + f[1] +
               "' synth 0.5 pinknoise gain -10";
    const std::string big = std::string(VORLUNE_BUILD_DIR) + "/bench/sound_bench_5mb.ogg";
    if (!exists(big))
        cmd += " && sox -n -r 44100 -c 2 -C 10 '" + big + "' synth 115 pinknoise gain -10";
    cmd += " && ln -s '" + big + "' '" + g_dir + "/big.ogg'";
    if (std::system(cmd.c_str()) != 0)
        return false;
    struct stat st;
    if (stat(big.c_str(), &st) != 0)
        return false;
    g_big_size = static_cast<long>(st.st_size);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!makeFiles())
    {
        std::fprintf(stderr, "could not make the sound files (is sox installed?)\n");
        return 1;
    }
    AV av;
    if (!av.start(160, 120, false, false, 0))
    {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    g_av = &av;
    dInitODE();
    Engine* engine = new Engine(std::string(VORLUNE_BUILD_DIR) + "/vorlune", av);
    g_engine = engine;
    if (!engine->load((g_dir + "/game.lua").c_str()))
    {
        std::fprintf(stderr, "the engine did not load its script\n");
        return 1;
    }
    // The device's own thread stays out of the way: the benchmark runs the passes.
    SDL_LockAudio();

    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    const double plain = collector.times.count("BM_PlainLoop") ? collector.times["BM_PlainLoop"] : 0;
    static const char* const kinds[] = {"WAV 44.1 kHz", "WAV 48 kHz", "Ogg 44.1 kHz", "Ogg restarting"};
    std::printf("\nOne period of %d frames lasts %.1f ms; %d sounds started through vl.\n",
                AV::kPeriodFrames, kPeriodNs / 1e6, kSounds);
    bool ok = true;
    bool measured = false;
    for (int k = 0; k < 4; ++k)
    {
        const std::string name = "BM_MixPass/" + std::to_string(k);
        if (!collector.times.count(name))
            continue;
        const double t = collector.times[name];
        std::printf("%-14s pass %9.1f us = %7.3f%% of the period, %6.1fx the plain loop (%.1f us)\n",
                    kinds[k], t / 1e3, 100 * t / kPeriodNs, plain > 0 ? t / plain : 0, plain / 1e3);
        if (k == 0)
        {
            measured = true;
            ok = ok && t < 0.01 * kPeriodNs;
        }
    }
    if (g_read_ns > 0)
    {
        const double ratio = g_load_ns / g_read_ns;
        std::printf("vl.loadSound of a %.1f MB Ogg: %.2f ms; reading it: %.2f ms; ratio %.2f\n",
                    g_big_size / 1e6, g_load_ns / 1e6, g_read_ns / 1e6, ratio);
        ok = ok && ratio <= 2.0;
        measured = true;
    }
    static const char* const restartKinds[] = {"WAV", "FLAC", "Ogg"};
    for (int k = 0; k < 3; ++k)
    {
        if (g_restart_load_ns[k] <= 0)
            continue;
        const double ratio = g_play_ns[k] / g_restart_load_ns[k];
        std::printf("%-4s of 0.5 s: s:play() %8.1f us, vl.loadSound %8.1f us, ratio %.2f\n", restartKinds[k],
                    g_play_ns[k] / 1e3, g_restart_load_ns[k] / 1e3, ratio);
        ok = ok && ratio <= 1.0;
        measured = true;
    }
    if (measured)
        std::printf("Goals (32 WAV sounds under 1%% of the period; loading at most 2x the read; play() at "
                    "most 1x loadSound): "
                    "%s\n",
                    ok ? "met" : "NOT met");

    SDL_UnlockAudio();
    delete engine;
    g_engine = nullptr;
    av.stop();
    dCloseODE();
    std::system(("rm -rf '" + g_dir + "'").c_str());
    benchmark::Shutdown();
    return 0;
}
