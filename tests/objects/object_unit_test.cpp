// Scene objects on their own: a physics world, a GL window and the objects,
// without the engine around them.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GLCapture.h"
#include "support/GLWindowTest.h"
#include "support/TestSupport.h"
#include "engine/EngineObject.h"
#include "models/WFObj.h"
#include "physics/OdeWorld.h"

namespace
{

// Reference-counted, so a test that keeps its own handle sees every change the object's
// constructor makes to the vector.
typedef refptr<std::vector<float> > Args;

// Allocates a new vector on each call, so two primitives built through this helper never share
// parameters unless one is cloned from the other.
Args args(std::initializer_list<float> values)
{
    return Args(new std::vector<float>(values));
}

// Objects made in a test body are locals, so they are destroyed before the fixture and its world.
// Keep that order: an object belongs to the world it was constructed with.
class ObjectTest : public GLWindowTest
{
protected:
    // This hides the base class's static function of the same name, so the base version has to be
    // called explicitly. ODE is initialised here because the world member is constructed with each
    // fixture, which happens after the suite's set-up.
    static void SetUpTestSuite()
    {
        GLWindowTest::SetUpTestSuite();
        dInitODE();
    }

    // The flags come last here so that they can default to false, while the constructor takes them
    // first, in the same order: static, reference, blending.
    std::unique_ptr<Engine::Object> primitive(OdeWorld::GeomType type, Args a,
                                              bool is_static = false, bool reference = false,
                                              bool blending = false)
    {
        return std::unique_ptr<Engine::Object>(
            new Engine::Object(is_static, reference, blending, world, type, a));
    }

    // A model read from OBJ text through the reader's own file loader.
    std::unique_ptr<Engine::Object> model(const std::string& obj_text, float scale,
                                          bool reference = false)
    {
        std::string dir = testsupport::makeTempDir();
        testsupport::writeFile(dir + "/m.obj", obj_text);
        WFObj wf;
        // An ASSERT macro needs a function returning void, so a failed load is only recorded here
        // and the object is still built from whatever was read.
        EXPECT_TRUE(wf.load(FileLoader::Path(dir + "/m.obj", "")));
        // The reader is a local that dies on return, so the object must take everything it needs
        // from it during construction.
        return std::unique_ptr<Engine::Object>(
            new Engine::Object(false, reference, false, world, &wf, scale));
    }

