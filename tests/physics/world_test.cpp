/*
 * Drives an OdeWorld through the PhysicsTest fixture and checks what bodies do, often reading the
 * state straight from ODE. Small builders make a floor or boxes, each test steps the world, and
 * the results are compared with hand-worked positions, contact counts or enabled flags. Contact
 * tests first call collideOnly, then count, and only then step. Objects live in owning pointers,
 * so resetting a pointer or leaving a scope is how most tests take a body out of the world.
 */
#include <cmath>
#include <memory>
#include <vector>

#include "PhysicsTestSupport.h"

namespace
{

typedef std::unique_ptr<OdeWorld::Object> ObjectPtr;

ObjectPtr staticFloor(OdeWorld& w)
{
    ObjectPtr floor(w.createObject(true, 1));
    // The box is 1 thick and centred at z = -0.5, so its top face lies at z = 0 and a unit box or
    // a ball of radius 0.5 rests with its centre at 0.5.
    EXPECT_TRUE(floor->addBox(vec({40, 40, 1, 0, 0, -0.5f, 0, 0, 0})));
    floor->finalize();
    return floor;
}

// An empty list counts as asleep. Every pointer must be set, since removed slots are not skipped
// here.
bool allAsleep(const std::vector<ObjectPtr>& objects)
{
    for (size_t i = 0; i < objects.size(); ++i)
        if (dBodyIsEnabled(objects[i]->getBody()))
            return false;
    return true;
}

// Steps until every body sleeps; false if that never happens.
bool stepUntilAsleep(OdeWorld& w, const std::vector<ObjectPtr>& objects, int max_steps = 20000)
{
    for (int i = 0; i < max_steps; ++i)
    {
        // Stepping comes before the test, so even a world already at rest advances once. At a
        // thousand steps a second the default limit is 20 simulated seconds.
        w.step();
        if (allAsleep(objects))
            return true;
    }
    return false;
}

// A shape class that only counts how often the narrow phase is asked about it.
int g_probe_calls = 0;
int probeCollide(dGeomID, dGeomID, int, dContactGeom*, int)
{
    ++g_probe_calls;
    // Zero contacts means a probe never pushes anything, so counting does not disturb the bodies.
    return 0;
}
dColliderFn* probeCollider(int) { return probeCollide; }
// The bounds ignore where the shape is: every probe claims the cube from -1 to 1, so any two
// probes overlap in the broad phase and only the world's own filtering can keep a pair from the
// collider.
void probeAABB(dGeomID, dReal aabb[6])
{
    for (int i = 0; i < 3; ++i)
    {
        aabb[2 * i] = -1;
        aabb[2 * i + 1] = 1;
    }
}
// ODE has room for only a few user classes and offers no call to give one back, so register once
// per test and reuse the number.
int probeClass()
{
    dGeomClass c = {sizeof(int), probeCollider, probeAABB, nullptr, nullptr};
    return dCreateGeomClass(&c);
}

} // namespace

TEST_F(PhysicsTest, BoxesAtRestSleepAndWakeWhenABodyGoesOrGravityIsSet)
{
    ObjectPtr floor = staticFloor(*world);
    std::vector<ObjectPtr> boxes;
    // The boxes stand 3 apart and are 1 wide, so they never touch. None can wake another through a
    // contact; a wake-up has to come from the world.
    boxes.push_back(dynamicBox(*world, -3, 0, 0.5f));
    boxes.push_back(dynamicBox(*world, 0, 0, 0.5f));
    boxes.push_back(dynamicBox(*world, 3, 0, 0.5f));
    ObjectPtr doomed = dynamicBox(*world, 6, 0, 0.5f);
    // The doomed box goes in last so that pop_back destroys exactly this one.
    boxes.push_back(std::move(doomed));

    ASSERT_TRUE(stepUntilAsleep(*world, boxes));
    // Resting on the floor, not sunk through it.
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_NEAR(0.5, boxes[i]->getPosition()[2], 0.02);

    // Destroying any body wakes every other one.
    boxes.pop_back();
    EXPECT_EQ(3u, world->getNumBodies());
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_TRUE(dBodyIsEnabled(boxes[i]->getBody()));

    // Setting gravity wakes them, also to the value it already has.
    ASSERT_TRUE(stepUntilAsleep(*world, boxes));
    // This repeats the default gravity, so a shortcut that skips unchanged values would fail here.
    world->setGravity(0, 0, -9.81f);
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_TRUE(dBodyIsEnabled(boxes[i]->getBody()));

    ASSERT_TRUE(stepUntilAsleep(*world, boxes));
    world->setGravity(0, 0, 0);
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_TRUE(dBodyIsEnabled(boxes[i]->getBody()));
}

