/*
 * Tests OdeWorld::Object by driving it through its own interface and then reading the result from
 * ODE directly or with a ray from pickOne. The usual path is createObject, one or more adders that
 * take a float vector, finalize, and then calls that set pose, mass or forces. A dynamic object
 * gets its body with its first shape that is not a plane, while static objects and lone planes
 * have none, and many expectations turn on that difference. Shapes are addressed by their index in
 * getGeoms(), which follows the order of adding. The objects are locals of the test body, so they
 * are destroyed before TearDown deletes the world and closes ODE.
 */
#include <cmath>
#include <memory>

#include "PhysicsTestSupport.h"

// The physics objects hold their shapes in geometry transforms, which ODE
// 0.16 marks deprecated; the tests look inside them.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace
{

// The test owns what createObject or the copy constructor gives it; reset() destroys the object
// while the world lives on.
typedef std::unique_ptr<OdeWorld::Object> ObjectPtr;

// The inner shape of the i-th transform of an object.
dGeomID inner(OdeWorld::Object& o, size_t i)
{
    // The transform carries the pose of the object and the inner geom the shape's own offset, so
    // sizes and offsets are read from the inner one. Planes are stored without a transform and
    // must not be passed here.
    dGeomID t = o.getGeoms()[i];
    // An EXPECT because gtest's fatal assertions need a function that returns void.
    EXPECT_EQ(dGeomTransformClass, dGeomGetClass(t));
    return dGeomTransformGetGeom(t);
}

// Fills p with a, b, c, d of the plane a*x + b*y + c*z = d. A geom of another class records a
// failure and leaves p unwritten.
void planeParams(OdeWorld::Object& o, size_t i, dVector4 p)
{
    ASSERT_EQ(dPlaneClass, dGeomGetClass(o.getGeoms()[i]));
    dGeomPlaneGetParams(o.getGeoms()[i], p);
}

} // namespace

TEST_F(PhysicsTest, AddersTakeOnlyTheirExactVectorLength)
{
    struct Case
    {
        const char* adder;
        int count;
    } cases[] = {{"box", 9}, {"sphere", 4}, {"capsule", 8}, {"cylinder", 8}};
    for (const Case& c : cases)
    {
        // One too few, one too many, none, and the exact length. A new object is made for every
        // try, so the counts below start from zero.
        for (int n : {c.count - 1, c.count + 1, 0, c.count})
        {
            ObjectPtr o(world->createObject(false, 1));
            // Filled with 0.5 so that sizes are positive and the length alone decides the outcome.
            refptr<std::vector<float> > v(new std::vector<float>(n, 0.5f));
            bool ok = false;
            std::string a = c.adder;
            if (a == "box")
                ok = o->addBox(v);
            else if (a == "sphere")
                ok = o->addSphere(v);
            else if (a == "capsule")
                ok = o->addCapsule(v);
            else
                ok = o->addCylinder(v);
            const bool exact = n == c.count;
            EXPECT_EQ(exact, ok) << c.adder << " with " << n;
            // A refused vector leaves no trace: no geom in the list and no body created ahead of
            // the check.
            EXPECT_EQ(exact ? 1u : 0u, o->getGeoms().size()) << c.adder << " with " << n;
            EXPECT_EQ(exact, o->getBody() != nullptr) << c.adder << " with " << n;
        }
    }
    ObjectPtr o(world->createObject(false, 1));
    // Planes accept exactly two lengths, 4 for an equation and 6 for a point with angles; these
    // lie around them.
    for (int n : {0, 3, 5, 7})
        EXPECT_FALSE(o->addPlane(refptr<std::vector<float> >(new std::vector<float>(n, 1))));
    EXPECT_TRUE(o->addPlane(vec({0, 0, 1, 0})));
    // All zeros is valid in the six-value form, because the normal is the z axis turned by the
    // angles and so cannot have zero length.
    EXPECT_TRUE(o->addPlane(vec({0, 0, 0, 0, 0, 0})));
    EXPECT_EQ(2u, o->getGeoms().size());
    EXPECT_EQ(nullptr, o->getBody()) << "planes never give a body";
    // A null vector is refused in the same way as one of the wrong length.
    EXPECT_FALSE(o->addBox(refptr<std::vector<float> >()));
}

