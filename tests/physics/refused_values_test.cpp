// Values ODE aborts the process on never reach it: each gets a defined outcome.
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "PhysicsTestSupport.h"

namespace
{

// Objects made inside a loop are deleted at the end of each pass, so the shapes of one case cannot
// meet those of the next.
typedef std::unique_ptr<OdeWorld::Object> ObjectPtr;

// An ordered comparison with NaN is false, so a plain test such as size <= 0 does not catch it.
// Infinity in turn passes a test for size > 0. Both therefore need cases of their own beside zero
// and negative values.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Picks the adder by name, so one table can cover different shapes. A name that matches none of
// the four tests goes to addPlane. The result is the adder's own: true when the shape was made.
bool add(OdeWorld::Object& o, const std::string& adder, refptr<std::vector<float> > v)
{
    if (adder == "box")
        return o.addBox(v);
    if (adder == "sphere")
        return o.addSphere(v);
    if (adder == "capsule")
        return o.addCapsule(v);
    if (adder == "cylinder")
        return o.addCylinder(v);
    return o.addPlane(v);
}

// A dynamic unit sphere of mass 1 at (0, 0, 5), awake, at rest.
ObjectPtr ball(OdeWorld& w)
{
    ObjectPtr o(w.createObject(false, 1));
    EXPECT_TRUE(o->addSphere(vec({0.5f, 0, 0, 0})));
    // finalize comes before setMass, which replaces the mass that follows from the shape, about
    // 0.52 for radius 0.5 at density 1.
    o->finalize();
    o->setMass(1);
    o->setPosition(0, 0, 5);
    return o;
}

} // namespace