// Bodies removed in any order leave every other body known to the world:
// each is still woken when another goes, and still taken out of collision
// once it is beyond reach.
TEST_F(PhysicsTest, RemovalInAnyOrderKeepsTheOtherBodiesRegistered)
{
    // The orders cover the first, last and middle body alone, runs from either end, mixed orders
    // and removal of all five. The numbers are slots in boxes, not positions among the survivors.
    const std::vector<std::vector<int> > orders = {{0},          {4},          {2},
                                                   {0, 1, 2, 3}, {4, 3, 2, 1}, {2, 0, 4, 1},
                                                   {1, 3, 0},    {3, 4, 0, 2}, {0, 1, 2, 3, 4}};
    for (const std::vector<int>& order : orders)
    {
        std::vector<ObjectPtr> boxes;
        for (int i = 0; i < 5; ++i)
            boxes.push_back(dynamicBox(*world, 3.0f * i, 0, 0.5f));
        for (size_t k = 0; k < order.size(); ++k)
        {
            // Disabling the rest by hand before each removal ensures that an enabled body
            // afterwards was woken by that removal and not by an earlier one.
            for (size_t i = 0; i < boxes.size(); ++i)
                if (boxes[i])
                    dBodyDisable(boxes[i]->getBody());
            // reset leaves a null slot instead of shifting the others, so later numbers in the
            // order still name the same boxes.
            boxes[order[k]].reset();
            for (size_t i = 0; i < boxes.size(); ++i)
            {
                if (!boxes[i])
                    continue;
                EXPECT_TRUE(dBodyIsEnabled(boxes[i]->getBody()))
                    << "box " << i << " after removal " << k;
            }
        }
        EXPECT_EQ(5 - order.size(), world->getNumBodies());

        // Far out along x, but still 3 apart in y so the survivors do not overlap. A body the
        // world had lost track of would keep its shape enabled after the step.
        for (size_t i = 0; i < boxes.size(); ++i)
            if (boxes[i])
                dBodySetPosition(boxes[i]->getBody(), 1.5e8, 3.0 * i, 0);
        world->step();
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            if (!boxes[i])
                continue;
            EXPECT_FALSE(dGeomIsEnabled(boxes[i]->getGeoms()[0])) << "box " << i;
        }
        // All orders share one world, so it has to be empty again before the next five boxes are
        // made.
        boxes.clear();
        EXPECT_EQ(0u, world->getNumBodies());
    }
}

// Inside a batch of removals nobody is woken; the end of the outermost batch
// wakes every body left, once, and only when a body went.
TEST_F(PhysicsTest, BatchOfRemovalsWakesTheRestOnlyAtItsEnd)
{
    std::vector<ObjectPtr> boxes;
    for (int i = 0; i < 5; ++i)
        boxes.push_back(dynamicBox(*world, 3.0f * i, 0, 0.5f));
    auto sleepAll = [&]() {
        for (size_t i = 0; i < boxes.size(); ++i)
            if (boxes[i])
                dBodyDisable(boxes[i]->getBody());
    };
    auto awake = [&]() {
        int n = 0;
        for (size_t i = 0; i < boxes.size(); ++i)
            if (boxes[i] && dBodyIsEnabled(boxes[i]->getBody()))
                ++n;
        return n;
    };

    sleepAll();
    world->beginRemovals();
    // Two begins need two ends: the first end leaves the outer batch open, and only the second
    // wakes boxes 1, 2 and 4.
    world->beginRemovals();
    boxes[0].reset();
    boxes[3].reset();
    EXPECT_EQ(0, awake());
    world->endRemovals();
    EXPECT_EQ(0, awake()) << "an inner batch ended";
    world->endRemovals();
    EXPECT_EQ(3, awake());
    EXPECT_EQ(3u, world->getNumBodies());

    sleepAll();
    world->beginRemovals();
    world->endRemovals();
    EXPECT_EQ(0, awake()) << "nothing removed";

    // An end without a beginning changes nothing: a removal wakes the rest.
    world->endRemovals();
    // Boxes 1, 2 and 4 are still disabled at this point. Removing 1 must wake 2 and 4 at once,
    // which fails if the surplus end upset the nesting count.
    boxes[1].reset();
    EXPECT_EQ(2, awake());
}