TEST_F(PhysicsTest, ShapesGetTheirSizesAndEveryShapeCarriesItsObject)
{
    ObjectPtr o(world->createObject(false, 1));
    ASSERT_TRUE(o->addBox(vec({1, 2, 3, 0, 0, 0, 0, 0, 0})));
    ASSERT_TRUE(o->addSphere(vec({0.5f, 0, 0, 0})));
    ASSERT_TRUE(o->addCapsule(vec({0.25f, 2, 0, 0, 0, 0, 0, 0})));
    ASSERT_TRUE(o->addCylinder(vec({0.75f, 1.5f, 0, 0, 0, 0, 0, 0})));
    ASSERT_TRUE(o->addPlane(vec({0, 0, 1, -3})));

    dVector3 l;
    dGeomBoxGetLengths(inner(*o, 0), l);
    EXPECT_DOUBLE_EQ(2, l[1]);
    EXPECT_DOUBLE_EQ(0.5, dGeomSphereGetRadius(inner(*o, 1)));
    dReal r, len;
    // ODE counts a capsule's length without its round caps, so the value given comes back
    // unchanged.
    dGeomCapsuleGetParams(inner(*o, 2), &r, &len);
    EXPECT_DOUBLE_EQ(0.25, r);
    EXPECT_DOUBLE_EQ(2, len);
    dGeomCylinderGetParams(inner(*o, 3), &r, &len);
    EXPECT_DOUBLE_EQ(0.75, r);
    EXPECT_DOUBLE_EQ(1.5, len);

    // Walks all five geoms. Object, space and body links are checked on the outer geom, then the
    // data pointer again on the inner one, so that either leads back to the object.
    for (size_t i = 0; i < o->getGeoms().size(); ++i)
    {
        dGeomID g = o->getGeoms()[i];
        EXPECT_EQ(o.get(), dGeomGetData(g));
        EXPECT_EQ(world->getSpaceID(), dGeomGetSpace(g));
        if (dGeomGetClass(g) == dGeomTransformClass)
        {
            dGeomID in = dGeomTransformGetGeom(g);
            EXPECT_EQ(o.get(), dGeomGetData(in));
            // ODE requires the geom inside a transform to be in no space of its own; otherwise it
            // would also collide separately, without the object's pose.
            EXPECT_EQ(nullptr, dGeomGetSpace(in));
            // With cleanup on, destroying the transform destroys the inner geom too, so nothing
            // else may destroy that one.
            EXPECT_EQ(1, dGeomTransformGetCleanup(g));
            // With info on, contacts name the transform and not the inner geom, and the transform
            // is the one attached to the body.
            EXPECT_EQ(1, dGeomTransformGetInfo(g));
            EXPECT_EQ(o->getBody(), dGeomGetBody(g));
        }
        else
        {
            // ODE planes are not placeable and cannot be attached to a body, even though this
            // object has one.
            EXPECT_EQ(nullptr, dGeomGetBody(g)) << "a plane is never attached";
        }
    }
}

TEST_F(PhysicsTest, StaticBoxReportsTheOriginUntilMoved)
{
    ObjectPtr o(world->createObject(true, 1));
    ASSERT_TRUE(o->addBox(vec({1, 2, 3, 0, 0, 5, 0, 0, 0})));
    o->finalize();
    EXPECT_EQ(nullptr, o->getBody());
    double x, y, z;
    o->getPosition(&x, &y, &z);
    EXPECT_EQ(0, x);
    // The box sits 5 up, yet z is 0: the reported pose is the object's reference point, not the
    // centre of its shape.
    EXPECT_EQ(0, z);

    o->setPosition(1, 1, 1);
    o->getPosition(&x, &y, &z);
    EXPECT_EQ(1, x);
    EXPECT_EQ(1, y);
    EXPECT_EQ(1, z);
    // The overload that returns a pointer has to agree with the one that fills three doubles.
    EXPECT_EQ(1, o->getPosition()[2]);
    // The box's centre is at its offset from the new position: top at 6 + 1.5.
    refptr<OdeWorld::PickedObject> hit = world->pickOne(1, 1, 100, 0, 0, -1, o.get());
    ASSERT_FALSE(hit.isNull());
    EXPECT_NEAR(7.5, hit->pos[2], 1e-5);
    EXPECT_EQ(0, o->getMass());
    // Without a body there is nothing to carry a mass, so the call is ignored and the mass stays
    // 0.
    o->setMass(10);
    EXPECT_EQ(0, o->getMass());
}

