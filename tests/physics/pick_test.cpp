/*
 * Sends rays into a world of simple shapes and checks what comes back. pickObjects searches the
 * whole world and returns a list sorted by distance, while pickOne tests just the object it is
 * given and returns a single hit or a null reference. Shapes sit at known distances from the ray's
 * start, so the expected hit follows from centre and size. The object named in a hit is read from
 * the data pointer of the ODE geom, which two tests replace with tags to tell shapes of one object
 * apart and put back before the object is destroyed.
 */
#include <cmath>
#include <memory>

#include "PhysicsTestSupport.h"

namespace
{

// Deletes the object at the end of the test body, before the fixture is torn down.
typedef std::unique_ptr<OdeWorld::Object> ObjectPtr;

ObjectPtr sphereAt(OdeWorld& w, bool is_static, float x, float y, float z, float r = 0.5f)
{
    ObjectPtr o(w.createObject(is_static, 1));
    // EXPECT instead of ASSERT, since a failing ASSERT returns without a value and so needs a void
    // function.
    EXPECT_TRUE(o->addSphere(vec({r, 0, 0, 0})));
    o->finalize();
    o->setPosition(x, y, z);
    return o;
}

double distance(const float* a)
{
    return std::sqrt(double(a[0]) * a[0] + double(a[1]) * a[1] + double(a[2]) * a[2]);
}

} // namespace

TEST_F(PhysicsTest, RayThatHitsNothing)
{
    ObjectPtr s = sphereAt(*world, true, 0, 5, 0);
    refptr<std::vector<refptr<OdeWorld::PickedObject> > > hits =
        world->pickObjects(0, 0, 0, 1, 0, 0);
    ASSERT_FALSE(hits.isNull());
    EXPECT_TRUE(hits->empty());
    EXPECT_TRUE(world->pickOne(0, 0, 0, 1, 0, 0, s.get()).isNull());
    // This ray does run through the sphere; the null result comes from passing no object.
    EXPECT_TRUE(world->pickOne(0, 0, 0, 0, 1, 0, nullptr).isNull());
}

TEST_F(PhysicsTest, PicksComeNearestFirstWithDistancesAndNormals)
{
    // Dynamic and static alike; the far one made first.
    ObjectPtr far = sphereAt(*world, false, 0, 5.5f, 0);
    // With radius 0.5 the near side of this sphere lies at 2.5 - 0.5 = 2, and that of the far one
    // at 5.5 - 0.5 = 5.
    ObjectPtr near = sphereAt(*world, true, 0, 2.5f, 0);
    // Direction of length 10: distances are along the unit direction.
    for (float len : {1.0f, 10.0f})
    {
        refptr<std::vector<refptr<OdeWorld::PickedObject> > > hits =
            world->pickObjects(0, 0, 0, 0, len, 0);
        ASSERT_EQ(2u, hits->size());
        const OdeWorld::PickedObject& a = *(*hits)[0];
        const OdeWorld::PickedObject& b = *(*hits)[1];
        EXPECT_EQ(near.get(), a.object);
        EXPECT_EQ(far.get(), b.object);
        EXPECT_NEAR(2, a.dist, 1e-5);
        EXPECT_NEAR(5, b.dist, 1e-5);
        EXPECT_NEAR(a.dist, distance(a.pos), 1e-5);
        EXPECT_NEAR(b.dist, distance(b.pos), 1e-5);
        // The near side of a sphere faces back along the ray.
        EXPECT_NEAR(-1, a.normal[1], 1e-5);
        EXPECT_NEAR(0, a.normal[0], 1e-5);
    }
}

TEST_F(PhysicsTest, CompoundIsListedOncePerShapeHit)
{
    ObjectPtr o(world->createObject(true, 1));
    // The box starts at x = 3 - 0.5 = 2.5 and the first sphere at 6 - 0.5 = 5.5, which gives the
    // two distances.
    ASSERT_TRUE(o->addBox(vec({1, 1, 1, 3, 0, 0, 0, 0, 0})));
    ASSERT_TRUE(o->addSphere(vec({0.5f, 6, 0, 0})));
    ASSERT_TRUE(o->addSphere(vec({0.5f, 6, 5, 0}))); // off the ray
    refptr<std::vector<refptr<OdeWorld::PickedObject> > > hits =
        world->pickObjects(0, 0, 0, 1, 0, 0);
    ASSERT_EQ(2u, hits->size());
    EXPECT_EQ(o.get(), (*hits)[0]->object);
    EXPECT_EQ(o.get(), (*hits)[1]->object);
    EXPECT_NEAR(2.5, (*hits)[0]->dist, 1e-5);
    EXPECT_NEAR(5.5, (*hits)[1]->dist, 1e-5);
    EXPECT_NEAR(-1, (*hits)[0]->normal[0], 1e-5);
}

