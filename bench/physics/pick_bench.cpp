// Whole-world picks (OdeWorld::pickObjects) in a world of 1000 static shapes,
// boxes and spheres in a 10 x 10 x 10 grid, with 64 rays from outside the
// grid; against the same pick written directly against ODE (one ray, the
// same space, hits gathered into a reused vector and sorted by depth).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <ode/ode.h>

#include "physics/OdeWorld.h"

namespace
{

struct Ray
{
    // The direction keeps its full length of 28 or more rather than being normalised.
    float p[3], d[3];
};

std::unique_ptr<OdeWorld> g_world;
std::vector<std::unique_ptr<OdeWorld::Object> > g_objects;
std::vector<Ray> g_rays;
// These totals are never reset. The library may call the benchmark function several times while it
// settles on an iteration count, so the averages cover those trial runs too.
size_t g_hits_wrapper = 0, g_hits_direct = 0, g_picks_wrapper = 0, g_picks_direct = 0;

void buildWorld()
{
    g_world.reset(new OdeWorld());
    for (int i = 0; i < 1000; ++i)
    {
        OdeWorld::Object* o = g_world->createObject(true, 1);
        const float x = static_cast<float>(i % 10) * 2, y = static_cast<float>((i / 10) % 10) * 2,
                    z = static_cast<float>(i / 100) * 2;
        // The parity of i is also that of i % 10, so boxes and spheres alternate in whole layers
        // along x. For example, i = 237 is a box at (14, 6, 4).
        if (i % 2)
            o->addBox(refptr<std::vector<float> >(
                new std::vector<float>{1, 1, 1, 0, 0, 0, 0.1f * (i % 5), 0, 0}));
        else
            o->addSphere(refptr<std::vector<float> >(new std::vector<float>{0.6f, 0, 0, 0}));
        o->setPosition(x, y, z);
        // The vector's unique_ptr takes ownership of the raw pointer from createObject.
        g_objects.emplace_back(o);
    }
    // Rays from a camera-like point outside the grid towards points inside it.
    for (int k = 0; k < 64; ++k)
    {
        Ray r;
        r.p[0] = -10;
        r.p[1] = 9;
        r.p[2] = 9;
        // k runs through an 8 x 8 set of targets on the plane x = 18, with y and z from 0.3 to
        // 16.4. For k = 10 the target is (18, 4.9, 2.6), so the direction is (28, -4.1, -6.4).
        const float tx = 18, ty = static_cast<float>(k % 8) * 2.3f + 0.3f,
                    tz = static_cast<float>(k / 8) * 2.3f + 0.3f;
        r.d[0] = tx - r.p[0];
        r.d[1] = ty - r.p[1];
        r.d[2] = tz - r.p[2];
        g_rays.push_back(r);
    }
}

struct DirectPick
{
    dGeomID ray;
    std::vector<dContactGeom> hits;
};

void directCallback(void* data, dGeomID o1, dGeomID o2)
{
    DirectPick* p = static_cast<DirectPick*>(data);
    dContactGeom c;
    // At most one contact is asked for, so a shape adds a single hit however often the ray crosses
    // its surface.
    if (dCollide(o1, o2, 1, &c, sizeof(c)) > 0)
        p->hits.push_back(c);
}

size_t directPick(DirectPick& pick, const Ray& r)
{
    // With no space given, the ray stays out of the world's own space. It is made anew for each
    // pick and must be destroyed below, or every pick would leak a geom.
    pick.ray = dCreateRay(nullptr, dInfinity);
    dGeomRaySet(pick.ray, r.p[0], r.p[1], r.p[2], r.d[0], r.d[1], r.d[2]);
    // Clearing keeps the capacity, so later picks seldom allocate.
    pick.hits.clear();
    dSpaceCollide2(pick.ray, reinterpret_cast<dGeomID>(g_world->getSpaceID()), &pick,
                   directCallback);
    // For a ray, ODE stores the distance from its start in depth, so this puts the nearest hit
    // first.
    std::sort(pick.hits.begin(), pick.hits.end(),
              [](const dContactGeom& a, const dContactGeom& b) { return a.depth < b.depth; });
    dGeomDestroy(pick.ray);
    return pick.hits.size();
}

typedef std::chrono::steady_clock Clock;
double g_time_wrapper = 0, g_time_direct = 0;

// Each iteration casts all 64 rays both ways, alternating which goes first,
// so that both see the same machine load.
void BM_PickObjects(benchmark::State& state)
{
    DirectPick pick;
    pick.hits.reserve(64);
    bool wrapper_first = true;
    for (auto _ : state)
    {
        double w = 0, d = 0;
        for (int k = 0; k < 2; ++k)
        {
            Clock::time_point t0 = Clock::now();
            // With wrapper_first true, k = 0 runs the wrapper and k = 1 the direct picks; with it
            // false, the order swaps.
            if ((k == 0) == wrapper_first)
            {
                for (const Ray& r : g_rays)
                {
                    refptr<std::vector<refptr<OdeWorld::PickedObject> > > hits =
                        g_world->pickObjects(r.p[0], r.p[1], r.p[2], r.d[0], r.d[1], r.d[2]);
                    g_hits_wrapper += hits->size();
                    benchmark::DoNotOptimize(hits.get());
                }
                g_picks_wrapper += g_rays.size();
                w = std::chrono::duration<double>(Clock::now() - t0).count();
            }
            else
            {
                for (const Ray& r : g_rays)
                    g_hits_direct += directPick(pick, r);
                g_picks_direct += g_rays.size();
                d = std::chrono::duration<double>(Clock::now() - t0).count();
            }
        }
        wrapper_first = !wrapper_first;
        g_time_wrapper += w;
        g_time_direct += d;
        // Only the wrapper's time is reported, and it covers all 64 rays, whereas direct_us below
        // is for one pick.
        state.SetIterationTime(w);
    }
    state.counters["direct_us"] = 1e6 * g_time_direct / g_picks_direct;
    state.counters["ratio"] = g_time_wrapper / g_time_direct;
}

} // namespace

BENCHMARK(BM_PickObjects)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

int main(int argc, char** argv)
{
    dInitODE2(0);
    benchmark::Initialize(&argc, argv);
    buildWorld();
    benchmark::RunSpecifiedBenchmarks();
    // Both counts stay zero if a command-line filter skips the benchmark, and the averages would
    // then divide by zero.
    if (g_picks_wrapper > 0 && g_picks_direct > 0)
        std::printf("\npickObjects in 1000 shapes: %.2f us per pick (%.1f hits), direct ODE "
                    "%.2f us (%.1f hits), ratio %.3f\n",
                    1e6 * g_time_wrapper / g_picks_wrapper,
                    double(g_hits_wrapper) / g_picks_wrapper,
                    1e6 * g_time_direct / g_picks_direct, double(g_hits_direct) / g_picks_direct,
                    g_time_wrapper / g_time_direct);
    // Released by hand, objects before their world, because the globals' own destructors would run
    // only after dCloseODE.
    g_objects.clear();
    g_world.reset();
    benchmark::Shutdown();
    dCloseODE();
    return 0;
}
