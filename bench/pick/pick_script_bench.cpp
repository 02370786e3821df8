// A whole-world pick from a script, vl.pickObjects, against the physics
// world's own OdeWorld::pickObjects on the same ray in the same run. The
// scene holds 1000 static spheres in a 10 x 10 x 10 grid; the ray through
// the window's centre runs down one column of it and meets 10. The script's
// side includes the camera ray, the engine's hit records, the result table,
// the pick fields written into the handles and the garbage they leave.
//
// Needs an X display (run under Xvfb). Prints the microseconds per pick of
// each side and their ratio.

#include <benchmark/benchmark.h>

#include <ode/ode.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "av/AV.h"
#include "engine/Engine.h"
#include "engine/EnginePickedObject.h"

namespace
{

typedef std::chrono::steady_clock Clock;

const int kPicksPerRound = 50;

AV* g_av = nullptr;
Engine* g_eng = nullptr;
float g_origin[3], g_direction[3];
size_t g_hits_script = 0, g_hits_world = 0, g_picks_script = 0, g_picks_world = 0;
double g_time_script = 0, g_time_world = 0;

void setUp()
{
    g_av = new AV();
    if (!g_av->start(320, 240, false, false, 0))
    {
        std::fprintf(stderr, "no window\n");
        std::exit(1);
    }
    dInitODE();
    g_eng = new Engine(VORLUNE_BUILD_DIR "/vorlune", *g_av);
    g_engine = g_eng;
    // Columns along y, 2 apart in x and z; the default camera looks down
    // the one at x = 0, z = 0 from (0, -1, 0).
    const char* scene = R"(
for ix = -5, 4 do
  for iz = -5, 4 do
    for iy = 1, 10 do
      local s = vl.createSphere(0.6, {static = true})
      s:setPosition(2 * ix, 2 * iy, 2 * iz)
    end
  end
end
function picks(n)
  local found = 0
  for i = 1, n do
    local hits = vl.pickObjects(160, 120)
    found = found + #hits
  end
  return found
end
)";
    lua_State* L = g_eng->getLuaState();
    if (luaL_dostring(L, scene) != 0 || !g_eng->pickRay(160, 120, g_origin, g_direction))
    {
        std::fprintf(stderr, "scene failed\n");
        std::exit(1);
    }
}

size_t scriptPicks(int n)
{
    lua_State* L = g_eng->getLuaState();
    lua_getglobal(L, "picks");
    lua_pushinteger(L, n);
    lua_call(L, 1, 1);
    size_t found = static_cast<size_t>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return found;
}

size_t worldPicks(int n)
{
    size_t found = 0;
    for (int i = 0; i < n; ++i)
    {
        refptr<std::vector<refptr<OdeWorld::PickedObject> > > hits =
            g_eng->getWorld().pickObjects(g_origin[0], g_origin[1], g_origin[2],
                                          g_direction[0], g_direction[1], g_direction[2]);
        found += hits->size();
        benchmark::DoNotOptimize(hits.get());
    }
    return found;
}

// Each iteration runs a round of picks both ways, alternating which goes
// first, so that both see the same machine load.
void BM_ScriptPickObjects(benchmark::State& state)
{
    bool script_first = true;
    for (auto _ : state)
    {
        double s = 0, w = 0;
        for (int k = 0; k < 2; ++k)
        {
            Clock::time_point t0 = Clock::now();
            if ((k == 0) == script_first)
            {
                g_hits_script += scriptPicks(kPicksPerRound);
                g_picks_script += kPicksPerRound;
                s = std::chrono::duration<double>(Clock::now() - t0).count();
            }
            else
            {
                g_hits_world += worldPicks(kPicksPerRound);
                g_picks_world += kPicksPerRound;
                w = std::chrono::duration<double>(Clock::now() - t0).count();
            }
        }
        script_first = !script_first;
        g_time_script += s;
        g_time_world += w;
        state.SetIterationTime(s);
    }
    if (g_picks_script > 0 && g_picks_world > 0)
    {
        state.counters["world_us"] = 1e6 * g_time_world / g_picks_world;
        state.counters["ratio"] = g_time_script / g_time_world;
    }
}

} // namespace

BENCHMARK(BM_ScriptPickObjects)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    setUp();
    benchmark::RunSpecifiedBenchmarks();
    if (g_picks_script > 0 && g_picks_world > 0)
        std::printf("\nvl.pickObjects in 1000 objects: %.2f us per pick (%.1f hits), "
                    "OdeWorld::pickObjects %.2f us (%.1f hits), ratio %.3f (goal <= 1.3)\n",
                    1e6 * g_time_script / g_picks_script,
                    double(g_hits_script) / g_picks_script, 1e6 * g_time_world / g_picks_world,
                    double(g_hits_world) / g_picks_world, g_time_script / g_time_world);
    delete g_eng;
    g_engine = nullptr;
    dCloseODE();
    g_av->stop();
    delete g_av;
    benchmark::Shutdown();
    return 0;
}