TEST_F(PhysicsTest, AddersRefuseSizesAndPlacementsThatOdeCannotTake)
{
    struct Case
    {
        const char* adder;
        // Sizes and offsets are judged after scaling: an offset of 100 at scale 1e6 is refused as
        // 1e8, and a side of 1 at scale 1e-10 as too small.
        float scale;
        // Sizes first, then offset, then angles; a plane takes a normal and distance as four
        // values, or a point and angles as six. The limit on lengths lies between 1e7, which the
        // next test accepts as a box side, and 2e7, refused here.
        refptr<std::vector<float> > params;
        const char* what;
    } cases[] = {
        {"box", 1, vec({-1, 1, 1, 0, 0, 0, 0, 0, 0}), "negative side"},
        {"box", 1, vec({0, 0, 0, 0, 0, 0, 0, 0, 0}), "zero sides"},
        {"box", 1, vec({1, 1, 0, 0, 0, 0, 0, 0, 0}), "no thickness"},
        {"box", 1e-10f, vec({1, 1, 1, 0, 0, 0, 0, 0, 0}), "scaled below the smallest size"},
        {"sphere", 1, vec({0, 0, 0, 0}), "zero radius"},
        {"capsule", 1, vec({0, 1, 0, 0, 0, 0, 0, 0}), "zero radius"},
        {"cylinder", 1, vec({1, 0, 0, 0, 0, 0, 0, 0}), "no length"},
        {"cylinder", 1, vec({0, 1, 0, 0, 0, 0, 0, 0}), "zero radius"},
        {"box", 1, vec({1, kNaN, 1, 0, 0, 0, 0, 0, 0}), "NaN side"},
        {"box", 1, vec({1, 1, kInf, 0, 0, 0, 0, 0, 0}), "infinite side"},
        {"box", 1, vec({FLT_MAX, 1, 1, 0, 0, 0, 0, 0, 0}), "side beyond the world's extent"},
        {"box", 1e30f, vec({1, 1, 1, 0, 0, 0, 0, 0, 0}), "scaled beyond the world's extent"},
        {"sphere", 1, vec({2e7f, 0, 0, 0}), "radius beyond the world's extent"},
        {"capsule", 1, vec({1, 2e7f, 0, 0, 0, 0, 0, 0}), "length beyond the world's extent"},
        {"box", 1, vec({1, 1, 1, kNaN, 0, 0, 0, 0, 0}), "NaN offset"},
        {"box", 1, vec({1, 1, 1, 0, -kInf, 0, 0, 0, 0}), "infinite offset"},
        {"box", 1, vec({1, 1, 1, 0, 0, 2e7f, 0, 0, 0}), "offset beyond the world's extent"},
        {"box", 1, vec({1, 1, 1, 0, 0, 0, kNaN, 0, 0}), "NaN angle"},
        {"box", 1, vec({1, 1, 1, 0, 0, 0, 0, 0, kInf}), "infinite angle"},
        {"box", -1, vec({1, 1, 1, 0, 0, 0, 0, 0, 0}), "negative scale"},
        {"box", kNaN, vec({1, 1, 1, 0, 0, 0, 0, 0, 0}), "NaN scale"},
        {"box", 1e6f, vec({1, 1, 1, 100, 0, 0, 0, 0, 0}), "scaled offset beyond the extent"},
        {"sphere", 1, vec({-0.5f, 0, 0, 0}), "negative radius"},
        {"sphere", 1, vec({kNaN, 0, 0, 0}), "NaN radius"},
        {"sphere", 1, vec({1, 0, kInf, 0}), "infinite offset"},
        {"capsule", 1, vec({0.5f, -1, 0, 0, 0, 0, 0, 0}), "negative length"},
        {"capsule", 1, vec({kNaN, 1, 0, 0, 0, 0, 0, 0}), "NaN radius"},
        {"capsule", 1, vec({0.5f, 1, 0, 0, 0, kNaN, 0, 0}), "NaN angle"},
        {"cylinder", 1, vec({-0.5f, 1, 0, 0, 0, 0, 0, 0}), "negative radius"},
        {"cylinder", 1, vec({0.5f, kInf, 0, 0, 0, 0, 0, 0}), "infinite length"},
        {"plane", 1, vec({0, 0, 0, 1}), "zero normal"},
        {"plane", 1, vec({kNaN, 0, 1, 0}), "NaN normal"},
        {"plane", 1, vec({0, 0, 1, kInf}), "infinite distance"},
        {"plane", 1, vec({kNaN, 0, 0, 0, 0, 0}), "NaN point"},
        {"plane", 1, vec({0, 0, 0, 0, kInf, 0}), "infinite angle"},
        {"plane", kNaN, vec({0, 0, 1, 0, 0, 0}), "NaN scale for a point"},
    };
    for (const Case& c : cases)
    {
        ObjectPtr o(world->createObject(false, c.scale));
        EXPECT_FALSE(add(*o, c.adder, c.params)) << c.adder << ": " << c.what;
        // A refusal leaves no trace: no shape in the list, and no body either, though the object
        // is dynamic.
        EXPECT_TRUE(o->getGeoms().empty()) << c.adder << ": " << c.what;
        EXPECT_EQ(nullptr, o->getBody()) << c.adder << ": " << c.what;
        o->finalize();
        world->step();
    }
    // A 4-value plane is never scaled, so a NaN scale does not touch it.
    ObjectPtr o(world->createObject(false, kNaN));
    EXPECT_TRUE(o->addPlane(vec({0, 0, 1, 0})));
    // A tiny but non-zero normal is scaled to unit length.
    EXPECT_TRUE(o->addPlane(vec({0, 0, 1e-30f, 1e-30f})));
    dVector4 p;
    // Index 1 is the second plane. The square of 1e-30 is 1e-60, which is 0 in float, so the
    // normal's length has to be found with more range or after scaling up.
    dGeomPlaneGetParams(o->getGeoms()[1], p);
    EXPECT_NEAR(1, p[2], 1e-9);
}

