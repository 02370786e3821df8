// What a call through the vl table costs a script, against a bare Lua C
// function doing the same engine work, called the same way from the same
// loop: the price of the argument conventions. Each iteration runs the
// loops one after the other, so they see the same machine state; the ratio
// of their accumulated times is printed (goal: at most 1.2), and for scale
// also the ratio against a bare function that does nothing.
//
// The engine is real (a 320x240 window under the display in DISPLAY), since
// the vl functions reach it through g_engine.

#include <benchmark/benchmark.h>
#include <lua.hpp>
#include <ode/ode.h>
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "BenchEngine.h"
#include "av/AV.h"
#include "engine/Engine.h"

namespace
{

const int kCalls = 100000;

// The baselines: bare C functions that do the same engine work as the vl
// function they stand beside, without its argument tests, kept in the
// global table `bare` so that a script reaches them exactly as it reaches
// vl's; and one that does nothing at all, as a plain global.
int bareNothing(lua_State*)
{
    return 0;
}

int bareSetAutoPhysics(lua_State* L)
{
    g_engine->setAutoPhysics(lua_toboolean(L, 1) != 0);
    return 0;
}

int bareGetCursorVisible(lua_State* L)
{
    lua_pushboolean(L, g_engine->getScriptCursorVisible());
    return 1;
}

int bareElapsedTime(lua_State* L)
{
    lua_pushinteger(L, static_cast<lua_Integer>(SDL_GetTicks()));
    return 1;
}

int bareSetGravity(lua_State* L)
{
    g_engine->getWorld().setGravity(static_cast<float>(lua_tonumber(L, 1)),
                                    static_cast<float>(lua_tonumber(L, 2)),
                                    static_cast<float>(lua_tonumber(L, 3)));
    return 0;
}

int bareIsKeyDown(lua_State* L)
{
    size_t length = 0;
    const char* name = lua_tolstring(L, 1, &length);
    lua_pushboolean(L, g_engine->isKeyDown(std::string(name, length)));
    return 1;
}

double runChunk(lua_State* L, int chunk)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    auto t0 = std::chrono::steady_clock::now();
    int status = lua_pcall(L, 0, 0, 0);
    auto t1 = std::chrono::steady_clock::now();
    if (status != 0)
    {
        std::fprintf(stderr, "chunk failed: %s\n", lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    return std::chrono::duration<double>(t1 - t0).count();
}

int compile(lua_State* L, const std::string& prefix, const std::string& call)
{
    std::string code =
        prefix + " for i = 1, " + std::to_string(kCalls) + " do " + call + " end";
    if (luaL_loadstring(L, code.c_str()) != 0)
    {
        std::fprintf(stderr, "does not compile: %s\n", code.c_str());
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

// Three loops per iteration: the vl call, its bare twin called the same
// way, and a plain global C function that does nothing.
void compare(benchmark::State& state, const char* label, const std::string& prefix,
             const std::string& vlCall, const std::string& twinCall,
             const std::string& nothingCall)
{
    lua_State* L = g_engine->getLuaState();
    int chunks[3] = {compile(L, prefix, vlCall), compile(L, prefix, twinCall),
                     compile(L, prefix, nothingCall)};
    double times[3] = {0, 0, 0};
    for (auto _ : state)
    {
        double sum = 0;
        for (int i = 0; i < 3; ++i)
        {
            double t = runChunk(L, chunks[i]);
            times[i] += t;
            sum += t;
        }
        state.SetIterationTime(sum);
    }
    for (int chunk : chunks)
        luaL_unref(L, LUA_REGISTRYINDEX, chunk);

    double calls = static_cast<double>(state.iterations()) * kCalls;
    double ns[3];
    for (int i = 0; i < 3; ++i)
        ns[i] = times[i] / calls * 1e9;
    state.counters["vl_ns"] = ns[0];
    state.counters["twin_ns"] = ns[1];
    state.counters["nothing_ns"] = ns[2];
    state.counters["ratio"] = times[0] / times[1];
    state.counters["ratio_nothing"] = times[0] / times[2];
    std::printf("%-24s vl %5.1f ns, bare twin %5.1f ns, bare do-nothing %5.1f ns: "
                "ratio %.2f (goal <= 1.2), against do-nothing %.2f\n",
                label, ns[0], ns[1], ns[2], times[0] / times[1], times[0] / times[2]);
}

// A frame switch: count and type test, then an engine setter.
void BM_SwitchCall(benchmark::State& state)
{
    compare(state, "setAutoPhysics(true)", "", "vl.setAutoPhysics(true)",
            "bare.setAutoPhysics(true)", "bare_nothing(true)");
}

// An engine query with no arguments.
void BM_FlagQuery(benchmark::State& state)
{
    compare(state, "getCursorVisible()", "", "vl.getCursorVisible()", "bare.getCursorVisible()",
            "bare_nothing()");
}

// The clock.
void BM_Clock(benchmark::State& state)
{
    compare(state, "elapsedTime()", "", "vl.elapsedTime()", "bare.elapsedTime()",
            "bare_nothing()");
}

// Three number tests and conversions; gravity is set to what it is.
void BM_NumberArguments(benchmark::State& state)
{
    compare(state, "setGravity(0, 0, -9.81)", "", "vl.setGravity(0, 0, -9.81)",
            "bare.setGravity(0, 0, -9.81)", "bare_nothing(0, 0, -9.81)");
}

// A string argument and a lookup in the set of keys held down.
void BM_StringArgument(benchmark::State& state)
{
    compare(state, "isKeyDown('space')", "", "vl.isKeyDown('space')",
            "bare.isKeyDown('space')", "bare_nothing('space')");
}

// The functions held in locals, as a script that caches them writes it:
// the cost of the functions themselves, without any lookup.
void BM_SwitchCallLocal(benchmark::State& state)
{
    compare(state, "local setAutoPhysics(true)",
            "local f1, f2, f3 = vl.setAutoPhysics, bare.setAutoPhysics, bare_nothing", "f1(true)",
            "f2(true)", "f3(true)");
}

BENCHMARK(BM_SwitchCall)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlagQuery)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Clock)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumberArguments)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringArgument)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchCallLocal)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    {
        BenchEngine engine(320, 240);
        lua_State* L = engine.engine().getLuaState();
        static const luaL_Reg bare[] = {{"setAutoPhysics", bareSetAutoPhysics},
                                        {"getCursorVisible", bareGetCursorVisible},
                                        {"elapsedTime", bareElapsedTime},
                                        {"setGravity", bareSetGravity},
                                        {"isKeyDown", bareIsKeyDown},
                                        {nullptr, nullptr}};
        luaL_register(L, "bare", bare);
        lua_pop(L, 1);
        lua_register(L, "bare_nothing", bareNothing);

        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
