// Engine::clearWorld of 1,000 and of 10,000 dynamic boxes, against the same
// bodies and shapes destroyed straight through ODE in the same order. The
// cost per object must not grow with the number of objects: the cost per
// object at 10,000 may be at most twice that at 1,000.
//
// Every round builds both scenes afresh (not timed) and then clears the two
// in turn, swapping which goes first each round; medians over the rounds.
// Each clear starts with the caches filled with other data: 1,000 freshly
// built objects would otherwise still be in the cache and 10,000 would not,
// and the sizes would differ by the memory's speed rather than the work.
// Besides the bodies and shapes, the engine deletes each box's display list
// and its own objects, which the baseline has none of.
//
// Needs an X display (run under Xvfb): the boxes have display lists.
#include <benchmark/benchmark.h>

#include "BenchEngine.h"
#include "BenchSmoke.h"
#include "RawOdeScene.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include <GL/gl.h>
#include <ode/ode.h>

#include "engine/Engine.h"
#include "engine/EngineObject.h"

namespace
{

typedef std::chrono::steady_clock Clock;

const int kSmall = 1000;
const int kLarge = 10000;

// Place of box i: a flat grid of boxes apart from each other.
void place(int i, float* p)
{
    p[0] = 1.5f * static_cast<float>(i % 100);
    p[1] = 1.5f * static_cast<float>(i / 100);
    p[2] = 0.5f;
}

void engineScene(Engine& e, int n)
{
    for (int i = 0; i < n; ++i)
    {
        refptr<std::vector<float> > args(new std::vector<float>{1, 1, 1});
        int id = e.addObject(false, false, false, OdeWorld::GEOM_BOX, args);
        float p[3];
        place(i, p);
        e.getObject(id)->setPosition(p[0], p[1], p[2]);
    }
}

// What clearWorld takes apart, without the engine: every shape of each body,
// then the body, oldest body first.
struct RawScene : RawOdeScene
{
    explicit RawScene(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            float p[3];
            place(i, p);
            addBox(1, 1, 1, p[0], p[1], p[2]);
        }
    }
    void clear()
    {
        for (dBodyID b : bodies)
        {
            while (dBodyGetFirstGeom(b) != nullptr)
                dGeomDestroy(dBodyGetFirstGeom(b));
            dBodyDestroy(b);
        }
        bodies.clear();
    }
};

// Writes a buffer several times the size of the last-level cache.
void evictCaches()
{
    static std::vector<unsigned char> buffer(256u << 20);
    static unsigned char round = 0;
    ++round;
    for (size_t i = 0; i < buffer.size(); i += 64)
        buffer[i] = round;
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

struct Result
{
    std::vector<double> engine_s, raw_s;
};
std::map<int, Result> g_results;

void BM_ClearWorld(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Engine& e = *g_engine;
    Result& r = g_results[n];
    bool engine_first = true;
    for (auto _ : state)
    {
        engineScene(e, n);
        RawScene raw(n);
        glFinish();
        double te = 0, tr = 0;
        for (int k = 0; k < 2; ++k)
        {
            evictCaches();
            Clock::time_point t0 = Clock::now();
            if ((k == 0) == engine_first)
            {
                e.clearWorld();
                te = std::chrono::duration<double>(Clock::now() - t0).count();
            }
            else
            {
                raw.clear();
                tr = std::chrono::duration<double>(Clock::now() - t0).count();
            }
        }
        engine_first = !engine_first;
        r.engine_s.push_back(te);
        r.raw_s.push_back(tr);
        state.SetIterationTime(te);
    }
    state.counters["engine_us_per_object"] = 1e6 * median(r.engine_s) / n;
    state.counters["raw_us_per_object"] = 1e6 * median(r.raw_s) / n;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const bool smoke = benchSmokeRun();
    {
        BenchEngine engine(320, 240);
        for (int n : {kSmall, kLarge})
            benchmark::RegisterBenchmark(("ClearWorld/" + std::to_string(n)).c_str(), BM_ClearWorld)
                ->Arg(n)
                ->Iterations(smoke ? 1 : (n == kSmall ? 60 : 15))
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();

    std::printf("\n%-8s %22s %22s %8s\n", "boxes", "clearWorld us/object", "raw ODE us/object",
                "ratio");
    std::map<int, double> engine_per, raw_per;
    for (const auto& kv : g_results)
    {
        if (kv.second.engine_s.empty())
            continue;
        engine_per[kv.first] = 1e6 * median(kv.second.engine_s) / kv.first;
        raw_per[kv.first] = 1e6 * median(kv.second.raw_s) / kv.first;
        std::printf("%-8d %22.3f %22.3f %8.3f\n", kv.first, engine_per[kv.first],
                    raw_per[kv.first], engine_per[kv.first] / raw_per[kv.first]);
    }
    if (engine_per.count(kSmall) != 0 && engine_per.count(kLarge) != 0)
    {
        const double growth = engine_per[kLarge] / engine_per[kSmall];
        std::printf("cost per object at %d / at %d: clearWorld %.3f, raw ODE %.3f (goal: "
                    "clearWorld at most 2): %s\n",
                    kLarge, kSmall, growth, raw_per[kLarge] / raw_per[kSmall],
                    growth <= 2.0 ? "met" : "NOT met");
    }
    return 0;
}