TEST_F(PhysicsTest, TinyShapesAndACapsuleWithoutStraightPartAreMadeAndCollide)
{
    struct Case
    {
        const char* adder;
        refptr<std::vector<float> > params;
    } cases[] = {
        {"box", vec({1e-8f, 1, 1, 0, 0, 0, 0, 0, 0})},
        {"sphere", vec({1e-8f, 0, 0, 0})},
        {"capsule", vec({0.5f, 0, 0, 0, 0, 0, 0, 0})},
        {"capsule", vec({1e-8f, 1e-8f, 0, 0, 0, 0, 0, 0})},
        {"cylinder", vec({1, 1e-8f, 0, 0, 0, 0, 0, 0})},
        {"cylinder", vec({1e-8f, 1, 0, 0, 0, 0, 0, 0})},
        {"box", vec({1e7f, 1e7f, 1e7f, 0, 0, 0, 0, 0, 0})},
    };
    // Something of every kind for them to meet.
    ObjectPtr others(world->createObject(true, 1));
    ASSERT_TRUE(others->addPlane(vec({0, 0, 1, 0})));
    ASSERT_TRUE(others->addBox(vec({1, 1, 1, 0.2f, 0, 0.3f, 0, 0, 0})));
    ASSERT_TRUE(others->addSphere(vec({0.5f, -0.2f, 0, 0.3f})));
    ASSERT_TRUE(others->addCapsule(vec({0.5f, 1, 0, 0.2f, 0.3f, 0, 0, 0})));
    ASSERT_TRUE(others->addCylinder(vec({0.5f, 1, 0, -0.2f, 0.3f, 0, 0, 0})));
    for (const Case& c : cases)
    {
        ObjectPtr o(world->createObject(false, 1));
        ASSERT_TRUE(add(*o, c.adder, c.params)) << c.adder;
        o->finalize();
        dMass m;
        dBodyGetMass(o->getBody(), &m);
        // ODE insists on a mass above zero. The sphere of radius 1e-8 has a volume of about
        // 4.2e-24, small but not rounded to nothing.
        EXPECT_GT(m.mass, 0) << c.adder;
        EXPECT_FLOAT_EQ(static_cast<float>(m.mass), o->getMass()) << c.adder;
        // z = 0.3 puts the shape among the others, so the steps run the collision code between
        // them.
        o->setPosition(0, 0, 0.3);
        for (int i = 0; i < 20; ++i)
            world->step();
        // The result is not checked; the ray is sent down to run the ray test against these
        // extreme shapes as well.
        world->pickObjects(0, 0, 10, 0, 0, -1);
    }
}

TEST_F(PhysicsTest, CopyOfAnUnfinalizedObjectGivesItsBodyACentredMass)
{
    // The source's summed mass still sits at the shape's offset.
    ObjectPtr src(world->createObject(false, 1));
    ASSERT_TRUE(src->addSphere(vec({1, 3, 0, 0})));
    ObjectPtr copy(new OdeWorld::Object(*src));
    dMass b;
    dBodyGetMass(copy->getBody(), &b);
    EXPECT_NEAR(4.0 / 3.0 * std::acos(-1.0), b.mass, 1e-9);
    // ODE wants a body's centre of mass at the body's origin, so the copy must shift it from 3 to
    // 0 itself. The mass stays 4/3 pi, the volume of a sphere of radius 1 at density 1.
    EXPECT_EQ(0, b.c[0]);
    world->step();
}

TEST_F(PhysicsTest, SetMassIgnoresValuesThatAreNotAPositiveMass)
{
    ObjectPtr o = ball(*world);
    for (float bad : {0.0f, -1.0f, kNaN, kInf, -kInf})
    {
        // Put to sleep in each pass, so that a setMass that wakes the body would show below.
        dBodyDisable(o->getBody());
        o->setMass(bad);
        EXPECT_FLOAT_EQ(1, o->getMass()) << bad;
        dMass m;
        dBodyGetMass(o->getBody(), &m);
        EXPECT_DOUBLE_EQ(1, m.mass) << bad;
        EXPECT_FALSE(dBodyIsEnabled(o->getBody())) << "an ignored call wakes nothing";
    }
    world->step();
}