TEST_F(PhysicsTest, SphereMassAtAnOffsetIsCentredOnTheBodyOrigin)
{
    ObjectPtr o(world->createObject(false, 1));
    ASSERT_TRUE(o->addSphere(vec({1, 2, 0, 0})));
    o->finalize();
    const double pi = std::acos(-1.0);
    // Unit density makes the mass equal to the volume, about 4.18879 for radius 1.
    EXPECT_NEAR(4.0 / 3.0 * pi, o->getMass(), 1e-5);
    dMass m;
    dBodyGetMass(o->getBody(), &m);
    EXPECT_NEAR(4.0 / 3.0 * pi, m.mass, 1e-9);
    // ODE wants the centre of a body's mass at the body origin, so the offset of 2 along x must be
    // gone from the mass.
    EXPECT_EQ(0, m.c[0]);
    EXPECT_EQ(0, m.c[1]);
    EXPECT_EQ(0, m.c[2]);
    // Moving the mass back to the origin takes the offset out of the
    // inertia again: the body turns as if the sphere sat at its origin.
    EXPECT_NEAR(m.mass * 0.4, m.I[0], 1e-9);
    EXPECT_NEAR(m.mass * 0.4, m.I[5], 1e-9);
    // Only the mass is moved; the shape keeps its place 2 units from the body origin.
    const dReal* c = dGeomGetPosition(inner(*o, 0));
    EXPECT_DOUBLE_EQ(2, c[0]);
    // A second finalize finds the centre already at the origin.
    o->finalize();
    EXPECT_NEAR(4.0 / 3.0 * pi, o->getMass(), 1e-5);
}

TEST_F(PhysicsTest, SetMassRescalesAndWakes)
{
    ObjectPtr o(world->createObject(false, 1));
    ASSERT_TRUE(o->addBox(vec({1, 2, 3, 0, 0, 0, 0, 0, 0})));
    o->finalize();
    // Volume 1 * 2 * 3 at unit density.
    EXPECT_NEAR(6, o->getMass(), 1e-5);
    dMass before;
    dBodyGetMass(o->getBody(), &before);
    // Put to sleep by hand, so that the enabled flag below can only come from setMass.
    dBodyDisable(o->getBody());
    o->setMass(10);
    EXPECT_FLOAT_EQ(10, o->getMass());
    EXPECT_TRUE(dBodyIsEnabled(o->getBody()));
    dMass after;
    dBodyGetMass(o->getBody(), &after);
    EXPECT_NEAR(10, after.mass, 1e-9);
    // Inertia grows in step with mass: 6 * (4 + 9) / 12 = 6.5 before, times 10 / 6 gives about
    // 10.83.
    EXPECT_NEAR(before.I[0] * 10 / 6, after.I[0], 1e-9);
}

TEST_F(PhysicsTest, SetMassBeforeFinalizeStillGivesTheBodyACentredMass)
{
    // ODE refuses a body mass whose centre is off the origin; the summed mass
    // keeps its centre until finalize.
    ObjectPtr o(world->createObject(false, 1));
    ASSERT_TRUE(o->addSphere(vec({1, 3, 0, 0})));
    // At this point the summed mass still has its centre 3 units off the origin, so setMass has to
    // hand the body a centred version.
    o->setMass(2);
    EXPECT_FLOAT_EQ(2, o->getMass());
    dMass m;
    dBodyGetMass(o->getBody(), &m);
    EXPECT_NEAR(2, m.mass, 1e-9);
    o->finalize();
    // finalize keeps the mass that was set and does not return to the volume of about 4.19.
    EXPECT_FLOAT_EQ(2, o->getMass());
    world->step();
}

