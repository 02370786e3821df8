#ifndef VORLUNE_BENCH_RAWODESCENE_H
#define VORLUNE_BENCH_RAWODESCENE_H

#include <chrono>
#include <vector>

#include <ode/ode.h>

// The baseline of the physics benchmarks: a scene written straight against
// ODE, set up and stepped as OdeWorld does (same world settings, same near
// callback and contact parameters, shapes in geometry transforms), so the
// difference in time is the wrapper's own.
//
// Geometry transforms are deprecated in ODE but are what the engine builds.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

struct RawOdeScene
{
    dWorldID world;
    dSpaceID space;
    dJointGroupID contacts;
    std::vector<dBodyID> bodies;

    static void nearCallback(void* data, dGeomID o1, dGeomID o2)
    {
        static dContact contact[4];
        RawOdeScene* s = static_cast<RawOdeScene*>(data);
        dBodyID b1 = dGeomGetBody(o1);
        dBodyID b2 = dGeomGetBody(o2);
        if (b1 == b2)
            return;
        if (b1 && b2 && dAreConnected(b1, b2))
            return;
        int n = dCollide(o1, o2, 4, &contact[0].geom, sizeof(dContact));
        for (int i = 0; i < n; ++i)
        {
            contact[i].surface.mode = dContactBounce | dContactSoftERP | dContactSoftCFM |
                                      dContactSlip1 | dContactSlip2 | dContactApprox1_1 |
                                      dContactApprox1_2;
            contact[i].surface.mu = 0.5;
            contact[i].surface.bounce = 0;
            contact[i].surface.soft_erp = 0.1;
            contact[i].surface.soft_cfm = 0.01;
            contact[i].surface.slip1 = 0;
            contact[i].surface.slip2 = 0;
            dJointID c = dJointCreateContact(s->world, s->contacts, &contact[i]);
            dJointAttach(c, b1, b2);
        }
    }

    // Seeded like the engine's scene, which is seeded before it is built.
    RawOdeScene()
    {
        dRandSetSeed(1);
        world = dWorldCreate();
        dWorldSetAutoDisableFlag(world, 1);
        space = dHashSpaceCreate(nullptr);
        contacts = dJointGroupCreate(0);
        dWorldSetGravity(world, 0, 0, -9.81f);
    }
    ~RawOdeScene()
    {
        dJointGroupDestroy(contacts);
        dSpaceDestroy(space);
        dWorldDestroy(world);
    }
    RawOdeScene(const RawOdeScene&) = delete;
    RawOdeScene& operator=(const RawOdeScene&) = delete;

    // A dynamic box of mass 1 at (x, y, z), its shape in a transform as a
    // physics object's box is; it is added to `bodies`.
    dBodyID addBox(float lx, float ly, float lz, float x, float y, float z)
    {
        dBodyID b = dBodyCreate(world);
        dGeomID box = dCreateBox(nullptr, lx, ly, lz);
        dMatrix3 R;
        dRFromEulerAngles(R, 0, 0, 0);
        dGeomSetRotation(box, R);
        dGeomSetPosition(box, 0, 0, 0);
        dGeomID t = dCreateGeomTransform(space);
        dGeomTransformSetCleanup(t, 1);
        dGeomTransformSetInfo(t, 1);
        dGeomTransformSetGeom(t, box);
        dGeomSetBody(t, b);
        dMass m;
        dMassSetZero(&m);
        dMassSetBox(&m, 1, lx, ly, lz);
        dBodySetMass(b, &m);
        dBodySetPosition(b, x, y, z);
        bodies.push_back(b);
        return b;
    }

    void step()
    {
        dSpaceCollide(space, this, nearCallback);
        dWorldQuickStep(world, 0.001);
        dJointGroupEmpty(contacts);
    }
};

#pragma GCC diagnostic pop

// Seconds that one step of a scene takes.
template <typename Scene>
double timeOneStep(Scene& s)
{
    typedef std::chrono::steady_clock Clock;
    Clock::time_point t0 = Clock::now();
    s.step();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Steps the engine's scene and the raw one `steps` times each, taking turns
// step by step and swapping who goes first every step, so both see the same
// machine load and cache pressure. The stepper's random reordering draws from
// one generator shared by both, so each scene's own seed is restored before
// its step. Adds the seconds each one spent stepping to `engine_s` and `raw_s`.
template <typename EngineScene>
void stepInTurns(EngineScene& engine, RawOdeScene& raw, int steps, double& engine_s, double& raw_s)
{
    unsigned long seed_engine = 1, seed_raw = 1;
    for (int i = 0; i < steps; ++i)
    {
        for (int k = 0; k < 2; ++k)
        {
            if ((k == 0) == (i % 2 == 0))
            {
                dRandSetSeed(seed_engine);
                engine_s += timeOneStep(engine);
                seed_engine = dRandGetSeed();
            }
            else
            {
                dRandSetSeed(seed_raw);
                raw_s += timeOneStep(raw);
                seed_raw = dRandGetSeed();
            }
        }
    }
}

#endif