TEST_F(PhysicsTest, DroppedBallComesToRestWithoutBouncing)
{
    ObjectPtr floor = staticFloor(*world);
    ObjectPtr ball(world->createObject(false, 1));
    ASSERT_TRUE(ball->addSphere(vec({0.5f, 0, 0, 0})));
    ball->finalize();
    ball->setPosition(0, 0, 2);

    bool touched = false;
    // Both start outside the range the ball can reach, so the first step after touching replaces
    // them.
    double lowest = 10, highest_after = -10;
    int step = 0;
    // The step counter outlives the loop because it is checked below as the settling time.
    for (; step < 20000 && dBodyIsEnabled(ball->getBody()); ++step)
    {
        world->step();
        double z = ball->getPosition()[2];
        // The threshold lies 0.02 above the resting height of 0.5, so the approach counts as
        // touching while the fall from 2 does not reach highest_after.
        if (z < 0.52)
            touched = true;
        if (touched)
        {
            lowest = std::min(lowest, z);
            highest_after = std::max(highest_after, z);
        }
    }
    ASSERT_TRUE(touched);
    EXPECT_FALSE(dBodyIsEnabled(ball->getBody())) << "never fell asleep";
    EXPECT_LT(step, 2000) << "takes more than two seconds to settle";
    EXPECT_NEAR(0.5, ball->getPosition()[2], 0.01);
    // The soft contact sinks in and pushes back out a few centimetres; a
    // bounce would carry the ball back up towards where it was dropped from.
    const double drop = 2 - 0.5;
    // The drop is 1.5, so the centre may rise to 0.65 at most after touching.
    EXPECT_LT(highest_after - 0.5, 0.1 * drop);
    EXPECT_GT(lowest, 0.4);
}

TEST_F(PhysicsTest, FreeFallOverOneSecondMatchesTheFormula)
{
    ObjectPtr ball(world->createObject(false, 1));
    ASSERT_TRUE(ball->addSphere(vec({0.5f, 0, 0, 0})));
    ball->finalize();
    const double z0 = 100;
    ball->setPosition(0, 0, z0);
    for (int i = 0; i < 1000; ++i)
        world->step();
    const double t = 1.0, g = 9.81;
    const double expected = g * t * t / 2;
    const double fallen = z0 - ball->getPosition()[2];
    // The formula gives 4.905. Stepwise integration adds about 0.005 at a step of one millisecond,
    // well inside the one percent margin of 0.049.
    EXPECT_NEAR(expected, fallen, 0.01 * expected);
    EXPECT_TRUE(dBodyIsEnabled(ball->getBody()));
}