TEST_F(PhysicsTest, ScaleAppliesToSizesAndOffsetsButNotToAPlaneEquation)
{
    ObjectPtr o(world->createObject(false, 2));
    ASSERT_TRUE(o->addSphere(vec({0.5f, 1, 0, 0})));
    ASSERT_TRUE(o->addPlane(vec({0, 0, 1, 3})));
    ASSERT_TRUE(o->addPlane(vec({0, 0, 1, 0, 0, 0})));
    EXPECT_DOUBLE_EQ(1, dGeomSphereGetRadius(inner(*o, 0)));
    EXPECT_DOUBLE_EQ(2, dGeomGetPosition(inner(*o, 0))[0]);
    dVector4 p;
    planeParams(*o, 1, p);
    // The four-value form is an equation, and its distance stays 3 although the scale is 2.
    EXPECT_DOUBLE_EQ(3, p[3]);
    planeParams(*o, 2, p);
    EXPECT_DOUBLE_EQ(1, p[2]);
    // The six-value form gives a point, which is scaled like any offset: z = 1 becomes 2, and so
    // does the plane's distance along its normal.
    EXPECT_DOUBLE_EQ(2, p[3]);
}

TEST_F(PhysicsTest, SixValuePlaneNormalIsTheTurnedZAxis)
{
    const float half_pi = static_cast<float>(std::acos(-1.0) / 2);
    ObjectPtr o(world->createObject(true, 1));
    ASSERT_TRUE(o->addPlane(vec({0, 0, 4, 0, 0, 0})));
    ASSERT_TRUE(o->addPlane(vec({0, 3, 0, half_pi, 0, 0})));
    dVector4 p;
    planeParams(*o, 0, p);
    EXPECT_NEAR(1, p[2], 1e-9);
    // d is the dot product of normal and point: (0, 0, 1) with (0, 0, 4) gives 4.
    EXPECT_NEAR(4, p[3], 1e-9);
    planeParams(*o, 1, p);
    dMatrix3 R;
    dRFromEulerAngles(R, half_pi, 0, 0);
    // A dMatrix3 has rows of four entries, so 2, 6 and 10 form the third column, the direction of
    // the turned z axis.
    EXPECT_NEAR(R[2], p[0], 1e-9);
    EXPECT_NEAR(R[6], p[1], 1e-9);
    EXPECT_NEAR(R[10], p[2], 1e-9);
    // (0, sin, cos) of the angle: the normal it is drawn with.
    EXPECT_NEAR(1, p[1], 1e-6);
    EXPECT_NEAR(0, p[2], 1e-6);
    // It passes through the point given.
    EXPECT_NEAR(3 * p[1], p[3], 1e-6);
    // A 4-value plane's normal is scaled to unit length by ODE, d with it.
    ASSERT_TRUE(o->addPlane(vec({0, 0, 2, 6})));
    planeParams(*o, 2, p);
    EXPECT_NEAR(1, p[2], 1e-9);
    // ODE divides all four values by the normal's length: (0, 0, 2, 6) becomes (0, 0, 1, 3).
    EXPECT_NEAR(3, p[3], 1e-9);
}

TEST_F(PhysicsTest, PoseOfAnObjectWithoutShapesIsWhatWasSet)
{
    // With no shapes there is no geom and no body to read from, for static and dynamic objects
    // alike, so the object itself must store the pose.
    for (bool is_static : {true, false})
    {
        ObjectPtr o(world->createObject(is_static, 1));
        o->setPosition(1, 2, 3);
        o->setRotation(0, 0, 0.5f);
        dMatrix3 R;
        dRFromEulerAngles(R, 0, 0, 0.5f);
        const dReal* p = o->getPosition();
        EXPECT_EQ(2, p[1]);
        // Covers all 12 entries, the padding column included. Exact equality works because both
        // matrices are made from the same angles.
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(R[i], o->getRotation()[i]);
        double x, y, z;
        o->getPosition(&x, &y, &z);
        EXPECT_EQ(3, z);
    }
}