    // Constructed anew for each test, so a body count taken from it covers only the current test.
    OdeWorld world;
};

// Draws with light 0 alone shining along dir (object coordinates, no
// ambient light), so each vertex's red is its material's diffuse red times
// the cosine between its normal and dir.
glcapture::Capture litAlong(const float* dir, const std::function<void()>& draw)
{
    glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const GLfloat position[4] = {dir[0], dir[1], dir[2], 0};
    const GLfloat none[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, none);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glPopMatrix();
    glcapture::Capture c = glcapture::capture(draw, true);
    glPopAttrib();
    return c;
}

// The normal the first vertex that draw emits is lit with, for a white
// material: one light along each axis each way.
void litNormal(const std::function<void()>& draw, float* n)
{
    for (int i = 0; i < 3; i++)
    {
        float plus[3] = {0, 0, 0}, minus[3] = {0, 0, 0};
        plus[i] = 1;
        minus[i] = -1;
        glcapture::Capture a = litAlong(plus, draw), b = litAlong(minus, draw);
        n[i] = (a.vertices.empty() || b.vertices.empty()) ? 0 : a.vertices[0].r - b.vertices[0].r;
    }
}

// The eight corners span -1 to 1 on each axis, but only two quads are listed: z = -1 and z = 1.
// That is enough for full bounds on all axes.
const char* kCubeObj = "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
                       "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                       "f 1 2 3 4\nf 5 6 7 8\n";

TEST(VectorFunctions, CrossProductAndNormalize)
{
    float x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, r[3];
    cross_product(r, x, y);
    EXPECT_FLOAT_EQ(0, r[0]);
    EXPECT_FLOAT_EQ(0, r[1]);
    EXPECT_FLOAT_EQ(1, r[2]);
    float a[3] = {1, 2, 3}, b[3] = {-2, 0.5f, 4};
    cross_product(r, a, b);
    // The expected values are written as the component formulas, here a.y * b.z - a.z * b.y = 8 -
    // 1.5 = 6.5; the other two come to -10 and 4.5.
    EXPECT_FLOAT_EQ(2 * 4 - 3 * 0.5f, r[0]);
    EXPECT_FLOAT_EQ(3 * -2 - 1 * 4, r[1]);
    EXPECT_FLOAT_EQ(1 * 0.5f - 2 * -2, r[2]);

    float v[3] = {0, 0, 2};
    normalize(v);
    EXPECT_FLOAT_EQ(1, v[2]);
    // Within 0.0001 of unit squared length: left exactly as it was.
    float w[3] = {1.00004f, 0, 0};
    // The squared length is about 1.00008. The comparison after this is exact, since a vector that
    // had been rescaled would hold 1 instead.
    normalize(w);
    EXPECT_EQ(1.00004f, w[0]);
}

// Padding happens in the caller's own vector; bounds follow from it.
TEST_F(ObjectTest, PaddingAndBoundsPerKind)
{
    // padded is the vector's length after construction; aabb holds the three minima followed by
    // the three maxima.
    struct Case
    {
        OdeWorld::GeomType type;
        std::vector<float> in;
        size_t padded;
        float aabb[6];
    };
    // Short inputs grow to the full form of their kind: a box from 3 to 9 values, a sphere from 1
    // to 4, a capsule or cylinder from 2 to 8, a plane to 4 or, from 5, to 6. For capsules and
    // cylinders the z bound is the second value itself: {1, 4} gives 4, although the drawn caps
    // end at 2 + 1 = 3.
    const Case cases[] = {
        {OdeWorld::GEOM_BOX, {2, 4, 6}, 9, {-1, -2, -3, 1, 2, 3}},
        {OdeWorld::GEOM_SPHERE, {0.5f}, 4, {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}},
        {OdeWorld::GEOM_CAPSULE, {1, 4}, 8, {-1, -1, -4, 1, 1, 4}},
        {OdeWorld::GEOM_CYLINDER, {2, 3}, 8, {-2, -2, -3, 2, 2, 3}},
        {OdeWorld::GEOM_PLANE, {}, 4, {0, 0, 0, 0, 0, 0}},
        {OdeWorld::GEOM_PLANE, {0, 0, 1, 0}, 4, {0, 0, 0, 0, 0, 0}},
        {OdeWorld::GEOM_PLANE, {0, 0, 1, 0, 0}, 6, {0, 0, 0, 0, 0, 0}},
        {OdeWorld::GEOM_PLANE, {0, 0, 1, 0, 0, 0, 0}, 7, {0, 0, 0, 0, 0, 0}},
        // Too long for a box: kept as it is, no shape, still drawn.
        {OdeWorld::GEOM_BOX, {2, 2, 2, 0, 0, 0, 0, 0, 0, 5}, 10, {-1, -1, -1, 1, 1, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("kind " + std::to_string(c.type) + ", " + std::to_string(c.in.size()) +
                     " values");
        // A copy, because construction may lengthen the vector and the original input is still
        // needed for the comparison below.
        Args a(new std::vector<float>(c.in));
        auto o = primitive(c.type, a);
        // Fatal on mismatch: the loops below index the vector by the input's length and would run
        // past the end of a shorter one.
        ASSERT_EQ(c.padded, a->size());
        for (size_t i = 0; i < c.in.size(); i++)
            EXPECT_EQ(c.in[i], (*a)[i]);
        for (size_t i = c.in.size(); i < a->size(); i++)
            EXPECT_EQ(0.0f, (*a)[i]);
        EXPECT_EQ(a.get(), o->getArgs().get()) << "the vector is shared, not copied";
        for (int i = 0; i < 6; i++)
            EXPECT_FLOAT_EQ(c.aabb[i], o->getAABB()[i]) << "bound " << i;
        EXPECT_NE(0u, o->getDisplayList());
    }

    // A physics shape is made only when the final length fits a known form. Seven values match
    // neither plane form and ten exceed the box's nine, whereas five are padded to six and do give
    // a shape.
    auto plane7 = primitive(OdeWorld::GEOM_PLANE, args({0, 0, 1, 0, 0, 0, 0}));
    EXPECT_TRUE(plane7->getOdeObject()->getGeoms().empty());
    auto box10 = primitive(OdeWorld::GEOM_BOX, args({2, 2, 2, 0, 0, 0, 0, 0, 0, 5}));
    EXPECT_TRUE(box10->getOdeObject()->getGeoms().empty());
    auto plane6 = primitive(OdeWorld::GEOM_PLANE, args({0, 0, 1, 0, 0}));
    EXPECT_EQ(1u, plane6->getOdeObject()->getGeoms().size());
}

TEST_F(ObjectTest, PlaneIsNeverStatic)
{
    // The static flag is passed as true and still reads back false. The box below is the control:
    // the same flag is kept there and leaves the object without a body.
    auto plane = primitive(OdeWorld::GEOM_PLANE, args({0, 0, 1, 0}), true);
    EXPECT_FALSE(plane->isStatic());
    auto box = primitive(OdeWorld::GEOM_BOX, args({1, 1, 1}), true);
    EXPECT_TRUE(box->isStatic());
    EXPECT_EQ(nullptr, box->getOdeObject()->getBody());
}

TEST_F(ObjectTest, ReferencePrimitiveHasBoundsOnly)
{
    auto ref = primitive(OdeWorld::GEOM_BOX, args({2, 4, 6}), false, true);
    EXPECT_TRUE(ref->isReference());
    EXPECT_EQ(nullptr, ref->getOdeObject());
    EXPECT_EQ(0u, ref->getDisplayList());
    // Index 5 is the upper z bound, half of the side 6.
    EXPECT_FLOAT_EQ(3, ref->getAABB()[5]);
    ref->setPosition(1, 2, 3);
    // Starting from 9 proves that the getter writes zeros for an object without physics, rather
    // than leaving its outputs untouched.
    double x = 9, y = 9, z = 9;
    ref->getPosition(&x, &y, &z);
    EXPECT_EQ(0, x);
    EXPECT_EQ(0, y);
    EXPECT_EQ(0, z);
    // Colour changes are stored but compile nothing.
    ref->setColor(1, 0, 0);
    EXPECT_EQ(0u, ref->getDisplayList());
    EXPECT_FLOAT_EQ(0, ref->getColor()[1]);

    // A clone is real; so is a clone of the clone.
    Engine::Object clone(*ref);
    EXPECT_FALSE(clone.isReference());
    ASSERT_NE(nullptr, clone.getOdeObject());
    // The physics object must point back at the clone itself. A pointer copied along from the
    // source would name the template, or the first clone in the case of clone2 below.
    EXPECT_EQ(&clone, clone.getOdeObject()->getUserData());
    EXPECT_EQ(1u, clone.getOdeObject()->getGeoms().size());
    EXPECT_NE(0u, clone.getDisplayList());
    EXPECT_FLOAT_EQ(0, clone.getColor()[1]) << "the clone keeps the template's colour";
    // The template's three values were padded to nine, and the clone holds that same vector, so a
    // change through one is seen by the other.
    EXPECT_EQ(9u, ref->getArgs()->size());
    EXPECT_EQ(ref->getArgs().get(), clone.getArgs().get());

    Engine::Object clone2(clone);
    ASSERT_NE(nullptr, clone2.getOdeObject());
    EXPECT_EQ(&clone2, clone2.getOdeObject()->getUserData());
    EXPECT_EQ(1u, clone2.getOdeObject()->getGeoms().size());
    EXPECT_NE(0u, clone2.getDisplayList());
    // Each primitive compiles a list of its own, since setting a colour recompiles it and must not
    // repaint another object. Model clones share one list instead.
    EXPECT_NE(clone.getDisplayList(), clone2.getDisplayList());
}

TEST_F(ObjectTest, CloneOfDynamicBoxTakesMassPoseAndGravityMode)
{
    auto box = primitive(OdeWorld::GEOM_BOX, args({1, 2, 3}));
    // Differs on purpose from the density-1 mass 1 * 2 * 3 = 6, so a clone that merely recomputed
    // its mass from the shape would fail.
    box->setMass(7);
    box->setPosition(1, 2, 3);
    box->setRotation(0.5f, 0, 0);
    box->setGravityMode(false);
    Engine::Object clone(*box);
    ASSERT_NE(nullptr, clone.getOdeObject()->getBody());
    EXPECT_EQ(1u, clone.getOdeObject()->getGeoms().size()) << "exactly one box shape";
    EXPECT_FLOAT_EQ(7, clone.getMass());
    double x, y, z;
    clone.getPosition(&x, &y, &z);
    EXPECT_DOUBLE_EQ(1, x);
    EXPECT_DOUBLE_EQ(2, y);
    EXPECT_DOUBLE_EQ(3, z);
    const dReal* R = dBodyGetRotation(clone.getOdeObject()->getBody());
    const dReal* R0 = dBodyGetRotation(box->getOdeObject()->getBody());
    // ODE stores a rotation as three rows of four values, the fourth being padding, hence twelve.
    // The tolerance allows for rounding in the copy.
    for (int i = 0; i < 12; i++)
        EXPECT_NEAR(R0[i], R[i], 1e-6);
    // The object's own flag and the mode of the ODE body are separate pieces of state, and the
    // clone has to carry over both.
    EXPECT_FALSE(clone.getGravityMode());
    EXPECT_EQ(0, dBodyGetGravityMode(clone.getOdeObject()->getBody()));
    EXPECT_NE(box->getDisplayList(), clone.getDisplayList());
}

TEST_F(ObjectTest, MassOnStaticAndReferenceObjects)
{
    auto fixed = primitive(OdeWorld::GEOM_BOX, args({1, 1, 1}), true);
    fixed->setMass(5);
    // A static object has no body to hold a mass, so the setter has no effect on it. A reference
    // object has no body either, but remembers the value for its clones.
    EXPECT_EQ(0, fixed->getMass());

    auto ref = primitive(OdeWorld::GEOM_BOX, args({1, 1, 1}), false, true);
    ref->setMass(5);
    EXPECT_EQ(5, ref->getMass());
    Engine::Object clone(*ref);
    EXPECT_FLOAT_EQ(5, clone.getMass());

    // Without setMass a clone keeps the density-1 mass of its shape.
    auto plain = primitive(OdeWorld::GEOM_BOX, args({1, 2, 3}), false, true);
    Engine::Object clone2(*plain);
    // The sides 1, 2 and 3 at density 1 give 6.
    EXPECT_FLOAT_EQ(6, clone2.getMass());
}

TEST_F(ObjectTest, ModelClonesShareAndFreeTheDisplayList)
{
    auto m = model(kCubeObj, 1);
    GLuint list = m->getDisplayList();
    ASSERT_NE(0u, list);
    EXPECT_TRUE(glIsList(list));
    EXPECT_FALSE(m->isManaged());
    {
        auto clone = std::unique_ptr<Engine::Object>(new Engine::Object(*m));
        EXPECT_EQ(list, clone->getDisplayList());
        // The count is reached through a pointer common to all holders: it is 2 while both the
        // source and the clone exist, and 1 after the source is gone.
        EXPECT_EQ(2, *clone->getDisplayListRefCount());
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(m->getAABB()[i], clone->getAABB()[i]);
        // The source goes first; the clone still holds the list.
        m.reset();
        EXPECT_TRUE(glIsList(list));
        EXPECT_EQ(1, *clone->getDisplayListRefCount());
        // Cloning the surviving clone raises the shared count again, so the list must outlive that
        // clone as well.
        auto clone2 = std::unique_ptr<Engine::Object>(new Engine::Object(*clone));
        clone.reset();
        EXPECT_TRUE(glIsList(list));
        clone2.reset();
    }
    EXPECT_FALSE(glIsList(list)) << "the last holder deletes the list";
}

TEST_F(ObjectTest, ModelScaleAndBounds)
{
    // A scale this close to 1 counts as unscaled.
    auto m1 = model(kCubeObj, 1.00005f);
    EXPECT_FALSE(m1->isScaled());
    auto m2 = model(kCubeObj, 2);
    EXPECT_TRUE(m2->isScaled());
    // The corners at -1 and 1 times the scale 2; the stored bounds already include the scaling.
    const float want[6] = {-2, -2, -2, 2, 2, 2};
    for (int i = 0; i < 6; i++)
        EXPECT_FLOAT_EQ(want[i], m2->getAABB()[i]);

    // Drawn twice as large, with the scaling state gone again afterwards.
    glcapture::Capture c = glcapture::capture([&] { m2->draw(); });
    glcapture::Extents e = glcapture::extents(c);
    EXPECT_NEAR(-2, e.min[0], 1e-3);
    EXPECT_NEAR(2, e.max[2], 1e-3);
    EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));

    // A model without a single vertex has zero bounds.
    auto empty = model("# nothing\ng group\n", 3);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(0, empty->getAABB()[i]);

    // Texture and colour setters leave a model's list alone.
    GLuint list = m2->getDisplayList();
    m2->setTexture(5);
    m2->setColor(1, 0, 0);
    // For a model the texture setter is ignored altogether: the getter still reports 0, not 5.
    EXPECT_EQ(0u, m2->getTexture());
    EXPECT_EQ(list, m2->getDisplayList());
}

TEST_F(ObjectTest, ReferenceModelCompilesItsListAndCloneBuildsItsShapes)
{
    std::string dir = testsupport::makeTempDir();
    testsupport::writeFile(dir + "/m.obj", kCubeObj);
    testsupport::writeFile(dir + "/m.phy", "cube \"hull\" 2 2 2 0 0 0 0 0 0\n");
    WFObj wf;
    ASSERT_TRUE(wf.load(FileLoader::Path(dir + "/m.obj", "")));
    // Unlike a reference primitive, a reference model has a display list at once, because its
    // clones share that list instead of compiling their own.
    Engine::Object ref(false, true, false, world, &wf, 1);
    EXPECT_NE(0u, ref.getDisplayList());
    EXPECT_EQ(nullptr, ref.getOdeObject());
    WFObj::WFFileLoader loader;
    // Must come before the clone is made: the template only keeps the parsed description, and the
    // clone builds its shapes from it while being constructed.
    ref.loadPhy(&loader, FileLoader::Path(dir + "/m.phy", ""));
    ASSERT_FALSE(ref.getPhy().isNull());
    EXPECT_EQ(1, ref.getPhy()->getNumGeoms());

    Engine::Object clone(ref);
    ASSERT_NE(nullptr, clone.getOdeObject());
    EXPECT_EQ(1u, clone.getOdeObject()->getGeoms().size());
    EXPECT_NE(nullptr, clone.getOdeObject()->getBody());
    // A cube of side 2 at density 1: 2 * 2 * 2 = 8.
    EXPECT_FLOAT_EQ(8, clone.getMass());
    EXPECT_EQ(ref.getDisplayList(), clone.getDisplayList());

    // A model whose .phy is missing has no shapes and so no body.
    Engine::Object bare(false, false, false, world, &wf, 1);
    // A file that cannot be found is not fatal: the physics object remains, but stays empty.
    bare.loadPhy(&loader, FileLoader::Path(dir + "/missing.phy", ""));
    EXPECT_TRUE(bare.getOdeObject()->getGeoms().empty());
    EXPECT_EQ(nullptr, bare.getOdeObject()->getBody());
}

TEST_F(ObjectTest, BoxCornersAndTextureScale)
{
    auto box = primitive(OdeWorld::GEOM_BOX, args({2, 4, 6}));
    // Calls the list directly rather than draw(), so the vertices come without the object's pose.
    glcapture::Capture c = glcapture::capture([&] { glCallList(box->getDisplayList()); });
    // A lower bound, because feedback may report a face as one polygon or as several triangles.
    EXPECT_GE(c.primitives, 6);
    bool seen[8] = {};
    for (const glcapture::Vertex& v : c.vertices)
    {
        EXPECT_NEAR(1, std::fabs(v.x), 1e-3);
        EXPECT_NEAR(2, std::fabs(v.y), 1e-3);
        EXPECT_NEAR(3, std::fabs(v.z), 1e-3);
        // One bit per axis, set on the positive side: the corner (1, -2, 3) gives 1 + 0 + 4 = 5.
        // All eight slots must be hit, as the checks above would also pass for a single corner.
        seen[(v.x > 0) | ((v.y > 0) << 1) | ((v.z > 0) << 2)] = true;
    }
    for (bool s : seen)
        EXPECT_TRUE(s);

    GLuint tex;
    glGenTextures(1, &tex);
    // The texture has no image; only the coordinates compiled into the list are examined here.
    box->setTexture(tex);
    box->setTextureScale(3);
    c = glcapture::capture([&] { glCallList(box->getDisplayList()); }, true);
    ASSERT_FALSE(c.vertices.empty());
    float smin = 1e9, smax = -1e9;
    for (const glcapture::Vertex& v : c.vertices)
    {
        EXPECT_TRUE(std::fabs(v.s) < 1e-4 || std::fabs(v.s - 3) < 1e-4) << v.s;
        EXPECT_TRUE(std::fabs(v.t) < 1e-4 || std::fabs(v.t - 3) < 1e-4) << v.t;
        smin = std::min(smin, v.s);
        smax = std::max(smax, v.s);
    }
    // The loop would accept coordinates that are all 0, so both ends of the range are required as
    // well.
    EXPECT_NEAR(0, smin, 1e-4);
    EXPECT_NEAR(3, smax, 1e-4);
    glDeleteTextures(1, &tex);
}

TEST_F(ObjectTest, PlaneForms)
{
    struct Case
    {
        const char* what;
        std::vector<float> in;
        float min[3], max[3];
        float normal[3];
    };
    const Case cases[] = {
        {"equation z = 2 given unnormalised", {0, 0, 2, 4}, {-500, -500, 2}, {500, 500, 2}, {0, 0, 1}},
        {"downward normal", {0, 0, -1, 0}, {-500, -500, 0}, {500, 500, 0}, {0, 0, -1}},
        {"normal along -x", {-1, 0, 0, 0}, {0, -500, -500}, {0, 500, 500}, {-1, 0, 0}},
        {"point and zero angles", {0, 0, 1, 0, 0, 0}, {-500, -500, 1}, {500, 500, 1}, {0, 0, 1}},
        {"seven values draw as an equation", {0, 0, 1, 3, 0, 0, 0}, {-500, -500, 3}, {500, 500, 3}, {0, 0, 1}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        auto plane = primitive(OdeWorld::GEOM_PLANE, Args(new std::vector<float>(k.in)));
        glcapture::Capture c = glcapture::capture([&] { glCallList(plane->getDisplayList()); });
        ASSERT_FALSE(c.vertices.empty());
        glcapture::Extents e = glcapture::extents(c);
        for (int i = 0; i < 3; i++)
        {
            EXPECT_NEAR(k.min[i], e.min[i], 1e-2) << "axis " << i;
            EXPECT_NEAR(k.max[i], e.max[i], 1e-2) << "axis " << i;
        }
        float n[3];
        litNormal([&] { glCallList(plane->getDisplayList()); }, n);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(k.normal[i], n[i], 1e-5);
    }

    // A 6-value plane turned a quarter about x stands upright, facing y.
    auto turned = primitive(OdeWorld::GEOM_PLANE, args({0, 0, 0, float(M_PI / 2), 0, 0}));
    glcapture::Extents e =
        glcapture::extents(glcapture::capture([&] { glCallList(turned->getDisplayList()); }));
    EXPECT_NEAR(0, e.min[1], 1e-2);
    EXPECT_NEAR(0, e.max[1], 1e-2);
    EXPECT_NEAR(-500, e.min[2], 1e-2);
}

TEST_F(ObjectTest, PlaneWithZeroNormalDrawsNothing)
{
    auto plane = primitive(OdeWorld::GEOM_PLANE, args({0, 0, 0, 1}));
    // Normalising a zero vector would divide by zero, so this input must end without vertices and,
    // as checked below, without a GL error.
    glcapture::Capture c = glcapture::capture([&] { plane->draw(); });
    EXPECT_TRUE(c.vertices.empty());
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

// Quadric shapes are checked through the depth buffer (this Mesa crashes on
// quadric display lists in feedback mode): an orthographic view of half-size
// 4 from `eye` towards the origin, near plane at the eye, far at 10.
struct DepthView
{
    std::vector<float> depth; // eye distance per pixel, 1e9 where nothing was drawn
    int w = 0, h = 0;
    // Distance at world offset (u, v) from the view centre in the image plane.
    float at(float u, float v) const
    {
        // Maps -4..4 onto 0..w, truncating: offset 0 is pixel 120 of 240 and 1.6 is pixel 168.
        // Offsets must stay below 4, since exactly 4 would give index 240, one past the row.
        int px = static_cast<int>((u / 4.0f + 1.0f) * 0.5f * w);
        int py = static_cast<int>((v / 4.0f + 1.0f) * 0.5f * h);
        return depth[py * w + px];
    }
    // Extent along the image's horizontal axis of what was drawn on row v.
    float rowWidth(float v) const
    {
        int py = static_cast<int>((v / 4.0f + 1.0f) * 0.5f * h);
        int n = 0;
        for (int x = 0; x < w; x++)
            n += depth[py * w + x] < 1e8f;
        // The view is 8 units wide, so each of the 240 pixels stands for 1/30 unit: 90 drawn
        // pixels make a width of 3. Gaps in the row are not counted.
        return n * 8.0f / w;
    }
};

// The up vector must not be parallel to the line of sight, so views along z pass y as up. The
// matrices and the viewport are put back afterwards, which matters to later captures because they
// read the viewport.
DepthView depthView(const std::function<void()>& draw, float ex, float ey, float ez, float ux,
                    float uy, float uz)
{
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    // A square viewport keeps world units equal on both axes.
    glViewport(0, 0, 240, 240);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // An orthographic depth is linear in distance, so with near 0 and far 10 a stored depth of
    // 0.35 means 3.5 units from the eye.
    glOrtho(-4, 4, -4, 4, 0, 10);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    gluLookAt(ex, ey, ez, 0, 0, 0, ux, uy, uz);
    glEnable(GL_DEPTH_TEST);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw();
    DepthView d;
    d.w = 240;
    d.h = 240;
    d.depth.resize(240 * 240);
    glReadPixels(0, 0, 240, 240, GL_DEPTH_COMPONENT, GL_FLOAT, d.depth.data());
    // Pixels nothing was drawn on keep the cleared depth 1; they become a huge distance so that
    // "not drawn" can be tested with a simple comparison.
    for (float& z : d.depth)
        z = z >= 1.0f ? 1e9f : z * 10.0f;
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glViewport(vp[0], vp[1], vp[2], vp[3]);
    return d;
}

TEST_F(ObjectTest, SphereCylinderAndCapsuleShapes)
{
    auto sphere = primitive(OdeWorld::GEOM_SPHERE, args({1.5f}));
    // Seen from -y with z up, so the image's vertical offset is world z. The width is the diameter
    // 3, and the front lies 5 - 1.5 = 3.5 from the eye.
    DepthView d = depthView([&] { sphere->draw(); }, 0, -5, 0, 0, 0, 1);
    EXPECT_NEAR(3.0, d.rowWidth(0), 0.15);
    EXPECT_NEAR(3.5, d.at(0, 0), 0.05) << "front of the sphere 1.5 before the centre";

    // A cylinder of radius 1 and length 4 along z, closed by both end disks.
    auto cyl = primitive(OdeWorld::GEOM_CYLINDER, args({1, 3}));
    // The values {1, 3} put the ends at z = -1.5 and 1.5, so the row at 1.4 is still full width
    // and the one at 1.6 is empty.
    d = depthView([&] { cyl->draw(); }, 0, -5, 0, 0, 0, 1);
    EXPECT_NEAR(2.0, d.rowWidth(1.4f), 0.15);
    EXPECT_GT(d.at(0, 1.6f), 1e8f) << "nothing beyond the top end";
    // Looking down the axis, the near disk is 5 - 1.5 = 3.5 away. Without it the view would pass
    // through the tube to the far disk at 6.5.
    d = depthView([&] { cyl->draw(); }, 0, 0, 5, 0, 1, 0);
    EXPECT_NEAR(3.5, d.at(0, 0), 0.02) << "the top disk closes the tube";
    d = depthView([&] { cyl->draw(); }, 0, 0, -5, 0, 1, 0);
    EXPECT_NEAR(3.5, d.at(0, 0), 0.02) << "the bottom disk closes the tube";

    // A capsule: caps reach a radius past the straight part.
    auto cap = primitive(OdeWorld::GEOM_CAPSULE, args({1, 4}));
    // The straight part ends at z = 2 and the cap at 3, so the rows 2.8 and 3.2 lie just inside
    // and just outside.
    d = depthView([&] { cap->draw(); }, 0, -5, 0, 0, 0, 1);
    EXPECT_NEAR(2.0, d.rowWidth(0), 0.15);
    EXPECT_LT(d.at(0, 2.8f), 1e8f);
    EXPECT_GT(d.at(0, 3.2f), 1e8f);
    // Each end sphere is cut at the capsule's middle plane. That shows on a
    // capsule whose radius exceeds half its length: seen cut open along its
    // axis, neither sphere pokes past the middle into the other half.
    auto stubby = primitive(OdeWorld::GEOM_CAPSULE, args({1, 1}));
    // The near plane is at the eye, almost on the axis, so the front half is cut away and the
    // inner wall shows at distance 1. The sphere centres are at z = -0.5 and 0.5: uncut, the lower
    // sphere would show at z = 0.25 at sqrt(1 - 0.75 * 0.75), about 0.66. At z = -1.2 the cap is
    // about 0.71 away.
    d = depthView([&] { stubby->draw(); }, 0, -0.001f, 0, 0, 0, 1);
    EXPECT_GT(d.at(0, 0.25f), 0.9f) << "the lower sphere ends at the middle";
    EXPECT_GT(d.at(0, -0.25f), 0.9f) << "the upper sphere ends at the middle";
    EXPECT_LT(d.at(0, -1.2f), 0.8f) << "the lower cap itself remains";
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
}

TEST_F(ObjectTest, ReferenceAndInvisibleObjectsLeaveGLAlone)
{
    auto ref = primitive(OdeWorld::GEOM_BOX, args({1, 1, 1}), false, true);
    auto hidden = primitive(OdeWorld::GEOM_BOX, args({1, 1, 1}));
    hidden->setVisible(false);
    auto m = model(kCubeObj, 2, true);
    GLint depth0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth0);
    glcapture::Capture c = glcapture::capture([&] {
        ref->draw();
        hidden->draw();
        m->draw();
        GLint depth;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        // The one extra level is the push made by the capture itself.
        EXPECT_EQ(depth0 + 1, depth) << "nothing pushed";
    });
    EXPECT_TRUE(c.vertices.empty());
    EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));