TEST_F(PhysicsTest, NarrowPhaseIsNeverAskedAboutOneBodyOrTwoStaticShapes)
{
    const int cls = probeClass();
    dSpaceID space = world->getSpaceID();
    dBodyID a = world->createBody();
    dBodyID b = world->createBody();

    // A null body leaves the shape unattached, which ODE treats as static. The last two cases show
    // that the probes do get asked about when they should.
    struct Case
    {
        const char* what;
        dBodyID first, second;
        bool asked;
    } cases[] = {
        {"two static shapes", nullptr, nullptr, false},
        {"two shapes of one body", a, a, false},
        {"a body and a static shape", a, nullptr, true},
        {"two bodies", a, b, true},
    };
    for (const Case& c : cases)
    {
        dGeomID g1 = dCreateGeom(cls);
        dGeomID g2 = dCreateGeom(cls);
        dSpaceAdd(space, g1);
        dSpaceAdd(space, g2);
        if (c.first)
            dGeomSetBody(g1, c.first);
        if (c.second)
            dGeomSetBody(g2, c.second);
        g_probe_calls = 0;
        world->step();
        EXPECT_EQ(c.asked, g_probe_calls > 0) << c.what;
        // Both shapes must go before the next case, because probes always overlap and leftovers
        // would pair up with the new ones. The two bodies are kept for all cases.
        dGeomDestroy(g1);
        dGeomDestroy(g2);
    }
    world->destroyBody(a);
    world->destroyBody(b);
}

TEST_F(PhysicsTest, OverlappingShapesOfOneCompoundMakeNoContacts)
{
    // Without gravity, only contacts between the compound's own shapes could move it.
    world->setGravity(0, 0, 0);
    ObjectPtr compound(world->createObject(false, 1));
    ASSERT_TRUE(compound->addBox(vec({2, 2, 2, 0, 0, 0, 0, 0, 0})));
    ASSERT_TRUE(compound->addSphere(vec({1, 0.5f, 0, 0})));
    ASSERT_TRUE(compound->addCapsule(vec({0.5f, 1, 0, 0.3f, 0, 0, 0, 0})));
    compound->finalize();
    compound->setPosition(0, 0, 10);

    collideOnly(*world);
    EXPECT_EQ(0, contactsOn(compound->getBody(), nullptr));
    world->step();

    // It keeps its pose: nothing inside pushes it apart.
    for (int i = 0; i < 200; ++i)
        world->step();
    const dReal* p = compound->getPosition();
    EXPECT_NEAR(0, p[0], 1e-9);
    EXPECT_NEAR(0, p[1], 1e-9);
    EXPECT_NEAR(10, p[2], 1e-9);
}

TEST_F(PhysicsTest, BodyOnTwoStaticShapesGetsContactsFromBoth)
{
    ObjectPtr ground(world->createObject(true, 1));
    ASSERT_TRUE(ground->addPlane(vec({0, 0, 1, 0})));
    ObjectPtr wall(world->createObject(true, 1));
    // The wall is 1 thick around x = 1.49, so its near face is at 0.99. The ball of radius 1 sinks
    // 0.01 into it and, from z = 0.99, equally deep into the ground: one contact each.
    ASSERT_TRUE(wall->addBox(vec({1, 4, 4, 1.49f, 0, 1, 0, 0, 0})));
    ObjectPtr ball(world->createObject(false, 1));
    ASSERT_TRUE(ball->addSphere(vec({1, 0, 0, 0})));
    ball->finalize();
    ball->setPosition(0, 0, 0.99);

    collideOnly(*world);
    int with_static = 0;
    // The return value counts all contacts on the first body; the last argument receives those
    // shared with the second, where null stands for static shapes.
    const int total = contactsOn(ball->getBody(), nullptr, &with_static);
    EXPECT_EQ(2, total);
    EXPECT_EQ(total, with_static);
    world->step();

    wall.reset();
    collideOnly(*world);
    EXPECT_EQ(1, contactsOn(ball->getBody(), nullptr));
    world->step();
}

TEST_F(PhysicsTest, TwoBodiesTouchingInSeveralPairsGetContactsFromOnePair)
{
    world->setGravity(0, 0, 0);
    ObjectPtr a(world->createObject(false, 1));
    ObjectPtr b(world->createObject(false, 1));
    // Raw pointers are listed because an initializer list copies its elements and a unique_ptr
    // cannot be copied.
    for (OdeWorld::Object* o : {a.get(), b.get()})
    {
        ASSERT_TRUE(o->addBox(vec({1, 1, 1, -0.3f, 0, 0, 0, 0, 0})));
        ASSERT_TRUE(o->addBox(vec({1, 1, 1, 0.3f, 0, 0, 0, 0, 0})));
        o->finalize();
    }
    // Unit boxes 0.9 apart overlap by 0.1, and each box of one body meets both of the other,
    // making four touching pairs. Each overlap has four corners, so one pair explains up to four
    // contacts where all pairs could give sixteen.
    b->setPosition(0, 0, 0.9);

    collideOnly(*world);
    int between = 0;
    contactsOn(a->getBody(), b->getBody(), &between);
    EXPECT_GT(between, 0);
    EXPECT_LE(between, 4);
    world->step();
}