TEST_F(PhysicsTest, StaticSetPositionMovesShapesButNotPlanes)
{
    ObjectPtr o(world->createObject(true, 1));
    // The plane is added first on purpose, because it is then the first shape when the position is
    // read at the end.
    ASSERT_TRUE(o->addPlane(vec({0, 0, 1, 0})));
    ASSERT_TRUE(o->addBox(vec({1, 1, 1, 0, 0, 0, 0, 0, 0})));
    o->setPosition(5, 0, 0);
    o->setRotation(0.3f, 0, 0);
    dVector4 p;
    planeParams(*o, 0, p);
    EXPECT_DOUBLE_EQ(1, p[2]);
    // A shift along x would leave this plane unchanged in any case; it is the turn about x that
    // would tilt its normal if planes were moved.
    EXPECT_DOUBLE_EQ(0, p[3]);
    EXPECT_DOUBLE_EQ(5, dGeomGetPosition(o->getGeoms()[1])[0]);
    // First shape a plane: the stored pose is reported.
    EXPECT_DOUBLE_EQ(5, o->getPosition()[0]);
}

TEST_F(PhysicsTest, StaticCompoundTurnsAboutItsReferencePoint)
{
    ObjectPtr o(world->createObject(true, 1));
    ASSERT_TRUE(o->addSphere(vec({0.5f, 2, 0, 0})));
    // One sphere on either side of the reference point, so it does not matter which way the
    // quarter turn goes.
    ASSERT_TRUE(o->addSphere(vec({0.5f, -2, 0, 0})));
    const float quarter = static_cast<float>(std::acos(-1.0) / 2);
    o->setRotation(0, 0, quarter);
    o->setPosition(10, 0, 0);
    // The offsets along x now point along y.
    refptr<OdeWorld::PickedObject> hit = world->pickOne(10, 10, 0, 0, -1, 0, o.get());
    ASSERT_FALSE(hit.isNull());
    // The ray runs down y at x = 10 and meets the upper sphere at 2 + 0.5. If the spheres had not
    // turned about the shared point they would be at x = 8 and 12, and the ray would pass between
    // them.
    EXPECT_NEAR(2.5, hit->pos[1], 1e-5);
    EXPECT_NEAR(10, hit->pos[0], 1e-5);
}

TEST_F(PhysicsTest, ForcesAndTorquesActForOneStepAndWake)
{
    // Gravity off, so that the velocities below come from the applied forces alone.
    world->setGravity(0, 0, 0);
    ObjectPtr o(world->createObject(false, 1));
    ASSERT_TRUE(o->addSphere(vec({1, 0, 0, 0})));
    o->finalize();
    // Set after finalize, which gave the sphere its volume as mass; the expected speeds rely on
    // exactly 1 kg.
    o->setMass(1);

    dBodyDisable(o->getBody());
    o->addForce(1000, 0, 0);
    EXPECT_TRUE(dBodyIsEnabled(o->getBody()));
    world->step();
    // The second step shows that the force was used up: still acting, it would bring the speed to
    // 2.
    world->step();
    // 1000 N on 1 kg for one step of 1 ms: 1 m/s, kept afterwards.
    EXPECT_NEAR(1, dBodyGetLinearVel(o->getBody())[0], 1e-9);

    dBodyDisable(o->getBody());
    o->addTorque(0, 0, 1);
    EXPECT_TRUE(dBodyIsEnabled(o->getBody()));
    world->step();
    EXPECT_GT(dBodyGetAngularVel(o->getBody())[2], 0);

    // Relative force in the body frame: turned a quarter about z, x is world y.
    ObjectPtr r(world->createObject(false, 1));
    ASSERT_TRUE(r->addSphere(vec({1, 0, 0, 0})));
    r->finalize();
    r->setMass(1);
    // Ten units away from the first sphere, which is still in the world, so that no contact
    // disturbs the result.
    r->setPosition(10, 0, 0);
    r->setRotation(0, 0, static_cast<float>(std::acos(-1.0) / 2));
    r->addForceRel(1000, 0, 0);
    r->addTorqueRel(1, 0, 0);
    world->step();
    EXPECT_NEAR(0, dBodyGetLinearVel(r->getBody())[0], 1e-6);
    // Only the axis is checked, by absolute value, since the sign depends on the direction in
    // which ODE applies Euler angles.
    EXPECT_NEAR(1, std::fabs(dBodyGetLinearVel(r->getBody())[1]), 1e-6);
    // The body's x axis now lies along world y, so the torque causes no spin about world x.
    EXPECT_NEAR(0, dBodyGetAngularVel(r->getBody())[0], 1e-6);

    // Without a body, nothing happens.
    ObjectPtr s(world->createObject(true, 1));
    ASSERT_TRUE(s->addSphere(vec({1, 0, 0, 0})));
    s->addForce(1, 1, 1);
    s->addTorqueRel(1, 1, 1);
    s->setGravityMode(false);
    world->step();
}

