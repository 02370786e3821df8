// Steps 10, 100 and 1000 dynamic boxes falling in stacks onto a plane, once
// through OdeWorld::step and once through the same scene written directly
// against ODE with the same near callback. The two are timed alternately in
// each iteration and must end in the same state. Then finds how many active
// bodies (boxes resting on the plane, never put to sleep) one step holds
// within 1 ms, the budget of stepping at 1 kHz in real time.
#include <benchmark/benchmark.h>

#include "BenchSmoke.h"
#include "RawOdeScene.h"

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

const int kSteps = 300;

struct Placement
{
    float x, y, z, rz;
};

std::vector<Placement> stacks(int n)
{
    int side = static_cast<int>(std::ceil(std::cbrt(static_cast<double>(n))));
    std::vector<Placement> p;
    for (int i = 0; i < n; ++i)
    {
        Placement q;
        q.x = static_cast<float>((i % side) * 1.5);
        q.y = static_cast<float>(((i / side) % side) * 1.5);
        q.z = static_cast<float>(0.6 + (i / (side * side)) * 1.1);
        q.rz = static_cast<float>(0.1 * (i % 7));
        p.push_back(q);
    }
    return p;
}

refptr<std::vector<float> > vec(std::initializer_list<float> v)
{
    return refptr<std::vector<float> >(new std::vector<float>(v));
}

// The engine's scene: a static plane object and one object per box.
class WrapperScene
{
public:
    WrapperScene(const std::vector<Placement>& boxes, bool auto_disable = true)
    {
        dRandSetSeed(1);
        m_world.reset(new OdeWorld());
        m_objects.emplace_back(m_world->createObject(true, 1));
        m_objects.back()->addPlane(vec({0, 0, 1, 0}));
        for (const Placement& p : boxes)
        {
            OdeWorld::Object* o = m_world->createObject(false, 1);
            o->addBox(vec({1, 1, 1, 0, 0, 0, 0, 0, 0}));
            o->finalize();
            o->setPosition(p.x, p.y, p.z);
            o->setRotation(0, 0, p.rz);
            if (!auto_disable)
                dBodySetAutoDisableFlag(o->getBody(), 0);
            m_objects.emplace_back(o);
        }
    }
    ~WrapperScene()
    {
        m_objects.clear();
        m_world.reset();
    }
    void step() { m_world->step(); }
    double heightSum() const
    {
        double s = 0;
        for (size_t i = 1; i < m_objects.size(); ++i)
            s += m_objects[i]->getPosition()[2];
        return s;
    }

private:
    std::unique_ptr<OdeWorld> m_world;
    std::vector<std::unique_ptr<OdeWorld::Object> > m_objects;
};

// The same scene straight on ODE.
struct DirectScene : RawOdeScene
{
    explicit DirectScene(const std::vector<Placement>& boxes)
    {
        dCreatePlane(space, 0, 0, 1, 0);
        for (const Placement& p : boxes)
        {
            dBodyID b = addBox(1, 1, 1, p.x, p.y, p.z);
            dMatrix3 R;
            dRFromEulerAngles(R, 0, 0, p.rz);
            dBodySetRotation(b, R);
        }
    }
    double heightSum() const
    {
        double s = 0;
        for (dBodyID b : bodies)
            s += dBodyGetPosition(b)[2];
        return s;
    }
};

typedef std::chrono::steady_clock Clock;

template <typename Scene>
double timeSteps(Scene& s, int steps)
{
    Clock::time_point t0 = Clock::now();
    for (int i = 0; i < steps; ++i)
        s.step();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Totals
{
    double wrapper = 0, direct = 0;
    long steps = 0;
    bool same_state = true;
};
std::map<int, Totals> g_totals;

void BM_FallingBoxes(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<Placement> boxes = stacks(n);
    Totals& t = g_totals[n];
    for (auto _ : state)
    {
        // Both scenes live side by side and take turns step by step; each
        // is seeded alike before it is built.
        WrapperScene ws(boxes);
        DirectScene ds(boxes);
        double w = 0, d = 0;
        stepInTurns(ws, ds, kSteps, w, d);
        t.wrapper += w;
        t.direct += d;
        t.steps += kSteps;
        if (ws.heightSum() != ds.heightSum())
            t.same_state = false;
        state.SetIterationTime(w);
    }
    state.counters["wrapper_us_per_step"] = 1e6 * t.wrapper / t.steps;
    state.counters["direct_us_per_step"] = 1e6 * t.direct / t.steps;
    state.counters["ratio"] = t.wrapper / t.direct;
}

// Boxes resting side by side on the plane, kept awake: every one of them is
// simulated in every step with four contacts.
std::map<int, double> g_active_ms;

void BM_ActiveBodies(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    std::vector<Placement> boxes;
    for (int i = 0; i < n; ++i)
        boxes.push_back({static_cast<float>((i % side) * 1.2), static_cast<float>((i / side) * 1.2),
                         0.5f, 0});
    WrapperScene s(boxes, false);
    for (int i = 0; i < 50; ++i)
        s.step();
    double total = 0;
    long steps = 0;
    for (auto _ : state)
    {
        double t = timeSteps(s, 1);
        total += t;
        ++steps;
        state.SetIterationTime(t);
    }
    g_active_ms[n] = 1e3 * total / steps;
    state.counters["ms_per_step"] = g_active_ms[n];
}

} // namespace

BENCHMARK(BM_FallingBoxes)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(benchMinTime(3.0));
BENCHMARK(BM_ActiveBodies)
    ->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Arg(800)->Arg(1600)->Arg(3200)
    ->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(benchMinTime(0.5));

int main(int argc, char** argv)
{
    dInitODE2(0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\n%-8s %16s %16s %8s %s\n", "boxes", "OdeWorld us/step", "direct us/step", "ratio",
                "same end state");
    bool ok = true;
    for (std::map<int, Totals>::iterator it = g_totals.begin(); it != g_totals.end(); ++it)
    {
        const Totals& t = it->second;
        if (t.steps == 0)
            continue;
        const double ratio = t.wrapper / t.direct;
        std::printf("%-8d %16.2f %16.2f %8.3f %s\n", it->first, 1e6 * t.wrapper / t.steps,
                    1e6 * t.direct / t.steps, ratio, t.same_state ? "yes" : "NO");
        if (ratio > 1.05 || !t.same_state)
            ok = false;
    }
    std::printf("Goal (OdeWorld within 1.05x of direct ODE): %s\n", ok ? "met" : "NOT met");

    // The largest count within 1 ms, interpolated between the measured counts.
    int below = 0;
    double below_ms = 0;
    double estimate = -1;
    for (std::map<int, double>::iterator it = g_active_ms.begin(); it != g_active_ms.end(); ++it)
    {
        if (it->second <= 1.0)
        {
            below = it->first;
            below_ms = it->second;
            continue;
        }
        if (below > 0)
            estimate = below + (it->first - below) * (1.0 - below_ms) / (it->second - below_ms);
        break;
    }
    for (std::map<int, double>::iterator it = g_active_ms.begin(); it != g_active_ms.end(); ++it)
        std::printf("%5d active bodies: %.3f ms per step\n", it->first, it->second);
    if (g_active_ms.empty())
        ;
    else if (estimate > 0)
        std::printf("One step stays under 1 ms up to about %.0f active bodies.\n", estimate);
    else if (below > 0)
        std::printf("One step stays under 1 ms for at least %d active bodies.\n", below);
    else
        std::printf("No measured count stays under 1 ms.\n");

    benchmark::Shutdown();
    dCloseODE();
    return 0;
}
