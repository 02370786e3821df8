#ifndef VORLUNE_TESTS_PHYSICS_PHYSICSTESTSUPPORT_H
#define VORLUNE_TESTS_PHYSICS_PHYSICSTESTSUPPORT_H

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <ode/ode.h>

#include "physics/OdeWorld.h"

// ODE started for each test, with one fresh world.
class PhysicsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dInitODE2(0);
        world.reset(new OdeWorld());
    }
    void TearDown() override
    {
        world.reset();
        dCloseODE();
    }

    std::unique_ptr<OdeWorld> world;
};

inline refptr<std::vector<float> > vec(std::initializer_list<float> values)
{
    return refptr<std::vector<float> >(new std::vector<float>(values));
}

// A dynamic 1 x 1 x 1 box of mass 1 centred on (x, y, z).
inline std::unique_ptr<OdeWorld::Object> dynamicBox(OdeWorld& w, float x, float y, float z)
{
    std::unique_ptr<OdeWorld::Object> box(w.createObject(false, 1));
    EXPECT_TRUE(box->addBox(vec({1, 1, 1, 0, 0, 0, 0, 0, 0})));
    box->finalize();
    box->setPosition(x, y, z);
    return box;
}

// One collision pass with the world's own callback, without stepping, so the
// contact joints can be inspected on the bodies. The next step empties them.
inline void collideOnly(OdeWorld& w)
{
    dSpaceCollide(w.getSpaceID(), &w, OdeWorld_collide_callback);
}

// Contact joints on body b right now, and how many of them attach b to other.
inline int contactsOn(dBodyID b, dBodyID other, int* with_other = nullptr)
{
    int n = 0, o = 0;
    for (int i = 0; i < dBodyGetNumJoints(b); ++i)
    {
        dJointID j = dBodyGetJoint(b, i);
        if (dJointGetType(j) != dJointTypeContact)
            continue;
        ++n;
        dBodyID b0 = dJointGetBody(j, 0), b1 = dJointGetBody(j, 1);
        if ((b0 == b && b1 == other) || (b1 == b && b0 == other))
            ++o;
    }
    if (with_other != nullptr)
        *with_other = o;
    return n;
}

#endif
