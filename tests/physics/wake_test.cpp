// Bodies asleep on a support wake when the support goes, moves or turns: a
// static object or a plane removed wakes every body, as a removed body does
// (batched in the same way); a static object moved or turned wakes the bodies
// that touch it before or after, and no other.

#include <memory>
#include <vector>

#include "PhysicsTestSupport.h"

namespace
{

typedef std::unique_ptr<OdeWorld::Object> ObjectPtr;

// A static 4 x 4 x 1 box whose top is at z 1.
ObjectPtr staticSupport(OdeWorld& w, float x = 0, float y = 0)
{
    ObjectPtr o(w.createObject(true, 1));
    EXPECT_TRUE(o->addBox(vec({4, 4, 1, 0, 0, 0, 0, 0, 0})));
    o->finalize();
    o->setPosition(x, y, 0.5);
    return o;
}

// The plane z = 0 as the plane primitive makes it: a dynamic object that gets
// no body.
ObjectPtr planeFloor(OdeWorld& w)
{
    ObjectPtr o(w.createObject(false, 1));
    EXPECT_TRUE(o->addPlane(vec({0, 0, 1, 0})));
    o->finalize();
    EXPECT_EQ(nullptr, o->getBody());
    return o;
}

bool asleep(const ObjectPtr& o) { return !dBodyIsEnabled(o->getBody()); }

// Steps until every one of the bodies sleeps; false if that never happens.
bool stepUntilAsleep(OdeWorld& w, const std::vector<const ObjectPtr*>& bodies)
{
    for (int i = 0; i < 20000; ++i)
    {
        w.step();
        bool all = true;
        for (const ObjectPtr* b : bodies)
            all = all && asleep(*b);
        if (all)
            return true;
    }
    return false;
}

void steps(OdeWorld& w, int n)
{
    for (int i = 0; i < n; ++i)
        w.step();
}

double z(const ObjectPtr& o) { return o->getPosition()[2]; }

} // namespace

TEST_F(PhysicsTest, BoxOnAStaticBoxFallsWhenTheStaticBoxIsDestroyed)
{
    ObjectPtr support = staticSupport(*world);
    ObjectPtr box = dynamicBox(*world, 0, 0, 1.6f);
    ASSERT_TRUE(stepUntilAsleep(*world, {&box}));
    ASSERT_NEAR(1.5, z(box), 0.02);

    support.reset();
    EXPECT_TRUE(dBodyIsEnabled(box->getBody()));
    steps(*world, 500);
    // Half a second of free fall: about 1.2 units down.
    EXPECT_LT(z(box), 0.5);
}

TEST_F(PhysicsTest, BoxOnAStaticBoxFallsWhenTheStaticBoxIsMovedAway)
{
    ObjectPtr support = staticSupport(*world);
    ObjectPtr box = dynamicBox(*world, 0, 0, 1.6f);
    ASSERT_TRUE(stepUntilAsleep(*world, {&box}));

    support->setPosition(20, 0, 0.5);
    EXPECT_TRUE(dBodyIsEnabled(box->getBody()));
    steps(*world, 500);
    EXPECT_LT(z(box), 0.5);
    EXPECT_NEAR(0, box->getPosition()[0], 1e-3) << "it falls straight down";
}

TEST_F(PhysicsTest, BoxOnAStaticBoxWakesWhenTheStaticBoxTurns)
{
    // The box rests near one edge of the support, which turns about its own
    // centre so that the box's side goes down, more steeply than friction
    // holds: the box follows the top down and slides off.
    ObjectPtr support = staticSupport(*world, 0, 1.5f);
    ObjectPtr box = dynamicBox(*world, 0, 0, 1.6f);
    ASSERT_TRUE(stepUntilAsleep(*world, {&box}));

    support->setRotation(-0.6f, 0, 0);
    EXPECT_TRUE(dBodyIsEnabled(box->getBody()));
    steps(*world, 1500);
    EXPECT_LT(z(box), 0);
    EXPECT_LT(box->getPosition()[1], -1) << "off the low side";
}

TEST_F(PhysicsTest, BoxOnAPlaneFallsWhenThePlaneIsDestroyed)
{
    ObjectPtr floor = planeFloor(*world);
    ObjectPtr box = dynamicBox(*world, 0, 0, 0.6f);
    ASSERT_TRUE(stepUntilAsleep(*world, {&box}));
    ASSERT_NEAR(0.5, z(box), 0.02);

    floor.reset();
    EXPECT_TRUE(dBodyIsEnabled(box->getBody()));
    steps(*world, 500);
    EXPECT_LT(z(box), 0);
}

TEST_F(PhysicsTest, PlaneOfAStaticObjectWakesTheBodiesWhenItGoes)
{
    ObjectPtr floor(world->createObject(true, 1));
    ASSERT_TRUE(floor->addPlane(vec({0, 0, 1, 0})));
    ObjectPtr box = dynamicBox(*world, 0, 0, 0.6f);
    ASSERT_TRUE(stepUntilAsleep(*world, {&box}));
    floor.reset();
    steps(*world, 500);
    EXPECT_LT(z(box), 0);
}