TEST_F(PhysicsTest, JoinedBodiesPassThroughEachOther)
{
    world->setGravity(0, 0, 0);
    enum Join
    {
        NONE,
        HINGE,
        AMOTOR
    };
    for (Join join : {NONE, HINGE, AMOTOR})
    {
        ObjectPtr a = dynamicBox(*world, 0, 0, 5);
        // The centres are 0.5 apart and the boxes 1 wide, so they overlap by half. The unjoined
        // pass is the control showing that this setup does produce contacts.
        ObjectPtr b = dynamicBox(*world, 0.5f, 0, 5);
        dJointID joint = nullptr;
        if (join == HINGE)
            joint = world->createHinge(a->getBody(), b->getBody(), 0.25f, 0, 5, 0, 0, 1);
        if (join == AMOTOR)
            joint = world->createAMotor(a->getBody(), b->getBody());
        EXPECT_EQ(join != NONE, joint != nullptr);

        collideOnly(*world);
        int between = 0;
        contactsOn(a->getBody(), b->getBody(), &between);
        if (join == NONE)
        {
            EXPECT_GT(between, 0);
        }
        else
        {
            EXPECT_EQ(0, between) << "join " << join;
        }
        world->step();
        for (int i = 0; i < 300; ++i)
            world->step();
        // Unjoined, the contacts push the overlapping boxes apart.
        const double gap = b->getPosition()[0] - a->getPosition()[0];
        if (join == NONE)
        {
            EXPECT_GT(gap, 0.6);
        }
        else
        {
            // With no contacts and no gravity nothing moves the pair, so the starting gap of 0.5
            // must survive.
            EXPECT_NEAR(0.5, gap, 1e-6) << "join " << join;
        }
    }
}

TEST_F(PhysicsTest, EmptyWorldStepsWithoutEffect)
{
    world->enableAllBodies();
    for (int i = 0; i < 100; ++i)
        world->step();
    EXPECT_EQ(0u, world->getNumBodies());
    dVector3 g;
    dWorldGetGravity(world->getWorldID(), g);
    // The value is narrowed to float first, since -9.81f held in a double dReal differs from the
    // double -9.81.
    EXPECT_FLOAT_EQ(-9.81f, static_cast<float>(g[2]));
    EXPECT_NE(0, dWorldGetAutoDisableFlag(world->getWorldID()));
}

TEST_F(PhysicsTest, HingeIsAttachedWithAnchorAndAxisInWorldCoordinates)
{
    ObjectPtr a = dynamicBox(*world, 0, 0, 5);
    ObjectPtr b = dynamicBox(*world, 2, 0, 5);
    // Body a is at z = 5, so an anchor wrongly taken as relative to it would read back as z = 10
    // instead of 5.
    dJointID h = world->createHinge(a->getBody(), b->getBody(), 1, 0, 5, 0, 1, 0);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(dJointTypeHinge, dJointGetType(h));
    EXPECT_EQ(a->getBody(), dJointGetBody(h, 0));
    EXPECT_EQ(b->getBody(), dJointGetBody(h, 1));
    dVector3 anchor, axis;
    dJointGetHingeAnchor(h, anchor);
    dJointGetHingeAxis(h, axis);
    EXPECT_NEAR(1, anchor[0], 1e-9);
    EXPECT_NEAR(5, anchor[2], 1e-9);
    EXPECT_NEAR(1, axis[1], 1e-9);

    // One end may be the static environment.
    dJointID m = world->createAMotor(nullptr, b->getBody());
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(dJointTypeAMotor, dJointGetType(m));
}
