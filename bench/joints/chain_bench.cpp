// Steps a chain of 200 boxes joined end to end by hinges, its first link
// hinged to the world, swinging under gravity: once through OdeWorld::step
// with the world's own hinges, once through the same chain written directly
// against ODE with the same near callback. The two take turns step by step
// in each iteration and must end in the same state; the ratio of their
// times is printed.
#include <benchmark/benchmark.h>

#include "RawOdeScene.h"

#include <cstdio>
#include <memory>
#include <vector>

#include <ode/ode.h>

#include "physics/OdeWorld.h"

namespace
{

const int kLinks = 200;
const int kSteps = 300;
const float kLength = 0.5f; // along x; the links are 0.2 thick
const float kHeight = 10;

refptr<std::vector<float> > vec(std::initializer_list<float> v)
{
    return refptr<std::vector<float> >(new std::vector<float>(v));
}

// Link i lies between x = i * kLength and (i + 1) * kLength; hinge i sits at
// its left end, about y, to link i - 1 or, for the first, to the world.
float linkCentre(int i)
{
    return (i + 0.5f) * kLength;
}

float hingeX(int i)
{
    return i * kLength;
}

class WorldChain
{
public:
    WorldChain()
    {
        dRandSetSeed(1);
        m_world.reset(new OdeWorld());
        dBodyID previous = nullptr;
        for (int i = 0; i < kLinks; ++i)
        {
            OdeWorld::Object* o = m_world->createObject(false, 1);
            o->addBox(vec({kLength, 0.2f, 0.2f, 0, 0, 0, 0, 0, 0}));
            o->finalize();
            o->setPosition(linkCentre(i), 0, kHeight);
            m_links.emplace_back(o);
            m_world->createHinge(previous, o->getBody(), hingeX(i), 0, kHeight, 0, 1, 0);
            previous = o->getBody();
        }
    }
    ~WorldChain()
    {
        m_links.clear();
        m_world.reset();
    }
    void step() { m_world->step(); }
    double positionSum() const
    {
        double s = 0;
        for (const std::unique_ptr<OdeWorld::Object>& o : m_links)
            s += o->getPosition()[0] + o->getPosition()[2];
        return s;
    }

private:
    std::unique_ptr<OdeWorld> m_world;
    std::vector<std::unique_ptr<OdeWorld::Object> > m_links;
};

// The same chain straight on ODE.
struct DirectChain : RawOdeScene
{
    DirectChain()
    {
        dBodyID previous = nullptr;
        for (int i = 0; i < kLinks; ++i)
        {
            dBodyID b = addBox(kLength, 0.2f, 0.2f, linkCentre(i), 0, kHeight);
            dJointID h = dJointCreateHinge(world, nullptr);
            dJointAttach(h, previous, b);
            dJointSetHingeAnchor(h, hingeX(i), 0, kHeight);
            dJointSetHingeAxis(h, 0, 1, 0);
            previous = b;
        }
    }
    double positionSum() const
    {
        double s = 0;
        for (dBodyID b : bodies)
            s += dBodyGetPosition(b)[0] + dBodyGetPosition(b)[2];
        return s;
    }
};

double g_world = 0, g_direct = 0;
long g_steps = 0;
bool g_same_state = true;

void BM_HingedChain(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Side by side, taking turns, so both see the same machine load.
        WorldChain wc;
        DirectChain dc;
        double w = 0, d = 0;
        stepInTurns(wc, dc, kSteps, w, d);
        g_world += w;
        g_direct += d;
        g_steps += kSteps;
        if (wc.positionSum() != dc.positionSum())
            g_same_state = false;
        state.SetIterationTime(w);
    }
    state.counters["world_us_per_step"] = 1e6 * g_world / g_steps;
    state.counters["direct_us_per_step"] = 1e6 * g_direct / g_steps;
    state.counters["ratio"] = g_world / g_direct;
}

} // namespace

BENCHMARK(BM_HingedChain)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    dInitODE2(0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    if (g_steps > 0)
    {
        const double ratio = g_world / g_direct;
        std::printf("\n%d hinged links: OdeWorld %.2f us/step, direct ODE %.2f us/step, "
                    "ratio %.3f, same end state: %s\n",
                    kLinks, 1e6 * g_world / g_steps, 1e6 * g_direct / g_steps, ratio,
                    g_same_state ? "yes" : "NO");
        std::printf("Goal (OdeWorld within 1.05x of direct ODE): %s\n",
                    ratio <= 1.05 && g_same_state ? "met" : "NOT met");
    }
    benchmark::Shutdown();
    dCloseODE();
    return 0;
}