// A box on a box on the support: the lower one is woken, and wakes the one
// on it through their contact in the next step.
TEST_F(PhysicsTest, StackOnAStaticBoxFallsWhenTheStaticBoxIsMovedAway)
{
    ObjectPtr support = staticSupport(*world);
    ObjectPtr lower = dynamicBox(*world, 0, 0, 1.55f);
    ObjectPtr upper = dynamicBox(*world, 0, 0, 2.6f);
    ASSERT_TRUE(stepUntilAsleep(*world, {&lower, &upper}));
    ASSERT_NEAR(2.5, z(upper), 0.05);

    support->setPosition(0, 20, 0.5);
    steps(*world, 500);
    EXPECT_LT(z(lower), 0.5);
    EXPECT_LT(z(upper), 1.5);
}

// Where the object lands matters as well as where it was: bodies it is put
// into (or onto) wake and are pushed out.
TEST_F(PhysicsTest, StaticBoxMovedOntoSleepingBodiesWakesThem)
{
    ObjectPtr floor = planeFloor(*world);
    ObjectPtr box = dynamicBox(*world, 20, 0, 0.6f);
    ObjectPtr support = staticSupport(*world, 0, 0);
    ASSERT_TRUE(stepUntilAsleep(*world, {&box}));

    // Half sunk into the support's new place.
    support->setPosition(20, 0, 0.5);
    EXPECT_TRUE(dBodyIsEnabled(box->getBody()));
}

// The support removed inside a batch wakes nobody until the batch ends.
TEST_F(PhysicsTest, StaticObjectRemovedInABatchWakesTheBodiesAtItsEnd)
{
    ObjectPtr floor(world->createObject(true, 1));
    ASSERT_TRUE(floor->addPlane(vec({0, 0, 1, -5})));
    ObjectPtr support = staticSupport(*world);
    ObjectPtr box = dynamicBox(*world, 0, 0, 1.6f);
    ASSERT_TRUE(stepUntilAsleep(*world, {&box}));

    world->beginRemovals();
    support.reset();
    EXPECT_TRUE(asleep(box));
    world->endRemovals();
    EXPECT_TRUE(dBodyIsEnabled(box->getBody()));

    // An object with no shapes at all (a model without physics shapes)
    // takes nothing away: it wakes nobody.
    ASSERT_TRUE(stepUntilAsleep(*world, {&box}));
    ObjectPtr empty(world->createObject(true, 1));
    empty.reset();
    EXPECT_TRUE(asleep(box));
}

// A static object moved every step far from the sleeping bodies leaves them
// asleep; one that is set to where it already is wakes nobody, also on it.
TEST_F(PhysicsTest, FarStaticObjectMovedEveryStepLeavesSleepingBodiesAsleep)
{
    ObjectPtr floor = planeFloor(*world);
    std::vector<ObjectPtr> boxes;
    std::vector<const ObjectPtr*> all;
    for (int i = 0; i < 20; ++i)
        boxes.push_back(dynamicBox(*world, 1.5f * (i % 5), 1.5f * (i / 5), 0.6f));
    ObjectPtr platform = staticSupport(*world, 100, 0);
    ObjectPtr rider = dynamicBox(*world, 100, 0, 1.6f);
    for (const ObjectPtr& b : boxes)
        all.push_back(&b);
    all.push_back(&rider);
    ASSERT_TRUE(stepUntilAsleep(*world, all));

    for (int i = 0; i < 500; ++i)
    {
        platform->setPosition(100, 0, 0.5);
        platform->setRotation(0, 0, 0);
        world->step();
    }
    EXPECT_TRUE(asleep(rider)) << "a pose set to what it is moves nothing";

    for (int i = 0; i < 1000; ++i)
    {
        const float t = 0.001f * static_cast<float>(i);
        platform->setPosition(100 + t, 10 * t, 0.5);
        platform->setRotation(0, 0, t);
        world->step();
        for (size_t k = 0; k < boxes.size(); ++k)
            ASSERT_TRUE(asleep(boxes[k])) << "box " << k << " woken at step " << i;
    }
    EXPECT_FALSE(asleep(rider)) << "the body riding the platform is woken";
}

// Planes do not move where they collide, so moving an object that holds
// only a plane wakes nobody; moving a static compound of a box and a plane
// wakes what touches the box, not what rests on the plane.
TEST_F(PhysicsTest, MovingAPlaneWakesNobody)
{
    ObjectPtr floor = planeFloor(*world);
    ObjectPtr box = dynamicBox(*world, 0, 0, 0.6f);
    ObjectPtr compound(world->createObject(true, 1));
    ASSERT_TRUE(compound->addPlane(vec({0, 0, 1, 0})));
    ASSERT_TRUE(compound->addBox(vec({1, 1, 1, 0, 0, 0, 0, 0, 0})));
    compound->setPosition(50, 0, 0.5);
    ASSERT_TRUE(stepUntilAsleep(*world, {&box}));

    floor->setPosition(0, 0, 5);
    floor->setRotation(1, 0, 0);
    compound->setPosition(60, 0, 0.5);
    compound->setRotation(0, 0, 1);
    EXPECT_TRUE(asleep(box));
}