TEST_F(PhysicsTest, FarPlaneIsStillHit)
{
    ObjectPtr o(world->createObject(true, 1));
    // The plane is z = -100000, so the ray has to reach at least that far down. Floats near 100000
    // are about 0.008 apart, hence the wider tolerance on the distance.
    ASSERT_TRUE(o->addPlane(vec({0, 0, 1, -100000})));
    refptr<std::vector<refptr<OdeWorld::PickedObject> > > hits =
        world->pickObjects(0, 0, 0, 0, 0, -1);
    ASSERT_EQ(1u, hits->size());
    EXPECT_NEAR(100000, (*hits)[0]->dist, 1e-2);
    EXPECT_NEAR(1, (*hits)[0]->normal[2], 1e-6);
    refptr<OdeWorld::PickedObject> one = world->pickOne(0, 0, 0, 0, 0, -1, o.get());
    ASSERT_FALSE(one.isNull());
    EXPECT_EQ(o.get(), one->object);
}

TEST_F(PhysicsTest, HitBeyondFloatRangeIsReportedAtInfinity)
{
    // A plane through a point near the largest float, scaled twice as far
    // out, faced by the x axis.
    const float quarter = static_cast<float>(std::acos(-1.0) / 2);
    ObjectPtr o(world->createObject(true, 2));
    // Six values are a point and three angles. The point's x of 3e38 times the scale 2 is 6e38,
    // which a double holds but a float, ending near 3.4e38, does not. The quarter turn about y
    // lays the normal along the x axis.
    ASSERT_TRUE(o->addPlane(vec({3e38f, 0, 0, 0, quarter, 0})));
    refptr<std::vector<refptr<OdeWorld::PickedObject> > > hits =
        world->pickObjects(0, 0, 0, 1, 0, 0);
    ASSERT_EQ(1u, hits->size());
    const OdeWorld::PickedObject& h = *(*hits)[0];
    EXPECT_TRUE(std::isinf(h.dist) && h.dist > 0) << h.dist;
    EXPECT_TRUE(std::isinf(h.pos[0]) && h.pos[0] > 0) << h.pos[0];
    EXPECT_NEAR(0, h.pos[1], 1e-6);
    EXPECT_NEAR(1, std::fabs(h.normal[0]), 1e-6);
    refptr<OdeWorld::PickedObject> one = world->pickOne(0, 0, 0, 1, 0, 0, o.get());
    ASSERT_FALSE(one.isNull());
    EXPECT_TRUE(std::isinf(one->dist)) << one->dist;
}

TEST_F(PhysicsTest, PickOneTestsOnlyItsObjectAndKeepsTheFirstOfEqualHits)
{
    ObjectPtr blocker = sphereAt(*world, true, 0, 1, 0);
    ObjectPtr o(world->createObject(true, 1));
    // Two boxes whose near faces lie at exactly the same distance.
    ASSERT_TRUE(o->addBox(vec({1, 1, 1, 0, 5.5f, 0, 0, 0, 0})));
    // Both boxes are 1 deep in y around 5.5, so both near faces are at y = 5.
    ASSERT_TRUE(o->addBox(vec({2, 1, 2, 0, 5.5f, 0, 0, 0, 0})));
    // Tell the two shapes apart by their data for this test only.
    int first_tag = 0, second_tag = 0;
    dGeomSetData(o->getGeoms()[0], &first_tag);
    dGeomSetData(o->getGeoms()[1], &second_tag);

    refptr<OdeWorld::PickedObject> hit = world->pickOne(0, 0, 0, 0, 1, 0, o.get());
    ASSERT_FALSE(hit.isNull());
    EXPECT_EQ(static_cast<void*>(&first_tag), static_cast<void*>(hit->object));
    EXPECT_NEAR(5, hit->dist, 1e-5) << "the blocker in front is not seen";

    // Off the first box only the second is hit.
    hit = world->pickOne(0.75f, 0, 0, 0, 1, 0, o.get());
    // x = 0.75 is outside the first box's half width of 0.5 but inside the second's 1.
    ASSERT_FALSE(hit.isNull());
    EXPECT_EQ(static_cast<void*>(&second_tag), static_cast<void*>(hit->object));

    // A strictly nearer later shape wins.
    ASSERT_TRUE(o->addSphere(vec({0.5f, 0, 3, 0})));
    hit = world->pickOne(0, 0, 0, 0, 1, 0, o.get());
    ASSERT_FALSE(hit.isNull());
    EXPECT_EQ(o.get(), hit->object);
    EXPECT_NEAR(2.5, hit->dist, 1e-5);
    // The tags go out of scope before o does, so its own pointer has to be back in place by then.
    dGeomSetData(o->getGeoms()[0], o.get());
    dGeomSetData(o->getGeoms()[1], o.get());
}