TEST_F(PhysicsTest, CopyStartsAtTheSourcePoseAtRestAndMovesOnItsOwn)
{
    ObjectPtr src(world->createObject(false, 1));
    ASSERT_TRUE(src->addBox(vec({1, 1, 1, 0, 0, 0, 0, 0, 0})));
    ASSERT_TRUE(src->addSphere(vec({0.5f, 0, 0, 1})));
    // Gives the copy a shape without a transform or body to handle, placed at z = -50, far below
    // anything that moves here.
    ASSERT_TRUE(src->addPlane(vec({0, 0, 1, -50})));
    src->finalize();
    src->setMass(3);
    src->setPosition(0, 0, 20);
    src->setRotation(0.1f, 0.2f, 0.3f);
    // A threshold unlikely to be a default, so finding it on the copy means it was carried over.
    dBodySetAutoDisableLinearThreshold(src->getBody(), 0.123);
    dBodySetFiniteRotationMode(src->getBody(), 1);
    dBodySetFiniteRotationAxis(src->getBody(), 0, 0, 1);
    src->setGravityMode(false);
    // Velocity is the one thing set on the source's body that the copy must not take over.
    dBodySetLinearVel(src->getBody(), 0, 0, -5);

    ObjectPtr copy(new OdeWorld::Object(*src));
    ASSERT_NE(nullptr, copy->getBody());
    EXPECT_NE(src->getBody(), copy->getBody());
    EXPECT_EQ(3u, copy->getGeoms().size());
    EXPECT_EQ(nullptr, copy->getUserData());
    EXPECT_FLOAT_EQ(3, copy->getMass());
    // Compared exactly: the pose is carried over as it stands, not rebuilt from angles.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(src->getPosition()[i], copy->getPosition()[i]);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(src->getRotation()[i], copy->getRotation()[i]);
    EXPECT_EQ(0, dBodyGetLinearVel(copy->getBody())[2]);
    EXPECT_DOUBLE_EQ(0.123, dBodyGetAutoDisableLinearThreshold(copy->getBody()));
    EXPECT_EQ(1, dBodyGetFiniteRotationMode(copy->getBody()));
    EXPECT_EQ(0, dBodyGetGravityMode(copy->getBody()));
    // Geoms are paired by index, so the copy has to keep their order as well as their classes. The
    // data pointers must name the copy; left on the source they would dangle once it is deleted.
    for (size_t i = 0; i < copy->getGeoms().size(); ++i)
    {
        dGeomID g = copy->getGeoms()[i];
        EXPECT_NE(src->getGeoms()[i], g);
        EXPECT_EQ(copy.get(), dGeomGetData(g));
        EXPECT_EQ(dGeomGetClass(src->getGeoms()[i]), dGeomGetClass(g));
        if (dGeomGetClass(g) == dGeomTransformClass)
        {
            EXPECT_EQ(copy->getBody(), dGeomGetBody(g));
            EXPECT_EQ(copy.get(), dGeomGetData(dGeomTransformGetGeom(g)));
        }
    }
    // The inner shape keeps its offset inside the transform.
    EXPECT_DOUBLE_EQ(1, dGeomGetPosition(inner(*copy, 1))[2]);

    // Apart from the source, so the two do not push each other.
    copy->setPosition(10, 0, 20);
    // The copy took over the disabled gravity, so it is switched on again to let the copy fall.
    copy->setGravityMode(true);
    for (int i = 0; i < 100; ++i)
        world->step();
    // The source keeps its speed without gravity; the copy falls from rest.
    EXPECT_NEAR(-5, dBodyGetLinearVel(src->getBody())[2], 1e-9);
    // 100 steps of 1 ms at 9.81 give 0.981 downward.
    EXPECT_NEAR(-0.981, dBodyGetLinearVel(copy->getBody())[2], 0.01);

    // Deleting the source leaves the copy whole.
    src.reset();
    // One body left: the source removed its own and did not touch the copy's.
    EXPECT_EQ(1u, world->getNumBodies());
    refptr<OdeWorld::PickedObject> hit =
        world->pickOne(10, 0, 100, 0, 0, -1, copy.get());
    ASSERT_FALSE(hit.isNull());
    // The hit is traced back to an object, which must be the copy and not the deleted source.
    EXPECT_EQ(copy.get(), hit->object);
    world->step();
}