    // Drawing again after a round trip shows that hiding only skips the object and does not
    // discard its list.
    hidden->setVisible(true);
    c = glcapture::capture([&] { hidden->draw(); });
    EXPECT_FALSE(c.vertices.empty());
}

TEST_F(ObjectTest, DrawFollowsThePhysicsPose)
{
    // A static box has no body, so this also covers a pose that is not read from one. Half the
    // side is added or subtracted: 10 - 1, 20 + 1, 30 + 1.
    auto box = primitive(OdeWorld::GEOM_BOX, args({2, 2, 2}), true);
    box->setPosition(10, 20, 30);
    glcapture::Extents e = glcapture::extents(glcapture::capture([&] { box->draw(); }));
    EXPECT_NEAR(9, e.min[0], 1e-2);
    EXPECT_NEAR(21, e.max[1], 1e-2);
    EXPECT_NEAR(31, e.max[2], 1e-2);
}

TEST_F(ObjectTest, BlendingAndTextureStateRestoredAfterTheList)
{
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    GLuint tex;
    glGenTextures(1, &tex);
    auto box = primitive(OdeWorld::GEOM_BOX, args({1, 1, 1}), false, false, true);
    box->setTexture(tex);
    box->setTransparency(0.25f);
    EXPECT_FLOAT_EQ(0.75f, box->getColor()[3]);
    box->draw();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint mode;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(GL_DECAL, mode);

    // Taking the texture off draws the colour again.
    box->setTexture(0);
    box->setColor(0.25f, 0.5f, 1);
    const float up[3] = {0, 0, 1};
    glcapture::Capture c = litAlong(up, [&] { box->draw(); });
    ASSERT_FALSE(c.vertices.empty());
    // The top face, facing the light, shows the whole diffuse colour.
    float r = 0, g = 0;
    for (const glcapture::Vertex& v : c.vertices)
    {
        r = std::max(r, v.r);
        g = std::max(g, v.g);
        EXPECT_FLOAT_EQ(0.75f, v.a);
    }
    EXPECT_FLOAT_EQ(0.25f, r);
    EXPECT_FLOAT_EQ(0.5f, g);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    glDeleteTextures(1, &tex);
}

TEST_F(ObjectTest, DestructionDeletesAPrimitivesList)
{
    GLuint list;
    {
        auto box = primitive(OdeWorld::GEOM_BOX, args({1, 1, 1}));
        list = box->getDisplayList();
        box->setColor(1, 0, 0);
        // Recompiling under the same name keeps a list name fetched earlier usable.
        EXPECT_EQ(list, box->getDisplayList()) << "a render reuses the list name";
        EXPECT_TRUE(glIsList(list));
    }
    EXPECT_FALSE(glIsList(list));
    // The box was dynamic, so its destruction must also have removed a body from the world.
    EXPECT_EQ(0u, world.getNumBodies());
}

} // namespace
