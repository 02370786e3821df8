// A world of 1,000 boxes asleep on a plane and a static platform far from
// them, stepped twice side by side: in one the platform is moved and turned
// before every step (a frame of one step: the most moves per step a game can
// make), in the other it stays still. Moving a static object wakes the bodies
// that touch it before or after the move, so here it wakes none, and the
// moved world must step within 1.2x of the still one. Both worlds must end
// with every box still asleep.
//
// A second world holds the same boxes asleep in the air, out of gravity and
// touching nothing (put to sleep by hand: ODE never puts such a body to
// sleep): its steps cost far less, as no box meets the plane, so the move
// weighs more there. It is measured, printed and held to the same goal.
//
// The two worlds take turns step by step, swapping which goes first each
// step, so both see the same machine load; the time of a step in the moved
// world includes the move.
#include <benchmark/benchmark.h>

#include "BenchSmoke.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <ode/ode.h>

#include "physics/OdeWorld.h"

namespace
{

const int kBoxes = 1000;

refptr<std::vector<float> > vec(std::initializer_list<float> v)
{
    return refptr<std::vector<float> >(new std::vector<float>(v));
}

class Scene
{
public:
    Scene(int n, bool floating)
    {
        dRandSetSeed(1);
        m_world.reset(new OdeWorld());
        if (!floating)
            add(m_world->createObject(true, 1))->addPlane(vec({0, 0, 1, 0}));
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
        for (int i = 0; i < n; ++i)
        {
            OdeWorld::Object* o = add(m_world->createObject(false, 1));
            o->addBox(vec({1, 1, 1, 0, 0, 0, 0, 0, 0}));
            o->finalize();
            o->setPosition(1.5 * (i % side), 1.5 * (i / side), 0.5);
            if (floating)
                o->setGravityMode(false);
            m_boxes.push_back(o);
        }
        m_platform = add(m_world->createObject(true, 1));
        m_platform->addBox(vec({4, 4, 1, 0, 0, 0, 0, 0, 0}));
        m_platform->setPosition(-100, 0, 0.5);
        for (int i = 0; i < 5000 && !floating && asleep() < n; ++i)
            m_world->step();
        // ODE never puts a body to sleep that touches nothing: these are put
        // to sleep by hand, as if they had come to rest somewhere.
        if (floating)
            for (OdeWorld::Object* o : m_boxes)
                dBodyDisable(o->getBody());
        m_seed = dRandGetSeed();
    }
    ~Scene()
    {
        m_objects.clear();
        m_world.reset();
    }

    // One frame: the platform moved and turned a little (when asked), then
    // one step. Returns its seconds.
    double frame(int i, bool move)
    {
        dRandSetSeed(m_seed);
        typedef std::chrono::steady_clock Clock;
        Clock::time_point t0 = Clock::now();
        if (move)
        {
            const double a = 0.01 * i;
            m_platform->setPosition(-100 + 5 * std::cos(a), 5 * std::sin(a), 0.5);
            m_platform->setRotation(0, 0, static_cast<float>(a));
        }
        m_world->step();
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        m_seed = dRandGetSeed();
        return s;
    }

    int asleep() const
    {
        int n = 0;
        for (OdeWorld::Object* o : m_boxes)
            if (!dBodyIsEnabled(o->getBody()))
                ++n;
        return n;
    }

private:
    OdeWorld::Object* add(OdeWorld::Object* o)
    {
        m_objects.emplace_back(o);
        return o;
    }

    std::unique_ptr<OdeWorld> m_world;
    std::vector<std::unique_ptr<OdeWorld::Object> > m_objects;
    std::vector<OdeWorld::Object*> m_boxes;
    OdeWorld::Object* m_platform;
    unsigned long m_seed;
};

struct Totals
{
    double moved = 0, still = 0;
    long steps = 0;
    int asleep_before = 0, asleep_moved = 0, asleep_still = 0;
};
Totals g_results[2]; // on the plane, in the air

void BM_MovingPlatform(benchmark::State& state)
{
    const int n = kBoxes;
    const bool floating = state.range(0) != 0;
    Totals& g_totals = g_results[floating ? 1 : 0];
    const int frames = benchSmokeRun() ? 10 : 2000;
    for (auto _ : state)
    {
        Scene moved(n, floating);
        Scene still(n, floating);
        g_totals.asleep_before = moved.asleep();
        double m = 0, s = 0;
        for (int i = 0; i < frames; ++i)
        {
            if (i % 2 == 0)
            {
                m += moved.frame(i, true);
                s += still.frame(i, false);
            }
            else
            {
                s += still.frame(i, false);
                m += moved.frame(i, true);
            }
        }
        g_totals.moved += m;
        g_totals.still += s;
        g_totals.steps += frames;
        g_totals.asleep_moved = moved.asleep();
        g_totals.asleep_still = still.asleep();
        state.SetIterationTime(m);
    }
    state.counters["moved_us_per_step"] = 1e6 * g_totals.moved / g_totals.steps;
    state.counters["still_us_per_step"] = 1e6 * g_totals.still / g_totals.steps;
    state.counters["ratio"] = g_totals.moved / g_totals.still;
}

} // namespace

// 0: boxes resting on a plane; 1: boxes floating out of gravity.
BENCHMARK(BM_MovingPlatform)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(benchMinTime(3.0));

int main(int argc, char** argv)
{
    dInitODE2(0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\n%-22s %14s %14s %8s %s\n", "1,000 boxes asleep", "moved us/step",
                "still us/step", "ratio", "boxes asleep (before, moved, still)");
    bool ok = true, any = false;
    for (int k = 0; k < 2; ++k)
    {
        const Totals& t = g_results[k];
        if (t.steps == 0)
            continue;
        any = true;
        const double ratio = t.moved / t.still;
        const bool asleep = t.asleep_before == kBoxes && t.asleep_moved == kBoxes &&
                            t.asleep_still == kBoxes;
        if (ratio > 1.2 || !asleep)
            ok = false;
        std::printf("%-22s %14.2f %14.2f %8.3f %d, %d, %d\n",
                    k == 0 ? "on a plane" : "in the air", 1e6 * t.moved / t.steps,
                    1e6 * t.still / t.steps, ratio, t.asleep_before, t.asleep_moved,
                    t.asleep_still);
    }
    if (any)
        std::printf("Goal (moved within 1.2x of still, every box asleep): %s\n",
                    ok ? "met" : "NOT met");

    benchmark::Shutdown();
    dCloseODE();
    return 0;
}