TEST_F(PhysicsTest, PickOneKeepsTheFirstOfEqualHitsAlongSlantedRays)
{
    // The same near face for both boxes, met along slanted rays: the distances
    // are equal but not exact in single precision, and may round either way.
    ObjectPtr o(world->createObject(true, 1));
    ASSERT_TRUE(o->addBox(vec({1, 1, 1, 0, 5.5f, 0, 0, 0, 0})));
    ASSERT_TRUE(o->addBox(vec({2, 1, 2, 0, 5.5f, 0, 0, 0, 0})));
    int first_tag = 0, second_tag = 0;
    dGeomSetData(o->getGeoms()[0], &first_tag);
    dGeomSetData(o->getGeoms()[1], &second_tag);
    // The largest sideways slope is 0.09, so at y = 5 a ray is at most 0.45 off the axis in x or
    // z, within the smaller box's half width of 0.5. Each ray therefore meets both near faces.
    const float directions[][3] = {{0.01f, 1, 0},     {0.03f, 1, 0.02f}, {0.05f, 1, 0.05f},
                                   {0.07f, 1, 0.01f}, {0.09f, 1, 0.09f}, {0.02f, 1, 0.08f},
                                   {-0.04f, 1, 0.06f}, {0.08f, 1, -0.03f}};
    for (const float* d : directions)
    {
        refptr<OdeWorld::PickedObject> hit = world->pickOne(0, 0, 0, d[0], d[1], d[2], o.get());
        ASSERT_FALSE(hit.isNull());
        EXPECT_EQ(static_cast<void*>(&first_tag), static_cast<void*>(hit->object))
            << d[0] << " " << d[2];
    }
    dGeomSetData(o->getGeoms()[0], o.get());
    dGeomSetData(o->getGeoms()[1], o.get());
}

TEST_F(PhysicsTest, EarlierPickResultSurvivesALaterPick)
{
    ObjectPtr a = sphereAt(*world, true, 0, 3, 0);
    refptr<std::vector<refptr<OdeWorld::PickedObject> > > first =
        world->pickObjects(0, 0, 0, 0, 1, 0);
    ASSERT_EQ(1u, first->size());
    refptr<std::vector<refptr<OdeWorld::PickedObject> > > second =
        world->pickObjects(0, 0, 0, 1, 0, 0);
    EXPECT_TRUE(second->empty());
    // The second pick found nothing, yet the first list must keep its hit: each call hands out a
    // list of its own.
    ASSERT_EQ(1u, first->size());
    EXPECT_EQ(a.get(), (*first)[0]->object);
    EXPECT_NEAR(2.5, (*first)[0]->dist, 1e-5);
}

TEST_F(PhysicsTest, PickOnACloneReportsTheClone)
{
    ObjectPtr src = sphereAt(*world, false, 0, 3, 0);
    ObjectPtr copy(new OdeWorld::Object(*src));
    copy->setPosition(0, 0, 3);
    refptr<std::vector<refptr<OdeWorld::PickedObject> > > hits =
        world->pickObjects(0, 0, 0, 0, 0, 1);
    ASSERT_EQ(1u, hits->size());
    // The copy's shapes must carry the copy's pointer; one taken over from the source would name
    // src here.
    EXPECT_EQ(copy.get(), (*hits)[0]->object);
    refptr<OdeWorld::PickedObject> one = world->pickOne(0, 0, 0, 0, 0, 1, copy.get());
    ASSERT_FALSE(one.isNull());
    EXPECT_EQ(copy.get(), one->object);
    EXPECT_TRUE(world->pickOne(0, 0, 0, 0, 0, 1, src.get()).isNull());
}

TEST_F(PhysicsTest, ComparatorOrdersByStrictlySmallerDistance)
{
    refptr<OdeWorld::PickedObject> a(new OdeWorld::PickedObject());
    refptr<OdeWorld::PickedObject> b(new OdeWorld::PickedObject());
    a->dist = 1;
    b->dist = 2;
    EXPECT_TRUE(RPPickedObjectComparator(a, b));
    EXPECT_FALSE(RPPickedObjectComparator(b, a));
    // Equal distances must compare false, as sorting needs a strict order.
    b->dist = 1;
    EXPECT_FALSE(RPPickedObjectComparator(a, b));
}