TEST_F(PhysicsTest, NonFinitePosesAreIgnored)
{
    ObjectPtr dyn = ball(*world);
    ObjectPtr stat(world->createObject(true, 1));
    ASSERT_TRUE(stat->addBox(vec({1, 1, 1, 0, 0, 0, 0, 0, 0})));
    stat->setPosition(3, 0, 0);
    ObjectPtr empty(world->createObject(false, 1));
    empty->setPosition(7, 0, 0);

    // 2e7 is finite but outside the world's extent, so as a position it is refused and as an angle
    // accepted. -1e300 is a finite double that becomes infinite as a float, so it is refused as
    // both.
    const double bad[] = {kNaN, kInf, -kInf, 2e7, -1e300};
    for (double v : bad)
    {
        for (OdeWorld::Object* o : {dyn.get(), stat.get(), empty.get()})
        {
            double before[3];
            o->getPosition(&before[0], &before[1], &before[2]);
            // Copied afresh for each value, because the turn by 2e7 is kept and changes the
            // starting rotation for the value after it.
            dReal rot_before[12];
            for (int i = 0; i < 12; ++i)
                rot_before[i] = o->getRotation()[i];
            // The bad value goes first and last in turn, so a check that looks at one component
            // alone fails.
            o->setPosition(v, 0, 0);
            o->setPosition(0, 0, v);
            o->setRotation(static_cast<float>(v), 0, 0);
            o->setRotation(0, 0, static_cast<float>(v));
            double after[3];
            o->getPosition(&after[0], &after[1], &after[2]);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(before[i], after[i]) << v;
            if (std::isfinite(static_cast<float>(v)))
                continue; // a large finite angle is a valid turn
            for (int i = 0; i < 12; ++i)
                EXPECT_EQ(rot_before[i], o->getRotation()[i]) << v;
        }
    }
    // Large finite angles are accepted.
    dyn->setRotation(1e30f, 0, 0);
    for (int i = 0; i < 10; ++i)
        world->step();
}

TEST_F(PhysicsTest, NonFiniteForcesAndTorquesAreIgnored)
{
    // Without gravity, any speed found at the end can only come from a push.
    world->setGravity(0, 0, 0);
    ObjectPtr o = ball(*world);
    typedef void (OdeWorld::Object::*Push)(float, float, float);
    const Push pushes[] = {&OdeWorld::Object::addForce, &OdeWorld::Object::addForceRel,
                           &OdeWorld::Object::addTorque, &OdeWorld::Object::addTorqueRel};
    for (Push push : pushes)
        for (float bad : {kNaN, kInf, -kInf})
        {
            dBodyDisable(o->getBody());
            (o.get()->*push)(bad, 1, 1);
            (o.get()->*push)(1, 1, bad);
            EXPECT_FALSE(dBodyIsEnabled(o->getBody()));
        }
    // A sleeping body is not moved by a step. Waking it lets any force that had been stored take
    // effect and show up as speed.
    dBodyEnable(o->getBody());
    for (int i = 0; i < 10; ++i)
        world->step();
    const dReal* v = dBodyGetLinearVel(o->getBody());
    const dReal* w = dBodyGetAngularVel(o->getBody());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(0, v[i]);
        EXPECT_EQ(0, w[i]);
    }
}

TEST_F(PhysicsTest, NonFiniteGravityIsIgnoredAndWakesNobody)
{
    ObjectPtr o = ball(*world);
    world->setGravity(0, 0, -2);
    for (float bad : {kNaN, kInf, -kInf})
    {
        dBodyDisable(o->getBody());
        world->setGravity(bad, 0, 0);
        world->setGravity(0, 0, bad);
        dVector3 g;
        dWorldGetGravity(world->getWorldID(), g);
        EXPECT_EQ(0, g[0]);
        // The refused calls also carry zeros, so if their finite parts were taken over, z would be
        // 0 here instead of -2.
        EXPECT_FLOAT_EQ(-2, static_cast<float>(g[2]));
        EXPECT_FALSE(dBodyIsEnabled(o->getBody()));
    }
    dBodyEnable(o->getBody());
    for (int i = 0; i < 10; ++i)
        world->step();
    EXPECT_TRUE(std::isfinite(o->getPosition()[2]));
}

