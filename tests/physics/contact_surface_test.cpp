// The contact surface that the collision callback hands to ODE. ODE offers no
// way to read a contact joint's surface back, so this test binary defines
// dJointCreateContact itself: the world's calls land here, are recorded, and
// go on to ODE's own function unchanged.
#include <dlfcn.h>

#include <memory>
#include <vector>

#include "PhysicsTestSupport.h"

namespace
{
bool g_recording = false;
std::vector<dContact> g_contacts;

typedef dJointID (*CreateContactFn)(dWorldID, dJointGroupID, const dContact*);
} // namespace

extern "C" dJointID dJointCreateContact(dWorldID world, dJointGroupID group, const dContact* c)
{
    static CreateContactFn real =
        reinterpret_cast<CreateContactFn>(dlsym(RTLD_NEXT, "dJointCreateContact"));
    if (g_recording)
        g_contacts.push_back(*c);
    return real(world, group, c);
}

TEST_F(PhysicsTest, ContactsGetTheOneFixedSurface)
{
    typedef std::unique_ptr<OdeWorld::Object> ObjectPtr;
    ObjectPtr floor(world->createObject(true, 1));
    ASSERT_TRUE(floor->addBox(vec({10, 10, 1, 0, 0, -0.5f, 0, 0, 0})));
    ObjectPtr box(world->createObject(false, 1));
    ASSERT_TRUE(box->addBox(vec({1, 1, 1, 0, 0, 0, 0, 0, 0})));
    box->finalize();
    box->setPosition(0, 0, 0.49);

    g_contacts.clear();
    g_recording = true;
    collideOnly(*world);
    g_recording = false;

    // A box flat on a box: the four corners, no more.
    ASSERT_EQ(4u, g_contacts.size());
    EXPECT_EQ(4, contactsOn(box->getBody(), nullptr));
    for (const dContact& c : g_contacts)
    {
        const dSurfaceParameters& s = c.surface;
        EXPECT_EQ(0x331c, s.mode);
        EXPECT_EQ(0.5, s.mu);
        EXPECT_EQ(0, s.bounce);
        EXPECT_EQ(0.1, s.soft_erp);
        EXPECT_EQ(0.01, s.soft_cfm);
        EXPECT_EQ(0, s.slip1);
        EXPECT_EQ(0, s.slip2);
        // Never written: they stay as the zeroed buffer started.
        EXPECT_EQ(0, s.mu2);
        EXPECT_EQ(0, s.bounce_vel);
        EXPECT_EQ(0, s.motion1);
        EXPECT_EQ(0, s.motion2);
        EXPECT_EQ(0, s.motionN);
        EXPECT_EQ(0, s.rho);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(0, c.fdir1[i]);
        EXPECT_GT(c.geom.depth, 0);
    }
    world->step();
}