TEST_F(PhysicsTest, CopyOfAStaticObjectStandsWhereTheSourceStands)
{
    ObjectPtr src(world->createObject(true, 2));
    ASSERT_TRUE(src->addCylinder(vec({0.5f, 1, 1, 0, 0, 0, 0, 0})));
    ASSERT_TRUE(src->addCapsule(vec({0.5f, 1, -1, 0, 0, 0, 0, 0})));
    src->setPosition(3, 4, 5);
    ObjectPtr copy(new OdeWorld::Object(*src));
    EXPECT_EQ(nullptr, copy->getBody());
    EXPECT_EQ(0, copy->getMass());
    ASSERT_EQ(2u, copy->getGeoms().size());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(src->getPosition()[i], copy->getPosition()[i]);
    // The offset 1 was doubled when the source was built. A copy that applied the scale again
    // would have 4 here, and a radius of 2 instead of 1 below.
    EXPECT_DOUBLE_EQ(2, dGeomGetPosition(inner(*copy, 0))[0]);
    dReal r, len;
    dGeomCylinderGetParams(inner(*copy, 0), &r, &len);
    EXPECT_DOUBLE_EQ(1, r);
    // Moving the source leaves the copy in place.
    src->setPosition(0, 0, 0);
    // The copy has geoms of its own, so its pose does not follow the source.
    EXPECT_EQ(3, copy->getPosition()[0]);
}

TEST_F(PhysicsTest, DestroyingAnObjectWakesABodyRestingOnIt)
{
    ObjectPtr floor(world->createObject(true, 1));
    ASSERT_TRUE(floor->addPlane(vec({0, 0, 1, 0})));
    ObjectPtr lower(world->createObject(false, 1));
    ASSERT_TRUE(lower->addBox(vec({1, 1, 1, 0, 0, 0, 0, 0, 0})));
    lower->finalize();
    // Half its height above the floor, so that it starts just touching; the upper box stands on it
    // in the same way, at 1.5.
    lower->setPosition(0, 0, 0.5);
    ObjectPtr upper(world->createObject(false, 1));
    ASSERT_TRUE(upper->addBox(vec({1, 1, 1, 0, 0, 0, 0, 0, 0})));
    upper->finalize();
    upper->setPosition(0, 0, 1.5);
    int i = 0;
    // Runs until ODE puts the resting box to sleep, with a cap of 20000 steps so that a stack that
    // does not settle ends in a failure instead of an endless loop.
    for (; i < 20000 && dBodyIsEnabled(upper->getBody()); ++i)
        world->step();
    ASSERT_FALSE(dBodyIsEnabled(upper->getBody()));
    lower.reset();
    // ODE does not move a sleeping body, so without this wake-up the upper box would hang in the
    // air where its support used to be.
    EXPECT_TRUE(dBodyIsEnabled(upper->getBody()));
    for (int k = 0; k < 500; ++k)
        world->step();
    // Half a second is enough to fall the 1 unit from 1.5 to the floor, where the centre rests at
    // 0.5; a value below 1.0 shows that it really dropped.
    EXPECT_LT(upper->getPosition()[2], 1.0);
}