TEST_F(PhysicsTest, PickWithAZeroOrNonFiniteRayFindsNothing)
{
    ObjectPtr o(world->createObject(true, 1));
    // With radius 100 around the origin, a usable ray from there hits it whatever its direction,
    // so an empty result is due to the refusal.
    ASSERT_TRUE(o->addSphere(vec({100, 0, 0, 0})));
    struct Ray
    {
        float p[3], d[3];
        const char* what;
    } rays[] = {
        {{0, 0, 0}, {0, 0, 0}, "zero direction"},
        {{0, 0, 0}, {kNaN, 0, 1}, "NaN direction"},
        {{0, 0, 0}, {0, kInf, 0}, "infinite direction"},
        {{kNaN, 0, 0}, {0, 0, 1}, "NaN origin"},
        {{0, 0, -kInf}, {0, 0, 1}, "infinite origin"},
    };
    // A pick before leaves hits in the world's list; a refused pick clears it.
    ASSERT_EQ(1u, world->pickObjects(0, 0, 0, 0, 0, 1)->size());
    for (const Ray& r : rays)
    {
        refptr<std::vector<refptr<OdeWorld::PickedObject> > > hits =
            world->pickObjects(r.p[0], r.p[1], r.p[2], r.d[0], r.d[1], r.d[2]);
        // A refused ray gives an empty list from pickObjects but a null reference from pickOne,
        // the same as a plain miss.
        ASSERT_FALSE(hits.isNull()) << r.what;
        EXPECT_TRUE(hits->empty()) << r.what;
        EXPECT_TRUE(
            world->pickOne(r.p[0], r.p[1], r.p[2], r.d[0], r.d[1], r.d[2], o.get()).isNull())
            << r.what;
    }
    // A tiny direction is still a direction.
    EXPECT_EQ(1u, world->pickObjects(0, 0, 0, 0, 0, 1e-30f)->size());
}

TEST_F(PhysicsTest, JointsThatOdeWouldRefuseAreNotMadeOrKeepTheirDefaults)
{
    ObjectPtr a = ball(*world);
    ObjectPtr b = ball(*world);
    b->setPosition(2, 0, 5);
    // The same body at both ends: no joint.
    EXPECT_EQ(nullptr, world->createHinge(a->getBody(), a->getBody(), 0, 0, 0, 0, 0, 1));
    EXPECT_EQ(nullptr, world->createAMotor(b->getBody(), b->getBody()));
    EXPECT_EQ(0, dBodyGetNumJoints(a->getBody()));

    // An axis that cannot be normalised keeps ODE's default axis.
    dJointID h = world->createHinge(a->getBody(), b->getBody(), 1, 0, 5, 0, 0, 0);
    // The arguments after the bodies are the anchor, then the axis. An axis of (0, 0, 0) has no
    // direction, yet the joint itself is still made.
    ASSERT_NE(nullptr, h);
    dVector3 axis, anchor;
    dJointGetHingeAxis(h, axis);
    EXPECT_DOUBLE_EQ(1, axis[0]);
    h = world->createHinge(a->getBody(), nullptr, 1, 0, 5, kNaN, 0, 1);
    ASSERT_NE(nullptr, h);
    dJointGetHingeAxis(h, axis);
    EXPECT_TRUE(std::isfinite(axis[0]) && std::isfinite(axis[2]));
    // A non-finite anchor is not set.
    h = world->createHinge(nullptr, b->getBody(), kInf, 0, 0, 0, 1, 0);
    ASSERT_NE(nullptr, h);
    dJointGetHingeAnchor(h, anchor);
    EXPECT_TRUE(std::isfinite(anchor[0]));
    // Anchor and axis are judged apart: the bad anchor is dropped while the good axis (0, 1, 0)
    // from the same call is used.
    dJointGetHingeAxis(h, axis);
    EXPECT_NEAR(1, axis[1], 1e-9);
    // Between two static ends even a zero axis is harmless.
    EXPECT_NE(nullptr, world->createHinge(nullptr, nullptr, 0, 0, 0, 0, 0, 0));
    // Runs the solver with the joints in place, where a bad axis or anchor would spread into the
    // positions.
    for (int i = 0; i < 10; ++i)
        world->step();
    EXPECT_TRUE(std::isfinite(a->getPosition()[2]));
}

TEST_F(PhysicsTest, ShapeTooSmallToResolveFromTheRayOriginIsNotHit)
{
    // Rays straight through the centre, where ODE's sphere and capsule tests
    // lose the radius in the rounding of the distance.
    struct Case
    {
        bool capsule;
        float radius;
        double distance;
        // Compare squares: radius 1e-3 at distance 1e6 is 1e-6 against 1e12, 18 powers of ten
        // apart and more than the roughly 16 digits of a double, so the radius vanishes. The same
        // radius at 10 is 1e-6 against 100, 8 powers apart, and is hit.
        bool hit;
    } cases[] = {
        {false, 1e-3f, 1e6, false}, {true, 1e-3f, 1e6, false}, {false, 1e-5f, 1e3, false},
        {true, 1e-8f, 1, false},    {false, 1, 1e3, true},     {true, 1, 1e3, true},
        {false, 1e-3f, 10, true},
    };
    for (const Case& c : cases)
    {
        ObjectPtr o(world->createObject(true, 1));
        if (c.capsule)
        {
            ASSERT_TRUE(o->addCapsule(vec({c.radius, 1, 0, 0, 0, 0, 0, 0})));
        }
        else
        {
            ASSERT_TRUE(o->addSphere(vec({c.radius, 0, 0, 0})));
        }
        const float d = static_cast<float>(c.distance);
        EXPECT_EQ(c.hit ? 1u : 0u, world->pickObjects(0, 0, d, 0, 0, -1)->size())
            << c.radius << " at " << c.distance;
        EXPECT_EQ(c.hit, !world->pickOne(d, d, d, -1, -1, -1, o.get()).isNull())
            << c.radius << " at " << c.distance;
    }
}

TEST_F(PhysicsTest, BodyFlungOutOfReachStopsCollidingUntilItIsBack)
{
    // The largest force on the smallest box: in one step it leaves the
    // region where the hash space can file its shape.
    ObjectPtr floor(world->createObject(true, 1));
    ASSERT_TRUE(floor->addPlane(vec({0, 0, 1, -1})));
    ObjectPtr tiny(world->createObject(false, 1));
    ASSERT_TRUE(tiny->addBox(vec({1e-8f, 1e-8f, 1e-8f, 0, 0, 0, 0, 0, 0})));
    tiny->finalize();
    ObjectPtr other = ball(*world);
    // A box with sides of 1e-8 weighs about 1e-24 at density 1, so FLT_MAX, about 3.4e38, gives an
    // acceleration in the order of 1e62.
    tiny->addForce(FLT_MAX, 0, 0);
    for (int i = 0; i < 20; ++i)
        world->step();
    EXPECT_GT(tiny->getPosition()[0], 1e8);
    // The body goes on existing out there and just its shape is switched off; the ball, still in
    // reach, keeps its own on.
    EXPECT_FALSE(dGeomIsEnabled(tiny->getGeoms()[0]));
    EXPECT_TRUE(dGeomIsEnabled(other->getGeoms()[0]));
    // Straight down from below the ball: only the floor.
    ASSERT_EQ(1u, world->pickObjects(0, 0, 0.5f, 0, 0, -1)->size());
    EXPECT_EQ(floor.get(), (*world->pickObjects(0, 0, 0.5f, 0, 0, -1))[0]->object);

    // A copy made out there starts out of collision as well.
    {
        ObjectPtr copy(new OdeWorld::Object(*tiny));
        EXPECT_FALSE(dGeomIsEnabled(copy->getGeoms()[0]));
        world->step();
        copy->setPosition(0, 3, 0);
        // Moving a body does not take away its speed, so without this the next step could fling
        // the copy straight out again.
        dBodySetLinearVel(copy->getBody(), 0, 0, 0);
        world->step();
        EXPECT_TRUE(dGeomIsEnabled(copy->getGeoms()[0]));
    }

    // Brought back, it collides and is picked again.
    tiny->setPosition(0, 0, 0);
    dBodySetLinearVel(tiny->getBody(), 0, 0, 0);
    world->step();
    EXPECT_TRUE(dGeomIsEnabled(tiny->getGeoms()[0]));
    refptr<std::vector<refptr<OdeWorld::PickedObject> > > hits =
        world->pickObjects(0, 0, 0.5f, 0, 0, -1);
    ASSERT_EQ(2u, hits->size());
    EXPECT_EQ(tiny.get(), (*hits)[0]->object);

    // Destroying a body while it is far away forgets it.
    tiny->addForce(FLT_MAX, 0, 0);
    world->step();
    world->step();
    tiny.reset();
    // This step must not touch the deleted body, so whatever the world keeps about far bodies has
    // to drop it on destruction.
    world->step();
}
